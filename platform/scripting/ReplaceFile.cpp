// Replacing a text file in one step: a private temporary file beside the
// target, its group and rights, flushed, renamed over the target.
#include "platform/scripting/ReplaceFile.h"

#include "platform/scripting/FileSystemObject.h"
#include "platform/vb/Error.h"
#include "platform/vb/Paths.h"
#include "platform/win/CodePage.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scripting {

namespace {

// A new file made from a name pattern ending in "XXXXXX", owner read/write
// only; removed again unless kept.
class TemporaryFile {
public:
    explicit TemporaryFile(QByteArray pattern) : m_path(std::move(pattern)), m_fd(::mkstemp(m_path.data())) {}
    ~TemporaryFile()
    {
        const bool made = m_fd != kNone;
        close();
        if (made && !m_kept)
            ::unlink(m_path.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const QByteArray& path() const { return m_path; }
    bool close()
    {
        if (m_fd < 0)
            return true;
        const bool ok = ::close(m_fd) == 0;
        m_fd = kClosed;
        return ok;
    }
    void keep() { m_kept = true; }

private:
    static constexpr int kNone = -1, kClosed = -2;
    QByteArray m_path;
    int m_fd;
    bool m_kept = false;
};

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The rights of the new file: the folder's group reads when it may be
// given; otherwise the owner alone.
void setReaders(int fd, const QByteArray& folder, FileReaders readers)
{
    struct stat st {};
    if (readers == FileReaders::OwnerAndFolderGroup && ::stat(folder.constData(), &st) == 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) == 0) {
        ::fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP);
        return;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);
}

[[noreturn]] void permissionDenied()
{
    vb::raiseError(vb::err::PermissionDenied);
}

}  // namespace

void replaceTextFile(const QString& path, const QString& text, FileReaders readers)
{
    const QString target = vb::resolveForCreate(path);
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        vb::raiseError(vb::err::PathNotFound);
    if (info.exists() && (info.isDir() || faults::isLocked(target) || !info.permissions().testFlag(QFile::WriteOwner)))
        permissionDenied();

    const QByteArray folderName = QFile::encodeName(folder);
    TemporaryFile temp(folderName + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX");
    if (!temp.isOpen())
        permissionDenied();
    setReaders(temp.fd(), folderName, readers);
    if (!writeAll(temp.fd(), win::ansi::encode(text)) || ::fsync(temp.fd()) != 0 || !temp.close())
        permissionDenied();
    if (::rename(temp.path().constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        permissionDenied();
    temp.keep();
    // The new name on disk too, not only the content.
    const int dir = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace scripting
