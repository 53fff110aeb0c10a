// Starting programs, links, documents and shell verbs through one replaceable
// starter.
#include "platform/win/Launcher.h"

#include "platform/vb/Error.h"
#include "platform/vb/Runtime.h"
#include "platform/win/CodePage.h"
#include "platform/win/Paths.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>
#include <QUrl>

namespace win {

namespace {

// Used when no starter is set: it starts real processes, hands links to the desktop and prints
// through Qt. Each method reports failure by returning false and, when error is given, writing a
// message there.
class SystemStarter : public ProcessStarter {
public:
    // The QProcess is local, but the child is detached, so it outlives the object. The working
    // directory is set only when given; on failure QProcess's error string becomes the message.
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                       QString* error) override
    {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        if (!workingDirectory.isEmpty())
            process.setWorkingDirectory(workingDirectory);
        // No stdin for the started program; it outlives us.
        process.setStandardInputFile(QProcess::nullDevice());
        if (process.startDetached())
            return true;
        if (error)
            *error = process.errorString();
        return false;
    }

    bool openUrl(const QString& url, QString* error) override
    {
        const QUrl parsed = QUrl::fromUserInput(url);
        if (!parsed.isValid()) {
            if (error)
                *error = QStringLiteral("Invalid address: %1").arg(url);
            return false;
        }
        // A document: the application of its type, started with it.
        if (parsed.isLocalFile()) {
            // The handler command is a full argument list: its first entry is the program, the
            // rest its arguments; it starts with no working directory.
            const QStringList command = documentHandlerCommand(parsed.toLocalFile());
            if (command.isEmpty()) {
                if (error)
                    *error = QStringLiteral("No application is associated with %1").arg(url);
                return false;
            }
            return startDetached(command.first(), command.mid(1), QString(), error);
        }
        // A link: the desktop's opener as argv (never a shell); Qt's own
        // services where there is none.
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        // When xdg-open fails to start, the call falls through to QDesktopServices instead of
        // failing at once.
        if (!opener.isEmpty()) {
            QProcess process;
            process.setProgram(opener);
            process.setArguments({parsed.toString(QUrl::FullyEncoded)});
            process.setStandardInputFile(QProcess::nullDevice());
            if (process.startDetached())
                return true;
        }
        // QDesktopServices is tried only inside a QGuiApplication; a console or test application
        // gets the error instead.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QDesktopServices::openUrl(parsed))
            return true;
        if (error)
            *error = QStringLiteral("No application is associated with %1").arg(url);
        return false;
    }

    // Fails before touching the file when the process has no QGuiApplication.
    bool printHtml(const QString& file, QString* error) override
    {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            if (error)
                *error = QStringLiteral("Printing needs the window system");
            return false;
        }
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            if (error)
                *error = in.errorString();
            return false;
        }
        // The file is read as ANSI, so every byte decodes; only .htm and .html are laid out as
        // HTML, every other suffix prints as plain text.
        const QString text = ansi::decode(in.readAll());
        QTextDocument document;
        const QString suffix = QFileInfo(file).suffix().toLower();
        if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
            document.setHtml(text);
        else
            document.setPlainText(text);
        QPrinter printer(QPrinter::HighResolution);
        const QPrinterInfo target = QPrinterInfo::defaultPrinter();
        if (target.isNull()) {
            // No printer: the print-out goes to a PDF beside the file.
            printer.setOutputFormat(QPrinter::PdfFormat);
            const QFileInfo info(file);
            // E.g. /docs/report.v2.html prints to /docs/report.v2.pdf, because completeBaseName
            // keeps all but the last suffix.
            printer.setOutputFileName(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                                      QStringLiteral(".pdf"));
        } else {
            printer.setPrinterName(target.printerName());
        }
        document.print(&printer);
        // A printer state of Error after printing is the only failure detected, for a real printer
        // and the PDF alike.
        if (printer.printerState() == QPrinter::Error) {
            if (error)
                *error = QStringLiteral("The print-out of %1 failed").arg(file);
            return false;
        }
        return true;
    }
};

// The installed starter shared by setProcessStarter, processStarter and RecordingStarter; empty
// until one of them fills it.
std::shared_ptr<ProcessStarter>& currentStarter()
{
    static std::shared_ptr<ProcessStarter> starter;
    return starter;
}

// Raises through vb::raiseError and never returns, so callers use it instead of a return after a
// failed check.
[[noreturn]] void notFound(const QString& what)
{
    vb::raiseError(launcherr::FileNotFound, QStringLiteral("The system cannot find the file specified: %1").arg(what));
}
// The reason follows ": " only when there is one, e.g. "Could not start a.exe: not a program".
[[noreturn]] void cannotStart(const QString& what, const QString& why)
{
    vb::raiseError(launcherr::CannotStart,
                   QStringLiteral("Could not start %1%2").arg(what, why.isEmpty() ? QString() : QStringLiteral(": ") + why));
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Tested on the native form, so "dir\a.exe" and "dir/a.exe" both have a folder; a bare name has
// none.
bool hasFolder(const QString& name) { return toNativePath(name).contains(QLatin1Char('/')); }

// A program named without a folder: the program's own folder first, then PATH.
QString findProgram(const QString& name)
{
    // A name with a folder is resolved as given and never searched for in App().path or PATH.
    if (hasFolder(name))
        return resolveProgram(name);
    // App().path comes first when set, so a program beside the application wins over one of the
    // same name on PATH.
    if (!vb::App().path.isEmpty())
        if (QString p = resolveProgram(vb::App().path + QLatin1Char('/') + name); !p.isEmpty())
            return p;
    QString bare = name;
    if (bare.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        bare.chop(4);
    // PATH is tried with the name, then without ".exe", then lower-cased: "Tool.EXE" tries
    // "Tool.EXE", "Tool", "tool".
    for (const QString& candidate : {name, bare, bare.toLower()})
        if (QString p = QStandardPaths::findExecutable(candidate); !p.isEmpty())
            return p;
    return {};
}

// A network path: two backslashes and a server name ("\\server\share\file").
bool isNetworkPath(const QString& text)
{
    // The third character must exist and not be a separator, so two backslashes alone, or three in
    // a row, are no network path.
    return text.startsWith(QLatin1String("\\\\")) && text.size() > 2 && text.at(2) != QLatin1Char('\\') &&
           text.at(2) != QLatin1Char('/');
}

// The address the desktop's handler takes for a link: a network path
// becomes "smb://server/share/file"; any other link stays as it is.
QString handlerAddress(const QString& link)
{
    if (!isNetworkPath(link))
        return link;
    const QString path = toNativePath(link);  // "//server/share/file"
    QUrl url;
    url.setScheme(QStringLiteral("smb"));
    url.setHost(path.section(QLatin1Char('/'), 2, 2));
    url.setPath(QLatin1Char('/') + path.section(QLatin1Char('/'), 3));
    return url.toString(QUrl::FullyEncoded);
}

void open(const QString& link)
{
    const QString url = handlerAddress(link);
    QString error;
    // A failing handler raises NoHandler with the starter's own message.
    if (!processStarter().openUrl(url, &error))
        vb::raiseError(launcherr::NoHandler, error);
}

// An existing file: run a program, open anything else with its handler.
void openExisting(const QString& path, const QStringList& arguments)
{
    // Checked before the executable test so that an ".exe" file that cannot run is refused rather
    // than handed to a document handler.
    const bool windowsProgram = path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive);
    // An executable file of any name starts as a program through startProgram, which resolves the
    // path again.
    if (isExecutableFile(path)) {
        startProgram(path, arguments);
        return;
    }
    // A path that vanished meanwhile is refused too; an existing non-program becomes a file: URL
    // of its absolute path and goes to open, without the arguments.
    if (windowsProgram || !QFileInfo(path).exists())
        cannotStart(path, QStringLiteral("not a program"));
    open(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString());
}

}  // namespace

std::shared_ptr<ProcessStarter> systemStarter() { return std::make_shared<SystemStarter>(); }
void setProcessStarter(std::shared_ptr<ProcessStarter> starter) { currentStarter() = std::move(starter); }
ProcessStarter& processStarter()
{
    // Creates the real starter on first use, and again after setProcessStarter was given an empty
    // pointer.
    if (!currentStarter())
        currentStarter() = systemStarter();
    return *currentStarter();
}

// ---- recording starter -------------------------------------------------------------------

RecordingStarter::RecordingStarter() : m_previous(currentStarter())
{
    // Non-owning: the recorder lives on the test's stack.
    currentStarter() = std::shared_ptr<ProcessStarter>(this, [](ProcessStarter*) {});
}
// Puts back what was installed before construction, so nested recorders unwind in reverse order of
// construction.
RecordingStarter::~RecordingStarter() { currentStarter() = m_previous; }

bool RecordingStarter::record(Entry entry, QString* error)
{
    // A pending failure makes the call fail without being recorded; handing its text to error
    // clears it, so it fires once.
    if (!m_failNext.isEmpty()) {
        if (error)
            *error = std::exchange(m_failNext, QString());
        return false;
    }
    m_entries.push_back(std::move(entry));
    return true;
}
bool RecordingStarter::startDetached(const QString& program, const QStringList& arguments,
                                     const QString& workingDirectory, QString* error)
{
    return record({Kind::Start, program, arguments, workingDirectory}, error);
}
bool RecordingStarter::openUrl(const QString& url, QString* error) { return record({Kind::OpenUrl, url, {}, {}}, error); }
bool RecordingStarter::printHtml(const QString& file, QString* error) { return record({Kind::Print, file, {}, {}}, error); }

// ---- command lines -----------------------------------------------------------------------

QStringList splitCommandLine(const QString& commandLine)
{
    QStringList out;
    const QString s = commandLine;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto skipBlanks = [&] {
        while (i < n && (s.at(i) == QLatin1Char(' ') || s.at(i) == QLatin1Char('\t')))
            ++i;
    };
    skipBlanks();
    if (i >= n)
        return out;
    // The program: up to the closing quote, or the next blank; backslashes
    // are path separators here.
    QString program;
    // A quoted program runs to the next quote with no escapes, so "C:\Tools\a.exe" keeps its
    // backslashes; with no closing quote the rest of the line is the program.
    if (s.at(i) == QLatin1Char('"')) {
        const qsizetype close = s.indexOf(QLatin1Char('"'), i + 1);
        program = s.mid(i + 1, close < 0 ? -1 : close - i - 1);
        i = close < 0 ? n : close + 1;
    } else {
        while (i < n && s.at(i) != QLatin1Char(' ') && s.at(i) != QLatin1Char('\t'))
            program += s.at(i++);
    }
    out << program;
    // Arguments: the C runtime's rules (2n backslashes + quote = n
    // backslashes and a quote toggle; 2n+1 = n backslashes and a quote).
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        QString arg;
        bool quoted = false;
        while (i < n) {
            const QChar c = s.at(i);
            if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t')))
                break;
            // A run of backslashes is counted whole. Before a quote, 2n give n backslashes and
            // leave the quote to toggle, while 2n+1 give n and a literal quote; elsewhere all are
            // kept. So a\\\"b gives a\"b, and a\\"b c" gives a\b c.
            if (c == QLatin1Char('\\')) {
                qsizetype count = 0;
                while (i < n && s.at(i) == QLatin1Char('\\')) {
                    ++count;
                    ++i;
                }
                if (i < n && s.at(i) == QLatin1Char('"')) {
                    arg += QString(count / 2, QLatin1Char('\\'));
                    if (count % 2) {
                        arg += QLatin1Char('"');
                        ++i;
                    }
                } else {
                    arg += QString(count, QLatin1Char('\\'));
                }
                continue;
            }
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote is one literal quote and quoting goes on: "a""b"
                // gives a"b.
                if (quoted && i + 1 < n && s.at(i + 1) == QLatin1Char('"')) {
                    arg += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        // A lone "" still yields an empty argument, as an argument is pushed once any non-blank
        // character starts it.
        out << arg;
    }
    return out;
}

QStringList splitArguments(const QString& arguments)
{
    // A placeholder program keeps the first argument under the argument rules.
    QStringList parts = splitCommandLine(QStringLiteral("x ") + arguments);
    // Drops the placeholder, leaving only the arguments; an empty text gives an empty list.
    parts.removeFirst();
    return parts;
}

bool isLink(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* prefix : {"http:", "https:", "ftp:", "mailto:", "file:", "www."})
        if (t.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    return isNetworkPath(t);
}

bool isRepairCall(const QString& commandLine)
{
    const QStringList parts = splitCommandLine(commandLine);
    if (parts.isEmpty())
        return false;
    // Only the last path part counts, lower-cased and without ".exe": "C:\Sys\RegSvr32.EXE /s
    // x.dll" gives "regsvr32".
    QString program = toNativePath(parts.first()).section(QLatin1Char('/'), -1).toLower();
    if (program.endsWith(QLatin1String(".exe")))
        program.chop(4);
    return program == QLatin1String("regsvr32");
}

void runCommandLine(const QString& commandLine)
{
    // Links are checked before the repair test and the program search, so a URL is never looked
    // for on PATH; an empty line raises FileNotFound with an empty name.
    const QString text = commandLine.trimmed();
    if (text.isEmpty())
        notFound(text);
    if (isLink(text)) {
        open(text);
        return;
    }
    if (isRepairCall(text))
        return;  // registering components means nothing here
    QStringList parts = splitCommandLine(text);
    const QString name = parts.takeFirst();
    // The first part is looked for as a program first, and only then as an existing document. The
    // remaining parts are passed on either way, but only a program receives them.
    const QString path = findProgram(name);
    if (!path.isEmpty()) {
        openExisting(path, parts);
        return;
    }
    // A document named by its path opens with its handler.
    if (const QString doc = resolveExisting(name); !doc.isEmpty() && QFileInfo(doc).isFile()) {
        openExisting(doc, parts);
        return;
    }
    notFound(name);
}

void startProgram(const QString& programPath, const QStringList& arguments, const QString& workingDirectory)
{
    // An empty result from resolveProgram raises FileNotFound; a file without execute rights
    // raises CannotStart, and a refused start raises CannotStart with the starter's message.
    const QString path = resolveProgram(programPath);
    if (path.isEmpty())
        notFound(programPath);
    if (!isExecutableFile(path))
        cannotStart(programPath, QStringLiteral("not a program"));
    QString error;
    // An empty working directory stays empty, so the starter sets none; any other goes through
    // toNativePath first.
    if (!processStarter().startDetached(path, arguments, workingDirectory.isEmpty() ? QString() : toNativePath(workingDirectory),
                                        &error))
        cannotStart(programPath, error);
}

void shellOpen(const QString& target)
{
    if (isLink(target)) {
        open(target.trimmed());
        return;
    }
    // resolveProgram is tried only when resolveExisting finds nothing; with both empty
    // FileNotFound is raised.
    QString path = resolveExisting(target);
    if (path.isEmpty())
        path = resolveProgram(target);
    if (path.isEmpty())
        notFound(target);
    openExisting(path, {});
}

void invokeVerb(const QString& filePath, const QString& verb)
{
    // Trimmed and lower-cased, so "Open", " PRINT " and "&Print" all match; an empty verb means
    // open.
    const QString v = verb.trimmed().toLower();
    if (v.isEmpty() || v == QLatin1String("open")) {
        shellOpen(filePath);
        return;
    }
    if (v == QLatin1String("print") || v == QLatin1String("&print")) {
        // Printing needs an existing regular file: a folder or a missing path raises FileNotFound
        // before the starter is asked.
        const QString path = resolveExisting(filePath);
        if (path.isEmpty() || !QFileInfo(path).isFile())
            notFound(filePath);
        QString error;
        if (!processStarter().printHtml(path, &error))
            vb::raiseError(launcherr::NoHandler, error);
    }
    // Any other verb: not offered for this item; nothing happens.
}

}  // namespace win
