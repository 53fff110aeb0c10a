#pragma once
// Replacing a text file's whole content in one step, for a file that several
// users of one folder read and that may hold a secret (the database
// connection file with its password).
//
// The text goes into a new file beside the target, with its access rights in
// place from its first byte, is flushed to disk and then renamed over the
// target: a reader sees the old content or the new, never a part of either,
// and no copy is left behind when a step fails.
#include <QString>

namespace scripting {

// Who may read the file besides its owner, who may read and write it.
enum class FileReaders {
    Owner,               // nobody else
    OwnerAndFolderGroup  // the group of the file's folder reads; others nothing
};

// Writes text (ANSI, as CreateTextFile writes it, without a line end of its
// own) as the whole content of path ("\" or "/", an existing name found in
// any case). With OwnerAndFolderGroup the file takes the folder's group;
// when the owner may not give it that group, the file stays the owner's
// alone rather than readable by a group the folder does not name.
// Raises 76 when the folder does not exist, 70 when the target is locked or
// read-only (faults in FileSystemObject.h) or the file cannot be written or
// renamed.
void replaceTextFile(const QString& path, const QString& text, FileReaders readers);

}  // namespace scripting
