// The mail host as a program: concurrent deliveries, the running client that
// processes attach to and that sends mail, and its end reaching them as Quit.
#include "platform/outlook/UserScript.h"
#include "tests/support/PlatformFixture.h"

#include "platform/com/Com.h"

#include <QDir>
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

class HostTest : public ProfileTest {
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        registerClasses();
    }
    void TearDown() override
    {
        if (host.state() != QProcess::NotRunning) {
            runMailhost({QStringLiteral("quit")});
            if (!host.waitForFinished(10000))
                host.kill();
        }
        if (store::hostRunning(profile))  // a host a failed test started and left
            runMailhost({QStringLiteral("quit")});
        qunsetenv("MAILHOST_PROGRAM");
        ProfileTest::TearDown();
    }

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("MAILHOST_PROFILE"), profile);
        return e;
    }
    // Runs a mailhost command to its end; returns its exit code.
    int runMailhost(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(QStringLiteral(MAILHOST_BINARY), args);
        EXPECT_TRUE(p.waitForFinished(60000));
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
        ASSERT_TRUE(host.waitForReadyRead(15000));  // "running on ..."
        ASSERT_TRUE(host.readAllStandardOutput().contains("running"));
    }
    // Runs the event loop until the condition holds (or the time is up).
    bool waitFor(const std::function<bool()>& condition, int ms = 10000)
    {
        QEventLoop loop;
        QTimer check, deadline;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (condition())
                loop.quit();
        });
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        check.start(10);
        deadline.setSingleShot(true);
        deadline.start(ms);
        if (!condition())
            loop.exec();
        return condition();
    }

    QProcess host;
};

}  // namespace

TEST_F(HostTest, CommandLineCreatesFoldersDeliversAndLists)
{
    const QString path = QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk");
    EXPECT_EQ(runMailhost({QStringLiteral("folder"), QStringLiteral("create"), path, QStringLiteral("--home-page"),
                           QStringLiteral("file:///opt/quillon/Quillon.htm"), QStringLiteral("--default-item-type"),
                           QStringLiteral("6")}),
              0);
    const QString good = writeFile(QStringLiteral("good.eml"), mail(QStringLiteral("Bob <bob@cust.example>"), QStringLiteral("It's broken")));
    const QString bad = writeFile(QStringLiteral("bad.eml"), QByteArray("no header here\n"));
    EXPECT_EQ(runMailhost({QStringLiteral("deliver"), QStringLiteral("--folder"), path, good}), 0);
    QByteArray err;
    EXPECT_EQ(runMailhost({QStringLiteral("deliver"), QStringLiteral("--folder"), path, bad}, nullptr, &err), 1);
    EXPECT_TRUE(err.contains("does not begin with a message header")) << err.constData();
    EXPECT_EQ(runMailhost({QStringLiteral("deliver"), QStringLiteral("--folder"), path + QStringLiteral("\\Nope"), good}), 1);
    EXPECT_EQ(runMailhost({QStringLiteral("bogus")}), 2);
    EXPECT_EQ(runMailhost({QStringLiteral("set"), QStringLiteral("version"), QStringLiteral("11")}), 0);
    EXPECT_EQ(app->Version(), QStringLiteral("11.0.0.8312"));
    EXPECT_EQ(runMailhost({QStringLiteral("set"), QStringLiteral("colour"), QStringLiteral("red")}), 2);

    QByteArray out;
    EXPECT_EQ(runMailhost({QStringLiteral("list"), QStringLiteral("--folder"), path, QStringLiteral("--json")}, &out), 0);
    const QJsonArray items = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toObject().value(QStringLiteral("subject")).toString(), QStringLiteral("It's broken"));
    EXPECT_EQ(items[0].toObject().value(QStringLiteral("senderName")).toString(), QStringLiteral("Bob"));
    EXPECT_EQ(ns->GetFolderFromID(*store::folderIdFromPath(profile, path))->WebViewURL(),
              QStringLiteral("file:///opt/quillon/Quillon.htm"));
}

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
        for (int i = w + 1; i <= 1000; i += 4)
            args << folder.file(QStringLiteral("mails/%1.eml").arg(i));
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env());
        p->start(QStringLiteral(MAILHOST_BINARY), args);
        workers.push_back(std::move(p));
    }
    for (auto& p : workers) {
        ASSERT_TRUE(p->waitForFinished(300000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
    }
    ItemsPtr items = ns->GetDefaultFolder(olFolderInbox)->Items();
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
    resetSessions();
    EXPECT_VB_ERROR(com::GetObject(QStringLiteral("Outlook.Application")), vb::err::CannotCreateObject);
    startHost();
    auto attached = vb::objectAs<Application>(com::GetObject(QStringLiteral("Outlook.Application")));
    EXPECT_EQ(attached->Version(), QStringLiteral("12.0.0.6423"));
    // The running client shows its main window on the Inbox.
    ASSERT_TRUE(attached->ActiveExplorer());
    EXPECT_EQ(attached->ActiveExplorer()->CurrentFolder()->Name(), QStringLiteral("Inbox"));
    // The same session for every later attach of the process.
    EXPECT_EQ(com::GetObject(QStringLiteral("Outlook.Application")), attached);
    EXPECT_EQ(com::CreateObject(QStringLiteral("Outlook.Application")), attached);

    // Mail sent here is sent by the running client: a copy to a profile
    // mailbox, the rest to the outgoing folder, the sent mail into its folder.
    store::addMailbox(profile, QStringLiteral("Bert Backup"), QStringLiteral("bert@helpdesk.example"));
    NameSpacePtr mapi = attached->GetNamespace(QStringLiteral("MAPI"));
    FolderPtr sentWatch = mapi->GetDefaultFolder(olFolderSentMail)->Folders()->Add(QStringLiteral("QlnSentItems"), olFolderInbox);
    QStringList arrived;
    Connection onSent = sentWatch->Items()->ItemAdd().connect([&](ItemPtr item) { arrived << item->Subject(); });
    auto m = std::dynamic_pointer_cast<MailItem>(attached->CreateItem(olMailItem));
    m->SetTo(QStringLiteral("bert@helpdesk.example; Carl <carl@outside.example>"));
    m->SetSubject(QStringLiteral("Ticket: Printer {12}"));
    m->SetBody(QStringLiteral("See the ticket."));
    m->SetSaveSentMessageFolder(sentWatch);
    m->Send();
    ASSERT_TRUE(waitFor([&] { return !arrived.isEmpty(); }));
    EXPECT_EQ(arrived, QStringList{"Ticket: Printer {12}"});
    auto bertInbox = mapi->GetSharedDefaultFolder(mapi->CreateRecipient(QStringLiteral("Bert Backup")), olFolderInbox);
    ASSERT_EQ(bertInbox->Items()->Count(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<MailItem>(bertInbox->Items()->Item(1))->SenderEmailAddress(), kSupportOwner.address);
    const QStringList files = QDir(store::outgoingFolder(profile)).entryList({QStringLiteral("*.eml")});
    ASSERT_EQ(files.size(), 1);
    QFile eml(store::outgoingFolder(profile) + QLatin1Char('/') + files[0]);
    ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
    EXPECT_TRUE(eml.readAll().contains("carl@outside.example"));
    EXPECT_EQ(mapi->GetDefaultFolder(olFolderOutbox)->Items()->Count(), 0);

    // The host ends: the attached process gets Quit from its event loop.
    bool quit = false;
    Connection onQuit = attached->QuitEvent().connect([&] { quit = true; });
    EXPECT_EQ(runMailhost({QStringLiteral("quit")}), 0);
    ASSERT_TRUE(host.waitForFinished(10000));
    EXPECT_TRUE(waitFor([&] { return quit; }));
    EXPECT_FALSE(store::hostRunning(profile));
}

TEST_F(HostTest, CreatingTheClientStartsTheHost)
{
    resetSessions();
    qputenv("MAILHOST_PROGRAM", QByteArray(MAILHOST_BINARY));
    ASSERT_FALSE(store::hostRunning(profile));
    auto started = vb::objectAs<Application>(com::CreateObject(QStringLiteral("Outlook.Application.12")));
    EXPECT_TRUE(store::hostRunning(profile));
    EXPECT_EQ(started->GetNamespace(QStringLiteral("MAPI"))->GetDefaultFolder(olFolderInbox)->Name(), QStringLiteral("Inbox"));
    // A second host on the same profile refuses to run.
    QByteArray err;
    EXPECT_EQ(runMailhost({QStringLiteral("run")}, nullptr, &err), 1);
    EXPECT_TRUE(err.contains("already runs"));
    EXPECT_EQ(runMailhost({QStringLiteral("quit")}), 0);
    EXPECT_FALSE(store::hostRunning(profile));
}
