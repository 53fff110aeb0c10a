// The web-form import of one hostile record (the shapes an attacker's
// server serves: thousands of attributes, attribute lists and their
// defaults, entity declarations, two encodings, a comment before the
// record, padded references, a plain record near the cap), from the test
// web-form server on loopback: held_ms is the longest time the helpdesk's
// events waited during the run, peak_MB how much the process's resident
// memory rose, ticket whether the record became a ticket of its own (1) or
// was kept as an unreadable one (0).
#include "BenchWorld.h"

#include "foundation/OutlookCode.h"
#include "lists/modOnline.h"
#include "platform/ui/MsgBox.h"
#include "platform/web/Web.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "tests/platform/web/server/WebFormServer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace {

// Holds the loopback web-form server beside the shared helpdesk world; the import finds it through
// the PathToOnlineHelpDesk setting.
struct World : bench::HelpdeskWorld {
    std::unique_ptr<testsupport::WebFormServer> server;

    // The server is created under the world's own folder before its address is stored, since the
    // setting needs that address.
    World()
    {
        web::registerComponents();
        // A box the import shows (a record kept unreadable, say) is answered
        // at once: nobody sits at a bench.
        ui::setMsgBoxAnswerer([](const ui::MsgBoxRecord&) { return ui::vbOK; });
        server = std::make_unique<testsupport::WebFormServer>(dir.path() + QStringLiteral("/web"));
        storage::objSettings->OtherSettings->SetValue(QStringLiteral("PathToOnlineHelpDesk"),
                                                      vb::Variant(server->baseAddress()));
    }
};

// Built on the first call, inside a benchmark, not while the rows register at program start.
World& world()
{
    static World w;
    return w;
}

// The doctype, if given, becomes an internal subset before the record; inside goes after created,
// within the record.
QByteArray record(const QByteArray& doctype, const QByteArray& inside = {}, const QByteArray& description = "Text")
{
    return (doctype.isEmpty() ? QByteArray() : "<!DOCTYPE ticket [" + doctype + "]>") +
           "<ticket><record><id>1</id><name>Ann</name><email>ann@example.com</email><phone>555</phone>"
           "<subject>Hostile</subject><description>" + description + "</description><created>2026-12-01</created>" +
           inside + "</record></ticket>";
}

// Pattern copies with each # replaced by the index from 0: numbered(2, " a#=\"1\"") gives ` a0="1"
// a1="1"`.
QByteArray numbered(int count, const char* pattern)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(pattern).replace("#", QByteArray::number(i));
    return out;
}

// record({}) starts with "<ticket><record>", exactly 16 bytes, so mid(16) keeps the rest and the
// attributes land inside the record's own opening tag.
QByteArray manyAttributes(int count)
{
    return "<ticket><record" + numbered(count, " a#=\"1\"") + ">" + record({}).mid(16);
}

// make runs once, before timing; confirmation sets ConvertedEmailMessage to a template quoting the
// body, otherwise to a single space.
void BM_ImportHostileRecord(benchmark::State& state, const std::function<QByteArray()>& make, bool confirmation)
{
    World& w = world();
    const QByteArray bytes = make();
    storage::objSettings->OtherSettings->SetValue(QStringLiteral("ConvertedEmailMessage"),
                                                  vb::Variant(confirmation ? QStringLiteral("Ticket [TICKETID]: [BODY]")
                                                                           : QStringLiteral(" ")));
    qint64 held = 0;
    int64_t peak = 0;
    bool ticket = false;
    for (auto _ : state) {
        // Both files are written again, untimed, on every pass so each import reads the same
        // record and count.
        state.PauseTiming();
        w.server->writeFile(QStringLiteral("1.xml"), bytes);
        w.server->writeFile(QStringLiteral("masterTicket.xml"), "<master><count>1</count></master>");
        const int32_t before = foundation::objHelpDeskFolder->Items()->Count();
        state.ResumeTiming();
        // The held time is measured inside the memory probe, so both cover the same import call.
        peak = std::max(peak, bench::peakGrowthKb([&] {
            held = std::max(held, bench::heldDuring([] { lists::subGetTicketsFromXMLDocs(false); }));
        }));
        state.PauseTiming();
        const auto items = foundation::objHelpDeskFolder->Items();
        // Exactly one new item must appear; otherwise the run is skipped and returns before any
        // counter is set.
        if (items->Count() != before + 1) {
            state.SkipWithError("the record is neither a ticket nor kept");
            return;
        }
        // The newest item is taken as the import's result; a failed cast or a changed subject
        // counts as kept unreadable.
        const auto post = std::dynamic_pointer_cast<outlook::PostItem>(items->Item(items->Count()));
        ticket = post && post->Subject() == QStringLiteral("Hostile");
        state.ResumeTiming();
    }
    // Counters are written once, after the loop; with one iteration they describe that single
    // import.
    state.counters["record_KB"] = static_cast<double>(bytes.size()) / 1024.0;
    state.counters["held_ms"] = static_cast<double>(held);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    state.counters["ticket"] = ticket ? 1 : 0;
}

// Twenty thousand empty a elements, shared by the first default row.
const QByteArray kElements20k = QByteArray("<a/>").repeated(20000);

// Generators run only when their benchmark runs, so no large input is built at start-up;
// confirmation defaults to off.
const struct {
    const char* name;
    std::function<QByteArray()> make;
    bool confirmation = false;
} kRows[] = {
    {"attributes_100000", [] { return manyAttributes(100000); }},
    {"attributes_200000", [] { return manyAttributes(200000); }},
    {"default_10000_chars_x_20000", [] { return record("<!ATTLIST a x CDATA \"" + QByteArray(10000, 'd') + "\">", kElements20k); }},
    {"defaults_1500_x_1500", [] {
         // 1,500 defaults on one element, applied to 1,500 elements.
         return record("<!ATTLIST a" + numbered(1500, " x# CDATA \"v\"") + ">", QByteArray("<a/>").repeated(1500)); }},
    {"default_of_entities_x_10000", [] {
         // Ten references to a 4,000-byte entity make each default 40,000 bytes once expanded,
         // over 10,000 elements.
         return record("<!ENTITY e \"" + QByteArray(4000, 'e') + "\"><!ATTLIST a x CDATA \"" +
                       QByteArray("&e;").repeated(10) + "\">", QByteArray("<a/>").repeated(10000)); }},
    {"default_50000_chars_x_40000", [] {
         return record("<!ATTLIST a x CDATA \"" + QByteArray(50000, 'd') + "\">", QByteArray("<a/>").repeated(40000)); }},
    {"attribute_lists_40000", [] { return record(numbered(40000, "<!ATTLIST a# x CDATA \"v\">"), numbered(40000, "<a#/>")); }},
    {"utf8_then_utf7_20000_levels", [] {
         // The declaration names two encodings; the body is one run repeated 20,000 times, then
         // the closing run as many times.
         return "<?xml version=\"1.0\" encoding=\"utf-8\" encoding=\"UTF-7\"?>" +
                record({}, QByteArray("+ADw-e+AD4-").repeated(20000) + QByteArray("+ADw-/e+AD4-").repeated(20000)); }},
    {"entities_150000_unused", [] { return record(numbered(150000, "<!ENTITY e# \"x\">")); }},
    {"comment_before_record", [] { return record({}).replace("<ticket><record>", "<ticket><!--x--><record>"); }},
    {"padded_reference", [] { return record({}).replace("Ann", "Ann&#x000000001;"); }},
    {"plain_3_9_MB_confirmation_on", [] {
         // 146,000 lines of 28 bytes give 4,088,000 bytes, about 3.9 MB.
         return record({}, {}, QByteArray("Line of the caller's text.\r\n").repeated(146000)); }, true},
    {"plain_3_9_MB_confirmation_off", [] {
         return record({}, {}, QByteArray("Line of the caller's text.\r\n").repeated(146000)); }},
};

// Runs during static initialisation and registers each row as BM_ImportHostileRecord/<name>, one
// iteration in milliseconds; the bool exists only to force that run.
const bool kRegistered = [] {
    for (const auto& row : kRows)
        benchmark::RegisterBenchmark((std::string("BM_ImportHostileRecord/") + row.name).c_str(), BM_ImportHostileRecord,
                                     row.make, row.confirmation)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

}  // namespace

// Startup and running are left to the shared bench helper.
int main(int argc, char** argv) { return bench::runWithWidgets(argc, argv); }
