#pragma once
// Registers the script runtime's ProgIDs with platform/com:
// "Scripting.FileSystemObject", "Scripting.Dictionary", "Wscript.Shell",
// "Shell.Application". Every program calls this at start-up; calling it
// again changes nothing. Tests make a component "missing" with
// com::blockProgId.
namespace scripting {
void registerComponents();
}
