// Mail store benchmarks: adding items, Items.Item(i) and Find by a user
// property over folders of up to 50,000 items, the delay from one
// attachment's Save to another attachment's ItemAdd / CustomPropertyChange
// (the log write and the poll alone), the same end to end between two
// processes (the listener on its event loop), and what a process that only
// listens costs while nothing happens.
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/detail/Session.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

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

// ---- two processes ------------------------------------------------------------------
// The listening process is this program started again with kListenOption:
// it attaches to the profile, watches the Inbox and, on its event loop,
// prints each arrival's subject with the monotonic clock's reading (the same
// clock in both processes). With a number of seconds instead of a folder it
// only listens, then prints its processor time and wake-ups.

constexpr const char* kListenOption = "--listen";
QString g_program;

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The process's processor time to the nanosecond (getrusage counts whole
// clock ticks, far coarser than a poll).
double cpuSeconds()
{
    QFile f(QStringLiteral("/proc/self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(0).toDouble() / 1e9;
}

long wakeups()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

int runListener(const QString& profile, const QString& idleSeconds)
{
    ApplicationPtr app = openSession(profile);
    ItemsPtr inbox = app->GetNamespace(QStringLiteral("MAPI"))->GetDefaultFolder(olFolderInbox)->Items();
    Connection c = inbox->ItemAdd().connect([](ItemPtr item) {
        std::printf("%s %lld\n", item->Subject().toUtf8().constData(), static_cast<long long>(monotonicNs()));
        std::fflush(stdout);
    });
    if (!idleSeconds.isEmpty()) {
        // Measured from a second after the start, when the attachment has settled.
        double cpu0 = 0;
        long wake0 = 0;
        QTimer::singleShot(1000, [&] {
            cpu0 = cpuSeconds();
            wake0 = wakeups();
            QTimer::singleShot(idleSeconds.toInt() * 1000, [&] {
                std::printf("%.9f %ld\n", cpuSeconds() - cpu0, wakeups() - wake0);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        });
        return QCoreApplication::exec();
    }
    // Ends when the benchmark closes its end of the pipe.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char b;
        if (::read(STDIN_FILENO, &b, 1) <= 0)
            QCoreApplication::quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

void BM_SaveToItemAddInAnotherProcess(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString profile = dir.path() + QStringLiteral("/profile");
    store::createProfile(profile, {QStringLiteral("Bench User"), QStringLiteral("bench@example.com"), 12});
    ApplicationPtr app = openSeparateSession(profile);
    ItemsPtr inbox = app->GetNamespace(QStringLiteral("MAPI"))->GetDefaultFolder(olFolderInbox)->Items();
    QProcess listener;
    listener.start(g_program, {QString::fromLatin1(kListenOption), profile});
    auto readLine = [&]() -> QByteArray {
        while (!listener.canReadLine())
            if (!listener.waitForReadyRead(10000))
                return {};
        return listener.readLine().trimmed();
    };
    if (readLine() != "ready") {
        state.SkipWithError("the listening process did not start");
        return;
    }
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> gapMs(2, 30);
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        // Saves at random gaps, so that the fallback poll's phase is anything.
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(rng)));
        const QString subject = QStringLiteral("s%1").arg(++n);
        ItemPtr p = inbox->Add(QStringLiteral("IPM.Post"));
        p->SetSubject(subject);
        const qint64 t0 = monotonicNs();
        p->Save();
        QList<QByteArray> f;
        do
            f = readLine().split(' ');
        while (f.size() == 2 && f[0] != subject.toUtf8());
        if (f.size() != 2) {
            state.SkipWithError("the listener stopped answering");
            break;
        }
        const double latency = static_cast<double>(f[1].toLongLong() - t0) / 1e6;
        ms.push_back(latency);
        state.SetIterationTime(latency / 1000.0);
    }
    listener.closeWriteChannel();
    listener.waitForFinished(10000);
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))]; };
    state.counters["min_ms"] = ms.front();
    state.counters["median_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_SaveToItemAddInAnotherProcess)->UseManualTime()->Iterations(500)->Unit(benchmark::kMillisecond);

void BM_IdleListeningProcess(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString profile = dir.path() + QStringLiteral("/profile");
    store::createProfile(profile, {QStringLiteral("Bench User"), QStringLiteral("bench@example.com"), 12});
    const int seconds = 20;
    double cpu = 0, wakeups = 0;
    for (auto _ : state) {
        QProcess listener;
        listener.start(g_program, {QString::fromLatin1(kListenOption), profile, QString::number(seconds)});
        listener.waitForFinished(-1);
        const QList<QByteArray> f = listener.readAllStandardOutput().trimmed().split(' ');
        if (f.size() != 2) {
            state.SkipWithError("the listening process failed");
            return;
        }
        cpu += f[0].toDouble();
        wakeups += f[1].toDouble();
        state.SetIterationTime(f[0].toDouble());
    }
    const double n = static_cast<double>(state.iterations()) * seconds;
    state.counters["core_percent"] = cpu / n * 100.0;
    state.counters["wakeups_per_s"] = wakeups / n;
}
// Time: the listener's processor time over twenty idle seconds.
BENCHMARK(BM_IdleListeningProcess)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if ((argc == 3 || argc == 4) && qstrcmp(argv[1], kListenOption) == 0)
        return runListener(QString::fromLocal8Bit(argv[2]), argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString());
    g_program = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
