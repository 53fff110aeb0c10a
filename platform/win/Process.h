#pragma once
// Process-level facts and start-up: the previous-instance registry, the user
// name, the private temporary folder and the operating-system version.
#include <QString>
#include <cstdint>
#include <optional>

namespace win {

// Start-up every program runs first: class registrations for platform/com and
// the previous-instance registration of `program` ("Quillon",
// "QuillonSettings", "QuillonExampleData"). Sets vb::App().prevInstance.
void initProcess(const QString& program);

// ---- Previous instance ------------------------------------------------------
// Each process holds a lock on a file of its own for its whole life (the
// lock goes with the process, so a crashed process leaves nothing live).
// Registers this process as a running instance of `program` (once per
// program; repeated calls change nothing) and returns whether another live
// process of the same program and user was running at that moment.
bool registerInstance(const QString& program);
// Asks again now: another live process of `program` than this one.
bool otherInstanceRunning(const QString& program);
// Tests: drops this process's registration of `program`.
void unregisterInstance(const QString& program);

// ---- User name --------------------------------------------------------------
// The Windows-style user name: USERNAME when set, else the login name.
QString userName();

// ---- Temporary folder -------------------------------------------------------
// One private folder (mode 0700) per process under the system temporary
// folder (TMPDIR), made on first use; folders left by dead processes are
// removed then. No trailing separator.
QString tempFolder();

// ---- Operating-system version ------------------------------------------------
// The GetVersionEx record. This platform reports platform id 0 (no Windows
// family) with the kernel's major and minor numbers.
struct OsVersionInfo {
    uint32_t osVersionInfoSize = 148;
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    uint32_t platformId = 0;  // 1 Windows 9x, 2 Windows NT, 0 other
    QString csdVersion;
};
OsVersionInfo GetVersionEx();
// Tests: report this record instead (nothing = the real one).
void setVersionInfo(std::optional<OsVersionInfo> info);

}  // namespace win
