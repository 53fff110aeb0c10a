/*
 * Keeps a registry-like store of string and DWORD values in one text file shared by every process
 * of the user. Each read takes a shared flock on a sibling ".lock" file, then loads and parses the
 * whole file into a Store of keys and values. Each write takes the exclusive lock, loads the file,
 * changes the in-memory Store, serializes it and replaces the file through QSaveFile. Key paths
 * are turned into their long root spelling and compared case-folded, so "HKCU\A" and
 * "hkey_current_user\a" reach the same key. The class-registration and add-in helpers at the end
 * build fixed key paths and go only through the public Registry calls.
 */
#include "platform/win/Registry.h"

#include "platform/com/Com.h"
#include "platform/vb/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace win {

namespace {

// Process-wide overrides set by setLocation and setWriteFailure; an empty location means the
// default path is used.
struct Settings {
    QString location;
    bool failWrites = false;
};
Settings& settings()
{
    static Settings s;
    return s;
}

// ---- paths -------------------------------------------------------------------

QString canonicalRoot(const QString& root)
{
    // Each accepted short or long root spelling maps to its long name; any other first part makes
    // the whole key invalid.
    static const std::pair<const char*, const char*> roots[] = {
        {"HKCU", "HKEY_CURRENT_USER"}, {"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKCR", "HKEY_CLASSES_ROOT"},
        {"HKU", "HKEY_USERS"},         {"HKCC", "HKEY_CURRENT_CONFIG"},
    };
    for (const auto& [shortName, longName] : roots)
        if (root.compare(QLatin1String(shortName), Qt::CaseInsensitive) == 0 ||
            root.compare(QLatin1String(longName), Qt::CaseInsensitive) == 0)
            return QLatin1String(longName);
    // Empty means an unknown root, which every caller treats as an invalid path.
    return {};
}

// "HKCU\A\B" -> "HKEY_CURRENT_USER\A\B"; empty for a bad root. Repeated or
// trailing separators are dropped.
QString canonicalKey(const QString& keyPath)
{
    // Control characters, DEL and the line and paragraph separators are refused because a key path
    // is written inside a "[...]" header line, and a line break there would split that header when
    // the file is read back.
    for (QChar c : keyPath)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0x2028) || c == QChar(0x2029))
            return {};
    QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // A path made only of separators, such as "\\", leaves no parts and is invalid.
    if (parts.isEmpty())
        return {};
    const QString root = canonicalRoot(parts.first());
    if (root.isEmpty())
        return {};
    parts[0] = root;
    return parts.join(QLatin1Char('\\'));
}

struct ValuePath {
    QString key;   // canonical, empty when invalid
    QString name;  // "" = default value
};

ValuePath splitValuePath(const QString& fullValuePath)
{
    // The last backslash splits key from value name: "HKCU\A\Name" gives key "HKEY_CURRENT_USER\A"
    // and name "Name", while "HKCU\A\" gives the empty name, the default value. With no backslash
    // the key stays empty and callers treat the path as invalid. A value name therefore can never
    // hold a backslash.
    const qsizetype slash = fullValuePath.lastIndexOf(QLatin1Char('\\'));
    if (slash < 0)
        return {};
    return {canonicalKey(fullValuePath.left(slash)), fullValuePath.mid(slash + 1)};
}

// Used only for comparing; stored keys and names keep the spelling they were first written with.
QString fold(const QString& s) { return s.toCaseFolded(); }

// ---- the store's text form ------------------------------------------------------

struct Value {
    QString name;
    RegValue value;
};
struct Key {
    QString path;
    std::vector<Value> values;
    // Linear, case-insensitive search; the first match wins.
    Value* find(const QString& name)
    {
        const QString f = fold(name);
        for (Value& v : values)
            if (fold(v.name) == f)
                return &v;
        return nullptr;
    }
};
struct Store {
    std::vector<Key> keys;
    Key* find(const QString& path)
    {
        const QString f = fold(path);
        for (Key& k : keys)
            if (fold(k.path) == f)
                return &k;
        return nullptr;
    }
    // New keys are appended, so the file lists keys in creation order. The returned reference is
    // valid only until the next key is added.
    Key& obtain(const QString& path)
    {
        if (Key* k = find(path))
            return *k;
        keys.push_back(Key{path, {}});
        return keys.back();
    }
};

QString escape(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == '\\')
            out += QLatin1String("\\\\");
        else if (u == '"')
            out += QLatin1String("\\\"");
        else if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Reads an escaped text from `line` at `pos` up to the closing quote; pos
// ends after the quote.
QString unescape(const QString& line, qsizetype& pos)
{
    QString out;
    while (pos < line.size()) {
        const QChar c = line.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return out;
        }
        if (c == QLatin1Char('\\') && pos + 1 < line.size()) {
            const QChar n = line.at(pos + 1);
            if (n == QLatin1Char('u') && pos + 5 < line.size()) {
                bool ok = false;
                const int code = line.mid(pos + 2, 4).toInt(&ok, 16);
                if (ok) {
                    out += QChar(char16_t(code));
                    pos += 6;
                    continue;
                }
            }
            out += n == QLatin1Char('n') ? QChar(u'\n') : n == QLatin1Char('r') ? QChar(u'\r') : n;
            pos += 2;
            continue;
        }
        out += c;
        ++pos;
    }
    return out;
}

// Reading is lenient: any line that is not a comment, a header or a well-formed value line is
// skipped. Values under an invalid header, or before any header, are dropped because current is
// null. A repeated header merges into the same key through obtain, and a repeated value name is
// replaced by the later line.
Store parse(const QString& text)
{
    Store store;
    Key* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString path = canonicalKey(line.mid(1, line.size() - 2));
            current = path.isEmpty() ? nullptr : &store.obtain(path);
            continue;
        }
        if (!current)
            continue;
        qsizetype pos = 0;
        QString name;
        // "@=" names the default value, which keeps the empty name.
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (line.startsWith(QLatin1Char('"'))) {
            pos = 1;
            name = unescape(line, pos);
        } else {
            continue;
        }
        if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
            continue;
        ++pos;
        Value v{name, {}};
        // The DWORD is hex after the prefix, so "dword:0000000a" reads as 10. Digits that fail to
        // parse as a 32-bit hex number drop the line.
        if (line.mid(pos).startsWith(QLatin1String("dword:"))) {
            bool ok = false;
            v.value.type = RegType::DWord;
            v.value.number = line.mid(pos + 6).toUInt(&ok, 16);
            if (!ok)
                continue;
        } else if (pos < line.size() && line.at(pos) == QLatin1Char('"')) {
            ++pos;
            v.value.text = unescape(line, pos);
        } else {
            continue;
        }
        if (Value* existing = current->find(name))
            *existing = v;
        else
            current->values.push_back(v);
    }
    return store;
}

// Keys with no values are left out, so removing a key's last value drops its header on that write;
// subKeys skips such keys for the same reason. A DWORD is written as eight zero-padded hex digits,
// so 3 becomes "dword:00000003", and the empty name is written as "@", which parse reads back as
// the default value.
QByteArray serialize(const Store& store)
{
    QString out = QStringLiteral("; Per-user registry of the Quillon programs. One value per line.\n");
    for (const Key& k : store.keys) {
        if (k.values.empty())
            continue;
        out += QStringLiteral("\n[") + k.path + QStringLiteral("]\n");
        for (const Value& v : k.values) {
            out += v.name.isEmpty() ? QStringLiteral("@") : QLatin1Char('"') + escape(v.name) + QLatin1Char('"');
            out += QLatin1Char('=');
            if (v.value.type == RegType::DWord)
                out += QStringLiteral("dword:%1").arg(v.value.number, 8, 16, QLatin1Char('0'));
            else
                out += QLatin1Char('"') + escape(v.value.text) + QLatin1Char('"');
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

// ---- file access under a lock -------------------------------------------------------

class FileLock {
public:
    // The lock is taken on a separate "<store>.lock" file because QSaveFile replaces the store by
    // renaming a new file over it, and a lock on the old file would not cover the new one. The
    // parent folder is created so that the first open succeeds. flock is retried when a signal
    // interrupts it, and the lock is released when the descriptor closes in the destructor.
    FileLock(const QString& storePath, bool exclusive)
    {
        const QString lockPath = storePath + QStringLiteral(".lock");
        QDir().mkpath(QFileInfo(storePath).absolutePath());
        m_fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A missing or unreadable file gives an empty Store, so the first write starts from nothing.
Store load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parse(QString::fromUtf8(f.readAll()));
}

[[noreturn]] void denied(const QString& what)
{
    vb::raiseError(regerr::AccessDenied, QStringLiteral("Unable to save \"%1\" in the registry.").arg(what));
}

// Runs `change` on the store under the exclusive lock and writes it back.
template <class F>
auto modify(const QString& what, F change)
{
    if (settings().failWrites)
        denied(what);
    const QString path = Registry::location();
    FileLock lock(path, true);
    if (!lock.ok())
        denied(what);
    Store store = load(path);
    auto result = change(store);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        denied(what);
    out.write(serialize(store));
    // This check runs before commit because the file always exists afterwards. Only a newly
    // created store is set to owner read and write.
    const bool created = !QFile::exists(path);
    if (!out.commit())
        denied(what);
    if (created)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return result;
}

// Readers share the lock with one another but wait while a writer holds it exclusively.
Store snapshot()
{
    const QString path = Registry::location();
    FileLock lock(path, false);
    return load(path);
}

[[noreturn]] void badRoot(const QString& fullValuePath)
{
    vb::raiseError(regerr::NotFound, QStringLiteral("Invalid root in registry key \"%1\".").arg(fullValuePath));
}

// An invalid path raises NotFound before any lock is taken. The lambda returns a dummy 0 because
// modify needs a result.
void write(const QString& fullValuePath, const RegValue& value)
{
    const ValuePath vp = splitValuePath(fullValuePath);
    if (vp.key.isEmpty())
        badRoot(fullValuePath);
    modify(fullValuePath, [&](Store& store) {
        Key& key = store.obtain(vp.key);
        if (Value* v = key.find(vp.name))
            v->value = value;
        else
            key.values.push_back(Value{vp.name, value});
        return 0;
    });
}

}  // namespace

// Every call reparses the whole file with no cache, so it sees each write committed earlier by any
// process.
std::optional<RegValue> Registry::read(const QString& fullValuePath)
{
    const ValuePath vp = splitValuePath(fullValuePath);
    if (vp.key.isEmpty())
        return std::nullopt;
    Store store = snapshot();
    Key* key = store.find(vp.key);
    if (!key)
        return std::nullopt;
    const Value* v = key->find(vp.name);
    if (!v)
        return std::nullopt;
    return v->value;
}

std::optional<QString> Registry::readString(const QString& fullValuePath)
{
    const auto v = read(fullValuePath);
    if (!v)
        return std::nullopt;
    // A DWORD 10 reads as "10".
    return v->type == RegType::DWord ? QString::number(v->number) : v->text;
}

void Registry::writeString(const QString& fullValuePath, const QString& value)
{
    RegValue v;
    v.text = value;
    write(fullValuePath, v);
}

void Registry::writeDword(const QString& fullValuePath, uint32_t value)
{
    RegValue v;
    v.type = RegType::DWord;
    v.number = value;
    write(fullValuePath, v);
}

// An invalid path returns false without touching the file. A valid path always rewrites the file,
// even when nothing matched.
bool Registry::remove(const QString& fullValuePath)
{
    const ValuePath vp = splitValuePath(fullValuePath);
    if (vp.key.isEmpty())
        return false;
    return modify(fullValuePath, [&](Store& store) {
        Key* key = store.find(vp.key);
        if (!key)
            return false;
        const QString f = fold(vp.name);
        for (auto it = key->values.begin(); it != key->values.end(); ++it) {
            if (fold(it->name) == f) {
                key->values.erase(it);
                return true;
            }
        }
        return false;
    });
}

// Names come in stored order and spelling; the default value appears as an empty name.
QStringList Registry::valueNames(const QString& keyPath)
{
    const QString key = canonicalKey(keyPath);
    QStringList names;
    if (key.isEmpty())
        return names;
    Store store = snapshot();
    if (Key* k = store.find(key))
        for (const Value& v : k->values)
            names << v.name;
    return names;
}

// For "HKCU\Software" the prefix is "hkey_current_user\software\" case-folded; a stored key
// "HKEY_CURRENT_USER\Software\A\B" then yields child "A". Children that differ only in case
// collapse to the first spelling found. A child is listed when any deeper key under it still holds
// values.
QStringList Registry::subKeys(const QString& keyPath)
{
    const QString key = canonicalKey(keyPath);
    QStringList names;
    if (key.isEmpty())
        return names;
    const QString prefix = fold(key) + QLatin1Char('\\');
    QSet<QString> seen;
    Store store = snapshot();
    for (const Key& k : store.keys) {
        if (k.values.empty() || !fold(k.path).startsWith(prefix))
            continue;
        const QString child = k.path.mid(prefix.size()).section(QLatin1Char('\\'), 0, 0);
        if (!seen.contains(fold(child))) {
            seen.insert(fold(child));
            names << child;
        }
    }
    return names;
}

// Checked on every call, in this order: setLocation, the QUILLON_REGISTRY variable, then the
// generic config folder.
QString Registry::location()
{
    if (!settings().location.isEmpty())
        return settings().location;
    if (const QByteArray env = qgetenv("QUILLON_REGISTRY"); !env.isEmpty())
        return QFile::decodeName(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quillon/registry.ini");
}

void Registry::setLocation(const QString& filePath) { settings().location = filePath; }
void Registry::setWriteFailure(bool fail) { settings().failWrites = fail; }

// ---- class registrations ----------------------------------------------------------------

namespace {
// Both prefixes end in a backslash, so a ProgID is appended directly as the next key level.
const QString kClasses = QStringLiteral("HKCU\\Software\\Classes\\");
const QString kAddins = QStringLiteral("HKCU\\Software\\Microsoft\\Office\\Outlook\\Addins\\");

// A blank ProgID, or one holding a backslash that would add key levels, is refused; callers then
// use the trimmed form.
bool validProgId(const QString& progId)
{
    return !progId.trimmed().isEmpty() && !progId.contains(QLatin1Char('\\'));
}

class RegistryClassRegistrations : public com::ClassRegistrations {
public:
    // The key ends in "\", so reading it gives the default value (the library) and key+"Factory"
    // gives the symbol. Both must exist and be non-empty.
    std::optional<com::ServerRegistration> find(const QString& progId) const override
    {
        if (!validProgId(progId))
            return std::nullopt;
        const QString key = kClasses + progId.trimmed() + QStringLiteral("\\InprocServer32\\");
        const auto library = Registry::readString(key);
        const auto symbol = Registry::readString(key + QStringLiteral("Factory"));
        if (!library || library->isEmpty() || !symbol || symbol->isEmpty())
            return std::nullopt;
        return com::ServerRegistration{*library, *symbol};
    }
};
}  // namespace

// Each value is written under its own lock cycle, so a reader can see the library without the
// symbol in between.
void registerInprocServer(const QString& progId, const QString& libraryPath, const QString& factorySymbol)
{
    if (!validProgId(progId))
        vb::raiseError(vb::err::InvalidCall, QStringLiteral("Invalid ProgID \"%1\".").arg(progId));
    const QString key = kClasses + progId.trimmed() + QStringLiteral("\\InprocServer32\\");
    Registry::writeString(key, libraryPath);
    Registry::writeString(key + QStringLiteral("Factory"), factorySymbol);
}

// An invalid ProgID is silently ignored. Once both values are gone the key has none left and
// disappears from the file.
void unregisterInprocServer(const QString& progId)
{
    if (!validProgId(progId))
        return;
    const QString key = kClasses + progId.trimmed() + QStringLiteral("\\InprocServer32\\");
    Registry::remove(key);
    Registry::remove(key + QStringLiteral("Factory"));
}

// Each lookup through the installed object reads the store again.
void installClassRegistrations() { com::setClassRegistrations(std::make_shared<RegistryClassRegistrations>()); }

void registerOutlookAddin(const AddinRegistration& addin)
{
    if (!validProgId(addin.progId))
        vb::raiseError(vb::err::InvalidCall, QStringLiteral("Invalid ProgID \"%1\".").arg(addin.progId));
    const QString key = kAddins + addin.progId.trimmed() + QLatin1Char('\\');
    Registry::writeString(key + QStringLiteral("FriendlyName"), addin.friendlyName);
    Registry::writeString(key + QStringLiteral("Description"), addin.description);
    Registry::writeDword(key + QStringLiteral("LoadBehavior"), addin.loadBehavior);
}

// Missing values are skipped, since remove just returns false for them.
void unregisterOutlookAddin(const QString& progId)
{
    if (!validProgId(progId))
        return;
    const QString key = kAddins + progId.trimmed() + QLatin1Char('\\');
    for (const char* name : {"FriendlyName", "Description", "LoadBehavior"})
        Registry::remove(key + QLatin1String(name));
}

// Missing strings become empty. LoadBehavior is accepted as a DWORD or as decimal text, and a
// missing or non-numeric value gives 0, not the struct's default of 3.
std::vector<AddinRegistration> outlookAddins()
{
    std::vector<AddinRegistration> out;
    for (const QString& progId : Registry::subKeys(kAddins)) {
        const QString key = kAddins + progId + QLatin1Char('\\');
        AddinRegistration a;
        a.progId = progId;
        a.friendlyName = Registry::readString(key + QStringLiteral("FriendlyName")).value_or(QString());
        a.description = Registry::readString(key + QStringLiteral("Description")).value_or(QString());
        const auto behaviour = Registry::read(key + QStringLiteral("LoadBehavior"));
        a.loadBehavior = !behaviour ? 0
                         : behaviour->type == RegType::DWord ? behaviour->number
                                                              : behaviour->text.trimmed().toUInt();
        out.push_back(a);
    }
    return out;
}

}  // namespace win
