// QuillonSettings, the settings program: its whole start-up is the settings
// window; every end runs the exit routine, which starts the helpdesk process
// again.
#include "foundation/ErrorHandling.h"
#include "platform/ado/Connection.h"
#include "platform/mailhost/HostWindows.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/Form.h"
#include "platform/ui/Spreadsheet.h"
#include "platform/vb/Runtime.h"
#include "platform/web/Web.h"
#include "platform/win/Process.h"
#include "settings/SettingsWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    vb::initApp(argc, argv, QStringLiteral("QuillonSettings"), foundation::kTitleSettings);
    win::initProcess(QStringLiteral("QuillonSettings"));
    scripting::registerComponents();
    ado::registerClasses();
    mapikit::registerInstalledClasses();
    web::registerComponents();
    ui::registerSpreadsheet();
    // The mail client's folder picker, shown over this program's windows.
    mailhost::installFolderPickerDialog();
    foundation::setWindowTitle(foundation::kTitleSettings);
    // subEnd of every road (the error report, a missing part, OK, Cancel ...)
    // runs the exit routine; so does an error no handler caught.
    foundation::setProcessEndRoutine(settings::subUnloadAll);
    vb::setShutdownRoutine(settings::subUnloadAll);
    settings::setSettingsWindowKind(settings::settingsProgramKind());
    ui::form<settings::frmSettings>().Show();
    return ui::runWhileFormsLoaded();
}
