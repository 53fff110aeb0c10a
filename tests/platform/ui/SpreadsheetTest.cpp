// The spreadsheet control: addresses, values and the counter formula, the
// default sort, layered looks, protection and the user's own actions, the
// two object models, and the control added to a form by ProgID.
#include "platform/com/Com.h"
#include "platform/ui/Form.h"
#include "platform/ui/Spreadsheet.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

using testsupport::errorOf;
using namespace ui;

namespace {

// Builds a sheet object of the given version with no form or view around it.
SpreadsheetPtr sheetOf(SpreadsheetVersion version) { return std::make_shared<Spreadsheet>(version); }

// A form the control is added to at run time.
class frmHost : public Form {
public:
    frmHost() : Form(QStringLiteral("frmHost")) {}
};

class SpreadsheetTest : public ::testing::Test {
protected:
    // Registers the spreadsheet ProgIDs for each test; TearDown lifts any blocks, unregisters them
    // and releases forms so one test's controls do not reach the next.
    void SetUp() override { registerSpreadsheet(); }
    void TearDown() override
    {
        com::unblockAll();
        unregisterSpreadsheet();
        releaseAllForms();
    }
    // Owc10 answers ActiveWindow.FreezePanes in the selection test, a member the by-name list
    // gives to the newer model, so s is a newer-model sheet.
    SpreadsheetPtr s = sheetOf(SpreadsheetVersion::Owc10);
};

TEST(SpreadsheetAddress, ReadsEveryFormTheListsUse)
{
    const struct {
        const char* address;
        // CellRect holds top row, left column, bottom row and right column: A1 is {1,1,1,1} and
        // $a$2 is {2,1,2,1}.
        CellRect rect;
        const char* written;
    } cases[] = {
        {"A1", {1, 1, 1, 1}, "$A$1"},
        {"$a$2", {2, 1, 2, 1}, "$A$2"},
        {"a2:e10000", {2, 1, 10000, 5}, "$A$2:$E$10000"},
        {"D2:D1", {1, 4, 2, 4}, "$D$1:$D$2"},  // reversed: the same cells in order
        {"A:E", {1, 1, kSheetRows, 5}, "$A:$E"},
        {"c:c", {1, 3, kSheetRows, 3}, "$C:$C"},
        {"1:1999", {1, 1, 1999, kSheetColumns}, "$1:$1999"},
        {"$E$3:$A$1", {1, 1, 3, 5}, "$A$1:$E$3"},
    };
    // A column range spans every row from 1 to kSheetRows, a row range every column up to
    // kSheetColumns, and a reversed range is put in order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(parseAddress(QString::fromLatin1(c.address)), c.rect);
        // formatAddress writes absolute, upper-case references, and whole columns or rows in the
        // short $A:$E or $1:$1999 form.
        EXPECT_EQ(formatAddress(c.rect), QString::fromLatin1(c.written));
    }
    // A lone column or row, row 0, a column past IV, three parts, an empty text, a sign, or a row
    // past the limit each raise 1004.
    for (const char* bad : {"B", "1", "A0", "IW1", "A1:B2:C3", "", "A-1", "A70000"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(errorOf([&] { parseAddress(QString::fromLatin1(bad)); }), 1004);
    }
}

TEST_F(SpreadsheetTest, ValuesArraysAndTheCounterFormula)
{
    auto ws = s->ActiveSheet();
    s->getRange("A1")->setValue(QStringLiteral("Header"));
    // setValues fills row by row; the empty Variant leaves B3 blank.
    s->getRange("A2:B3")->setValues({{QStringLiteral("x"), 1.5}, {QStringLiteral("y"), vb::Variant()}});
    s->getRange("A10000")->setValue(QStringLiteral("last counted"));
    s->getRange("A10001")->setValue(QStringLiteral("not counted"));
    // The function name is matched without case and the formula is stored as written, as Formula()
    // shows below.
    s->getRange("f1")->setFormula(QStringLiteral("=Counta(A1:A10000)"));
    ws->Calculate();
    // Counta counts the non-empty cells of A1:A10000, which are A1, A2, A3 and A10000, so 4;
    // A10001 lies outside the range.
    EXPECT_EQ(s->getRange("F1")->Value().toInteger(), 4);
    EXPECT_EQ(s->getRange("F1")->Formula(), QStringLiteral("=Counta(A1:A10000)"));

    const CellArray values = s->getRange("A2:B3")->Values();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0][1].toDouble(), 1.5);
    // Values is indexed by row, then column, so [1][1] is B3, the blank.
    EXPECT_TRUE(values[1][1].isEmpty());

    // A blank range clears; the count follows.
    s->getRange("A2:E10000")->ClearContents();
    // Read without another Calculate: only A1 remains filled in the counted range, so 1.
    EXPECT_EQ(s->getRange("F1")->Value().toInteger(), 1);
    EXPECT_TRUE(s->getRange("B2")->Value().isEmpty());
    EXPECT_EQ(s->getRange("A10001")->Value().toString(), QStringLiteral("not counted"));
}

TEST_F(SpreadsheetTest, DefaultSortIsAscendingByTheFirstColumnWithEmptyCellsLast)
{
    s->getRange("A2:B7")->setValues({{QStringLiteral("pear"), 1.0},
                                     {vb::Variant(), 2.0},
                                     {QStringLiteral("Apple"), 3.0},
                                     {10.0, 4.0},
                                     {QStringLiteral("apple"), 5.0},
                                     {2.0, 6.0}});
    s->getRange("A4")->getInterior()->setColor(0x99CCFF);  // the look moves with its row
    // The range runs past the data to row 1000; since empties go last, the six filled rows stay at
    // rows 2 to 7.
    s->getRange("a2:b1000")->Sort();
    const CellArray sorted = s->getRange("A2:B7")->Values();
    // Reading B as the old row numbers: the numbers 2 and 10 first, then Apple and apple in their
    // old order, pear, and the row with an empty A last.
    const double order[] = {6, 4, 3, 5, 1, 2};  // numbers, texts without case (stable), empty last
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(sorted[i][1].toDouble(), order[i]) << i;
    // The Apple row lands back on row 4, so its colour is still there; A2 now holds the row from
    // A7 and keeps the default white.
    EXPECT_EQ(s->getRange("A4")->getInterior()->Color(), 0x99CCFF);
    EXPECT_EQ(s->getRange("A2")->getInterior()->Color(), 0xFFFFFF);
}

TEST_F(SpreadsheetTest, TheLookSetLastWinsBetweenRowsColumnsAndCells)
{
    s->getRange("1:1999")->getFont()->setName(QStringLiteral("Tahoma"));
    s->getRange("B:B")->getFont()->setName(QStringLiteral("Wingdings"));
    s->getRange("1:1")->getFont()->setBold(true);
    // Column B was set after rows 1:1999, so its font wins at B5; A5 has only the row setting, and
    // A2500, outside both, keeps the default Arial.
    EXPECT_EQ(s->getRange("B5")->getFont()->Name(), QStringLiteral("Wingdings"));
    EXPECT_EQ(s->getRange("A5")->getFont()->Name(), QStringLiteral("Tahoma"));
    EXPECT_EQ(s->getRange("A2500")->getFont()->Name(), QStringLiteral("Arial"));
    // Bold set last on row 1 applies across C1.
    EXPECT_TRUE(s->getRange("C1")->getFont()->Bold());
    // Cells start locked; after the header row is locked again only A2:F2000 stays unlocked, and
    // G2, outside both, keeps the default.
    s->getRange("A1:F2000")->setLocked(false);
    s->getRange("A1:F1")->setLocked(true);
    EXPECT_TRUE(s->getRange("C1")->Locked());
    EXPECT_FALSE(s->getRange("C2")->Locked());
    EXPECT_TRUE(s->getRange("G2")->Locked());
    // Clearing the formats of every column drops the layers, so the default font comes back.
    s->getRange("A:IV")->ClearFormats();
    EXPECT_EQ(s->getRange("B5")->getFont()->Name(), QStringLiteral("Arial"));
}

TEST_F(SpreadsheetTest, ProtectionDecidesWhatTheUserMayDo)
{
    auto ws = s->ActiveSheet();
    s->getRange("A1:B1")->setValues({{QStringLiteral("Name"), QStringLiteral("Phone")}});
    s->getRange("A2:A3")->setValues({{QStringLiteral("b")}, {QStringLiteral("a")}});
    // Unlocked cells below row 1 stay editable once protection is on.
    s->getRange("A2:F10")->setLocked(false);
    ws->getProtection()->setEnabled(true);
    // userSetText takes row, then column, and returns whether the edit was allowed.
    EXPECT_FALSE(s->userSetText(1, 1, QStringLiteral("changed")));  // the locked header
    EXPECT_TRUE(s->userSetText(4, 1, QStringLiteral("c")));
    // Typed text that reads as a number is stored as a number.
    EXPECT_TRUE(s->userSetText(4, 2, QStringLiteral("-12")));
    EXPECT_EQ(s->getRange("B4")->Value().toDouble(), -12.0);
    // With the Text number format the same typing stays a string.
    s->getRange("B5")->setNumberFormat(QStringLiteral("Text"));
    EXPECT_TRUE(s->userSetText(5, 2, QStringLiteral("-12")));
    EXPECT_EQ(s->getRange("B5")->Value().toString(), QStringLiteral("-12"));

    // AllowSorting is consulted on each user sort.
    ws->getProtection()->AllowSorting = false;
    EXPECT_FALSE(s->userSort(1, false));
    ws->getProtection()->AllowSorting = true;
    // Rows 2 to 4 held b, a and c; A2 reads c afterwards, so with true the values run from c
    // downward, and the header in A1 is not moved.
    EXPECT_TRUE(s->userSort(1, true));  // under the header only
    EXPECT_EQ(s->getRange("A1")->Value().toString(), QStringLiteral("Name"));
    EXPECT_EQ(s->getRange("A2")->Value().toString(), QStringLiteral("c"));

    // A user filter needs an auto-filter on the used range first.
    EXPECT_FALSE(s->userFilter(1, QStringLiteral("a")));  // no auto-filter yet
    ws->UsedRange()->AutoFilter();
    // After the sort rows 2 to 4 hold c, b and a, so filtering column 1 to a hides row 2 and keeps
    // row 4.
    EXPECT_TRUE(s->userFilter(1, QStringLiteral("a")));
    EXPECT_TRUE(ws->isRowHidden(2));
    EXPECT_FALSE(ws->isRowHidden(4));
    // An empty criterion shows the hidden rows again.
    EXPECT_TRUE(s->userFilter(1, {}));
    EXPECT_FALSE(ws->isRowHidden(2));
}

TEST_F(SpreadsheetTest, EachModelAnswersOnlyItsOwnMembers)
{
    // Owc11 is a newer-model sheet and Owc9 an older one; each member below belongs to one of
    // them.
    const SpreadsheetPtr newer = sheetOf(SpreadsheetVersion::Owc11);
    const SpreadsheetPtr older = sheetOf(SpreadsheetVersion::Owc9);
    const struct {
        const char* member;
        std::function<void(Spreadsheet&)> call;
        bool newerModel;
    } members[] = {
        {"DisplayColumnHeadings", [](Spreadsheet& x) { x.setDisplayColumnHeadings(false); }, true},
        {"DisplayRowHeadings", [](Spreadsheet& x) { x.setDisplayRowHeadings(false); }, true},
        {"DisplayWorkbookTabs", [](Spreadsheet& x) { x.setDisplayWorkbookTabs(false); }, true},
        {"ActiveWindow", [](Spreadsheet& x) { x.ActiveWindow()->setFreezePanes(true); }, true},
        {"HorizontalAlignment", [](Spreadsheet& x) { x.getRange("A1")->setHorizontalAlignment(owc::xlHAlignCenter); }, true},
        {"AutoFit", [](Spreadsheet& x) { x.getRange("A1")->EntireColumn()->AutoFit(); }, true},
        {"AllowFormattingColumns", [](Spreadsheet& x) { x.ActiveSheet()->getProtection()->setAllowFormattingColumns(true); }, true},
        {"Borders(10)", [](Spreadsheet& x) { x.getRange("A:A")->getBorders(owc::xlEdgeRight)->setLineStyle(owc::xlDash); }, true},
        {"DisplayColHeaders", [](Spreadsheet& x) { x.setDisplayColHeaders(false); }, false},
        {"DisplayRowHeaders", [](Spreadsheet& x) { x.setDisplayRowHeaders(false); }, false},
        {"DisplayVerticalScrollBar", [](Spreadsheet& x) { x.setDisplayVerticalScrollBar(false); }, false},
        {"HAlignment", [](Spreadsheet& x) { x.getRange("A1")->setHAlignment(owc::ssHAlignCenter); }, false},
        {"AutoFitColumns", [](Spreadsheet& x) { x.getRange("A1")->AutoFitColumns(); }, false},
        {"FreezePanes(4)", [](Spreadsheet& x) { x.getRange("A2")->FreezePanes(owc::ssFreezeAtCell); }, false},
        {"AllowSizingAllColumns", [](Spreadsheet& x) { x.ActiveSheet()->getProtection()->setAllowSizingAllColumns(true); }, false},
        {"Borders(3)", [](Spreadsheet& x) { x.getRange("A:A")->getBorders(owc::ssEdgeRight)->setLineStyle(owc::ssLineStyleDash); }, false},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(m.member);
        Spreadsheet& own = m.newerModel ? *newer : *older;
        Spreadsheet& other = m.newerModel ? *older : *newer;
        // The owning model accepts the call with no error.
        EXPECT_EQ(errorOf([&] { m.call(own); }), 0);
        // The other model raises either NoSuchMember or InvalidCall, depending on the member.
        const int32_t number = errorOf([&] { m.call(other); });
        EXPECT_TRUE(number == vb::err::NoSuchMember || number == vb::err::InvalidCall) << number;
    }
    // xlToRight is a newer-model direction, which the older model rejects with InvalidCall.
    EXPECT_EQ(errorOf([&] { older->setMoveAfterReturnDirection(owc::xlToRight); }), vb::err::InvalidCall);
    EXPECT_EQ(errorOf([&] { newer->setMoveAfterReturnDirection(owc::xlToRight); }), 0);
    // Column widths: characters in the newer model, pixels in the older one.
    newer->getRange("B:B")->setColumnWidth(20);
    older->getRange("B:B")->setColumnWidth(20);
    // 20 characters become 145 pixels in the newer model; the older one takes 20 as pixels.
    EXPECT_EQ(newer->ActiveSheet()->columnWidthPixels(2), 145);
    EXPECT_EQ(older->ActiveSheet()->columnWidthPixels(2), 20);
}

TEST_F(SpreadsheetTest, SelectionFreezingAndTheHtmlCopy)
{
    s->getRange("B3:C4")->Select();
    EXPECT_EQ(s->Selection()->Address(), QStringLiteral("$B$3:$C$4"));
    // Cells(1, 1) counts from the selection, so it is its top-left cell, B3.
    EXPECT_EQ(s->Selection()->Cells(1, 1)->Address(), QStringLiteral("$B$3"));
    EXPECT_EQ(s->Selection()->Row(), 3);
    EXPECT_EQ(s->Selection()->Column(), 2);
    s->ActiveWindow()->setFreezePanes(true);
    // Freezing at the selection's top-left cell B3 freezes the rows above it and the columns to
    // its left: rows 1 to 2 and column A.
    EXPECT_EQ(s->frozenRows(), 2);
    EXPECT_EQ(s->frozenColumns(), 1);

    // A sheet with nothing in it gives an empty HTML copy.
    EXPECT_EQ(s->ActiveSheet()->UsedRange()->HTMLData(), QString());
    s->getRange("A1")->setValue(QStringLiteral("<b>Tom & \"Jerry\"</b>"));
    s->getRange("B2")->setValue(vb::Variant::date(46005.5));
    s->getRange("B2")->setNumberFormat(QStringLiteral("General Date"));
    const QString html = s->ActiveSheet()->UsedRange()->HTMLData();
    // Cell text is HTML-escaped: angle brackets, the ampersand and double quotes.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("12/14/2025 12:00:00 PM"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QLatin1Char('"'))) << "attributes survive a writer that drops double quotes";
}

// A caller that reaches the control's object by name: "ActiveSheet.Range(A1).Font"
// walks Get members with the arguments given in parentheses.
vb::Variant byName(const vb::ObjectPtr& start, const QString& path, vb::CallType type = vb::CallType::Get,
                   const std::vector<vb::Variant>& args = {})
{
    // One step is a member name with an optional parenthesised argument list, such as Range(A1) or
    // Cells(2,3).
    static const QRegularExpression step(QStringLiteral("^(\\w+)(?:\\(([^)]*)\\))?$"));
    vb::ObjectPtr object = start;
    const QStringList steps = path.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QRegularExpressionMatch m = step.match(steps[i]);
        std::vector<vb::Variant> stepArgs;
        // Arguments split on commas; numeric ones become integers and others stay strings, so
        // Cells(2,3) passes 2 and 3, and Range(A1) passes the text A1.
        if (!m.captured(2).isEmpty())
            for (const QString& a : m.captured(2).split(QLatin1Char(',')))
                stepArgs.push_back(vb::IsNumeric(a) ? vb::Variant(a.toInt()) : vb::Variant(a));
        // Only the last step uses the requested call type and appends the extra arguments after
        // its own; each earlier step is a Get whose result is taken as the next object.
        if (i + 1 == steps.size()) {
            stepArgs.insert(stepArgs.end(), args.begin(), args.end());
            return com::CallByName(object, m.captured(1), type, stepArgs);
        }
        object = com::CallByName(object, m.captured(1), vb::CallType::Get, stepArgs).toObject();
    }
    return {};
}

TEST_F(SpreadsheetTest, EveryMemberTheListsUseAnswersByNameInItsOwnModelOnly)
{
    using enum vb::CallType;
    // Both means each version must accept the member; Newer and Older name the one model that
    // must.
    enum Model { Both, Newer, Older };
    // What the grid, its set-up and the list pages touch (Let with the value
    // assigned, Get or Method as called).
    const struct {
        const char* path;
        vb::CallType type;
        std::vector<vb::Variant> args;
        Model model;
    } members[] = {
        {"ActiveSheet.Calculate", Method, {}, Both},
        {"ActiveSheet.UsedRange.HTMLData", Get, {}, Both},
        {"ActiveSheet.EnableAutoFilter", Let, {true}, Both},
        {"ActiveSheet.Columns.ClearFormats", Method, {}, Both},
        {"ActiveSheet.Rows.ClearContents", Method, {}, Both},
        {"ActiveSheet.Cells(2,3).Address", Get, {}, Both},
        {"ActiveSheet.Protection.Enabled", Let, {false}, Both},
        {"ActiveSheet.Protection.AllowDeletingColumns", Let, {false}, Both},
        {"ActiveSheet.Protection.AllowDeletingRows", Let, {false}, Both},
        {"ActiveSheet.Protection.AllowInsertingColumns", Let, {false}, Both},
        {"ActiveSheet.Protection.AllowInsertingRows", Let, {false}, Both},
        {"ActiveSheet.Protection.AllowFiltering", Let, {true}, Both},
        {"ActiveSheet.Protection.AllowSorting", Let, {true}, Both},
        {"ActiveSheet.Protection.AllowFormattingColumns", Let, {true}, Newer},
        {"ActiveSheet.Protection.AllowFormattingRows", Let, {true}, Newer},
        {"ActiveSheet.Protection.AllowSizingAllColumns", Let, {true}, Older},
        {"ActiveSheet.Protection.AllowSizingAllRows", Let, {true}, Older},
        {"Range(a2:e2999).ClearContents", Method, {}, Both},
        {"Range(A2:d1000).Sort", Method, {}, Both},
        {"Range(A1:E1).AutoFilter", Method, {}, Both},
        {"Range(A1).Font.Bold", Let, {true}, Both},
        {"Range(A1).Font.Name", Let, {"Tahoma"}, Both},
        {"Range(A1).Font.Size", Let, {8.0}, Both},
        {"Range(A1).Locked", Let, {false}, Both},
        {"Range(D:D).NumberFormat", Let, {"General Date"}, Both},
        {"Range(A2:E2).Interior.Color", Let, {16764057}, Both},
        {"Range(A2:E2).Borders.Color", Let, {12632256}, Both},
        {"Range(A2:E2).Borders.Weight", Let, {1}, Both},
        {"Range(A:A).Borders(10).LineStyle", Let, {-4118}, Newer},
        {"Range(1:1).Borders(8).Weight", Let, {-4138}, Newer},
        {"Range(A:A).Borders(3).LineStyle", Let, {3}, Older},
        {"Range(1:1).Borders(4).Color", Let, {0}, Older},
        {"Range(B:B).HorizontalAlignment", Let, {-4108}, Newer},
        {"Range(B:B).HAlignment", Let, {2}, Older},
        {"Range(B:B).ColumnWidth", Let, {20.0}, Both},
        {"Range(A:E).EntireColumn.AutoFit", Method, {}, Newer},
        {"Range(A:E).AutoFitColumns", Method, {}, Older},
        {"Range(A2).FreezePanes", Method, {4}, Older},
        {"Range(A2).Select", Method, {}, Both},
        {"Range(A2).Formula", Let, {"=Counta(A1:A5)"}, Both},
        {"Range(A1:F1).Clear", Method, {}, Both},
        {"Selection.Cells(1,1).Address", Get, {}, Both},
        {"Selection.Row", Get, {}, Both},
        {"Selection.Column", Get, {}, Both},
        {"ActiveWindow.FreezePanes", Let, {true}, Newer},
        {"ActiveWindow.EnableResize", Let, {false}, Newer},
        {"ActiveWindow.DisplayVerticalScrollBar", Let, {true}, Newer},
        {"ActiveWindow.DisplayHorizontalScrollBar", Let, {false}, Newer},
        {"DisplayVerticalScrollBar", Let, {true}, Older},
        {"DisplayHorizontalScrollBar", Let, {false}, Older},
        {"DisplayColumnHeadings", Let, {false}, Newer},
        {"DisplayRowHeadings", Let, {false}, Newer},
        {"DisplayWorkbookTabs", Let, {false}, Newer},
        {"DisplayColHeaders", Let, {false}, Older},
        {"DisplayRowHeaders", Let, {false}, Older},
        {"DisplayToolbar", Let, {false}, Both},
        {"DisplayTitleBar", Let, {false}, Both},
        {"DisplayGridlines", Let, {true}, Both},
        {"AllowPropertyToolbox", Let, {false}, Both},
        {"ScreenUpdating", Let, {true}, Both},
        {"ViewableRange", Let, {"A1:E10000"}, Both},
        {"MoveAfterReturn", Let, {true}, Both},
        {"MoveAfterReturnDirection", Let, {-4161}, Newer},
        {"MoveAfterReturnDirection", Let, {2}, Older},
    };
    for (const SpreadsheetVersion version :
         {SpreadsheetVersion::Owc9, SpreadsheetVersion::Owc10, SpreadsheetVersion::Owc11}) {
        const SpreadsheetPtr sheet = sheetOf(version);
        const bool newer = sheet->isNewerModel();
        for (const auto& m : members) {
            SCOPED_TRACE(QStringLiteral("%1 under version %2").arg(QLatin1String(m.path)).arg(static_cast<int>(version)).toStdString());
            // A member is owned when it belongs to both models, or when its model matches this
            // sheet: Newer on a newer sheet, Older on an older one.
            const bool own = m.model == Both || (m.model == Newer) == newer;
            // The call's result is discarded; only the error number counts.
            const int32_t number = errorOf([&] { byName(sheet, QLatin1String(m.path), m.type, m.args); });
            if (own)
                EXPECT_EQ(number, 0);
            else
                EXPECT_TRUE(number == vb::err::NoSuchMember || number == vb::err::InvalidCall) << number;
        }
    }
}

TEST_F(SpreadsheetTest, MembersReachedByNameActOnTheSameSheet)
{
    const vb::ObjectPtr object = s;
    // Let on the last step assigns Mary to B2 through the same object as s.
    byName(object, QStringLiteral("Range(b2).Value"), vb::CallType::Let, {QStringLiteral("Mary")});
    EXPECT_EQ(s->getRange("B2")->Value().toString(), QStringLiteral("Mary"));
    // $B$2 and b2 address the same cell, and Text reads it back.
    EXPECT_EQ(byName(object, QStringLiteral("ActiveSheet.Range($B$2).Text")).toString(), QStringLiteral("Mary"));
    byName(object, QStringLiteral("Range(A3).Formula"), vb::CallType::Let, {QStringLiteral("=COUNTA(A1:C2)")});
    byName(object, QStringLiteral("ActiveSheet.Calculate"), vb::CallType::Method);
    // COUNTA over A1:C2 finds only B2 filled, so 1.
    EXPECT_EQ(byName(object, QStringLiteral("Range(A3).Value")).toLong(), 1);
    // Count of A2:E2 is its five cells.
    EXPECT_EQ(byName(object, QStringLiteral("Range(A2:E2).Count")).toLong(), 5);

    byName(object, QStringLiteral("Range(A2:E2).Interior.Color"), vb::CallType::Let, {16764057});
    // 16764057 is 0xFFCC99, stored as given and read back from C2 inside the range.
    EXPECT_EQ(s->getRange("C2")->getInterior()->Color(), 0xFFCC99);
    byName(object, QStringLiteral("Range(C4).Select"), vb::CallType::Method);
    EXPECT_EQ(byName(object, QStringLiteral("Selection.Address")).toString(), QStringLiteral("$C$4"));
    byName(object, QStringLiteral("ActiveWindow.FreezePanes"), vb::CallType::Let, {true});
    // Freezing with C4 selected freezes the three rows above it.
    EXPECT_EQ(s->frozenRows(), 3);
    EXPECT_TRUE(byName(object, QStringLiteral("ActiveWindow.FreezePanes")).toBoolean());
    byName(object, QStringLiteral("ActiveSheet.Protection.Enabled"), vb::CallType::Let, {true});
    EXPECT_TRUE(s->ActiveSheet()->getProtection()->Enabled());

    // Letter case does not matter; a member no model has, or a wrong count of
    // arguments, fails as late binding does.
    EXPECT_EQ(byName(object, QStringLiteral("range(B2).value")).toString(), QStringLiteral("Mary"));
    // Wrap is in neither model, so NoSuchMember; three arguments to Range raise
    // WrongArgumentCount; and B alone is a bad address, so 1004.
    EXPECT_EQ(errorOf([&] { byName(object, QStringLiteral("Range(A1).Wrap")); }), vb::err::NoSuchMember);
    EXPECT_EQ(errorOf([&] { byName(object, QStringLiteral("Range(A1,B2,C3)")); }), vb::err::WrongArgumentCount);
    EXPECT_EQ(errorOf([&] { byName(object, QStringLiteral("Range(B).Value")); }), 1004);
}

TEST_F(SpreadsheetTest, AControlAddedByProgIdIsNamedAsGivenAndFollowsTheClassRegistry)
{
    auto host = newForm<frmHost>();
    // ControlsAdd with a spreadsheet ProgID names the control as given and builds an Owc11 sheet
    // object behind it.
    auto* control = qobject_cast<SpreadsheetControl*>(host->ControlsAdd(kProgIdSpreadsheetOwc11, "exsList", host->widget()));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->objectName(), QStringLiteral("exsList"));
    EXPECT_EQ(control->object()->version(), SpreadsheetVersion::Owc11);

    // The view shows the viewable range only.
    control->object()->setViewableRange(QStringLiteral("A1:E3"));
    // The view's model covers only A1:E3: three rows and five columns.
    EXPECT_EQ(control->view()->model()->rowCount(), 3);
    EXPECT_EQ(control->view()->model()->columnCount(), 5);

    // Once the Owc10 ProgID is blocked, adding a control by it fails as CreateObject does.
    com::blockProgId(kProgIdSpreadsheetOwc10);
    EXPECT_EQ(errorOf([&] { host->ControlsAdd(kProgIdSpreadsheetOwc10, "other", host->widget()); }),
              vb::err::CannotCreateObject);
    // Unloading the form takes its added controls with it.
    host->Unload();
}

TEST_F(SpreadsheetTest, FrozenRowsStayInViewWhileTheSheetScrolls)
{
    auto host = newForm<frmHost>();
    auto* control = qobject_cast<SpreadsheetControl*>(host->ControlsAdd(kProgIdSpreadsheetOwc11, "exsList", host->widget()));
    ASSERT_NE(control, nullptr);
    control->resize(400, 300);
    const SpreadsheetPtr sheet = control->object();
    sheet->setViewableRange(QStringLiteral("A1:E10000"));
    // Five hundred numbered rows give the view room to scroll.
    for (int r = 1; r <= 500; ++r)
        sheet->getRange(QStringLiteral("A%1").arg(r))->setValue(r);
    // Nothing is frozen yet, so there is no frozen pane.
    EXPECT_EQ(control->frozenRowsView(), nullptr);

    // With A2 selected, freezing fixes row 1 only, so no column pane is made.
    sheet->getRange("A2")->Select();
    sheet->ActiveWindow()->setFreezePanes(true);
    host->Show();
    QCoreApplication::processEvents();  // the layout gives the view its size
    QTableView* rows = control->frozenRowsView();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(control->frozenColumnsView(), nullptr);
    QTableView* view = control->view();
    // The frozen pane is exactly the header plus row 1 high, and as wide as the main view's row
    // header and viewport together.
    EXPECT_EQ(rows->height(), view->horizontalHeader()->height() + view->rowHeight(0));
    EXPECT_EQ(rows->width(), view->verticalHeader()->width() + view->viewport()->width());

    // Scrolled down and right: the header row stays at the top, in step
    // sideways with the sheet.
    view->verticalScrollBar()->setValue(400);
    view->horizontalScrollBar()->setValue(2);
    // The pane keeps its own vertical position at 0 and copies the horizontal one.
    EXPECT_EQ(rows->verticalScrollBar()->value(), 0);
    EXPECT_EQ(rows->horizontalScrollBar()->value(), view->horizontalScrollBar()->value());
    // Row 0 fills the frozen pane while the main view's middle row is past 300.
    EXPECT_EQ(rows->rowAt(rows->viewport()->height() / 2), 0);
    EXPECT_GT(view->rowAt(view->viewport()->height() / 2), 300);
    // QUILLON_SCREENSHOT_DIR: a picture of the scrolled sheet under its frozen row.
    if (const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR"); !dir.isEmpty()) {
        sheet->getRange("A1:E1")->setValue(QStringLiteral("Header"));
        sheet->getRange("A1:E1")->getInterior()->setColor(RGB(236, 233, 216));
        control->grab().save(dir + QStringLiteral("/frozen-row.png"));
    }

    // The older model freezes through the range; 16 unfreezes and the pane goes.
    sheet->ActiveWindow()->setFreezePanes(false);
    // Unfreezing removes the pane.
    EXPECT_EQ(control->frozenRowsView(), nullptr);
    auto* older = qobject_cast<SpreadsheetControl*>(host->ControlsAdd(kProgIdSpreadsheetOwc9, "exsOld", host->widget()));
    // FreezePanes on B3 with ssFreezeAtCell gives both a row pane and a column pane, and
    // ssFreezeNone removes both.
    older->object()->getRange("B3")->FreezePanes(owc::ssFreezeAtCell);
    EXPECT_NE(older->frozenRowsView(), nullptr);
    EXPECT_NE(older->frozenColumnsView(), nullptr);
    older->object()->getRange("B3")->FreezePanes(owc::ssFreezeNone);
    EXPECT_EQ(older->frozenRowsView(), nullptr);
    EXPECT_EQ(older->frozenColumnsView(), nullptr);
    host->Unload();
}

}  // namespace
