// Windows-style paths on this file system: "\" to "/", names looked up
// without regard to case.
#include "platform/vb/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace vb {

namespace {
// A symbolic link counts as existing even when its target is missing, since QFileInfo::exists()
// follows links.
bool exists(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

// The entry of `dir` whose name equals `name` without regard to case (exact
// first); empty when none.
QString matchInFolder(const QString& dir, const QString& name)
{
    if (name.isEmpty())
        return {};
    // An empty folder means the working folder, which happens for the first segment of a relative
    // path.
    const QString base = dir.isEmpty() ? QStringLiteral(".") : dir;
    QDir d(base);
    if (!d.exists())
        return {};
    // Entries come sorted by name, so when several names differ only in case, the first one in
    // that order wins.
    const QStringList entries = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

QString join(const QString& dir, const QString& name)
{
    // join() avoids a doubled separator: join("/", "tmp") gives "/tmp", not "//tmp".
    if (dir.isEmpty())
        return name;
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

// Resolves every segment without regard to case; empty when a segment is missing.
QString resolveSegments(const QString& native)
{
    if (native.isEmpty())
        return {};
    // When the path already exists as written, no folder is listed.
    if (exists(native))
        return native;
    const bool absolute = native.startsWith(QLatin1Char('/'));
    // SkipEmptyParts collapses "a//b" and drops a trailing "/"; the trailing "/" is put back at
    // the end.
    const QStringList parts = native.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        // "." and ".." are kept as written rather than looked up, because a listing never contains
        // them.
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            current = join(current, part);
            continue;
        }
        const QString exact = join(current, part);
        // The exact spelling is tried before the folder is scanned, so an exact match beats a
        // match that differs only in case.
        if (exists(exact)) {
            current = exact;
            continue;
        }
        // For example, "/home/u/DOCS", where only "docs" exists, becomes "/home/u/docs".
        const QString found = matchInFolder(current, part);
        if (found.isEmpty())
            return {};
        current = join(current, found);
    }
    if (native.endsWith(QLatin1Char('/')) && !current.endsWith(QLatin1Char('/')))
        current += QLatin1Char('/');
    return current;
}
}  // namespace

QString toNativePath(const QString& path)
{
    // The "file:" prefix is matched in any case, and such a path keeps any "\" it contains.
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return path;
    QString out = path;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

QString resolveExisting(const QString& path) { return resolveSegments(toNativePath(path)); }

QString resolveProgram(const QString& path)
{
    const QString native = toNativePath(path);
    // A folder with the wanted name does not count as a program.
    auto isFile = [](const QString& p) { return !p.isEmpty() && QFileInfo(p).isFile(); };
    const QString direct = resolveSegments(native);
    if (isFile(direct))
        return direct;
    // For example, "bin\TOOL.EXE" with no such file falls back to "bin/TOOL", which may resolve to
    // "bin/tool".
    if (native.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        const QString bare = resolveSegments(native.left(native.size() - 4));
        if (isFile(bare))
            return bare;
    }
    return {};
}

QString resolveForCreate(const QString& path)
{
    const QString native = toNativePath(path);
    if (const QString found = resolveSegments(native); !found.isEmpty())
        return found;
    const qsizetype slash = native.lastIndexOf(QLatin1Char('/'));
    // A bare name is returned as given and is not looked up in the working folder.
    if (slash < 0)
        return native;
    // The folder keeps its trailing "/". For "Out/new.txt" with an existing "out",
    // resolveSegments("Out/") gives "out/", so the result is "out/new.txt". When the folder is
    // missing, the result is "Out/new.txt" as given.
    const QString folder = native.left(slash + 1);
    const QString name = native.mid(slash + 1);
    const QString resolved = resolveSegments(folder);
    return (resolved.isEmpty() ? folder : resolved) + (resolved.isEmpty() || resolved.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
}

bool isPlainName(const QString& name)
{
    // "." and ".." are refused because folder + "/" + name would then point at the folder itself
    // or its parent.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
    return true;
}

}  // namespace vb
