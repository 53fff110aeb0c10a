// The statistics cube file: writing it beside its target and renaming it,
// reading its definition and the measures per member of a level.
#include "platform/ado/CubeFile.h"

#include "platform/ado/SharedFile.h"

#include "platform/vb/DateTime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <sqlite3.h>

namespace ado::cube {

namespace {

// Written as application_id and required by Reader to recognize the file; user_version must equal
// kFormatVersion exactly.
constexpr int kApplicationId = 0x51434231;  // "QCB1"
constexpr int kFormatVersion = 1;

// Optional callback that commit runs after COMMIT and before the file is closed and renamed; set
// through setWriteHook.
std::function<void()>& writeHook()
{
    static std::function<void()> hook;
    return hook;
}

// Maps each level type to the name stored in the levels table and back.
const struct {
    LevelType type;
    const char* name;
} kLevelTypes[] = {
    {LevelType::All, "ALL"},         {LevelType::Regular, "REGULAR"}, {LevelType::Year, "YEAR"},
    {LevelType::Quarter, "QUARTER"}, {LevelType::Month, "MONTH"},     {LevelType::Week, "WEEK"},
    {LevelType::Day, "DAY"},
};

std::optional<LevelType> levelTypeOf(const QString& name)
{
    // Exact, case-sensitive match; an unknown name gives nullopt, which Reader treats as damage.
    for (const auto& t : kLevelTypes)
        if (name == QLatin1String(t.name))
            return t.type;
    return std::nullopt;
}

QString text(sqlite3_stmt* st, int col)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    // A NULL column gives a null QString; the length comes from sqlite3_column_bytes rather than
    // the terminator.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, col)) : QString();
}

void bindText(sqlite3_stmt* st, int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because utf8 is destroyed when this
    // returns.
    sqlite3_bind_text(st, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// A prepared statement freed at the end of its scope.
struct Statement {
    // On a failed prepare st stays null; each caller checks st before stepping. sqlite3_finalize
    // on null does nothing.
    Statement(sqlite3* db, const QString& sql)
    {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            st = nullptr;
    }
    ~Statement() { sqlite3_finalize(st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* st = nullptr;
};

}  // namespace

// Columns are numbered across all dimensions in order, skipping All levels (-1): dimensions [All,
// Year, Month] and [All, Region] give Year 0, Month 1, Region 2.
void Definition::numberColumns()
{
    int next = 0;
    for (Dimension& d : dimensions)
        for (Level& l : d.levels)
            l.column = l.type == LevelType::All ? -1 : next++;
}

// Highest column plus one, so 0 when every level is an All level.
int Definition::levelColumnCount() const
{
    int count = 0;
    for (const Dimension& d : dimensions)
        for (const Level& l : d.levels)
            count = std::max(count, l.column + 1);
    return count;
}

QString levelTypeName(LevelType type)
{
    for (const auto& t : kLevelTypes)
        if (t.type == type)
            return QLatin1String(t.name);
    // Types missing from the table are stored as REGULAR.
    return QStringLiteral("REGULAR");
}

// The serial is turned into a date by vb::fromSerial, and only its date part is used.
QString timeMember(LevelType type, double serial) { return timeMember(type, vb::fromSerial(serial).date()); }

QString timeMember(LevelType type, const QDate& d)
{
    switch (type) {
    case LevelType::Year: return QString::number(d.year());
    // The quarter is (month - 1) / 3 + 1, so month 5 gives "Q2".
    case LevelType::Quarter: return QStringLiteral("%1 Q%2").arg(d.year()).arg((d.month() - 1) / 3 + 1);
    case LevelType::Month: return d.toString(QStringLiteral("yyyy-MM"));
    case LevelType::Week: {
        int weekYear = 0;
        // ISO week numbering: a day early in January can fall in the previous year's last week, so
        // weekYear is printed rather than the date's year; the week is zero-padded to two digits.
        const int week = d.weekNumber(&weekYear);
        return QStringLiteral("%1-W%2").arg(weekYear).arg(week, 2, 10, QLatin1Char('0'));
    }
    case LevelType::Day: return d.toString(QStringLiteral("yyyy-MM-dd"));
    // All and Regular levels have no time member and give "".
    default: return {};
    }
}

void setWriteHook(std::function<void()> hook) { writeHook() = std::move(hook); }

// ---- Writer -----------------------------------------------------------------------------------

Writer::Writer(const QString& targetPath, const Definition& definition) : m_target(targetPath), m_definition(definition)
{
    // A constructor that throws runs no destructor: clean up here.
    try {
        // start can fail after the temporary file exists and the database is open; cleanUp frees
        // both before the exception leaves.
        start();
    } catch (...) {
        cleanUp();
        throw;
    }
}

void Writer::start()
{
    // Columns are numbered on the Writer's own copy of the definition before anything is written;
    // the caller's copy is not changed.
    m_definition.numberColumns();
    const QFileInfo target(m_target);
    if (!target.dir().exists())
        throw FileError(QStringLiteral("The folder of the cube file does not exist."));
    {
        // A unique name beside the target, so the rename stays on one file system.
        QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
        // With autoRemove off the file survives the end of the block, which closes Qt's handle
        // before SQLite opens the same path.
        temp.setAutoRemove(false);
        if (!temp.open())
            throw FileError(QStringLiteral("The cube file cannot be created in its folder."));
        m_temp = temp.fileName();
    }
    // Every support user rebuilds the statistics: the folder's group shares it.
    shareWithFolderGroup(m_temp);
    // Opened without SQLITE_OPEN_CREATE because the empty file already exists; SQLite treats an
    // empty file as a new database.
    if (sqlite3_open_v2(QFile::encodeName(m_temp).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(QStringLiteral("The cube file cannot be created."));
    // No journal and no syncing: the file is private until commit renames it into place, and
    // cleanUp deletes it on failure.
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA synchronous=OFF");
    exec(QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId).toUtf8().constData());
    exec(QStringLiteral("PRAGMA user_version=%1").arg(kFormatVersion).toUtf8().constData());
    // The schema and every fact row share one transaction, ended by COMMIT in commit().
    exec("BEGIN");
    exec("CREATE TABLE cube (name TEXT NOT NULL, built TEXT NOT NULL)");
    exec("CREATE TABLE dimensions (pos INTEGER PRIMARY KEY, name TEXT NOT NULL, is_time INTEGER NOT NULL)");
    exec("CREATE TABLE levels (dimension INTEGER NOT NULL, pos INTEGER NOT NULL, name TEXT NOT NULL, "
         "type TEXT NOT NULL, col INTEGER, PRIMARY KEY (dimension, pos))");
    exec("CREATE TABLE measures (pos INTEGER PRIMARY KEY, name TEXT NOT NULL, function TEXT NOT NULL)");
    // The facts table has l0..l(n-1) as text member columns, then m0..m(k-1) as real measures; 3
    // level columns and 2 measures give l0,l1,l2,m0,m1.
    QStringList columns, marks;
    const int levelColumns = m_definition.levelColumnCount();
    for (int i = 0; i < levelColumns; ++i)
        columns << QStringLiteral("l%1 TEXT NOT NULL").arg(i);
    for (size_t i = 0; i < m_definition.measures.size(); ++i)
        columns << QStringLiteral("m%1 REAL").arg(i);
    if (columns.isEmpty())
        fail(QStringLiteral("The cube has neither levels nor measures."));
    exec((QStringLiteral("CREATE TABLE facts (") + columns.join(u',') + u')').toUtf8().constData());

    {
        Statement st(m_db, QStringLiteral("INSERT INTO cube VALUES (?, ?)"));
        bindText(st.st, 1, m_definition.name);
        bindText(st.st, 2, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        // st.st is checked after binding, before stepping.
        if (!st.st || sqlite3_step(st.st) != SQLITE_DONE)
            fail(QStringLiteral("The cube's name cannot be written."));
    }
    for (size_t d = 0; d < m_definition.dimensions.size(); ++d) {
        const Dimension& dim = m_definition.dimensions[d];
        Statement st(m_db, QStringLiteral("INSERT INTO dimensions VALUES (?, ?, ?)"));
        sqlite3_bind_int(st.st, 1, static_cast<int>(d));
        bindText(st.st, 2, dim.name);
        sqlite3_bind_int(st.st, 3, dim.time ? 1 : 0);
        if (!st.st || sqlite3_step(st.st) != SQLITE_DONE)
            fail(QStringLiteral("The cube's dimensions cannot be written."));
        for (size_t l = 0; l < dim.levels.size(); ++l) {
            Statement lv(m_db, QStringLiteral("INSERT INTO levels VALUES (?, ?, ?, ?, ?)"));
            sqlite3_bind_int(lv.st, 1, static_cast<int>(d));
            sqlite3_bind_int(lv.st, 2, static_cast<int>(l));
            bindText(lv.st, 3, dim.levels[l].name);
            bindText(lv.st, 4, levelTypeName(dim.levels[l].type));
            // All levels leave col unbound, storing NULL, which Reader requires of them.
            if (dim.levels[l].column >= 0)
                sqlite3_bind_int(lv.st, 5, dim.levels[l].column);
            if (!lv.st || sqlite3_step(lv.st) != SQLITE_DONE)
                fail(QStringLiteral("The cube's levels cannot be written."));
        }
    }
    for (size_t m = 0; m < m_definition.measures.size(); ++m) {
        Statement st(m_db, QStringLiteral("INSERT INTO measures VALUES (?, ?, ?)"));
        sqlite3_bind_int(st.st, 1, static_cast<int>(m));
        bindText(st.st, 2, m_definition.measures[m].name);
        bindText(st.st, 3, m_definition.measures[m].function);
        if (!st.st || sqlite3_step(st.st) != SQLITE_DONE)
            fail(QStringLiteral("The cube's measures cannot be written."));
    }
    // One "?" per facts column; the statement is prepared once and kept in m_insert for every
    // add().
    marks.fill(QStringLiteral("?"), levelColumns + static_cast<int>(m_definition.measures.size()));
    const QByteArray insert = (QStringLiteral("INSERT INTO facts VALUES (") + marks.join(u',') + u')').toUtf8();
    if (sqlite3_prepare_v2(m_db, insert.constData(), -1, &m_insert, nullptr) != SQLITE_OK)
        fail(QStringLiteral("The cube's rows cannot be written."));
}

Writer::~Writer() { cleanUp(); }

// Pointers are nulled after freeing so a second call does nothing more. The temporary file is
// deleted unless commit completed, when m_temp already names the renamed target.
void Writer::cleanUp()
{
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    if (!m_done && !m_temp.isEmpty())
        QFile::remove(m_temp);
}

void Writer::exec(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("The cube file cannot be written: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
}

// In start this exception reaches the constructor's catch; later it reaches the caller of add or
// commit.
void Writer::fail(const QString& what) { throw FileError(what); }

void Writer::add(const FactRow& row)
{
    const int levelColumns = m_definition.levelColumnCount();
    int index = 1;
    for (int i = 0; i < levelColumns; ++i)
        bindText(m_insert, index++, i < row.members.size() ? row.members[i] : QString());
    for (size_t m = 0; m < m_definition.measures.size(); ++m, ++index) {
        if (m < row.values.size() && row.values[m])
            sqlite3_bind_double(m_insert, index, *row.values[m]);
        else
            sqlite3_bind_null(m_insert, index);
    }
    const int rc = sqlite3_step(m_insert);
    // The statement is reset before the result is checked, so a failed row leaves it reusable.
    sqlite3_reset(m_insert);
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("The cube's rows cannot be written: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
}

void Writer::commit()
{
    // Order: commit, run the hook, finalize, close, then rename. The database must close cleanly
    // before the rename so the target only ever names a finished file.
    exec("COMMIT");
    if (writeHook())
        writeHook()();
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (sqlite3_close(m_db) != SQLITE_OK)
        fail(QStringLiteral("The cube file cannot be closed."));
    m_db = nullptr;
    // On POSIX systems rename replaces an existing target in one step, so readers see either the
    // old cube or the new one.
    if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0)
        fail(QStringLiteral("The cube file cannot be put in place."));
    // Marks the temporary file as moved, so cleanUp in the destructor leaves the target alone.
    m_done = true;
}

// ---- Reader -----------------------------------------------------------------------------------

Reader::Reader(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw FileError(QStringLiteral("The cube file %1 does not exist.").arg(path));
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even on failure, so it is closed before throwing.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw FileError(QStringLiteral("The cube file %1 cannot be opened.").arg(path));
    }
    // Each helper closes the database and returns the error to throw; the destructor does not run
    // when the constructor throws.
    const auto notACube = [&] {
        sqlite3_close(m_db);
        m_db = nullptr;
        return FileError(QStringLiteral("%1 is not a statistics cube of this helpdesk.").arg(path));
    };
    const auto damaged = [&] {
        sqlite3_close(m_db);
        m_db = nullptr;
        return FileError(QStringLiteral("The cube file %1 is damaged. Build it again.").arg(path));
    };
    const auto pragma = [&](const char* name) -> std::optional<int> {
        Statement st(m_db, QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
        if (!st.st || sqlite3_step(st.st) != SQLITE_ROW)
            return std::nullopt;
        return sqlite3_column_int(st.st, 0);
    };
    const std::optional<int> app = pragma("application_id");
    if (!app || *app != kApplicationId)
        throw notACube();
    // A missing user_version counts as 0 and fails the check like any other mismatch.
    if (pragma("user_version").value_or(0) != kFormatVersion)
        throw FileError(QStringLiteral("%1 was made by another version of the helpdesk. Build it again.").arg(path));

    {
        Statement st(m_db, QStringLiteral("SELECT name, built FROM cube"));
        // Only the first row of the cube table is read.
        if (!st.st || sqlite3_step(st.st) != SQLITE_ROW)
            throw damaged();
        m_definition.name = text(st.st, 0);
        m_built = text(st.st, 1);
    }
    {
        Statement st(m_db, QStringLiteral("SELECT pos, name, is_time FROM dimensions ORDER BY pos"));
        if (!st.st)
            throw damaged();
        int rc;
        while ((rc = sqlite3_step(st.st)) == SQLITE_ROW) {
            // Positions must run 0, 1, 2 without gaps, matching vector indexes.
            if (sqlite3_column_int(st.st, 0) != static_cast<int>(m_definition.dimensions.size()))
                throw damaged();
            m_definition.dimensions.push_back({text(st.st, 1), sqlite3_column_int(st.st, 2) != 0, {}});
        }
        if (rc != SQLITE_DONE)
            throw damaged();
    }
    const int dimensionCount = static_cast<int>(m_definition.dimensions.size());
    {
        Statement st(m_db, QStringLiteral("SELECT dimension, name, type, col FROM levels ORDER BY dimension, pos"));
        if (!st.st)
            throw damaged();
        int rc;
        while ((rc = sqlite3_step(st.st)) == SQLITE_ROW) {
            const int d = sqlite3_column_int(st.st, 0);
            const std::optional<LevelType> type = levelTypeOf(text(st.st, 2));
            // A level must name an existing dimension and a known type.
            if (d < 0 || d >= dimensionCount || !type)
                throw damaged();
            const int column = sqlite3_column_type(st.st, 3) == SQLITE_NULL ? -1 : sqlite3_column_int(st.st, 3);
            // All levels must have a NULL column and every other level a column; any mismatch is
            // damage.
            if ((*type == LevelType::All) != (column < 0))
                throw damaged();
            m_definition.dimensions[d].levels.push_back({text(st.st, 1), *type, column});
        }
        if (rc != SQLITE_DONE)
            throw damaged();
    }
    {
        Statement st(m_db, QStringLiteral("SELECT pos, name, function FROM measures ORDER BY pos"));
        if (!st.st)
            throw damaged();
        int rc;
        while ((rc = sqlite3_step(st.st)) == SQLITE_ROW) {
            const QString function = text(st.st, 2);
            // Positions must be contiguous from 0 and the function must be COUNT or SUM, the only
            // two query() knows.
            if (sqlite3_column_int(st.st, 0) != static_cast<int>(m_definition.measures.size()) ||
                (function != u"COUNT" && function != u"SUM"))
                throw damaged();
            m_definition.measures.push_back({text(st.st, 1), function});
        }
        if (rc != SQLITE_DONE)
            throw damaged();
    }
    // Every column the definition names must be there.
    QStringList columns;
    for (int i = 0; i < m_definition.levelColumnCount(); ++i)
        columns << QStringLiteral("l%1").arg(i);
    for (size_t i = 0; i < m_definition.measures.size(); ++i)
        columns << QStringLiteral("m%1").arg(i);
    // The probe is only prepared, never stepped; prepare fails when the facts table or any
    // expected column is missing.
    Statement probe(m_db, QStringLiteral("SELECT ") + (columns.isEmpty() ? QStringLiteral("1") : columns.join(u',')) +
                              QStringLiteral(" FROM facts LIMIT 1"));
    if (!probe.st)
        throw damaged();
}

Reader::~Reader()
{
    if (m_db)
        sqlite3_close(m_db);
}

qint64 Reader::rowCount() const
{
    Statement st(m_db, QStringLiteral("SELECT COUNT(*) FROM facts"));
    if (!st.st || sqlite3_step(st.st) != SQLITE_ROW)
        throw FileError(QStringLiteral("The cube file is damaged. Build it again."));
    return sqlite3_column_int64(st.st, 0);
}

std::vector<SummaryLine> Reader::query(const QString& groupColumn) const
{
    // groupColumn goes into the SQL text as a column name; summary builds it as "l" plus a column
    // number read from the file.
    QStringList items;
    if (!groupColumn.isEmpty())
        items << groupColumn;
    for (size_t i = 0; i < m_definition.measures.size(); ++i) {
        const QString column = QStringLiteral("m%1").arg(i);
        // COUNT counts non-NULL values; SUM gives NULL when every value is NULL, which becomes
        // nullopt below.
        items << (m_definition.measures[i].function == u"COUNT" ? QStringLiteral("COUNT(%1)").arg(column)
                                                                 : QStringLiteral("SUM(%1)").arg(column));
    }
    QString sql = QStringLiteral("SELECT ") + (items.isEmpty() ? QStringLiteral("1") : items.join(u',')) +
                  QStringLiteral(" FROM facts");
    // Grouped results give one line per distinct member, ordered by member text; ungrouped, the
    // aggregate gives one row over the whole table.
    if (!groupColumn.isEmpty())
        sql += QStringLiteral(" GROUP BY %1 ORDER BY %1").arg(groupColumn);
    Statement st(m_db, sql);
    if (!st.st)
        throw FileError(QStringLiteral("The cube file is damaged. Build it again."));
    std::vector<SummaryLine> lines;
    // With a group column the measures start at result column 1.
    const int first = groupColumn.isEmpty() ? 0 : 1;
    int rc;
    while ((rc = sqlite3_step(st.st)) == SQLITE_ROW) {
        SummaryLine line;
        if (first)
            line.member = text(st.st, 0);
        for (size_t i = 0; i < m_definition.measures.size(); ++i) {
            const int col = first + static_cast<int>(i);
            if (sqlite3_column_type(st.st, col) == SQLITE_NULL)
                line.values.push_back(std::nullopt);
            else
                line.values.push_back(sqlite3_column_double(st.st, col));
        }
        lines.push_back(std::move(line));
    }
    if (rc != SQLITE_DONE)
        throw FileError(QStringLiteral("The cube file is damaged. Build it again."));
    return lines;
}

std::vector<SummaryLine> Reader::summary(int dimension, int level) const
{
    // An out-of-range dimension or level gives an empty list rather than an error.
    if (dimension < 0 || dimension >= static_cast<int>(m_definition.dimensions.size()))
        return {};
    const Dimension& d = m_definition.dimensions[dimension];
    if (level < 0 || level >= static_cast<int>(d.levels.size()))
        return {};
    const Level& l = d.levels[level];
    // An All level has no column: it gets one line of totals named after the level.
    if (l.column < 0) {
        SummaryLine all = total();
        all.member = l.name;
        return {all};
    }
    return query(QStringLiteral("l%1").arg(l.column));
}

SummaryLine Reader::total() const
{
    std::vector<SummaryLine> lines = query(QString());
    // No result rows give an empty SummaryLine with no member and no values.
    return lines.empty() ? SummaryLine{} : lines.front();
}

}  // namespace ado::cube
