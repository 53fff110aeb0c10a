// Throughput of the Jet provider against plain SQLite on the same file and
// the same queries: opening 100,000 ticket rows (in a warm process, and as the
// first open of a fresh process, with its peak memory), a Like search over
// them, and 10,000 AddNew/Update in one process.
//
// The machine may be busy: compare the two sides as ratios, measured in one
// run with the samples interleaved:
//   quillon_ado_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                     --benchmark_report_aggregates_only=true
// Both sides open the file in the same threading mode (no mutex), and every
// sample that writes works on a file of its own, removed afterwards.
#include "platform/ado/Ado.h"
#include "platform/ado/Dao.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>
#include <vector>

namespace {

// The run's temporary folder, owned by main; each file the benchmarks make is put here.
QTemporaryDir* g_dir = nullptr;
QString g_program;
// The first argument that switches the program into the child side of the fresh-process benchmark.
const char* const kChildOption = "--open-in-child";

// A file name not used before in this run, repetitions included.
QString freshPath(const QString& stem)
{
    // Shared by all callers and incremented before use, so the first ADO file is "add-ado-1.mdb"
    // and no name recurs, even across repetitions.
    static int counter = 0;
    return g_dir->filePath(QStringLiteral("%1-%2.mdb").arg(stem).arg(++counter));
}

void removeFile(const QString& path)
{
    // The "-wal" and "-shm" companions are the files SQLite's write-ahead mode (set in the SQLite
    // AddNew benchmark) leaves beside the database.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

sqlite3* openPlain(const QString& path)
{
    sqlite3* s = nullptr;
    // Read-write without the create flag, so the file must already exist; makeFile's DAO step
    // makes it.
    sqlite3_open_v2(path.toUtf8().constData(), &s, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    return s;
}

// The table is defined through DAO, then filled through plain SQLite in one transaction; rows = 0
// leaves an empty table, which the AddNew benchmarks start from.
void makeFile(const QString& path, int rows)
{
    auto db = dao::DBEngine().CreateDatabase(path);
    auto td = db->CreateTableDef(QStringLiteral("tblTickets"));
    auto id = td->CreateField(QStringLiteral("intTicketID"), dao::dbLong);
    // intTicketID is the auto-increment key that the ADO AddNew benchmark reads back after each
    // Update.
    id->setAttributes(dao::dbAutoIncrField);
    td->Fields()->Append(id);
    db->TableDefs()->Append(td);
    const struct {
        const char* name;
        int type;
    } cols[] = {{"strTicketSubject", dao::dbText}, {"strDescription", dao::dbMemo}, {"strCustomerName", dao::dbText},
                {"intPriority", dao::dbInteger},   {"dteCreated", dao::dbDate},     {"dteClosed", dao::dbDate},
                {"blnClosed", dao::dbBoolean},     {"curRate", dao::dbCurrency},    {"strTicketID", dao::dbText},
                {"strCustomerPhone", dao::dbText}};
    for (const auto& c : cols) {
        // Text columns get a size of 255; every other type passes 0.
        auto f = td->CreateField(QString::fromLatin1(c.name), c.type, c.type == dao::dbText ? 255 : 0);
        f->setAllowZeroLength(true);
        td->Fields()->Append(f);
    }
    // The DAO side is closed before SQLite opens the same file for the inserts.
    db->Close();
    sqlite3* s = openPlain(path);
    // One transaction around all rows, so the 100,000 inserts commit once instead of one by one.
    sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s,
                       "INSERT INTO tblTickets (strTicketSubject, strDescription, strCustomerName, intPriority, dteCreated, "
                       "dteClosed, blnClosed, curRate, strTicketID, strCustomerPhone) VALUES (?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    // Row i cycles through 500 callers (i % 500) and priorities 0 to 2; its dates are 45000 + i/10
    // and one day later (i = 25 gives 45002.5 and 45003.5), and odd rows are closed (-1), even
    // rows open (0).
    for (int i = 1; i <= rows; ++i) {
        const QByteArray subject = QStringLiteral("Ticket %1 about the printer").arg(i).toUtf8();
        const QByteArray desc = QStringLiteral("Description %1 with some longer text of the caller").arg(i).toUtf8();
        const QByteArray who = QStringLiteral("Caller %1").arg(i % 500).toUtf8();
        const QByteArray tid = QByteArray::number(i);
        // SQLITE_TRANSIENT makes SQLite copy the text, since these byte arrays end with the loop
        // iteration.
        sqlite3_bind_text(st, 1, subject.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, desc.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, who.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, i % 3);
        sqlite3_bind_double(st, 5, 45000.0 + i / 10.0);
        sqlite3_bind_double(st, 6, 45001.0 + i / 10.0);
        sqlite3_bind_int(st, 7, (i % 2) ? -1 : 0);
        sqlite3_bind_double(st, 8, 12.5);
        sqlite3_bind_text(st, 9, tid.constData(), -1, SQLITE_TRANSIENT);
        // SQLITE_STATIC is enough here: the literal outlives the statement.
        sqlite3_bind_text(st, 10, "0123", -1, SQLITE_STATIC);
        sqlite3_step(st);
        // Reset lets the same prepared statement take the next row's bindings.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(s);
}

const QString& bigFile()
{
    // Built once, on first use, and then shared by every read benchmark of the process; the child
    // process gets the path as an argument instead.
    static const QString path = [] {
        const QString p = g_dir->filePath(QStringLiteral("big.mdb"));
        makeFile(p, 100000);
        return p;
    }();
    return path;
}

// Written with doubled percent signs; BM_LikeSearch turns each "%%" into the single "%" wildcard
// before either side runs it.
const char* const kLike =
    "Select * from tblTickets where blnClosed = -1  AND ((strCustomerName Like '%%printer 4%%') or (strDescription "
    "Like '%%text 77%%') or (strTicketID Like '%%777%%') or (strCustomerPhone Like '%%zz%%') or (strTicketSubject Like "
    "'%%ticket 4242%%')) ORDER BY dteClosed DESC";

int64_t adoReadAll(const QString& path, const QString& sql)
{
    auto cn = std::make_shared<ado::Connection>();
    cn->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path);
    auto rs = std::make_shared<ado::Recordset>();
    rs->setActiveConnection(cn);
    // A client-side, read-only cursor over the whole result.
    rs->setCursorLocation(ado::adUseClient);
    rs->setLockType(ado::adLockReadOnly);
    rs->Open(sql);
    int64_t n = 0;
    // The two Field objects are looked up once, so each row only reads their values; the loop
    // counts rows until Eof.
    auto subject = rs->Fields(vb::Variant("strTicketSubject"));
    auto closed = rs->Fields(vb::Variant("dteClosed"));
    while (!rs->Eof()) {
        benchmark::DoNotOptimize(subject->Value());
        benchmark::DoNotOptimize(closed->Value());
        ++n;
        rs->MoveNext();
    }
    return n;
}

int64_t sqliteReadAll(const QString& path, const char* sql)
{
    sqlite3* s = openPlain(path);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, sql, -1, &st, nullptr);
    int64_t n = 0;
    const int ncol = sqlite3_column_count(st);
    // Every column of every row is read: text is decoded into a QString, any other type (NULL
    // included) is read as a double.
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < ncol; ++i) {
            if (sqlite3_column_type(st, i) == SQLITE_TEXT)
                benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
            else
                benchmark::DoNotOptimize(sqlite3_column_double(st, i));
        }
        ++n;
    }
    sqlite3_finalize(st);
    sqlite3_close(s);
    return n;
}

const char* const kAll = "Select * from tblTickets";

int64_t readAll(bool ado, const QString& path, const char* sql)
{
    // The ADO side takes the query as a QString, SQLite as the UTF-8 bytes.
    return ado ? adoReadAll(path, QString::fromLatin1(sql)) : sqliteReadAll(path, sql);
}

// min and p95 beside the mean and median of the repetitions.
void statistics(benchmark::internal::Benchmark* b)
{
    // The smallest repetition, reported beside the mean and median.
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("p95", [](const std::vector<double>& v) {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        // The index is floor(0.95 × n), never past n − 1: nine repetitions give index 8, the
        // slowest, and twenty give index 19.
        return s[std::min(s.size() - 1, static_cast<size_t>(0.95 * static_cast<double>(s.size())))];
    });
}

// ---- open in a warm process ---------------------------------------------------

void BM_OpenTicketRecordset(benchmark::State& state, bool ado)
{
    const QString& path = bigFile();
    // This untimed first read also builds the shared file through bigFile, so file creation never
    // falls into a timed iteration.
    readAll(ado, path, kAll);  // the first open is measured on its own (below)
    for (auto _ : state)
        state.counters["rows"] = static_cast<double>(readAll(ado, path, kAll));
    // Counts 100,000 rows per iteration, the size of the shared file.
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK_CAPTURE(BM_OpenTicketRecordset, Ado, true)->Unit(benchmark::kMillisecond)->Apply(statistics);
BENCHMARK_CAPTURE(BM_OpenTicketRecordset, Sqlite, false)->Unit(benchmark::kMillisecond)->Apply(statistics);

// ---- first open in a fresh process ----------------------------------------------

struct ChildSample {
    // Seconds summed over user and system time of the child process, measured around the open
    // only.
    double cpuSeconds = 0;   // user + system time of the open
    double wallSeconds = 0;
    double peakKb = 0;       // the process's peak resident memory
    double grownKb = 0;      // the peak less what the process held before the open
};

// User plus system time of this process: 1 s 700,000 µs of user and 0 s 400,000 µs of system time
// give 2.1 s.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A line of /proc/self/status in kB: VmRSS now, VmHWM the peak of this
// program image (ru_maxrss would also count what the parent held at fork).
double statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmHWM:     12345 kB" yields 12345: the key is cut off, blanks trimmed and
    // the first word read; a missing key or an unreadable file gives 0.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(qstrlen(key))).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// The child's side: one open, then its figures on standard output.
int runChild(const QString& side, const QString& path)
{
    // Resident memory before the open, so the parent can subtract it from the peak.
    const double before = statusKb("VmRSS:");
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const int64_t n = readAll(side == u"ado", path, kAll);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpuSeconds() - cpu0;
    // Five fields in a fixed order: rows, processor seconds, wall seconds, peak kB, kB before the
    // open; openInChild reads them by position.
    std::printf("%lld %.6f %.6f %.0f %.0f\n", static_cast<long long>(n), cpu, wall, statusKb("VmHWM:"), before);
    return 0;
}

ChildSample openInChild(bool ado, const QString& path)
{
    QProcess child;
    // The program runs itself with the child option, the side and the file; runChild treats any
    // side other than "ado" as SQLite.
    child.start(g_program, {QString::fromLatin1(kChildOption), ado ? QStringLiteral("ado") : QStringLiteral("sqlite"), path});
    // No time limit (-1): the child runs until its open ends.
    child.waitForFinished(-1);
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    ChildSample s;
    // Output that is not five fields, or a row count other than 100,000, leaves every figure at 0.
    if (f.size() != 5 || f[0].toLongLong() != 100000)
        return s;
    s.cpuSeconds = f[1].toDouble();
    s.wallSeconds = f[2].toDouble();
    s.peakKb = f[3].toDouble();
    // The growth is the peak less what the child held before the open: a peak of 90,000 kB after
    // 10,000 kB gives 80,000 kB.
    s.grownKb = s.peakKb - f[4].toDouble();
    return s;
}

void BM_FirstOpenInFreshProcess(benchmark::State& state, bool ado)
{
    const QString& path = bigFile();
    double wall = 0, peak = 0, grown = 0;
    for (auto _ : state) {
        const ChildSample s = openInChild(ado, path);
        // A zero processor time marks a failed child and ends the benchmark with an error.
        if (s.cpuSeconds <= 0) {
            state.SkipWithError("the child process failed");
            break;
        }
        // With UseManualTime this processor time, not the parent's clock, is the iteration's time.
        state.SetIterationTime(s.cpuSeconds);
        wall += s.wallSeconds;
        peak += s.peakKb;
        grown += s.grownKb;
    }
    // wall, peak and grown are sums over the samples; dividing by the iteration count (at least 1,
    // so never by zero) gives means, shown in milliseconds and in MB (kB / 1024).
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["wall_ms"] = wall / n * 1000.0;
    state.counters["peak_MB"] = peak / n / 1024.0;
    state.counters["grown_MB"] = grown / n / 1024.0;
}
// Time: the child's processor time for the open (the machine may be busy).
BENCHMARK_CAPTURE(BM_FirstOpenInFreshProcess, Ado, true)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond)->Apply(statistics);
// Five children per side, each a first open in a fresh process.
BENCHMARK_CAPTURE(BM_FirstOpenInFreshProcess, Sqlite, false)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond)->Apply(statistics);

// ---- Like --------------------------------------------------------------------------

void BM_LikeSearch(benchmark::State& state, bool ado)
{
    const QString& path = bigFile();
    // The real wildcards: every "%%" of kLike becomes "%".
    const QByteArray sql = QByteArray(kLike).replace("%%", "%");
    // Untimed warm-up read, like the open benchmark; no item count is set, since the number of
    // matching rows is not fixed.
    readAll(ado, path, sql.constData());
    for (auto _ : state)
        state.counters["rows"] = static_cast<double>(readAll(ado, path, sql.constData()));
}
BENCHMARK_CAPTURE(BM_LikeSearch, Ado, true)->Unit(benchmark::kMillisecond)->Apply(statistics);
BENCHMARK_CAPTURE(BM_LikeSearch, Sqlite, false)->Unit(benchmark::kMillisecond)->Apply(statistics);

// ---- AddNew/Update -----------------------------------------------------------------

void BM_AddNewUpdate10k_Ado(benchmark::State& state)
{
    for (auto _ : state) {
        // File creation and opening fall outside the timed part; only the 10,000 AddNew/Update
        // pairs are measured.
        state.PauseTiming();
        const QString path = freshPath(QStringLiteral("add-ado"));
        makeFile(path, 0);
        {
            auto cn = std::make_shared<ado::Connection>();
            cn->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path);
            auto rs = std::make_shared<ado::Recordset>();
            rs->setActiveConnection(cn);
            rs->setCursorLocation(ado::adUseClient);
            rs->setLockType(ado::adLockOptimistic);
            // The condition matches no row of the new, empty table, so the recordset starts empty
            // and holds only the rows added below.
            rs->Open(QStringLiteral("Select * from tblTickets where strTicketID = ''"));
            state.ResumeTiming();
            for (int i = 0; i < 10000; ++i) {
                rs->AddNew();
                rs->Fields(vb::Variant("strTicketSubject"))->setValue(vb::Variant(QStringLiteral("Subject %1").arg(i)));
                rs->Fields(vb::Variant("strDescription"))->setValue(vb::Variant(QStringLiteral("Text")));
                rs->Fields(vb::Variant("intPriority"))->setValue(vb::Variant(int16_t(1)));
                rs->Fields(vb::Variant("blnClosed"))->setValue(vb::Variant(false));
                rs->Fields(vb::Variant("dteCreated"))->setValue(vb::Variant::date(45000.5));
                rs->Update();
                // The new row's auto-increment ID is read back after each Update, as the SQLite
                // side reads its last row ID.
                benchmark::DoNotOptimize(rs->Fields(vb::Variant("intTicketID"))->Value());
            }
            state.PauseTiming();
            cn->Close();
        }
        removeFile(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
void BM_AddNewUpdate10k_Sqlite(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshPath(QStringLiteral("add-sqlite"));
        makeFile(path, 0);
        sqlite3* s = openPlain(path);
        // Write-ahead journal with normal syncing, set before timing; without an explicit
        // transaction each insert commits on its own.
        sqlite3_exec(s, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(s,
                           "INSERT INTO tblTickets (strTicketSubject, strDescription, intPriority, blnClosed, dteCreated) "
                           "VALUES (?,?,?,?,?)",
                           -1, &st, nullptr);
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            const QByteArray subject = QStringLiteral("Subject %1").arg(i).toUtf8();
            sqlite3_bind_text(st, 1, subject.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, "Text", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 3, 1);
            sqlite3_bind_int(st, 4, 0);
            sqlite3_bind_double(st, 5, 45000.5);
            sqlite3_step(st);
            sqlite3_reset(st);
            // The SQLite counterpart of reading back the new intTicketID.
            benchmark::DoNotOptimize(sqlite3_last_insert_rowid(s));
        }
        state.PauseTiming();
        sqlite3_finalize(st);
        sqlite3_close(s);
        removeFile(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
// Three iterations per side, each on a file of its own.
BENCHMARK(BM_AddNewUpdate10k_Ado)->Unit(benchmark::kMillisecond)->Iterations(3)->Apply(statistics);
BENCHMARK(BM_AddNewUpdate10k_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->Apply(statistics);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exactly "program --open-in-child side path": the child side runs before
    // benchmark::Initialize, so no benchmark flags are parsed there.
    if (argc == 4 && qstrcmp(argv[1], kChildOption) == 0)
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    // The program's own path, which openInChild starts as the child.
    g_program = QCoreApplication::applicationFilePath();
    // Lives until main returns, so the shared file and every fresh file stay available to all
    // benchmarks and are removed at the end.
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
