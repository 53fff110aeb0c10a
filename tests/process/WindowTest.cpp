// The hidden process window and the inspector watch: window messages, the
// queue of ticket-window handlers, the import trigger, and the ticket
// windows saved at the end.
#include "ProcessTest.h"

#include "process/Form.h"
#include "lists/modOnline.h"
#include "platform/web/Web.h"
#include "platform/outlook/Heartbeat.h"
#include "platform/win/WindowMessage.h"
#include "process/modCreateTicket.h"

#include <QScopeGuard>
#include <utility>

using namespace processtest;

namespace {

// A handler that records what the watchers ask of it.
class RecordingForm : public process::cForm {
public:
    RecordingForm(QString name, QStringList& log) : m_name(std::move(name)), m_log(log) {}
    void subSetIcon() override { record("icon"); }
    void subNewTicket() override { record("new"); }
    void subEdit() override
    {
        record(process::blnProcessingForms ? "edit(processing)" : "edit");
    }
    void subBindToControls() override { record("bind"); }
    void subFillData() override { record("fill"); }
    void subCloseTicket() override { record("close"); }
    void subTask() override { record("task"); }

private:
    void record(const char* what) { m_log << m_name + QLatin1Char(':') + QString::fromLatin1(what); }
    QString m_name;
    QStringList& m_log;
};

int32_t sendCommand(int32_t code)
{
    int32_t result = -1;
    const auto window = win::FindWindow(process::kProcessWindowCaption);
    EXPECT_TRUE(window);
    EXPECT_EQ(win::SendMessage(window, win::RegisterWindowMessage(process::kHelpdeskMessageName), code, 0, &result),
              win::SendResult::Delivered);
    return result;
}

}  // namespace

class WindowTest : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        foundation::objOutlook = app();
        foundation::objNameSpace = ns();
        foundation::objHelpDeskFolder = helpdesk();
        storage::objSettings = std::make_shared<storage::cSettings>();
        process::objInspectors = std::make_shared<process::cInspectors>();
        process::objInspectors->setInspectors(app()->Inspectors());
        window().Load();
    }
    process::frmDummy& window() { return ui::form<process::frmDummy>(); }
    std::shared_ptr<vb::Collection> queue() { return process::objInspectors->colInspectors; }
    std::shared_ptr<process::cForm> queued(int index) { return queue()->Item(index).toObjectAs<process::cForm>(); }

    // A recording handler for an open window, queued as the watch would.
    void queueRecorder(const QString& name, const outlook::InspectorPtr& inspector)
    {
        auto handler = std::make_shared<RecordingForm>(name, log);
        handler->setCurrInspector(inspector);
        queue()->Add(vb::Variant(vb::ObjectPtr(handler)));
    }

    QStringList log;
};

TEST_F(WindowTest, LoadingSetsTheCaptionAndTheTimers)
{
    EXPECT_EQ(window().Caption(), QStringLiteral("Client Window - Quillon process"));
    EXPECT_FALSE(window().Visible());
    EXPECT_EQ(window().timCheckNewItems()->Interval(), 200);
    EXPECT_TRUE(window().timCheckNewItems()->isRunning());
    EXPECT_EQ(window().timerCheckOnlineTickets()->Interval(), 60000);
    EXPECT_TRUE(window().timerCheckOnlineTickets()->isRunning());
    EXPECT_EQ(window().timerExecuteWindowMessage()->Interval(), 200);
    EXPECT_FALSE(window().timerExecuteWindowMessage()->isRunning());
}

TEST_F(WindowTest, CommandsActOnTheActiveTicketWindowALittleLater)
{
    const auto first = outlook::user::openItem(app(), addTicket(QStringLiteral("1")));
    const auto second = outlook::user::openItem(app(), addTicket(QStringLiteral("2")));
    queue()->Clear();  // handlers of the test's own instead of the watch's
    queueRecorder(QStringLiteral("first"), first);
    queueRecorder(QStringLiteral("second"), second);
    first->Activate();

    struct Step {
        std::vector<int32_t> codes;  // sent before the one tick
        QStringList expected;
    };
    for (const Step& step : {Step{{2}, {"first:task"}}, Step{{0}, {"first:close"}}, Step{{1}, {}},
                             Step{{0, 2}, {"first:task"}}, Step{{7}, {}}}) {
        log.clear();
        for (int32_t code : step.codes)
            EXPECT_EQ(sendCommand(code), 0);
        // Nothing runs inside the window procedure.
        EXPECT_TRUE(log.isEmpty());
        EXPECT_TRUE(window().timerExecuteWindowMessage()->tick());
        EXPECT_EQ(log, step.expected);
        EXPECT_FALSE(window().timerExecuteWindowMessage()->isRunning());
    }

    // The other window once it is the active one.
    log.clear();
    second->Activate();
    sendCommand(2);
    window().timerExecuteWindowMessage()->tick();
    EXPECT_EQ(log, QStringList{QStringLiteral("second:task")});

    // A mail window, or no window at all: nothing.
    log.clear();
    auto mail = ns()->GetDefaultFolder(outlook::olFolderInbox)->Items()->Add(QStringLiteral("IPM.Note"));
    mail->Save();
    const auto mailWindow = outlook::user::openItem(app(), mail);
    sendCommand(0);
    window().timerExecuteWindowMessage()->tick();
    for (const auto& inspector : app()->Inspectors()->all())
        outlook::user::closeWindow(inspector);
    sendCommand(0);
    window().timerExecuteWindowMessage()->tick();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(window().timerExecuteWindowMessage()->isRunning());
}

TEST_F(WindowTest, TheWatchQueuesTicketWindowsAndTheWorkerBindsThem)
{
    makeDatabase();  // a new ticket gets its row when it is bound
    // A mail window gets no handler.
    auto mail = ns()->GetDefaultFolder(outlook::olFolderInbox)->Items()->Add(QStringLiteral("IPM.Note"));
    mail->Save();
    outlook::user::openItem(app(), mail);
    EXPECT_EQ(queue()->Count(), 0);

    // An existing ticket (its class in other letter case) and a new one.
    auto existing = addTicket(QStringLiteral("12"));
    existing->SetMessageClass(QStringLiteral("ipm.post.HELPDESK.ticket.8"));
    existing->Save();
    const auto opened = outlook::user::openItem(app(), existing);
    const auto created = outlook::user::newItem(app(), helpdesk(), storage::kTicketMessageClass);
    ASSERT_EQ(queue()->Count(), 2);
    EXPECT_TRUE(queued(1)->NewlyOpened);
    EXPECT_FALSE(queued(1)->NewItem);
    EXPECT_TRUE(queued(2)->NewItem);
    EXPECT_EQ(queued(2)->ouiCurrInspector()->windowId(), created->windowId());
    EXPECT_TRUE(queued(2)->ouiPostItem());

    // Both are bound on the next tick.
    EXPECT_TRUE(window().timCheckNewItems()->tick());
    EXPECT_FALSE(queued(1)->NewlyOpened);
    EXPECT_FALSE(queued(2)->NewItem);

    // A closed window's handler goes on the tick after.
    outlook::user::closeWindow(opened);
    EXPECT_TRUE(queued(1)->Closed);
    window().timCheckNewItems()->tick();
    ASSERT_EQ(queue()->Count(), 1);
    EXPECT_EQ(queued(1)->ouiCurrInspector()->windowId(), created->windowId());

    // While a handler is being bound for editing, new windows are not queued.
    process::blnProcessingForms = true;
    outlook::user::openItem(app(), addTicket(QStringLiteral("13")));
    process::blnProcessingForms = false;
    EXPECT_EQ(queue()->Count(), 1);
}

TEST_F(WindowTest, TheWorkerBindsNewAndOpenedHandlersInTheirOrder)
{
    const auto a = outlook::user::openItem(app(), addTicket(QStringLiteral("1")));
    const auto b = outlook::user::openItem(app(), addTicket(QStringLiteral("2")));
    queue()->Clear();
    queueRecorder(QStringLiteral("a"), a);
    queueRecorder(QStringLiteral("b"), b);
    queued(1)->NewItem = true;
    queued(2)->NewlyOpened = true;
    window().timCheckNewItems()->tick();
    // From the last index to the first; the edit runs with the watch paused.
    EXPECT_EQ(log, (QStringList{"b:icon", "b:edit(processing)", "b:bind", "b:fill", "a:icon", "a:new", "a:bind",
                                "a:fill"}));
    EXPECT_FALSE(process::blnProcessingForms);
    log.clear();
    window().timCheckNewItems()->tick();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(WindowTest, ADamagedTicketFormIsToldAndEndsTheProcess)
{
    // A post of the ticket class without the form's "Ticket ID".
    auto post = helpdesk()->Items()->Add(QStringLiteral("IPM.Post"));
    post->SetMessageClass(storage::kTicketMessageClass);
    post->Save();
    ui::ScriptedAnswers answers;
    EXPECT_THROW(outlook::user::openItem(app(), post), vb::EndCalled);
    ASSERT_EQ(answers.shown().size(), 1u);
    QString expected = foundation::LNGCORRUPTEDFORM;
    expected.replace(QStringLiteral("<br>"), QStringLiteral("\r\n"));
    EXPECT_EQ(answers.shown()[0].text, expected);
    EXPECT_FALSE(answers.shown()[0].text.contains(QStringLiteral("<br>")));
}

// A ticket window whose item cannot be read: "not set" (91) is the damaged
// form's message and end, any other error the report and end.
TEST_F(WindowTest, ATicketWindowWhoseItemCannotBeReadEndsTheProcess)
{
    const auto ticket = addTicket(QStringLiteral("7"));
    QString corrupted = foundation::LNGCORRUPTEDFORM;
    corrupted.replace(QStringLiteral("<br>"), QStringLiteral("\r\n"));
    const struct {
        int32_t error;
        bool reported;  // else the damaged form's message
    } cases[] = {
        {vb::err::ObjectNotSet, false},
        {vb::err::PermissionDenied, true},
        {outlook::err::OperationFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        foundation::resetErrorHandlingForTests();
        foundation::objOutlook = app();
        bool armed = true;
        outlook::setFaultHook([&](outlook::FaultPoint point) {
            if (point == outlook::FaultPoint::CurrentItem && std::exchange(armed, false))
                vb::raiseError(c.error, QStringLiteral("The item cannot be read."));
        });
        const auto unhook = qScopeGuard([] { outlook::setFaultHook({}); });
        ui::ScriptedAnswers answers;
        answers.then(ui::vbNo);  // the report: send no mail
        outlook::InspectorPtr opened;
        EXPECT_TRUE(testsupport::endsProcess([&] { opened = outlook::user::openItem(app(), ticket); }));
        EXPECT_FALSE(armed);
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(foundation::errorShown(), c.reported);
        if (c.reported) {
            EXPECT_TRUE(foundation::lastErrorReport().contains(QStringLiteral("ouisInspectors_NewInspector")));
            EXPECT_TRUE(foundation::lastErrorReport().contains(QStringLiteral("The item cannot be read.")));
        } else {
            EXPECT_EQ(answers.shown()[0].text, corrupted);
        }
        EXPECT_EQ(queue()->Count(), 0);
        for (const auto& inspector : app()->Inspectors()->all())
            outlook::user::closeWindow(inspector);
    }
}

// A ticket window that the user opened and closed again in the client before
// this process heard of it leaves nothing to watch, and the process goes on.
TEST_F(WindowTest, ATicketWindowClosedBeforeTheProcessHearsOfItIsPassedOver)
{
    const auto ticket = addTicket(QStringLiteral("7"));
    const auto client = profile().openOther();
    const auto theirs = client->GetNamespace(QStringLiteral("MAPI"))->GetItemFromID(ticket->EntryID());
    outlook::user::closeWindow(outlook::user::openItem(client, theirs));
    ui::ScriptedAnswers answers;
    EXPECT_FALSE(testsupport::endsProcess([] { outlook::pollEvents(); }));
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(queue()->Count(), 0);

    const auto open = outlook::user::openItem(client, theirs);
    outlook::pollEvents();
    ASSERT_EQ(queue()->Count(), 1);
    EXPECT_EQ(queued(1)->ouiCurrInspector()->windowId(), open->windowId());
}

TEST_F(WindowTest, AtTheEndTicketWindowsAreSavedAndClosed)
{
    makeDatabase();  // the saves write the tickets
    const auto ticket = addTicket(QStringLiteral("5"), QStringLiteral("Old subject"));
    const auto inspector = outlook::user::openItem(app(), ticket);
    outlook::user::typeField(inspector, QStringLiteral("Subject"), QStringLiteral("New subject"));
    auto mail = ns()->GetDefaultFolder(outlook::olFolderInbox)->Items()->Add(QStringLiteral("IPM.Note"));
    mail->Save();
    outlook::user::openItem(app(), mail);

    process::installShutdownSteps();
    EXPECT_THROW(foundation::subUnloadAllAndEnd(), vb::EndCalled);
    EXPECT_FALSE(process::objInspectors);
    ASSERT_EQ(app()->Inspectors()->Count(), 1);  // the mail stays open
    EXPECT_EQ(app()->Inspectors()->Item(1)->CurrentItem()->MessageClass(), QStringLiteral("IPM.Note"));
    EXPECT_EQ(helpdesk()->Items()->Item(1)->Subject(), QStringLiteral("New subject"));
}

TEST_F(WindowTest, TheImportRunsEveryNthMinuteWhenSwitchedOn)
{
    // A run shows itself by its first request, the monitor token; every
    // request fails at once as an unreachable server does.
    int runs = 0;
    web::registerComponents();
    web::setFaultForTests([&runs](const QString& address) {
        if (address.endsWith(QStringLiteral("/checkMonitorToken.xml")))
            ++runs;
        return static_cast<int32_t>(0x80004005);
    });
    struct Restore {
        ~Restore()
        {
            web::setFaultForTests({});
            lists::resetOnlineImportForTests();
        }
    } restore;
    storage::objSettings->OtherSettings->SetValue(QStringLiteral("PathToOnlineHelpDesk"),
                                                  QStringLiteral("http://forms.example"));
    ui::ScriptedAnswers boxes;  // the unreachable server is told once

    struct Case {
        QString autoTracking;
        QString minutes;
        std::vector<int16_t> counters;  // after each tick; 0 after an import
        const char* imports;            // per tick: '+' a run started, '-' none
    };
    const Case cases[] = {
        {"1", "1", {0, 0, 0}, "+++"},
        {"1", "0", {0, 0, 0}, "+++"},              // 0 minutes act as 1
        {"1", "3", {2, 3, 0, 2, 3, 0}, "--+--+"},  // the first import n ticks after the load
        {"1", "2", {2, 0, 2, 0}, "-+-+"},
        {"0", "2", {0, 0, 0}, "---"},
        {"257", "2", {0, 0}, "--"},  // no byte: no import
        {"", "2", {0, 0}, "--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.autoTracking + QLatin1Char('/') + c.minutes).toStdString());
        window().Unload();
        ui::releaseForm<process::frmDummy>();
        storage::objSettings->OtherSettings->SetValue(QStringLiteral("AutoTrackingTickets"), c.autoTracking);
        storage::objSettings->OtherSettings->SetValue(QStringLiteral("OnlineTrackingTimes"), c.minutes);
        window().Load();
        std::vector<int16_t> seen;
        std::string imported;
        for (size_t i = 0; i < c.counters.size(); ++i) {
            const int before = runs;
            EXPECT_TRUE(window().timerCheckOnlineTickets()->tick());
            seen.push_back(window().minuteCounter());
            imported += runs > before ? '+' : '-';
        }
        EXPECT_EQ(seen, c.counters);
        EXPECT_EQ(imported, c.imports);
    }

    // While a run is busy (it lets window events run) the minute is skipped:
    // no second run, and the count stands still.
    window().Unload();
    ui::releaseForm<process::frmDummy>();
    storage::objSettings->OtherSettings->SetValue(QStringLiteral("AutoTrackingTickets"), QStringLiteral("1"));
    storage::objSettings->OtherSettings->SetValue(QStringLiteral("OnlineTrackingTimes"), QStringLiteral("2"));
    window().Load();
    window().timerCheckOnlineTickets()->tick();
    ASSERT_EQ(window().minuteCounter(), 2);
    const int before = runs;
    lists::blnOnlineImportBusy = true;
    window().timerCheckOnlineTickets()->tick();
    lists::blnOnlineImportBusy = false;
    EXPECT_EQ(runs, before);
    EXPECT_EQ(window().minuteCounter(), 2);
    window().timerCheckOnlineTickets()->tick();
    EXPECT_EQ(runs, before + 1);
    EXPECT_FALSE(foundation::errorShown());
}

namespace {

// A handler whose commands raise the given error.
class FailingForm : public process::cForm {
public:
    explicit FailingForm(int32_t error) : m_error(error) {}
    void subSetIcon() override {}
    void subBindToControls() override { vb::raiseError(m_error); }
    void subTask() override { vb::raiseError(m_error); }

private:
    int32_t m_error;
};

}  // namespace

TEST_F(WindowTest, ErrorsOfTheWorkerAndOfCommandsAreReportedAndEndTheProcess)
{
    const auto ticketWindow = outlook::user::openItem(app(), addTicket(QStringLiteral("1")));
    struct Case {
        const char* road;
        int32_t error;
        const char* reported;  // nullptr: passed over, the process goes on
    };
    const Case cases[] = {
        {"worker", vb::err::PermissionDenied, "timCheckNewItems_Timer"},
        {"command", vb::err::PermissionDenied, "subProcessWM"},
        // A window that went or an item of another kind: the command is over.
        {"command", vb::err::ObjectNotSet, nullptr},
        {"command", vb::err::SubscriptOutOfRange, nullptr},
        {"command", vb::err::InvalidCall, nullptr},
        {"command", vb::err::TypeMismatch, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.road) + ' ' + std::to_string(c.error));
        // A new start after the end of the case before.
        foundation::resetErrorHandlingForTests();
        foundation::objOutlook = app();
        foundation::objNameSpace = ns();
        if (!window().isLoaded())
            window().Load();
        queue()->Clear();
        auto handler = std::make_shared<FailingForm>(c.error);
        handler->setCurrInspector(ticketWindow);
        handler->NewlyOpened = std::string(c.road) == "worker";
        queue()->Add(vb::Variant(vb::ObjectPtr(handler)));
        ticketWindow->Activate();
        ui::ScriptedAnswers answers;
        answers.then(ui::vbNo);
        const bool ended = testsupport::endsProcess([&] {
            if (handler->NewlyOpened) {
                window().timCheckNewItems()->tick();
            } else {
                sendCommand(process::kCommandTask);
                window().timerExecuteWindowMessage()->tick();
            }
        });
        EXPECT_EQ(ended, c.reported != nullptr);
        EXPECT_EQ(foundation::errorShown(), c.reported != nullptr);
        if (c.reported) {
            EXPECT_TRUE(foundation::lastErrorReport().contains(QLatin1String(c.reported)));
        }
        if (!handler->NewlyOpened) {
            EXPECT_FALSE(window().isLoaded() && window().timerExecuteWindowMessage()->isRunning());
        }
    }
}

TEST_F(WindowTest, EveryMinuteAMonitoredFolderWhoseWatcherDiedIsWatchedAgainWhateverTheImportSays)
{
    const QString path = QStringLiteral("\\\\Public Folders\\All Public Folders\\Support");
    const auto monitored = folder(path);
    storage::objSettings->EmailFolders->AddUnique(path);
    storage::objSettings->OtherSettings->SetValue(QStringLiteral("AutoTrackingTickets"), QStringLiteral("0"));
    const auto watcher = outlook::openSeparateSession(profile().path());
    const auto marker = watcher->Session()->GetFolderFromID(monitored->EntryID())->Items()->Add(QStringLiteral("IPM.Post"));
    marker->SetSubject(process::kMarkerSubject);
    foundation::subSetOutlookValue(marker, process::kWatchedByProperty, vb::Variant(outlook::SessionID(*watcher)),
                                   foundation::vbString);
    marker->Save();

    // While the watcher lives, the minute passes without a change.
    EXPECT_TRUE(window().timerCheckOnlineTickets()->tick());
    EXPECT_EQ(process::colMonitors ? process::colMonitors->Count() : 0, 0);
    // Its heartbeat stops: the next minute takes its marker over.
    outlook::access::stopHeartbeat(watcher->session());
    EXPECT_TRUE(window().timerCheckOnlineTickets()->tick());
    ASSERT_TRUE(process::colMonitors);
    EXPECT_EQ(process::colMonitors->Count(), 1);
    ASSERT_EQ(monitored->Items()->Count(), 1);
    EXPECT_EQ(foundation::fncGetOutlookValue(monitored->Items()->Item(1), process::kWatchedByProperty, 8).toString(),
              outlook::SessionID(*app()));
    process::subReleaseMonitors();
    EXPECT_EQ(monitored->Items()->Count(), 0);
}

// While the error report's box waits for an answer (nobody at the desk), the
// process holds nothing the team needs: its minute's check does not run (it
// would take the watch back), a mail that comes is not converted here, and
// another process takes this one for dead and watches the folder.
TEST_F(WindowTest, WhileTheReportsBoxWaitsTheMinuteTakesNoWatchAndAnotherProcessWatches)
{
    const QString path = QStringLiteral("\\\\Public Folders\\All Public Folders\\Support");
    const auto monitored = folder(path);
    storage::objSettings->EmailFolders->AddUnique(path);
    storage::objSettings->OtherSettings->SetValue(QStringLiteral("AutoTrackingTickets"), QStringLiteral("0"));
    process::installShutdownSteps();
    EXPECT_TRUE(window().timerCheckOnlineTickets()->tick());
    ASSERT_TRUE(process::colMonitors);
    ASSERT_EQ(process::colMonitors->Count(), 1);

    const auto other = outlook::openSeparateSession(profile().path());
    const auto otherFolder = other->Session()->GetFolderFromID(monitored->EntryID());
    bool minuteRan = true;
    bool aliveToOthers = true;
    bool watchedByLive = false;
    QString entryId;
    ui::setMsgBoxAnswerer([&](const ui::MsgBoxRecord&) {
        minuteRan = window().timerCheckOnlineTickets()->tick();
        aliveToOthers = outlook::SessionAlive(*other, outlook::SessionID(*app()));
        const auto mail = otherFolder->Items()->Add(QStringLiteral("IPM.Note"));
        mail->SetSubject(QStringLiteral("Printer jams"));
        mail->Save();
        entryId = mail->EntryID();
        outlook::pollEvents();
        // No marker of the folder names a live process: the others' next
        // minute watches it.
        for (int32_t i = 1; i <= otherFolder->Items()->Count(); ++i) {
            const auto item = otherFolder->Items()->Item(i);
            if (item->Subject() == process::kMarkerSubject)
                watchedByLive = watchedByLive ||
                                outlook::SessionAlive(*other, process::fncTextProperty(item, process::kWatchedByProperty));
        }
        return ui::vbNo;
    });
    const auto restore = qScopeGuard([] { ui::setMsgBoxAnswerer({}); });
    EXPECT_TRUE(testsupport::endsProcess([] { foundation::subHandleError(QStringLiteral("x"), 5, 3, QStringLiteral("ouiItems.ItemAdd")); }));
    EXPECT_FALSE(minuteRan);
    EXPECT_FALSE(aliveToOthers);
    EXPECT_FALSE(watchedByLive);
    ASSERT_FALSE(entryId.isEmpty());
    EXPECT_EQ(other->Session()->GetItemFromID(entryId)->BillingInformation(), QString());
}
