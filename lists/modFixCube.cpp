// The statistics cube. PENDING: the cube's builder is not here yet; until it
// is, the statistics button reports that the cube cannot be built.
#include "lists/modFixCube.h"

#include "platform/vb/Error.h"

namespace lists {

bool fncFixCube()
{
    vb::raiseError(vb::err::NoSuchMember, QStringLiteral("fncFixCube is not built yet"));
}

}  // namespace lists
