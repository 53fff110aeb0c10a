// Application and NameSpace, and the attachment of a process to the running
// client (sessions, the client's classes, pollers and window extensions).
#include "platform/com/Com.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/detail/Session.h"
#include "platform/vb/LateBinding.h"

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
[[noreturn]] void notFound()
{
    vb::raiseError(err::NotFound, QStringLiteral("The operation failed. An object could not be found."));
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
// Gives the id in the first column of the query's first row, or 0 when no row comes back. Callers
// treat 0 as no window, so window ids are taken to be nonzero.
qint64 activeWindowOf(detail::Session& s, const char* sql)
{
    Stmt q(s.db().handle(), sql);
    return q.step() ? q.integer(0) : 0;
}
}  // namespace

// ---- Application -------------------------------------------------------------------

Application::Application(SessionPtr session) : m_s(std::move(session)) {}
Application::~Application() = default;

QString Application::Version() const
{
    // The fault point is checked before the setting is read, so a scripted fault raises even when
    // the setting is valid.
    detail::checkFault(FaultPoint::Version);
    bool ok = false;
    // A missing, non-numeric or non-positive "version" setting falls back to 12. For example,
    // "abc" gives major 12 and so versionText(12), while "11" gives the string listed for 11.
    int major = m_s->setting(QStringLiteral("version")).toInt(&ok);
    if (!ok || major <= 0)
        major = 12;
    return versionText(major);
}

NameSpacePtr Application::GetNamespace(const QString& type)
{
    // The name is compared without case, so "mapi" is accepted and any other name raises
    // InvalidArgument. Each call makes a new NameSpace on the same session.
    if (type.compare(QLatin1String("MAPI"), Qt::CaseInsensitive) != 0)
        vb::raiseError(err::InvalidArgument, QStringLiteral("Only the MAPI namespace exists."));
    return std::make_shared<NameSpace>(m_s);
}
NameSpacePtr Application::Session() { return std::make_shared<NameSpace>(m_s); }
ExplorersPtr Application::Explorers() { return std::make_shared<outlook::Explorers>(m_s); }
InspectorsPtr Application::Inspectors() { return std::make_shared<outlook::Inspectors>(m_s); }

ExplorerPtr Application::ActiveExplorer()
{
    // Of the open explorers, the one activated last wins. When none is open the result is a null
    // pointer, not an error.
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
    // Takes the most recently activated open window of either kind. Any kind other than "explorer"
    // is wrapped as an inspector.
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
    // The item type picks the default folder the item is created in: mail and post items go to
    // drafts, the others to their own kind's folder. An unknown type raises InvalidArgument before
    // any folder is looked up.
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
    // When the profile has no default folder of that kind, the item falls back to drafts; with no
    // drafts folder either, the call raises not-found.
    if (folder.isEmpty())
        folder = m_s->defaultFolderId(olFolderDrafts);
    if (folder.isEmpty())
        notFound();
    // Makes a new core in the chosen folder with the type's message class, and the session wraps
    // it into the matching item object.
    return m_s->wrap(m_s->newCore(folder, detail::messageClassOfKind(itemType)));
}

vb::ObjectPtr Application::CreateObject(const QString& progId) { return com::CreateObject(progId); }

vb::ObjectPtr Application::Assistant() { vb::raiseError(vb::err::NoSuchMember); }

void Application::Quit()
{
    // The host of this profile is asked to quit first, and then Quit is raised on the session so
    // local handlers run after the request has gone out.
    store::requestHostQuit(m_s->profile());
    m_s->raiseEvent(QStringLiteral("Quit"));
}

Event<>& Application::QuitEvent() { return m_s->quit; }

namespace {
using enum vb::CallType;
// Each row holds the name, call type, least and most argument counts, and the call. GetNamespace
// without an argument means "MAPI". The Active* results are cast to ObjectPtr so that a null
// pointer comes back as an empty object.
const vb::Member<Application> kApplicationMembers[] = {
    {"Version", Get, 0, 0, [](Application& a, const vb::Args&) { return a.Version(); }},
    {"Name", Get, 0, 0, [](Application& a, const vb::Args&) { return a.Name(); }},
    {"GetNamespace", Method, 0, 1,
     [](Application& a, const vb::Args& x) { return a.GetNamespace(x.empty() ? QStringLiteral("MAPI") : x[0].toString()); }},
    {"Session", Get, 0, 0, [](Application& a, const vb::Args&) { return a.Session(); }},
    {"Explorers", Get, 0, 0, [](Application& a, const vb::Args&) { return a.Explorers(); }},
    {"Inspectors", Get, 0, 0, [](Application& a, const vb::Args&) { return a.Inspectors(); }},
    {"ActiveExplorer", Method, 0, 0, [](Application& a, const vb::Args&) { return vb::ObjectPtr(a.ActiveExplorer()); }},
    {"ActiveInspector", Method, 0, 0, [](Application& a, const vb::Args&) { return vb::ObjectPtr(a.ActiveInspector()); }},
    {"ActiveWindow", Method, 0, 0, [](Application& a, const vb::Args&) { return a.ActiveWindow(); }},
    {"CreateItem", Method, 1, 1, [](Application& a, const vb::Args& x) { return a.CreateItem(x[0].toLong()); }},
    {"CreateObject", Method, 1, 1, [](Application& a, const vb::Args& x) { return a.CreateObject(x[0].toString()); }},
    {"Assistant", Get, 0, 0, [](Application& a, const vb::Args&) { return a.Assistant(); }},
    {"Quit", Method, 0, 0, [](Application& a, const vb::Args&) { a.Quit(); }},
};
}  // namespace

vb::Variant Application::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    // Dispatches by member name and call type through the table above.
    return vb::invokeMember(*this, kApplicationMembers, member, type, args);
}

// ---- NameSpace -----------------------------------------------------------------------

FolderPtr NameSpace::GetDefaultFolder(int32_t kind)
{
    // Only the kinds in this list are accepted; any other raises InvalidArgument before the store
    // is asked. A listed kind without a folder in the profile raises not-found.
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
    // Entry ids are trimmed and upper-cased before lookup, so " ab12 " looks up "AB12".
    const QString id = entryId.trimmed().toUpper();
    if (id.isEmpty())
        vb::raiseError(err::InvalidArgument, QStringLiteral("An entry identifier is needed."));
    auto row = m_s->folder(id);
    if (!row)
        notFound();
    const QString store = storeId.trimmed().toUpper();
    // A given store id only has to be a prefix of the folder's store id: "AB" matches a folder on
    // store "AB12CD". An empty store id skips the check.
    if (!store.isEmpty() && !row->storeId.startsWith(store))
        notFound();
    return std::make_shared<MAPIFolder>(m_s, row->entryId);
}

ItemPtr NameSpace::GetItemFromID(const QString& entryId, const QString& storeId)
{
    const QString id = entryId.trimmed().toUpper();
    if (id.isEmpty())
        vb::raiseError(err::InvalidArgument, QStringLiteral("An entry identifier is needed."));
    // The store check goes through the folder that holds the item, and a missing folder row also
    // counts as not found.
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
    // A scripted answer is taken first. If one was scripted, even an empty one returns nullptr
    // without any dialog being shown.
    if (!detail::takePickerAnswer(&answer)) {
        // Nobody scripted the answer: the person picks on screen, when the
        // program shows a picker (else the picker is cancelled).
        auto self = std::dynamic_pointer_cast<NameSpace>(weak_from_this().lock());
        // The dialog needs a shared pointer to a namespace. When this object is not owned by one,
        // a new NameSpace on the same session is passed instead. A false result means the picker
        // was cancelled.
        if (!detail::showPickerDialog(self ? self : std::make_shared<NameSpace>(m_s), &answer))
            return nullptr;
    }
    // The chosen folder is rebuilt from its entry id on this namespace's session, so the result
    // belongs to this session whatever session the answer came from.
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
    // An unresolved recipient is resolved first; if that fails, OperationFailed is raised with the
    // recipient's name.
    if (!recipient->Resolved() && !recipient->Resolve())
        vb::raiseError(err::OperationFailed, QStringLiteral("The recipient \"%1\" could not be resolved.").arg(recipient->Name()));
    // Scans the profile's mailboxes for an address equal to the recipient's, ignoring case. The
    // first such mailbox whose store has a folder of the given default kind wins. When no mailbox
    // qualifies, not-found is raised.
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
    // The first primary mailbox gives the user, marked resolved directly without calling Resolve.
    // With no primary mailbox, the result is a recipient with an empty name.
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
    // Returns the application linked from the session while that application is still alive.
    // Otherwise a new Application is made on the same session; it is not linked back, so each such
    // call makes another one.
    if (auto app = m_s->application.lock())
        return app;
    return std::make_shared<outlook::Application>(m_s);
}

namespace {
using enum vb::CallType;
const vb::Member<NameSpace> kNameSpaceMembers[] = {
    {"GetDefaultFolder", Method, 1, 1, [](NameSpace& n, const vb::Args& x) { return n.GetDefaultFolder(x[0].toLong()); }},
    {"Folders", Get, 0, 0, [](NameSpace& n, const vb::Args&) { return n.Folders(); }},
    {"GetFolderFromID", Method, 1, 2,
     [](NameSpace& n, const vb::Args& x) { return n.GetFolderFromID(x[0].toString(), x.size() > 1 ? x[1].toString() : QString()); }},
    {"GetItemFromID", Method, 1, 2,
     [](NameSpace& n, const vb::Args& x) { return n.GetItemFromID(x[0].toString(), x.size() > 1 ? x[1].toString() : QString()); }},
    {"PickFolder", Method, 0, 0, [](NameSpace& n, const vb::Args&) { return vb::ObjectPtr(n.PickFolder()); }},
    {"Type", Get, 0, 0, [](NameSpace& n, const vb::Args&) { return n.Type(); }},
};
}  // namespace

vb::Variant NameSpace::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kNameSpaceMembers, member, type, args);
}

}  // namespace outlook

// ---- Sessions ---------------------------------------------------------------------------

namespace outlook {

namespace {
ApplicationPtr& current()
{
    // The process-wide current application, shared by attachRunning, createOrAttach, openSession,
    // currentApplication and resetSessions.
    static ApplicationPtr app;
    return app;
}

ApplicationPtr makeApplication(const QString& profile)
{
    auto session = detail::Session::open(profile);
    auto app = std::make_shared<Application>(session);
    // The session keeps a link to its application, which NameSpace::Application locks to hand back
    // the same object.
    session->application = app;
    return app;
}

QString hostProgram()
{
    // The host program is looked for in this order: the MAILHOST_PROGRAM variable, then next to
    // the running program, then in ../bin, then on PATH. An empty result means none was found.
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
    // The host runs detached with "run" as its argument, the profile in MAILHOST_PROFILE and its
    // output discarded, so it outlives this process.
    if (!process.startDetached())
        vb::raiseError(vb::err::CannotCreateObject, QStringLiteral("The mail host could not be started."));
    // Checks every 25 ms for up to 15000 ms that the host is running. A host that is up after 100
    // ms returns after about five checks; one still down at the deadline raises
    // CannotCreateObject.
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
    // The current application is reused unless its session has raised Quit. Only then is a new
    // attachment made, and that raises if the host is not running; this function never starts the
    // host.
    if (app && !app->session()->quitRaised)
        return app;
    const QString profile = store::profilePath();
    if (!store::hostRunning(profile))
        vb::raiseError(vb::err::CannotCreateObject, QStringLiteral("The mail client is not running."));
    app = makeApplication(profile);
    // Marks the new session as attached to a host that was already running.
    app->session()->hostAttached = true;
    return app;
}

vb::ObjectPtr createOrAttach()
{
    ApplicationPtr& app = current();
    if (app && !app->session()->quitRaised)
        return app;
    const QString profile = store::profilePath();
    // The host is started only when it is not running. attachRunning checks again afterwards, so a
    // host that went down in between still raises.
    if (!store::hostRunning(profile))
        startHost(profile);
    return attachRunning();
}
}  // namespace

namespace {
// Every program that carries the client library can create and attach to it.
const bool g_registered = [] {
    // Runs as a static initializer, so the classes are registered as soon as the library is
    // loaded.
    registerClasses();
    return true;
}();
}  // namespace

void registerClasses()
{
    // Running-object lookup only attaches, whereas the factories for the plain and the four
    // versioned names use createOrAttach and may start the host.
    com::registerRunningObject(QStringLiteral("Outlook.Application"), attachRunning);
    for (const char* id : {"Outlook.Application", "Outlook.Application.12", "Outlook.Application.11",
                           "Outlook.Application.10", "Outlook.Application.9"})
        com::registerFactory(QString::fromLatin1(id), createOrAttach);
}

ApplicationPtr openSession(const QString& profilePath)
{
    // Replaces the current application. openSeparateSession leaves the current one untouched, so
    // both sessions can exist side by side.
    current() = makeApplication(profilePath);
    return current();
}

ApplicationPtr openSeparateSession(const QString& profilePath) { return makeApplication(profilePath); }

ApplicationPtr currentApplication() { return current(); }

// Drops only the process's reference; the next create or attach makes a new session.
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
// Replaces the function of an existing key in place, keeping its position; a new key is appended.
// Calls therefore run in the order of first registration.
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
    // Unregistering a key that is not in the list does nothing.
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
    // Because the loop runs on a copy, registrations and removals made by a poller take effect at
    // the next poll.
    const auto snapshot = pollers();  // a poller may register or unregister
    for (const auto& r : snapshot) {
        // Only vb::Error is caught. Any other exception propagates and skips the remaining pollers
        // for this session.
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
    // The first extension that returns a value answers, and later ones are not asked. nullopt
    // means no extension knows the member.
    const auto snapshot = windowExtensions();
    for (const auto& r : snapshot)
        if (auto answer = r.fn(window, member, type, args))
            return answer;
    return std::nullopt;
}
}  // namespace detail

void pollEvents()
{
    // Each live session first raises its own logged events and then runs the pollers, so the
    // pollers see the state after that session's poll.
    for (const auto& s : detail::liveSessions()) {
        s->poll();
        detail::runPollers(s);
    }
}

}  // namespace outlook
