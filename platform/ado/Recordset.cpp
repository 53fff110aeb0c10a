/*
 * Gives scripts Recordset, Fields and Field objects that all share one RecordsetData. Open runs
 * the source through the connection's Session, and loadRows copies the columns and cells in and
 * picks a base table and its key columns. A Field reads a row's pending Edit before its stored
 * cells, and setValue records converted values in that Edit. Update then either writes the row at
 * once or, under batch optimistic locking, marks it Pending for UpdateBatch. Delete and navigation
 * work through per-row flags rather than removing rows, so RecordCount, the Move methods,
 * AbsolutePosition and Find skip Deleted rows. Any Move or Find first saves an open edit through
 * Update.
 */
#include "platform/ado/Recordset.h"

#include "platform/ado/Connection.h"
#include "platform/ado/JetDialect.h"
#include "platform/ado/Provider.h"
#include "platform/ado/RecordsetData.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/LateBinding.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace ado {

namespace {

const QString kSource = QStringLiteral("ADODB.Recordset");

// Every error from this file carries kSource as its source; being noreturn lets callers skip a
// return path after it.
[[noreturn]] void raise(int32_t number, const QString& description) { vb::raiseError(number, description, kSource); }

// Raised whenever pos lies outside the rows, i.e. at BOF (-1) or EOF (rowCount).
[[noreturn]] void noCurrentRecord()
{
    raise(errors::NoCurrentRecord, QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                                  "Requested operation requires a current record."));
}

[[noreturn]] void notUpdatable()
{
    raise(errors::NotUpdatable, QStringLiteral("Current Recordset does not support updating. This may be a "
                                               "limitation of the provider, or of the selected locktype."));
}

[[noreturn]] void conflict()
{
    raise(errors::E_FAIL_, QStringLiteral("Row cannot be located for updating. Some values may have been changed "
                                          "since it was last read."));
}

// Fields of these types take assigned values as text through toString in convertTo.
bool isTextType(int t)
{
    return t == adVarWChar || t == adLongVarWChar || t == adWChar || t == adVarChar || t == adLongVarChar ||
           t == adChar || t == adBSTR;
}

// The value converted to the field's type, as ADO does on assignment.
vb::Variant convertTo(const vb::Variant& v, int type)
{
    // Null and Empty both become Null whatever the type, so assigning Empty to a numeric field
    // stores Null, not 0.
    if (v.isNull() || v.isEmpty())
        return vb::Variant::null();
    // A vb::Error from any conversion, such as a text like "abc" assigned to an adInteger field,
    // is reported as MultipleStep with ADO's description.
    try {
        switch (type) {
        case adSmallInt: return vb::Variant(v.toInteger());
        case adInteger:
        // adInteger and adBigInt both go through toLong.
        case adBigInt: return vb::Variant(v.toLong());
        case adUnsignedTinyInt:
        case adTinyInt: return vb::Variant(v.toByte());
        case adBoolean: return vb::Variant(v.toBoolean());
        case adCurrency: return vb::Variant(v.toCurrency());
        case adDate:
        case adDBDate:
        case adDBTimeStamp: return vb::Variant(v.toDate());
        case adDouble:
        case adSingle:
        case adNumeric:
        case adDecimal: return vb::Variant(v.toDouble());
        // Types not listed (binary and the like) keep the value as given; an object is refused for
        // them.
        default:
            if (isTextType(type))
                return vb::Variant(v.toString());
            if (v.isObject())
                raise(errors::MultipleStep, {});
            return v;
        }
    } catch (const vb::Error&) {
        raise(errors::MultipleStep, QStringLiteral("Multiple-step operation generated errors. Check each status value."));
    }
}

// True when the source is a single name, either bracketed or a plain identifier, and writes it
// without brackets to *name. For example, " [Order Details] " gives "Order Details", while "SELECT
// * FROM t" fails the pattern.
bool isBareTableName(const QString& source, QString* name)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*(?:\[([^\]]+)\]|([A-Za-z_][A-Za-z0-9_]*))\s*$)"));
    const auto m = re.match(source);
    if (!m.hasMatch())
        return false;
    const QString n = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    static const QStringList keywords = {QStringLiteral("select"), QStringLiteral("delete"), QStringLiteral("update"),
                                         QStringLiteral("insert"), QStringLiteral("with"), QStringLiteral("values")};
    // Only an unbracketed keyword is refused: "values" alone is not a table, but "[values]" is.
    if (m.captured(1).isEmpty() && keywords.contains(n.toLower()))
        return false;
    *name = n;
    return true;
}

}  // namespace

// ---- RecordsetData --------------------------------------------------------------

namespace detail {

void RecordsetData::checkOpen() const
{
    if (!open)
        raise(errors::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
}

// Every Field read and write goes through here. Raises NoCurrentRecord at BOF or EOF and
// DeletedRow on a row that Delete flagged, so the result always indexes a live row.
size_t RecordsetData::currentRow() const
{
    checkOpen();
    if (pos < 0 || pos >= rowCount())
        noCurrentRecord();
    if (isDeleted(pos))
        raise(errors::DeletedRow, QStringLiteral("A given row was deleted; the requested operation needs a current row."));
    return static_cast<size_t>(pos);
}

bool RecordsetData::isChanged(size_t row, size_t col) const
{
    // Only rows flagged Edited have an entry in edits; testing the flag first keeps at() from
    // throwing for the others.
    if (!(flags[row] & Edited))
        return false;
    return edits.at(row).changed[col] != 0;
}

// A changed column of a pending edit wins; otherwise the stored cell, which still holds what was
// read until applyEdit copies the edit in.
vb::Variant RecordsetData::value(size_t row, int col) const
{
    const auto c = static_cast<size_t>(col);
    if (flags[row] & Edited) {
        const Edit& e = edits.at(row);
        if (e.changed[c])
            return e.values[c];
    }
    return cells.value(row, c);
}

// The first call for a row makes an Edit with one unchanged slot per column and sets Edited; later
// calls return the same Edit, so several field assignments add up in it.
Edit& RecordsetData::editOf(size_t row)
{
    Edit& e = edits[row];
    if (!(flags[row] & Edited)) {
        e.values.assign(columns.size(), vb::Variant());
        e.changed.assign(columns.size(), 0);
        flags[row] |= Edited;
    }
    return e;
}

// Discards the pending values only; the stored cells are untouched, so value() returns what was
// read again.
void RecordsetData::dropEdit(size_t row)
{
    if (flags[row] & Edited) {
        edits.erase(row);
        flags[row] &= static_cast<uint8_t>(~Edited);
    }
}

// A text index is looked up case-folded, so "NAME" and "name" find the same column. A number is
// truncated by the cast (1.7 gives column 1) and must lie in [0, column count). Anything else,
// including another type, raises ItemNotFound.
int RecordsetData::indexOf(const vb::Variant& index) const
{
    if (index.isString()) {
        auto it = byName.constFind(index.toString().toCaseFolded());
        if (it != byName.constEnd())
            return it.value();
    } else if (index.isNumber()) {
        const double d = index.toDouble();
        if (d >= 0 && d < static_cast<double>(columns.size()))
            return static_cast<int>(d);
    }
    raise(errors::ItemNotFound, QStringLiteral("Item cannot be found in the collection corresponding to the requested "
                                               "name or ordinal."));
}

}  // namespace detail

// ---- Field / Fields ---------------------------------------------------------------

Field::Field(std::shared_ptr<detail::RecordsetData> data, int index) : m_data(std::move(data)), m_index(index) {}

QString Field::Name() const { return m_data->columns[static_cast<size_t>(m_index)].name; }

// The row is resolved at each call, so a Field kept across MoveNext reads the new current row.
vb::Variant Field::Value() const { return m_data->value(m_data->currentRow(), m_index); }

vb::Variant Field::OriginalValue() const { return m_data->originalValue(m_data->currentRow(), m_index); }

// The checks run in this order: open, updatable, a current row, then a column that belongs to the
// recordset's base table.
void Field::setValue(const vb::Variant& value)
{
    detail::RecordsetData& d = *m_data;
    d.checkOpen();
    if (!d.updatable())
        notUpdatable();
    const size_t r = d.currentRow();
    const ColumnInfo& c = d.columns[static_cast<size_t>(m_index)];
    // Expression columns (no base table) and columns that a join took from another table are
    // refused with MultipleStep.
    if (c.baseTable.isEmpty() || c.baseTable.compare(d.baseTable, Qt::CaseInsensitive) != 0)
        raise(errors::MultipleStep, QStringLiteral("Field '%1' cannot be updated.").arg(c.name));
    vb::Variant v = convertTo(value, c.type);
    detail::Edit& e = d.editOf(r);  // the stored cells keep what was read
    e.values[static_cast<size_t>(m_index)] = std::move(v);
    e.changed[static_cast<size_t>(m_index)] = 1;
    // The first assignment starts an edit; after AddNew the mode stays adEditAdd, so Update still
    // knows to insert.
    if (d.editMode == adEditNone)
        d.editMode = adEditInProgress;
}

int Field::Type() const { return m_data->columns[static_cast<size_t>(m_index)].type; }
int32_t Field::DefinedSize() const { return m_data->columns[static_cast<size_t>(m_index)].definedSize; }

// Null gives 0 and a text gives two bytes per UTF-16 unit ("abc" gives 6); other values report
// DefinedSize.
int32_t Field::ActualSize() const
{
    const vb::Variant v = Value();
    if (v.isNull())
        return 0;
    if (v.isString())
        return static_cast<int32_t>(v.toString().size() * 2);
    return DefinedSize();
}

namespace {
using enum vb::CallType;
// Late-bound members of a Field; both Let and Set assign through setValue.
const vb::Member<Field> kFieldMembers[] = {
    {"Value", Get, 0, 0, [](Field& f, const vb::Args&) { return f.Value(); }},
    {"Value", Let, 1, 1, [](Field& f, const vb::Args& a) { f.setValue(a[0]); }},
    {"Value", Set, 1, 1, [](Field& f, const vb::Args& a) { f.setValue(a[0]); }},
    {"Name", Get, 0, 0, [](Field& f, const vb::Args&) { return f.Name(); }},
    {"Type", Get, 0, 0, [](Field& f, const vb::Args&) { return static_cast<int32_t>(f.Type()); }},
    {"DefinedSize", Get, 0, 0, [](Field& f, const vb::Args&) { return f.DefinedSize(); }},
};
}  // namespace

// Looks the member up by name and call type in kFieldMembers.
vb::Variant Field::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kFieldMembers, member, type, args);
}

Fields::Fields(std::shared_ptr<detail::RecordsetData> data) : m_data(std::move(data)) {}

int32_t Fields::Count() const { return static_cast<int32_t>(m_data->columns.size()); }

// Each call makes a new Field over the same shared data, so it sees later moves and edits.
FieldPtr Fields::Item(const vb::Variant& index) const
{
    return std::make_shared<Field>(m_data, m_data->indexOf(index));
}

namespace {
const vb::Member<Fields> kFieldsMembers[] = {
    {"Count", vb::CallType::Get, 0, 0, [](Fields& f, const vb::Args&) { return f.Count(); }},
    {"Item", vb::CallType::Get, 1, 1, [](Fields& f, const vb::Args& a) { return f.Item(a[0]); }},
};
}  // namespace

vb::Variant Fields::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kFieldsMembers, member, type, args);
}

// ---- Recordset ---------------------------------------------------------------------

Recordset::Recordset() : m_data(std::make_shared<detail::RecordsetData>()) {}
// The data is shared with any Field or Fields objects handed out, which may outlive the recordset.
Recordset::~Recordset() = default;

std::shared_ptr<Connection> Recordset::ActiveConnection() const { return m_data->connection; }
// The connection can only be changed while the recordset is closed.
void Recordset::setActiveConnection(std::shared_ptr<Connection> connection)
{
    if (m_data->open)
        raise(errors::ObjectOpen, QStringLiteral("Operation is not allowed when the object is open."));
    m_data->connection = std::move(connection);
}
QString Recordset::Source() const { return m_data->source; }
void Recordset::setSource(const QString& source) { m_data->source = source; }
int Recordset::CursorLocation() const { return m_data->cursorLocation; }
void Recordset::setCursorLocation(int location) { m_data->cursorLocation = location; }
int Recordset::CursorType() const { return m_data->cursorType; }
void Recordset::setCursorType(int type) { m_data->cursorType = type; }
int Recordset::LockType() const { return m_data->lockType; }
void Recordset::setLockType(int type) { m_data->lockType = type; }

namespace {

// Replaces everything that was loaded before and leaves the recordset open on the first row.
void loadRows(detail::RecordsetData& d, RowSet&& rows)
{
    d.columns = std::move(rows.columns);
    d.byName.clear();
    // Filled from the last column to the first, so when insert replaces an earlier entry the first
    // of two same-named columns keeps the name.
    for (int i = static_cast<int>(d.columns.size()) - 1; i >= 0; --i)
        d.byName.insert(d.columns[static_cast<size_t>(i)].name.toCaseFolded(), i);
    const size_t ncol = d.columns.size();
    // Values are copied cell by cell when the provider gave rows, or when its cells do not have
    // one column per result column. Otherwise, as with the Jet provider, the cells are taken over
    // whole.
    if (!rows.rows.empty() || rows.cells.columnCount() != ncol) {
        // A provider that gives values: stored cell by cell.
        d.cells.reset(ncol);
        for (const auto& values : rows.rows) {
            const size_t r = d.cells.addRow();
            // A short value row leaves its remaining cells as addRow made them; extra values are
            // ignored.
            for (size_t i = 0; i < ncol && i < values.size(); ++i)
                d.cells.setValue(r, i, values[i]);
        }
        rows.rows.clear();
    } else {
        d.cells = std::move(rows.cells);
    }
    // Starts with one clear flag per row and every row live; on an empty result pos 0 is already
    // EOF, since live is 0.
    d.flags.assign(d.cells.rowCount(), 0);
    d.edits.clear();
    d.live = d.rowCount();
    d.pos = 0;
    d.editMode = adEditNone;
    // The base table: the one whose key the result carries.
    d.baseTable.clear();
    d.keyIdx.clear();
    d.counterIdx = -1;
    for (const ColumnInfo& c : d.columns)
        if (c.key) {
            d.baseTable = c.baseTable;
            break;
        }
    if (d.baseTable.isEmpty())
        for (const ColumnInfo& c : d.columns)
            if (!c.baseTable.isEmpty()) {
                d.baseTable = c.baseTable;
                break;
            }
    // keyIdx keeps only the base table's key columns, and counterIdx the first of them that is a
    // counter.
    for (size_t i = 0; i < ncol; ++i) {
        const ColumnInfo& c = d.columns[i];
        if (c.key && c.baseTable.compare(d.baseTable, Qt::CaseInsensitive) == 0) {
            d.keyIdx.push_back(static_cast<int>(i));
            if (c.autoIncrement && d.counterIdx < 0)
                d.counterIdx = static_cast<int>(i);
        }
    }
    d.open = true;
}

}  // namespace

// Arguments left empty or unspecified keep the properties set earlier.
void Recordset::Open(const QString& source, std::shared_ptr<Connection> connection, int cursorType, int lockType,
                     int options)
{
    detail::RecordsetData& d = *m_data;
    if (d.open)
        raise(errors::ObjectOpen, QStringLiteral("Operation is not allowed when the object is open."));
    if (!source.isEmpty())
        d.source = source;
    if (connection)
        d.connection = std::move(connection);
    if (cursorType != adOpenUnspecified)
        d.cursorType = cursorType;
    if (lockType != adLockUnspecified)
        d.lockType = lockType;
    if (!d.connection)
        raise(errors::InvalidConnection, QStringLiteral("The connection cannot be used to perform this operation. It "
                                                        "is either closed or invalid in this context."));
    // The session is taken from the connection here and held until Close.
    d.session = d.connection->sessionPtr();
    if (d.source.trimmed().isEmpty())
        raise(errors::ArgumentsWrong, QStringLiteral("Command text was not set for the command object."));

    QString sql = d.source;
    QString table;
    // Table form: always for adCmdTable and adCmdTableDirect, and for a bare name unless adCmdText
    // is given. For example, "Orders" becomes SELECT * FROM the quoted Orders ORDER BY its key
    // columns; under a table option a source that is not a bare name is used whole, trimmed, as
    // the table name.
    if (options == adCmdTable || options == adCmdTableDirect || (options != adCmdText && isBareTableName(d.source, &table))) {
        if (table.isEmpty())
            table = d.source.trimmed();
        sql = QStringLiteral("SELECT * FROM ") + d.session->quoteName(table);
        QStringList order;
        // Ordering by the primary key gives table opens a stable row order.
        for (const QString& k : d.session->keyColumns(table))
            order << d.session->quoteName(k);
        if (!order.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + order.join(u',');
    }
    RowSet rows = d.session->execute(sql, {});
    if (!rows.hasRows)
        return;  // a statement without rows ran; the recordset stays closed
    // A client cursor is reported as static, but only once rows came back.
    if (d.cursorLocation == adUseClient)
        d.cursorType = adOpenStatic;
    loadRows(d, std::move(rows));
}

// Wraps rows that were already produced as a read-only, forward-only recordset; with no connection
// the session is null.
void Recordset::openOnRows(std::shared_ptr<Connection> connection, RowSet&& rows, const QString& source)
{
    detail::RecordsetData& d = *m_data;
    d.connection = std::move(connection);
    d.session = d.connection ? d.connection->sessionPtr() : nullptr;
    d.source = source;
    d.lockType = adLockReadOnly;
    d.cursorType = adOpenForwardOnly;
    loadRows(d, std::move(rows));
}

// Rows, flags, edits, columns and session are dropped, and pending batch changes are not written.
// Connection, source, cursor and lock settings remain, so Open can run again.
void Recordset::Close()
{
    detail::RecordsetData& d = *m_data;
    d.checkOpen();
    d.open = false;
    d.cells.reset(0);
    d.flags.clear();
    d.edits.clear();
    d.columns.clear();
    d.byName.clear();
    d.editMode = adEditNone;
    d.live = 0;
    d.session.reset();
}

int Recordset::State() const { return m_data->open ? adStateOpen : adStateClosed; }

// True when no live rows are left, even with pos still on an index.
bool Recordset::Eof() const
{
    const detail::RecordsetData& d = *m_data;
    d.checkOpen();
    return d.live == 0 || d.pos >= d.rowCount();
}

bool Recordset::Bof() const
{
    const detail::RecordsetData& d = *m_data;
    d.checkOpen();
    return d.live == 0 || d.pos < 0;
}

namespace {
// Leaving a row saves its open edit through Update; if that raises, the move does not happen.
void finishEdit(Recordset& rs, detail::RecordsetData& d)
{
    if (d.editMode != adEditNone)
        rs.Update();
}
}  // namespace

void Recordset::MoveFirst()
{
    detail::RecordsetData& d = *m_data;
    d.checkOpen();
    finishEdit(*this, d);
    if (d.live == 0)
        noCurrentRecord();
    // Skips leading deleted rows; live > 0 guarantees a live row is found.
    long p = 0;
    while (p < d.rowCount() && d.isDeleted(p))
        ++p;
    d.pos = p;
}

void Recordset::MoveLast()
{
    detail::RecordsetData& d = *m_data;
    d.checkOpen();
    finishEdit(*this, d);
    if (d.live == 0)
        noCurrentRecord();
    long p = d.rowCount() - 1;
    while (p >= 0 && d.isDeleted(p))
        --p;
    d.pos = p;
}

// May step to rowCount, which is EOF; calling again there raises.
void Recordset::MoveNext()
{
    detail::RecordsetData& d = *m_data;
    d.checkOpen();
    finishEdit(*this, d);
    if (Eof())
        noCurrentRecord();
    long p = d.pos + 1;
    while (p < d.rowCount() && d.isDeleted(p))
        ++p;
    d.pos = p;
}

// May step to -1, which is BOF; calling again there raises.
void Recordset::MovePrevious()
{
    detail::RecordsetData& d = *m_data;
    d.checkOpen();
    finishEdit(*this, d);
    if (Bof())
        noCurrentRecord();
    long p = d.pos - 1;
    while (p >= 0 && d.isDeleted(p))
        --p;
    d.pos = p;
}

// live counts loaded rows plus added rows minus deleted ones.
int32_t Recordset::RecordCount() const
{
    m_data->checkOpen();
    return static_cast<int32_t>(m_data->live);
}

// Returns -2 at BOF and -3 at EOF; otherwise the 1-based position among live rows. For example,
// rows 0 to 3 with row 1 deleted and pos 3 give 3.
int32_t Recordset::AbsolutePosition() const
{
    const detail::RecordsetData& d = *m_data;
    d.checkOpen();
    if (Bof())
        return -2;
    if (Eof())
        return -3;
    int32_t n = 0;
    for (long i = 0; i <= d.pos; ++i)
        if (!d.isDeleted(i))
            ++n;
    return n;
}

FieldsPtr Recordset::Fields() const { return std::make_shared<ado::Fields>(m_data); }

// rs("Name") reads the named field of the current row.
vb::Variant Recordset::operator()(const vb::Variant& index) const { return Fields(index)->Value(); }

// An earlier edit is saved first. The new row is appended with Null cells, flagged IsNew with an
// empty Edit, and becomes current; posBeforeAddNew lets CancelUpdate return.
void Recordset::AddNew()
{
    detail::RecordsetData& d = *m_data;
    d.checkOpen();
    if (!d.updatable())
        notUpdatable();
    finishEdit(*this, d);
    const size_t r = d.cells.addRow();
    for (size_t i = 0; i < d.columns.size(); ++i)
        d.cells.setNull(r, i);
    d.flags.push_back(detail::IsNew);
    d.editOf(r);
    d.posBeforeAddNew = d.pos;
    ++d.live;
    d.pos = static_cast<long>(r);
    d.editMode = adEditAdd;
}

namespace {

// The changed fields become the row as stored.
void applyEdit(detail::RecordsetData& d, size_t r)
{
    if (d.flags[r] & detail::Edited) {
        const detail::Edit& e = d.edits.at(r);
        for (size_t i = 0; i < e.changed.size(); ++i)
            if (e.changed[i])
                d.cells.setValue(r, i, e.values[i]);
        d.dropEdit(r);
    }
    d.flags[r] &= static_cast<uint8_t>(~(detail::IsNew | detail::Pending));
}

// Writes one row to its base table; the original values of the changed
// fields (and the key) must still be there.
void writeRow(detail::RecordsetData& d, size_t r)
{
    Session& s = *d.session;
    if (d.baseTable.isEmpty())
        raise(errors::E_FAIL_, QStringLiteral("Insufficient base table information for updating or refreshing."));
    // Only columns of the base table that name a base column are ever written or read back.
    auto inBase = [&](size_t i) {
        return d.columns[i].baseTable.compare(d.baseTable, Qt::CaseInsensitive) == 0 && !d.columns[i].baseColumn.isEmpty();
    };
    const size_t n = d.columns.size();
    auto isChanged = [&](size_t i) { return d.isChanged(r, i); };
    auto current = [&](size_t i) { return d.value(r, static_cast<int>(i)); };
    auto original = [&](size_t i) { return d.originalValue(r, static_cast<int>(i)); };
    if (d.flags[r] & detail::IsNew) {
        QStringList cols;
        std::vector<vb::Variant> values;
        for (size_t i = 0; i < n; ++i)
            if (isChanged(i) && inBase(i)) {
                cols << d.columns[i].baseColumn;
                values.push_back(current(i));
            }
        // The stored row comes back with the insert where the provider can.
        std::vector<ColumnInfo> returning;
        std::vector<size_t> returned;
        for (size_t i = 0; i < n; ++i)
            if (inBase(i)) {
                returning.push_back(d.columns[i]);
                returned.push_back(i);
            }
        RowSet stored;
        // On success, the returned values overwrite every base column of the row, picking up
        // defaults and the counter. This happens only when exactly one row came back.
        if (s.insertRowReturning(d.baseTable, cols, values, returning, stored)) {
            applyEdit(d, r);
            if (stored.rowCount() == 1)
                for (size_t j = 0; j < returned.size(); ++j) {
                    if (stored.rows.empty())
                        d.cells.copyCell(r, returned[j], stored.cells, 0, j);
                    else
                        d.cells.setValue(r, returned[j], stored.value(0, j));
                }
            return;
        }
        // The counter's base column is passed so that insertRow can return the value the store
        // gave it, converted to the field's type.
        const QString counter = d.counterIdx >= 0 ? d.columns[static_cast<size_t>(d.counterIdx)].baseColumn : QString();
        const vb::Variant key = s.insertRow(d.baseTable, cols, values, counter);
        applyEdit(d, r);
        if (d.counterIdx >= 0 && !key.isEmpty() && !key.isNull())
            d.cells.setValue(r, static_cast<size_t>(d.counterIdx),
                             convertTo(key, d.columns[static_cast<size_t>(d.counterIdx)].type));
        // Read the stored row back, as the store keeps it.
        bool haveKey = !d.keyIdx.empty();
        for (int k : d.keyIdx)
            if (d.cells.isNull(r, static_cast<size_t>(k)))
                haveKey = false;
        if (haveKey) {
            QStringList sel, where;
            std::vector<size_t> idx;
            std::vector<vb::Variant> params;
            for (size_t i = 0; i < n; ++i)
                if (inBase(i)) {
                    sel << s.quoteName(d.columns[i].baseColumn);
                    idx.push_back(i);
                }
            for (int k : d.keyIdx) {
                where << s.quoteName(d.columns[static_cast<size_t>(k)].baseColumn) + QStringLiteral(" = ?");
                params.push_back(d.cells.value(r, static_cast<size_t>(k)));
            }
            // For example, with key OrderID = 7 this selects the base columns WHERE OrderID = ?
            // with parameter 7.
            RowSet back = s.execute(QStringLiteral("SELECT ") + sel.join(u',') + QStringLiteral(" FROM ") +
                                        s.quoteName(d.baseTable) + QStringLiteral(" WHERE ") +
                                        where.join(QStringLiteral(" AND ")),
                                    params);
            if (back.rowCount() == 1)
                for (size_t j = 0; j < idx.size(); ++j) {
                    if (back.rows.empty())
                        d.cells.copyCell(r, idx[j], back.cells, 0, j);
                    else
                        d.cells.setValue(r, idx[j], back.value(0, j));
                }
        }
        return;
    }
    // An existing row can be updated only through the key columns the result carries.
    if (d.keyIdx.empty())
        raise(errors::E_FAIL_, QStringLiteral("Insufficient key column information for updating or refreshing."));
    QStringList sets, where;
    std::vector<vb::Variant> params;
    for (size_t i = 0; i < n; ++i)
        if (isChanged(i) && inBase(i)) {
            sets << s.quoteName(d.columns[i].baseColumn) + QStringLiteral(" = ?");
            params.push_back(current(i));
        }
    // When no base column changed, no statement runs, but the edit is still applied.
    if (!sets.isEmpty()) {
        for (int k : d.keyIdx) {
            const size_t i = static_cast<size_t>(k);
            where << s.quoteName(d.columns[i].baseColumn) + QStringLiteral(" = ?");
            params.push_back(original(i));
        }
        // Each changed non-key column must still hold its original value, so a row that another
        // user changed matches nothing. For example, Price 10 to 12 on ID 3 runs SET Price = ?
        // WHERE ID = ? AND Price = ? with 12, 3, 10.
        for (size_t i = 0; i < n; ++i) {
            if (!isChanged(i) || !inBase(i) || d.columns[i].key)
                continue;
            // The cells still hold the value as read; a Null original needs IS NULL because "=
            // NULL" matches no row.
            if (d.cells.isNull(r, i)) {
                where << s.quoteName(d.columns[i].baseColumn) + QStringLiteral(" IS NULL");
            } else {
                where << s.quoteName(d.columns[i].baseColumn) + QStringLiteral(" = ?");
                params.push_back(original(i));
            }
        }
        const RowSet done = s.execute(QStringLiteral("UPDATE ") + s.quoteName(d.baseTable) + QStringLiteral(" SET ") +
                                          sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                                          where.join(QStringLiteral(" AND ")),
                                      params);
        // Only a count of exactly 0 is a conflict; an unknown count (-1) passes.
        if (done.rowsAffected == 0)
            conflict();
    }
    applyEdit(d, r);
}

// Deletes by the row's original key values; clearing PendingDelete keeps a later UpdateBatch from
// deleting the row again.
void deleteRow(detail::RecordsetData& d, size_t r)
{
    Session& s = *d.session;
    if (d.baseTable.isEmpty() || d.keyIdx.empty())
        raise(errors::E_FAIL_, QStringLiteral("Insufficient key column information for updating or refreshing."));
    QStringList where;
    std::vector<vb::Variant> params;
    for (int k : d.keyIdx) {
        where << s.quoteName(d.columns[static_cast<size_t>(k)].baseColumn) + QStringLiteral(" = ?");
        params.push_back(d.originalValue(r, k));
    }
    const RowSet done = s.execute(QStringLiteral("DELETE FROM ") + s.quoteName(d.baseTable) + QStringLiteral(" WHERE ") +
                                      where.join(QStringLiteral(" AND ")),
                                  params);
    if (done.rowsAffected == 0)
        raise(errors::E_FAIL_, QStringLiteral("Row cannot be located for deletion. Some values may have been changed "
                                              "since it was last read."));
    d.flags[r] &= static_cast<uint8_t>(~detail::PendingDelete);
}

}  // namespace

void Recordset::Update()
{
    detail::RecordsetData& d = *m_data;
    d.checkOpen();
    if (!d.updatable())
        notUpdatable();
    // Without an open edit there is nothing to save.
    if (d.editMode == adEditNone)
        return;
    const size_t r = d.currentRow();
    // Under batch locking the row is only marked Pending; its values stay in the Edit until
    // UpdateBatch writes them.
    if (d.lockType == adLockBatchOptimistic) {
        d.flags[r] |= detail::Pending;
        d.editMode = adEditNone;
        return;
    }
    writeRow(d, r);  // a failure keeps the edit pending
    d.editMode = adEditNone;
}

void Recordset::CancelUpdate()
{
    detail::RecordsetData& d = *m_data;
    d.checkOpen();
    // Cancelling an add removes the appended row. pos returns to where it was, limited to
    // rowCount, so an add started at EOF goes back to EOF.
    if (d.editMode == adEditAdd) {
        // The new row is the last one.
        d.dropEdit(static_cast<size_t>(d.pos));
        d.cells.removeLastRow();
        d.flags.pop_back();
        --d.live;
        d.pos = std::min(d.posBeforeAddNew, d.rowCount());
    } else if (d.editMode == adEditInProgress) {
        d.dropEdit(d.currentRow());
    }
    d.editMode = adEditNone;
}

// Cancelling a row that is still being added just removes it, since it was never stored. Otherwise
// the delete is deferred under batch locking or runs at once. pos stays on the deleted row, so
// field reads raise DeletedRow until a move.
void Recordset::Delete()
{
    detail::RecordsetData& d = *m_data;
    d.checkOpen();
    if (!d.updatable())
        notUpdatable();
    const size_t r = d.currentRow();
    if (d.editMode == adEditAdd) {
        CancelUpdate();
        return;
    }
    if (d.lockType == adLockBatchOptimistic)
        d.flags[r] |= detail::PendingDelete;
    else
        deleteRow(d, r);
    d.dropEdit(r);
    d.flags[r] |= detail::Deleted;
    --d.live;
    d.editMode = adEditNone;
}

// An open edit is saved first, which under batch locking marks it Pending. Rows are then handled
// in order, and a failure stops the loop; rows already written have their flags cleared, so a
// retry skips them.
void Recordset::UpdateBatch()
{
    detail::RecordsetData& d = *m_data;
    d.checkOpen();
    if (d.editMode != adEditNone)
        Update();
    for (size_t r = 0; r < d.flags.size(); ++r) {
        const uint8_t f = d.flags[r];
        // A row that was added and then deleted is skipped, as it never reached the store.
        if ((f & detail::Deleted) && (f & detail::PendingDelete) && !(f & detail::IsNew))
            deleteRow(d, r);
        else if (!(f & detail::Deleted) && (f & detail::Pending))
            writeRow(d, r);
    }
}

int Recordset::EditMode() const
{
    m_data->checkOpen();
    return m_data->editMode;
}

// ---- Find -------------------------------------------------------------------------

namespace {

// One parsed Find condition; field is a column index.
struct Criterion {
    int field = -1;
    QString op;  // "=", "<>", "<", ">", "<=", ">=", "like"
    vb::Variant value;  // Null, double, DateValue, QString
};

[[noreturn]] void badCriteria()
{
    raise(errors::ArgumentsWrong, QStringLiteral("Arguments are of the wrong type, are out of acceptable range, or are "
                                                 "in conflict with one another."));
}

// The pattern reads a name, bracketed or a run without spaces or operators, then an operator, then
// the rest as the literal. "like" needs whitespace after it. For example, "[Unit Price] >= 10"
// gives that column, ">=" and 10.0.
Criterion parseCriteria(const detail::RecordsetData& d, const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(?:\[([^\]]+)\]|([^\s=<>]+))\s*(<=|>=|<>|=|<|>|[Ll][Ii][Kk][Ee]\s)\s*(.*?)\s*$)"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(text);
    if (!m.hasMatch())
        badCriteria();
    Criterion c;
    const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    c.field = d.indexOf(vb::Variant(name));
    c.op = m.captured(3).trimmed().toLower();
    const QString lit = m.captured(4);
    if (lit.isEmpty())
        badCriteria();
    const QChar q = lit[0];
    // Quote literals double an inner quote ('O''Brien' gives O'Brien); # dates have no escape.
    // Text after the closing mark is refused.
    if (q == u'\'' || q == u'"' || q == u'#') {
        QString body;
        int i = 1;
        bool closed = false;
        while (i < lit.size()) {
            if (lit[i] == q) {
                if (q != u'#' && i + 1 < lit.size() && lit[i + 1] == q) {
                    body += q;
                    i += 2;
                    continue;
                }
                closed = true;
                ++i;
                break;
            }
            body += lit[i++];
        }
        if (!closed || i != lit.size())
            badCriteria();
        if (q == u'#') {
            vb::DateValue dv;
            if (!vb::parseDate(body, &dv))
                badCriteria();
            c.value = vb::Variant(dv);
        } else {
            c.value = vb::Variant(body);
        }
    } else if (lit.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
        c.value = vb::Variant::null();
    } else {
        // Anything else must read as a number; "abc" raises ArgumentsWrong.
        bool ok = false;
        const double v = lit.toDouble(&ok);
        if (!ok)
            badCriteria();
        c.value = vb::Variant(v);
    }
    // like needs a quoted text pattern.
    if (c.op == u"like" && !c.value.isString())
        badCriteria();
    return c;
}

int cmp(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Any operator not listed counts as ">=", which only that operator can reach from parseCriteria.
bool test(const QString& op, int c)
{
    if (op == u"=") return c == 0;
    if (op == u"<>") return c != 0;
    if (op == u"<") return c < 0;
    if (op == u">") return c > 0;
    if (op == u"<=") return c <= 0;
    return c >= 0;  // ">="
}

double numberOf(const vb::Variant& v)
{
    if (const auto* dv = std::get_if<vb::DateValue>(&v.raw()))
        return dv->serial;
    return v.toDouble();
}

bool matches(const Criterion& c, const vb::Variant& field)
{
    // A Null criterion matches only with = (field Null) or <> (field not Null).
    if (c.value.isNull())
        return c.op == u"=" ? field.isNull() : (c.op == u"<>" ? !field.isNull() : false);
    // A Null or Empty field never matches a non-Null criterion.
    if (field.isNull() || field.isEmpty())
        return false;
    if (c.op == u"like") {
        QString pattern = c.value.toString();
        // The * wildcard becomes %, so 'A*' is matched as 'A%'.
        pattern.replace(u'*', u'%');
        return jet::likeMatch(pattern, field.toString());
    }
    // Text against a text field uses jet::compareText. Against a number field the text must be
    // numeric: '10' against 9 tests 9 against 10.
    if (c.value.isString()) {
        const QString lit = c.value.toString();
        if (field.isString())
            return test(c.op, jet::compareText(field.toString(), lit));
        if (!vb::IsNumeric(c.value))
            return false;
        return test(c.op, cmp(numberOf(field), c.value.toDouble()));
    }
    // number or date
    if (field.isString()) {
        if (!vb::IsNumeric(field))
            return false;
        return test(c.op, cmp(field.toDouble(), numberOf(c.value)));
    }
    // A field value that cannot become a number counts as no match rather than an error.
    try {
        return test(c.op, cmp(numberOf(field), numberOf(c.value)));
    } catch (const vb::Error&) {
        return false;
    }
}

}  // namespace

// The criteria are parsed before the scan, so bad criteria raise without moving.
void Recordset::Find(const QString& criteria, int32_t skipRecords, int searchDirection)
{
    detail::RecordsetData& d = *m_data;
    d.checkOpen();
    finishEdit(*this, d);
    const Criterion c = parseCriteria(d, criteria);
    const long n = d.rowCount();
    // Backward from the current row (EOF starts at the last row) minus skipRecords; no match
    // leaves BOF.
    if (searchDirection == adSearchBackward) {
        if (d.live == 0 || d.pos < 0) {
            d.pos = -1;
            return;
        }
        for (long p = std::min(d.pos, n - 1) - skipRecords; p >= 0; --p) {
            if (!d.isDeleted(p) && matches(c, d.value(static_cast<size_t>(p), c.field))) {
                d.pos = p;
                return;
            }
        }
        d.pos = -1;
        return;
    }
    // Forward from the current row (BOF starts at row 0) plus skipRecords, so with skip 0 the
    // current row itself can match; no match leaves EOF. Example: pos 2 with skip 1 starts at row
    // 3.
    if (d.live == 0 || d.pos >= n) {
        d.pos = n;
        return;
    }
    for (long p = std::max(d.pos, 0L) + skipRecords; p < n; ++p) {
        if (!d.isDeleted(p) && matches(c, d.value(static_cast<size_t>(p), c.field))) {
            d.pos = p;
            return;
        }
    }
    d.pos = n;
}

namespace {
using enum vb::CallType;
// Late-bound Recordset members. Fields with no argument gives the collection and with one gives
// that field; Find takes only its criteria here.
const vb::Member<Recordset> kRecordsetMembers[] = {
    {"EOF", Get, 0, 0, [](Recordset& r, const vb::Args&) { return r.Eof(); }},
    {"BOF", Get, 0, 0, [](Recordset& r, const vb::Args&) { return r.Bof(); }},
    {"RecordCount", Get, 0, 0, [](Recordset& r, const vb::Args&) { return r.RecordCount(); }},
    {"State", Get, 0, 0, [](Recordset& r, const vb::Args&) { return static_cast<int32_t>(r.State()); }},
    {"Source", Get, 0, 0, [](Recordset& r, const vb::Args&) { return r.Source(); }},
    {"Fields", Get, 0, 1,
     [](Recordset& r, const vb::Args& a) { return a.empty() ? vb::Variant(r.Fields()) : vb::Variant(r.Fields(a[0])); }},
    {"MoveNext", Method, 0, 0, [](Recordset& r, const vb::Args&) { r.MoveNext(); }},
    {"MoveFirst", Method, 0, 0, [](Recordset& r, const vb::Args&) { r.MoveFirst(); }},
    {"MoveLast", Method, 0, 0, [](Recordset& r, const vb::Args&) { r.MoveLast(); }},
    {"MovePrevious", Method, 0, 0, [](Recordset& r, const vb::Args&) { r.MovePrevious(); }},
    {"AddNew", Method, 0, 0, [](Recordset& r, const vb::Args&) { r.AddNew(); }},
    {"Update", Method, 0, 0, [](Recordset& r, const vb::Args&) { r.Update(); }},
    {"Delete", Method, 0, 0, [](Recordset& r, const vb::Args&) { r.Delete(); }},
    {"Close", Method, 0, 0, [](Recordset& r, const vb::Args&) { r.Close(); }},
    {"Find", Method, 1, 1, [](Recordset& r, const vb::Args& a) { r.Find(a[0].toString()); }},
};
}  // namespace

vb::Variant Recordset::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kRecordsetMembers, member, type, args);
}

}  // namespace ado
