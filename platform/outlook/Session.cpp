// One process's attachment to the mail store: item objects, the event log and
// the raising of events (own actions at once, other processes' from the log).
#include "platform/outlook/Store.h"
#include "platform/outlook/detail/Session.h"
#include "platform/vb/DateTime.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <chrono>
#include <QJsonArray>
#include <QJsonDocument>
#include <sqlite3.h>

namespace outlook::detail {

namespace {
// Every session opened in this process is listed here as a weak pointer. open() appends each new
// session, and liveSessions() drops the entries of sessions that have ended.
std::vector<std::weak_ptr<Session>>& registry()
{
    static std::vector<std::weak_ptr<Session>> list;
    return list;
}

// The stored JSON goes to the row as the UTF-8 it is written in.
QByteArray toJsonText(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
// Text that does not parse, or that parses to something other than an object, comes back as an
// empty object. The caller then sees no properties rather than an error.
QJsonObject fromJsonText(const QByteArray& utf8) { return QJsonDocument::fromJson(utf8).object(); }

// A text property longer than this stands in item_texts, as it is, and the
// props JSON names it there: inside the JSON every save of the item would
// write it again (a control character as six bytes) and every load would
// parse it.
constexpr qsizetype kLongTextChars = 16 * 1024;
// The length is counted in UTF-16 units, not bytes. A text of 16384 units stays inside the props
// JSON, while one of 16385 goes apart. Non-string values never go apart.
bool isLongText(const vb::Variant& v) { return v.isString() && v.toString().size() > kLongTextChars; }
// What props holds for a long text.
const QString kApartKey = QStringLiteral("apart");

// A long text as its row keeps it: UTF-8 text, or the UTF-16 itself as a
// blob when it holds half a surrogate pair alone (which UTF-8 cannot carry).
void bindLongText(Stmt& q, int i, const QString& text)
{
    // A lone surrogate makes isValidUtf16 false. The blob is then the raw UTF-16 in host byte
    // order, two bytes per unit, so a three-unit text becomes a six-byte blob.
    if (text.isValidUtf16())
        q.bind(i, text);
    else
        q.bindBlob(i, QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))));
}
// The column's stored type tells which form bindLongText wrote. A blob is turned back into UTF-16
// by halving its byte count, and an odd trailing byte falls away in the integer division.
QString longTextAt(const Stmt& q, int col)
{
    if (!q.isBlob(col))
        return q.text(col);
    const QByteArray utf16 = q.blob(col);
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / qsizetype(sizeof(char16_t)));
}

// A statement kept for the session's life is reset after each use.
struct ResetAfter {
    Stmt& stmt;
    ~ResetAfter() { stmt.reset(); }
};

}  // namespace

// The hook is process-wide and empty until setFaultHook fills it.
std::function<void(FaultPoint)>& faultHook()
{
    static std::function<void(FaultPoint)> hook;
    return hook;
}

// With no hook set, nothing happens at a fault point. Otherwise the hook is called with the point
// that was reached.
void checkFault(FaultPoint point)
{
    if (faultHook())
        faultHook()(point);
}

// Expired entries are erased first, so the registry does not grow with sessions that have ended.
// Only sessions still owned somewhere are returned.
std::vector<std::shared_ptr<Session>> liveSessions()
{
    std::vector<std::shared_ptr<Session>> out;
    auto& list = registry();
    std::erase_if(list, [](const std::weak_ptr<Session>& w) { return w.expired(); });
    for (auto& w : list)
        if (auto s = w.lock())
            out.push_back(s);
    return out;
}

// An empty profile means the store's default profile path. Rows this session logs carry its new
// origin id, so its own poll skips them. The starting log positions are the current maximum seq of
// each file, so a new session raises none of the events logged before it opened.
std::shared_ptr<Session> Session::open(const QString& profile, bool pollFromEventLoop, Db::Open create)
{
    std::shared_ptr<Session> s(new Session);
    s->m_profile = profile.isEmpty() ? store::profilePath() : profile;
    s->m_origin = newHexId(16);
    s->m_db = std::make_unique<Db>(store::databaseFile(s->m_profile), create);
    ensureSchema(*s->m_db);
    s->attachPublicStore();
    // The public file comes after the own file, so the loop ends with break when no public store
    // is shared.
    for (File file : {File::Own, File::Public}) {
        if (file == File::Public && !s->sharesPublicStore())
            break;
        // COALESCE turns an empty log into 0. The first row logged later, with seq 1 or more, is
        // then read by the first poll.
        Stmt q(s->m_db->handle(), sql(file, "SELECT COALESCE(MAX(seq),0) FROM @.events").constData());
        if (q.step())
            (file == File::Own ? s->m_lastSeq : s->m_lastPublicSeq) = q.integer(0);
    }
    registry().push_back(s);
    s->startHeartbeat(pollFromEventLoop && QCoreApplication::instance());
    // Wake-ups and the fallback timer are wired only when the caller asks for it and a Qt
    // application object exists to run them.
    if (pollFromEventLoop && QCoreApplication::instance()) {
        // The listeners and the timer hold only a weak pointer. Once the session is gone, a
        // wake-up or tick does nothing and does not keep it alive.
        std::weak_ptr<Session> weak = s;
        auto pollNow = [weak] {
            if (auto self = weak.lock())
                self->pollFromLoop();
        };
        s->m_wake = std::make_unique<WakeListener>(s->m_profile, pollNow);
        if (s->sharesPublicStore())
            s->m_publicWake = std::make_unique<WakeListener>(QFileInfo(s->m_publicFile).absolutePath(), pollNow, true);
        s->m_timer = std::make_unique<QTimer>();
        // The fallback interval depends on whether the profile's listener is actually listening
        // for wake-ups.
        s->m_timer->setInterval(fallbackPollInterval(s->m_wake->listening()));
        QObject::connect(s->m_timer.get(), &QTimer::timeout, pollNow);
        s->m_timer->start();
    }
    return s;
}

// The public store's file is named by the publicStore setting. When the setting is empty, the
// session works on its own file alone.
void Session::attachPublicStore()
{
    m_publicFile = setting(QStringLiteral("publicStore"));
    if (m_publicFile.isEmpty())
        return;
    {
        // Opened alone first: made ready (its schema, its journal) as any
        // store is, in its team's folder.
        Db shared(m_publicFile, Db::Open::Existing, Db::Access::Team);
        // This separate connection closes at the end of the block, before the same file is
        // attached to the session's own connection.
        ensureSchema(shared);
    }
    // The attached schema is named pub. sql() turns "@." into "pub." for the public file, so every
    // public query depends on this name.
    Stmt a(m_db->handle(), "ATTACH DATABASE ? AS pub");
    a.bind(1, m_publicFile).run();
    m_db->exec("PRAGMA pub.synchronous=NORMAL");
    wakePublicStoreAfterCommits(m_db->handle(), m_profile, QFileInfo(m_publicFile).absolutePath());
}

// Every "@." in the text is replaced. For example, "SELECT x FROM @.events" becomes "SELECT x FROM
// pub.events" for the public file and "SELECT x FROM events" for the own file.
QByteArray Session::sql(File file, const char* text)
{
    QByteArray out(text);
    out.replace("@.", file == File::Public ? QByteArrayLiteral("pub.") : QByteArray());
    return out;
}

// Folder ids are compared upper-cased and cached once found. The public file is checked first. A
// folder found in neither file is answered as Own but not cached, so it is looked up again on the
// next call.
Session::File Session::folderFile(const QString& folderId)
{
    if (!sharesPublicStore() || folderId.isEmpty())
        return File::Own;
    const QString id = folderId.toUpper();
    const auto known = m_folderFiles.constFind(id);
    if (known != m_folderFiles.constEnd())
        return *known;
    Stmt q(m_db->handle(), "SELECT 1 FROM pub.folders WHERE entry_id=?");
    q.bind(1, id);
    if (q.step()) {
        m_folderFiles.insert(id, File::Public);
        return File::Public;
    }
    Stmt own(m_db->handle(), "SELECT 1 FROM folders WHERE entry_id=?");
    own.bind(1, id);
    if (own.step())
        m_folderFiles.insert(id, File::Own);
    return File::Own;
}

Session::File Session::itemFile(const QString& entryId)
{
    // An item moves between the files (a public item deleted into the
    // user's Deleted Items), so it is looked for each time.
    if (!sharesPublicStore() || entryId.isEmpty())
        return File::Own;
    // No row in the public items table means the own file. That answer is also given for an id
    // that exists in neither file.
    Stmt q(m_db->handle(), "SELECT 1 FROM pub.items WHERE entry_id=?");
    q.bind(1, entryId.toUpper());
    return q.step() ? File::Public : File::Own;
}

// This restarts the countdown from now with the current interval. A session that does not poll
// from the event loop has no timer, and nothing happens.
void Session::restartPollTimer()
{
    if (m_timer)
        m_timer->start(fallbackPollInterval(m_wake && m_wake->listening()));
}

void Session::pollFromLoop()
{
    // A wake-up or tick inside a handler's own event loop (a dialog) is
    // answered when the outer poll's handlers have returned, so that the
    // events of one poll are raised one after the other, never inside
    // each other.
    if (m_inLoopPoll) {
        m_wokenDuringPoll = true;
        return;
    }
    m_inLoopPoll = true;
    // The guard clears the flag on every way out, a throwing poll included, so later wake-ups are
    // not stuck in the deferred state.
    struct Polling {
        bool& flag;
        ~Polling() { flag = false; }
    } polling{m_inLoopPoll};
    // The held reference keeps the session alive until the loop returns, even if a handler drops
    // every other owner.
    auto self = shared_from_this();  // a handler may end the session
    // A wake-up that arrives during a pass only sets the flag. The loop then runs another full
    // pass, so no wake-up is lost.
    do {
        m_wokenDuringPoll = false;
        pollOnceFromLoop();
    } while (m_wokenDuringPoll);
}

void Session::pollOnceFromLoop()
{
    bool changed = true;
    try {
        if (!m_dataVersion)
            m_dataVersion = std::make_unique<Stmt>(m_db->handle(), "PRAGMA data_version");
        ResetAfter done{*m_dataVersion};
        m_dataVersion->step();
        const qint64 version = m_dataVersion->integer(0);
        // SQLite's data_version changes when another connection commits to the file. This
        // session's own commits leave it unchanged; those are dispatched at once when they are
        // made.
        changed = version != m_seenVersion;
        m_seenVersion = version;
        if (sharesPublicStore()) {
            if (!m_publicDataVersion)
                m_publicDataVersion = std::make_unique<Stmt>(m_db->handle(), "PRAGMA pub.data_version");
            ResetAfter donePublic{*m_publicDataVersion};
            m_publicDataVersion->step();
            const qint64 publicVersion = m_publicDataVersion->integer(0);
            // A change in either file is enough to poll both logs.
            changed = changed || publicVersion != m_seenPublicVersion;
            m_seenPublicVersion = publicVersion;
        }
    } catch (const vb::Error&) {
        // a busy store: looked at in full
    }
    if (changed) {
        try {
            poll();
        } catch (const vb::Error&) {
            // a busy or failing store is tried again at the next tick
            m_seenVersion = -1;
            m_seenPublicVersion = -1;
        }
        // The pollers run after a poll attempt, including one that failed. The host check below
        // runs on every tick.
        runPollers(shared_from_this());
    }
    checkHost();
}

// The session's heartbeat ends together with the session.
Session::~Session() { endHeartbeat(); }

QString Session::setting(const QString& name)
{
    Stmt q(m_db->handle(), "SELECT value FROM settings WHERE name=?");
    q.bind(1, name);
    // A setting that is not stored reads as an empty string.
    return q.step() ? q.text(0) : QString();
}

void Session::log(const QString& kind, const QString& folderId, const QString& entryId, qint64 windowId,
                  const QString& name)
{
    // What happens to the items of the team's public folders is logged in
    // that store, where every user's processes read it; the rest (windows,
    // an item's Write and property changes, which only this client's
    // processes see) in the profile's own log.
    const bool itemEvent = kind == QLatin1String("ItemAdd") || kind == QLatin1String("ItemChange") ||
                           kind == QLatin1String("ItemRemove");
    // Only the three item kinds can go to the public file, and only when their folder lives there.
    // Every other kind goes to the own log.
    const File file = itemEvent ? folderFile(folderId) : File::Own;
    Stmt q(m_db->handle(),
           sql(file, "INSERT INTO @.events(origin,kind,folder_id,entry_id,window_id,name) VALUES(?,?,?,?,?,?)").constData());
    // Each row carries this session's origin, which readLog uses to skip the session's own rows.
    q.bind(1, m_origin).bind(2, kind).bind(3, folderId).bind(4, entryId).bind(5, windowId).bind(6, name);
    q.run();
}

void Session::readLog(Stmt& q, qint64* lastSeq, std::vector<LogRow>* rows)
{
    // Advance over exactly the rows read (own ones included, not raised):
    // a row committed meanwhile is read by the next poll.
    ResetAfter done{q};  // no read of the log is left open between polls
    // Rows with seq above the last one read are returned in seq order. lastSeq moves to the
    // highest seq seen, including this session's own rows, so those are never read twice.
    q.bind(1, *lastSeq);
    while (q.step()) {
        *lastSeq = std::max(*lastSeq, q.integer(0));
        if (q.text(6) != m_origin)
            rows->push_back({q.integer(0), q.text(1), q.text(2), q.text(3), q.text(5), q.integer(4)});
    }
}

void Session::poll()
{
    // The same text serves both files, with "@." replaced per file.
    static const char* const kRead = "SELECT seq,kind,folder_id,entry_id,window_id,name,origin FROM @.events "
                                     "WHERE seq>? ORDER BY seq";
    std::vector<LogRow> rows;
    if (!m_pollRows)
        m_pollRows = std::make_unique<Stmt>(m_db->handle(), sql(File::Own, kRead).constData());
    // All of the own file's rows are gathered before the public file's. Within one poll, own-file
    // events are raised first, whatever the commit order across the two files.
    readLog(*m_pollRows, &m_lastSeq, &rows);
    if (sharesPublicStore()) {
        if (!m_pollPublicRows)
            m_pollPublicRows = std::make_unique<Stmt>(m_db->handle(), sql(File::Public, kRead).constData());
        readLog(*m_pollPublicRows, &m_lastPublicSeq, &rows);
    }
    auto self = shared_from_this();  // handlers may drop the last outside reference
    for (const LogRow& r : rows) {
        try {
            // Catching per row lets a failing handler leave the later rows still raised.
            dispatch(r.kind, r.folderId, r.entryId, r.windowId, r.name);
        } catch (const vb::Error&) {
            // a handler's failure stays with that handler
        }
    }
    checkHost();
}

void Session::checkHost()
{
    // A host that ended without its Quit (killed) is noticed at the next
    // fallback poll, or a poll half a second after the last look.
    if (!hostAttached)
        return;
    // A steady clock is used, so changes to the wall clock do not affect the throttle.
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
    // Checks are at least 500 ms apart: a call 300 ms after the last look returns without asking
    // about the host.
    if (now - m_lastHostCheck < 500)
        return;
    m_lastHostCheck = now;
    if (!store::hostRunning(m_profile))
        raiseQuit();
}

void Session::raiseQuit()
{
    // Quit is raised at most once per session, whether it comes from the log, announceQuit or a
    // vanished host.
    if (quitRaised)
        return;
    quitRaised = true;
    quit.raise();
}

void Session::dispatch(const QString& kind, const QString& folderId, const QString& entryId, qint64 windowId,
                       const QString& name)
{
    // The cached object is found by entry id first, then by the inspector window it is bound to.
    // Neither found means the event touches no object alive in this process.
    auto coreFor = [&]() -> std::shared_ptr<ItemCore> {
        if (!entryId.isEmpty())
            if (auto c = m_items.value(entryId).lock())
                return c;
        if (windowId)
            if (auto c = m_bound.value(windowId).lock())
                return c;
        return nullptr;
    };
    if (kind == QLatin1String("ItemAdd")) {
        auto it = m_itemsEvents.find(folderId);
        // The item is loaded only when a handler listens. If it is already gone, itemFor gives
        // null and nothing is raised.
        if (it != m_itemsEvents.end() && it->second->itemAdd.handlerCount() > 0)
            if (ItemPtr item = itemFor(entryId))
                it->second->itemAdd.raise(item);
    } else if (kind == QLatin1String("ItemChange")) {
        // The cached object is refreshed before handlers run, so what they read reflects the
        // change.
        if (auto c = coreFor())
            refresh(*c);
        auto it = m_itemsEvents.find(folderId);
        if (it != m_itemsEvents.end() && it->second->itemChange.handlerCount() > 0)
            if (ItemPtr item = itemFor(entryId))
                it->second->itemChange.raise(item);
    } else if (kind == QLatin1String("ItemRemove")) {
        if (auto c = coreFor())
            refresh(*c);
        auto it = m_itemsEvents.find(folderId);
        // ItemRemove carries no item. It is raised for any folder that has an events object,
        // whether or not anyone listens.
        if (it != m_itemsEvents.end())
            it->second->itemRemove.raise();
    } else if (kind == QLatin1String("Write")) {
        if (auto c = coreFor()) {
            // A new item saved from a window elsewhere gains an entry id there. Caching the bound
            // object under that id lets later item events find it.
            if (windowId && !entryId.isEmpty())
                m_items.insert(entryId, c);
            refresh(*c);
            // The handlers run on a copy of the pointer, so the events object stays alive even if
            // a handler drops the item.
            auto events = c->events;
            // The write is already stored, so whatever a handler sets in cancel is not read
            // afterwards.
            bool cancel = false;
            events->write.raise(cancel);
        }
    } else if (kind == QLatin1String("PropertyChange") || kind == QLatin1String("CustomPropertyChange")) {
        if (auto c = coreFor()) {
            refresh(*c);
            auto events = c->events;
            if (kind == QLatin1String("PropertyChange"))
                events->propertyChange.raise(name);
            else
                events->customPropertyChange.raise(name);
        }
    } else if (kind == QLatin1String("NewExplorer") || kind == QLatin1String("NewInspector")) {
        // The client announces a window while it opens: one that another
        // process opened and closed again before this poll is never announced.
        const auto w = window(windowId);
        // A window that no longer exists or is already closed is not announced.
        if (!w || !w->open)
            return;
        if (kind == QLatin1String("NewExplorer"))
            newExplorer.raise(std::make_shared<Explorer>(shared_from_this(), windowId));
        else
            newInspector.raise(std::make_shared<Inspector>(shared_from_this(), windowId));
    } else if (kind == QLatin1String("ExplorerClose") || kind == QLatin1String("FolderSwitch") ||
               kind == QLatin1String("SelectionChange") || kind == QLatin1String("ExplorerActivate")) {
        auto it = m_explorerEvents.find(windowId);
        // No events object for this window means no handler was ever attached, so nothing is
        // raised.
        if (it == m_explorerEvents.end())
            return;
        auto ev = it->second;
        if (kind == QLatin1String("ExplorerClose"))
            ev->close.raise();
        else if (kind == QLatin1String("FolderSwitch"))
            ev->folderSwitch.raise();
        else if (kind == QLatin1String("SelectionChange"))
            ev->selectionChange.raise();
        else
            ev->activate.raise();
    } else if (kind == QLatin1String("InspectorClose") || kind == QLatin1String("InspectorActivate")) {
        if (kind == QLatin1String("InspectorClose")) {
            // The item's close is raised first, then the inspector's close. Only after both is the
            // binding removed and the item reloaded from its row.
            if (auto c = coreFor()) {
                bool cancel = false;
                auto events = c->events;
                events->close.raise(cancel);
            }
        }
        // The inspector's handlers still see the item as the window showed
        // it; its working copy goes afterwards.
        auto it = m_inspectorEvents.find(windowId);
        if (it != m_inspectorEvents.end()) {
            auto ev = it->second;
            if (kind == QLatin1String("InspectorClose"))
                ev->close.raise();
            else
                ev->activate.raise();
        }
        if (kind == QLatin1String("InspectorClose"))
            unbindInspector(windowId, true);
    } else if (kind == QLatin1String("Quit")) {
        raiseQuit();
    } else if (kind == QLatin1String("HostQuit")) {
        hostQuitRequested.raise();
    } else if (kind == QLatin1String("Send")) {
        sendRequested.raise();
    }
}

const QStringList& Session::folderOrder(const QString& folderId)
{
    // Each folder keeps its ordered ids and the log seq they reflect. A seq below zero, which a
    // failed read leaves, forces a reread.
    FolderOrder& order = m_orders[folderId];
    const File file = folderFile(folderId);
    if (order.seq >= 0) {
        // Only adds and removes change the order. Moves are logged as a remove and an add, so they
        // count. An ItemChange leaves the cached list in use.
        Stmt q(m_db->handle(), sql(file, "SELECT 1 FROM @.events WHERE folder_id=? AND seq>? "
                                         "AND kind IN ('ItemAdd','ItemRemove') LIMIT 1").constData());
        q.bind(1, folderId).bind(2, order.seq);
        if (!q.step())
            return order.ids;
    }
    // One snapshot for the log position and the list.
    const bool outer = m_db->depth == 0;
    if (outer)
        m_db->exec("BEGIN");
    try {
        Stmt m(m_db->handle(), sql(file, "SELECT COALESCE(MAX(seq),0) FROM @.events").constData());
        m.step();
        order.seq = m.integer(0);
        order.ids.clear();
        Stmt q(m_db->handle(), sql(file, "SELECT entry_id FROM @.items WHERE folder_id=? ORDER BY pos").constData());
        q.bind(1, folderId);
        while (q.step())
            order.ids.append(q.text(0));
    } catch (...) {
        if (outer)
            m_db->exec("ROLLBACK");
        // The list may be half filled, so seq -1 keeps it from being served by the next call.
        order.seq = -1;
        throw;
    }
    if (outer)
        m_db->exec("COMMIT");
    return order.ids;
}

ItemsEvents& Session::itemsEvents(const QString& folderId)
{
    // The events object is created on first use and then kept in the map. Dispatch and persist
    // copy the shared pointer while they raise.
    auto& p = m_itemsEvents[folderId];
    if (!p)
        p = std::make_shared<ItemsEvents>();
    return *p;
}
ExplorerEvents& Session::explorerEvents(qint64 id)
{
    // Created on first request and kept under the window id, like the folder events.
    auto& p = m_explorerEvents[id];
    if (!p)
        p = std::make_shared<ExplorerEvents>();
    return *p;
}
InspectorEvents& Session::inspectorEvents(qint64 id)
{
    // Created on first request and kept under the window id, like the folder events.
    auto& p = m_inspectorEvents[id];
    if (!p)
        p = std::make_shared<InspectorEvents>();
    return *p;
}

// ---- Folders ---------------------------------------------------------------------

std::optional<Session::FolderRow> Session::folder(const QString& entryId)
{
    // folderFile picks which file's folders table is read. The id is upper-cased for the lookup
    // itself.
    Stmt q(m_db->handle(), sql(folderFile(entryId),
                               "SELECT entry_id,store_id,parent_id,name,web_view_url,default_item_type,default_kind,"
                               "web_view_on FROM @.folders WHERE entry_id=?").constData());
    q.bind(1, entryId.toUpper());
    if (!q.step())
        return std::nullopt;
    FolderRow r;
    r.entryId = q.text(0);
    r.storeId = q.text(1);
    r.parentId = q.text(2);
    r.name = q.text(3);
    r.webViewUrl = q.text(4);
    r.defaultItemType = static_cast<int>(q.integer(5));
    r.defaultKind = static_cast<int>(q.integer(6));
    r.webViewOn = q.integer(7) != 0;
    return r;
}

QString Session::defaultFolderId(int kind)
{
    if (kind == olPublicFoldersAllPublicFolders) {
        // This folder is taken from the public file's public stores only. When several qualify,
        // the one whose store comes first by seq wins.
        Stmt q(m_db->handle(), sql(publicFile(), "SELECT f.entry_id FROM @.folders f JOIN @.stores s ON s.store_id=f.store_id "
                                                 "WHERE s.kind='public' AND f.default_kind=18 ORDER BY s.seq LIMIT 1")
                                   .constData());
        return q.step() ? q.text(0) : QString();
    }
    // Every other kind is looked up in the own file's primary store. No match gives an empty id.
    Stmt q(m_db->handle(), "SELECT f.entry_id FROM folders f JOIN stores s ON s.store_id=f.store_id "
                           "WHERE s.is_primary=1 AND f.default_kind=? LIMIT 1");
    q.bind(1, kind);
    return q.step() ? q.text(0) : QString();
}

// ---- Items -----------------------------------------------------------------------

bool Session::loadState(const QString& entryId, ItemState* state, QString* folderId, const ItemState* held)
{
    // The item's file is looked up afresh, because an item can move between files.
    const File file = itemFile(entryId);
    Stmt q(m_db->handle(), sql(file, "SELECT folder_id,message_class,version,props FROM @.items WHERE entry_id=?").constData());
    q.bind(1, entryId.toUpper());
    if (!q.step())
        return false;
    ItemState s;
    s.entryId = entryId.toUpper();
    *folderId = q.text(0);
    s.messageClass = q.text(1);
    s.version = q.integer(2);
    const QJsonObject props = fromJsonText(q.blob(3));
    // The version says whether the held texts are the row's: every write
    // of the row's texts raises it.
    bool textsRead = false;
    // Held texts are reused only when they were read or written for this same row at the very
    // version the row now has.
    const bool heldHasThem = held && held->rowTextsOf == s.entryId && held->version == s.version;
    for (auto it = props.begin(); it != props.end(); ++it) {
        const QJsonObject value = it.value().toObject();
        if (!value.contains(kApartKey)) {
            s.props.insert(it.key(), variantFromJson(value));
            continue;
        }
        // Once item_texts has been read, all texts come from that read. For example, if the held
        // state has the texts at version 5 and the row is at 5, none are read. If the row is at 6,
        // the first apart property triggers one read of all of the entry's texts.
        if (!textsRead && heldHasThem && held->rowTexts.contains(it.key())) {
            s.props.insert(it.key(), held->rowTexts.value(it.key()));
            s.rowTexts.insert(it.key(), held->rowTexts.value(it.key()));
            continue;
        }
        if (!textsRead) {
            s.rowTexts.clear();
            Stmt t(m_db->handle(), sql(file, "SELECT name,value FROM @.item_texts WHERE entry_id=?").constData());
            t.bind(1, s.entryId);
            while (t.step())
                s.rowTexts.insert(t.text(0), longTextAt(t, 1));
            textsRead = true;
        }
        // A property marked apart with no item_texts row gets an empty text.
        s.props.insert(it.key(), s.rowTexts.value(it.key()));
    }
    // The state is now marked as holding this row's texts, which lets a later save skip the
    // unchanged ones.
    s.rowTextsOf = s.entryId;
    Stmt u(m_db->handle(), sql(file, "SELECT name,type,value FROM @.user_props WHERE entry_id=? ORDER BY ord").constData());
    u.bind(1, s.entryId);
    while (u.step())
        s.userProps.push_back({u.text(0), static_cast<int>(u.integer(1)), variantFromJson(fromJsonText(u.blob(2)))});
    Stmt a(m_db->handle(),
           sql(file, "SELECT type,file_name,display_name,data FROM @.attachments WHERE entry_id=? ORDER BY position").constData());
    a.bind(1, s.entryId);
    while (a.step())
        s.attachments.push_back({static_cast<int>(a.integer(0)), a.text(1), a.text(2), a.blob(3)});
    // This marks the attachments as the row's, so a save can keep the stored attachment rows
    // instead of rewriting them.
    s.attachmentsFromRow = true;
    *state = std::move(s);
    return true;
}

qint64 Session::storedVersion(const QString& entryId)
{
    // No row gives -1. Stored versions start at 1, so -1 never matches a held version.
    Stmt q(m_db->handle(), sql(itemFile(entryId), "SELECT version FROM @.items WHERE entry_id=?").constData());
    q.bind(1, entryId.toUpper());
    return q.step() ? q.integer(0) : -1;
}

ItemPtr Session::wrap(const std::shared_ptr<ItemCore>& core)
{
    auto self = shared_from_this();
    // Each call makes a new wrapper around the same core. A message class with no matching kind is
    // wrapped as a mail item.
    switch (itemKindOfClass(core->state.messageClass)) {
    case olPostItem: return std::make_shared<PostItem>(self, core);
    case olTaskItem: return std::make_shared<TaskItem>(self, core);
    case olContactItem: return std::make_shared<ContactItem>(self, core);
    case olAppointmentItem: return std::make_shared<AppointmentItem>(self, core);
    default: return std::make_shared<MailItem>(self, core);
    }
}

std::shared_ptr<ItemCore> Session::newCore(const QString& folderId, const QString& messageClass)
{
    auto core = std::make_shared<ItemCore>();
    core->session = shared_from_this();
    core->folderId = folderId;
    core->state.messageClass = messageClass;
    // The new core has no entry id. The empty id is what makes persist insert a row, even though
    // the state counts as saved.
    core->state.saved = true;
    const double now = vb::Now().serial;
    core->state.props.insert(QStringLiteral("CreationTime"), vb::Variant::date(now));
    core->state.props.insert(QStringLiteral("LastModificationTime"), vb::Variant::date(now));
    return core;
}

ItemPtr Session::itemFor(const QString& entryIdIn)
{
    // Ids are trimmed and upper-cased, so the cache and the lookups see one form for each id.
    const QString entryId = entryIdIn.trimmed().toUpper();
    if (entryId.isEmpty())
        return nullptr;
    // A cached object is refreshed from its row or window. If refresh finds it moved or its row
    // gone, null is returned.
    if (auto core = m_items.value(entryId).lock()) {
        refresh(*core);
        if (core->deleted)
            return nullptr;
        return wrap(core);
    }
    auto core = std::make_shared<ItemCore>();
    core->session = shared_from_this();
    if (!loadState(entryId, &core->state, &core->folderId))
        return nullptr;
    // Past 4096 entries, the entries whose objects have ended are erased before the new one is
    // added. Live entries are kept however many there are.
    if (m_items.size() > 4096)  // drop the entries of objects nobody holds
        for (auto it = m_items.begin(); it != m_items.end();)
            it = it.value().expired() ? m_items.erase(it) : std::next(it);
    m_items.insert(entryId, core);
    // An item that an open inspector shows is bound to that window, so it reads the window's
    // working copy.
    if (const qint64 insp = inspectorForEntry(entryId))
        bindToInspector(core, insp);
    return wrap(core);
}

void Session::refresh(ItemCore& core)
{
    // An object that was left behind by a move stays deleted. Its row now belongs to the fresh
    // object.
    if (core.moved) {
        core.deleted = true;
        return;
    }
    if (core.inspectorId) {
        Stmt q(m_db->handle(), "SELECT working,wc_version,open,folder_id FROM windows WHERE id=?");
        q.bind(1, core.inspectorId);
        if (q.step() && q.integer(2)) {
            // The working copy is reread only when the window's count has moved past the version
            // this object last read or wrote.
            if (q.integer(1) != core.workingVersion) {
                core.state = stateFromJson(fromJsonText(q.blob(0)));
                core.workingVersion = q.integer(1);
                core.folderId = q.text(3);
                // When the working copy marks its attachments as the row's, they are read from the
                // item's row.
                if (core.state.attachmentsFromRow) {
                    Stmt a(m_db->handle(), sql(itemFile(core.state.entryId),
                                               "SELECT type,file_name,display_name,data FROM @.attachments "
                                               "WHERE entry_id=? ORDER BY position").constData());
                    a.bind(1, core.state.entryId);
                    while (a.step())
                        core.state.attachments.push_back(
                            {static_cast<int>(a.integer(0)), a.text(1), a.text(2), a.blob(3)});
                }
            }
            return;
        }
        // The window closed (maybe elsewhere, maybe discarding): back to the row.
        m_bound.remove(core.inspectorId);
        core.inspectorId = 0;
        core.state.saved = true;
        // Version -1 never equals a stored version, so the comparison below reloads the state from
        // the row.
        core.state.version = -1;
    }
    // A state that is unsaved, or has no row yet, is left as it is: the local edits win.
    if (core.state.entryId.isEmpty() || !core.state.saved)
        return;
    Stmt q(m_db->handle(), sql(itemFile(core.state.entryId), "SELECT version,folder_id FROM @.items WHERE entry_id=?").constData());
    q.bind(1, core.state.entryId);
    if (!q.step()) {
        core.deleted = true;
        return;
    }
    // A row seen again clears an earlier deleted mark.
    core.deleted = false;
    // The state is reloaded when the version or the folder differs. If the row vanishes between
    // the two reads, the old state is kept. No held state is passed, so the long texts are read
    // again.
    if (q.integer(0) != core.state.version || q.text(1) != core.folderId) {
        ItemState s;
        QString folderId;
        if (loadState(core.state.entryId, &s, &folderId)) {
            core.state = std::move(s);
            core.folderId = folderId;
        }
    }
}

ItemState& Session::current(ItemCore& core)
{
    // Only objects bound to a window are refreshed on each access. Others keep their state until
    // something else refreshes them.
    if (core.inspectorId)
        refresh(core);
    return core.state;
}

void Session::bindToInspector(const std::shared_ptr<ItemCore>& core, qint64 inspectorId)
{
    core->inspectorId = inspectorId;
    // Version -1 makes the refresh below take the window's working copy.
    core->workingVersion = -1;
    m_bound.insert(inspectorId, core);
    refresh(*core);
}

void Session::writeWorkingCopy(ItemCore& core)
{
    if (!core.inspectorId)
        return;
    // Bumping wc_version shows other processes that the copy changed.
    Stmt q(m_db->handle(), "UPDATE windows SET working=?, wc_version=wc_version+1, entry_id=?, folder_id=? WHERE id=?");
    q.bindText(1, stateJsonText(core.state, true, true))
        .bind(2, core.state.entryId)
        .bind(3, core.folderId)
        .bind(4, core.inspectorId);
    q.run();
    Stmt v(m_db->handle(), "SELECT wc_version FROM windows WHERE id=?");
    v.bind(1, core.inspectorId);
    if (v.step())
        core.workingVersion = v.integer(0);
}

void Session::unbindInspector(qint64 inspectorId, bool reload)
{
    auto core = m_bound.value(inspectorId).lock();
    // The window's binding goes in any case. The core is changed only if it is still bound to this
    // window.
    m_bound.remove(inspectorId);
    if (!core || core->inspectorId != inspectorId)
        return;
    core->inspectorId = 0;
    if (reload && !core->state.entryId.isEmpty()) {
        core->state.saved = true;
        // The version is set to -1 so that the refresh reloads the state from the item's row.
        core->state.version = -1;  // forces a reload from the row
        refresh(*core);
    }
}

namespace {
using File = Session::File;

void writeRows(Session& session, File file, ItemState& s, bool keepAttachments = false)
{
    sqlite3* db = session.db().handle();
    // The user properties are deleted and written again in their current order, with ord counted
    // from 1.
    Stmt du(db, Session::sql(file, "DELETE FROM @.user_props WHERE entry_id=?").constData());
    du.bind(1, s.entryId).run();
    Stmt iu(db, Session::sql(file, "INSERT INTO @.user_props(entry_id,name,name_key,type,value,value_key,ord) "
                                   "VALUES(?,?,?,?,?,?,?)").constData());
    int ord = 0;
    for (const UserProp& p : s.userProps) {
        // One prepared insert is reused for every row and reset before each one is bound.
        iu.reset();
        iu.bind(1, s.entryId).bind(2, p.name).bind(3, foldKey(p.name)).bind(4, p.type);
        iu.bindText(5, toJsonText(variantToJson(p.value))).bind(6, detail::valueKey(p.value)).bind(7, ++ord);
        iu.run();
    }
    // A state whose attachments are still the row's leaves the stored ones in place.
    if (keepAttachments)
        return;  // the row's attachments are unchanged
    Stmt da(db, Session::sql(file, "DELETE FROM @.attachments WHERE entry_id=?").constData());
    da.bind(1, s.entryId).run();
    Stmt ia(db, Session::sql(file, "INSERT INTO @.attachments(entry_id,position,type,file_name,display_name,data) "
                                   "VALUES(?,?,?,?,?,?)").constData());
    // Positions are counted from 1 in list order, and loadState reads the attachments back by
    // position.
    int pos = 0;
    for (const AttachmentData& a : s.attachments) {
        ia.reset();
        ia.bind(1, s.entryId).bind(2, ++pos).bind(3, a.type).bind(4, a.fileName).bind(5, a.displayName);
        ia.bindBlob(6, a.bytes);
        ia.run();
    }
    s.attachmentsFromRow = true;
}

// The item's built-in properties as the row keeps them, each {"t": type,
// "v": value}, a long text {"t": 8, "apart": true} (item_texts holds it).
QByteArray propsText(const ItemState& s)
{
    // This only reserves capacity, sized for the worst case of every character escaped as six
    // bytes. For example, the key Subject (7 units) with a 10-unit text reserves 42+32+60=134
    // bytes. Non-string values count 64 bytes.
    qsizetype room = 2;
    for (auto it = s.props.begin(); it != s.props.end(); ++it)
        room += 6 * it.key().size() + 32 + (it.value().isString() ? 6 * it.value().toString().size() : 64);
    QByteArray out;
    out.reserve(room);
    out += '{';
    for (auto it = s.props.begin(); it != s.props.end(); ++it) {
        // A size above 1 means an entry already follows the opening brace.
        if (out.size() > 1)
            out += ',';
        appendJsonString(out, it.key());
        out += ':';
        const vb::Variant& value = it.value();
        // A long text is replaced by a marker that keeps the string type and the apart flag.
        // loadState takes its value from item_texts.
        if (isLongText(value))
            out += "{\"t\":" + QByteArray::number(static_cast<int>(vb::VarType::String)) + ",\"" +
                   kApartKey.toLatin1() + "\":true}";
        else
            appendValueJson(out, value);
    }
    out += '}';
    return out;
}

// Writes the item's long texts to item_texts: of a row known to hold
// s.rowTexts, only those changed since (an unchanged text still shares its
// data, else it is compared), and the rows of texts no longer long go; of
// any other row, every one. Returns the long texts the row now holds.
QHash<QString, QString> writeLongTexts(Session& session, File file, const ItemState& s, bool newRow)
{
    sqlite3* db = session.db().handle();
    // Known means the state holds this row's texts, so only the differences need writing. A new
    // row has no texts to delete.
    const bool known = !newRow && s.rowTextsOf == s.entryId;
    // An existing row whose texts are unknown loses all of them first, and every current long text
    // is then written again.
    if (!known && !newRow) {
        Stmt d(db, Session::sql(file, "DELETE FROM @.item_texts WHERE entry_id=?").constData());
        d.bind(1, s.entryId).run();
    }
    QHash<QString, QString> texts;
    for (auto it = s.props.begin(); it != s.props.end(); ++it) {
        if (!isLongText(it.value()))
            continue;
        const QString text = it.value().toString();
        texts.insert(it.key(), text);
        if (known) {
            const auto held = s.rowTexts.constFind(it.key());
            if (held != s.rowTexts.constEnd() &&
                ((held->constData() == text.constData() && held->size() == text.size()) || *held == text))
                continue;
        }
        Stmt w(db, Session::sql(file, "INSERT OR REPLACE INTO @.item_texts(entry_id,name,value) VALUES(?,?,?)").constData());
        w.bind(1, s.entryId).bind(2, it.key());
        bindLongText(w, 3, text);
        w.run();
    }
    // Of a known row, the texts that are no longer long, or no longer present, are deleted. An
    // unknown row had all of its texts deleted above.
    if (known)
        for (auto it = s.rowTexts.begin(); it != s.rowTexts.end(); ++it)
            if (!texts.contains(it.key())) {
                Stmt d(db, Session::sql(file, "DELETE FROM @.item_texts WHERE entry_id=? AND name=?").constData());
                d.bind(1, s.entryId).bind(2, it.key()).run();
            }
    return texts;
}

// What a save wrote: the row holds these long texts once the store has
// committed them. Inside a caller's transaction, which may still roll back,
// the state knows nothing of its row's texts, and its next save writes them.
void rememberLongTexts(Session& session, ItemState& s, QHash<QString, QString> texts)
{
    // persist calls this after its own commit, so depth zero means that commit reached the store.
    if (session.db().depth == 0) {
        s.rowTextsOf = s.entryId;
        s.rowTexts = std::move(texts);
    } else {
        s.rowTextsOf.clear();
        s.rowTexts.clear();
    }
}

qint64 nextPos(Session& session, File file)
{
    // This is one past the highest position in the whole file, not per folder, and 1 in an empty
    // table.
    Stmt q(session.db().handle(), Session::sql(file, "SELECT COALESCE(MAX(pos),0)+1 FROM @.items").constData());
    q.step();
    return q.integer(0);
}
}  // namespace

QString newItemId(Session& session, const QString& folderId)
{
    Stmt q(session.db().handle(),
           Session::sql(session.folderFile(folderId),
                        "SELECT s.kind FROM @.folders f JOIN @.stores s ON s.store_id=f.store_id WHERE f.entry_id=?")
               .constData());
    q.bind(1, folderId);
    // A folder that cannot be found gives the mailbox length.
    const bool isPublic = q.step() && q.text(0) == QLatin1String("public");
    // Mailbox items carry 48-digit identifiers, public-folder items 140.
    return newHexId(isPublic ? 140 : 48);
}

QHash<QString, QString> insertItemRow(Session& session, ItemState& s, const QString& folderId)
{
    // A new row starts at version 1, and the state keeps the same number for its next save.
    s.version = 1;
    const File file = session.folderFile(folderId);
    Stmt ins(session.db().handle(),
             Session::sql(file, "INSERT INTO @.items(entry_id,folder_id,pos,message_class,subject,subject_key,version,"
                                "props) VALUES(?,?,?,?,?,?,1,?)").constData());
    const QString subject = s.props.value(QStringLiteral("Subject")).toString();
    // The subject is stored as its own column and as a folded key, next to the full props JSON.
    ins.bind(1, s.entryId).bind(2, folderId).bind(3, nextPos(session, file)).bind(4, s.messageClass).bind(5, subject);
    ins.bind(6, foldKey(subject)).bindText(7, propsText(s));
    ins.run();
    writeRows(session, file, s);
    // As a new row, every long text is written. The texts are returned so the state can remember
    // them after the commit.
    return writeLongTexts(session, file, s, true);
}

void Session::persist(const std::shared_ptr<ItemCore>& corePtr)
{
    ItemCore& core = *corePtr;
    // A session busy saving is alive, whether or not its event loop runs.
    renewHeartbeat();
    WindowEdit edit(*m_db, core);
    ItemState& s = current(core);
    // Saving an object that is moved or whose row is gone, or whose folder no longer exists, fails
    // with the same message.
    if (core.deleted)
        vb::raiseError(err::ObjectDeleted, QString::fromLatin1(kMovedOrDeletedText));
    if (core.folderId.isEmpty() || !folder(core.folderId))
        vb::raiseError(err::ObjectDeleted, QString::fromLatin1(kMovedOrDeletedText));
    // The modification time is set on the state before the transaction. If the save fails, the
    // object keeps the new time.
    s.props.insert(QStringLiteral("LastModificationTime"), vb::Variant::date(vb::Now().serial));
    bool added = false;
    {
        Transaction t(*m_db);
        QHash<QString, QString> longTexts;
        // What this session saves (a claim) is never seen before its
        // heartbeat record: a record the session could not write yet is
        // written with the save.
        const bool recording = m_beating && !m_recorded;
        // The heartbeat record is written within the save's own transaction, so the two commit
        // together.
        if (recording)
            writeHeartbeat();
        if (s.entryId.isEmpty()) {
            s.entryId = newItemId(*this, core.folderId);
            // The Write and ItemAdd rows are logged inside the transaction, so other processes see
            // them only if the insert commits.
            longTexts = insertItemRow(*this, s, core.folderId);
            added = true;
            log(QStringLiteral("Write"), core.folderId, s.entryId, core.inspectorId);
            log(QStringLiteral("ItemAdd"), core.folderId, s.entryId, core.inspectorId);
        } else {
            const File file = itemFile(s.entryId);
            // The update matches only the version this object holds. For example, if it holds 4
            // and another process saved 5, nothing matches and the save fails as changed.
            Stmt up(m_db->handle(), sql(file, "UPDATE @.items SET message_class=?, subject=?, subject_key=?, props=?, "
                                              "version=version+1 WHERE entry_id=? AND version=?").constData());
            const QString subject = s.props.value(QStringLiteral("Subject")).toString();
            up.bind(1, s.messageClass).bind(2, subject).bind(3, foldKey(subject)).bindText(4, propsText(s));
            up.bind(5, s.entryId).bind(6, s.version);
            up.run();
            // Zero changes means the row is either gone or at another version. The existence check
            // tells the two apart.
            if (m_db->changes() == 0) {
                Stmt e(m_db->handle(), sql(file, "SELECT 1 FROM @.items WHERE entry_id=?").constData());
                e.bind(1, s.entryId);
                if (!e.step())
                    vb::raiseError(err::ObjectDeleted, QString::fromLatin1(kMovedOrDeletedText));
                vb::raiseError(err::ObjectChanged,
                               QStringLiteral("The item cannot be saved because it was changed by another user or in "
                                              "another window."));
            }
            // The local version follows the row's increment, so the next save matches.
            ++s.version;
            // The attachment rows are rewritten only when the object's attachments may differ from
            // the row's.
            writeRows(*this, file, s, s.attachmentsFromRow);
            longTexts = writeLongTexts(*this, file, s, false);
            log(QStringLiteral("Write"), core.folderId, s.entryId, core.inspectorId);
            log(QStringLiteral("ItemChange"), core.folderId, s.entryId, core.inspectorId);
        }
        s.saved = true;
        // The window's working copy is written in the same transaction as the row.
        if (core.inspectorId)
            writeWorkingCopy(core);
        t.commit();
        edit.commit();
        // The long texts are remembered only after the commit. A rollback thrown earlier leaves
        // the state's old knowledge in place.
        rememberLongTexts(*this, s, std::move(longTexts));
        if (recording)
            m_recorded = true;
    }
    // The object is cached under its id. A new item gains its id only in this save.
    m_items.insert(s.entryId, corePtr);
    auto it = m_itemsEvents.find(core.folderId);
    // readLog skips this session's own rows, so its item events are raised here at once. Which one
    // depends on whether the row was added.
    if (it != m_itemsEvents.end()) {
        auto ev = it->second;
        if (added && ev->itemAdd.handlerCount() > 0) {
            if (ItemPtr item = itemFor(s.entryId))
                ev->itemAdd.raise(item);
        } else if (!added && ev->itemChange.handlerCount() > 0) {
            if (ItemPtr item = itemFor(s.entryId))
                ev->itemChange.raise(item);
        }
    }
}

}  // namespace outlook::detail

namespace outlook::detail {

void Session::raiseEvent(const QString& kind, const QString& folderId, const QString& entryId, qint64 windowId,
                   const QString& name)
{
    // Other processes raise this event when they read the log. This process raises it directly,
    // because its own rows are skipped on reading.
    log(kind, folderId, entryId, windowId, name);
    auto self = shared_from_this();
    dispatch(kind, folderId, entryId, windowId, name);
}

void Session::moveItem(const std::shared_ptr<ItemCore>& corePtr, const QString& destFolderId)
{
    ItemCore& core = *corePtr;
    // An item without a row, or with unsaved edits, is saved before it moves.
    ItemState& s = current(core);
    if (s.entryId.isEmpty() || !s.saved)
        persist(corePtr);
    if (!folder(destFolderId))
        vb::raiseError(err::InvalidArgument, QStringLiteral("The destination folder does not exist."));
    const QString source = core.folderId;
    {
        Transaction t(*m_db);
        const File from = itemFile(s.entryId);
        const File to = folderFile(destFolderId);
        // Within one file, only the folder and position change, and the version rises so that held
        // copies reload.
        if (from == to) {
            Stmt up(m_db->handle(), sql(from, "UPDATE @.items SET folder_id=?, pos=?, version=version+1 WHERE entry_id=?").constData());
            up.bind(1, destFolderId).bind(2, nextPos(*this, to)).bind(3, s.entryId);
            up.run();
        } else {
            // Into the other file (a public item into the user's mailbox):
            // its rows go over whole, under the same entry id.
            const QByteArray text = sql(to, "INSERT INTO @.items(entry_id,folder_id,pos,message_class,subject,"
                                            "subject_key,version,props) SELECT entry_id,?,?,message_class,subject,"
                                            "subject_key,version+1,props FROM ") +
                                    sql(from, "@.items WHERE entry_id=?");
            Stmt up(m_db->handle(), text.constData());
            up.bind(1, destFolderId).bind(2, nextPos(*this, to)).bind(3, s.entryId);
            up.run();
        }
        // No row copied or updated means the item is already gone.
        if (m_db->changes() == 0) {
            core.deleted = true;
            vb::raiseError(err::ObjectDeleted, QString::fromLatin1(kMovedOrDeletedText));
        }
        if (from != to) {
            // The side tables go over whole under the same entry id. The items row included, all
            // four are then deleted from the source file.
            for (const char* table : {"user_props", "attachments", "item_texts"}) {
                const QByteArray copy = sql(to, "INSERT INTO @.") + table + " SELECT * FROM " + sql(from, "@.") +
                                        table + " WHERE entry_id=?";
                Stmt c(m_db->handle(), copy.constData());
                c.bind(1, s.entryId).run();
            }
            for (const char* table : {"items", "user_props", "attachments", "item_texts"}) {
                const QByteArray drop = sql(from, "DELETE FROM @.") + table + " WHERE entry_id=?";
                Stmt d(m_db->handle(), drop.constData());
                d.bind(1, s.entryId).run();
            }
        }
        ++s.version;
        core.folderId = destFolderId;
        if (core.inspectorId)
            writeWorkingCopy(core);
        // The remove is logged for the source folder and the add for the destination. log places
        // each in its own folder's file.
        log(QStringLiteral("ItemRemove"), source, s.entryId);
        log(QStringLiteral("ItemAdd"), destFolderId, s.entryId);
        t.commit();
    }
    auto self = shared_from_this();
    // These are raised here only after the commit, for the same reason as in persist.
    dispatch(QStringLiteral("ItemRemove"), source, s.entryId, 0, {});
    dispatch(QStringLiteral("ItemAdd"), destFolderId, s.entryId, 0, {});
}

void Session::deleteItemRow(const std::shared_ptr<ItemCore>& corePtr)
{
    ItemCore& core = *corePtr;
    ItemState& s = current(core);
    // An item that was never saved has no row. It is only marked deleted.
    if (s.entryId.isEmpty()) {
        core.deleted = true;
        return;
    }
    const QString deletedItems = defaultFolderId(olFolderDeletedItems);
    // Outside Deleted Items, a delete is a move there. The object the caller holds is left behind
    // as deleted, and a fresh one takes over the item. In Deleted Items, or with no such folder,
    // the rows go for good.
    if (!deletedItems.isEmpty() && core.folderId != deletedItems) {
        moveItem(corePtr, deletedItems);
        leaveBehind(corePtr);
        return;
    }
    const QString source = core.folderId;
    {
        Transaction t(*m_db);
        const File file = itemFile(s.entryId);
        Stmt d(m_db->handle(), sql(file, "DELETE FROM @.items WHERE entry_id=?").constData());
        d.bind(1, s.entryId).run();
        if (m_db->changes() == 0) {
            core.deleted = true;
            vb::raiseError(err::ObjectDeleted, QString::fromLatin1(kMovedOrDeletedText));
        }
        // The side tables of the entry are deleted in the same transaction as its row.
        for (const char* table : {"user_props", "attachments", "item_texts"}) {
            Stmt x(m_db->handle(), (sql(file, "DELETE FROM @.") + table + " WHERE entry_id=?").constData());
            x.bind(1, s.entryId).run();
        }
        log(QStringLiteral("ItemRemove"), source, s.entryId);
        t.commit();
    }
    core.deleted = true;
    auto self = shared_from_this();
    dispatch(QStringLiteral("ItemRemove"), source, s.entryId, 0, {});
}

std::shared_ptr<ItemCore> Session::leaveBehind(const std::shared_ptr<ItemCore>& core)
{
    // The copy gets its own events object, so handlers attached to the old object no longer fire
    // for the item in its new place.
    auto fresh = std::make_shared<ItemCore>(*core);
    fresh->events = std::make_shared<ItemEvents>();
    core->moved = true;
    core->deleted = true;
    const qint64 inspector = core->inspectorId;
    core->inspectorId = 0;
    // The fresh object replaces the old one in the cache and in the window binding, while the old
    // one stays marked moved.
    if (!fresh->state.entryId.isEmpty())
        m_items.insert(fresh->state.entryId, fresh);
    if (inspector)
        m_bound.insert(inspector, fresh);
    return fresh;
}

QString Session::copyItem(const QString& entryId, const QString& destFolderId)
{
    ItemState s;
    QString folderId;
    const std::shared_ptr<ItemCore> live = m_items.value(entryId.toUpper()).lock();
    // The live object's state, if any, lets loadState reuse long texts it still holds for that row
    // version.
    if (!loadState(entryId, &s, &folderId, live ? &live->state : nullptr))
        vb::raiseError(err::ObjectDeleted, QString::fromLatin1(kMovedOrDeletedText));
    {
        Transaction t(*m_db);
        // The copy gets a new id, version 1 and the loaded user properties and attachments. Its
        // texts are written as for any new row.
        s.entryId = newItemId(*this, destFolderId);
        insertItemRow(*this, s, destFolderId);
        log(QStringLiteral("ItemAdd"), destFolderId, s.entryId);
        t.commit();
    }
    auto self = shared_from_this();
    dispatch(QStringLiteral("ItemAdd"), destFolderId, s.entryId, 0, {});
    return s.entryId;
}

// ---- Windows ---------------------------------------------------------------------

std::optional<WindowRow> Session::window(qint64 id)
{
    Stmt q(m_db->handle(),
           "SELECT id,kind,folder_id,entry_id,caption,window_state,display_mode,selection,open FROM windows WHERE id=?");
    q.bind(1, id);
    if (!q.step())
        return std::nullopt;
    WindowRow r;
    r.id = q.integer(0);
    r.kind = q.text(1);
    r.folderId = q.text(2);
    r.entryId = q.text(3);
    r.caption = q.text(4);
    r.windowState = static_cast<int>(q.integer(5));
    r.displayMode = static_cast<int>(q.integer(6));
    // Selection is kept as a JSON array of ids. Text that is not an array gives an empty
    // selection.
    for (const QJsonValue& v : QJsonDocument::fromJson(q.text(7).toUtf8()).array())
        r.selection.append(v.toString());
    r.open = q.integer(8) != 0;
    return r;
}

std::vector<WindowRow> Session::openWindows(const QString& kind)
{
    std::vector<qint64> ids;
    {
        // The ids are collected and this statement finished before any window row is read.
        Stmt q(m_db->handle(), "SELECT id FROM windows WHERE open=1 AND kind=? ORDER BY id");
        q.bind(1, kind);
        while (q.step())
            ids.push_back(q.integer(0));
    }
    std::vector<WindowRow> out;
    for (qint64 id : ids)
        if (auto w = window(id))
            out.push_back(*w);
    return out;
}

qint64 Session::createWindow(const QString& kind, const QString& folderId, const QString& entryId, int displayMode)
{
    Transaction t(*m_db);
    // activated is one more than the largest in the table, so the new window is the most recently
    // activated. The transaction keeps that read and the insert together.
    Stmt a(m_db->handle(), "SELECT COALESCE(MAX(activated),0)+1 FROM windows");
    a.step();
    const qint64 activated = a.integer(0);
    Stmt q(m_db->handle(), "INSERT INTO windows(kind,folder_id,entry_id,caption,display_mode,activated,open) "
                           "VALUES(?,?,?,?,?,?,1)");
    QString caption;
    // Only explorers get a caption, and only when their folder exists.
    if (kind == QLatin1String("explorer"))
        if (auto f = folder(folderId))
            caption = f->name + QStringLiteral(" - Mail");
    q.bind(1, kind).bind(2, folderId).bind(3, entryId).bind(4, caption).bind(5, displayMode).bind(6, activated);
    q.run();
    const qint64 id = m_db->lastInsertId();
    t.commit();
    return id;
}

void Session::activateWindow(qint64 id)
{
    // This uses the same counter as createWindow: the window becomes the latest activated.
    Stmt q(m_db->handle(), "UPDATE windows SET activated=(SELECT COALESCE(MAX(activated),0)+1 FROM windows) WHERE id=?");
    q.bind(1, id).run();
}

qint64 Session::inspectorForEntry(const QString& entryId)
{
    // The lowest-id open inspector showing the entry is taken. None gives 0.
    Stmt q(m_db->handle(), "SELECT id FROM windows WHERE open=1 AND kind='inspector' AND entry_id=? ORDER BY id LIMIT 1");
    q.bind(1, entryId.toUpper());
    return q.step() ? q.integer(0) : 0;
}

void Session::closeWindowRow(qint64 id)
{
    // The row stays with open=0, so window() still finds it but reports it closed.
    Stmt q(m_db->handle(), "UPDATE windows SET open=0 WHERE id=?");
    q.bind(1, id).run();
}

}  // namespace outlook::detail

namespace outlook {
// An empty function turns the fault points off again.
void setFaultHook(std::function<void(FaultPoint)> hook) { detail::faultHook() = std::move(hook); }
}  // namespace outlook

// ---- Session members for windows ---------------------------------------------------------------

namespace outlook::detail {

// Null when no object is bound to the window or the bound object has ended.
std::shared_ptr<ItemCore> Session::boundCore(qint64 inspectorId) { return m_bound.value(inspectorId).lock(); }

InspectorPtr Session::display(const std::shared_ptr<ItemCore>& core, bool announce)
{
    // The refresh is made first so that a deleted item is caught before any window is used.
    current(*core);
    if (core->deleted)
        vb::raiseError(err::ObjectDeleted, QString::fromLatin1(kMovedOrDeletedText));
    qint64 id = core->inspectorId;
    if (!id && !core->state.entryId.isEmpty())
        id = inspectorForEntry(core->state.entryId);
    // A window already showing the object or its entry is reused: bound, activated and announced
    // as activated, instead of opening a second one.
    if (id) {
        if (!core->inspectorId)
            bindToInspector(core, id);
        activateWindow(id);
        raiseEvent(QStringLiteral("InspectorActivate"), {}, {}, id);
        return std::make_shared<Inspector>(shared_from_this(), id);
    }
    {
        // The window row and its first working copy commit together.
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
    // With no object bound, a fresh one is bound to the window. It takes its state from the
    // working copy.
    std::shared_ptr<ItemCore> core = m_bound.value(id).lock();
    if (!core) {
        core = std::make_shared<ItemCore>();
        core->session = shared_from_this();
        bindToInspector(core, id);
        if (!core->state.entryId.isEmpty())
            m_items.insert(core->state.entryId, core);
    }
    // Save mode writes unsaved edits before the close is raised.
    if (mode == olSave && !current(*core).saved)
        wrap(core)->Save();
    // Close is raised while the window still shows its item, unsaved
    // changes included; closing the item from inside the event only saves.
    if (m_closing.contains(id))
        return;
    m_closing.insert(id);
    // After the event, and also when it throws, the guard clears the mark and closes the window
    // row.
    struct Closing {
        Session* s;
        qint64 id;
        ~Closing()
        {
            s->m_closing.remove(id);
            s->closeWindowRow(id);
        }
    } closing{this, id};
    // Dispatching InspectorClose raises the close events and then unbinds the item with a reload
    // from its row.
    raiseEvent(QStringLiteral("InspectorClose"), w->folderId, core->state.entryId, id);
}

}  // namespace outlook::detail

// ---- The store's internal interface (StoreAccess.h) -----------------------------------------

namespace outlook::access {

// Sessions attached this way do not poll from an event loop.
SessionPtr attach(const QString& profile) { return detail::Session::open(profile, false); }
Db& db(const SessionPtr& session) { return session->db(); }
QString origin(const SessionPtr& session) { return session->origin(); }
QString profile(const SessionPtr& session) { return session->profile(); }

QString openWindowKind(const SessionPtr& session, qint64 windowId)
{
    const auto w = session->window(windowId);
    // An empty kind means the window is gone or closed.
    return w && w->open ? w->kind : QString();
}

ItemPtr itemFor(const SessionPtr& session, const QString& entryId) { return session->itemFor(entryId); }

ItemState storedState(const ItemBase& item)
{
    const auto& s = item.session();
    const QString entryId = item.EntryID();
    // An item not yet saved has no row, so its current state is its only state.
    if (entryId.isEmpty())
        return s->current(*item.core());
    // An object that holds its row as it last read or saved it, unchanged
    // since, gives that state: the row's version says nobody saved it in
    // between. A large body is then not read and parsed again at each read.
    const detail::ItemCore& core = *item.core();
    // The fast path requires an object that is not bound to a window, moved or deleted. It must
    // also be saved at a known version that still equals the row's.
    if (!core.inspectorId && !core.moved && !core.deleted && core.state.saved && core.state.version > 0 &&
        s->storedVersion(entryId) == core.state.version)
        return core.state;
    // Else the row is read; its long texts come from the object when they
    // are still the row's (its changes not saved yet are elsewhere).
    ItemState state;
    QString folderId;
    if (!s->loadState(entryId, &state, &folderId, &core.state))
        vb::raiseError(err::ObjectDeleted, QString::fromLatin1(kMovedOrDeletedText));
    return state;
}

Event<>& hostQuitRequested(const SessionPtr& session) { return session->hostQuitRequested; }
Event<>& sendRequested(const SessionPtr& session) { return session->sendRequested; }

// Only the own file's windows are closed.
void closeAllWindows(const SessionPtr& session) { session->db().exec("UPDATE windows SET open=0"); }

void pruneEventLog(const SessionPtr& session)
{
    // The last 100000 seqs are kept. For example, with a maximum of 250000, rows below 150000 are
    // deleted. On an empty log the maximum is NULL, and nothing is deleted.
    session->db().exec("DELETE FROM events WHERE seq < (SELECT MAX(seq) FROM events) - 100000");
    if (session->sharesPublicStore())
        session->db().exec("DELETE FROM pub.events WHERE seq < (SELECT MAX(seq) FROM pub.events) - 100000");
}

// Other processes raise Quit when they read this row. This process raises it at once through
// dispatch.
void announceQuit(const SessionPtr& session) { session->raiseEvent(QStringLiteral("Quit")); }

}  // namespace outlook::access
