// The profile on disk and the back-end operations of the host: profiles,
// folder paths, delivery, sending, listing, published forms, host presence.
#include "platform/outlook/Store.h"

#include "platform/outlook/detail/Session.h"
#include "platform/vb/DateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace outlook::detail {

namespace {
// Holds the one cached Session for each profile for the life of the process; a session stays here
// until forgetBackendSession removes its key.
QHash<QString, std::shared_ptr<Session>>& backendSessions()
{
    static QHash<QString, std::shared_ptr<Session>> sessions;
    return sessions;
}
// Keys are the cleaned absolute path, so "mail/../mail" and "mail" given from the same working
// folder share one session.
QString sessionKey(const QString& profile) { return QDir::cleanPath(QFileInfo(profile).absoluteFilePath()); }
}  // namespace

// Returns the cached session for the profile or opens one and caches it; the create mode only
// matters on the first call for a key, because a cached session is returned as it is.
std::shared_ptr<Session> backendSession(const QString& profile, Db::Open create)
{
    const QString key = sessionKey(profile);
    if (auto found = backendSessions().value(key))
        return found;
    auto s = Session::open(profile, false, create);
    backendSessions().insert(key, s);
    return s;
}

// Dropping the key makes the next backendSession call open the profile afresh; callers that hold
// the old shared pointer keep using it.
void forgetBackendSession(const QString& profile) { backendSessions().remove(sessionKey(profile)); }

}  // namespace outlook::detail

namespace outlook::access {

// A message file is the fixed first line followed by the item's JSON text; parseMessageFile
// expects exactly this first line.
QByteArray messageFileBytes(const ItemState& state)
{
    return QByteArrayLiteral("QUILLON-MSG 1\n") + detail::stateJsonText(state, true);
}

// Returns false and leaves the state untouched when the first line differs or the rest is not a
// JSON object; the state is overwritten only on success.
bool parseMessageFile(const QByteArray& bytes, ItemState* state)
{
    static const QByteArray magic = QByteArrayLiteral("QUILLON-MSG 1\n");
    if (!bytes.startsWith(magic))
        return false;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.mid(magic.size()), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *state = detail::stateFromJson(doc.object());
    // The item id from the file is dropped, so the parsed state carries no identity from the file.
    state->entryId.clear();
    return true;
}

}  // namespace outlook::access

namespace outlook::store {

using detail::Db;
using detail::Session;
using detail::Stmt;
using detail::Transaction;

// A non-empty MAILHOST_PROFILE wins; otherwise the profile lives under the platform's generic data
// folder.
QString profilePath()
{
    const QString env = qEnvironmentVariable("MAILHOST_PROFILE");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quillon/mailhost");
}

QString databaseFile(const QString& profile) { return profile + QStringLiteral("/store.db"); }
QString outgoingFolder(const QString& profile) { return profile + QStringLiteral("/outgoing"); }

// Creates the folder (and its parents) when missing, then always sets it to 0700, so a folder that
// already existed with wider modes is narrowed too.
void makePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(path.constData(), 0700);
    }
    ::chmod(path.constData(), 0700);
    // Symlinks are left out so chmod never acts on a link's target outside the folder.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    // Only files with some group or other bit are touched; each becomes 0600, dropping any owner
    // execute bit as well.
    for (const QFileInfo& file : entries)
        if (file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                  QFile::WriteOther | QFile::ExeOther))
            ::chmod(QFile::encodeName(file.absoluteFilePath()).constData(), 0600);
}

// New team folders get 02770: owner and group may read, write and enter, others nothing, and the
// set-group bit makes files made inside take the folder's group.
void makeTeamFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(path.constData(), 02770);
        ::chmod(path.constData(), 02770);  // past the umask
    }
    // An existing folder keeps the modes its owner gave it: a folder named
    // by mistake (a home folder) is never opened to a group.
}

namespace {
// The outgoing folder is made private (with every file in it) once per
// process; afterwards only when it is gone or its own modes were widened,
// so that a send does not look at every mail sent before. Its files are
// written owner-only.
void keepOutgoingFolderPrivate(const QString& profile)
{
    // Outgoing folders already made private in this process, keyed by path.
    static QSet<QString> done;
    const QString folder = outgoingFolder(profile);
    struct stat st {};
    // Private means it is a folder and its permission bits are exactly 0700; a missing folder or
    // any wider bit fails the test and forces a full pass.
    const bool privateNow = ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
                            (st.st_mode & 0777) == 0700;
    if (privateNow && done.contains(folder))
        return;
    makePrivateFolder(folder);
    done.insert(folder);
}
}  // namespace

// Always raises NotFound with the profile folder in the message.
void raiseNoProfile(const QString& profile)
{
    vb::raiseError(err::NotFound, QStringLiteral("No mail profile exists in %1 (the profile folder is set by "
                                                 "MAILHOST_PROFILE).").arg(profile));
}

// A profile counts as existing only when its database file is there and it holds at least one
// store row; the file check comes first so no session is opened for a folder without one.
bool profileExists(const QString& profile)
{
    if (!QFileInfo::exists(databaseFile(profile)))
        return false;
    auto s = detail::backendSession(profile);
    Stmt q(s->db().handle(), "SELECT COUNT(*) FROM stores");
    q.step();
    return q.integer(0) > 0;
}

namespace {

// A folder in the file given (a connection's own, or a team's public store
// attached to it).
QString insertFolder(Db& db, const QString& storeId, const QString& parentId, const QString& name, int itemType,
                     int defaultKind, bool isPublic, Session::File file = Session::File::Own)
{
    // Public folders get 92-hex-digit ids, all others 48.
    const QString id = detail::newHexId(isPublic ? 92 : 48);
    // Session::sql fills the @ prefix for the chosen file, and seq is one past the highest seq in
    // that file's folders table, so folders keep their creation order.
    Stmt q(db.handle(),
           Session::sql(file, "INSERT INTO @.folders(entry_id,store_id,parent_id,name,default_item_type,default_kind,seq) "
                              "VALUES(?,?,?,?,?,?,(SELECT COALESCE(MAX(seq),0)+1 FROM @.folders))").constData());
    q.bind(1, id).bind(2, storeId).bind(3, parentId).bind(4, name).bind(5, itemType).bind(6, defaultKind);
    q.run();
    return id;
}

// Adds a mailbox store with its top folder and ten default folders; callers run it inside a
// transaction, so a failure on any insert leaves none of them once that transaction is rolled
// back.
void insertMailbox(Db& db, const QString& userName, const QString& address, bool primary)
{
    if (userName.trimmed().isEmpty())
        vb::raiseError(err::InvalidArgument, QStringLiteral("A mailbox needs a user name."));
    if (!address.contains(QLatin1Char('@')))
        vb::raiseError(err::InvalidArgument, QStringLiteral("The address \"%1\" is not an e-mail address.").arg(address));
    {
        // Addresses are compared by their folded, trimmed key, so two addresses that differ only
        // in what foldKey removes are refused as duplicates.
        Stmt dup(db.handle(), "SELECT 1 FROM stores WHERE address_key=?");
        dup.bind(1, detail::foldKey(address.trimmed()));
        if (dup.step())
            vb::raiseError(vb::err::FileAlreadyExists, QStringLiteral("A mailbox with the address %1 exists already.").arg(address));
    }
    // Store identifiers: 128 hex digits; the first 115 already tell the stores apart.
    const QString storeId = detail::newHexId(128);
    // The top folder is made first because the store row points at it; it has no parent, item type
    // 0 and kind 0.
    const QString top = insertFolder(db, storeId, QString(), QStringLiteral("Mailbox - ") + userName.trimmed(), 0, 0, false);
    Stmt q(db.handle(), "INSERT INTO stores(store_id,name,kind,owner,address,address_key,top_folder,is_primary,seq) "
                        "VALUES(?,?,'mailbox',?,?,?,?,?,(SELECT COALESCE(MAX(seq),0)+1 FROM stores))");
    q.bind(1, storeId).bind(2, QStringLiteral("Mailbox - ") + userName.trimmed()).bind(3, userName.trimmed());
    q.bind(4, address.trimmed()).bind(5, detail::foldKey(address.trimmed())).bind(6, top).bind(7, primary ? 1 : 0);
    q.run();
    const struct {
        const char* name;
        int kind;
        int itemType;
    } defaults[] = {
        {"Deleted Items", olFolderDeletedItems, olMailItem}, {"Inbox", olFolderInbox, olMailItem},
        {"Outbox", olFolderOutbox, olMailItem},               {"Sent Items", olFolderSentMail, olMailItem},
        {"Calendar", olFolderCalendar, olAppointmentItem},    {"Contacts", olFolderContacts, olContactItem},
        {"Drafts", olFolderDrafts, olMailItem},               {"Journal", olFolderJournal, olJournalItem},
        {"Notes", olFolderNotes, olNoteItem},                 {"Tasks", olFolderTasks, olTaskItem},
    };
    // Each default folder sits directly under the top folder, in the order of the table, which is
    // also their seq order.
    for (const auto& d : defaults)
        insertFolder(db, storeId, top, QString::fromLatin1(d.name), d.itemType, d.kind, false);
}

// An exact name match wins even when a case-insensitive match came earlier; without one, the first
// case-insensitive match in store order is returned. For stores "mailbox - a" then "Mailbox - A",
// the name "Mailbox - A" gives the second.
std::optional<QString> topByName(Db& db, const QString& name)
{
    Stmt q(db.handle(), "SELECT top_folder, name FROM stores ORDER BY seq");
    std::optional<QString> loose;
    while (q.step()) {
        if (q.text(1) == name)
            return q.text(0);
        if (!loose && q.text(1).compare(name, Qt::CaseInsensitive) == 0)
            loose = q.text(0);
    }
    return loose;
}

// "\\Store\A\B" -> {"Store", "A", "B"}; empty when the form is wrong.
QStringList splitPath(const QString& path)
{
    // The path must begin with two backslashes; anything else yields an empty list.
    if (!path.startsWith(QLatin1String("\\\\")))
        return {};
    QStringList parts = path.mid(2).split(QLatin1Char('\\'));
    // One trailing backslash is allowed, so "\\Store\A\" gives {"Store", "A"}, while "\\Store\\A"
    // holds an empty part and is refused; "\\" alone also ends empty.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    for (const QString& p : parts)
        if (p.isEmpty())
            return {};
    return parts;
}

// Always raises InvalidArgument naming the expected path form.
[[noreturn]] void badPath(const QString& path)
{
    vb::raiseError(err::InvalidArgument,
                   QStringLiteral("\"%1\" is no folder path of the form \\\\Store\\Folder\\Sub.").arg(path));
}

// Returns the sender's name and writes the address: the item's own SenderEmailAddress (with its
// SenderName, possibly empty) first, then the profile's first primary mailbox, else
// "unknown@localhost" with an empty name.
QString senderOf(Session& s, const detail::ItemState& st, QString* address)
{
    const QString sender = st.props.value(QStringLiteral("SenderEmailAddress")).toString();
    if (!sender.isEmpty()) {
        *address = sender;
        return st.props.value(QStringLiteral("SenderName")).toString();
    }
    for (const Mailbox& mb : mailboxes(s.profile()))
        if (mb.primary) {
            *address = mb.address;
            return mb.displayName;
        }
    *address = QStringLiteral("unknown@localhost");
    return QString();
}

}  // namespace

namespace {
void createProfileStore(const QString& profile, const ProfileOptions& options);
}  // namespace

// Creates the profile's store, or undoes what this call made when creating fails, and then
// rethrows the error.
void createProfile(const QString& profile, const ProfileOptions& options)
{
    // Both states are taken before anything is made, so the cleanup knows which files and folders
    // this call brought into being.
    const bool folderExisted = QFileInfo::exists(profile);
    const bool storeExisted = QFileInfo::exists(databaseFile(profile));
    try {
        createProfileStore(profile, options);
    } catch (...) {
        // A refused profile leaves nothing: what this call made goes again.
        if (!storeExisted) {
            // The cached session is dropped before the files go, so a later call does not reuse a
            // session on a removed database.
            detail::forgetBackendSession(profile);
            // The database file and its SQLite side files are removed together.
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(databaseFile(profile) + QLatin1String(suffix));
            QDir(outgoingFolder(profile)).removeRecursively();
            // rmdir only removes an empty folder, so a profile folder that got other files is left
            // in place.
            if (!folderExisted)
                QDir().rmdir(profile);
        }
        throw;
    }
}

namespace {
// Identifies a public store by its store id and its top folder id.
struct PublicStore {
    QString storeId, topFolder;
};

// The "Public Folders" store with "All Public Folders", in the connection's
// own file.
PublicStore makePublicStore(Db& db)
{
    // Makes the store's top folder, then the store row that points at it, then "All Public
    // Folders" beneath it; all of these go in the Db passed in.
    const QString storeId = detail::newHexId(128);
    const QString top = insertFolder(db, storeId, QString(), QStringLiteral("Public Folders"), 6, 0, true);
    Stmt q(db.handle(), "INSERT INTO stores(store_id,name,kind,top_folder,is_primary,seq) "
                        "VALUES(?,'Public Folders','public',?,0,(SELECT COALESCE(MAX(seq),0)+1 FROM stores))");
    q.bind(1, storeId).bind(2, top).run();
    insertFolder(db, storeId, top, QStringLiteral("All Public Folders"), olPostItem, olPublicFoldersAllPublicFolders, true);
    return {storeId, top};
}

// The public store of a team's file, made there when the file holds no store
// yet. A file with any other store (a profile's own) is refused untouched.
PublicStore joinPublicStore(const QString& file)
{
    // The team's file is opened with team access, created if absent, and given the schema before
    // it is read.
    Db db(file, Db::Open::Create, Db::Access::Team);
    detail::ensureSchema(db);
    Transaction t(db);
    PublicStore found;
    int others = 0;
    {
        // The first public store row is taken; every other row, a second public store included,
        // counts against the file.
        Stmt q(db.handle(), "SELECT store_id, top_folder, kind FROM stores ORDER BY seq");
        while (q.step()) {
            if (q.text(2) == QLatin1String("public") && found.storeId.isEmpty())
                found = {q.text(0), q.text(1)};
            else
                ++others;
        }
    }
    bool topThere = true;
    if (!found.storeId.isEmpty()) {
        // A public store whose top folder row is gone is refused rather than repaired.
        Stmt top(db.handle(), "SELECT 1 FROM folders WHERE entry_id=?");
        top.bind(1, found.topFolder);
        topThere = top.step();
    }
    if (others > 0 || !topThere)
        vb::raiseError(err::InvalidArgument, QStringLiteral("%1 is no public store of a team.").arg(file));
    // An empty file gets a new public store; the transaction covers both the checks and the
    // inserts.
    if (found.storeId.isEmpty())
        found = makePublicStore(db);
    t.commit();
    return found;
}

// Builds the profile inside one transaction: the mailbox, then either a public store in the
// profile's own file or a link to a team's store file, then the version setting.
void createProfileStore(const QString& profile, const ProfileOptions& options)
{
    // These checks run before the session is opened with Create, so invalid options raise before
    // any database is opened.
    if (options.userName.trimmed().isEmpty())
        vb::raiseError(err::InvalidArgument, QStringLiteral("A mailbox needs a user name."));
    if (!options.address.contains(QLatin1Char('@')))
        vb::raiseError(err::InvalidArgument, QStringLiteral("The address \"%1\" is not an e-mail address.").arg(options.address));
    auto s = detail::backendSession(profile, Db::Open::Create);
    Db& db = s->db();
    Transaction t(db);
    {
        Stmt q(db.handle(), "SELECT COUNT(*) FROM stores");
        q.step();
        // A database that already has any store is an existing profile and is refused.
        if (q.integer(0) > 0)
            vb::raiseError(vb::err::FileAlreadyExists, QStringLiteral("The profile %1 exists already.").arg(profile));
    }
    insertMailbox(db, options.userName, options.address, true);
    PublicStore shared;
    if (options.publicStore.isEmpty()) {
        shared = makePublicStore(db);
    } else {
        // The team's store: its own file, found or made; the profile's list
        // of stores names it, as it names every store the profile opens.
        const QString file = QFileInfo(options.publicStore).absoluteFilePath();
        // The trailing slash keeps a sibling such as "mailX" from matching the profile folder
        // "mail".
        const QString inside = QDir::cleanPath(QFileInfo(profile).absoluteFilePath()) + QLatin1Char('/');
        if (file.startsWith(inside))
            vb::raiseError(err::InvalidArgument,
                           QStringLiteral("The public store %1 cannot be inside the profile folder, which is its "
                                          "owner's alone.").arg(file));
        // The team's store is made or found in its own file first; this file then gets a store row
        // with the same ids and a publicStore setting holding the team file's path.
        shared = joinPublicStore(file);
        Stmt q(db.handle(), "INSERT INTO stores(store_id,name,kind,top_folder,is_primary,seq) "
                            "VALUES(?,'Public Folders','public',?,0,(SELECT COALESCE(MAX(seq),0)+1 FROM stores))");
        q.bind(1, shared.storeId).bind(2, shared.topFolder).run();
        Stmt p(db.handle(), "INSERT OR REPLACE INTO settings(name,value) VALUES('publicStore',?)");
        p.bind(1, file).run();
    }
    Stmt v(db.handle(), "INSERT OR REPLACE INTO settings(name,value) VALUES('version',?)");
    // A version of zero or less is stored as 12.
    v.bind(1, QString::number(options.version > 0 ? options.version : 12)).run();
    t.commit();
    // Forgetting the session only after the commit makes publishForm open the profile afresh, now
    // with the team's store.
    if (!options.publicStore.isEmpty())
        detail::forgetBackendSession(profile);  // opened again with the team's store
    // Every new profile has the help desk ticket form published and a private outgoing folder.
    publishForm(profile, helpdeskTicketForm());
    makePrivateFolder(outgoingFolder(profile));
}
}  // namespace

// Adds a non-primary mailbox; the duplicate check and the inserts share one transaction.
void addMailbox(const QString& profile, const QString& userName, const QString& address)
{
    auto s = detail::backendSession(profile);
    Transaction t(s->db());
    insertMailbox(s->db(), userName, address, false);
    t.commit();
}

// Lists only stores of kind mailbox, in creation order; the inbox column is the store's folder
// with default_kind 6, which sendOutbox uses for local delivery, and is empty when the store has
// none.
std::vector<Mailbox> mailboxes(const QString& profile)
{
    auto s = detail::backendSession(profile);
    std::vector<Mailbox> out;
    Stmt q(s->db().handle(), "SELECT s.owner, s.address, s.store_id, s.top_folder, s.is_primary, "
                             "(SELECT entry_id FROM folders f WHERE f.store_id=s.store_id AND f.default_kind=6), "
                             "s.phone, s.department FROM stores s WHERE s.kind='mailbox' ORDER BY s.seq");
    while (q.step())
        out.push_back({q.text(0), q.text(1), q.text(2), q.text(3), q.text(5), q.integer(4) != 0, q.text(6), q.text(7)});
    return out;
}

// Matches by the folded, trimmed address, as insertMailbox stores it; no matching row raises
// NotFound.
void setMailboxDetails(const QString& profile, const QString& address, const QString& phone, const QString& department)
{
    auto s = detail::backendSession(profile);
    Stmt q(s->db().handle(), "UPDATE stores SET phone=?, department=? WHERE address_key=?");
    q.bind(1, phone).bind(2, department).bind(3, detail::foldKey(address.trimmed())).run();
    if (s->db().changes() == 0)
        vb::raiseError(err::NotFound, QStringLiteral("No mailbox has the address %1.").arg(address));
}

// The first entry is always the Global Address List with empty folder and store ids; then every
// folder whose default item type is 2, by store order and then folder order.
std::vector<AddressBookContainer> addressBookContainers(const QString& profile)
{
    auto s = detail::backendSession(profile);
    std::vector<AddressBookContainer> out;
    out.push_back({QStringLiteral("Global Address List"), QString(), QString()});
    Stmt q(s->db().handle(), "SELECT f.name, f.entry_id, f.store_id FROM folders f JOIN stores st ON st.store_id=f.store_id "
                             "WHERE f.default_item_type=2 ORDER BY st.seq, f.seq");
    while (q.step())
        out.push_back({q.text(0), q.text(1), q.text(2)});
    return out;
}

// Returns nullopt for a malformed path, an unknown store or any missing segment; "\\Store" alone
// gives the store's top folder.
std::optional<QString> folderIdFromPath(const QString& profile, const QString& path)
{
    const QStringList parts = splitPath(path);
    if (parts.isEmpty())
        return std::nullopt;
    auto s = detail::backendSession(profile);
    auto id = topByName(s->db(), parts.first());
    for (int i = 1; id && i < parts.size(); ++i)
        id = detail::childFolderByName(*s, *id, parts[i]);
    return id;
}

// Walks the path from the store's top folder, reusing folders that exist and making the rest, and
// returns the last folder's id.
QString createFolderPath(const QString& profile, const QString& path, const QString& homePage,
                         std::optional<int> defaultItemType)
{
    const QStringList parts = splitPath(path);
    // At least a store and one folder are needed: "\\Store" alone is refused.
    if (parts.size() < 2)
        badPath(path);
    if (defaultItemType && (*defaultItemType < 0 || *defaultItemType > 7))
        vb::raiseError(err::InvalidArgument, QStringLiteral("The default item type %1 is not valid.").arg(*defaultItemType));
    auto s = detail::backendSession(profile);
    Db& db = s->db();
    Transaction t(db);
    auto top = topByName(db, parts.first());
    if (!top)
        vb::raiseError(err::NotFound, QStringLiteral("The store \"%1\" does not exist.").arg(parts.first()));
    auto storeRow = s->folder(*top);
    Stmt k(db.handle(), "SELECT kind FROM stores WHERE store_id=?");
    k.bind(1, storeRow->storeId);
    // Folders made in a public store get the longer public ids.
    const bool isPublic = k.step() && k.text(0) == QLatin1String("public");
    QString id = *top;
    for (int i = 1; i < parts.size(); ++i) {
        if (auto child = detail::childFolderByName(*s, id, parts[i])) {
            id = *child;
            continue;
        }
        // A new folder in the middle of the path takes its parent's default item type; only the
        // last one may take the given type.
        const int parentType = s->folder(id)->defaultItemType;
        const bool last = i == parts.size() - 1;
        const int type = last && defaultItemType ? *defaultItemType : parentType;
        // New folders go in the file holding the store's top folder, so folders under a team's
        // store are written to the team's file.
        id = insertFolder(db, storeRow->storeId, id, parts[i], type, 0, isPublic, s->folderFile(*top));
    }
    // The home page and item type are set on the final folder even when it already existed.
    const Session::File file = s->folderFile(id);
    if (!homePage.isEmpty()) {
        Stmt h(db.handle(), Session::sql(file, "UPDATE @.folders SET web_view_url=?, web_view_on=1 WHERE entry_id=?").constData());
        h.bind(1, homePage).bind(2, id).run();
    }
    if (defaultItemType) {
        Stmt d(db.handle(), Session::sql(file, "UPDATE @.folders SET default_item_type=? WHERE entry_id=?").constData());
        d.bind(1, *defaultItemType).bind(2, id).run();
    }
    t.commit();
    return id;
}

// Climbs parents up to the top folder, at most 1000 levels, and joins the names; "Inbox" under
// "Mailbox - Ann" gives "\\Mailbox - Ann\Inbox".
QString folderPath(const QString& profile, const QString& folderId)
{
    auto s = detail::backendSession(profile);
    QStringList names;
    QString id = folderId;
    for (int guard = 0; guard < 1000; ++guard) {
        auto row = s->folder(id);
        // A missing folder anywhere on the way, the starting one included, raises ObjectDeleted.
        if (!row)
            vb::raiseError(err::ObjectDeleted, QStringLiteral("The folder has been moved or deleted."));
        names.prepend(row->name);
        if (row->parentId.isEmpty())
            break;
        id = row->parentId;
    }
    return QStringLiteral("\\\\") + names.join(QLatin1Char('\\'));
}

// Keeps only the part after the last slash or backslash; with neither, lastIndexOf gives -1 and
// the whole name stays.
QString plainFileName(const QString& nameAsSent)
{
    QString name = nameAsSent.mid(std::max(nameAsSent.lastIndexOf(QLatin1Char('/')), nameAsSent.lastIndexOf(QLatin1Char('\\'))) + 1);
    // Control characters, DEL, the replacement character and <>:"|?* each become an underscore.
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0xFFFD) || QStringLiteral("<>:\"|?*").contains(c))
            c = QLatin1Char('_');
    name = name.trimmed();
    // Trailing dots and spaces are chopped after trimming: "C:\tmp\a?b. " becomes "a_b"; a name of
    // only dots ends empty.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

// Stores an incoming RFC 5322 message in a folder as a new IPM.Note item and returns its entry id.
QString deliverMessage(const QString& profile, const QString& folderId, const QByteArray& rfc5322)
{
    auto s = detail::backendSession(profile);
    // The folder is checked before parsing, and a message that does not parse raises before any
    // item exists.
    if (!s->folder(folderId))
        vb::raiseError(err::NotFound, QStringLiteral("The folder does not exist."));
    detail::ItemState parsed;
    QString why;
    if (!detail::parseRfc5322(rfc5322, &parsed, &why))
        vb::raiseError(err::InvalidArgument, QStringLiteral("The message is refused: %1; nothing was stored.").arg(why));
    // The parsed properties are copied onto the new item; UnRead and ReceivedTime are set after,
    // so they win over any parsed value.
    auto core = s->newCore(folderId, QStringLiteral("IPM.Note"));
    for (auto it = parsed.props.begin(); it != parsed.props.end(); ++it)
        core->state.props.insert(it.key(), it.value());
    core->state.attachments = parsed.attachments;
    core->state.props.insert(QStringLiteral("UnRead"), true);
    core->state.props.insert(QStringLiteral("ReceivedTime"), vb::Variant::date(vb::Now().serial));
    s->persist(core);
    return core->state.entryId;
}

// Loads the item's state and builds the RFC 5322 bytes with the sender that senderOf resolves.
QByteArray toRfc5322(const QString& profile, const QString& entryId)
{
    auto s = detail::backendSession(profile);
    detail::ItemState st;
    QString folder;
    if (!s->loadState(entryId, &st, &folder))
        vb::raiseError(err::NotFound, QStringLiteral("The item does not exist."));
    QString address;
    const QString name = senderOf(*s, st, &address);
    return detail::buildRfc5322(st, name, address);
}

// Sends every submitted item in the profile's Outboxes and returns how many were claimed and sent.
int sendOutbox(const QString& profile)
{
    auto s = detail::backendSession(profile);
    QStringList pending;
    {
        // The Outboxes first (by the folders' kind index), then their items
        // (by the items' folder index): never a pass over the store's items.
        Stmt q(s->db().handle(), "SELECT entry_id FROM items WHERE folder_id IN "
                                 "(SELECT entry_id FROM folders WHERE default_kind=4) ORDER BY pos");
        // The ids are collected and the statement closed before any item is written back.
        while (q.step())
            pending.append(q.text(0));
    }
    const std::vector<Mailbox> boxes = mailboxes(profile);
    static const QRegularExpression angle(QStringLiteral("<([^>]+)>"));
    int sent = 0;
    for (const QString& id : pending) {
        ItemPtr item = s->itemFor(id);
        if (!item)
            continue;
        auto core = item->core();
        detail::ItemState& st = s->current(*core);
        // Items in an Outbox that are not submitted stay there untouched.
        if (!st.props.value(QStringLiteral("Submitted")).toBoolean())
            continue;
        // Claim the mail first: another sender (the host, or the MAPI layer's
        // DeliverNow in a program) that got there first makes this save conflict.
        st.props.insert(QStringLiteral("Submitted"), false);
        // Marking the state unsaved makes persist write it now, before any copy or file is made.
        st.saved = false;
        try {
            s->persist(core);
        } catch (const vb::Error& e) {
            // A conflicting or deleted item was taken by another sender and is skipped; any other
            // error ends the whole run.
            if (e.number() == err::ObjectChanged || e.number() == err::ObjectDeleted)
                continue;
            throw;
        }
        QString fromAddress;
        QString fromName = senderOf(*s, st, &fromAddress);
        // A SentOnBehalfOfName replaces the sender's name, not the address.
        const QString onBehalf = st.props.value(QStringLiteral("SentOnBehalfOfName")).toString();
        if (!onBehalf.isEmpty())
            fromName = onBehalf;
        QStringList outside;
        // To, CC and BCC are joined by ';' and split again, so every recipient of the three lists
        // is handled alike.
        const QString all = st.props.value(QStringLiteral("To")).toString() + QLatin1Char(';') +
                            st.props.value(QStringLiteral("CC")).toString() + QLatin1Char(';') +
                            st.props.value(QStringLiteral("BCC")).toString();
        for (const QString& raw : all.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QString r = raw.trimmed();
            if (r.isEmpty())
                continue;
            const auto m = angle.match(r);
            const QString addr = m.hasMatch() ? m.captured(1).trimmed() : r;
            const Mailbox* local = nullptr;
            // A recipient matches a mailbox by address or display name, case-insensitively; the
            // loop does not stop, so the last matching mailbox wins.
            for (const Mailbox& mb : boxes)
                if (mb.address.compare(addr, Qt::CaseInsensitive) == 0 || mb.displayName.compare(addr, Qt::CaseInsensitive) == 0)
                    local = &mb;
            // A local mailbox with an inbox gets its own copy of the item; a match without an
            // inbox is treated as an outside address.
            if (local && !local->inboxId.isEmpty()) {
                auto copy = s->newCore(local->inboxId, st.messageClass);
                copy->state.props = st.props;
                copy->state.userProps = st.userProps;
                copy->state.attachments = st.attachments;
                copy->state.props.insert(QStringLiteral("UnRead"), true);
                copy->state.props.insert(QStringLiteral("Submitted"), false);
                copy->state.props.insert(QStringLiteral("Sent"), true);
                copy->state.props.insert(QStringLiteral("SenderName"), fromName);
                copy->state.props.insert(QStringLiteral("SenderEmailAddress"), fromAddress);
                copy->state.props.insert(QStringLiteral("ReceivedTime"), vb::Variant::date(vb::Now().serial));
                // The copy carries no save-to folder, since only the sender's item is moved after
                // sending.
                copy->state.props.remove(QStringLiteral("SaveSentMessageFolder"));
                s->persist(copy);
            } else {
                outside.append(addr);
            }
        }
        // All outside recipients together produce one .eml file for the item, holding the whole
        // message built from its state.
        if (!outside.isEmpty()) {
            keepOutgoingFolderPrivate(profile);
            // The file name joins the first 16 characters of the entry id with 8 new hex digits,
            // so two sends of one item get different files.
            const QString file = outgoingFolder(profile) + QStringLiteral("/") + st.entryId.left(16) +
                                 QStringLiteral("-") + detail::newHexId(8) + QStringLiteral(".eml");
            QFile f(file);
            // Failing to open the file, to make it owner-only or to write it raises
            // PermissionDenied.
            if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
                f.write(detail::buildRfc5322(st, fromName, fromAddress)) < 0)
                vb::raiseError(vb::err::PermissionDenied, QStringLiteral("The outgoing mail cannot be written to %1.").arg(file));
        }
        st.props.insert(QStringLiteral("Sent"), true);
        st.props.insert(QStringLiteral("UnRead"), false);
        st.props.insert(QStringLiteral("SentOn"), vb::Variant::date(vb::Now().serial));
        // The sender is written onto the item only when it had no sender address of its own.
        if (st.props.value(QStringLiteral("SenderEmailAddress")).toString().isEmpty()) {
            st.props.insert(QStringLiteral("SenderName"), fromName);
            st.props.insert(QStringLiteral("SenderEmailAddress"), fromAddress);
        }
        st.saved = false;
        s->persist(core);
        QString dest = st.props.value(QStringLiteral("SaveSentMessageFolder")).toString();
        // The item goes to its SaveSentMessageFolder when that folder exists, else to its store's
        // folder with default_kind 5, else to the session's default Sent Mail folder; with none
        // found it stays in the Outbox.
        if (dest.isEmpty() || !s->folder(dest)) {
            auto row = s->folder(core->folderId);
            Stmt q(s->db().handle(), "SELECT entry_id FROM folders WHERE store_id=? AND default_kind=5");
            q.bind(1, row ? row->storeId : QString());
            dest = q.step() ? q.text(0) : s->defaultFolderId(olFolderSentMail);
        }
        if (!dest.isEmpty())
            s->moveItem(core, dest);
        ++sent;
    }
    return sent;
}

// A null item raises ObjectNotSet; otherwise the item's current state becomes message file bytes.
QByteArray messageFile(const ItemPtr& item)
{
    if (!item)
        vb::raiseError(vb::err::ObjectNotSet);
    return detail::messageFileBytes(item->session()->current(*item->core()));
}

// Returns an empty object when the bytes are no message file; non-string values become empty
// strings.
QJsonObject readMessageFile(const QByteArray& bytes)
{
    detail::ItemState st;
    if (!detail::parseMessageFile(bytes, &st))
        return {};
    QJsonObject o;
    o.insert(QStringLiteral("messageClass"), st.messageClass);
    for (const char* name : {"Subject", "SenderName", "SenderEmailAddress", "To", "Body", "HTMLBody"}) {
        const vb::Variant v = st.props.value(QString::fromLatin1(name));
        QString key = QString::fromLatin1(name);
        // Only the first letter is lowered, so "HTMLBody" becomes "hTMLBody".
        key[0] = key[0].toLower();
        o.insert(key, v.isString() ? v.toString() : QString());
    }
    QJsonArray atts;
    for (const detail::AttachmentData& a : st.attachments)
        atts.append(QJsonObject{{QStringLiteral("fileName"), a.fileName}, {QStringLiteral("size"), static_cast<qint64>(a.bytes.size())}});
    o.insert(QStringLiteral("attachments"), atts);
    return o;
}

// Lists a folder's items as JSON objects in the folder's order; an unknown folder raises NotFound.
QJsonArray listFolder(const QString& profile, const QString& folderId)
{
    auto s = detail::backendSession(profile);
    if (!s->folder(folderId))
        vb::raiseError(err::NotFound, QStringLiteral("The folder does not exist."));
    QStringList ids;
    {
        // The ids are read from the file that holds the folder, collected first and then loaded
        // one by one; an item that fails to load is left out.
        Stmt q(s->db().handle(),
               Session::sql(s->folderFile(folderId), "SELECT entry_id FROM @.items WHERE folder_id=? ORDER BY pos").constData());
        q.bind(1, folderId);
        while (q.step())
            ids.append(q.text(0));
    }
    QJsonArray out;
    for (const QString& id : ids) {
        detail::ItemState st;
        QString folder;
        if (!s->loadState(id, &st, &folder))
            continue;
        auto text = [&](const char* name) { return st.props.value(QString::fromLatin1(name)).toString(); };
        QJsonObject o;
        o.insert(QStringLiteral("entryId"), st.entryId);
        o.insert(QStringLiteral("messageClass"), st.messageClass);
        o.insert(QStringLiteral("subject"), text("Subject"));
        o.insert(QStringLiteral("senderName"), text("SenderName"));
        o.insert(QStringLiteral("senderAddress"), text("SenderEmailAddress"));
        QJsonArray recipients;
        // Recipients come from To and CC only, split on ';' and trimmed.
        for (const QString& r : (text("To") + QLatin1Char(';') + text("CC")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!r.trimmed().isEmpty())
                recipients.append(r.trimmed());
        o.insert(QStringLiteral("recipients"), recipients);
        o.insert(QStringLiteral("billing"), text("BillingInformation"));
        // A missing FlagStatus is 0 and a missing UnRead is false.
        o.insert(QStringLiteral("flagStatus"), static_cast<int>(st.props.value(QStringLiteral("FlagStatus"), vb::Variant(int32_t(0))).toLong()));
        o.insert(QStringLiteral("flagRequest"), text("FlagRequest"));
        o.insert(QStringLiteral("unread"), st.props.value(QStringLiteral("UnRead"), vb::Variant(false)).toBoolean());
        // Dates in ISO form; an item without one has null (never the
        // store's "no date" value).
        for (const auto& [key, name] : {std::pair{"received", "ReceivedTime"}, std::pair{"sent", "SentOn"}}) {
            const vb::Variant v = st.props.value(QString::fromLatin1(name));
            const bool none = v.type() != vb::VarType::Date || v.toDate().serial == kNoDate;
            o.insert(QLatin1String(key), none ? QJsonValue() : QJsonValue(vb::fromSerial(v.toDate().serial).toString(Qt::ISODate)));
        }
        // The first Message-ID header line, matched case-insensitively on any line of
        // InternetHeaders; without one the value is an empty string.
        static const QRegularExpression messageId(QStringLiteral("(?im)^message-id:\\s*(\\S+)"));
        o.insert(QStringLiteral("messageId"), messageId.match(text("InternetHeaders")).captured(1));
        QJsonObject ups;
        // Booleans and numbers keep a JSON type, numbers as doubles; dates become ISO text, and
        // empty or null values an empty string.
        for (const detail::UserProp& p : st.userProps) {
            const vb::Variant& v = p.value;
            if (v.type() == vb::VarType::Boolean)
                ups.insert(p.name, v.toBoolean());
            else if (v.isNumber())
                ups.insert(p.name, v.toDouble());
            else if (v.type() == vb::VarType::Date)
                ups.insert(p.name, vb::fromSerial(v.toDate().serial).toString(Qt::ISODate));
            else
                ups.insert(p.name, v.isEmpty() || v.isNull() ? QString() : v.toString());
        }
        o.insert(QStringLiteral("userProperties"), ups);
        QJsonArray atts;
        for (const detail::AttachmentData& a : st.attachments) {
            QJsonObject j;
            j.insert(QStringLiteral("fileName"), a.fileName);
            j.insert(QStringLiteral("size"), static_cast<qint64>(a.bytes.size()));
            atts.append(j);
        }
        o.insert(QStringLiteral("attachments"), atts);
        out.append(o);
    }
    return out;
}

// The form is stored as compact JSON keyed by its folded message class, so publishing the same
// class again replaces the earlier definition.
void publishForm(const QString& profile, const FormDefinition& form)
{
    auto s = detail::backendSession(profile);
    QJsonObject o;
    o.insert(QStringLiteral("class"), form.messageClass);
    o.insert(QStringLiteral("broken"), form.broken);
    QJsonArray props;
    for (const FormProperty& p : form.properties) {
        QJsonObject j;
        j.insert(QStringLiteral("name"), p.name);
        j.insert(QStringLiteral("type"), p.type);
        j.insert(QStringLiteral("value"), detail::variantToJson(p.value));
        props.append(j);
    }
    o.insert(QStringLiteral("properties"), props);
    o.insert(QStringLiteral("controls"), QJsonArray::fromStringList(form.pageControls));
    Stmt q(s->db().handle(), "INSERT OR REPLACE INTO forms(class_key, definition) VALUES(?,?)");
    q.bind(1, detail::foldKey(form.messageClass)).bind(2, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    q.run();
}

// Returns nullopt when no form has the folded, trimmed class; definition text that is no JSON
// object reads back as a form with empty fields.
std::optional<FormDefinition> publishedForm(const QString& profile, const QString& messageClass)
{
    auto s = detail::backendSession(profile);
    Stmt q(s->db().handle(), "SELECT definition FROM forms WHERE class_key=?");
    q.bind(1, detail::foldKey(messageClass.trimmed()));
    if (!q.step())
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(q.text(0).toUtf8()).object();
    FormDefinition f;
    f.messageClass = o.value(QStringLiteral("class")).toString();
    f.broken = o.value(QStringLiteral("broken")).toBool();
    for (const QJsonValue& v : o.value(QStringLiteral("properties")).toArray()) {
        const QJsonObject j = v.toObject();
        f.properties.push_back({j.value(QStringLiteral("name")).toString(), j.value(QStringLiteral("type")).toInt(),
                                detail::variantFromJson(j.value(QStringLiteral("value")).toObject())});
    }
    for (const QJsonValue& v : o.value(QStringLiteral("controls")).toArray())
        f.pageControls.append(v.toString());
    return f;
}

// The help desk ticket form: text fields start empty, date fields at kNoDate, the yes/no field
// false and the number field at 0.
FormDefinition helpdeskTicketForm()
{
    FormDefinition f;
    f.messageClass = QStringLiteral("IPM.Post.HelpDesk.Ticket.8");
    const vb::Variant text{QString()};
    f.properties = {
        {QStringLiteral("Ticket ID"), olText, text},
        {QStringLiteral("Add to KB"), olYesNo, vb::Variant(false)},
        {QStringLiteral("Date due"), olDateTime, vb::Variant::date(kNoDate)},
        {QStringLiteral("Custom Status"), olText, text},
        {QStringLiteral("Problem Type"), olText, text},
        {QStringLiteral("Problem category"), olText, text},
        {QStringLiteral("Created at"), olDateTime, vb::Variant::date(kNoDate)},
        {QStringLiteral("Created by"), olText, text},
        {QStringLiteral("Responsible"), olText, text},
        {QStringLiteral("Caller name"), olText, text},
        {QStringLiteral("Caller email"), olText, text},
        {QStringLiteral("Caller comment"), olText, text},
        {QStringLiteral("Caller phone"), olText, text},
        {QStringLiteral("Caller category"), olText, text},
        {QStringLiteral("Ticket"), olText, text},
        {QStringLiteral("Minutes worked"), olNumber, vb::Variant(0.0)},
        {QStringLiteral("Work description"), olText, text},
        {QStringLiteral("Work descriptions"), olText, text},
    };
    f.pageControls = {QStringLiteral("cmbCaller"), QStringLiteral("cmdAddWork"), QStringLiteral("cmdPickCaller"),
                      QStringLiteral("imgEmailResponsible"), QStringLiteral("imgSendMail"),
                      QStringLiteral("lblCallerComment"), QStringLiteral("lblWebPage"), QStringLiteral("mpgTabs")};
    return f;
}

// Inserts or replaces the named setting in the profile's database.
void setSetting(const QString& profile, const QString& name, const QString& value)
{
    auto s = detail::backendSession(profile);
    Stmt q(s->db().handle(), "INSERT OR REPLACE INTO settings(name,value) VALUES(?,?)");
    q.bind(1, name).bind(2, value).run();
}

QString setting(const QString& profile, const QString& name) { return detail::backendSession(profile)->setting(name); }

// No lock file means no host; a lock this call can take at once has no holder and is released
// again.
bool hostRunning(const QString& profile)
{
    const QString file = profile + QStringLiteral("/host.lock");
    if (!QFileInfo::exists(file))
        return false;
    QLockFile lock(file);
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    // Only a lock held elsewhere counts as a running host; any other lock error gives false.
    return lock.error() == QLockFile::LockFailedError;
}

// Records a HostQuit entry in the session's log; nothing here waits for the host to stop.
void requestHostQuit(const QString& profile)
{
    auto s = detail::backendSession(profile);
    s->log(QStringLiteral("HostQuit"));
}

}  // namespace outlook::store
