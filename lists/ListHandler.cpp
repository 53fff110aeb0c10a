// cListHandler: the spreadsheet list grid, its look, readers, check-box
// column, print-out and selection poll.
#include "lists/ListHandler.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "lists/TimerWindow.h"
#include "platform/com/Com.h"
#include "platform/scripting/Dictionary.h"
#include "platform/ui/Form.h"
#include "storage/SimpleList.h"

namespace lists {

namespace {

// These are the two texts of a check-box cell. They are drawn in the Wingdings font that
// SetCheckedColumn sets, and GetChecked compares a cell with kChecked.
const QString kChecked = QString(QChar(254));
const QString kUnchecked = QString(QChar(168));
constexpr int kPollInterval = 500;

// A cell is empty when its value is empty, null, or an empty string. A string of blanks is not
// empty.
bool isCellEmpty(const vb::Variant& value)
{
    return value.isEmpty() || value.isNull() || (value.isString() && value.toString().isEmpty());
}

}  // namespace

cListHandler::cListHandler() = default;

// Releasing the timer disconnects its tick, so no poll can reach the object once it is destroyed.
cListHandler::~cListHandler() { releaseTimer(); }

// Every range helper goes through here, so any of them raises ObjectNotSet before AddToForm has
// created the control.
ui::RangePtr cListHandler::range(const QString& address) const
{
    if (!ObjectList)
        vb::raiseError(vb::err::ObjectNotSet);
    return ObjectList->getRange(address);
}

// ---- Adding the control ------------------------------------------------------------

void cListHandler::AddToForm(ui::Form& frmForm)
{
    // Each attempt runs with errors ignored; an attempt that raises failed.
    const auto add = [&](const QString& progId) {
        List = qobject_cast<ui::SpreadsheetControl*>(frmForm.ControlsAdd(progId, ListName, frmForm.widget()));
    };
    // The attempts run in this order: OWC10, then OWC11, then OWC9. NoXP skips the first two. XP
    // is true only for OWC10 or OWC11, and the XP flag chooses the property names used everywhere
    // below.
    bool added = false;
    if (!NoXP)
        vb::ignoreErrors([&] { add(ui::kProgIdSpreadsheetOwc10); });
    if (List) {
        XP = true;
        added = true;
    } else {
        if (!NoXP && vb::ignoreErrors([&] { add(ui::kProgIdSpreadsheetOwc11); }) && List) {
            XP = true;
            added = true;
        }
        if (!added && vb::ignoreErrors([&] { add(ui::kProgIdSpreadsheetOwc9); }) && List) {
            XP = false;
            added = true;
        }
    }
    // This clears the error left by a failed attempt, so it does not reach later code.
    vb::clearLastIgnoredError();
    if (!added) {
        const QString question = QStringLiteral(
            "Unable to start the MS Office Web Components!\r\n"
            "Please download these FREE component from Microsoft Download\r\n"
            "Do you want to go to that website now?");
        // An answer of 6 opens the download page. Any other answer shows the shutdown notice.
        // subEnd follows either way.
        if (foundation::fncAskYesNo(foundation::objOutlook, question) == 6)
            foundation::subOpenURL(kSpreadsheetDownloadUrl);
        else
            foundation::subShowMessage(foundation::objOutlook, foundation::windowTitle() + QStringLiteral(" will now shut down!"));
        foundation::subEnd();
    }
    ObjectList = List->object();
    CurrSheet = ObjectList->ActiveSheet();
    subSetDefaults();
    SetExcelVisible(false);
    // The header row stays in view.
    FreezePanes(QStringLiteral("A2"));
}

// Styles the header row and fonts. It puts a count of the non-empty cells in A1:A10000 into F1,
// which the readers use as their count cell. For example, a header plus 5 filled rows gives 6 in
// F1, and UsedRows("F1") returns 5.
void cListHandler::subSetDefaults()
{
    ObjectList->AllowPropertyToolbox = false;
    ObjectList->DisplayTitleBar = false;
    auto header = range(QStringLiteral("1:1"));
    header->getInterior()->setColor(ui::RGB(236, 233, 216));
    header->getFont()->setBold(true);
    auto rows = range(QStringLiteral("1:1999"));
    rows->getFont()->setName(QStringLiteral("Tahoma"));
    rows->getFont()->setSize(8);
    range(QStringLiteral("f1"))->setFormula(QStringLiteral("=Counta(A1:A10000)"));
    // These properties exist only on the XP components.
    if (XP) {
        ObjectList->setDisplayWorkbookTabs(false);
        ObjectList->ActiveWindow()->EnableResize = false;
    }
    // Everything may be typed into but the header row, once the sheet is
    // protected.
    range(QStringLiteral("A1:F2000"))->setLocked(false);
    range(QStringLiteral("A1:F1"))->setLocked(true);
    // CurrSheet is read again so that the protection settings go to the sheet that is active now.
    CurrSheet = ObjectList->ActiveSheet();
    auto protection = CurrSheet->getProtection();
    protection->AllowDeletingColumns = false;
    protection->AllowInsertingColumns = false;
    protection->AllowInsertingRows = false;
    protection->AllowFiltering = true;
    if (XP) {
        protection->setAllowFormattingColumns(true);
        protection->setAllowFormattingRows(true);
    } else {
        protection->setAllowSizingAllColumns(true);
        protection->setAllowSizingAllRows(true);
    }
    protection->AllowSorting = true;
    protection->setEnabled(true);
    // The place and size recorded before the control existed.
    List->setTop(Top);
    List->setLeft(LeftPos);
    List->setHeight(Height);
    List->setWidth(m_intWidth);
    List->setVisibleFlag(m_blnVisible);
}

// ---- Look ------------------------------------------------------------------------------

void cListHandler::SetBold(const QString& Address, bool BoldFont) { range(Address)->getFont()->setBold(BoldFont); }

// OpenLock true unlocks the range, and false locks it.
void cListHandler::LockRange(const QString& Address, bool OpenLock) { range(Address)->setLocked(!OpenLock); }

// One switch for the toolbar, both headings and both scrollbars.
void cListHandler::SetExcelVisible(bool ExcelVisible)
{
    ObjectList->setDisplayToolbar(ExcelVisible);
    ColHeaders(ExcelVisible);
    RowHeaders(ExcelVisible);
    DisplayVerticalScroll(ExcelVisible);
    DisplayHorizontalScroll(ExcelVisible);
}

void cListHandler::ColHeaders(bool Display)
{
    if (XP)
        ObjectList->setDisplayColumnHeadings(Display);
    else
        ObjectList->setDisplayColHeaders(Display);
}

void cListHandler::RowHeaders(bool Display)
{
    if (XP)
        ObjectList->setDisplayRowHeadings(Display);
    else
        ObjectList->setDisplayRowHeaders(Display);
}

void cListHandler::SetVisibleRange(const QString& Address)
{
    try {
        ObjectList->ActiveSheet()->getProtection()->setEnabled(false);
        ObjectList->setViewableRange(Address);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("SetVisibleRange"));
    }
}

// "A1" in any case unfreezes the panes. Any other address freezes above and left of that cell. The
// XP path does this through the window's selection, so the given cell ends up selected.
void cListHandler::FreezePanes(const QString& Address)
{
    const bool unfreeze = Address.compare(QStringLiteral("A1"), Qt::CaseInsensitive) == 0;
    if (XP) {
        auto window = ObjectList->ActiveWindow();
        window->setFreezePanes(false);
        range(Address)->Select();
        if (!unfreeze)
            window->setFreezePanes(true);
    } else {
        range(Address)->FreezePanes(unfreeze ? ui::owc::ssFreezeNone : ui::owc::ssFreezeAtCell);
    }
}

// intAlign 1 is left, 2 is centre and 3 is right. Any other value falls back to 0. The non-XP
// components take their own numeric codes for the same three cases.
void cListHandler::FixHorizontalAlign(const ui::RangePtr& objRange, int16_t intAlign)
{
    if (XP) {
        switch (intAlign) {
        case 1: objRange->setHorizontalAlignment(ui::owc::xlHAlignLeft); break;
        case 2: objRange->setHorizontalAlignment(ui::owc::xlHAlignCenter); break;
        case 3: objRange->setHorizontalAlignment(ui::owc::xlHAlignRight); break;
        default: objRange->setHorizontalAlignment(0); break;
        }
    } else {
        switch (intAlign) {
        case 1: objRange->setHAlignment(0); break;
        case 2: objRange->setHAlignment(2); break;
        case 3: objRange->setHAlignment(1); break;
        default: objRange->setHAlignment(0); break;
        }
    }
}

void cListHandler::CenterAlign(const QString& Address) { FixHorizontalAlign(range(Address), 2); }

void cListHandler::AutoFitCols(const QString& Address)
{
    if (XP)
        range(Address)->EntireColumn()->AutoFit();
    else
        range(Address)->AutoFitColumns();
}

void cListHandler::SetFont(const QString& Address, const QString& FontName) { range(Address)->getFont()->setName(FontName); }

void cListHandler::RightEdgeColDash(const ui::RangePtr& exrRange)
{
    if (XP) {
        auto edge = exrRange->EntireColumn()->getBorders(ui::owc::xlEdgeRight);
        edge->setLineStyle(ui::owc::xlDash);
        edge->setColor(0);
        edge->setWeight(ui::owc::xlMedium);
    } else {
        auto edge = exrRange->EntireColumn()->getBorders(ui::owc::ssEdgeRight);
        edge->setLineStyle(ui::owc::ssLineStyleDash);
        edge->setColor(0);
    }
}

void cListHandler::TopEdgeRowDash(const ui::RangePtr& exrRange)
{
    auto edge = exrRange->EntireRow()->getBorders(XP ? ui::owc::xlEdgeTop : ui::owc::ssEdgeTop);
    edge->setLineStyle(XP ? ui::owc::xlDash : ui::owc::ssLineStyleDash);
    edge->setColor(0);
}

// With no control this returns quietly. DisplayHorizontalScroll raises ObjectNotSet instead, so
// SetExcelVisible fails before the control exists.
void cListHandler::DisplayVerticalScroll(bool DisplayScroll)
{
    if (!ObjectList)
        return;
    if (XP)
        ObjectList->ActiveWindow()->setDisplayVerticalScrollBar(DisplayScroll);
    else
        ObjectList->setDisplayVerticalScrollBar(DisplayScroll);
}

void cListHandler::DisplayHorizontalScroll(bool DisplayScroll)
{
    if (!ObjectList)
        vb::raiseError(vb::err::ObjectNotSet);
    if (XP)
        ObjectList->ActiveWindow()->setDisplayHorizontalScrollBar(DisplayScroll);
    else
        ObjectList->setDisplayHorizontalScrollBar(DisplayScroll);
}

// A single column name such as "B" becomes "B:B". On XP the width is scaled: 100 becomes 13.84.
// EditMode(true) turns off protection and screen updating and leaves them off until a later
// EditMode(false).
void cListHandler::SetColumnWidth(const QString& ColumnName, double NoXPWidth)
{
    EditMode(true);
    const QString address = ColumnName.contains(QLatin1Char(':')) ? ColumnName : ColumnName + QLatin1Char(':') + ColumnName;
    range(address)->setColumnWidth(XP ? NoXPWidth * 0.1384 : NoXPWidth);
}

// Protection is turned off when it is on and stays off afterwards. SetInteriorColor behaves the
// same way.
void cListHandler::SetDateFormat(const QString& Address)
{
    auto protection = ObjectList->ActiveSheet()->getProtection();
    if (protection->Enabled())
        protection->setEnabled(false);
    range(Address)->setNumberFormat(QStringLiteral("General Date"));
}

void cListHandler::SetTextFormat(const QString& Address) { range(Address)->setNumberFormat(QStringLiteral("Text")); }

void cListHandler::SetNumberFormat(const QString& Address) { range(Address)->setNumberFormat(QStringLiteral("General")); }

// When blnClearBorders is false, the range gets thin grey borders. When it is true, the borders
// are left as they are.
void cListHandler::SetInteriorColor(const QString& Address, int32_t Color, bool blnClearBorders)
{
    auto protection = ObjectList->ActiveSheet()->getProtection();
    if (protection->Enabled())
        protection->setEnabled(false);
    auto cells = range(Address);
    cells->getInterior()->setColor(Color);
    if (!blnClearBorders) {
        auto borders = cells->getBorders();
        borders->setColor(0xC0C0C0);
        borders->setWeight(ui::owc::lineWeightThin(ObjectList->version()));
    }
}

// Returns 0 when the colour cannot be read.
int32_t cListHandler::GetInteriorColor(const QString& Address)
{
    try {
        foundation::subSetAction(QStringLiteral("Trying to determine interior color of cell ") + Address);
        return range(Address)->getInterior()->Color();
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("cListHandler.GetInteriorColor"));
    }
    return 0;
}

// The flag is stored even before the control exists, so subSetDefaults can apply it once AddToForm
// has created the control. setWidth works the same way.
void cListHandler::Visible(bool b)
{
    if (List)
        List->setVisibleFlag(b);
    m_blnVisible = b;
}

void cListHandler::setWidth(int16_t width)
{
    if (ObjectList && List)
        List->setWidth(width);
    m_intWidth = width;
}

// The argument is never used.
void cListHandler::MoveRight(const vb::Variant&)
{
    try {
        ObjectList->MoveAfterReturn = true;
        ObjectList->setMoveAfterReturnDirection(XP ? ui::owc::xlToRight : ui::owc::ssDirectionToRight);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("MoveRight"));
    }
}

void cListHandler::AutoFilter(bool Visible)
{
    CurrSheet->setEnableAutoFilter(Visible);
    CurrSheet->UsedRange()->AutoFilter();
}

// ---- Reading ----------------------------------------------------------------------------

vb::Variant cListHandler::fncCellText(const vb::Variant& value, bool numeric) const
{
    if (numeric)
        return value.isNull() ? vb::Variant(int16_t{0}) : value;
    return foundation::fncCellText(value);
}

// n is the count cell minus the header row. Rows 2 to 1000 are sorted with protection off, and
// then exactly n rows are read. For example, a count of 6 with strColDef "C" reads a2:C6. The
// result is empty when n is 0 or less, or on error.
ui::CellArray cListHandler::fncGetRangeArray(const QString& strCountCellRef, const QString& strColDef)
{
    ui::CellArray result;
    try {
        foundation::subSetAction(QStringLiteral("Entering fncGetRangeArray"));
        CurrSheet->Calculate();
        const int16_t n = static_cast<int16_t>(CurrSheet->getRange(strCountCellRef)->Value().toInteger() - 1);
        if (n > 0) {
            EditMode(true);
            CurrSheet->getRange(QStringLiteral("a2:") + strColDef + QStringLiteral("1000"))->Sort();
            EditMode(false);
            result = CurrSheet->getRange(QStringLiteral("a2:") + strColDef + QString::number(n + 1))->Values();
            for (auto& row : result)
                for (vb::Variant& cell : row)
                    cell = fncCellText(cell, false);
        }
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("fncGetRangeArray"));
    }
    return result;
}

// No error handling here: a failure goes to the caller. A count of 1 (the header alone) gives 0.
int16_t cListHandler::UsedRows(const QString& CountCellRef)
{
    foundation::subSetAction(QStringLiteral("Trying to find number of used rows"));
    CurrSheet->Calculate();
    return static_cast<int16_t>(CurrSheet->getRange(CountCellRef)->Value().toInteger() - 1);
}

// Collects the distinct texts of the first column, each one stored as both key and item. The
// result is null only when the error came before fncCreateDic.
std::shared_ptr<scripting::Dictionary> cListHandler::fncGetRangeDic(const QString& strCountCellRef, const QString& strColDef)
{
    std::shared_ptr<scripting::Dictionary> dic;
    try {
        foundation::subSetAction(QStringLiteral("Entering fncGetRangeDic"));
        const int16_t n = UsedRows(strCountCellRef);
        dic = foundation::fncCreateDic();
        if (n >= 1) {
            CurrSheet->getRange(QStringLiteral("a2:") + strColDef + QStringLiteral("1000"))->Sort();
            const ui::CellArray rows = CurrSheet->getRange(QStringLiteral("a2:") + strColDef + QString::number(n + 1))->Values();
            for (const auto& row : rows) {
                const vb::Variant key = fncCellText(row.front(), false);
                if (!dic->Exists(key))
                    dic->Add(key, key);
            }
        }
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("fncGetRangeDic"));
    }
    return dic;
}

void cListHandler::SortRange()
{
    try {
        range(QStringLiteral("A2:d1000"))->Sort();
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subSortRange"));
    }
}

// Data types 2, 6 and 14 return a numeric cell as Currency and anything else as Integer 0. Type 8
// returns the text, or an empty string for an empty cell. Any other type returns an empty Variant.
vb::Variant cListHandler::GetValue(const QString& Address, int16_t intDataType)
{
    const vb::Variant value = range(Address)->Value();
    switch (intDataType) {
    case 2:
    case 6:
    case 14:
        if (!isCellEmpty(value) && vb::IsNumeric(value))
            return value.toCurrency();
        return int16_t{0};
    case 8: return isCellEmpty(value) ? QString() : value.toString();
    default: return {};
    }
}

// ---- Writing ----------------------------------------------------------------------------

void cListHandler::SetChecked(const QString& Address, bool Value)
{
    try {
        foundation::subSetAction(QStringLiteral("Setting checkbox value of cells: ") + Address +
                                 QStringLiteral(" to the value ") + vb::Variant(Value).toString());
        range(Address)->setValue(Value ? kChecked : kUnchecked);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("cListHandler.SetChecked"));
    }
}

// A null cell is false, an empty text is true, and any other text is true only when it equals
// kChecked.
bool cListHandler::GetChecked(const QString& Address)
{
    try {
        foundation::subSetAction(QStringLiteral("Reading the value of cell ") + Address);
        const vb::Variant value = range(Address)->Value();
        if (value.isNull())
            return false;
        // An empty cell counts as ticked.
        const QString text = value.toString();
        return text == kChecked || text.isEmpty();
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("cListHandler.GetChecked"));
    }
    return false;
}

// The column letter is the first character of Address, so "A2:A200" gives "A". This also starts
// the selection poll.
void cListHandler::SetCheckedColumn(const QString& Address)
{
    SetFont(Address, QStringLiteral("Wingdings"));
    CenterAlign(Address);
    RaiseEventsEnabled(true);
    Checkboxes = true;
    CheckBoxCol = Address.left(1);
}

// A value that is not null, not an object, and blank after trimming clears the cells. For example,
// "  " clears them, while the number 0 becomes "0" and is written.
void cListHandler::SetValue(const QString& Address, const vb::Variant& Value)
{
    try {
        foundation::subSetAction(QStringLiteral("Setting value of cells: ") + Address +
                                 QStringLiteral(" to a value of type ") + Value.typeName());
        if (!Value.isNull() && !Value.isObject() && storage::trimBlanks(Value.toString()).isEmpty())
            range(Address)->ClearContents();
        else
            range(Address)->setValue(Value);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("cListHandler.SetValue"));
    }
}

void cListHandler::SetValue(const QString& Address, const ui::CellArray& Value)
{
    try {
        foundation::subSetAction(QStringLiteral("Setting value of cells: ") + Address +
                                 QStringLiteral(" to a value of type Variant()"));
        range(Address)->setValues(Value);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("cListHandler.SetValue"));
    }
}

void cListHandler::SetFormula(const QString& Address, const QString& Formula)
{
    try {
        foundation::subSetAction(QStringLiteral("Setting formula of cells: ") + Address +
                                 QStringLiteral(" to a formula: ") + Formula);
        if (Formula.isEmpty())
            range(Address)->ClearContents();
        else
            range(Address)->setFormula(Formula);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("cListHandler.SetFormula"));
    }
}

// Clears the values and formats of every column and row and then restores the default font. Only
// the non-XP components also unfreeze the panes here.
void cListHandler::ClearAll()
{
    try {
        EditMode(true);
        auto columns = CurrSheet->Columns();
        columns->Clear();
        columns->ClearContents();
        columns->ClearFormats();
        if (!XP)
            columns->FreezePanes(ui::owc::ssFreezeNone);
        auto rows = CurrSheet->Rows();
        rows->Clear();
        rows->ClearContents();
        rows->ClearFormats();
        rows->getFont()->setSize(8);
        rows->getFont()->setName(QStringLiteral("Tahoma"));
        range(QStringLiteral("a1"))->Select();
        ObjectList->setDisplayGridlines(true);
        EditMode(false);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("ClearAll"));
    }
}

// Only A2:A200 is cleared first. The items are then written from A2 downward, one per row, so more
// than 199 items go past the cleared area.
void cListHandler::SetDicList(const std::shared_ptr<scripting::Dictionary>& DicItems)
{
    try {
        EditMode(true);
        SetValue(QStringLiteral("A2:A200"), QString());
        int row = 2;
        for (const vb::Variant& item : DicItems->Items())
            SetValue(QStringLiteral("A") + QString::number(row++), item);
        EditMode(false);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("SetDicList"));
    }
}

// The used range is saved as OWCPrint.htm. With a browser object, that object navigates to the
// file and its document is told to print. Otherwise subPrintFile prints the file. An empty sheet
// prints nothing.
void cListHandler::PrintSheet(const vb::ObjectPtr& objIE)
{
    try {
        QString html = CurrSheet->UsedRange()->HTMLData();
        if (html.isEmpty())
            return;
        QString name = QStringLiteral("OWCPrint.htm");
        const QString path = foundation::fncSaveTextFile(name, html, true);
        if (objIE) {
            com::CallByName(objIE, QStringLiteral("Navigate2"), vb::CallType::Method, {path});
            const vb::Variant document = com::CallByName(objIE, QStringLiteral("Document"), vb::CallType::Get);
            com::CallByName(document.toObject(), QStringLiteral("execCommand"), vb::CallType::Method, {QStringLiteral("print")});
        } else {
            foundation::subPrintFile(path);
        }
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("PrintSheet"));
    }
}

// ---- Edit mode, selection and the poll ------------------------------------------------

void cListHandler::EditMode(bool b)
{
    try {
        if (!ObjectList)
            return;
        ObjectList->setScreenUpdating(!b);
        ObjectList->ActiveSheet()->getProtection()->setEnabled(!b);
        if (m_blnEventsEnabled) {
            // No tick may act on a sheet its owner is rewriting.
            if (b) {
                if (!m_objTimer) {
                    m_objTimer = ui::newForm<frmTimer>();
                    // Each tick runs objTimer_Timer through ui::Form::runEvent.
                    connect(m_objTimer.get(), &frmTimer::Timer, this, [this] { ui::Form::runEvent([this] { objTimer_Timer(); }); });
                    m_objTimer->setTimerInterval(kPollInterval);
                }
                m_objTimer->setTimerEnabled(false);
            } else if (m_objTimer) {
                m_objTimer->setTimerEnabled(true);
            }
        }
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("cListHandler.EditMode"));
    }
}

// SelectedCell is refreshed after the move, so the next poll sees no change and emits no event.
void cListHandler::SelectCell(const QString& Address)
{
    EditMode(true);
    range(Address)->Select();
    EditMode(false);
    SelectedCell = fncGetSel();
}

// A multi-cell selection reports its first cell. A selection in the header row moves to row 2:
// "$B$1" becomes "$B$2". Through SelectCell, that move calls this method again, this time on row
// 2.
QString cListHandler::fncGetSel()
{
    const ui::RangePtr selection = ObjectList->Selection();
    QString address = selection->Count() == 1 ? selection->Address() : selection->Cells(1, 1)->Address();
    Row = static_cast<int16_t>(selection->Row());
    if (Row == 1) {
        // The header row is never the selection: the cell below it is.
        address.replace(QLatin1Char('1'), QLatin1Char('2'));
        SelectCell(address);
        Row = 2;
    }
    Column = static_cast<int16_t>(selection->Column());
    return address;
}

// Enabling always replaces any existing timer with a new running one. m_blnEventsEnabled decides
// whether EditMode pauses and resumes the poll.
void cListHandler::RaiseEventsEnabled(bool b)
{
    if (b) {
        releaseTimer();
        m_objTimer = ui::newForm<frmTimer>();
        connect(m_objTimer.get(), &frmTimer::Timer, this, [this] { ui::Form::runEvent([this] { objTimer_Timer(); }); });
        m_objTimer->setTimerInterval(kPollInterval);
        m_objTimer->setTimerEnabled(true);
        m_blnEventsEnabled = true;
    } else {
        releaseTimer();
        m_blnEventsEnabled = false;
    }
}

void cListHandler::releaseTimer()
{
    if (!m_objTimer)
        return;
    // The pointer is emptied before unloading, so a call that re-enters during Unload finds no
    // timer to release.
    std::shared_ptr<frmTimer> timer = std::move(m_objTimer);
    m_objTimer.reset();
    disconnect(timer.get(), nullptr, this, nullptr);
    if (timer->isLoaded()) {
        timer->setTimerEnabled(false);
        timer->Unload();
    }
}

// Each tick does nothing when there is no control or when the viewable range has one row or fewer.
// It does nothing when the selection equals SelectedCell with or without '$'. Otherwise it either
// toggles a check box or records the new cell and emits SelectionChange.
void cListHandler::objTimer_Timer()
{
    if (!ObjectList)
        return;
    if (ObjectList->getRange(ObjectList->ViewableRange())->rect().rows() <= 1)
        return;
    const QString a = fncGetSel();
    // For example, "$C$5" becomes "C5", so SelectedCell may hold either form.
    const QString b = QString(a).remove(QLatin1Char('$'));
    if (SelectedCell == a || SelectedCell == b)
        return;
    if (Checkboxes && b.left(1).compare(CheckBoxCol, Qt::CaseInsensitive) == 0) {
        // Selecting a check-box cell flips its box; no event.
        EditMode(true);
        // SelectCell then records the cell as SelectedCell, so the next tick does not flip the box
        // back.
        SetChecked(a, !GetChecked(a));
        EditMode(false);
        SelectCell(a);
        return;
    }
    SelectedCell = a;
    emit SelectionChange(a);
}

}  // namespace lists
