/*
 * Runs Jet SQL on one SQLite connection for the provider. Opening checks the file, sets WAL and
 * sharing, installs Jet's Like, Int, UCase, LCase, Len and a Unicode NOCASE, and adds lookup
 * indexes. Statements come from a cache keyed by their text, run with bound Variant parameters,
 * and their rows are stored in a RowSet by each column's declared ADO type. execute rewrites Jet
 * SQL first and describes base tables and key columns; executeRaw and the insert helpers pass SQL
 * as given. fail turns SQLite result codes into vb errors with Jet's messages, and the statement
 * cache and key list m_keys are shared state that schema changes must clear.
 */
#include "platform/ado/JetSession.h"

#include "platform/ado/AdoConstants.h"
#include "platform/ado/JetDialect.h"
#include "platform/ado/SharedFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>
#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ado::jet {

namespace {

const QString kSource = QStringLiteral("Jet provider");

// Reads a value as UTF-16 through SQLite's conversion; the byte count halves to code units, and a
// null pointer yields an empty string.
QString text16(sqlite3_value* v)
{
    const void* p = sqlite3_value_text16(v);
    if (!p)
        return {};
    return QString(reinterpret_cast<const QChar*>(p), sqlite3_value_bytes16(v) / 2);
}

// ---- SQL functions ------------------------------------------------------------

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // like(pattern, text [, escape])
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        // SQL NULL on either side gives NULL, as the built-in LIKE does.
        sqlite3_result_null(ctx);
        return;
    }
    std::optional<QChar> escape;
    // The three-argument form carries the ESCAPE operand, which must decode to exactly one UTF-16
    // unit.
    if (argc == 3) {
        const QString e = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[2])));
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e[0];
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int textBytes = sqlite3_value_bytes(argv[1]);
    // The pattern is read once while the statement keeps it.
    auto* kept = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    if (kept && kept->escape() == escape) {
        sqlite3_result_int(ctx, kept->matches(text, textBytes) ? 1 : 0);
        return;
    }
    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    auto read = std::make_unique<LikePattern>(pattern, sqlite3_value_bytes(argv[0]), escape);
    sqlite3_result_int(ctx, read->matches(text, textBytes) ? 1 : 0);
    // SQLite may drop it at once (a pattern that changes from row to row).
    sqlite3_set_auxdata(ctx, 0, read.release(), [](void* p) { delete static_cast<LikePattern*>(p); });
}

void intFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Int(x): the whole number at or below x.
    switch (sqlite3_value_numeric_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_INTEGER:
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        return;
    // Anything not an integer is read as a number and floored, so -2.5 gives -3 and '3.7' gives 3;
    // floors below 9e15 in magnitude are whole numbers a double holds exactly and return as
    // integers, larger ones stay real.
    default: {
        const double f = std::floor(sqlite3_value_double(argv[0]));
        if (std::fabs(f) < 9.0e15)
            sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(f));
        else
            sqlite3_result_double(ctx, f);
    }
    }
}

void ucaseFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const QString s = text16(argv[0]).toUpper();
    // SQLITE_TRANSIENT makes SQLite copy the result, since s is gone when the function returns;
    // Qt's case mapping covers letters beyond ASCII, unlike SQLite's built-in upper().
    sqlite3_result_text16(ctx, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
}

void lcaseFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const QString s = text16(argv[0]).toLower();
    sqlite3_result_text16(ctx, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
}

void lenFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    // Counts UTF-16 code units of the text form, so a number is measured as written, e.g. 12.5
    // gives 4.
    sqlite3_result_int(ctx, static_cast<int>(text16(argv[0]).size()));
}

// Text of ASCII letters only is compared here, byte by byte, as compareText
// would (its letters folded to lower case, a shorter text first): a lookup
// compares every row it passes, and most keys are plain ASCII.
std::optional<int> compareAsciiNoCase(const unsigned char* a, int n1, const unsigned char* b, int n2)
{
    const int n = std::min(n1, n2);
    for (int i = 0; i < n; ++i) {
        const unsigned char x = a[i], y = b[i];
        // A byte from 0x80 before the first difference hands the compare to compareText, since
        // such a letter may fold to or sort among ASCII ones.
        if ((x | y) & 0x80)
            return std::nullopt;
        if (x == y)
            continue;
        const unsigned char lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
        const unsigned char ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        // The first differing letter sets the order, but compareText's ASCII path applies only to
        // wholly ASCII texts, so the remaining bytes of both are checked first; e.g. "abc" against
        // "ABD" gives -1.
        if (lx != ly) {
            // The rest must be ASCII too for the order to be this one.
            for (int j = i + 1; j < n1; ++j)
                if (a[j] & 0x80)
                    return std::nullopt;
            for (int j = i + 1; j < n2; ++j)
                if (b[j] & 0x80)
                    return std::nullopt;
            return lx < ly ? -1 : 1;
        }
    }
    // Equal up to the shorter length: the longer text's tail must be ASCII as well, and the
    // shorter sorts first, so "ab" precedes "AbC".
    const unsigned char* longer = n1 > n2 ? a : b;
    for (int j = n; j < std::max(n1, n2); ++j)
        if (longer[j] & 0x80)
            return std::nullopt;
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

int nocaseCollation(void*, int n1, const void* s1, int n2, const void* s2)
{
    // SQLite passes UTF-8, the encoding this collation is registered for; only a pair the ASCII
    // compare cannot settle is decoded.
    if (const auto ascii = compareAsciiNoCase(static_cast<const unsigned char*>(s1), n1,
                                              static_cast<const unsigned char*>(s2), n2))
        return *ascii;
    const QString a = QString::fromUtf8(static_cast<const char*>(s1), n1);
    const QString b = QString::fromUtf8(static_cast<const char*>(s2), n2);
    return compareText(a, b);
}

void installFunctions(sqlite3* db)
{
    // Deterministic functions may be used in index expressions and let SQLite factor out calls
    // with constant arguments; the UTF16 ones receive text already converted for text16.
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    const int utf8 = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // SQLite evaluates "x LIKE y" as like(y, x) and "x LIKE y ESCAPE z" as like(y, x, z), so these
    // take over the operator; UTF-8 lets LikePattern read the file's bytes directly.
    sqlite3_create_function_v2(db, "like", 2, utf8, nullptr, likeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 3, utf8, nullptr, likeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "int", 1, flags, nullptr, intFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ucase", 1, flags, nullptr, ucaseFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "lcase", 1, flags, nullptr, lcaseFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "len", 1, flags, nullptr, lenFunction, nullptr, nullptr, nullptr);
    // Our NOCASE: Unicode, without case. Other SQLite tools read the file
    // with their own (ASCII) NOCASE. Registered for UTF-8, the file's own
    // encoding, so that it takes the place of the built-in one.
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, nocaseCollation, nullptr);
}

// Lookups by a column named "...ID" that is not the table's key (a ticket
// by its number text, a ticket's work rows) would read the whole table: the
// provider keeps an index on each such column, made once in the file, so a
// lookup costs the same in a file of ten rows or of a hundred thousand. The
// index is ours: it orders by the column's own collation, lists nowhere in
// the tables' definitions, and another reader of the file uses it or not.
// A file we cannot write to (read-only, busy) keeps reading the table.
void keepLookupIndexes(sqlite3* db)
{
    // Lists, by sqlite_master rowid and column position, each non-key column whose name ends in
    // "ID" in any case, in tables other than SQLite's own, that no index has as its first column;
    // the NOCASE here is the collation installed above.
    const char* const columnsSql =
        "SELECT t.name, c.name FROM sqlite_master t, pragma_table_info(t.name) c "
        "WHERE t.type = 'table' AND substr(t.name, 1, 7) <> 'sqlite_' AND c.pk = 0 "
        "AND upper(substr(c.name, -2)) = 'ID' "
        "AND NOT EXISTS (SELECT 1 FROM pragma_index_list(t.name) i, pragma_index_info(i.name) f "
        "                WHERE f.seqno = 0 AND f.name = c.name COLLATE NOCASE) "
        "ORDER BY t.rowid, c.cid";
    std::vector<std::pair<QString, QString>> missing;
    sqlite3_stmt* st = nullptr;
    // A failed prepare leaves the list empty, and finalizing a null statement does nothing.
    if (sqlite3_prepare_v2(db, columnsSql, -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            missing.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                                 QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
    sqlite3_finalize(st);
    // Names go in double quotes with inner quotes doubled.
    auto quoted = [](const QString& name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    for (const auto& [table, column] : missing) {
        // The index is named <table>_<column>_Lookup, e.g. Orders and CustomerID give
        // Orders_CustomerID_Lookup; IF NOT EXISTS makes a repeat by this or another process
        // harmless, and the exec result is not checked.
        const QString sql = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                .arg(quoted(table + u'_' + column + QStringLiteral("_Lookup")), quoted(table), quoted(column));
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
}

// Every error raised here carries the provider's source text.
[[noreturn]] void raise(int32_t number, const QString& description)
{
    vb::raiseError(number, description, kSource);
}

// ---- values -------------------------------------------------------------------

vb::Variant fromInt64(sqlite3_int64 v)
{
    // Values outside the 32-bit range become doubles, exact up to 2^53.
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        return vb::Variant(static_cast<int32_t>(v));
    return vb::Variant(static_cast<double>(v));
}

using Kind = RowStore::Kind;

void storeInt64(RowStore& cells, size_t row, int col, sqlite3_int64 v)
{
    // The same rule for a cell: Long within 32 bits, Double beyond.
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        cells.setInteger(row, static_cast<size_t>(col), Kind::Long, v);
    else
        cells.setDouble(row, static_cast<size_t>(col), Kind::Double, static_cast<double>(v));
}

// Stores column i of the statement's current row as the field's type reads it.
void storeValue(sqlite3_stmt* st, int i, int adoType, RowStore& cells, size_t row)
{
    const auto col = static_cast<size_t>(i);
    const int storage = sqlite3_column_type(st, i);
    // NULL storage is Null whatever the field's type.
    if (storage == SQLITE_NULL)
        return cells.setNull(row, col);
    auto asText = [&] {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        cells.setText(row, col, p, static_cast<size_t>(sqlite3_column_bytes(st, i)));
    };
    const bool numeric = storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
    // The declared type chooses the cell kind only when the storage class fits it; a misfit breaks
    // out to the stored kind below, e.g. text in an INTEGER column reads as text.
    switch (adoType) {
    case adSmallInt:
        if (storage == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(st, i);
            // A value beyond 16 bits in a SMALLINT column widens to Long or Double rather than
            // wrapping; the Byte case below does the same outside 0 to 255.
            if (v >= -32768 && v <= 32767)
                return cells.setInteger(row, col, Kind::Integer, v);
            return storeInt64(cells, row, i, v);
        }
        break;
    case adInteger:
    case adBigInt:
        if (storage == SQLITE_INTEGER)
            return storeInt64(cells, row, i, sqlite3_column_int64(st, i));
        break;
    case adUnsignedTinyInt:
        if (storage == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(st, i);
            if (v >= 0 && v <= 255)
                return cells.setInteger(row, col, Kind::Byte, v);
            return storeInt64(cells, row, i, v);
        }
        break;
    case adBoolean:
        if (numeric)
            return cells.setInteger(row, col, Kind::Boolean, sqlite3_column_double(st, i) != 0.0 ? 1 : 0);
        break;
    case adCurrency:
        if (numeric) {
            const double d = sqlite3_column_double(st, i);
            // Magnitudes under 9.2e14 are kept in the Currency's raw form; larger ones stay
            // Double.
            if (std::fabs(d) < 9.2e14)
                return cells.setInteger(row, col, Kind::Currency, vb::Currency::fromDouble(d).raw());
            return cells.setDouble(row, col, Kind::Double, d);
        }
        break;
    case adDate:
        if (numeric)
            return cells.setDouble(row, col, Kind::Date, sqlite3_column_double(st, i));
        break;
    case adDouble:
    case adSingle:
        if (numeric)
            return cells.setDouble(row, col, Kind::Double, sqlite3_column_double(st, i));
        break;
    case adVarWChar:
    case adLongVarWChar:
    case adWChar:
    case adVarChar:
    case adLongVarChar:
    case adChar:
        // Text columns always read as text; SQLite gives a stored number in its text form, e.g.
        // 123 as "123".
        return asText();
    default:
        break;
    }
    // Kind of the stored value.
    switch (storage) {
    case SQLITE_INTEGER:
        return storeInt64(cells, row, i, sqlite3_column_int64(st, i));
    case SQLITE_FLOAT:
        return cells.setDouble(row, col, Kind::Double, sqlite3_column_double(st, i));
    case SQLITE_BLOB:
        // A blob's bytes are kept as a text cell.
        return cells.setText(row, col, static_cast<const char*>(sqlite3_column_blob(st, i)),
                             static_cast<size_t>(sqlite3_column_bytes(st, i)));
    default:
        return asText();
    }
}

void bindValue(sqlite3_stmt* st, int idx, const vb::Variant& v)
{
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // Empty and Null both bind SQL NULL; True binds -1 as YESNO columns hold it, Currency
            // and Date bind as doubles (the date as its serial), and any other kind, such as an
            // object, raises.
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, vb::NullValue>)
                sqlite3_bind_null(st, idx);
            else if constexpr (std::is_same_v<T, bool>)
                sqlite3_bind_int(st, idx, x ? -1 : 0);  // Jet's True
            else if constexpr (std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> || std::is_same_v<T, uint8_t>)
                sqlite3_bind_int64(st, idx, x);
            else if constexpr (std::is_same_v<T, double>)
                sqlite3_bind_double(st, idx, x);
            else if constexpr (std::is_same_v<T, vb::Currency>)
                sqlite3_bind_double(st, idx, x.toDouble());
            else if constexpr (std::is_same_v<T, vb::DateValue>)
                sqlite3_bind_double(st, idx, x.serial);
            else if constexpr (std::is_same_v<T, QString>)
                sqlite3_bind_text16(st, idx, x.utf16(), static_cast<int>(x.size() * 2), SQLITE_TRANSIENT);
            else
                raise(errors::MultipleStep, QStringLiteral("An object cannot be stored in a database field."));
        },
        v.raw());
}

bool isSqliteFile(const QString& path, QString* why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("Cannot open the file '%1'. It is already opened exclusively by another user, or "
                              "you need permission to view its data.")
                   .arg(path);
        return false;
    }
    // A SQLite file starts with a 100-byte header opening with its 16-byte magic text, NUL
    // included; a shorter file, an empty one too, is rejected.
    const QByteArray head = f.read(100);
    if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        *why = QStringLiteral("Unrecognized database format '%1'.").arg(path);
        return false;
    }
    return true;
}

}  // namespace

JetSession::JetSession(const QString& pathIn, Mode mode)
{
    // Backslashes become slashes so a Windows-style path opens the same file.
    m_path = QString(pathIn).replace(u'\\', u'/');
    const QFileInfo fi(m_path);
    if (mode != Mode::CreateNew) {
        // Opening an existing file needs a path that exists, is not a folder and carries the
        // SQLite header; CreateNew skips these checks.
        if (m_path.isEmpty() || !fi.exists() || fi.isDir())
            raise(errors::E_FAIL_, QStringLiteral("Could not find file '%1'.").arg(pathIn));
        QString why;
        if (!isSqliteFile(m_path, &why))
            raise(errors::E_FAIL_, why);
    }
    if (mode == Mode::CreateNew) {
        // Made private first, then given to the folder's group: the tickets
        // are never readable by other users of the machine, not even for
        // the moment before the first write.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            shareWithFolderGroup(m_path);
        }
    }
    // READONLY for OpenReadOnly and CREATE only for CreateNew; NOMUTEX drops SQLite's
    // per-connection lock, so the session must be used from one thread at a time.
    const int flags = (mode == Mode::OpenReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_NOMUTEX | (mode == Mode::CreateNew ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 may hand back a handle even when it fails; its message is read before
        // that handle is closed.
        const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        raise(errors::E_FAIL_, QStringLiteral("Cannot open the file '%1' (%2).").arg(pathIn, msg));
    }
    // Extended codes carry detail in the high bits, hence the "& 0xff" wherever a primary code is
    // tested.
    sqlite3_extended_result_codes(m_db, 1);
    // Remembered so prepare can notice a changed setting and apply it.
    m_busyTimeout = busyTimeout();
    sqlite3_busy_timeout(m_db, m_busyTimeout);
    installFunctions(m_db);
    // Read the schema before anything could write: a damaged file fails here
    // and stays as it is.
    sqlite3_stmt* st = nullptr;
    // The open itself reads nothing; this query is the first read, and its failure is sorted into
    // not a database or corrupt, busy or locked, or anything else.
    int check = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
    if (check == SQLITE_OK)
        check = sqlite3_step(st);
    sqlite3_finalize(st);
    if (check != SQLITE_ROW) {
        const int primary = check & 0xff;
        QString msg;
        if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
            msg = QStringLiteral("Unrecognized database format '%1'.").arg(pathIn);
        else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            msg = QStringLiteral("Could not use '%1'; file already in use.").arg(pathIn);
        else
            msg = QStringLiteral("Cannot open the file '%1' (%2).").arg(pathIn, QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        raise(errors::E_FAIL_, msg);
    }
    if (!sqlite3_db_readonly(m_db, "main")) {
        // Several programs share the file: readers never wait for the writer.
        // For a new file this is its first write, which makes it on disk.
        // Pages of 16 KB for a new file, as the mail store's (a long text
        // takes a quarter of the pages); a file that exists keeps its own.
        sqlite3_exec(m_db, "PRAGMA page_size=16384", nullptr, nullptr, nullptr);
        sqlite3_stmt* wal = nullptr;
        QString journal;
        if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode=WAL", -1, &wal, nullptr) == SQLITE_OK &&
            sqlite3_step(wal) == SQLITE_ROW)
            journal = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(wal, 0)));
        sqlite3_finalize(wal);
        if (mode == Mode::CreateNew && journal != u"wal") {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            raise(errors::E_FAIL_, QStringLiteral("Cannot create the file '%1' (%2).").arg(pathIn, msg));
        }
        // In WAL mode NORMAL syncs at checkpoints rather than at every commit.
        sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        // The journal files take the database's mode but this user's own
        // group; each process that opens the file for writing puts them
        // right (another process may have made them).
        for (const char* suffix : {"", "-wal", "-shm"})
            shareWithFolderGroup(m_path + QLatin1String(suffix));
        // Lookup indexes are added only on a writable connection, after the journal mode is set.
        keepLookupIndexes(m_db);
    }
}

JetSession::~JetSession() { close(); }

void JetSession::close()
{
    // Statements are finalized before the connection, otherwise sqlite3_close_v2 would keep it
    // alive until they are; m_db becomes null, so a later close, the destructor's included, does
    // nothing.
    for (sqlite3_stmt* st : std::as_const(m_cache))
        sqlite3_finalize(st);
    m_cache.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void JetSession::checkOpen() const
{
    // After close, any statement work raises the closed-object error.
    if (!m_db)
        raise(errors::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
}

void JetSession::fail(int rc, const QString& context) const
{
    // Maps a failed result code to a Jet-style error and never returns; the message is taken
    // before anything else can change it.
    const QString msg = m_db ? QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(m_db))) : QString();
    const int primary = rc & 0xff;
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        raise(errors::E_FAIL_, QStringLiteral("Could not update; currently locked by another session on this machine."));
    case SQLITE_READONLY:
        raise(errors::E_FAIL_, QStringLiteral("Operation must use an updateable query (the database '%1' is read-only).")
                                   .arg(m_path));
    case SQLITE_CONSTRAINT: {
        // Named checks of the DAO creation: TooLong_<col>, ZeroLength_<col>, Range_<col>, YesNo_<col>.
        const int at = msg.lastIndexOf(u':');
        const QString name = at >= 0 ? msg.mid(at + 1).trimmed() : QString();
        const QString column = name.section(u'_', 1);
        if (name.startsWith(QLatin1String("TooLong_")))
            raise(errors::DataOverflow, QStringLiteral("The field '%1' is too small to accept the amount of data you "
                                                       "attempted to add. Try inserting or pasting less data.")
                                            .arg(column));
        if (name.startsWith(QLatin1String("ZeroLength_")))
            raise(errors::E_FAIL_, QStringLiteral("Field '%1' cannot be a zero-length string.").arg(column));
        if (name.startsWith(QLatin1String("Range_")) || name.startsWith(QLatin1String("YesNo_")))
            raise(errors::DataOverflow, QStringLiteral("The value does not fit the field '%1'.").arg(column));
        // Any other constraint, a duplicate key for one, reports SQLite's own message.
        raise(errors::E_FAIL_, QStringLiteral("The changes you requested to the table were not successful (%1).").arg(msg));
    }
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        raise(errors::E_FAIL_, QStringLiteral("Unrecognized database format '%1'.").arg(m_path));
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        raise(errors::E_FAIL_, QStringLiteral("Disk or network error (%1).").arg(msg));
    case SQLITE_TOOBIG:
        raise(errors::DataOverflow, msg);
    default:
        break;
    }
    // The table or column name follows SQLite's fixed prefix of 15 or 16 characters.
    if (msg.startsWith(QLatin1String("no such table: "))) {
        const QString t = msg.mid(15);
        raise(errors::NoSuchTable, QStringLiteral("The database engine cannot find the input table or query '%1'. "
                                                  "Make sure it exists and that its name is spelled correctly.")
                                       .arg(t));
    }
    if (msg.startsWith(QLatin1String("no such column: ")))
        raise(errors::MissingParameter,
              QStringLiteral("No value given for one or more required parameters (unknown name '%1').").arg(msg.mid(16)));
    // Anything unmapped is a syntax error, with the SQL appended when a context was given.
    raise(errors::SyntaxError, context.isEmpty() ? msg : msg + QStringLiteral(" in: ") + context);
}

sqlite3_stmt* JetSession::prepare(const QString& sql)
{
    checkOpen();
    // The shared busy timeout is re-read on each prepare and applied only when it changed.
    if (m_busyTimeout != busyTimeout()) {
        m_busyTimeout = busyTimeout();
        sqlite3_busy_timeout(m_db, m_busyTimeout);
    }
    // A cached statement may still be mid-step or bound from its last use, so it is reset and its
    // bindings cleared before it is handed out.
    if (sqlite3_stmt* st = m_cache.value(sql)) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return st;
    }
    sqlite3_stmt* st = nullptr;
    const void* tail = nullptr;
    // PERSISTENT tells SQLite the statement will be kept and reused.
    const int rc = sqlite3_prepare16_v3(m_db, sql.utf16(), static_cast<int>(sql.size() * 2),
                                        SQLITE_PREPARE_PERSISTENT, &st, &tail);
    if (rc != SQLITE_OK)
        fail(rc, sql);
    // Text holding only blanks or comments prepares to no statement.
    if (!st)
        raise(errors::SyntaxError, QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', "
                                                  "'SELECT', or 'UPDATE'."));
    // tail points into the UTF-16 buffer, so the difference counts code units; only blanks and
    // semicolons may follow, so "SELECT 1; SELECT 2" is refused.
    const qsizetype used = (static_cast<const char16_t*>(tail) - reinterpret_cast<const char16_t*>(sql.utf16()));
    QStringView rest = QStringView(sql).mid(used).trimmed();
    while (rest.startsWith(u';'))
        rest = rest.mid(1).trimmed();
    if (!rest.isEmpty()) {
        sqlite3_finalize(st);
        raise(errors::SyntaxError, QStringLiteral("Characters found after end of SQL statement."));
    }
    // At 200 entries the whole cache is finalized and emptied rather than trimmed.
    if (m_cache.size() >= 200) {
        for (sqlite3_stmt* old : std::as_const(m_cache))
            sqlite3_finalize(old);
        m_cache.clear();
    }
    m_cache.insert(sql, st);
    return st;
}

RowSet JetSession::run(sqlite3_stmt* st, const std::vector<vb::Variant>& params, bool describe,
                       const std::vector<int>* adoTypes)
{
    const int expected = sqlite3_bind_parameter_count(st);
    // Fewer values than placeholders raise; values beyond the placeholder count are not bound.
    if (static_cast<int>(params.size()) < expected)
        raise(errors::MissingParameter, QStringLiteral("No value given for one or more required parameters."));
    for (int i = 0; i < expected; ++i)
        bindValue(st, i + 1, params[static_cast<size_t>(i)]);

    RowSet rs;
    const int ncol = sqlite3_column_count(st);
    rs.hasRows = ncol > 0;
    std::vector<int> types(static_cast<size_t>(ncol), 0);
    rs.cells.reset(static_cast<size_t>(ncol));
    if (ncol > 0) {
        rs.columns.resize(static_cast<size_t>(ncol));
        for (int i = 0; i < ncol; ++i) {
            ColumnInfo& c = rs.columns[static_cast<size_t>(i)];
            c.name = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_name16(st, i)));
            // Base table and column are looked up only when describing, for the key flags set at
            // the end.
            if (describe) {
                if (const void* t = sqlite3_column_table_name16(st, i))
                    c.baseTable = QString::fromUtf16(static_cast<const char16_t*>(t));
                if (const void* o = sqlite3_column_origin_name16(st, i))
                    c.baseColumn = QString::fromUtf16(static_cast<const char16_t*>(o));
            }
            QString decl;
            if (const void* d = sqlite3_column_decltype16(st, i))
                decl = QString::fromUtf16(static_cast<const char16_t*>(d));
            const DeclaredType dt = declaredType(decl);
            // Given adoTypes override the reported type, while cells are still stored by the
            // declared type kept in types.
            c.type = adoTypes ? (*adoTypes)[static_cast<size_t>(i)] : dt.adoType;
            c.definedSize = dt.size;
            types[static_cast<size_t>(i)] = dt.adoType;
        }
    }
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const size_t row = rs.cells.addRow();
            for (int i = 0; i < ncol; ++i) {
                int& t = types[static_cast<size_t>(i)];
                if (t == 0) {  // an expression: the first value decides
                    // E.g. count(*) gives adInteger with size 8; a NULL leaves the type open for
                    // the next row.
                    switch (sqlite3_column_type(st, i)) {
                    case SQLITE_INTEGER: t = adInteger; break;
                    case SQLITE_FLOAT: t = adDouble; break;
                    case SQLITE_TEXT: t = adVarWChar; break;
                    default: break;
                    }
                    if (t != 0) {
                        rs.columns[static_cast<size_t>(i)].type = t;
                        rs.columns[static_cast<size_t>(i)].definedSize = t == adVarWChar ? 255 : 8;
                    }
                }
                storeValue(st, i, t, rs.cells, row);
            }
        } else if (rc == SQLITE_DONE) {
            break;
        } else {
            // The statement is reset before fail raises, so its cache entry stays usable.
            sqlite3_reset(st);
            fail(rc, QString::fromUtf8(sqlite3_sql(st)));
        }
    }
    // A column still untyped, holding only NULLs or no rows, reports text of size 255.
    for (int i = 0; i < ncol; ++i)
        if (rs.columns[static_cast<size_t>(i)].type == 0) {
            rs.columns[static_cast<size_t>(i)].type = adVarWChar;
            rs.columns[static_cast<size_t>(i)].definedSize = 255;
        }
    // Queries report -1; other statements report SQLite's change count for the last one run.
    rs.rowsAffected = ncol > 0 ? -1 : sqlite3_changes64(m_db);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);

    if (describe && ncol > 0) {
        for (ColumnInfo& c : rs.columns) {
            if (c.baseTable.isEmpty())
                continue;
            const QStringList keys = keyColumns(c.baseTable);
            c.key = keys.contains(c.baseColumn, Qt::CaseInsensitive);
            // A column counts as auto-increment only when it alone is the table's key and reads as
            // adInteger.
            c.autoIncrement = c.key && keys.size() == 1 && c.type == adInteger;
        }
    }
    return rs;
}

RowSet JetSession::execute(const QString& sql, const std::vector<vb::Variant>& params)
{
    const QString text = rewrite(sql);
    // Only the first six characters are checked; a statement starting with CREATE, ALTER or DROP
    // may change keys, so the key cache is emptied before it runs.
    const QStringView head = QStringView(text).trimmed().left(6);
    if (head.compare(u"create", Qt::CaseInsensitive) == 0 || head.left(5).compare(u"alter", Qt::CaseInsensitive) == 0 ||
        head.left(4).compare(u"drop", Qt::CaseInsensitive) == 0)
        m_keys.clear();
    return run(prepare(text), params, true);
}

RowSet JetSession::executeRaw(const QString& sql, const std::vector<vb::Variant>& params)
{
    // Raw SQL is not inspected, so the key cache is always emptied.
    m_keys.clear();
    return run(prepare(sql), params, false);
}

QString JetSession::insertText(const QString& table, const QStringList& columns) const
{
    // E.g. table Orders with A and B gives INSERT INTO [Orders]([A],[B]) VALUES (?,?); the same
    // column set then reuses the cached statement.
    QString sql = QStringLiteral("INSERT INTO ") + quoteName(table);
    if (columns.isEmpty())
        return sql + QStringLiteral(" DEFAULT VALUES");
    QStringList names, marks;
    for (const QString& c : columns) {
        names << quoteName(c);
        marks << QStringLiteral("?");
    }
    return sql + u'(' + names.join(u',') + QStringLiteral(") VALUES (") + marks.join(u',') + u')';
}

vb::Variant JetSession::insertRow(const QString& table, const QStringList& columns,
                                  const std::vector<vb::Variant>& values, const QString& counterColumn)
{
    run(prepare(insertText(table, columns)), values, false);
    if (counterColumn.isEmpty())
        return {};
    // With a counter column, the new row's rowid is returned as its value, Long or Double by size.
    return fromInt64(sqlite3_last_insert_rowid(m_db));
}

bool JetSession::insertRowReturning(const QString& table, const QStringList& columns,
                                    const std::vector<vb::Variant>& values, const std::vector<ColumnInfo>& returning,
                                    RowSet& stored)
{
    // With nothing requested, returns false without inserting.
    if (returning.empty())
        return false;
    QStringList names;
    std::vector<int> types;
    for (const ColumnInfo& c : returning) {
        names << quoteName(c.baseColumn);
        types.push_back(c.type);
    }
    // The RETURNING columns come back typed as the caller's ColumnInfo says, through run's
    // adoTypes argument.
    stored = run(prepare(insertText(table, columns) + QStringLiteral(" RETURNING ") + names.join(u',')), values, false,
                 &types);
    return true;
}

QStringList JetSession::keyColumns(const QString& table)
{
    // Keyed by case-folded name, so "Orders" and "ORDERS" share an entry; ordering by pk lists a
    // compound key in key order.
    const QString k = table.toCaseFolded();
    if (auto it = m_keys.constFind(k); it != m_keys.constEnd())
        return it.value();
    RowSet rs = run(prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk")),
                    {vb::Variant(table)}, false);
    QStringList keys;
    for (size_t r = 0; r < rs.rowCount(); ++r)
        keys << rs.value(r, 0).toString();
    m_keys.insert(k, keys);
    return keys;
}

QString JetSession::quoteName(const QString& name) const
{
    // A "]" cannot be written inside a bracketed name, so such a name, like an empty one, raises.
    if (name.contains(u']') || name.isEmpty())
        raise(errors::SyntaxError, QStringLiteral("Invalid name '%1'.").arg(name));
    return u'[' + name + u']';
}

bool JetSession::textEquals(const QString& a, const QString& b) const { return textEqualsNoCase(a, b); }

QString JetSession::tableText(const QString& table)
{
    // The name is compared exactly, case included; an unknown table gives an empty string.
    RowSet rs = run(prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?")),
                    {vb::Variant(table)}, false);
    return rs.rowCount() == 0 ? QString() : rs.value(0, 0).toString();
}

void JetSession::replaceTableText(const QString& table, const QString& text)
{
    checkOpen();
    auto exec = [&](const char* sql) {
        char* err = nullptr;
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
        sqlite3_free(err);
        if (rc != SQLITE_OK)
            fail(rc);
    };
    // The schema version is read first so it can be raised by one below.
    RowSet v = run(prepare(QStringLiteral("PRAGMA schema_version")), {}, false);
    const qint64 version = v.rowCount() == 0 ? 0 : static_cast<qint64>(v.value(0, 0).toDouble());
    // IMMEDIATE takes the write lock at once, before the schema text is touched.
    exec("BEGIN IMMEDIATE");
    try {
        // Defensive mode forbids writable_schema, so it is turned off for the edit.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
        exec("PRAGMA writable_schema=ON");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "UPDATE sqlite_master SET sql = ?1 WHERE type = 'table' AND name = ?2", -1, &st,
                           nullptr);
        sqlite3_bind_text16(st, 1, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_text16(st, 2, table.utf16(), static_cast<int>(table.size() * 2), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail(rc);
        // Raising schema_version makes connections, this one included, reload the schema and see
        // the new text.
        exec(QStringLiteral("PRAGMA schema_version=%1").arg(version + 1).toUtf8().constData());
        exec("PRAGMA writable_schema=OFF");
        exec("COMMIT");
    } catch (...) {
        // On any failure writable_schema is turned off and the transaction rolled back before the
        // error goes on.
        sqlite3_exec(m_db, "PRAGMA writable_schema=OFF", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Cached statements were compiled against the old text, so all are finalized.
    for (sqlite3_stmt* st : std::as_const(m_cache))
        sqlite3_finalize(st);
    m_cache.clear();
}

}  // namespace ado::jet
