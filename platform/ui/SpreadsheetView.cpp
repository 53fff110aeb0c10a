// The spreadsheet control on screen: a table view of the viewable range with
// the cells' looks, check-box cells drawn as boxes, the headings, bars and
// toolbar the object asks for, frozen panes that stay in view while the rest
// scrolls, and the user's typing, selecting, sorting and filtering handed
// back to the object.
#include "platform/ui/Spreadsheet.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace ui {

namespace {
// These are the two characters that mark a check-box cell when a Wingdings cell holds nothing
// else: kChecked is drawn as a ticked box and kUnchecked as an empty one.
constexpr char16_t kChecked = 254;
constexpr char16_t kUnchecked = 168;

// Returns true only when the value is a one-character string, the font name is Wingdings in any
// letter case, and that character is kChecked or kUnchecked. *checked is written only on true, so
// callers must set a start value themselves, as paint does with false.
bool isCheckBoxCell(Worksheet& sheet, int row, int column, bool* checked)
{
    const vb::Variant v = sheet.value(row, column);
    if (!v.isString() || v.toString().size() != 1)
        return false;
    // compare returns zero on a match, so any nonzero result means another font and the cell stays
    // text.
    if (sheet.prop(row, column, CellProp::FontName).toString().compare(QStringLiteral("Wingdings"), Qt::CaseInsensitive))
        return false;
    const char16_t ch = v.toString().at(0).unicode();
    if (ch != kChecked && ch != kUnchecked)
        return false;
    *checked = ch == kChecked;
    return true;
}
}  // namespace

// Presents the active sheet's viewable range as a flat table whose view row 0 and column 0 are the
// range's top-left cell. Every role reads the sheet afresh, so the model stores no cells of its
// own.
class SheetModel : public QAbstractTableModel {
public:
    explicit SheetModel(Spreadsheet& sheet) : m_sheet(sheet) {}
    const CellRect& area() const { return m_sheet.viewableRect(); }
    // Maps view to sheet by offset: with the viewable range starting at row 5, view row 2 is sheet
    // row 7.
    int sheetRow(int viewRow) const { return area().top + viewRow; }
    int sheetColumn(int viewColumn) const { return area().left + viewColumn; }
    // The begin and end calls have nothing between them, yet attached views still drop their state
    // and ask rowCount and columnCount again. This is needed after the viewable range moves or
    // resizes.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    // Repaints every cell without a reset. It is skipped for an empty range, since
    // index(rowCount() - 1, ...) would then be invalid.
    void refresh()
    {
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : area().rows(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : area().columns(); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        Worksheet& ws = *m_sheet.ActiveSheet();
        const int r = sheetRow(index.row()), c = sheetColumn(index.column());
        switch (role) {
        case Qt::DisplayRole: return ws.displayText(r, c);
        case Qt::EditRole: return ws.formula(r, c);
        case Qt::FontRole: {
            QFont f(ws.prop(r, c, CellProp::FontName).toString());
            f.setPointSizeF(ws.prop(r, c, CellProp::FontSize).toDouble());
            f.setBold(ws.prop(r, c, CellProp::FontBold).toBool());
            return f;
        }
        case Qt::BackgroundRole: {
            const QVariant fill = ws.prop(r, c, CellProp::Fill);
            return fill.isValid() ? QVariant(QBrush(toQColor(fill.toInt()))) : QVariant();
        }
        case Qt::TextAlignmentRole: {
            Qt::Alignment h = Qt::AlignLeft;
            switch (static_cast<HAlign>(ws.prop(r, c, CellProp::HAlign).toInt())) {
            case HAlign::Left: h = Qt::AlignLeft; break;
            case HAlign::Center: h = Qt::AlignHCenter; break;
            case HAlign::Right: h = Qt::AlignRight; break;
            // General alignment follows the value: numbers and dates go right, anything else left.
            // Every case is also centered vertically.
            case HAlign::General: {
                const vb::Variant v = ws.value(r, c);
                h = v.isNumber() || v.type() == vb::VarType::Date ? Qt::AlignRight : Qt::AlignLeft;
                break;
            }
            }
            return QVariant::fromValue(h | Qt::AlignVCenter);
        }
        default: return {};
        }
    }

    // Only edits are accepted, and userSetText's result tells the view whether the text was taken.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        return m_sheet.userSetText(sheetRow(index.row()), sheetColumn(index.column()), value.toString());
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        Worksheet& ws = *m_sheet.ActiveSheet();
        // A cell is editable unless the sheet's protection is on and that cell is locked, so with
        // protection off even locked cells can be edited.
        if (!ws.getProtection()->Enabled() || !ws.isLocked(sheetRow(index.row()), sheetColumn(index.column())))
            f |= Qt::ItemIsEditable;
        return f;
    }

    // Headings show sheet coordinates, not view positions. With the range starting at column 3,
    // section 0 is labelled columnLetters(3); with the range starting at row 10, row section 0
    // shows 10.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return columnLetters(sheetColumn(section));
        return sheetRow(section);
    }

private:
    Spreadsheet& m_sheet;
};

namespace {
// Paints check-box cells itself and leaves every other cell to the default painting. The borders
// are drawn last in both cases, so content never covers them.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(Spreadsheet& sheet, SheetModel& model, QObject* parent)
        : QStyledItemDelegate(parent), m_sheet(sheet), m_model(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        Worksheet& ws = *m_sheet.ActiveSheet();
        const int r = m_model.sheetRow(index.row()), c = m_model.sheetColumn(index.column());
        bool checked = false;
        if (isCheckBoxCell(ws, r, c, &checked)) {
            // The ticked and the empty box the two characters stand for.
            const QVariant fill = index.data(Qt::BackgroundRole);
            if (fill.isValid())
                painter->fillRect(option.rect, fill.value<QBrush>());
            // A lighter highlight goes over the fill so the box stays visible while selected.
            if (option.state & QStyle::State_Selected)
                painter->fillRect(option.rect, option.palette.highlight().color().lighter(170));
            QStyleOptionButton box;
            // The box is at most 13 pixels and 4 less than the cell height. The default row of 18
            // gives min(14, 13) = 13, and a 10-pixel row gives 6; the box is centered in the cell.
            const int side = std::min(option.rect.height() - 4, 13);
            box.rect = QRect(option.rect.center().x() - side / 2, option.rect.center().y() - side / 2, side, side);
            box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
            QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        paintBorders(painter, option.rect, ws, r, c);
    }

private:
    // Draws the whole-cell border first, then each edge that has a setting. save and restore keep
    // these pens from reaching the next cell painted.
    static void paintBorders(QPainter* painter, const QRect& rect, Worksheet& ws, int r, int c)
    {
        painter->save();
        const QVariant all = ws.prop(r, c, CellProp::BorderColor);
        if (all.isValid()) {
            // Any weight of 2 or more becomes a 2-pixel pen, and lower weights 1 pixel. adjusted
            // keeps the right and bottom lines inside the cell's rectangle.
            painter->setPen(QPen(toQColor(all.toInt()), ws.prop(r, c, CellProp::BorderWeight).toInt() >= 2 ? 2 : 1));
            painter->drawRect(rect.adjusted(0, 0, -1, -1));
        }
        const struct {
            CellProp prop;
            QLine line;
        } edges[] = {{CellProp::EdgeLeft, {rect.topLeft(), rect.bottomLeft()}},
                     {CellProp::EdgeTop, {rect.topLeft(), rect.topRight()}},
                     {CellProp::EdgeBottom, {rect.bottomLeft(), rect.bottomRight()}},
                     {CellProp::EdgeRight, {rect.topRight(), rect.bottomRight()}}};
        for (const auto& e : edges) {
            // Each edge value is a list of style, color and weight. A list of any other length, or
            // style 0, draws no line; style 2 is dashed and any other style solid.
            const QVariantList v = ws.prop(r, c, e.prop).toList();
            if (v.size() != 3 || v[0].toInt() == 0)
                continue;
            QPen pen(toQColor(v[1].toInt()), v[2].toInt() >= 2 ? 2 : 1);
            pen.setStyle(v[0].toInt() == 2 ? Qt::DashLine : Qt::SolidLine);
            painter->setPen(pen);
            painter->drawLine(e.line);
        }
        painter->restore();
    }

    Spreadsheet& m_sheet;
    SheetModel& m_model;
};
}  // namespace

// Places the toolbar above the table view with no margins, wires selection and column widths in
// both directions, and subscribes to the spreadsheet. The model is parented to the control and the
// delegate to the view, so Qt deletes them with these widgets.
SpreadsheetControl::SpreadsheetControl(SpreadsheetPtr sheet, QWidget* parent) : QWidget(parent), m_sheet(std::move(sheet))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_toolbar);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("sheetView"));
    m_model = new SheetModel(*m_sheet);
    m_model->setParent(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new CellDelegate(*m_sheet, *m_model, m_view));
    m_view->verticalHeader()->setDefaultSectionSize(18);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    layout->addWidget(m_view);

    // The user's sort and filter, by the selected cell's column.
    const auto column = [this] { return m_sheet->selectionRect().left; };
    m_toolbar->addAction(tr("Sort Ascending"), this, [this, column] { m_sheet->userSort(column(), false); });
    m_toolbar->addAction(tr("Sort Descending"), this, [this, column] { m_sheet->userSort(column(), true); });
    // Filters the selection's column by the shown text of the selection's top cell in that column.
    // Show All passes an empty string for the same column.
    m_toolbar->addAction(tr("Filter by Selection"), this, [this, column] {
        m_sheet->userFilter(column(), m_sheet->ActiveSheet()->displayText(m_sheet->selectionRect().top, column()));
    });
    m_toolbar->addAction(tr("Show All"), this, [this, column] { m_sheet->userFilter(column(), {}); });

    // Maps the view's selection to the sheet: the smallest sheet rectangle holding every selected
    // cell. For example, view cells (0,1) and (2,3), with the range at row 5 and column 1, give
    // rows 5 to 7 and columns 2 to 4. m_syncing makes any selectionChanged call that selectRect
    // leads to return at once.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_syncing)
            return;
        const QModelIndexList picked = m_view->selectionModel()->selectedIndexes();
        if (picked.isEmpty())
            return;
        CellRect rect{kSheetRows, kSheetColumns, 1, 1};
        for (const QModelIndex& i : picked) {
            rect.top = std::min(rect.top, m_model->sheetRow(i.row()));
            rect.bottom = std::max(rect.bottom, m_model->sheetRow(i.row()));
            rect.left = std::min(rect.left, m_model->sheetColumn(i.column()));
            rect.right = std::max(rect.right, m_model->sheetColumn(i.column()));
        }
        m_syncing = true;
        m_sheet->selectRect(rect);
        m_syncing = false;
    });
    // A width the user drags is stored on the sheet. Widths set by displayChanged run under
    // m_syncing and are not written back.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (!m_syncing)
            m_sheet->ActiveSheet()->setColumnWidthPixels(m_model->sheetColumn(section), size);
    });
    // The frozen panes follow the sheet's view: its size, its headings' size.
    m_view->installEventFilter(this);
    connect(m_view->verticalHeader(), &QHeaderView::geometriesChanged, this, [this] { placeFrozenPanes(); });
    connect(m_view->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { placeFrozenPanes(); });

    // The destructor clears this so the spreadsheet does not call a destroyed control.
    m_sheet->setObserver(this);
    displayChanged();
}

SpreadsheetControl::~SpreadsheetControl() { m_sheet->setObserver(nullptr); }

void SpreadsheetControl::sheetChanged()
{
    m_model->refresh();
    syncHiddenRows();
}

// Only rows inside the autofilter range that also lie in the viewable range change. Each frozen
// pane hides the same rows so its rows line up with the sheet's. The panes are then placed again,
// because their heights are summed from row heights.
void SpreadsheetControl::syncHiddenRows()
{
    Worksheet& ws = *m_sheet->ActiveSheet();
    const CellRect* af = ws.autoFilterRange();
    if (!af)
        return;
    for (int r = af->top; r <= af->bottom; ++r) {
        const int viewRow = r - m_model->area().top;
        if (viewRow < 0 || viewRow >= m_model->rowCount())
            continue;
        m_view->setRowHidden(viewRow, ws.isRowHidden(r));
        for (QTableView* pane : m_frozen)
            if (pane)
                pane->setRowHidden(viewRow, ws.isRowHidden(r));
    }
    placeFrozenPanes();
}

// ---- Frozen panes ------------------------------------------------------------------

namespace {
// How many of the view's first rows and columns are frozen: those of the
// sheet above and left of the freezing cell that lie in the viewable range.
QSize frozenCells(const Spreadsheet& sheet, const SheetModel& model)
{
    const CellRect& area = model.area();
    // Three frozen rows with the range starting at row 2 leave 3 - 1 = 2 frozen view rows; a range
    // starting at row 5 gives -1, clamped to 0. Width counts columns and height counts rows.
    return {std::clamp(sheet.frozenColumns() - (area.left - 1), 0, model.columnCount()),
            std::clamp(sheet.frozenRows() - (area.top - 1), 0, model.rowCount())};
}
}  // namespace

QTableView* SpreadsheetControl::makeFrozenPane(bool followsHorizontal, bool followsVertical)
{
    // A view of the same cells, selection and looks laid over the sheet's
    // view; it scrolls with the sheet in the direction it is not frozen in
    // and stays put in the other.
    auto* pane = new QTableView(m_view);
    // The pane shares the model and the selection model, so a selection made in a pane is the
    // sheet view's selection too.
    pane->setModel(m_model);
    pane->setSelectionModel(m_view->selectionModel());
    pane->setItemDelegate(new CellDelegate(*m_sheet, *m_model, pane));
    pane->setFrameStyle(QFrame::NoFrame);
    pane->setFocusPolicy(Qt::NoFocus);
    pane->setAutoScroll(false);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setEditTriggers(m_view->editTriggers());
    pane->verticalHeader()->setDefaultSectionSize(m_view->verticalHeader()->defaultSectionSize());
    pane->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Wheel events over the pane reach eventFilter, which hands them to the sheet's view.
    pane->viewport()->installEventFilter(this);
    // Sets the pane's scroll position from the sheet's in the followed direction, and to 0 in the
    // other. It is also connected to the pane's own bars, so any scrolling of the pane snaps back.
    // The comparisons skip setValue when nothing differs, which ends the chain of valueChanged
    // signals.
    const auto pin = [this, pane, followsHorizontal, followsVertical] {
        const int x = followsHorizontal ? m_view->horizontalScrollBar()->value() : 0;
        const int y = followsVertical ? m_view->verticalScrollBar()->value() : 0;
        if (pane->horizontalScrollBar()->value() != x)
            pane->horizontalScrollBar()->setValue(x);
        if (pane->verticalScrollBar()->value() != y)
            pane->verticalScrollBar()->setValue(y);
    };
    for (QScrollBar* bar : {m_view->horizontalScrollBar(), m_view->verticalScrollBar(), pane->horizontalScrollBar(),
                            pane->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, pane, pin);
    connect(pane->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (!m_syncing)
            m_sheet->ActiveSheet()->setColumnWidthPixels(m_model->sheetColumn(section), size);
    });
    pane->show();
    pin();
    return pane;
}

// Creates or deletes panes to match frozenCells. Slot 0 holds frozen rows and follows horizontal
// scrolling; slot 1 holds frozen columns and follows vertical scrolling; slot 2, the corner,
// exists only when both do and follows neither. Each remaining pane then copies the grid, edit
// triggers, resize mode and column widths.
void SpreadsheetControl::syncFrozenPanes()
{
    const QSize frozen = frozenCells(*m_sheet, *m_model);
    const bool wanted[3] = {frozen.height() > 0, frozen.width() > 0, frozen.height() > 0 && frozen.width() > 0};
    for (size_t i = 0; i < m_frozen.size(); ++i) {
        if (wanted[i] && !m_frozen[i])
            m_frozen[i] = makeFrozenPane(i == 0, i == 1);
        else if (!wanted[i] && m_frozen[i]) {
            delete m_frozen[i];
            m_frozen[i] = nullptr;
        }
    }
    for (QTableView* pane : m_frozen) {
        if (!pane)
            continue;
        pane->setShowGrid(m_view->showGrid());
        pane->setEditTriggers(m_view->editTriggers());
        pane->horizontalHeader()->setSectionResizeMode(m_view->horizontalHeader()->sectionResizeMode(0));
        for (int c = 0; c < m_model->columnCount(); ++c)
            pane->setColumnWidth(c, m_view->columnWidth(c));
    }
}

// The corner pane only exists when both other panes do, so checking slots 0 and 1 covers all
// three.
void SpreadsheetControl::placeFrozenPanes()
{
    if (!m_frozen[0] && !m_frozen[1])
        return;
    const QSize frozen = frozenCells(*m_sheet, *m_model);
    QHeaderView* columns = m_view->horizontalHeader();
    QHeaderView* rows = m_view->verticalHeader();
    const int headerHeight = columns->isHidden() ? 0 : columns->height();
    const int headerWidth = rows->isHidden() ? 0 : rows->width();
    int frozenHeight = 0, frozenWidth = 0;
    for (int r = 0; r < frozen.height(); ++r)
        frozenHeight += m_view->rowHeight(r);
    for (int c = 0; c < frozen.width(); ++c)
        frozenWidth += m_view->columnWidth(c);
    const QRect port = m_view->viewport()->geometry();
    const int f = m_view->frameWidth();
    // Rows pane: the headings and the frozen rows over the whole width;
    // columns pane: the frozen columns over the whole height under the
    // headings; the corner holds what is frozen both ways.
    const QRect places[3] = {{f, f, headerWidth + port.width(), headerHeight + frozenHeight},
                             {f, f + headerHeight, headerWidth + frozenWidth, port.height()},
                             {f, f, headerWidth + frozenWidth, headerHeight + frozenHeight}};
    for (size_t i = 0; i < m_frozen.size(); ++i) {
        QTableView* pane = m_frozen[i];
        if (!pane)
            continue;
        // The columns pane sits under the sheet's headings, so it hides its own. Every pane takes
        // the sheet's header sizes so its cells line up. For example, headings 20 high and two
        // frozen rows of 18 make the rows pane 56 high.
        pane->horizontalHeader()->setVisible(!columns->isHidden() && i != 1);
        pane->horizontalHeader()->setFixedHeight(columns->height());
        pane->verticalHeader()->setVisible(!rows->isHidden());
        pane->verticalHeader()->setFixedWidth(rows->width());
        pane->setGeometry(places[i]);
        pane->raise();
    }
}

// A wheel over a pane's viewport is sent to the sheet's viewport and consumed, so the pane never
// scrolls on its own and pin keeps it in step.
bool SpreadsheetControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::Resize)
        placeFrozenPanes();
    // The wheel over a frozen pane scrolls the sheet, as it does elsewhere.
    if (event->type() == QEvent::Wheel && watched != m_view)
        for (QTableView* pane : m_frozen)
            if (pane && watched == pane->viewport()) {
                QCoreApplication::sendEvent(m_view->viewport(), event);
                return true;
            }
    return QWidget::eventFilter(watched, event);
}

// Resets the model only when the viewable range differs from the last one seen. Width and pane
// setup run under m_syncing, so the sectionResized handlers do not write these widths back to the
// sheet. Hidden rows and pane placement follow after m_syncing is cleared.
void SpreadsheetControl::displayChanged()
{
    if (m_model->rowCount() != m_view->model()->rowCount() || m_lastArea != m_model->area()) {
        m_lastArea = m_model->area();
        m_model->reset();
    }
    m_syncing = true;
    m_toolbar->setVisible(m_sheet->DisplayToolbar());
    m_view->horizontalHeader()->setVisible(m_sheet->headingsColumns());
    m_view->verticalHeader()->setVisible(m_sheet->headingsRows());
    m_view->setVerticalScrollBarPolicy(m_sheet->verticalBar() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(m_sheet->horizontalBar() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_view->setShowGrid(m_sheet->DisplayGridlines());
    Worksheet& ws = *m_sheet->ActiveSheet();
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view->setColumnWidth(c, ws.columnWidthPixels(m_model->sheetColumn(c)));
    // Users may drag column widths only when the protection allows sizing columns.
    m_view->horizontalHeader()->setSectionResizeMode(ws.getProtection()->userMaySizeColumns() ? QHeaderView::Interactive
                                                                                              : QHeaderView::Fixed);
    syncFrozenPanes();
    m_syncing = false;
    syncHiddenRows();
    placeFrozenPanes();
    m_model->refresh();
}

// Maps the sheet's selection to the view by clipping it to the viewable range and selecting it
// there. For example, selection rows 3 to 10 with the range at rows 5 to 8 give view rows 0 to 3.
// A selection wholly outside the range changes nothing.
void SpreadsheetControl::selectionChanged()
{
    if (m_syncing)
        return;
    const CellRect& sel = m_sheet->selectionRect();
    const CellRect& area = m_model->area();
    const int top = std::max(sel.top, area.top) - area.top, bottom = std::min(sel.bottom, area.bottom) - area.top;
    const int left = std::max(sel.left, area.left) - area.left, right = std::min(sel.right, area.right) - area.left;
    if (top > bottom || left > right)
        return;
    m_syncing = true;
    m_view->selectionModel()->setCurrentIndex(m_model->index(top, left), QItemSelectionModel::NoUpdate);
    m_view->selectionModel()->select(QItemSelection(m_model->index(top, left), m_model->index(bottom, right)),
                                     QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
}

void SpreadsheetControl::screenUpdatingChanged()
{
    // No repaint while the owner rewrites the sheet; everything once after.
    m_view->setUpdatesEnabled(m_sheet->ScreenUpdating());
    // Turning updates back on runs the full display and selection sync once.
    if (m_sheet->ScreenUpdating()) {
        displayChanged();
        selectionChanged();
    }
}

}  // namespace ui
