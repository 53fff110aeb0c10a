// Object creation by ProgID: built-in factories, in-process servers loaded
// from shared libraries, running objects, and the late-bound call.
#include "platform/com/Com.h"

#include "platform/vb/Paths.h"
#include "platform/vb/Runtime.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <dlfcn.h>

namespace com {

namespace {
// Process-wide registry that every function below shares. factories, running and blocked are keyed
// by key(), while the class registrations are queried with the ProgID as given.
struct State {
    QHash<QString, Factory> factories;
    QHash<QString, RunningObjectLookup> running;
    QSet<QString> blocked;
    std::shared_ptr<ClassRegistrations> registrations;
    QHash<QString, void*> libraries;  // loaded servers stay loaded for the process
};
State& state()
{
    // A function-local static, created on first use.
    static State s;
    return s;
}
// Trimming and case folding make " Excel.Application" and "excel.application" name the same entry.
QString key(const QString& progId) { return progId.trimmed().toCaseFolded(); }

[[noreturn]] void cannotCreate(const QString& progId)
{
    vb::raiseError(vb::err::CannotCreateObject, {}, progId);
}

// A registered library path: "\" and "/" alike; a relative one lies in the
// program folder.
QString libraryFile(const QString& path)
{
    QString file = vb::toNativePath(path.trimmed());
    // When the program folder is unknown, absoluteFilePath resolves a relative path against the
    // current directory instead.
    if (QDir::isRelativePath(file) && !vb::App().path.isEmpty())
        file = vb::App().path + QLatin1Char('/') + file;
    // Always a path, so the loader never searches its library folders.
    return QFileInfo(QDir::cleanPath(file)).absoluteFilePath();
}

vb::ObjectPtr createFromServer(const QString& progId, const ServerRegistration& reg)
{
    State& s = state();
    const QString file = libraryFile(reg.libraryPath);
    // Handles are cached by absolute path, so each library is opened once and never closed.
    void* handle = s.libraries.value(file);
    if (!handle) {
        // RTLD_NOW resolves every symbol at load time, so a library missing a runtime symbol fails
        // here rather than on its first call. RTLD_LOCAL keeps its symbols out of later lookups.
        handle = dlopen(file.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            cannotCreate(progId);
        s.libraries.insert(file, handle);
    }
    using FactoryFn = vb::Object* (*)(const char16_t*);
    auto fn = reinterpret_cast<FactoryFn>(dlsym(handle, reg.factorySymbol.toLatin1().constData()));
    if (!fn)
        cannotCreate(progId);
    // The factory receives the ProgID as the caller wrote it, not its folded key.
    vb::Object* raw = fn(reinterpret_cast<const char16_t*>(progId.utf16()));
    if (!raw)
        cannotCreate(progId);
    return vb::ObjectPtr(raw);
}
}  // namespace

void setClassRegistrations(std::shared_ptr<ClassRegistrations> source) { state().registrations = std::move(source); }

void registerFactory(const QString& progId, Factory factory) { state().factories.insert(key(progId), std::move(factory)); }
void unregisterFactory(const QString& progId) { state().factories.remove(key(progId)); }
bool isRegistered(const QString& progId)
{
    const State& s = state();
    if (s.blocked.contains(key(progId)))
        return false;
    // A blocked ProgID counts as unregistered whatever source provides it.
    return s.factories.contains(key(progId)) || (s.registrations && s.registrations->find(progId));
}

void blockProgId(const QString& progId) { state().blocked.insert(key(progId)); }
void unblockProgId(const QString& progId) { state().blocked.remove(key(progId)); }
void unblockAll() { state().blocked.clear(); }

vb::ObjectPtr CreateObject(const QString& progId)
{
    State& s = state();
    const QString k = key(progId);
    // An empty or blank ProgID raises the same error as a missing component.
    if (k.isEmpty() || s.blocked.contains(k))
        cannotCreate(progId);
    // A built-in factory wins over a server registration. If the factory returns null, 429 is
    // raised with no fallback to the server.
    if (auto it = s.factories.constFind(k); it != s.factories.constEnd()) {
        vb::ObjectPtr obj = it.value()();
        if (!obj)
            cannotCreate(progId);
        return obj;
    }
    if (s.registrations) {
        if (auto reg = s.registrations->find(progId))
            return createFromServer(progId, *reg);
    }
    cannotCreate(progId);
}

void registerRunningObject(const QString& progId, RunningObjectLookup lookup)
{
    state().running.insert(key(progId), std::move(lookup));
}

void unregisterRunningObject(const QString& progId) { state().running.remove(key(progId)); }

vb::ObjectPtr GetObject(const QString& progId)
{
    State& s = state();
    const QString k = key(progId);
    if (s.blocked.contains(k))
        cannotCreate(progId);
    // A lookup that returns null means nothing is running, which also raises 429.
    if (auto it = s.running.constFind(k); it != s.running.constEnd()) {
        if (vb::ObjectPtr obj = it.value()())
            return obj;
    }
    cannotCreate(progId);
}

vb::Variant CallByName(const vb::ObjectPtr& object, const QString& member, vb::CallType type,
                       const std::vector<vb::Variant>& args)
{
    // A null object raises before any member lookup.
    if (!object)
        vb::raiseError(vb::err::ObjectNotSet);
    return object->invoke(member, type, args);
}

}  // namespace com
