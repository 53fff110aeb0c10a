// The office state of one attachment to the mail store: tables, click sinks,
// form-control sinks and the polling of the events other processes log.
#include "platform/office/detail/OfficeSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <set>
#include <unistd.h>

namespace office::detail {

// Upper bound in milliseconds on how long click() waits for other origins to answer, measured with
// QElapsedTimer::elapsed(). With 1000 and a 5 ms sleep between rounds, the wait loop runs at most
// about 200 rounds before it gives up on missing answers.
int g_clickWaitBound = 1000;

// Raises ObjectNotSet for a null explorer before dereferencing it, so callers get a script error
// rather than a crash.
outlook::SessionPtr sessionOf(const outlook::ExplorerPtr& explorer)
{
    if (!explorer)
        vb::raiseError(vb::err::ObjectNotSet);
    return explorer->session();
}

// Same check as the explorer overload, for an inspector.
outlook::SessionPtr sessionOf(const outlook::InspectorPtr& inspector)
{
    if (!inspector)
        vb::raiseError(vb::err::ObjectNotSet);
    return inspector->session();
}

// Every statement uses IF NOT EXISTS, so running this on each attachment is harmless. The keys
// carry rules the callers rely on: office_sinks has one counter per (origin, sink_key), and
// office_answers has one answer per (event_seq, origin).
void ensureOfficeSchema(outlook::access::Db& db)
{
    Transaction t(db);
    db.exec(R"(
CREATE TABLE IF NOT EXISTS office_window_state(window_id INTEGER PRIMARY KEY, bars_made INTEGER DEFAULT 0,
  pages_made INTEGER DEFAULT 0, edit_mode INTEGER DEFAULT 0, focus TEXT DEFAULT '');
CREATE TABLE IF NOT EXISTS office_bars(id INTEGER PRIMARY KEY AUTOINCREMENT, window_id INTEGER NOT NULL,
  name TEXT NOT NULL, position INTEGER DEFAULT 1, visible INTEGER DEFAULT 1, builtin INTEGER DEFAULT 0,
  menu_bar INTEGER DEFAULT 0, temporary INTEGER DEFAULT 0, ord INTEGER DEFAULT 0);
CREATE INDEX IF NOT EXISTS office_bars_window ON office_bars(window_id, ord);
CREATE TABLE IF NOT EXISTS office_controls(id INTEGER PRIMARY KEY AUTOINCREMENT, bar_id INTEGER NOT NULL,
  window_id INTEGER NOT NULL, type INTEGER DEFAULT 1, ctl_id INTEGER DEFAULT 1, builtin INTEGER DEFAULT 0,
  ord INTEGER DEFAULT 0, props TEXT DEFAULT '{}');
CREATE INDEX IF NOT EXISTS office_controls_bar ON office_controls(bar_id, ord);
CREATE TABLE IF NOT EXISTS office_sinks(origin TEXT NOT NULL, pid INTEGER NOT NULL, sink_key TEXT NOT NULL,
  count INTEGER NOT NULL, PRIMARY KEY(origin, sink_key));
CREATE TABLE IF NOT EXISTS office_events(seq INTEGER PRIMARY KEY AUTOINCREMENT, origin TEXT, kind TEXT,
  window_id INTEGER, sink_key TEXT, control_id INTEGER, arg INTEGER, cancel INTEGER);
CREATE TABLE IF NOT EXISTS office_answers(event_seq INTEGER NOT NULL, origin TEXT NOT NULL, cancel INTEGER,
  PRIMARY KEY(event_seq, origin));
CREATE TABLE IF NOT EXISTS office_page_controls(window_id INTEGER NOT NULL, page TEXT NOT NULL,
  name_key TEXT NOT NULL, ord INTEGER, state TEXT, PRIMARY KEY(window_id, page, name_key));
CREATE TABLE IF NOT EXISTS office_forms(class_key TEXT PRIMARY KEY, folder TEXT, definition BLOB);
)");
    t.commit();
}

// Drops the state of windows that have closed and events every process has
// long seen (a process polls when a commit wakes it, at the latest after its
// fallback interval; a click waits a second).
void pruneOfficeTables(outlook::access::Db& db)
{
    // The four window tables keep only rows of windows with open=1. Events keep the newest 10000
    // seq values: with MAX(seq)=25000, rows below 15000 go; with fewer than 10000 events the
    // threshold is negative and none go. Answers are deleted after events so that they follow the
    // pruned set.
    try {
        Transaction t(db);
        db.exec(R"(
DELETE FROM office_controls WHERE window_id NOT IN (SELECT id FROM windows WHERE open=1);
DELETE FROM office_bars WHERE window_id NOT IN (SELECT id FROM windows WHERE open=1);
DELETE FROM office_page_controls WHERE window_id NOT IN (SELECT id FROM windows WHERE open=1);
DELETE FROM office_window_state WHERE window_id NOT IN (SELECT id FROM windows WHERE open=1);
DELETE FROM office_events WHERE seq < (SELECT COALESCE(MAX(seq),0) - 10000 FROM office_events);
DELETE FROM office_answers WHERE event_seq NOT IN (SELECT seq FROM office_events);
)");
        t.commit();
    } catch (const vb::Error&) {
        // a busy store is tidied by the next process that attaches
    }
}

namespace {
// The weak session pointer keeps the registry from prolonging a session. The strong office pointer
// keeps one OfficeSession alive for as long as its session lives.
struct Entry {
    outlook::SessionPtr::weak_type session;
    std::shared_ptr<OfficeSession> office;
};
// A function-local static, so there is one list per process, shared by all sessions attached in
// it.
std::vector<Entry>& registry()
{
    static std::vector<Entry> list;
    return list;
}
void prune()
{
    // Dropping an entry releases the registry's reference, so the OfficeSession's destructor
    // (which writes held lists) runs once no caller holds it either.
    std::erase_if(registry(), [](const Entry& e) { return e.session.expired(); });
}
QString jsonText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
// Text that does not parse as a JSON object yields an empty object, so a damaged props column
// reads as no properties.
QJsonObject jsonObject(const QString& s) { return QJsonDocument::fromJson(s.toUtf8()).object(); }
// Raised wherever a bar or control row lookup finds nothing, so stale objects fail with one
// message.
[[noreturn]] void deleted()
{
    vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The command bar or control has been deleted."));
}
}  // namespace

// Returns the OfficeSession already registered for this session, or builds one. The schema must
// exist before the tables are pruned. Prune runs before m_lastSeq is read.
std::shared_ptr<OfficeSession> OfficeSession::of(const outlook::SessionPtr& session)
{
    if (!session)
        vb::raiseError(vb::err::ObjectNotSet);
    prune();
    for (const Entry& e : registry())
        if (e.session.lock() == session)
            return e.office;
    std::shared_ptr<OfficeSession> o(new OfficeSession);
    o->m_session = session;
    o->m_origin = outlook::access::origin(session);
    ensureOfficeSchema(outlook::access::db(session));
    pruneOfficeTables(outlook::access::db(session));
    // Starting m_lastSeq at the current maximum means a new attachment never raises events logged
    // before it attached.
    Stmt q(outlook::access::db(session).handle(), "SELECT COALESCE(MAX(seq),0) FROM office_events");
    if (q.step())
        o->m_lastSeq = q.integer(0);
    // Other processes' clicks and form events are raised by the client's
    // poll of this session (from the event loop, or pollEvents()).
    registerClientExtensions();
    // The entry is added only after setup succeeded, so a throw above leaves no half-built entry.
    registry().push_back({session, o});
    return o;
}

// Unlike of(), this neither prunes nor creates; it returns nullptr when the session has no office
// state.
std::shared_ptr<OfficeSession> OfficeSession::find(const outlook::SessionPtr& session)
{
    for (const Entry& e : registry())
        if (!e.session.expired() && e.session.lock() == session)
            return e.office;
    return nullptr;
}

// Returns strong copies, so callers can keep iterating even if the registry changes while handlers
// run.
std::vector<std::shared_ptr<OfficeSession>> OfficeSession::live()
{
    prune();
    std::vector<std::shared_ptr<OfficeSession>> out;
    for (const Entry& e : registry())
        out.push_back(e.office);
    return out;
}

OfficeSession::~OfficeSession()
{
    try {
        writeHeldLists();
    } catch (const vb::Error&) {
        dropHeldLists();  // the store is gone or busy: the fill is lost with the process
    }
}

// Every store access goes through here, so any method called after the session ended raises this
// error.
outlook::SessionPtr OfficeSession::session() const
{
    auto s = m_session.lock();
    if (!s)
        vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The mail client session has ended."));
    return s;
}

outlook::access::Db& OfficeSession::db() const { return outlook::access::db(session()); }

// An empty kind from the store is treated as a closed window.
QString OfficeSession::windowKind(qint64 windowId) const
{
    const QString kind = outlook::access::openWindowKind(session(), windowId);
    if (kind.isEmpty())
        vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The window has been closed."));
    return kind;
}

// A fresh wrapper is made on each call for the given window.
outlook::InspectorPtr OfficeSession::inspector(qint64 windowId) const
{
    return std::make_shared<outlook::Inspector>(session(), windowId);
}
outlook::ExplorerPtr OfficeSession::explorer(qint64 windowId) const
{
    return std::make_shared<outlook::Explorer>(session(), windowId);
}

// ---- Control and bar rows -------------------------------------------------------------

QJsonObject OfficeSession::controlRow(qint64 controlId, qint64* barId, qint64* windowId) const
{
    Stmt q(db().handle(), "SELECT bar_id,window_id,type,ctl_id,builtin,props FROM office_controls WHERE id=?");
    q.bind(1, controlId);
    if (!q.step())
        deleted();
    QJsonObject o = jsonObject(q.text(5));
    if (barId)
        *barId = q.integer(0);
    if (windowId)
        *windowId = q.integer(1);
    o.insert(QStringLiteral("_type"), static_cast<int>(q.integer(2)));
    o.insert(QStringLiteral("_id"), static_cast<int>(q.integer(3)));
    o.insert(QStringLiteral("_builtin"), q.integer(4) != 0);
    return o;
}

// The read and the update share one transaction, so the stored props are exactly those just read
// with this one key inserted or replaced.
void OfficeSession::setControlProp(qint64 controlId, const QString& key, const QJsonValue& value)
{
    Transaction t(db());
    Stmt q(db().handle(), "SELECT props FROM office_controls WHERE id=?");
    q.bind(1, controlId);
    if (!q.step())
        deleted();
    QJsonObject o = jsonObject(q.text(0));
    o.insert(key, value);
    Stmt u(db().handle(), "UPDATE office_controls SET props=? WHERE id=?");
    u.bind(1, jsonText(o)).bind(2, controlId).run();
    t.commit();
}

// Builds the JSON view of a bar; the window ID is stored as a double.
QJsonObject OfficeSession::barRow(qint64 barId) const
{
    Stmt q(db().handle(), "SELECT window_id,name,position,visible,builtin,menu_bar,temporary FROM office_bars WHERE id=?");
    q.bind(1, barId);
    if (!q.step())
        deleted();
    QJsonObject o;
    o.insert(QStringLiteral("window"), static_cast<double>(q.integer(0)));
    o.insert(QStringLiteral("name"), q.text(1));
    o.insert(QStringLiteral("position"), static_cast<int>(q.integer(2)));
    o.insert(QStringLiteral("visible"), q.integer(3) != 0);
    o.insert(QStringLiteral("builtin"), q.integer(4) != 0);
    o.insert(QStringLiteral("menuBar"), q.integer(5) != 0);
    o.insert(QStringLiteral("temporary"), q.integer(6) != 0);
    return o;
}

// barRow() is called only for its deleted() check. column is spliced into the SQL text, so it must
// be an office_bars column name. A QString value binds as text; anything else binds through
// toLongLong(), so true becomes 1.
void OfficeSession::setBarProp(qint64 barId, const char* column, const QVariant& value)
{
    barRow(barId);
    const QByteArray sql = QByteArray("UPDATE office_bars SET ") + column + " = ? WHERE id = ?";
    Stmt u(db().handle(), sql.constData());
    if (value.typeId() == QMetaType::QString)
        u.bind(1, value.toString());
    else
        u.bind(1, value.toLongLong());
    u.bind(2, barId).run();
}

// ---- Built-in bars -------------------------------------------------------------------

namespace {
// Default caption, tooltip and face of one built-in control ID.
struct BuiltinControl {
    int id;
    const char* caption;
    const char* tooltip;
    int faceId;
};
const BuiltinControl kBuiltins[] = {
    {builtin::Save, "&Save", "Save", 3},
    {builtin::PrintMenu, "&Print...", "Print", 4},
    {builtin::PrintToolbar, "&Print", "Print", 4},
    {builtin::EditMode, "&Edit Message", "Edit Message", 3273},
};
}  // namespace

// Linear search over kBuiltins; returns null for an ID not in the table.
const BuiltinControl* findBuiltin(int id)
{
    for (const auto& b : kBuiltins)
        if (b.id == id)
            return &b;
    return nullptr;
}

// An unknown ID still gets a full props object, with empty caption and tooltip and faceId 0. Every
// built-in starts visible, enabled and with style 0.
QJsonObject builtinProps(int id)
{
    const BuiltinControl* b = findBuiltin(id);
    QJsonObject o;
    o.insert(QStringLiteral("caption"), QString::fromLatin1(b ? b->caption : ""));
    o.insert(QStringLiteral("tooltip"), QString::fromLatin1(b ? b->tooltip : ""));
    o.insert(QStringLiteral("faceId"), b ? b->faceId : 0);
    o.insert(QStringLiteral("style"), 0);
    o.insert(QStringLiteral("visible"), true);
    o.insert(QStringLiteral("enabled"), true);
    return o;
}

// windowKind() raises first if the window has closed. The bars_made flag is read and set in one
// transaction, so each window gets its built-in bars once. Inspectors get Save, Print and Edit
// Message on the menu bar and Save and Print on Standard; other kinds get only Print on each.
void OfficeSession::ensureBars(qint64 windowId)
{
    const QString kind = windowKind(windowId);
    auto& d = db();
    Transaction t(d);
    Stmt q(d.handle(), "SELECT bars_made FROM office_window_state WHERE window_id=?");
    q.bind(1, windowId);
    if (q.step() && q.integer(0))
        return;
    auto addBar = [&](const char* name, bool menu, int ord) {
        Stmt b(d.handle(), "INSERT INTO office_bars(window_id,name,position,visible,builtin,menu_bar,temporary,ord) "
                           "VALUES(?,?,1,1,1,?,0,?)");
        b.bind(1, windowId).bind(2, QString::fromLatin1(name)).bind(3, menu ? 1 : 0).bind(4, ord).run();
        // The new bar's rowid becomes the bar_id of the controls added to it below.
        return d.lastInsertId();
    };
    auto addControl = [&](qint64 bar, int id, int ord) {
        Stmt c(d.handle(), "INSERT INTO office_controls(bar_id,window_id,type,ctl_id,builtin,ord,props) "
                           "VALUES(?,?,1,?,1,?,?)");
        c.bind(1, bar).bind(2, windowId).bind(3, id).bind(4, ord).bind(5, jsonText(builtinProps(id))).run();
    };
    const qint64 menu = addBar("Menu Bar", true, 1);
    const qint64 standard = addBar("Standard", false, 2);
    if (kind == QLatin1String("inspector")) {
        addControl(menu, builtin::Save, 1);
        addControl(menu, builtin::PrintMenu, 2);
        addControl(menu, builtin::EditMode, 3);
        addControl(standard, builtin::Save, 1);
        addControl(standard, builtin::PrintToolbar, 2);
    } else {
        addControl(menu, builtin::PrintMenu, 1);
        addControl(standard, builtin::PrintToolbar, 1);
    }
    // The upsert also covers a state row already created by setEditMode() or setFocus(), keeping
    // their columns.
    Stmt s(d.handle(), "INSERT INTO office_window_state(window_id,bars_made) VALUES(?,1) "
                       "ON CONFLICT(window_id) DO UPDATE SET bars_made=1");
    s.bind(1, windowId).run();
    t.commit();
}

// A window with no state row reads as not in edit mode.
bool OfficeSession::editMode(qint64 windowId) const
{
    Stmt q(db().handle(), "SELECT edit_mode FROM office_window_state WHERE window_id=?");
    q.bind(1, windowId);
    return q.step() && q.integer(0) != 0;
}

// The upsert changes only edit_mode, leaving bars_made and focus as they were.
void OfficeSession::setEditMode(qint64 windowId, bool on)
{
    Stmt s(db().handle(), "INSERT INTO office_window_state(window_id,edit_mode) VALUES(?,?) "
                          "ON CONFLICT(window_id) DO UPDATE SET edit_mode=excluded.edit_mode");
    s.bind(1, windowId).bind(2, on ? 1 : 0).run();
}

void OfficeSession::setFocus(qint64 windowId, const QString& page, const QString& name)
{
    Stmt s(db().handle(), "INSERT INTO office_window_state(window_id,focus) VALUES(?,?) "
                          "ON CONFLICT(window_id) DO UPDATE SET focus=excluded.focus");
    // Page and control name are stored joined by a newline, e.g. "General\nSubject".
    s.bind(1, windowId).bind(2, page + QLatin1Char('\n') + name).run();
}

// Empty when the window has no state row.
QString OfficeSession::focus(qint64 windowId) const
{
    Stmt q(db().handle(), "SELECT focus FROM office_window_state WHERE window_id=?");
    q.bind(1, windowId);
    return q.step() ? q.text(0) : QString();
}

// ---- Sinks ---------------------------------------------------------------------------

QString OfficeSession::sinkKey(const QJsonObject& row, qint64 controlId)
{
    // A built-in control's clicks reach every sink of its ID; a control
    // added at run time has its own sinks.
    if (row.value(QStringLiteral("_builtin")).toBool())
        return QStringLiteral("id:%1").arg(row.value(QStringLiteral("_id")).toInt());
    // For example, a built-in with ID 3 gives "id:3", and a run-time control whose row id is 42
    // gives "ctl:42".
    return QStringLiteral("ctl:%1").arg(controlId);
}

// Keeps a per-origin count of sinks for a key, with the pid that click() uses to test liveness.
// For example, two adds and one remove leave count 1; the second remove brings it to 0 and the row
// is deleted.
void OfficeSession::registerSink(const QString& key, int delta)
{
    auto& d = db();
    Transaction t(d);
    Stmt u(d.handle(), "INSERT INTO office_sinks(origin,pid,sink_key,count) VALUES(?,?,?,?) "
                       "ON CONFLICT(origin,sink_key) DO UPDATE SET count=count+excluded.count");
    u.bind(1, m_origin).bind(2, static_cast<qint64>(::getpid())).bind(3, key).bind(4, delta).run();
    Stmt del(d.handle(), "DELETE FROM office_sinks WHERE count<=0");
    del.run();
    t.commit();
}

// Sink IDs come from m_nextSink, shared with form sinks. The handler is held by shared_ptr so a
// raise in progress keeps it alive. The returned connection holds only a weak pointer:
// disconnecting after the session ended does nothing, and only a disconnect that actually removed
// this sink lowers the stored count, so a second disconnect changes nothing.
outlook::Connection OfficeSession::addClickSink(const QString& key, CommandBarControl::ClickHandler handler)
{
    const int id = ++m_nextSink;
    m_clickSinks[key].push_back({id, std::make_shared<CommandBarControl::ClickHandler>(std::move(handler))});
    registerSink(key, 1);
    std::weak_ptr<OfficeSession> weak = weak_from_this();
    return outlook::Connection([weak, key, id] {
        auto self = weak.lock();
        if (!self)
            return;
        auto it = self->m_clickSinks.find(key);
        if (it == self->m_clickSinks.end())
            return;
        const auto before = it->second.size();
        std::erase_if(it->second, [id](const ClickSink& s) { return s.id == id; });
        if (it->second.size() != before) {
            try {
                self->registerSink(key, -1);
            } catch (const vb::Error&) {
                // the session ended: its rows are found stale later
            }
        }
    });
}

// Iterates a copy so handlers may add or remove sinks. A sink removed since the copy was taken is
// skipped. shared_from_this() keeps the session alive while handlers run. With no sinks for the
// key, the incoming cancel is returned unchanged.
bool OfficeSession::raiseLocalClick(const QString& key, qint64 controlId, bool cancel)
{
    auto it = m_clickSinks.find(key);
    if (it == m_clickSinks.end())
        return cancel;
    const auto snapshot = it->second;
    auto self = shared_from_this();
    for (const ClickSink& sink : snapshot) {
        auto& list = m_clickSinks[key];
        if (std::none_of(list.begin(), list.end(), [&](const ClickSink& s) { return s.id == sink.id; }))
            continue;
        auto ctrl = std::make_shared<CommandBarControl>(self, controlId);
        try {
            (*sink.fn)(ctrl, cancel);
        } catch (const vb::Error&) {
            // a sink's failure stays with that sink
        }
    }
    return cancel;
}

// Local sinks run first with cancel false. Other origins holding sinks for the key are then asked
// through a logged Click event, and their answers are awaited up to g_clickWaitBound ms. Any true
// answer cancels, and the default action runs only for an uncancelled built-in. For example, with
// two origins expected, if one answers false and one is silent, the result has reached 2, answers
// 1, and the default runs after about a second.
ClickResult OfficeSession::click(qint64 controlId)
{
    qint64 windowId = 0;
    const QJsonObject row = controlRow(controlId, nullptr, &windowId);
    // A control whose props lack "enabled" counts as enabled.
    if (!row.value(QStringLiteral("enabled")).toBool(true))
        vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The control is disabled."));
    const QString key = sinkKey(row, controlId);
    ClickResult result;
    bool cancel = raiseLocalClick(key, controlId, false);

    // Sinks other processes hold for this control.
    auto& d = db();
    std::set<QString> expected;
    std::set<QString> otherPids;
    {
        std::set<QString> liveOrigins;
        // Origins attached in this process, used to judge rows whose pid is this process.
        for (const auto& o : live())
            liveOrigins.insert(o->origin());
        std::vector<std::pair<QString, qint64>> rows;
        Stmt q(d.handle(), "SELECT origin,pid FROM office_sinks WHERE sink_key=? AND origin<>? AND count>0");
        q.bind(1, key).bind(2, m_origin);
        while (q.step())
            rows.emplace_back(q.text(0), q.integer(1));
        const qint64 me = ::getpid();
        for (const auto& [origin, pid] : rows) {
            bool alive;
            // kill() with signal 0 only probes the pid. Only ESRCH counts as dead, so a process we
            // may not signal is still treated as alive. A dead origin loses its sink rows for
            // every key, not just this one.
            if (pid == me)
                alive = liveOrigins.count(origin) > 0;
            else
                alive = !(::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
            if (!alive) {
                Stmt del(d.handle(), "DELETE FROM office_sinks WHERE origin=?");
                del.bind(1, origin).run();
                continue;
            }
            expected.insert(origin);
            if (pid != me)
                otherPids.insert(origin);
        }
    }
    // reached counts live origins expected to answer, even if some never do.
    result.reached = static_cast<int>(expected.size());
    if (!expected.empty()) {
        qint64 seq = 0;
        {
            Stmt ins(d.handle(), "INSERT INTO office_events(origin,kind,window_id,sink_key,control_id,arg,cancel) "
                                 "VALUES(?,'Click',?,?,?,0,?)");
            ins.bind(1, m_origin).bind(2, windowId).bind(3, key).bind(4, controlId).bind(5, cancel ? 1 : 0).run();
            seq = d.lastInsertId();
        }
        QElapsedTimer timer;
        timer.start();
        std::map<QString, bool> answers;
        for (;;) {
            // Sessions in this process are polled directly, so their answers get written without
            // waiting for the event loop.
            for (const auto& o : live())
                if (o.get() != this && expected.count(o->origin()) && !answers.count(o->origin()))
                    o->poll();
            Stmt a(d.handle(), "SELECT origin,cancel FROM office_answers WHERE event_seq=?");
            a.bind(1, seq);
            while (a.step())
                answers[a.text(0)] = a.integer(1) != 0;
            bool complete = true;
            for (const QString& o : expected)
                if (!answers.count(o))
                    complete = false;
            if (complete || timer.elapsed() >= g_clickWaitBound)
                break;
            QThread::msleep(5);
        }
        // Answers from origins not in expected are ignored, and one true answer is enough to
        // cancel.
        for (const auto& [origin, c] : answers) {
            if (!expected.count(origin))
                continue;
            ++result.answers;
            cancel = cancel || c;
        }
    }
    result.cancelled = cancel;
    if (!cancel && row.value(QStringLiteral("_builtin")).toBool()) {
        runDefault(controlId, row, windowId);
        result.defaultRan = true;
    }
    return result;
}

// Runs the built-in action: in an inspector it saves or prints the current item, or turns on edit
// mode; in an explorer it prints each selected item, counting from 1. Other IDs and window kinds
// do nothing.
void OfficeSession::runDefault(qint64 controlId, const QJsonObject& row, qint64 windowId)
{
    const int id = row.value(QStringLiteral("_id")).toInt();
    const QString kind = windowKind(windowId);
    if (kind == QLatin1String("inspector")) {
        auto insp = inspector(windowId);
        if (id == builtin::Save)
            insp->CurrentItem()->Save();
        else if (id == builtin::PrintMenu || id == builtin::PrintToolbar)
            insp->CurrentItem()->PrintOut();
        else if (id == builtin::EditMode)
            setEditMode(windowId, true);
    } else if (kind == QLatin1String("explorer")) {
        if (id == builtin::PrintMenu || id == builtin::PrintToolbar) {
            auto sel = explorer(windowId)->Selection();
            for (int32_t i = 1; i <= sel->Count(); ++i)
                sel->Item(i)->PrintOut();
        }
    }
}

// Page and name are case-folded, so "General"/"Subject" and "general"/"SUBJECT" in window 7 both
// give "form:7:general:subject".
QString OfficeSession::formKey(qint64 windowId, const QString& page, const QString& name)
{
    return QStringLiteral("form:%1:%2:%3").arg(windowId).arg(page.toCaseFolded(), name.toCaseFolded());
}

// Unlike click sinks, form sinks are not counted in office_sinks: form events are logged whether
// or not anyone listens, and other processes raise them while polling.
outlook::Connection OfficeSession::addFormSink(const QString& key, std::function<void(int32_t)> handler)
{
    const int id = ++m_nextSink;
    m_formSinks[key].push_back({id, std::make_shared<std::function<void(int32_t)>>(std::move(handler))});
    std::weak_ptr<OfficeSession> weak = weak_from_this();
    return outlook::Connection([weak, key, id] {
        if (auto self = weak.lock()) {
            auto it = self->m_formSinks.find(key);
            if (it != self->m_formSinks.end())
                std::erase_if(it->second, [id](const FormSink& s) { return s.id == id; });
        }
    });
}

// Same snapshot-and-recheck pattern as raiseLocalClick(), with no cancel value.
void OfficeSession::raiseLocalForm(const QString& key, int32_t index)
{
    auto it = m_formSinks.find(key);
    if (it == m_formSinks.end())
        return;
    const auto snapshot = it->second;
    auto self = shared_from_this();
    for (const FormSink& sink : snapshot) {
        auto& list = m_formSinks[key];
        if (std::none_of(list.begin(), list.end(), [&](const FormSink& s) { return s.id == sink.id; }))
            continue;
        try {
            (*sink.fn)(index);
        } catch (const vb::Error&) {
            // a handler's failure stays with that handler
        }
    }
}

// The event is logged before local handlers run, so it reaches the store even if a local handler
// raises. arg carries the index, which is -1 for controls without tabs.
void OfficeSession::formEvent(qint64 windowId, const QString& page, const QString& name, int32_t index)
{
    writeHeldLists();  // the others react to the event with the lists as filled
    const QString key = formKey(windowId, page, name);
    Stmt ins(db().handle(), "INSERT INTO office_events(origin,kind,window_id,sink_key,control_id,arg,cancel) "
                            "VALUES(?,'Form',?,?,0,?,0)");
    ins.bind(1, m_origin).bind(2, windowId).bind(3, key).bind(4, static_cast<qint64>(index)).run();
    raiseLocalForm(key, index);
}

// m_polling stops re-entry while the statement is being read. Rows are collected first and raised
// only after the statement is reset and the flag cleared, so handlers may use the store and poll
// again. m_lastSeq already covers the collected rows, so a nested poll does not raise them twice.
void OfficeSession::poll()
{
    if (m_polling || m_session.expired())
        return;
    writeHeldLists();
    m_polling = true;
    struct Row {
        qint64 seq;
        QString kind, key;
        qint64 control;
        qint64 arg;
        bool cancel;
    };
    std::vector<Row> rows;
    try {
        // Prepared once per session; own rows are read past, not raised.
        if (!m_pollEvents)
            m_pollEvents = std::make_unique<Stmt>(db().handle(), "SELECT seq,kind,sink_key,control_id,arg,cancel,origin "
                                                                 "FROM office_events WHERE seq>? ORDER BY seq");
        Stmt& q = *m_pollEvents;
        q.reset();
        q.bind(1, m_lastSeq);
        while (q.step()) {
            // m_lastSeq also advances over this origin's own events, so they are never read again.
            m_lastSeq = std::max(m_lastSeq, q.integer(0));
            if (q.text(6) != m_origin)
                rows.push_back({q.integer(0), q.text(1), q.text(2), q.integer(3), q.integer(4), q.integer(5) != 0});
        }
        q.reset();
    } catch (...) {
        if (m_pollEvents)
            m_pollEvents->reset();
        m_polling = false;
        throw;
    }
    m_polling = false;
    auto self = shared_from_this();
    for (const Row& r : rows) {
        if (r.kind == QLatin1String("Click")) {
            auto it = m_clickSinks.find(r.key);
            // With no local sink, no answer is written, and the clicking side keeps waiting for
            // this origin until its bound if it expected one.
            if (it == m_clickSinks.end() || it->second.empty())
                continue;
            const bool cancel = raiseLocalClick(r.key, r.control, r.cancel);
            // INSERT OR REPLACE keeps one answer per event and origin.
            Stmt a(db().handle(), "INSERT OR REPLACE INTO office_answers(event_seq,origin,cancel) VALUES(?,?,?)");
            a.bind(1, r.seq).bind(2, m_origin).bind(3, cancel ? 1 : 0).run();
        } else if (r.kind == QLatin1String("Form")) {
            // Form events are raised without writing any answer.
            raiseLocalForm(r.key, static_cast<int32_t>(r.arg));
        }
    }
}

}  // namespace office::detail
