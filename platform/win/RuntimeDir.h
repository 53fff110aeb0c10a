#pragma once
// Internal: the user's private runtime folder ($XDG_RUNTIME_DIR, else a 0700
// folder of our own under the temporary folder) with a subfolder made on demand.
#include <QString>

namespace win::detail {
// "<runtime>/<sub>", created with mode 0700; empty when it cannot be made
// private to this user.
QString runtimeFolder(const QString& sub);
}  // namespace win::detail
