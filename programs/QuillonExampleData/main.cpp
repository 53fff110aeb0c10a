// QuillonExampleData, the example-data program: Main fills a new helpdesk
// with the example lists and generated tickets; every end goes through the
// program's clean-up (or, from its window, ends at once).
#include "exampledata/modLoadExampleData.h"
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

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    vb::initApp(argc, argv, QStringLiteral("QuillonExampleData"), foundation::kTitleExampleData);
    win::initProcess(QStringLiteral("QuillonExampleData"));
    scripting::registerComponents();
    ado::registerClasses();
    mapikit::registerInstalledClasses();
    ui::registerSpreadsheet();
    web::registerComponents();
    // The mail client's folder picker, shown over this program's windows.
    mailhost::installFolderPickerDialog();
    exampledata::subSetupProgram();
    exampledata::Main();
    return ui::runWhileFormsLoaded();
}
