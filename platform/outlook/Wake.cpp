// Waking the processes attached to a profile when the store changes: every
// session that polls from the event loop listens on a local datagram socket
// in the profile's "wake" folder, and every commit to the store (SQLite's WAL
// hook, which runs once the commit is done and its lock released) sends one
// byte to each socket there. The woken session polls at once; its timer stays
// as the fallback for a note that never comes.
#include "platform/outlook/detail/Session.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <dirent.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace outlook::detail {

namespace {

QByteArray wakeFolder(const QString& profile) { return QFile::encodeName(profile + QStringLiteral("/wake")); }

bool fillAddress(sockaddr_un& a, const QByteArray& path)
{
    a = {};
    a.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof(a.sun_path)))
        return false;  // too long a path for a socket: that profile lives on the poll alone
    std::memcpy(a.sun_path, path.constData(), path.size());
    return true;
}

// The sending side for one profile: the sockets of its wake folder, read
// again whenever the folder changed (a listener came or went). A folder
// changed within the last second is read every time, as its time stamp is
// coarser than a listener's arrival.
struct WakeNotes {
    QByteArray folder;
    timespec seen{};
    std::vector<QByteArray> peers;

    void rescanIfChanged()
    {
        struct stat st {};
        if (::stat(folder.constData(), &st) != 0) {
            peers.clear();
            return;
        }
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const bool recent = now.tv_sec - st.st_mtim.tv_sec < 2;
        if (!recent && st.st_mtim.tv_sec == seen.tv_sec && st.st_mtim.tv_nsec == seen.tv_nsec)
            return;
        seen = st.st_mtim;
        peers.clear();
        if (DIR* d = ::opendir(folder.constData())) {
            while (dirent* e = ::readdir(d))
                if (e->d_name[0] != '.')
                    peers.push_back(folder + '/' + e->d_name);
            ::closedir(d);
        }
    }

    void send()
    {
        static const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        rescanIfChanged();
        for (auto it = peers.begin(); it != peers.end();) {
            sockaddr_un a;
            if (fillAddress(a, *it) &&
                ::sendto(fd, "w", 1, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 &&
                errno == ECONNREFUSED) {
                // Nobody listens any more (a process that ended without
                // tidying up): the socket goes.
                ::unlink(it->constData());
                it = peers.erase(it);
                continue;
            }
            // EAGAIN: the listener has notes waiting already, so it wakes anyway.
            ++it;
        }
    }
};

// Whom a connection's commits wake: the profile's processes, and for a
// commit to a team's public store (the database "pub") that store's.
struct WakeTargets {
    WakeNotes* own = nullptr;
    WakeNotes* shared = nullptr;
};

int afterCommit(void* targets, sqlite3* db, const char* name, int pages)
{
    // Setting a WAL hook turns SQLite's own checkpointing off: it is done here
    // at the size SQLite would do it.
    if (pages >= 1000)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    const auto* t = static_cast<WakeTargets*>(targets);
    (t->shared && std::strcmp(name, "pub") == 0 ? t->shared : t->own)->send();
    return SQLITE_OK;
}

// One sender per folder, and one set of targets per pair, for the life of
// the process, and never destroyed: a connection kept by a static object of
// the program commits while the program ends (Qt ends it with exit() when
// the display goes), after this file's statics would be gone, and its
// commit still sends.
WakeNotes* notesFor(const QByteArray& folder)
{
    static auto& byFolder = *new std::map<QByteArray, std::unique_ptr<WakeNotes>>;
    auto& notes = byFolder[folder];
    if (!notes) {
        notes = std::make_unique<WakeNotes>();
        notes->folder = folder;
    }
    return notes.get();
}
WakeTargets* targetsFor(const QByteArray& own, const QByteArray& shared)
{
    static auto& byPair = *new std::map<std::pair<QByteArray, QByteArray>, std::unique_ptr<WakeTargets>>;
    auto& targets = byPair[{own, shared}];
    if (!targets) {
        targets = std::make_unique<WakeTargets>();
        targets->own = notesFor(own);
        if (!shared.isEmpty())
            targets->shared = notesFor(shared);
    }
    return targets.get();
}

int g_fallbackInterval = 0;  // 0: the default

}  // namespace

void wakeOthersAfterCommits(sqlite3* db, const QString& profile)
{
    sqlite3_wal_hook(db, &afterCommit, targetsFor(wakeFolder(profile), {}));
}

void wakePublicStoreAfterCommits(sqlite3* db, const QString& profile, const QString& publicFolder)
{
    sqlite3_wal_hook(db, &afterCommit, targetsFor(wakeFolder(profile), wakeFolder(publicFolder)));
}

WakeListener::WakeListener(const QString& profile, std::function<void()> onWake, bool shared)
    : m_onWake(std::move(onWake))
{
    static int counter = 0;
    const QByteArray folder = wakeFolder(profile);
    if (::mkdir(folder.constData(), shared ? 02770 : 0700) == 0) {
        if (shared)
            ::chmod(folder.constData(), 02770);  // every member's processes add their sockets
    } else if (errno != EEXIST) {
        return;
    }
    const QByteArray path = folder + '/' + QByteArray::number(::getpid()) + '-' + QByteArray::number(++counter);
    sockaddr_un a;
    if (!fillAddress(a, path))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ::unlink(path.constData());  // left by an earlier process of the same number
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return;
    }
    ::chmod(path.constData(), shared ? 0660 : 0600);  // a team's members wake each other
    m_fd = fd;
    m_path = path;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        // Every note waiting is taken; one poll answers them all.
        char buf[64];
        while (::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
        m_onWake();
    });
}

WakeListener::~WakeListener()
{
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_path.constData());
    }
}

int fallbackPollInterval(bool woken)
{
    if (g_fallbackInterval > 0)
        return g_fallbackInterval;
    return woken ? 2000 : 50;
}

}  // namespace outlook::detail

namespace outlook::access {

void setFallbackPollInterval(int ms)
{
    detail::g_fallbackInterval = ms;
    for (const auto& s : detail::liveSessions())
        s->restartPollTimer();
}

}  // namespace outlook::access
