// The OLAP provider: reads the cube's definition and insert from the
// connection string, runs the select through unixODBC and writes the cube
// file.
#include "platform/ado/OlapProvider.h"

#include "platform/ado/AdoConstants.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/JetDialect.h"
#include "platform/ado/OdbcCalls.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Error.h"
#include "platform/vb/Paths.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

namespace ado::olap {

namespace {

// Source name on every error raised while building a cube.
const QString kSource = QStringLiteral("OLAP provider");

// Only an empty source may raise SyntaxError (0x80040E14, what the caller
// takes for "no data"); a statement the provider cannot read is a failure
// of its own.
[[noreturn]] void badStatement(const QString& what) { vb::raiseError(errors::E_FAIL_, what, kSource); }

// ---- Tokens of CREATE CUBE --------------------------------------------------------------------

struct Token {
    // End is also what next() returns once the text is used up, so reading past the end gives End
    // tokens rather than failing.
    enum Kind { Word, Name, Comma, Open, Close, End } kind = End;
    QString text;
};

// Splits a CREATE CUBE statement into tokens on demand. Bracketed names keep their text exactly,
// without the brackets. Runs of letters, digits and underscores become upper-cased words, and
// commas and parentheses stand alone. Any other character raises. For example, CREATE CUBE [Sales]
// ( gives Word CREATE, Word CUBE, Name Sales, Open.
class Tokens {
public:
    explicit Tokens(const QString& text) : m_text(text) {}

    Token next()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
        if (m_pos >= m_text.size())
            return {Token::End, {}};
        const QChar c = m_text[m_pos];
        if (c == u'[') {
            // The first ']' closes the name, so a name cannot contain one.
            const qsizetype close = m_text.indexOf(u']', m_pos + 1);
            if (close < 0)
                badStatement(QStringLiteral("The cube's statement has a name without its closing bracket."));
            Token t{Token::Name, m_text.mid(m_pos + 1, close - m_pos - 1)};
            m_pos = close + 1;
            return t;
        }
        if (c == u',' || c == u'(' || c == u')') {
            ++m_pos;
            return {c == u',' ? Token::Comma : (c == u'(' ? Token::Open : Token::Close), QString(c)};
        }
        qsizetype end = m_pos;
        while (end < m_text.size() && (m_text[end].isLetterOrNumber() || m_text[end] == u'_'))
            ++end;
        // Reached for any character that is not a space, bracket, comma, parenthesis, letter,
        // digit or underscore; the message shows up to 20 characters from that point.
        if (end == m_pos)
            badStatement(QStringLiteral("The cube's statement cannot be read at \"%1\".").arg(m_text.mid(m_pos, 20)));
        Token t{Token::Word, m_text.mid(m_pos, end - m_pos).toUpper()};
        m_pos = end;
        return t;
    }

private:
    QString m_text;
    qsizetype m_pos = 0;
};

// Reads the next token and raises unless it is of the wanted kind; what completes the message.
Token expect(Tokens& tokens, Token::Kind kind, const char* what)
{
    Token t = tokens.next();
    if (t.kind != kind)
        badStatement(QStringLiteral("The cube's statement lacks %1.").arg(QLatin1String(what)));
    return t;
}

// Maps an upper-cased level type word to its LevelType. Any word outside the six listed gives
// nullopt, which parseCreateCube raises.
std::optional<cube::LevelType> levelType(const QString& word)
{
    using enum cube::LevelType;
    static const std::pair<const char*, cube::LevelType> types[] = {
        {"ALL", All}, {"YEAR", Year}, {"QUARTER", Quarter}, {"MONTH", Month}, {"WEEK", Week}, {"DAY", Day}};
    for (const auto& [name, type] : types)
        if (word == QLatin1String(name))
            return type;
    return std::nullopt;
}

// ---- Scanning helpers -------------------------------------------------------------------------

// The position after the ")" that closes the "(" at open; brackets and
// quoted texts are stepped over. -1 when it is not closed.
qsizetype closingParenthesis(const QString& text, qsizetype open)
{
    // depth counts from the '(' at open, so the first ')' that brings it back to zero ends the
    // search: for "(a(b)) x" with open 0 the result is 6.
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'[') {
            const qsizetype close = text.indexOf(u']', i + 1);
            if (close < 0)
                return -1;
            i = close;
        } else if (c == u'\'') {
            // A quoted text ends at a quote not followed by another; a doubled quote '' is stepped
            // over as one character of the text. An unclosed quote runs to the end, which leaves
            // -1.
            qsizetype j = i + 1;
            while (j < text.size() && !(text[j] == u'\'' && (j + 1 >= text.size() || text[j + 1] != u'\'')))
                j += text[j] == u'\'' ? 2 : 1;
            i = j;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (--depth == 0)
                return i + 1;
        }
    }
    return -1;
}

// The names of "[a].[b]" or "[a]"; empty when the column is not of that form.
QStringList columnNames(const QString& column)
{
    // Each part must begin with '[' and parts are joined by '.'. "[Store].[City]" gives Store and
    // City, "Store" gives nothing, and three parts such as "[a].[b].[c]" give nothing either.
    QStringList names;
    qsizetype i = 0;
    const QString c = column.trimmed();
    while (i < c.size()) {
        if (c[i] != u'[')
            return {};
        const qsizetype close = c.indexOf(u']', i + 1);
        if (close < 0)
            return {};
        names << c.mid(i + 1, close - i - 1);
        i = close + 1;
        if (i < c.size()) {
            if (c[i] != u'.')
                return {};
            ++i;
        }
    }
    return names.size() <= 2 ? names : QStringList{};
}

// ---- The source -------------------------------------------------------------------------------

const SQLWCHAR* w(const QString& s) { return reinterpret_cast<const SQLWCHAR*>(s.utf16()); }

// The handle's diagnostic text on one line, with records joined by spaces, for appending to a
// message.
QString diagnostic(SQLSMALLINT type, SQLHANDLE handle) { return odbc::diagnose(type, handle, u' ').message; }

// One connection to the source, freed at the end of its scope.
class Source {
public:
    // Connects with a 15-second login timeout and no driver prompt. On failure the diagnostics are
    // read first, since release frees the handle that holds them. IM002, the driver manager's
    // state for a data source name it cannot find, gets its own message.
    explicit Source(const QString& odbcString)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
        SQLSMALLINT outLen = 0;
        const SQLRETURN rc = SQLDriverConnectW(m_dbc, nullptr, const_cast<SQLWCHAR*>(w(odbcString)), SQL_NTS, nullptr,
                                               0, &outLen, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            const odbc::Diagnostic d = odbc::diagnose(SQL_HANDLE_DBC, m_dbc, u' ');
            const QString& message = d.message;
            // No destructor runs for a source that failed to open: its handles go here.
            release();
            if (d.state == u"IM002")
                vb::raiseError(errors::E_FAIL_, QStringLiteral("The ODBC data source of the cube is not defined."), kSource);
            vb::raiseError(errors::E_FAIL_, QStringLiteral("The ODBC data source of the cube cannot be opened. ") + message,
                           kSource);
        }
        // Set only after the connect succeeds, so release disconnects only a live connection.
        m_connected = true;
    }
    ~Source() { release(); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // Runs the select; the number of its columns.
    int run(const QString& sql)
    {
        // The statement handle stays in m_stmt for fetch and is freed by release. A failed query
        // raises with its diagnostics. openCube checks the column count returned here against the
        // insert's columns.
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt);
        if (!SQL_SUCCEEDED(SQLExecDirectW(m_stmt, const_cast<SQLWCHAR*>(w(sql)), SQL_NTS)))
            vb::raiseError(errors::E_FAIL_,
                           QStringLiteral("The cube's source query failed: ") + diagnostic(SQL_HANDLE_STMT, m_stmt),
                           kSource);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(m_stmt, &columns);
        return columns;
    }

    // The next row as texts (nullopt for Null); false after the last.
    bool fetch(std::vector<std::optional<QString>>& row)
    {
        const SQLRETURN rc = SQLFetch(m_stmt);
        if (rc == SQL_NO_DATA)
            return false;
        if (!SQL_SUCCEEDED(rc))
            vb::raiseError(errors::E_FAIL_,
                           QStringLiteral("The cube's source rows cannot be read: ") + diagnostic(SQL_HANDLE_STMT, m_stmt),
                           kSource);
        // The size of row decides how many columns are read, from column 1 upward in ascending
        // order.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = text(static_cast<SQLUSMALLINT>(i + 1));
        return true;
    }

private:
    // Frees in reverse order of creation: statement, then disconnect, connection, environment.
    // Each handle is nulled, so a second call does nothing.
    void release()
    {
        if (m_stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        if (m_connected)
            SQLDisconnect(m_dbc);
        if (m_dbc)
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        if (m_env)
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_stmt = SQL_NULL_HSTMT;
        m_dbc = SQL_NULL_HANDLE;
        m_env = SQL_NULL_HANDLE;
        m_connected = false;
    }

    // Reads one column's full text through fetchText: nullopt for NULL, raising on failure.
    std::optional<QString> text(SQLUSMALLINT col)
    {
        std::optional<QString> out;
        if (!odbc::fetchText(m_stmt, col, out))
            vb::raiseError(errors::E_FAIL_,
                           QStringLiteral("The cube's source rows cannot be read: ") + diagnostic(SQL_HANDLE_STMT, m_stmt),
                           kSource);
        return out;
    }

    SQLHENV m_env = SQL_NULL_HANDLE;
    SQLHDBC m_dbc = SQL_NULL_HANDLE;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    bool m_connected = false;
};

// What the source connection needs: the ODBC string to connect with and the select in its driver's
// dialect.
struct SourceCommand {
    QString odbcString;
    QString select;
};

// The ODBC string and the select in the form its driver runs.
SourceCommand sourceCommand(const QString& sourceDsn, const QString& select)
{
    // A string without a DSN key goes to the driver manager unchanged, and so does the select.
    // With a DSN key only DSN and DBQ are carried over, and every other property in the string is
    // dropped.
    const ConnectionProperties props = parseConnectionString(sourceDsn);
    if (!props.contains(QStringLiteral("DSN")))
        return {sourceDsn, select};
    const QString dsn = props.value(QStringLiteral("DSN")).trimmed();
    if (dsn.isEmpty())
        vb::raiseError(errors::E_FAIL_, QStringLiteral("No ODBC data source is named for the cube's database."), kSource);
    QString odbc = QStringLiteral("DSN=") + odbcValue(dsn);
    const QString dbq = props.value(QStringLiteral("DBQ"));
    if (!dbq.isEmpty()) {
        // DBQ is resolved to an existing native path; a missing file or a directory raises before
        // any connection is tried.
        const QString file = vb::resolveExisting(vb::toNativePath(dbq));
        if (file.isEmpty() || !QFileInfo(file).isFile())
            vb::raiseError(errors::E_FAIL_, QStringLiteral("The cube's database file does not exist."), kSource);
        // The SQLite driver reads its file from Database (and never makes one).
        odbc += QStringLiteral(";DBQ=") + odbcValue(file) + QStringLiteral(";Database=") + odbcValue(file) +
                QStringLiteral(";NoCreat=1");
        // With a file the select is rewritten from the Access dialect for SQLite.
        return {odbc, accessSelectForSqlite(select)};
    }
    return {odbc, select};
}

std::optional<double> number(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// An automation date from a number or an ISO date text.
std::optional<double> dateSerial(const QString& text)
{
    // A number is taken as a serial already, so the text "2.5" comes back as the serial 2.5.
    if (auto n = number(text))
        return n;
    QString t = text.trimmed();
    // A space between date and time becomes the ISO 'T'. Then ISO with milliseconds, plain ISO
    // date-time and a bare ISO date are tried in that order.
    t.replace(u' ', u'T');
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        return vb::toSerial(d);
    }
    return vb::toSerial(dt);
}

// The provider's connection: the work is done when it opens.
class CubeSession : public Session {
public:
    // The cube is written while openCube runs, so the returned session only refuses commands.
    RowSet execute(const QString&, const std::vector<vb::Variant>&) override { unsupported(); }
    vb::Variant insertRow(const QString&, const QStringList&, const std::vector<vb::Variant>&, const QString&) override
    {
        unsupported();
    }
    // No keys, and names compare exactly as given.
    QStringList keyColumns(const QString&) override { return {}; }
    QString quoteName(const QString& name) const override { return u'[' + name + u']'; }
    bool textEquals(const QString& a, const QString& b) const override { return a == b; }
    // Nothing is held open, so there is nothing to release.
    void close() override {}

private:
    [[noreturn]] static void unsupported()
    {
        vb::raiseError(errors::E_FAIL_, QStringLiteral("The OLAP connection runs no commands."), kSource);
    }
};

}  // namespace

// ---- Reading the string -----------------------------------------------------------------------

CubeRequest parseRequest(const QString& text)
{
    // Reads Key=Value pairs separated by semicolons. Keys are trimmed and compared without regard
    // to case. A value is either unquoted, or quoted with "" standing for one quote, or for
    // CreateCube runs up to the ')' that closes its clause list, so commas and semicolons inside
    // it stay part of the value. Other keys are skipped, a later key overwrites an earlier one,
    // and text with no further '=' ends the reading.
    CubeRequest r;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && (text[i].isSpace() || text[i] == u';'))
            ++i;
        if (i >= n)
            break;
        const qsizetype eq = text.indexOf(u'=', i);
        if (eq < 0)
            break;
        const QString key = text.mid(i, eq - i).trimmed();
        qsizetype j = eq + 1;
        // Only plain spaces are skipped after '='.
        while (j < n && text[j] == u' ')
            ++j;
        QString value;
        if (key.compare(QLatin1String("CreateCube"), Qt::CaseInsensitive) == 0) {
            // Up to the ")" that closes its clause list.
            const qsizetype open = text.indexOf(u'(', j);
            const qsizetype end = open < 0 ? -1 : closingParenthesis(text, open);
            if (end < 0)
                badStatement(QStringLiteral("The cube's CreateCube statement is not closed."));
            // The value starts at CREATE and ends with the closing ')', and reading resumes right
            // after it.
            value = text.mid(j, end - j);
            i = end;
        } else if (j < n && text[j] == u'"') {
            qsizetype k = j + 1;
            bool closed = false;
            while (k < n) {
                if (text[k] == u'"') {
                    if (k + 1 < n && text[k + 1] == u'"') {
                        value += u'"';
                        k += 2;
                        continue;
                    }
                    closed = true;
                    ++k;
                    break;
                }
                value += text[k++];
            }
            // A quoted value must close before the text ends.
            if (!closed)
                badStatement(QStringLiteral("The cube's value %1 lacks its closing quote.").arg(key));
            i = k;
        } else {
            const qsizetype semi = text.indexOf(u';', j);
            const qsizetype end = semi < 0 ? n : semi;
            // An unquoted value is trimmed; the ';' itself is skipped by the next round.
            value = text.mid(j, end - j).trimmed();
            i = end;
        }
        if (key.compare(QLatin1String("Initial Catalog"), Qt::CaseInsensitive) == 0)
            r.catalog = value.startsWith(u'[') && value.endsWith(u']') ? value.mid(1, value.size() - 2) : value;
        else if (key.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            r.dataSource = value;
        else if (key.compare(QLatin1String("CreateCube"), Qt::CaseInsensitive) == 0)
            r.createCube = value;
        else if (key.compare(QLatin1String("InsertInto"), Qt::CaseInsensitive) == 0)
            r.insertInto = value;
        else if (key.compare(QLatin1String("Source_DSN"), Qt::CaseInsensitive) == 0)
            r.sourceDsn = value;
    }
    return r;
}

// Parses CREATE CUBE [name] ( clause, ... ). Each clause is DIMENSION [n] optionally followed by
// TYPE TIME, LEVEL [n] optionally followed by TYPE and a level type word, or MEASURE [n] FUNCTION
// COUNT or SUM. Levels attach to the most recent dimension, so a LEVEL before any DIMENSION
// raises. Tokens after the closing ')' are not read.
cube::Definition parseCreateCube(const QString& statement)
{
    cube::Definition def;
    Tokens tokens(statement);
    // || stops at the first failing word, so the second token is read only after CREATE.
    if (tokens.next().text != u"CREATE" || tokens.next().text != u"CUBE")
        badStatement(QStringLiteral("The cube's statement does not start with CREATE CUBE."));
    def.name = expect(tokens, Token::Name, "the cube's name").text;
    expect(tokens, Token::Open, "its clause list");
    Token t = tokens.next();
    for (;;) {
        // An empty list "()" ends here at once and is then refused below as a cube with neither
        // dimensions nor measures.
        if (t.kind == Token::Close)
            break;
        if (t.kind != Token::Word)
            badStatement(QStringLiteral("The cube's statement lacks a clause."));
        const QString name = expect(tokens, Token::Name, "a name").text;
        // after is the token following the name. Each branch leaves in it the token after its
        // whole clause, which must be a comma or the closing ')'.
        Token after = tokens.next();
        if (t.text == u"DIMENSION") {
            cube::Dimension d{name, false, {}};
            if (after.kind == Token::Word && after.text == u"TYPE") {
                if (tokens.next().text != u"TIME")
                    badStatement(QStringLiteral("The dimension [%1] has an unknown type.").arg(name));
                d.time = true;
                after = tokens.next();
            }
            def.dimensions.push_back(std::move(d));
        } else if (t.text == u"LEVEL") {
            if (def.dimensions.empty())
                badStatement(QStringLiteral("The level [%1] stands before any dimension.").arg(name));
            // The level's column starts at -1; openCube skips levels whose column is below 0.
            cube::Level l{name, cube::LevelType::Regular, -1};
            if (after.kind == Token::Word && after.text == u"TYPE") {
                const std::optional<cube::LevelType> type = levelType(tokens.next().text);
                if (!type)
                    badStatement(QStringLiteral("The level [%1] has an unknown type.").arg(name));
                l.type = *type;
                after = tokens.next();
            }
            def.dimensions.back().levels.push_back(std::move(l));
        } else if (t.text == u"MEASURE") {
            if (after.text != u"FUNCTION")
                badStatement(QStringLiteral("The measure [%1] lacks its function.").arg(name));
            const QString function = tokens.next().text;
            if (function != u"COUNT" && function != u"SUM")
                badStatement(QStringLiteral("The measure [%1] has an unknown function.").arg(name));
            def.measures.push_back({name, function});
            after = tokens.next();
        } else {
            badStatement(QStringLiteral("The cube's statement has an unknown clause %1.").arg(t.text));
        }
        if (after.kind == Token::Close)
            break;
        if (after.kind != Token::Comma)
            badStatement(QStringLiteral("The cube's clauses are not separated by commas near [%1].").arg(name));
        t = tokens.next();
    }
    if (def.dimensions.empty() && def.measures.empty())
        badStatement(QStringLiteral("The cube has neither dimensions nor measures."));
    // Runs once the whole definition is known; openCube indexes fact members by each level's
    // column afterwards.
    def.numberColumns();
    return def;
}

// Splits the InsertInto text into its bracketed column list and the SELECT after it, then matches
// each column to a target in the definition. A two-part column [Dim].[Level] matches a non-All
// level of that dimension. A one-part column is tried as a time dimension, then as a measure, then
// as a non-All level of any other dimension, and the first match wins. A column that matches
// nothing raises MissingParameter. For example, ([Time], [Store].[City], [Amount]) gives a time
// dimension, a level and a measure.
InsertPlan parseInsert(const QString& insert, const cube::Definition& def)
{
    const QString text = insert.trimmed();
    if (!text.startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive))
        badStatement(QStringLiteral("The cube's insert does not start with INSERT INTO."));
    // The first '(' opens the column list, and its closing ')' marks both the end of the list and
    // where the SELECT search starts.
    const qsizetype open = text.indexOf(u'(');
    const qsizetype end = open < 0 ? -1 : closingParenthesis(text, open);
    if (end < 0)
        badStatement(QStringLiteral("The cube's insert has no closed column list."));
    // The select follows, after any OPTIONS (which change nothing here).
    static const QRegularExpression select(QStringLiteral("\\bSELECT\\b"), QRegularExpression::CaseInsensitiveOption);
    // \b on both sides makes SELECT match only as a whole word, searched from after the column
    // list.
    const QRegularExpressionMatch m = select.match(text, end);
    if (!m.hasMatch())
        badStatement(QStringLiteral("The cube's insert has no SELECT."));
    InsertPlan plan;
    // The select runs from SELECT to the end of the text.
    plan.select = text.mid(m.capturedStart());

    // Columns, split at commas outside brackets.
    QStringList columns;
    QString current;
    bool inName = false;
    // end points past the ')', so the loop stops before the ')' itself. A comma inside brackets
    // belongs to the name, and an empty list "()" yields one empty column, which columnNames
    // rejects.
    for (qsizetype i = open + 1; i < end - 1; ++i) {
        const QChar c = text[i];
        if (c == u'[')
            inName = true;
        else if (c == u']')
            inName = false;
        if (c == u',' && !inName) {
            columns << current;
            current.clear();
        } else {
            current += c;
        }
    }
    columns << current;

    for (const QString& column : columns) {
        const QStringList names = columnNames(column);
        if (names.isEmpty())
            vb::raiseError(errors::MissingParameter,
                           QStringLiteral("The cube's insert column \"%1\" cannot be read.").arg(column.trimmed()),
                           kSource);
        std::optional<Target> target;
        if (names.size() == 2) {
            for (size_t d = 0; d < def.dimensions.size() && !target; ++d) {
                if (def.dimensions[d].name != names[0])
                    continue;
                for (size_t l = 0; l < def.dimensions[d].levels.size(); ++l) {
                    const cube::Level& level = def.dimensions[d].levels[l];
                    // Levels of type All never receive an insert column.
                    if (level.name == names[1] && level.type != cube::LevelType::All) {
                        target = Target{Target::Level, static_cast<int>(d), static_cast<int>(l), -1};
                        break;
                    }
                }
            }
        } else {
            const QString& name = names[0];
            // The time dimension is tried first, so a one-part column never picks a measure or
            // level that shares its name.
            for (size_t d = 0; d < def.dimensions.size() && !target; ++d)
                if (def.dimensions[d].time && def.dimensions[d].name == name)
                    target = Target{Target::TimeDimension, static_cast<int>(d), -1, -1};
            for (size_t i = 0; i < def.measures.size() && !target; ++i)
                if (def.measures[i].name == name)
                    target = Target{Target::Measure, -1, -1, static_cast<int>(i)};
            for (size_t d = 0; d < def.dimensions.size() && !target; ++d) {
                if (def.dimensions[d].time)
                    continue;
                for (size_t l = 0; l < def.dimensions[d].levels.size(); ++l) {
                    const cube::Level& level = def.dimensions[d].levels[l];
                    if (level.name == name && level.type != cube::LevelType::All) {
                        target = Target{Target::Level, static_cast<int>(d), static_cast<int>(l), -1};
                        break;
                    }
                }
            }
        }
        if (!target)
            vb::raiseError(errors::MissingParameter,
                           QStringLiteral("The cube defines no %1 for the insert column.").arg(column.trimmed()), kSource);
        plan.targets.push_back(*target);
    }
    return plan;
}

// Rewrites an Access-dialect select for SQLite: first through jet::rewrite, then every unqualified
// Int( ... ) call becomes a floor built from CAST. Quoted literals and bracketed names are copied
// as they are, so an Int inside them stays. Int(x) becomes (CAST((x) AS INTEGER) - ((x) < CAST((x)
// AS INTEGER))). For x = -2.5 the cast gives -2, the comparison gives 1, and the result is -3,
// while 2.5 gives 2 - 0 = 2.
QString accessSelectForSqlite(const QString& select)
{
    const QString sql = jet::rewrite(select);
    // Int(x): the whole number at or below x (SQLite's CAST cuts toward zero).
    QString out;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'') {
            qsizetype j = i + 1;
            // Same quote rule as closingParenthesis; the literal is copied with its closing quote,
            // or to the end of the text when unclosed.
            while (j < n && !(sql[j] == u'\'' && (j + 1 >= n || sql[j + 1] != u'\'')))
                j += sql[j] == u'\'' ? 2 : 1;
            out += QStringView(sql).mid(i, std::min(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        if (c == u'[') {
            const qsizetype close = sql.indexOf(u']', i);
            // A bracket without its close copies the rest of the text.
            const qsizetype stop = close < 0 ? n : close + 1;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c.isLetter() || c == u'_') {
            qsizetype j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            const QStringView word = QStringView(sql).mid(i, j - i);
            qsizetype k = j;
            while (k < n && sql[k].isSpace())
                ++k;
            // A word right after '.' is a qualified name, such as a column called Int, and is left
            // alone.
            const bool qualified = (i > 0 && sql[i - 1] == u'.');
            if (!qualified && word.compare(u"Int", Qt::CaseInsensitive) == 0 && k < n && sql[k] == u'(') {
                const qsizetype close = closingParenthesis(sql, k);
                // When the parentheses do not close, the word is copied unchanged.
                if (close > 0) {
                    // close points past the ')', so close - k - 2 is the length of the argument.
                    // The argument is rewritten first, so nested Int calls are handled too.
                    const QString inner = u'(' + accessSelectForSqlite(sql.mid(k + 1, close - k - 2)) + u')';
                    const QString cut = QStringLiteral("CAST(") + inner + QStringLiteral(" AS INTEGER)");
                    out += QStringLiteral("(") + cut + QStringLiteral(" - (") + inner + QStringLiteral(" < ") + cut +
                           QStringLiteral("))");
                    i = close;
                    continue;
                }
            }
            out += word;
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// ---- Open -------------------------------------------------------------------------------------

std::unique_ptr<Session> openCube(const OpenRequest& request)
{
    // Opening does all the work: read the connection string, parse the definition and the insert,
    // connect to the source, run the select, then write every row into the cube file and commit.
    // Missing parts, a bad statement and a column count that differs from the insert's all raise
    // before the cube file is created.
    const CubeRequest r = parseRequest(request.connectionString);
    if (r.dataSource.trimmed().isEmpty())
        badStatement(QStringLiteral("The cube's connection names no cube file (Data Source)."));
    if (r.createCube.isEmpty() || r.insertInto.isEmpty())
        badStatement(QStringLiteral("The cube's connection lacks CreateCube or InsertInto."));
    const cube::Definition def = parseCreateCube(r.createCube);
    const InsertPlan plan = parseInsert(r.insertInto, def);
    // The select is rewritten here because only sourceCommand knows whether the source is a SQLite
    // file.
    const SourceCommand command = sourceCommand(r.sourceDsn, plan.select);

    Source source(command.odbcString);
    const int columns = source.run(command.select);
    // Query columns are matched to insert columns by position, so their counts must agree.
    if (columns != static_cast<int>(plan.targets.size()))
        badStatement(QStringLiteral("The cube's query gives %1 columns for %2 insert columns.")
                         .arg(columns)
                         .arg(plan.targets.size()));

    const QString path = vb::resolveForCreate(vb::toNativePath(r.dataSource.trimmed()));
    std::optional<cube::Writer> writer;
    // Writer failures arrive as cube::FileError and are raised as E_FAIL_ with the writer's
    // message.
    try {
        writer.emplace(path, def);
    } catch (const cube::FileError& e) {
        vb::raiseError(errors::E_FAIL_, e.message(), kSource);
    }
    const int levelColumns = def.levelColumnCount();
    std::vector<std::optional<QString>> row(static_cast<size_t>(columns));
    cube::FactRow fact;
    int64_t count = 0;
    try {
        while (source.fetch(row)) {
            // Each row starts from empty members and absent measure values, so a Null source value
            // leaves its member empty or its measure absent.
            fact.members = QStringList(levelColumns, QString());
            fact.values.assign(def.measures.size(), std::nullopt);
            for (size_t i = 0; i < plan.targets.size(); ++i) {
                const Target& t = plan.targets[i];
                const std::optional<QString>& v = row[i];
                switch (t.kind) {
                case Target::Level:
                    // A Null level value becomes the empty member.
                    fact.members[def.dimensions[t.dimension].levels[t.level].column] = v.value_or(QString());
                    break;
                case Target::TimeDimension: {
                    if (!v)
                        break;
                    const std::optional<double> serial = dateSerial(*v);
                    // Text that is not a date, or a date out of range, raises MultipleStep and
                    // ends the whole open.
                    if (!serial || !vb::isValidDateSerial(*serial))
                        vb::raiseError(errors::MultipleStep,
                                       QStringLiteral("A value of [%1] is not a date.").arg(def.dimensions[t.dimension].name),
                                       kSource);
                    const QDate date = vb::fromSerial(*serial).date();
                    // One date fills every level of the time dimension that has a column, each
                    // through cube::timeMember for that level's type.
                    for (const cube::Level& l : def.dimensions[t.dimension].levels)
                        if (l.column >= 0)
                            fact.members[l.column] = cube::timeMember(l.type, date);
                    break;
                }
                case Target::Measure: {
                    if (!v)
                        break;
                    // COUNT counts each non-Null value as 1 whatever its text; SUM needs a number.
                    if (def.measures[t.measure].function == u"COUNT") {
                        fact.values[t.measure] = 1.0;
                        break;
                    }
                    const std::optional<double> value = number(*v);
                    if (!value)
                        vb::raiseError(errors::MultipleStep,
                                       QStringLiteral("A value of [%1] is not a number.").arg(def.measures[t.measure].name),
                                       kSource);
                    fact.values[t.measure] = value;
                    break;
                }
                }
            }
            writer->add(fact);
            ++count;
        }
        // A query without rows raises SyntaxError, so commit is never reached for an empty source.
        if (count == 0)
            vb::raiseError(errors::SyntaxError, QStringLiteral("The cube's source query gave no rows."), kSource);
        writer->commit();
    } catch (const cube::FileError& e) {
        vb::raiseError(errors::E_FAIL_, e.message(), kSource);
    }
    // The Source goes out of scope on return and disconnects; the returned session holds no state.
    return std::make_unique<CubeSession>();
}

}  // namespace ado::olap
