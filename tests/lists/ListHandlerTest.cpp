// The list grid on both control versions: adding it to a form (and the
// missing control), its look, the readers' edge cases, writing, the
// check-box column, the selection poll ticked by hand, and the print-out.
#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "lists/ListHandler.h"
#include "lists/TimerWindow.h"
#include "platform/com/Com.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/Runtime.h"
#include "platform/win/Launcher.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using lists::cListHandler;
using testsupport::endsProcess;
using testsupport::errorOf;

namespace {

// Gives the grid a real form to sit on; newForm<frmHost> creates it under the name "frmHost", and
// the fixture unloads it in TearDown.
class frmHost : public ui::Form {
public:
    frmHost() : ui::Form(QStringLiteral("frmHost")) {}
};

// A form with a grid on it; the parameter says whether only the oldest
// control version is tried.
class ListHandlerTest : public ::testing::TestWithParam<bool> {
protected:
    // Resets shared state so that no earlier test leaves anything behind. Every ProgID is
    // unblocked and the spreadsheet control is registered before the form exists, so AddToForm can
    // create the control. NoXP is copied from the test parameter here, before any test calls
    // add(), because the version is chosen inside AddToForm.
    void SetUp() override
    {
        foundation::resetErrorHandlingForTests();
        foundation::resetFileHandlingForTests();
        com::unblockAll();
        scripting::registerComponents();
        ui::registerSpreadsheet();
        host = ui::newForm<frmHost>();
        grid = std::make_unique<cListHandler>();
        grid->ListName = QStringLiteral("objTicketsList");
        grid->NoXP = GetParam();
    }
    // Undoes SetUp in reverse order. The grid goes first, while its host still exists. The form is
    // unloaded only if a test has not already unloaded it. The registry and error state are then
    // cleared for the next test.
    void TearDown() override
    {
        grid.reset();
        if (host->isLoaded())
            host->Unload();
        host.reset();
        ui::unregisterSpreadsheet();
        com::unblockAll();
        foundation::resetFileHandlingForTests();
        foundation::resetErrorHandlingForTests();
    }
    // Tests that need the control call this first. ObjectList is the spreadsheet that was created,
    // so a null here means no version could be made, and the checks that follow would have nothing
    // to read.
    void add()
    {
        grid->AddToForm(*host);
        ASSERT_TRUE(grid->ObjectList);
    }
    // Rows of column A (and B) under a header, written as an owner does.
    void fill(const ui::CellArray& rows, const QString& range)
    {
        // Writes the way an owner does, between EditMode(true) and EditMode(false), with "Name" in
        // A1 so that the rows the readers count start under the header. The range must match the
        // shape of rows; for example, three one-cell rows go to "A2:A4".
        grid->EditMode(true);
        grid->SetValue(QStringLiteral("A1"), QStringLiteral("Name"));
        grid->SetValue(range, rows);
        grid->EditMode(false);
    }
    // The user puts the cursor on a cell.
    void userSelects(const QString& address) { grid->ObjectList->getRange(address)->Select(); }

    // Shared because newForm hands the form out that way; TearDown resets it only after Unload.
    std::shared_ptr<frmHost> host;
    std::unique_ptr<cListHandler> grid;
};

// Each TEST_P runs twice. With false, NoXP is off and the newer control is tried first (named
// NewControl). With true, only the oldest version is tried (named OldControl).
INSTANTIATE_TEST_SUITE_P(Versions, ListHandlerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OldControl" : "NewControl"; });

TEST_P(ListHandlerTest, AddToFormGivesTheGridItsPlaceAndLook)
{
    // Place and size are set on the handler before the control exists; AddToForm must carry all
    // four values over to the control.
    grid->Top = 600;
    grid->LeftPos = 300;
    grid->Height = 3000;
    grid->setWidth(4500);
    add();
    ASSERT_TRUE(grid->List);
    // With every version available, XP is on exactly when NoXP is off: NoXP false gives Owc10 with
    // XP true, and NoXP true gives Owc9 with XP false.
    EXPECT_EQ(grid->XP, !GetParam());
    EXPECT_EQ(grid->ObjectList->version(), GetParam() ? ui::SpreadsheetVersion::Owc9 : ui::SpreadsheetVersion::Owc10);
    EXPECT_EQ(grid->List->objectName(), QStringLiteral("objTicketsList"));
    EXPECT_EQ(grid->List->Top(), 600);
    EXPECT_EQ(grid->List->Left(), 300);
    EXPECT_EQ(grid->List->Height(), 3000);
    EXPECT_EQ(grid->List->Width(), 4500);
    EXPECT_TRUE(grid->List->Visible());

    // These checks cover the look AddToForm gives. The header row is shaded and bold, and column
    // A, row 1500 included, uses Tahoma 8. F1 holds the count of column A. B1 and G2 are locked
    // while F2000 stays open, and the sheet is protected. There is no toolbar, no column headings
    // and no vertical bar, and the header row is frozen.
    auto& s = *grid->ObjectList;
    EXPECT_EQ(s.getRange("C1")->getInterior()->Color(), ui::RGB(236, 233, 216));
    EXPECT_TRUE(s.getRange("E1")->getFont()->Bold());
    EXPECT_EQ(s.getRange("A1500")->getFont()->Name(), QStringLiteral("Tahoma"));
    EXPECT_EQ(s.getRange("A1500")->getFont()->Size(), 8.0);
    EXPECT_EQ(s.getRange("F1")->Formula(), QStringLiteral("=Counta(A1:A10000)"));
    EXPECT_TRUE(s.getRange("B1")->Locked());
    EXPECT_FALSE(s.getRange("F2000")->Locked());
    EXPECT_TRUE(s.getRange("G2")->Locked());
    EXPECT_TRUE(s.ActiveSheet()->getProtection()->Enabled());
    EXPECT_FALSE(s.DisplayToolbar());
    EXPECT_FALSE(s.headingsColumns());
    EXPECT_FALSE(s.verticalBar());
    EXPECT_EQ(s.frozenRows(), 1);
    EXPECT_EQ(s.frozenColumns(), 0);

    // SetExcelVisible(true) brings back the toolbar, the row headings and the vertical bar, while
    // ColHeaders(false) keeps the column headings off.
    grid->SetExcelVisible(true);
    grid->ColHeaders(false);
    EXPECT_TRUE(s.DisplayToolbar());
    EXPECT_FALSE(s.headingsColumns());
    EXPECT_TRUE(s.headingsRows());
    EXPECT_TRUE(s.verticalBar());
    // FreezePanes freezes the rows above and the columns to the left of the given cell. A1 freezes
    // nothing; C3 freezes rows 1–2 and columns A–B, so both counts are 2.
    grid->FreezePanes(QStringLiteral("A1"));
    EXPECT_EQ(s.frozenRows(), 0);
    grid->FreezePanes(QStringLiteral("C3"));
    EXPECT_EQ(s.frozenRows(), 2);
    EXPECT_EQ(s.frozenColumns(), 2);
}

TEST_P(ListHandlerTest, VersionTableRoadsRunOnTheirOwnControl)
{
    add();
    // Every road that differs between the versions runs on the version in
    // use (a wrong branch would raise 438) and sets what it is for.
    namespace owc = ui::owc;
    // Each constant comes from the constant family of the version in use, so one set of checks
    // serves both parameters.
    const bool xp = grid->XP;
    const auto sheet = grid->ObjectList;
    const int dash = xp ? owc::xlDash : owc::ssLineStyleDash;
    const int none = xp ? owc::xlLineStyleNone : owc::ssLineStyleNone;
    const int rightEdge = xp ? owc::xlEdgeRight : owc::ssEdgeRight;
    const int topEdge = xp ? owc::xlEdgeTop : owc::ssEdgeTop;
    auto edge = [&](const char* cell, int item) { return sheet->getRange(cell)->getBorders(item); };
    // errorOf runs the block and returns the error number it raised; 0 means every call found its
    // member on the control in use.
    EXPECT_EQ(errorOf([&] {
                  // The dashed border runs down the whole column and along the whole row.
                  grid->RightEdgeColDash(sheet->getRange("C3"));
                  // C1 and C40 both carry the dash, so the border spans all of column C, not just
                  // C3; B1 shows that the neighbouring column is untouched.
                  EXPECT_EQ(edge("C1", rightEdge)->LineStyle(), dash);
                  EXPECT_EQ(edge("C40", rightEdge)->LineStyle(), dash);
                  EXPECT_EQ(edge("B1", rightEdge)->LineStyle(), none);
                  if (xp) {
                      // The weight is checked only on the XP road, since only that family of
                      // constants is used for it here.
                      EXPECT_EQ(edge("C1", rightEdge)->Weight(), owc::xlMedium);
                  }
                  grid->TopEdgeRowDash(sheet->getRange("B2"));
                  // TopEdgeRowDash on B2 dashes the top edge of the whole of row 2, as seen at A2
                  // and H2, and leaves row 3 alone.
                  EXPECT_EQ(edge("A2", topEdge)->LineStyle(), dash);
                  EXPECT_EQ(edge("H2", topEdge)->LineStyle(), dash);
                  EXPECT_EQ(edge("A3", topEdge)->LineStyle(), none);

                  grid->CenterAlign(QStringLiteral("B:B"));
                  EXPECT_EQ(xp ? sheet->getRange("B5")->HorizontalAlignment() : sheet->getRange("B5")->HAlignment(),
                            xp ? owc::xlHAlignCenter : owc::ssHAlignCenter);

                  // Fitting widens a column to its longest text.
                  grid->SetValue(QStringLiteral("A4"), QStringLiteral("A rather long text for one narrow column"));
                  // Column A is narrowed first, with a width chosen per version, so the widening
                  // done by AutoFitCols can be measured against it.
                  sheet->getRange("A:A")->setColumnWidth(xp ? 2 : 15);
                  const int narrow = sheet->ActiveSheet()->columnWidthPixels(1);
                  grid->AutoFitCols(QStringLiteral("A:E"));
                  // Must be more than 50 pixels wider than the narrowed column, which the long
                  // text in A4 needs.
                  EXPECT_GT(sheet->ActiveSheet()->columnWidthPixels(1), narrow + 50);

                  // The two versions keep the horizontal bar in different places: the window on
                  // the XP road, the sheet itself on the other.
                  auto horizontalBar = [&] {
                      return xp ? sheet->ActiveWindow()->DisplayHorizontalScrollBar()
                                : sheet->DisplayHorizontalScrollBar();
                  };
                  grid->DisplayHorizontalScroll(false);
                  EXPECT_FALSE(horizontalBar());
                  grid->DisplayHorizontalScroll(true);
                  EXPECT_TRUE(horizontalBar());

                  // Cleared first, so MoveRight is seen both to switch moving-after-Return back on
                  // and to set its direction to the right.
                  sheet->MoveAfterReturn = false;
                  grid->MoveRight();
                  EXPECT_TRUE(sheet->MoveAfterReturn);
                  EXPECT_EQ(sheet->MoveAfterReturnDirection(), xp ? owc::xlToRight : owc::ssDirectionToRight);

                  // ClearAll removes formats as well as values: both the dashed border on C1 and
                  // the text in A4 are gone.
                  grid->ClearAll();
                  EXPECT_EQ(edge("C1", rightEdge)->LineStyle(), none);
                  EXPECT_TRUE(sheet->getRange("A4")->Text().isEmpty());
              }),
              0);
    grid->SetValue(QStringLiteral("B2"), QStringLiteral("x"));
    // The argument 3 gives right alignment on both versions, each through its own property.
    grid->FixHorizontalAlign(grid->ObjectList->getRange("B2"), 3);
    if (grid->XP)
        EXPECT_EQ(grid->ObjectList->getRange("B2")->HorizontalAlignment(), ui::owc::xlHAlignRight);
    else
        EXPECT_EQ(grid->ObjectList->getRange("B2")->HAlignment(), ui::owc::ssHAlignRight);

    // "B" and "B:B" size the same column; the grid stays in edit mode.
    grid->SetColumnWidth(QStringLiteral("B"), 150);
    // Measured after sizing by "B"; sizing again by "B:B" must leave the width unchanged, and it
    // must be close to the 150 asked for.
    const int narrow = grid->ObjectList->ActiveSheet()->columnWidthPixels(2);
    grid->SetColumnWidth(QStringLiteral("B:B"), 150);
    EXPECT_EQ(grid->ObjectList->ActiveSheet()->columnWidthPixels(2), narrow);
    EXPECT_NEAR(narrow, 150, 5);
    // SetColumnWidth leaves the grid in edit mode, with protection off and screen updating paused,
    // until the EditMode(false) below.
    EXPECT_FALSE(grid->ObjectList->ActiveSheet()->getProtection()->Enabled());
    EXPECT_FALSE(grid->ObjectList->ScreenUpdating());
    grid->EditMode(false);
}

TEST_P(ListHandlerTest, ReadersKeepTheirEdgeCases)
{
    add();
    // Column A empty under the header.
    grid->SetValue(QStringLiteral("A1"), QStringLiteral("Name"));
    // With only the header present, UsedRows reads the count cell "f1" as 0, and both readers
    // return nothing rather than a header row.
    EXPECT_EQ(grid->UsedRows(QStringLiteral("f1")), 0);
    EXPECT_TRUE(grid->fncGetRangeArray(QStringLiteral("f1"), QStringLiteral("b")).empty());
    EXPECT_EQ(grid->fncGetRangeDic(QStringLiteral("f1"), QStringLiteral("a"))->Count(), 0);

    // Six rows are written to A2:B7, but A6 is empty, so the count cell sees five filled cells
    // under the header.
    fill({{QStringLiteral("pear"), 3.0},
          {QStringLiteral("-minus"), QStringLiteral("+plus")},
          {QStringLiteral("apple"), vb::Variant::null()},
          {QStringLiteral("pear"), 4.0},
          {vb::Variant(), QStringLiteral("gap")},
          {QStringLiteral("zebra"), 5.0}},
         QStringLiteral("A2:B7"));
    // Five filled cells under the header: rows 2 to 6 are read, sorted, so
    // the row after the gap moves up and the gap row (last after sorting)
    // drops out.
    const ui::CellArray rows = grid->fncGetRangeArray(QStringLiteral("f1"), QStringLiteral("b"));
    ASSERT_EQ(rows.size(), 5u);
    // A text that starts with "-" or "+" is read back with a leading apostrophe, which also puts
    // "'-minus" first in the sort.
    const QStringList firsts{QStringLiteral("'-minus"), QStringLiteral("apple"), QStringLiteral("pear"),
                             QStringLiteral("pear"), QStringLiteral("zebra")};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][0].toString(), firsts[static_cast<qsizetype>(i)]) << i;
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("'+plus"));
    EXPECT_EQ(rows[1][1].toString(), QString());  // Null reads as ""
    // Numbers are read back as text: 3.0 comes back as "3".
    EXPECT_EQ(rows[2][1].toString(), QStringLiteral("3"));

    const auto dic = grid->fncGetRangeDic(QStringLiteral("f1"), QStringLiteral("a"));
    EXPECT_EQ(dic->Count(), 4);  // the second "pear" is dropped

    // Rows past 1000 are not sorted before reading.
    grid->SetValue(QStringLiteral("A2:B10000"), QString());
    // A2 holds "b", A3:A1000 hold "c" and A1001 holds "a", filling 1000 rows. Read in sheet order,
    // the first is "b" and the last is "a"; a sorted read would put "a" first.
    grid->SetValue(QStringLiteral("A2"), QStringLiteral("b"));
    grid->SetValue(QStringLiteral("A1001"), QStringLiteral("a"));
    grid->SetValue(QStringLiteral("A3:A1000"), QStringLiteral("c"));
    const ui::CellArray all = grid->fncGetRangeArray(QStringLiteral("f1"), QStringLiteral("a"));
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_EQ(all.front()[0].toString(), QStringLiteral("b"));
    EXPECT_EQ(all.back()[0].toString(), QStringLiteral("a"));
}

TEST_P(ListHandlerTest, WritingValuesFormulasAndColours)
{
    add();
    // Texts of blanks only, empty texts and empty Variants clear the cell. A zero, false, and a
    // text with blanks around a letter are written.
    const struct {
        vb::Variant value;
        bool cleared;
    } cases[] = {{QStringLiteral("   "), true}, {QString(), true}, {vb::Variant(), true}, {int16_t{0}, false},
                 {false, false}, {QStringLiteral(" x "), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.typeName().toStdString() + ":" + c.value.toString().toStdString());
        // Each case starts from a filled cell, so "cleared" means the write emptied it.
        grid->SetValue(QStringLiteral("C3"), QStringLiteral("before"));
        grid->SetValue(QStringLiteral("C3"), c.value);
        EXPECT_EQ(grid->ObjectList->getRange("C3")->Value().isEmpty(), c.cleared);
    }
    // The last action names the last case written, the " x " text, together with its type.
    EXPECT_EQ(foundation::fncGetLastAction(), QStringLiteral("Setting value of cells: C3 to a value of type String"));
    grid->SetFormula(QStringLiteral("D4"), QStringLiteral("=Counta(A1:A3)"));
    // The second argument of GetValue chooses the type of the result. Here the count formula over
    // A1:A3 is read as a currency of 0.
    EXPECT_EQ(grid->GetValue(QStringLiteral("D4"), 6).toCurrency(), vb::Currency::fromDouble(0));
    // An empty formula clears the cell rather than leaving a formula behind.
    grid->SetFormula(QStringLiteral("D4"), QString());
    EXPECT_TRUE(grid->ObjectList->getRange("D4")->Formula().isEmpty());

    grid->SetValue(QStringLiteral("E5"), QStringLiteral("12.5"));
    EXPECT_EQ(grid->GetValue(QStringLiteral("E5"), 14).toCurrency(), vb::Currency::fromDouble(12.5));
    EXPECT_EQ(grid->GetValue(QStringLiteral("E5"), 8).toString(), QStringLiteral("12.5"));
    EXPECT_TRUE(grid->GetValue(QStringLiteral("E5"), 7).isEmpty());
    EXPECT_EQ(grid->GetValue(QStringLiteral("E6"), 2).type(), vb::VarType::Integer);

    // Setting an interior colour also sets the cells' border colour, and the sheet is left
    // unprotected afterwards.
    grid->SetInteriorColor(QStringLiteral("A2:E2"), 16764057, false);
    EXPECT_EQ(grid->GetInteriorColor(QStringLiteral("C2")), 16764057);
    EXPECT_EQ(grid->ObjectList->getRange("C2")->getBorders()->Color(), 0xC0C0C0);
    EXPECT_FALSE(grid->ObjectList->ActiveSheet()->getProtection()->Enabled());

    // SetDicList writes the dictionary's items down column A from A2, in the order they were
    // added. It clears the rows below them as far as A200 but not A201.
    auto words = foundation::fncCreateDic();
    words->Add(QStringLiteral("k1"), QStringLiteral("first"));
    words->Add(QStringLiteral("k2"), QStringLiteral("second"));
    grid->SetValue(QStringLiteral("A200"), QStringLiteral("old"));
    grid->SetValue(QStringLiteral("A201"), QStringLiteral("kept"));
    grid->SetDicList(words);
    EXPECT_EQ(grid->ObjectList->getRange("A2")->Value().toString(), QStringLiteral("first"));
    EXPECT_EQ(grid->ObjectList->getRange("A3")->Value().toString(), QStringLiteral("second"));
    EXPECT_TRUE(grid->ObjectList->getRange("A200")->Value().isEmpty());
    EXPECT_EQ(grid->ObjectList->getRange("A201")->Value().toString(), QStringLiteral("kept"));
}

TEST_P(ListHandlerTest, PollRaisesOneSelectionChangePerMoveAndNoneInEditMode)
{
    add();
    fill({{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}}, QStringLiteral("A2:A4"));
    grid->SetVisibleRange(QStringLiteral("A1:E4"));
    // Turning events on creates the timer window that polls the selection; the test ticks it by
    // hand instead of waiting for its interval.
    grid->RaiseEventsEnabled(true);
    // SelectCell stores the address in absolute form, "$A$2", and the poll compares against that.
    grid->SelectCell(QStringLiteral("A2"));
    EXPECT_EQ(grid->SelectedCell, QStringLiteral("$A$2"));
    QSignalSpy changes(grid.get(), &cListHandler::SelectionChange);
    lists::frmTimer* timer = grid->timerWindow();
    ASSERT_NE(timer, nullptr);
    // Watched through a QPointer so the window's deletion can be checked at the end.
    const QPointer<lists::frmTimer> watched(timer);
    // The window polls every 500 ms and stays hidden and modeless.
    EXPECT_EQ(timer->TimerInterval(), 500);
    EXPECT_FALSE(timer->isShownModal());
    EXPECT_FALSE(timer->Visible());

    // tick() reports whether the timer was running when it was ticked.
    EXPECT_TRUE(timer->timTimer->tick());
    EXPECT_EQ(changes.count(), 0);  // the first row was selected by code
    // Two ticks after one move raise one event. The first tick records $C$3; the second finds
    // nothing changed.
    userSelects(QStringLiteral("C3"));
    timer->timTimer->tick();
    timer->timTimer->tick();
    ASSERT_EQ(changes.count(), 1);
    // The event carries the absolute address, and Row and Column follow it: C3 is row 3, column 3.
    EXPECT_EQ(changes.at(0).at(0).toString(), QStringLiteral("$C$3"));
    EXPECT_EQ(grid->Row, 3);
    EXPECT_EQ(grid->Column, 3);

    // Only the "$" signs differ: no move.
    grid->SelectedCell = QStringLiteral("C3");
    timer->timTimer->tick();
    EXPECT_EQ(changes.count(), 1);

    // A click on the header selects the cell below it, as code does: the
    // poll records it without an event.
    userSelects(QStringLiteral("D1"));
    timer->timTimer->tick();
    EXPECT_EQ(changes.count(), 1);
    // The header click is moved down to D2 and recorded as SelectedCell with Row 2, and no event
    // is raised.
    EXPECT_EQ(grid->ObjectList->Selection()->Address(), QStringLiteral("$D$2"));
    EXPECT_EQ(grid->SelectedCell, QStringLiteral("$D$2"));
    EXPECT_EQ(grid->Row, 2);

    // Edit mode stops the timer; nothing ticks.
    grid->EditMode(true);
    userSelects(QStringLiteral("B4"));
    // In edit mode the timer is stopped, so tick() returns false and the move to B4 is not seen
    // yet.
    EXPECT_FALSE(timer->timTimer->tick());
    grid->EditMode(false);
    // After EditMode(false) the timer runs again, and the pending move to B4 raises the second
    // event.
    timer->timTimer->tick();
    EXPECT_EQ(changes.count(), 2);

    // A viewable range of one row (the header alone) is not polled.
    grid->SetVisibleRange(QStringLiteral("A1:E1"));
    // With the viewable range set to the header row alone, a move to A3 raises nothing.
    userSelects(QStringLiteral("A3"));
    timer->timTimer->tick();
    EXPECT_EQ(changes.count(), 2);

    // Turning events off releases the timer window; the QPointer going null shows the window was
    // deleted.
    grid->RaiseEventsEnabled(false);
    EXPECT_EQ(grid->timerWindow(), nullptr);
    EXPECT_TRUE(watched.isNull());  // unloaded and gone
}

TEST_P(ListHandlerTest, CheckBoxColumnFlipsWithoutAnEvent)
{
    add();
    fill({{QStringLiteral("a"), vb::Variant()}, {QStringLiteral("b"), vb::Variant()}}, QStringLiteral("A2:B3"));
    // Unticked before the column becomes a check-box column, so B3 starts unticked while B2, left
    // empty, starts ticked.
    grid->SetChecked(QStringLiteral("B3"), false);
    grid->SetVisibleRange(QStringLiteral("A1:B3"));
    // The column is kept by its letter, "B", and the whole column takes the Wingdings font for the
    // boxes.
    grid->SetCheckedColumn(QStringLiteral("B:B"));
    EXPECT_TRUE(grid->Checkboxes);
    EXPECT_EQ(grid->CheckBoxCol, QStringLiteral("B"));
    EXPECT_EQ(grid->ObjectList->getRange("B7")->getFont()->Name(), QStringLiteral("Wingdings"));
    EXPECT_TRUE(grid->GetChecked(QStringLiteral("B2")));  // empty counts as ticked
    EXPECT_FALSE(grid->GetChecked(QStringLiteral("B3")));

    QSignalSpy changes(grid.get(), &cListHandler::SelectionChange);
    lists::frmTimer* timer = grid->timerWindow();
    // Selecting a box cell flips it and writes the unticked mark in place of raising
    // SelectionChange.
    userSelects(QStringLiteral("B2"));
    timer->timTimer->tick();
    EXPECT_FALSE(grid->GetChecked(QStringLiteral("B2")));
    EXPECT_EQ(grid->ObjectList->getRange("B2")->Value().toString(), QString(QChar(168)));
    timer->timTimer->tick();  // still there: nothing
    EXPECT_FALSE(grid->GetChecked(QStringLiteral("B2")));
    userSelects(QStringLiteral("B3"));
    timer->timTimer->tick();
    EXPECT_TRUE(grid->GetChecked(QStringLiteral("B3")));
    // Flipping boxes raised no event; moving on to A3, outside the box column, raises one.
    EXPECT_EQ(changes.count(), 0);
    userSelects(QStringLiteral("A3"));
    timer->timTimer->tick();
    EXPECT_EQ(changes.count(), 1);
    // QUILLON_SCREENSHOT_DIR: a picture of the grid with its boxes.
    if (const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR"); !dir.isEmpty()) {
        grid->SetExcelVisible(true);
        host->setClientSize(7500, 4000);
        host->Show();
        ui::DoEvents();
        host->widget()->grab().save(dir + QStringLiteral("/grid-") + (GetParam() ? "old" : "new") + QStringLiteral(".png"));
    }
}

TEST_P(ListHandlerTest, PrintSheetWritesTheUsedRangeAndPrintsIt)
{
    // The starter records launch and print requests instead of carrying them out, so the print-out
    // can be checked.
    win::RecordingStarter starter;
    add();
    grid->ClearAll();
    // After ClearAll the used range is empty, so nothing is written or printed.
    grid->PrintSheet(nullptr);
    EXPECT_TRUE(starter.entries().empty());  // an empty sheet prints nothing

    fill({{QStringLiteral("Smith & Sons")}}, QStringLiteral("A2:A2"));
    grid->PrintSheet(nullptr);
    // Expects one print request, for a file named OWCPrint.htm, whose HTML holds the cell text
    // with "&" escaped.
    ASSERT_EQ(starter.entries().size(), 1u);
    EXPECT_EQ(starter.entries()[0].kind, win::RecordingStarter::Kind::Print);
    EXPECT_TRUE(starter.entries()[0].target.endsWith(QStringLiteral("OWCPrint.htm")));
    const QString html = testsupport::readFile(starter.entries()[0].target);
    EXPECT_TRUE(html.contains(QStringLiteral("Smith &amp; Sons"))) << html.toStdString();
}

TEST_P(ListHandlerTest, WidthAndVisibleAreKeptUntilTheControlExists)
{
    // These values are set before the control exists. The handler keeps width and visibility and
    // hands them over in AddToForm; the scroll and edit-mode calls are accepted without a control.
    grid->setWidth(4500);
    grid->Visible(false);
    grid->DisplayVerticalScroll(true);
    grid->EditMode(true);
    EXPECT_EQ(grid->Width(), 4500);
    add();
    EXPECT_EQ(grid->List->Width(), 4500);
    EXPECT_FALSE(grid->List->Visible());
    grid->Visible(true);
    EXPECT_TRUE(grid->List->Visible());
}

// The missing control: the question, then the download page or the
// shut-down message with the program's title, and the process ends.
TEST(ListHandlerMissing, NoControlVersionAsksAndEnds)
{
    // Each case pairs the answer given to the first box with the program title expected in the
    // shut-down message.
    const struct {
        int answer;
        QString title;
    } cases[] = {{ui::vbYes, foundation::kTitleHelpdesk}, {ui::vbNo, foundation::kTitleHelpdesk},
                 {ui::vbNo, foundation::kTitleSettings}, {ui::vbNo, foundation::kTitleExampleData}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + (c.answer == ui::vbYes ? " yes" : " no"));
        // Each case starts with fresh error handling and a fresh registration, with all three
        // ProgIDs blocked so that no version can be created.
        foundation::resetErrorHandlingForTests();
        foundation::setWindowTitle(c.title);
        ui::registerSpreadsheet();
        for (const QString& id : {ui::kProgIdSpreadsheetOwc9, ui::kProgIdSpreadsheetOwc10, ui::kProgIdSpreadsheetOwc11})
            com::blockProgId(id);
        win::RecordingStarter starter;
        ui::ScriptedAnswers answers;
        // The first answer goes to the question; the OK is for the shut-down box that follows a
        // No.
        answers.then(c.answer).then(ui::vbOK);
        auto host = ui::newForm<frmHost>();
        cListHandler grid;
        grid.ListName = QStringLiteral("exsList");
        // AddToForm must end the process rather than return.
        EXPECT_TRUE(endsProcess([&] { grid.AddToForm(*host); }));
        ASSERT_GE(answers.shown().size(), 1u);
        EXPECT_TRUE(answers.shown()[0].text.startsWith(QStringLiteral("Unable to start the MS Office Web Components!\r\n")));
        // Yes opens the download page and shows no further box. No opens nothing and shows a
        // second box made of the window title and " will now shut down!".
        if (c.answer == ui::vbYes) {
            ASSERT_EQ(starter.entries().size(), 1u);
            EXPECT_EQ(starter.entries()[0].target, lists::kSpreadsheetDownloadUrl);
            EXPECT_EQ(answers.shown().size(), 1u);
        } else {
            EXPECT_TRUE(starter.entries().empty());
            ASSERT_EQ(answers.shown().size(), 2u);
            EXPECT_EQ(answers.shown()[1].text, c.title + QStringLiteral(" will now shut down!"));
        }
        // Undone inside the loop, so one case's blocks do not carry over to the next.
        host->Unload();
        com::unblockAll();
        ui::unregisterSpreadsheet();
    }
    foundation::resetErrorHandlingForTests();
}

// Which version each state of the class registry gives.
TEST(ListHandlerVersions, NewerVersionsFirstAndOnlyTheOldestWithNoXP)
{
    // Newer versions are tried first: Owc10, then Owc11 if Owc10 is blocked, and Owc9 only when
    // both are blocked. NoXP goes straight to Owc9. XP is on for the two newer versions only.
    const struct {
        bool noXP;
        std::vector<QString> blocked;
        ui::SpreadsheetVersion version;
        bool xp;
    } cases[] = {
        {false, {}, ui::SpreadsheetVersion::Owc10, true},
        {false, {ui::kProgIdSpreadsheetOwc10}, ui::SpreadsheetVersion::Owc11, true},
        {false, {ui::kProgIdSpreadsheetOwc10, ui::kProgIdSpreadsheetOwc11}, ui::SpreadsheetVersion::Owc9, false},
        {true, {}, ui::SpreadsheetVersion::Owc9, false},
    };
    // Registered once for the whole table. Each case lifts its blocks at the end, so the next case
    // starts with every version available.
    ui::registerSpreadsheet();
    for (const auto& c : cases) {
        for (const QString& id : c.blocked)
            com::blockProgId(id);
        auto host = ui::newForm<frmHost>();
        cListHandler grid;
        grid.ListName = QStringLiteral("exsList");
        grid.NoXP = c.noXP;
        grid.AddToForm(*host);
        EXPECT_EQ(grid.ObjectList->version(), c.version);
        EXPECT_EQ(grid.XP, c.xp);
        host->Unload();
        com::unblockAll();
    }
    ui::unregisterSpreadsheet();
}

}  // namespace
