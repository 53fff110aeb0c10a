#pragma once
// The files of the program folder that every support user of the helpdesk
// writes (the Access-kind database, its journal files, the statistics cube):
// readable and writable by the program folder's group, nothing for others.
#include <QString>

namespace ado {

// Gives the file the group of the folder it lies in, with mode 0660; 0600
// where that group cannot be given (this user is not in it). A missing file,
// a link, or a file of another user is left as it is. False when the mode
// could not be set.
bool shareWithFolderGroup(const QString& path);

}  // namespace ado
