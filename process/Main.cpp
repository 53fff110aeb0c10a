// The start of the helpdesk process: Main, the add-in probe, the watcher
// set-up, the first-run test, the Ticket mode, the class repair and the
// removal of obsolete report files.
#include "process/Main.h"
#include "process/Nothing.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/HelpdeskFolder.h"
#include "foundation/Kit.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/com/Com.h"
#include "platform/outlook/Heartbeat.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/Runtime.h"
#include "process/modCreateTicket.h"
#include "process/Inspectors.h"
#include "process/modOutput.h"
#include "process/ProcessWindow.h"
#include "process/RootExplorer.h"
#include "storage/ConnectionDialogs.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "storage/Ticket.h"

#include <algorithm>

namespace process {

std::shared_ptr<cRootExplorer> objRootExplorer;
std::shared_ptr<cInspectors> objInspectors;
QString strCommandLine;

namespace {

bool emailSubFolders()
{
    return storage::objSettings->OtherSettings->GetValue(QStringLiteral("EmailSubFolders"), 8).toString() ==
           QStringLiteral("1");
}

// A text inside an Items.Find filter: apostrophes doubled, so that a subject's
// braces can name no other ticket.
QString filterText(QString text) { return text.replace(QLatin1Char('\''), QStringLiteral("''")); }

}  // namespace

namespace {

// The minute's check of the hidden window, while it is loaded.
ui::Timer* minuteCheck()
{
    if (!ui::hasForm<frmDummy>() || !ui::form<frmDummy>().isLoaded())
        return nullptr;
    return ui::form<frmDummy>().timerCheckOnlineTickets();
}

bool blnMinuteCheckWasOn = false;

}  // namespace

void subGiveUpTeamWork()
{
    using namespace foundation;
    // The minute's check would take the watch back (and claim what it
    // scans); nothing else of this process claims once the monitors end.
    vb::ignoreErrors([] {
        if (ui::Timer* timer = minuteCheck()) {
            blnMinuteCheckWasOn = timer->Enabled();
            timer->setEnabled(false);
        }
    });
    // The folders' watch: no new item is handled here, the markers go.
    vb::ignoreErrors([] { subReleaseMonitors(); });
    // The claims (and a marker that could not go): taken over as a dead
    // process's.
    vb::ignoreErrors([] {
        if (objOutlook)
            outlook::StopHeartbeat(*objOutlook);
    });
    vb::clearLastIgnoredError();
}

void subTakeUpTeamWork()
{
    using namespace foundation;
    vb::ignoreErrors([] {
        if (objOutlook)
            outlook::ResumeHeartbeat(*objOutlook);
    });
    // The next minute's check watches the folders again when nobody does.
    vb::ignoreErrors([] {
        if (ui::Timer* timer = minuteCheck(); timer && std::exchange(blnMinuteCheckWasOn, false))
            timer->setEnabled(true);
    });
    vb::clearLastIgnoredError();
}

void installShutdownSteps()
{
    using foundation::ShutdownStep;
    foundation::setGiveUpStep(subGiveUpTeamWork, subTakeUpTeamWork);
    foundation::setShutdownStep(ShutdownStep::ReleaseInspectors, [] {
        if (const auto watch = std::exchange(objInspectors, nullptr))
            watch->Class_Terminate();
    });
    foundation::setShutdownStep(ShutdownStep::ReleaseRootExplorer, [] {
        if (const auto watch = std::exchange(objRootExplorer, nullptr))
            watch->Class_Terminate();
    });
}

void Main()
{
    using namespace foundation;
    bool blnFirstRun = false;
    try {
        // 1. The command line, as it came.
        strCommandLine = vb::Command();
        const bool blnTicketMode = strCommandLine == kTicketCommand;
        // 2. Phrases, styles, file system, old report files.
        subFillLanguageNames();
        subInitLanguageCodes();
        subLoadStartupLanguage(strCommandLine);
        subInitCommonControls();
        subSetupFS();
        subRemoveOldReportFiles();
        // 3. The folder of the active explorer, accepted only as a helpdesk folder.
        if (!blnTicketMode) {
            subConnectCurrentFolder(outlook::olFolderCalendar);
            if (objHelpDeskFolder)
                objHelpDeskFolder = fncValidateHelpdeskFolder();
        }
        // 4. The mail client.
        fncStartOutlook(outlook::olFolderInbox);
        // 5. The add-in.
        subCheckClientTools();
        // 6. The Access file's name.
        storage::subSetDBFileName();
        // 7. A first run needs the kit and a helpdesk folder.
        if (fncNoDatabaseConfigured()) {
            if (!fncKitAvailable())
                subEnd();
            blnFirstRun = true;
            if (!objHelpDeskFolder)
                subEnd();
        }
        // 8. The settings; a missing database brings up the choice dialog.
        ui::form<storage::frmChooseConnection>().blnHideExampleDataOption = false;
        storage::blnAskForConnection = true;
        storage::objSettings = std::make_shared<storage::cSettings>();
        // 9. The first instance of a normal start.
        if (!blnTicketMode && !vb::App().prevInstance) {
            subSetAction(QStringLiteral("Setting a reference to the active Outlook Explorer window"));
            if (blnFirstRun) {
                storage::objSettings->SaveSettings();
            } else {
                storage::objSettings->GetSettings(false);
                subSetupOutlookMonitor(objOutlook->ActiveExplorer());
                subConnectCurrentFolder(outlook::olFolderCalendar);
            }
            LoadLanguages(storage::objSettings->CurrentSelectedLanguage);
            if (storage::objSettings->EmailFolders->Count() >= 1)
                subMonitorMailFolders();
        }
        // 10. Ticket mode: the helpdesk folder of the registry.
        if (blnTicketMode) {
            subReadReg();
            objHelpDeskFolder = storage::objSettings->objFolder->GetFolder();
            storage::objSettings->CurrentResponsible->FullName = fncGetCurrentUserName();
        }
        // 11. The end of a first run.
        if (blnFirstRun) {
            if (objHelpDeskFolder && objOutlook && objOutlook->Explorers()->Count() > 0) {
                must(objOutlook->ActiveExplorer())->SetCurrentFolder(objHelpDeskFolder);
                if (ui::form<storage::frmChooseConnection>().blnLoadExampleData)
                    subExecute(QStringLiteral("QUILLONEXAMPLEDATA"), QString(), vb::App().path);
                subRefreshCBHomepage();
            }
            // No dialog of the database choice stays loaded, with or without
            // an explorer: a loaded dialog would keep the process alive.
            for (const char* dialog : {"frmChooseConnection", "frmSQLLogon"}) {
                vb::ignoreErrors([dialog] {
                    if (ui::Form* form = ui::findForm(QString::fromLatin1(dialog)))
                        form->Unload();
                });
            }
            vb::clearLastIgnoredError();
        }
        // 12. Ticket mode's work; the class repair on every road but a first run.
        if (!blnFirstRun) {
            if (blnTicketMode) {
                storage::objSettings->GetSettings(false);
                LoadLanguages(storage::objSettings->CurrentSelectedLanguage);
                subCreateTicketFromSelected();
            }
            subRepairItemClasses();
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("Main"));
    }
}

void subCheckClientTools()
{
    foundation::subSetAction(QStringLiteral("Detecting the presence of Qln client tool addin"));
    vb::ObjectPtr objClientTools;
    vb::ignoreErrors([&] { objClientTools = com::CreateObject(kClientToolsProgId); });
    vb::clearLastIgnoredError();
    if (!objClientTools) {
        foundation::subOfferClientToolsInstall();
        return;
    }
    int32_t lngVersion = 0;
    bool blnNoMember = false;
    try {
        lngVersion = com::CallByName(objClientTools, QStringLiteral("fileVersion"), vb::CallType::Get).toLong();
    } catch (const vb::Error& e) {
        blnNoMember = e.number() == vb::err::NoSuchMember;
    }
    objClientTools.reset();
    if (blnNoMember || lngVersion < kClientToolsMinimumVersion)
        foundation::subOfferClientToolsInstall();
}

bool fncNoDatabaseConfigured()
{
    using foundation::objFSO;
    foundation::subSetupFS();
    storage::appPath() = foundation::fncStripTrailingSlash(vb::App().path) + QStringLiteral("\\");
    foundation::subSetAction(QStringLiteral("Checking if DB files exist"));
    if (objFSO->FileExists(storage::appPath() + storage::strAccessFile))
        return false;
    return !objFSO->FileExists(storage::appPath() + storage::kConnectionFileName);
}

void subSetupOutlookMonitor(const outlook::ExplorerPtr& explorer)
{
    installShutdownSteps();
    objRootExplorer = std::make_shared<cRootExplorer>();
    objRootExplorer->setMonitorApp(must(foundation::objOutlook));
    objRootExplorer->setCurrExplorer(explorer);
    objRootExplorer->subAddButtons();
    if (emailSubFolders())
        objRootExplorer->subSetupSentQln();
    objInspectors = std::make_shared<cInspectors>();
    objInspectors->setInspectors(must(foundation::objOutlook)->Inspectors());
    // From here on the process lives until the shutdown routine ends it.
    ui::form<frmDummy>().Load();
}

void subCreateTicketFromSelected()
{
    using namespace foundation;
    try {
        subSetAction(QStringLiteral("Attempting to find the currently selected email to create a ticket from"));
        // 2. The source: the one selected item, or the open item.
        outlook::ItemPtr source;
        bool blnInspector = false;
        vb::ignoreErrors([&] {
            const QString kind = must(must(objOutlook)->ActiveWindow())->typeName();
            if (kind == QStringLiteral("Explorer")) {
                const outlook::SelectionPtr selection = must(must(objOutlook->ActiveExplorer())->Selection());
                if (selection->Count() == 1)
                    source = selection->Item(1);
            } else if (kind == QStringLiteral("Inspector")) {
                source = must(objOutlook->ActiveInspector())->CurrentItem();
                blnInspector = true;
            }
        });
        vb::clearLastIgnoredError();
        if (source) {
            // 4. A reply names its ticket between braces (with mail subfolders
            // on): the pair that names a ticket, else the first.
            QString strTicketID;
            if (emailSubFolders())
                strTicketID = fncGetFilingTicketID(source->Subject());
            QString strQuestion;
            if (!strTicketID.isEmpty()) {
                // 5. Filed with its ticket.
                if (const outlook::FolderPtr received = fncGetTicketSubFolder(strTicketID, QStringLiteral("Received"))) {
                    source->Move(received);
                    if (blnInspector)
                        must(objOutlook->ActiveInspector())->Close(outlook::olDiscard);
                    strQuestion = LNGEMAILMOVEDTORECIEVEDSF;
                }
            } else {
                // 6. A new ticket; a copy of the source goes into its "Received".
                strTicketID = fncCreateSingleTicket(source);
                if (!strTicketID.isEmpty()) {
                    if (emailSubFolders()) {
                        if (const outlook::FolderPtr received =
                                fncGetTicketSubFolder(strTicketID, QStringLiteral("Received")))
                            vb::ignoreErrors([&] { must(source->Copy())->Move(received); });
                        vb::clearLastIgnoredError();
                    }
                    strQuestion = LNGTICKETCREATEDOPENNOW;
                }
            }
            // 7. Open the ticket now?
            if (!strQuestion.isEmpty() && fncAskYesNo(objOutlook, strQuestion, 4) == ui::vbYes) {
                if (!fncFolderShownInExplorer()) {
                    // No process watches the folder: this one becomes the watching one.
                    const outlook::ExplorerPtr explorer =
                        objOutlook->Explorers()->Add(must(objHelpDeskFolder), outlook::olFolderDisplayFolderOnly);
                    explorer->Display();
                    explorer->SetWindowState(outlook::olMaximized);
                    explorer->Activate();
                    subSetupOutlookMonitor(explorer);
                    storage::objSettings->GetSettings(false);
                }
                const outlook::ItemPtr ticket = must(objHelpDeskFolder)->Items()->Find(
                    QStringLiteral("[Ticket ID] = '") + filterText(strTicketID) + QStringLiteral("'"));
                if (ticket)
                    ticket->Display();
            }
        }
        // 8. The kit's utility object goes.
        subKitCleanup();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("subCreateTicketFromSelected"));
    }
}

void subRepairItemClasses()
{
    using foundation::subSetAction;
    outlook::ItemsPtr items;
    int32_t lngCount = 0;
    vb::ignoreErrors([&] {
        items = must(foundation::objHelpDeskFolder)->Items();
        lngCount = items->Count();
    });
    const int32_t lngLast = std::max(1, lngCount - 49);
    for (int32_t i = lngCount; i >= lngLast && items; --i) {
        // An item that cannot be read or saved is skipped.
        vb::ignoreErrors([&] {
            const outlook::ItemPtr item = items->Item(i);
            if (item->MessageClass() != storage::kTicketMessageClass) {
                subSetAction(QStringLiteral("Found a one-off form with subject line ") + item->Subject());
                item->SetMessageClass(storage::kTicketMessageClass);
                item->Save();
            } else {
                subSetAction(QStringLiteral("Looking for items without a ticket ID"));
            }
        });
    }
    vb::clearLastIgnoredError();
}

void subRemoveOldReportFiles()
{
    using foundation::objFSO;
    // The names as an older release wrote them (U+201E and U+201D inside).
    static const QStringList k2K = {QStringLiteral(u"Anv\u201Endarkategori Antal.txt"),
                                    QStringLiteral(u"Anv\u201Endarkategori Taxa.txt"),
                                    QStringLiteral(u"Anv\u201Endarkategori Tim.txt")};
    static const QStringList kXP = {QStringLiteral(u"Ansvarig AVG Timmar \u201Dppen.txt"),
                                    QStringLiteral(u"Anv\u201Endarkategori Antal.txt"),
                                    QStringLiteral(u"Anv\u201Endarkategori AVG Timmar \u201Dppen.txt"),
                                    QStringLiteral(u"Anv\u201Endarkategori Taxa.txt"),
                                    QStringLiteral(u"Anv\u201Endarkategori Tim.txt"),
                                    QStringLiteral(u"Datum AVG Timmar \u201Dppen.txt"),
                                    QStringLiteral(u"Problemkategori AVG Timmar \u201Dppen.txt")};
    try {
        const QString program = foundation::fncStripTrailingSlash(vb::App().path);
        const QString str2K = program + QStringLiteral("\\Reports2K\\Brannock\\");
        const QString strXP = program + QStringLiteral("\\ReportsXP\\Brannock\\");
        foundation::subSetAction(QStringLiteral("Removing old report files!"));
        if (!objFSO)
            foundation::subSetupFS();
        for (const auto& [folder, files] : {std::pair{str2K, k2K}, std::pair{strXP, kXP}}) {
            if (!objFSO->FolderExists(folder))
                continue;
            for (const QString& file : files) {
                if (objFSO->FileExists(folder + file))
                    objFSO->DeleteFile(folder + file, false);
            }
        }
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subRemoveOldReportFiles"));
    }
}

void resetMainForTests()
{
    objRootExplorer.reset();
    objInspectors.reset();
    strCommandLine.clear();
    blnProcessingForms = false;
}

}  // namespace process
