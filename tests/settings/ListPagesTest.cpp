// The list pages over the shared grid: a round trip of every list through
// OK and a new process, edits discarded by Cancel and the close box, the
// widths of empty and filled lists, sorting and dropped rows on save, the
// page the caller categories and statuses share, the apostrophe the grid
// shows before "+" and "-", and the cells a page change leaves alone.
#include "SettingsTest.h"

#include "platform/scripting/Dictionary.h"


using namespace settingstest;

namespace {

// Types the given cells into one row from column A onwards, so n strings fill the first n columns.
// For example, row 3 with three cells writes A3, B3 and C3. The column string has five letters, so
// callers pass at most five cells, which is the width of the caller page.
void typeRow(int row, const QStringList& cells)
{
    const QString columns = QStringLiteral("ABCDE");
    for (int i = 0; i < cells.size(); ++i)
        SettingsTest::type(columns.at(i) + QString::number(row), cells.at(i));
}

}  // namespace

class ListPagesTest : public SettingsTest {};

// Fills all five list pages in one window, switching tabs in between, and ends with OK. Each value
// must then be read back from the database, so the rows of every page have to survive the switch
// to the next page before OK writes them.
TEST_F(ListPagesTest, EveryListTypedOnItsPageIsInTheDatabaseAfterOk)
{
    using namespace foundation;
    openSettings();
    // The problem-type page is the one shown on opening. Its headings take row 1, so typed data
    // always starts in row 2.
    EXPECT_EQ(cell(QStringLiteral("A1")), LNGPROBLEMTYPE);
    EXPECT_EQ(cell(QStringLiteral("C1")), LNGMINUTES);
    typeRow(2, {QStringLiteral("Printer"), QStringLiteral("Hardware"), QStringLiteral("30")});
    typeRow(3, {QStringLiteral("Access"), QStringLiteral("Software"), QStringLiteral("15")});
    selectTab(LNGASSIGNTO);
    EXPECT_EQ(cell(QStringLiteral("C1")), LNGRATE);
    typeRow(2, {QStringLiteral("Ann Support"), QStringLiteral("ann@helpdesk.example"), QStringLiteral("55.5")});
    selectTab(LNGCALLER);
    EXPECT_EQ(cell(QStringLiteral("E1")), LNGCOMMENT);
    // The telephone starts with "+" and the comment starts with "-", so this row also checks that
    // such texts reach the table exactly as typed.
    typeRow(2, {QStringLiteral("Bob Caller"), QStringLiteral("bob@example.org"), QStringLiteral("+49 30 1234"),
                QStringLiteral("VIP"), QStringLiteral("-call mornings")});
    selectTab(LNGCALLERCATEGORY);
    typeRow(2, {QStringLiteral("VIP")});
    selectTab(LNGSTATUS);
    typeRow(2, {QStringLiteral("Waiting")});
    // OK ends the settings process, and a start count of 1 shows that it started the helpdesk
    // program exactly once.
    EXPECT_TRUE(ends([] { window().cmdOK_Click(); }));
    EXPECT_EQ(quillonStarts(), 1);

    const auto s = stored();
    ASSERT_TRUE(s->ProblemTypes->Find(QStringLiteral("Printer")));
    EXPECT_EQ(s->ProblemTypes->Find(QStringLiteral("Printer"))->ProblemCategory, QStringLiteral("Hardware"));
    EXPECT_EQ(s->ProblemTypes->Find(QStringLiteral("Access"))->DefaultMinutes, 15);
    ASSERT_TRUE(s->Responsibles->Find(QStringLiteral("Ann Support")));
    // The rate was typed as text, so this checks that "55.5" comes back as the number 55.5.
    EXPECT_EQ(s->Responsibles->Find(QStringLiteral("Ann Support"))->Rate.toDouble(), 55.5);
    ASSERT_TRUE(s->Callers->Find(QStringLiteral("Bob Caller")));
    // Telephone and comment are read with plain SQL rather than through the Callers list, because
    // the loaded list puts an apostrophe back in front (see the next test).
    EXPECT_EQ(storedColumn(QStringLiteral("SELECT strTelephone FROM tblCallers")),
              QStringList{QStringLiteral("+49 30 1234")});
    EXPECT_EQ(storedColumn(QStringLiteral("SELECT strComment FROM tblCallers")),
              QStringList{QStringLiteral("-call mornings")});
    EXPECT_EQ(s->CallerCategories->Entries(), QStringList{QStringLiteral("VIP")});
    EXPECT_EQ(s->Statuses->Entries(), QStringList{QStringLiteral("Waiting")});
}

TEST_F(ListPagesTest, TheApostropheShownBeforePlusAndMinusNeverReachesTheTable)
{
    storeSettings([](storage::cSettings& s) {
        s.Callers->FromArray({{QStringLiteral("Bob Caller"), QStringLiteral("bob@example.org"),
                               QStringLiteral("+49 30 1234"), QStringLiteral("VIP"), QStringLiteral("-late")}});
    });
    openSettings();
    selectTab(foundation::LNGCALLER);
    // The grid shows a leading "+" or "-" with an apostrophe before it, so the cell text differs
    // from the stored text.
    EXPECT_EQ(cell(QStringLiteral("C2")), QStringLiteral("'+49 30 1234"));
    EXPECT_EQ(cell(QStringLiteral("E2")), QStringLiteral("'-late"));
    EXPECT_TRUE(ends([] { window().cmdOK_Click(); }));
    // Loading shows it again; the table keeps the text alone.
    EXPECT_EQ(stored()->Callers->Find(QStringLiteral("Bob Caller"))->Telephone, QStringLiteral("'+49 30 1234"));
    // The raw column holds the number without the apostrophe, even though OK saved the page that
    // showed it.
    EXPECT_EQ(storedColumn(QStringLiteral("SELECT strTelephone FROM tblCallers")),
              QStringList{QStringLiteral("+49 30 1234")});
    EXPECT_EQ(storedColumn(QStringLiteral("SELECT strComment FROM tblCallers")), QStringList{QStringLiteral("-late")});
}

TEST_F(ListPagesTest, EditsOnAnyPageAreDiscardedByCancelAndByTheCloseBox)
{
    // Runs the same edits twice, closing once with Cancel and once with the close box.
    // SCOPED_TRACE names the run that failed.
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        openSettings();
        typeRow(2, {QStringLiteral("Printer")});
        selectTab(foundation::LNGSTATUS);
        typeRow(2, {QStringLiteral("Waiting")});
        selectTab(foundation::LNGCALLER);
        // The window is left on the caller page, so the edits made on the two other pages must be
        // thrown away as well, not only the page on show.
        EXPECT_TRUE(ends([&] { closeBox ? (void)window().pressCloseBox() : window().cmdCancel_Click(); }));
        EXPECT_EQ(quillonStarts(), 1);
        const auto s = stored();
        EXPECT_EQ(s->ProblemTypes->Count(), 0);
        EXPECT_EQ(s->Statuses->Count(), 0);
        // Closing here lets the next run's openSettings build a new window.
        closeSettings();
    }
}

TEST_F(ListPagesTest, CallersAndResponsiblePersonsGetOppositeWidthsForEmptyAndFilledLists)
{
    // Newer control: widths in characters, 0.1384 of the width asked for
    // (to the pixel).
    struct Case {
        bool filled;
        double callersWidth;       // 0: fitted
        double responsiblesWidth;  // 0: fitted
    };
    // Empty lists give the responsibles column a fixed 150 × 0.1384 ≈ 20.76 characters and fit the
    // callers column. Filled lists give the callers column a fixed 100 × 0.1384 = 13.84 and fit
    // the responsibles.
    for (const Case& c : {Case{false, 0, 150 * 0.1384}, Case{true, 100 * 0.1384, 0}}) {
        SCOPED_TRACE(c.filled);
        if (c.filled)
            storeSettings([](storage::cSettings& s) {
                s.Callers->FromArray({{QStringLiteral("A rather long caller name indeed"), QStringLiteral("x@y.z"),
                                       QString(), QString(), QString()}});
                s.Responsibles->FromArray({{QStringLiteral("A rather long person name indeed"), QString(), 1}});
            });
        openSettings();
        const auto widthOf = [](const QString& column) { return sheet().getRange(column)->ColumnWidth(); };
        selectTab(foundation::LNGCALLER);
        EXPECT_EQ(columnA().size(), c.filled ? 1 : 0);
        // A case width of 0 means the column is fitted. The check then only asserts that the
        // column is not at the fixed width.
        if (c.callersWidth > 0)
            EXPECT_NEAR(widthOf(QStringLiteral("A:A")), c.callersWidth, 0.1);
        else
            EXPECT_GT(std::abs(widthOf(QStringLiteral("A:A")) - 100 * 0.1384), 0.1);
        selectTab(foundation::LNGASSIGNTO);
        EXPECT_EQ(columnA().size(), c.filled ? 1 : 0);
        if (c.responsiblesWidth > 0)
            EXPECT_NEAR(widthOf(QStringLiteral("C:C")), c.responsiblesWidth, 0.1);
        else
            EXPECT_GT(std::abs(widthOf(QStringLiteral("A:A")) - 150 * 0.1384), 0.1);
        // The list control keeps a width of 6500 whether the lists are empty or filled.
        EXPECT_EQ(settings::objExcelList->Width(), 6500);
        closeSettings();
    }
}

TEST_F(ListPagesTest, SavingSortsByColumnAAndDropsRowsWithoutIt)
{
    using namespace foundation;
    openSettings();
    // Row 2 has no problem type, so it must be dropped. "audio" is expected before "Network",
    // which in plain character order would sort after it, so the sort does not follow case.
    typeRow(2, {QString(), QStringLiteral("orphan category"), QStringLiteral("5")});
    typeRow(3, {QStringLiteral("Network"), QStringLiteral("Infrastructure"), QStringLiteral("20")});
    typeRow(4, {QStringLiteral("audio"), QStringLiteral("Hardware"), QStringLiteral("10")});
    selectTab(LNGSTATUS);
    typeRow(2, {QStringLiteral("Zeta")});
    typeRow(3, {QStringLiteral("alpha")});
    typeRow(4, {QStringLiteral("Mid")});
    // Leaving a page and coming back reloads it from the saved list, which is what shows the
    // sorting and the dropped row.
    selectTab(LNGPROBLEM);
    EXPECT_EQ(columnA(), QStringList({QStringLiteral("audio"), QStringLiteral("Network")}));
    // "Network" moved from row 3 to row 3 after "audio" took row 2, and its category moved with
    // it, so whole rows are sorted, not just column A.
    EXPECT_EQ(cell(QStringLiteral("B3")), QStringLiteral("Infrastructure"));
    // Row 4 is empty because the row without a problem type is gone, which leaves two rows.
    EXPECT_EQ(cell(QStringLiteral("B4")), QString());
    selectTab(LNGSTATUS);
    EXPECT_EQ(columnA(), QStringList({QStringLiteral("alpha"), QStringLiteral("Mid"), QStringLiteral("Zeta")}));
}

TEST_F(ListPagesTest, CallerCategoriesAndStatusesShareOnePageEachWithItsOwnList)
{
    using namespace foundation;
    storeSettings([](storage::cSettings& s) { s.Statuses->AddUnique(QStringLiteral("Open")); });
    auto& f = openSettings();
    selectTab(LNGCALLERCATEGORY);
    // The window's objSimpleList is the settings object's own CallerCategories list, so rows typed
    // here go straight into it.
    EXPECT_EQ(f.objSimpleList, storage::objSettings->CallerCategories);
    EXPECT_EQ(cell(QStringLiteral("A1")), LNGCALLERCATEGORY);
    EXPECT_TRUE(columnA().isEmpty());
    typeRow(2, {QStringLiteral("Gold")});
    selectTab(LNGSTATUS);
    EXPECT_EQ(f.objSimpleList, storage::objSettings->Statuses);
    EXPECT_EQ(cell(QStringLiteral("A1")), LNGSTATUS);
    EXPECT_EQ(columnA(), QStringList{QStringLiteral("Open")});
    // After the switch, "Gold" is already in CallerCategories, so leaving the page saved it
    // without OK.
    EXPECT_EQ(storage::objSettings->CallerCategories->Entries(), QStringList{QStringLiteral("Gold")});
    // A page without a list of its own leaves the window's list as it was.
    selectTab(LNGCALLER);
    EXPECT_EQ(f.objSimpleList, storage::objSettings->Statuses);
}

TEST_F(ListPagesTest, APageChangeClearsOnlyTheCellsA2ToE2999)
{
    openSettings();
    selectTab(foundation::LNGCALLER);
    typeRow(2, {QStringLiteral("Bob"), QString(), QString(), QString(), QStringLiteral("note")});
    // F5 lies right of column E and A3000 lies below row 2999, so both cells are outside the block
    // that a page change clears.
    sheet().getRange(QStringLiteral("F5"))->setValue(QStringLiteral("beside"));
    sheet().getRange(QStringLiteral("A3000"))->setValue(QStringLiteral("below"));
    selectTab(foundation::LNGSTATUS);
    EXPECT_EQ(cell(QStringLiteral("A2")), QString());
    EXPECT_EQ(cell(QStringLiteral("E2")), QString());
    EXPECT_EQ(cell(QStringLiteral("F5")), QStringLiteral("beside"));
    EXPECT_EQ(cell(QStringLiteral("A3000")), QStringLiteral("below"));
}

TEST_F(ListPagesTest, WithoutASpreadsheetObjectNoListPageIsMade)
{
    auto& f = openSettings();
    settings::objExcelList->ObjectList.reset();
    selectTab(foundation::LNGSTATUS);
    // objPrevControl is where the other tests find the current page, so it staying empty shows
    // that no page was built. No error box shows that the missing object is passed over silently.
    EXPECT_FALSE(f.objPrevControl);
    EXPECT_FALSE(foundation::errorShown());
}
