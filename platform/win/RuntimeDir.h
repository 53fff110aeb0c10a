#pragma once
// Internal: the user's private runtime folder ($XDG_RUNTIME_DIR when it is a
// 0700 folder of this user, else "~/.cache/quillon-runtime-<host>", 0700)
// with a subfolder made on demand. A folder on the way that is a link or
// belongs to another user is refused with a warning (qWarning), never used.
#include <QString>

namespace win::detail {
// "<runtime>/<sub>", created with mode 0700; empty when it cannot be made
// private to this user.
QString runtimeFolder(const QString& sub);
}  // namespace win::detail
