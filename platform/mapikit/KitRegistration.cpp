// The MAPI kit's per-user class keys in the registry store.
#include "platform/mapikit/KitRegistration.h"

#include "platform/win/Registry.h"

namespace mapikit {

namespace {
// The class key's default value ("HKCU\Software\Classes\<ProgID>\").
QString classKey(const QString& progId)
{
    // The trailing backslash makes the registry store address the key's default value; ProgID
    // "A.B" gives "HKCU\Software\Classes\A.B\".
    return QStringLiteral("HKCU\\Software\\Classes\\") + progId + QLatin1Char('\\');
}
}  // namespace

std::array<QString, 5> kitProgIds()
{
    return {kProgIdMAPIUtils, kProgIdSafeMailItem, kProgIdSafePostItem, kProgIdSafeContactItem, kProgIdAddressLists};
}

void registerKitForUser()
{
    // The value is the ProgID with its first dot turned into a space: section 1 with no end keeps
    // everything after that dot, so "A.B.C" is written as "A B.C".
    for (const QString& progId : kitProgIds())
        win::Registry::writeString(classKey(progId), progId.section(QLatin1Char('.'), 0, 0) + QLatin1Char(' ') +
                                                         progId.section(QLatin1Char('.'), 1));
}

void unregisterKitForUser()
{
    for (const QString& progId : kitProgIds())
        win::Registry::remove(classKey(progId));
}

bool kitRegisteredForUser(const QString& progId)
{
    // An absent key and an empty default value both count as not registered.
    const auto name = win::Registry::readString(classKey(progId));
    return name && !name->isEmpty();
}

}  // namespace mapikit
