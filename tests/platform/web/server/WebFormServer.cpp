// The test web-form server: a QTcpServer in a thread of its own, the pages
// of the web form and the files of its folder.
#include "tests/platform/web/server/WebFormServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {
// A head that has not ended within 64 KiB, or a Content-Length above 20 MiB, is answered 413. The
// body limit is checked before the body arrives. The connection cap is used both as the QTcpServer
// pending limit and as the limit on open sockets in the accept handler.
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qsizetype kMaxBody = 20 * 1024 * 1024;
constexpr int kMaxConnections = 32;
// A connection must bring its whole request this soon after it is
// accepted: idle or trickling connections cannot hold the 32 places.
constexpr int kRequestDeadlineMs = 2000;
// The longest file name the folder's file system takes, in bytes.
constexpr qsizetype kMaxNameBytes = 255;

QString decode(const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

// Gives the key under which scripts are stored and pages are matched: leading slashes go and case
// is folded. For example, "//SetMonitoringFlag.asp" and "setmonitoringflag.asp" both give
// "setmonitoringflag.asp".
QString pageKey(QString path)
{
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path.toLower();
}

// A name as the server stores it: one plain segment.
QString plainName(QString name)
{
    // Backslashes count as separators too, so "C:\dir\a.txt" keeps only "a.txt".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // When there is no slash, lastIndexOf gives -1, so the cut starts at 0 and the whole name
    // stays.
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    // A NUL would end the name early at the system call, so it is removed.
    name.remove(QChar(0));
    // "." and ".." name the folder itself or its parent, so they give an empty name, which every
    // caller refuses. Callers test plainName(x) == x to ask whether x is one plain segment.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

// Text as XML holds it: the characters XML 1.0 forbids (control characters
// pasted from a terminal) are dropped, the markup characters escaped.
QByteArray xmlText(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    // Walks whole code points, so a surrogate pair is judged as one supplementary character rather
    // than as two halves.
    for (const char32_t c : text.toUcs4()) {
        if (!(c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
              (c >= 0x10000 && c <= 0x10FFFF)))
            continue;
        clean += QString::fromUcs4(&c, 1);
    }
    // Escapes <, >, & and the double quote, so a value can sit both in an element and in the form
    // page's HTML.
    return clean.toHtmlEscaped().toUtf8();
}

// A name cut to what the file system takes: the end of the stem goes, the
// extension stays (when it is short).
QString fittingName(const QString& name, qsizetype maxBytes = kMaxNameBytes)
{
    // The limit is in bytes, so the UTF-8 length is measured, not the count of characters.
    if (name.toUtf8().size() <= maxBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The extension is kept only when the dot is not the first character (".bashrc" has none) and
    // it is at most 16 characters including the dot. For example, a 300-byte "aaa…a.txt" is cut to
    // a 251-byte stem plus ".txt".
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString stem = name.left(name.size() - extension.size());
    while (!stem.isEmpty() && (stem + extension).toUtf8().size() > maxBytes) {
        stem.chop(1);
        // Chopping one unit can leave the high half of a surrogate pair at the end, so that half
        // goes too.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + extension;
}

// Gives the reason phrase of the status line. Any other status gets the generic phrase, so a
// scripted 302 goes out as "HTTP/1.1 302 Status".
QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Why a folder the server is to write in will not do; empty when it is a
// folder of the running user that no one else may write in. Another user
// who may write there could plant a link where the server writes next.
QString unfitFolder(int handle, const QString& shown)
{
    // fstat on the handle judges the folder that was actually opened, not whatever the path names
    // by now.
    struct stat info {};
    if (::fstat(handle, &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder.").arg(shown);
    // The owner is compared with the effective user ID, the one the server's files are created as.
    if (info.st_uid != ::geteuid())
        return QStringLiteral("The folder %1 belongs to another user: serve a folder of your own, such as one under "
                              "your home folder.")
            .arg(shown);
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("Others may write in the folder %1: serve a folder that only you may write in, such as "
                              "one under your home folder.")
            .arg(shown);
    return {};
}

// The served folder, reached through a handle opened once, and every name
// in it opened without following a link: a link in the folder (a file or a
// folder such as uploads) is neither read, written, renamed nor removed, so
// nothing the server does reaches beyond its folder. What it writes is the
// running user's alone: files 0600, its folders 0700, whatever the umask.
class Folder {
public:
    // m_root stays -1 until open succeeds. With no root, openParent gives -1, so every read, write
    // and test fails.
    Folder() = default;
    ~Folder()
    {
        if (m_root >= 0)
            ::close(m_root);
    }
    // Copies would close the same root handle twice, so copying is deleted.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Makes the folder (and uploads/ in it) where missing and takes it;
    // gives why it will not serve, or an empty text.
    QString open(const QString& path)
    {
        const QFileInfo info(path);
        const QString parentPath = info.absolutePath();
        const QByteArray name = QFile::encodeName(info.fileName());
        // Only the parents are made here; the served folder itself is made below through the
        // parent's handle, with mode 0700.
        QDir().mkpath(parentPath);
        const int parent = ::open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0)
            return QStringLiteral("The folder %1 cannot be opened: %2.").arg(parentPath, QString::fromLocal8Bit(std::strerror(errno)));
        ::mkdirat(parent, name.constData(), 0700);
        // O_NOFOLLOW makes the open fail when the name is a symbolic link, so a link cannot
        // redirect the server's root.
        m_root = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is saved at once, because the fstatat and close that follow may overwrite it.
        const int error = errno;
        struct stat link {};
        // Only when the open failed is the name looked at again without following links, to tell a
        // link apart in the message.
        const bool isLink = m_root < 0 && ::fstatat(parent, name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(link.st_mode);
        ::close(parent);
        if (isLink)
            return QStringLiteral("The folder %1 is a link: name a folder itself.").arg(path);
        // ENOTDIR here means a non-folder, such as a plain file, holds the name.
        if (m_root < 0 && error == ENOTDIR)
            return QStringLiteral("%1 is not a folder.").arg(path);
        if (m_root < 0)
            return QStringLiteral("The folder %1 cannot be opened: %2.").arg(path, QString::fromLocal8Bit(std::strerror(error)));
        if (QString unfit = unfitFolder(m_root, path); !unfit.isEmpty())
            return unfit;

        const QString uploadsPath = path + QStringLiteral("/uploads");
        ::mkdirat(m_root, "uploads", 0700);
        // The uploads folder is reached through openFolder, so a link named uploads is refused
        // just as the root would be.
        const int uploads = openFolder({QStringLiteral("uploads")});
        if (uploads < 0)
            return isLinkInside(QStringLiteral("uploads"))
                       ? QStringLiteral("The folder %1 is a link: the uploads must be a folder of their own.").arg(uploadsPath)
                       : QStringLiteral("The folder %1 cannot be opened.").arg(uploadsPath);
        // unfitFolder has already refused group or other write bits. The fchmod calls then also
        // take away others' read and search, but only once both folders have passed.
        QString unfit = unfitFolder(uploads, uploadsPath);
        if (unfit.isEmpty()) {
            ::fchmod(m_root, 0700);
            ::fchmod(uploads, 0700);
        }
        ::close(uploads);
        return unfit;
    }

    // relative: plain names joined by "/" ("1.xml", "uploads/a.txt").
    bool read(const QString& relative, QByteArray& bytes) const
    {
        // openFile refuses links, non-regular files and files with a second hard link, so nothing
        // outside the folder is read.
        const int file = openFile(relative, O_RDONLY);
        if (file < 0)
            return false;
        QFile in;
        // AutoCloseHandle hands the descriptor to QFile, which closes it when in goes out of
        // scope. Only a failed open needs the manual close.
        if (!in.open(file, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(file);
            return false;
        }
        bytes = in.readAll();
        return true;
    }

    // Written in place, made 0600; a link, a folder or a file that has a
    // second name elsewhere is left as it is. Not to replace: only a name
    // nothing holds is written.
    bool write(const QString& relative, const QByteArray& bytes, bool replace = true) const
    {
        // Without replace, O_EXCL makes the open fail on any existing name, a link included.
        // fileTicket relies on this to probe for free upload names.
        const int file = openFile(relative, O_WRONLY | O_CREAT | (replace ? 0 : O_EXCL));
        if (file < 0)
            return false;
        // The file is truncated only after openFile's checks, not by an O_TRUNC flag, so a refused
        // file keeps its contents. The fchmod also gives an existing file mode 0600, since the
        // open's mode applies only to new files.
        bool written = ::fchmod(file, 0600) == 0 && ::ftruncate(file, 0) == 0;
        // Short writes continue from where they stopped and EINTR is retried. A zero or failed
        // write ends the loop with written false.
        for (qsizetype at = 0; written && at < bytes.size();) {
            const ssize_t n = ::write(file, bytes.constData() + at, static_cast<size_t>(bytes.size() - at));
            if (n < 0 && errno == EINTR)
                continue;
            written = n > 0;
            at += written ? n : 0;
        }
        // The result of close counts, since a write error can first show when the file is closed.
        return ::close(file) == 0 && written;
    }

    // Only a plain file goes; a link of that name stays.
    bool remove(const QString& relative) const
    {
        // Works through the parent's handle, and only a regular file is unlinked; a link or a
        // folder of that name stays.
        const auto [folder, name] = openParent(relative);
        struct stat info {};
        const bool removed = folder >= 0 && ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISREG(info.st_mode) && ::unlinkat(folder, name.constData(), 0) == 0;
        closeFolder(folder);
        return removed;
    }

    // A plain file of the folder to a name not taken (a link of the new
    // name counts as taken and stays).
    bool rename(const QString& from, const QString& to) const
    {
        // Both names must be single plain segments, so only top-level files move. RENAME_NOREPLACE
        // makes renameat2 fail when the target name exists.
        const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
        struct stat info {};
        return plainName(from) == from && plainName(to) == to &&
               ::fstatat(m_root, source.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
               ::renameat2(m_root, source.constData(), m_root, target.constData(), RENAME_NOREPLACE) == 0;
    }

    // Whether anything (a link too) holds the name.
    bool holds(const QString& relative) const
    {
        const auto [folder, name] = openParent(relative);
        struct stat info {};
        const bool held = folder >= 0 && ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        closeFolder(folder);
        return held;
    }

    // The names of the plain files at the top of the folder.
    QStringList files() const
    {
        QStringList names;
        // A second handle to "." is opened because fdopendir takes ownership of its handle and
        // closedir closes it; m_root must stay open.
        const int listed = ::openat(m_root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!dir) {
            // If fdopendir fails it has not taken the handle, so the handle is closed here.
            if (listed >= 0)
                ::close(listed);
            return names;
        }
        // "." and ".." are folders, so the S_ISREG test drops them along with links and
        // subfolders.
        while (const dirent* entry = ::readdir(dir)) {
            struct stat info {};
            if (::fstatat(m_root, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
                names << QFile::decodeName(entry->d_name);
        }
        ::closedir(dir);
        return names;
    }

private:
    // Any empty segment (from a leading, trailing or doubled slash) or any non-plain one refuses
    // the whole path with an empty list. For example, "uploads/a.txt" gives ["uploads", "a.txt"],
    // while "uploads//a.txt" gives nothing.
    static QStringList segmentsOf(const QString& relative)
    {
        const QStringList segments = relative.split(QLatin1Char('/'));
        for (const QString& segment : segments)
            if (segment.isEmpty() || plainName(segment) != segment)
                return {};
        return segments;
    }

    // The handle of a folder inside, each step refusing a link; -1 when
    // there is none. The top folder is the root itself (not to be closed).
    int openFolder(const QStringList& segments) const
    {
        // Opens one segment at a time from the root and closes each step's handle after the next
        // one is open. closeFolder never closes m_root. An empty segment list gives m_root itself.
        int at = m_root;
        for (const QString& segment : segments) {
            const int next = ::openat(at, QFile::encodeName(segment).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            closeFolder(at);
            if (next < 0)
                return -1;
            at = next;
        }
        return at;
    }
    void closeFolder(int handle) const
    {
        if (handle >= 0 && handle != m_root)
            ::close(handle);
    }

    // Gives the handle of the folder holding the last segment, together with that segment's
    // encoded name. For example, "1.xml" gives {m_root, "1.xml"}. The caller must pass the handle
    // to closeFolder.
    std::pair<int, QByteArray> openParent(const QString& relative) const
    {
        QStringList segments = segmentsOf(relative);
        if (segments.isEmpty() || m_root < 0)
            return {-1, {}};
        const QByteArray name = QFile::encodeName(segments.takeLast());
        return {openFolder(segments), name};
    }

    bool isLinkInside(const QString& relative) const
    {
        const auto [folder, name] = openParent(relative);
        struct stat info {};
        const bool link = folder >= 0 && ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISLNK(info.st_mode);
        closeFolder(folder);
        return link;
    }

    // A plain file with no second name: a link is refused by the open, a
    // folder, a pipe or a hard link to a file elsewhere after it.
    int openFile(const QString& relative, int flags) const
    {
        const auto [folder, name] = openParent(relative);
        if (folder < 0)
            return -1;
        // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; such a file is then
        // refused as not regular. The mode 0600 applies only when O_CREAT creates the file.
        const int file = ::openat(folder, name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        closeFolder(folder);
        struct stat info {};
        if (file >= 0 && ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1)
            return file;
        if (file >= 0)
            ::close(file);
        return -1;
    }

    int m_root = -1;
};
}  // namespace

// Gives the first pair whose key matches regardless of case, or empty when none does. For example,
// "Flag=1&flag=2" gives "1" for "flag".
QString WebRequest::queryValue(const QString& key) const
{
    for (const auto& [k, v] : query)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

// Reads the raw query so that only a literal '*' separates names and an encoded "%2A" stays inside
// one. For example, "id=a.txt*b%20c.txt" gives ["a.txt", "b c.txt"]. A bare "id=" gives one empty
// name, and no id pair gives an empty list.
QStringList WebRequest::idNames() const
{
    for (const QString& pair : rawQuery.split(QLatin1Char('&'))) {
        if (!pair.startsWith(QLatin1String("id="), Qt::CaseInsensitive))
            continue;
        QStringList names;
        for (const QString& raw : pair.mid(3).split(QLatin1Char('*')))
            names << decode(raw);
        return names;
    }
    return {};
}

// run() owns the QTcpServer, the sockets and the timers, so they all live on this thread. The
// test's thread reaches the shared fields below only under mutex.
class WebFormServer::Core : public QThread {
public:
    Core(const QString& folder, quint16 port, int idleMs)
        : idleLimit(idleMs), m_folder(QDir(folder).absolutePath()), m_requestedPort(port)
    {
    }

    // Shared with the test's thread, under the mutex.
    mutable QMutex mutex;
    QHash<QString, ScriptedReply> scripts;
    // Holds every request that reaches handle, in arrival order, scripted and unknown pages
    // included.
    QList<WebRequest> requests;
    // Stays -1 until setMonitoringFlag.asp sets it.
    int flag = -1;
    QStringList categories;
    // Holds the record numbers served since masterTicket.xml was last served, and the count that
    // file held then. removeServed removes only those records.
    QSet<int> servedSinceMaster;
    int countAtMaster = 0;
    // Given in milliseconds; zero or less means the server never stops for being idle.
    const int idleLimit;

    // run releases this once it has tried to listen, so listening and port are set before the
    // constructor returns.
    QSemaphore ready;
    bool listening = false;
    quint16 port = 0;
    const QString m_folder;
    Folder folder;
    QString refusal;  // why the folder is not served

    bool writeBytes(const QString& relative, const QByteArray& bytes) const { return folder.write(relative, bytes); }

    // Takes the first run of digits standing alone between '>' and '<', allowing whitespace. For
    // example, "<count>3</count>" gives 3. A file that cannot be read or holds no such number
    // gives 0.
    int masterCount() const
    {
        QByteArray bytes;
        if (!folder.read(QStringLiteral("masterTicket.xml"), bytes))
            return 0;
        static const QRegularExpression number(QStringLiteral(">\\s*(\\d+)\\s*<"));
        const QRegularExpressionMatch m = number.match(QString::fromUtf8(bytes));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

    void writeMaster(int count) const
    {
        writeBytes(QStringLiteral("masterTicket.xml"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<master>\n  <count>" + QByteArray::number(count) +
                       "</count>\n</master>\n");
    }

    void writeToken(int token) const
    {
        writeBytes(QStringLiteral("checkMonitorToken.xml"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<token>\n  <value>" + QByteArray::number(token) +
                       "</value>\n</token>\n");
    }

    // Must be called with mutex held, as both callers do. The new number is the master count plus
    // one.
    int fileTicket(const WebTicket& t)
    {
        const int number = masterCount() + 1;
        QString stored;
        if (!t.attachmentName.isEmpty()) {
            stored = fittingName(plainName(t.attachmentName));
            if (stored.isEmpty())
                stored = QStringLiteral("upload");
            // A name nothing holds: the caller's, else with the record's
            // number before it, else with a count after the number too.
            // Numbers start again after a removal, and an upload a ticket
            // names as left on the server is never replaced.
            const QString wanted = stored;
            // For example, ticket 5 with "a.txt" when "a.txt" and "5-a.txt" are taken tries
            // "a.txt", then "5-a.txt", then stores "5-2-a.txt". Each new name is fitted again so
            // the prefix cannot push it past the limit. A write that fails while the name is still
            // free means an error, not a clash.
            for (int taken = 1; !folder.write(QStringLiteral("uploads/") + stored, t.attachment, false); ++taken) {
                if (!folder.holds(QStringLiteral("uploads/") + stored))
                    return 0;  // nothing filed: the form says so
                stored = fittingName(taken == 1 ? QStringLiteral("%1-%2").arg(number).arg(wanted)
                                                : QStringLiteral("%1-%2-%3").arg(number).arg(taken).arg(wanted));
            }
        }
        // Every value passes through xmlText. The attachment element holds the stored upload name,
        // which is empty when there is none.
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket>\n  <record>\n";
        const QList<QPair<const char*, QString>> fields = {
            {"id", QString::number(number)}, {"name", t.name},         {"email", t.email},
            {"phone", t.phone},              {"subject", t.subject},   {"description", t.description},
            {"created", t.createdAt},        {"attachment", stored},   {"problemtype", t.problemType}};
        for (const auto& [tag, value] : fields)
            xml += QByteArray("    <") + tag + '>' + xmlText(value) + "</" + tag + ">\n";
        xml += "  </record>\n</ticket>\n";
        if (!writeBytes(QString::number(number) + QStringLiteral(".xml"), xml))
            return 0;
        // The master count moves only after the record is on disk, so it never names a record that
        // failed to be written.
        writeMaster(number);
        return number;
    }

protected:
    // Objects made here belong to the server thread, and their signals are handled by its exec()
    // loop.
    void run() override
    {
        QTcpServer server;
        server.setMaxPendingConnections(kMaxConnections);
        // Listens on loopback only. Port 0 lets the system choose, and serverPort reports the port
        // actually taken.
        listening = server.listen(QHostAddress::LocalHost, m_requestedPort);
        port = server.serverPort();
        QTimer idle;
        idle.setSingleShot(true);
        // Quitting the loop ends run, which waitUntilStopped waits for.
        QObject::connect(&idle, &QTimer::timeout, [this] { quit(); });
        // m_idle points at a local of run, so it is cleared before run returns.
        m_idle = &idle;
        restartIdle();
        QObject::connect(&server, &QTcpServer::newConnection, [this, &server] {
            // Drains every pending connection each time the signal fires.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // Every place taken: the connection that has waited longest
                // for its request gives way, so connections opened and held
                // idle, however fast they come back, cannot lock callers out.
                // What it sent is read first: a caller whose request came
                // whole while the server was busy is answered, not dropped.
                while (m_open.size() >= kMaxConnections && !m_incomplete.isEmpty()) {
                    QTcpSocket* oldest = m_incomplete.first();
                    // waitForReadyRead(0) takes in bytes that already arrived, and readyRead runs
                    // onRead. A request that came whole is then taken off m_incomplete and
                    // answered, so only a socket still incomplete is dropped.
                    oldest->waitForReadyRead(0);
                    if (m_incomplete.contains(oldest))
                        drop(oldest);
                }
                // Only reached when every open socket already has its whole request; the newcomer
                // is then turned away.
                if (m_open.size() >= kMaxConnections) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                m_open.insert(socket);
                m_incomplete.append(socket);
                // The timer is a child of the socket, so it goes when the socket is deleted. Its
                // object name lets onRead find and stop it.
                auto* deadline = new QTimer(socket);
                deadline->setObjectName(QStringLiteral("deadline"));
                deadline->setSingleShot(true);
                QObject::connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
                deadline->start(kRequestDeadlineMs);
                // Using the socket as context object disconnects these lambdas when the socket is
                // deleted.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onRead(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    forget(socket);
                    socket->deleteLater();
                });
            }
        });
        // Released even when listen failed, so the constructor never waits forever. The loop runs
        // only when listening.
        ready.release();
        if (listening)
            exec();
        m_idle = nullptr;
    }

private:
    // Removes the socket from all three bookkeeping containers so a deleted socket is never looked
    // at again.
    void forget(QTcpSocket* socket)
    {
        m_open.remove(socket);
        m_incomplete.removeOne(socket);
        m_buffers.remove(socket);
    }

    void drop(QTcpSocket* socket)
    {
        forget(socket);
        socket->abort();
        socket->deleteLater();
    }

    // Restarts the single-shot timer, so idleness counts from the start and from the last whole
    // request.
    void restartIdle()
    {
        if (m_idle && idleLimit > 0)
            m_idle->start(idleLimit);
    }

    // Leaving m_incomplete frees the socket from eviction. Connection: close with
    // disconnectFromHost closes the socket once the queued reply is written.
    void answer(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& type = "text/plain")
    {
        m_incomplete.removeOne(socket);
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) +
                           "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    // A hostile server's reply: the body over and over until the client
    // goes, written as the client takes it.
    void answerEndlessly(QTcpSocket* socket, int status, const QByteArray& body)
    {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) +
                      "\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n");
        // The body is repeated to about 64 KiB: a 100-byte body gives 655 copies, or 65,500 bytes.
        // An empty body gives an empty block, so only the head goes.
        const QByteArray block = body.repeated(std::max<qsizetype>(1, 64 * 1024 / std::max<qsizetype>(1, body.size())));
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, block] {
            // A block is added only when less than one is queued, so the queue stays near two
            // blocks however slowly the client reads.
            if (socket->bytesToWrite() < block.size())
                socket->write(block);
        });
        socket->write(block);
    }

    void onRead(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // The head ends at the first blank line. Until one arrives, the growing buffer is checked
        // against kMaxHead.
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer.size() > kMaxHead)
                answer(socket, 413, "Request too large");
            return;
        }
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        qint64 length = 0;
        QByteArray contentType;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            // toLongLong gives 0 for a value that is not a number, so such a request counts as
            // having no body. When the header repeats, the last one wins.
            if (name == "content-length")
                length = lines[i].mid(colon + 1).trimmed().toLongLong();
            else if (name == "content-type")
                contentType = lines[i].mid(colon + 1).trimmed();
        }
        if (length < 0 || length > kMaxBody) {
            answer(socket, 413, "Request too large");
            return;
        }
        // Waits for the whole body. Bytes past it are discarded when the buffer is cleared.
        if (buffer.size() < headEnd + 4 + length)
            return;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        const QByteArray body = buffer.mid(headEnd + 4, length);
        buffer.clear();
        m_incomplete.removeOne(socket);
        // One request per connection: further bytes are no longer read.
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        if (auto* deadline = socket->findChild<QTimer*>(QStringLiteral("deadline")))
            deadline->stop();  // the request is in: a scripted delay may take its time
        // The request line needs three words, such as "GET /x HTTP/1.1".
        if (requestLine.size() < 3) {
            answer(socket, 400, "Bad request");
            return;
        }
        restartIdle();
        handle(socket, requestLine[0], QString::fromLatin1(requestLine[1]), contentType, body);
    }

    void handle(QTcpSocket* socket, const QByteArray& method, const QString& target, const QByteArray& contentType,
                const QByteArray& body)
    {
        WebRequest request;
        request.method = method;
        // The path is decoded as a whole for recording and for the page key. serveFile gets the
        // raw path, so it can decode each segment on its own.
        const qsizetype mark = target.indexOf(QLatin1Char('?'));
        request.path = decode(mark < 0 ? target : target.left(mark));
        request.rawQuery = mark < 0 ? QString() : target.mid(mark + 1);
        if (!request.rawQuery.isEmpty()) {
            for (const QString& pair : request.rawQuery.split(QLatin1Char('&'))) {
                const qsizetype eq = pair.indexOf(QLatin1Char('='));
                // Each key and value is decoded on its own. A pair without '=' gets an empty
                // value.
                request.query.append({decode(eq < 0 ? pair : pair.left(eq)), eq < 0 ? QString() : decode(pair.mid(eq + 1))});
            }
        }
        const QString key = pageKey(request.path);
        std::optional<ScriptedReply> scripted;
        {
            // Recorded before anything is answered, so the test sees every request. The script is
            // copied under the lock because the test thread may change scripts at any time.
            QMutexLocker lock(&mutex);
            requests.append(request);
            if (scripts.contains(key))
                scripted = scripts.value(key);
        }
        if (scripted) {
            const ScriptedReply reply = *scripted;
            // The deadline timer is already stopped, so the connection stays open until the client
            // closes it.
            if (reply.silent)
                return;  // held open until the client gives up
            // drop aborts without sending anything. With the socket as context, a delayed send is
            // cancelled if the socket is deleted first.
            const auto send = [this, socket, reply] {
                if (reply.drop)
                    socket->abort();
                else if (reply.endless)
                    answerEndlessly(socket, reply.status, reply.body);
                else
                    answer(socket, reply.status, reply.body);
            };
            if (reply.delayMs > 0)
                QTimer::singleShot(reply.delayMs, socket, send);
            else
                send();
            return;
        }
        if (key == QLatin1String("setmonitoringflag.asp")) {
            QMutexLocker lock(&mutex);
            // A Flag that is not a number gives 0. The value is also stored in monitoringFlag.txt.
            flag = request.queryValue(QStringLiteral("Flag")).toInt();
            writeBytes(QStringLiteral("monitoringFlag.txt"), QByteArray::number(flag));
            lock.unlock();
            answer(socket, 200, "SUCCESS");
        } else if (key == QLatin1String("removemasterxml.asp")) {
            removeServed(request.idNames());
            answer(socket, 200, "SUCCESS");
        } else if (key == QLatin1String("qlnsetcategories.asp")) {
            QMutexLocker lock(&mutex);
            categories = request.idNames();
            writeBytes(QStringLiteral("categories.txt"), categories.join(QLatin1Char('\n')).toUtf8());
            lock.unlock();
            answer(socket, 200, "SUCCESS");
        } else if (key.isEmpty() || key == QLatin1String("form.html")) {
            answer(socket, 200, formPage(QString()), "text/html; charset=utf-8");
        } else if (key == QLatin1String("fileticket.asp") && method == "POST") {
            fileFromForm(socket, contentType, body);
        } else {
            serveFile(socket, mark < 0 ? target : target.left(mark));
        }
    }

    // rawPath as sent: each segment is decoded on its own and must be a
    // plain name, so nothing outside the folder is served.
    void serveFile(QTcpSocket* socket, const QString& rawPath)
    {
        QStringList segments;
        for (const QString& raw : rawPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QString segment = decode(raw);
            if (plainName(segment) != segment || segment.isEmpty()) {
                answer(socket, 404, "Not found");
                return;
            }
            segments << segment;
        }
        const QString path = segments.join(QLatin1Char('/'));
        QByteArray bytes;
        if (segments.isEmpty() || !folder.read(path, bytes)) {
            answer(socket, 404, "Not found");
            return;
        }
        static const QRegularExpression record(QStringLiteral("^(\\d+)\\.xml$"), QRegularExpression::CaseInsensitiveOption);
        // Only top-level files count. Serving the master resets the served set and notes the
        // count; serving N.xml notes N. removeServed later uses both.
        if (segments.size() == 1) {
            QMutexLocker lock(&mutex);
            if (segments[0].compare(QLatin1String("masterTicket.xml"), Qt::CaseInsensitive) == 0) {
                servedSinceMaster.clear();
                countAtMaster = masterCount();
            } else if (const QRegularExpressionMatch m = record.match(segments[0]); m.hasMatch()) {
                servedSinceMaster.insert(m.captured(1).toInt());
            }
        }
        answer(socket, 200, bytes, path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? "text/xml" : "application/octet-stream");
    }

    void removeServed(const QStringList& uploads)
    {
        // The whole removal and renumbering runs under the lock, so no ticket is filed halfway
        // through.
        QMutexLocker lock(&mutex);
        // Records filed after the master was last served are kept, even if they too were served.
        for (int number : std::as_const(servedSinceMaster))
            if (number <= countAtMaster)
                folder.remove(QString::number(number) + QStringLiteral(".xml"));
        for (const QString& name : uploads) {
            const QString plain = plainName(name);
            // Only plain names are removed from uploads; a name with a slash or "..", or an empty
            // one, is skipped.
            if (!plain.isEmpty() && plain == name)
                folder.remove(QStringLiteral("uploads/") + plain);
        }
        static const QRegularExpression record(QStringLiteral("^(\\d+)\\.xml$"), QRegularExpression::CaseInsensitiveOption);
        QList<int> left;
        for (const QString& entry : folder.files())
            if (const QRegularExpressionMatch m = record.match(entry); m.hasMatch())
                left << m.captured(1).toInt();
        // Remaining records are renumbered from 1 in ascending order. For example, {2, 5, 6}
        // becomes 2→1, 5→2, 6→3, and the master count is set to 3.
        std::sort(left.begin(), left.end());
        int next = 0;
        for (int number : left) {
            ++next;
            if (number != next)
                folder.rename(QString::number(number) + QStringLiteral(".xml"), QString::number(next) + QStringLiteral(".xml"));
        }
        writeMaster(next);
        servedSinceMaster.clear();
        countAtMaster = 0;
    }

    // The categories are copied under the lock and then used without it. The first option is
    // empty, so no problem type has to be chosen.
    QByteArray formPage(const QString& note) const
    {
        QStringList types;
        {
            QMutexLocker lock(&mutex);
            types = categories;
        }
        QByteArray options = "<option value=\"\"></option>";
        for (const QString& type : types)
            options += "<option>" + xmlText(type) + "</option>";
        return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Helpdesk web form</title></head><body>\n"
               "<h1>File a ticket</h1>\n" +
               (note.isEmpty() ? QByteArray() : "<p><b>" + xmlText(note) + "</b></p>\n") +
               "<form method=\"post\" action=\"/fileTicket.asp\" enctype=\"multipart/form-data\">\n"
               "<p><label>Name <input name=\"name\"></label></p>\n"
               "<p><label>E-mail <input name=\"email\"></label></p>\n"
               "<p><label>Phone <input name=\"phone\"></label></p>\n"
               "<p><label>Problem type <select name=\"problemtype\">" +
               options +
               "</select></label></p>\n"
               "<p><label>Subject <input name=\"subject\"></label></p>\n"
               "<p><label>Description<br><textarea name=\"description\" rows=\"6\" cols=\"60\"></textarea></label></p>\n"
               "<p><label>File <input type=\"file\" name=\"attachment\"></label></p>\n"
               "<p><input type=\"submit\" value=\"Send\"></p>\n</form>\n</body></html>\n";
    }

    void fileFromForm(QTcpSocket* socket, const QByteArray& contentType, const QByteArray& body)
    {
        // Accepts the boundary parameter quoted or bare, stopping at a quote or a semicolon.
        static const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)"));
        const QRegularExpressionMatch b = boundaryPattern.match(QString::fromLatin1(contentType));
        if (!b.hasMatch()) {
            answer(socket, 400, "Bad request");
            return;
        }
        const QByteArray boundary = "--" + b.captured(1).toLatin1();
        WebTicket ticket;
        ticket.createdAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // \b keeps "filename=" from matching: there, "name" follows the word character 'e', so no
        // word boundary comes before it.
        static const QRegularExpression namePattern(QStringLiteral("\\bname=\"([^\"]*)\""));
        static const QRegularExpression filePattern(QStringLiteral("filename=\"([^\"]*)\""));
        qsizetype at = body.indexOf(boundary);
        while (at >= 0) {
            // Skips the boundary and its CR LF. The closing "--boundary--" has no boundary after
            // it, so the loop ends there.
            const qsizetype start = at + boundary.size() + 2;  // past the boundary's CR LF
            const qsizetype next = body.indexOf(boundary, start);
            if (next < 0)
                break;
            // Two bytes fewer takes off the CR LF that comes before the next boundary.
            const QByteArray part = body.mid(start, next - start - 2);  // less the CR LF before the boundary
            at = next;
            const qsizetype headEnd = part.indexOf("\r\n\r\n");
            if (headEnd < 0)
                continue;
            const QString head = QString::fromUtf8(part.left(headEnd));
            const QByteArray content = part.mid(headEnd + 4);
            const QString field = namePattern.match(head).captured(1);
            const QString value = QString::fromUtf8(content);
            // Unknown fields are ignored, and a later part with the same name overwrites an
            // earlier one.
            if (field == QLatin1String("name")) ticket.name = value;
            else if (field == QLatin1String("email")) ticket.email = value;
            else if (field == QLatin1String("phone")) ticket.phone = value;
            else if (field == QLatin1String("subject")) ticket.subject = value;
            else if (field == QLatin1String("description")) ticket.description = value;
            else if (field == QLatin1String("problemtype")) ticket.problemType = value;
            else if (field == QLatin1String("attachment")) {
                ticket.attachmentName = plainName(filePattern.match(head).captured(1));
                ticket.attachment = content;
            }
        }
        // A part with no content, as a form sends when no file is chosen, leaves the ticket
        // without an attachment name.
        if (ticket.attachment.isEmpty())
            ticket.attachmentName.clear();
        int number = 0;
        {
            QMutexLocker lock(&mutex);
            number = fileTicket(ticket);
        }
        // fileTicket gives 0 when nothing was filed, so the form is shown again with status 500
        // and a note.
        if (number == 0) {
            answer(socket, 500, formPage(QStringLiteral("Your ticket could not be stored. Please try again.")),
                   "text/html; charset=utf-8");
            return;
        }
        answer(socket, 200, formPage(QStringLiteral("Ticket %1 was filed. Thank you!").arg(number)), "text/html; charset=utf-8");
    }

    const quint16 m_requestedPort;
    QTimer* m_idle = nullptr;
    // Every accepted socket not yet forgotten, counted against kMaxConnections.
    QSet<QTcpSocket*> m_open;
    QList<QTcpSocket*> m_incomplete;  // still bringing their requests, the oldest first
    // Holds the bytes received so far for each socket, until its request is whole.
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// The folder is opened on the caller's thread before the server thread starts. On refusal the
// thread never starts, so isListening is false and port is 0.
WebFormServer::WebFormServer(const QString& folder, quint16 port, int idleLimitMs)
    : m_core(std::make_unique<Core>(folder, port, idleLimitMs))
{
    m_core->refusal = m_core->folder.open(m_core->m_folder);
    if (!m_core->refusal.isEmpty())
        return;  // not listening
    // The token and master files are written only when missing, so an existing folder keeps its
    // state. Categories come back from categories.txt.
    if (!m_core->folder.holds(QStringLiteral("checkMonitorToken.xml")))
        m_core->writeToken(0);
    if (!m_core->folder.holds(QStringLiteral("masterTicket.xml")))
        m_core->writeMaster(0);
    QByteArray kept;
    if (m_core->folder.read(QStringLiteral("categories.txt"), kept))
        m_core->categories = QString::fromUtf8(kept).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    m_core->start();
    // Blocks until run has tried to listen.
    m_core->ready.acquire();
}

// quit ends exec() and wait joins the thread. wait returns at once when the thread never ran or
// has already stopped.
WebFormServer::~WebFormServer()
{
    m_core->quit();
    m_core->wait();
}

// listening and port are written by the server thread before it releases the semaphore the
// constructor waits on, so they are settled when read here.
bool WebFormServer::isListening() const { return m_core->listening; }
quint16 WebFormServer::port() const { return m_core->port; }
QString WebFormServer::baseAddress() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_core->port); }
QString WebFormServer::folder() const { return m_core->m_folder; }
QString WebFormServer::refusal() const { return m_core->refusal; }

// Keyed by pageKey, so "/X.asp" and "x.asp" name one page. A new script replaces the old one and
// applies from the next request.
void WebFormServer::script(const QString& path, const ScriptedReply& reply)
{
    QMutexLocker lock(&m_core->mutex);
    m_core->scripts.insert(pageKey(path), reply);
}

void WebFormServer::unscript(const QString& path)
{
    QMutexLocker lock(&m_core->mutex);
    m_core->scripts.remove(pageKey(path));
}

QList<WebRequest> WebFormServer::requests() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->requests;
}

// Compares page keys only, so the query and letter case do not matter.
QList<WebRequest> WebFormServer::requestsTo(const QString& path) const
{
    QList<WebRequest> out;
    for (const WebRequest& r : requests())
        if (pageKey(r.path) == pageKey(path))
            out << r;
    return out;
}

void WebFormServer::clearRequests()
{
    QMutexLocker lock(&m_core->mutex);
    m_core->requests.clear();
}

// -1 until a setMonitoringFlag.asp request has come.
int WebFormServer::monitoringFlag() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->flag;
}

QStringList WebFormServer::categories() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->categories;
}

void WebFormServer::setToken(int token)
{
    QMutexLocker lock(&m_core->mutex);
    m_core->writeToken(token);
}

// Read from masterTicket.xml each time, so it reflects files as well as removals.
int WebFormServer::waitingCount() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->masterCount();
}

// Files the ticket directly, without HTTP, under the same lock and numbering as the form.
int WebFormServer::fileTicket(const WebTicket& ticket)
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->fileTicket(ticket);
}

// relativePath must be plain names joined by "/". The write replaces an existing file, and its
// result is not returned.
void WebFormServer::writeFile(const QString& relativePath, const QByteArray& bytes)
{
    QMutexLocker lock(&m_core->mutex);
    m_core->writeBytes(relativePath, bytes);
}

// Returns once run has returned, after the idle limit or a quit. With no idle limit, it waits
// until something else stops the loop.
bool WebFormServer::waitUntilStopped() { return m_core->wait(); }

}  // namespace testsupport
