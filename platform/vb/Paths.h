#pragma once
// Windows-style paths on this file system, the one place that turns them
// into paths on disk. It lives in the runtime, the lowest layer, so that
// every layer above (object creation, the mail client and its kit, the file
// system stand-ins, the system itself) reads a path the same way.
// The system builds paths with "\"; on disk every "\" is "/". Windows names
// ignore letter case and programs carry ".exe": an existing file or folder is
// found by a name in any case, and a program named "QUILLONSETTINGS.exe"
// resolves to the executable "QuillonSettings" beside it.
#include <QString>

namespace vb {

// "\" -> "/"; "file:" addresses are left alone. A path that is empty stays empty.
QString toNativePath(const QString& path);

// The existing entry the path names: the exact path when it exists, else
// each segment looked up without regard to case. Empty when nothing exists.
QString resolveExisting(const QString& path);

// Like resolveExisting, but for a program: a last segment ending in ".exe"
// (any case) also matches the file without it. Empty when not found.
QString resolveProgram(const QString& path);

// The path to create a file at: the existing entry when there is one (any
// case), else the folder part resolved and the last segment as given.
QString resolveForCreate(const QString& path);

// True when `name` is one plain segment: not empty, not "." or "..", no
// "/" or "\" and no NUL, so that folder + "/" + name stays inside folder.
bool isPlainName(const QString& name);

}  // namespace vb
