// cQlnRootFolder, the explorer tracking: follows the client's explorer and
// keeps blnIsHelpdeskFolder, which says whether the folder last shown there
// is a helpdesk folder (its home page is "Quillon.htm").
#include "addin/Addin.h"
#include "addin/Classes.h"

#include "foundation/OutlookCode.h"
#include "platform/vb/LateBinding.h"

namespace addin {

// All four event connections are dropped before the explorer and explorers are released, because
// each handler captures this and would otherwise call into a destroyed object.
cQlnRootFolder::~cQlnRootFolder()
{
    m_close.disconnect();
    m_folderSwitch.disconnect();
    m_selectionChange.disconnect();
    m_newExplorer.disconnect();
    m_oueCurrExplorer.reset();
    m_oExplorers.reset();
}

// The three old connections are dropped first so the previous window's events stop reaching this
// object; a null explorer leaves none followed, and blnIsHelpdeskFolder keeps its value.
void cQlnRootFolder::setCurrExplorer(const outlook::ExplorerPtr& explorer)
{
    m_close.disconnect();
    m_folderSwitch.disconnect();
    m_selectionChange.disconnect();
    m_oueCurrExplorer = explorer;
    if (!explorer)
        return;
    // Each lambda captures this, which is why both this setter and the destructor disconnect
    // before anything else.
    m_close = explorer->CloseEvent().connect([this] { oueCurrExplorer_Close(); });
    m_folderSwitch = explorer->FolderSwitch().connect([this] { oueCurrExplorer_FolderSwitch(); });
    m_selectionChange = explorer->SelectionChange().connect([this] { oueCurrExplorer_SelectionChange(); });
}

// Same pattern for the explorers collection: the old NewExplorer connection goes first, and each
// new window is then handed to setCurrExplorer.
void cQlnRootFolder::setExplorers(const outlook::ExplorersPtr& explorers)
{
    m_newExplorer.disconnect();
    m_oExplorers = explorers;
    if (explorers)
        m_newExplorer = explorers->NewExplorer().connect(
            [this](const outlook::ExplorerPtr& explorer) { oExplorers_NewExplorer(explorer); });
}

// Only the flag is cleared; the followed explorer and the stored folder stay as they are.
void cQlnRootFolder::subKill() { blnIsHelpdeskFolder = false; }

// The new window is followed; the flag keeps its value until it switches
// folder or closes.
void cQlnRootFolder::oExplorers_NewExplorer(const outlook::ExplorerPtr& Explorer) { setCurrExplorer(Explorer); }

void cQlnRootFolder::oueCurrExplorer_FolderSwitch() { subCheckFolder(); }

void cQlnRootFolder::oueCurrExplorer_Close() { subKill(); }

void cQlnRootFolder::subCheckFolder()
{
    // 1. The active explorer's folder, whichever explorer raised the event.
    outlook::FolderPtr folder;
    // A missing client or active explorer is swallowed here and leaves folder null.
    vb::ignoreErrors([&] { folder = vb::deref(vb::deref(foundation::objOutlook).ActiveExplorer()).CurrentFolder(); });
    vb::clearLastIgnoredError();
    // Stored even when null, replacing the previous folder.
    m_oufCurrFolder = folder;
    // 2.
    if (!folder)
        return;
    // 3.
    QString address;
    // A folder whose address cannot be read leaves blnIsHelpdeskFolder unchanged.
    if (!vb::ignoreErrors([&] { address = folder->WebViewURL(); })) {
        vb::clearLastIgnoredError();
        return;
    }
    // The match ignores case and takes any position: "C:\\Web\\QUILLON.HTM?x=1" sets the flag, and
    // any other address clears it through subKill.
    if (address.toLower().contains(QLatin1String("quillon.htm")))
        blnIsHelpdeskFolder = true;
    else
        subKill();
}

namespace {
using enum vb::CallType;
// The names, call types and argument counts that invoke dispatches; setting either property goes
// through its setter, so the event connections follow the new object.
const vb::Member<cQlnRootFolder> kRootFolderMembers[] = {
    {"oueCurrExplorer", Get, 0, 0, [](cQlnRootFolder& r, const vb::Args&) { return vb::ObjectPtr(r.oueCurrExplorer()); }},
    {"oueCurrExplorer", Set, 1, 1,
     [](cQlnRootFolder& r, const vb::Args& a) { r.setCurrExplorer(a[0].toObjectAs<outlook::Explorer>()); }},
    {"oExplorers", Get, 0, 0, [](cQlnRootFolder& r, const vb::Args&) { return vb::ObjectPtr(r.oExplorers()); }},
    {"oExplorers", Set, 1, 1,
     [](cQlnRootFolder& r, const vb::Args& a) { r.setExplorers(a[0].toObjectAs<outlook::Explorers>()); }},
    {"subKill", Method, 0, 0, [](cQlnRootFolder& r, const vb::Args&) { r.subKill(); }},
};
}  // namespace

vb::Variant cQlnRootFolder::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kRootFolderMembers, member, type, args);
}

}  // namespace addin
