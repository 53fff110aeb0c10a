#pragma once
// The path helpers under the names the Windows layer has offered them by.
// They live in the runtime (platform/vb/Paths.h), the lowest layer, so that
// the layers below this one convert paths the same way; new code calls them
// there.
#include "platform/vb/Paths.h"

namespace win {

using vb::isPlainName;
using vb::resolveExisting;
using vb::resolveForCreate;
using vb::resolveProgram;
using vb::toNativePath;

}  // namespace win
