// PENDING: stands in for the lists library until it lands; each member says
// that it is not built yet.
#include "process/ListsInterface.h"

#include "platform/vb/Error.h"

#include <QString>

namespace lists {

namespace {
[[noreturn]] void notBuilt(const char* routine)
{
    vb::raiseError(vb::err::NoSuchMember, QString::fromLatin1(routine) + QStringLiteral(" is not built yet"));
}
}  // namespace

void subGetTicketsFromXMLDocs(bool) { notBuilt("subGetTicketsFromXMLDocs"); }
bool fncImportRunning() { return false; }
bool fncFixCube() { notBuilt("fncFixCube"); }
ui::Form& frmSearchClosed() { notBuilt("frmSearchClosed"); }

}  // namespace lists
