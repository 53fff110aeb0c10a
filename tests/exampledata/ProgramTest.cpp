// The example-data program from Main: the example lists reviewed in the
// settings window and saved, the generator window on the lists as saved,
// and every way the program ends.
#include "ExampleDataTest.h"

#include "foundation/ErrorHandling.h"
#include "foundation/OutlookCode.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Spreadsheet.h"
#include "settings/SettingsWindow.h"

#include <QSet>

using namespace exampledata;
using namespace exampledatatest;
using storage::rsEOF;
using storage::rsGet;
using storage::rsMoveNext;

namespace {

class ProgramTest : public ExampleDataTest {
protected:
    void SetUp() override
    {
        ExampleDataTest::SetUp();
        settings::resetSettingsWindowForTests();
        exampledata::subSetupProgram();
        ui::registerSpreadsheet();
        storage::objSettings.reset();
        foundation::objHelpDeskFolder.reset();
    }
    void TearDown() override
    {
        if (ui::hasForm<settings::frmSettings>())
            ui::form<settings::frmSettings>().blnEndWithClose = false;
        exampledata::resetExampleDataWindowForTests();
        vb::ignoreErrors([] { ui::unloadAllForms(); });
        settings::resetSettingsWindowForTests();
        ui::unregisterSpreadsheet();
        ExampleDataTest::TearDown();
    }
    // The settings window as the program shows it, then its OK.
    static void reviewAndSave(settings::frmSettings& f)
    {
        EXPECT_FALSE(f.blnEndWithClose);
        EXPECT_FALSE(f.blnRefreshHomepage);
        EXPECT_FALSE(f.lblLanguage->Visible());
        EXPECT_FALSE(f.CmbApps->Visible());
        EXPECT_TRUE(f.Caption().startsWith(foundation::kTitleExampleData)) << f.Caption().toStdString();
        f.cmdOK->click();
    }
    static std::function<void(frmExampledataXP&)> generate(const QString& open, const QString& closed)
    {
        return [open, closed](frmExampledataXP& f) {
            f.txtOpenOutlookTickets->setText(open);
            f.txtClosedDBTickets->setText(closed);
            f.cmdOK->click();
        };
    }
};

}  // namespace

TEST_F(ProgramTest, MainFillsTheHelpdeskAndEndsThroughTheCleanUp)
{
    ui::ScriptedForms forms;
    forms.then<settings::frmSettings>(reviewAndSave);
    forms.then<frmExampledataXP>(generate(QStringLiteral("3"), QStringLiteral("4")));
    ui::ScriptedAnswers answers;
    answers.then(ui::vbOK);
    EXPECT_TRUE(testsupport::endsProcess([] { Main(); }));
    // The clean-up's unloading reached the generator window, which ended the
    // program at once: the connection was never closed.
    EXPECT_TRUE(storage::cnnDatabase);
    EXPECT_EQ(forms.unscripted(), 0);
    EXPECT_EQ(answers.last().text, QStringLiteral("Examples loaded successfully!"));

    // The lists as the settings window saved them.
    EXPECT_EQ(count(QStringLiteral("tblCallers")), 91);
    EXPECT_EQ(count(QStringLiteral("tblPersons")), 11);
    EXPECT_EQ(count(QStringLiteral("tblTypes")), 9);
    // Seven rows; an open ticket's post carries its number, a closed one has none.
    QSet<QString> open;
    int closed = 0;
    for (auto rs = rows(QStringLiteral("tblTickets")); !rsEOF(rs); rsMoveNext(rs)) {
        if (rsGet(rs, QStringLiteral("blnClosed")).toBoolean())
            ++closed;
        else
            open.insert(rsGet(rs, QStringLiteral("intTicketID")).toString());
    }
    EXPECT_EQ(closed, 4);
    EXPECT_EQ(open.size(), 3);
    ASSERT_EQ(posts(), 3);
    QSet<QString> posted;
    for (int i = 1; i <= 3; ++i)
        posted.insert(foundation::fncGetOutlookValue(vb::objectAs<outlook::ItemBase>(helpdesk()->Items()->Item(i)),
                                                     QStringLiteral("Ticket ID"), 8)
                          .toString());
    EXPECT_EQ(posted, open);
    // The helpdesk process was not started.
    for (const auto& e : starter->entries())
        EXPECT_FALSE(e.target.contains(QStringLiteral("Quillon"))) << e.target.toStdString();
}

TEST_F(ProgramTest, CancelInTheGeneratorWindowEndsAtOnce)
{
    ui::ScriptedForms forms;
    forms.then<settings::frmSettings>(reviewAndSave);
    forms.then<frmExampledataXP>([](frmExampledataXP& f) { f.CancelButton->click(); });
    ui::ScriptedAnswers answers;  // no box may come
    EXPECT_TRUE(testsupport::endsProcess([] { Main(); }));
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(count(QStringLiteral("tblTickets")), 0);
    EXPECT_EQ(count(QStringLiteral("tblCallers")), 91);
}

TEST_F(ProgramTest, CancelInTheSettingsWindowEndsThroughTheCleanUp)
{
    ui::ScriptedForms forms;
    forms.then<settings::frmSettings>([](settings::frmSettings& f) { f.cmdCancel->click(); });
    EXPECT_TRUE(testsupport::endsProcess([] { Main(); }));
    // No example-data window was loaded: the clean-up closed the connection.
    EXPECT_FALSE(storage::cnnDatabase);
    EXPECT_EQ(forms.shown(), std::vector<QString>{QStringLiteral("frmSettings")});
    EXPECT_EQ(count(QStringLiteral("tblCallers")), 0);
    EXPECT_TRUE(starter->entries().empty());
}

TEST_F(ProgramTest, TheSettingsCloseBoxGoesOnWithTheListsOfTheDatabase)
{
    // Nothing saved: the database's lists are empty, and the first ticket's
    // random responsible person fails into the report.
    ui::ScriptedForms forms;
    forms.then<settings::frmSettings>([](settings::frmSettings& f) { f.pressCloseBox(); });
    forms.then<frmExampledataXP>(generate(QStringLiteral("0"), QStringLiteral("1")));
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    EXPECT_TRUE(testsupport::endsProcess([] { Main(); }));
    EXPECT_EQ(forms.unscripted(), 0);
    EXPECT_TRUE(foundation::lastErrorReport().contains(QStringLiteral("subCreateExamples")));
    EXPECT_EQ(count(QStringLiteral("tblTickets")), 0);
}

TEST_F(ProgramTest, WithoutTheKitNothingIsShown)
{
    mapikit::unregisterClasses();
    ui::ScriptedForms forms;
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);  // the set-up program is not wanted
    EXPECT_FALSE(testsupport::endsProcess([] { Main(); }));
    EXPECT_TRUE(forms.shown().empty());
    EXPECT_EQ(ui::Forms::Count(), 0);
}

TEST_F(ProgramTest, AnActiveFolderThatIsNoHelpdeskFolderIsPickedAgainOrLeft)
{
    // The explorer shows the Calendar (no helpdesk home page).
    explorer->SetCurrentFolder(ns()->GetDefaultFolder(outlook::olFolderCalendar));
    {
        // The helpdesk folder picked: the tickets go there.
        outlook::user::answerFolderPicker(helpdesk());
        ui::ScriptedForms forms;
        forms.then<settings::frmSettings>(reviewAndSave);
        forms.then<frmExampledataXP>(generate(QStringLiteral("2"), QStringLiteral("0")));
        ui::ScriptedAnswers answers;
        answers.then(ui::vbOK);
        EXPECT_TRUE(testsupport::endsProcess([] { Main(); }));
        EXPECT_EQ(answers.last().text, QStringLiteral("Examples loaded successfully!"));
        EXPECT_EQ(foundation::objHelpDeskFolder->EntryID(), helpdesk()->EntryID());
        EXPECT_EQ(posts(), 2);
        EXPECT_EQ(outlook::user::pendingFolderPickerAnswers(), 0);
    }
}
