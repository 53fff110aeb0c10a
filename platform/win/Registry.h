#pragma once
// The per-user registry: values addressed by their full path
// ("HKCU\Software\Veldmark\Quillon\Folder EntryID"), key and value names
// compared without regard to case, a missing value told apart from an empty
// one. One store is shared by every process of the user: each read goes to
// the file, so it sees every write made before it by any process; the last
// write wins value by value.
//
// The store is one text file (a .reg-like INI layout) under the user's XDG
// config folder, "quillon/registry.ini"; the environment variable
// QUILLON_REGISTRY or setLocation() points it elsewhere.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace win {

enum class RegType { Sz, DWord };

struct RegValue {
    RegType type = RegType::Sz;
    QString text;         // REG_SZ content
    uint32_t number = 0;  // REG_DWORD content
};

// Error numbers the registry raises (vb::Error).
namespace regerr {
constexpr int32_t NotFound = static_cast<int32_t>(0x80070002);      // value or key missing, bad root
constexpr int32_t AccessDenied = static_cast<int32_t>(0x80070005);  // the store refused a write
}  // namespace regerr

class Registry {
public:
    // Full value path: root ("HKCU" or "HKEY_CURRENT_USER", also HKLM, HKCR,
    // HKU, HKCC), key path, "\", value name. A path ending in "\" names the
    // key's default value. Returns nothing when the value (or its key) does
    // not exist; an unknown root also reads as missing.
    static std::optional<RegValue> read(const QString& fullValuePath);
    // The value as text (a DWORD as its decimal digits); nothing when missing.
    static std::optional<QString> readString(const QString& fullValuePath);

    // Writes create the key path as needed. An unknown root, or a store that
    // cannot be written, raises vb::Error(regerr::...).
    static void writeString(const QString& fullValuePath, const QString& value);
    static void writeDword(const QString& fullValuePath, uint32_t value);
    // Removes a value; false when it did not exist.
    static bool remove(const QString& fullValuePath);

    // Names of a key's values and direct subkeys, as first written.
    static QStringList valueNames(const QString& keyPath);
    static QStringList subKeys(const QString& keyPath);

    // Where the store lives; setLocation("") returns to the default.
    static QString location();
    static void setLocation(const QString& filePath);

    // Tests: every write raises AccessDenied while set ("registry refused").
    static void setWriteFailure(bool fail);
};

// ---- Class registrations (ProgID -> in-process server) ---------------------
// Kept under "HKCU\Software\Classes\<ProgID>\InprocServer32": the default
// value is the shared library, the value "Factory" the exported symbol.
void registerInprocServer(const QString& progId, const QString& libraryPath, const QString& factorySymbol);
void unregisterInprocServer(const QString& progId);
// Makes platform/com find in-process servers through the registry store.
// Every program calls this at start-up (initProcess does).
void installClassRegistrations();

// ---- Mail-client add-in registrations ---------------------------------------
// "HKCU\Software\Microsoft\Office\Outlook\Addins\<ProgID>" with the string
// values FriendlyName and Description and the DWORD LoadBehavior.
struct AddinRegistration {
    QString progId;
    QString friendlyName;
    QString description;
    uint32_t loadBehavior = 3;
};
void registerOutlookAddin(const AddinRegistration& addin);
void unregisterOutlookAddin(const QString& progId);
std::vector<AddinRegistration> outlookAddins();

}  // namespace win
