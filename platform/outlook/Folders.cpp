// A folder (MAPIFolder) and the folders below it (Folders).
#include "platform/outlook/Store.h"
#include "platform/outlook/detail/Session.h"
#include "platform/vb/LateBinding.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace outlook {

using detail::Stmt;

namespace detail {
// Raised whenever a folder's row can no longer be found.
[[noreturn]] void folderGone()
{
    vb::raiseError(err::ObjectDeleted, QStringLiteral("The folder has been moved or deleted."));
}
}  // namespace detail

using detail::folderGone;

namespace detail {

namespace {
// Whether comparing without regard to ASCII case may differ from the
// client's comparison for this name: letters beyond ASCII, and "s" and "k",
// which the long s and the Kelvin sign fold to.
bool foldsBeyondAscii(const QString& name)
{
    // The ASCII letters s, S, k and K count as well, since characters beyond ASCII fold to them.
    for (const QChar c : name)
        if (c.unicode() > 0x7F || c == QLatin1Char('s') || c == QLatin1Char('S') || c == QLatin1Char('k') ||
            c == QLatin1Char('K'))
            return true;
    return false;
}
}  // namespace

// Returns the entry id of the parent's child with this name, or nothing. The parent's own
// existence is not checked here.
std::optional<QString> childFolderByName(Session& s, const QString& parentId, const QString& name)
{
    // Of the rows given in folder order: the first named exactly so, else
    // the first equal without regard to case.
    bool exact = false;
    // An exact match ends the scan at once and sets exact. Otherwise the first Qt case-insensitive
    // match in seq order is kept and returned after all rows are read.
    auto pick = [&name, &exact](Stmt& q) -> std::optional<QString> {
        std::optional<QString> loose;
        while (q.step()) {
            const QString found = q.text(1);
            if (found == name) {
                exact = true;
                return q.text(0);
            }
            if (!loose && found.compare(name, Qt::CaseInsensitive) == 0)
                loose = q.text(0);
        }
        return loose;
    };
    const Session::File file = s.folderFile(parentId);
    // The name index gives the children named so without regard to ASCII
    // case; that answers for every name but one the index cannot answer for
    // alone, which looks at every child when none is named exactly so.
    {
        // The first pass returns its answer when it found an exact match, or when the name has no
        // letter that foldsBeyondAscii flags. For example, "Inbox" is answered here, while "Tasks"
        // without an exact match falls through to a scan of every child.
        Stmt q(s.db().handle(), Session::sql(file, "SELECT entry_id, name FROM @.folders WHERE parent_id=? AND "
                                                   "name=? COLLATE NOCASE ORDER BY seq").constData());
        q.bind(1, parentId).bind(2, name);
        std::optional<QString> found = pick(q);
        if (exact || !foldsBeyondAscii(name))
            return found;
    }
    // The second pass looks at every child of the parent, so pick's Qt comparison can find matches
    // that COLLATE NOCASE cannot.
    Stmt q(s.db().handle(), Session::sql(file, "SELECT entry_id, name FROM @.folders WHERE parent_id=? ORDER BY seq").constData());
    q.bind(1, parentId);
    return pick(q);
}

}  // namespace detail

// ---- MAPIFolder ------------------------------------------------------------------------

MAPIFolder::MAPIFolder(SessionPtr session, QString entryId) : m_s(std::move(session)), m_entryId(std::move(entryId)) {}

namespace {
// Also serves as the existence check: callers that discard the row rely on it raising folderGone.
detail::Session::FolderRow rowOf(detail::Session& s, const QString& id)
{
    auto r = s.folder(id);
    if (!r)
        folderGone();
    return *r;
}
// The row is checked first so that writes to a vanished folder raise folderGone. A string value is
// bound as text, and anything else as a 64-bit integer.
void updateFolder(detail::Session& s, const QString& id, const char* sql, const vb::Variant& value)
{
    rowOf(s, id);
    Stmt q(s.db().handle(), detail::Session::sql(s.folderFile(id), sql).constData());
    if (value.isString())
        q.bind(1, value.toString());
    else
        q.bind(1, static_cast<qint64>(value.toLong()));
    q.bind(2, id);
    q.run();
}
}  // namespace

QString MAPIFolder::Name() const { return rowOf(*m_s, m_entryId).name; }
void MAPIFolder::SetName(const QString& name)
{
    if (name.isEmpty())
        vb::raiseError(err::InvalidArgument, QStringLiteral("A folder needs a name."));
    updateFolder(*m_s, m_entryId, "UPDATE @.folders SET name=? WHERE entry_id=?", name);
}
QString MAPIFolder::StoreID() const { return rowOf(*m_s, m_entryId).storeId; }
FolderPtr MAPIFolder::ParentFolder() const
{
    const auto r = rowOf(*m_s, m_entryId);
    // A folder with an empty parent id is a store's top folder, which has no parent folder.
    return r.parentId.isEmpty() ? nullptr : std::make_shared<MAPIFolder>(m_s, r.parentId);
}
vb::ObjectPtr MAPIFolder::Parent() const
{
    if (FolderPtr p = ParentFolder())
        return p;
    // Above a top folder the parent is the NameSpace.
    return std::make_shared<NameSpace>(m_s);
}
FoldersPtr MAPIFolder::Folders()
{
    rowOf(*m_s, m_entryId);
    // The folder is checked before the collection is handed out, so a vanished folder fails here
    // and not on first use.
    return std::make_shared<outlook::Folders>(m_s, m_entryId);
}
ItemsPtr MAPIFolder::Items()
{
    rowOf(*m_s, m_entryId);
    return std::make_shared<outlook::Items>(m_s, m_entryId);
}
QString MAPIFolder::WebViewURL() const { return rowOf(*m_s, m_entryId).webViewUrl; }
void MAPIFolder::SetWebViewURL(const QString& url)
{
    updateFolder(*m_s, m_entryId, "UPDATE @.folders SET web_view_url=? WHERE entry_id=?", url);
}
bool MAPIFolder::WebViewOn() const { return rowOf(*m_s, m_entryId).webViewOn; }
void MAPIFolder::SetWebViewOn(bool on)
{
    // The flag is stored as the integer 1 or 0, through the non-string branch of updateFolder.
    updateFolder(*m_s, m_entryId, "UPDATE @.folders SET web_view_on=? WHERE entry_id=?", vb::Variant(int32_t(on ? 1 : 0)));
}
int32_t MAPIFolder::DefaultItemType() const { return rowOf(*m_s, m_entryId).defaultItemType; }
QString MAPIFolder::DefaultMessageClass() const { return detail::messageClassOfKind(DefaultItemType()); }
QString MAPIFolder::FolderPath() const { return store::folderPath(m_s->profile(), m_entryId); }

ExplorerPtr MAPIFolder::GetExplorer(int32_t displayMode)
{
    rowOf(*m_s, m_entryId);
    // The explorer gets a new MAPIFolder for the same entry id.
    return outlook::Explorers(m_s).Add(std::make_shared<MAPIFolder>(m_s, m_entryId), displayMode);
}

void MAPIFolder::Delete()
{
    const auto r = rowOf(*m_s, m_entryId);
    // Top folders (no parent) and folders whose defaultKind is non-zero cannot be deleted.
    if (r.parentId.isEmpty() || r.defaultKind != 0)
        vb::raiseError(err::OperationFailed, QStringLiteral("The folder \"%1\" cannot be deleted.").arg(r.name));
    // Every deletion in the subtree runs in this one transaction, which is committed only after
    // the whole subtree is gone.
    detail::Transaction t(m_s->db());
    // A folder's subfolders are in its file.
    const auto file = m_s->folderFile(m_entryId);
    auto inFile = [file](const char* text) { return detail::Session::sql(file, text); };
    // The subtree is walked breadth first. A folder's children are queued before its own rows are
    // deleted, which lets the child query still find them.
    QStringList pending{m_entryId};
    while (!pending.isEmpty()) {
        const QString id = pending.takeFirst();
        {
            Stmt c(m_s->db().handle(), inFile("SELECT entry_id FROM @.folders WHERE parent_id=?").constData());
            c.bind(1, id);
            while (c.step())
                pending.append(c.text(0));
        }
        // The rows that hang off the folder's items are removed before the items themselves,
        // because the subquery finds them through the items table.
        for (const char* table : {"user_props", "attachments", "item_texts"}) {
            // The table name is spliced between two pieces, and each piece is passed through
            // Session::sql on its own so that its "@." prefix names this folder's file.
            const QByteArray drop = inFile("DELETE FROM @.") + table +
                                    inFile(" WHERE entry_id IN (SELECT entry_id FROM @.items WHERE folder_id=?)");
            Stmt d(m_s->db().handle(), drop.constData());
            d.bind(1, id).run();
        }
        Stmt i(m_s->db().handle(), inFile("DELETE FROM @.items WHERE folder_id=?").constData());
        i.bind(1, id).run();
        Stmt f(m_s->db().handle(), inFile("DELETE FROM @.folders WHERE entry_id=?").constData());
        f.bind(1, id).run();
    }
    t.commit();
}

namespace {
using enum vb::CallType;
// Each entry gives a member name, a call type, two argument counts and the call. Let entries take
// the new value as their last argument.
const vb::Member<MAPIFolder> kFolderMembers[] = {
    {"Name", Get, 0, 0, [](MAPIFolder& f, const vb::Args&) { return f.Name(); }},
    {"Name", Let, 1, 1, [](MAPIFolder& f, const vb::Args& x) { f.SetName(x.back().toString()); }},
    {"EntryID", Get, 0, 0, [](MAPIFolder& f, const vb::Args&) { return f.EntryID(); }},
    {"StoreID", Get, 0, 0, [](MAPIFolder& f, const vb::Args&) { return f.StoreID(); }},
    {"Parent", Get, 0, 0, [](MAPIFolder& f, const vb::Args&) { return f.Parent(); }},
    {"Folders", Get, 0, 0, [](MAPIFolder& f, const vb::Args&) { return f.Folders(); }},
    {"Items", Get, 0, 0, [](MAPIFolder& f, const vb::Args&) { return f.Items(); }},
    {"WebViewURL", Get, 0, 0, [](MAPIFolder& f, const vb::Args&) { return f.WebViewURL(); }},
    {"WebViewURL", Let, 1, 1, [](MAPIFolder& f, const vb::Args& x) { f.SetWebViewURL(x.back().toString()); }},
    {"WebViewOn", Get, 0, 0, [](MAPIFolder& f, const vb::Args&) { return f.WebViewOn(); }},
    {"WebViewOn", Let, 1, 1, [](MAPIFolder& f, const vb::Args& x) { f.SetWebViewOn(x.back().toBoolean()); }},
    {"DefaultItemType", Get, 0, 0, [](MAPIFolder& f, const vb::Args&) { return f.DefaultItemType(); }},
    {"FolderPath", Get, 0, 0, [](MAPIFolder& f, const vb::Args&) { return f.FolderPath(); }},
};
}  // namespace

vb::Variant MAPIFolder::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    // vb::invokeMember picks the entry by member name and call type.
    return vb::invokeMember(*this, kFolderMembers, member, type, args);
}

// ---- Folders ------------------------------------------------------------------------------

Folders::Folders(SessionPtr session, QString parentId) : m_s(std::move(session)), m_parentId(std::move(parentId)) {}

namespace {
QStringList childIds(detail::Session& s, const QString& parentId)
{
    QStringList ids;
    // An empty parent id stands for the root. It lists the stores' top folders in seq order and
    // skips any top folder whose row is missing.
    if (parentId.isEmpty()) {
        // The stores' top folders (of the team's public store too, which the
        // profile's own list of stores names).
        Stmt q(s.db().handle(), "SELECT top_folder FROM stores ORDER BY seq");
        while (q.step())
            if (s.folder(q.text(0)))
                ids.append(q.text(0));
        return ids;
    }
    Stmt q(s.db().handle(),
           detail::Session::sql(s.folderFile(parentId), "SELECT entry_id FROM @.folders WHERE parent_id=? ORDER BY seq").constData());
    q.bind(1, parentId);
    while (q.step())
        ids.append(q.text(0));
    return ids;
}
}  // namespace

int32_t Folders::Count() const { return static_cast<int32_t>(childIds(*m_s, m_parentId).size()); }

FolderPtr Folders::Item(int32_t index) const
{
    const QStringList ids = childIds(*m_s, m_parentId);
    // The child list is rebuilt on every call, so a position refers to the children as they are
    // now. GetFirst and GetNext count positions from 1.
    return std::make_shared<MAPIFolder>(m_s, ids[vb::itemPosition(index, ids.size(), err::OperationFailed)]);
}

FolderPtr Folders::Item(const QString& name) const
{
    // Under a folder, the name follows childFolderByName's rules, so Add's duplicate check and
    // lookup agree.
    if (!m_parentId.isEmpty()) {
        if (const auto id = detail::childFolderByName(*m_s, m_parentId, name))
            return std::make_shared<MAPIFolder>(m_s, *id);
        vb::raiseError(err::NotFound, QStringLiteral("The attempted operation failed. An object could not be found."));
    }
    // At the root, each top folder's name is compared: an exact match wins, else the first
    // case-insensitive match.
    const QStringList ids = childIds(*m_s, m_parentId);
    QString loose;
    for (const QString& id : ids) {
        const auto r = m_s->folder(id);
        if (!r)
            continue;
        if (r->name == name)
            return std::make_shared<MAPIFolder>(m_s, id);
        if (loose.isEmpty() && r->name.compare(name, Qt::CaseInsensitive) == 0)
            loose = id;
    }
    if (!loose.isEmpty())
        return std::make_shared<MAPIFolder>(m_s, loose);
    vb::raiseError(err::NotFound, QStringLiteral("The attempted operation failed. An object could not be found."));
}

FolderPtr Folders::Item(const vb::Variant& indexOrName) const
{
    // A string selects by name; any other value is converted to a number and selects by position.
    return indexOrName.isString() ? Item(indexOrName.toString()) : Item(indexOrName.toLong());
}

FolderPtr Folders::GetFirst()
{
    // Count is queried again at each step, so children added or removed between calls change what
    // GetNext returns next.
    m_cursor = 1;
    return Count() >= 1 ? Item(1) : nullptr;
}
FolderPtr Folders::GetNext()
{
    ++m_cursor;
    return m_cursor <= Count() ? Item(m_cursor) : nullptr;
}

FolderPtr Folders::Add(const QString& name, const vb::Variant& type)
{
    detail::checkFault(FaultPoint::AddFolder);
    if (m_parentId.isEmpty())
        vb::raiseError(err::OperationFailed, QStringLiteral("A store cannot be added here."));
    const auto parent = m_s->folder(m_parentId);
    if (!parent)
        folderGone();
    if (name.isEmpty())
        vb::raiseError(err::InvalidArgument, QStringLiteral("A folder needs a name."));
    // Without a type, the new folder takes its parent's default item type. A given type must be
    // one of the listed folder kinds and is mapped through folderKindDefaultItemType.
    int itemType = parent->defaultItemType;
    if (!type.isEmpty()) {
        const int kind = type.toLong();
        static const std::vector<int> kinds = {olFolderInbox, olFolderCalendar, olFolderContacts, olFolderJournal,
                                               olFolderNotes, olFolderTasks, olFolderDrafts, olFolderSentMail,
                                               olFolderOutbox, olFolderDeletedItems};
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            vb::raiseError(err::InvalidArgument, QStringLiteral("The folder type %1 is not valid.").arg(kind));
        itemType = detail::folderKindDefaultItemType(kind);
    }
    // When a type was given and it maps to the post item type, the folder gets the mail item type
    // instead.
    if (itemType == olPostItem && !type.isEmpty())
        itemType = olMailItem;
    detail::Transaction t(m_s->db());
    // The duplicate check and the insert share the transaction. A name differing only in case from
    // an existing child counts as a duplicate.
    if (detail::childFolderByName(*m_s, m_parentId, name))
        vb::raiseError(err::OperationFailed,
                       QStringLiteral("Cannot create the folder. A folder named \"%1\" already exists.").arg(name));
    Stmt k(m_s->db().handle(), "SELECT kind FROM stores WHERE store_id=?");
    k.bind(1, parent->storeId);
    // A missing store row counts as not public. The size passed to newHexId depends only on this.
    const bool isPublic = k.step() && k.text(0) == QLatin1String("public");
    const QString id = detail::newHexId(isPublic ? 92 : 48);
    Stmt q(m_s->db().handle(),
           detail::Session::sql(m_s->folderFile(m_parentId),
                                "INSERT INTO @.folders(entry_id,store_id,parent_id,name,default_item_type,default_kind,seq) "
                                "VALUES(?,?,?,?,?,0,(SELECT COALESCE(MAX(seq),0)+1 FROM @.folders))").constData());
    q.bind(1, id).bind(2, parent->storeId).bind(3, m_parentId).bind(4, name).bind(5, itemType);
    q.run();
    t.commit();
    return std::make_shared<MAPIFolder>(m_s, id);
}

// Removes by position, under the same rules as MAPIFolder::Delete.
void Folders::Remove(int32_t index) { Item(index)->Delete(); }

FolderPtr Folders::Parent() const
{
    // The root collection has no parent folder.
    return m_parentId.isEmpty() ? nullptr : std::make_shared<MAPIFolder>(m_s, m_parentId);
}

std::vector<FolderPtr> Folders::all() const
{
    std::vector<FolderPtr> out;
    for (const QString& id : childIds(*m_s, m_parentId))
        out.push_back(std::make_shared<MAPIFolder>(m_s, id));
    return out;
}

namespace {
using enum vb::CallType;
const vb::Member<Folders> kFoldersMembers[] = {
    {"Count", Get, 0, 0, [](Folders& f, const vb::Args&) { return f.Count(); }},
    {"Item", Get, 1, 1, [](Folders& f, const vb::Args& x) { return f.Item(x[0]); }},
    {"Add", Method, 1, 2, [](Folders& f, const vb::Args& x) { return f.Add(x[0].toString(), vb::optionalArg(x, 1)); }},
};
}  // namespace

vb::Variant Folders::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kFoldersMembers, member, type, args);
}

}  // namespace outlook
