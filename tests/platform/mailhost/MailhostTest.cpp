// The mail host program with its user side: a new profile carries the ticket
// form with its pages, forms are published from files, and "run" loads the
// registered add-ins (which take the runtime from the host) headless where
// there is no display; a commit of the host's command line wakes this
// process's listener at once; the client's quit hands over what is being typed.
// A team: several profiles on one public store, each mailbox private.
#include "platform/office/FormDefinition.h"
#include "platform/outlook/Heartbeat.h"
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreAccess.h"
#include "platform/outlook/UserScript.h"
#include "platform/win/Registry.h"
#include "tests/support/PlatformFixture.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace office;

namespace {
class MailhostTest : public ::testing::Test {
protected:
    void SetUp() override { profile = folder.file(QStringLiteral("profile")); }

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("MAILHOST_PROFILE"), profile);
        return e;
    }
    int mailhost(const QStringList& args, QByteArray* err = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(QStringLiteral(MAILHOST_BINARY), args);
        EXPECT_TRUE(p.waitForFinished(testsupport::kProcessWaitMs));
        if (err)
            *err = p.readAllStandardError();
        return p.exitCode();
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(folder.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    testsupport::TempFolder folder;
    QString profile;
};

// Starts `mailhost deliver` of the mail into the folder (a process of its own,
// with the environment deliver was given) and runs the loop, which the test's
// handler quits when the mail arrives, for at most a minute. The fallback poll
// is back to its default afterwards. Returns the delivery's exit code.
int deliverWhileWaiting(QProcess& deliver, const QString& folder, const QString& mail, QEventLoop& loop)
{
    deliver.start(QStringLiteral(MAILHOST_BINARY), {QStringLiteral("deliver"), QStringLiteral("--folder"), folder, mail});
    QTimer bound;  // a bound on the wait, should the wake-up never come
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(60000);
    loop.exec();
    outlook::access::setFallbackPollInterval(0);
    if (deliver.state() != QProcess::NotRunning)
        deliver.waitForFinished(testsupport::kProcessWaitMs);
    return deliver.state() == QProcess::NotRunning ? deliver.exitCode() : -1;
}
}  // namespace

TEST_F(MailhostTest, ProfilesCarryTheTicketFormAndFormsArePublishedFromFiles)
{
    ASSERT_EQ(mailhost({"profile", "create", "--user", "Ann Support", "--address", "ann@helpdesk.example"}), 0);
    auto ticket = publishedForm(profile, QString::fromLatin1(kTicketMessageClass));
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(ticket->page(QString::fromLatin1(kTicketPageName)));
    EXPECT_TRUE(ticket->page(QString::fromLatin1(kTicketPageName))->find(QStringLiteral("cmbStatus")));
    // The store's definition gives a new ticket its user properties.
    auto storeForm = outlook::store::publishedForm(profile, QString::fromLatin1(kTicketMessageClass));
    ASSERT_TRUE(storeForm);
    EXPECT_EQ(storeForm->properties.size(), ticket->properties.size());

    const QString variant = writeFile(
        QStringLiteral("variant.fdm"),
        "<form messageClass=\"IPM.Post.Variant\"><property name=\"Status\" type=\"text\" default=\"New\"/>"
        "<page name=\"Main\"><control name=\"txtStatus\" kind=\"TextBox\" bind=\"Status\"/></page></form>");
    const QString folderPath = QStringLiteral("\\\\Public Folders\\All Public Folders");
    EXPECT_EQ(mailhost({"form", "publish", variant, "--folder", folderPath}), 0);
    auto published = publishedForm(profile, QStringLiteral("ipm.post.variant"));
    ASSERT_TRUE(published);
    EXPECT_TRUE(published->page(QStringLiteral("Main"))->find(QStringLiteral("txtStatus")));

    // Bad input: a clear message, and nothing is published.
    struct Case {
        QStringList args;
        const char* message;
    };
    const QString broken = writeFile(QStringLiteral("broken.fdm"), "<form messageClass=\"IPM.Post.Broken\"><page");
    const Case cases[] = {
        {{"form", "publish", broken}, "broken.fdm"},
        {{"form", "publish", folder.file(QStringLiteral("missing.fdm"))}, "missing.fdm"},
        {{"form", "publish", variant, "--folder", "\\\\Public Folders\\Nowhere"}, "Nowhere"},
        {{"form", "publish"}, "usage"},
    };
    for (const Case& c : cases) {
        QByteArray err;
        EXPECT_NE(mailhost(c.args, &err), 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.constData();
    }
    EXPECT_FALSE(publishedForm(profile, QStringLiteral("IPM.Post.Broken")));
}

TEST_F(MailhostTest, RunLoadsTheRegisteredAddinsHeadlessWithoutADisplay)
{
    ASSERT_EQ(mailhost({"profile", "create", "--user", "Ann Support", "--address", "ann@helpdesk.example"}), 0);
    // Registered relative to the host's folder, as an installation does.
    const QString relative = QDir(QFileInfo(QStringLiteral(MAILHOST_BINARY)).absolutePath())
                                 .relativeFilePath(QStringLiteral(QUILLON_OFFICE_TESTADDIN));
    ASSERT_TRUE(QDir::isRelativePath(relative));
    win::registerInprocServer(QStringLiteral("QuillonTest.Connect"), relative, QStringLiteral("QuillonTestAddinCreate"));
    win::registerOutlookAddin({QStringLiteral("QuillonTest.Connect"), QStringLiteral("Test add-in"),
                               QStringLiteral("Test add-in"), 3});
    const QString log = folder.file(QStringLiteral("addin.log"));

    QProcessEnvironment e = env();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QUILLON_APP_PATH"})
        e.remove(QString::fromLatin1(name));
    e.insert(QStringLiteral("QUILLON_TEST_ADDIN_LOG"), log);
    QProcess host;
    host.setProcessEnvironment(e);
    host.start(QStringLiteral(MAILHOST_BINARY), {QStringLiteral("run")});
    QByteArray banner;
    while (!banner.contains("running") && host.waitForReadyRead(testsupport::kProcessWaitMs))
        banner += host.readAllStandardOutput();
    EXPECT_TRUE(banner.contains("headless")) << banner.constData();
    // Each add-in is named before "running", so a script waiting for that line knows it loaded.
    EXPECT_LT(banner.indexOf("mailhost: add-in QuillonTest.Connect loaded"), banner.indexOf("running")) << banner.constData();
    EXPECT_GE(banner.indexOf("mailhost: add-in QuillonTest.Connect loaded"), 0) << banner.constData();

    // The New menu from the command line: a new ticket in a window of the
    // running client, with the form's page.
    const QString helpdesk = QStringLiteral("\\\\Public Folders\\All Public Folders");
    EXPECT_EQ(mailhost({"new", "--folder", helpdesk, "--class", QString::fromLatin1(kTicketMessageClass)}), 0);
    {
        auto app = outlook::openSeparateSession(profile);
        ASSERT_EQ(app->Inspectors()->Count(), 1);
        auto window = app->Inspectors()->Item(1);
        EXPECT_EQ(window->CurrentItem()->MessageClass(), QString::fromLatin1(kTicketMessageClass));
        EXPECT_EQ(window->invoke(QStringLiteral("ModifiedFormPages"), vb::CallType::Get, {}).toObject()->invoke(
                      QStringLiteral("Count"), vb::CallType::Get, {}).toLong(),
                  1);
    }
    // "show": the running client's active explorer switches, as by a click
    // in its folder list; the explorer's watchers see the switch.
    {
        auto app = outlook::openSeparateSession(profile);
        auto explorer = app->ActiveExplorer();
        ASSERT_TRUE(explorer);
        int switches = 0;
        auto onSwitch = explorer->FolderSwitch().connect([&] { ++switches; });
        EXPECT_EQ(mailhost({"show", "--folder", helpdesk}), 0);
        QDeadlineTimer deadline(testsupport::kProcessWaitMs);
        while (switches == 0 && !deadline.hasExpired())
            outlook::pollEvents();
        EXPECT_EQ(switches, 1);
        EXPECT_EQ(explorer->CurrentFolder()->Name(), QStringLiteral("All Public Folders"));
        // --new-window leaves that explorer where it is and opens a second one.
        EXPECT_EQ(mailhost({"show", "--folder", "\\\\Mailbox - Ann Support\\Inbox", "--new-window"}), 0);
        EXPECT_EQ(app->Explorers()->Count(), 2);
        EXPECT_EQ(app->ActiveExplorer()->CurrentFolder()->Name(), QStringLiteral("Inbox"));
        EXPECT_EQ(explorer->CurrentFolder()->Name(), QStringLiteral("All Public Folders"));
    }
    QByteArray err;
    EXPECT_NE(mailhost({"show", "--folder", "\\\\Public Folders\\Nowhere"}, &err), 0);
    EXPECT_TRUE(err.contains("Nowhere")) << err.constData();
    EXPECT_NE(mailhost({"new", "--folder", "\\\\Public Folders\\Nowhere"}, &err), 0);
    EXPECT_TRUE(err.contains("Nowhere")) << err.constData();

    EXPECT_EQ(mailhost({"quit"}), 0);
    ASSERT_TRUE(host.waitForFinished(testsupport::kProcessWaitMs));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().constData();

    EXPECT_NE(mailhost({"new", "--folder", helpdesk}, &err), 0);  // no client runs
    EXPECT_TRUE(err.contains("No mail host runs")) << err.constData();
    EXPECT_NE(mailhost({"show", "--folder", helpdesk}, &err), 0);
    EXPECT_TRUE(err.contains("No mail host runs")) << err.constData();

    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("OnConnection Application 1\nOnStartupComplete\nOnDisconnection 0\n"));
    win::unregisterOutlookAddin(QStringLiteral("QuillonTest.Connect"));
    win::unregisterInprocServer(QStringLiteral("QuillonTest.Connect"));
}

TEST_F(MailhostTest, TheClientEndsWithItsLastExplorerAndEveryProcessGetsQuit)
{
    ASSERT_EQ(mailhost({"profile", "create", "--user", "Ann Support", "--address", "ann@helpdesk.example"}), 0);
    QProcessEnvironment e = env();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        e.remove(QString::fromLatin1(name));
    QProcess host;
    host.setProcessEnvironment(e);
    host.start(QStringLiteral(MAILHOST_BINARY), {QStringLiteral("run")});
    ASSERT_TRUE(host.waitForReadyRead(testsupport::kProcessWaitMs));

    auto app = outlook::openSeparateSession(profile);
    int quits = 0;
    auto onQuit = app->QuitEvent().connect([&] { ++quits; });
    ASSERT_EQ(app->Explorers()->Count(), 1);
    // A second explorer closed leaves the client running; its main one ends it.
    auto second = app->Explorers()->Add(app->GetNamespace(QStringLiteral("MAPI"))->GetDefaultFolder(outlook::olFolderInbox));
    second->Display();
    second->Close();
    EXPECT_FALSE(host.waitForFinished(1000));
    app->Explorers()->Item(1)->Close();
    ASSERT_TRUE(host.waitForFinished(testsupport::kProcessWaitMs));
    EXPECT_EQ(host.exitCode(), 0);
    QDeadlineTimer deadline(testsupport::kProcessWaitMs);
    while (quits == 0 && !deadline.hasExpired())
        outlook::pollEvents();
    EXPECT_EQ(quits, 1);
}

TEST_F(MailhostTest, ACommitInAnotherProcessWakesTheListenerWithoutItsPoll)
{
    ASSERT_EQ(mailhost({"profile", "create", "--user", "Ann Support", "--address", "ann@helpdesk.example"}), 0);
    // The fallback poll never comes within the test: only a wake-up brings the event.
    outlook::access::setFallbackPollInterval(24 * 3600 * 1000);
    auto app = outlook::openSeparateSession(profile);
    auto inbox = app->GetNamespace(QStringLiteral("MAPI"))->GetDefaultFolder(outlook::olFolderInbox);
    QEventLoop loop;
    QStringList arrived;
    outlook::Connection onAdd = inbox->Items()->ItemAdd().connect([&](outlook::ItemPtr item) {
        arrived << item->Subject();
        loop.quit();
    });
    const QString mail = writeFile(QStringLiteral("woken.eml"), "From: Bea <bea@example.com>\r\nSubject: Woken\r\n\r\nHello\r\n");
    QProcess deliver;
    deliver.setProcessEnvironment(env());
    EXPECT_EQ(deliverWhileWaiting(deliver, inbox->FolderPath(), mail, loop), 0);
    EXPECT_EQ(arrived, QStringList{QStringLiteral("Woken")});
}

TEST_F(MailhostTest, TheClientsQuitHandsOverWhatIsTypedInTheFieldThatHasTheCursor)
{
    testsupport::RegistryFile registry;
    ASSERT_EQ(mailhost({"profile", "create", "--user", "Ann Support", "--address", "ann@helpdesk.example"}), 0);
    // A person at the host: types into the first inspector's Subject, leaves
    // the cursor there and answers the host's questions with Yes.
    win::registerInprocServer(QStringLiteral("QuillonKeyboard.Connect"), QStringLiteral(QUILLON_MAILHOST_KEYBOARD),
                              QStringLiteral("QuillonKeyboardAddinCreate"));
    win::registerOutlookAddin({QStringLiteral("QuillonKeyboard.Connect"), QStringLiteral("Keyboard"),
                               QStringLiteral("Keyboard"), 3});
    const QString log = folder.file(QStringLiteral("typed.log"));
    QProcessEnvironment e = env();
    // The windows on screen, without a display.
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
    e.insert(QStringLiteral("QUILLON_TEST_TYPE_TEXT"), QStringLiteral("Printer on fire"));
    e.insert(QStringLiteral("QUILLON_TEST_TYPE_LOG"), log);
    QProcess host;
    host.setProcessEnvironment(e);
    host.start(QStringLiteral(MAILHOST_BINARY), {QStringLiteral("run")});
    QByteArray banner;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (banner += host.readAllStandardOutput()).contains("running"); }, 30000))
        << banner.constData();
    ASSERT_FALSE(banner.contains("headless")) << banner.constData();

    // A saved post, opened in a window of the client by this process.
    auto app = outlook::openSeparateSession(profile);
    auto post = app->GetNamespace(QStringLiteral("MAPI"))->GetDefaultFolder(outlook::olFolderInbox)->Items()->Add(
        QStringLiteral("IPM.Post"));
    post->SetSubject(QStringLiteral("Printer"));
    post->Save();
    outlook::user::openItem(app, post);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 30000)) << host.readAllStandardError().constData();

    // The client is asked to quit with the cursor still in the field: the
    // window's question offers the typed text, and Yes stores it.
    EXPECT_EQ(mailhost({"quit"}), 0);
    ASSERT_TRUE(host.waitForFinished(testsupport::kProcessWaitMs));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().constData();
    QFile said(log);
    ASSERT_TRUE(said.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(said.readAll()),
              QStringLiteral("typed, cursor kept\nbox: Do you want to save changes?\n"));
    EXPECT_EQ(outlook::openSeparateSession(profile)
                  ->GetNamespace(QStringLiteral("MAPI"))
                  ->GetItemFromID(post->EntryID())
                  ->Subject(),
              QStringLiteral("Printer on fire"));
    win::unregisterOutlookAddin(QStringLiteral("QuillonKeyboard.Connect"));
    win::unregisterInprocServer(QStringLiteral("QuillonKeyboard.Connect"));
}

namespace {
// A team: each member's own profile (its mailbox private) over one public
// store, a file in a folder the team's group may write.
class TeamStoreTest : public MailhostTest {
protected:
    void SetUp() override
    {
        MailhostTest::SetUp();
        shared = folder.file(QStringLiteral("team/public.db"));
        second = folder.file(QStringLiteral("second"));
    }
    int member(const QString& profilePath, const QStringList& args, QByteArray* err = nullptr)
    {
        const QString kept = profile;
        profile = profilePath;
        const int code = mailhost(args, err);
        profile = kept;
        return code;
    }
    static mode_t modeOf(const QString& path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    QString shared;  // the team's public store
    QString second;  // the second member's profile
};
}  // namespace

TEST_F(TeamStoreTest, ProfilesThatJoinOnePublicStoreShareItsFoldersItemsAndHeartbeatsAndKeepTheirMailboxes)
{
    ASSERT_EQ(member(profile, {"profile", "create", "--user", "Ann Support", "--address", "ann@helpdesk.example",
                               "--public-store", shared}), 0);
    ASSERT_EQ(member(second, {"profile", "create", "--user", "Bob Support", "--address", "bob@helpdesk.example",
                              "--public-store", shared}), 0);
    // The team's folder is the group's to write; each profile its owner's.
    EXPECT_EQ(modeOf(QFileInfo(shared).absolutePath()), 02770u);
    EXPECT_EQ(modeOf(shared), 0660u);
    for (const QString& p : {profile, second}) {
        EXPECT_EQ(modeOf(p), 0700u);
        EXPECT_EQ(modeOf(outlook::store::databaseFile(p)), 0600u);
    }
    const QString support = QStringLiteral("\\\\Public Folders\\All Public Folders\\Support");
    const QString folderId = outlook::store::createFolderPath(profile, support);
    EXPECT_EQ(outlook::store::folderIdFromPath(second, support), folderId);

    auto ann = outlook::openSeparateSession(profile);
    auto bob = outlook::openSeparateSession(second);
    auto annNs = ann->GetNamespace(QStringLiteral("MAPI"));
    auto bobNs = bob->GetNamespace(QStringLiteral("MAPI"));
    const auto annFolder = annNs->GetFolderFromID(folderId);
    const auto bobFolder = bobNs->GetFolderFromID(folderId);
    EXPECT_EQ(annFolder->StoreID(), bobFolder->StoreID());
    EXPECT_EQ(bobFolder->FolderPath(), support);
    auto topNames = [](const outlook::NameSpacePtr& ns) {
        QStringList names;
        for (int i = 1; i <= ns->Folders()->Count(); ++i)
            names << ns->Folders()->Item(i)->Name();
        return names;
    };
    EXPECT_EQ(topNames(annNs), (QStringList{QStringLiteral("Mailbox - Ann Support"), QStringLiteral("Public Folders")}));
    EXPECT_EQ(topNames(bobNs), (QStringList{QStringLiteral("Mailbox - Bob Support"), QStringLiteral("Public Folders")}));

    // Mail delivered in one profile is the same item in the other, and its
    // arrival reaches the other profile's process.
    QStringList arrived;
    outlook::Connection onAdd = bobFolder->Items()->ItemAdd().connect([&](outlook::ItemPtr item) { arrived << item->Subject(); });
    const QString mail = writeFile(QStringLiteral("shared.eml"), "From: Carl <carl@example.com>\r\nSubject: Shared\r\n\r\nHello\r\n");
    ASSERT_EQ(member(profile, {"deliver", "--folder", support, mail}), 0);
    QDeadlineTimer deadline(testsupport::kProcessWaitMs);
    while (arrived.isEmpty() && !deadline.hasExpired())
        outlook::pollEvents();
    EXPECT_EQ(arrived, QStringList{QStringLiteral("Shared")});
    const QJsonArray seenByBob = outlook::store::listFolder(second, folderId);
    ASSERT_EQ(seenByBob.size(), 1);
    EXPECT_EQ(seenByBob[0].toObject().value(QStringLiteral("entryId")).toString(),
              outlook::store::listFolder(profile, folderId)[0].toObject().value(QStringLiteral("entryId")).toString());

    // One member's session is alive for the other's (claims are told apart
    // across the team).
    EXPECT_TRUE(outlook::SessionAlive(*ann, outlook::SessionID(*bob)));

    // A mailbox stays its owner's: mail in Ann's Inbox is nowhere in Bob's
    // profile, and Bob's delete of the shared item goes into his Deleted
    // Items, gone from the public folder for both.
    ASSERT_EQ(member(profile, {"deliver", "--folder", "\\\\Mailbox - Ann Support\\Inbox", mail}), 0);
    EXPECT_FALSE(outlook::store::folderIdFromPath(second, QStringLiteral("\\\\Mailbox - Ann Support\\Inbox")));
    bobFolder->Items()->Item(1)->Delete();
    EXPECT_EQ(outlook::store::listFolder(profile, folderId).size(), 0);
    EXPECT_EQ(bobNs->GetDefaultFolder(outlook::olFolderDeletedItems)->Items()->Count(), 1);
    EXPECT_EQ(annNs->GetDefaultFolder(outlook::olFolderDeletedItems)->Items()->Count(), 0);
}

TEST_F(TeamStoreTest, AFileThatIsNoPublicStoreOfATeamIsRefusedAndNothingIsMade)
{
    ASSERT_EQ(member(second, {"profile", "create", "--user", "Bob Support", "--address", "bob@helpdesk.example"}), 0);
    const QString text = writeFile(QStringLiteral("notes.txt"), "no store at all\n");
    const struct {
        const char* what;
        QString file;
    } cases[] = {
        {"another profile's own store", outlook::store::databaseFile(second)},
        {"a file that is no store", text},
        {"a file inside the profile folder", profile + QStringLiteral("/public.db")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile before(c.file);
        const QByteArray bytes = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
        before.close();
        QByteArray err;
        EXPECT_NE(member(profile, {"profile", "create", "--user", "Ann Support", "--address", "ann@helpdesk.example",
                                   "--public-store", c.file}, &err), 0);
        EXPECT_FALSE(err.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(outlook::store::databaseFile(profile)));
        if (c.file == text) {
            QFile after(c.file);
            EXPECT_EQ(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), bytes);
        }
    }
    // The other profile's store is as it was: its mailbox, its own public folders.
    EXPECT_EQ(outlook::store::mailboxes(second).size(), 1u);
    EXPECT_TRUE(outlook::store::folderIdFromPath(second, QStringLiteral("\\\\Public Folders\\All Public Folders")));
}

TEST_F(TeamStoreTest, ACommitToThePublicStoreInAnotherProfileWakesTheListenerWithoutItsPoll)
{
    ASSERT_EQ(member(profile, {"profile", "create", "--user", "Ann Support", "--address", "ann@helpdesk.example",
                               "--public-store", shared}), 0);
    ASSERT_EQ(member(second, {"profile", "create", "--user", "Bob Support", "--address", "bob@helpdesk.example",
                              "--public-store", shared}), 0);
    const QString support = QStringLiteral("\\\\Public Folders\\All Public Folders\\Support");
    const QString folderId = outlook::store::createFolderPath(profile, support);
    // The fallback poll never comes within the test: only a wake-up brings the event.
    outlook::access::setFallbackPollInterval(24 * 3600 * 1000);
    auto app = outlook::openSeparateSession(profile);
    outlook::access::stopHeartbeat(app->session());  // its own renewals would wake it too
    QEventLoop loop;
    QStringList arrived;
    outlook::Connection onAdd =
        app->GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(folderId)->Items()->ItemAdd().connect([&](outlook::ItemPtr item) {
            arrived << item->Subject();
            loop.quit();
        });
    const QString mail = writeFile(QStringLiteral("woken.eml"), "From: Bea <bea@example.com>\r\nSubject: Woken\r\n\r\nHello\r\n");
    profile.swap(second);  // Bob's host delivers
    QProcess deliver;
    deliver.setProcessEnvironment(env());
    profile.swap(second);
    EXPECT_EQ(deliverWhileWaiting(deliver, support, mail, loop), 0);
    EXPECT_EQ(arrived, QStringList{QStringLiteral("Woken")});
}
