// The example-data program's Main and its clean-up.
#include "exampledata/modLoadExampleData.h"

#include "exampledata/ExampleDataWindow.h"
#include "exampledata/ExampleTables.h"
#include "foundation/ErrorHandling.h"
#include "foundation/HelpdeskFolder.h"
#include "foundation/Kit.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ui/Form.h"
#include "settings/SettingsWindow.h"
#include "storage/Database.h"
#include "storage/Settings.h"

namespace exampledata {

namespace {

// Step 8 of Main: the settings window with both switches off and the
// language controls hidden, shown modally. OK saves the example lists; its
// close box only unloads it; Cancel ends the program through subEnd.
void subShowSettingsWindow()
{
    auto& frmSettings = ui::form<settings::frmSettings>();
    frmSettings.Load();
    frmSettings.blnEndWithClose = false;
    frmSettings.lblLanguage->setVisibleFlag(false);
    frmSettings.CmbApps->setVisibleFlag(false);
    frmSettings.blnRefreshHomepage = false;
    frmSettings.Show(ui::vbModal);
}

}  // namespace

void subSetupProgram()
{
    foundation::setWindowTitle(foundation::kTitleExampleData);
    foundation::setProcessEndRoutine(subCleanUp);
    settings::setSettingsWindowKind(settings::exampleDataProgramKind());
}

void Main()
{
    using namespace foundation;
    try {
        // 1. English.
        subLoadStartupLanguage(QString());
        LoadLanguages(1);
        // 2. The folder of the active explorer, accepted only as a helpdesk folder.
        subConnectCurrentFolder(outlook::olFolderCalendar);
        if (objHelpDeskFolder)
            objHelpDeskFolder = fncValidateHelpdeskFolder();
        // 3. The Access file's name.
        storage::subSetDBFileName();
        // 4. Without the kit the program ends here.
        if (!fncKitAvailable())
            return;
        // 5. The example lists.
        subGetUDTs();
        // 6. A missing database is chosen or made when the settings first need it.
        storage::blnAskForConnection = true;
        // 7. The active explorer's folder again, unless step 2 accepted one:
        // a folder picked there is not the one the explorer shows, and the
        // tickets would go to the folder on screen.
        if (!objHelpDeskFolder)
            subConnectCurrentFolder(outlook::olFolderInbox);
        // 8. The administrator reviews the lists; OK saves them.
        subShowSettingsWindow();
        // 9. The mail client.
        fncStartOutlook(outlook::olFolderInbox);
        // 10. The lists as the database holds them.
        storage::objSettings = std::make_shared<storage::cSettings>();
        storage::objSettings->GetSettings(false);
        // 11. The example-data window.
        ui::form<frmExampledataXP>().Show(ui::vbModal);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("Main"));
    }
}

void subCleanUp()
{
    foundation::subUnloadAllForms();
    storage::subCloseConnection();
}

}  // namespace exampledata
