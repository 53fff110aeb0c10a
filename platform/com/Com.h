#pragma once
// Object creation by ProgID. Built-in stand-ins register a factory here; an
// in-process server is a shared library whose factory symbol the class
// registrations (kept in the registry store) name. An unregistered ProgID
// raises 429, exactly as a component that is not installed.
#include "platform/vb/Variant.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace com {

using Factory = std::function<vb::ObjectPtr()>;

// Where an in-process server lives: a shared library and the name of its
// exported factory, `extern "C" vb::Object* <symbol>(const char16_t* progId)`
// returning a new object the caller owns (nullptr for a class it does not
// make). The path may use "\" or "/"; a relative path lies in the program
// folder. The library stays loaded for the life of the process. It takes the
// runtime (vb::Object, vb::Variant ...) from the program that loads it, so a
// program that loads servers links with exported symbols (CMake
// ENABLE_EXPORTS) and the server does not link the runtime libraries itself.
struct ServerRegistration {
    QString libraryPath;
    QString factorySymbol;
};

// Looks up the class registration of a ProgID (the registry store provides
// it; tests may install their own).
class ClassRegistrations {
public:
    virtual ~ClassRegistrations() = default;
    virtual std::optional<ServerRegistration> find(const QString& progId) const = 0;
};
void setClassRegistrations(std::shared_ptr<ClassRegistrations> source);

// Built-in factories. Names compare without case.
void registerFactory(const QString& progId, Factory factory);
void unregisterFactory(const QString& progId);
bool isRegistered(const QString& progId);

// Tests: make a ProgID uncreatable ("component missing") until restored,
// whatever provides it.
void blockProgId(const QString& progId);
void unblockProgId(const QString& progId);
void unblockAll();

// CreateObject(progId): a built-in factory first, then an in-process server;
// none raises 429 "ActiveX component can't create object".
vb::ObjectPtr CreateObject(const QString& progId);

template <class T>
std::shared_ptr<T> CreateObjectAs(const QString& progId)
{
    return vb::objectAs<T>(CreateObject(progId));
}

// GetObject(, progId): the running object of that class. Providers register
// a lookup per ProgID (the mail client's session); none running raises 429.
using RunningObjectLookup = std::function<vb::ObjectPtr()>;
void registerRunningObject(const QString& progId, RunningObjectLookup lookup);
void unregisterRunningObject(const QString& progId);
vb::ObjectPtr GetObject(const QString& progId);

// Late binding: CallByName(object, member, type, args). Nothing raises 91,
// an object without the member raises 438.
vb::Variant CallByName(const vb::ObjectPtr& object, const QString& member, vb::CallType type,
                       const std::vector<vb::Variant>& args = {});

}  // namespace com
