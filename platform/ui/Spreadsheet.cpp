// The spreadsheet's object model: addresses, the sheet's cells and looks in
// layers, the counter formula, sorting, the auto-filter, the selection and
// the HTML copy; the members each of the two models answers.
#include "platform/ui/Spreadsheet.h"

#include "platform/com/Com.h"
#include "platform/vb/DateTime.h"

#include <QFont>
#include <QFontMetrics>
#include <QRegularExpression>
#include <algorithm>

namespace ui {

namespace {

// Error number raised for a bad address, a cell outside the sheet and an unsupported number
// format.
constexpr int32_t kRangeFailed = 1004;

[[noreturn]] void raiseBadAddress(const QString& address)
{
    vb::raiseError(kRangeFailed, QStringLiteral("Invalid range reference: '%1'").arg(address));
}

// Bijective base 26: each letter adds its 1-based position after the total is scaled by 26. So "A"
// is 1, "Z" is 26, "AA" is 27 and "IV" is 9*26+22 = 256. The caller's pattern admits only letters.
int columnNumber(const QString& letters)
{
    int n = 0;
    for (QChar ch : letters)
        n = n * 26 + (ch.toUpper().unicode() - 'A' + 1);
    return n;
}

// Default look of every cell.
QVariant defaultProp(CellProp prop)
{
    // Any other prop, such as Fill or an edge, has no default and returns an invalid QVariant.
    // Interior::Color and the Borders getters read that as unset.
    switch (prop) {
    case CellProp::FontName: return QStringLiteral("Arial");
    case CellProp::FontSize: return 10.0;
    case CellProp::FontBold: return false;
    case CellProp::Locked: return true;
    case CellProp::HAlign: return static_cast<int>(HAlign::General);
    case CellProp::NumberFormat: return QStringLiteral("General");
    default: return {};
    }
}

// Column widths: the newer model counts characters of the standard font
// (7 pixels each, plus 5 of margin), the older one pixels.
constexpr int kDefaultColumnPixels = 64;
// Owc9 widths are already pixels and are only rounded. The newer widths are characters: 8.43 gives
// 8.43*7+5 = 64.01, which rounds to 64, the default column. A width of zero or less becomes 0
// pixels.
int widthToPixels(SpreadsheetVersion version, double width)
{
    if (width <= 0)
        return 0;
    if (version == SpreadsheetVersion::Owc9)
        return static_cast<int>(width + 0.5);
    return static_cast<int>(width * 7.0 + 5.0 + 0.5);
}
// Inverse of widthToPixels. For example, 64 pixels give (64-5)/7 ≈ 8.43 characters, and 5 pixels
// or fewer read as width 0.
double pixelsToWidth(SpreadsheetVersion version, int pixels)
{
    if (version == SpreadsheetVersion::Owc9)
        return pixels;
    return pixels <= 5 ? 0.0 : (pixels - 5) / 7.0;
}

// Sort order of the default sort: numbers, texts, booleans, empty.
int sortClass(const vb::Variant& v)
{
    // Empty strings fall in class 3, so a cell holding "" sorts with truly empty cells.
    if (v.isEmpty() || v.isNull() || (v.isString() && v.toString().isEmpty()))
        return 3;
    if (v.type() == vb::VarType::Boolean)
        return 2;
    if (v.isString())
        return 1;
    return 0;
}
// Compares class first, then within the class: numbers and dates by numeric value (a date by its
// serial), texts case-insensitively, FALSE before TRUE. Two empties compare equal, so stable_sort
// keeps their order.
bool sortLess(const vb::Variant& a, const vb::Variant& b)
{
    const int ca = sortClass(a), cb = sortClass(b);
    if (ca != cb)
        return ca < cb;
    switch (ca) {
    case 0: {
        const double x = a.type() == vb::VarType::Date ? a.toDate().serial : a.toDouble();
        const double y = b.type() == vb::VarType::Date ? b.toDate().serial : b.toDouble();
        return x < y;
    }
    case 1: return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
    case 2: return !a.toBoolean() && b.toBoolean();
    default: return false;
    }
}

// Markup characters as entities, and every character beyond ASCII as a
// numeric reference, so the copy survives any code page it is saved in.
QString htmlEscape(const QString& text)
{
    // Markup is escaped first and newlines become <br> next. The <br> tags and the entities are
    // pure ASCII, so the last pass leaves them as they are.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    QString out;
    for (QChar ch : escaped)
        out += ch.unicode() < 128 ? QString(ch) : QStringLiteral("&#%1;").arg(ch.unicode());
    return out;
}

// An OLE colour keeps red in the low byte, then green, then blue. For example, 0x0080FF gives
// "#ff8000".
QString cssColor(int32_t ole)
{
    return QStringLiteral("#%1%2%3")
        .arg(ole & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((ole >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((ole >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

}  // namespace

// ---- Addresses ----------------------------------------------------------------

QString columnLetters(int column)
{
    // Inverse of columnNumber. Subtracting one before each step handles the missing zero digit: 27
    // gives d = 0 ('A') and leaves 1, which gives another 'A', so "AA". Zero or a negative column
    // gives an empty string.
    QString s;
    while (column > 0) {
        const int d = (column - 1) % 26;
        s.prepend(QChar('A' + d));
        column = (column - 1) / 26;
    }
    return s;
}

CellRect parseAddress(const QString& address)
{
    // Each piece is an optional $, up to three letters, an optional $, then up to five digits.
    // Both parts may match empty, so the check below rejects a piece with neither.
    static const QRegularExpression part(QStringLiteral("^\\$?([A-Za-z]{0,3})\\$?([0-9]{0,5})$"));
    const QStringList pieces = address.trimmed().split(QLatin1Char(':'));
    // split always yields at least one piece, so only addresses with more than one colon fail
    // here.
    if (pieces.isEmpty() || pieces.size() > 2)
        raiseBadAddress(address);
    struct Ref {
        int row = 0, column = 0;
    };
    std::vector<Ref> refs;
    for (const QString& piece : pieces) {
        const QRegularExpressionMatch m = part.match(piece);
        if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
            raiseBadAddress(address);
        Ref r;
        r.column = m.captured(1).isEmpty() ? 0 : columnNumber(m.captured(1));
        r.row = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
        // A written row 0, such as "A0", fails. A missing row stays 0, which marks a piece made of
        // letters only.
        if (r.column > kSheetColumns || r.row > kSheetRows || (!m.captured(2).isEmpty() && r.row < 1))
            raiseBadAddress(address);
        refs.push_back(r);
    }
    // With a single piece, a and b are the same ref.
    const Ref a = refs.front(), b = refs.back();
    // A cell, a range of cells, whole columns (letters alone) or whole rows
    // (numbers alone); a single piece must be a cell.
    const bool columnsOnly = a.row == 0 && b.row == 0 && a.column && b.column;
    const bool rowsOnly = a.column == 0 && b.column == 0 && a.row && b.row;
    const bool cells = a.row && a.column && b.row && b.column;
    // Mixed pieces such as "A1:B" fit none of the three shapes and fail.
    if ((refs.size() == 1 && !cells) || (!columnsOnly && !rowsOnly && !cells))
        raiseBadAddress(address);
    CellRect r;
    // Reversed pieces are normalised: "B3:A1" gives top 1, left 1, bottom 3, right 2. Whole
    // columns span rows 1 to kSheetRows, and whole rows span columns 1 to kSheetColumns.
    r.top = rowsOnly || cells ? std::min(a.row, b.row) : 1;
    r.bottom = rowsOnly || cells ? std::max(a.row, b.row) : kSheetRows;
    r.left = columnsOnly || cells ? std::min(a.column, b.column) : 1;
    r.right = columnsOnly || cells ? std::max(a.column, b.column) : kSheetColumns;
    return r;
}

// Always writes absolute form: whole columns as "$A:$C", whole rows as "$2:$5", one cell as
// "$B$3", otherwise "$A$1:$C$4". The full sheet is both whole rows and whole columns, so it falls
// through to the cell-pair form.
QString formatAddress(const CellRect& rect)
{
    const auto cell = [](int row, int column) {
        return QStringLiteral("$%1$%2").arg(columnLetters(column)).arg(row);
    };
    if (rect.wholeColumns() && !rect.wholeRows())
        return QStringLiteral("$%1:$%2").arg(columnLetters(rect.left), columnLetters(rect.right));
    if (rect.wholeRows() && !rect.wholeColumns())
        return QStringLiteral("$%1:$%2").arg(rect.top).arg(rect.bottom);
    if (rect.rows() == 1 && rect.columns() == 1)
        return cell(rect.top, rect.left);
    return cell(rect.top, rect.left) + QLatin1Char(':') + cell(rect.bottom, rect.right);
}

int owc::lineWeightThin(SpreadsheetVersion version)
{
    return version == SpreadsheetVersion::Owc9 ? 1 : xlThin;
}

// ---- Worksheet -----------------------------------------------------------------

Worksheet::Worksheet(Spreadsheet& owner) : m_owner(owner), m_protection(std::make_shared<Protection>(*this)) {}

SpreadsheetVersion Worksheet::version() const { return m_owner.version(); }

// Bounds are 1-based. An off-sheet cell raises kRangeFailed instead of yielding a range.
RangePtr Worksheet::Cells(int32_t row, int32_t column)
{
    if (row < 1 || row > kSheetRows || column < 1 || column > kSheetColumns)
        vb::raiseError(kRangeFailed, QStringLiteral("Cell outside the sheet"));
    return range({row, column, row, column});
}

// Content and format edits end here. This marks formulas for recount and tells the owner, which
// passes the change on only while screen updating is on.
void Worksheet::changed()
{
    m_calcDirty = true;
    m_owner.notifySheetChanged();
}

// Keys are decoded here as row = key/512 and column = key%512. In the first branch, matching keys
// are collected before fn runs, so fn may remove them from map. For example, a 1000x10 rect over
// 50 stored cells scans the 50, while a 2x2 rect probes just 4 keys.
template <class Fn>
void Worksheet::forEachStored(QHash<quint32, vb::Variant>& map, const CellRect& rect, Fn fn)
{
    // Walk whichever is smaller: the stored cells or the rectangle.
    if (static_cast<qint64>(rect.rows()) * rect.columns() > map.size()) {
        std::vector<quint32> keys;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (rect.contains(static_cast<int>(it.key() / 512u), static_cast<int>(it.key() % 512u)))
                keys.push_back(it.key());
        for (quint32 k : keys)
            fn(k);
    } else {
        for (int r = rect.top; r <= rect.bottom; ++r)
            for (int c = rect.left; c <= rect.right; ++c)
                if (map.contains(key(r, c)))
                    fn(key(r, c));
    }
}

void Worksheet::recalculate()
{
    // Only =COUNTA(range) is evaluated, ignoring case and spaces. Any other formula, and any bad
    // address inside COUNTA, gives "#NAME?". Results go into m_values under the formula's own key,
    // so value() reads them like plain cells.
    static const QRegularExpression counta(QStringLiteral("^=\\s*counta\\s*\\(\\s*([^)]+)\\)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    m_calcDirty = false;
    for (auto it = m_formulas.cbegin(); it != m_formulas.cend(); ++it) {
        const QRegularExpressionMatch m = counta.match(it.value());
        vb::Variant result = QStringLiteral("#NAME?");
        if (m.hasMatch()) {
            CellRect rect;
            bool ok = true;
            try {
                rect = parseAddress(m.captured(1));
            } catch (const vb::Error&) {
                ok = false;
            }
            if (ok) {
                int32_t count = 0;
                // The formula's own cell is skipped because its previous result sits in m_values.
                // Other formulas count here once they hold a result, and in the loop below while
                // they do not, so each counts once. For example, A1 = 1, A2 = "x" and A3 =
                // COUNTA(A1:A3) gives 2.
                forEachStored(m_values, rect, [&](quint32 k) {
                    if (k != it.key())
                        ++count;
                });
                // Formula cells count as filled too.
                for (auto f = m_formulas.cbegin(); f != m_formulas.cend(); ++f)
                    if (f.key() != it.key() && !m_values.contains(f.key()) &&
                        rect.contains(static_cast<int>(f.key() / 512u), static_cast<int>(f.key() % 512u)))
                        ++count;
                result = static_cast<double>(count);
            }
        }
        // setCell and setCellFormula both remove this stored result when the cell is edited.
        m_values.insert(it.key(), result);
    }
}

void Worksheet::Calculate() { recalculate(); }

// Recounts lazily only after an edit marked the sheet dirty. A sheet without formulas skips
// recalculation here.
vb::Variant Worksheet::value(int row, int column)
{
    if (m_calcDirty && !m_formulas.isEmpty())
        recalculate();
    return m_values.value(key(row, column));
}

// Returns the formula text if the cell has one, else the stored value as text, else an empty
// string.
QString Worksheet::formula(int row, int column) const
{
    const quint32 k = key(row, column);
    if (m_formulas.contains(k))
        return m_formulas.value(k);
    return m_values.contains(k) ? m_values.value(k).toString() : QString();
}

// Removes any formula first. An empty Variant removes the cell entirely, so the maps hold only
// filled cells, which usedRect and forEachStored rely on. It neither marks the sheet dirty nor
// notifies; callers such as Range::setValue call changed() once after their loop.
void Worksheet::setCell(int row, int column, const vb::Variant& value)
{
    const quint32 k = key(row, column);
    m_formulas.remove(k);
    if (value.isEmpty())
        m_values.remove(k);
    else
        m_values.insert(k, value);
}

// Text without a leading '=' is stored as a plain string, and empty text clears the cell. A
// formula drops the cell's old value and only marks the sheet dirty; notifying is left to the
// caller.
void Worksheet::setCellFormula(int row, int column, const QString& formula)
{
    if (!formula.startsWith(QLatin1Char('='))) {
        setCell(row, column, formula.isEmpty() ? vb::Variant() : vb::Variant(formula));
        return;
    }
    m_formulas.insert(key(row, column), formula);
    m_values.remove(key(row, column));
    m_calcDirty = true;
}

// Dates always use the general date format. A plain number shows as a date only when the cell's
// format is "General Date" and the number is a valid date serial. Everything else shows the
// Variant's text.
QString Worksheet::displayText(int row, int column)
{
    const vb::Variant v = value(row, column);
    if (v.isEmpty() || v.isNull())
        return {};
    const QString format = prop(row, column, CellProp::NumberFormat).toString();
    switch (v.type()) {
    case vb::VarType::Date: return vb::formatGeneralDate(v.toDate());
    case vb::VarType::Boolean: return v.toBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case vb::VarType::String: return v.toString();
    default:
        if (format.compare(QStringLiteral("General Date"), Qt::CaseInsensitive) == 0 &&
            vb::isValidDateSerial(v.toDouble()))
            return vb::formatGeneralDate(vb::DateValue{v.toDouble()});
        return v.toString();
    }
}

// Every applyProp takes a higher stamp, and the slot with the highest stamp wins among sheet,
// cell, row, column and the newest matching layer. So the latest assignment covering a cell
// decides, whatever its scope. Example: bold on column B (stamp 3), then not bold on B2 (stamp 5),
// leaves B2 plain; a later sheet-wide set (stamp 6) overrides both. A winning slot with an invalid
// value falls back to the default.
QVariant Worksheet::prop(int row, int column, CellProp prop) const
{
    const auto i = static_cast<size_t>(prop);
    const Slot* best = &m_sheetFormat[i];
    const auto consider = [&](const Slot& s) {
        if (s.stamp > best->stamp)
            best = &s;
    };
    if (auto it = m_cellFormats.constFind(key(row, column)); it != m_cellFormats.cend())
        consider((*it)[i]);
    if (auto it = m_rowFormats.constFind(row); it != m_rowFormats.cend())
        consider((*it)[i]);
    if (auto it = m_columnFormats.constFind(column); it != m_columnFormats.cend())
        consider((*it)[i]);
    // Layers are appended in stamp order, so the newest layer containing the cell already has the
    // highest layer stamp, and the search can stop there.
    for (auto it = m_layers.crbegin(); it != m_layers.crend(); ++it)
        if (it->prop == i && it->rect.contains(row, column)) {
            consider(it->slot);
            break;
        }
    return best->stamp && best->value.isValid() ? best->value : defaultProp(prop);
}

namespace {
bool inside(const CellRect& inner, const CellRect& outer)
{
    return inner.top >= outer.top && inner.bottom <= outer.bottom && inner.left >= outer.left && inner.right <= outer.right;
}
// Bounds are inclusive, so rects that only touch count as overlapping.
bool overlaps(const CellRect& a, const CellRect& b)
{
    return a.top <= b.bottom && b.top <= a.bottom && a.left <= b.right && b.left <= a.right;
}
}  // namespace

// Older layers of the same prop that lie wholly inside the new rect could never win again, so they
// are dropped. This keeps repeated formatting of one block from growing the list.
void Worksheet::addLayer(const CellRect& rect, size_t prop, const Slot& slot)
{
    m_layers.erase(std::remove_if(m_layers.begin(), m_layers.end(),
                                  [&](const Layer& l) { return l.prop == prop && inside(l.rect, rect); }),
                   m_layers.end());
    m_layers.push_back({rect, prop, slot});
}

// The value is stored at the coarsest scope that fits: the whole sheet, each column, each row, one
// layer for blocks over kLayerCells cells, else each cell. Every slot written here shares one new
// stamp, which is what lets prop() compare across scopes.
void Worksheet::applyProp(const CellRect& rect, CellProp prop, const QVariant& value)
{
    const auto i = static_cast<size_t>(prop);
    // prop() treats a winning stamp of 0 as never set, so the stamp is advanced before use.
    const Slot slot{value, ++m_stamp};
    if (rect.wholeColumns() && rect.wholeRows())
        m_sheetFormat[i] = slot;
    else if (rect.wholeColumns())
        for (int c = rect.left; c <= rect.right; ++c)
            m_columnFormats[c][i] = slot;
    else if (rect.wholeRows())
        for (int r = rect.top; r <= rect.bottom; ++r)
            m_rowFormats[r][i] = slot;
    else if (static_cast<qint64>(rect.rows()) * rect.columns() > kLayerCells)
        addLayer(rect, i, slot);
    else
        for (int r = rect.top; r <= rect.bottom; ++r)
            for (int c = rect.left; c <= rect.right; ++c)
                m_cellFormats[key(r, c)][i] = slot;
    changed();
}

// Values and formulas inside rect go, and looks stay. Formula keys are collected first, so the
// hash is not changed while it is being iterated.
void Worksheet::clearContents(const CellRect& rect)
{
    forEachStored(m_values, rect, [&](quint32 k) { m_values.remove(k); });
    std::vector<quint32> gone;
    for (auto it = m_formulas.cbegin(); it != m_formulas.cend(); ++it)
        if (rect.contains(static_cast<int>(it.key() / 512u), static_cast<int>(it.key() % 512u)))
            gone.push_back(it.key());
    for (quint32 k : gone)
        m_formulas.remove(k);
    changed();
}

// Clearing the whole sheet resets every format store, column widths included. A partial rect
// removes the cell formats inside it and masks layers.
void Worksheet::clearFormats(const CellRect& rect)
{
    if (rect.wholeColumns() && rect.wholeRows()) {
        m_cellFormats.clear();
        m_rowFormats.clear();
        m_columnFormats.clear();
        m_sheetFormat = {};
        m_columnWidths.clear();
        m_layers.clear();
    } else {
        // Layers partly over the rectangle keep their look outside it.
        std::vector<size_t> partly;
        // Each layer that sticks out of rect gets a newer layer with an invalid value over rect.
        // Inside rect prop() then falls back to the default, while the old layer still applies
        // outside. For example, a fill on A1:Z1000 cleared on B2:C3 adds an empty fill layer on
        // B2:C3.
        for (const Layer& l : m_layers)
            if (overlaps(l.rect, rect) && !inside(l.rect, rect))
                partly.push_back(l.prop);
        for (size_t prop : partly)
            addLayer(rect, prop, Slot{QVariant(), ++m_stamp});
        // Next, layers that hold a value and lie wholly inside rect are removed. The masking
        // layers just added have invalid values and stay.
        m_layers.erase(std::remove_if(m_layers.begin(), m_layers.end(),
                                      [&](const Layer& l) { return l.slot.value.isValid() && inside(l.rect, rect); }),
                       m_layers.end());
        std::vector<quint32> gone;
        for (auto it = m_cellFormats.cbegin(); it != m_cellFormats.cend(); ++it)
            if (rect.contains(static_cast<int>(it.key() / 512u), static_cast<int>(it.key() % 512u)))
                gone.push_back(it.key());
        for (quint32 k : gone)
            m_cellFormats.remove(k);
        // Row and column formats are removed only when rect spans whole columns or whole rows;
        // clearing a block leaves them in effect.
        if (rect.wholeColumns())
            for (int c = rect.left; c <= rect.right; ++c)
                m_columnFormats.remove(c);
        if (rect.wholeRows())
            for (int r = rect.top; r <= rect.bottom; ++r)
                m_rowFormats.remove(r);
    }
    changed();
}

void Worksheet::sortRows(const CellRect& rect, int keyColumn, bool descending)
{
    // Recalculates first so formula results are current. The sort still reads formula cells as
    // empty and never moves them.
    if (m_calcDirty && !m_formulas.isEmpty())
        recalculate();
    // Only the rows that hold something move; the rest are empty and stay last.
    const CellRect used = usedRect();
    // Rows below the used area are empty and would stay last anyway, so they are left out. A
    // whole-column sort with data down to row 40 handles only rows up to 40.
    const int bottom = std::min(rect.bottom, used.bottom);
    if (bottom < rect.top)
        return;
    struct Row {
        std::vector<vb::Variant> values;
        std::vector<std::optional<Format>> formats;
    };
    std::vector<Row> rows;
    for (int r = rect.top; r <= bottom; ++r) {
        Row row;
        for (int c = rect.left; c <= rect.right; ++c) {
            const quint32 k = key(r, c);
            row.values.push_back(m_formulas.contains(k) ? vb::Variant() : m_values.value(k));
            auto f = m_cellFormats.constFind(k);
            // Only per-cell formats travel with their row; row, column and layer looks stay in
            // place.
            row.formats.push_back(f == m_cellFormats.cend() ? std::nullopt : std::optional<Format>(*f));
        }
        rows.push_back(std::move(row));
    }
    // keyColumn must lie within rect; Range::Sort passes rect.left and userSort checks the column
    // against its region.
    const size_t kc = static_cast<size_t>(keyColumn - rect.left);
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const vb::Variant& x = a.values[kc];
        const vb::Variant& y = b.values[kc];
        // Empty cells stay last in either direction.
        if (descending && sortClass(x) != 3 && sortClass(y) != 3)
            return sortLess(y, x);
        return sortLess(x, y);
    });
    // Writes back through setCell, so empty values remove cells. Formula cells are skipped, so a
    // moved row's value in that column is not written there.
    for (int r = rect.top; r <= bottom; ++r) {
        const Row& row = rows[static_cast<size_t>(r - rect.top)];
        for (int c = rect.left; c <= rect.right; ++c) {
            const quint32 k = key(r, c);
            if (m_formulas.contains(k))
                continue;
            const size_t j = static_cast<size_t>(c - rect.left);
            setCell(r, c, row.values[j]);
            if (row.formats[j])
                m_cellFormats.insert(k, *row.formats[j]);
            else
                m_cellFormats.remove(k);
        }
    }
    changed();
}

// The range spans from A1 to the largest row and largest column, each found separately. So values
// in A10 and J1 give A1:J10. With nothing stored, all four bounds stay 0. Formats do not count.
CellRect Worksheet::usedRect() const
{
    CellRect r{0, 0, 0, 0};
    const auto take = [&](quint32 k) {
        r.bottom = std::max(r.bottom, static_cast<int>(k / 512u));
        r.right = std::max(r.right, static_cast<int>(k % 512u));
    };
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        take(it.key());
    for (auto it = m_formulas.cbegin(); it != m_formulas.cend(); ++it)
        take(it.key());
    if (r.bottom > 0)
        r.top = r.left = 1;
    return r;
}

RangePtr Worksheet::UsedRange()
{
    const CellRect used = usedRect();
    return range(used.bottom ? used : CellRect{});
}

// A column never sized reports the 64-pixel default.
int Worksheet::columnWidthPixels(int column) const { return m_columnWidths.value(column, kDefaultColumnPixels); }

void Worksheet::setColumnWidthPixels(int column, int pixels)
{
    m_columnWidths.insert(column, pixels);
    m_owner.notifyDisplayChanged();
}

// Switching the filter off calls filterRows with column 0, which only clears the hidden rows.
void Worksheet::setEnableAutoFilter(bool enable)
{
    m_enableAutoFilter = enable;
    if (!enable)
        filterRows(0, {});
    m_owner.notifyDisplayChanged();
}

void Worksheet::setAutoFilterRange(const CellRect& rect)
{
    // Setting a range switches filtering on and shows every row; no criterion applies until
    // filterRows is called.
    m_autoFilter = rect;
    m_autoFilterOn = true;
    m_hiddenRows.clear();
    changed();
}

// Hides each row below the header row (top + 1) whose display text in the sheet column differs
// from text, compared case-sensitively. Rows past the used area are never hidden. Column 0 or
// empty text just shows every row.
void Worksheet::filterRows(int column, const QString& text)
{
    m_hiddenRows.clear();
    if (m_autoFilterOn && column > 0 && !text.isEmpty())
        for (int r = m_autoFilter.top + 1; r <= std::min(m_autoFilter.bottom, usedRect().bottom); ++r)
            if (displayText(r, column) != text)
                m_hiddenRows.insert(r);
    changed();
}

// ---- Protection ------------------------------------------------------------------

void Protection::setEnabled(bool enabled)
{
    m_enabled = enabled;
    m_sheet.spreadsheet().notifyDisplayChanged();
}
// The newer model names these flags AllowFormattingColumns/Rows and the older one
// AllowSizingAllColumns/Rows. Both pairs read and write the same two fields, and the model check
// makes the other pair's name raise NoSuchMember.
bool Protection::AllowFormattingColumns() const
{
    m_sheet.spreadsheet().requireNewer("AllowFormattingColumns");
    return m_sizeColumns;
}
void Protection::setAllowFormattingColumns(bool allow)
{
    m_sheet.spreadsheet().requireNewer("AllowFormattingColumns");
    m_sizeColumns = allow;
}
bool Protection::AllowFormattingRows() const
{
    m_sheet.spreadsheet().requireNewer("AllowFormattingRows");
    return m_sizeRows;
}
void Protection::setAllowFormattingRows(bool allow)
{
    m_sheet.spreadsheet().requireNewer("AllowFormattingRows");
    m_sizeRows = allow;
}
bool Protection::AllowSizingAllColumns() const
{
    m_sheet.spreadsheet().requireOlder("AllowSizingAllColumns");
    return m_sizeColumns;
}
void Protection::setAllowSizingAllColumns(bool allow)
{
    m_sheet.spreadsheet().requireOlder("AllowSizingAllColumns");
    m_sizeColumns = allow;
}
bool Protection::AllowSizingAllRows() const
{
    m_sheet.spreadsheet().requireOlder("AllowSizingAllRows");
    return m_sizeRows;
}
void Protection::setAllowSizingAllRows(bool allow)
{
    m_sheet.spreadsheet().requireOlder("AllowSizingAllRows");
    m_sizeRows = allow;
}

// ---- Range ------------------------------------------------------------------------

int32_t Range::Count() const { return m_rect.rows() * m_rect.columns(); }

// Row and column are 1-based and relative to the range's top-left cell: on B2:D4, Cells(1,1) is B2
// and Cells(3,3) is D4. Offsets past the range are allowed as long as they stay on the sheet.
RangePtr Range::Cells(int32_t row, int32_t column) const
{
    return m_sheet->Cells(m_rect.top + row - 1, m_rect.left + column - 1);
}

// Keeps the range's columns and stretches it to every row; EntireRow does the same for rows across
// every column.
RangePtr Range::EntireColumn() const { return m_sheet->range({1, m_rect.left, kSheetRows, m_rect.right}); }
RangePtr Range::EntireRow() const { return m_sheet->range({m_rect.top, 1, m_rect.bottom, kSheetColumns}); }

// Reads only the top-left cell, as Text and Formula do.
vb::Variant Range::Value() const { return m_sheet->value(m_rect.top, m_rect.left); }

void Range::setValue(const vb::Variant& value)
{
    for (int r = m_rect.top; r <= m_rect.bottom; ++r)
        for (int c = m_rect.left; c <= m_rect.right; ++c)
            m_sheet->setCell(r, c, value);
    m_sheet->changed();
}

// Row-major and sized to the rect. Each read may trigger a recalculation if an earlier edit left
// the sheet dirty.
CellArray Range::Values() const
{
    CellArray rows(static_cast<size_t>(m_rect.rows()));
    for (int r = m_rect.top; r <= m_rect.bottom; ++r) {
        auto& row = rows[static_cast<size_t>(r - m_rect.top)];
        row.reserve(static_cast<size_t>(m_rect.columns()));
        for (int c = m_rect.left; c <= m_rect.right; ++c)
            row.push_back(m_sheet->value(r, c));
    }
    return rows;
}

// Writes only where array and rect overlap: extra array rows or columns are ignored, and cells
// past the array keep their values.
void Range::setValues(const CellArray& values)
{
    for (size_t i = 0; i < values.size() && m_rect.top + static_cast<int>(i) <= m_rect.bottom; ++i)
        for (size_t j = 0; j < values[i].size() && m_rect.left + static_cast<int>(j) <= m_rect.right; ++j)
            m_sheet->setCell(m_rect.top + static_cast<int>(i), m_rect.left + static_cast<int>(j), values[i][j]);
    m_sheet->changed();
}

QString Range::Text() const { return m_sheet->displayText(m_rect.top, m_rect.left); }
QString Range::Formula() const { return m_sheet->formula(m_rect.top, m_rect.left); }

void Range::setFormula(const QString& formula)
{
    for (int r = m_rect.top; r <= m_rect.bottom; ++r)
        for (int c = m_rect.left; c <= m_rect.right; ++c)
            m_sheet->setCellFormula(r, c, formula);
    m_sheet->changed();
}

// Item 0 means every cell edge. Any other item must be one of the edge constants of the sheet's
// model, or InvalidCall is raised. Each call makes a new Borders over this range.
std::shared_ptr<Borders> Range::getBorders(int item)
{
    if (item != 0) {
        const bool newer = m_sheet->spreadsheet().isNewerModel();
        const bool known = newer ? (item >= owc::xlEdgeLeft && item <= owc::xlEdgeRight)
                                 : (item >= owc::ssEdgeLeft && item <= owc::ssEdgeTop);
        if (!known)
            vb::raiseError(vb::err::InvalidCall);
    }
    return std::make_shared<Borders>(self(), item);
}

bool Range::Locked() const { return m_sheet->isLocked(m_rect.top, m_rect.left); }
// Locking goes through applyProp, so it layers and stamps like any other look.
void Range::setLocked(bool locked) { m_sheet->applyProp(m_rect, CellProp::Locked, locked); }

QString Range::NumberFormat() const { return m_sheet->prop(m_rect.top, m_rect.left, CellProp::NumberFormat).toString(); }

void Range::setNumberFormat(const QString& format)
{
    // Only three formats are accepted, stored in canonical spelling whatever the given case. For
    // example, "general date" stores "General Date", which displayText and userSetText compare
    // against.
    static const QStringList known{QStringLiteral("General"), QStringLiteral("Text"), QStringLiteral("General Date")};
    for (const QString& k : known)
        if (k.compare(format, Qt::CaseInsensitive) == 0) {
            m_sheet->applyProp(m_rect, CellProp::NumberFormat, k);
            return;
        }
    vb::raiseError(kRangeFailed, QStringLiteral("Number format not supported: %1").arg(format));
}

int32_t Range::HorizontalAlignment() const
{
    m_sheet->spreadsheet().requireNewer("HorizontalAlignment");
    // Alignment is stored in a form shared by both models and translated to the newer model's
    // constants only here.
    switch (static_cast<HAlign>(m_sheet->prop(m_rect.top, m_rect.left, CellProp::HAlign).toInt())) {
    case HAlign::Left: return owc::xlHAlignLeft;
    case HAlign::Center: return owc::xlHAlignCenter;
    case HAlign::Right: return owc::xlHAlignRight;
    default: return owc::xlHAlignGeneral;
    }
}

void Range::setHorizontalAlignment(int32_t align)
{
    m_sheet->spreadsheet().requireNewer("HorizontalAlignment");
    HAlign a = HAlign::General;
    // 0 is accepted as General alongside xlHAlignGeneral; any unknown value raises before anything
    // is stored.
    switch (align) {
    case 0:
    case owc::xlHAlignGeneral: a = HAlign::General; break;
    case owc::xlHAlignLeft: a = HAlign::Left; break;
    case owc::xlHAlignCenter: a = HAlign::Center; break;
    case owc::xlHAlignRight: a = HAlign::Right; break;
    default: vb::raiseError(vb::err::InvalidCall);
    }
    m_sheet->applyProp(m_rect, CellProp::HAlign, static_cast<int>(a));
}

int32_t Range::HAlignment() const
{
    m_sheet->spreadsheet().requireOlder("HAlignment");
    switch (static_cast<HAlign>(m_sheet->prop(m_rect.top, m_rect.left, CellProp::HAlign).toInt())) {
    case HAlign::Left: return owc::ssHAlignLeft;
    case HAlign::Center: return owc::ssHAlignCenter;
    case HAlign::Right: return owc::ssHAlignRight;
    default: return owc::ssHAlignGeneral;
    }
}

void Range::setHAlignment(int32_t align)
{
    m_sheet->spreadsheet().requireOlder("HAlignment");
    HAlign a = HAlign::General;
    // Same mapping for the older model's constants; 0 is not special-cased here.
    switch (align) {
    case owc::ssHAlignGeneral: a = HAlign::General; break;
    case owc::ssHAlignLeft: a = HAlign::Left; break;
    case owc::ssHAlignCenter: a = HAlign::Center; break;
    case owc::ssHAlignRight: a = HAlign::Right; break;
    default: vb::raiseError(vb::err::InvalidCall);
    }
    m_sheet->applyProp(m_rect, CellProp::HAlign, static_cast<int>(a));
}

double Range::ColumnWidth() const
{
    // Reports the left column's width, converted to the model's unit.
    return pixelsToWidth(m_sheet->version(), m_sheet->columnWidthPixels(m_rect.left));
}

void Range::setColumnWidth(double width)
{
    // Converts once and applies the same pixel width to every column of the range.
    const int px = widthToPixels(m_sheet->version(), width);
    for (int c = m_rect.left; c <= m_rect.right; ++c)
        m_sheet->setColumnWidthPixels(c, px);
}

namespace {
// Measures each cell's display text in its own font (name, size and bold) and sets the width to
// the widest plus 10 pixels; a column with no text returns to 64. Columns past the used area are
// left alone, and every used row is scanned whatever rows the range covers.
void autoFitColumns(Worksheet& sheet, const CellRect& rect)
{
    const CellRect used = sheet.usedRect();
    for (int c = rect.left; c <= std::min(rect.right, used.right); ++c) {
        int widest = 0;
        for (int r = 1; r <= used.bottom; ++r) {
            const QString text = sheet.displayText(r, c);
            if (text.isEmpty())
                continue;
            QFont f(sheet.prop(r, c, CellProp::FontName).toString());
            f.setPointSizeF(sheet.prop(r, c, CellProp::FontSize).toDouble());
            f.setBold(sheet.prop(r, c, CellProp::FontBold).toBool());
            widest = std::max(widest, QFontMetrics(f).horizontalAdvance(text));
        }
        sheet.setColumnWidthPixels(c, widest > 0 ? widest + 10 : kDefaultColumnPixels);
    }
}
}  // namespace

void Range::AutoFit()
{
    m_sheet->spreadsheet().requireNewer("AutoFit");
    autoFitColumns(*m_sheet, m_rect);
}

void Range::AutoFitColumns()
{
    m_sheet->spreadsheet().requireOlder("AutoFitColumns");
    autoFitColumns(*m_sheet, m_rect);
}

// Freezes the rows above and the columns left of the range's top-left cell: FreezeAtCell on C4
// freezes 3 rows and 2 columns.
void Range::FreezePanes(int32_t mode)
{
    Spreadsheet& s = m_sheet->spreadsheet();
    s.requireOlder("FreezePanes");
    if (mode == owc::ssFreezeNone)
        s.setFrozen(0, 0);
    else if (mode == owc::ssFreezeAtCell)
        s.setFrozen(m_rect.top - 1, m_rect.left - 1);
    else
        vb::raiseError(vb::err::InvalidCall);
}

// Sorts ascending on the range's first column over the whole range; no header row is kept.
void Range::Sort() { m_sheet->sortRows(m_rect, m_rect.left, false); }

void Range::Select() { m_sheet->spreadsheet().selectRect(m_rect); }

// Contents go first, then formats, and each step notifies.
void Range::Clear()
{
    m_sheet->clearContents(m_rect);
    m_sheet->clearFormats(m_rect);
}

void Range::ClearContents() { m_sheet->clearContents(m_rect); }
void Range::ClearFormats() { m_sheet->clearFormats(m_rect); }

void Range::AutoFilter() { m_sheet->setAutoFilterRange(m_rect); }

// Exports the part of the range that overlaps the used area and skips rows isRowHidden reports.
// Each cell carries its font name, size, bold and fill as inline CSS, plus its escaped display
// text. An empty sheet, or a range wholly outside the used area, gives an empty string.
QString Range::HTMLData() const
{
    const CellRect used = m_sheet->usedRect();
    if (!used.bottom)
        return {};
    const int bottom = std::min(m_rect.bottom, used.bottom), right = std::min(m_rect.right, used.right);
    if (bottom < m_rect.top || right < m_rect.left)
        return {};
    // Attributes in single quotes: the print-out's writer drops double ones.
    QString html = QStringLiteral("<html><body>\n<table border='1' cellspacing='0' cellpadding='2' "
                                  "style='border-collapse:collapse'>\n");
    for (int r = m_rect.top; r <= bottom; ++r) {
        if (m_sheet->isRowHidden(r))
            continue;
        html += QStringLiteral("<tr>");
        for (int c = m_rect.left; c <= right; ++c) {
            // QString::arg(double) uses the shortest form, so size 10.0 prints as "10".
            QString style = QStringLiteral("font-family:%1;font-size:%2pt;")
                                .arg(htmlEscape(m_sheet->prop(r, c, CellProp::FontName).toString()))
                                .arg(m_sheet->prop(r, c, CellProp::FontSize).toDouble());
            if (m_sheet->prop(r, c, CellProp::FontBold).toBool())
                style += QStringLiteral("font-weight:bold;");
            const QVariant fill = m_sheet->prop(r, c, CellProp::Fill);
            if (fill.isValid())
                style += QStringLiteral("background-color:%1;").arg(cssColor(fill.toInt()));
            html += QStringLiteral("<td style='%1'>%2</td>").arg(style, htmlEscape(m_sheet->displayText(r, c)));
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body></html>\n");
    return html;
}

// ---- Font, Interior, Borders -----------------------------------------------------

bool Font::Bold() const { return m_range->sheet()->prop(m_range->Row(), m_range->Column(), CellProp::FontBold).toBool(); }
// Setters apply to the whole range; getters read the cell at Row() and Column().
void Font::setBold(bool bold) { m_range->sheet()->applyProp(m_range->rect(), CellProp::FontBold, bold); }
QString Font::Name() const { return m_range->sheet()->prop(m_range->Row(), m_range->Column(), CellProp::FontName).toString(); }
void Font::setName(const QString& name) { m_range->sheet()->applyProp(m_range->rect(), CellProp::FontName, name); }
double Font::Size() const { return m_range->sheet()->prop(m_range->Row(), m_range->Column(), CellProp::FontSize).toDouble(); }
void Font::setSize(double size)
{
    // Sizes outside the interval above 0 up to 409 raise InvalidCall.
    if (size <= 0 || size > 409)
        vb::raiseError(vb::err::InvalidCall);
    m_range->sheet()->applyProp(m_range->rect(), CellProp::FontSize, size);
}

int32_t Interior::Color() const
{
    const QVariant fill = m_range->sheet()->prop(m_range->Row(), m_range->Column(), CellProp::Fill);
    // An unset fill reads as white (0xFFFFFF); setColor keeps only the low 24 bits.
    return fill.isValid() ? fill.toInt() : 0xFFFFFF;
}
void Interior::setColor(int32_t color) { m_range->sheet()->applyProp(m_range->rect(), CellProp::Fill, color & 0xFFFFFF); }

namespace {
// The edge property of a border item of either model.
CellProp edgeOf(bool newer, int item)
{
    // Items other than left, top and bottom map to EdgeRight.
    if (newer)
        switch (item) {
        case owc::xlEdgeLeft: return CellProp::EdgeLeft;
        case owc::xlEdgeTop: return CellProp::EdgeTop;
        case owc::xlEdgeBottom: return CellProp::EdgeBottom;
        default: return CellProp::EdgeRight;
        }
    switch (item) {
    case owc::ssEdgeLeft: return CellProp::EdgeLeft;
    case owc::ssEdgeTop: return CellProp::EdgeTop;
    case owc::ssEdgeBottom: return CellProp::EdgeBottom;
    default: return CellProp::EdgeRight;
    }
}
// Stored styles are 0 for none, 1 for continuous and 2 for dash; any other model constant raises
// InvalidCall.
int styleFromModel(bool newer, int32_t style)
{
    if (newer) {
        if (style == owc::xlDash)
            return 2;
        if (style == owc::xlContinuous)
            return 1;
        if (style == owc::xlLineStyleNone)
            return 0;
    } else {
        if (style == owc::ssLineStyleDash)
            return 2;
        if (style == owc::ssLineStyleContinuous)
            return 1;
        if (style == owc::ssLineStyleNone)
            return 0;
    }
    vb::raiseError(vb::err::InvalidCall);
}
int32_t styleToModel(bool newer, int style)
{
    // Anything stored other than 1 or 2 reads back as no line.
    if (newer)
        return style == 2 ? owc::xlDash : style == 1 ? owc::xlContinuous : owc::xlLineStyleNone;
    return style == 2 ? owc::ssLineStyleDash : style == 1 ? owc::ssLineStyleContinuous : owc::ssLineStyleNone;
}
// Border weights: thin (1) or medium (2) as the view draws them.
int weightFromModel(bool newer, int32_t weight)
{
    // Newer model: hairline and thin become 1, medium and thick become 2. Older model: values 0 to
    // 3, where 2 and 3 are medium.
    if (newer) {
        if (weight == owc::xlHairline || weight == owc::xlThin)
            return 1;
        if (weight == owc::xlMedium || weight == owc::xlThick)
            return 2;
    } else if (weight >= 0 && weight <= 3) {
        return weight >= 2 ? 2 : 1;
    }
    vb::raiseError(vb::err::InvalidCall);
}
int32_t weightToModel(bool newer, int weight)
{
    // The mapping back is coarse: a weight set as xlThick reads back as xlMedium, and xlHairline
    // as xlThin.
    if (newer)
        return weight >= 2 ? owc::xlMedium : owc::xlThin;
    return weight >= 2 ? 2 : 1;
}
}  // namespace

// An edge item applies to the outline of the range: the left cells' left
// edges, the top row's top edges ...
namespace {
// For example, EdgeBottom on B2:D4 gives B4:D4.
CellRect edgeCells(const CellRect& rect, CellProp edge)
{
    CellRect r = rect;
    if (edge == CellProp::EdgeLeft)
        r.right = r.left;
    else if (edge == CellProp::EdgeRight)
        r.left = r.right;
    else if (edge == CellProp::EdgeTop)
        r.bottom = r.top;
    else
        r.top = r.bottom;
    return r;
}
EdgeLine edgeAt(Worksheet& sheet, int row, int column, CellProp edge)
{
    // An edge is stored as a three-item list of style, colour and weight; anything else, unset or
    // cleared, reads as a default EdgeLine.
    const QVariantList v = sheet.prop(row, column, edge).toList();
    return v.size() == 3 ? EdgeLine{v[0].toInt(), v[1].toInt(), v[2].toInt()} : EdgeLine{};
}
void setEdge(Worksheet& sheet, const CellRect& rect, CellProp edge, const EdgeLine& line)
{
    sheet.applyProp(edgeCells(rect, edge), edge, QVariantList{line.style, line.color, line.weight});
}
}  // namespace

int32_t Borders::Color() const
{
    Worksheet& s = *m_range->sheet();
    // Item 0 reads the all-edges colour prop, 0 when unset; an edge item reads its own edge prop.
    if (m_item == 0) {
        const QVariant c = s.prop(m_range->Row(), m_range->Column(), CellProp::BorderColor);
        return c.isValid() ? c.toInt() : 0;
    }
    return edgeAt(s, m_range->Row(), m_range->Column(), edgeOf(s.spreadsheet().isNewerModel(), m_item)).color;
}
void Borders::setColor(int32_t color)
{
    Worksheet& s = *m_range->sheet();
    if (m_item == 0)
        return s.applyProp(m_range->rect(), CellProp::BorderColor, color & 0xFFFFFF);
    const CellProp edge = edgeOf(s.spreadsheet().isNewerModel(), m_item);
    // Edge setters read the line at the range's first cell, change one part and write the whole
    // line to the outline cells, so the other parts follow that cell. A colour on an edge with no
    // style turns on a continuous line.
    EdgeLine line = edgeAt(s, m_range->Row(), m_range->Column(), edge);
    line.color = color & 0xFFFFFF;
    if (!line.style)
        line.style = 1;
    setEdge(s, m_range->rect(), edge, line);
}
int32_t Borders::Weight() const
{
    Worksheet& s = *m_range->sheet();
    const bool newer = s.spreadsheet().isNewerModel();
    if (m_item == 0) {
        const QVariant w = s.prop(m_range->Row(), m_range->Column(), CellProp::BorderWeight);
        // An unset all-edges weight reads as thin.
        return weightToModel(newer, w.isValid() ? w.toInt() : 1);
    }
    return weightToModel(newer, edgeAt(s, m_range->Row(), m_range->Column(), edgeOf(newer, m_item)).weight);
}
void Borders::setWeight(int32_t weight)
{
    Worksheet& s = *m_range->sheet();
    const bool newer = s.spreadsheet().isNewerModel();
    const int w = weightFromModel(newer, weight);
    if (m_item == 0)
        return s.applyProp(m_range->rect(), CellProp::BorderWeight, w);
    const CellProp edge = edgeOf(newer, m_item);
    EdgeLine line = edgeAt(s, m_range->Row(), m_range->Column(), edge);
    line.weight = w;
    setEdge(s, m_range->rect(), edge, line);
}
int32_t Borders::LineStyle() const
{
    Worksheet& s = *m_range->sheet();
    const bool newer = s.spreadsheet().isNewerModel();
    // Item 0 stores no style: a set BorderColor reads as continuous, an unset one as none.
    if (m_item == 0)
        return styleToModel(newer, s.prop(m_range->Row(), m_range->Column(), CellProp::BorderColor).isValid() ? 1 : 0);
    return styleToModel(newer, edgeAt(s, m_range->Row(), m_range->Column(), edgeOf(newer, m_item)).style);
}
void Borders::setLineStyle(int32_t style)
{
    Worksheet& s = *m_range->sheet();
    const bool newer = s.spreadsheet().isNewerModel();
    const int st = styleFromModel(newer, style);
    // Dash and continuous both only make sure a colour exists, defaulting to black (0) without
    // overwriting one already set.
    if (m_item == 0) {
        // All cell edges: a line style of none takes the grid's borders away.
        if (st == 0)
            s.applyProp(m_range->rect(), CellProp::BorderColor, QVariant());
        else if (!s.prop(m_range->Row(), m_range->Column(), CellProp::BorderColor).isValid())
            s.applyProp(m_range->rect(), CellProp::BorderColor, 0);
        return;
    }
    const CellProp edge = edgeOf(newer, m_item);
    EdgeLine line = edgeAt(s, m_range->Row(), m_range->Column(), edge);
    line.style = st;
    setEdge(s, m_range->rect(), edge, line);
}

// ---- Window (newer model) ---------------------------------------------------------

bool SheetWindow::FreezePanes() const { return m_owner.frozenRows() > 0 || m_owner.frozenColumns() > 0; }
// Freezes above and left of the selection's top-left cell: a selection at B3 freezes 2 rows and 1
// column. Switching it off clears both counts.
void SheetWindow::setFreezePanes(bool freeze)
{
    const CellRect& sel = m_owner.selectionRect();
    m_owner.setFrozen(freeze ? sel.top - 1 : 0, freeze ? sel.left - 1 : 0);
}
// The window's scroll-bar getters read the same flags as the older model's
// DisplayVerticalScrollBar and DisplayHorizontalScrollBar.
bool SheetWindow::DisplayVerticalScrollBar() const { return m_owner.verticalBar(); }
bool SheetWindow::DisplayHorizontalScrollBar() const { return m_owner.horizontalBar(); }

// ---- Spreadsheet ------------------------------------------------------------------

Spreadsheet::Spreadsheet(SpreadsheetVersion version)
    : m_version(version),
      m_moveDirection(version == SpreadsheetVersion::Owc9 ? owc::ssDirectionDown : owc::xlDown)
{
    // The sheet refers back to this object, which the caller owns; it is made
    // here, before anyone can reach it.
    m_sheet = std::make_shared<Worksheet>(*this);
}

// Guards members that exist only in the newer models and raises NoSuchMember naming the member. A
// script using the other model's member fails the way a missing member would.
void Spreadsheet::requireNewer(const char* member) const
{
    if (!isNewerModel())
        vb::raiseError(vb::err::NoSuchMember,
                       QStringLiteral("Object doesn't support this property or method: %1").arg(QLatin1String(member)));
}

void Spreadsheet::requireOlder(const char* member) const
{
    if (isNewerModel())
        vb::raiseError(vb::err::NoSuchMember,
                       QStringLiteral("Object doesn't support this property or method: %1").arg(QLatin1String(member)));
}

// Made on first request and kept, so every call returns the same window. The const_cast lets the
// const getter fill the cache.
std::shared_ptr<SheetWindow> Spreadsheet::ActiveWindow() const
{
    requireNewer("ActiveWindow");
    if (!m_window)
        m_window = std::make_shared<SheetWindow>(const_cast<Spreadsheet&>(*this));
    return m_window;
}

// Builds a new range from the stored selection rect on each call.
RangePtr Spreadsheet::Selection() { return m_sheet->range(m_selection); }

void Spreadsheet::selectRect(const CellRect& rect)
{
    m_selection = rect;
    if (m_observer)
        m_observer->selectionChanged();
}

// Only a real change notifies. Changes made while updating was off send no catch-up sheetChanged
// or displayChanged; only screenUpdatingChanged is sent.
void Spreadsheet::setScreenUpdating(bool on)
{
    if (m_screenUpdating == on)
        return;
    m_screenUpdating = on;
    if (m_observer)
        m_observer->screenUpdatingChanged();
}

// Both notifications are dropped while screen updating is off.
void Spreadsheet::notifySheetChanged()
{
    if (m_observer && m_screenUpdating)
        m_observer->sheetChanged();
}

void Spreadsheet::notifyDisplayChanged()
{
    if (m_observer && m_screenUpdating)
        m_observer->displayChanged();
}

// Each flag gets a getter and a setter that both run the model check with the getter's name. Older
// and newer names of one flag share a field, as DisplayColHeaders and DisplayColumnHeadings share
// m_colHeadings. Setters also notify.
#define QLN_DISPLAY_FLAG(getter, setter, field, check)                                                               \
    bool Spreadsheet::getter() const                                                                                 \
    {                                                                                                                \
        check(#getter);                                                                                              \
        return field;                                                                                                \
    }                                                                                                                \
    void Spreadsheet::setter(bool on)                                                                                \
    {                                                                                                                \
        check(#getter);                                                                                              \
        field = on;                                                                                                  \
        notifyDisplayChanged();                                                                                      \
    }
QLN_DISPLAY_FLAG(DisplayColumnHeadings, setDisplayColumnHeadings, m_colHeadings, requireNewer)
QLN_DISPLAY_FLAG(DisplayRowHeadings, setDisplayRowHeadings, m_rowHeadings, requireNewer)
QLN_DISPLAY_FLAG(DisplayWorkbookTabs, setDisplayWorkbookTabs, m_tabs, requireNewer)
QLN_DISPLAY_FLAG(DisplayColHeaders, setDisplayColHeaders, m_colHeadings, requireOlder)
QLN_DISPLAY_FLAG(DisplayRowHeaders, setDisplayRowHeaders, m_rowHeadings, requireOlder)
QLN_DISPLAY_FLAG(DisplayVerticalScrollBar, setDisplayVerticalScrollBar, m_vScroll, requireOlder)
QLN_DISPLAY_FLAG(DisplayHorizontalScrollBar, setDisplayHorizontalScrollBar, m_hScroll, requireOlder)
#undef QLN_DISPLAY_FLAG

void SheetWindow::setDisplayVerticalScrollBar(bool display)
{
    m_owner.requireNewer("DisplayVerticalScrollBar");
    // Keeps the other bar's current state.
    m_owner.setBars(display, m_owner.horizontalBar());
}

void SheetWindow::setDisplayHorizontalScrollBar(bool display)
{
    m_owner.requireNewer("DisplayHorizontalScrollBar");
    m_owner.setBars(m_owner.verticalBar(), display);
}

void Spreadsheet::setBars(bool vertical, bool horizontal)
{
    m_vScroll = vertical;
    m_hScroll = horizontal;
    notifyDisplayChanged();
}

void Spreadsheet::setDisplayToolbar(bool on)
{
    m_toolbar = on;
    notifyDisplayChanged();
}

void Spreadsheet::setDisplayGridlines(bool on)
{
    m_gridlines = on;
    notifyDisplayChanged();
}

void Spreadsheet::setViewableRange(const QString& address)
{
    // A bad address raises inside parseAddress before the viewable range changes.
    m_viewable = parseAddress(address);
    notifyDisplayChanged();
}

void Spreadsheet::setMoveAfterReturnDirection(int32_t direction)
{
    // Only the current model's direction constants are accepted. The constructor's default is each
    // model's "down".
    const bool ok = isNewerModel() ? (direction == owc::xlUp || direction == owc::xlDown || direction == owc::xlToLeft ||
                                      direction == owc::xlToRight)
                                   : (direction >= owc::ssDirectionUp && direction <= owc::ssDirectionToLeft);
    if (!ok)
        vb::raiseError(vb::err::InvalidCall);
    m_moveDirection = direction;
}

void Spreadsheet::setFrozen(int rows, int columns)
{
    // Negative counts clamp to 0, so freezing at A1 freezes nothing.
    m_frozenRows = std::max(0, rows);
    m_frozenColumns = std::max(0, columns);
    notifyDisplayChanged();
}

// The path for typing into a cell. It refuses a locked cell on a protected sheet by returning
// false. Empty text clears the cell, the "Text" format or non-numeric text stores a string, and
// anything else stores a double: "12.5" stores 12.5, but under "Text" it stays a string. The
// comparison is case-sensitive, which setNumberFormat's canonical spelling meets.
bool Spreadsheet::userSetText(int row, int column, const QString& text)
{
    if (m_sheet->getProtection()->Enabled() && m_sheet->isLocked(row, column))
        return false;
    const QString format = m_sheet->prop(row, column, CellProp::NumberFormat).toString();
    vb::Variant value;
    if (text.isEmpty())
        value = vb::Variant();
    else if (format == QLatin1String("Text") || !vb::IsNumeric(text))
        value = text;
    else
        value = vb::Variant(text).toDouble();
    m_sheet->setCell(row, column, value);
    m_sheet->changed();
    return true;
}

namespace {
// The rows a user's sort or filter acts on: the auto-filter range, else the
// used rows under the header row.
CellRect userRegion(Worksheet& sheet)
{
    if (const CellRect* af = sheet.autoFilterRange())
        return *af;
    // Without an auto-filter range, the region covers rows and columns 1 to the used extent, at
    // least one cell.
    const CellRect used = sheet.usedRect();
    return {1, 1, std::max(1, used.bottom), std::max(1, used.right)};
}
}  // namespace

// Refused when protection forbids sorting, when the column lies outside the region, or when the
// region has no row below its header. The region's first row stays in place as the header.
bool Spreadsheet::userSort(int column, bool descending)
{
    const auto& p = *m_sheet->getProtection();
    if (p.Enabled() && !p.AllowSorting)
        return false;
    CellRect region = userRegion(*m_sheet);
    if (column < region.left || column > region.right || region.bottom <= region.top)
        return false;
    region.top += 1;  // the header row stays
    m_sheet->sortRows(region, column, descending);
    return true;
}

// Needs both the auto-filter enabled and a range set; filterRows then hides the rows that do not
// match.
bool Spreadsheet::userFilter(int column, const QString& text)
{
    const auto& p = *m_sheet->getProtection();
    if ((p.Enabled() && !p.AllowFiltering) || !m_sheet->EnableAutoFilter() || !m_sheet->autoFilterRange())
        return false;
    m_sheet->filterRows(column, text);
    return true;
}

// ---- Registration -----------------------------------------------------------------

namespace {
// progId refers to the named ProgID strings rather than holding a copy.
struct Registered {
    const QString& progId;
    SpreadsheetVersion version;
};
const Registered kVersions[] = {{kProgIdSpreadsheetOwc9, SpreadsheetVersion::Owc9},
                                {kProgIdSpreadsheetOwc10, SpreadsheetVersion::Owc10},
                                {kProgIdSpreadsheetOwc11, SpreadsheetVersion::Owc11}};
}  // namespace

// Each version is registered twice: an object factory under its ProgID, and a control factory that
// obtains its object through that ProgID. version and progId are copied into the lambdas, so they
// do not depend on the loop variable.
void registerSpreadsheet()
{
    for (const Registered& r : kVersions) {
        const SpreadsheetVersion version = r.version;
        com::registerFactory(r.progId, [version] { return std::make_shared<Spreadsheet>(version); });
        const QString progId = r.progId;
        // The control is made through the class registry, so a ProgID that
        // cannot be created cannot be added to a form either.
        registerControlFactory(progId, [progId](QWidget* parent) -> QWidget* {
            return new SpreadsheetControl(com::CreateObjectAs<Spreadsheet>(progId), parent);
        });
    }
}

// Removes both factories for each of the three ProgIDs.
void unregisterSpreadsheet()
{
    for (const Registered& r : kVersions) {
        com::unregisterFactory(r.progId);
        unregisterControlFactory(r.progId);
    }
}

}  // namespace ui
