// The explorer watch: the command bar and its clicks, the filing of sent
// ticket mail, and the end of the process with the client or the explorer.
#include "ProcessTest.h"

#include "platform/ado/Recordset.h"
#include "platform/office/CommandBars.h"
#include "lists/modOnline.h"
#include "platform/web/Web.h"
#include "platform/win/Launcher.h"
#include "tests/support/OdbcConfig.h"
#include "tests/support/TestSupport.h"

using namespace processtest;

// Fixture with a database, the global client, namespace and helpdesk pointers set, settings loaded
// and the helpdesk explorer shown; no watch is installed until a test calls watch().
class CommandBarTest : public ProcessTest {
protected:
    // Sets the global objects the process code reads before loading settings, so each test starts
    // like a freshly started process.
    void SetUp() override
    {
        ProcessTest::SetUp();
        makeDatabase();
        foundation::objOutlook = app();
        foundation::objNameSpace = ns();
        foundation::objHelpDeskFolder = helpdesk();
        // The path ends in a backslash so that file names appended to it form a full path, as the
        // expected message program().path() + "\\Brannock.cub" shows.
        storage::appPath() = program().path() + QLatin1Char('\\');
        storage::objSettings = std::make_shared<storage::cSettings>();
        storage::objSettings->GetSettings(false);
        explorer = showHelpdesk();
    }
    // The watchers as the start installs them.
    void watch() { process::subSetupOutlookMonitor(explorer); }
    // Looks the bar up by its title on every call; after removal the lookup raises instead of
    // returning a stale bar.
    office::CommandBarPtr bar() { return office::CommandBars(explorer)->Item(foundation::kTitleHelpdesk); }
    // The buttons added to the explorer (none once its window has closed).
    int customButtons()
    {
        int n = 0;
        // Listing the bars of a closed explorer raises; the error is swallowed so the count is 0
        // in that case.
        vb::ignoreErrors([&] {
            for (const auto& b : office::CommandBars(explorer)->all())
                for (const auto& c : b->Controls()->all())
                    n += c->BuiltIn() ? 0 : 1;
        });
        // The swallowed error is cleared so a later check for ignored errors does not see it.
        vb::clearLastIgnoredError();
        return n;
    }

    // Replaced by tests that show the helpdesk again.
    outlook::ExplorerPtr explorer;
};

TEST_F(CommandBarTest, TheBarHoldsItsButtonsInOrder)
{
    // A non-blank web form path adds the fifth button.
    storage::objSettings->OtherSettings->SetValue(QStringLiteral("PathToOnlineHelpDesk"),
                                                  QStringLiteral("http://forms.example/"));
    watch();
    ASSERT_TRUE(bar());
    EXPECT_EQ(bar()->Position(), office::msoBarRight);
    EXPECT_TRUE(bar()->Visible());
    struct Button {
        QString caption;
        QString tooltip;
        int faceId;
        bool beginGroup;
    };
    // One row per button in bar order: caption, tooltip, face and whether a group line comes
    // before it. The statistics button has no caption, only a tooltip.
    const Button expected[] = {
        {foundation::LNGSETTINGS, foundation::LNGSETTINGSTT, 488, false},
        {QString(), foundation::LNGSTATISTICS, 419, false},
        {foundation::LNGSEARCHCLOSEDTICKETS, foundation::LNGSEARCHCLOSEDTICKETS, 3981, false},
        {foundation::LNGCOPY, foundation::LNGCOPY, 19, true},
        {foundation::LNGRETRIEVEONLINETICKETS, foundation::LNGRETRIEVEONLINETICKETSTT, 2126, true},
    };
    const auto controls = bar()->Controls();
    ASSERT_EQ(controls->Count(), 5);
    // Controls are indexed from 1, hence i + 1.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto c = controls->Item(i + 1);
        EXPECT_EQ(c->Type(), office::msoControlButton);
        EXPECT_EQ(c->Width(), 25);
        EXPECT_EQ(c->Style(), office::msoButtonIcon);
        EXPECT_EQ(c->Caption(), expected[i].caption);
        EXPECT_EQ(c->TooltipText(), expected[i].tooltip);
        EXPECT_EQ(c->FaceId(), expected[i].faceId);
        EXPECT_EQ(c->BeginGroup(), expected[i].beginGroup);
    }
    // The bar's removal also takes bars named like it.
    process::objRootExplorer->subRemoveButtons();
    // The lookup is expected to fail once the bar is removed; the failure is then cleared.
    EXPECT_FALSE(vb::ignoreErrors([&] { bar(); }));
    vb::clearLastIgnoredError();
}

// Only blanks count as no web form: a tab or a line break is a value.
TEST_F(CommandBarTest, TheWebFormButtonNeedsMoreThanBlanks)
{
    watch();
    // Each path is stored and the buttons rebuilt. Empty and all-space paths give 4 buttons; a
    // tab, a line break or a padded address give 5.
    for (const auto& [path, buttons] : {std::pair{"", 4}, std::pair{"   ", 4}, std::pair{"\t", 5}, std::pair{"\r\n", 5},
                                        std::pair{" http://forms.example/ ", 5}}) {
        storage::objSettings->OtherSettings->SetValue(QStringLiteral("PathToOnlineHelpDesk"), QString::fromLatin1(path));
        // Removing before adding makes the count depend only on the current setting.
        process::objRootExplorer->subRemoveButtons();
        process::objRootExplorer->subAddButtons();
        EXPECT_EQ(bar()->Controls()->Count(), buttons) << '"' << path << '"';
    }
}

TEST_F(CommandBarTest, SettingsStartsTheSettingsProgramRemovesTheBarAndEnds)
{
    // An executable file by the settings program's name is created in the program folder; the
    // click's start is then recorded with its path.
    testsupport::writeFile(program().file(QStringLiteral("QuillonSettings")), "#!/bin/sh\n");
    QFile::setPermissions(program().file(QStringLiteral("QuillonSettings")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    watch();
    // Each start made while the starter lives shows up in its entries.
    win::RecordingStarter starter;
    // The click ends the process by throwing EndCalled after starting the settings program and
    // removing the bar.
    EXPECT_THROW(office::click(process::objRootExplorer->cmdSettings()), vb::EndCalled);
    ASSERT_EQ(starter.entries().size(), 1u);
    EXPECT_TRUE(starter.entries()[0].target.endsWith(QStringLiteral("QuillonSettings")));
    EXPECT_EQ(customButtons(), 0);
    // Ending also clears the root explorer object.
    EXPECT_FALSE(process::objRootExplorer);
}

TEST_F(CommandBarTest, StatisticsAsksBeforeRebuildingAndToldWhenTheCubeStays)
{
    watch();
    // With an existing cube, the click asks before rebuilding it.
    const QString cube = program().file(QStringLiteral("Brannock.cub"));
    testsupport::writeFile(cube, "cube");
    {
        ui::ScriptedAnswers answers;
        // No keeps the cube, and nothing is started.
        answers.then(ui::vbNo);
        win::RecordingStarter starter;
        office::click(process::objRootExplorer->cmdStatistics());
        ASSERT_EQ(answers.shown().size(), 1u);
        // The question opens with the updated-at text and ends with the update-now text, each part
        // separated by CRLF.
        EXPECT_TRUE(answers.shown()[0].text.startsWith(foundation::LNGSTATISTICSUPDATEDAT + QStringLiteral("\r\n")));
        EXPECT_TRUE(answers.shown()[0].text.endsWith(QStringLiteral("\r\n") + foundation::LNGUPDATENOW));
        EXPECT_TRUE(QFile::exists(cube));
        EXPECT_TRUE(starter.entries().empty());
    }
    {
        // Locking the cube makes its deletion fail after Yes; OK answers the error box that
        // follows.
        scripting::faults::lockFile(cube);
        ui::ScriptedAnswers answers;
        answers.then(ui::vbYes).then(ui::vbOK);
        win::RecordingStarter starter;
        // The failed delete is reported and the click returns normally, without ending the process
        // or starting the viewer.
        EXPECT_FALSE(testsupport::endsProcess([] { office::click(process::objRootExplorer->cmdStatistics()); }));
        scripting::faults::clear();
        EXPECT_EQ(testsupport::readFile(cube), QStringLiteral("cube"));
        ASSERT_EQ(answers.shown().size(), 2u);
        EXPECT_EQ(answers.shown()[1].text, QStringLiteral("Unable to delete file \r\n") + program().path() +
                                               QStringLiteral("\\Brannock.cub\r\n") + foundation::LNGCHECKPERM);
        EXPECT_TRUE(starter.entries().empty());
    }
}

TEST_F(CommandBarTest, CopyMakesANewTicketOfTheOneSelected)
{
    watch();
    // A numbered ticket with its row.
    const auto original = addTicket(QString(), QStringLiteral("Printer jam"));
    // Saving a row gives the ticket its database number, which is written back to the item so the
    // item counts as a numbered ticket.
    auto row = std::make_shared<storage::cTicket>();
    row->ReadFromOutlook(vb::objectAs<outlook::PostItem>(original));
    ASSERT_TRUE(row->SaveToDB(false));
    const QString number = row->TicketID;
    original->UserProperties()->Find(QStringLiteral("Ticket ID"))->SetValue(number);
    original->Save();
    // Counts the rows of tblTickets afresh on each call.
    auto rows = [] {
        return storage::fncReturnRecordset(QStringLiteral("tblTickets"), true, true, false)->RecordCount();
    };
    ASSERT_EQ(rows(), 1);

    // Two selected: nothing.
    outlook::user::select(explorer, {original, addPost(QStringLiteral("Other"))});
    // With two items selected, the copy does nothing: no new item and no new row.
    office::click(process::objRootExplorer->cmdCopy());
    EXPECT_EQ(helpdesk()->Items()->Count(), 2);
    EXPECT_EQ(rows(), 1);

    outlook::user::select(explorer, {original});
    office::click(process::objRootExplorer->cmdCopy());
    // With one item selected, the copy opens in a new inspector.
    ASSERT_EQ(app()->Inspectors()->Count(), 1);
    const auto copy = app()->Inspectors()->Item(1)->CurrentItem();
    EXPECT_EQ(copy->Subject(), QStringLiteral("Printer jam"));
    // The copy has a row and a number of its own; the original keeps its.
    const QString copyNumber = copy->UserProperties()->Find(QStringLiteral("Ticket ID"))->Value().toString();
    EXPECT_FALSE(copyNumber.isEmpty());
    EXPECT_NE(copyNumber, number);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(original->UserProperties()->Find(QStringLiteral("Ticket ID"))->Value().toString(), number);
}

TEST_F(CommandBarTest, SentTicketMailIsFiledIntoItsTicketsSentFolder)
{
    // With EmailSubFolders at 1, the watch creates the sent watch folder and files mail dropped
    // into it.
    storage::objSettings->OtherSettings->SetValue(QStringLiteral("EmailSubFolders"), QStringLiteral("1"));
    watch();
    const auto watchFolder = ns()->GetDefaultFolder(outlook::olFolderSentMail)->Folders()->Item(
        process::kSentWatchFolderName);
    ASSERT_TRUE(watchFolder);
    // Sending is simulated by saving a draft and moving it into the watched folder, where the
    // watcher picks it up.
    auto sent = [&](const QString& subject) {
        auto mail = ns()->GetDefaultFolder(outlook::olFolderDrafts)->Items()->Add(QStringLiteral("IPM.Note"));
        mail->SetSubject(subject);
        mail->Save();
        mail->Move(watchFolder);
    };
    // Only a subject carrying a ticket number in braces is filed; the other mail stays.
    sent(QStringLiteral("Ticket: Printer {123}"));
    sent(QStringLiteral("Lunch on Friday"));
    // The mail lands in helpdesk/123/Sent, which did not exist before the filing.
    const auto ticketSent = helpdesk()->Folders()->Item(QStringLiteral("123"))->Folders()->Item(QStringLiteral("Sent"));
    ASSERT_EQ(ticketSent->Items()->Count(), 1);
    EXPECT_EQ(ticketSent->Items()->Item(1)->Subject(), QStringLiteral("Ticket: Printer {123}"));
    // A ticket's subject with braces of its own: the pair naming the ticket.
    addTicket(QStringLiteral("124"));
    // The folder count of 2 below (123 and 124) shows that no folder was made for the first brace
    // pair.
    sent(QStringLiteral("Ticket: Outlook error {0x800CCC0E} {124}"));
    const auto errorSent = helpdesk()->Folders()->Item(QStringLiteral("124"))->Folders()->Item(QStringLiteral("Sent"));
    ASSERT_EQ(errorSent->Items()->Count(), 1);
    EXPECT_EQ(helpdesk()->Folders()->Count(), 2);
    // Only the mail without a ticket number is left in the watched folder.
    ASSERT_EQ(watchFolder->Items()->Count(), 1);
    EXPECT_EQ(watchFolder->Items()->Item(1)->Subject(), QStringLiteral("Lunch on Friday"));
}

TEST_F(CommandBarTest, TheProcessEndsWithTheClientTheExplorerOrAnyFolderSwitch)
{
    enum class Event { Quit, Close, SwitchIntoReceived };
    for (Event event : {Event::Quit, Event::Close, Event::SwitchIntoReceived}) {
        SCOPED_TRACE(static_cast<int>(event));
        // Each round shows the helpdesk again and installs the watch afresh, because the previous
        // round ended the process.
        explorer = showHelpdesk();
        watch();
        const auto ticket = addTicket(QStringLiteral("7"), QStringLiteral("Old"));
        const auto window = outlook::user::openItem(app(), ticket);
        // The open ticket window has an unsaved edit; the subject check below shows that ending
        // saves it.
        outlook::user::typeField(window, QStringLiteral("Subject"), QStringLiteral("Typed"));
        // Switching into a ticket's Received folder is one of the events that ends the process.
        const auto received = helpdesk()->Folders()->Add(QStringLiteral("7"))->Folders()->Add(QStringLiteral("Received"));
        bool ended = false;
        try {
            switch (event) {
            case Event::Quit: process::objRootExplorer->ouaMonitorApp_Quit(); break;
            case Event::Close: explorer->Close(); break;
            case Event::SwitchIntoReceived: outlook::user::switchFolder(explorer, received); break;
            }
        } catch (const vb::EndCalled&) {
            ended = true;
        }
        EXPECT_TRUE(ended);
        // After the end there are no custom buttons, frmDummy is not loaded, no inspectors are
        // open, and the typed subject is saved.
        EXPECT_EQ(customButtons(), 0);
        EXPECT_FALSE(ui::findForm(QStringLiteral("frmDummy")));
        EXPECT_EQ(app()->Inspectors()->Count(), 0);
        EXPECT_EQ(helpdesk()->Items()->Item(1)->Subject(), QStringLiteral("Typed"));
        // Ready for the next road.
        vb::ignoreErrors([&] { explorer->Close(); });
        helpdesk()->Items()->Item(1)->Delete();
        helpdesk()->Folders()->Item(QStringLiteral("7"))->Delete();
        // The globals and settings are set again as in SetUp before the next round.
        foundation::objOutlook = app();
        foundation::objNameSpace = ns();
        foundation::objHelpDeskFolder = helpdesk();
        storage::objSettings = std::make_shared<storage::cSettings>();
        storage::objSettings->GetSettings(false);
    }
}

TEST_F(CommandBarTest, SearchClosedShowsTheSearchAndRetrieveRunsTheImportAsked)
{
    storage::objSettings->OtherSettings->SetValue(QStringLiteral("PathToOnlineHelpDesk"),
                                                  QStringLiteral("http://forms.example/"));
    watch();
    office::click(process::objRootExplorer->cmdSearchClosed());
    ui::Form* search = ui::findForm(QStringLiteral("frmSearchClosed"));
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->isLoaded());
    EXPECT_TRUE(search->Visible());
    // Unloaded so that a later findForm does not find it.
    search->Unload();

    // The asked import tells when there is no connection, before any request.
    QStringList requests;
    web::registerComponents();
    // Every web request is recorded and fails with this error code, so only the recorded addresses
    // matter.
    web::setFaultForTests([&requests](const QString& address) {
        requests << address;
        return static_cast<int32_t>(0x80004005);
    });
    web::setConnectedStateForTests(false);
    {
        ui::ScriptedAnswers answers;
        office::click(process::objRootExplorer->cmdRetrieveOnlineTickets());
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, QStringLiteral("No active Internet connection!"));
        EXPECT_TRUE(requests.isEmpty());
    }
    // Connected: the run starts with the server's monitor token.
    web::setConnectedStateForTests(true);
    {
        ui::ScriptedAnswers answers;
        // Once connected, the first request goes to the monitor token page under the configured
        // path.
        office::click(process::objRootExplorer->cmdRetrieveOnlineTickets());
        ASSERT_FALSE(requests.isEmpty());
        EXPECT_EQ(requests[0], QStringLiteral("http://forms.example/checkMonitorToken.xml"));
    }
    // Clears the web hooks, the forced connection state and the import state so that later tests
    // are not affected.
    web::setFaultForTests({});
    web::setConnectedStateForTests(std::nullopt);
    lists::resetOnlineImportForTests();
    // Neither run showed an error report.
    EXPECT_FALSE(foundation::errorShown());
}

TEST_F(CommandBarTest, ABarThatCannotBeBuiltIsReportedAndEndsTheProcess)
{
    // The explorer closed before its bar was made.
    outlook::user::closeWindow(explorer);
    // No answers the error report, which must name subAddButtons; the process then ends.
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    EXPECT_TRUE(testsupport::endsProcess([&] { watch(); }));
    EXPECT_TRUE(foundation::lastErrorReport().contains(QStringLiteral("subAddButtons")));
}

TEST_F(CommandBarTest, StatisticsBuildsAMissingCubeOrRebuildsItOnYesAndStartsTheViewer)
{
    // Configures the data source the statistics build connects to.
    testsupport::OdbcConfig odbc({QStringLiteral("Quillon Access Database")});
    // An executable viewer file in the program folder; its start is recorded.
    testsupport::writeFile(program().file(QStringLiteral("Tessaro")), "#!/bin/sh\n");
    QFile::setPermissions(program().file(QStringLiteral("Tessaro")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        // One closed ticket of a person and a problem type, for the cube to hold.
        storage::subCloseConnection();
        auto db = com::CreateObjectAs<ado::Connection>(QStringLiteral("ADODB.Connection"));
        db->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + accessPath());
        db->Execute(QStringLiteral("INSERT INTO tblPersons (intPersonID, strPersonName, curRate) VALUES (1, 'Jane Doe', 60)"));
        db->Execute(QStringLiteral(
            "INSERT INTO tblTypes (intTicketType, strTypeDescription, strCategory) VALUES (1, 'Printer', 'Hardware')"));
        // One closed ticket (blnClosed -1) for the person and type inserted above, for the cube to
        // hold.
        db->Execute(QStringLiteral(
            "INSERT INTO tblTickets (strTicketSubject, intTicketType, strCustomerName, intPriority, dteClosed, "
            "intAssignedTo, blnClosed, intMinutesWorked, strCustomerCategory, strMonthName, strWeekdayName, "
            "intMinutesOpen) VALUES ('Printer jams', 1, 'Carl', 0, #3/4/2026#, 1, -1, 90, 'Staff', 'March', "
            "'Wednesday', 120)"));
        db->Close();
    }
    watch();
    const QString cube = program().file(QStringLiteral("Brannock.cub"));
    // First with no cube, which is built without a question; then with an old cube, which Yes
    // rebuilds. Both rounds start the viewer once.
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "an old cube, Yes" : "no cube yet");
        if (before)
            testsupport::writeFile(cube, "an old cube");
        ui::ScriptedAnswers answers;
        if (before)
            answers.then(ui::vbYes);
        win::RecordingStarter starter;
        office::click(process::objRootExplorer->cmdStatistics());
        EXPECT_EQ(answers.shown().size(), before ? 1u : 0u);
        ASSERT_TRUE(QFile::exists(cube));
        // The content must differ from the marker text, so the file was written anew.
        EXPECT_NE(testsupport::readFile(cube), QStringLiteral("an old cube"));
        ASSERT_EQ(starter.entries().size(), 1u);
        EXPECT_EQ(starter.entries()[0].kind, win::RecordingStarter::Kind::Start);
        EXPECT_TRUE(starter.entries()[0].target.endsWith(QStringLiteral("Tessaro")));
    }
    EXPECT_FALSE(foundation::errorShown());
}
