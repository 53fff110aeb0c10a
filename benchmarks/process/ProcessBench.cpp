// Mail-to-ticket benchmarks: the start-up scan passing over a monitored
// folder of already-claimed items (the cost of an unchanged item), and the
// conversion of new mails into tickets (posts, rows, moves to "Converted").
#include "BenchWorld.h"

#include "foundation/OutlookCode.h"
#include "platform/ado/Ado.h"
#include "platform/com/Com.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/scripting/Scripting.h"
#include "platform/vb/Runtime.h"
#include "process/modCreateTicket.h"
#include "storage/Database.h"
#include "storage/DatabaseCreation.h"
#include "storage/Settings.h"

#include <benchmark/benchmark.h>

namespace {

const QString kMonitored = QStringLiteral("\\\\Public Folders\\All Public Folders\\Support");

// One program folder, profile and database for the whole run.
struct World : bench::HelpdeskWorld {
    outlook::FolderPtr monitored;

    World()
    {
        monitored = foundation::objNameSpace->GetFolderFromID(outlook::store::createFolderPath(profile, kMonitored, {}, 6));
        storage::objSettings->EmailFolders->AddUnique(kMonitored);
        storage::objSettings->OtherSettings->SetValue(QStringLiteral("EmailSubFolders"), vb::Variant(QStringLiteral("0")));
    }
    void deliver(int count, const QString& prefix)
    {
        for (int i = 1; i <= count; ++i)
            outlook::store::deliverMessage(profile, monitored->EntryID(),
                                           (QStringLiteral("From: Carl <carl@example.com>\r\nSubject: ") + prefix +
                                            QString::number(i) + QStringLiteral("\r\n\r\nThe printer jams.\r\n"))
                                               .toUtf8());
    }
};

World& world()
{
    static World w;
    return w;
}

// The scan over a folder whose items another process has already claimed.
void BM_ScanClaimedItems(benchmark::State& state)
{
    World& w = world();
    const int n = static_cast<int>(state.range(0));
    const outlook::ItemsPtr items = w.monitored->Items();
    // Counted here: Count() after every save would read the grown folder's
    // list again and make the set-up quadratic.
    for (int have = items->Count(); have < n; ++have) {
        const outlook::ItemPtr item = items->Add(vb::Variant(QStringLiteral("IPM.Note")));
        item->SetSubject(QStringLiteral("claimed"));
        item->SetBillingInformation(process::kClaimedMarker);
        item->Save();
    }
    for (auto _ : state)
        process::subMonitorMailFolders();
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["per_item_us"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_ScanClaimedItems)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(3);

// New mails made tickets by one scan.
void BM_ConvertNewMails(benchmark::State& state)
{
    World& w = world();
    const int n = static_cast<int>(state.range(0));
    const QString other = QStringLiteral("\\\\Public Folders\\All Public Folders\\New mail");
    storage::objSettings->EmailFolders->FromString(other);
    w.monitored = foundation::objNameSpace->GetFolderFromID(outlook::store::createFolderPath(w.profile, other, {}, 6));
    for (auto _ : state) {
        state.PauseTiming();
        w.deliver(n, QStringLiteral("Request "));
        state.ResumeTiming();
        process::subMonitorMailFolders();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ConvertNewMails)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::runWithWidgets(argc, argv); }
