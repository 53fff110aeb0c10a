/*
 * Provides a scripting file-system object together with TextStream, File and Folder objects, all
 * working on native paths that the vb path helpers resolve. Existing names are looked up through
 * resolveExisting and new ones through resolveForCreate, and failures are raised as numbered
 * script errors. A process-wide set of locked absolute paths, filled only through the faults
 * functions, is checked before deleting, copying, moving, renaming, opening or writing. Read-only
 * state is the owner write bit, which faults can also set. A TextStream reads its whole file when
 * opened for reading, and each Write appends straight to the file, so no file handle stays open
 * between calls.
 */
#include "platform/scripting/FileSystemObject.h"

#include "platform/vb/DateTime.h"
#include "platform/vb/LateBinding.h"
#include "platform/vb/Paths.h"
#include "platform/win/CodePage.h"
#include "platform/win/Process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace scripting {

namespace {

// Error numbers used below for a name that is not plain, a stream used in the wrong mode, and
// reading past the end.
constexpr int32_t kBadFileName = 52;
constexpr int32_t kBadFileMode = 54;
constexpr int32_t kInputPastEnd = 62;

QSet<QString>& lockedFiles()
{
    // A function-local static, so every object in the process sees the same set; entries are
    // absolute paths built by faults::key.
    static QSet<QString> files;
    return files;
}

QString absolute(const QString& nativePath) { return QFileInfo(nativePath).absoluteFilePath(); }

// An empty path is never locked. Comparing absolute paths lets relative and absolute spellings of
// one file match.
bool locked(const QString& nativePath) { return !nativePath.isEmpty() && lockedFiles().contains(absolute(nativePath)); }

[[noreturn]] void raise(int32_t number) { vb::raiseError(number); }

// An existing file (any case; "name.exe" also finds the program "name").
QString existingFile(const QString& path)
{
    // A match that is a directory is not returned here; the search falls through to
    // resolveProgram, whose result may be empty.
    const QString found = vb::resolveExisting(path);
    if (!found.isEmpty() && QFileInfo(found).isFile())
        return found;
    const QString program = vb::resolveProgram(path);
    return program;
}

QString existingFolder(const QString& path)
{
    const QString found = vb::resolveExisting(path);
    if (found.isEmpty() || !QFileInfo(found).isDir())
        return {};
    // Drops one trailing slash but leaves the root alone: "/tmp/" gives "/tmp", while "/" stays
    // "/".
    if (found.size() > 1 && found.endsWith(QLatin1Char('/')))
        return found.left(found.size() - 1);
    return found;
}

// Folder part of a native path ("" when it has none).
QString folderOf(const QString& nativePath)
{
    // Examples: "/a/b" gives "/a", "/a" gives "/", and "a" gives "".
    const qsizetype slash = nativePath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : nativePath.left(slash);
}

bool readOnly(const QString& nativePath)
{
    struct stat st {};
    // A path that cannot be stat'ed counts as writable; only the owner write bit decides.
    if (::stat(QFile::encodeName(nativePath).constData(), &st) != 0)
        return false;
    return (st.st_mode & S_IWUSR) == 0;
}

void setReadOnlyBit(const QString& nativePath, bool on)
{
    struct stat st {};
    const QByteArray p = QFile::encodeName(nativePath);
    if (::stat(p.constData(), &st) != 0)
        raise(vb::err::FileNotFound);
    // Setting clears the write bit for owner, group and others, while clearing adds back only the
    // owner bit. The 07777 mask keeps the permission bits and drops the file-type bits before
    // chmod.
    const mode_t mode = on ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    if (::chmod(p.constData(), mode & 07777) != 0)
        raise(vb::err::PermissionDenied);
}

// The file to create at `path`: its folder must exist (76 otherwise).
QString targetForCreate(const QString& path)
{
    // Raises PathNotFound when the parent folder is missing and PermissionDenied when the target
    // is itself a directory.
    const QString target = vb::resolveForCreate(path);
    const QString folder = folderOf(target);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        raise(vb::err::PathNotFound);
    if (QFileInfo(target).isDir())
        raise(vb::err::PermissionDenied);
    return target;
}

bool hasWildcard(const QString& name) { return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')); }

// Files of the path's folder matching its wildcard last segment.
QStringList wildcardMatches(const QString& path, bool folders)
{
    const QString native = vb::toNativePath(path);
    // A path with no folder part searches the current directory.
    const QString folder = existingFolder(folderOf(native).isEmpty() ? QStringLiteral(".") : folderOf(native));
    if (folder.isEmpty())
        raise(vb::err::PathNotFound);
    const QString pattern = native.mid(native.lastIndexOf(QLatin1Char('/')) + 1);
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    // The whole name must match, case-insensitively, so "*.txt" matches "A.TXT" but not
    // "a.txt.bak".
    const QRegularExpression anchored(QRegularExpression::anchoredPattern(re.pattern()), QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    // Hidden entries are included and results come back sorted by name, each as the folder plus
    // "/" plus the entry name.
    const QStringList entries = QDir(folder).entryList((folders ? QDir::Dirs : QDir::Files) | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& e : entries)
        if (anchored.match(e).hasMatch())
            out << folder + QLatin1Char('/') + e;
    return out;
}

void deleteOne(const QString& file, bool force)
{
    // The checks run in a fixed order: lock first, then read-only unless force is set, then the
    // removal itself.
    if (locked(file))
        raise(vb::err::PermissionDenied);
    if (readOnly(file) && !force)
        raise(vb::err::PermissionDenied);
    // A failed remove raises only when the file is still there, so a file that vanished in the
    // meantime counts as deleted.
    if (!QFile::remove(file) && QFileInfo::exists(file))
        raise(vb::err::PermissionDenied);
}

void writeBytes(const QString& file, const QByteArray& bytes, bool append)
{
    QFile f(file);
    // Append keeps the existing bytes; otherwise the file is truncated first. A short write raises
    // just like a failed open.
    if (!f.open(append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate)))
        raise(vb::err::PermissionDenied);
    if (f.write(bytes) != bytes.size())
        raise(vb::err::PermissionDenied);
}

QByteArray encodeText(const QString& text, bool unicode)
{
    if (!unicode)
        return win::ansi::encode(text);
    // UTF-16 code units are written in the machine's byte order with no byte-order mark; the mark
    // is written separately when a file is created or truncated.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QString decodeText(const QByteArray& bytes, bool unicode)
{
    if (!unicode)
        return win::ansi::decode(bytes);
    QByteArray data = bytes;
    // A leading FF FE mark is dropped before decoding, and an odd trailing byte is ignored because
    // the length is halved.
    if (data.startsWith("\xFF\xFE"))
        data.remove(0, 2);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
}

// Converts to local time before taking the serial, so dates follow the local clock.
vb::DateValue toDate(const QDateTime& t) { return vb::DateValue{vb::toSerial(t.toLocalTime())}; }

int32_t attributesOf(const QString& path)
{
    const QFileInfo info(path);
    // Folders start as Directory and files as Archive. ReadOnly comes from the owner write bit,
    // and Hidden from a leading dot.
    int32_t a = info.isDir() ? Directory : Archive;
    if (readOnly(path))
        a |= ReadOnly;
    if (info.fileName().startsWith(QLatin1Char('.')))
        a |= Hidden;
    return a;
}

bool splitPath(const QString& path, QString* folder, QString* name)
{
    QString p = path;
    // Trailing separators of either kind are stripped, but a path of one character keeps its
    // separator.
    while (p.size() > 1 && (p.endsWith(QLatin1Char('\\')) || p.endsWith(QLatin1Char('/'))))
        p.chop(1);
    const qsizetype cut = std::max(p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char('/')));
    // Examples: "C:\a\b\" gives folder "C:\a" and name "b"; "/x" gives folder "/" and name "x";
    // "name" gives an empty folder and the whole name.
    if (folder)
        *folder = cut < 0 ? QString() : (cut == 0 ? p.left(1) : p.left(cut));
    if (name)
        *name = cut < 0 ? p : p.mid(cut + 1);
    return cut >= 0;
}

}  // namespace

// ---- TextStream -------------------------------------------------------------------------------

TextStream::~TextStream() = default;

QString TextStream::ReadAll()
{
    if (m_closed || m_mode != ForReading)
        raise(kBadFileMode);
    // Reading an empty file, or reading after the end, raises instead of returning an empty
    // string.
    if (m_pos >= m_text.size())
        raise(kInputPastEnd);
    const QString rest = m_text.mid(m_pos);
    m_pos = m_text.size();
    return rest;
}

QString TextStream::ReadLine()
{
    if (m_closed || m_mode != ForReading)
        raise(kBadFileMode);
    if (m_pos >= m_text.size())
        raise(kInputPastEnd);
    qsizetype end = m_pos;
    // A line ends at CR, at LF or at CRLF. The terminator is consumed but not returned, so
    // "a\r\nb" reads "a" and then "b".
    while (end < m_text.size() && m_text.at(end) != QLatin1Char('\n') && m_text.at(end) != QLatin1Char('\r'))
        ++end;
    const QString line = m_text.mid(m_pos, end - m_pos);
    if (end < m_text.size() && m_text.at(end) == QLatin1Char('\r'))
        ++end;
    if (end < m_text.size() && m_text.at(end) == QLatin1Char('\n'))
        ++end;
    m_pos = end;
    return line;
}

bool TextStream::AtEndOfStream() const
{
    if (m_closed || m_mode != ForReading)
        raise(kBadFileMode);
    return m_pos >= m_text.size();
}

void TextStream::Write(const QString& text)
{
    // ForWriting and ForAppending behave alike here. Any truncation already happened when the
    // stream was opened, and every write appends.
    if (m_closed || m_mode == ForReading)
        raise(kBadFileMode);
    // The lock is checked on every write, so locking a file after opening it blocks later writes.
    if (locked(m_path))
        raise(vb::err::PermissionDenied);
    // Written text is never added to m_text; the file is reopened in append mode on each call.
    writeBytes(m_path, encodeText(text, m_unicode), true);
}

void TextStream::WriteLine(const QString& text) { Write(text + QStringLiteral("\r\n")); }

// Only sets the flag, since no file handle is held; later calls raise kBadFileMode.
void TextStream::Close() { m_closed = true; }

namespace {
using enum vb::CallType;
using vb::optionalArg;
const vb::Member<TextStream> kTextStreamMembers[] = {
    {"ReadAll", Method, 0, 0, [](TextStream& t, const vb::Args&) { return t.ReadAll(); }},
    {"ReadLine", Method, 0, 0, [](TextStream& t, const vb::Args&) { return t.ReadLine(); }},
    {"AtEndOfStream", Get, 0, 0, [](TextStream& t, const vb::Args&) { return t.AtEndOfStream(); }},
    {"Write", Method, 1, 1, [](TextStream& t, const vb::Args& a) { t.Write(a[0].toString()); }},
    {"WriteLine", Method, 0, 1, [](TextStream& t, const vb::Args& a) { t.WriteLine(optionalArg(a, 0).toString()); }},
    {"Close", Method, 0, 0, [](TextStream& t, const vb::Args&) { t.Close(); }},
};
}  // namespace

vb::Variant TextStream::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kTextStreamMembers, member, type, args);
}

TextStreamPtr TextStream::open(const QString& path, int32_t mode, bool unicode, QString text)
{
    // Builds a stream from text already in memory without touching the file system.
    auto stream = std::make_shared<TextStream>();
    stream->m_path = path;
    stream->m_mode = mode;
    stream->m_unicode = unicode;
    stream->m_text = std::move(text);
    return stream;
}

TextStreamPtr TextStream::openFile(const QString& nativePath, int32_t mode, bool unicode)
{
    QString text;
    // Only reading modes load the file, and they load it all at once; writing streams start with
    // empty text.
    if (mode == ForReading) {
        QFile f(nativePath);
        if (!f.open(QIODevice::ReadOnly))
            raise(vb::err::PermissionDenied);
        text = decodeText(f.readAll(), unicode);
    }
    return open(nativePath, mode, unicode, std::move(text));
}

// ---- File ------------------------------------------------------------------------------------------

QString File::Name() const { return QFileInfo(m_path).fileName(); }

FolderPtr File::ParentFolder() const { return std::make_shared<Folder>(QFileInfo(m_path).absolutePath()); }

vb::DateValue File::DateLastModified() const
{
    const QFileInfo info(m_path);
    if (!info.exists())
        raise(vb::err::FileNotFound);
    return toDate(info.lastModified());
}

vb::DateValue File::DateCreated() const
{
    const QFileInfo info(m_path);
    if (!info.exists())
        raise(vb::err::FileNotFound);
    QDateTime born = info.birthTime();
    // Where the file system gives no birth time, the metadata change time is used instead.
    return toDate(born.isValid() ? born : info.metadataChangeTime());
}

double File::Size() const { return static_cast<double>(QFileInfo(m_path).size()); }
int32_t File::Attributes() const { return attributesOf(m_path); }
// Only the ReadOnly bit is honoured; any other attribute bits are ignored.
void File::setAttributes(int32_t attributes) { setReadOnlyBit(m_path, attributes & ReadOnly); }

void File::setName(const QString& name)
{
    if (!vb::isPlainName(name))
        raise(kBadFileName);
    const QString target = QFileInfo(m_path).absolutePath() + QLatin1Char('/') + name;
    if (!QFileInfo::exists(m_path))
        raise(vb::err::FileNotFound);
    if (locked(m_path))
        raise(vb::err::PermissionDenied);
    // A name that resolves to this same file is allowed, so a rename that changes only letter case
    // can go ahead.
    const QString existing = vb::resolveExisting(target);
    if (!existing.isEmpty() && absolute(existing) != absolute(m_path))
        raise(vb::err::FileAlreadyExists);
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(target).constData()) != 0)
        raise(vb::err::PermissionDenied);
    // The stored path changes only after the rename succeeds, so a failed rename leaves the object
    // on the old file.
    m_path = target;
}

// Delegates to a temporary FileSystemObject, so the same lock, read-only and not-found checks
// apply.
void File::Delete(bool force) { FileSystemObject().DeleteFile(m_path, force); }
void File::Copy(const QString& destination, bool overwrite) { FileSystemObject().CopyFile(m_path, destination, overwrite); }
void File::Move(const QString& destination)
{
    FileSystemObject().MoveFile(m_path, destination);
    const QString native = vb::toNativePath(destination);
    // Name() still reads the old path here, which gives the unchanged file name when the
    // destination is a folder.
    m_path = native.endsWith(QLatin1Char('/')) || QFileInfo(native).isDir() ? existingFolder(native) + QLatin1Char('/') + Name()
                                                                            : vb::resolveExisting(native);
}

TextStreamPtr File::OpenAsTextStream(int32_t mode, int32_t format)
{
    // A File's stream never creates a file; a missing file raises FileNotFound.
    return FileSystemObject().OpenTextFile(m_path, mode, false, format);
}

namespace {
const vb::Member<File> kFileMembers[] = {
    {"Name", Get, 0, 0, [](File& f, const vb::Args&) { return f.Name(); }},
    {"Name", Let, 1, 1, [](File& f, const vb::Args& a) { f.setName(a[0].toString()); }},
    {"ShortName", Get, 0, 0, [](File& f, const vb::Args&) { return f.ShortName(); }},
    {"Path", Get, 0, 0, [](File& f, const vb::Args&) { return f.Path(); }},
    {"ShortPath", Get, 0, 0, [](File& f, const vb::Args&) { return f.Path(); }},
    {"ParentFolder", Get, 0, 0, [](File& f, const vb::Args&) { return f.ParentFolder(); }},
    {"DateLastModified", Get, 0, 0, [](File& f, const vb::Args&) { return f.DateLastModified(); }},
    {"DateCreated", Get, 0, 0, [](File& f, const vb::Args&) { return f.DateCreated(); }},
    {"Size", Get, 0, 0, [](File& f, const vb::Args&) { return f.Size(); }},
    {"Attributes", Get, 0, 0, [](File& f, const vb::Args&) { return f.Attributes(); }},
    {"Attributes", Let, 1, 1, [](File& f, const vb::Args& a) { f.setAttributes(a[0].toLong()); }},
    {"Delete", Method, 0, 1,
     [](File& f, const vb::Args& a) { f.Delete(optionalArg(a, 0).isEmpty() ? false : a[0].toBoolean()); }},
    {"OpenAsTextStream", Method, 0, 2,
     [](File& f, const vb::Args& a) {
         // Defaults are ForReading and TristateFalse, so the file is read as ANSI text.
         return f.OpenAsTextStream(optionalArg(a, 0).isEmpty() ? ForReading : a[0].toLong(),
                                   optionalArg(a, 1).isEmpty() ? TristateFalse : a[1].toLong());
     }},
};
}  // namespace

vb::Variant File::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kFileMembers, member, type, args);
}

// ---- Folder ----------------------------------------------------------------------------------------

QString Folder::Name() const { return IsRootFolder() ? QString() : QFileInfo(m_path).fileName(); }
// The root folder has an empty Name and a null ParentFolder.
bool Folder::IsRootFolder() const { return QDir(m_path).isRoot(); }

FolderPtr Folder::ParentFolder() const
{
    if (IsRootFolder())
        return nullptr;
    return std::make_shared<Folder>(QFileInfo(m_path).absolutePath());
}

std::vector<FolderPtr> Folder::SubFolders() const
{
    std::vector<FolderPtr> out;
    // At the root the prefix is "/" alone, which avoids a doubled slash.
    const QString base = IsRootFolder() ? QStringLiteral("/") : m_path + QLatin1Char('/');
    for (const QString& e : QDir(m_path).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        out.push_back(std::make_shared<Folder>(base + e));
    return out;
}

std::vector<FilePtr> Folder::Files() const
{
    std::vector<FilePtr> out;
    const QString base = IsRootFolder() ? QStringLiteral("/") : m_path + QLatin1Char('/');
    // Hidden files are listed too, sorted by name.
    for (const QString& e : QDir(m_path).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        out.push_back(std::make_shared<File>(base + e));
    return out;
}

vb::DateValue Folder::DateLastModified() const { return toDate(QFileInfo(m_path).lastModified()); }
int32_t Folder::Attributes() const { return attributesOf(m_path); }

namespace {
const vb::Member<Folder> kFolderMembers[] = {
    {"Name", Get, 0, 0, [](Folder& f, const vb::Args&) { return f.Name(); }},
    {"ShortName", Get, 0, 0, [](Folder& f, const vb::Args&) { return f.ShortName(); }},
    {"Path", Get, 0, 0, [](Folder& f, const vb::Args&) { return f.Path(); }},
    {"ShortPath", Get, 0, 0, [](Folder& f, const vb::Args&) { return f.Path(); }},
    {"IsRootFolder", Get, 0, 0, [](Folder& f, const vb::Args&) { return f.IsRootFolder(); }},
    {"ParentFolder", Get, 0, 0, [](Folder& f, const vb::Args&) { return f.ParentFolder(); }},
    {"DateLastModified", Get, 0, 0, [](Folder& f, const vb::Args&) { return f.DateLastModified(); }},
    {"Attributes", Get, 0, 0, [](Folder& f, const vb::Args&) { return f.Attributes(); }},
};
}  // namespace

vb::Variant Folder::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kFolderMembers, member, type, args);
}

// ---- FileSystemObject ------------------------------------------------------------------------

bool FileSystemObject::FileExists(const QString& path) const { return !existingFile(path).isEmpty(); }
bool FileSystemObject::FolderExists(const QString& path) const { return !existingFolder(path).isEmpty(); }

FilePtr FileSystemObject::GetFile(const QString& path) const
{
    const QString file = existingFile(path);
    if (file.isEmpty())
        raise(vb::err::FileNotFound);
    // The returned File holds an absolute path, so later changes of working directory do not move
    // it.
    return std::make_shared<File>(absolute(file));
}

FolderPtr FileSystemObject::GetFolder(const QString& path) const
{
    const QString folder = existingFolder(path);
    if (folder.isEmpty())
        raise(vb::err::PathNotFound);
    return std::make_shared<Folder>(QDir(folder).absolutePath());
}

FolderPtr FileSystemObject::GetSpecialFolder(int32_t which) const
{
    // Temporary maps to the platform temp folder; Windows and System both map to the file-system
    // root, and any other value raises InvalidCall.
    if (which == TemporaryFolder)
        return std::make_shared<Folder>(win::tempFolder());
    if (which == WindowsFolder || which == SystemFolder)
        return std::make_shared<Folder>(QDir::rootPath());
    raise(vb::err::InvalidCall);
}

FolderPtr FileSystemObject::CreateFolder(const QString& path) const
{
    const QString native = vb::toNativePath(path);
    // Anything already at the path, file or folder, raises FileAlreadyExists.
    if (!vb::resolveExisting(native).isEmpty())
        raise(vb::err::FileAlreadyExists);
    const QString target = vb::resolveForCreate(native);
    const QString parent = folderOf(target);
    if (!parent.isEmpty() && !QFileInfo(parent).isDir())
        raise(vb::err::PathNotFound);
    // Makes one level only; the parent must already exist.
    if (!QDir().mkdir(target))
        raise(vb::err::PermissionDenied);
    return std::make_shared<Folder>(QDir(target).absolutePath());
}

QString FileSystemObject::GetTempName() const
{
    // Draws a value below 0x100000, which fits in five hex digits, so e.g. 0xA3F gives
    // "rad00A3F.tmp".
    const QString digits = QString::number(QRandomGenerator::global()->bounded(0x100000), 16).toUpper();
    return QStringLiteral("rad") + digits.rightJustified(5, QLatin1Char('0')) + QStringLiteral(".tmp");
}

void FileSystemObject::DeleteFile(const QString& path, bool force) const
{
    const QString native = vb::toNativePath(path);
    // A file whose name really holds "*" or "?" (this file system allows
    // that) is deleted alone, never taken as a pattern for its neighbours.
    if (hasWildcard(native.mid(native.lastIndexOf(QLatin1Char('/')) + 1)) && existingFile(native).isEmpty()) {
        const QStringList files = wildcardMatches(native, false);
        if (files.isEmpty())
            raise(vb::err::FileNotFound);
        // Files are deleted in name order, and the first failure stops the loop, leaving earlier
        // deletions done.
        for (const QString& f : files)
            deleteOne(f, force);
        return;
    }
    const QString file = existingFile(native);
    if (file.isEmpty())
        raise(vb::err::FileNotFound);
    deleteOne(file, force);
}

void FileSystemObject::DeleteFolder(const QString& path, bool force) const
{
    const QString folder = existingFolder(path);
    if (folder.isEmpty())
        raise(vb::err::PathNotFound);
    // The trailing "/" keeps a lock on "/a/bc" from blocking deletion of "/a/b".
    for (const QString& l : std::as_const(lockedFiles()))
        if (l.startsWith(absolute(folder) + QLatin1Char('/')))
            raise(vb::err::PermissionDenied);
    if (!QDir(folder).removeRecursively())
        raise(vb::err::PermissionDenied);
}

void FileSystemObject::CopyFile(const QString& source, const QString& destination, bool overwrite) const
{
    const QString from = existingFile(source);
    if (from.isEmpty())
        raise(vb::err::FileNotFound);
    QString to = vb::toNativePath(destination);
    // A destination ending in a slash, or naming an existing folder, receives a copy that keeps
    // the source's file name.
    if (to.endsWith(QLatin1Char('/')) || !existingFolder(to).isEmpty()) {
        const QString folder = existingFolder(to);
        if (folder.isEmpty())
            raise(vb::err::PathNotFound);
        to = folder + QLatin1Char('/') + QFileInfo(from).fileName();
    } else {
        to = targetForCreate(to);
    }
    if (locked(from))
        raise(vb::err::PermissionDenied);
    // An existing target must be overwritable: not the source itself, not locked and not
    // read-only.
    if (QFileInfo::exists(to)) {
        if (!overwrite)
            raise(vb::err::FileAlreadyExists);
        if (absolute(to) == absolute(from) || locked(to) || readOnly(to))
            raise(vb::err::PermissionDenied);
        // The target is removed before copying because QFile::copy does not replace an existing
        // file.
        if (!QFile::remove(to))
            raise(vb::err::PermissionDenied);
    }
    if (!QFile::copy(from, to))
        raise(vb::err::PermissionDenied);
}

void FileSystemObject::MoveFile(const QString& source, const QString& destination) const
{
    const QString from = existingFile(source);
    if (from.isEmpty())
        raise(vb::err::FileNotFound);
    QString to = vb::toNativePath(destination);
    // Only a trailing slash means "into this folder"; otherwise the destination is the new file
    // name.
    if (to.endsWith(QLatin1Char('/'))) {
        const QString folder = existingFolder(to);
        if (folder.isEmpty())
            raise(vb::err::PathNotFound);
        to = folder + QLatin1Char('/') + QFileInfo(from).fileName();
    } else {
        to = targetForCreate(to);
    }
    if (locked(from))
        raise(vb::err::PermissionDenied);
    const QString existing = vb::resolveExisting(to);
    // A target that resolves to the source itself is allowed, which permits case-only renames.
    if (!existing.isEmpty() && absolute(existing) != absolute(from))
        raise(vb::err::FileAlreadyExists);
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return;
    // EXDEV means the rename crossed file systems, so the file is copied and the source removed
    // instead.
    if (errno == EXDEV && QFile::copy(from, to) && QFile::remove(from))
        return;
    raise(vb::err::PermissionDenied);
}

TextStreamPtr FileSystemObject::CreateTextFile(const QString& path, bool overwrite, bool unicode) const
{
    const QString target = targetForCreate(path);
    if (QFileInfo::exists(target)) {
        if (!overwrite)
            raise(vb::err::FileAlreadyExists);
        if (locked(target) || readOnly(target))
            raise(vb::err::PermissionDenied);
    }
    // Truncates, or creates, the file; in Unicode mode the FF FE mark is written first.
    writeBytes(target, unicode ? QByteArray("\xFF\xFE", 2) : QByteArray(), false);
    return TextStream::openFile(target, ForWriting, unicode);
}

TextStreamPtr FileSystemObject::OpenTextFile(const QString& path, int32_t mode, bool create, int32_t format) const
{
    if (mode != ForReading && mode != ForWriting && mode != ForAppending)
        raise(vb::err::InvalidCall);
    QString file = existingFile(path);
    // Only TristateTrue selects Unicode; every other format value reads and writes ANSI.
    const bool unicode = format == TristateTrue;
    if (file.isEmpty()) {
        if (!create)
            raise(vb::err::FileNotFound);
        file = targetForCreate(path);
        // A new file gets the byte-order mark only when it will be written, so a stream opened to
        // read it starts at its end.
        writeBytes(file, unicode && mode != ForReading ? QByteArray("\xFF\xFE", 2) : QByteArray(), false);
    } else {
        if (locked(file))
            raise(vb::err::PermissionDenied);
        // The read-only check applies only to writing modes.
        if (mode != ForReading && readOnly(file))
            raise(vb::err::PermissionDenied);
        // ForWriting truncates an existing file, while ForAppending keeps its bytes and adds no
        // mark.
        if (mode == ForWriting)
            writeBytes(file, unicode ? QByteArray("\xFF\xFE", 2) : QByteArray(), false);
    }
    return TextStream::openFile(file, mode, unicode);
}

QString FileSystemObject::GetFileName(const QString& path) const
{
    // These name helpers work on the text alone and never touch the file system.
    QString name;
    splitPath(path, nullptr, &name);
    return name;
}

QString FileSystemObject::GetBaseName(const QString& path) const
{
    const QString name = GetFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Cuts at the last dot: "a.tar.gz" gives base "a.tar" and extension "gz", while ".profile"
    // gives base "" and extension "profile".
    return dot < 0 ? name : name.left(dot);
}

QString FileSystemObject::GetExtensionName(const QString& path) const
{
    const QString name = GetFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString FileSystemObject::GetParentFolderName(const QString& path) const
{
    QString folder;
    splitPath(path, &folder, nullptr);
    return folder;
}

QString FileSystemObject::BuildPath(const QString& path, const QString& name) const
{
    if (path.isEmpty())
        return name;
    if (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/')))
        return path + name;
    // The separator follows the path: "C:\dir" plus "f" gives "C:\dir\f", and "/tmp" gives
    // "/tmp/f".
    const QChar sep = path.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    return path + sep + name;
}

QString FileSystemObject::GetAbsolutePathName(const QString& path) const
{
    // Resolves against the working directory and collapses "." and ".." segments; the path need
    // not exist.
    return QDir::cleanPath(absolute(vb::toNativePath(path)));
}

namespace {
using Fso = FileSystemObject;
// An optional flag: its default when left out.
bool flag(const vb::Args& args, size_t i, bool byDefault)
{
    // An argument that is left out or Empty takes the default; otherwise it is converted to a
    // boolean.
    return optionalArg(args, i).isEmpty() ? byDefault : args[i].toBoolean();
}

// CopyFile and CreateTextFile overwrite by default, while DeleteFile and DeleteFolder default to
// no force.
const vb::Member<Fso> kFileSystemObjectMembers[] = {
    {"FileExists", Method, 1, 1, [](Fso& f, const vb::Args& a) { return f.FileExists(a[0].toString()); }},
    {"FolderExists", Method, 1, 1, [](Fso& f, const vb::Args& a) { return f.FolderExists(a[0].toString()); }},
    {"GetFile", Method, 1, 1, [](Fso& f, const vb::Args& a) { return f.GetFile(a[0].toString()); }},
    {"GetFolder", Method, 1, 1, [](Fso& f, const vb::Args& a) { return f.GetFolder(a[0].toString()); }},
    {"GetSpecialFolder", Method, 1, 1, [](Fso& f, const vb::Args& a) { return f.GetSpecialFolder(a[0].toLong()); }},
    {"CreateFolder", Method, 1, 1, [](Fso& f, const vb::Args& a) { return f.CreateFolder(a[0].toString()); }},
    {"GetTempName", Method, 0, 0, [](Fso& f, const vb::Args&) { return f.GetTempName(); }},
    {"DeleteFile", Method, 1, 2, [](Fso& f, const vb::Args& a) { f.DeleteFile(a[0].toString(), flag(a, 1, false)); }},
    {"DeleteFolder", Method, 1, 2,
     [](Fso& f, const vb::Args& a) { f.DeleteFolder(a[0].toString(), flag(a, 1, false)); }},
    {"CopyFile", Method, 2, 3,
     [](Fso& f, const vb::Args& a) { f.CopyFile(a[0].toString(), a[1].toString(), flag(a, 2, true)); }},
    {"MoveFile", Method, 2, 2, [](Fso& f, const vb::Args& a) { f.MoveFile(a[0].toString(), a[1].toString()); }},
    {"CreateTextFile", Method, 1, 3,
     [](Fso& f, const vb::Args& a) { return f.CreateTextFile(a[0].toString(), flag(a, 1, true), flag(a, 2, false)); }},
    {"OpenTextFile", Method, 1, 4,
     [](Fso& f, const vb::Args& a) {
         return f.OpenTextFile(a[0].toString(), optionalArg(a, 1).isEmpty() ? ForReading : a[1].toLong(), flag(a, 2, false),
                               optionalArg(a, 3).isEmpty() ? TristateFalse : a[3].toLong());
     }},
    {"GetFileName", Method, 1, 1, [](Fso& f, const vb::Args& a) { return f.GetFileName(a[0].toString()); }},
    {"GetBaseName", Method, 1, 1, [](Fso& f, const vb::Args& a) { return f.GetBaseName(a[0].toString()); }},
    {"GetExtensionName", Method, 1, 1, [](Fso& f, const vb::Args& a) { return f.GetExtensionName(a[0].toString()); }},
    {"GetParentFolderName", Method, 1, 1,
     [](Fso& f, const vb::Args& a) { return f.GetParentFolderName(a[0].toString()); }},
    {"BuildPath", Method, 2, 2, [](Fso& f, const vb::Args& a) { return f.BuildPath(a[0].toString(), a[1].toString()); }},
    {"GetAbsolutePathName", Method, 1, 1,
     [](Fso& f, const vb::Args& a) { return f.GetAbsolutePathName(a[0].toString()); }},
};
}  // namespace

vb::Variant FileSystemObject::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kFileSystemObjectMembers, member, type, args);
}

// ---- faults ------------------------------------------------------------------------------------

namespace faults {

namespace {
QString key(const QString& path)
{
    const QString found = vb::resolveExisting(path);
    // Uses the resolved existing name when there is one, so a lock matches the spelling the file
    // operations compare after resolving; otherwise the native path is used.
    return absolute(found.isEmpty() ? vb::toNativePath(path) : found);
}
}  // namespace

void lockFile(const QString& path) { lockedFiles().insert(key(path)); }
void unlockFile(const QString& path) { lockedFiles().remove(key(path)); }
bool isLocked(const QString& path) { return lockedFiles().contains(key(path)); }
void setReadOnly(const QString& path, bool on)
{
    // Resolves existing names the same way as key, so a different letter case still reaches the
    // file.
    const QString found = vb::resolveExisting(path);
    setReadOnlyBit(found.isEmpty() ? vb::toNativePath(path) : found, on);
}
// Clears only the locks; read-only bits set through setReadOnly stay on disk.
void clear() { lockedFiles().clear(); }

}  // namespace faults

}  // namespace scripting
