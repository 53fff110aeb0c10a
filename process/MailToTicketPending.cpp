// PENDING: stands in for modCreateTicket and modOutput until they land in
// this folder; their own files replace this one (and its line in
// CMakeLists.txt). The conversion says that it is not built yet; the scan
// finds nothing to do; the look-ups are the plain ones the start-up needs.
#include "process/CreateTicket.h"
#include "process/Output.h"

#include "foundation/OutlookCode.h"
#include "platform/vb/Error.h"
#include "process/Nothing.h"

namespace process {

namespace {
[[noreturn]] void notBuilt(const char* routine)
{
    vb::raiseError(vb::err::NoSuchMember, QString::fromLatin1(routine) + QStringLiteral(" is not built yet"));
}
}  // namespace

QString fncCreateSingleTicket(const outlook::ItemPtr&) { notBuilt("fncCreateSingleTicket"); }

void subMonitorMailFolders() {}

bool fncFolderShownInExplorer()
{
    for (const auto& explorer : must(foundation::objOutlook)->Explorers()->all()) {
        bool shown = false;
        vb::ignoreErrors([&] {
            shown = must(explorer->CurrentFolder())->EntryID() == must(foundation::objHelpDeskFolder)->EntryID();
        });
        if (shown)
            return true;
    }
    return false;
}

QString fncGetTicketIDFromSubject(const QString& strSubject)
{
    const qsizetype open = strSubject.indexOf(QLatin1Char('{'));
    if (open < 0)
        return {};
    const qsizetype close = strSubject.indexOf(QLatin1Char('}'), open + 1);
    if (close < 0)
        return {};
    return strSubject.mid(open + 1, close - open - 1);
}

outlook::FolderPtr fncGetTicketSubFolder(const QString& strTicketID, const QString& strSubFolder)
{
    auto child = [](const outlook::FolderPtr& parent, const QString& name) {
        outlook::FolderPtr folder;
        if (!vb::ignoreErrors([&] { folder = parent->Folders()->Item(name); }))
            folder = parent->Folders()->Add(name);
        return folder;
    };
    return child(child(must(foundation::objHelpDeskFolder), strTicketID), strSubFolder);
}

}  // namespace process
