// The monitored-folder watch: mail arriving from outside is converted or
// filed at once; the marker post keeps a second process off the folder
// until the first one's monitor ends.
#include "MailToTicketTest.h"

#include "platform/ado/Provider.h"
#include "platform/outlook/Heartbeat.h"
#include "platform/vb/DateTime.h"
#include "process/cIncomingMonitor.h"
#include "process/modOutput.h"
#include "storage/Database.h"
#include "storage/Ticket.h"
#include "storage/WorkLog.h"

#include <QElapsedTimer>
#include <QFile>
#include <sqlite3.h>

using namespace process;
using processtest::field;
using processtest::MailToTicketTest;

namespace {

// What one helpdesk process holds program-wide; swapping it lets one test
// act as two processes on the same store.
struct ProcessObjects {
    outlook::ApplicationPtr outlook;
    outlook::NameSpacePtr nameSpace;
    outlook::FolderPtr helpdesk;
    std::shared_ptr<vb::Collection> monitors;
    std::shared_ptr<cRootExplorer> rootExplorer;

    void swapWithCurrent()
    {
        std::swap(outlook, foundation::objOutlook);
        std::swap(nameSpace, foundation::objNameSpace);
        std::swap(helpdesk, foundation::objHelpDeskFolder);
        std::swap(monitors, colMonitors);
        std::swap(rootExplorer, objRootExplorer);
        foundation::subKitCleanup();
    }
};

// Another helpdesk process on the same store (not yet current).
ProcessObjects anotherProcess(const QString& profilePath, const QString& helpdeskID)
{
    ProcessObjects other;
    other.outlook = outlook::openSeparateSession(profilePath);
    other.nameSpace = other.outlook->GetNamespace(QStringLiteral("MAPI"));
    other.helpdesk = other.nameSpace->GetFolderFromID(helpdeskID);
    other.rootExplorer = std::make_shared<cRootExplorer>();
    return other;
}

}  // namespace

class IncomingMonitorTest : public MailToTicketTest {
protected:
    void SetUp() override
    {
        MailToTicketTest::SetUp();
        setting("ConvertedEmailSubject", QStringLiteral("Ticket {[TICKETID]}"));
        setting("ConvertedEmailMessage", QStringLiteral("   "));
        subMonitorMailFolders();
        ASSERT_EQ(colMonitors->Count(), 1);
    }
    // Mail from outside: another process stores it; this one hears of it
    // through the event log.
    void arrive(const QString& subject, const QString& from = QStringLiteral("Carl Caller <carl@example.com>"))
    {
        deliver(monitored, subject, QStringLiteral("Body"), from);
        outlook::pollEvents();
    }
    QStringList outgoing() const { return QDir(outlook::store::outgoingFolder(profile().path())).entryList(QDir::Files); }
    int workEntries(const QString& number)
    {
        auto ticket = std::make_shared<storage::cTicket>();
        ticket->TicketID = number;
        ticket->ReadFromOutlook(ticket->GetPostItem());
        return ticket->WorkDescs->Count();
    }
    int workRows() const { return storage::fncReturnRecordset(QStringLiteral("tblWork"), true, true, false)->RecordCount(); }
    // The listed items of the folder with that subject.
    QJsonArray withSubject(const outlook::FolderPtr& folder, const QString& subject) const
    {
        QJsonArray out;
        for (const auto& item : list(folder))
            if (field(item, "subject") == subject)
                out.append(item);
        return out;
    }
    // The stored billing text of the monitored folder's item of that subject,
    // and a user property of it ("" when it is not there).
    QString billingOf(const QString& subject) const
    {
        const auto items = withSubject(monitored, subject);
        return items.isEmpty() ? QString() : field(items[0], "billing");
    }
    QString propertyOf(const QString& subject, const char* name) const
    {
        const auto items = withSubject(monitored, subject);
        return items.isEmpty() ? QString() : processtest::prop(items[0], name);
    }
    // Ticket 1 is made, then a reply to it arrives while a second process
    // runs: at the first save of the reply by this process's watch for which
    // `when` holds, the second process's scan of the folder gets there first.
    // False when no such save came.
    bool aSecondScanComesBeforeTheWatchsSave(const QString& subject, const std::function<bool()>& when)
    {
        arrive(QStringLiteral("Printer jams"));
        outlook::pollEvents();  // its confirmation's sent copy is filed first
        ProcessObjects second = anotherProcess(profile().path(), helpdesk()->EntryID());
        deliver(monitored, subject);
        bool scanned = false;
        outlook::setFaultHook([&](outlook::FaultPoint point) {
            if (point != outlook::FaultPoint::Save || scanned || !when())
                return;
            scanned = true;
            second.swapWithCurrent();
            subMonitorMailFolders();
            second.swapWithCurrent();
        });
        foundation::setProcessEndRoutine([] {});
        EXPECT_NO_THROW(outlook::pollEvents());
        outlook::setFaultHook({});
        return scanned;
    }
    // A reply to ticket 1 filed once: one item in its "Received", one work
    // entry and one row, nothing but the marker left, no report.
    void expectFiledOnce(const QString& subject, const ui::ScriptedAnswers& boxes)
    {
        EXPECT_EQ(withSubject(fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder), subject).size(), 1);
        EXPECT_EQ(workEntries(QStringLiteral("1")), 1);
        EXPECT_EQ(workRows(), 1);
        EXPECT_EQ(list(monitored).size(), 1);  // the marker alone
        EXPECT_TRUE(boxes.shown().empty()) << boxes.last().text.toStdString();
        EXPECT_FALSE(foundation::errorShown());
        ASSERT_TRUE(colMonitors);
        EXPECT_EQ(colMonitors->Count(), 1);  // still watching
    }
};

TEST_F(IncomingMonitorTest, MailArrivingIsConvertedAndConfirmedAtOnce)
{
    arrive(QStringLiteral("Printer jams"));
    EXPECT_EQ(ticketRows(), 1);
    EXPECT_EQ(tickets().size(), 1);
    const auto moved = list(sub(monitored, kConvertedFolder));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(field(moved[0], "billing"), QStringLiteral("1"));
    EXPECT_EQ(processtest::prop(moved[0], "Claimed by"), QString());  // its claim ends with the move
    const auto copies = list(fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(processtest::prop(copies[0], "Claimed by"), QString());
    // A message of blanks is still a message for the watch.
    EXPECT_EQ(outgoing().size(), 1);
    // Only the marker is left.
    const auto left = list(monitored);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(field(left[0], "subject"), kMarkerSubject);
}

TEST_F(IncomingMonitorTest, RepliesAreFiledUnclaimedAndOnlyWhenTheirFolderCanBeHad)
{
    arrive(QStringLiteral("Printer jams"));
    arrive(QStringLiteral("RE: Printer jams {1}"), QStringLiteral("Dora Caller <dora@example.com>"));
    const auto received = list(fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder));
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(field(received[1], "billing"), QString());
    EXPECT_EQ(workEntries(QStringLiteral("1")), 1);

    // A "Received" the client refuses to create.
    arrive(QStringLiteral("Screen flickers"));
    fncGetTicketFolder(QStringLiteral("2"))->Folders()->Item(kReceivedFolder)->Delete();
    outlook::pollEvents();  // its confirmation's sent copy is filed first
    ui::ScriptedAnswers boxes;
    {
        processtest::FolderCreationRefused refused;
        arrive(QStringLiteral("RE: {2}"));
    }
    EXPECT_EQ(boxes.shown().size(), 1u);
    const auto left = list(monitored);
    ASSERT_EQ(left.size(), 2);  // the marker and the reply, unclaimed
    EXPECT_EQ(field(left[1], "billing"), QString());
    EXPECT_EQ(workEntries(QStringLiteral("2")), 0);
}

TEST_F(IncomingMonitorTest, BracesNamingNoTicketMakeANewTicket)
{
    arrive(QStringLiteral("Outlook error {0x800CCC0E} when sending"));
    arrive(QStringLiteral("RE: {1}"));  // ticket 1 now exists: a reply
    // The ticket mail's subject, replied to: its last pair names the ticket.
    arrive(QStringLiteral("RE: Ticket: Outlook error {0x800CCC0E} when sending {1}"));
    EXPECT_EQ(ticketRows(), 1);
    EXPECT_FALSE(sub(helpdesk(), QStringLiteral("0x800CCC0E")));
    const auto received = list(fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder));
    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(field(received[1], "subject"), QStringLiteral("RE: {1}"));
    EXPECT_EQ(field(received[2], "subject"), QStringLiteral("RE: Ticket: Outlook error {0x800CCC0E} when sending {1}"));
    EXPECT_EQ(workEntries(QStringLiteral("1")), 2);
    EXPECT_EQ(outgoing().size(), 1);  // the new request was confirmed
}

TEST_F(IncomingMonitorTest, MarkerPostsAndOtherClassesAreIgnored)
{
    auto other = outlook::openSeparateSession(profile().path());
    const auto otherFolder = other->GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(monitored->EntryID());
    auto marker = otherFolder->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
    marker->SetSubject(kMarkerSubject);
    std::dynamic_pointer_cast<outlook::PostItem>(marker)->Post();
    auto meeting = otherFolder->Items()->Add(vb::Variant(QStringLiteral("IPM.Schedule.Meeting.Request")));
    meeting->SetSubject(QStringLiteral("Team meeting"));
    meeting->Save();
    outlook::pollEvents();
    EXPECT_EQ(ticketRows(), 0);
    EXPECT_EQ(list(monitored).size(), 3);
}

TEST_F(IncomingMonitorTest, ASecondProcessWaitsForTheFirstOnesMarkerToGo)
{
    // The first process (this one) watches the folder; a second starts.
    ProcessObjects second = anotherProcess(profile().path(), helpdesk()->EntryID());
    second.swapWithCurrent();
    deliver(monitored, QStringLiteral("Waiting mail"));
    subMonitorMailFolders();
    EXPECT_EQ(ticketRows(), 1);          // its scan converts what waits
    EXPECT_EQ(colMonitors->Count(), 0);  // the marker is there: no watch of its own
    second.swapWithCurrent();

    // The first one's watch hears of that mail too, and leaves it alone.
    outlook::pollEvents();
    EXPECT_EQ(ticketRows(), 1);
    // The first process ends: its marker goes.
    subReleaseMonitors();
    EXPECT_EQ(list(monitored).size(), 0);

    // The second process's next scan takes the folder over.
    second.swapWithCurrent();
    deliver(monitored, QStringLiteral("Later mail"));
    subMonitorMailFolders();
    EXPECT_EQ(ticketRows(), 2);
    ASSERT_EQ(colMonitors->Count(), 1);
    const auto left = list(monitored);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(field(left[0], "subject"), kMarkerSubject);
    subReleaseMonitors();
    second.swapWithCurrent();
    EXPECT_EQ(list(monitored).size(), 0);
}

TEST_F(IncomingMonitorTest, AMarkerAlreadyGoneIsLetBe)
{
    auto other = outlook::openSeparateSession(profile().path());
    const auto otherFolder = other->GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(monitored->EntryID());
    otherFolder->Items()->Item(1)->Delete();
    subReleaseMonitors();
    EXPECT_FALSE(foundation::errorShown());
    EXPECT_FALSE(colMonitors);
}

TEST_F(IncomingMonitorTest, TheShutdownRoutineEndsTheMonitorsAndTheirMarkers)
{
    EXPECT_THROW(foundation::subUnloadAllAndEnd(), vb::EndCalled);
    EXPECT_EQ(list(monitored).size(), 0);
}

// A mail that gives no ticket (the forms cache refuses the post) is let go:
// no claim and no owner are left on it, for a later run to try again.
TEST_F(IncomingMonitorTest, AMailThatGivesNoTicketIsLetGo)
{
    outlook::store::setSetting(profile().path(), QStringLiteral("formsCacheDamaged"), QStringLiteral("1"));
    ui::ScriptedAnswers boxes;
    arrive(QStringLiteral("Printer jams"));
    EXPECT_EQ(boxes.shown().size(), 1u);  // the forms-cache advice
    EXPECT_EQ(ticketRows(), 0);
    const auto left = list(monitored);
    ASSERT_EQ(left.size(), 2);  // the marker and the mail
    EXPECT_EQ(field(left[1], "subject"), QStringLiteral("Printer jams"));
    EXPECT_EQ(field(left[1], "billing"), QString());
    EXPECT_EQ(processtest::prop(left[1], "Claimed by"), QString());
}

// A reply to a closed ticket (its post gone, its row still there) is filed
// with that ticket, unclaimed, and makes no new ticket.
TEST_F(IncomingMonitorTest, AReplyToAClosedTicketIsFiledWithItAndMakesNoNewTicket)
{
    arrive(QStringLiteral("Printer jams"));
    ASSERT_EQ(helpdesk()->Items()->Count(), 1);
    helpdesk()->Items()->Item(1)->Delete();
    arrive(QStringLiteral("RE: Printer jams {1}"), QStringLiteral("Dora Caller <dora@example.com>"));
    EXPECT_EQ(ticketRows(), 1);
    EXPECT_EQ(helpdesk()->Items()->Count(), 0);
    const auto received = list(fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder));
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(field(received[1], "subject"), QStringLiteral("RE: Printer jams {1}"));
    EXPECT_EQ(field(received[1], "billing"), QString());
}

// Another process's start-up scan claims and files a reply between this
// watch reading it and saving its work entry's name on it: the watch's save
// loses, and the reply is left to that process, without a report and
// without a second entry.
TEST_F(IncomingMonitorTest, AReplyAnotherProcessClaimsWhileTheWatchReadsItIsLeftToThatProcess)
{
    const QString subject = QStringLiteral("RE: Printer jams {1}");
    ui::ScriptedAnswers boxes;
    // The watch's first save of the reply: the second process's scan gets
    // there just before it.
    EXPECT_TRUE(aSecondScanComesBeforeTheWatchsSave(subject, [] { return true; }));
    expectFiledOnce(subject, boxes);
}

// A new request whose braces hold the number it is about to get: the copy
// the conversion makes for "Received" passes through the watched folder
// naming that ticket, and is no reply to it.
TEST_F(IncomingMonitorTest, ARequestNamingTheNumberItGetsMakesOneTicketAndNoWorkEntry)
{
    arrive(QStringLiteral("Printer {1}"));
    EXPECT_EQ(ticketRows(), 1);
    EXPECT_EQ(tickets().size(), 1);
    EXPECT_EQ(workEntries(QStringLiteral("1")), 0);
    EXPECT_EQ(list(fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder)).size(), 1);
    EXPECT_EQ(list(sub(monitored, kConvertedFolder)).size(), 1);
    EXPECT_EQ(list(monitored).size(), 1);  // the marker alone
}

// ---- One reply, one filing, whichever process meets it -------------------------------------------

// Another process's scan has claimed a reply and named its work entry (it is
// about to write it) when this watch hears of the reply: the watch leaves it
// to that process, as a scan does.
TEST_F(IncomingMonitorTest, TheWatchLeavesAReplyAnotherLiveProcessHasClaimed)
{
    arrive(QStringLiteral("Printer jams"));
    outlook::pollEvents();  // its confirmation's sent copy is filed first
    const auto other = outlook::openSeparateSession(profile().path());
    const QString subject = QStringLiteral("RE: Printer jams {1}");
    const QString id = deliver(monitored, subject)->EntryID();
    const auto theirs = other->Session()->GetItemFromID(id);
    theirs->SetBillingInformation(kClaimedMarker);
    subSetTextProperty(theirs, kClaimedByProperty, outlook::SessionID(*other));
    subSetTextProperty(theirs, kWorkEntryProperty, QString::number(vb::Now().serial, 'g', 17));
    theirs->Save();
    ui::ScriptedAnswers boxes;
    outlook::pollEvents();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(workEntries(QStringLiteral("1")), 0);
    EXPECT_EQ(workRows(), 0);
    EXPECT_EQ(propertyOf(subject, "Claimed by"), outlook::SessionID(*other));
}

// The watch claims a reply and, before it names the reply's work entry,
// another process starts and scans the folder: its scan leaves the claimed
// reply alone, and the watch files it with one entry.
TEST_F(IncomingMonitorTest, AScanMeetingAReplyTheWatchHasClaimedLeavesItToTheWatch)
{
    const QString subject = QStringLiteral("RE: Printer jams {1}");
    ui::ScriptedAnswers boxes;
    // The save after the watch's first save of the reply.
    EXPECT_TRUE(aSecondScanComesBeforeTheWatchsSave(subject, [&] {
        return !billingOf(subject).isEmpty() || !propertyOf(subject, "Work entry").isEmpty();
    }));
    expectFiledOnce(subject, boxes);
}

// This process's own scan filed a reply whose new-item event was still
// queued for its watch, while another process wrote an entry of its own into
// the ticket's log: the watch, hearing of the reply, adds nothing.
TEST_F(IncomingMonitorTest, AQueuedEventOfAReplyTheScanFiledAddsNothing)
{
    arrive(QStringLiteral("Printer jams"));
    outlook::pollEvents();
    ProcessObjects second = anotherProcess(profile().path(), helpdesk()->EntryID());
    const QString subject = QStringLiteral("RE: Printer jams {1}");
    deliver(monitored, subject);
    bool written = false;
    outlook::setFaultHook([&](outlook::FaultPoint point) {
        // Once the scan has claimed the reply, the other process's entry.
        if (point != outlook::FaultPoint::Save || written || billingOf(subject) != kClaimedMarker)
            return;
        written = true;
        second.swapWithCurrent();
        subAddEmailWorkItem(QStringLiteral("1"), QStringLiteral("Jane Doe"));
        second.swapWithCurrent();
    });
    foundation::setProcessEndRoutine([] {});
    ui::ScriptedAnswers boxes;
    subScanFolder(monitored, ScanKind::All);
    outlook::setFaultHook({});
    ASSERT_TRUE(written);
    EXPECT_NO_THROW(outlook::pollEvents());
    EXPECT_EQ(withSubject(fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder), subject).size(), 1);
    EXPECT_EQ(workEntries(QStringLiteral("1")), 2);  // the reply's and the other process's
    EXPECT_EQ(workRows(), 2);
    EXPECT_TRUE(boxes.shown().empty()) << boxes.last().text.toStdString();
}

// The mirror of the watch's lost naming save: a scan has claimed a reply, and
// before it names the reply's work entry another process takes the reply
// (here it files it away): the scan's naming save loses, and the reply is
// left to that process, without an entry from this one and without a report.
TEST_F(IncomingMonitorTest, AScanWhoseNamingSaveLosesLeavesTheReplyToTheOtherProcess)
{
    arrive(QStringLiteral("Printer jams"));
    outlook::pollEvents();
    const auto other = outlook::openSeparateSession(profile().path());
    const QString receivedID = fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder)->EntryID();
    const QString subject = QStringLiteral("RE: Printer jams {1}");
    const QString id = deliver(monitored, subject)->EntryID();
    bool taken = false;
    outlook::setFaultHook([&](outlook::FaultPoint point) {
        if (point != outlook::FaultPoint::Save || taken || billingOf(subject) != kClaimedMarker)
            return;
        taken = true;
        other->Session()->GetItemFromID(id)->Move(other->Session()->GetFolderFromID(receivedID));
    });
    foundation::setProcessEndRoutine([] {});
    ui::ScriptedAnswers boxes;
    subScanFolder(monitored, ScanKind::All);
    outlook::setFaultHook({});
    ASSERT_TRUE(taken);
    EXPECT_TRUE(boxes.shown().empty()) << boxes.last().text.toStdString();
    EXPECT_FALSE(foundation::errorShown());
    EXPECT_EQ(workEntries(QStringLiteral("1")), 0);
    EXPECT_EQ(withSubject(fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder), subject).size(), 1);
    EXPECT_EQ(list(monitored).size(), 1);  // the marker alone
}

// Another process holds the ticket's work-log lock (it is writing the log)
// as a reply arrives: the watch waits for it only briefly, well within what
// a person's save of a ticket waits, and puts the filing off (the reply
// stays marked, its entry's time named, no owner). Once the lock is free,
// the watcher's minute scan of outlived claims files it once.
TEST_F(IncomingMonitorTest, AReplyToATicketWhoseLogAnotherProcessHoldsIsPutOffAndFiledByTheMinutesScan)
{
    arrive(QStringLiteral("Printer jams"));
    outlook::pollEvents();
    const auto other = outlook::openSeparateSession(profile().path());
    ASSERT_TRUE(outlook::TakeLock(*other, QStringLiteral("Work log 1"), 0));
    ui::ScriptedAnswers boxes;
    const QString subject = QStringLiteral("RE: Printer jams {1}");
    QElapsedTimer held;
    held.start();
    arrive(subject);
    EXPECT_LT(held.elapsed(), storage::kWorkLogLockWaitMs);
    EXPECT_EQ(billingOf(subject), kClaimedMarker);
    EXPECT_EQ(propertyOf(subject, "Claimed by"), QString());
    EXPECT_FALSE(propertyOf(subject, "Work entry").isEmpty());
    EXPECT_EQ(workEntries(QStringLiteral("1")), 0);
    EXPECT_EQ(workRows(), 0);
    // Put off again at each minute while the log stays busy: nothing died
    // on the reply, so these take-overs do not use up its limit.
    for (int minute = 0; minute < kReplyTakeOvers; ++minute)
        subCheckMonitors();
    EXPECT_EQ(propertyOf(subject, "Claimed by"), QString());
    EXPECT_EQ(workRows(), 0);

    outlook::ReleaseLock(*other, QStringLiteral("Work log 1"));
    subCheckMonitors();
    subCheckMonitors();
    expectFiledOnce(subject, boxes);
}

// The database stays busy past its time-out as a reply is filed (another
// connection is writing, as on a loaded machine): the ticket's save says so,
// and the post gets no entry whose row the database did not take; the filing
// is put off, and the minute scan files it once the database is free.
TEST_F(IncomingMonitorTest, AReplyWhoseRowTheBusyDatabaseRefusesIsPutOffWithoutItsEntry)
{
    arrive(QStringLiteral("Printer jams"));
    outlook::pollEvents();
    const QString subject = QStringLiteral("RE: Printer jams {1}");
    {
        ui::ScriptedAnswers boxes;
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(program().file(storage::strAccessFile)).constData(), &writer), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        ado::setBusyTimeout(0);
        arrive(subject);
        ado::setBusyTimeout(5000);
        sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("Failed to write current ticket to DB!")));
    }
    EXPECT_EQ(workEntries(QStringLiteral("1")), 0);
    EXPECT_EQ(workRows(), 0);
    EXPECT_EQ(propertyOf(subject, "Claimed by"), QString());
    EXPECT_FALSE(propertyOf(subject, "Work entry").isEmpty());

    ui::ScriptedAnswers boxes;
    subCheckMonitors();
    subCheckMonitors();
    expectFiledOnce(subject, boxes);
}
