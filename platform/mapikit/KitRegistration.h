#pragma once
// The MAPI kit's ProgIDs and its per-user installation. The kit is installed
// with the add-in: its set-up gives each ProgID its class key
// "HKCU\Software\Classes\<ProgID>" (default value: the kit's name for the
// class) and its "--uninstall" takes them away again. The kit's code is part
// of the programs; they create its classes only while that registration is
// there (mapikit::registerInstalledClasses), so "kit missing" is the state
// before the set-up has run and after it was removed.
//
// Kept apart from MapiKit.h so that the set-up program needs nothing but the
// registry store.
#include <QString>
#include <array>

namespace mapikit {

inline const QString kProgIdMAPIUtils = QStringLiteral("SafeVeldmark.MAPIUtils");
inline const QString kProgIdSafeMailItem = QStringLiteral("SafeVeldmark.SafeMailItem");
inline const QString kProgIdSafePostItem = QStringLiteral("SafeVeldmark.SafePostItem");
inline const QString kProgIdSafeContactItem = QStringLiteral("SafeVeldmark.SafeContactItem");
inline const QString kProgIdAddressLists = QStringLiteral("SafeVeldmark.AddressLists");

// The five creatable classes, in that order.
std::array<QString, 5> kitProgIds();

// Writes the five class keys for the current user (twice equals once); a
// registry that cannot be written raises its error.
void registerKitForUser();
// Removes them; nothing happens for keys that are not there.
void unregisterKitForUser();
// True while the ProgID's class key is there for the current user.
bool kitRegisteredForUser(const QString& progId);

}  // namespace mapikit
