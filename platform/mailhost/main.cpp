// mailhost: the running mail client of a profile, and the commands that
// scripts and people use on a profile.
//
//   mailhost profile create --user NAME --address ADDR [--version N]
//   mailhost mailbox add --user NAME --address ADDR
//   mailhost folder create PATH [--home-page URL] [--default-item-type N]
//   mailhost form publish FILE [--folder PATH]
//   mailhost new --folder PATH [--class MESSAGECLASS]   (a new item window in the running client)
//   mailhost deliver --folder PATH FILE...
//   mailhost list --folder PATH [--json]
//   mailhost set version|formsCacheDamaged VALUE
//   mailhost run [--folder PATH]   (the main window shows PATH, else the Inbox)
//   mailhost quit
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
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

void print(FILE* f, const QString& text)
{
    const QByteArray b = text.toLocal8Bit();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), f);
    std::fputc('\n', f);
    std::fflush(f);
}

int usage()
{
    print(stderr, QStringLiteral(
                      "usage:\n"
                      "  mailhost profile create --user NAME --address ADDR [--version N]\n"
                      "  mailhost mailbox add --user NAME --address ADDR\n"
                      "  mailhost folder create PATH [--home-page URL] [--default-item-type N]\n"
                      "  mailhost form publish FILE [--folder PATH]\n"
                      "  mailhost new --folder PATH [--class MESSAGECLASS]\n"
                      "  mailhost deliver --folder PATH FILE...\n"
                      "  mailhost list --folder PATH [--json]\n"
                      "  mailhost set version|formsCacheDamaged VALUE\n"
                      "  mailhost run [--folder PATH]\n"
                      "  mailhost quit\n"
                      "The profile folder is taken from MAILHOST_PROFILE."));
    return 2;
}

// Options "--name value" and flags "--name"; the rest are positional.
struct Args {
    QStringList positional;
    QHash<QString, QString> options;
    QSet<QString> flags;
    bool bad = false;
};

Args parse(const QStringList& list, const QSet<QString>& valued, const QSet<QString>& flags)
{
    Args a;
    for (int i = 0; i < list.size(); ++i) {
        const QString& s = list[i];
        if (s.startsWith(QLatin1String("--"))) {
            const QString name = s.mid(2);
            if (valued.contains(name)) {
                if (i + 1 >= list.size()) {
                    a.bad = true;
                    break;
                }
                a.options.insert(name, list[++i]);
            } else if (flags.contains(name)) {
                a.flags.insert(name);
            } else {
                a.bad = true;
            }
        } else {
            a.positional.append(s);
        }
    }
    return a;
}

QString requireFolder(const QString& profile, const QString& path)
{
    auto id = outlook::store::folderIdFromPath(profile, path);
    if (!id)
        vb::raiseError(outlook::err::NotFound, QStringLiteral("The folder %1 does not exist.").arg(path));
    return *id;
}

// A message file, read no further than the largest message the store takes
// (a device or a pipe that never ends is refused like a file too large).
QByteArray readMessageFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        vb::raiseError(vb::err::FileNotFound, QStringLiteral("The message file %1 cannot be read.").arg(file));
    const qint64 limit = outlook::store::kMaxMessageBytes;
    if (f.size() > limit)
        vb::raiseError(outlook::err::InvalidArgument,
                       QStringLiteral("The message is refused: it is larger than %1 MB; nothing was stored.").arg(limit >> 20));
    const QByteArray bytes = f.read(limit + 1);
    if (bytes.size() > limit)
        vb::raiseError(outlook::err::InvalidArgument,
                       QStringLiteral("The message is refused: it is larger than %1 MB; nothing was stored.").arg(limit >> 20));
    return bytes;
}

int run(const QString& profile, const QString& mainFolder)
{
    outlook::store::makePrivateFolder(profile);
    QLockFile lock(profile + QStringLiteral("/host.lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        print(stderr, QStringLiteral("mailhost: a mail host already runs on the profile %1").arg(profile));
        return 1;
    }
    QFile::setPermissions(profile + QStringLiteral("/host.lock"), QFile::ReadOwner | QFile::WriteOwner);
    if (!outlook::store::profileExists(profile)) {
        QString user = qEnvironmentVariable("USER");
        if (user.isEmpty())
            user = QStringLiteral("user");
        office::createProfile(profile, user, user + QStringLiteral("@localhost"));
    }
    outlook::registerClasses();
    // Add-ins and the classes they create are found through the class registry.
    win::installClassRegistrations();
    outlook::ApplicationPtr app = outlook::openSession(profile);
    auto session = app->session();
    // Windows belong to the running client: none survive from an earlier run.
    outlook::access::closeAllWindows(session);
    // The event log keeps its last 100,000 entries (every process has read
    // the older ones long ago).
    outlook::access::pruneEventLog(session);
    // The client's main window.
    {
        QString folderId;
        vb::ignoreErrors([&] {
            folderId = app->GetNamespace(QStringLiteral("MAPI"))->GetDefaultFolder(outlook::olFolderInbox)->EntryID();
        });
        if (!mainFolder.isEmpty())
            folderId = requireFolder(profile, mainFolder);
        if (!folderId.isEmpty())
            app->Explorers()->Add(app->GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(folderId))->Display();
    }

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    bool sending = false;
    auto sendAll = [&] {
        if (sending)
            return;
        sending = true;
        vb::ignoreErrors([&] { outlook::store::sendOutbox(profile); });
        sending = false;
    };
    outlook::Connection onQuitRequest = outlook::access::hostQuitRequested(session).connect([] { QCoreApplication::quit(); });
    outlook::Connection onSend = outlook::access::sendRequested(session).connect([&] { QTimer::singleShot(0, sendAll); });
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, [] {
        if (g_stop)
            QCoreApplication::quit();
    });
    stopCheck.start(100);
    QTimer::singleShot(0, sendAll);
    // The user side: the add-ins, and the windows where there is a display.
    const bool showWindows = QGuiApplication::platformName() != QLatin1String("offscreen");
    mailhost::HostUi ui(app, showWindows);
    // The client ends with its last explorer, closed in any process.
    bool hadExplorer = false;
    QTimer lastExplorer;
    QObject::connect(&lastExplorer, &QTimer::timeout, [&] {
        int32_t explorers = -1;
        vb::ignoreErrors([&] { explorers = app->Explorers()->Count(); });
        if (explorers > 0)
            hadExplorer = true;
        else if (explorers == 0 && hadExplorer)
            QCoreApplication::quit();
    });
    lastExplorer.start(200);
    print(stdout, QStringLiteral("mailhost: running on %1 (client version %2%3)")
                      .arg(profile, app->Version(), showWindows ? QString() : QStringLiteral(", headless")));
    QCoreApplication::exec();

    // The client ends: the add-ins are disconnected and the windows closed,
    // then every attached process gets Quit.
    ui.shutdown();
    vb::ignoreErrors([&] {
        outlook::access::closeAllWindows(session);
        outlook::access::announceQuit(session);
    });
    outlook::resetSessions();
    lock.unlock();
    print(stdout, QStringLiteral("mailhost: ended"));
    return 0;
}

int quit(const QString& profile)
{
    if (!outlook::store::hostRunning(profile)) {
        print(stderr, QStringLiteral("mailhost: no mail host runs on the profile %1").arg(profile));
        return 0;
    }
    outlook::store::requestHostQuit(profile);
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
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
    if (argv.isEmpty())
        return usage();
    const QString cmd = argv[0];
    const QStringList rest = argv.mid(1);
    if (cmd == QLatin1String("profile") || cmd == QLatin1String("mailbox")) {
        const Args a = parse(rest.mid(1), {QStringLiteral("user"), QStringLiteral("address"), QStringLiteral("version")}, {});
        const QString sub = rest.value(0);
        if (a.bad || !a.positional.isEmpty() || !a.options.contains(QStringLiteral("user")) ||
            !a.options.contains(QStringLiteral("address")))
            return usage();
        if (cmd == QLatin1String("profile") && sub == QLatin1String("create")) {
            bool ok = true;
            const int version = a.options.contains(QStringLiteral("version"))
                                    ? a.options.value(QStringLiteral("version")).toInt(&ok)
                                    : 12;
            if (!ok || version < 9 || version > 16)
                return usage();
            office::createProfile(profile, a.options.value(QStringLiteral("user")),
                                  a.options.value(QStringLiteral("address")), version);
            print(stdout, QStringLiteral("mailhost: profile created in %1").arg(profile));
            return 0;
        }
        if (cmd == QLatin1String("mailbox") && sub == QLatin1String("add")) {
            outlook::store::addMailbox(profile, a.options.value(QStringLiteral("user")), a.options.value(QStringLiteral("address")));
            return 0;
        }
        return usage();
    }
    if (cmd == QLatin1String("folder")) {
        const Args a = parse(rest.mid(1), {QStringLiteral("home-page"), QStringLiteral("default-item-type")}, {});
        if (rest.value(0) != QLatin1String("create") || a.bad || a.positional.size() != 1)
            return usage();
        std::optional<int> type;
        if (a.options.contains(QStringLiteral("default-item-type"))) {
            bool ok = false;
            type = a.options.value(QStringLiteral("default-item-type")).toInt(&ok);
            if (!ok)
                return usage();
        }
        const QString id = outlook::store::createFolderPath(profile, a.positional[0],
                                                            a.options.value(QStringLiteral("home-page")), type);
        print(stdout, id);
        return 0;
    }
    if (cmd == QLatin1String("form")) {
        const Args a = parse(rest.mid(1), {QStringLiteral("folder")}, {});
        if (rest.value(0) != QLatin1String("publish") || a.bad || a.positional.size() != 1)
            return usage();
        if (!outlook::store::profileExists(profile))
            vb::raiseError(outlook::err::NotFound, QStringLiteral("No profile exists in %1.").arg(profile));
        const office::FormDef form = office::readFormFile(a.positional[0]);
        office::publishForm(profile, form, a.options.value(QStringLiteral("folder")));
        print(stdout, QStringLiteral("mailhost: form %1 published").arg(form.messageClass));
        return 0;
    }
    if (cmd == QLatin1String("new")) {
        // The New menu of the running client: a new, unsaved item of the
        // class (default: the folder's) opens in a window of the host.
        const Args a = parse(rest, {QStringLiteral("folder"), QStringLiteral("class")}, {});
        if (a.bad || !a.positional.isEmpty() || !a.options.contains(QStringLiteral("folder")))
            return usage();
        if (!outlook::store::hostRunning(profile))
            vb::raiseError(vb::err::CannotCreateObject, QStringLiteral("No mail host runs on the profile %1.").arg(profile));
        const QString folderId = requireFolder(profile, a.options.value(QStringLiteral("folder")));
        outlook::ApplicationPtr app = outlook::openSession(profile);
        outlook::FolderPtr folder = app->GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(folderId);
        const QString cls = a.options.value(QStringLiteral("class"), folder->DefaultMessageClass());
        outlook::InspectorPtr window = outlook::user::newItem(app, folder, cls);
        print(stdout, window->Caption());
        outlook::resetSessions();
        return 0;
    }
    if (cmd == QLatin1String("deliver")) {
        const Args a = parse(rest, {QStringLiteral("folder")}, {});
        if (a.bad || a.positional.isEmpty() || !a.options.contains(QStringLiteral("folder")))
            return usage();
        const QString folder = requireFolder(profile, a.options.value(QStringLiteral("folder")));
        // Each file is delivered on its own: a refused one stores nothing and
        // does not keep the others out.
        int failures = 0;
        for (const QString& file : a.positional) {
            try {
                print(stdout, outlook::store::deliverMessage(profile, folder, readMessageFile(file)));
            } catch (const vb::Error& e) {
                ++failures;
                print(stderr, QStringLiteral("mailhost: %1: %2").arg(file, e.description()));
            }
        }
        return failures ? 1 : 0;
    }
    if (cmd == QLatin1String("list")) {
        const Args a = parse(rest, {QStringLiteral("folder")}, {QStringLiteral("json")});
        if (a.bad || !a.positional.isEmpty() || !a.options.contains(QStringLiteral("folder")))
            return usage();
        const QJsonArray items = outlook::store::listFolder(profile, requireFolder(profile, a.options.value(QStringLiteral("folder"))));
        if (a.flags.contains(QStringLiteral("json"))) {
            print(stdout, QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Indented)).trimmed());
        } else {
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
        // Profile settings: "version" (client major version 9 ... 12) and
        // "formsCacheDamaged" (1 makes every new item fail, as a damaged
        // forms cache does).
        static const QSet<QString> known{QStringLiteral("version"), QStringLiteral("formsCacheDamaged")};
        if (rest.size() != 2 || !known.contains(rest[0]))
            return usage();
        if (!outlook::store::profileExists(profile))
            vb::raiseError(outlook::err::NotFound, QStringLiteral("No profile exists in %1.").arg(profile));
        outlook::store::setSetting(profile, rest[0], rest[1]);
        return 0;
    }
    if (cmd == QLatin1String("run")) {
        const Args a = parse(rest, {QStringLiteral("folder")}, {});
        if (a.bad || !a.positional.isEmpty())
            return usage();
        return run(profile, a.options.value(QStringLiteral("folder")));
    }
    if (cmd == QLatin1String("quit"))
        return rest.isEmpty() ? quit(profile) : usage();
    return usage();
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
    if (wantsWindows(argc, argv)) {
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
        return dispatch(args);
    } catch (const vb::Error& e) {
        print(stderr, QStringLiteral("mailhost: %1").arg(e.description().isEmpty() ? QString::fromUtf8(e.what()) : e.description()));
        return 1;
    }
}
