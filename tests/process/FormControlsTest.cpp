// The ticket window's controls: the list checks with their remembered
// answers, the caller list, the add-work button, the mail pictures, the
// caller comment's link and the mail tabs.
#include "TicketWindowTest.h"

#include "foundation/Messages.h"
#include "platform/win/Launcher.h"
#include "platform/scripting/Dictionary.h"
#include "platform/win/Registry.h"
#include "storage/SimpleList.h"
#include "storage/WorkLog.h"

using namespace ticketwindow;
using foundation::frmMessageBox;

namespace {
// Prefix of the registry values that hold each list check's remembered answer; the tests append a
// value name such as "StatusRemember" taken from kListCases.
const QString kRemember = QStringLiteral("HKCU\\Software\\Veldmark\\Quillon\\");

// The person's answer in the question box: Yes or No, remember ticked or not.
std::function<void(frmMessageBox&)> answer(bool yes, bool remember, QString* asked = nullptr)
{
    // The lambda captures by value, so the asked pointer must still be valid when the box is
    // shown. The tick is set before the button click so the answer the box gives carries the
    // remember choice with it.
    return [=](frmMessageBox& f) {
        if (asked)
            *asked = f.lblMessage->Caption();
        f.chkCheckBox->setValue(remember ? 1 : 0);
        if (yes)
            f.cmdOK->click();
        else
            f.cmdCancel->click();
    };
}

// Keys come back in the order Keys() yields them. The tests compare this list with a sorted
// expectation, so that order is itself under test.
QStringList keys(const storage::DictionaryPtr& dic)
{
    QStringList out;
    for (const auto& k : dic->Keys())
        out << k.toString();
    return out;
}

// Each row describes one list-backed field: the property typed into, a value missing from its
// list, the registry value for the remembered answer, the table and column where an accepted value
// is saved, and the kind used to index ControlsTest::list.
struct ListCase {
    const char* name;
    const char* property;
    QString value;
    const char* registryValue;
    const char* table;
    const char* column;
    int16_t kind;
};
const ListCase kListCases[] = {
    {"problem type", "Problem Type", QStringLiteral("Fax"), "ProblemTypeRemember", "tblTypes", "strTypeDescription", 0},
    {"status", "Custom Status", QStringLiteral("Waiting"), "StatusRemember", "tblStatuses", "strStatus", 1},
    {"caller category", "Caller category", QStringLiteral("Board"), "CallerCategoryRemember", "tblCallerCategories",
     "strCallerCategory", 2},
    {"responsible", "Responsible", QStringLiteral("Ann Other"), "ResponsibleRemember", "tblPersons", "strPersonName", 3},
};
}  // namespace

class ControlsTest : public TicketWindowTest {
protected:
    // The lists are in the same order as the kind values 0 to 3 in kListCases. A kind outside 0 to
    // 3 would read past the array.
    QStringList list(int16_t kind) const
    {
        const auto& s = *storage::objSettings;
        const storage::DictionaryPtr lists[] = {s.ProblemTypes->DicList, s.Statuses->DicList,
                                                s.CallerCategories->DicList, s.Responsibles->DicList};
        return keys(lists[kind]);
    }
    bool stored(const char* table, const char* column, const QString& value) const
    {
        // The value is pasted into the SQL text as it stands, so it must contain no single quote.
        // Every value these tests pass is plain.
        auto rs = storage::fncReturnRecordset(QStringLiteral("SELECT * FROM %1 WHERE %2 = '%3'")
                                                  .arg(QLatin1String(table), QLatin1String(column), value),
                                              true, true, false);
        // A null recordset counts as not found. Eof is read into found before the connection is
        // closed.
        const bool found = rs && !rs->Eof();
        storage::subCloseConnection();
        return found;
    }
};

TEST_F(ControlsTest, AValueNotInItsListIsOfferedOnceAndAddedSortedAndSavedOnYes)
{
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(c.name);
        // No: nothing added, and the window does not ask again.
        const auto first = openTicket(QStringLiteral("7"));
        // This snapshot serves twice: after No the list must equal it, and after Yes it is the
        // base of the sorted expectation.
        const QStringList before = list(c.kind);
        {
            ui::ScriptedForms user;
            QString asked;
            // Only one answer is scripted. Typing a second, different value must not show another
            // box, which the size check of 1 confirms.
            user.then<frmMessageBox>(answer(false, false, &asked));
            type(first, c.property, c.value);
            type(first, c.property, c.value + QStringLiteral(" and more"));
            EXPECT_EQ(user.shown().size(), 1u);
            EXPECT_TRUE(asked.endsWith(QStringLiteral("does not exist yet!\r\nWould you like to add it?"))) << asked.toStdString();
        }
        EXPECT_EQ(list(c.kind), before);
        // A No with the tick left clear stores "0" rather than leaving the value unset.
        EXPECT_EQ(win::Registry::readString(kRemember + QString::fromLatin1(c.registryValue)), QStringLiteral("0"));
        // The ticket is discarded and tick() runs before the next window opens, so each window
        // starts from the saved state.
        first->Close(outlook::olDiscard);
        tick();

        // Yes in another window: added in order and saved.
        const auto second = openTicket(QStringLiteral("8"));
        {
            ui::ScriptedForms user;
            user.then<frmMessageBox>(answer(true, false));
            // The value is typed with two leading spaces, yet the list must gain it without them.
            // The window therefore trims before checking and adding.
            type(second, c.property, QStringLiteral("  ") + c.value);
            EXPECT_EQ(user.shown().size(), 1u);
        }
        QStringList expected = before;
        expected << c.value;
        // The expectation is sorted ascending without regard to case; for example "fax" and "Fax"
        // would both sort between "Email" and "Group".
        std::sort(expected.begin(), expected.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        EXPECT_EQ(list(c.kind), expected);
        EXPECT_TRUE(stored(c.table, c.column, c.value));
        second->Close(outlook::olDiscard);
        tick();
    }
}

TEST_F(ControlsTest, ARememberedAnswerIsYesWithoutAsking)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;  // the registry value before
        bool asked;
    };
    // There are three starting states. A missing value and "0" both lead to a question, while "1"
    // answers Yes without showing a box.
    const Case cases[] = {{"missing", std::nullopt, true}, {"0", QStringLiteral("0"), true}, {"1", QStringLiteral("1"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is removed first so each case starts from its own state, not from what the
        // previous case left behind.
        win::Registry::remove(kRemember + QStringLiteral("StatusRemember"));
        if (c.stored)
            win::Registry::writeString(kRemember + QStringLiteral("StatusRemember"), *c.stored);
        const auto inspector = openTicket(QStringLiteral("7"));
        ui::ScriptedForms user;
        if (c.asked)
            user.then<frmMessageBox>(answer(false, false));
        // The scripted No yields 0; the remembered Yes yields 1 without any box.
        EXPECT_EQ(lastHandler->fncDisplayMessage(process::kindStatus, QStringLiteral("Add it?")), c.asked ? 0 : 1);
        EXPECT_EQ(user.shown().size(), c.asked ? 1u : 0u);
        // An unscripted count of zero means no box appeared beyond the ones scripted.
        EXPECT_EQ(user.unscripted(), 0);
        inspector->Close(outlook::olDiscard);
        tick();
    }

    // Ticked with No: the next question of that kind answers Yes by itself.
    win::Registry::remove(kRemember + QStringLiteral("CallerCategoryRemember"));
    const auto first = openTicket(QStringLiteral("7"));
    {
        ui::ScriptedForms user;
        // This No has remember ticked. Nothing is added now, but the stored answer becomes "1", as
        // the next check shows.
        user.then<frmMessageBox>(answer(false, true));
        type(first, "Caller category", QStringLiteral("Board"));
    }
    EXPECT_EQ(win::Registry::readString(kRemember + QStringLiteral("CallerCategoryRemember")), QStringLiteral("1"));
    EXPECT_FALSE(storage::objSettings->CallerCategories->Contains(QStringLiteral("Board")));
    const auto second = openTicket(QStringLiteral("8"));
    {
        ui::ScriptedForms user;
        // No answer is scripted here, so any question would show up in shown().
        type(second, "Caller category", QStringLiteral("Board"));
        EXPECT_TRUE(user.shown().empty());
    }
    EXPECT_TRUE(storage::objSettings->CallerCategories->Contains(QStringLiteral("Board")));
    EXPECT_EQ(win::Registry::readString(kRemember + QStringLiteral("CallerCategoryRemember")), QStringLiteral("1"));

    // A remembered value that is no number is an error of the question.
    win::Registry::writeString(kRemember + QStringLiteral("ResponsibleRemember"), QStringLiteral("yes"));
    ui::ScriptedAnswers boxes;
    EXPECT_TRUE(testsupport::endsProcess([&] { lastHandler->fncDisplayMessage(process::kindResponsible, QStringLiteral("?")); }));
    EXPECT_TRUE(foundation::errorShown());
}

TEST_F(ControlsTest, AListEntryAddedFromAWindowKeepsWhatOthersSavedMeanwhile)
{
    const auto inspector = openTicket(QStringLiteral("7"));
    // Another user's settings program adds a status and changes a setting.
    {
        // The row is written straight to the table, outside this window's settings, the way
        // another user's settings program would write it.
        auto rs = storage::fncReturnRecordset(QStringLiteral("tblStatuses"), false, true, false);
        rs->AddNew();
        rs->Fields()->Item(QStringLiteral("strStatus"))->setValue(QStringLiteral("On hold"));
        rs->Update();
        storage::subCloseConnection();
    }
    ui::ScriptedForms user;
    user.then<frmMessageBox>(answer(true, false));
    type(inspector, "Custom Status", QStringLiteral("Waiting"));
    // Adding "Waiting" must keep the row saved meanwhile, both in the table and in the in-memory
    // list, rather than writing back the window's older copy.
    EXPECT_TRUE(stored("tblStatuses", "strStatus", QStringLiteral("On hold")));
    EXPECT_TRUE(stored("tblStatuses", "strStatus", QStringLiteral("Waiting")));
    EXPECT_TRUE(storage::objSettings->Statuses->Contains(QStringLiteral("On hold")));
}

TEST_F(ControlsTest, ChoosingACallerCopiesTheCallersData)
{
    const auto inspector = openTicket(QStringLiteral("7"));
    // Typing the name and then clicking the combo chooses the caller. The caller's email, phone,
    // category and comment are then copied into the ticket.
    office::user::typeInto(inspector, process::kTicketPage, QStringLiteral("cmbCaller"), QStringLiteral("Carl Caller"));
    office::user::clickControl(inspector, process::kTicketPage, QStringLiteral("cmbCaller"));
    EXPECT_EQ(text(inspector, "Caller email"), QStringLiteral("carl@example.org"));
    EXPECT_EQ(text(inspector, "Caller phone"), QStringLiteral("+49 30 1234"));  // no display apostrophe
    EXPECT_EQ(text(inspector, "Caller category"), QStringLiteral("Staff"));
    EXPECT_EQ(text(inspector, "Caller comment"), QStringLiteral("See http://wiki.example.org/carl for details"));

    // The comment's first link opens in the browser, as one argument.
    win::RecordingStarter starter;
    // RecordingStarter records start requests instead of carrying them out. Clicking the comment
    // label must start exactly one target, the comment's first link, as a single argument.
    office::user::clickControl(inspector, process::kTicketPage, QStringLiteral("lblCallerComment"));
    ASSERT_EQ(starter.entries().size(), 1u);
    EXPECT_EQ(starter.entries()[0].target, QStringLiteral("http://wiki.example.org/carl"));
    starter.clear();
    // When the comment holds no link, a click starts nothing.
    type(inspector, "Caller comment", QStringLiteral("No link here"));
    office::user::clickControl(inspector, process::kTicketPage, QStringLiteral("lblCallerComment"));
    EXPECT_TRUE(starter.entries().empty());

    // A caller without an address gets no mail.
    const int drafts = foundation::objNameSpace->GetDefaultFolder(outlook::olFolderDrafts)->Items()->Count();
    const int open = app()->Inspectors()->Count();
    type(inspector, "Caller email", QString());
    office::user::clickControl(inspector, process::kTicketPage, QStringLiteral("imgSendMail"));
    EXPECT_EQ(app()->Inspectors()->Count(), open);
    EXPECT_EQ(foundation::objNameSpace->GetDefaultFolder(outlook::olFolderDrafts)->Items()->Count(), drafts);
}

TEST_F(ControlsTest, AddWorkAppendsARowAndClearsTheBoxes)
{
    const auto inspector = openTicket(QStringLiteral("7"));
    // Each call fills the minutes and description boxes and then clicks the add button.
    auto add = [&](int minutes, const QString& description) {
        type(inspector, "Minutes worked", minutes);
        type(inspector, "Work description", description);
        office::user::clickControl(inspector, process::kTicketPage, QStringLiteral("cmdAddWork"));
    };
    // Zero minutes adds no row, and the description stays in its box.
    add(0, QStringLiteral("Nothing"));
    EXPECT_EQ(lastHandler->objWorkDescs->Count(), 0);
    EXPECT_EQ(text(inspector, "Work description"), QStringLiteral("Nothing"));

    add(30, QStringLiteral("Printer"));
    ASSERT_EQ(lastHandler->objWorkDescs->Count(), 1);
    const auto entry = lastHandler->objWorkDescs->Entry(0);
    EXPECT_EQ(entry->Minutes, 30);
    EXPECT_EQ(entry->Description, QStringLiteral("Printer"));
    EXPECT_EQ(entry->User, storage::objSettings->CurrentResponsible->FullName);
    // The work date is compared by serial with vb::Date().
    EXPECT_EQ(entry->WorkDate.serial, vb::Date().serial);
    const QString log = lastHandler->objWorkDescs->ToString();
    // The long property and the log text box must both hold exactly the log's ToString() text.
    EXPECT_EQ(foundation::fncGetLongProperty(inspector->CurrentItem(), QStringLiteral("WorkDescriptions")), log);
    EXPECT_EQ(text(inspector, "Work descriptions"), log);
    // After a row is added, the minutes property is reset to 0, the description box is cleared,
    // and focus goes back to the add button.
    EXPECT_EQ(inspector->CurrentItem()->UserProperties()->Find(QStringLiteral("Minutes worked"))->Value().toLong(), 0);
    EXPECT_EQ(text(inspector, "Work description"), QString());
    EXPECT_TRUE(control(QStringLiteral("cmdAddWork"))->hasFocus());

    // Negative minutes count; a description ending in digits whose key was
    // taken gets another: no row is lost.
    add(-5, QStringLiteral("Fix1"));  // key "Fix11"
    // With the one earlier row, these nine make 11 rows, so the next "Fix" collides with the key
    // "Fix11".
    for (int i = 0; i < 9; ++i)
        add(1, QStringLiteral("Step"));
    add(2, QStringLiteral("Fix"));  // "Fix" + 11 entries before: "Fix11" again
    // There are 12 rows: Printer, Fix1, nine Steps and Fix. So the colliding description got a new
    // key and was not dropped.
    EXPECT_EQ(lastHandler->objWorkDescs->Count(), 12);
    // The total is 30 - 5 + 9 × 1 + 2 = 36. A negative entry reduces it.
    EXPECT_EQ(lastHandler->objWorkDescs->MinutesTotal(), 30 - 5 + 9 + 2);

    // Minutes typed but not added are not added by a save, nor kept: the
    // save leaves the box as an added row leaves it.
    type(inspector, "Minutes worked", 99);
    // The save happens while 99 minutes sit typed in the box but not added.
    outlook::user::save(inspector);
    EXPECT_EQ(inspector->CurrentItem()->UserProperties()->Find(QStringLiteral("Minutes worked"))->Value().toLong(), 0);
    // The saved row holds 36, not 36 + 99. The typed minutes were neither added nor kept.
    EXPECT_EQ(rowValue(QStringLiteral("7"), "intMinutesWorked").toLong(), 36);
}

TEST_F(ControlsTest, TheMailTabsShowTheTicketsFolders)
{
    // With subfolders switched on, the tabs show the ticket's own folders below the helpdesk
    // folder path.
    storage::objSettings->OtherSettings->SetValue(QStringLiteral("EmailSubFolders"), QStringLiteral("1"));
    const auto inspector = openTicket(QStringLiteral("7"));
    const auto view = lastHandler->viewControl();
    ASSERT_TRUE(view);
    const auto log = control(QStringLiteral("txtWorkDescriptions"));
    // Tab 2 shows the ticket's Received folder and hides the work log. Tab 1 shows Sent, and tab 0
    // hides the view again and brings the log back.
    office::user::clickPageTab(inspector, process::kTicketPage, QStringLiteral("mpgTabs"), 2);
    EXPECT_TRUE(view->Visible());
    EXPECT_FALSE(log->Visible());
    EXPECT_EQ(view->Folder(), helpdesk()->FolderPath() + QStringLiteral("\\7\\Received"));
    office::user::clickPageTab(inspector, process::kTicketPage, QStringLiteral("mpgTabs"), 1);
    EXPECT_EQ(view->Folder(), helpdesk()->FolderPath() + QStringLiteral("\\7\\Sent"));
    office::user::clickPageTab(inspector, process::kTicketPage, QStringLiteral("mpgTabs"), 0);
    EXPECT_FALSE(view->Visible());
    EXPECT_TRUE(log->Visible());
}

// A change of a built-in field holds the list checks back until the next
// save: a value typed after it that is not in its list is not asked about
// then, but by the save (its own writes run the checks again); after the
// save a value not in its list is asked about at once.
TEST_F(ControlsTest, AFieldChangeHoldsTheListChecksUntilTheNextSave)
{
    const auto inspector = openTicket(QStringLiteral("7"));
    ui::ScriptedForms user;
    QString status, problem;
    // Two answers are scripted in order: the first box's text goes into status and the second
    // box's text into problem.
    user.then<frmMessageBox>(answer(false, false, &status)).then<frmMessageBox>(answer(false, false, &problem));
    // Changing Subject, a built-in field, starts the hold on the list checks.
    outlook::user::typeField(inspector, QStringLiteral("Subject"), QStringLiteral("Printer jams again"));
    type(inspector, "Custom Status", QStringLiteral("Waiting"));
    // "Waiting" is missing from its list, yet no box appears while the hold lasts.
    EXPECT_TRUE(user.shown().empty());
    // The save runs the held check and asks about the status, which ends the hold.
    outlook::user::save(inspector);
    ASSERT_EQ(user.shown().size(), 1u);
    EXPECT_TRUE(status.startsWith(QStringLiteral("The Status you have entered does not exist yet!"))) << status.toStdString();
    // After the save, a value missing from its list is asked about at once, without waiting for
    // another save.
    type(inspector, "Problem Type", QStringLiteral("Fax"));
    ASSERT_EQ(user.shown().size(), 2u);
    EXPECT_TRUE(problem.startsWith(QStringLiteral("The problem type you have entered does not exist yet!")))
        << problem.toStdString();
    EXPECT_FALSE(foundation::errorShown());
}
