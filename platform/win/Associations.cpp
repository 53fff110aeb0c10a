// The desktop's file associations: which installed application opens a
// document, found as the desktop finds it through the XDG MIME-application
// lists (mimeapps.list), and the command that opens the document with it.
// This is what "no application is associated" means on this platform.
#include "platform/win/Launcher.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

namespace win {

namespace {

// An ini-like file of the XDG specifications: group -> key -> value, the
// first value of a key kept.
using IniGroups = QHash<QString, QHash<QString, QString>>;

IniGroups readIni(const QString& path)
{
    IniGroups groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        auto& keys = groups[group];
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key))
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

QStringList listValue(const QString& value) { return value.split(QLatin1Char(';'), Qt::SkipEmptyParts); }

// An installed application (a desktop entry) that can be started.
struct DesktopEntry {
    QString path;
    QString name;
    QString icon;
    QString exec;
    QStringList mimeTypes;
};

// The Exec line's program: its first word, found as a path or on PATH.
QStringList splitExec(const QString& exec);

bool startable(const QString& program)
{
    if (program.isEmpty())
        return false;
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Every installed application by desktop-file id ("sub/app.desktop" is
// "sub-app.desktop"); the first data folder that has an id wins. Hidden
// entries and entries whose program is missing are not installed.
QHash<QString, DesktopEntry> installedApplications()
{
    QHash<QString, DesktopEntry> apps;
    QSet<QString> seen;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QDir folder(data + QStringLiteral("/applications"));
        if (!folder.exists())
            continue;
        QDirIterator it(folder.path(), {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = folder.relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const auto entry = readIni(path).value(QStringLiteral("Desktop Entry"));
            if (entry.value(QStringLiteral("Type")) != QLatin1String("Application") ||
                entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                continue;
            const QString tryExec = entry.value(QStringLiteral("TryExec"));
            if (!tryExec.isEmpty() && !startable(tryExec))
                continue;
            const QString exec = entry.value(QStringLiteral("Exec"));
            if (!startable(splitExec(exec).value(0)))
                continue;
            apps.insert(id, {path, entry.value(QStringLiteral("Name")), entry.value(QStringLiteral("Icon")), exec,
                             listValue(entry.value(QStringLiteral("MimeType")))});
        }
    }
    return apps;
}

// The association lists in the order they count: the user's configuration,
// the system's, then those beside the applications; a list of the current
// desktop before the general one of each folder.
QStringList associationLists()
{
    QStringList names;
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        names << desktop.toLower() + QStringLiteral("-mimeapps.list");
    names << QStringLiteral("mimeapps.list");
    QStringList lists;
    for (const QString& config : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        for (const QString& name : names)
            lists << config + QLatin1Char('/') + name;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const QString& name : names)
            lists << data + QStringLiteral("/applications/") + name;
        lists << data + QStringLiteral("/applications/defaults.list");  // the older name of the defaults
    }
    return lists;
}

// The type and the types it is a kind of (a PDF viewer does not open every
// file, so the generic "application/octet-stream" is left out).
QStringList documentTypes(const QString& filePath)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(filePath);
    QStringList types{type.name()};
    types += type.aliases();
    types += type.allAncestors();
    types.removeAll(QStringLiteral("application/octet-stream"));
    types.removeDuplicates();
    return types;
}

// Desktop-entry Exec quoting, after the escapes of every text value (\s
// \n \t \r \\): words separated by blanks, a double-quoted word keeps its
// blanks and takes \" \` \$ \\ as escapes.
QStringList splitExec(const QString& value)
{
    QString exec;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) != QLatin1Char('\\') || i + 1 == value.size()) {
            exec += value.at(i);
            continue;
        }
        switch (const QChar next = value.at(++i); next.unicode()) {
        case 's': exec += QLatin1Char(' '); break;
        case 'n': exec += QLatin1Char('\n'); break;
        case 't': exec += QLatin1Char('\t'); break;
        case 'r': exec += QLatin1Char('\r'); break;
        case '\\': exec += next; break;
        default: exec += QLatin1Char('\\') + next; break;  // left to the quoting below
        }
    }
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

// The Exec line with its field codes filled for one document; a line
// without a file code gets the document as its last argument.
QStringList commandFor(const DesktopEntry& app, const QString& filePath)
{
    const QString url = QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded);
    QStringList command;
    bool documentGiven = false;
    for (const QString& word : splitExec(app.exec)) {
        if (word == QLatin1String("%F") || word == QLatin1String("%U")) {
            command << (word == QLatin1String("%F") ? filePath : url);
            documentGiven = true;
            continue;
        }
        if (word == QLatin1String("%i")) {
            if (!app.icon.isEmpty())
                command << QStringLiteral("--icon") << app.icon;
            continue;
        }
        QString filled;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word.at(i) != QLatin1Char('%') || i + 1 == word.size()) {
                filled += word.at(i);
                continue;
            }
            switch (word.at(++i).unicode()) {
            case 'f': filled += filePath; documentGiven = true; break;
            case 'u': filled += url; documentGiven = true; break;
            case 'c': filled += app.name; break;
            case 'k': filled += app.path; break;
            case '%': filled += QLatin1Char('%'); break;
            default: break;  // the deprecated and list codes stand for nothing here
            }
        }
        if (!filled.isEmpty() || !word.contains(QLatin1Char('%')))
            command << filled;
    }
    if (!documentGiven)
        command << filePath;
    return command;
}

}  // namespace

QStringList documentHandlerCommand(const QString& filePath)
{
    const QHash<QString, DesktopEntry> apps = installedApplications();
    if (apps.isEmpty())
        return {};
    QList<IniGroups> lists;
    for (const QString& path : associationLists())
        if (QFileInfo::exists(path))
            lists << readIni(path);
    for (const QString& type : documentTypes(filePath)) {
        QSet<QString> removed;
        for (const IniGroups& list : lists)
            for (const QString& id : listValue(list.value(QStringLiteral("Removed Associations")).value(type)))
                removed.insert(id);
        // The defaults first (a default is used even where an association
        // was removed), then the associations added by hand, then the
        // applications that declare the type themselves.
        for (const IniGroups& list : lists)
            for (const QString& id : listValue(list.value(QStringLiteral("Default Applications")).value(type)))
                if (apps.contains(id))
                    return commandFor(apps.value(id), filePath);
        for (const IniGroups& list : lists)
            for (const QString& id : listValue(list.value(QStringLiteral("Added Associations")).value(type)))
                if (apps.contains(id) && !removed.contains(id))
                    return commandFor(apps.value(id), filePath);
        QStringList declaring;
        for (auto it = apps.cbegin(); it != apps.cend(); ++it)
            if (it->mimeTypes.contains(type) && !removed.contains(it.key()))
                declaring << it.key();
        if (!declaring.isEmpty()) {
            declaring.sort();  // one answer whatever the folder order on disk
            return commandFor(apps.value(declaring.first()), filePath);
        }
    }
    return {};
}

}  // namespace win
