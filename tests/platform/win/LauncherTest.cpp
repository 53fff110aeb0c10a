/*
 * Checks how the launcher turns command lines, documents and verbs into starts. Windows-style
 * paths are resolved into the temporary program folder, which stands in for vb::App().path. No
 * test here runs a program: each start, URL or print the launcher asks for is read back from
 * m_started's entries as a kind, a target and arguments. Failures arrive as vb::Error numbers from
 * win::launcherr. The last test checks how documentHandlerCommand picks a desktop application for
 * a document type.
 */
#include "platform/vb/Error.h"
#include "platform/vb/Runtime.h"
#include "platform/win/Launcher.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QUrl>
#include <gtest/gtest.h>

using Kind = win::RecordingStarter::Kind;

namespace {
using testsupport::errorOf;

// A program folder with the three programs, a document and a stray ".exe".
class LauncherTest : public ::testing::Test {
protected:
    // Builds the folder before each test. It holds three executable scripts, one document, a
    // ".exe" without the execute bit, and the page printed by the verb test. vb::App().path is
    // saved and pointed at the folder, so a bare program name resolves there.
    void SetUp() override
    {
        for (const char* name : {"Quillon", "QuillonSettings", "QuillonExampleData"})
            make(QLatin1String(name), true);
        make(QStringLiteral("Manual.pdf"), false);
        make(QStringLiteral("QuillonClientTools.exe"), false);  // a Windows program: nothing runs it here
        make(QStringLiteral("OWCPrint.htm"), false);
        m_savedPath = vb::App().path;
        vb::App().path = m_folder.path();
    }
    // vb::App() is global, so the saved path is put back even when a test fails.
    void TearDown() override { vb::App().path = m_savedPath; }
    // Writes a one-line script so the file is not empty. Only the owner's execute bit is added,
    // and only when asked, which is what tells runnable programs from the stray ".exe".
    void make(const QString& name, bool executable)
    {
        QFile f(m_folder.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // The folder as the system writes it: "\" separators.
    QString windowsFolder() const { return QString(m_folder.path()).replace(QLatin1Char('/'), QLatin1Char('\\')); }

    // m_folder is declared first, so it outlives m_started when the fixture is destroyed.
    testsupport::TempFolder m_folder;
    win::RecordingStarter m_started;
    QString m_savedPath;
};
}  // namespace

// Splitting follows the Windows rules, not a shell's. Quotes group words, and \" inside quotes
// gives a quote. Backslashes not before a quote stay literal, so a\\b keeps both. Runs of spaces
// separate once, and ';', '~' and $(...) stay ordinary characters.
TEST(CommandLine, SplitsAsWindowsDoes)
{
    struct Case {
        const char* line;
        QStringList parts;
    };
    const Case cases[] = {
        {"\"C:\\Apps\\Helpdesk\\Quillon.exe\" Ticket", {"C:\\Apps\\Helpdesk\\Quillon.exe", "Ticket"}},
        {"\"/opt/q\\Quillon.exe\" ", {"/opt/q\\Quillon.exe"}},
        {"regsvr32 scrrun.dll /s", {"regsvr32", "scrrun.dll", "/s"}},
        {"prog \"two words\" a\\\\b \"say \\\"hi\\\"\"", {"prog", "two words", "a\\\\b", "say \"hi\""}},
        {"  prog   x  ", {"prog", "x"}},
        {"prog a;rm -rf ~ $(id)", {"prog", "a;rm", "-rf", "~", "$(id)"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win::splitCommandLine(QString::fromUtf8(c.line)), c.parts) << c.line;
    // splitArguments uses the same quoting rules, and blank input gives an empty list.
    EXPECT_EQ(win::splitArguments(QStringLiteral("\"quoted \\\"x\\\"\" 1")),
              (QStringList{QStringLiteral("quoted \"x\""), QStringLiteral("1")}));
    EXPECT_TRUE(win::splitArguments(QStringLiteral("  ")).isEmpty());
}

TEST_F(LauncherTest, ProgramNamesInAnyCaseWithOrWithoutExe)
{
    const QString f = windowsFolder();
    struct Case {
        QString commandLine;
        QString program;
        QStringList args;
    };
    // Each case must start the file without ".exe" in m_folder. For example,
    // "\"…\\QUILLONSETTINGS.exe\" " starts m_folder/QuillonSettings with no arguments, because the
    // trailing space adds no empty argument.
    const Case cases[] = {
        {QStringLiteral("\"%1\\Quillon.exe\" Ticket").arg(f), QStringLiteral("Quillon"), {QStringLiteral("Ticket")}},
        {QStringLiteral("\"%1\\QUILLONSETTINGS.exe\" ").arg(f), QStringLiteral("QuillonSettings"), {}},
        {QStringLiteral("\"%1\\quillonexampledata.EXE\" 1").arg(f), QStringLiteral("QuillonExampleData"), {QStringLiteral("1")}},
        {QStringLiteral("%1/Quillon").arg(m_folder.path()), QStringLiteral("Quillon"), {}},
        {QStringLiteral("Quillon.exe x"), QStringLiteral("Quillon"), {QStringLiteral("x")}},  // the program's own folder
    };
    for (const Case& c : cases) {
        // Cleared per case so entries()[0] always belongs to this case.
        m_started.clear();
        win::runCommandLine(c.commandLine);
        ASSERT_EQ(m_started.entries().size(), 1u) << c.commandLine.toStdString();
        EXPECT_EQ(m_started.entries()[0].kind, Kind::Start);
        EXPECT_EQ(m_started.entries()[0].target, m_folder.file(c.program));
        EXPECT_EQ(m_started.entries()[0].arguments, c.args);
    }
}

TEST_F(LauncherTest, LinksRepairCallsAndFailures)
{
    // URLs go out unchanged, scheme in any case and spaces included, as OpenUrl entries.
    win::runCommandLine(QStringLiteral("http://www.example.org/quillon"));
    win::runCommandLine(QStringLiteral("MAILTO:support@example.org?subject=a b"));
    // Both regsvr32 lines, bare or with a full path in upper case, start nothing, so only the two
    // URLs are recorded.
    win::runCommandLine(QStringLiteral("regsvr32 scrrun.dll /s"));
    win::runCommandLine(QStringLiteral("C:\\Windows\\System32\\REGSVR32.EXE wshom.ocx /s"));
    ASSERT_EQ(m_started.entries().size(), 2u);
    EXPECT_EQ(m_started.entries()[0].kind, Kind::OpenUrl);
    EXPECT_EQ(m_started.entries()[0].target, QStringLiteral("http://www.example.org/quillon"));
    EXPECT_EQ(m_started.entries()[1].target, QStringLiteral("MAILTO:support@example.org?subject=a b"));

    // A missing program gives FileNotFound. A file that exists without the execute bit gives
    // CannotStart.
    EXPECT_EQ(errorOf([&] { win::runCommandLine(QStringLiteral("\"%1\\Missing.exe\"").arg(windowsFolder())); }),
              win::launcherr::FileNotFound);
    EXPECT_EQ(errorOf([&] { win::startProgram(windowsFolder() + QStringLiteral("\\QuillonClientTools.exe")); }),
              win::launcherr::CannotStart);
    // The next start fails with this system message. The error keeps the CannotStart number, and
    // its description carries the message.
    m_started.failNext(QStringLiteral("Resource temporarily unavailable"));
    try {
        win::startProgram(windowsFolder() + QStringLiteral("\\Quillon.exe"));
        ADD_FAILURE() << "no error";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), win::launcherr::CannotStart);
        EXPECT_TRUE(e.description().contains(QStringLiteral("Resource temporarily unavailable")));
    }
    // Failed starts are not recorded: the count is still the two URLs.
    EXPECT_EQ(m_started.entries().size(), 2u);
}

TEST_F(LauncherTest, DocumentsVerbsAndPrinting)
{
    // The file name matches without case, and the URL uses the name as stored on disk,
    // "Manual.pdf".
    win::shellOpen(windowsFolder() + QStringLiteral("\\manual.PDF"));
    // An empty verb on an executable starts it.
    win::invokeVerb(m_folder.file(QStringLiteral("QuillonSettings")), QString());
    win::invokeVerb(windowsFolder() + QStringLiteral("\\OWCPrint.htm"), QStringLiteral("Print"));
    // An unknown verb records nothing and raises no error, so three entries remain.
    win::invokeVerb(windowsFolder() + QStringLiteral("\\OWCPrint.htm"), QStringLiteral("Explore"));  // not offered
    ASSERT_EQ(m_started.entries().size(), 3u);
    EXPECT_EQ(m_started.entries()[0].kind, Kind::OpenUrl);
    EXPECT_EQ(m_started.entries()[0].target, QStringLiteral("file://") + m_folder.file(QStringLiteral("Manual.pdf")));
    EXPECT_EQ(m_started.entries()[1].kind, Kind::Start);
    EXPECT_EQ(m_started.entries()[2].kind, Kind::Print);
    EXPECT_EQ(m_started.entries()[2].target, m_folder.file(QStringLiteral("OWCPrint.htm")));
    // Opening a document that does not exist gives FileNotFound.
    EXPECT_EQ(errorOf([&] { win::shellOpen(m_folder.file(QStringLiteral("None.pdf"))); }), win::launcherr::FileNotFound);
}

TEST(Printing, HtmlGoesToPdfWithoutPrinter)
{
    // With a default printer the page would go to paper, so the test runs only without one.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a printer";
    testsupport::TempFolder folder;
    QFile html(folder.file(QStringLiteral("OWCPrint.htm")));
    ASSERT_TRUE(html.open(QIODevice::WriteOnly));
    html.write("<html><body><table><tr><td>Ticket 1</td><td>M\xfcller</td></tr></table></body></html>");
    html.close();
    QString error;
    // Without a printer, printHtml writes a PDF beside the page with the same base name. The error
    // text is filled only on failure.
    ASSERT_TRUE(win::systemStarter()->printHtml(html.fileName(), &error)) << error.toStdString();
    QFile pdf(folder.file(QStringLiteral("OWCPrint.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The first five bytes are the PDF file signature.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

// The application that opens a document: the user's default for its type,
// else an association added by hand, else an installed application that
// declares the type; removed associations, hidden entries and entries whose
// program is missing do not count. Its Exec line gets the document.
TEST(DocumentHandler, TheDesktopsApplicationForTheTypeGetsTheDocument)
{
    // OwnDesktop gives this test its own application folder and association file, so installed
    // applications of the machine play no part.
    testsupport::OwnDesktop desktop;
    const QString document = desktop.file(QStringLiteral("Manual.pdf"));
    testsupport::writeFile(document, "%PDF-1.4\n");
    // Fully encoded, as the %u code expands it; %f and %F get the plain path.
    const QString url = QUrl::fromLocalFile(document).toString(QUrl::FullyEncoded);
    // Builds an entry that declares application/pdf with the given Exec line, plus any extra
    // lines.
    const auto entry = [](const QString& exec, const QString& more = QString()) {
        return QStringLiteral("[Desktop Entry]\nType=Application\nName=Viewer\nExec=%1\nMimeType=application/pdf;\n%2")
            .arg(exec, more);
    };
    // Each row lists the entries to install as (id, text) pairs, the association file's text, and
    // the expected argv. An empty argv means no handler is found. In the defaults row,
    // missing.desktop is listed first but is not installed, so b.desktop is taken with the URL for
    // %u.
    const struct {
        const char* name;
        std::vector<std::pair<QString, QString>> applications;  // id, entry
        QString associations;
        QStringList command;
    } rows[] = {
        {"nothing installed", {}, {}, {}},
        {"an application for another type",
         {{"notes.desktop", QStringLiteral("[Desktop Entry]\nType=Application\nExec=/bin/cat %f\nMimeType=text/plain;\n")}},
         {},
         {}},
        {"one that declares the type", {{"b.desktop", entry("/bin/cat --number %f")}}, {}, {"/bin/cat", "--number", document}},
        {"the user's default before the others",
         {{"a.desktop", entry("/bin/echo %f")}, {"b.desktop", entry("/bin/cat %u")}},
         "[Default Applications]\napplication/pdf=missing.desktop;b.desktop;\n",
         {"/bin/cat", url}},
        {"an added association before a declaring one",
         {{"a.desktop", entry("/bin/echo %f")}, {"b.desktop", entry("/bin/cat %F")}},
         "[Added Associations]\napplication/pdf=b.desktop;\n",
         {"/bin/cat", document}},
        {"a removed association",
         {{"a.desktop", entry("/bin/echo %f")}, {"b.desktop", entry("/bin/cat %f")}},
         "[Removed Associations]\napplication/pdf=a.desktop;\n",
         {"/bin/cat", document}},
        {"hidden, or its program missing",
         {{"a.desktop", entry("/bin/echo %f", "Hidden=true\n")}, {"b.desktop", entry("/nonexistent/viewer %f")}},
         {},
         {}},
        {"quoted words, codes for nothing, no file code",
         {{"b.desktop", entry("\"/bin/cat\" %i \"--title=a \\\\\"b\\\\\"\" --x=%%%c")}},
         {},
         {"/bin/cat", "--title=a \"b\"", "--x=%Viewer", document}},
    };
    // Last row: the quotes around /bin/cat drop. %i gives nothing without an icon, and %% then %c
    // give "%Viewer". The title word unescapes to --title=a "b". With no file code, the document
    // is appended as the last argument.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Applications of the previous row are removed so they cannot win this row's lookup.
        QDir(desktop.file(QStringLiteral("XDG_DATA_HOME/applications"))).removeRecursively();
        QDir().mkpath(desktop.file(QStringLiteral("XDG_DATA_HOME/applications")));
        for (const auto& [id, text] : row.applications)
            desktop.addApplication(id, text);
        desktop.setAssociations(row.associations);
        EXPECT_EQ(win::documentHandlerCommand(document), row.command);
    }
}
