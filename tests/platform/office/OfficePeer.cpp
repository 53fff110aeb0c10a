// Another process for the cross-process tests: attaches to the profile,
// hooks the built-in Save of the first open inspector (cancelling it, as the
// ticket window's handler does) and a page control's Click, reports on
// stdout, and serves events until its input closes.
#include "platform/office/CommandBars.h"
#include "platform/office/FormPages.h"
#include "platform/outlook/Outlook.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc < 2)
        return 2;
    auto app = outlook::openSession(QString::fromLocal8Bit(argv[1]));
    auto insp = app->Inspectors()->Item(1);
    auto save = office::CommandBars(insp)->FindControl({}, office::builtin::Save);
    auto hook = save->onClick([](const office::CommandBarControlPtr&, bool& cancel) {
        cancel = true;
        std::printf("save\n");
        std::fflush(stdout);
    });
    auto button = office::ModifiedFormPages(insp)->Item(QStringLiteral("HelpDesk Item"))->Controls()->Item(QStringLiteral("cmdAddWork"));
    auto click = button->onClick([] {
        std::printf("addwork\n");
        std::fflush(stdout);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[64];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
            qapp.quit();
    });
    return qapp.exec();
}
