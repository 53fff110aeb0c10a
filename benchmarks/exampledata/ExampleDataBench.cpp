// The example-data program's default run: 300 open tickets with their posts
// and 5,000 closed ones, each saved on its own with its work row and one
// progress update, on a temporary profile and Access-kind file, offscreen.
// Reported per ticket.
#include "BenchWorld.h"

#include "exampledata/ExampleDataWindow.h"
#include "exampledata/ExampleTables.h"
#include "foundation/OutlookCode.h"
#include "platform/ado/Ado.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/Form.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Runtime.h"
#include "platform/win/Resources.h"
#include "storage/Database.h"
#include "storage/DatabaseCreation.h"
#include "storage/Settings.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// One program folder, profile, database and example lists for the run.
struct World : bench::HelpdeskWorld {
    World()
    {
        win::setResourceBundle(QStringLiteral("ExampleDataBench"));
        exampledata::subGetUDTs();
        storage::objSettings->SaveSettings();
        storage::objSettings = std::make_shared<storage::cSettings>();
        storage::objSettings->GetSettings(false);
        ui::form<exampledata::frmExampledataXP>().Load();
    }
};

World& world()
{
    static World w;
    return w;
}

void generate(benchmark::State& state, bool blnOpen)
{
    world();
    const auto n = static_cast<int16_t>(state.range(0));
    const vb::DateValue start{vb::Date().serial - 1095};
    for (auto _ : state)
        ui::form<exampledata::frmExampledataXP>().subCreateExamples(n, start, blnOpen);
    state.counters["per_ticket"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Open tickets: a row with its work row and a post each.
void BM_OpenTickets(benchmark::State& state) { generate(state, true); }
// Closed tickets: a row with its work row each.
void BM_ClosedTickets(benchmark::State& state) { generate(state, false); }

BENCHMARK(BM_OpenTickets)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosedTickets)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window ends the program when it unloads: leave without unloading.
    std::fflush(nullptr);
    std::_Exit(0);
}
