/*
 * Implements the ODBC reading helpers and a provider session that talks to a data source through
 * the ODBC driver manager. The session owns one environment handle and one connection handle from
 * construction until close. Each execute, insert or key lookup opens a short-lived Statement,
 * binds parameters into Bound buffers, runs the text and converts every result column to a
 * Variant, using the ADO type derived from the driver's column description. Key columns found
 * through SQLPrimaryKeys are cached per table for the session's life. Driver diagnostics pass
 * through raiseFrom, which turns them into the layer's error numbers, so every failure leaves as a
 * raised error.
 */
#include "platform/ado/OdbcSession.h"

#include "platform/ado/AdoConstants.h"
#include "platform/ado/JetDialect.h"
#include "platform/ado/OdbcCalls.h"
#include "platform/vb/DateTime.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace ado::odbc {

// Reads diagnostic records from number 1 upward until SQLGetDiagRecW stops succeeding, so a handle
// with no records gives an empty state and an empty message. Only the first record's SQLSTATE is
// kept, while each record's text is appended.
Diagnostic diagnose(SQLSMALLINT type, SQLHANDLE handle, QChar separator)
{
    Diagnostic d;
    QStringList messages;
    for (SQLSMALLINT i = 1;; ++i) {
        // Five SQLSTATE characters plus the terminator, zero-filled because fromUtf16 below always
        // reads five characters.
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[1024];
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, text, 1024, &len);
        if (!SQL_SUCCEEDED(rc))
            break;
        if (d.state.isEmpty())
            d.state = QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5);
        // For the wide call len is the message's full length in characters, and the buffer holds
        // at most 1023 of them before its terminator, so a longer message is cut there: len 1500
        // keeps 1023 characters.
        messages << QString::fromUtf16(reinterpret_cast<const char16_t*>(text), std::min<int>(len, 1023));
    }
    d.message = messages.join(separator);
    return d;
}

// Calls SQLGetData repeatedly on one column and appends each piece, until the driver reports
// SQL_SUCCESS (the last piece) or SQL_NO_DATA (nothing left). A NULL column resets text and
// returns at once. On failure text is left as it was.
bool fetchText(SQLHSTMT statement, SQLUSMALLINT column, std::optional<QString>& text)
{
    QString out;
    for (;;) {
        SQLWCHAR buf[2048];
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(statement, column, SQL_C_WCHAR, buf, sizeof(buf), &ind);
        // SQL_NO_DATA on the very first call yields an empty string, not nullopt.
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            return false;
        if (ind == SQL_NULL_DATA) {
            text.reset();
            return true;
        }
        // The buffer is 2048 characters (4096 bytes) and the driver terminates character data, so
        // a piece that was cut, or whose total length the driver cannot tell, carries 2047
        // characters. Otherwise ind is the remaining byte count, and ind 10 gives 5 characters.
        const qsizetype chars = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof(buf)))
                                    ? static_cast<qsizetype>(sizeof(buf) / sizeof(SQLWCHAR)) - 1
                                    : static_cast<qsizetype>(ind / static_cast<SQLLEN>(sizeof(SQLWCHAR)));
        out += QString::fromUtf16(reinterpret_cast<const char16_t*>(buf), chars);
        // SQL_SUCCESS_WITH_INFO marks a truncated piece, so the loop goes on for the rest;
        // SQL_SUCCESS means this piece was the last.
        if (rc == SQL_SUCCESS)
            break;
    }
    text = std::move(out);
    return true;
}

namespace {

// Source name attached to every error raised from this file.
const QString kSource = QStringLiteral("ODBC provider");

// w() and every fromUtf16 cast below reinterpret SQLWCHAR buffers as char16_t, which needs both
// types to have the same size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC with 16-bit SQLWCHAR expected");

const SQLWCHAR* w(const QString& s) { return reinterpret_cast<const SQLWCHAR*>(s.utf16()); }

// Raises the handle's diagnostics as a layer error, using fallback when the driver gives no text.
// The number is chosen by SQLSTATE first and message text second, in this order: missing table,
// missing column, string truncation, then any other 42-class state or a syntax error message.
// Anything else stays E_FAIL_. Because 42S02 is tested before the 42 prefix, it becomes
// NoSuchTable rather than SyntaxError.
[[noreturn]] void raiseFrom(SQLSMALLINT type, SQLHANDLE handle, const QString& fallback)
{
    const Diagnostic d = diagnose(type, handle);
    const QString msg = d.message.isEmpty() ? fallback : d.message;
    int32_t number = errors::E_FAIL_;
    // Lower-cased once so the phrases match whatever case the driver writes them in.
    const QString lower = msg.toLower();
    if (d.state == u"42S02" || lower.contains(QLatin1String("no such table")) ||
        lower.contains(QLatin1String("invalid object name")))
        number = errors::NoSuchTable;
    else if (d.state == u"42S22" || lower.contains(QLatin1String("no such column")) ||
             lower.contains(QLatin1String("invalid column name")))
        number = errors::MissingParameter;
    else if (d.state == u"22001")
        number = errors::DataOverflow;
    else if (d.state.startsWith(QLatin1String("42")) || lower.contains(QLatin1String("syntax error")))
        number = errors::SyntaxError;
    vb::raiseError(number, msg, kSource);
}

// The narrow and wide character codes. adoTypeOf uses them to decide whether a declared type name
// may override the driver's code.
bool isText(SQLSMALLINT t)
{
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR ||
           t == SQL_WLONGVARCHAR;
}

// Picks the ADO type of a result column. Money-like and boolean-like declared names win outright.
// Another declared name that jet::declaredType maps to a nonzero type wins only when the driver
// reports a text or unknown code. When the driver reports a concrete non-text code, the switch
// maps that code instead. So a mapped declared name reported as SQL_VARCHAR takes the dialect's
// type, while the same name reported as SQL_INTEGER becomes adInteger.
int adoTypeOf(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT scale, const QString& typeName)
{
    const QString tn = typeName.toLower();
    if (tn == u"money" || tn == u"smallmoney" || tn == u"currency")
        return adCurrency;
    if (tn == u"yesno" || tn == u"bit" || tn == u"boolean")
        return adBoolean;
    if (!tn.isEmpty()) {
        const jet::DeclaredType dt = jet::declaredType(typeName);
        if (dt.adoType != 0 && !isText(sqlType) && sqlType != SQL_UNKNOWN_TYPE)
            ;  // the driver's own type code wins below
        else if (dt.adoType != 0)
            return dt.adoType;
    }
    switch (sqlType) {
    case SQL_SMALLINT:
    case SQL_TINYINT: return adSmallInt;
    case SQL_INTEGER: return adInteger;
    case SQL_BIGINT: return adBigInt;
    case SQL_BIT: return adBoolean;
    case SQL_DECIMAL:
    // Scale 4 with precision 19 or 10 is read as a currency column; any other exact numeric is
    // read as a double.
    case SQL_NUMERIC: return (scale == 4 && size == 19) || (scale == 4 && size == 10) ? adCurrency : adDouble;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return adDouble;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME: return adDate;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return adLongVarWChar;
    default:
        // Text with no reported size or more than 4000 characters is long text. Every other
        // unmapped code, text or not, falls back to adVarWChar.
        if (isText(sqlType))
            return size == 0 || size > 4000 ? adLongVarWChar : adVarWChar;
        return adVarWChar;
    }
}

// Converts a driver timestamp to an automation date serial. The date part comes from vb::toSerial,
// or is 0 for an invalid date. The time of day is added as a fraction of 86400 seconds, with
// fraction taken as nanoseconds.
double timestampSerial(const SQL_TIMESTAMP_STRUCT& ts)
{
    const QDate d(ts.year, ts.month, ts.day);
    double serial = d.isValid() ? vb::toSerial(d) : 0.0;
    const double secs = ts.hour * 3600.0 + ts.minute * 60.0 + ts.second + ts.fraction / 1e9;
    // Times of day count forward even before the zero date.
    serial += (serial < 0 ? -1.0 : 1.0) * secs / 86400.0;
    // Rebuilds a negative value from its truncated day number minus the time fraction: day -2 with
    // 21600 seconds gives trunc(-2.25) - 0.25 = -2.25.
    if (serial < 0 && secs > 0)
        serial = std::trunc(serial) - secs / 86400.0;
    return serial;
}

// The reverse of timestampSerial, through vb::fromSerial. Milliseconds become the nanosecond
// fraction ODBC uses, so 250 ms is stored as 250000000.
SQL_TIMESTAMP_STRUCT timestampOf(double serial)
{
    const QDateTime dt = vb::fromSerial(serial);
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(dt.date().year());
    ts.month = static_cast<SQLUSMALLINT>(dt.date().month());
    ts.day = static_cast<SQLUSMALLINT>(dt.date().day());
    ts.hour = static_cast<SQLUSMALLINT>(dt.time().hour());
    ts.minute = static_cast<SQLUSMALLINT>(dt.time().minute());
    ts.second = static_cast<SQLUSMALLINT>(dt.time().second());
    ts.fraction = static_cast<SQLUINTEGER>(dt.time().msec()) * 1000000u;
    return ts;
}

// Buffers of the bound parameters, alive while the statement runs.
struct Bound {
    // Byte length or SQL_NULL_DATA, which the driver reads when the statement runs.
    SQLLEN indicator = 0;
    int64_t i = 0;
    double d = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    // Latin-1 decimal text of a Currency parameter.
    QByteArray bytes;
    // Copy of a string parameter; the driver reads its UTF-16 data directly.
    QString text;
};

// Owns one statement handle. It is allocated on the connection, raising with the connection's
// diagnostics if that fails, and freed when the object leaves scope, including when an error is
// raised while it is in use. Copying is deleted so the handle is freed only once.
class Statement {
public:
    explicit Statement(SQLHDBC dbc)
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h)))
            raiseFrom(SQL_HANDLE_DBC, dbc, QStringLiteral("Cannot allocate a statement."));
    }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT h = SQL_NULL_HSTMT;
};

// Session over one ODBC connection. m_open becomes true only after a successful connect, and
// checkOpen guards every operation that needs a statement.
class OdbcSession : public Session {
public:
    // Sets up the environment as ODBC 3, then the connection handle, sets the login timeout only
    // when it is positive, and connects without any driver prompt. On failure the diagnostics are
    // read before the handles are freed, since they live on the connection handle. The handles are
    // then nulled so close() and the destructor find nothing to free.
    OdbcSession(const QString& connectionString, int loginTimeout)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        if (loginTimeout > 0)
            SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(loginTimeout)), 0);
        SQLWCHAR out[2048];
        SQLSMALLINT outLen = 0;
        const SQLRETURN rc = SQLDriverConnectW(m_dbc, nullptr, const_cast<SQLWCHAR*>(w(connectionString)), SQL_NTS,
                                               out, 2048, &outLen, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            const Diagnostic d = diagnose(SQL_HANDLE_DBC, m_dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
            m_dbc = m_env = SQL_NULL_HANDLE;
            vb::raiseError(errors::E_FAIL_, d.message.isEmpty() ? QStringLiteral("The connection could not be opened.") : d.message,
                           kSource);
        }
        m_open = true;
        SQLWCHAR name[256] = {};
        SQLSMALLINT len = 0;
        SQLGetInfoW(m_dbc, SQL_DBMS_NAME, name, sizeof(name), &len);
        // SQLGetInfoW reports the length in bytes, hence the halving.
        m_dbms = QString::fromUtf16(reinterpret_cast<const char16_t*>(name), len / 2);
        // These two flags decide how insertRow obtains a new counter and how True is bound.
        m_sqlServer = m_dbms.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive);
        m_sqlite = m_dbms.contains(QLatin1String("SQLite"), Qt::CaseInsensitive);
    }
    ~OdbcSession() override { close(); }

    // Frees in the order ODBC needs: disconnect, then the connection handle, then the environment.
    // Each handle is nulled, so a second call, such as the destructor after an explicit close,
    // does nothing.
    void close() override
    {
        if (m_dbc) {
            if (m_open)
                SQLDisconnect(m_dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
            m_dbc = SQL_NULL_HANDLE;
        }
        if (m_env) {
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
            m_env = SQL_NULL_HANDLE;
        }
        m_open = false;
    }

    RowSet execute(const QString& sql, const std::vector<vb::Variant>& params) override
    {
        return run(sql, params, true);
    }

    // Inserts one row and returns the new counter value when counterColumn is named, else an empty
    // Variant. On SQL Server the counter comes back from the insert itself through an OUTPUT
    // clause. Elsewhere a second query on the same connection asks for the last generated id:
    // last_insert_rowid() for SQLite, @@IDENTITY otherwise. Either way an empty Variant comes back
    // when no row does.
    vb::Variant insertRow(const QString& table, const QStringList& columns, const std::vector<vb::Variant>& values,
                          const QString& counterColumn) override
    {
        if (m_sqlServer && !counterColumn.isEmpty()) {
            const RowSet rs = run(sqlServerInsertText(table, columns, counterColumn), values, false);
            return rs.rows.empty() ? vb::Variant() : rs.rows[0][0];
        }
        QStringList names, marks;
        for (const QString& c : columns) {
            names << quoteName(c);
            marks << QStringLiteral("?");
        }
        // No columns means an all-default row, such as INSERT INTO [T] DEFAULT VALUES.
        const QString sql = columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteName(table))
                                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                    .arg(quoteName(table), names.join(u','), marks.join(u','));
        run(sql, values, false);
        if (counterColumn.isEmpty())
            return {};
        const RowSet id = run(m_sqlite ? QStringLiteral("SELECT last_insert_rowid()") : QStringLiteral("SELECT @@IDENTITY"),
                              {}, false);
        return id.rows.empty() ? vb::Variant() : id.rows[0][0];
    }

    // Primary key column names of a table in key order, cached under the case-folded name so
    // [Orders] and [ORDERS] share one lookup. A table without keys, or one for which
    // SQLPrimaryKeysW fails, caches an empty list and is not asked again. The cache is checked
    // before checkOpen, so a cached answer still comes back after close.
    QStringList keyColumns(const QString& table) override
    {
        const QString k = table.toCaseFolded();
        if (auto it = m_keys.constFind(k); it != m_keys.constEnd())
            return it.value();
        checkOpen();
        Statement st(m_dbc);
        QStringList keys;
        if (SQL_SUCCEEDED(SQLPrimaryKeysW(st.h, nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(w(table)), SQL_NTS))) {
            QList<QPair<int, QString>> found;
            while (SQL_SUCCEEDED(SQLFetch(st.h))) {
                // Result columns 4 and 5 of SQLPrimaryKeys are COLUMN_NAME and KEY_SEQ. Sorting
                // the pairs by sequence puts a composite key in its declared order.
                const QString col = textData(st.h, 4);
                SQLINTEGER seq = 0;
                SQLLEN ind = 0;
                SQLGetData(st.h, 5, SQL_C_SLONG, &seq, 0, &ind);
                found.append({seq, col});
            }
            std::sort(found.begin(), found.end());
            for (const auto& f : found)
                keys << f.second;
        }
        m_keys.insert(k, keys);
        return keys;
    }

    // Puts the name between brackets unchanged. A name holding ']' is refused with SyntaxError, as
    // is an empty one.
    QString quoteName(const QString& name) const override
    {
        if (name.isEmpty() || name.contains(u']'))
            vb::raiseError(errors::SyntaxError, QStringLiteral("Invalid name '%1'.").arg(name), kSource);
        return u'[' + name + u']';
    }

    bool textEquals(const QString& a, const QString& b) const override { return jet::textEqualsNoCase(a, b); }

private:
    void checkOpen() const
    {
        if (!m_open)
            vb::raiseError(errors::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."), kSource);
    }

    // Reads the whole column through fetchText and raises on failure. NULL gives an empty string,
    // which callers can tell apart only through isNull.
    static QString textData(SQLHSTMT h, SQLUSMALLINT col, bool* isNull = nullptr)
    {
        std::optional<QString> text;
        if (!fetchText(h, col, text))
            raiseFrom(SQL_HANDLE_STMT, h, QStringLiteral("Cannot read a column."));
        if (isNull)
            *isNull = !text;
        return text.value_or(QString());
    }

    // Binds each Variant as parameter i+1. bound is resized once before any binding, so the
    // addresses handed to SQLBindParameter stay fixed until the statement has run; growing the
    // vector inside the loop could move them.
    void bind(SQLHSTMT h, std::vector<Bound>& bound, const std::vector<vb::Variant>& params)
    {
        bound.resize(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            Bound& b = bound[i];
            const vb::Variant& v = params[i];
            const SQLUSMALLINT n = static_cast<SQLUSMALLINT>(i + 1);
            SQLRETURN rc = SQL_SUCCESS;
            std::visit(
                [&](const auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    // Empty and Null both go as SQL NULL; the driver reads only the indicator.
                    if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, vb::NullValue>) {
                        b.indicator = SQL_NULL_DATA;
                        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0, nullptr, 0,
                                              &b.indicator);
                    } else if constexpr (std::is_same_v<T, bool>) {
                        // The Access-kind file keeps True as -1; SQL Server's bit as 1.
                        b.i = x ? (m_sqlite ? -1 : 1) : 0;
                        // The value goes as a 64-bit integer whatever the target type; SQLite gets
                        // an INTEGER target and other databases a BIT.
                        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, m_sqlite ? SQL_INTEGER : SQL_BIT, 0, 0,
                                              &b.i, 0, nullptr);
                    } else if constexpr (std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> ||
                                         std::is_same_v<T, uint8_t>) {
                        // Every small integer kind is widened to 64 bits in b.i.
                        b.i = x;
                        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_INTEGER, 0, 0, &b.i, 0, nullptr);
                    } else if constexpr (std::is_same_v<T, double>) {
                        b.d = x;
                        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.d, 0, nullptr);
                    } else if constexpr (std::is_same_v<T, vb::Currency>) {
                        // Currency travels as its decimal text against DECIMAL(19,4), which keeps
                        // all four fractional digits exact instead of passing through a double.
                        b.bytes = x.toString().toLatin1();
                        b.indicator = b.bytes.size();
                        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 19, 4, b.bytes.data(),
                                              b.bytes.size(), &b.indicator);
                    } else if constexpr (std::is_same_v<T, vb::DateValue>) {
                        // Precision 23 with 3 fractional digits matches the millisecond resolution
                        // that timestampOf produces.
                        b.ts = timestampOf(x.serial);
                        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                                              &b.ts, 0, nullptr);
                    } else if constexpr (std::is_same_v<T, QString>) {
                        b.text = x;
                        // The indicator is the byte length, so the text needs no terminator; a
                        // 3-character string gives 6.
                        b.indicator = static_cast<SQLLEN>(b.text.size() * sizeof(SQLWCHAR));
                        // The column size is at least 1 so an empty string still binds. Above 4000
                        // characters the long wide type is used.
                        const SQLULEN size = std::max<SQLULEN>(1, static_cast<SQLULEN>(b.text.size()));
                        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_WCHAR,
                                              size > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR, size, 0,
                                              const_cast<char16_t*>(reinterpret_cast<const char16_t*>(b.text.utf16())),
                                              b.indicator, &b.indicator);
                    } else {
                        // Any other Variant content cannot be stored and raises MultipleStep.
                        vb::raiseError(errors::MultipleStep, QStringLiteral("An object cannot be stored in a database field."),
                                       kSource);
                    }
                },
                v.raw());
            if (!SQL_SUCCEEDED(rc))
                raiseFrom(SQL_HANDLE_STMT, h, QStringLiteral("A parameter could not be bound."));
        }
    }

    // Reads one column as a Variant of the given ADO type. Integer types come through a 64-bit
    // read and are narrowed: an adSmallInt value within 16 bits stays int16, anything within 32
    // bits becomes int32 (so 40000 in a small-int column is int32), and larger values become
    // double. When a typed SQLGetData fails, the switch breaks and the column is read again as
    // text.
    vb::Variant readValue(SQLHSTMT h, SQLUSMALLINT col, int adoType)
    {
        SQLLEN ind = 0;
        switch (adoType) {
        case adSmallInt:
        case adInteger:
        case adBigInt:
        case adUnsignedTinyInt:
        case adBoolean: {
            SQLBIGINT v = 0;
            if (!SQL_SUCCEEDED(SQLGetData(h, col, SQL_C_SBIGINT, &v, 0, &ind)))
                break;
            if (ind == SQL_NULL_DATA)
                return vb::Variant::null();
            if (adoType == adBoolean)
                return vb::Variant(v != 0);
            if (adoType == adSmallInt && v >= -32768 && v <= 32767)
                return vb::Variant(static_cast<int16_t>(v));
            if (v >= INT32_MIN && v <= INT32_MAX)
                return vb::Variant(static_cast<int32_t>(v));
            return vb::Variant(static_cast<double>(v));
        }
        case adCurrency: {
            bool isNull = false;
            const QString t = textData(h, col, &isNull);
            if (isNull)
                return vb::Variant::null();
            bool ok = false;
            const double d = t.trimmed().toDouble(&ok);
            return ok ? vb::Variant(vb::Currency::fromDouble(d)) : vb::Variant(t);
        }
        case adDouble:
        case adSingle: {
            double v = 0;
            if (!SQL_SUCCEEDED(SQLGetData(h, col, SQL_C_DOUBLE, &v, 0, &ind)))
                break;
            if (ind == SQL_NULL_DATA)
                return vb::Variant::null();
            return vb::Variant(v);
        }
        case adDate: {
            SQL_TIMESTAMP_STRUCT ts{};
            if (!SQL_SUCCEEDED(SQLGetData(h, col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof(ts), &ind)))
                break;
            if (ind == SQL_NULL_DATA)
                return vb::Variant::null();
            return vb::Variant::date(timestampSerial(ts));
        }
        default:
            break;
        }
        // Text types, unmapped types and failed typed reads all end here; a failure on this read
        // raises through textData.
        bool isNull = false;
        const QString t = textData(h, col, &isNull);
        if (isNull)
            return vb::Variant::null();
        return vb::Variant(t);
    }

    // Runs one statement. describe adds base table, base column and key details to each column;
    // insertRow passes false because it needs only values. The parameter buffers in bound and the
    // statement both live to the end of this call.
    RowSet run(const QString& sql, const std::vector<vb::Variant>& params, bool describe)
    {
        checkOpen();
        Statement st(m_dbc);
        std::vector<Bound> bound;
        bind(st.h, bound, params);
        const SQLRETURN rc = SQLExecDirectW(st.h, const_cast<SQLWCHAR*>(w(sql)), SQL_NTS);
        RowSet rs;
        // SQLExecDirect returns SQL_NO_DATA when a searched update or delete touches no rows,
        // which is reported as rowsAffected 0.
        if (rc == SQL_NO_DATA) {
            rs.rowsAffected = 0;
            return rs;
        }
        if (!SQL_SUCCEEDED(rc))
            raiseFrom(SQL_HANDLE_STMT, st.h, QStringLiteral("The statement failed."));
        SQLSMALLINT ncol = 0;
        SQLNumResultCols(st.h, &ncol);
        // A statement without a result set reports the row count of its change instead.
        if (ncol == 0) {
            SQLLEN count = 0;
            SQLRowCount(st.h, &count);
            rs.rowsAffected = count;
            return rs;
        }
        rs.hasRows = true;
        rs.columns.resize(static_cast<size_t>(ncol));
        std::vector<int> types(static_cast<size_t>(ncol));
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(ncol); ++i) {
            ColumnInfo& c = rs.columns[i - 1];
            SQLWCHAR name[512];
            SQLSMALLINT nameLen = 0, sqlType = 0, scale = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeColW(st.h, i, name, 512, &nameLen, &sqlType, &size, &scale, &nullable);
            c.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(name), std::min<int>(nameLen, 511));
            const QString typeName = colText(st.h, i, SQL_DESC_TYPE_NAME);
            c.type = adoTypeOf(sqlType, size, scale, typeName);
            // Only variable text keeps the driver's size; long text reports 536870910 and every
            // other type 8.
            c.definedSize = c.type == adVarWChar ? static_cast<int32_t>(size) : (c.type == adLongVarWChar ? 536870910 : 8);
            if (describe) {
                c.baseTable = colText(st.h, i, SQL_DESC_BASE_TABLE_NAME);
                if (c.baseTable.isEmpty())
                    c.baseTable = colText(st.h, i, SQL_DESC_TABLE_NAME);
                c.baseColumn = colText(st.h, i, SQL_DESC_BASE_COLUMN_NAME);
                SQLLEN autoUnique = 0;
                // The driver's own auto-unique flag. describeKeys can still mark a single integer
                // key as a counter.
                SQLColAttributeW(st.h, i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoUnique);
                c.autoIncrement = autoUnique == SQL_TRUE;
            }
            types[i - 1] = c.type;
        }
        // Columns are read with SQLGetData in ascending order within each row, the order ODBC
        // drivers generally require.
        for (;;) {
            const SQLRETURN f = SQLFetch(st.h);
            if (f == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(f))
                raiseFrom(SQL_HANDLE_STMT, st.h, QStringLiteral("Cannot read the rows."));
            std::vector<vb::Variant> row;
            row.reserve(static_cast<size_t>(ncol));
            for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(ncol); ++i)
                row.push_back(readValue(st.h, i, types[i - 1]));
            rs.rows.push_back(std::move(row));
        }
        // Runs after the rows, once the column list is complete; keyColumns opens its own
        // statement.
        if (describe)
            describeKeys(sql, rs);
        return rs;
    }

    // A text attribute of result column i, or empty when the driver does not report it. The length
    // comes in bytes and is capped at the 511 characters the buffer holds before its terminator.
    static QString colText(SQLHSTMT h, SQLUSMALLINT i, SQLUSMALLINT field)
    {
        SQLWCHAR buf[512];
        SQLSMALLINT len = 0;
        if (!SQL_SUCCEEDED(SQLColAttributeW(h, i, field, buf, sizeof(buf), &len, nullptr)))
            return {};
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(buf), std::min<int>(len / 2, 511));
    }

    // Base table and key of each column; drivers that do not tell the base
    // table get the one table a simple SELECT names.
    void describeKeys(const QString& sql, RowSet& rs)
    {
        // Matches a SELECT over one table name, bracketed or not, followed by nothing or by a
        // WHERE or ORDER clause: SELECT a FROM [Orders] WHERE a > 1 yields Orders. Text containing
        // " join " is set aside even when it matches.
        static const QRegularExpression single(
            QStringLiteral(R"(^\s*select\s.*?\sfrom\s+\[?([A-Za-z_][A-Za-z0-9_]*)\]?(\s+where\s.*|\s+order\s.*|\s*)$)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        QString table;
        const auto m = single.match(sql);
        if (m.hasMatch() && !sql.contains(QLatin1String(" join "), Qt::CaseInsensitive))
            table = m.captured(1);
        for (ColumnInfo& c : rs.columns) {
            if (c.baseTable.isEmpty() && !table.isEmpty())
                c.baseTable = table;
            // A column with no reported base column is taken to be the table column of the same
            // name.
            if (c.baseColumn.isEmpty() && !c.baseTable.isEmpty())
                c.baseColumn = c.name;
            if (c.baseTable.isEmpty())
                continue;
            const QStringList keys = keyColumns(c.baseTable);
            c.key = keys.contains(c.baseColumn, Qt::CaseInsensitive);
            // A key of exactly one integer column is treated as an auto-increment counter even
            // when the driver does not say so.
            if (c.key && keys.size() == 1 && (c.type == adInteger || c.type == adBigInt))
                c.autoIncrement = true;
        }
    }

    SQLHENV m_env = SQL_NULL_HANDLE;
    SQLHDBC m_dbc = SQL_NULL_HANDLE;
    // True only between a successful connect and close; close disconnects only while it is set.
    bool m_open = false;
    QString m_dbms;
    bool m_sqlServer = false;
    bool m_sqlite = false;
    // Cache for keyColumns, keyed by case-folded table name and kept until the session is
    // destroyed.
    QHash<QString, QStringList> m_keys;
};

}  // namespace

// The constructor does the connecting, so a failure raises from here and no session is returned.
std::unique_ptr<Session> connect(const QString& odbcConnectionString, int loginTimeoutSeconds)
{
    return std::make_unique<OdbcSession>(odbcConnectionString, loginTimeoutSeconds);
}

// Builds the SQL Server insert whose OUTPUT clause returns the new counter. Table T, columns a and
// b and counter ID give INSERT INTO [T] ([a],[b]) OUTPUT INSERTED.[ID] VALUES (?,?). The OUTPUT
// clause always sits before VALUES or DEFAULT VALUES. Names are bracketed as they stand, without
// the checks quoteName makes.
QString sqlServerInsertText(const QString& table, const QStringList& columns, const QString& counterColumn)
{
    auto qn = [](const QString& n) { return u'[' + n + u']'; };
    QStringList names, marks;
    for (const QString& c : columns) {
        names << qn(c);
        marks << QStringLiteral("?");
    }
    const QString output = QStringLiteral(" OUTPUT INSERTED.") + qn(counterColumn);
    if (columns.isEmpty())
        return QStringLiteral("INSERT INTO ") + qn(table) + output + QStringLiteral(" DEFAULT VALUES");
    return QStringLiteral("INSERT INTO ") + qn(table) + QStringLiteral(" (") + names.join(u',') + u')' + output +
           QStringLiteral(" VALUES (") + marks.join(u',') + u')';
}

}  // namespace ado::odbc
