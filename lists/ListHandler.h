#pragma once
// cListHandler: the list grid every browsable or editable list of the
// system uses. It adds a spreadsheet control to a form (the newer control
// versions first), gives it the system's look (a locked, coloured header
// row, Tahoma 8, the counter formula in F1, a protected sheet), hides the
// differences between the control versions, reads a column range back as
// an array or a dictionary, keeps a check-box column, prints the used range
// and polls the selection every 500 ms, raising SelectionChange when the
// user moves to another cell.
//
// An owner creates it, sets Top, LeftPos, Height, Width and ListName (NoXP
// when wanted), calls AddToForm, sets the look, writes its header row inside
// EditMode(true) ... EditMode(false), then RaiseEventsEnabled(true).
#include "platform/ui/Spreadsheet.h"
#include "platform/vb/Variant.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

namespace scripting {
class Dictionary;
}
namespace ui {
class Form;
}

namespace lists {

class frmTimer;

// The page the failure question of AddToForm opens.
inline const QString kSpreadsheetDownloadUrl = QStringLiteral("https://quillon.example.org/downloads/web-components");

class cListHandler : public QObject {
    Q_OBJECT
public:
    cListHandler();
    ~cListHandler() override;

    QPointer<ui::SpreadsheetControl> List;  // the control on the form
    ui::SpreadsheetPtr ObjectList;          // the control's spreadsheet object
    ui::WorksheetPtr CurrSheet;             // its active sheet
    QString ListName;
    bool NoXP = false;  // only the oldest control version is tried
    int16_t Top = 250;
    int16_t LeftPos = 310;
    int16_t Height = 6500;
    QString SelectedCell;  // the selected cell as the poll last saw it
    int16_t Row = 0;
    int16_t Column = 0;
    bool XP = false;  // a newer control version is in use
    bool Checkboxes = false;
    QString CheckBoxCol;

    void AddToForm(ui::Form& frmForm);
    void SetBold(const QString& Address, bool BoldFont);
    void LockRange(const QString& Address, bool OpenLock);
    void subSetDefaults();
    void SetExcelVisible(bool ExcelVisible);
    void ColHeaders(bool Display);
    void RowHeaders(bool Display);
    void SetVisibleRange(const QString& Address);
    // The used rows of columns A to strColDef (sorted by column A), as texts;
    // empty when column A holds nothing under the header.
    ui::CellArray fncGetRangeArray(const QString& strCountCellRef, const QString& strColDef);
    int16_t UsedRows(const QString& CountCellRef);
    std::shared_ptr<scripting::Dictionary> fncGetRangeDic(const QString& strCountCellRef, const QString& strColDef);
    void SortRange();
    void FreezePanes(const QString& Address);
    // intAlign: 1 left, 2 centre, 3 right.
    void FixHorizontalAlign(const ui::RangePtr& objRange, int16_t intAlign);
    void CenterAlign(const QString& Address);
    void AutoFitCols(const QString& Address);
    void SetFont(const QString& Address, const QString& FontName);
    void RightEdgeColDash(const ui::RangePtr& exrRange);
    void TopEdgeRowDash(const ui::RangePtr& exrRange);
    void DisplayVerticalScroll(bool DisplayScroll);
    void DisplayHorizontalScroll(bool DisplayScroll);
    void SetChecked(const QString& Address, bool Value);
    bool GetChecked(const QString& Address);
    void SetCheckedColumn(const QString& Address);
    void SetValue(const QString& Address, const vb::Variant& Value);
    void SetValue(const QString& Address, const ui::CellArray& Value);  // a whole 2-D array
    // intDataType 2, 6, 14: a currency number (0 when empty or not numeric);
    // 8: the text; any other: Empty.
    vb::Variant GetValue(const QString& Address, int16_t intDataType);
    void SelectCell(const QString& Address);
    // Leaves the grid in edit mode: the caller ends it.
    void SetColumnWidth(const QString& ColumnName, double NoXPWidth);
    void SetDateFormat(const QString& Address);
    void SetTextFormat(const QString& Address);
    void SetNumberFormat(const QString& Address);
    void SetInteriorColor(const QString& Address, int32_t Color, bool blnClearBorders);
    int32_t GetInteriorColor(const QString& Address);
    void EditMode(bool b);
    QString fncGetSel();
    void RaiseEventsEnabled(bool b);
    void Visible(bool b);
    void ClearAll();
    void SetDicList(const std::shared_ptr<scripting::Dictionary>& DicItems);
    // objIE: a browser object that prints the page, or null for the shell's
    // print verb.
    void PrintSheet(const vb::ObjectPtr& objIE);
    int16_t Width() const { return m_intWidth; }
    void setWidth(int16_t width);
    void MoveRight(const vb::Variant& value = {});
    void AutoFilter(bool Visible);
    void SetFormula(const QString& Address, const QString& Formula);

    // The poll's tick (what frmTimer's Timer event runs).
    void objTimer_Timer();
    // The grid's timer window, while the poll has one (tests tick it).
    frmTimer* timerWindow() const { return m_objTimer.get(); }

signals:
    void SelectionChange(const QString& SelectedAddress);

private:
    vb::Variant fncCellText(const vb::Variant& value, bool numeric) const;
    ui::RangePtr range(const QString& address) const;
    void releaseTimer();

    int16_t m_intWidth = 7000;
    bool m_blnVisible = true;
    bool m_blnEventsEnabled = false;
    std::shared_ptr<frmTimer> m_objTimer;
};

}  // namespace lists
