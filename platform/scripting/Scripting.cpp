/*
 * Registers one factory with platform/com for each of four ProgIDs; each factory is a lambda that
 * builds a new, default-constructed scripting object.
 */
#include "platform/scripting/Scripting.h"

#include "platform/com/Com.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/scripting/Shell.h"

namespace scripting {

void registerComponents()
{
    // Each call of this factory returns a new object, so two creations of the name never share
    // state.
    com::registerFactory(QStringLiteral("Scripting.FileSystemObject"), [] { return std::make_shared<FileSystemObject>(); });
    com::registerFactory(QStringLiteral("Scripting.Dictionary"), [] { return std::make_shared<Dictionary>(); });
    com::registerFactory(QStringLiteral("Wscript.Shell"), [] { return std::make_shared<WshShell>(); });
    com::registerFactory(QStringLiteral("Shell.Application"), [] { return std::make_shared<ShellApplication>(); });
}

}  // namespace scripting
