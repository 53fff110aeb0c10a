// The settings window: the catalogue and advanced mode, the captions in
// every language, every end of the program (the helpdesk process started
// exactly once, never after the folder-check exit), the switches the
// example-data program turns off, the stored language, help and web link.
#include "SettingsTest.h"

#include "platform/ado/Provider.h"
#include "platform/scripting/Dictionary.h"
#include "settings/TemplatePage.h"
#include "tests/support/TextsFit.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include "platform/web/Web.h"
#include "tests/platform/web/server/WebFormServer.h"

using namespace settingstest;
using settings::frmSettings;

namespace {

QStringList allCaptions()
{
    using namespace foundation;
    return {LNGPROBLEM, LNGASSIGNTO, LNGCALLER,         LNGMAILFOLDERS, LNGSENDEMAILCALLER, LNGSENDEMAILRESPONSIBLE,
            LNGNEW,     LNGPRINT,    LNGCALLERCATEGORY, LNGSTATUS,      LNGOTHERSETTINGS};
}

QString pageClass(const frmSettings& f)
{
    return f.objPrevControl ? QString::fromLatin1(f.objPrevControl->metaObject()->className()) : QString();
}

}  // namespace

class SettingsWindowTest : public SettingsTest {};

TEST_F(SettingsWindowTest, AdvancedModeListsAllElevenTabsAndShowsTheFirstPageAfterSavingTheOneShown)
{
    using namespace foundation;
    auto& f = openSettings();
    EXPECT_EQ(f.Caption(), QStringLiteral("Quillon v9 Settings (9.2.300)"));
    EXPECT_EQ(tabCaptions(),
              QStringList({LNGPROBLEM, LNGASSIGNTO, LNGCALLER, LNGMAILFOLDERS, LNGCALLERCATEGORY, LNGSTATUS}));
    EXPECT_TRUE(f.chkAdvanced->Visible());
    EXPECT_FALSE(f.CmbApps->Visible());
    EXPECT_FALSE(f.lblLanguage->Visible());
    EXPECT_EQ(f.CmbApps->ListCount(), 15);

    // The first page, with the grid under the strip once the timer ticked.
    EXPECT_EQ(pageClass(f), QStringLiteral("settings::uscProblemTypes"));
    EXPECT_EQ(f.objPrevControl->objectName(), QStringLiteral("CurrTab"));
    const int top = f.tbsSettings->Top() + f.tbsSettings->Height();
    EXPECT_EQ(settings::objExcelList->List->Top(), top);
    EXPECT_FALSE(settings::objExcelList->List->Visible());
    EXPECT_TRUE(f.timDisplayExcelList->tick());
    EXPECT_TRUE(settings::objExcelList->List->Visible());
    EXPECT_FALSE(f.timDisplayExcelList->Enabled());

    selectTab(LNGCALLER);
    EXPECT_EQ(pageClass(f), QStringLiteral("settings::uscCallers"));
    type(QStringLiteral("A2"), QStringLiteral("Zoe Wilde"));
    tickAdvanced();
    EXPECT_EQ(tabCaptions(), allCaptions());
    EXPECT_EQ(f.tbsSettings->SelectedIndex(), 1);
    EXPECT_EQ(pageClass(f), QStringLiteral("settings::uscProblemTypes"));
    EXPECT_TRUE(storage::objSettings->Callers->Find(QStringLiteral("Zoe Wilde")));
    EXPECT_FALSE(foundation::errorShown());
    EXPECT_EQ(quillonStarts(), 0);
}

TEST_F(SettingsWindowTest, InEveryLanguageTheElevenCaptionsDifferAndAClashEndsTheProgram)
{
    for (int16_t language = 1; language <= 15; ++language) {
        SCOPED_TRACE(language);
        testsupport::loadPhrases(language);
        settings::cTabs tabs;
        settings::subGetTabs(tabs);
        EXPECT_EQ(tabs.dicTabs->Count(), 11);
        EXPECT_FALSE(foundation::errorShown());
    }
    testsupport::loadPhrases(1);
    foundation::LNGSTATUS = foundation::LNGPROBLEM.toUpper();
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    settings::cTabs tabs;
    EXPECT_TRUE(ends([&] { settings::subGetTabs(tabs); }));
    EXPECT_TRUE(answers.last().text.contains(QStringLiteral("cTabs.AddTab")));
    EXPECT_EQ(quillonStarts(), 1);
}

// ---- Every end of the program --------------------------------------------------------------

struct EndCase {
    const char* name;
    std::function<void(SettingsTest&)> before;  // before the start
    bool startEnds;                               // the start itself ends the process
    std::function<void()> road;                   // after a start that did not end
    int starts;                                   // times the helpdesk process is started
    std::vector<int> answers;                     // to the boxes shown on the way
};

class ProgramEndTest : public SettingsTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEndTest, EveryEndStartsTheHelpdeskProcessOnceButTheFolderCheckExit)
{
    const EndCase& c = GetParam();
    ui::ScriptedAnswers answers;
    for (int answer : c.answers)
        answers.then(answer);
    if (c.before)
        c.before(*this);
    const bool started = start();
    EXPECT_EQ(!started, c.startEnds);
    if (started && c.road) {
        EXPECT_TRUE(ends(c.road));
    }
    EXPECT_EQ(quillonStarts(), c.starts);
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_EQ(answers.unanswered(), 0);
    // The exit routine ran at most once and released the settings.
    if (c.starts == 1) {
        EXPECT_FALSE(storage::objSettings);
    }
}

namespace {

const EndCase kEnds[] = {
    {"OK", nullptr, false, [] { SettingsTest::window().cmdOK_Click(); }, 1},
    {"OKWithTheWebFormServerUnreachable",
     [](SettingsTest&) {
         web::setRequestTimeout(2000);
         auto s = std::make_shared<storage::cSettings>();
         storage::objSettings = s;
         s->GetSettings();
         s->OtherSettings->SetValue(QStringLiteral("PathToOnlineHelpDesk"), QStringLiteral("http://127.0.0.1:9"));
         s->SaveSettings();
         storage::subCloseConnection();
         storage::objSettings.reset();
     },
     false, [] { SettingsTest::window().cmdOK_Click(); }, 1},
    {"Cancel", nullptr, false, [] { SettingsTest::window().cmdCancel_Click(); }, 1},
    {"CloseBox", nullptr, false, [] { SettingsTest::window().pressCloseBox(); }, 1},
    {"SecondInstance", [](SettingsTest&) { vb::App().prevInstance = true; }, true, nullptr, 1},
    {"ErrorReport", nullptr, false,
     [] { foundation::subHandleError(QStringLiteral("Overflow"), 6, 0, QStringLiteral("frmSettings.cmdOK_Click")); },
     1, {ui::vbNo}},
    {"MissingDatabase", [](SettingsTest& t) { QFile::remove(t.accessPathOnDisk()); }, true, nullptr, 1, {ui::vbOK}},
    // The explorer shows no helpdesk folder; the user cancels the picker and
    // confirms the exit.
    {"FolderCheckExit",
     [](SettingsTest& t) {
         t.showInbox();
         outlook::user::answerFolderPicker(nullptr);
     },
     true, nullptr, 0, {ui::vbYes}},
    // No helpdesk folder anywhere (none known, none shown): told twice that
    // the current folder cannot be had, then the user declines to pick one.
    {"RefusedHelpdeskFolderPick", [](SettingsTest& t) { t.showNoFolder(); }, true, nullptr, 1,
     {ui::vbOK, ui::vbOK, ui::vbNo}},
    // No spreadsheet control for the list grid: told, and the program ends.
    {"MissingSpreadsheetControl", [](SettingsTest&) { ui::unregisterSpreadsheet(); }, true, nullptr, 1,
     {ui::vbOK, ui::vbOK}},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Ends, ProgramEndTest, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The example-data program's switches ----------------------------------------------------

TEST_F(SettingsWindowTest, WithEndWithCloseOffOkAndTheCloseBoxOnlyUnloadAndCancelStillEnds)
{
    using namespace foundation;
    struct Case {
        const char* name;
        std::function<void(frmSettings&)> road;
        bool ends;
        bool saved;
    };
    const Case cases[] = {
        {"OK", [](frmSettings& f) { f.cmdOK->click(); }, false, true},
        {"CloseBox", [](frmSettings& f) { f.pressCloseBox(); }, false, false},
        {"Cancel", [](frmSettings& f) { f.cmdCancel_Click(); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScriptedAnswers answers;
        auto& f = window();
        f.Load();
        f.blnEndWithClose = false;
        f.blnRefreshHomepage = false;
        f.Show();
        selectTab(LNGSTATUS);
        type(QStringLiteral("A2"), QString::fromLatin1(c.name));
        const QPointer<frmSettings> watched(&f);  // End releases the window
        EXPECT_EQ(ends([&] { c.road(f); }), c.ends);
        EXPECT_TRUE(watched.isNull() || !watched->isLoaded());
        EXPECT_EQ(stored()->Statuses->Contains(QString::fromLatin1(c.name)), c.saved);
        EXPECT_EQ(quillonStarts(), c.ends ? 1 : 0);
        EXPECT_EQ(answers.shown().size(), 0u);
        closeSettings();
    }
}

TEST_F(SettingsWindowTest, TheOwnersSettingsObjectIsShownAndItsLanguageNumberChoosesTheTexts)
{
    struct Case {
        int16_t stored;
        int16_t shown;  // the phrase column the texts come from; 0: the table's first
    };
    // Each case follows one in another language, and the captions compared
    // differ between them.
    for (const Case& c : {Case{3, 3}, Case{1, 1}, Case{3, 3}, Case{99, 0}}) {
        SCOPED_TRACE(c.stored);
        auto s = std::make_shared<storage::cSettings>();
        storage::objSettings = s;
        s->GetSettings();
        s->Statuses->AddUnique(QStringLiteral("Only in memory"));
        s->CurrentSelectedLanguage = c.stored;
        auto& f = openSettings();
        const QString cancel = f.cmdCancel->Caption();
        const QString advanced = f.chkAdvanced->Caption();
        selectTab(foundation::LNGSTATUS);
        EXPECT_EQ(columnA(), QStringList{QStringLiteral("Only in memory")});
        // The table's codes are known once the window has read it.
        foundation::LoadLanguages(c.shown ? c.shown : static_cast<int16_t>(foundation::lngLanguageCodes[0]));
        EXPECT_EQ(cancel, foundation::LNGCANCEL);
        EXPECT_EQ(advanced, foundation::LNGADVANCED);
        closeSettings();
    }

}

// Every page in every language, the longest phrases included: the window's
// texts and the list grid's tool bar show whole at the window's first size,
// with the machine's fonts, and so do the tabs of the usual mode (advanced
// mode's eleven scroll).
TEST_F(SettingsWindowTest, EveryPageShowsEveryTextWholeInEveryLanguage)
{
    for (int16_t language = 1; language <= 15; ++language) {
        SCOPED_TRACE(language);
        auto s = std::make_shared<storage::cSettings>();
        storage::objSettings = s;
        s->GetSettings();
        s->CurrentSelectedLanguage = language;
        auto& f = openSettings();
        const auto* tabs = f.widget()->findChild<QTabBar*>();
        ASSERT_TRUE(tabs);
        // Room for every tab at its full size: none scrolled away or elided.
        EXPECT_LE(tabs->sizeHint().width(), tabs->width());
        tickAdvanced();
        for (const QString& tab : tabCaptions()) {
            SCOPED_TRACE(tab.toStdString());
            selectTab(tab);
            f.timDisplayExcelList_Timer();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            EXPECT_EQ(testsupport::textsCutShort(f.widget()).join(QStringLiteral(" | ")).toStdString(), "");
            // A squeezed tool bar hides the buttons it has no room for
            // behind its extension button.
            if (settings::objExcelList->List->isVisible()) {
                const auto* bar = settings::objExcelList->List->findChild<QToolBar*>(QStringLiteral("toolbar"));
                ASSERT_TRUE(bar);
                const auto* more = bar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
                EXPECT_FALSE(more && more->isVisible());
            }
        }
        closeSettings();
    }
    testsupport::loadPhrases(1);
}

TEST_F(SettingsWindowTest, HelpOpensTheManualOrSaysItIsMissingAndTheWebLinkOpensTheAddress)
{
    auto& f = openSettings();
    {
        ui::ScriptedAnswers answers;
        f.imgHelp->click();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.last().text,
                  QStringLiteral("The manual documentation is not available!\r\nPlease repair your existing Quillon."));
        EXPECT_EQ(answers.last().title, foundation::kTitleSettings);
        EXPECT_EQ(answers.last().icon(), ui::vbInformation);
        EXPECT_TRUE(f.isLoaded());
    }
    testsupport::writeFile(program().file(QStringLiteral("Manual.pdf")), "%PDF-1.4\n");
    starter->clear();
    f.imgHelp->click();
    ASSERT_EQ(starter->entries().size(), 1u);
    EXPECT_EQ(starter->entries()[0].kind, win::RecordingStarter::Kind::OpenUrl);
    EXPECT_TRUE(starter->entries()[0].target.endsWith(QStringLiteral("Manual.pdf")));

    starter->clear();
    f.lblWebLink->click();
    ASSERT_EQ(starter->entries().size(), 1u);
    EXPECT_EQ(starter->entries()[0].kind, win::RecordingStarter::Kind::OpenUrl);
    EXPECT_EQ(starter->entries()[0].target, settings::kProductWebAddress);
    EXPECT_EQ(quillonStarts(), 0);
}

TEST_F(SettingsWindowTest, HelpSaysSoWhenNoApplicationOpensTheManualAndOpensItWithTheOneRegistered)
{
    testsupport::writeFile(program().file(QStringLiteral("Manual.pdf")), "%PDF-1.4\n");
    testsupport::OwnDesktop desktop;
    // The real starter while the desktop is the test's own.
    starter.reset();
    const auto recordAgain = qScopeGuard([this] { starter = std::make_unique<win::RecordingStarter>(); });
    auto& f = openSettings();
    {
        ui::ScriptedAnswers answers;
        f.imgHelp->click();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.last().text, QStringLiteral("The documentation format cannot be opened!\r\n"
                                                      "Please check if you have application installed in your system that \r\n"
                                                      "that support this format"));
        EXPECT_EQ(answers.last().title, foundation::kTitleSettings);
        EXPECT_TRUE(f.isLoaded());
    }
    // A viewer for PDF documents that notes what it was given.
    const QString opened = desktop.file(QStringLiteral("opened.txt"));
    const QString viewer = desktop.file(QStringLiteral("viewer"));
    testsupport::writeFile(viewer, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                                       .arg(opened)
                                       .toUtf8());
    QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Registered as the desktop's tools register one: its entry, and the
    // user's default for the type.
    desktop.addApplication(QStringLiteral("test-viewer.desktop"),
                           QStringLiteral("[Desktop Entry]\nType=Application\nName=Test viewer\nExec=\"%1\" %f\n"
                                          "MimeType=application/pdf;\n")
                               .arg(viewer));
    desktop.setAssociations(QStringLiteral("[Default Applications]\napplication/pdf=test-viewer.desktop\n"));
    f.imgHelp->click();  // no message: an unscripted one fails the test
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(opened); }, 20000)) << "the viewer was not started";
    EXPECT_EQ(testsupport::readFile(opened), QFileInfo(program().file(QStringLiteral("Manual.pdf"))).absoluteFilePath() +
                                                 QLatin1Char('\n'));
}

TEST_F(SettingsWindowTest, EnterAndEscapeInAGridOrATemplateNeitherSaveNorEndAndTheEditsStay)
{
    using namespace foundation;
    auto& f = openSettings();
    tickAdvanced();
    type(QStringLiteral("A2"), QStringLiteral("Printer jam"));
    // A key as the person presses it where the focus is: what the widget
    // leaves goes on to the window.
    const auto press = [](QWidget* target, Qt::Key key) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        }
    };
    const auto pressAll = [&](QWidget* target) {
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Return}) {
            SCOPED_TRACE(QKeySequence(key).toString().toStdString());
            EXPECT_FALSE(ends([&] { press(target, key); }));
            EXPECT_TRUE(f.isLoaded());
        }
    };
    pressAll(settings::objExcelList->List->view());
    EXPECT_EQ(cell(QStringLiteral("A2")), QStringLiteral("Printer jam"));

    selectTab(LNGNEW);
    auto* page = qobject_cast<settings::uscTemplate*>(f.objPrevControl.data());
    ASSERT_TRUE(page);
    page->txtOutgoingEmail->setText(QStringLiteral("<p>[BODY]</p>"));
    pressAll(page->txtOutgoingEmail->plainTextEdit());  // Enter there is a line break
    EXPECT_EQ(page->txtOutgoingEmail->Text().count(QLatin1Char('\n')), 3);
    EXPECT_EQ(quillonStarts(), 0);

    // Both edits are there for OK.
    EXPECT_TRUE(ends([&] { f.cmdOK_Click(); }));
    const auto s = stored();
    EXPECT_TRUE(s->ProblemTypes->DicList->Exists(QStringLiteral("Printer jam")));
    EXPECT_TRUE(s->OtherSettings->GetValue(QStringLiteral("NewHTML"), 8).toString().contains(QStringLiteral("<p>[BODY]</p>")));
}

TEST_F(SettingsWindowTest, ProgramHelpers)
{
    vb::App().path = QStringLiteral("C:\\Programs\\Quillon\\\\");
    EXPECT_EQ(settings::fncGetAppPath(), QStringLiteral("C:\\Programs\\Quillon\\"));
    vb::App().path = QStringLiteral("C:\\Programs\\Quillon");
    EXPECT_EQ(settings::fncGetAppPath(), QStringLiteral("C:\\Programs\\Quillon\\"));
    vb::App().path = program().path();
    const auto app = vb::App();
    vb::App().minor = 2;
    vb::App().revision = 363;
    EXPECT_EQ(settings::fncGetVersionText(), QStringLiteral("9.2.363"));
    vb::App().revision = app.revision;
}

TEST_F(SettingsWindowTest, EveryTabShowsItsPage)
{
    storeSettings([](storage::cSettings& s) {
        s.ProblemTypes->FromArray({{QStringLiteral("Printer"), QStringLiteral("Hardware"), 30},
                                   {QStringLiteral("Access"), QStringLiteral("Software"), 15}});
        s.Responsibles->FromArray({{QStringLiteral("Ann Support"), QStringLiteral("ann@helpdesk.example"), 55}});
        s.Callers->FromArray({{QStringLiteral("Bob Caller"), QStringLiteral("bob@example.org"),
                               QStringLiteral("+49 30 1234"), QStringLiteral("VIP"), QStringLiteral("mornings")}});
        s.Statuses->AddUnique(QStringLiteral("Waiting"));
        s.EmailFolders->AddUnique(QStringLiteral("\\\\Mailbox - Jane Doe\\Inbox"));
    });
    auto& f = openSettings();
    tickAdvanced();
    // QUILLON_SCREENSHOT_DIR keeps a picture of every page for a person to look at.
    const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    const QStringList captions = tabCaptions();
    for (int i = 1; i <= captions.size(); ++i) {
        SCOPED_TRACE(captions.at(i - 1).toStdString());
        f.tbsSettings->setSelectedIndex(i);
        ASSERT_TRUE(f.objPrevControl);
        f.timDisplayExcelList->tick();
        ui::DoEvents();
        if (!dir.isEmpty())
            f.widget()->grab().save(dir + QStringLiteral("/settings-%1.png").arg(i, 2, 10, QLatin1Char('0')));
    }
    EXPECT_FALSE(foundation::errorShown());
}

TEST_F(SettingsWindowTest, TheExampleDataProgramsWindowHasItsTitleEnglishAndItsOwnPageIdentifiers)
{
    settings::setSettingsWindowKind(settings::exampleDataProgramKind());
    storeSettings([](storage::cSettings& s) { s.CurrentSelectedLanguage = 3; });
    // The owner brings its settings object and turns the switches off after Load.
    auto s = std::make_shared<storage::cSettings>();
    storage::objSettings = s;
    s->GetSettings();
    s->CurrentSelectedLanguage = 3;
    auto& f = window();
    f.Load();
    f.blnEndWithClose = false;
    f.blnRefreshHomepage = false;
    f.Show();
    EXPECT_EQ(f.Caption(), QStringLiteral("Quillon - Create Example Data 9 (9.2.300)"));
    EXPECT_EQ(f.cmdCancel->Caption(), QStringLiteral("Cancel"));
    ASSERT_TRUE(f.tabs());
    for (const auto& tab : f.tabs()->entries())
        EXPECT_TRUE(tab->TabUsrControl.startsWith(QStringLiteral("QuillonExampleData.usc")))
            << tab->TabUsrControl.toStdString();
    EXPECT_EQ(pageClass(f), QStringLiteral("settings::uscProblemTypes"));
    // OK saves and hands back to the owner: no end, nothing started.
    type(QStringLiteral("A2"), QStringLiteral("Example problem"));
    EXPECT_FALSE(ends([&] { f.cmdOK->click(); }));
    EXPECT_FALSE(f.isLoaded());
    EXPECT_TRUE(stored()->ProblemTypes->Find(QStringLiteral("Example problem")));
    EXPECT_EQ(quillonStarts(), 0);
}

TEST_F(SettingsWindowTest, OkPublishesTheProblemTypesWhenAWebFormPathIsSet)
{
    testsupport::WebFormServer server(homeFolder().file(QStringLiteral("web")));
    web::registerComponents();
    web::setRequestTimeout(2000);
    {
        auto s = std::make_shared<storage::cSettings>();
        storage::objSettings = s;
        s->GetSettings();
        s->OtherSettings->SetValue(QStringLiteral("PathToOnlineHelpDesk"), server.baseAddress());
        s->SaveSettings();
        storage::subCloseConnection();
        storage::objSettings.reset();
    }
    openSettings();
    EXPECT_TRUE(ends([] { window().cmdOK_Click(); }));
    web::setRequestTimeout(60000);
    const auto sent = server.requestsTo(QStringLiteral("QlnSetCategories.asp"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, QByteArray("POST"));
    EXPECT_EQ(quillonStarts(), 1);
}

// Every page, with a grid or without, turns the grid's selection poll off
// while it is shown.
TEST_F(SettingsWindowTest, EveryPageTurnsTheGridsSelectionPollOff)
{
    auto& f = openSettings();
    tickAdvanced();
    const QStringList captions = tabCaptions();
    ASSERT_GT(captions.size(), 1);
    for (const QString& caption : captions) {
        SCOPED_TRACE(caption.toStdString());
        if (f.tbsSettings->SelectedCaption() == caption)
            selectTab(captions[captions[0] == caption ? 1 : 0]);
        ASSERT_TRUE(settings::objExcelList);
        settings::objExcelList->RaiseEventsEnabled(true);  // as a grid's owner may leave it
        selectTab(caption);
        EXPECT_FALSE(settings::objExcelList->timerWindow());  // no poll
    }
    closeSettings();
}
