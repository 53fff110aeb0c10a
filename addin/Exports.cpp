// The library's exports, in place of a COM server's standard four: the
// object factory the class registry names, and the library's own
// registration and its removal.
#include "addin/Addin.h"
#include "addin/Classes.h"
#include "addin/Registration.h"

#define QUILLON_ADDIN_EXPORT extern "C" __attribute__((visibility("default")))

// A new object of one of the creatable classes (the caller owns it);
// nullptr for any other ProgID.
QUILLON_ADDIN_EXPORT vb::Object* QuillonClientToolsCreate(const char16_t* progId)
{
    const QString name = QString::fromUtf16(progId);
    addin::subConfigureAddin();
    if (name.compare(addin::kConnectProgId, Qt::CaseInsensitive) == 0)
        return new addin::Connect;
    if (name.compare(addin::kButtonHolderProgId, Qt::CaseInsensitive) == 0)
        return new addin::cButtonHolder;
    return nullptr;
}

// Registers the library at libraryPath for the current user; 0 when done.
QUILLON_ADDIN_EXPORT int32_t QuillonClientToolsRegisterServer(const char16_t* libraryPath)
{
    try {
        addin::registerClientTools(QString::fromUtf16(libraryPath));
        return 0;
    } catch (const vb::Error& e) {
        return e.number();
    }
}

QUILLON_ADDIN_EXPORT int32_t QuillonClientToolsUnregisterServer()
{
    try {
        addin::unregisterClientTools();
        return 0;
    } catch (const vb::Error& e) {
        return e.number();
    }
}
