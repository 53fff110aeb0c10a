// The heartbeat of a session: one record per attachment to the store, renewed
// while the process lives, so that other processes can tell a claim or a
// watch of a live process from one a dead process left behind. A record is
// the session's id, its machine and process id, and the time of its last
// renewal (ms since the epoch). A session is dead once its record is older
// than the time-out, or at once when its process is gone from this machine.
// The named locks of the sessions live beside the records: a lock row names
// its holder, and a holder that is dead holds it no longer.
#include "platform/outlook/Heartbeat.h"
#include "platform/outlook/detail/Session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <QSysInfo>
#include <QThread>
#include <cerrno>
#include <utility>
#include <signal.h>
#include <unistd.h>

namespace outlook::detail {

namespace {

qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

const QString& thisHost()
{
    static const QString host = QSysInfo::machineHostName();
    return host;
}

// Records of sessions that ended without removing theirs, a day old.
constexpr qint64 kForgetAfterMs = 24LL * 3600 * 1000;

}  // namespace

void Session::startHeartbeat(bool timer)
{
    // Only a session of an event loop (a process attached to the client)
    // keeps a record: the others (delivery, the kit's own attachment) own
    // no claim.
    if (!timer)
        return;
    m_beating = true;
    try {
        Transaction t(*m_db);
        writeHeartbeat();
        Stmt old(m_db->handle(), sql(publicFile(), "DELETE FROM @.heartbeats WHERE renewed < ?").constData());
        old.bind(1, QDateTime::currentMSecsSinceEpoch() - kForgetAfterMs).run();
        t.commit();
        m_recorded = true;
        m_lastBeat = monotonicMs();
    } catch (const vb::Error&) {
        // a busy store (or one this process may only read): the record is
        // written by the next renewal, at the latest with the session's
        // first save
    }
    m_heartbeatTimer = std::make_unique<QTimer>();
    m_heartbeatTimer->setInterval(kHeartbeatIntervalMs);
    std::weak_ptr<Session> weak = weak_from_this();
    QObject::connect(m_heartbeatTimer.get(), &QTimer::timeout, [weak] {
        if (auto self = weak.lock())
            self->renewHeartbeat(true);
    });
    m_heartbeatTimer->start();
}

void Session::writeHeartbeat()
{
    Stmt q(m_db->handle(), sql(publicFile(), "INSERT OR REPLACE INTO @.heartbeats(session_id,host,pid,renewed) VALUES(?,?,?,?)").constData());
    q.bind(1, m_origin).bind(2, thisHost()).bind(3, static_cast<qint64>(::getpid()));
    q.bind(4, QDateTime::currentMSecsSinceEpoch()).run();
}

void Session::renewHeartbeat(bool force)
{
    if (!m_beating || (!force && m_recorded && monotonicMs() - m_lastBeat < kHeartbeatIntervalMs))
        return;
    try {
        writeHeartbeat();
        m_recorded = true;
        m_lastBeat = monotonicMs();
    } catch (const vb::Error&) {
        // a busy store: the next renewal tries again
    }
}

void Session::stopHeartbeat()
{
    m_beatingBeforeStop = m_beatingBeforeStop || m_beating;
    m_beating = false;
    m_heartbeatStopped = true;
    m_heartbeatTimer.reset();
    Stmt q(m_db->handle(), sql(publicFile(), "UPDATE @.heartbeats SET renewed=? WHERE session_id=?").constData());
    q.bind(1, QDateTime::currentMSecsSinceEpoch() - kForgetAfterMs / 2).bind(2, m_origin).run();
}

void Session::resumeHeartbeat()
{
    if (!m_heartbeatStopped)
        return;
    m_heartbeatStopped = false;
    startHeartbeat(std::exchange(m_beatingBeforeStop, false));
}

void Session::endHeartbeat()
{
    m_heartbeatTimer.reset();
    // A session that ends with the process (its statics going) leaves its
    // record: its process is gone, which tells the others at once.
    if (!m_beating || !m_db || !QCoreApplication::instance())
        return;
    try {
        Stmt q(m_db->handle(), sql(publicFile(), "DELETE FROM @.heartbeats WHERE session_id=?").constData());
        q.bind(1, m_origin).run();
    } catch (const vb::Error&) {
        // left to age out
    }
}

bool Session::sessionAlive(const QString& sessionId)
{
    if (sessionId.isEmpty())
        return false;
    if (sessionId == m_origin)
        return !m_heartbeatStopped;
    Stmt q(m_db->handle(), sql(publicFile(), "SELECT host, pid, renewed FROM @.heartbeats WHERE session_id=?").constData());
    q.bind(1, sessionId);
    if (!q.step())
        return false;
    if (QDateTime::currentMSecsSinceEpoch() - q.integer(2) > kHeartbeatTimeoutMs)
        return false;
    // On this machine a process that is gone is known at once (another
    // user's process answers "not permitted", which is alive).
    if (q.text(0) == thisHost()) {
        const auto pid = static_cast<pid_t>(q.integer(1));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            return false;
    }
    return true;
}

namespace {

// The holds of this process's sessions, by session and lock name.
QHash<QString, QHash<QString, int>>& heldLocks()
{
    static QHash<QString, QHash<QString, int>> held;
    return held;
}

// One try, in one transaction: the lock is this session's when nobody holds
// it, this session already does, or its holder is dead.
bool tryLock(Session& s, const QString& name)
{
    Transaction t(s.db());
    s.db().exec(Session::sql(s.publicFile(),
                             "CREATE TABLE IF NOT EXISTS @.locks(name TEXT PRIMARY KEY, session_id TEXT NOT NULL, taken INTEGER)")
                    .constData());
    {
        Stmt q(s.db().handle(), Session::sql(s.publicFile(), "SELECT session_id FROM @.locks WHERE name=?").constData());
        q.bind(1, name);
        if (q.step()) {
            const QString holder = q.text(0);
            if (holder != s.origin() && s.sessionAlive(holder))
                return false;
        }
    }
    Stmt w(s.db().handle(),
           Session::sql(s.publicFile(), "INSERT OR REPLACE INTO @.locks(name,session_id,taken) VALUES(?,?,?)").constData());
    w.bind(1, name).bind(2, s.origin()).bind(3, QDateTime::currentMSecsSinceEpoch()).run();
    t.commit();
    return true;
}

void unlock(Session& s, const QString& name)
{
    try {
        Stmt d(s.db().handle(), Session::sql(s.publicFile(), "DELETE FROM @.locks WHERE name=? AND session_id=?").constData());
        d.bind(1, name).bind(2, s.origin()).run();
    } catch (const vb::Error&) {
        // a store busy beyond its time-out: the row names this session, which
        // takes it again at its next try, and nobody once it has ended
    }
}

}  // namespace

bool Session::takeLock(const QString& name, int msWait)
{
    int& holds = heldLocks()[m_origin][name];
    if (holds > 0) {
        ++holds;
        return true;
    }
    QElapsedTimer waited;
    waited.start();
    for (int pause = 1;; pause = std::min(pause * 2, 50)) {
        try {
            if (tryLock(*this, name)) {
                heldLocks()[m_origin][name] = 1;
                return true;
            }
        } catch (const vb::Error&) {
            // a busy store: tried again
        }
        if (waited.elapsed() >= msWait) {
            heldLocks()[m_origin].remove(name);
            return false;
        }
        renewHeartbeat();
        QThread::msleep(static_cast<unsigned long>(pause));
    }
}

void Session::releaseLock(const QString& name)
{
    auto mine = heldLocks().find(m_origin);
    if (mine == heldLocks().end())
        return;
    const auto hold = mine->find(name);
    if (hold == mine->end())
        return;
    if (--*hold > 0)
        return;
    mine->erase(hold);
    unlock(*this, name);
}

void Session::releaseLocks()
{
    const QHash<QString, int> mine = heldLocks().take(m_origin);
    for (auto it = mine.begin(); it != mine.end(); ++it)
        unlock(*this, it.key());
}

}  // namespace outlook::detail

namespace outlook {

QString SessionID(const Application& app) { return app.session()->origin(); }
bool SessionAlive(const Application& app, const QString& sessionId) { return app.session()->sessionAlive(sessionId); }

void StopHeartbeat(const Application& app) { app.session()->stopHeartbeat(); }
void ResumeHeartbeat(const Application& app) { app.session()->resumeHeartbeat(); }

bool TakeLock(const Application& app, const QString& name, int msWait) { return app.session()->takeLock(name, msWait); }
void ReleaseLock(const Application& app, const QString& name) { app.session()->releaseLock(name); }
void ReleaseLocks(const Application& app) { app.session()->releaseLocks(); }

void access::stopHeartbeat(const SessionPtr& session) { session->stopHeartbeat(); }

}  // namespace outlook
