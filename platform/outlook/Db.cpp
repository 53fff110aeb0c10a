// SQLite access of the mail store: statements, transactions, the schema and
// the JSON form of item state.
#include "platform/outlook/Store.h"
#include "platform/outlook/detail/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace outlook::detail {

// Builds the message from the label passed in (for a statement, its SQL text) and the connection's
// latest SQLite error message; a null handle gives the text "no database" in place of an error
// message.
void raiseStoreError(sqlite3* db, const char* what)
{
    const QString text = QStringLiteral("The mail store failed (%1): %2")
                             .arg(QString::fromUtf8(what), QString::fromUtf8(db ? sqlite3_errmsg(db) : "no database"));
    vb::raiseError(err::OperationFailed, text, QStringLiteral("mail store"));
}

}  // namespace outlook::detail

namespace outlook::access {

using detail::raiseStoreError;

// The statements a connection keeps prepared, by their text. Statements are
// small and the texts few (the store's SQL is fixed; values are bound), so
// only a bound keeps a store that builds texts from growing it without end.
class StatementCache {
public:
    // The handle is only kept, not owned: Db opens and closes the connection, and the cache only
    // prepares and finalises statements on it.
    explicit StatementCache(sqlite3* db) : m_db(db) {}

    // A kept statement of the text, else a new one (null when it cannot be
    // prepared); key is the text as the cache keeps it.
    sqlite3_stmt* take(const char* sql, QByteArray* key)
    {
        {
            std::lock_guard lock(m_mutex);
            // fromRawData wraps the caller's text without copying it, so a lookup that finds a
            // kept statement allocates nothing.
            const auto it = m_idle.find(QByteArray::fromRawData(sql, static_cast<qsizetype>(std::strlen(sql))));
            if (it != m_idle.end()) {
                *key = it.key();
                if (!it->empty()) {
                    sqlite3_stmt* stmt = it->back();
                    it->pop_back();
                    --m_idleCount;
                    return stmt;
                }
            }
        }
        // The key is still null only when the text was never cached; a text seen before but with
        // all its statements in use already got the cache's key above.
        if (key->isNull())
            *key = QByteArray(sql);
        sqlite3_stmt* stmt = nullptr;
        // Preparing happens outside the lock, so threads preparing different texts do not wait on
        // each other; a failed prepare returns null and Stmt raises the error.
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        return stmt;
    }

    // A statement whose user is done: reset and kept, or finalised once the
    // connection closes or the cache is full.
    void giveBack(const QByteArray& key, sqlite3_stmt* stmt)
    {
        // Resetting and clearing bindings before the statement is kept means the next take gets it
        // with no pending row and no values left from this use.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        {
            std::lock_guard lock(m_mutex);
            // The bound counts kept statements across all texts together: with 512 already idle,
            // any further statement is finalised, whatever its text.
            if (m_open && m_idleCount < kMaxIdle) {
                m_idle[key].push_back(stmt);
                ++m_idleCount;
                return;
            }
        }
        sqlite3_finalize(stmt);
    }

    // Before the connection closes: the kept statements go; those in use
    // are finalised when their users end.
    void close()
    {
        std::lock_guard lock(m_mutex);
        // Once this flag is off, giveBack finalises every statement still in use when it comes
        // back, so none is kept for a connection that is going away.
        m_open = false;
        for (auto& kept : m_idle)
            for (sqlite3_stmt* stmt : kept)
                sqlite3_finalize(stmt);
        m_idle.clear();
        m_idleCount = 0;
    }

private:
    static constexpr int kMaxIdle = 512;
    std::mutex m_mutex;
    sqlite3* m_db;
    // Several statements of one text can be idle at once when nested users of the same SQL each
    // hold one, so each text keeps a stack of them.
    QHash<QByteArray, std::vector<sqlite3_stmt*>> m_idle;
    int m_idleCount = 0;
    bool m_open = true;
};

namespace {
// The statement cache of each connection a Db opened, found by its handle.
// Never destroyed: a connection kept in another static object closes at the
// process's end, after any static of this file would be gone.
std::mutex& cachesMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}
// Maps a raw connection handle to its cache; handles that Db did not open have no entry, and their
// statements are prepared and finalised directly.
QHash<sqlite3*, std::shared_ptr<StatementCache>>& caches()
{
    static auto* byHandle = new QHash<sqlite3*, std::shared_ptr<StatementCache>>;
    return *byHandle;
}
std::shared_ptr<StatementCache> cacheOf(sqlite3* db)
{
    // The entry is copied out as a shared pointer, so a Stmt keeps its cache alive even after Db
    // removes the entry and closes the connection.
    std::lock_guard lock(cachesMutex());
    return caches().value(db);
}
}  // namespace

// The cache is looked up once, at construction, so a Stmt is tied to whatever cache existed when
// it was made.
Stmt::Stmt(sqlite3* db, const char* sql) : m_db(db), m_cache(cacheOf(db))
{
    if (m_cache) {
        m_stmt = m_cache->take(sql, &m_key);
        if (!m_stmt)
            raiseStoreError(db, sql);
        return;
    }
    // With no cache for the handle, the statement is prepared here and finalised by the destructor
    // instead of being given back.
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        raiseStoreError(db, sql);
}
Stmt::~Stmt()
{
    // A cached statement goes back to the same cache it came from, under the key take filled in,
    // even if the connection's Db has been destroyed in the meantime.
    if (m_cache)
        m_cache->giveBack(m_key, m_stmt);
    else
        sqlite3_finalize(m_stmt);
}

// Parameter indexes follow SQLite's numbering, which starts at 1.
Stmt& Stmt::bind(int i, const QString& v)
{
    const QByteArray u = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because u is a local that is
    // destroyed as soon as this call returns.
    sqlite3_bind_text(m_stmt, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    return *this;
}
Stmt& Stmt::bindText(int i, const QByteArray& utf8)
{
    sqlite3_bind_text(m_stmt, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}
Stmt& Stmt::bind(int i, qint64 v)
{
    sqlite3_bind_int64(m_stmt, i, v);
    return *this;
}
Stmt& Stmt::bind(int i, double v)
{
    sqlite3_bind_double(m_stmt, i, v);
    return *this;
}
Stmt& Stmt::bindBlob(int i, const QByteArray& v)
{
    sqlite3_bind_blob(m_stmt, i, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}
Stmt& Stmt::bindNull(int i)
{
    sqlite3_bind_null(m_stmt, i);
    return *this;
}
bool Stmt::step()
{
    // SQLITE_ROW means a row can be read through the column getters; SQLITE_DONE means the
    // statement is finished; any other code raises an error carrying the statement's SQL.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    raiseStoreError(m_db, sqlite3_sql(m_stmt));
}
void Stmt::run()
{
    while (step()) {
    }
}
QString Stmt::text(int col) const
{
    // The text is fetched before its byte count, the order SQLite advises, so the count is the
    // length of the UTF-8 form; a NULL column gives a null QString.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col)) : QString();
}
qint64 Stmt::integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
double Stmt::real(int col) const { return sqlite3_column_double(m_stmt, col); }
QByteArray Stmt::blob(int col) const
{
    // SQLite returns a null pointer for both a NULL column and a zero-length blob, so both read
    // here as an empty QByteArray; isNull tells them apart.
    const void* p = sqlite3_column_blob(m_stmt, col);
    return p ? QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(m_stmt, col)) : QByteArray();
}
bool Stmt::isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
bool Stmt::isBlob(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_BLOB; }
// Lets one Stmt be run again with new values; parameters that are not rebound read as NULL
// afterwards.
void Stmt::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Db::Db(const QString& file, Open open, Access access)
{
    const QString folder = QFileInfo(file).absolutePath();
    const bool exists = QFileInfo::exists(file);
    // With Open::Existing a missing file raises the no-profile error for its folder before any
    // folder or file is created.
    if (!exists && open == Open::Existing)
        store::raiseNoProfile(folder);
    const bool team = access == Access::Team;
    if (team)
        store::makeTeamFolder(folder);
    else
        store::makePrivateFolder(folder);
    // Team stores are read and write for the owner and the group, private ones for the owner only.
    const mode_t mode = team ? 0660 : 0600;
    if (!exists) {
        // Given its modes before SQLite opens it: its journal files take the
        // database file's mode.
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // O_EXCL makes the create fail if the file appeared in the meantime; a failure is ignored
        // and that file keeps whatever mode it already has.
        if (fd >= 0) {
            ::fchmod(fd, mode);  // past the umask
            ::close(fd);
        }
    }
    // The folder must be writable as well as the file, because in WAL mode SQLite creates the -wal
    // and -shm files beside the store.
    const bool writable = ::access(QFile::encodeName(file).constData(), W_OK) == 0 &&
                          ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    if (writable)
        // A store made read-only and writable again: its journal files follow
        // the store (left read-only, they would fail every command).
        for (const char* suffix : {"-wal", "-shm"}) {
            const QByteArray journal = QFile::encodeName(file + QLatin1String(suffix));
            if (::access(journal.constData(), F_OK) == 0 && ::access(journal.constData(), W_OK) != 0)
                ::chmod(journal.constData(), mode);
        }
    const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed and
        // cleared before the error is raised, and the destructor then skips it.
        sqlite3_close(m_db);
        m_db = nullptr;
        vb::raiseError(err::OperationFailed, QStringLiteral("The mail store %1 cannot be opened: %2").arg(file, msg));
    }
    // Waits up to 30 seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 30000);
    m_statements = std::make_shared<StatementCache>(m_db);
    {
        std::lock_guard lock(cachesMutex());
        // From this point every Stmt made on this handle reuses statements through this
        // connection's cache.
        caches().insert(m_db, m_statements);
    }
    if (writable) {
        // Pages of 16 KB: a body of a few megabytes is written and read in a
        // quarter of the pages (and calls) that the default's 4 KB take. Set
        // before a new file's first write; a file that exists keeps its own.
        exec("PRAGMA page_size=16384");
        // WAL lets readers go on while one writer commits; synchronous=NORMAL is the setting
        // commonly paired with WAL, syncing at checkpoints rather than on every commit.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        detail::wakeOthersAfterCommits(m_db, folder);
    }
    // Run on every connection, read-only ones too, because the foreign-key setting applies to each
    // connection separately.
    exec("PRAGMA foreign_keys=OFF");
}
Db::~Db()
{
    // A statement another library keeps past the session (its poll's) closes
    // the connection when it is finalised.
    if (m_statements) {
        {
            std::lock_guard lock(cachesMutex());
            // The entry is removed first, so any Stmt made from now on prepares directly instead
            // of taking from a cache that is closing.
            caches().remove(m_db);
        }
        m_statements->close();
    }
    if (m_db)
        sqlite3_close_v2(m_db);
}
void Db::exec(const char* sql)
{
    // One statement (a transaction's begin and end) is kept prepared; a
    // script of several runs as it stands.
    if (!std::strchr(sql, ';')) {
        Stmt(m_db, sql).run();
        return;
    }
    char* msg = nullptr;
    // The message text filled in by sqlite3_exec is freed, and the error is raised with the
    // connection's own error message instead.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        sqlite3_free(msg);
        raiseStoreError(m_db, sql);
    }
}
qint64 Db::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }
int Db::changes() const { return sqlite3_changes(m_db); }

// Transactions nest by counting on the Db: only the outermost one, opened at depth 0, issues BEGIN
// and COMMIT, and inner ones only move the depth.
Transaction::Transaction(Db& db) : m_db(db), m_outer(db.depth == 0)
{
    // IMMEDIATE takes the write lock at BEGIN, so the writes that follow cannot fail with busy
    // when a read lock would otherwise have to be raised to a write lock.
    if (m_outer)
        m_db.exec("BEGIN IMMEDIATE");
    ++m_db.depth;
}
Transaction::~Transaction()
{
    if (m_done)
        return;
    // An inner transaction ended without commit only lowers the depth; the work it did stays part
    // of the outer transaction.
    --m_db.depth;
    if (m_outer) {
        // Called directly and its result ignored so that the destructor never raises; depth goes
        // back to 0 so the next Transaction begins afresh.
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        m_db.depth = 0;
    }
}
void Transaction::commit()
{
    if (m_done)
        return;
    // Marked done first, so a second commit call, and the destructor later, do nothing more.
    m_done = true;
    --m_db.depth;
    if (m_outer)
        m_db.exec("COMMIT");
}

}  // namespace outlook::access

namespace outlook::detail {

namespace {

// An item's row keeps its built-in properties as one JSON text (props); a
// long text among them (a body of megabytes) stands in its own row of
// item_texts instead, as it is, and props names it there. A store made
// before item_texts keeps such texts inline, and they read as they are.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS stores(store_id TEXT PRIMARY KEY, name TEXT NOT NULL, kind TEXT NOT NULL,
  owner TEXT, address TEXT, address_key TEXT, top_folder TEXT, is_primary INTEGER DEFAULT 0, seq INTEGER,
  phone TEXT DEFAULT '', department TEXT DEFAULT '');
CREATE TABLE IF NOT EXISTS folders(entry_id TEXT PRIMARY KEY, store_id TEXT NOT NULL, parent_id TEXT,
  name TEXT NOT NULL, default_item_type INTEGER DEFAULT 0, default_kind INTEGER DEFAULT 0,
  web_view_url TEXT DEFAULT '', web_view_on INTEGER DEFAULT 0, seq INTEGER);
CREATE INDEX IF NOT EXISTS folders_parent ON folders(parent_id, seq);
CREATE INDEX IF NOT EXISTS folders_name ON folders(parent_id, name COLLATE NOCASE, seq);
CREATE INDEX IF NOT EXISTS folders_seq ON folders(seq);
CREATE INDEX IF NOT EXISTS folders_item_type ON folders(default_item_type);
CREATE INDEX IF NOT EXISTS folders_kind ON folders(default_kind);
CREATE TABLE IF NOT EXISTS items(rid INTEGER PRIMARY KEY AUTOINCREMENT, entry_id TEXT NOT NULL UNIQUE,
  folder_id TEXT NOT NULL, pos INTEGER NOT NULL, message_class TEXT, subject TEXT, subject_key TEXT,
  version INTEGER NOT NULL DEFAULT 1, props TEXT);
CREATE INDEX IF NOT EXISTS items_folder ON items(folder_id, pos);
CREATE INDEX IF NOT EXISTS items_pos ON items(pos);
CREATE TABLE IF NOT EXISTS user_props(entry_id TEXT NOT NULL, name TEXT NOT NULL, name_key TEXT NOT NULL,
  type INTEGER NOT NULL, value TEXT, value_key TEXT, ord INTEGER, PRIMARY KEY(entry_id, name_key));
CREATE INDEX IF NOT EXISTS user_props_find ON user_props(name_key, value_key);
CREATE TABLE IF NOT EXISTS item_texts(entry_id TEXT NOT NULL, name TEXT NOT NULL, value,
  PRIMARY KEY(entry_id, name));
CREATE TABLE IF NOT EXISTS attachments(entry_id TEXT NOT NULL, position INTEGER NOT NULL, type INTEGER,
  file_name TEXT, display_name TEXT, data BLOB, PRIMARY KEY(entry_id, position));
CREATE TABLE IF NOT EXISTS forms(class_key TEXT PRIMARY KEY, definition TEXT);
CREATE TABLE IF NOT EXISTS windows(id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, folder_id TEXT,
  entry_id TEXT, working TEXT, wc_version INTEGER DEFAULT 0, caption TEXT, window_state INTEGER DEFAULT 2,
  display_mode INTEGER DEFAULT 0, selection TEXT DEFAULT '[]', activated INTEGER DEFAULT 0, open INTEGER DEFAULT 1);
CREATE TABLE IF NOT EXISTS events(seq INTEGER PRIMARY KEY AUTOINCREMENT, origin TEXT, kind TEXT, folder_id TEXT,
  entry_id TEXT, window_id INTEGER, name TEXT);
CREATE INDEX IF NOT EXISTS events_folder ON events(folder_id, seq);
CREATE TABLE IF NOT EXISTS heartbeats(session_id TEXT PRIMARY KEY, host TEXT, pid INTEGER, renewed INTEGER);
)";

// The schema's own version: a checksum of its text, so that any change to it
// upgrades a store once.
int schemaVersion()
{
    static const int version = [] {
        // An FNV-1a hash over the schema text: 2166136261 is the standard 32-bit offset basis and
        // 16777619 the standard 32-bit prime.
        quint32 h = 2166136261u;
        for (const char* p = kSchema; *p; ++p)
            h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
        // Masking keeps the value positive as an int, and setting the low bit keeps it from ever
        // being 0, which is the user_version a new SQLite file starts with; so a new file is
        // always set up.
        return static_cast<int>(h & 0x7FFFFFFF) | 1;
    }();
    return version;
}

int userVersion(Db& db)
{
    Stmt q(db.handle(), "PRAGMA user_version");
    return q.step() ? static_cast<int>(q.integer(0)) : 0;
}

}  // namespace

void ensureSchema(Db& db)
{
    // Readers only read the version: the write lock is taken only to create
    // or upgrade the schema, so a store can be read beside a long writer and
    // from a read-only profile.
    if (userVersion(db) == schemaVersion())
        return;
    // The version is read a second time under the write lock, because another connection may have
    // finished the upgrade between the first read and BEGIN IMMEDIATE.
    Transaction t(db);
    if (userVersion(db) != schemaVersion()) {
        // Every statement in the script is IF NOT EXISTS, so running it on an older store adds
        // only the tables and indexes that are missing; existing ones are left as they are.
        db.exec(kSchema);
        db.exec(QByteArray("PRAGMA user_version=" + QByteArray::number(schemaVersion())).constData());
    }
    // The new tables and the new version number commit together, so the upgrade is never recorded
    // without the tables.
    t.commit();
}

// Each character is one of the sixteen uppercase hex digits, drawn from the system random source;
// a length of 0 or less gives an empty string.
QString newHexId(int length)
{
    static const char* digits = "0123456789ABCDEF";
    QString s;
    s.reserve(length);
    auto* rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        s.append(QLatin1Char(digits[rng->bounded(16)]));
    return s;
}

// Case folding rather than lowering, so case-insensitive matches of names and values also hold for
// letters whose case forms differ in more than one character.
QString foldKey(const QString& text) { return text.toCaseFolded(); }

// The key stored beside a value so lookups can ignore case; Booleans get "true" or "false" so that
// they do not depend on their string form.
QString valueKey(const vb::Variant& v)
{
    try {
        if (v.type() == vb::VarType::Boolean)
            return v.toBoolean() ? QStringLiteral("true") : QStringLiteral("false");
        return foldKey(v.toString());
    } catch (const vb::Error&) {
        return {};
    }
}

// Values of different types never match, so an Integer 1 and a Long 1 differ; any two Null values,
// or any two Empty values, always match.
bool sameValue(const vb::Variant& a, const vb::Variant& b)
{
    if (a.type() != b.type())
        return false;
    return a.isNull() || a.isEmpty() || a == b;
}

// ---- Item state ------------------------------------------------------------------

}  // namespace outlook::detail

namespace outlook::access {

using detail::foldKey;

// A linear search that returns the first property whose name matches when case is ignored; the
// pointer is into userProps and stays valid only until that vector changes.
const UserProp* ItemState::findUserProp(const QString& name) const
{
    const QString key = foldKey(name);
    for (const UserProp& p : userProps)
        if (foldKey(p.name) == key)
            return &p;
    return nullptr;
}
UserProp* ItemState::findUserProp(const QString& name)
{
    // The non-const overload calls the const one and then removes const from the result, so both
    // overloads always search the same way.
    return const_cast<UserProp*>(static_cast<const ItemState*>(this)->findUserProp(name));
}

QJsonObject variantToJson(const vb::Variant& v)
{
    QJsonObject o;
    // The type is stored as its numeric value, so the JSON depends on the numbering of vb::VarType
    // staying the same.
    o.insert(QStringLiteral("t"), static_cast<int>(v.type()));
    switch (v.type()) {
    case vb::VarType::Empty:
    case vb::VarType::Null:
    // Empty, Null and Object store only their type; an object's contents are not kept.
    case vb::VarType::Object:
        break;
    case vb::VarType::Integer:
    case vb::VarType::Long:
    case vb::VarType::Byte:
        o.insert(QStringLiteral("v"), static_cast<qint64>(v.toLong()));
        break;
    case vb::VarType::Boolean:
        o.insert(QStringLiteral("v"), v.toBoolean());
        break;
    case vb::VarType::Date:
        // A date is stored as its serial number, a double.
        o.insert(QStringLiteral("v"), v.toDate().serial);
        break;
    case vb::VarType::String:
        o.insert(QStringLiteral("v"), v.toString());
        break;
    // Currency, Double, Single and any other type are stored as a double, which variantFromJson
    // turns back into the type named by "t".
    default:
        o.insert(QStringLiteral("v"), v.toDouble());
        break;
    }
    return o;
}

vb::Variant variantFromJson(const QJsonObject& o)
{
    // An object that has no "t" reads as type 0.
    const auto t = static_cast<vb::VarType>(o.value(QStringLiteral("t")).toInt());
    const QJsonValue v = o.value(QStringLiteral("v"));
    switch (t) {
    case vb::VarType::Null:
        return vb::Variant::null();
    case vb::VarType::Integer:
        // Integer and Long are narrowed to 16 and 32 bits, so a stored value outside those ranges
        // comes back truncated.
        return vb::Variant(static_cast<int16_t>(v.toInteger()));
    case vb::VarType::Long:
        return vb::Variant(static_cast<int32_t>(v.toInteger()));
    case vb::VarType::Byte:
        return vb::Variant(static_cast<uint8_t>(v.toInteger()));
    case vb::VarType::Boolean:
        return vb::Variant(v.toBool());
    case vb::VarType::Date:
        return vb::Variant::date(v.toDouble());
    case vb::VarType::String:
        return vb::Variant(v.toString());
    case vb::VarType::Currency:
        return vb::Variant(vb::Currency::fromDouble(v.toDouble()));
    case vb::VarType::Double:
    case vb::VarType::Single:
        return vb::Variant(v.toDouble());
    // Empty, Object and any type number not listed here come back as a default Variant.
    default:
        return {};
    }
}

}  // namespace outlook::access

namespace outlook::detail {

// A text as a JSON string in UTF-8, written straight from its UTF-16: the
// characters JSON reserves and the controls escaped, a half of a surrogate
// pair standing alone kept as its escape. At most six bytes a character.
void appendJsonString(QByteArray& out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const qsizetype at = out.size();
    out.resize(at + 6 * text.size() + 2);
    char* p = out.data() + at;
    const auto escaped = [&](char16_t u) {
        *p++ = '\\';
        *p++ = 'u';
        for (int shift = 12; shift >= 0; shift -= 4)
            *p++ = hex[(u >> shift) & 0xF];
    };
    *p++ = '"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // ASCII is copied as it is, except for the quote, the backslash and the controls below
        // 0x20, which JSON must escape.
        if (u < 0x80) {
            const char c = static_cast<char>(u);
            switch (c) {
            case '"':
            case '\\': *p++ = '\\'; *p++ = c; break;
            case '\n': *p++ = '\\'; *p++ = 'n'; break;
            case '\r': *p++ = '\\'; *p++ = 'r'; break;
            case '\t': *p++ = '\\'; *p++ = 't'; break;
            case '\b': *p++ = '\\'; *p++ = 'b'; break;
            case '\f': *p++ = '\\'; *p++ = 'f'; break;
            default:
                if (u < 0x20)
                    escaped(u);
                else
                    *p++ = c;
            }
        } else if (u < 0x800) {
            *p++ = static_cast<char>(0xC0 | (u >> 6));
            *p++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A valid pair becomes one four-byte UTF-8 sequence; for example U+1F600 is written as
            // F0 9F 98 80, which fits in the twelve bytes reserved for its two units.
            const char32_t c = QChar::surrogateToUcs4(u, text[++i].unicode());
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            // A lone half of a pair has no UTF-8 form, so it is written as its JSON escape and
            // survives a round trip through the JSON parser.
            escaped(u);
        } else {
            *p++ = static_cast<char>(0xE0 | (u >> 12));
            *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    *p++ = '"';
    // Cuts the buffer back from the reserved worst case to the bytes that were actually written.
    out.truncate(p - out.constData());
}

void appendValueJson(QByteArray& out, const vb::Variant& value)
{
    // Only strings are written by hand, because they can be megabytes long; every other type goes
    // through QJsonDocument, whose output takes the same {"t":..,"v":..} form.
    if (!value.isString()) {
        out += QJsonDocument(variantToJson(value)).toJson(QJsonDocument::Compact);
        return;
    }
    out += "{\"t\":" + QByteArray::number(static_cast<int>(vb::VarType::String)) + ",\"v\":";
    appendJsonString(out, value.toString());
    out += '}';
}

QByteArray stateJsonText(const ItemState& s, bool withAttachments, bool byReference)
{
    // The size estimate is only a reserve, so the output grows in one allocation in the usual
    // case; getting it wrong only affects speed, never the text produced.
    const auto textRoom = [](const vb::Variant& v) { return v.isString() ? 6 * v.toString().size() : 0; };
    qsizetype room = 256 + 6 * (s.entryId.size() + s.messageClass.size());
    for (auto it = s.props.begin(); it != s.props.end(); ++it)
        room += 6 * it.key().size() + 64 + textRoom(it.value());
    for (const UserProp& p : s.userProps)
        room += 6 * p.name.size() + 96 + textRoom(p.value);
    for (const AttachmentData& a : s.attachments)
        room += 6 * (a.fileName.size() + a.displayName.size()) + a.bytes.size() / 3 * 4 + 96;
    QByteArray out;
    out.reserve(room);
    out += "{\"entryId\":";
    appendJsonString(out, s.entryId);
    out += ",\"class\":";
    appendJsonString(out, s.messageClass);
    // Writes "saved" as the literal true or false, which stateFromJson reads back with a default
    // of true when the field is missing.
    out += ",\"version\":" + QByteArray::number(s.version) + ",\"saved\":" + (s.saved ? "true" : "false");
    out += ",\"props\":{";
    for (auto it = s.props.begin(); it != s.props.end(); ++it) {
        // Entries are written in the order the props map iterates them, with a comma before each
        // entry except the first.
        if (it != s.props.begin())
            out += ',';
        appendJsonString(out, it.key());
        out += ':';
        appendValueJson(out, it.value());
    }
    out += "},\"user\":[";
    for (const UserProp& p : s.userProps) {
        // Compares addresses so that only the first element gets no leading comma; the loop body
        // never runs for an empty list, so front() is never called on one.
        if (&p != &s.userProps.front())
            out += ',';
        out += "{\"name\":";
        appendJsonString(out, p.name);
        out += ",\"type\":" + QByteArray::number(p.type) + ",\"value\":";
        appendValueJson(out, p.value);
        out += '}';
    }
    out += ']';
    // When the attachments already lie in the attachments table, only a flag is written in place
    // of their data; this needs the entry ID, since that is what finds the rows.
    if (withAttachments && byReference && s.attachmentsFromRow && !s.entryId.isEmpty()) {
        out += ",\"attachmentsFromRow\":true";
    } else if (withAttachments) {
        out += ",\"attachments\":[";
        for (const AttachmentData& a : s.attachments) {
            if (&a != &s.attachments.front())
                out += ',';
            out += "{\"type\":" + QByteArray::number(a.type) + ",\"fileName\":";
            appendJsonString(out, a.fileName);
            out += ",\"displayName\":";
            appendJsonString(out, a.displayName);
            // Base64 keeps the attachment bytes inside a JSON string; stateFromJson reverses this
            // with fromBase64.
            out += ",\"data\":\"" + a.bytes.toBase64() + '"';
            out += '}';
        }
        out += ']';
    }
    out += '}';
    return out;
}

// Fields missing from the JSON get their defaults: empty texts, a version of 0, saved set to true,
// no row reference, and empty lists.
ItemState stateFromJson(const QJsonObject& o)
{
    ItemState s;
    s.entryId = o.value(QStringLiteral("entryId")).toString();
    s.messageClass = o.value(QStringLiteral("class")).toString();
    s.version = o.value(QStringLiteral("version")).toInteger();
    s.saved = o.value(QStringLiteral("saved")).toBool(true);
    // When this is true the attachments array is absent, and the attachments are left for the
    // reader to load from their rows.
    s.attachmentsFromRow = o.value(QStringLiteral("attachmentsFromRow")).toBool(false);
    const QJsonObject props = o.value(QStringLiteral("props")).toObject();
    for (auto it = props.begin(); it != props.end(); ++it)
        s.props.insert(it.key(), variantFromJson(it.value().toObject()));
    for (const QJsonValue& v : o.value(QStringLiteral("user")).toArray()) {
        const QJsonObject u = v.toObject();
        s.userProps.push_back({u.value(QStringLiteral("name")).toString(), u.value(QStringLiteral("type")).toInt(),
                               variantFromJson(u.value(QStringLiteral("value")).toObject())});
    }
    // An array element that is not an object still adds an attachment, with type 0, empty names
    // and no data.
    for (const QJsonValue& v : o.value(QStringLiteral("attachments")).toArray()) {
        const QJsonObject j = v.toObject();
        s.attachments.push_back({j.value(QStringLiteral("type")).toInt(), j.value(QStringLiteral("fileName")).toString(),
                                 j.value(QStringLiteral("displayName")).toString(),
                                 QByteArray::fromBase64(j.value(QStringLiteral("data")).toString().toLatin1())});
    }
    return s;
}

}  // namespace outlook::detail

namespace outlook::access {

namespace {
// A built-in property's canonical name, paired with a function that makes a new copy of its
// default value.
struct Builtin {
    const char* name;
    vb::Variant (*def)();
};
vb::Variant emptyText() { return vb::Variant(QString()); }
vb::Variant noDate() { return vb::Variant::date(kNoDate); }
vb::Variant zeroLong() { return vb::Variant(int32_t(0)); }
vb::Variant oneLong() { return vb::Variant(int32_t(1)); }
vb::Variant falseBool() { return vb::Variant(false); }

// Kept in a function-local static, so the list is built on first use and its order gives the order
// of the builtinName map.
const std::vector<Builtin>& builtins()
{
    static const std::vector<Builtin> list = {
        {"Subject", emptyText}, {"Body", emptyText}, {"HTMLBody", emptyText}, {"BodyFormat", oneLong},
        {"BillingInformation", emptyText}, {"Categories", emptyText}, {"Importance", oneLong},
        {"Sensitivity", zeroLong}, {"UnRead", falseBool}, {"FlagStatus", zeroLong}, {"FlagRequest", emptyText},
        {"To", emptyText}, {"CC", emptyText}, {"BCC", emptyText}, {"SenderName", emptyText},
        {"SenderEmailAddress", emptyText}, {"SentOnBehalfOfName", emptyText}, {"ReplyRecipientNames", emptyText},
        {"ReadReceiptRequested", falseBool}, {"SaveSentMessageFolder", emptyText}, {"ReceivedTime", noDate},
        {"SentOn", noDate}, {"Sent", falseBool}, {"Submitted", falseBool}, {"CreationTime", noDate},
        {"LastModificationTime", noDate}, {"DueDate", noDate}, {"StartDate", noDate}, {"Status", zeroLong},
        {"Start", noDate}, {"End", noDate}, {"Location", emptyText}, {"FullName", emptyText},
        {"Email1Address", emptyText}, {"BusinessTelephoneNumber", emptyText}, {"CompanyName", emptyText},
        {"Department", emptyText}, {"MessageClass", emptyText}, {"EntryID", emptyText}, {"Size", zeroLong},
        {"InternetHeaders", emptyText},
    };
    return list;
}
}  // namespace

QString builtinName(const QString& name)
{
    // Keyed by the case-folded name so that a lookup ignores case.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const Builtin& b : builtins())
            m.insert(foldKey(QString::fromLatin1(b.name)), QString::fromLatin1(b.name));
        return m;
    }();
    // Leading and trailing blanks are ignored, so " subject " gives "Subject"; an unknown name
    // gives a null QString.
    return map.value(foldKey(name.trimmed()));
}

// Needs the exact canonical spelling that builtinName returns; any other name gives a default
// Variant.
vb::Variant builtinDefault(const QString& canonical)
{
    for (const Builtin& b : builtins())
        if (canonical == QLatin1String(b.name))
            return b.def();
    return {};
}

}  // namespace outlook::access

namespace outlook::detail {

int itemKindOfClass(const QString& messageClass)
{
    // The match ignores case and tests only the prefix, so "ipm.contact.custom" gives
    // olContactItem; every class with none of these four prefixes maps to olMailItem.
    const QString c = messageClass.toUpper();
    if (c.startsWith(QLatin1String("IPM.POST")))
        return olPostItem;
    if (c.startsWith(QLatin1String("IPM.TASK")))
        return olTaskItem;
    if (c.startsWith(QLatin1String("IPM.CONTACT")))
        return olContactItem;
    if (c.startsWith(QLatin1String("IPM.APPOINTMENT")))
        return olAppointmentItem;
    return olMailItem;
}

QString messageClassOfKind(int itemType)
{
    switch (itemType) {
    case olAppointmentItem: return QStringLiteral("IPM.Appointment");
    case olContactItem: return QStringLiteral("IPM.Contact");
    case olTaskItem: return QStringLiteral("IPM.Task");
    case olJournalItem: return QStringLiteral("IPM.Activity");
    case olNoteItem: return QStringLiteral("IPM.StickyNote");
    case olPostItem: return QStringLiteral("IPM.Post");
    case olDistributionListItem: return QStringLiteral("IPM.DistList");
    // Any item type not listed here, olMailItem included, gets the mail class.
    default: return QStringLiteral("IPM.Note");
    }
}

int folderKindDefaultItemType(int folderKind)
{
    switch (folderKind) {
    case olFolderCalendar: return olAppointmentItem;
    case olFolderContacts: return olContactItem;
    case olFolderTasks: return olTaskItem;
    case olFolderJournal: return olJournalItem;
    case olFolderNotes: return olNoteItem;
    // Any folder kind not listed here stores mail items by default.
    default: return olMailItem;
    }
}

}  // namespace outlook::detail
