// Quillon, the helpdesk process: the program's start, Main, and the event
// loop for as long as the hidden process window is loaded.
#include "foundation/ErrorHandling.h"
#include "platform/ado/Connection.h"
#include "platform/mailhost/HostWindows.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/Spreadsheet.h"
#include "platform/ui/Form.h"
#include "platform/vb/Runtime.h"
#include "platform/web/Web.h"
#include "platform/win/Process.h"
#include "process/Main.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Without a display the process runs offscreen: it shows no window of
    // its own but its message boxes.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    vb::initApp(argc, argv, QStringLiteral("Quillon"), foundation::kTitleHelpdesk);
    vb::App().revision = 402;
    win::initProcess(QStringLiteral("Quillon"));
    scripting::registerComponents();
    ado::registerClasses();
    mapikit::registerInstalledClasses();
    ui::registerSpreadsheet();
    web::registerComponents();
    // The mail client's folder picker, shown over this program's windows.
    mailhost::installFolderPickerDialog();
    foundation::setWindowTitle(foundation::kTitleHelpdesk);
    process::installShutdownSteps();
    process::Main();
    return ui::runWhileFormsLoaded();
}
