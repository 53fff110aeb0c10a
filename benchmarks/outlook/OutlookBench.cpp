// Mail store benchmarks: adding items, Items.Item(i) and Find by a user
// property over folders of up to 50,000 items, and the delay from one
// attachment's Save to another attachment's ItemAdd / CustomPropertyChange
// (the log write and the poll; the event loop polls every 50 ms on top).
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/detail/Session.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <random>

using namespace outlook;

namespace {

struct Fixture {
    QTemporaryDir dir;
    ApplicationPtr app;
    FolderPtr folder;
};

// One profile per folder size, filled once. The benchmarks that add items
// ask for their own (forAdding), so that the others always read folders of
// the size they name.
Fixture& fixture(int items, bool forAdding = false)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[{items, forAdding}];
    if (!f) {
        f = std::make_unique<Fixture>();
        const QString profile = f->dir.path() + QStringLiteral("/profile");
        store::createProfile(profile, {QStringLiteral("Bench User"), QStringLiteral("bench@example.com"), 12});
        f->app = openSeparateSession(profile);
        f->folder = f->app->GetNamespace(QStringLiteral("MAPI"))->GetDefaultFolder(olFolderInbox);
        detail::Transaction t(f->app->session()->db());
        for (int i = 1; i <= items; ++i) {
            ItemPtr p = f->folder->Items()->Add(QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
            p->SetSubject(QStringLiteral("Ticket %1").arg(i));
            p->UserProperties()->Find(QStringLiteral("Ticket ID"))->SetValue(QString::number(i));
            p->Save();
        }
        t.commit();
    }
    return *f;
}

void BM_AddItem(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)), true);
    ItemsPtr items = f.folder->Items();
    for (auto _ : state) {
        ItemPtr p = items->Add(QStringLiteral("IPM.Post"));
        p->SetSubject(QStringLiteral("added"));
        p->Save();
    }
}
BENCHMARK(BM_AddItem)->Arg(1000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_ItemByIndex(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Fixture& f = fixture(n);
    ItemsPtr items = f.folder->Items();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(1, n);
    for (auto _ : state)
        benchmark::DoNotOptimize(items->Item(pick(rng)));
}
BENCHMARK(BM_ItemByIndex)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_FindByUserProperty(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Fixture& f = fixture(n);
    ItemsPtr items = f.folder->Items();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(1, n);
    for (auto _ : state) {
        ItemPtr found = items->Find(QStringLiteral("[Ticket ID] ='%1'").arg(pick(rng)));
        if (!found)
            state.SkipWithError("not found");
    }
}
BENCHMARK(BM_FindByUserProperty)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_SaveToOtherProcessItemAdd(benchmark::State& state)
{
    Fixture& f = fixture(1000, true);
    ApplicationPtr other = openSeparateSession(f.app->session()->profile());
    ItemsPtr watched = other->GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(f.folder->EntryID())->Items();
    int arrived = 0;
    Connection c = watched->ItemAdd().connect([&](ItemPtr) { ++arrived; });
    ItemsPtr items = f.folder->Items();
    for (auto _ : state) {
        const int before = arrived;
        ItemPtr p = items->Add(QStringLiteral("IPM.Post"));
        p->Save();
        while (arrived == before)
            other->session()->poll();
    }
}
BENCHMARK(BM_SaveToOtherProcessItemAdd)->Unit(benchmark::kMicrosecond);

void BM_TypingToOtherProcessCustomPropertyChange(benchmark::State& state)
{
    Fixture& f = fixture(1000, true);
    ApplicationPtr other = openSeparateSession(f.app->session()->profile());
    ItemPtr post = f.folder->Items()->Add(QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
    post->Save();
    InspectorPtr shown = f.app->Inspectors()->Add(post);
    ItemPtr theirs = other->GetNamespace(QStringLiteral("MAPI"))->GetItemFromID(post->EntryID());
    int changes = 0;
    Connection c = theirs->CustomPropertyChange().connect([&](const QString&) { ++changes; });
    UserPropertyPtr status = post->UserProperties()->Find(QStringLiteral("Custom Status"));
    int i = 0;
    for (auto _ : state) {
        const int before = changes;
        status->SetValue(QString::number(++i));
        while (changes == before)
            other->session()->poll();
    }
    shown->Close(olDiscard);
}
BENCHMARK(BM_TypingToOtherProcessCustomPropertyChange)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
