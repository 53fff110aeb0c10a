// The explorer watch: the command bar with its five buttons, the filing of
// sent ticket mail, and the end of the process with the client or the
// explorer.
#include "process/RootExplorer.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Runtime.h"
#include "lists/modFixCube.h"
#include "lists/modOnline.h"
#include "lists/SearchClosed.h"
#include "process/Main.h"
#include "process/Nothing.h"
#include "process/modCreateTicket.h"
#include "process/modOutput.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "storage/Ticket.h"

namespace process {

namespace {
// The bar's name, used both to add the bar and to find bars to delete.
const QString& title() { return foundation::kTitleHelpdesk; }

// Deletes a bar or a button when it exists; a failure is skipped.
template <class T>
void deleteIfAny(std::shared_ptr<T>& object)
{
    // A null pointer is skipped; after Delete the pointer stays set until Class_Terminate resets
    // it.
    if (object)
        vb::ignoreErrors([&] { object->Delete(); });
}
}  // namespace

cRootExplorer::cRootExplorer() = default;
cRootExplorer::~cRootExplorer() = default;

void cRootExplorer::setCurrExplorer(const outlook::ExplorerPtr& explorer)
{
    // Both old connections are cut before the new explorer is stored, so a replaced explorer no
    // longer reaches Close or FolderSwitch; a null explorer only disconnects.
    m_explorerClose.disconnect();
    m_folderSwitch.disconnect();
    m_oueCurrExplorer = explorer;
    if (!explorer)
        return;
    m_explorerClose = explorer->CloseEvent().connect([this] { oueCurrExplorer_Close(); });
    m_folderSwitch = explorer->FolderSwitch().connect([this] { oueCurrExplorer_FolderSwitch(); });
}

void cRootExplorer::setMonitorApp(const outlook::ApplicationPtr& app)
{
    // Same pattern as setCurrExplorer: only the application last set can call ouaMonitorApp_Quit.
    m_quit.disconnect();
    m_ouaMonitorApp = app;
    if (app)
        m_quit = app->QuitEvent().connect([this] { ouaMonitorApp_Quit(); });
}

void cRootExplorer::setQlnSentItems(const outlook::ItemsPtr& items)
{
    // Only the items last set raise oisQlnSentItems_ItemAdd.
    m_itemAdd.disconnect();
    m_oisQlnSentItems = items;
    if (items)
        m_itemAdd = items->ItemAdd().connect([this](outlook::ItemPtr item) { oisQlnSentItems_ItemAdd(item); });
}

// ---- The command bar ---------------------------------------------------------------------

office::CommandBarButtonPtr cRootExplorer::addButton(const QString& caption, const QString& tooltip, int32_t faceId,
                                                     bool beginGroup, void (cRootExplorer::*click)(),
                                                     outlook::Connection& connection)
{
    // The button goes on m_cbrHelpdesk, which must already exist; the final true is Office's
    // Temporary flag.
    const office::CommandBarButtonPtr button =
        m_cbrHelpdesk->Controls()->Add(office::msoControlButton, office::builtin::Custom, {}, {}, true);
    button->SetWidth(25);
    button->SetStyle(office::msoButtonIcon);
    // An empty caption, as the Statistics button passes, leaves the caption unset; the tooltip is
    // always set.
    if (!caption.isEmpty())
        button->SetCaption(caption);
    button->SetTooltipText(tooltip);
    button->SetFaceId(faceId);
    if (beginGroup)
        button->SetBeginGroup(true);
    // The click connection is stored in the member the caller passes, so Class_Terminate can cut
    // it.
    connection = button->onClick([this, click](const office::CommandBarControlPtr&, bool&) {
        // The watch lives until its handler returns, even when the handler
        // releases it.
        const vb::ObjectPtr keep = shared_from_this();
        (this->*click)();
    });
    return button;
}

void cRootExplorer::subAddButtons()
{
    using namespace foundation;
    try {
        subSetAction(QStringLiteral("Adding control buttons to current explorer"));
        if (!m_oueCurrExplorer)
            return;
        // Without an explorer or its command bars, no bar is made and every button stays null,
        // which the later deletes skip.
        const office::CommandBarsPtr bars = office::CommandBars(m_oueCurrExplorer);
        if (!bars)
            return;
        // A bar of our name on this explorer is one a helpdesk process left
        // when it was killed (a running one keeps a second instance from
        // getting here): it goes, so that this process can add its own.
        for (const office::CommandBarPtr& bar : bars->all())
            vb::ignoreErrors([&] {
                if (bar->Name() == title())
                    bar->Delete();
            });
        // An error on one bar skips only that bar; the last ignored error is cleared before the
        // new bar is added.
        vb::clearLastIgnoredError();
        // Docked on the right; the last two arguments are Office's MenuBar (false) and Temporary
        // (true).
        m_cbrHelpdesk = bars->Add(title(), office::msoBarRight, false, true);
        m_cbrHelpdesk->SetVisible(true);
        m_cmdSettings = addButton(LNGSETTINGS, LNGSETTINGSTT, 488, false, &cRootExplorer::cmdSettings_Click,
                                  m_settingsClick);
        m_cmdStatistics = addButton(QString(), LNGSTATISTICS, 419, false, &cRootExplorer::cmdStatistics_Click,
                                    m_statisticsClick);
        m_cmdSearchClosed = addButton(LNGSEARCHCLOSEDTICKETS, LNGSEARCHCLOSEDTICKETS, 3981, false,
                                      &cRootExplorer::cmdSearchClosed_Click, m_searchClick);
        // The face ids choose the icons; Copy and Retrieve each begin a new group on the bar.
        m_cmdCopy = addButton(LNGCOPY, LNGCOPY, 19, true, &cRootExplorer::cmdCopy_Click, m_copyClick);
        // Retrieve is added only when PathToOnlineHelpDesk, trimmed, is not empty; otherwise
        // m_cmdRetrieveOnlineTickets stays null.
        const QString webForm = storage::trimBlanks(
            storage::objSettings->OtherSettings->GetValue(QStringLiteral("PathToOnlineHelpDesk"), 8).toString());
        if (!webForm.isEmpty())
            m_cmdRetrieveOnlineTickets =
                addButton(LNGRETRIEVEONLINETICKETS, LNGRETRIEVEONLINETICKETSTT, 2126, true,
                          &cRootExplorer::cmdRetrieveOnlineTickets_Click, m_retrieveClick);
    } catch (const vb::Error& e) {
        // An error part-way leaves on the bar the buttons made so far.
        subHandleError(e, QStringLiteral("subAddButtons"));
    }
}

void cRootExplorer::subRemoveButtons()
{
    deleteIfAny(m_cmdStatistics);
    deleteIfAny(m_cmdSettings);
    deleteIfAny(m_cmdRetrieveOnlineTickets);
    // Deleting the bar also takes whatever controls are still on it.
    deleteIfAny(m_cbrHelpdesk);
    // Bars of an earlier process named like ours go too.
    vb::ignoreErrors([this] {
        // must turns a missing explorer or bar collection into error 91, which the outer
        // ignoreErrors absorbs.
        for (const office::CommandBarPtr& bar : must(office::CommandBars(must(m_oueCurrExplorer)))->all()) {
            vb::ignoreErrors([&] {
                if (bar->Name() == title())
                    bar->Delete();
            });
        }
    });
    vb::clearLastIgnoredError();
}

// Bar and buttons are deleted while the pointers still reach them; then every connection is cut,
// so no event reaches a watch being torn down; only then are the references released.
void cRootExplorer::Class_Terminate()
{
    deleteIfAny(m_cmdSettings);
    deleteIfAny(m_cmdStatistics);
    deleteIfAny(m_cmdSearchClosed);
    deleteIfAny(m_cmdRetrieveOnlineTickets);
    deleteIfAny(m_cbrHelpdesk);
    vb::clearLastIgnoredError();
    for (outlook::Connection* c : {&m_explorerClose, &m_folderSwitch, &m_quit, &m_itemAdd, &m_settingsClick,
                                   &m_statisticsClick, &m_searchClick, &m_copyClick, &m_retrieveClick})
        c->disconnect();
    m_oueCurrExplorer.reset();
    m_ouaMonitorApp.reset();
    m_oisQlnSentItems.reset();
    oufQlnSentItems.reset();
    m_cbrHelpdesk.reset();
    m_cmdSettings.reset();
    m_cmdStatistics.reset();
    m_cmdSearchClosed.reset();
    m_cmdRetrieveOnlineTickets.reset();
    m_cmdCopy.reset();
}

// ---- Clicks ----------------------------------------------------------------------------------

void cRootExplorer::cmdRetrieveOnlineTickets_Click()
{
    try {
        // Passes true, where the minute timer of the process window passes false.
        lists::subGetTicketsFromXMLDocs(true);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("cRootExplorer.cmdRetrieveOnlineTickets_Click"));
    }
}

void cRootExplorer::cmdCopy_Click()
{
    // Every error ends the copy quietly.
    vb::ignoreErrors([this] {
        const outlook::SelectionPtr selection = must(must(m_oueCurrExplorer)->Selection());
        // Nothing is copied unless exactly one item is selected.
        if (selection->Count() != 1)
            return;
        const auto post = vb::objectAs<outlook::PostItem>(selection->Item(1));
        auto ticket = std::make_shared<storage::cTicket>();
        ticket->ReadFromOutlook(post);
        // The copy keeps every field read from the post except TicketID, which is cleared before
        // it is saved to the database and to Outlook.
        ticket->TicketID.clear();
        ticket->SaveToDB(false);
        std::shared_ptr<outlook::ItemBase> none;
        ticket->SaveToOutlook(false, true, none);
    });
    vb::clearLastIgnoredError();
}

void cRootExplorer::cmdSearchClosed_Click()
{
    try {
        ui::Form& search = ui::form<lists::frmSearchClosed>();
        // Shown modeless, so the click returns at once and the explorer stays usable.
        search.Show(ui::vbModeless);
        foundation::subEnsureVisibleTaskBar(search, QString());
        search.SetFocus();
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("cRootExplorer.cmdSearchClosed_Click"));
    }
}

void cRootExplorer::cmdSettings_Click()
{
    // Starts QUILLONSETTINGS from the application's path; the process then ends.
    foundation::subExecute(QStringLiteral("QUILLONSETTINGS"), QString(), vb::App().path);
    // The bar goes with the watch before the process ends.
    if (objRootExplorer) {
        // exchange clears the global before teardown, so nothing reaches the watch through
        // objRootExplorer meanwhile; the local keeps it alive through Class_Terminate.
        const std::shared_ptr<cRootExplorer> watch = std::exchange(objRootExplorer, nullptr);
        watch->Class_Terminate();
    }
    foundation::subEnd();
}

void cRootExplorer::cmdStatistics_Click()
{
    using namespace foundation;
    try {
        subSetupFS();
        const QString strCube = storage::appPath() + QStringLiteral("Brannock.cub");
        bool blnBuilt = false;
        // A missing cube is built without asking; an existing one is rebuilt only after a Yes, and
        // only once it could be deleted.
        if (!objFSO->FileExists(strCube)) {
            blnBuilt = lists::fncFixCube();
        } else {
            const QString modified = vb::formatGeneralDate(objFSO->GetFile(strCube)->DateLastModified());
            // 4 is the Yes/No button set; any answer but Yes keeps the old cube.
            if (fncAskYesNo(objOutlook, LNGSTATISTICSUPDATEDAT + QStringLiteral("\r\n") + modified +
                                            QStringLiteral("\r\n") + LNGUPDATENOW,
                            4) != ui::vbYes)
                return;
            subSetAction(QStringLiteral("Attempting to delete ") + QStringLiteral("\r\n") + strCube);
            // A delete that fails, for instance for lack of permission, shows the message, and the
            // old cube stays.
            if (!vb::ignoreErrors([&] { objFSO->DeleteFile(strCube, true); })) {
                vb::clearLastIgnoredError();
                subShowMessage(objOutlook, QStringLiteral("Unable to delete file ") + QStringLiteral("\r\n") +
                                               strCube + QStringLiteral("\r\n") + LNGCHECKPERM);
                return;
            }
            blnBuilt = lists::fncFixCube();
        }
        // Tessaro.exe is started only when fncFixCube reports a built cube.
        if (blnBuilt)
            subShellInvokeVerb(fncStripTrailingSlash(vb::App().path), QStringLiteral("Tessaro.exe"), QString());
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cRootExplorer.cmdStatistics_Click"));
    }
}

// ---- The sent-items watch ------------------------------------------------------------

void cRootExplorer::subSetupSentQln()
{
    // An error ends the set-up at the step where it happened, and it is cleared.
    vb::ignoreErrors([this] {
        const outlook::FolderPtr sent = must(foundation::objNameSpace)->GetDefaultFolder(outlook::olFolderSentMail);
        outlook::FolderPtr watch;
        // A lookup that raises or returns nothing makes the folder under Sent Items.
        if (!vb::ignoreErrors([&] { watch = sent->Folders()->Item(kSentWatchFolderName); }) || !watch)
            watch = sent->Folders()->Add(kSentWatchFolderName, 6);
        oufQlnSentItems = watch;
        // Only a folder found or made has its items watched.
        if (watch)
            setQlnSentItems(watch->Items());
    });
    vb::clearLastIgnoredError();
}

void cRootExplorer::oisQlnSentItems_ItemAdd(const outlook::ItemPtr& Item)
{
    QString strTicketID;
    // The pair of braces that names a ticket, else the first; an item whose
    // subject cannot be read stays in the watch folder.
    if (!vb::ignoreErrors([&] { strTicketID = fncGetFilingTicketID(must(Item)->Subject()); }) ||
        strTicketID.isEmpty()) {
        // Both an unreadable subject and a subject naming no ticket end here, with the error
        // cleared.
        vb::clearLastIgnoredError();
        return;
    }
    const outlook::FolderPtr sent = fncGetTicketSubFolder(strTicketID, QStringLiteral("Sent"));
    // A mail that cannot be moved stays where it is.
    if (sent)
        vb::ignoreErrors([&] { Item->Move(sent); });
    vb::clearLastIgnoredError();
}

// ---- The end of the process ------------------------------------------------------------

void cRootExplorer::endWithExplorer()
{
    // keep holds the watch while the buttons go and everything unloads, even if the global
    // reference is released during subUnloadAllAndEnd.
    const vb::ObjectPtr keep = shared_from_this();
    // The buttons are removed first, while the explorer reference is still set.
    subRemoveButtons();
    foundation::subUnloadAllAndEnd();
}

// A client Quit and an explorer Close end the process in the same way.
void cRootExplorer::ouaMonitorApp_Quit() { endWithExplorer(); }
void cRootExplorer::oueCurrExplorer_Close() { endWithExplorer(); }
// Any switch ends the process, into a subfolder of the helpdesk folder too.
void cRootExplorer::oueCurrExplorer_FolderSwitch() { endWithExplorer(); }

}  // namespace process
