// Modes of the shared files of the program folder.
#include "platform/ado/SharedFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace ado {

bool shareWithFolderGroup(const QString& path)
{
    // By path, never through a descriptor of our own: closing one would drop
    // the locks SQLite holds on the same file in this process.
    const QByteArray name = QFile::encodeName(path);
    struct stat folder {};
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) != 0)
        return false;
    struct stat file {};
    if (::lstat(name.constData(), &file) != 0)
        return errno == ENOENT;
    if (!S_ISREG(file.st_mode) || file.st_uid != ::geteuid())
        return true;  // a link, or a colleague's file: theirs to keep
    const bool grouped =
        file.st_gid == folder.st_gid || ::lchown(name.constData(), static_cast<uid_t>(-1), folder.st_gid) == 0;
    return ::chmod(name.constData(), grouped ? 0660 : 0600) == 0;
}

}  // namespace ado
