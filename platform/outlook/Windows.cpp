// The client's windows: explorers with their selection, and inspectors.
#include "platform/outlook/Store.h"
#include "platform/outlook/detail/Session.h"
#include "platform/vb/LateBinding.h"
#include "platform/vb/Paths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace outlook {

using detail::Stmt;
using detail::folderGone;

namespace {
// The window's own handle when it is held in a shared pointer, else a new
// handle of the same window (handles carry nothing but the window's id).
template <class W>
vb::ObjectPtr windowHandle(W& self, const SessionPtr& session, int64_t id)
{
    // lock() succeeds only when this object is owned by a shared_ptr. An object built on the
    // stack, as FindWindow builds them, yields null here, so a new handle with the same session
    // and id is made instead.
    if (auto held = self.weak_from_this().lock())
        return held;
    return std::make_shared<W>(session, id);
}

QString kindWord(const QString& messageClass)
{
    // The message class goes through itemKindOfClass, and the resulting kind picks the caption's
    // kind word. Any kind other than the four listed, a mail item included, reads "Message".
    switch (detail::itemKindOfClass(messageClass)) {
    case olPostItem: return QStringLiteral("Post");
    case olTaskItem: return QStringLiteral("Task");
    case olContactItem: return QStringLiteral("Contact");
    case olAppointmentItem: return QStringLiteral("Appointment");
    default: return QStringLiteral("Message");
    }
}
}  // namespace

// ---- Explorers ----------------------------------------------------------------------------

Explorer::Explorer(SessionPtr session, int64_t windowId) : m_s(std::move(session)), m_id(windowId) {}

namespace {
// The window row is read again on each call rather than cached, so a window closed by another
// process is noticed. A missing row, or one whose open flag is false, raises OperationFailed.
// Members call this first as a guard even when they discard the row.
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
    // An empty folder id, or a folder whose row no longer exists, yields Nothing rather than an
    // error.
    if (w.folderId.isEmpty() || !m_s->folder(w.folderId))
        return nullptr;
    return std::make_shared<MAPIFolder>(m_s, w.folderId);
}

void Explorer::SetCurrentFolder(const FolderPtr& folder)
{
    if (!folder)
        vb::raiseError(vb::err::ObjectNotSet);
    // Called only for its check: a closed window raises here, before the folder is looked up.
    windowOf(*m_s, m_id);
    const auto row = m_s->folder(folder->EntryID());
    if (!row)
        folderGone();
    {
        detail::Transaction t(m_s->db());
        // Switching folder clears the selection to an empty JSON array and retitles the window, so
        // folder "Inbox" gives the caption "Inbox - Mail". The transaction commits before the
        // event is raised, so handlers read the new row.
        Stmt q(m_s->db().handle(), "UPDATE windows SET folder_id=?, caption=?, selection='[]' WHERE id=?");
        q.bind(1, row->entryId).bind(2, row->name + QStringLiteral(" - Mail")).bind(3, m_id);
        q.run();
        t.commit();
    }
    // Raised only after the commit: the session logs it for other processes and raises it here at
    // once.
    m_s->raiseEvent(QStringLiteral("FolderSwitch"), row->entryId, {}, m_id);
}

SelectionPtr Explorer::Selection() const
{
    const auto w = windowOf(*m_s, m_id);
    // The Selection holds a copy of the entry ids as stored now, so a later change of the window's
    // selection does not alter it.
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
    // The open check comes first, so closing an already closed window raises instead of logging a
    // second ExplorerClose.
    windowOf(*m_s, m_id);
    m_s->closeWindowRow(m_id);
    m_s->raiseEvent(QStringLiteral("ExplorerClose"), {}, {}, m_id);
}

int32_t Explorer::WindowState() const { return windowOf(*m_s, m_id).windowState; }
void Explorer::SetWindowState(int32_t state)
{
    // Only 0 to 2 are accepted. This check runs before the window check, so an invalid state on a
    // closed window reports the state.
    if (state < 0 || state > 2)
        vb::raiseError(err::InvalidArgument, QStringLiteral("The window state %1 is not valid.").arg(state));
    windowOf(*m_s, m_id);
    Stmt q(m_s->db().handle(), "UPDATE windows SET window_state=? WHERE id=?");
    q.bind(1, state).bind(2, m_id).run();
}

// Events live in the session's registry keyed by window id, so every Explorer handle of one window
// returns the same Event objects. A handler added through one handle therefore fires for all of
// them.
Event<>& Explorer::CloseEvent() { return m_s->explorerEvents(m_id).close; }
Event<>& Explorer::FolderSwitch() { return m_s->explorerEvents(m_id).folderSwitch; }
Event<>& Explorer::SelectionChange() { return m_s->explorerEvents(m_id).selectionChange; }
Event<>& Explorer::Activated() { return m_s->explorerEvents(m_id).activate; }

namespace {
using enum vb::CallType;
// Each entry gives tryInvokeMember a name, a call type, the minimum and maximum argument counts,
// and a handler. CurrentFolder takes both Set and Let, with the folder as the last argument;
// Display runs Activate.
const vb::Member<Explorer> kExplorerMembers[] = {
    {"CurrentFolder", Get, 0, 0, [](Explorer& e, const vb::Args&) { return vb::ObjectPtr(e.CurrentFolder()); }},
    {"CurrentFolder", Set, 1, 1, [](Explorer& e, const vb::Args& x) { e.SetCurrentFolder(x.back().toObjectAs<MAPIFolder>()); }},
    {"CurrentFolder", Let, 1, 1, [](Explorer& e, const vb::Args& x) { e.SetCurrentFolder(x.back().toObjectAs<MAPIFolder>()); }},
    {"Selection", Get, 0, 0, [](Explorer& e, const vb::Args&) { return e.Selection(); }},
    {"Caption", Get, 0, 0, [](Explorer& e, const vb::Args&) { return e.Caption(); }},
    {"Class", Get, 0, 0, [](Explorer& e, const vb::Args&) { return e.Class(); }},
    {"Activate", Method, 0, 0, [](Explorer& e, const vb::Args&) { e.Activate(); }},
    {"Display", Method, 0, 0, [](Explorer& e, const vb::Args&) { e.Activate(); }},
    {"Close", Method, 0, 0, [](Explorer& e, const vb::Args&) { e.Close(); }},
};
}  // namespace

vb::Variant Explorer::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    // Members are looked up in this order: this class's table, then the registered window
    // extensions, then the base Object. The first that answers wins, so a name in the table hides
    // an extension's member of the same name.
    if (auto answer = vb::tryInvokeMember(*this, kExplorerMembers, member, type, args))
        return *answer;
    // The office layer's members (CommandBars).
    if (auto answer = detail::invokeWindowExtension(windowHandle(*this, m_s, m_id), member, type, args))
        return *answer;
    return Object::invoke(member, type, args);
}

int32_t Explorers::Count() const { return static_cast<int32_t>(m_s->openWindows(QStringLiteral("explorer")).size()); }

ExplorerPtr Explorers::Item(int32_t index) const
{
    const auto list = m_s->openWindows(QStringLiteral("explorer"));
    // itemPosition turns the caller's index into a position in the list, with OperationFailed as
    // its error. The open windows are reread on each call, so an index follows the current list.
    const auto at = vb::itemPosition(index, static_cast<qsizetype>(list.size()), err::OperationFailed);
    return std::make_shared<Explorer>(m_s, list[static_cast<size_t>(at)].id);
}

ExplorerPtr Explorers::Add(const FolderPtr& folder, int32_t displayMode)
{
    // The tests' fault hook runs before the argument checks, so an injected failure strikes even a
    // call with a null folder.
    detail::checkFault(FaultPoint::AddExplorer);
    if (!folder)
        vb::raiseError(vb::err::ObjectNotSet);
    if (!m_s->folder(folder->EntryID()))
        folderGone();
    // The new window shows the folder with an empty entry id. Its row id becomes the Explorer's
    // identity and the event's window id.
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
    // An id that resolves to no item, because it was moved or deleted since the selection was
    // taken, raises ObjectDeleted with the client's moved-or-deleted text.
    ItemPtr item = m_s->itemFor(m_ids[vb::itemPosition(index, m_ids.size(), err::OperationFailed)]);
    if (!item)
        vb::raiseError(err::ObjectDeleted, QString::fromLatin1(kMovedOrDeletedText));
    return item;
}

// ---- Inspectors ---------------------------------------------------------------------------

Inspector::Inspector(SessionPtr session, int64_t windowId) : m_s(std::move(session)), m_id(windowId) {}

ItemPtr Inspector::CurrentItem() const
{
    detail::checkFault(FaultPoint::CurrentItem);
    const auto w = windowOf(*m_s, m_id);
    // The item is resolved in this order: the saved item named by the window's entry id, then the
    // unsaved object already bound to this window. Only when neither exists is a fresh core with
    // an empty message class made in the window's folder. It is bound so that later calls return
    // the same object.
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
    // CurrentItem may create and bind a new item for a window that has none, so reading the
    // caption can do so too. A task with an empty subject gives "Untitled - Task".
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
// Unlike the other members, Close makes no open check here and passes the window id and mode
// straight to the session.
void Inspector::Close(int32_t mode) { m_s->closeInspector(m_id, mode); }

// Read from the profile's settings on each call rather than per window, so every inspector gives
// the same answer. Only the exact text "1" counts as on.
bool Inspector::IsWordMail() const { return m_s->setting(QStringLiteral("wordMail")) == QLatin1String("1"); }
int32_t Inspector::EditorType() const { return IsWordMail() ? 4 : 2; }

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

namespace {
using enum vb::CallType;
// IsWordMail is registered as a Method, not a Get. Close takes zero or one argument and defaults
// to olSave.
const vb::Member<Inspector> kInspectorMembers[] = {
    {"CurrentItem", Get, 0, 0, [](Inspector& i, const vb::Args&) { return i.CurrentItem(); }},
    {"Caption", Get, 0, 0, [](Inspector& i, const vb::Args&) { return i.Caption(); }},
    {"Class", Get, 0, 0, [](Inspector& i, const vb::Args&) { return i.Class(); }},
    {"Activate", Method, 0, 0, [](Inspector& i, const vb::Args&) { i.Activate(); }},
    {"Display", Method, 0, 0, [](Inspector& i, const vb::Args&) { i.Activate(); }},
    {"IsWordMail", Method, 0, 0, [](Inspector& i, const vb::Args&) { return i.IsWordMail(); }},
    {"EditorType", Get, 0, 0, [](Inspector& i, const vb::Args&) { return i.EditorType(); }},
    {"Close", Method, 0, 1, [](Inspector& i, const vb::Args& x) { i.Close(x.empty() ? olSave : x[0].toLong()); }},
};
}  // namespace

vb::Variant Inspector::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    if (auto answer = vb::tryInvokeMember(*this, kInspectorMembers, member, type, args))
        return *answer;
    // The office layer's members (CommandBars, ModifiedFormPages).
    if (auto answer = detail::invokeWindowExtension(windowHandle(*this, m_s, m_id), member, type, args))
        return *answer;
    return Object::invoke(member, type, args);
}

int32_t Inspectors::Count() const { return static_cast<int32_t>(m_s->openWindows(QStringLiteral("inspector")).size()); }

InspectorPtr Inspectors::Item(int32_t index) const
{
    const auto list = m_s->openWindows(QStringLiteral("inspector"));
    const auto at = vb::itemPosition(index, static_cast<qsizetype>(list.size()), err::OperationFailed);
    return std::make_shared<Inspector>(m_s, list[static_cast<size_t>(at)].id);
}

InspectorPtr Inspectors::Add(const ItemPtr& item)
{
    if (!item)
        vb::raiseError(vb::err::ObjectNotSet);
    // The inspector is opened on the item's core, so it shows the same object the caller's handle
    // refers to.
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

// ---- Top-level windows -------------------------------------------------------------------------

namespace outlook {

namespace {
// For window 7 this gives the key "windowIcon.7.big" when big is nonzero, and "windowIcon.7.small"
// when it is zero.
QString iconSetting(int64_t windowId, int big)
{
    return QStringLiteral("windowIcon.%1.%2").arg(windowId).arg(big ? QStringLiteral("big") : QStringLiteral("small"));
}
}  // namespace

// Explorers are searched before inspectors, so a caption shared by an explorer and an inspector
// matches the explorer. Computing an inspector's caption may bind a new item to it. Returns 0 when
// no window matches.
int64_t FindWindow(const ApplicationPtr& app, const QString& caption)
{
    const SessionPtr& s = app->session();
    for (const auto& w : s->openWindows(QStringLiteral("explorer")))
        if (Explorer(s, w.id).Caption() == caption)
            return w.id;
    for (const auto& w : s->openWindows(QStringLiteral("inspector")))
        if (Inspector(s, w.id).Caption() == caption)
            return w.id;
    return 0;
}

void SendSetIcon(const ApplicationPtr& app, int64_t windowId, int big, const QString& iconFile)
{
    const SessionPtr& s = app->session();
    bool open = false;
    // The id is checked against the open windows of both kinds.
    for (const char* kind : {"explorer", "inspector"})
        for (const auto& w : s->openWindows(QString::fromLatin1(kind)))
            open = open || w.id == windowId;
    const QString file = vb::toNativePath(iconFile);
    // The request is dropped without an error when the window is not open or the path, once
    // converted to native form, is not a file. It is kept as a profile setting, and windowIcon
    // reads it back under the same key.
    if (!open || !QFileInfo(file).isFile())
        return;
    store::setSetting(s->profile(), iconSetting(windowId, big), file);
}

QString windowIcon(const ApplicationPtr& app, int64_t windowId, int big)
{
    return app->session()->setting(iconSetting(windowId, big));
}

}  // namespace outlook
