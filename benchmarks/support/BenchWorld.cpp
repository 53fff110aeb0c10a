// The shared world and main function of the helpdesk benchmarks.
#include "BenchWorld.h"

#include "foundation/OutlookCode.h"
#include "platform/ado/Ado.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/scripting/Scripting.h"
#include "platform/vb/Runtime.h"
#include "storage/Database.h"
#include "storage/DatabaseCreation.h"
#include "storage/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <fstream>
#include <string>

namespace bench {

// Order matters: classes are registered before any database or session is touched, and the paths
// are set before the database is created. The helpdesk folder is created in the profile before it
// is opened, and the settings object comes last.
HelpdeskWorld::HelpdeskWorld(const std::function<void(const QString& profile)>& makeProfile)
{
    ado::registerClasses();
    scripting::registerComponents();
    mapikit::registerClasses();
    vb::App().path = dir.path();
    storage::appPath() = dir.path() + QLatin1Char('\\');
    storage::blnAskForConnection = false;
    storage::fncCreateAccessDB(dir.path() + QStringLiteral("\\Quillon.mdb"));
    profile = dir.path() + QStringLiteral("/profile");
    if (makeProfile)
        makeProfile(profile);
    else
        outlook::store::createProfile(profile, {QStringLiteral("Bench User"), QStringLiteral("bench@example.com"), 12});
    foundation::objOutlook = outlook::openSession(profile);
    foundation::objNameSpace = foundation::objOutlook->GetNamespace(QStringLiteral("MAPI"));
    foundation::objHelpDeskFolder = foundation::objNameSpace->GetFolderFromID(outlook::store::createFolderPath(
        profile, QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"), {}, 6));
    storage::objSettings = std::make_shared<storage::cSettings>();
}

// A 5 ms timer fires only when `work` lets the event loop run, so each timeout records the gap
// since the previous one. The gap after the last tick is counted too. For example, ticks at 5 and
// 10 ms, then a block until 180 ms, give 170.
qint64 heldDuring(const std::function<void()>& work)
{
    qint64 held = 0;
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        held = std::max(held, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    tick.start();
    work();
    return std::max(held, clock.elapsed() - last);
}

// std::stoll skips the spaces after the field name and stops at " kB". A missing field gives 0.
int64_t residentKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::char_traits<char>::length(field)));
    return 0;
}

int64_t peakGrowthKb(const std::function<void()>& work)
{
    // On Linux, writing 5 to clear_refs resets VmHWM to the current resident size. The growth is
    // then the peak reached minus the size before.
    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark from here
    const int64_t from = residentKb("VmRSS:");
    work();
    return residentKb("VmHWM:") - from;
}

int runWithWidgets(int argc, char** argv)
{
    // The platform must be set before QApplication is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
