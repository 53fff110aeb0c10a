#pragma once
// The spreadsheet control that list windows add to themselves at run time:
// one sheet of cells (65536 rows, columns A to IV) with values, the one
// counter formula the lists use, cell looks, protection, sorting, an
// auto-filter, a selection and an HTML copy of a range, shown by a Qt table
// view inside the control.
//
// Three versions are registered, by the ProgIDs the grid tries:
//   "OWC10.Spreadsheet", "OWC11.Spreadsheet"  the newer object model
//   "OWC.Spreadsheet"                         the older one
// The two models name some members and constants apart (column headings,
// alignment, border items, freezing, column widths ...). Every member that
// exists in one model only raises 438 in the other, whether reached from C++
// or by name, so code that takes the wrong road fails. Every class answers
// late-bound callers by the names below; a range's Value by name is its
// first cell (a Variant holds no arrays: the 2-D array is Values()).
//
// Addresses are A1 notation in either letter case, with or without "$":
// a cell "B2", a range "A2:E10000", whole columns "A:E", whole rows "1:1".
// A reversed range ("D2:D1") is the same cells in order. A bare column
// letter ("B") is no address and raises 1004.
//
// Colours are OLE colours (0x00BBGGRR). Column widths are characters in the
// newer model and pixels in the older one; the control's own position and
// size are twips, as for every control of a form.
#include "platform/ui/Controls.h"
#include "platform/vb/Variant.h"

#include <QHash>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class QTableView;
class QToolBar;

namespace ui {

enum class SpreadsheetVersion { Owc9, Owc10, Owc11 };
inline const QString kProgIdSpreadsheetOwc9 = QStringLiteral("OWC.Spreadsheet");
inline const QString kProgIdSpreadsheetOwc10 = QStringLiteral("OWC10.Spreadsheet");
inline const QString kProgIdSpreadsheetOwc11 = QStringLiteral("OWC11.Spreadsheet");

// Makes the three ProgIDs creatable (com::CreateObject) and addable to a form
// (Form::ControlsAdd). A ProgID blocked or unregistered in platform/com
// cannot be added either.
void registerSpreadsheet();
void unregisterSpreadsheet();

constexpr int kSheetRows = 65536;
constexpr int kSheetColumns = 256;

// A rectangle of cells, 1-based and inclusive.
struct CellRect {
    int top = 1, left = 1, bottom = 1, right = 1;
    int rows() const { return bottom - top + 1; }
    int columns() const { return right - left + 1; }
    bool wholeColumns() const { return top == 1 && bottom == kSheetRows; }
    bool wholeRows() const { return left == 1 && right == kSheetColumns; }
    bool contains(int row, int column) const { return row >= top && row <= bottom && column >= left && column <= right; }
    bool operator==(const CellRect&) const = default;
};
// Reads an address (see above); anything else raises 1004.
CellRect parseAddress(const QString& address);
// "$A$2", "$A$2:$E$4", "$A:$E", "$1:$1".
QString formatAddress(const CellRect& rect);
QString columnLetters(int column);  // 1 -> "A", 27 -> "AA"

// Both models' constants the system passes.
namespace owc {
// Newer model.
constexpr int xlHAlignGeneral = 1, xlHAlignLeft = -4131, xlHAlignCenter = -4108, xlHAlignRight = -4152;
constexpr int xlEdgeLeft = 7, xlEdgeTop = 8, xlEdgeBottom = 9, xlEdgeRight = 10;
constexpr int xlContinuous = 1, xlDash = -4118, xlLineStyleNone = -4142;
constexpr int xlHairline = 1, xlThin = 2, xlMedium = -4138, xlThick = 4;
constexpr int xlUp = -4162, xlDown = -4121, xlToLeft = -4159, xlToRight = -4161;
// Older model.
constexpr int ssHAlignGeneral = 0, ssHAlignRight = 1, ssHAlignCenter = 2, ssHAlignLeft = 3;
constexpr int ssEdgeLeft = 1, ssEdgeBottom = 2, ssEdgeRight = 3, ssEdgeTop = 4;
constexpr int ssLineStyleNone = 0, ssLineStyleContinuous = 1, ssLineStyleDash = 3;
constexpr int ssDirectionUp = 0, ssDirectionDown = 1, ssDirectionToRight = 2, ssDirectionToLeft = 3;
constexpr int ssFreezeAtCell = 4, ssFreezeNone = 16;
// owcLineWeightThin of each model.
int lineWeightThin(SpreadsheetVersion version);
}  // namespace owc

class Spreadsheet;
class Worksheet;
class Range;
using SpreadsheetPtr = std::shared_ptr<Spreadsheet>;
using WorksheetPtr = std::shared_ptr<Worksheet>;
using RangePtr = std::shared_ptr<Range>;
// A range's values by row, then column (what the grid writes and reads).
using CellArray = std::vector<std::vector<vb::Variant>>;

// Range.Font / Interior / Borders / Borders(item): views of a range's look.
class Font : public vb::Object {
public:
    explicit Font(RangePtr range) : m_range(std::move(range)) {}
    QString typeName() const override { return QStringLiteral("Font"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;
    bool Bold() const;
    void setBold(bool bold);
    QString Name() const;
    void setName(const QString& name);
    double Size() const;
    void setSize(double size);

private:
    RangePtr m_range;
};

class Interior : public vb::Object {
public:
    explicit Interior(RangePtr range) : m_range(std::move(range)) {}
    QString typeName() const override { return QStringLiteral("Interior"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;
    // The fill of the first cell; white (0xFFFFFF) when none is set.
    int32_t Color() const;
    void setColor(int32_t color);

private:
    RangePtr m_range;
};

// Borders (all cell edges of the range, item 0) or Borders(item): one edge
// of the range's outline, by the item numbers of the range's model.
class Borders : public vb::Object {
public:
    Borders(RangePtr range, int item) : m_range(std::move(range)), m_item(item) {}
    QString typeName() const override { return QStringLiteral("Borders"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;
    int32_t Color() const;
    void setColor(int32_t color);
    int32_t Weight() const;
    void setWeight(int32_t weight);
    int32_t LineStyle() const;
    void setLineStyle(int32_t style);

private:
    RangePtr m_range;
    int m_item;
};

class Range : public vb::Object {
public:
    Range(WorksheetPtr sheet, const CellRect& rect) : m_sheet(std::move(sheet)), m_rect(rect) {}
    QString typeName() const override { return QStringLiteral("Range"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

    const CellRect& rect() const { return m_rect; }
    const WorksheetPtr& sheet() const { return m_sheet; }
    RangePtr self() { return std::static_pointer_cast<Range>(vb::Object::shared_from_this()); }

    QString Address() const { return formatAddress(m_rect); }
    int32_t Row() const { return m_rect.top; }
    int32_t Column() const { return m_rect.left; }
    int32_t Count() const;  // number of cells
    // Cells(row, column) relative to the range's first cell (1-based).
    RangePtr Cells(int32_t row, int32_t column) const;
    RangePtr EntireColumn() const;
    RangePtr EntireRow() const;

    // Value of the first cell (a formula cell gives its result).
    vb::Variant Value() const;
    // Every cell gets value; Empty clears.
    void setValue(const vb::Variant& value);
    // The whole range as rows of values, and a 2-D array written from the
    // first cell (what lies outside the range is not written).
    CellArray Values() const;
    void setValues(const CellArray& values);
    // The first cell's shown text.
    QString Text() const;
    QString Formula() const;
    void setFormula(const QString& formula);

    std::shared_ptr<Font> getFont() { return std::make_shared<Font>(self()); }
    std::shared_ptr<Interior> getInterior() { return std::make_shared<Interior>(self()); }
    std::shared_ptr<Borders> getBorders(int item = 0);  // an item the model lacks raises 5

    bool Locked() const;
    void setLocked(bool locked);
    // "General", "Text", "General Date"; another format raises 1004.
    QString NumberFormat() const;
    void setNumberFormat(const QString& format);
    // Newer model: HorizontalAlignment; older: HAlignment (constants above).
    int32_t HorizontalAlignment() const;
    void setHorizontalAlignment(int32_t align);
    int32_t HAlignment() const;
    void setHAlignment(int32_t align);
    // Width of the range's columns (the first column's when read).
    double ColumnWidth() const;
    void setColumnWidth(double width);
    // Newer model: AutoFit (of EntireColumn); older: AutoFitColumns.
    void AutoFit();
    void AutoFitColumns();
    // Older model: freezes above and left of the range's first cell (mode 4)
    // or unfreezes (mode 16).
    void FreezePanes(int32_t mode);

    // Ascending by the range's first column: numbers, then texts without
    // regard to case, then true/false, empty cells last. Rows keep their
    // order among equal keys.
    void Sort();
    void Select();
    void Clear();
    void ClearContents();
    void ClearFormats();
    // Turns the auto-filter on for this range (its first row the header).
    void AutoFilter();
    // The range as an HTML table of the shown texts; "" for a range
    // without any value.
    QString HTMLData() const;


private:
    WorksheetPtr m_sheet;
    CellRect m_rect;
};

// Worksheet.Protection: what a user may do while the sheet is protected.
class Protection : public vb::Object {
public:
    explicit Protection(Worksheet& sheet) : m_sheet(sheet) {}
    QString typeName() const override { return QStringLiteral("Protection"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool AllowDeletingColumns = true, AllowDeletingRows = true, AllowInsertingColumns = true,
         AllowInsertingRows = true, AllowFiltering = true, AllowSorting = true;
    // Newer model only.
    bool AllowFormattingColumns() const;
    void setAllowFormattingColumns(bool allow);
    bool AllowFormattingRows() const;
    void setAllowFormattingRows(bool allow);
    // Older model only.
    bool AllowSizingAllColumns() const;
    void setAllowSizingAllColumns(bool allow);
    bool AllowSizingAllRows() const;
    void setAllowSizingAllRows(bool allow);
    // May the user size columns (whichever flag the model has)?
    bool userMaySizeColumns() const { return !m_enabled || m_sizeColumns; }

private:
    Worksheet& m_sheet;
    bool m_enabled = false;
    bool m_sizeColumns = true, m_sizeRows = true;
};

// Per-cell look; unset parts come from the cell's row, then column, then the
// sheet's defaults, whichever was set last.
enum class CellProp { FontName, FontSize, FontBold, Fill, BorderColor, BorderWeight, Locked, HAlign, NumberFormat,
                      EdgeLeft, EdgeTop, EdgeBottom, EdgeRight, Count };
enum class HAlign { General, Left, Center, Right };
struct EdgeLine {
    int style = 0;  // 0 none, 1 continuous, 2 dashed
    int32_t color = 0;
    int weight = 1;  // 1 thin, 2 medium
};

class Worksheet : public vb::Object {
public:
    explicit Worksheet(Spreadsheet& owner);
    QString typeName() const override { return QStringLiteral("Worksheet"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;
    WorksheetPtr self() { return std::static_pointer_cast<Worksheet>(vb::Object::shared_from_this()); }
    Spreadsheet& spreadsheet() const { return m_owner; }
    SpreadsheetVersion version() const;

    RangePtr getRange(const QString& address) { return std::make_shared<Range>(self(), parseAddress(address)); }
    RangePtr range(const CellRect& rect) { return std::make_shared<Range>(self(), rect); }
    RangePtr Cells(int32_t row, int32_t column);
    RangePtr Columns() { return range({1, 1, kSheetRows, kSheetColumns}); }
    RangePtr Rows() { return range({1, 1, kSheetRows, kSheetColumns}); }
    // From A1 to the last row and column holding a value or formula; A1
    // alone on an empty sheet.
    RangePtr UsedRange();
    void Calculate();
    std::shared_ptr<Protection> getProtection() { return m_protection; }
    bool EnableAutoFilter() const { return m_enableAutoFilter; }
    void setEnableAutoFilter(bool enable);

    // ---- The cells (for the range members and the view) ----
    vb::Variant value(int row, int column);  // a formula cell gives its result
    QString formula(int row, int column) const;
    void setCell(int row, int column, const vb::Variant& value);  // Empty clears
    void setCellFormula(int row, int column, const QString& formula);
    QString displayText(int row, int column);
    QVariant prop(int row, int column, CellProp prop) const;
    void applyProp(const CellRect& rect, CellProp prop, const QVariant& value);
    void clearContents(const CellRect& rect);
    void clearFormats(const CellRect& rect);
    void sortRows(const CellRect& rect, int keyColumn, bool descending);
    CellRect usedRect() const;  // rows/columns 0 when the sheet is empty
    int columnWidthPixels(int column) const;
    void setColumnWidthPixels(int column, int pixels);
    bool isLocked(int row, int column) const { return prop(row, column, CellProp::Locked).toBool(); }
    // The auto-filter: its range (empty when off) and the rows it hides.
    const CellRect* autoFilterRange() const { return m_autoFilterOn ? &m_autoFilter : nullptr; }
    void setAutoFilterRange(const CellRect& rect);
    void filterRows(int column, const QString& text);  // "" shows every row again
    bool isRowHidden(int row) const { return m_hiddenRows.count(row) > 0; }
    // Every change of cells, looks or hidden rows calls this.
    void changed();


private:
    struct Slot {
        QVariant value;
        quint64 stamp = 0;
    };
    using Format = std::array<Slot, static_cast<size_t>(CellProp::Count)>;
    static quint32 key(int row, int column) { return static_cast<quint32>(row) * 512u + static_cast<quint32>(column); }
    static constexpr qint64 kLayerCells = 1024;
    void addLayer(const CellRect& rect, size_t prop, const Slot& slot);
    template <class Fn>
    void forEachStored(QHash<quint32, vb::Variant>& map, const CellRect& rect, Fn fn);
    void recalculate();

    Spreadsheet& m_owner;
    QHash<quint32, vb::Variant> m_values;
    QHash<quint32, QString> m_formulas;
    QHash<quint32, Format> m_cellFormats;
    QHash<int, Format> m_rowFormats;
    QHash<int, Format> m_columnFormats;
    Format m_sheetFormat;
    // Looks given to large blocks of cells (a whole list's background) lie
    // in layers rather than in every cell; a later layer that covers an
    // earlier one of the same property replaces it.
    struct Layer {
        CellRect rect;
        size_t prop;
        Slot slot;  // an invalid value: the default look again
    };
    std::vector<Layer> m_layers;
    quint64 m_stamp = 1;
    QHash<int, int> m_columnWidths;
    bool m_calcDirty = true;
    std::shared_ptr<Protection> m_protection;
    bool m_enableAutoFilter = true;
    bool m_autoFilterOn = false;
    CellRect m_autoFilter;
    std::set<int> m_hiddenRows;
};

// The newer model's ActiveWindow.
class SheetWindow : public vb::Object {
public:
    explicit SheetWindow(Spreadsheet& owner) : m_owner(owner) {}
    QString typeName() const override { return QStringLiteral("Window"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;
    // True freezes above and left of the selection's first cell.
    bool FreezePanes() const;
    void setFreezePanes(bool freeze);
    bool EnableResize = true;
    bool DisplayVerticalScrollBar() const;
    void setDisplayVerticalScrollBar(bool display);
    bool DisplayHorizontalScrollBar() const;
    void setDisplayHorizontalScrollBar(bool display);

private:
    Spreadsheet& m_owner;
};

// What the control's view is told.
class SpreadsheetObserver {
public:
    virtual ~SpreadsheetObserver() = default;
    virtual void sheetChanged() = 0;        // cells, looks, hidden rows
    virtual void displayChanged() = 0;      // headings, bars, viewable range, freezing, widths
    virtual void selectionChanged() = 0;
    virtual void screenUpdatingChanged() = 0;
};

// The spreadsheet object (the control's `object`).
class Spreadsheet : public vb::Object {
public:
    explicit Spreadsheet(SpreadsheetVersion version);
    QString typeName() const override { return QStringLiteral("Spreadsheet"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;
    SpreadsheetVersion version() const { return m_version; }
    bool isNewerModel() const { return m_version != SpreadsheetVersion::Owc9; }
    // Raises 438 naming the member when it is not the model's.
    void requireNewer(const char* member) const;
    void requireOlder(const char* member) const;

    WorksheetPtr ActiveSheet() const { return m_sheet; }
    std::shared_ptr<SheetWindow> ActiveWindow() const;  // newer model
    RangePtr getRange(const QString& address) { return m_sheet->getRange(address); }
    RangePtr Selection();
    void selectRect(const CellRect& rect);  // what Range.Select and a user's click do
    const CellRect& selectionRect() const { return m_selection; }

    bool ScreenUpdating() const { return m_screenUpdating; }
    void setScreenUpdating(bool on);
    bool DisplayToolbar() const { return m_toolbar; }
    void setDisplayToolbar(bool on);
    bool DisplayTitleBar = false;
    bool AllowPropertyToolbox = true;
    bool DisplayGridlines() const { return m_gridlines; }
    void setDisplayGridlines(bool on);
    // Newer model.
    bool DisplayColumnHeadings() const;
    void setDisplayColumnHeadings(bool on);
    bool DisplayRowHeadings() const;
    void setDisplayRowHeadings(bool on);
    bool DisplayWorkbookTabs() const;
    void setDisplayWorkbookTabs(bool on);
    // Older model.
    bool DisplayColHeaders() const;
    void setDisplayColHeaders(bool on);
    bool DisplayRowHeaders() const;
    void setDisplayRowHeaders(bool on);
    bool DisplayVerticalScrollBar() const;
    void setDisplayVerticalScrollBar(bool on);
    bool DisplayHorizontalScrollBar() const;
    void setDisplayHorizontalScrollBar(bool on);
    // Both: the only range the control shows (the whole sheet until set).
    QString ViewableRange() const { return formatAddress(m_viewable); }
    void setViewableRange(const QString& address);
    const CellRect& viewableRect() const { return m_viewable; }
    bool MoveAfterReturn = true;
    int32_t MoveAfterReturnDirection() const { return m_moveDirection; }
    void setMoveAfterReturnDirection(int32_t direction);  // the model's constants, else 5

    // ---- For the view and the model's members ----
    int frozenRows() const { return m_frozenRows; }
    int frozenColumns() const { return m_frozenColumns; }
    void setFrozen(int rows, int columns);
    bool headingsColumns() const { return m_colHeadings; }
    bool headingsRows() const { return m_rowHeadings; }
    bool verticalBar() const { return m_vScroll; }
    bool horizontalBar() const { return m_hScroll; }
    void setBars(bool vertical, bool horizontal);
    void setObserver(SpreadsheetObserver* observer) { m_observer = observer; }
    void notifySheetChanged();
    void notifyDisplayChanged();
    // The user's own actions on the sheet, as far as protection allows
    // (false when it refuses): typing into a cell, sorting the auto-filter
    // range (or the rows under the header) by a column, filtering by text.
    bool userSetText(int row, int column, const QString& text);
    bool userSort(int column, bool descending);
    bool userFilter(int column, const QString& text);


private:
    SpreadsheetVersion m_version;
    WorksheetPtr m_sheet;
    mutable std::shared_ptr<SheetWindow> m_window;
    SpreadsheetObserver* m_observer = nullptr;
    CellRect m_selection;
    CellRect m_viewable{1, 1, kSheetRows, kSheetColumns};
    bool m_screenUpdating = true, m_toolbar = true, m_gridlines = true, m_colHeadings = true, m_rowHeadings = true,
         m_tabs = true, m_vScroll = true, m_hScroll = true;
    int32_t m_moveDirection;
    int m_frozenRows = 0, m_frozenColumns = 0;
};

// The control a form adds: the spreadsheet object and its view.
class SpreadsheetControl : public QWidget, public ControlMembers<SpreadsheetControl>, public SpreadsheetObserver {
    Q_OBJECT
public:
    SpreadsheetControl(SpreadsheetPtr sheet, QWidget* parent);
    ~SpreadsheetControl() override;
    // The control's `object`.
    const SpreadsheetPtr& object() const { return m_sheet; }
    QTableView* view() const { return m_view; }

    void sheetChanged() override;
    void displayChanged() override;
    void selectionChanged() override;
    void screenUpdatingChanged() override;

    // The frozen panes (rows above, columns left of, and the corner of the
    // frozen cell) as views laid over the sheet's view; null while not frozen.
    QTableView* frozenRowsView() const { return m_frozen[0]; }
    QTableView* frozenColumnsView() const { return m_frozen[1]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncHiddenRows();
    void syncFrozenPanes();
    void placeFrozenPanes();
    QTableView* makeFrozenPane(bool followsHorizontal, bool followsVertical);
    SpreadsheetPtr m_sheet;
    QToolBar* m_toolbar = nullptr;
    QTableView* m_view = nullptr;
    std::array<QTableView*, 3> m_frozen{};  // rows, columns, corner
    class SheetModel* m_model = nullptr;
    CellRect m_lastArea;
    bool m_syncing = false;
};

}  // namespace ui
