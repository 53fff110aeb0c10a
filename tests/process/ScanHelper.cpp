// A helpdesk process reduced to its start-up scan, for tests that run
// several processes on one store: it attaches to the profile of
// MAILHOST_PROFILE, opens the Access-kind file of the program folder given,
// scans the monitored folder given once, prints "watching N" (the monitors
// it keeps), then keeps its watch with its event loop running (its
// heartbeat goes on): a line "tick" runs the minute's check of the watch and
// prints "watching N" again; any other line (or the input closing) ends its
// monitors, which deletes its marker posts, and the process.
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
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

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
    QByteArray input;
    QSocketNotifier stdinReady(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinReady, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        input.append(buffer, n);
        while (input.contains('\n')) {
            const QByteArray line = input.left(input.indexOf('\n')).trimmed();
            input.remove(0, input.indexOf('\n') + 1);
            if (line != "tick") {
                app.quit();
                return;
            }
            process::subCheckMonitors();
            std::printf("watching %d\n", process::colMonitors ? process::colMonitors->Count() : 0);
            std::fflush(stdout);
        }
    });
    app.exec();
    process::subReleaseMonitors();
    storage::subCloseConnection();
    return 0;
}
