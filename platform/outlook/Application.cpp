// Application, NameSpace, folders, explorers and inspectors, and the
// attachment of a process to the running client.
#include "platform/com/Com.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/detail/Session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

namespace outlook {

using detail::Stmt;

namespace {
// The window's own handle when it is held in a shared pointer, else a new
// handle of the same window (handles carry nothing but the window's id).
template <class W>
vb::ObjectPtr windowHandle(W& self, const SessionPtr& session, int64_t id)
{
    if (auto held = self.weak_from_this().lock())
        return held;
    return std::make_shared<W>(session, id);
}

[[noreturn]] void notFound()
{
    vb::raiseError(err::NotFound, QStringLiteral("The operation failed. An object could not be found."));
}
[[noreturn]] void folderGone()
{
    vb::raiseError(err::ObjectDeleted, QStringLiteral("The folder has been moved or deleted."));
}
QString versionText(int major)
{
    switch (major) {
    case 9: return QStringLiteral("9.0.0.2416");
    case 10: return QStringLiteral("10.0.0.2627");
    case 11: return QStringLiteral("11.0.0.8312");
    case 12: return QStringLiteral("12.0.0.6423");
    default: return QStringLiteral("%1.0.0.0").arg(major);
    }
}
qint64 activeWindowOf(detail::Session& s, const char* sql)
{
    Stmt q(s.db().handle(), sql);
    return q.step() ? q.integer(0) : 0;
}
QString kindWord(const QString& messageClass)
{
    switch (detail::itemKindOfClass(messageClass)) {
    case olPostItem: return QStringLiteral("Post");
    case olTaskItem: return QStringLiteral("Task");
    case olContactItem: return QStringLiteral("Contact");
    case olAppointmentItem: return QStringLiteral("Appointment");
    default: return QStringLiteral("Message");
    }
}
}  // namespace

// ---- Application -------------------------------------------------------------------

Application::Application(SessionPtr session) : m_s(std::move(session)) {}
Application::~Application() = default;

QString Application::Version() const
{
    detail::checkFault(FaultPoint::Version);
    bool ok = false;
    int major = m_s->setting(QStringLiteral("version")).toInt(&ok);
    if (!ok || major <= 0)
        major = 12;
    return versionText(major);
}

NameSpacePtr Application::GetNamespace(const QString& type)
{
    if (type.compare(QLatin1String("MAPI"), Qt::CaseInsensitive) != 0)
        vb::raiseError(err::InvalidArgument, QStringLiteral("Only the MAPI namespace exists."));
    return std::make_shared<NameSpace>(m_s);
}
NameSpacePtr Application::Session() { return std::make_shared<NameSpace>(m_s); }
ExplorersPtr Application::Explorers() { return std::make_shared<outlook::Explorers>(m_s); }
InspectorsPtr Application::Inspectors() { return std::make_shared<outlook::Inspectors>(m_s); }

ExplorerPtr Application::ActiveExplorer()
{
    const qint64 id = activeWindowOf(*m_s, "SELECT id FROM windows WHERE open=1 AND kind='explorer' ORDER BY activated DESC LIMIT 1");
    return id ? std::make_shared<Explorer>(m_s, id) : nullptr;
}
InspectorPtr Application::ActiveInspector()
{
    const qint64 id = activeWindowOf(*m_s, "SELECT id FROM windows WHERE open=1 AND kind='inspector' ORDER BY activated DESC LIMIT 1");
    return id ? std::make_shared<Inspector>(m_s, id) : nullptr;
}
vb::ObjectPtr Application::ActiveWindow()
{
    Stmt q(m_s->db().handle(), "SELECT id, kind FROM windows WHERE open=1 ORDER BY activated DESC LIMIT 1");
    if (!q.step())
        return nullptr;
    if (q.text(1) == QLatin1String("explorer"))
        return std::make_shared<Explorer>(m_s, q.integer(0));
    return std::make_shared<Inspector>(m_s, q.integer(0));
}

ItemPtr Application::CreateItem(int32_t itemType)
{
    detail::checkFault(FaultPoint::CreateItem);
    int folderKind = olFolderDrafts;
    switch (itemType) {
    case olMailItem:
    case olPostItem: folderKind = olFolderDrafts; break;
    case olAppointmentItem: folderKind = olFolderCalendar; break;
    case olContactItem: folderKind = olFolderContacts; break;
    case olTaskItem: folderKind = olFolderTasks; break;
    case olJournalItem: folderKind = olFolderJournal; break;
    case olNoteItem: folderKind = olFolderNotes; break;
    default: vb::raiseError(err::InvalidArgument, QStringLiteral("The item type %1 is not valid.").arg(itemType));
    }
    QString folder = m_s->defaultFolderId(folderKind);
    if (folder.isEmpty())
        folder = m_s->defaultFolderId(olFolderDrafts);
    if (folder.isEmpty())
        notFound();
    return m_s->wrap(m_s->newCore(folder, detail::messageClassOfKind(itemType)));
}

vb::ObjectPtr Application::CreateObject(const QString& progId) { return com::CreateObject(progId); }

vb::ObjectPtr Application::Assistant() { vb::raiseError(vb::err::NoSuchMember); }

void Application::Quit()
{
    store::requestHostQuit(m_s->profile());
    m_s->raiseEvent(QStringLiteral("Quit"));
}

Event<>& Application::QuitEvent() { return m_s->quit; }

vb::Variant Application::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    const QString m = member.toLower();
    if (m == QLatin1String("version"))
        return Version();
    if (m == QLatin1String("name"))
        return Name();
    if (m == QLatin1String("getnamespace"))
        return vb::Variant(GetNamespace(args.empty() ? QStringLiteral("MAPI") : args[0].toString()));
    if (m == QLatin1String("session"))
        return vb::Variant(Session());
    if (m == QLatin1String("explorers"))
        return vb::Variant(Explorers());
    if (m == QLatin1String("inspectors"))
        return vb::Variant(Inspectors());
    if (m == QLatin1String("activeexplorer"))
        return vb::Variant(vb::ObjectPtr(ActiveExplorer()));
    if (m == QLatin1String("activeinspector"))
        return vb::Variant(vb::ObjectPtr(ActiveInspector()));
    if (m == QLatin1String("activewindow"))
        return vb::Variant(ActiveWindow());
    if (m == QLatin1String("createitem") && !args.empty())
        return vb::Variant(CreateItem(args[0].toLong()));
    if (m == QLatin1String("createobject") && !args.empty())
        return vb::Variant(CreateObject(args[0].toString()));
    if (m == QLatin1String("assistant"))
        return vb::Variant(Assistant());
    if (m == QLatin1String("quit")) {
        Quit();
        return {};
    }
    return Object::invoke(member, type, args);
}

// ---- NameSpace -----------------------------------------------------------------------

FolderPtr NameSpace::GetDefaultFolder(int32_t kind)
{
    static const std::vector<int> kinds = {3, 4, 5, 6, 9, 10, 11, 12, 13, 16, 18};
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        vb::raiseError(err::InvalidArgument, QStringLiteral("The default folder kind %1 is not valid.").arg(kind));
    const QString id = m_s->defaultFolderId(kind);
    if (id.isEmpty())
        notFound();
    return std::make_shared<MAPIFolder>(m_s, id);
}

FoldersPtr NameSpace::Folders() { return std::make_shared<outlook::Folders>(m_s, QString()); }

FolderPtr NameSpace::GetFolderFromID(const QString& entryId, const QString& storeId)
{
    const QString id = entryId.trimmed().toUpper();
    if (id.isEmpty())
        vb::raiseError(err::InvalidArgument, QStringLiteral("An entry identifier is needed."));
    auto row = m_s->folder(id);
    if (!row)
        notFound();
    const QString store = storeId.trimmed().toUpper();
    if (!store.isEmpty() && !row->storeId.startsWith(store))
        notFound();
    return std::make_shared<MAPIFolder>(m_s, row->entryId);
}

ItemPtr NameSpace::GetItemFromID(const QString& entryId, const QString& storeId)
{
    const QString id = entryId.trimmed().toUpper();
    if (id.isEmpty())
        vb::raiseError(err::InvalidArgument, QStringLiteral("An entry identifier is needed."));
    ItemPtr item = m_s->itemFor(id);
    if (!item)
        notFound();
    const QString store = storeId.trimmed().toUpper();
    if (!store.isEmpty()) {
        auto row = m_s->folder(item->core()->folderId);
        if (!row || !row->storeId.startsWith(store))
            notFound();
    }
    return item;
}

FolderPtr NameSpace::PickFolder()
{
    FolderPtr answer;
    if (!detail::takePickerAnswer(&answer)) {
        // Nobody scripted the answer: the person picks on screen, when the
        // program shows a picker (else the picker is cancelled).
        auto self = std::dynamic_pointer_cast<NameSpace>(weak_from_this().lock());
        if (!detail::showPickerDialog(self ? self : std::make_shared<NameSpace>(m_s), &answer))
            return nullptr;
    }
    if (answer)
        return std::make_shared<MAPIFolder>(m_s, answer->EntryID());
    return nullptr;
}

RecipientPtr NameSpace::CreateRecipient(const QString& name)
{
    if (name.trimmed().isEmpty())
        vb::raiseError(err::InvalidArgument, QStringLiteral("A recipient needs a name."));
    return std::make_shared<Recipient>(m_s, name.trimmed());
}

FolderPtr NameSpace::GetSharedDefaultFolder(const RecipientPtr& recipient, int32_t kind)
{
    if (!recipient)
        vb::raiseError(vb::err::ObjectNotSet);
    if (!recipient->Resolved() && !recipient->Resolve())
        vb::raiseError(err::OperationFailed, QStringLiteral("The recipient \"%1\" could not be resolved.").arg(recipient->Name()));
    for (const auto& mb : store::mailboxes(m_s->profile())) {
        if (mb.address.compare(recipient->Address(), Qt::CaseInsensitive) != 0)
            continue;
        Stmt q(m_s->db().handle(), "SELECT entry_id FROM folders WHERE store_id=? AND default_kind=? LIMIT 1");
        q.bind(1, mb.storeId).bind(2, kind);
        if (q.step())
            return std::make_shared<MAPIFolder>(m_s, q.text(0));
    }
    notFound();
}

RecipientPtr NameSpace::CurrentUser()
{
    for (const auto& mb : store::mailboxes(m_s->profile()))
        if (mb.primary) {
            auto r = std::make_shared<Recipient>(m_s, mb.displayName, mb.address);
            r->m_resolved = true;
            return r;
        }
    return std::make_shared<Recipient>(m_s, QString());
}

ApplicationPtr NameSpace::Application()
{
    if (auto app = m_s->application.lock())
        return app;
    return std::make_shared<outlook::Application>(m_s);
}

vb::Variant NameSpace::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    const QString m = member.toLower();
    if (m == QLatin1String("getdefaultfolder") && !args.empty())
        return vb::Variant(GetDefaultFolder(args[0].toLong()));
    if (m == QLatin1String("folders"))
        return vb::Variant(Folders());
    if (m == QLatin1String("getfolderfromid") && !args.empty())
        return vb::Variant(GetFolderFromID(args[0].toString(), args.size() > 1 ? args[1].toString() : QString()));
    if (m == QLatin1String("getitemfromid") && !args.empty())
        return vb::Variant(GetItemFromID(args[0].toString(), args.size() > 1 ? args[1].toString() : QString()));
    if (m == QLatin1String("pickfolder"))
        return vb::Variant(vb::ObjectPtr(PickFolder()));
    if (m == QLatin1String("type"))
        return Type();
    return Object::invoke(member, type, args);
}

// ---- MAPIFolder ------------------------------------------------------------------------

MAPIFolder::MAPIFolder(SessionPtr session, QString entryId) : m_s(std::move(session)), m_entryId(std::move(entryId)) {}

namespace {
detail::Session::FolderRow rowOf(detail::Session& s, const QString& id)
{
    auto r = s.folder(id);
    if (!r)
        folderGone();
    return *r;
}
void updateFolder(detail::Session& s, const QString& id, const char* sql, const vb::Variant& value)
{
    rowOf(s, id);
    Stmt q(s.db().handle(), sql);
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
    updateFolder(*m_s, m_entryId, "UPDATE folders SET name=? WHERE entry_id=?", name);
}
QString MAPIFolder::StoreID() const { return rowOf(*m_s, m_entryId).storeId; }
FolderPtr MAPIFolder::ParentFolder() const
{
    const auto r = rowOf(*m_s, m_entryId);
    return r.parentId.isEmpty() ? nullptr : std::make_shared<MAPIFolder>(m_s, r.parentId);
}
vb::ObjectPtr MAPIFolder::Parent() const
{
    if (FolderPtr p = ParentFolder())
        return p;
    return std::make_shared<NameSpace>(m_s);
}
FoldersPtr MAPIFolder::Folders()
{
    rowOf(*m_s, m_entryId);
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
    updateFolder(*m_s, m_entryId, "UPDATE folders SET web_view_url=? WHERE entry_id=?", url);
}
bool MAPIFolder::WebViewOn() const { return rowOf(*m_s, m_entryId).webViewOn; }
void MAPIFolder::SetWebViewOn(bool on)
{
    updateFolder(*m_s, m_entryId, "UPDATE folders SET web_view_on=? WHERE entry_id=?", vb::Variant(int32_t(on ? 1 : 0)));
}
int32_t MAPIFolder::DefaultItemType() const { return rowOf(*m_s, m_entryId).defaultItemType; }
QString MAPIFolder::DefaultMessageClass() const { return detail::messageClassOfKind(DefaultItemType()); }
QString MAPIFolder::FolderPath() const { return store::folderPath(m_s->profile(), m_entryId); }

ExplorerPtr MAPIFolder::GetExplorer(int32_t displayMode)
{
    rowOf(*m_s, m_entryId);
    return outlook::Explorers(m_s).Add(std::make_shared<MAPIFolder>(m_s, m_entryId), displayMode);
}

void MAPIFolder::Delete()
{
    const auto r = rowOf(*m_s, m_entryId);
    if (r.parentId.isEmpty() || r.defaultKind != 0)
        vb::raiseError(err::OperationFailed, QStringLiteral("The folder \"%1\" cannot be deleted.").arg(r.name));
    detail::Transaction t(m_s->db());
    QStringList pending{m_entryId};
    while (!pending.isEmpty()) {
        const QString id = pending.takeFirst();
        {
            Stmt c(m_s->db().handle(), "SELECT entry_id FROM folders WHERE parent_id=?");
            c.bind(1, id);
            while (c.step())
                pending.append(c.text(0));
        }
        Stmt u(m_s->db().handle(), "DELETE FROM user_props WHERE entry_id IN (SELECT entry_id FROM items WHERE folder_id=?)");
        u.bind(1, id).run();
        Stmt a(m_s->db().handle(), "DELETE FROM attachments WHERE entry_id IN (SELECT entry_id FROM items WHERE folder_id=?)");
        a.bind(1, id).run();
        Stmt i(m_s->db().handle(), "DELETE FROM items WHERE folder_id=?");
        i.bind(1, id).run();
        Stmt f(m_s->db().handle(), "DELETE FROM folders WHERE entry_id=?");
        f.bind(1, id).run();
    }
    t.commit();
}

vb::Variant MAPIFolder::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    const QString m = member.toLower();
    const bool let = type == vb::CallType::Let || type == vb::CallType::Set;
    if (m == QLatin1String("name")) {
        if (let && !args.empty()) {
            SetName(args.back().toString());
            return {};
        }
        return Name();
    }
    if (m == QLatin1String("entryid"))
        return EntryID();
    if (m == QLatin1String("storeid"))
        return StoreID();
    if (m == QLatin1String("parent"))
        return vb::Variant(Parent());
    if (m == QLatin1String("folders"))
        return vb::Variant(Folders());
    if (m == QLatin1String("items"))
        return vb::Variant(Items());
    if (m == QLatin1String("webviewurl")) {
        if (let && !args.empty()) {
            SetWebViewURL(args.back().toString());
            return {};
        }
        return WebViewURL();
    }
    if (m == QLatin1String("webviewon")) {
        if (let && !args.empty()) {
            SetWebViewOn(args.back().toBoolean());
            return {};
        }
        return WebViewOn();
    }
    if (m == QLatin1String("defaultitemtype"))
        return DefaultItemType();
    if (m == QLatin1String("folderpath"))
        return FolderPath();
    return Object::invoke(member, type, args);
}

// ---- Folders ------------------------------------------------------------------------------

Folders::Folders(SessionPtr session, QString parentId) : m_s(std::move(session)), m_parentId(std::move(parentId)) {}

namespace {
QStringList childIds(detail::Session& s, const QString& parentId)
{
    QStringList ids;
    Stmt q(s.db().handle(), parentId.isEmpty()
                                ? "SELECT f.entry_id FROM folders f JOIN stores s ON s.top_folder=f.entry_id ORDER BY s.seq"
                                : "SELECT entry_id FROM folders WHERE parent_id=? ORDER BY seq");
    if (!parentId.isEmpty())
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
    if (index < 1 || index > ids.size())
        vb::raiseError(err::OperationFailed, QStringLiteral("Array index out of bounds."));
    return std::make_shared<MAPIFolder>(m_s, ids[index - 1]);
}

FolderPtr Folders::Item(const QString& name) const
{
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
    return indexOrName.isString() ? Item(indexOrName.toString()) : Item(indexOrName.toLong());
}

FolderPtr Folders::GetFirst()
{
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
    if (m_parentId.isEmpty())
        vb::raiseError(err::OperationFailed, QStringLiteral("A store cannot be added here."));
    const auto parent = m_s->folder(m_parentId);
    if (!parent)
        folderGone();
    if (name.isEmpty())
        vb::raiseError(err::InvalidArgument, QStringLiteral("A folder needs a name."));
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
    if (itemType == olPostItem && !type.isEmpty())
        itemType = olMailItem;
    detail::Transaction t(m_s->db());
    for (const QString& id : childIds(*m_s, m_parentId))
        if (auto r = m_s->folder(id); r && r->name.compare(name, Qt::CaseInsensitive) == 0)
            vb::raiseError(err::OperationFailed,
                           QStringLiteral("Cannot create the folder. A folder named \"%1\" already exists.").arg(name));
    Stmt k(m_s->db().handle(), "SELECT kind FROM stores WHERE store_id=?");
    k.bind(1, parent->storeId);
    const bool isPublic = k.step() && k.text(0) == QLatin1String("public");
    const QString id = detail::newHexId(isPublic ? 92 : 48);
    Stmt q(m_s->db().handle(), "INSERT INTO folders(entry_id,store_id,parent_id,name,default_item_type,default_kind,seq) "
                               "VALUES(?,?,?,?,?,0,(SELECT COALESCE(MAX(seq),0)+1 FROM folders))");
    q.bind(1, id).bind(2, parent->storeId).bind(3, m_parentId).bind(4, name).bind(5, itemType);
    q.run();
    t.commit();
    return std::make_shared<MAPIFolder>(m_s, id);
}

void Folders::Remove(int32_t index) { Item(index)->Delete(); }

FolderPtr Folders::Parent() const
{
    return m_parentId.isEmpty() ? nullptr : std::make_shared<MAPIFolder>(m_s, m_parentId);
}

std::vector<FolderPtr> Folders::all() const
{
    std::vector<FolderPtr> out;
    for (const QString& id : childIds(*m_s, m_parentId))
        out.push_back(std::make_shared<MAPIFolder>(m_s, id));
    return out;
}

vb::Variant Folders::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    const QString m = member.toLower();
    if (m == QLatin1String("count"))
        return Count();
    if (m == QLatin1String("item") && !args.empty())
        return vb::Variant(Item(args[0]));
    if (m == QLatin1String("add") && !args.empty())
        return vb::Variant(Add(args[0].toString(), args.size() > 1 ? args[1] : vb::Variant()));
    return Object::invoke(member, type, args);
}

// ---- Explorers ----------------------------------------------------------------------------

Explorer::Explorer(SessionPtr session, int64_t windowId) : m_s(std::move(session)), m_id(windowId) {}

namespace {
detail::WindowRow windowOf(detail::Session& s, qint64 id)
{
    auto w = s.window(id);
    if (!w || !w->open)
        vb::raiseError(err::OperationFailed, QStringLiteral("The window has been closed."));
    return *w;
}
}  // namespace

FolderPtr Explorer::CurrentFolder() const
{
    const auto w = windowOf(*m_s, m_id);
    if (w.folderId.isEmpty() || !m_s->folder(w.folderId))
        return nullptr;
    return std::make_shared<MAPIFolder>(m_s, w.folderId);
}

void Explorer::SetCurrentFolder(const FolderPtr& folder)
{
    if (!folder)
        vb::raiseError(vb::err::ObjectNotSet);
    windowOf(*m_s, m_id);
    const auto row = m_s->folder(folder->EntryID());
    if (!row)
        folderGone();
    {
        detail::Transaction t(m_s->db());
        Stmt q(m_s->db().handle(), "UPDATE windows SET folder_id=?, caption=?, selection='[]' WHERE id=?");
        q.bind(1, row->entryId).bind(2, row->name + QStringLiteral(" - Mail")).bind(3, m_id);
        q.run();
        t.commit();
    }
    m_s->raiseEvent(QStringLiteral("FolderSwitch"), row->entryId, {}, m_id);
}

SelectionPtr Explorer::Selection() const
{
    const auto w = windowOf(*m_s, m_id);
    return std::make_shared<outlook::Selection>(m_s, w.selection);
}

QString Explorer::Caption() const { return windowOf(*m_s, m_id).caption; }

void Explorer::Activate()
{
    windowOf(*m_s, m_id);
    m_s->activateWindow(m_id);
    m_s->raiseEvent(QStringLiteral("ExplorerActivate"), {}, {}, m_id);
}
void Explorer::Display() { Activate(); }

void Explorer::Close()
{
    windowOf(*m_s, m_id);
    m_s->closeWindowRow(m_id);
    m_s->raiseEvent(QStringLiteral("ExplorerClose"), {}, {}, m_id);
}

int32_t Explorer::WindowState() const { return windowOf(*m_s, m_id).windowState; }
void Explorer::SetWindowState(int32_t state)
{
    if (state < 0 || state > 2)
        vb::raiseError(err::InvalidArgument, QStringLiteral("The window state %1 is not valid.").arg(state));
    windowOf(*m_s, m_id);
    Stmt q(m_s->db().handle(), "UPDATE windows SET window_state=? WHERE id=?");
    q.bind(1, state).bind(2, m_id).run();
}

Event<>& Explorer::CloseEvent() { return m_s->explorerEvents(m_id).close; }
Event<>& Explorer::FolderSwitch() { return m_s->explorerEvents(m_id).folderSwitch; }
Event<>& Explorer::SelectionChange() { return m_s->explorerEvents(m_id).selectionChange; }
Event<>& Explorer::Activated() { return m_s->explorerEvents(m_id).activate; }

vb::Variant Explorer::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    const QString m = member.toLower();
    if (m == QLatin1String("currentfolder")) {
        if ((type == vb::CallType::Set || type == vb::CallType::Let) && !args.empty()) {
            SetCurrentFolder(args.back().toObjectAs<MAPIFolder>());
            return {};
        }
        return vb::Variant(vb::ObjectPtr(CurrentFolder()));
    }
    if (m == QLatin1String("selection"))
        return vb::Variant(Selection());
    if (m == QLatin1String("caption"))
        return Caption();
    if (m == QLatin1String("class"))
        return Class();
    if (m == QLatin1String("activate") || m == QLatin1String("display")) {
        Activate();
        return {};
    }
    if (m == QLatin1String("close")) {
        Close();
        return {};
    }
    if (auto answer = detail::invokeWindowExtension(windowHandle(*this, m_s, m_id), member, type, args))
        return *answer;
    return Object::invoke(member, type, args);
}

int32_t Explorers::Count() const { return static_cast<int32_t>(m_s->openWindows(QStringLiteral("explorer")).size()); }

ExplorerPtr Explorers::Item(int32_t index) const
{
    const auto list = m_s->openWindows(QStringLiteral("explorer"));
    if (index < 1 || index > static_cast<int32_t>(list.size()))
        vb::raiseError(err::OperationFailed, QStringLiteral("Array index out of bounds."));
    return std::make_shared<Explorer>(m_s, list[static_cast<size_t>(index - 1)].id);
}

ExplorerPtr Explorers::Add(const FolderPtr& folder, int32_t displayMode)
{
    if (!folder)
        vb::raiseError(vb::err::ObjectNotSet);
    if (!m_s->folder(folder->EntryID()))
        folderGone();
    const qint64 id = m_s->createWindow(QStringLiteral("explorer"), folder->EntryID(), {}, displayMode);
    m_s->raiseEvent(QStringLiteral("NewExplorer"), folder->EntryID(), {}, id);
    return std::make_shared<Explorer>(m_s, id);
}

std::vector<ExplorerPtr> Explorers::all() const
{
    std::vector<ExplorerPtr> out;
    for (const auto& w : m_s->openWindows(QStringLiteral("explorer")))
        out.push_back(std::make_shared<Explorer>(m_s, w.id));
    return out;
}

Event<ExplorerPtr>& Explorers::NewExplorer() { return m_s->newExplorer; }

Selection::Selection(SessionPtr session, QStringList entryIds) : m_s(std::move(session)), m_ids(std::move(entryIds)) {}

ItemPtr Selection::Item(int32_t index) const
{
    if (index < 1 || index > Count())
        vb::raiseError(err::OperationFailed, QStringLiteral("Array index out of bounds."));
    ItemPtr item = m_s->itemFor(m_ids[index - 1]);
    if (!item)
        vb::raiseError(err::ObjectDeleted, QString::fromLatin1(kMovedOrDeletedText));
    return item;
}

// ---- Inspectors ---------------------------------------------------------------------------

Inspector::Inspector(SessionPtr session, int64_t windowId) : m_s(std::move(session)), m_id(windowId) {}

ItemPtr Inspector::CurrentItem() const
{
    const auto w = windowOf(*m_s, m_id);
    if (!w.entryId.isEmpty())
        if (ItemPtr item = m_s->itemFor(w.entryId))
            return item;
    // An item not saved yet: the process's object bound to this window.
    if (auto bound = m_s->boundCore(m_id))
        return m_s->wrap(bound);
    auto core = m_s->newCore(w.folderId, QString());
    m_s->bindToInspector(core, m_id);
    return m_s->wrap(core);
}

QString Inspector::Caption() const
{
    windowOf(*m_s, m_id);
    ItemPtr item = CurrentItem();
    QString subject = item->Subject();
    if (subject.isEmpty())
        subject = QStringLiteral("Untitled");
    return subject + QStringLiteral(" - ") + kindWord(item->MessageClass());
}

void Inspector::Activate()
{
    windowOf(*m_s, m_id);
    m_s->activateWindow(m_id);
    m_s->raiseEvent(QStringLiteral("InspectorActivate"), {}, {}, m_id);
}
void Inspector::Display() { Activate(); }
void Inspector::Close(int32_t mode) { m_s->closeInspector(m_id, mode); }

int32_t Inspector::WindowState() const { return windowOf(*m_s, m_id).windowState; }
void Inspector::SetWindowState(int32_t state)
{
    if (state < 0 || state > 2)
        vb::raiseError(err::InvalidArgument, QStringLiteral("The window state %1 is not valid.").arg(state));
    windowOf(*m_s, m_id);
    Stmt q(m_s->db().handle(), "UPDATE windows SET window_state=? WHERE id=?");
    q.bind(1, state).bind(2, m_id).run();
}

Event<>& Inspector::CloseEvent() { return m_s->inspectorEvents(m_id).close; }
Event<>& Inspector::Activated() { return m_s->inspectorEvents(m_id).activate; }

vb::Variant Inspector::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    const QString m = member.toLower();
    if (m == QLatin1String("currentitem"))
        return vb::Variant(CurrentItem());
    if (m == QLatin1String("caption"))
        return Caption();
    if (m == QLatin1String("class"))
        return Class();
    if (m == QLatin1String("activate") || m == QLatin1String("display")) {
        Activate();
        return {};
    }
    if (m == QLatin1String("close")) {
        Close(args.empty() ? olSave : args[0].toLong());
        return {};
    }
    if (auto answer = detail::invokeWindowExtension(windowHandle(*this, m_s, m_id), member, type, args))
        return *answer;
    return Object::invoke(member, type, args);
}

int32_t Inspectors::Count() const { return static_cast<int32_t>(m_s->openWindows(QStringLiteral("inspector")).size()); }

InspectorPtr Inspectors::Item(int32_t index) const
{
    const auto list = m_s->openWindows(QStringLiteral("inspector"));
    if (index < 1 || index > static_cast<int32_t>(list.size()))
        vb::raiseError(err::OperationFailed, QStringLiteral("Array index out of bounds."));
    return std::make_shared<Inspector>(m_s, list[static_cast<size_t>(index - 1)].id);
}

InspectorPtr Inspectors::Add(const ItemPtr& item)
{
    if (!item)
        vb::raiseError(vb::err::ObjectNotSet);
    return m_s->display(item->core());
}

std::vector<InspectorPtr> Inspectors::all() const
{
    std::vector<InspectorPtr> out;
    for (const auto& w : m_s->openWindows(QStringLiteral("inspector")))
        out.push_back(std::make_shared<Inspector>(m_s, w.id));
    return out;
}

Event<InspectorPtr>& Inspectors::NewInspector() { return m_s->newInspector; }

}  // namespace outlook

// ---- Session members for windows ---------------------------------------------------------------

namespace outlook::detail {

std::shared_ptr<ItemCore> Session::boundCore(qint64 inspectorId) { return m_bound.value(inspectorId).lock(); }

InspectorPtr Session::display(const std::shared_ptr<ItemCore>& core, bool announce)
{
    current(*core);
    if (core->deleted)
        vb::raiseError(err::ObjectDeleted, QString::fromLatin1(kMovedOrDeletedText));
    qint64 id = core->inspectorId;
    if (!id && !core->state.entryId.isEmpty())
        id = inspectorForEntry(core->state.entryId);
    if (id) {
        if (!core->inspectorId)
            bindToInspector(core, id);
        activateWindow(id);
        raiseEvent(QStringLiteral("InspectorActivate"), {}, {}, id);
        return std::make_shared<Inspector>(shared_from_this(), id);
    }
    {
        Transaction t(*m_db);
        id = createWindow(QStringLiteral("inspector"), core->folderId, core->state.entryId, 0);
        core->inspectorId = id;
        m_bound.insert(id, core);
        writeWorkingCopy(*core);
        t.commit();
    }
    if (announce)
        raiseEvent(QStringLiteral("NewInspector"), core->folderId, core->state.entryId, id);
    return std::make_shared<Inspector>(shared_from_this(), id);
}

void Session::closeInspector(qint64 id, int mode)
{
    auto w = window(id);
    if (!w || !w->open)
        return;
    std::shared_ptr<ItemCore> core = m_bound.value(id).lock();
    if (!core) {
        core = std::make_shared<ItemCore>();
        core->session = shared_from_this();
        bindToInspector(core, id);
        if (!core->state.entryId.isEmpty())
            m_items.insert(core->state.entryId, core);
    }
    if (mode == olSave && !current(*core).saved)
        wrap(core)->Save();
    closeWindowRow(id);
    raiseEvent(QStringLiteral("InspectorClose"), w->folderId, core->state.entryId, id);
}

}  // namespace outlook::detail

// ---- Sessions ---------------------------------------------------------------------------

namespace outlook {

namespace {
ApplicationPtr& current()
{
    static ApplicationPtr app;
    return app;
}

ApplicationPtr makeApplication(const QString& profile)
{
    auto session = detail::Session::open(profile);
    auto app = std::make_shared<Application>(session);
    session->application = app;
    return app;
}

QString hostProgram()
{
    const QString env = qEnvironmentVariable("MAILHOST_PROGRAM");
    if (!env.isEmpty())
        return env;
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        for (const QString& candidate : {dir + QStringLiteral("/mailhost"), dir + QStringLiteral("/../bin/mailhost")})
            if (QFileInfo(candidate).isExecutable())
                return candidate;
    }
    return QStandardPaths::findExecutable(QStringLiteral("mailhost"));
}

void startHost(const QString& profile)
{
    const QString program = hostProgram();
    if (program.isEmpty())
        vb::raiseError(vb::err::CannotCreateObject, QStringLiteral("The mail host program cannot be found."));
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("run")});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAILHOST_PROFILE"), profile);
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        vb::raiseError(vb::err::CannotCreateObject, QStringLiteral("The mail host could not be started."));
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (store::hostRunning(profile))
            return;
        QThread::msleep(25);
    }
    vb::raiseError(vb::err::CannotCreateObject, QStringLiteral("The mail host did not start."));
}

vb::ObjectPtr attachRunning()
{
    ApplicationPtr& app = current();
    if (app && !app->session()->quitRaised)
        return app;
    const QString profile = store::profilePath();
    if (!store::hostRunning(profile))
        vb::raiseError(vb::err::CannotCreateObject, QStringLiteral("The mail client is not running."));
    app = makeApplication(profile);
    app->session()->hostAttached = true;
    return app;
}

vb::ObjectPtr createOrAttach()
{
    ApplicationPtr& app = current();
    if (app && !app->session()->quitRaised)
        return app;
    const QString profile = store::profilePath();
    if (!store::hostRunning(profile))
        startHost(profile);
    return attachRunning();
}
}  // namespace

namespace {
// Every program that carries the client library can create and attach to it.
const bool g_registered = [] {
    registerClasses();
    return true;
}();
}  // namespace

void registerClasses()
{
    com::registerRunningObject(QStringLiteral("Outlook.Application"), attachRunning);
    for (const char* id : {"Outlook.Application", "Outlook.Application.12", "Outlook.Application.11",
                           "Outlook.Application.10", "Outlook.Application.9"})
        com::registerFactory(QString::fromLatin1(id), createOrAttach);
}

ApplicationPtr openSession(const QString& profilePath)
{
    current() = makeApplication(profilePath);
    return current();
}

ApplicationPtr openSeparateSession(const QString& profilePath) { return makeApplication(profilePath); }

ApplicationPtr currentApplication() { return current(); }

void resetSessions() { current().reset(); }

namespace {
template <class F>
struct Registered {
    QString key;
    F fn;
};
std::vector<Registered<Poller>>& pollers()
{
    static std::vector<Registered<Poller>> list;
    return list;
}
std::vector<Registered<WindowMemberExtension>>& windowExtensions()
{
    static std::vector<Registered<WindowMemberExtension>> list;
    return list;
}
template <class F>
void put(std::vector<Registered<F>>& list, const QString& key, F fn)
{
    for (auto& r : list)
        if (r.key == key) {
            r.fn = std::move(fn);
            return;
        }
    list.push_back({key, std::move(fn)});
}
}  // namespace

void registerPoller(const QString& key, Poller poller) { put(pollers(), key, std::move(poller)); }
void unregisterPoller(const QString& key)
{
    std::erase_if(pollers(), [&](const auto& r) { return r.key == key; });
}
void registerWindowMemberExtension(const QString& key, WindowMemberExtension extension)
{
    put(windowExtensions(), key, std::move(extension));
}
void unregisterWindowMemberExtension(const QString& key)
{
    std::erase_if(windowExtensions(), [&](const auto& r) { return r.key == key; });
}

namespace detail {
void runPollers(const SessionPtr& session)
{
    const auto snapshot = pollers();  // a poller may register or unregister
    for (const auto& r : snapshot) {
        try {
            r.fn(session);
        } catch (const vb::Error&) {
            // tried again at the next poll
        }
    }
}

std::optional<vb::Variant> invokeWindowExtension(const vb::ObjectPtr& window, const QString& member, vb::CallType type,
                                                 const std::vector<vb::Variant>& args)
{
    const auto snapshot = windowExtensions();
    for (const auto& r : snapshot)
        if (auto answer = r.fn(window, member, type, args))
            return answer;
    return std::nullopt;
}
}  // namespace detail

void pollEvents()
{
    for (const auto& s : detail::liveSessions()) {
        s->poll();
        detail::runPollers(s);
    }
}

}  // namespace outlook
