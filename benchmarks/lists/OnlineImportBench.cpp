// The web-form import from the test web-form server on loopback: one timer
// run that fetches 100 waiting tickets, each with a 20 KB attachment, and
// makes their posts, rows and attachments; the peak memory of the process
// is reported with it (a reply over the cap never enters memory whole).
#include "BenchWorld.h"

#include "foundation/OutlookCode.h"
#include "lists/modOnline.h"
#include "platform/web/Web.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "tests/platform/web/server/WebFormServer.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

constexpr int kTickets = 100;
constexpr int kAttachmentBytes = 20 * 1024;

struct World : bench::HelpdeskWorld {
    std::unique_ptr<testsupport::WebFormServer> server;

    World()
    {
        web::registerComponents();
        server = std::make_unique<testsupport::WebFormServer>(dir.path() + QStringLiteral("/web"));
        storage::objSettings->OtherSettings->SetValue(QStringLiteral("PathToOnlineHelpDesk"),
                                                      vb::Variant(server->baseAddress()));
    }

    void fileTickets() const
    {
        for (int i = 1; i <= kTickets; ++i)
            server->fileTicket({.name = QStringLiteral("Caller %1").arg(i),
                                .email = QStringLiteral("caller%1@example.com").arg(i),
                                .phone = QStringLiteral("555-%1").arg(i),
                                .subject = QStringLiteral("Printer on floor %1 jams").arg(i % 7),
                                .description = QStringLiteral("It jams on page 2.\r\nThe log is attached."),
                                .createdAt = QStringLiteral("2026-12-01 09:30:00"),
                                .attachmentName = QStringLiteral("log%1.txt").arg(i),
                                .attachment = QByteArray(kAttachmentBytes, 'a' + i % 26)});
    }
};

World& world()
{
    static World w;
    return w;
}

void BM_ImportHundredWithAttachments(benchmark::State& state)
{
    World& w = world();
    int64_t before = foundation::objHelpDeskFolder->Items()->Count();
    for (auto _ : state) {
        state.PauseTiming();
        w.fileTickets();
        before = foundation::objHelpDeskFolder->Items()->Count();
        state.ResumeTiming();
        lists::subGetTicketsFromXMLDocs(false);
    }
    if (foundation::objHelpDeskFolder->Items()->Count() - before != kTickets || w.server->waitingCount() != 0)
        state.SkipWithError("not every ticket imported and removed");
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["tickets_per_s"] = benchmark::Counter(kTickets, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImportHundredWithAttachments)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return bench::runWithWidgets(argc, argv); }
