// The add-in's registration: its classes and its mail-client add-in key.
#include "addin/Registration.h"

#include "platform/win/Registry.h"

namespace addin {

namespace {
// The two classes registered as in-process servers in the library; the first also names the
// add-in's entry among the mail client's add-ins.
const char* const kCreatableClasses[] = {"QuillonClientTools.Connect", "QuillonClientTools.cButtonHolder"};
}

// Each class is registered first and the add-in entry last, so the entry is only written once the
// class it names is registered.
void registerClientTools(const QString& libraryPath)
{
    for (const char* progId : kCreatableClasses)
        win::registerInprocServer(QString::fromLatin1(progId), libraryPath, kFactorySymbol);
    win::registerOutlookAddin({QStringLiteral("QuillonClientTools.Connect"), kAddinFriendlyName, kAddinFriendlyName, 3});
}

void unregisterClientTools()
{
    // Reverse of the registration order: the add-in entry goes first, then the classes.
    win::unregisterOutlookAddin(QStringLiteral("QuillonClientTools.Connect"));
    for (const char* progId : kCreatableClasses)
        win::unregisterInprocServer(QString::fromLatin1(progId));
}

}  // namespace addin
