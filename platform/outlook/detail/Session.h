#pragma once
// Internals of the mail client library: the store connection of one attached
// process (a Session), the item state's JSON form, the event registry and the
// event log. Private to platform/outlook: other libraries use StoreAccess.h.
#include "platform/outlook/Outlook.h"
#include "platform/outlook/StoreAccess.h"

#include <QHash>
#include <QSet>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;
class QSocketNotifier;

namespace outlook::detail {

// ---- From the store's internal interface ------------------------------------------
using access::AttachmentData;
using access::builtinDefault;
using access::builtinName;
using access::Db;
using access::ItemState;
using access::messageFileBytes;
using access::parseMessageFile;
using access::Stmt;
using access::Transaction;
using access::UserProp;
using access::variantFromJson;
using access::variantToJson;

// ---- SQLite helpers ------------------------------------------------------------
[[noreturn]] void raiseStoreError(sqlite3* db, const char* what);

// Creates the schema when missing.
void ensureSchema(Db& db);
QString newHexId(int length);
QString foldKey(const QString& text);  // case-insensitive key
// Whether a write of b over a leaves the value as it was: the same kind and
// the same value (Null over Null, Empty over Empty included).
bool sameValue(const vb::Variant& a, const vb::Variant& b);
// The key a user property's value is stored and filtered by: one function, so
// that a filter compares with exactly what was stored.
QString valueKey(const vb::Variant& value);

// ---- Item state ----------------------------------------------------------------
// Written in one pass (a body of megabytes goes through no JSON objects);
// byReference: attachments that are the saved row's are named, not copied.
QByteArray stateJsonText(const ItemState& s, bool withAttachments, bool byReference = false);
ItemState stateFromJson(const QJsonObject& o);
// A text as a JSON string, and a value as {"t": type, "v": value}, appended.
void appendJsonString(QByteArray& out, QStringView text);
void appendValueJson(QByteArray& out, const vb::Variant& value);

// Kind of an item from its message class (OlItemType numbers).
int itemKindOfClass(const QString& messageClass);
QString messageClassOfKind(int itemType);
int folderKindDefaultItemType(int folderKind);

// One item as this process holds it: shared by every handle of that item in
// the process, so handlers and the inspector's CurrentItem see one object.
struct ItemEvents {
    Event<bool&> write;
    Event<const QString&> propertyChange;
    Event<const QString&> customPropertyChange;
    Event<bool&> close;
    Event<bool&> open;
};
struct ItemCore {
    std::weak_ptr<Session> session;
    ItemState state;
    QString folderId;           // where it lives or will be saved
    qint64 inspectorId = 0;     // bound to an inspector's working copy
    qint64 workingVersion = -1; // working-copy version last read
    bool deleted = false;
    bool moved = false;         // this object was left behind by Move/Delete
    std::shared_ptr<ItemEvents> events = std::make_shared<ItemEvents>();
};

// A change of an item shown in a window: its working copy is read and
// written back in one transaction, begun before the read, so that a change
// another process makes to the same window in between is not undone by the
// write. Committed before the change's events are raised (a handler may
// take its time); an error on the way rolls it back.
class WindowEdit {
public:
    WindowEdit(access::Db& db, const ItemCore& core)
    {
        if (core.inspectorId)
            m_transaction.emplace(db);
    }
    void commit()
    {
        if (m_transaction)
            m_transaction->commit();
    }

private:
    std::optional<Transaction> m_transaction;
};

struct ItemsEvents {
    Event<ItemPtr> itemAdd;
    Event<ItemPtr> itemChange;
    Event<> itemRemove;
};
struct ExplorerEvents {
    Event<> close, folderSwitch, selectionChange, activate;
};
struct InspectorEvents {
    Event<> close, activate;
};

struct WindowRow {
    qint64 id = 0;
    QString kind;
    QString folderId;
    QString entryId;
    QString caption;
    int windowState = olNormalWindow;
    int displayMode = 0;
    QStringList selection;
    bool open = false;
};

// ---- Waking the other processes (Wake.cpp) -------------------------------------------
// Every commit on the connection wakes the processes listening on the
// profile (set on every store connection that may write).
void wakeOthersAfterCommits(sqlite3* db, const QString& profile);
// ... and a commit to the team's public store (attached as "pub") wakes the
// processes listening on the folder of that store as well.
void wakePublicStoreAfterCommits(sqlite3* db, const QString& profile, const QString& publicFolder);
// A socket in the profile's wake folder, read from the event loop: onWake
// runs once for the notes waiting. listening() is false where no socket can
// be made (the poll alone serves then).
class WakeListener {
public:
    // shared: the folder of a team's public store, whose sockets the team's
    // group may reach (else they are the owner's alone).
    WakeListener(const QString& profile, std::function<void()> onWake, bool shared = false);
    ~WakeListener();
    WakeListener(const WakeListener&) = delete;
    WakeListener& operator=(const WakeListener&) = delete;
    bool listening() const { return m_fd >= 0; }

private:
    std::function<void()> m_onWake;
    int m_fd = -1;
    QByteArray m_path;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
// The fallback poll's interval (ms): 50 without wake-ups, 2000 with them,
// or what access::setFallbackPollInterval set.
int fallbackPollInterval(bool woken);

// ---- Session: one attachment to a profile ------------------------------------------
class Session : public std::enable_shared_from_this<Session> {
public:
    // Attaches to an existing profile's store; Db::Open::Create makes the
    // store file when missing (a new profile).
    static std::shared_ptr<Session> open(const QString& profile, bool pollFromEventLoop = true,
                                         Db::Open create = Db::Open::Existing);
    ~Session();

    Db& db() { return *m_db; }
    const QString& profile() const { return m_profile; }
    const QString& origin() const { return m_origin; }

    // Where a row lives. A profile of a team keeps its public folders in a
    // store file the team shares, attached to the connection as "pub"; the
    // profile's own file keeps everything else (its mailboxes, windows, the
    // log of its own client's events). A profile without a shared store
    // keeps its public folders in its own file, and every row is there.
    enum class File { Own, Public };
    bool sharesPublicStore() const { return !m_publicFile.isEmpty(); }
    const QString& publicStoreFile() const { return m_publicFile; }
    // The file of the public store (Own when the profile shares none).
    File publicFile() const { return sharesPublicStore() ? File::Public : File::Own; }
    File folderFile(const QString& folderId);
    File itemFile(const QString& entryId);  // Own for an item stored nowhere
    // The statement text for a file: each "@." before a table's name becomes
    // that file's schema ("pub.", or nothing for the profile's own).
    static QByteArray sql(File file, const char* text);

    // Appends to the event log (inside the caller's transaction if any).
    void log(const QString& kind, const QString& folderId = {}, const QString& entryId = {}, qint64 windowId = 0,
             const QString& name = {});
    // Raises the other processes' events found in the log.
    void poll();
    // The event loop's poll (a wake-up or the fallback timer): the log and
    // the registered pollers, skipped when no other connection committed
    // since the last look.
    void pollFromLoop();
    void restartPollTimer();
    void checkHost();
    // An action of this process: logged for the others, raised here at once.
    void raiseEvent(const QString& kind, const QString& folderId = {}, const QString& entryId = {}, qint64 windowId = 0,
              const QString& name = {});

    // Items of this process.
    ItemPtr itemFor(const QString& entryId);  // Nothing when no such item
    ItemPtr wrap(const std::shared_ptr<ItemCore>& core);
    std::shared_ptr<ItemCore> newCore(const QString& folderId, const QString& messageClass);
    // held: a state of this process that may hold the row's long texts
    // (read or written at the version the row has now), which are then not
    // read again.
    bool loadState(const QString& entryId, ItemState* state, QString* folderId, const ItemState* held = nullptr);
    // The version of an item's row; -1 when no row holds it.
    qint64 storedVersion(const QString& entryId);
    // Refreshes the core from its working copy or its row (unless it has
    // unsaved changes); marks it deleted when the row is gone.
    void refresh(ItemCore& core);
    void bindToInspector(const std::shared_ptr<ItemCore>& core, qint64 inspectorId);
    void writeWorkingCopy(ItemCore& core);
    void unbindInspector(qint64 inspectorId, bool reload);
    // The item state of a core, current (working copy re-read when bound).
    ItemState& current(ItemCore& core);
    // Persists the core (insert or update with the version check) and raises
    // ItemAdd / ItemChange. Does not raise Write.
    void persist(const std::shared_ptr<ItemCore>& core);
    void moveItem(const std::shared_ptr<ItemCore>& core, const QString& destFolderId);
    void deleteItemRow(const std::shared_ptr<ItemCore>& core);
    QString copyItem(const QString& entryId, const QString& destFolderId);
    // After a move the old object is stale ("moved or deleted"); the item
    // lives on in a new object, which keeps the old one's window.
    std::shared_ptr<ItemCore> leaveBehind(const std::shared_ptr<ItemCore>& core);

    // The entry ids of a folder in insertion order, as of now (kept while no
    // item arrives in or leaves the folder).
    const QStringList& folderOrder(const QString& folderId);

    // Event registries (one per source in the process).
    ItemsEvents& itemsEvents(const QString& folderId);
    ExplorerEvents& explorerEvents(qint64 id);
    InspectorEvents& inspectorEvents(qint64 id);
    Event<ExplorerPtr> newExplorer;
    Event<InspectorPtr> newInspector;
    Event<> quit;
    Event<> hostQuitRequested;  // "mailhost quit" (the host listens)
    Event<> sendRequested;      // a mail was submitted (the host sends it)
    bool quitRaised = false;
    void raiseQuit();

    // Windows.
    std::optional<WindowRow> window(qint64 id);
    std::vector<WindowRow> openWindows(const QString& kind);
    qint64 createWindow(const QString& kind, const QString& folderId, const QString& entryId, int displayMode);
    void activateWindow(qint64 id);
    qint64 inspectorForEntry(const QString& entryId);
    void closeWindowRow(qint64 id);
    // Shows the item in an inspector (its working copy); reuses the open one.
    InspectorPtr display(const std::shared_ptr<ItemCore>& core, bool announce = true);
    // Closes an inspector: 0 saves (raising Write), 1 discards the working copy.
    void closeInspector(qint64 id, int mode);
    std::shared_ptr<ItemCore> boundCore(qint64 inspectorId);

    // Folders.
    struct FolderRow {
        QString entryId, storeId, parentId, name, webViewUrl;
        int defaultItemType = 0;
        int defaultKind = 0;
        bool webViewOn = false;
    };
    std::optional<FolderRow> folder(const QString& entryId);
    QString defaultFolderId(int kind);  // of the primary mailbox; empty when none
    QString setting(const QString& name);

    // The heartbeat (Heartbeat.cpp): one record per session, renewed while
    // it lives (by a timer of the event loop and by any save that finds it
    // due), removed when the session ends. sessionAlive tells whether the
    // session of that id still beats.
    void startHeartbeat(bool timer);
    void renewHeartbeat(bool force = false);
    // Writes the record (inside the caller's transaction if any).
    void writeHeartbeat();
    void stopHeartbeat();
    void resumeHeartbeat();
    void endHeartbeat();
    bool sessionAlive(const QString& sessionId);
    // The named locks (Heartbeat.h's TakeLock and ReleaseLock).
    bool takeLock(const QString& name, int msWait);
    void releaseLock(const QString& name);
    void releaseLocks();

    std::weak_ptr<Application> application;
    bool hostAttached = false;   // attached to a running host (quits with it)

private:
    Session() = default;
    void pollOnceFromLoop();
    void dispatch(const QString& kind, const QString& folderId, const QString& entryId, qint64 windowId,
                  const QString& name);

    void attachPublicStore();
    // The other processes' rows of one file's event log past *lastSeq.
    struct LogRow {
        qint64 seq;
        QString kind, folderId, entryId, name;
        qint64 windowId;
    };
    void readLog(Stmt& q, qint64* lastSeq, std::vector<LogRow>* rows);

    QString m_profile;
    QString m_origin;
    QString m_publicFile;                     // the team's public store; empty: none
    QHash<QString, File> m_folderFiles;       // folders never change their file
    std::unique_ptr<Db> m_db;
    qint64 m_lastSeq = 0;
    qint64 m_lastPublicSeq = 0;
    QHash<QString, std::weak_ptr<ItemCore>> m_items;  // by entry id
    QHash<qint64, std::weak_ptr<ItemCore>> m_bound;   // by inspector id
    QSet<qint64> m_closing;                           // inspectors raising their Close
    std::map<QString, std::shared_ptr<ItemsEvents>> m_itemsEvents;
    std::map<qint64, std::shared_ptr<ExplorerEvents>> m_explorerEvents;
    std::map<qint64, std::shared_ptr<InspectorEvents>> m_inspectorEvents;
    struct FolderOrder {
        qint64 seq = -1;
        QStringList ids;
    };
    QHash<QString, FolderOrder> m_orders;
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<WakeListener> m_wake;
    std::unique_ptr<WakeListener> m_publicWake;  // the shared store's commits
    qint64 m_lastHostCheck = 0;  // monotonic ms
    // Prepared once: the poll's read of the log and the store's change count.
    std::unique_ptr<Stmt> m_pollRows;
    std::unique_ptr<Stmt> m_pollPublicRows;
    std::unique_ptr<Stmt> m_dataVersion;
    std::unique_ptr<Stmt> m_publicDataVersion;
    qint64 m_seenVersion = -1;
    qint64 m_seenPublicVersion = -1;
    std::unique_ptr<QTimer> m_heartbeatTimer;
    qint64 m_lastBeat = 0;           // monotonic ms of the last renewal
    bool m_beating = false;          // keeps a heartbeat record
    bool m_recorded = false;         // ... and it is written
    bool m_heartbeatStopped = false; // stopped: taken for dead (a test's dead session, a report's wait)
    bool m_beatingBeforeStop = false; // ... and it kept a record before
    bool m_inLoopPoll = false;       // the event loop's poll is raising events
    bool m_wokenDuringPoll = false;  // ... and was asked again meanwhile
};

QString newItemId(Session& s, const QString& folderId);
// PrintOut records; the folder picker's scripted answers.
void recordPrint(const ItemPtr& item, const QString& subject, const QString& text);
// Property writes and closes of items, for a living ItemCallRecorder.
void recordCall(const QString& messageClass, const QString& call);
bool takePickerAnswer(FolderPtr* folder);
// Shows the installed folder picker dialog; false when none is installed.
bool showPickerDialog(const NameSpacePtr& ns, FolderPtr* folder);
// RFC 5322 with MIME parts: reading a delivered message (false with a reason
// when it is malformed) and writing an item for the outside world.
bool parseRfc5322(const QByteArray& bytes, ItemState* state, QString* error);
QByteArray buildRfc5322(const ItemState& state, const QString& fromName, const QString& fromAddress);
// The back-end attachment of this process to a profile (no event polling):
// delivery, sending and listing run through it.
std::shared_ptr<Session> backendSession(const QString& profile, Db::Open create = Db::Open::Existing);
// Lets go of the back-end attachment (before a failed profile is removed).
void forgetBackendSession(const QString& profile);
// Inserts a new row (s.entryId set) and its rows of user properties,
// attachments and long texts; returns its long texts (see ItemState::rowTexts).
QHash<QString, QString> insertItemRow(Session& session, ItemState& s, const QString& folderId);

// Runs the tests' fault hook (setFaultHook) for a member, if one is set.
void checkFault(FaultPoint point);

// The client's error for an item that was moved or deleted (0x8004010A).
[[noreturn]] void raiseMovedOrDeleted();
// The value of a new user property of a type, and a value converted to the
// type (13 when it cannot be).
vb::Variant defaultOfType(int type);
vb::Variant convertToType(int type, const vb::Variant& v);
// The filter of Items.Find: its conditions (a filter it cannot read raises
// 0x80020009), and whether an item's state meets one.
struct FilterCondition {
    QString name;
    QString value;  // compared without case
};
std::vector<FilterCondition> parseFilter(const QString& filter);
bool filterMatches(const ItemState& s, const FilterCondition& c);

// The subfolder of that name (parentId not empty): the first, in folder
// order, named exactly so, else the first whose name is equal without
// regard to case; none when no subfolder has the name.
std::optional<QString> childFolderByName(Session& s, const QString& parentId, const QString& name);

// The client's error for a folder that no longer exists (0x8004010A).
[[noreturn]] void folderGone();

// Every live session of the process (polled together).
std::vector<std::shared_ptr<Session>> liveSessions();
// Runs the pollers other libraries registered (registerPoller) for a session.
void runPollers(const SessionPtr& session);
// Asks the registered window-member extensions; nothing when none serves it.
std::optional<vb::Variant> invokeWindowExtension(const vb::ObjectPtr& window, const QString& member,
                                                 vb::CallType type, const std::vector<vb::Variant>& args);

}  // namespace outlook::detail
