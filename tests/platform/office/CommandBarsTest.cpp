// Command bars of explorers and inspectors: the built-in bars and controls,
// bars and buttons added at run time as every process sees them, and clicks
// that reach the sinks of every process before the built-in action.
#include "OfficeTestSupport.h"
#include "tests/support/TestSupport.h"

#include "platform/com/Com.h"
#include "platform/office/FormPages.h"
#include "platform/office/UserScript.h"
#include "platform/office/detail/OfficeSession.h"

#include <QProcess>

#include <QJsonArray>
#include <QJsonObject>
#include <sys/wait.h>
#include <unistd.h>

using namespace office;
using namespace officetest;

TEST_F(OfficeTest, WindowsHaveTheirBuiltInBarsAndControls)
{
    auto insp = outlook::user::openItem(app, post(QStringLiteral("Printer jams")));
    auto bars = CommandBars(insp);
    QStringList names;
    for (const auto& b : bars->all())
        names << b->Name();
    EXPECT_EQ(names, QStringList({"Menu Bar", "Standard"}));
    for (int id : {builtin::Save, builtin::PrintMenu, builtin::PrintToolbar, builtin::EditMode}) {
        auto c = bars->FindControl({}, id);
        ASSERT_TRUE(c) << id;
        EXPECT_TRUE(c->BuiltIn());
        EXPECT_EQ(c->Id(), id);
        EXPECT_TRUE(c->Visible());
        EXPECT_TRUE(c->Enabled());
    }
    EXPECT_EQ(bars->Item(QStringLiteral("standard"))->Controls()->Item(1)->Id(), builtin::Save);
    EXPECT_VB_ERROR(bars->Item(QStringLiteral("Quillon 9 for Outlook")), vb::err::InvalidCall);
    EXPECT_VB_ERROR(bars->Item(3), vb::err::InvalidCall);
    EXPECT_VB_ERROR(bars->Item(QStringLiteral("Standard"))->Delete(), vb::err::InvalidCall);

    auto explorer = outlook::user::openExplorer(app, helpdesk);
    auto ebars = CommandBars(explorer);
    EXPECT_TRUE(ebars->FindControl({}, builtin::PrintToolbar));
    EXPECT_TRUE(ebars->FindControl({}, builtin::PrintMenu));
    EXPECT_FALSE(ebars->FindControl({}, builtin::Save));
    EXPECT_FALSE(ebars->FindControl({}, builtin::EditMode));
    // The other process sees the same bars (they were made once).
    EXPECT_EQ(CommandBars(otherExplorer(explorer))->Count(), 2);
}

TEST_F(OfficeTest, AddedBarsAndButtonsAreSharedAndCanBeDeleted)
{
    auto explorer = outlook::user::openExplorer(app, helpdesk);
    auto bar = CommandBars(explorer)->Add(QStringLiteral("Quillon 9 for Outlook"), msoBarRight, false, true);
    EXPECT_TRUE(bar->Visible());
    EXPECT_EQ(bar->Position(), msoBarRight);
    auto settings = bar->Controls()->Add(msoControlButton, 1, {}, {}, true);
    settings->SetCaption(QStringLiteral("Settings"));
    settings->SetTooltipText(QStringLiteral("Settings of the helpdesk"));
    settings->SetFaceId(488);
    settings->SetStyle(msoButtonIcon);
    settings->SetWidth(25);
    auto copy = bar->Controls()->Add(msoControlButton, 1, {}, {}, true);
    copy->SetCaption(QStringLiteral("Copy"));
    copy->SetBeginGroup(true);
    copy->SetTag(QStringLiteral("99"));
    auto first = bar->Controls()->Add(msoControlButton, {}, {}, 1, true);  // before the others
    first->SetDescriptionText(QStringLiteral("Quillon for Outlook"));

    // The other process iterates the explorer's bars by name and finds the same buttons.
    auto theirs = CommandBars(otherExplorer(explorer));
    CommandBarPtr found;
    for (const auto& b : theirs->all())
        if (b->Name() == QLatin1String("Quillon 9 for Outlook"))
            found = b;
    ASSERT_TRUE(found);
    auto controls = found->Controls()->all();
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0]->DescriptionText(), QStringLiteral("Quillon for Outlook"));
    EXPECT_EQ(controls[1]->Caption(), QStringLiteral("Settings"));
    EXPECT_EQ(controls[1]->TooltipText(), QStringLiteral("Settings of the helpdesk"));
    EXPECT_EQ(controls[1]->FaceId(), 488);
    EXPECT_EQ(controls[1]->Style(), msoButtonIcon);
    EXPECT_EQ(controls[1]->Width(), 25);
    EXPECT_FALSE(controls[1]->BuiltIn());
    EXPECT_EQ(controls[1]->Id(), 1);
    EXPECT_TRUE(controls[2]->BeginGroup());
    EXPECT_EQ(controls[2]->TooltipText(), QStringLiteral("Copy"));  // the caption stands in
    EXPECT_EQ(theirs->FindControl({}, {}, QStringLiteral("99"))->Caption(), QStringLiteral("Copy"));
    // Late binding reaches the same members.
    EXPECT_EQ(com::CallByName(controls[1], QStringLiteral("faceid"), vb::CallType::Get).toLong(), 488);

    EXPECT_VB_ERROR(CommandBars(explorer)->Add(QStringLiteral("quillon 9 for outlook")), vb::err::InvalidCall);
    controls[1]->Delete();
    EXPECT_EQ(bar->Controls()->Count(), 2);
    EXPECT_VB_ERROR(settings->Caption(), outlook::err::OperationFailed);
    found->Delete();
    EXPECT_EQ(CommandBars(explorer)->Count(), 2);
    EXPECT_VB_ERROR(copy->Execute(), outlook::err::OperationFailed);
}

TEST_F(OfficeTest, ACancelledSaveClickDoesNotSaveAndAnUncancelledOneDoes)
{
    auto item = post(QStringLiteral("Before"));
    auto insp = outlook::user::openItem(app, item);
    outlook::user::typeField(insp, QStringLiteral("Subject"), QStringLiteral("After"));

    // The system's side hooks the built-in Save of its ticket window and cancels it.
    auto theirSave = CommandBars(otherInspector(insp))->FindControl({}, builtin::Save);
    int clicks = 0;
    bool cancelWanted = true;
    auto hook = theirSave->onClick([&](const CommandBarControlPtr& ctrl, bool& cancel) {
        ++clicks;
        EXPECT_EQ(ctrl->Id(), builtin::Save);
        cancel = cancelWanted;
    });
    auto result = click(CommandBars(insp)->FindControl({}, builtin::Save));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.defaultRan);
    EXPECT_EQ(result.answers, 1);
    auto storedSubject = [&] {
        return outlook::store::listFolder(profile, helpdesk->EntryID()).at(0).toObject().value("subject").toString();
    };
    EXPECT_EQ(storedSubject(), QStringLiteral("Before"));

    // The menu's Save control is another control with the same ID: the hook hears it too.
    cancelWanted = false;
    result = click(CommandBars(insp)->Item(QStringLiteral("Menu Bar"))->FindControl({}, builtin::Save));
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(result.defaultRan);
    EXPECT_EQ(storedSubject(), QStringLiteral("After"));

    // Once unhooked, a click does not wait for the other process.
    hook.disconnect();
    result = click(CommandBars(insp)->FindControl({}, builtin::Save));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(result.answers, 0);
}

TEST_F(OfficeTest, APrintClickInTheExplorerReachesATicketWindowsPrintHook)
{
    auto t1 = post(QStringLiteral("Ticket 1"));
    auto t2 = post(QStringLiteral("Ticket 2"));
    auto explorer = outlook::user::openExplorer(app, helpdesk);
    outlook::user::select(explorer, {t1, t2});
    auto ticketWindow = outlook::user::openItem(app, t1);

    // The other process hooks Print of its ticket window (menu and toolbar).
    auto theirBars = CommandBars(otherInspector(ticketWindow));
    std::vector<int> heard;
    bool cancel = true;
    auto hookTB = theirBars->FindControl({}, builtin::PrintToolbar)->onClick([&](const CommandBarControlPtr& c, bool& cd) {
        heard.push_back(c->Id());
        cd = cancel;
    });
    auto hookM = theirBars->FindControl({}, builtin::PrintMenu)->onClick([&](const CommandBarControlPtr& c, bool& cd) {
        heard.push_back(c->Id());
        cd = cancel;
    });

    auto result = click(CommandBars(explorer)->FindControl({}, builtin::PrintToolbar));
    EXPECT_EQ(heard, std::vector<int>({builtin::PrintToolbar}));
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(outlook::user::printedItems().empty());

    cancel = false;
    click(CommandBars(explorer)->FindControl({}, builtin::PrintMenu));
    EXPECT_EQ(heard, std::vector<int>({builtin::PrintToolbar, builtin::PrintMenu}));
    EXPECT_EQ(outlook::user::printedItems(), std::vector<QString>({"Ticket 1", "Ticket 2"}));
}

TEST_F(OfficeTest, OwnButtonsHaveTheirOwnSinksInEveryProcess)
{
    auto explorer = outlook::user::openExplorer(app, helpdesk);
    auto bar = CommandBars(explorer)->Add(QStringLiteral("Quillon 9 for Outlook"), msoBarRight, false, true);
    auto a = bar->Controls()->Add(msoControlButton, 1);
    auto b = bar->Controls()->Add(msoControlButton, 1);
    // The system's process holds the buttons with events, the host's window is clicked.
    auto theirs = CommandBars(otherExplorer(explorer))->Item(QStringLiteral("Quillon 9 for Outlook"))->Controls();
    int aClicks = 0, bClicks = 0;
    auto ha = theirs->Item(1)->onClick([&](const CommandBarControlPtr&, bool&) { ++aClicks; });
    auto hb = theirs->Item(2)->onClick([&](const CommandBarControlPtr&, bool&) { ++bClicks; });
    auto result = click(a);
    EXPECT_EQ(aClicks, 1);
    EXPECT_EQ(bClicks, 0);
    EXPECT_FALSE(result.defaultRan);  // an own button has no built-in action
    b->Execute();
    EXPECT_EQ(bClicks, 1);
    b->SetEnabled(false);
    EXPECT_VB_ERROR(click(b), outlook::err::OperationFailed);
    EXPECT_EQ(bClicks, 1);
}

TEST_F(OfficeTest, AProcessThatDiedDoesNotHoldTheClickUp)
{
    auto insp = outlook::user::openItem(app, post(QStringLiteral("Ticket")));
    auto save = CommandBars(insp)->FindControl({}, builtin::Save);
    // A process that registered a Save sink and ended without letting go.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    auto s = detail::OfficeSession::of(detail::sessionOf(insp));
    detail::Stmt q(s->db().handle(), "INSERT INTO office_sinks(origin,pid,sink_key,count) VALUES('DEAD',?,'id:3',1)");
    q.bind(1, static_cast<qint64>(child)).run();
    // And a live one that never answers (a process busy elsewhere): the bound holds.
    detail::Stmt q2(s->db().handle(), "INSERT INTO office_sinks(origin,pid,sink_key,count) VALUES('BUSY',?,'id:3',1)");
    q2.bind(1, static_cast<qint64>(getppid())).run();
    // The busy one is waited for up to the bound, never for good (a wait
    // without end would hang the test); the dead one is not waited for: its
    // sink is dropped.
    setClickWaitBound(100);
    auto result = click(save);
    EXPECT_TRUE(result.defaultRan);
    EXPECT_EQ(result.answers, 0);
    detail::Stmt left(s->db().handle(), "SELECT COUNT(*) FROM office_sinks WHERE origin='DEAD'");
    ASSERT_TRUE(left.step());
    EXPECT_EQ(left.integer(0), 0);
}

TEST_F(OfficeTest, EditModeControlPutsTheWindowIntoEditMode)
{
    auto insp = outlook::user::openItem(app, post(QStringLiteral("Ticket")));
    EXPECT_FALSE(inEditMode(insp));
    auto edit = CommandBars(otherInspector(insp))->FindControl({}, builtin::EditMode);
    ASSERT_TRUE(edit && edit->Visible() && edit->Enabled());
    edit->Execute();
    EXPECT_TRUE(inEditMode(insp));
}

TEST_F(OfficeTest, AClickInTheHostWaitsForTheSinksOfAnotherRunningProcess)
{
    auto insp = outlook::user::newItem(app, helpdesk, QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
    ModifiedFormPages(insp);  // the page exists before the peer looks at it
    QProcess peer;
    peer.start(QStringLiteral(QUILLON_OFFICE_PEER), {profile});
    ASSERT_TRUE(peer.waitForStarted());
    ASSERT_TRUE(peer.waitForReadyRead(testsupport::kProcessWaitMs));
    ASSERT_EQ(peer.readLine().trimmed(), QByteArray("ready"));

    auto result = click(CommandBars(insp)->FindControl({}, builtin::Save));
    EXPECT_EQ(result.answers, 1);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(insp->CurrentItem()->EntryID().isEmpty());  // the peer cancelled the save
    ASSERT_TRUE(peer.waitForReadyRead(testsupport::kProcessWaitMs));
    EXPECT_EQ(peer.readLine().trimmed(), QByteArray("save"));

    // A page control's click reaches the peer from its event loop.
    user::clickControl(insp, QStringLiteral("HelpDesk Item"), QStringLiteral("cmdAddWork"));
    ASSERT_TRUE(peer.waitForReadyRead(testsupport::kProcessWaitMs));
    EXPECT_EQ(peer.readLine().trimmed(), QByteArray("addwork"));

    // Once the peer has ended, its sinks do not hold the click up.
    peer.closeWriteChannel();
    ASSERT_TRUE(peer.waitForFinished(testsupport::kProcessWaitMs));
    result = click(CommandBars(insp)->FindControl({}, builtin::Save));
    EXPECT_EQ(result.answers, 0);
    EXPECT_TRUE(result.defaultRan);
    EXPECT_FALSE(insp->CurrentItem()->EntryID().isEmpty());
}
