// The start of the helpdesk process: Main's roads over a program folder and
// a mail profile, the add-in probe, the class repair and the removal of old
// report files.
#include "ProcessTest.h"

#include "platform/office/CommandBars.h"
#include "platform/win/Launcher.h"
#include "platform/win/WindowMessage.h"
#include "process/modCreateTicket.h"

#include <QDir>

using namespace processtest;

namespace {

// Stores one other setting in the program folder's database.
void storeOtherSetting(const QString& name, const QString& value)
{
    // A fresh settings object reads what the database holds, takes the one value and saves it
    // back; closing the connection and dropping the object afterwards leaves no connection or
    // settings behind, so the next start reads the value as a new process would.
    storage::objSettings = std::make_shared<storage::cSettings>();
    storage::objSettings->GetSettings(false);
    storage::objSettings->OtherSettings->SetValue(name, value);
    storage::objSettings->SaveSettings();
    storage::subCloseConnection();
    storage::objSettings.reset();
}

// Counts the controls on the explorer's command bar titled kTitleHelpdesk; the cases below expect
// four without a web form and five with one.
int barButtons(const outlook::ExplorerPtr& explorer)
{
    return office::CommandBars(explorer)->Item(foundation::kTitleHelpdesk)->Controls()->Count();
}

// Stores the monitored folders in the program folder's database.
void storeMonitoredFolders(const QStringList& paths)
{
    // Same read, change, save and close sequence as storeOtherSetting, with folder paths added in
    // the order given.
    storage::objSettings = std::make_shared<storage::cSettings>();
    storage::objSettings->GetSettings(false);
    for (const QString& path : paths)
        storage::objSettings->EmailFolders->AddUnique(path);
    storage::objSettings->SaveSettings();
    storage::subCloseConnection();
    storage::objSettings.reset();
}

// The watcher's marker posts in the folder.
int markers(const outlook::FolderPtr& folder)
{
    // Items are counted from 1 to Count inclusive; each subject equal to kMarkerSubject adds one
    // through the bool-to-int conversion.
    int count = 0;
    const auto items = folder->Items();
    for (int32_t i = 1; i <= items->Count(); ++i)
        count += items->Item(i)->Subject() == process::kMarkerSubject;
    return count;
}

bool processWindowLoaded()
{
    // True only when a form named frmDummy is found and that form is loaded.
    ui::Form* window = ui::findForm(QStringLiteral("frmDummy"));
    return window && window->isLoaded();
}

bool started(const win::RecordingStarter& starter, const QString& program)
{
    // Matching on the end of the target, case-insensitively, makes the folder part of the started
    // path irrelevant.
    for (const auto& entry : starter.entries())
        if (entry.target.endsWith(program, Qt::CaseInsensitive))
            return true;
    return false;
}

}  // namespace

class StartTest : public ProcessTest {};

TEST_F(StartTest, WithADatabaseTheFirstInstanceWatchesAndStays)
{
    // A blank web form address of three spaces is expected to give the same four buttons as an
    // empty one; only a real address adds the fifth.
    struct Case {
        QString webForm;
        int buttons;
    };
    for (const Case& c : {Case{QString(), 4}, Case{QStringLiteral("   "), 4},
                          Case{QStringLiteral("http://forms.example/helpdesk"), 5}}) {
        SCOPED_TRACE(c.webForm.toStdString());
        // Each case makes its own database and the program-wide objects needed to store the
        // setting, then resets them so Main finds only the program folder and the profile.
        makeDatabase();
        foundation::objOutlook = app();
        foundation::objNameSpace = ns();
        foundation::objHelpDeskFolder = helpdesk();
        storeOtherSetting(QStringLiteral("PathToOnlineHelpDesk"), c.webForm);
        resetProcess();
        // resetProcess unregisters the add-in class, and re-registering it at 92300 keeps the
        // probe from offering its set-up, which is why no box is expected.
        registerClientTools(92300);
        const auto explorer = showHelpdesk();
        ui::ScriptedAnswers answers;

        // False means Main returned without ending the process, so it stays to watch.
        EXPECT_FALSE(runMain());
        EXPECT_EQ(answers.shown().size(), 0u);
        ASSERT_TRUE(process::objRootExplorer);
        EXPECT_EQ(barButtons(explorer), c.buttons);
        EXPECT_TRUE(process::objInspectors);
        EXPECT_TRUE(processWindowLoaded());
        EXPECT_TRUE(win::FindWindow(process::kProcessWindowCaption));
        EXPECT_EQ(foundation::objHelpDeskFolder->EntryID(), helpdesk()->EntryID());

        // The shutdown removes the bar with the watch.
        EXPECT_THROW(foundation::subUnloadAllAndEnd(), vb::EndCalled);
        // No custom button is left on the explorer's bar after the shutdown.
        EXPECT_EQ(office::CommandBars(explorer)->FindControl(office::msoControlButton, office::builtin::Custom),
                  nullptr);
        EXPECT_FALSE(processWindowLoaded());
        EXPECT_FALSE(win::FindWindow(process::kProcessWindowCaption));
        outlook::user::closeWindow(explorer);
        // Removing the database and restoring the add-in class leaves the next case, and TearDown,
        // with the same world SetUp made.
        QFile::remove(program().file(QStringLiteral("Quillon.mdb")));
        resetProcess();
        registerClientTools(92300);
    }
}

TEST_F(StartTest, AFirstRunCreatesTheDatabaseShowsTheFolderAndEnds)
{
    // Each case says whether the example-data box is ticked, whether the explorer is closed while
    // the dialog is open, and whether the example-data program should then be started; ticking it
    // with the explorer closed is expected to start nothing.
    struct Case {
        bool exampleData;
        bool closeExplorer;
        bool startsExampleData;
    };
    for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.exampleData << c.closeExplorer);
        // A first run needs no database, and an owner-executable QuillonExampleData in the program
        // folder gives the starter something to record.
        QFile::remove(program().file(QStringLiteral("Quillon.mdb")));
        testsupport::writeFile(program().file(QStringLiteral("QuillonExampleData")), "#!/bin/sh\n");
        QFile::setPermissions(program().file(QStringLiteral("QuillonExampleData")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        resetProcess();
        registerClientTools(92300);
        const auto explorer = showHelpdesk();
        // The user looks at the inbox while the database is made.
        explorer->SetCurrentFolder(ns()->GetDefaultFolder(outlook::olFolderInbox));
        // Main starts with the helpdesk folder shown again.
        explorer->SetCurrentFolder(helpdesk());
        win::RecordingStarter starter;
        ui::ScriptedAnswers answers;
        ui::ScriptedForms forms;
        forms.then<storage::frmChooseConnection>([&](storage::frmChooseConnection& f) {
            EXPECT_TRUE(f.chkExampleData->Visible());
            f.optNewAccessDatabase->setValue(true);
            if (c.exampleData)
                f.chkExampleData->setValue(ui::vbChecked);
            if (c.closeExplorer)
                outlook::user::closeWindow(explorer);
            else
                explorer->SetCurrentFolder(ns()->GetDefaultFolder(outlook::olFolderInbox));
            f.cmdOK->click();
        });

        EXPECT_FALSE(runMain());
        EXPECT_EQ(forms.shown().size(), 1u);
        EXPECT_TRUE(QFile::exists(program().file(QStringLiteral("Quillon.mdb"))));
        EXPECT_EQ(started(starter, QStringLiteral("QuillonExampleData")), c.startsExampleData);
        // The active explorer's folder can be checked only when the explorer was left open.
        if (!c.closeExplorer) {
            EXPECT_EQ(app()->ActiveExplorer()->CurrentFolder()->EntryID(), helpdesk()->EntryID());
        }
        // Nothing keeps the process alive: no watchers, no window loaded.
        EXPECT_EQ(ui::Forms::Count(), 0);
        EXPECT_FALSE(process::objRootExplorer);
        EXPECT_EQ(answers.unanswered(), 0);
        if (!c.closeExplorer)
            outlook::user::closeWindow(explorer);
    }
}

TEST_F(StartTest, RoadsThatEndTheProcess)
{
    // A first run without the kit: the set-up offer, declined, then the end.
    {
        // Without the kit's classes the kit check fails on a first run; answering No to the set-up
        // offer is expected to end the process before any database is made.
        mapikit::unregisterClasses();
        showHelpdesk();
        ui::ScriptedAnswers answers;
        answers.then(ui::vbNo);
        EXPECT_TRUE(runMain());
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_TRUE(answers.shown()[0].text.startsWith(foundation::LNGHDCLIENTTOOLS));
        EXPECT_FALSE(QFile::exists(program().file(QStringLiteral("Quillon.mdb"))));
        // The kit's classes come back for the blocks that follow.
        mapikit::registerClasses();
        resetProcess();
        registerClientTools(92300);
    }
    // "ticket" in lower case is no language number: the error report of Main.
    {
        // A database exists here, so the only thing that goes wrong is the command line.
        makeDatabase();
        ui::ScriptedAnswers answers;
        answers.then(ui::vbNo);
        EXPECT_TRUE(runMain(QStringLiteral("ticket")));
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_TRUE(answers.shown()[0].text.contains(QStringLiteral(" : Main ")));
        EXPECT_FALSE(process::objRootExplorer);
        resetProcess();
        registerClientTools(92300);
    }
    // Ticket mode on a first run ends after the kit check: no ticket, no question.
    {
        // With no database and an inbox mail selected, ticket mode is expected to end without a
        // box, a ticket post or a new database.
        QFile::remove(program().file(QStringLiteral("Quillon.mdb")));
        const auto mail = ns()->GetDefaultFolder(outlook::olFolderInbox)->Items()->Add(QStringLiteral("IPM.Note"));
        mail->SetSubject(QStringLiteral("Printer"));
        mail->Save();
        const auto explorer = outlook::user::openExplorer(app(), ns()->GetDefaultFolder(outlook::olFolderInbox));
        outlook::user::select(explorer, {mail});
        ui::ScriptedAnswers answers;
        EXPECT_TRUE(runMain(QStringLiteral("Ticket")));
        EXPECT_EQ(answers.shown().size(), 0u);
        EXPECT_EQ(helpdesk()->Items()->Count(), 0);
        EXPECT_FALSE(QFile::exists(program().file(QStringLiteral("Quillon.mdb"))));
    }
}

TEST_F(StartTest, ALanguageNumberStartsInThatLanguage)
{
    makeDatabase();
    // Without the add-in class the probe shows its set-up offer, and that box shows which language
    // is active before the settings are read.
    com::unregisterFactory(process::kClientToolsProgId);
    const QString english = foundation::LNGHDCLIENTTOOLS;
    showHelpdesk();
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);  // the add-in's set-up, asked before the settings are read
    // The surrounding spaces are allowed: " 3 " is taken as language number 3, so the offer's text
    // does not begin with the English phrase.
    EXPECT_FALSE(runMain(QStringLiteral(" 3 ")));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_FALSE(answers.shown()[0].text.startsWith(english));
    EXPECT_TRUE(processWindowLoaded());
    // The settings' language (1) after the start.
    EXPECT_EQ(foundation::LNGHDCLIENTTOOLS, english);
}

TEST_F(StartTest, ASecondInstanceRepairsClassesAndEnds)
{
    makeDatabase();
    // With an earlier instance the start repairs the helpdesk items' classes and then neither
    // watches nor loads its window nor adds a bar button.
    vb::App().prevInstance = true;
    const auto foreign = addPost(QStringLiteral("Made by hand"));
    const auto explorer = showHelpdesk();
    ui::ScriptedAnswers answers;
    EXPECT_FALSE(runMain());
    EXPECT_EQ(answers.shown().size(), 0u);
    EXPECT_FALSE(process::objRootExplorer);
    EXPECT_FALSE(processWindowLoaded());
    EXPECT_EQ(office::CommandBars(explorer)->FindControl(office::msoControlButton, office::builtin::Custom), nullptr);
    EXPECT_EQ(helpdesk()->Items()->Item(1)->MessageClass(), storage::kTicketMessageClass);
}

TEST_F(StartTest, TheAddinProbeOffersTheSetUpForAMissingOrOldAddin)
{
    foundation::objOutlook = app();
    foundation::objNameSpace = ns();
    struct Case {
        bool registered;
        std::optional<int32_t> version;
        bool offer;
    };
    // No registered class, or a class without fileVersion, or a version of 92199 leads to the
    // offer; 92200 and 92300 do not, so 92200 is the lowest version accepted.
    for (const Case& c : {Case{false, {}, true}, Case{true, std::nullopt, true}, Case{true, 92199, true},
                          Case{true, 92200, false}, Case{true, 92300, false}}) {
        SCOPED_TRACE(testing::Message() << c.registered << " " << c.version.value_or(-1));
        // Each case starts from an unregistered class so the previous case's class does not
        // linger.
        com::unregisterFactory(process::kClientToolsProgId);
        if (c.registered)
            registerClientTools(c.version);
        ui::ScriptedAnswers answers;
        answers.then(ui::vbNo);  // declining goes on
        process::subCheckClientTools();
        EXPECT_EQ(answers.shown().size(), c.offer ? 1u : 0u);
    }
}

TEST_F(StartTest, ClassRepairTouchesTheFiftyLastItemsOnly)
{
    foundation::objHelpDeskFolder = helpdesk();
    // Fifty-one posts are made, and the last one has a lower-case class with an extra suffix.
    for (int i = 1; i <= 51; ++i)
        addPost(QStringLiteral("Post %1").arg(i),
                i == 51 ? QStringLiteral("ipm.post.helpdesk.ticket.8") : QStringLiteral("IPM.Post"));
    // With 51 items the last fifty are indexes 51 down to 2, so item 1 keeps IPM.Post while plain
    // posts and the odd-cased class among the fifty all become the ticket class.
    process::subRepairItemClasses();
    const auto items = helpdesk()->Items();
    EXPECT_EQ(items->Item(1)->MessageClass(), QStringLiteral("IPM.Post"));
    for (int i = 2; i <= 51; ++i)
        EXPECT_EQ(items->Item(i)->MessageClass(), storage::kTicketMessageClass) << i;
}

TEST_F(StartTest, OldReportFilesAreRemovedAndALockedOneIsReported)
{
    const QString folder2K = program().path() + QStringLiteral("/Reports2K/Brannock");
    const QString folderXP = program().path() + QStringLiteral("/ReportsXP/Brannock");
    QDir().mkpath(folder2K);
    QDir().mkpath(folderXP);
    // Two old file names, one in each reports folder, are expected to be removed, while a file of
    // the user's own and the folder holding it stay.
    const QString old2K = folder2K + QStringLiteral(u"/Anv\u201Endarkategori Taxa.txt");
    const QString oldXP = folderXP + QStringLiteral(u"/Datum AVG Timmar \u201Dppen.txt");
    const QString own = folderXP + QStringLiteral("/My report.txt");
    for (const QString& file : {old2K, oldXP, own})
        testsupport::writeFile(file, "report");
    // The file-system objects are set up before the removal uses them.
    foundation::subSetupFS();
    process::subRemoveOldReportFiles();
    EXPECT_FALSE(QFile::exists(old2K));
    EXPECT_FALSE(QFile::exists(oldXP));
    EXPECT_TRUE(QFile::exists(own));
    EXPECT_TRUE(QDir(folderXP).exists());

    // One old file comes back locked; its removal fails, the error report is answered No, and that
    // answer ends the process.
    testsupport::writeFile(oldXP, "report");
    scripting::faults::lockFile(oldXP);
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    EXPECT_THROW(process::subRemoveOldReportFiles(), vb::EndCalled);
    // The lock is cleared before the ASSERT, so a failing assertion cannot leave the file locked
    // for later tests.
    scripting::faults::clear();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_TRUE(answers.shown()[0].text.contains(QStringLiteral(" : subRemoveOldReportFiles ")));
}

// An older database may name the helpdesk folder, or a folder inside it,
// among the monitored folders: the start watches the others and says once
// which it leaves, and the minute's look at the watchers leaves them too (no
// watcher, no marker post among the tickets).
TEST_F(StartTest, AStoredHelpdeskFolderIsWatchedNeitherAtTheStartNorEveryMinute)
{
    const QString inside = testsupport::kHelpdeskFolderPath + QStringLiteral("\\Inside");
    const QString support = QStringLiteral("\\\\Public Folders\\All Public Folders\\Support");
    // Both folders exist in the profile before their paths are stored.
    const auto insideFolder = folder(inside);
    const auto supportFolder = folder(support);
    makeDatabase();
    foundation::objOutlook = app();
    foundation::objNameSpace = ns();
    foundation::objHelpDeskFolder = helpdesk();
    // Stored in this order: the helpdesk folder itself, a folder inside it, and Support, which is
    // the only one outside it.
    storeMonitoredFolders({testsupport::kHelpdeskFolderPath, inside, support});
    resetProcess();
    registerClientTools(92300);
    showHelpdesk();
    ui::ScriptedAnswers answers;

    EXPECT_FALSE(runMain());
    ASSERT_EQ(answers.shown().size(), 1u);
    // One box is shown: the phrase, then each left folder on its own CRLF-separated line in the
    // stored order.
    EXPECT_EQ(answers.shown()[0].text, foundation::LNGHELPDESKFOLDERNOTMONITORED + QStringLiteral("\r\n") +
                                           testsupport::kHelpdeskFolderPath + QStringLiteral("\r\n") + inside);
    // After the start and after the timer tick alike, one monitor is kept, with one marker post in
    // Support and none in the helpdesk folder or the folder inside it.
    const auto watched = [&] {
        EXPECT_EQ(process::colMonitors->Count(), 1);
        EXPECT_EQ(markers(supportFolder), 1);
        EXPECT_EQ(markers(helpdesk()), 0);
        EXPECT_EQ(markers(insideFolder), 0);
    };
    watched();

    ASSERT_TRUE(processWindowLoaded());
    // One tick of the process window's timer runs the minute's check; the box count staying at one
    // shows the check leaves the helpdesk folders silently.
    EXPECT_TRUE(ui::form<process::frmDummy>().timerCheckOnlineTickets()->tick());
    watched();
    EXPECT_EQ(answers.shown().size(), 1u);
}
