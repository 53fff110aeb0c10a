// The ticket generator and the example-data window: dates, times,
// priorities, closing times and subjects against injected draws; the
// window's boxes; the progress bar; Cancel; and the program from Main.
#include "ExampleDataTest.h"

#include "foundation/ErrorHandling.h"
#include "foundation/OutlookCode.h"
#include "platform/ui/MsgBox.h"

#include <QPixmap>
#include <QSet>
#include <QWidget>
#include <QTimer>

using namespace exampledata;
using namespace exampledatatest;
using storage::rsEOF;
using storage::rsGet;
using storage::rsMoveNext;
using vb::Variant;

namespace {

// The draws of one ticket after r1, r2, r3 and the example: caller,
// priority, responsible, status, problem type, work minutes (45), and for a
// closed ticket its closing hours.
std::vector<double> ticketDraws(double r1, double r2, double r3, double example, double priority,
                                std::optional<double> closing)
{
    // Each ticket uses ten draws in this order: r1, r2, r3, example, caller, priority,
    // responsible, status, problem type, and work minutes, where 0.375 gives 45 minutes. A closed
    // ticket adds an eleventh draw for its closing hours.
    std::vector<double> d{r1, r2, r3, example, 0.5, priority, 0.5, 0.5, 0.5, 0.375};
    // Open tickets get no closing draw, so they use exactly ten draws.
    if (closing)
        d.push_back(*closing);
    return d;
}

class GeneratorTest : public ExampleDataTest {
protected:
    void SetUp() override
    {
        ExampleDataTest::SetUp();
        // The example lists go through the database first, so the generator reads them as Main
        // would.
        saveExampleLists();
        // The clock is frozen before Load, so the window's default start date is computed from
        // kToday.
        freezeClock();
        window().Load();
    }
};

}  // namespace

// The rows are read back by ticket ID, so each case's expected values apply to the ticket made in
// that position. All zeros give day 0 at 07:00, priority 0, closed at once. Draws of 0.9999 reach
// the top of each range: day 8 (today) at 19:45, priority 2, closed 24 hours later.
TEST_F(GeneratorTest, DrawsDecideDayTimePriorityClosingAndSubject)
{
    // Start eight days before today; halves go to the even neighbour.
    const struct {
        double r1, r2, r3, example, priority, closing;
        int days, hour, minute, ticketPriority, closedAfter;
        const char* subject;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, " My screen went blac"},
        {0.9999, 0.9999, 0.9999, 0.9999, 0.9999, 0.9999, 8, 19, 45, 2, 24, " My new mouse has no"},
        {0.3125, 0.375, 0.5, 0.5, 0.25, 0.0625, 2, 12, 30, 0, 2, " The internet is bro"},
        {0.4375, 0.125, 0.1875, 0.41, 0.75, 0.1875, 4, 8, 15, 2, 4, "Office manager: Nobo"},
    };
    // All four tickets' draws are laid end to end, so the generator must consume them in exactly
    // this order.
    std::vector<double> draws;
    for (const auto& c : cases) {
        const auto d = ticketDraws(c.r1, c.r2, c.r3, c.example, c.priority, c.closing);
        draws.insert(draws.end(), d.begin(), d.end());
    }
    Draws script(draws);
    const vb::DateValue start = day(kToday.addDays(-8));
    window().subCreateExamples(static_cast<int16_t>(std::size(cases)), start, false);
    // Every scripted draw was used. Draws fails the test if the generator asks for more than are
    // scripted.
    EXPECT_EQ(script.used(), draws.size());

    // Ordering by ID puts the rows in creation order, matching the cases.
    auto rs = rows(QStringLiteral("SELECT * FROM tblTickets ORDER BY intTicketID"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        ASSERT_FALSE(rsEOF(rs));
        // The creation time is the start day plus the drawn day offset plus the drawn time of day,
        // all as date serials.
        const double created =
            start.serial + c.days + vb::TimeSerial(c.hour, c.minute, 0).serial;
        EXPECT_DOUBLE_EQ(rsGet(rs, QStringLiteral("dteCreated")).toDate().serial, created);
        // The comparison uses a tolerance because hours divided by 24 (for example 2/24) is not
        // exact as a double.
        EXPECT_NEAR(rsGet(rs, QStringLiteral("dteClosed")).toDate().serial, created + c.closedAfter / 24.0, 1e-9);
        EXPECT_EQ(rsGet(rs, QStringLiteral("intPriority")).toLong(), c.ticketPriority);
        EXPECT_EQ(rsGet(rs, QStringLiteral("strTicketSubject")).toString(), QString::fromUtf8(c.subject));
        EXPECT_TRUE(rsGet(rs, QStringLiteral("blnClosed")).toBoolean());
        // 45 minutes of work by the responsible person, at that person's rate.
        const auto person = storage::objSettings->Responsibles->GetResponsibleFromID(
            rsGet(rs, QStringLiteral("intAssignedTo")).toLong());
        ASSERT_TRUE(person);
        // 45 minutes is three quarters of an hour, so the ticket costs 0.75 times the person's
        // rate.
        EXPECT_EQ(rsGet(rs, QStringLiteral("curRate")).toDouble(), person->Rate.toDouble() * 0.75);
        auto work = rows(QStringLiteral("SELECT * FROM tblWork WHERE intTicketID = ") +
                         rsGet(rs, QStringLiteral("intTicketID")).toString());
        ASSERT_FALSE(rsEOF(work));
        EXPECT_EQ(rsGet(work, QStringLiteral("intMinutesWorked")).toLong(), 45);
        EXPECT_EQ(rsGet(work, QStringLiteral("strPersonName")).toString(), person->FullName);
        EXPECT_DOUBLE_EQ(rsGet(work, QStringLiteral("dteWorkedDate")).toDate().serial, created);
        rsMoveNext(rs);
    }
    EXPECT_TRUE(rsEOF(rs));
    // The last argument, false, makes closed tickets only, so they go to the database and no post
    // is made.
    EXPECT_EQ(posts(), 0);
}

TEST_F(GeneratorTest, OpenTicketsGetAPostWithTheirNumberAndADueDateADayLater)
{
    window().subCreateExamples(5, day(kToday.addDays(-30)), true);
    EXPECT_EQ(count(QStringLiteral("tblTickets")), 5);
    ASSERT_EQ(posts(), 5);
    QSet<QString> numbers;
    for (int i = 1; i <= 5; ++i) {
        const auto post = vb::objectAs<outlook::ItemBase>(helpdesk()->Items()->Item(i));
        const QString number = foundation::fncGetOutlookValue(post, QStringLiteral("Ticket ID"), 8).toString();
        EXPECT_FALSE(number.isEmpty());
        numbers.insert(number);
        const double created = foundation::fncGetOutlookValue(post, QStringLiteral("Created at"), 7).toDate().serial;
        const double due = foundation::fncGetOutlookValue(post, QStringLiteral("Date due"), 7).toDate().serial;
        // Every open ticket's due date is exactly one day after it was created.
        EXPECT_DOUBLE_EQ(due, created + 1);
    }
    // Five distinct numbers show that each post got its own ticket number.
    EXPECT_EQ(numbers.size(), 5);
    auto rs = rows(QStringLiteral("tblTickets"));
    // Every database row's ID must appear among the post numbers, so rows and posts pair up.
    for (; !rsEOF(rs); rsMoveNext(rs))
        EXPECT_TRUE(numbers.contains(rsGet(rs, QStringLiteral("intTicketID")).toString()));
}

TEST_F(GeneratorTest, CreationDatesStayBetweenStartAndToday)
{
    // From the clock's seed: today as the start gives hours 7 to 19 of today
    // only; a start in the future gives dates from today to it.
    const struct {
        int startOffset;
    } cases[] = {{0}, {5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startOffset);
        // The second case's tickets follow the first case's, so the rows from earlier cases are
        // skipped below.
        const int before = count(QStringLiteral("tblTickets"));
        window().subCreateExamples(25, day(kToday.addDays(c.startOffset)), false);
        auto rs = rows(QStringLiteral("SELECT * FROM tblTickets ORDER BY intTicketID"));
        for (int i = 0; i < before; ++i)
            rsMoveNext(rs);
        int seen = 0;
        for (; !rsEOF(rs); rsMoveNext(rs), ++seen) {
            const vb::DateValue created = rsGet(rs, QStringLiteral("dteCreated")).toDate();
            // Taking the floor of the serial keeps only the date part of the creation time.
            const double date = std::floor(created.serial);
            EXPECT_GE(date, day(kToday).serial);
            EXPECT_LE(date, day(kToday.addDays(c.startOffset)).serial);
            EXPECT_GE(vb::Hour(created), 7);
            EXPECT_LE(vb::Hour(created), 19);
            // The latest possible time is 19:45; hour 19 never comes with more than 45 minutes.
            EXPECT_TRUE(vb::Hour(created) < 19 || vb::Minute(created) <= 45);
        }
        EXPECT_EQ(seen, 25);
    }
}

TEST_F(GeneratorTest, TicketsMadeWithinOneClockTickDiffer)
{
    // The clock stands still: every re-seed sees the same timer value.
    window().subCreateExamples(30, day(kToday.addDays(-365)), false);
    QSet<QString> tickets;
    for (auto rs = rows(QStringLiteral("tblTickets")); !rsEOF(rs); rsMoveNext(rs))
        tickets.insert(rsGet(rs, QStringLiteral("dteCreated")).toString() + rsGet(rs, QStringLiteral("strTicketSubject")).toString() +
                       rsGet(rs, QStringLiteral("intAssignedTo")).toString());
    // The threshold is a tolerance: more than 20 distinct tickets out of 30, not all 30 distinct.
    EXPECT_GT(tickets.size(), 20);
}

TEST_F(GeneratorTest, TheBarShowsTheTicketsDoneSoFar)
{
    // Read before the caller draw, which follows the progress update.
    std::vector<double> draws;
    for (int i = 0; i < 4; ++i) {
        const auto d = ticketDraws(0.5, 0.5, 0.5, 0.5, 0.5, 0.5);
        draws.insert(draws.end(), d.begin(), d.end());
    }
    std::vector<std::pair<QString, int>> progress;
    Draws script(draws, [&](size_t n) {
        // With 11 draws per closed ticket, indices 4, 15, 26 and 37 are the caller draws of
        // tickets one to four, read just after each progress update.
        if (n % 11 == 4)
            progress.emplace_back(window().lblProcess->Caption(), window().lblForeGround->Width());
        // QUILLON_SCREENSHOT_DIR: a picture of the window during the third ticket.
        if (const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR"); n == 26 && !dir.isEmpty())
            window().widget()->grab().save(dir + QStringLiteral("/exampledata.png"));
    });
    window().subCreateExamples(4, day(kToday.addDays(-8)), false);
    const int full = window().lblBackground->Width();
    ASSERT_EQ(progress.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(progress[i].first, QStringLiteral("Creating closed Helpdesk Ticket %1").arg(i + 1));
        // The bar shows the tickets finished before the current one. For example, while the third
        // ticket is made (i = 2), the bar is about half of the full width, within 15.
        EXPECT_NEAR(progress[i].second, full * i / 4, 15);
    }
}

TEST_F(GeneratorTest, ADayOffsetPastSixteenBitsIsReportedAndEarlierTicketsStay)
{
    foundation::setProcessEndRoutine([] {});
    auto draws = ticketDraws(0, 0, 0, 0, 0, 0);
    // Only r1 to r3 of the second ticket are scripted: the overflow is raised before any later
    // draw is needed.
    draws.insert(draws.end(), {1.0 - 1e-9, 0, 0});  // the second ticket's r1: about 45,000 days
    Draws script(draws);
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    EXPECT_TRUE(testsupport::endsProcess(
        [] { window().subCreateExamples(2, vb::DateSerial(1900, 1, 1), false); }));
    EXPECT_TRUE(foundation::lastErrorReport().contains(QStringLiteral("subCreateExamples")));
    // The first ticket was stored before the overflow and is not rolled back.
    EXPECT_EQ(count(QStringLiteral("tblTickets")), 1);
}

TEST_F(GeneratorTest, BoxesThatAreNoValuesDoNothing)
{
    // Each case breaks one box and gives the other two valid values.
    const QString start = vb::formatShortDate(day(kToday.addDays(-10)));
    const struct {
        QString open, closed, start;
    } cases[] = {
        {"abc", "10", start}, {"10", "ten", start},  {"1", "1", "not a date"},
        {"40000", "1", start}, {"", "1", start},     {"1", "1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.open + "/" + c.closed + "/" + c.start).toStdString());
        window().txtOpenOutlookTickets->setText(c.open);
        window().txtClosedDBTickets->setText(c.closed);
        window().txtStartDate->setText(c.start);
        // Nothing is scripted, so the only check here is that no message box appears.
        ui::ScriptedAnswers answers;  // no box may come
        window().cmdOK->click();
        EXPECT_TRUE(answers.shown().empty());
        EXPECT_TRUE(window().isLoaded());
        EXPECT_EQ(count(QStringLiteral("tblTickets")), 0);
    }
}

TEST_F(GeneratorTest, OkMakesTheTicketsReportsAndEndsThroughTheCleanUp)
{
    const struct {
        QString open, closed;
        int rows, posts;
    } cases[] = {{"0", "10", 10, 0}, {"2", "3", 5, 2}, {"-4", "0", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE((c.open + "/" + c.closed).toStdString());
        const int rowsBefore = count(QStringLiteral("tblTickets"));
        const int postsBefore = posts();
        window().Load();
        window().txtOpenOutlookTickets->setText(c.open);
        window().txtClosedDBTickets->setText(c.closed);
        ui::ScriptedAnswers answers;
        answers.then(ui::vbOK);
        EXPECT_TRUE(testsupport::endsProcess([] { window().subCreateData(); }));
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.last().text, QStringLiteral("Examples loaded successfully!"));
        EXPECT_EQ(answers.last().icon(), ui::vbInformation);
        EXPECT_EQ(answers.last().title, foundation::kTitleExampleData);
        // The clean-up's unloading reached the window, which ended the
        // program at once: the connection was never closed.
        EXPECT_TRUE(storage::cnnDatabase);
        EXPECT_EQ(count(QStringLiteral("tblTickets")) - rowsBefore, c.rows);
        EXPECT_EQ(posts() - postsBefore, c.posts);
        // The window is still there in this test's world; take it away.
        resetExampleDataWindowForTests();
        foundation::resetErrorHandlingForTests();
        // These lines rebuild the program state that the ending tore down, so the next case starts
        // as SetUp left it.
        exampledata::subSetupProgram();
        foundation::objHelpDeskFolder = helpdesk();
        foundation::objOutlook = app();
        foundation::objNameSpace = ns();
        varExampleTexts = *fncGetResourceVariant(ExampleTexts, QStringLiteral("*"), QString());
    }
    // Neither the success path nor the clean-up started any program or address.
    EXPECT_TRUE(starter->entries().empty());
}

TEST_F(GeneratorTest, CancelDuringGenerationEndsAtOnceWithWholeTickets)
{
    // Cancel is pressed while the third ticket is being made; it takes
    // effect at that ticket's progress update, before any field is set.
    std::vector<double> draws;
    for (int i = 0; i < 3; ++i) {
        const auto d = ticketDraws(0.5, 0.5, 0.5, 0.5, 0.5, std::nullopt);
        draws.insert(draws.end(), d.begin(), d.end());
    }
    Draws script(draws, [](size_t n) {
        // Index 20 is the third ticket's r1. The click is queued with a zero-delay timer, so it
        // runs once the generator next processes events, which happens at the progress update.
        if (n == 20)
            QTimer::singleShot(0, [] { window().CancelButton->click(); });
    });
    EXPECT_TRUE(testsupport::endsProcess([] { window().subCreateExamples(3, day(kToday.addDays(-8)), true); }));
    EXPECT_EQ(script.used(), 24u);  // two whole tickets and the third's first four draws
    EXPECT_EQ(count(QStringLiteral("tblTickets")), 2);
    EXPECT_EQ(count(QStringLiteral("tblWork")), 2);
    EXPECT_EQ(posts(), 2);
}

TEST_F(GeneratorTest, TheWindowOpensWithThreeYearsBackAndItsDesignTexts)
{
    // 1095 days is three years of 365 days each.
    EXPECT_EQ(window().txtStartDate->Text(), vb::formatShortDate(vb::DateValue{day(kToday).serial - 1095}));
    EXPECT_EQ(window().txtOpenOutlookTickets->Text(), QStringLiteral("300"));
    EXPECT_EQ(window().txtClosedDBTickets->Text(), QStringLiteral("5000"));
    EXPECT_EQ(window().lblOpenOutlookTickets->Caption(), QStringLiteral("Open tickets in MS Outlook"));
    EXPECT_EQ(window().lblDBTickets->Caption(), QStringLiteral("Closed tickets in database"));
    EXPECT_EQ(window().lblStartDate->Caption(), QStringLiteral("Start Date"));
    EXPECT_EQ(window().lblProcess->Caption(), QString());
    window().lblWebLink->click();
    ASSERT_EQ(starter->entries().size(), 1u);
    EXPECT_EQ(starter->entries()[0].kind, win::RecordingStarter::Kind::OpenUrl);
    EXPECT_EQ(starter->entries()[0].target, kMakerWebAddress);
    // Cancel on an idle window also ends the program.
    EXPECT_TRUE(testsupport::endsProcess([] { window().CancelButton->click(); }));
}

TEST_F(GeneratorTest, APostThatCannotBeSavedMidwayIsReportedAndTheTicketsBeforeItStay)
{
    // The second ticket's post cannot be saved (its row is written first).
    outlook::setFaultHook([this](outlook::FaultPoint point) {
        // The row is written before the post, so the first Save with two rows stored is the second
        // ticket's post.
        if (point == outlook::FaultPoint::Save && count(QStringLiteral("tblTickets")) >= 2)
            vb::raiseError(vb::err::PermissionDenied, QStringLiteral("The store refuses the item."));
    });
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    const bool ended = testsupport::endsProcess([] { window().subCreateExamples(3, day(kToday.addDays(-30)), true); });
    // The hook is removed before the checks, so the queries and later clean-up are not affected by
    // it.
    outlook::setFaultHook({});
    EXPECT_TRUE(ended);
    EXPECT_TRUE(foundation::errorShown());
    EXPECT_TRUE(foundation::lastErrorReport().contains(QStringLiteral("Sub routine : SaveToOutlook")));
    EXPECT_EQ(count(QStringLiteral("tblTickets")), 2);
    // Only the first ticket's post exists, although its row and the second ticket's row are both
    // kept.
    ASSERT_EQ(posts(), 1);
    const QString first = rsGet(rows(QStringLiteral("SELECT intTicketID FROM tblTickets ORDER BY intTicketID")),
                                QStringLiteral("intTicketID"))
                              .toString();
    // The surviving post belongs to the lowest ticket ID, that is, the first ticket.
    EXPECT_EQ(foundation::fncGetOutlookValue(vb::objectAs<outlook::ItemBase>(helpdesk()->Items()->Item(1)),
                                             QStringLiteral("Ticket ID"), 8)
                  .toString(),
              first);
}

// A start date so far back that a ticket's day offset overflows is reported
// under the generator's name (about one draw in twenty stays in range, so
// fifty tickets overflow at one of them).
TEST_F(GeneratorTest, AStartDateTooFarBackIsReportedByTheGenerator)
{
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    EXPECT_TRUE(testsupport::endsProcess([] { window().subCreateExamples(50, vb::DateSerial(100, 1, 1), true); }));
    EXPECT_TRUE(foundation::lastErrorReport().contains(QStringLiteral("Sub routine : subCreateExamples")))
        << foundation::lastErrorReport().toStdString();
    // The tickets made before the overflowing draw stay, so the count is above zero but below 50.
    EXPECT_LT(count(QStringLiteral("tblTickets")), 50);
}

TEST_F(GeneratorTest, SuccessShowsTheHelpdeskFolderWithItsHomePageAgain)
{
    // Web view is turned off and the explorer is moved to the inbox, so the effect of success on
    // both is visible.
    helpdesk()->SetWebViewOn(false);
    explorer->SetCurrentFolder(ns()->GetDefaultFolder(outlook::olFolderInbox));
    window().txtOpenOutlookTickets->setText(QStringLiteral("1"));
    window().txtClosedDBTickets->setText(QStringLiteral("0"));
    ui::ScriptedAnswers answers;
    answers.then(ui::vbOK);
    EXPECT_TRUE(testsupport::endsProcess([] { window().subCreateData(); }));
    EXPECT_EQ(answers.last().text, QStringLiteral("Examples loaded successfully!"));
    EXPECT_TRUE(helpdesk()->WebViewOn());
    EXPECT_EQ(explorer->CurrentFolder()->EntryID(), helpdesk()->EntryID());
}
