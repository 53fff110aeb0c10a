// mailhost: the running mail client of a profile, and the commands that
// scripts and people use on a profile ("mailhost --help" lists them; the
// table kCommands below is that help).
//
// The profile folder is MAILHOST_PROFILE (default: a per-user data folder).
// "run" shows the client's windows where a display exists and runs headless
// (offscreen) where none does; either way it loads the registered add-ins.
#include "platform/mailhost/HostWindows.h"
#include "platform/office/FormDefinition.h"
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreAccess.h"
#include "platform/outlook/UserScript.h"
#include "platform/scripting/Scripting.h"

#include "platform/vb/Runtime.h"
#include "platform/win/Registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>

namespace {

// Set only by onSignal and read by run's stopCheck timer, which calls QCoreApplication::quit from
// the event loop; the handler itself does nothing but write this sig_atomic_t flag.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// Converts the text to the local 8-bit encoding, adds one newline and flushes at once, so a script
// reading the pipe gets each line as it is printed (the add-in lines, then "running").
void print(FILE* f, const QString& text)
{
    const QByteArray b = text.toLocal8Bit();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), f);
    std::fputc('\n', f);
    std::fflush(f);
}

// The commands, as the help shows them.
struct Command {
    // The word typed after "mailhost"; findCommand compares it exactly, case included.
    const char* name;
    const char* synopsis;
    const char* help;
};
// The order here is the order of the usage lines and help sections; a new command needs an entry
// here and its own branch in dispatch, because dispatch rejects any name findCommand does not
// find.
const Command kCommands[] = {
    {"profile", "profile create --user NAME --address ADDR [--version N] [--public-store FILE]",
     "Creates the profile: a mailbox \"Mailbox - NAME\" for ADDR with its default folders, and the public\n"
     "folders. --version is the client version the profile reports (9 to 16, default 12).\n"
     "--public-store: the public folders are the team's store in FILE, which every member's profile\n"
     "opens (the first member's command makes it; a missing folder is made for the group to write,\n"
     "2770); the mailbox stays in the profile, its owner's alone."},
    {"mailbox", "mailbox add --user NAME --address ADDR", "Adds another person's mailbox to the profile."},
    {"folder", "folder create PATH [--home-page URL] [--default-item-type N]",
     "Creates the folder PATH and any missing folder above it, and prints its entry id. --home-page sets\n"
     "the folder's home page; --default-item-type the kind of item its New makes (0 mail, 6 post, ...)."},
    {"form", "form publish FILE [--folder PATH]",
     "Publishes the form definition FILE in the profile (or in the folder PATH)."},
    {"new", "new --folder PATH [--class MESSAGECLASS]",
     "Opens a new item of the folder in the running client, as the folder's New does (a form of the\n"
     "class MESSAGECLASS when given)."},
    {"deliver", "deliver --folder PATH FILE...",
     "Stores each message FILE (RFC 5322, as a mail server hands it over, up to 32 MB) in the folder as\n"
     "received, unread mail and prints its entry id. A file that is no message is refused and the\n"
     "others are stored; a message whose Message-ID is already in the folder is stored again, with a\n"
     "note on standard error."},
    {"list", "list --folder PATH [--json]",
     "Lists the folder's items: number, class, sender and subject; with --json every item's details\n"
     "(dates in ISO form, null where an item has none)."},
    {"set", "set version N | set formsCacheDamaged 0|1",
     "version: the client version the profile reports (9 to 16). formsCacheDamaged 1: every new item\n"
     "fails, as with a damaged forms cache."},
    {"delete", "delete --folder PATH --subject TEXT",
     "Deletes the folder's items whose subject is exactly TEXT (into Deleted Items, as the client's\n"
     "Delete does) and prints how many."},
    {"run", "run [--folder PATH]",
     "Runs the mail client on the profile (its windows where there is a display, headless where there\n"
     "is none); its main window shows PATH, else the Inbox. It prints a line for each registered add-in\n"
     "(\"add-in NAME loaded\" or why not), then \"running\"."},
    {"show", "show --folder PATH [--new-window]",
     "Shows the folder in the running client's active explorer, as a click in its folder list does;\n"
     "with --new-window in a new explorer window instead."},
    {"quit", "quit", "Ends the mail client running on the profile."},
    {"help", "help [COMMAND]", "Shows this help, or the help of one command."},
};

// Appended after every usage text, for the whole help and for one command's help alike.
const char* const kPathHelp =
    "A folder PATH names the store and each folder from the top, separated by \"\\\":\n"
    "  \\\\Store\\Folder\\Sub   for example  \"\\\\Mailbox - Ann Smith\\Inbox\" or\n"
    "  \"\\\\Public Folders\\All Public Folders\\Helpdesk\" (quote it in the shell).\n"
    "The profile folder is MAILHOST_PROFILE (default: <data folder>/quillon/mailhost).";

// Linear search by exact name; nullptr for an unknown name and for the empty name that wrongUse
// gets when no command applies, so usageText then shows every command.
const Command* findCommand(const QString& name)
{
    for (const Command& c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// With only set: its one synopsis line, then its help. Without: all synopses, then a "name:"
// section per command. For example, usageText(findCommand("quit")) is "usage:\n  mailhost
// quit\n\nEnds the mail client running on the profile.\n", then a blank line and the path help.
QString usageText(const Command* only = nullptr)
{
    QString text = QStringLiteral("usage:\n");
    for (const Command& c : kCommands)
        if (!only || &c == only)
            text += QStringLiteral("  mailhost %1\n").arg(QString::fromLatin1(c.synopsis));
    if (only)
        text += QLatin1Char('\n') + QString::fromLatin1(only->help) + QLatin1Char('\n');
    else
        for (const Command& c : kCommands)
            text += QStringLiteral("\n%1:\n%2\n").arg(QString::fromLatin1(c.name), QString::fromLatin1(c.help));
    return text + QLatin1Char('\n') + QString::fromLatin1(kPathHelp);
}

// A wrong use of a command: what was wrong, then that command's usage
// (exit code 2).
struct WrongUse {
    // The command whose usage main prints after the message; empty means the whole usage.
    QString command;
    QString what;
};
// Thrown, not returned: main catches WrongUse, prints the message and the usage, and exits with 2.
[[noreturn]] void wrongUse(const QString& command, const QString& what) { throw WrongUse{command, what}; }
// Checks placed before a store call in dispatch stop a wrong use before the profile is touched.
void need(bool condition, const QString& command, const QString& what)
{
    if (!condition)
        wrongUse(command, what);
}

// Options "--name value" and flags "--name"; the rest are positional. A
// wrong option is a wrong use of the command.
struct Args {
    // Arguments not starting with "--", in their order (a single-dash "-x" lands here too).
    QStringList positional;
    QHash<QString, QString> options;
    QSet<QString> flags;
    bool has(const char* name) const { return options.contains(QString::fromLatin1(name)); }
    // Empty for a missing option; run treats an empty folder as "use the Inbox".
    QString value(const char* name) const { return options.value(QString::fromLatin1(name)); }
};

// One pass over the list. A name in valued takes the next argument as its value even when that
// argument starts with "--"; a repeated option keeps its last value, because QHash::insert
// replaces. For example, "--folder X a.eml" gives options {folder: X} and positional ["a.eml"];
// "--json" is a flag only where flags holds it, else a wrong use.
Args parse(const QString& command, const QStringList& list, const QSet<QString>& valued, const QSet<QString>& flags = {})
{
    Args a;
    for (int i = 0; i < list.size(); ++i) {
        const QString& s = list[i];
        if (s.startsWith(QLatin1String("--"))) {
            const QString name = s.mid(2);
            if (valued.contains(name)) {
                // "--folder" as the last argument fails here with "--folder needs a value" instead
                // of reading past the list.
                need(i + 1 < list.size(), command, QStringLiteral("%1 needs a value").arg(s));
                a.options.insert(name, list[++i]);
            } else if (flags.contains(name)) {
                a.flags.insert(name);
            } else {
                wrongUse(command, QStringLiteral("unknown option %1").arg(s));
            }
        } else {
            a.positional.append(s);
        }
    }
    return a;
}

// The client versions a profile can report.
int clientVersion(const QString& command, const QString& text)
{
    // toInt fails on anything that is not a whole number, so "12a" gives ok false; "8" or "17"
    // pass toInt but fail the range. "12" returns 12.
    bool ok = false;
    const int version = text.toInt(&ok);
    need(ok && version >= 9 && version <= 16, command,
         QStringLiteral("the version \"%1\" is no client version from 9 to 16").arg(text));
    return version;
}

// Every command that reads the store checks this first; an absent profile is handed to the store's
// raiseNoProfile with the path.
void requireProfile(const QString& profile)
{
    if (!outlook::store::profileExists(profile))
        outlook::store::raiseNoProfile(profile);
}

// The Message-ID of a message file (empty when it has none).
QString messageIdOf(const QByteArray& bytes)
{
    // Case-insensitive and multi-line, so "Message-Id:" at the start of any header line matches;
    // the capture is the first run of non-space characters after the colon and any spacing.
    static const QRegularExpression id(QStringLiteral("(?im)^message-id:\\s*(\\S+)"));
    // The header block ends at the first blank line, LF or CRLF, whichever comes first; with no
    // blank line the whole file is searched. For "Message-ID: <a@b>\r\n\r\nbody" the match is
    // "<a@b>", and a Message-ID line in the body is never seen.
    qsizetype end = bytes.indexOf("\n\n");
    if (const qsizetype crlf = bytes.indexOf("\r\n\r\n"); crlf >= 0 && (end < 0 || crlf < end))
        end = crlf;
    // Latin-1 maps every byte to one character, so any bytes decode without failing.
    const auto m = id.match(QString::fromLatin1(bytes.left(end < 0 ? bytes.size() : end)));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Resolves the PATH to the folder's entry id after the profile check; a path naming no folder
// raises NotFound with that path.
QString requireFolder(const QString& profile, const QString& path)
{
    requireProfile(profile);
    auto id = outlook::store::folderIdFromPath(profile, path);
    if (!id)
        vb::raiseError(outlook::err::NotFound, QStringLiteral("The folder %1 does not exist.").arg(path));
    return *id;
}

// Used by "new" and "show", which act on the windows of the running client; without a host they
// fail with CannotCreateObject.
void requireRunningHost(const QString& profile)
{
    requireProfile(profile);
    if (!outlook::store::hostRunning(profile))
        vb::raiseError(vb::err::CannotCreateObject, QStringLiteral("No mail host runs on the profile %1.").arg(profile));
}

// A message file, read no further than the largest message the store takes
// (a device or a pipe that never ends is refused like a file too large).
QByteArray readMessageFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        vb::raiseError(vb::err::FileNotFound, QStringLiteral("The message file %1 cannot be read.").arg(file));
    // With the 32 MB limit the help states (33,554,432 bytes), limit >> 20 prints 32 in both
    // messages.
    const qint64 limit = outlook::store::kMaxMessageBytes;
    // Catches an oversized regular file before anything is read.
    if (f.size() > limit)
        vb::raiseError(outlook::err::InvalidArgument,
                       QStringLiteral("The message is refused: it is larger than %1 MB; nothing was stored.").arg(limit >> 20));
    // Reads at most one byte past the limit: a pipe or device whose size shows as 0 still fails
    // here once it delivers more than limit bytes, and reading never runs unbounded.
    const QByteArray bytes = f.read(limit + 1);
    if (bytes.size() > limit)
        vb::raiseError(outlook::err::InvalidArgument,
                       QStringLiteral("The message is refused: it is larger than %1 MB; nothing was stored.").arg(limit >> 20));
    return bytes;
}

int run(const QString& profile, const QString& mainFolder)
{
    // The profile folder must exist before the lock file can be made inside it.
    outlook::store::makePrivateFolder(profile);
    QLockFile lock(profile + QStringLiteral("/host.lock"));
    // A held lock never counts as stale for its age alone, however long a host runs.
    lock.setStaleLockTime(0);
    // No waiting: a second "run" on the same profile prints the message and exits with 1.
    if (!lock.tryLock(0)) {
        print(stderr, QStringLiteral("mailhost: a mail host already runs on the profile %1").arg(profile));
        return 1;
    }
    // Only the owner may read or write the lock file.
    QFile::setPermissions(profile + QStringLiteral("/host.lock"), QFile::ReadOwner | QFile::WriteOwner);
    // A first "run" makes the profile itself: with USER=ann the mailbox user is "ann" and the
    // address "ann@localhost"; with USER unset, "user" and "user@localhost".
    if (!outlook::store::profileExists(profile)) {
        QString user = qEnvironmentVariable("USER");
        if (user.isEmpty())
            user = QStringLiteral("user");
        office::createProfile(profile, user, user + QStringLiteral("@localhost"));
    }
    // The classes, script components and class registrations are set up before the session opens
    // and before HostUi loads the add-ins that look them up.
    outlook::registerClasses();
    // The script runtime is part of the system the add-ins run on.
    scripting::registerComponents();
    // Add-ins and the classes they create are found through the class registry.
    win::installClassRegistrations();
    // The host's own session; resetSessions ends it after the event loop, before the lock is
    // released.
    outlook::ApplicationPtr app = outlook::openSession(profile);
    auto session = app->session();
    // Windows belong to the running client: none survive from an earlier run.
    outlook::access::closeAllWindows(session);
    // The event log keeps its last 100,000 entries (every process has read
    // the older ones long ago).
    outlook::access::pruneEventLog(session);
    // The client's main window.
    {
        // The Inbox lookup's errors are ignored: a profile without one leaves the id empty. A
        // --folder overrides it and must exist; its error ends run through main, and the QLockFile
        // destructor releases the lock. With neither, no explorer opens at start.
        QString folderId;
        vb::ignoreErrors([&] {
            folderId = app->GetNamespace(QStringLiteral("MAPI"))->GetDefaultFolder(outlook::olFolderInbox)->EntryID();
        });
        if (!mainFolder.isEmpty())
            folderId = requireFolder(profile, mainFolder);
        if (!folderId.isEmpty())
            app->Explorers()->Add(app->GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(folderId))->Display();
    }

    // Both signals only set g_stop; the stopCheck timer turns it into the same orderly shutdown as
    // "mailhost quit".
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // A sendAll called while sendOutbox is still running returns at once instead of sending the
    // outbox a second time over.
    bool sending = false;
    auto sendAll = [&] {
        if (sending)
            return;
        sending = true;
        // Send errors are ignored so a failing send never ends the host.
        vb::ignoreErrors([&] { outlook::store::sendOutbox(profile); });
        sending = false;
    };
    // A quit request logged in the session (as "mailhost quit" makes) stops the event loop; run
    // then shuts down below.
    outlook::Connection onQuitRequest = outlook::access::hostQuitRequested(session).connect([] { QCoreApplication::quit(); });
    // Deferred by a zero-time timer, so sending runs from the event loop and not inside the code
    // that emitted the request.
    outlook::Connection onSend = outlook::access::sendRequested(session).connect([&] { QTimer::singleShot(0, sendAll); });
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, [] {
        if (g_stop)
            QCoreApplication::quit();
    });
    // Polls g_stop ten times a second, so SIGTERM or Ctrl-C ends the host within about 100 ms.
    stopCheck.start(100);
    // Sends whatever the outbox already holds as soon as the loop starts.
    QTimer::singleShot(0, sendAll);
    // The user side: the add-ins, and the windows where there is a display.
    const bool showWindows = QGuiApplication::platformName() != QLatin1String("offscreen");
    // Built after the timers exist and before the "running" line, so the add-in lines below come
    // first.
    mailhost::HostUi ui(app, showWindows);
    // Scripts wait for these lines before they rely on an add-in.
    for (const office::AddinHost::Addin& addin : ui.addins().addins())
        print(stdout, addin.connected ? QStringLiteral("mailhost: add-in %1 loaded").arg(addin.progId)
                                      : QStringLiteral("mailhost: add-in %1 not loaded: %2").arg(addin.progId, addin.error));
    // The client ends with its last explorer, closed in any process.
    bool hadExplorer = false;
    QTimer lastExplorer;
    QObject::connect(&lastExplorer, &QTimer::timeout, [&] {
        // Stays -1 when Count fails, and then neither branch runs on that tick.
        int32_t explorers = -1;
        vb::ignoreErrors([&] { explorers = app->Explorers()->Count(); });
        // Quitting needs an explorer seen once: a headless run with no explorer (no Inbox, no
        // --folder) keeps running until quit or a signal. For example, counts 1, 1, 0 on three
        // ticks quit on the third; counts 0, 0 never quit.
        if (explorers > 0)
            hadExplorer = true;
        else if (explorers == 0 && hadExplorer)
            QCoreApplication::quit();
    });
    // Checks every 200 ms, so an explorer closed by another process ends the host within that
    // time.
    lastExplorer.start(200);
    // Scripts wait for this line; the suffix ", headless" appears only on the offscreen platform.
    print(stdout, QStringLiteral("mailhost: running on %1 (client version %2%3)")
                      .arg(profile, app->Version(), showWindows ? QString() : QStringLiteral(", headless")));
    // Returns after quit() from any of the quit request, the signal check or the last explorer.
    QCoreApplication::exec();

    // The client ends: the add-ins are disconnected and the windows closed,
    // then every attached process gets Quit.
    ui.shutdown();
    // Errors are ignored so the shutdown always goes on to resetSessions and the unlock.
    vb::ignoreErrors([&] {
        outlook::access::closeAllWindows(session);
        outlook::access::announceQuit(session);
    });
    outlook::resetSessions();
    // Released last, so no new host can take the profile while this one still has its session
    // open.
    lock.unlock();
    print(stdout, QStringLiteral("mailhost: ended"));
    return 0;
}

// Fails at once when no host runs, without writing a request.
int quit(const QString& profile)
{
    if (!outlook::store::hostRunning(profile)) {
        print(stderr, QStringLiteral("mailhost: no mail host runs on the profile %1").arg(profile));
        return 1;
    }
    // A host that has just started holds its lock before it reads the
    // event log: a request logged in between is not seen, so it is repeated
    // every second until the host has ended.
    QDeadlineTimer deadline(15000);
    // Expired from the start, so the first request goes out on the first pass; it then repeats
    // every second while hostRunning is polled every 20 ms. Over the 15 s deadline that is at most
    // about 15 requests.
    QDeadlineTimer again(0);
    while (!deadline.hasExpired()) {
        if (again.hasExpired()) {
            outlook::store::requestHostQuit(profile);
            again.setRemainingTime(1000);
        }
        if (!outlook::store::hostRunning(profile))
            return 0;
        QThread::msleep(20);
    }
    print(stderr, QStringLiteral("mailhost: the host did not end in time"));
    return 1;
}

int dispatch(const QStringList& argv)
{
    const QString profile = outlook::store::profilePath();
    // No command gives an empty command name, so main prints the whole usage.
    if (argv.isEmpty())
        wrongUse({}, QStringLiteral("no command given"));
    const QString cmd = argv[0];
    const QStringList rest = argv.mid(1);
    // "--help" and "-h" ignore anything after them; only "help X" narrows the help to one command.
    if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("help")) {
        const Command* only = nullptr;
        if (cmd == QLatin1String("help") && !rest.isEmpty()) {
            need(rest.size() == 1, cmd, QStringLiteral("help takes one command"));
            only = findCommand(rest[0]);
            need(only, cmd, QStringLiteral("there is no command \"%1\"").arg(rest[0]));
        }
        print(stdout, usageText(only));
        return 0;
    }
    // An unknown name gets an empty command, so the whole usage follows rather than a usage for a
    // command that does not exist.
    need(findCommand(cmd), {}, QStringLiteral("there is no command \"%1\"").arg(cmd));
    if (cmd == QLatin1String("profile") || cmd == QLatin1String("mailbox")) {
        const QString sub = rest.value(0);
        const bool isProfile = cmd == QLatin1String("profile");
        // A missing subcommand makes sub empty, giving "\"profile \" is no command".
        need(sub == QLatin1String(isProfile ? "create" : "add"), cmd,
             QStringLiteral("\"%1 %2\" is no command").arg(cmd, sub));
        // Both commands accept the same options at parse time; mailbox rejects --version and
        // --public-store afterwards with the same message parse would give.
        const Args a = parse(cmd, rest.mid(1), {QStringLiteral("user"), QStringLiteral("address"), QStringLiteral("version"),
                                                QStringLiteral("public-store")});
        need(a.positional.isEmpty(), cmd, QStringLiteral("unexpected \"%1\"").arg(a.positional.value(0)));
        need(a.has("user"), cmd, QStringLiteral("--user is missing"));
        need(a.has("address"), cmd, QStringLiteral("--address is missing"));
        if (isProfile) {
            // 12 when --version is absent, as the help says; a given version must pass
            // clientVersion.
            const int version = a.has("version") ? clientVersion(cmd, a.value("version")) : 12;
            office::createProfile(profile, a.value("user"), a.value("address"), version, a.value("public-store"));
            print(stdout, QStringLiteral("mailhost: profile created in %1").arg(profile));
            return 0;
        }
        need(!a.has("version"), cmd, QStringLiteral("unknown option --version"));
        need(!a.has("public-store"), cmd, QStringLiteral("unknown option --public-store"));
        outlook::store::addMailbox(profile, a.value("user"), a.value("address"));
        return 0;
    }
    if (cmd == QLatin1String("folder")) {
        need(rest.value(0) == QLatin1String("create"), cmd, QStringLiteral("\"folder %1\" is no command").arg(rest.value(0)));
        const Args a = parse(cmd, rest.mid(1), {QStringLiteral("home-page"), QStringLiteral("default-item-type")});
        need(a.positional.size() == 1, cmd, QStringLiteral("give one folder PATH"));
        // Left empty (std::nullopt) when the option is absent, which is how createFolderPath tells
        // "not given" from 0 (mail).
        std::optional<int> type;
        if (a.has("default-item-type")) {
            bool ok = false;
            type = a.value("default-item-type").toInt(&ok);
            need(ok, cmd, QStringLiteral("--default-item-type takes a number"));
        }
        // The entry id is the only output, so a script can capture it directly.
        const QString id = outlook::store::createFolderPath(profile, a.positional[0], a.value("home-page"), type);
        print(stdout, id);
        return 0;
    }
    if (cmd == QLatin1String("form")) {
        need(rest.value(0) == QLatin1String("publish"), cmd, QStringLiteral("\"form %1\" is no command").arg(rest.value(0)));
        const Args a = parse(cmd, rest.mid(1), {QStringLiteral("folder")});
        need(a.positional.size() == 1, cmd, QStringLiteral("give one form FILE"));
        // The profile is checked before the form file is read.
        requireProfile(profile);
        const office::FormDef form = office::readFormFile(a.positional[0]);
        office::publishForm(profile, form, a.value("folder"));
        print(stdout, QStringLiteral("mailhost: form %1 published").arg(form.messageClass));
        return 0;
    }
    if (cmd == QLatin1String("new")) {
        // The New menu of the running client: a new, unsaved item of the
        // class (default: the folder's) opens in a window of the host.
        const Args a = parse(cmd, rest, {QStringLiteral("folder"), QStringLiteral("class")});
        need(a.positional.isEmpty(), cmd, QStringLiteral("unexpected \"%1\"").arg(a.positional.value(0)));
        need(a.has("folder"), cmd, QStringLiteral("--folder is missing"));
        // The running host is checked before the folder, so a stopped client fails with the host
        // error even for a wrong PATH.
        requireRunningHost(profile);
        const QString folderId = requireFolder(profile, a.value("folder"));
        outlook::ApplicationPtr app = outlook::openSession(profile);
        outlook::FolderPtr folder = app->GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(folderId);
        // Without --class the folder's own default class decides the kind of item, as its New
        // does.
        const QString cls = a.has("class") ? a.value("class") : folder->DefaultMessageClass();
        outlook::InspectorPtr window = outlook::user::newItem(app, folder, cls);
        // The new window's caption is the only output; resetSessions then ends this process's
        // session.
        print(stdout, window->Caption());
        outlook::resetSessions();
        return 0;
    }
    if (cmd == QLatin1String("show")) {
        // A click in the folder list of the running client's active explorer
        // (every process watching that explorer sees its folder switch), or
        // a new explorer window on the folder.
        const Args a = parse(cmd, rest, {QStringLiteral("folder")}, {QStringLiteral("new-window")});
        need(a.positional.isEmpty(), cmd, QStringLiteral("unexpected \"%1\"").arg(a.positional.value(0)));
        need(a.has("folder"), cmd, QStringLiteral("--folder is missing"));
        requireRunningHost(profile);
        const QString folderId = requireFolder(profile, a.value("folder"));
        outlook::ApplicationPtr app = outlook::openSession(profile);
        const outlook::FolderPtr folder = app->GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(folderId);
        if (a.flags.contains(QStringLiteral("new-window"))) {
            outlook::user::openExplorer(app, folder);
        } else {
            outlook::ExplorerPtr explorer = app->ActiveExplorer();
            // An explicit error instead of calling switchFolder on a null explorer.
            if (!explorer)
                vb::raiseError(outlook::err::NotFound, QStringLiteral("The running client shows no explorer."));
            outlook::user::switchFolder(explorer, folder);
        }
        outlook::resetSessions();
        return 0;
    }
    if (cmd == QLatin1String("delete")) {
        const Args a = parse(cmd, rest, {QStringLiteral("folder"), QStringLiteral("subject")});
        need(a.positional.isEmpty(), cmd, QStringLiteral("unexpected \"%1\"").arg(a.positional.value(0)));
        need(a.has("folder"), cmd, QStringLiteral("--folder is missing"));
        need(a.has("subject"), cmd, QStringLiteral("--subject is missing"));
        const QString folderId = requireFolder(profile, a.value("folder"));
        outlook::ApplicationPtr app = outlook::openSession(profile);
        outlook::ItemsPtr items = app->GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(folderId)->Items();
        int deleted = 0;
        // Walks from Count down to 1 so that a deletion which closes up the collection leaves the
        // indices still to visit unchanged; counting up would skip the item after each deleted
        // one.
        for (int32_t i = items->Count(); i >= 1; --i) {
            outlook::ItemPtr item = items->Item(i);
            // Exact QString comparison: case and spaces must match.
            if (item->Subject() == a.value("subject")) {
                item->Delete();
                ++deleted;
            }
        }
        outlook::resetSessions();
        // The count is printed even when it is 0.
        print(stdout, QString::number(deleted));
        return 0;
    }
    if (cmd == QLatin1String("deliver")) {
        const Args a = parse(cmd, rest, {QStringLiteral("folder")});
        need(a.has("folder"), cmd, QStringLiteral("--folder is missing"));
        need(!a.positional.isEmpty(), cmd, QStringLiteral("no message FILE given"));
        const QString folder = requireFolder(profile, a.value("folder"));
        // Message-IDs of the items already in the folder; items without one add an empty string,
        // which is why an empty id is never reported as a duplicate.
        QSet<QString> knownIds;
        for (const QJsonValue& v : outlook::store::listFolder(profile, folder))
            knownIds.insert(v.toObject().value(QStringLiteral("messageId")).toString());
        // Each file is delivered on its own: a refused one stores nothing and
        // does not keep the others out.
        int failures = 0;
        for (const QString& file : a.positional) {
            try {
                const QByteArray bytes = readMessageFile(file);
                // The message is stored before the duplicate check, so a duplicate is still
                // stored; only the note on standard error differs.
                print(stdout, outlook::store::deliverMessage(profile, folder, bytes));
                const QString id = messageIdOf(bytes);
                if (!id.isEmpty() && knownIds.contains(id))
                    print(stderr, QStringLiteral("mailhost: %1: a message with the Message-ID %2 was in the folder "
                                                 "already; it is stored again").arg(file, id));
                // Adding each delivered id also catches duplicates among the given files: with
                // a.eml and b.eml both carrying <x@y> and none in the folder, only b.eml gets the
                // note.
                knownIds.insert(id);
            } catch (const vb::Error& e) {
                ++failures;
                print(stderr, QStringLiteral("mailhost: %1: %2").arg(file, e.description()));
            }
        }
        // Exit code 1 when any file was refused, although the others were stored.
        return failures ? 1 : 0;
    }
    if (cmd == QLatin1String("list")) {
        const Args a = parse(cmd, rest, {QStringLiteral("folder")}, {QStringLiteral("json")});
        need(a.positional.isEmpty(), cmd, QStringLiteral("unexpected \"%1\"").arg(a.positional.value(0)));
        need(a.has("folder"), cmd, QStringLiteral("--folder is missing"));
        const QJsonArray items = outlook::store::listFolder(profile, requireFolder(profile, a.value("folder")));
        if (a.flags.contains(QStringLiteral("json"))) {
            // trimmed drops the trailing newline of toJson, since print adds its own.
            print(stdout, QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Indented)).trimmed());
        } else {
            // Items are numbered from 1 in the order listFolder returns them; fields are
            // tab-separated.
            int i = 0;
            for (const QJsonValue& v : items) {
                const QJsonObject o = v.toObject();
                print(stdout, QStringLiteral("%1\t%2\t%3\t%4")
                                  .arg(++i)
                                  .arg(o.value(QStringLiteral("messageClass")).toString(),
                                       o.value(QStringLiteral("senderName")).toString(),
                                       o.value(QStringLiteral("subject")).toString()));
            }
        }
        return 0;
    }
    if (cmd == QLatin1String("set")) {
        // Exactly "set NAME VALUE"; the value is checked before the profile is required, so a
        // wrong value is a wrong use even without a profile.
        need(rest.size() == 2, cmd, QStringLiteral("give a setting and its value"));
        if (rest[0] == QLatin1String("version"))
            clientVersion(cmd, rest[1]);
        else if (rest[0] == QLatin1String("formsCacheDamaged"))
            need(rest[1] == QLatin1String("0") || rest[1] == QLatin1String("1"), cmd,
                 QStringLiteral("formsCacheDamaged is 0 or 1"));
        else
            wrongUse(cmd, QStringLiteral("there is no setting \"%1\"").arg(rest[0]));
        requireProfile(profile);
        // The value is stored as the text given, after the checks above.
        outlook::store::setSetting(profile, rest[0], rest[1]);
        return 0;
    }
    if (cmd == QLatin1String("run")) {
        const Args a = parse(cmd, rest, {QStringLiteral("folder")});
        need(a.positional.isEmpty(), cmd, QStringLiteral("unexpected \"%1\"").arg(a.positional.value(0)));
        // An empty folder value lets run fall back to the Inbox.
        return run(profile, a.value("folder"));
    }
    // Every other known name has returned above, so only "quit" reaches here.
    need(rest.isEmpty(), cmd, QStringLiteral("quit takes nothing more"));
    return quit(profile);
}

}  // namespace

namespace {
// The running client is a widget program (its windows, the add-ins' forms);
// with no display it runs on the offscreen platform. The other commands
// need no windows.
bool wantsWindows(int argc, char** argv) { return argc > 1 && qstrcmp(argv[1], "run") == 0; }
}  // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<QCoreApplication> application;
    // Only "run" needs widgets; every other command runs on a QCoreApplication and needs no
    // display.
    if (wantsWindows(argc, argv)) {
        // The platform is chosen when QApplication is constructed, so the offscreen fallback must
        // be in the environment first; an explicit QT_QPA_PLATFORM, or an X11 or Wayland display,
        // is left alone.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The program folder: add-in libraries registered with a relative path
    // lie beside the host (in its installation).
    vb::initApp(argc, argv, QStringLiteral("mailhost"), QStringLiteral("Mail host"));
    QStringList args = application->arguments().mid(1);
    try {
        // dispatch's return value is the exit code: 0, or 1 for a host that is missing, already
        // running or not ending.
        return dispatch(args);
    } catch (const WrongUse& wrong) {
        print(stderr, QStringLiteral("mailhost: %1\n").arg(wrong.what) + usageText(findCommand(wrong.command)));
        return 2;
    } catch (const vb::Error& e) {
        // Falls back to the exception's what() when the error has no description; exit code 1.
        print(stderr, QStringLiteral("mailhost: %1").arg(e.description().isEmpty() ? QString::fromUtf8(e.what()) : e.description()));
        return 1;
    }
}
