// cRootExplorer: the set-up of the sent-items watch folder.
#include "process/RootExplorer.h"

#include "foundation/OutlookCode.h"
#include "platform/vb/Error.h"

namespace process {

std::shared_ptr<cRootExplorer> objRootExplorer;

void cRootExplorer::subSetupSentQln()
{
    vb::ignoreErrors([&] {
        const outlook::FolderPtr ouiSentItems =
            vb::deref(foundation::objNameSpace).GetDefaultFolder(outlook::olFolderSentMail);
        outlook::FolderPtr ouiFolder;
        vb::ignoreErrors([&] { ouiFolder = ouiSentItems->Folders()->Item(kSentWatchFolderName); });
        if (!ouiFolder)
            ouiFolder = ouiSentItems->Folders()->Add(kSentWatchFolderName, vb::Variant(int32_t(6)));
        oufQlnSentItems = ouiFolder;
        if (oufQlnSentItems)
            m_oisQlnSentItems = oufQlnSentItems->Items();
    });
    vb::clearLastIgnoredError();
}

}  // namespace process
