// The XML loader alone: one load of a local file made of one construct
// (plain text, references, elements, attributes, declarations, nesting,
// other encodings), at 1, 2 and 4 MB (the reply cap, less a little). The
// time of a load grows with the document's bytes, never faster, whether
// the document loads or a bound refuses it; peak_MB is how much the
// process's resident memory rose during the load, "loaded" says which of
// the two it was.
#include "BenchWorld.h"
#include "platform/web/Web.h"
#include "platform/web/XmlDom.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace {

// The document of about `size` bytes: `head`, then `unit` as often as it
// fits, then `tail`.
struct Construct {
    QByteArray head;
    QByteArray unit;
    QByteArray tail;
    QByteArray document(qsizetype size) const
    {
        const qsizetype room = std::max<qsizetype>(0, size - head.size() - tail.size());
        return head + unit.repeated(std::max<qsizetype>(1, room / unit.size())) + tail;
    }
};

// The same construct with its units numbered ("#" becomes 0, 1, 2 …).
QByteArray numbered(const QByteArray& unit, qsizetype size)
{
    QByteArray out;
    for (int i = 0; out.size() + unit.size() + 8 < size; ++i)
        out += QByteArray(unit).replace("#", QByteArray::number(i));
    return out;
}

void BM_Load(benchmark::State& state, const std::function<QByteArray(qsizetype)>& make)
{
    const qsizetype size = state.range(0) * 1024 * 1024 - 1024;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.xml"));
    const QByteArray bytes = make(size);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        state.SkipWithError("cannot write the document");
        return;
    }
    file.close();
    web::DOMDocument doc;
    doc.setAsync(false);
    bool loaded = false;
    int64_t peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, bench::peakGrowthKb([&] { loaded = doc.load(path); }));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    state.counters["loaded"] = loaded ? 1 : 0;
    state.SetLabel(loaded ? "loaded" : doc.parseError()->reason().left(60).toStdString());
}

const QByteArray kRecordHead = "<ticket><record><id>1</id><name>Ann</name><subject>S</subject><description>";
const QByteArray kRecordTail = "</description></record></ticket>";

const std::pair<const char*, std::function<QByteArray(qsizetype)>> kConstructs[] = {
    {"text", [](qsizetype n) { return Construct{kRecordHead, "The printer prints &lt;b&gt;blank&lt;/b&gt;.\r\n", kRecordTail}.document(n); }},
    {"cdata", [](qsizetype n) { return Construct{kRecordHead + "<![CDATA[", "The printer <b>jams</b>.\r\n", "]]>" + kRecordTail}.document(n); }},
    {"control_references", [](qsizetype n) { return Construct{kRecordHead, "&#1;x", kRecordTail}.document(n); }},
    {"padded_references", [](qsizetype n) { return Construct{kRecordHead, "&#x000000001;x", kRecordTail}.document(n); }},
    {"raw_controls", [](qsizetype n) { return Construct{kRecordHead, "\x01x", kRecordTail}.document(n); }},
    {"elements", [](qsizetype n) { return Construct{kRecordHead, "<f>x</f>", kRecordTail}.document(n); }},
    {"comments", [](qsizetype n) { return Construct{kRecordHead, "<!--x-->", kRecordTail}.document(n); }},
    {"attributes", [](qsizetype n) { return "<ticket><record" + numbered(" a#=\"1\"", n - 64) + "/></ticket>"; }},
    {"attribute_lists", [](qsizetype n) {
         return "<!DOCTYPE ticket [" + numbered("<!ATTLIST a# x CDATA \"v\">", n / 2) + "]><ticket>" +
                QByteArray("<a/>").repeated(n / 8) + "</ticket>"; }},
    {"entity_declarations", [](qsizetype n) {
         return "<!DOCTYPE ticket [" + numbered("<!ENTITY e# \"x\">", n - 64) + "]><ticket/>"; }},
    {"entity_references", [](qsizetype n) {
         return Construct{"<!DOCTYPE ticket [<!ENTITY co \"Example Company Ltd\">]>" + kRecordHead, "&co;", kRecordTail}.document(n); }},
    {"nested", [](qsizetype n) {
         return QByteArray("<e>").repeated(n / 7) + QByteArray("</e>").repeated(n / 7); }},
    {"utf7_nested", [](qsizetype n) {
         return "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + QByteArray("+ADw-e+AD4-").repeated(n / 11); }},
    {"utf16_text", [](qsizetype n) {
         const QString text = QString::fromUtf8(Construct{kRecordHead, "The printer jams.\r\n", kRecordTail}.document(n / 2));
         return QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2); }},
};

const bool kRegistered = [] {
    for (const auto& [name, make] : kConstructs)
        benchmark::RegisterBenchmark((std::string("BM_Load/") + name).c_str(), BM_Load, make)
            ->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(5);
    return true;
}();

}  // namespace

// With an application, as in the programs: the parse runs on its worker.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
