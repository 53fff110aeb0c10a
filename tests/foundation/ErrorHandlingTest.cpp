// The error report (once per process, its 14 lines, the Yes road with the
// error mail in Drafts), the Windows version name and the shutdown routine.
#include "FoundationTest.h"

#include "platform/outlook/Store.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/win/Process.h"

using namespace foundation;
using foundationtest::endsProcess;
using foundationtest::FoundationTest;

namespace {

// Seventy dashes make up the report's second line, under its header.
const QString kDashes(70, QLatin1Char('-'));

// Version info that fncGetOSName reports as "Windows NT 5.1": platform 2 with major 5 and minor 1,
// as the WindowsVersionNames table confirms. Each report header and mail subject below ends with
// that name.
win::OsVersionInfo windowsXp()
{
    win::OsVersionInfo info;
    info.majorVersion = 5;
    info.minorVersion = 1;
    info.platformId = 2;
    return info;
}

// Builds the program's major.minor.revision as dotted text. For example, 1, 2 and 3 give "1.2.3".
// The mail subject expects this text between the title and the Windows name.
QString versionText()
{
    return QStringLiteral("%1.%2.%3").arg(vb::App().major).arg(vb::App().minor).arg(vb::App().revision);
}

// Pins the reported Windows version for every test in this fixture so report texts can be compared
// exactly. TearDown passes nullopt to clear the pin, so it does not reach other fixtures.
class ErrorReportTest : public FoundationTest {
protected:
    explicit ErrorReportTest(testsupport::FixtureOptions options = {}) : FoundationTest(std::move(options)) {}
    void SetUp() override
    {
        FoundationTest::SetUp();
        win::setVersionInfo(windowsXp());
    }
    void TearDown() override
    {
        win::setVersionInfo(std::nullopt);
        FoundationTest::TearDown();
    }
};

// A mail profile on disk with the client's object model attached to it.
class ErrorMailTest : public ErrorReportTest {
protected:
    // Asks the base fixture for a mail profile, so the client's default Drafts folder exists and
    // its item count can be compared.
    ErrorMailTest() : ErrorReportTest({.profile = true}) {}
    void SetUp() override
    {
        ErrorReportTest::SetUp();
        LoadLanguages(1);
        // This action text becomes the body's second line in the Yes test, under "This error has
        // occured: :".
        subSetAction(QStringLiteral("Saving the ticket"));
    }
    // Drafts of the default MAPI namespace. Tests read its Count before and after a report to see
    // whether a mail was kept.
    outlook::ItemsPtr drafts() { return app()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderDrafts)->Items(); }
};

}  // namespace

TEST_F(ErrorReportTest, ReportHasFourteenLinesAndIsShownOnce)
{
    LoadLanguages(1);
    subSetAction(QStringLiteral("Opening the ticket"));
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    // The arguments are the message, the error number, the line and the routine. They come back in
    // the box as "Object variable not set", "#91", "Error on line: 12" and "Sub routine :
    // cForm.subCloseTicket ".
    EXPECT_TRUE(endsProcess([] { subHandleError(QStringLiteral("Object variable not set"), 91, 12,
                                                QStringLiteral("cForm.subCloseTicket")); }));
    ASSERT_EQ(answers.shown().size(), 1u);
    const ui::MsgBoxRecord& box = answers.shown()[0];
    EXPECT_EQ(box.title, QStringLiteral("Quillon 9 for Outlook"));
    EXPECT_EQ(box.buttons(), ui::vbYesNo);
    // An icon of 0 means the Yes/No box carries no icon style.
    EXPECT_EQ(box.icon(), 0);
    const QStringList expected = {
        QStringLiteral("There has been an error in this application. Quillon 9 for Outlook (Windows NT 5.1)"),
        kDashes,
        QString(),
        QStringLiteral("This error has occured: :"),
        QStringLiteral("Opening the ticket"),
        QString(),
        QStringLiteral("The system error message was: :"),
        QStringLiteral("Object variable not set"),
        QStringLiteral("#91"),
        QString(),
        QStringLiteral("Sub routine : cForm.subCloseTicket "),
        QStringLiteral("Error on line: 12"),
        QString(),
        QStringLiteral("Would you like to send an e-mail with an error report??"),
    };
    // Sections are joined with CRLF, and empty strings mark the blank lines between them. The
    // loaded phrases are matched character for character, including their colons and question
    // marks.
    EXPECT_EQ(box.text.split(QStringLiteral("\r\n")), expected);
    // The first report sets the once-per-process flag that the second call below relies on.
    EXPECT_TRUE(errorShown());

    // A second error in the same process ends it without a box.
    answers.clear();
    // With the flag set, a later error ends the process without showing anything.
    EXPECT_TRUE(endsProcess([] { subHandleError(QStringLiteral("Overflow"), 6, 0, QStringLiteral("Main")); }));
    EXPECT_TRUE(answers.shown().empty());
}

TEST_F(ErrorReportTest, ReportBeforeThePhrasesAreLoadedAndInItalian)
{
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    // No languages are loaded, so each phrase is empty and only the text the report adds itself
    // remains. The header becomes " " plus the title, the routine line becomes " : Main ", and the
    // question line becomes a lone "?".
    EXPECT_TRUE(endsProcess([] { subHandleError(QStringLiteral("Type mismatch"), 13, 0, QStringLiteral("Main")); }));
    ASSERT_EQ(answers.shown().size(), 1u);
    QStringList lines = answers.shown()[0].text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0], QStringLiteral(" Quillon 9 for Outlook (Windows NT 5.1)"));
    EXPECT_EQ(lines[3], QStringLiteral(" :"));
    EXPECT_EQ(lines[10], QStringLiteral(" : Main "));
    EXPECT_EQ(lines[11], QStringLiteral(": 0"));
    EXPECT_EQ(lines[13], QStringLiteral("?"));

    // Clears the shown flag so a second report can appear in the same test.
    resetErrorHandlingForTests();
    LoadLanguages(4);
    answers.clear();
    answers.then(ui::vbNo);
    EXPECT_TRUE(endsProcess([] { subHandleError(QStringLiteral("Type mismatch"), 13, 0, QStringLiteral("Main")); }));
    ASSERT_EQ(answers.shown().size(), 1u);
    lines = answers.shown()[0].text.split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines[13].endsWith(QStringLiteral("errore?")));
    EXPECT_FALSE(lines[13].endsWith(QStringLiteral("??")));
}

TEST_F(ErrorReportTest, WindowsVersionNames)
{
    struct Case {
        uint32_t platformId, major, minor;
        QString name;
    };
    // Platform 2 gives "Windows NT major.minor" for any version. Platform 1 with major 4 is chosen
    // by minor (0, 10 and 90 are named, while 3 gives nothing). Platforms 0 and 3 give an empty
    // name.
    const Case cases[] = {
        {2, 5, 1, QStringLiteral("Windows NT 5.1")}, {2, 6, 0, QStringLiteral("Windows NT 6.0")},
        {1, 4, 0, QStringLiteral("Windows 95")},     {1, 4, 10, QStringLiteral("Windows 98")},
        {1, 4, 90, QStringLiteral("Windows Me")},    {1, 4, 3, QString()},
        {0, 6, 1, QString()},                        {3, 1, 0, QString()},
    };
    for (const Case& c : cases) {
        win::OsVersionInfo info;
        info.platformId = c.platformId;
        info.majorVersion = c.major;
        info.minorVersion = c.minor;
        win::setVersionInfo(info);
        EXPECT_EQ(fncGetOSName(), c.name) << c.platformId << " " << c.minor;
    }
    // A default-constructed version info has no name, so the header's parentheses stay empty, as
    // checked below.
    win::setVersionInfo(win::OsVersionInfo{});
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    EXPECT_TRUE(endsProcess([] { subHandleError(QStringLiteral("x"), 5, 0, QStringLiteral("Main")); }));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_TRUE(answers.shown()[0].text.startsWith(QStringLiteral(" Quillon 9 for Outlook ()\r\n")));
}

TEST_F(ErrorReportTest, AddinReportReturnsToTheCaller)
{
    // The add-in kind uses its own title, and its header has no Windows part.
    setErrorReportKind(ErrorReportKind::Addin);
    setWindowTitle(kTitleAddin);
    LoadLanguages(1);
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    // The add-in report returns to its caller instead of ending the process.
    EXPECT_FALSE(endsProcess([] { subHandleError(QStringLiteral("x"), 5, 3, QStringLiteral("Connect.OnConnection")); }));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_TRUE(answers.shown()[0].text.startsWith(
        QStringLiteral("There has been an error in this application. Quillon for Outlook\r\n")));
    // A second add-in error shows no box either: the count stays at 1, so the once-per-process
    // rule holds here too.
    EXPECT_FALSE(endsProcess([] { subHandleError(QStringLiteral("y"), 5, 3, QStringLiteral("Connect.OnConnection")); }));
    EXPECT_EQ(answers.shown().size(), 1u);
}

// The work others would take over ends before the box is shown (a process
// killed while its box waits leaves none); the add-in ends nothing.
TEST_F(ErrorReportTest, TheReportEndsTheProcesssOpenWorkBeforeItsBox)
{
    LoadLanguages(1);
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    std::vector<size_t> endedAfterBoxes;
    // The hook records how many boxes were shown when it ran. The result {0} proves the open work
    // ends before the box.
    setBeforeErrorEnd([&] {
        endedAfterBoxes.push_back(answers.shown().size());
        // The hook's own error is absorbed: the box still appears and the process still ends.
        vb::raiseError(vb::err::ObjectNotSet);  // a failure of its own stops nothing
    });
    EXPECT_TRUE(endsProcess([] { subHandleError(QStringLiteral("x"), 5, 3, QStringLiteral("fncCreateSingleTicket")); }));
    EXPECT_EQ(endedAfterBoxes, std::vector<size_t>{0});
    EXPECT_EQ(answers.shown().size(), 1u);

    // The vector keeps its entry from above. Its size staying at 1 proves the add-in never calls
    // the hook.
    resetErrorHandlingForTests();
    setErrorReportKind(ErrorReportKind::Addin);
    setBeforeErrorEnd([&] { endedAfterBoxes.push_back(answers.shown().size()); });
    answers.then(ui::vbNo);
    EXPECT_FALSE(endsProcess([] { subHandleError(QStringLiteral("x"), 5, 3, QStringLiteral("Connect.OnConnection")); }));
    EXPECT_EQ(endedAfterBoxes.size(), 1u);
}

// What the team would take over from a stopped process is given up before
// the box waits for an answer (after the work that ends first; a failure of
// its own stops nothing); a report that fails after its box takes the
// process's part again; the add-in gives up nothing.
TEST_F(ErrorMailTest, TheReportGivesUpTheTeamsWorkBeforeItsBox)
{
    // Each step is recorded as its name plus the boxes shown at that moment. A Yes whose
    // client-version read fails cannot make the mail. The process then takes its part back with
    // the box already shown and does not end.
    const struct {
        ErrorReportKind kind;
        int answer;
        bool versionFails;
        bool ends;
        QStringList steps;  // each with the number of boxes shown before it
    } cases[] = {
        {ErrorReportKind::Program, ui::vbNo, false, true, {QStringLiteral("end 0"), QStringLiteral("give up 0")}},
        {ErrorReportKind::Program, ui::vbYes, true, false,
         {QStringLiteral("end 0"), QStringLiteral("give up 0"), QStringLiteral("take up 1")}},
        {ErrorReportKind::Addin, ui::vbNo, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps.join(QLatin1Char(',')).toStdString());
        // Each case needs a fresh shown flag, or only the first would get a box.
        resetErrorHandlingForTests();
        setErrorReportKind(c.kind);
        // Attaches the fixture's client, so the Yes case reaches the version read without having
        // to find a running client.
        objOutlook = app();
        LoadLanguages(1);
        ui::ScriptedAnswers answers;
        answers.then(c.answer);
        QStringList steps;
        auto step = [&](const char* name) { steps << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(answers.shown().size()); };
        setBeforeErrorEnd([&] { step("end"); });
        setGiveUpStep(
            [&] {
                step("give up");
                // A failing give-up step must not stop the box or the later steps.
                vb::raiseError(vb::err::ObjectNotSet);
            },
            [&] { step("take up"); });
        // Only the second case fails, and only at the version read.
        outlook::setFaultHook([&c](outlook::FaultPoint point) {
            if (c.versionFails && point == outlook::FaultPoint::Version)
                vb::raiseError(-2147467259, QStringLiteral("The operation failed."));
        });
        EXPECT_EQ(endsProcess([] { subHandleError(QStringLiteral("x"), 5, 3, QStringLiteral("ouiItems.ItemAdd")); }), c.ends);
        outlook::setFaultHook({});
        EXPECT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(steps, c.steps);
    }
}

TEST_F(ErrorMailTest, YesPreparesTheErrorMailInDraftsAndEnds)
{
    objOutlook = app();
    const int32_t draftsBefore = drafts()->Count();
    ui::ScriptedAnswers answers;
    answers.then(ui::vbYes);
    EXPECT_TRUE(endsProcess([] { subHandleError(QStringLiteral("Disk full"), 61, 7, QStringLiteral("cTicket.SaveToDB")); }));
    // A single box means the mail was made without a failure message.
    ASSERT_EQ(answers.shown().size(), 1u);  // no failure message
    ASSERT_EQ(drafts()->Count(), draftsBefore + 1);
    const auto mail = std::dynamic_pointer_cast<outlook::MailItem>(drafts()->GetLast());
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->To(), errorReportAddress());
    EXPECT_EQ(mail->Subject(), QStringLiteral("Error in Quillon 9 for Outlook ") + versionText() +
                                   QStringLiteral(" (Windows NT 5.1)"));
    // The body holds the box's middle sections without the header, dashes or question. The
    // client's version line is added at the end, and the body ends with CRLF.
    const QString body = QStringList{QStringLiteral("This error has occured: :"),
                                     QStringLiteral("Saving the ticket"),
                                     QString(),
                                     QStringLiteral("The system error message was: :"),
                                     QStringLiteral("Disk full"),
                                     QStringLiteral("#61"),
                                     QString(),
                                     QStringLiteral("Sub routine : cTicket.SaveToDB "),
                                     QStringLiteral("Error on line: 7"),
                                     QStringLiteral("Outlook Version: ") + app()->Version()}
                             .join(QStringLiteral("\r\n")) +
                         QStringLiteral("\r\n");
    EXPECT_EQ(mail->Body(), body);
    // The same text is kept as the last report, which other code can read back.
    EXPECT_EQ(lastErrorReport(), body);
    // Shown for the user to send, not sent.
    EXPECT_FALSE(mail->Sent());
    // An inspector is open because the mail is displayed for the user, not sent.
    EXPECT_GE(app()->Inspectors()->Count(), 1);
}

TEST_F(ErrorMailTest, YesAttachesToTheClientFirstWhenNotAttached)
{
    // objOutlook is unset here, so Yes must find this registered client and attach to it before it
    // can write to Drafts.
    profile().registerAsRunningClient();
    const int32_t draftsBefore = drafts()->Count();
    ui::ScriptedAnswers answers;
    answers.then(ui::vbYes);
    EXPECT_TRUE(endsProcess([] { subHandleError(QStringLiteral("Overflow"), 6, 0, QStringLiteral("Main")); }));
    EXPECT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(drafts()->Count(), draftsBefore + 1);
    // Unregisters the client so later tests do not find it running.
    com::unregisterRunningObject(QStringLiteral("Outlook.Application"));
}

TEST_F(ErrorMailTest, NoTouchesNoClientAndAnUnreachableClientEndsWithItsMessage)
{
    const int32_t draftsBefore = drafts()->Count();
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    EXPECT_TRUE(endsProcess([] { subHandleError(QStringLiteral("Overflow"), 6, 0, QStringLiteral("Main")); }));
    // No leaves the client variable unset, so the client is never contacted.
    EXPECT_FALSE(objOutlook);
    EXPECT_EQ(drafts()->Count(), draftsBefore);

    resetErrorHandlingForTests();
    // Blocks each of these ProgIDs, so every attempt to reach the client fails.
    for (const char* progId : {"Outlook.Application", "Outlook.Application.12", "Outlook.Application.11",
                               "Outlook.Application.10", "Outlook.Application.9"})
        com::blockProgId(QString::fromLatin1(progId));
    answers.clear();
    // The second answer dismisses the message asking the user to start the client.
    answers.then(ui::vbYes).then(ui::vbOK);
    EXPECT_TRUE(endsProcess([] { subHandleError(QStringLiteral("Overflow"), 6, 0, QStringLiteral("Main")); }));
    ASSERT_EQ(answers.shown().size(), 2u);
    EXPECT_EQ(answers.shown()[1].text, QStringLiteral("Please start Outlook manually before you execute this application!"));
    EXPECT_EQ(drafts()->Count(), draftsBefore);
}

// A failing step of the mail is told once and the process still ends; a
// failing step of the report itself (the client's version) returns to the
// caller's handler with nothing ended and nothing more shown.
TEST_F(ErrorMailTest, FailedMailStepsAreToldAndAFailedReportReturns)
{
    const struct {
        outlook::FaultPoint point;
        bool ends;
        bool told;
    } cases[] = {
        {outlook::FaultPoint::CreateItem, true, true},
        {outlook::FaultPoint::Save, true, true},
        {outlook::FaultPoint::Version, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.point));
        resetErrorHandlingForTests();
        setWindowTitle(kTitleSettings);
        objOutlook = app();
        // The fault point is copied so the hook captures a plain value.
        const outlook::FaultPoint failing = c.point;
        outlook::setFaultHook([failing](outlook::FaultPoint point) {
            if (point == failing)
                vb::raiseError(-2147467259, QStringLiteral("The operation failed."));
        });
        const int32_t draftsBefore = drafts()->Count();
        ui::ScriptedAnswers answers;
        answers.then(ui::vbYes).then(ui::vbOK);
        EXPECT_EQ(endsProcess([] { subHandleError(QStringLiteral("Overflow"), 6, 0, QStringLiteral("Main")); }), c.ends);
        outlook::setFaultHook({});
        // A failed mail step adds a second, critical OK-only box under the current window title. A
        // failed version read adds none.
        ASSERT_EQ(answers.shown().size(), c.told ? 2u : 1u);
        if (c.told) {
            EXPECT_EQ(answers.shown()[1].text, QStringLiteral("Failed to send error email using MS Outlook!"));
            EXPECT_EQ(answers.shown()[1].style, ui::vbCritical | ui::vbOKOnly);
            EXPECT_EQ(answers.shown()[1].title, kTitleSettings);
        }
        // Even when Save fails after CreateItem has succeeded, Drafts keeps no extra item.
        EXPECT_EQ(drafts()->Count(), draftsBefore);  // nothing half-made is kept
        EXPECT_TRUE(errorShown());  // not shown again in this process
    }
}

// ---- Shutdown ---------------------------------------------------------------------------

namespace {

// The log the form hooks write to. The shutdown test points it at its local vector and clears it
// at the end.
std::vector<QString>* g_events = nullptr;

// Cancels its own unload while refuse is true, logging every time it is asked.
class frmRefusing : public ui::Form {
public:
    frmRefusing() : ui::Form(QStringLiteral("frmRefusing")) {}
    bool refuse = true;

protected:
    void Form_QueryUnload(int& cancel, int) override
    {
        g_events->push_back(QStringLiteral("ask frmRefusing"));
        cancel = refuse ? 1 : 0;
    }
};

// Logs only its Unload, because it does not override QueryUnload.
class frmPlain : public ui::Form {
public:
    frmPlain() : ui::Form(QStringLiteral("frmPlain")) {}

protected:
    void Form_Unload(int&) override { g_events->push_back(QStringLiteral("unload frmPlain")); }
};

}  // namespace

TEST_F(FoundationTest, ShutdownReleasesInOrderEvenWhenAWindowRefusesToClose)
{
    std::vector<QString> events;
    g_events = &events;
    auto refusing = ui::newForm<frmRefusing>();
    auto plain = ui::newForm<frmPlain>();
    refusing->Load();
    plain->Load();
    // The steps are registered in a different order from the expected run order, so the order
    // checked comes from subEnd.
    for (auto [step, name] : {std::pair{ShutdownStep::ReleaseMonitors, "monitors"},
                              std::pair{ShutdownStep::ReleaseInspectors, "inspectors"},
                              std::pair{ShutdownStep::ReleaseRootExplorer, "explorer"},
                              std::pair{ShutdownStep::CloseConnection, "connection"},
                              std::pair{ShutdownStep::ReleaseSettings, "settings"}})
        setShutdownStep(step, [&events, name] {
            events.push_back(QString::fromLatin1(name));
            if (QString::fromLatin1(name) == QStringLiteral("connection"))
                vb::raiseError(vb::err::ObjectNotSet);  // a failing step is skipped
        });
    EXPECT_TRUE(endsProcess([] { subEnd(); }));
    // frmPlain, loaded last, is unloaded first, and the refusing form is asked first. Then the
    // release steps run. The failing connection step does not stop settings, explorer or monitors.
    // The refusing form is asked once more at the end.
    const std::vector<QString> expected = {"unload frmPlain", "ask frmRefusing", "inspectors", "connection",
                                           "settings",        "explorer",        "monitors",   "ask frmRefusing"};
    EXPECT_EQ(events, expected);
    // A form that keeps refusing stays loaded after subEnd.
    EXPECT_TRUE(refusing->isLoaded());
    // The form is allowed to close so it does not outlive the test and its log.
    refusing->refuse = false;
    refusing->Unload();
    g_events = nullptr;
}

TEST_F(FoundationTest, ProcessEndRunsTheProgramsOwnClosingRoutine)
{
    int closed = 0;
    setProcessEndRoutine([&closed] { ++closed; });
    EXPECT_TRUE(endsProcess([] { subEnd(); }));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(endsProcess([] { subQuit(); }));
    // The counter stays at 1, so subQuit did not run the process-end routine that subEnd ran.
    EXPECT_EQ(closed, 1);  // subQuit is the shutdown routine alone
}
