#include "platform/win/Process.h"

#include "platform/vb/Runtime.h"
#include "platform/win/Registry.h"
#include "platform/win/RuntimeDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace win {

namespace detail {

namespace {
// A refusal is told once: every program asks for its folders many times.
void refuse(const QString& path, const QString& why)
{
    static QSet<QString> told;
    if (const QString key = path + QLatin1Char('\n') + why; !told.contains(key)) {
        told.insert(key);
        qWarning("%s", qPrintable(QStringLiteral("The runtime folder %1 is not used: %2. Remove it, or set "
                                                 "XDG_RUNTIME_DIR to a folder of your own.")
                                      .arg(path, why)));
    }
}

// Makes the folder (0700) or takes the one there when it is a folder of
// this user (closing it to others); refuses anything else with a message.
bool privateFolder(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
        refuse(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        refuse(path, QStringLiteral("it is no folder (a link or a file)"));
        return false;
    }
    if (st.st_uid != ::getuid()) {
        refuse(path, QStringLiteral("it belongs to another user"));
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0) {
        refuse(path, QStringLiteral("it cannot be closed to other users"));
        return false;
    }
    return true;
}

// XDG_RUNTIME_DIR when it is a folder of this user that others cannot
// enter; else a folder under the user's own home, which no other user can
// have made: "~/.cache/quillon-runtime-<host>" (the host, as a home may be
// shared between machines while locks and sockets are not).
QString runtimeBase()
{
    const QString given = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!given.isEmpty()) {
        struct stat st {};
        if (::stat(QFile::encodeName(given).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) == 0)
            return given;
        refuse(given, QStringLiteral("XDG_RUNTIME_DIR is no private folder of this user"));
    }
    const QString cache = QDir::homePath() + QStringLiteral("/.cache");
    if (!QFileInfo(cache).isDir() && !privateFolder(cache))
        return {};
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const QString base = cache + QStringLiteral("/quillon-runtime-") + QString::fromLocal8Bit(host);
    return privateFolder(base) ? base : QString();
}
}  // namespace

QString runtimeFolder(const QString& sub)
{
    const QString base = runtimeBase();
    if (base.isEmpty())
        return {};
    const QString path = base + QStringLiteral("/quillon");
    if (!privateFolder(path))
        return {};
    if (sub.isEmpty())
        return path;
    const QString full = path + QLatin1Char('/') + sub;
    return privateFolder(full) ? full : QString();
}

}  // namespace detail

void initProcess(const QString& program)
{
    installClassRegistrations();
    vb::App().prevInstance = registerInstance(program);
}

// ---- previous instance ------------------------------------------------------------
// One folder per program under the runtime folder; each process holds an
// exclusive flock on "<pid>.lock" in it for its whole life. A file whose
// lock can be taken belongs to a dead process and is removed.

namespace {
struct Instance {
    int fd = -1;
    QString path;
};
QHash<QString, Instance>& instances()
{
    static QHash<QString, Instance> map;
    return map;
}

QString programKey(const QString& program)
{
    QString key = program.trimmed().toCaseFolded();
    if (key.endsWith(QLatin1String(".exe")))
        key.chop(4);
    QString safe;
    for (QChar c : key)
        safe += (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) ? c : QLatin1Char('_');
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

QString instanceFolder(const QString& program) { return detail::runtimeFolder(QStringLiteral("instances-") + programKey(program)); }

// Tries the lock of another process's file: true when a live process holds
// it; a free file is stale and removed.
bool heldByLiveProcess(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;  // gone meanwhile
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return errno == EWOULDBLOCK;
    }
    // Stale: remove it, unless a new process took the name meanwhile.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(p.constData(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev)
        ::unlink(p.constData());
    ::close(fd);
    return false;
}

bool othersRunning(const QString& folder, const QString& ownPath)
{
    if (folder.isEmpty())
        return false;
    bool found = false;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
    for (const QString& name : files) {
        const QString path = folder + QLatin1Char('/') + name;
        if (path == ownPath)
            continue;
        if (heldByLiveProcess(path))
            found = true;  // keep going: stale files are cleaned on the way
    }
    return found;
}
}  // namespace

bool registerInstance(const QString& program)
{
    const QString key = programKey(program);
    const QString folder = instanceFolder(program);
    if (instances().contains(key))
        return othersRunning(folder, instances().value(key).path);
    if (folder.isEmpty())
        return false;
    // Lock under a temporary name first and rename it, so that no other
    // process ever sees this file unlocked.
    const QString pending = folder + QStringLiteral("/%1.pending").arg(::getpid());
    const QString path = folder + QStringLiteral("/%1.lock").arg(::getpid());
    const int fd = ::open(QFile::encodeName(pending).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return othersRunning(folder, path);
    if (::flock(fd, LOCK_EX) != 0 || ::rename(QFile::encodeName(pending).constData(), QFile::encodeName(path).constData()) != 0) {
        ::close(fd);
        ::unlink(QFile::encodeName(pending).constData());
        return othersRunning(folder, path);
    }
    instances().insert(key, Instance{fd, path});
    return othersRunning(folder, path);
}

bool otherInstanceRunning(const QString& program)
{
    const QString key = programKey(program);
    return othersRunning(instanceFolder(program), instances().value(key).path);
}

void unregisterInstance(const QString& program)
{
    const QString key = programKey(program);
    const auto it = instances().find(key);
    if (it == instances().end())
        return;
    ::unlink(QFile::encodeName(it->path).constData());
    ::close(it->fd);
    instances().erase(it);
}

// ---- user name -----------------------------------------------------------------------

QString userName()
{
    if (const QString name = qEnvironmentVariable("USERNAME"); !name.isEmpty())
        return name;
    if (const struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

// ---- temporary folder ----------------------------------------------------------------

namespace {
// Folders "quillon-<pid>-XXXXXX" of processes that no longer run.
void removeStaleTempFolders(const QString& base)
{
    const QStringList names = QDir(base).entryList({QStringLiteral("quillon-tmp-*")}, QDir::Dirs | QDir::Hidden);
    for (const QString& name : names) {
        bool ok = false;
        const pid_t pid = name.section(QLatin1Char('-'), 2, 2).toInt(&ok);
        if (!ok || pid == ::getpid())
            continue;
        if (::kill(pid, 0) == 0 || errno == EPERM)
            continue;
        const QString path = base + QLatin1Char('/') + name;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            QDir(path).removeRecursively();
    }
}
}  // namespace

QString tempFolder()
{
    static QString folder;
    static pid_t owner = 0;
    if (!folder.isEmpty() && owner == ::getpid() && QFileInfo(folder).isDir())
        return folder;
    const QString base = QDir::tempPath();
    removeStaleTempFolders(base);
    QByteArray templ = QFile::encodeName(base + QStringLiteral("/quillon-tmp-%1-XXXXXX").arg(::getpid()));
    if (char* made = ::mkdtemp(templ.data())) {  // mode 0700
        folder = QFile::decodeName(made);
        owner = ::getpid();
        return folder;
    }
    return base;  // last resort: the shared folder itself
}

// ---- version -----------------------------------------------------------------------------

namespace {
std::optional<OsVersionInfo>& versionOverride()
{
    static std::optional<OsVersionInfo> info;
    return info;
}
}  // namespace

OsVersionInfo GetVersionEx()
{
    if (versionOverride())
        return *versionOverride();
    OsVersionInfo info;
    struct utsname u {};
    if (::uname(&u) == 0) {
        const QStringList parts = QString::fromLatin1(u.release).split(QLatin1Char('.'));
        info.majorVersion = parts.value(0).toUInt();
        info.minorVersion = parts.value(1).toUInt();
        info.buildNumber = parts.value(2).section(QLatin1Char('-'), 0, 0).toUInt();
    }
    return info;
}

void setVersionInfo(std::optional<OsVersionInfo> info) { versionOverride() = std::move(info); }

}  // namespace win
