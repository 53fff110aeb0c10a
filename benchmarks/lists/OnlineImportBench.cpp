// The web-form import from the test web-form server on loopback: one timer
// run that fetches 100 waiting tickets, each with a 20 KB attachment, and
// makes their posts, rows and attachments; the peak memory of the process
// is reported with it (a reply over the cap never enters memory whole).
// And one run of a single record just under the reply cap (4 MB), of
// plain text or of character references to a control character: held_ms is
// the longest time the helpdesk's events waited during the run, which is
// how long a person's click would go unanswered. The confirmation row sends
// the demo's confirmation mail, which quotes the whole description back.
#include "BenchWorld.h"

#include "foundation/OutlookCode.h"
#include "lists/modOnline.h"
#include "platform/web/Web.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "tests/platform/web/server/WebFormServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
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

// One record file of the given description, as large as the reply cap
// allows (4 MB less a little for the other fields).
QByteArray nearTheCap(const QByteArray& unit)
{
    const QByteArray head = "<ticket><record><id>1</id><name>Ann</name><email>ann@example.com</email><phone>555</phone>"
                            "<subject>Near the cap</subject><description>";
    const QByteArray tail = "</description><created>2026-12-01 09:30:00</created></record></ticket>";
    const qsizetype room = 4 * 1024 * 1024 - 1024 - head.size() - tail.size();
    return head + unit.repeated(room / unit.size()) + tail;
}

void BM_ImportOneRecordNearTheCap(benchmark::State& state, const QByteArray& unit)
{
    World& w = world();
    const QByteArray record = nearTheCap(unit);
    const int64_t before = foundation::objHelpDeskFolder->Items()->Count();
    qint64 held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.server->writeFile(QStringLiteral("1.xml"), record);
        w.server->writeFile(QStringLiteral("masterTicket.xml"), "<master><count>1</count></master>");
        state.ResumeTiming();
        held = std::max(held, bench::heldDuring([] { lists::subGetTicketsFromXMLDocs(false); }));
    }
    if (foundation::objHelpDeskFolder->Items()->Count() - before != state.iterations() || w.server->waitingCount() != 0)
        state.SkipWithError("the record did not become a ticket");
    state.counters["record_MB"] = static_cast<double>(record.size()) / (1024.0 * 1024.0);
    state.counters["held_ms"] = static_cast<double>(held);
}
// Lines of a caller's text, with markup to be shown as text.
BENCHMARK_CAPTURE(BM_ImportOneRecordNearTheCap, text,
                  QByteArray("The printer on floor 3 prints &lt;b&gt;blank&lt;/b&gt; pages &amp; stops.\r\n"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// A control character XML forbids, as a reference, before every letter.
BENCHMARK_CAPTURE(BM_ImportOneRecordNearTheCap, control_references, QByteArray("&#1;x"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The longest time the helpdesk's events waited during one import run.
qint64 heldDuringImport()
{
    return bench::heldDuring([] { lists::subGetTicketsFromXMLDocs(false); });
}

// A plain record near the cap with the demo's confirmation mail on: the
// mail to the caller carries the whole description.
void BM_ImportOneRecordNearTheCapConfirmed(benchmark::State& state)
{
    World& w = world();
    auto& other = *storage::objSettings->OtherSettings;
    other.SetValue(QStringLiteral("ConvertedEmailSubject"), vb::Variant(QStringLiteral("Your helpdesk ticket: [SUBJECT] {[TICKETID]}")));
    other.SetValue(QStringLiteral("ConvertedEmailMessage"),
                   vb::Variant(QStringLiteral("Thank you for your mail. It is now helpdesk ticket [TICKETID]; keep {[TICKETID]} in "
                                              "the subject of any reply about it.\r\n\r\nYour mail:\r\n[BODY]")));
    const QByteArray record =
        nearTheCap(QByteArray("The printer on floor 3 prints &lt;b&gt;blank&lt;/b&gt; pages &amp; stops.\r\n"));
    const int64_t before = foundation::objHelpDeskFolder->Items()->Count();
    qint64 held = 0;
    int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.server->writeFile(QStringLiteral("1.xml"), record);
        w.server->writeFile(QStringLiteral("masterTicket.xml"), "<master><count>1</count></master>");
        state.ResumeTiming();
        peak = std::max(peak, bench::peakGrowthKb([&] { held = std::max(held, heldDuringImport()); }));
    }
    other.SetValue(QStringLiteral("ConvertedEmailMessage"), vb::Variant(QString()));
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    if (foundation::objHelpDeskFolder->Items()->Count() - before != state.iterations() || w.server->waitingCount() != 0)
        state.SkipWithError("the record did not become a ticket");
    state.counters["record_MB"] = static_cast<double>(record.size()) / (1024.0 * 1024.0);
    state.counters["held_ms"] = static_cast<double>(held);
}
BENCHMARK(BM_ImportOneRecordNearTheCapConfirmed)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return bench::runWithWidgets(argc, argv); }
