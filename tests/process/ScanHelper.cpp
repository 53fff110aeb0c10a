// A helpdesk process reduced to its start-up scan, for tests that run
// several processes on one store: it attaches to the profile of
// MAILHOST_PROFILE, opens the Access-kind file of the program folder given,
// scans the monitored folder given once, prints "watching N" (the monitors
// it keeps), then keeps its watch until a line arrives on its standard input
// (or it closes) and ends them, which deletes its marker posts.
//
//   quillon_process_scanner <program folder> <helpdesk folder path> <monitored folder path>
#include "foundation/OutlookCode.h"
#include "platform/ado/Ado.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/outlook/Outlook.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/Runtime.h"
#include "process/modCreateTicket.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <QApplication>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: quillon_process_scanner <program folder> <helpdesk path> <monitored path>\n");
        return 2;
    }
    // No person to answer: every box is written out and given its first button.
    ui::setMsgBoxAnswerer([](const ui::MsgBoxRecord& box) {
        std::fprintf(stderr, "box: %s\n", qPrintable(box.text));
        return ui::vbOK;
    });
    ado::registerClasses();
    // Two scanners write one database at once on a machine that may be busy
    // with other tests: a lock waits longer than a person's default, so a
    // failure here is a claim gone wrong, not a lock met late.
    ado::setBusyTimeout(60000);
    scripting::registerComponents();
    mapikit::registerClasses();
    const QString programFolder = QString::fromLocal8Bit(argv[1]);
    vb::App().path = programFolder;
    storage::appPath() = programFolder + QLatin1Char('\\');
    storage::blnAskForConnection = false;
    foundation::objOutlook = outlook::openSession();
    foundation::objNameSpace = foundation::objOutlook->GetNamespace(QStringLiteral("MAPI"));
    foundation::objHelpDeskFolder = foundation::fncGetFolderFromPath(QString::fromLocal8Bit(argv[2]));
    storage::objSettings = std::make_shared<storage::cSettings>();
    storage::objSettings->CurrentResponsible->FullName = QStringLiteral("Scanner");
    storage::objSettings->EmailFolders->AddUnique(QString::fromLocal8Bit(argv[3]));

    process::subMonitorMailFolders();
    std::printf("watching %d\n", process::colMonitors ? process::colMonitors->Count() : 0);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    process::subReleaseMonitors();
    storage::subCloseConnection();
    return 0;
}
