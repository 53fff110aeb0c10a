// The mail host as a program: concurrent deliveries, the running client that
// processes attach to and that sends mail, and its end reaching them as Quit.
#include "platform/outlook/UserScript.h"
#include "tests/support/PlatformFixture.h"

#include "platform/com/Com.h"

#include "platform/outlook/StoreAccess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTimer>

using namespace outlook;
using namespace testsupport;

namespace {

// Drives the mailhost binary as separate processes on the fixture's profile. The host member holds
// one long-lived "run" process that plays the running client, and commandProfile points the
// commands at another profile folder.
class HostTest : public ProfileTest {
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        registerClasses();
    }
    void TearDown() override
    {
        // A host left running by the test is asked to quit through a separate command, then killed
        // after 10 seconds so TearDown cannot hang.
        if (host.state() != QProcess::NotRunning) {
            runMailhost({QStringLiteral("quit")});
            if (!host.waitForFinished(10000))
                host.kill();
        }
        // hostRunning looks at the profile itself, so it also catches a host that was not started
        // through the host member, such as one launched by CreateObject.
        if (store::hostRunning(profile))  // a host a failed test started and left
            runMailhost({QStringLiteral("quit")});
        // Cleared so that a later test's CreateObject does not launch a host.
        qunsetenv("MAILHOST_PROGRAM");
        ProfileTest::TearDown();
    }

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // MAILHOST_PROFILE tells each child which profile to use; an empty commandProfile falls
        // back to the fixture's own profile.
        e.insert(QStringLiteral("MAILHOST_PROFILE"), commandProfile.isEmpty() ? profile : commandProfile);
        return e;
    }
    QString commandProfile;  // the profile the commands run on, when not the test's own
    // Runs a mailhost command to its end; returns its exit code.
    int runMailhost(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(QStringLiteral(MAILHOST_BINARY), args);
        // An EXPECT, not an ASSERT: if the wait times out, the test goes on and reads whatever
        // exit code and output the process has so far.
        EXPECT_TRUE(p.waitForFinished(testsupport::kProcessWaitMs));
        if (out)
            *out = p.readAllStandardOutput();
        if (err)
            *err = p.readAllStandardError();
        return p.exitCode();
    }
    void startHost()
    {
        host.setProcessEnvironment(env());
        host.start(QStringLiteral(MAILHOST_BINARY), {QStringLiteral("run")});
        // The check for "running" in the first output makes a host that fails at startup fail the
        // test here.
        ASSERT_TRUE(host.waitForReadyRead(testsupport::kProcessWaitMs));  // "running on ..."
        ASSERT_TRUE(host.readAllStandardOutput().contains("running"));
    }
    // Runs the event loop until the condition holds (or the time is up).
    bool waitFor(const std::function<bool()>& condition, int ms = testsupport::kProcessWaitMs)
    {
        QEventLoop loop;
        QTimer check, deadline;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (condition())
                loop.quit();
        });
        // The single-shot deadline ends the loop even if the condition never holds; the result is
        // whatever the condition reads after that.
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        check.start(10);
        deadline.setSingleShot(true);
        deadline.start(ms);
        // A condition that already holds returns at once, without entering the loop.
        if (!condition())
            loop.exec();
        return condition();
    }

    QProcess host;
};

}  // namespace

TEST_F(HostTest, CommandLineCreatesFoldersDeliversAndLists)
{
    // A path is a store name after a double backslash, followed by folders separated by
    // backslashes.
    const QString path = QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk");
    // Sets the home page and the default item type as the folder is created; the home page is
    // checked through WebViewURL at the end.
    EXPECT_EQ(runMailhost({QStringLiteral("folder"), QStringLiteral("create"), path, QStringLiteral("--home-page"),
                           QStringLiteral("file:///opt/quillon/Quillon.htm"), QStringLiteral("--default-item-type"),
                           QStringLiteral("6")}),
              0);
    const QString good = writeFile(QStringLiteral("good.eml"), mail(QStringLiteral("Bob <bob@cust.example>"), QStringLiteral("It's broken")));
    // The first line is not a header, so deliver must refuse this file with exit code 1 and say
    // why.
    const QString bad = writeFile(QStringLiteral("bad.eml"), QByteArray("no header here\n"));
    EXPECT_EQ(runMailhost({QStringLiteral("deliver"), QStringLiteral("--folder"), path, good}), 0);
    QByteArray err;
    EXPECT_EQ(runMailhost({QStringLiteral("deliver"), QStringLiteral("--folder"), path, bad}, nullptr, &err), 1);
    EXPECT_TRUE(err.contains("does not begin with a message header")) << err.constData();
    // The folder Nope does not exist: a runtime failure exits with 1, while an unknown command or
    // setting exits with 2.
    EXPECT_EQ(runMailhost({QStringLiteral("deliver"), QStringLiteral("--folder"), path + QStringLiteral("\\Nope"), good}), 1);
    EXPECT_EQ(runMailhost({QStringLiteral("bogus")}), 2);
    EXPECT_EQ(runMailhost({QStringLiteral("set"), QStringLiteral("version"), QStringLiteral("11")}), 0);
    // This process's own Application, opened on the same profile, reads the version that the
    // command stored.
    EXPECT_EQ(app->Version(), QStringLiteral("11.0.0.8312"));
    EXPECT_EQ(runMailhost({QStringLiteral("set"), QStringLiteral("colour"), QStringLiteral("red")}), 2);

    QByteArray out;
    // --json prints an array of objects; only the good message was stored, so it holds one entry.
    EXPECT_EQ(runMailhost({QStringLiteral("list"), QStringLiteral("--folder"), path, QStringLiteral("--json")}, &out), 0);
    const QJsonArray items = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toObject().value(QStringLiteral("subject")).toString(), QStringLiteral("It's broken"));
    EXPECT_EQ(items[0].toObject().value(QStringLiteral("senderName")).toString(), QStringLiteral("Bob"));
    EXPECT_EQ(ns->GetFolderFromID(*store::folderIdFromPath(profile, path))->WebViewURL(),
              QStringLiteral("file:///opt/quillon/Quillon.htm"));
}

// Writes 1000 messages and starts four deliver processes before waiting on any, so that they write
// to one store at the same time.
TEST_F(HostTest, FourConcurrentDeliverersLoseAndDuplicateNothing)
{
    const QString inbox = QStringLiteral("\\\\Mailbox - Ann Support\\Inbox");
    QDir().mkpath(folder.file(QStringLiteral("mails")));
    for (int i = 1; i <= 1000; ++i)
        writeFile(QStringLiteral("mails/%1.eml").arg(i), mail(QStringLiteral("c%1@x.example").arg(i), QStringLiteral("Line %1").arg(i)));
    // Four processes, each delivering every fourth message, all at once.
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 0; w < 4; ++w) {
        QStringList args{QStringLiteral("deliver"), QStringLiteral("--folder"), inbox};
        // Worker w takes files w+1, w+5, and so on: worker 0 takes 1, 5, …, 997 and worker 3 takes
        // 4, 8, …, 1000, so each file goes to exactly one worker, 250 files each.
        for (int i = w + 1; i <= 1000; i += 4)
            args << folder.file(QStringLiteral("mails/%1.eml").arg(i));
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env());
        p->start(QStringLiteral(MAILHOST_BINARY), args);
        workers.push_back(std::move(p));
    }
    // Each worker must finish and exit with 0; its stderr is shown on failure.
    for (auto& p : workers) {
        ASSERT_TRUE(p->waitForFinished(testsupport::kProcessWaitMs));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
    }
    ItemsPtr items = ns->GetDefaultFolder(olFolderInbox)->Items();
    // A count of 1000 shows that nothing was lost. Since every file has its own subject, 1000
    // distinct subjects and 1000 distinct entry ids show that nothing was stored twice.
    ASSERT_EQ(items->Count(), 1000);
    QSet<QString> subjects, ids;
    for (const QJsonValue& v : store::listFolder(profile, ns->GetDefaultFolder(olFolderInbox)->EntryID())) {
        subjects.insert(v.toObject().value(QStringLiteral("subject")).toString());
        ids.insert(v.toObject().value(QStringLiteral("entryId")).toString());
    }
    EXPECT_EQ(subjects.size(), 1000);
    EXPECT_EQ(ids.size(), 1000);
}

TEST_F(HostTest, AttachingNeedsARunningHostWhoseEndIsQuitEverywhere)
{
    // Clears this process's sessions so that attaching must go through a running host, which does
    // not exist yet.
    resetSessions();
    EXPECT_VB_ERROR(com::GetObject(QStringLiteral("Outlook.Application")), vb::err::CannotCreateObject);
    startHost();
    // Once the host runs, GetObject attaches to its client.
    auto attached = vb::objectAs<Application>(com::GetObject(QStringLiteral("Outlook.Application")));
    EXPECT_EQ(attached->Version(), QStringLiteral("12.0.0.6423"));
    // The running client shows its main window on the Inbox.
    ASSERT_TRUE(attached->ActiveExplorer());
    EXPECT_EQ(attached->ActiveExplorer()->CurrentFolder()->Name(), QStringLiteral("Inbox"));
    // The same session for every later attach of the process.
    EXPECT_EQ(com::GetObject(QStringLiteral("Outlook.Application")), attached);
    // While the host runs, CreateObject also hands back the attached session instead of making a
    // new one.
    EXPECT_EQ(com::CreateObject(QStringLiteral("Outlook.Application")), attached);

    // Mail sent here is sent by the running client: a copy to a profile
    // mailbox, the rest to the outgoing folder, the sent mail into its folder.
    store::addMailbox(profile, QStringLiteral("Bert Backup"), QStringLiteral("bert@helpdesk.example"));
    NameSpacePtr mapi = attached->GetNamespace(QStringLiteral("MAPI"));
    // A folder of Inbox type below Sent Mail, named as the message's SaveSentMessageFolder so that
    // its ItemAdd shows when the sent copy arrives.
    FolderPtr sentWatch = mapi->GetDefaultFolder(olFolderSentMail)->Folders()->Add(QStringLiteral("QlnSentItems"), olFolderInbox);
    QStringList arrived;
    // The handler collects subjects; the Connection is kept for the rest of the test.
    Connection onSent = sentWatch->Items()->ItemAdd().connect([&](ItemPtr item) { arrived << item->Subject(); });
    auto m = std::dynamic_pointer_cast<MailItem>(attached->CreateItem(olMailItem));
    // One recipient is the profile mailbox added just above and the other is outside the profile,
    // so both delivery routes get used.
    m->SetTo(QStringLiteral("bert@helpdesk.example; Carl <carl@outside.example>"));
    m->SetSubject(QStringLiteral("Ticket: Printer {12}"));
    m->SetBody(QStringLiteral("See the ticket."));
    m->SetSaveSentMessageFolder(sentWatch);
    m->Send();
    // The sent copy arrives through the host, so the event loop must run until ItemAdd fires.
    ASSERT_TRUE(waitFor([&] { return !arrived.isEmpty(); }));
    EXPECT_EQ(arrived, QStringList{"Ticket: Printer {12}"});
    auto bertInbox = mapi->GetSharedDefaultFolder(mapi->CreateRecipient(QStringLiteral("Bert Backup")), olFolderInbox);
    ASSERT_EQ(bertInbox->Items()->Count(), 1);
    // The copy in the profile mailbox carries the profile owner's address as its sender.
    EXPECT_EQ(std::dynamic_pointer_cast<MailItem>(bertInbox->Items()->Item(1))->SenderEmailAddress(), kSupportOwner.address);
    // The outside recipient leaves as exactly one .eml file in the outgoing folder, and nothing
    // stays queued in the Outbox.
    const QStringList files = QDir(store::outgoingFolder(profile)).entryList({QStringLiteral("*.eml")});
    ASSERT_EQ(files.size(), 1);
    QFile eml(store::outgoingFolder(profile) + QLatin1Char('/') + files[0]);
    ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
    EXPECT_TRUE(eml.readAll().contains("carl@outside.example"));
    EXPECT_EQ(mapi->GetDefaultFolder(olFolderOutbox)->Items()->Count(), 0);

    // The host ends: the attached process gets Quit from its event loop.
    bool quit = false;
    // Quit is delivered from the event loop, which is why waitFor runs it below.
    Connection onQuit = attached->QuitEvent().connect([&] { quit = true; });
    // Quit is sent by a separate command process; the host must then end, and the profile must
    // show no running host.
    EXPECT_EQ(runMailhost({QStringLiteral("quit")}), 0);
    ASSERT_TRUE(host.waitForFinished(testsupport::kProcessWaitMs));
    EXPECT_TRUE(waitFor([&] { return quit; }));
    EXPECT_FALSE(store::hostRunning(profile));
}

TEST_F(HostTest, CreatingTheClientStartsTheHost)
{
    resetSessions();
    // With MAILHOST_PROGRAM set, creating the client launches this binary as the host; TearDown
    // unsets the variable again.
    qputenv("MAILHOST_PROGRAM", QByteArray(MAILHOST_BINARY));
    ASSERT_FALSE(store::hostRunning(profile));
    // A progId with a version number also starts the host when none runs.
    auto started = vb::objectAs<Application>(com::CreateObject(QStringLiteral("Outlook.Application.12")));
    EXPECT_TRUE(store::hostRunning(profile));
    EXPECT_EQ(started->GetNamespace(QStringLiteral("MAPI"))->GetDefaultFolder(olFolderInbox)->Name(), QStringLiteral("Inbox"));
    // A second host on the same profile refuses to run.
    QByteArray err;
    // A second "run" on the same profile exits with 1 and says that a host already runs.
    EXPECT_EQ(runMailhost({QStringLiteral("run")}, nullptr, &err), 1);
    EXPECT_TRUE(err.contains("already runs"));
    // Quits the host started by CreateObject, so that none outlives the test.
    EXPECT_EQ(runMailhost({QStringLiteral("quit")}), 0);
    EXPECT_FALSE(store::hostRunning(profile));
}

namespace {

// lstat reads a link's own mode rather than its target's. The mask 07777 keeps the permission
// bits, including setuid, setgid and sticky, and drops the file type; -1 on failure never equals
// an expected mode.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Runs a command as another user ("nobody") where the tests run as root.
bool canRunAsOtherUser()
{
    // Switching users needs an effective uid of 0 and setpriv on the PATH.
    return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
}
QStringList asOtherUser(const QStringList& command)
{
    // Sets the real and effective user and group ids and drops the supplementary groups, then runs
    // the given command.
    return QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")} + command;
}

// A folder every user may pass through (outside the test's private
// sandbox), so that only a profile's own modes keep another user out.
struct OpenFolder {
    // QTemporaryDir makes its folder owner-only; widening it to 0755 lets the other user pass
    // through.
    OpenFolder() { ::chmod(QFile::encodeName(dir.path()).constData(), 0755); }
    QString path() const { return dir.path(); }
    QTemporaryDir dir{QStringLiteral("/tmp/quillon-open-XXXXXX")};
};

}  // namespace

TEST_F(HostTest, DeliverOfCraftedMailStaysBoundedAndRefusesWhatIsTooLarge)
{
    const QString inbox = QStringLiteral("\\\\Mailbox - Ann Support\\Inbox");
    // A header followed by a body of exactly kMaxMessageBytes, so the file exceeds the limit by
    // the header's length.
    QByteArray tooLarge = "From: a@b.example\r\nSubject: big\r\n\r\n";
    tooLarge.append(QByteArray(store::kMaxMessageBytes, 'x'));
    // Nested messages at several depths must all be stored. The NUL case passes its length, 44,
    // because the literal contains a NUL byte, and expects that byte to become U+FFFD in the
    // subject. /dev/zero never ends and must be cut off by the size limit.
    struct Case {
        const char* what;
        QString file;
        // 0 means the message is stored; 1 means it is refused, with the size message.
        int exitCode;
        QString subject;
    } cases[] = {
        {"nested 30 levels", writeFile(QStringLiteral("n30.eml"), nestedMailMessage(30)), 0, QStringLiteral("level 30")},
        {"nested 40 levels", writeFile(QStringLiteral("n40.eml"), nestedMailMessage(40)), 0, QStringLiteral("level 40")},
        {"nested 60 levels", writeFile(QStringLiteral("n60.eml"), nestedMailMessage(60)), 0, QStringLiteral("level 60")},
        {"NUL bytes", writeFile(QStringLiteral("nul.eml"), QByteArray("From: a@b.example\r\nSubject: nul\0inside\r\n\r\nx\r\n", 44)),
         0, QStringLiteral("nul") + QChar(0xFFFD) + QStringLiteral("inside")},
        {"multipart without boundary",
         writeFile(QStringLiteral("nb.eml"), "From: a@b.example\r\nSubject: nb\r\nContent-Type: multipart/mixed\r\n\r\ntext\r\n"), 0,
         QStringLiteral("nb")},
        {"over the size limit", writeFile(QStringLiteral("big.eml"), tooLarge), 1, {}},
        {"a device without end", QStringLiteral("/dev/zero"), 1, {}},
    };
    // Compared with the Inbox count at the end, so refused files must leave no item behind.
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray out, err;
        EXPECT_EQ(runMailhost({QStringLiteral("deliver"), QStringLiteral("--folder"), inbox, c.file}, &out, &err), c.exitCode)
            << err.constData();
        if (c.exitCode != 0) {
            // Both refused cases, the large file and the endless device, report the same size
            // limit.
            EXPECT_TRUE(err.contains("larger than 32 MB")) << err.constData();
            continue;
        }
        ++stored;
        // deliver prints the new item's EntryID on stdout; trimming removes the line end.
        const ItemPtr item = ns->GetItemFromID(QString::fromLatin1(out.trimmed()));
        EXPECT_EQ(item->get(QStringLiteral("Subject")).toString(), c.subject);
        // Whatever the nesting, the store keeps no more than the file's size.
        qint64 kept = 0;
        for (int i = 1; i <= item->Attachments()->Count(); ++i)
            kept += item->Attachments()->Item(i)->Size();
        // The attachments of all levels together never take more bytes than the file that was
        // delivered.
        EXPECT_LE(kept, QFileInfo(c.file).size());
    }
    EXPECT_EQ(ns->GetDefaultFolder(olFolderInbox)->Items()->Count(), stored);
}

TEST_F(HostTest, TheProfileIsItsOwnersAloneWhateverTheUmask)
{
    OpenFolder open;
    commandProfile = open.path() + QStringLiteral("/profile");
    // Under umask 022, new files would normally be 0644 and folders 0755; the profile must still
    // end up at 0600 and 0700. The old umask is restored after the two commands.
    const mode_t before = ::umask(022);
    EXPECT_EQ(runMailhost({QStringLiteral("profile"), QStringLiteral("create"), QStringLiteral("--user"), QStringLiteral("Ann"),
                           QStringLiteral("--address"), QStringLiteral("ann@helpdesk.example")}),
              0);
    EXPECT_EQ(runMailhost({QStringLiteral("deliver"), QStringLiteral("--folder"), QStringLiteral("\\\\Mailbox - Ann\\Inbox"),
                           writeFile(QStringLiteral("m.eml"), mail(QStringLiteral("a@b.example"), QStringLiteral("Secret")))}),
              0);
    ::umask(before);
    // The profile folder, and every entry in it including hidden ones, must be 0700 for a folder
    // and 0600 for a file.
    auto expectPrivate = [&] {
        EXPECT_EQ(modeOf(commandProfile), 0700);
        for (const QFileInfo& f : QDir(commandProfile).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            EXPECT_EQ(modeOf(f.absoluteFilePath()), f.isDir() ? 0700 : 0600) << f.fileName().toStdString();
    };
    expectPrivate();

    // An older profile with wider modes is tightened when it is opened.
    ::chmod(QFile::encodeName(commandProfile).constData(), 0755);
    ::chmod(QFile::encodeName(store::databaseFile(commandProfile)).constData(), 0644);
    // Opening the profile just to list it must tighten the modes widened above.
    EXPECT_EQ(runMailhost({QStringLiteral("list"), QStringLiteral("--folder"), QStringLiteral("\\\\Mailbox - Ann\\Inbox")}), 0);
    expectPrivate();

    if (!canRunAsOtherUser())
        GTEST_SKIP() << "another user's view needs root and setpriv";
    // Another user can open neither the store nor the folder.
    QProcess other;
    other.setProcessEnvironment(env());
    // Reading the database file, listing the folder and running mailhost list must each fail for
    // the other user, and none may print the secret subject.
    for (const QStringList& command : {QStringList{QStringLiteral("cat"), store::databaseFile(commandProfile)},
                                       QStringList{QStringLiteral("ls"), commandProfile},
                                       QStringList{QStringLiteral(MAILHOST_BINARY), QStringLiteral("list"), QStringLiteral("--folder"),
                                                   QStringLiteral("\\\\Mailbox - Ann\\Inbox")}}) {
        other.start(QStringLiteral("setpriv"), asOtherUser(command));
        ASSERT_TRUE(other.waitForFinished(testsupport::kProcessWaitMs));
        EXPECT_NE(other.exitCode(), 0) << command.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(other.readAllStandardOutput().contains("Secret"));
    }
}

TEST_F(HostTest, ListingNeedsNoWriteLock)
{
    const QString inbox = QStringLiteral("\\\\Mailbox - Ann Support\\Inbox");
    store::deliverMessage(profile, ns->GetDefaultFolder(olFolderInbox)->EntryID(), mail(QStringLiteral("a@b.example"), QStringLiteral("Listed")));
    {
        // Another process's write transaction, open until the listing has
        // ended: a listing that needed the write lock could only fail.
        access::Db writer(store::databaseFile(profile));
        access::Transaction t(writer);
        writer.exec("INSERT OR REPLACE INTO settings(name,value) VALUES('probe','1')");
        QByteArray out;
        // The listing must succeed and show the message while that write is still open.
        EXPECT_EQ(runMailhost({QStringLiteral("list"), QStringLiteral("--folder"), inbox}, &out), 0);
        EXPECT_TRUE(out.contains("Listed"));
    }
    if (!canRunAsOtherUser())
        GTEST_SKIP() << "a read-only store needs another user than root";
    // A profile its reader may not write: listing works all the same.
    OpenFolder open;
    commandProfile = open.path() + QStringLiteral("/profile");
    EXPECT_EQ(runMailhost({QStringLiteral("profile"), QStringLiteral("create"), QStringLiteral("--user"), QStringLiteral("Ann"),
                           QStringLiteral("--address"), QStringLiteral("ann@helpdesk.example")}),
              0);
    EXPECT_EQ(runMailhost({QStringLiteral("deliver"), QStringLiteral("--folder"), QStringLiteral("\\\\Mailbox - Ann\\Inbox"),
                           writeFile(QStringLiteral("m.eml"), mail(QStringLiteral("a@b.example"), QStringLiteral("Read only")))}),
              0);
    // Hands every entry to the other user with read-only modes (0500 for folders, 0400 for files),
    // so its owner may read but not write.
    for (const QFileInfo& f : QDir(commandProfile).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        ::chown(QFile::encodeName(f.absoluteFilePath()).constData(), 65534, 65534);
        ::chmod(QFile::encodeName(f.absoluteFilePath()).constData(), f.isDir() ? 0500 : 0400);
    }
    ::chown(QFile::encodeName(commandProfile).constData(), 65534, 65534);
    ::chmod(QFile::encodeName(commandProfile).constData(), 0500);
    QProcess reader;
    reader.setProcessEnvironment(env());
    // The other user lists a profile it owns but cannot write.
    reader.start(QStringLiteral("setpriv"), asOtherUser({QStringLiteral(MAILHOST_BINARY), QStringLiteral("list"), QStringLiteral("--folder"),
                                                         QStringLiteral("\\\\Mailbox - Ann\\Inbox")}));
    ASSERT_TRUE(reader.waitForFinished(testsupport::kProcessWaitMs));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().constData();
    EXPECT_TRUE(reader.readAllStandardOutput().contains("Read only"));

    // Made writable again, all but a journal file left read-only: the store
    // works again.
    ::chmod(QFile::encodeName(commandProfile).constData(), 0700);
    ::chmod(QFile::encodeName(store::databaseFile(commandProfile)).constData(), 0600);
    // A side file named after the database with "-shm" appended, created empty, owned by the other
    // user and read-only.
    const QByteArray shm = QFile::encodeName(store::databaseFile(commandProfile) + QStringLiteral("-shm"));
    testsupport::writeFile(QString::fromLocal8Bit(shm), QByteArray());
    ::chown(shm.constData(), 65534, 65534);
    ::chmod(shm.constData(), 0400);
    // The message file lies in the open folder with mode 0644, so the other user can read it.
    const QString again = open.path() + QStringLiteral("/again.eml");
    testsupport::writeFile(again, mail(QStringLiteral("a@b.example"), QStringLiteral("Again")));
    ::chmod(QFile::encodeName(again).constData(), 0644);
    reader.start(QStringLiteral("setpriv"),
                 asOtherUser({QStringLiteral(MAILHOST_BINARY), QStringLiteral("deliver"), QStringLiteral("--folder"),
                              QStringLiteral("\\\\Mailbox - Ann\\Inbox"),
                              again}));
    ASSERT_TRUE(reader.waitForFinished(testsupport::kProcessWaitMs));
    // With the database writable again, delivering must succeed despite the read-only side file.
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().constData();
}

TEST_F(HostTest, ACommandThatFailsLeavesNoProfileBehind)
{
    TempFolder parent;
    // The parent folder exists but the profile folder inside it does not.
    commandProfile = parent.path() + QStringLiteral("/missing");
    const QString inbox = QStringLiteral("\\\\Mailbox - Ann\\Inbox");
    const QString message = writeFile(QStringLiteral("m.eml"), mail(QStringLiteral("a@b.example"), QStringLiteral("x")));
    // Every command must fail with a message on stderr and must not create the profile folder. The
    // last two are profile create with an empty user and with an invalid address.
    const QStringList commands[] = {
        {QStringLiteral("list"), QStringLiteral("--folder"), inbox},
        {QStringLiteral("deliver"), QStringLiteral("--folder"), inbox, message},
        {QStringLiteral("set"), QStringLiteral("version"), QStringLiteral("11")},
        {QStringLiteral("folder"), QStringLiteral("create"), QStringLiteral("\\\\Mailbox - Ann\\Inbox\\Sub")},
        {QStringLiteral("mailbox"), QStringLiteral("add"), QStringLiteral("--user"), QStringLiteral("B"), QStringLiteral("--address"),
         QStringLiteral("b@x.example")},
        {QStringLiteral("profile"), QStringLiteral("create"), QStringLiteral("--user"), QString(), QStringLiteral("--address"),
         QStringLiteral("a@x.example")},
        {QStringLiteral("profile"), QStringLiteral("create"), QStringLiteral("--user"), QStringLiteral("Ann"), QStringLiteral("--address"),
         QStringLiteral("no address")},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(QLatin1Char(' ')).toStdString());
        QByteArray err;
        EXPECT_NE(runMailhost(command, nullptr, &err), 0);
        EXPECT_FALSE(err.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(commandProfile));
    }
    // Where no profile exists, the message says where it was looked for.
    QByteArray err;
    // Runs list again only to read its message text.
    runMailhost(commands[0], nullptr, &err);
    EXPECT_TRUE(err.contains("No mail profile exists in " + QFile::encodeName(commandProfile))) << err.constData();
    EXPECT_TRUE(err.contains("MAILHOST_PROFILE"));
}

TEST_F(HostTest, TheCommandLineExplainsItselfAndSaysWhatWasWrong)
{
    const QString inbox = QStringLiteral("\\\\Mailbox - Ann Support\\Inbox");
    // A fixed Message-ID, so the second delivery in the cases meets the first.
    const QString message = writeFile(QStringLiteral("m.eml"), "From: a@b.example\r\nMessage-ID: <once@b.example>\r\nSubject: twice\r\n\r\nx\r\n");
    TempFolder elsewhere;
    const QString missing = elsewhere.path() + QStringLiteral("/none");
    struct Case {
        QStringList args;
        int exitCode;
        // An empty text is contained in any output, so "" checks nothing.
        const char* out;  // standard output contains
        const char* err;  // standard error contains
        // Empty means the fixture's own profile; missing names a folder that does not exist.
        QString profileFolder = {};
    } cases[] = {
        {{"--help"}, 0, "mailhost deliver --folder PATH FILE...", ""},
        {{"help"}, 0, "\\\\Store\\Folder\\Sub", ""},
        {{"help", "list"}, 0, "--json", ""},
        {{"help", "bogus"}, 2, "", "there is no command \"bogus\""},
        {{}, 2, "", "no command given"},
        {{"bogus"}, 2, "", "usage:"},
        {{"deliver", "--folder", inbox}, 2, "", "no message FILE given"},
        {{"list", "--folder", inbox, "--colour"}, 2, "", "unknown option --colour"},
        {{"list"}, 2, "", "--folder is missing"},
        {{"set", "version", "8"}, 2, "", "no client version from 9 to 16"},
        {{"set", "version", "x"}, 2, "", "no client version from 9 to 16"},
        {{"set", "version", "16"}, 0, "", ""},
        {{"profile", "create", "--user", "A", "--address", "a@b.example", "--version", "17"}, 2, "", "no client version from 9 to 16",
         missing},
        {{"list", "--folder", inbox}, 1, "", "No mail profile exists in", missing},
        {{"list", "--folder", inbox}, 1, "", "MAILHOST_PROFILE", missing},
        {{"quit"}, 1, "", "no mail host runs"},
        {{"deliver", "--folder", inbox, message}, 0, "", ""},
        {{"deliver", "--folder", inbox, message}, 0, "", "Message-ID <once@b.example> was in the folder already"},
        {{"show"}, 2, "", "--folder is missing"},
        {{"delete", "--folder", inbox}, 2, "", "--subject is missing"},
        {{"delete", "--folder", inbox, "--subject", "none such"}, 0, "0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // Each case sets the profile it runs on, which may be empty.
        commandProfile = c.profileFolder;
        QByteArray out, err;
        EXPECT_EQ(runMailhost(c.args, &out, &err), c.exitCode) << err.constData();
        EXPECT_TRUE(out.contains(c.out)) << out.constData();
        EXPECT_TRUE(err.contains(c.err)) << err.constData();
        // Every exit code 2 also prints the usage text.
        if (c.exitCode == 2) {
            EXPECT_TRUE(err.contains("usage:"));
        }
    }
    // No case created the missing profile, including profile create with version 17.
    EXPECT_FALSE(QFileInfo::exists(missing));
    // Both deliveries of the same Message-ID were kept: the second is reported on stderr, not
    // dropped.
    EXPECT_EQ(ns->GetDefaultFolder(olFolderInbox)->Items()->Count(), 2);

    // Dates as ISO text; a missing one is null, never the "no date" value.
    commandProfile.clear();
    // A draft that is saved but never sent or received, so the listing has an item without a
    // received date.
    ItemPtr draft = ns->GetDefaultFolder(olFolderInbox)->Items()->Add(QStringLiteral("IPM.Note"));
    draft->Save();
    QByteArray out;
    ASSERT_EQ(runMailhost({QStringLiteral("list"), QStringLiteral("--folder"), inbox, QStringLiteral("--json")}, &out), 0);
    const QJsonArray items = QJsonDocument::fromJson(out).array();
    // items[0] is a delivered message, which has a received date but no sent date because its
    // header has no Date line; items[2] is the draft, which has no received date.
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(QDateTime::fromString(items[0].toObject().value(QStringLiteral("received")).toString(), Qt::ISODate).isValid());
    EXPECT_TRUE(items[0].toObject().value(QStringLiteral("sent")).isNull());
    EXPECT_TRUE(items[2].toObject().value(QStringLiteral("received")).isNull());

    // "delete" takes the items of exactly that subject, and only them.
    ASSERT_EQ(runMailhost({QStringLiteral("delete"), QStringLiteral("--folder"), inbox, QStringLiteral("--subject"),
                           QStringLiteral("twice")}, &out), 0);
    // The command prints how many items it deleted, here the two deliveries.
    EXPECT_EQ(out.trimmed(), QByteArray("2"));
    EXPECT_EQ(ns->GetDefaultFolder(olFolderInbox)->Items()->Count(), 1);
    // The deleted items move to the Deleted Items folder instead of vanishing.
    EXPECT_EQ(ns->GetDefaultFolder(olFolderDeletedItems)->Items()->Count(), 2);
}
