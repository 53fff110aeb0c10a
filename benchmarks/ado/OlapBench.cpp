// Building the statistics cube over 100,000 source rows through unixODBC and
// the SQLite driver, and reading one level's summary back from the file.
#include "platform/ado/Ado.h"
#include "platform/ado/CubeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Source rows written by makeSource and the per-iteration item count of the build benchmark.
constexpr int kRows = 100000;

QString makeSource(const QString& path)
{
    sqlite3* s = nullptr;
    // sqlite3_open creates the file when it is missing; the table definition and BEGIN run in one
    // exec.
    sqlite3_open(path.toUtf8().constData(), &s);
    sqlite3_exec(s,
                 "CREATE TABLE t (subject TEXT, closed TEXT, month TEXT, weekday TEXT, type TEXT, category TEXT, "
                 "caller TEXT, priority TEXT, dte REAL, person TEXT, id INTEGER, callercat TEXT, minutes INTEGER, "
                 "rate REAL, open INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, "INSERT INTO t VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    // Each row binds 15 values in column order through k, matching the 15 placeholders; k starts
    // at 1 as SQLite's bind indices do.
    for (int i = 1; i <= kRows; ++i) {
        // Distinct values cycle: 2000 subjects, 40 types, 8 categories, 500 callers and 20
        // persons.
        const QByteArray subject = QStringLiteral("Ticket %1").arg(i % 2000).toUtf8();
        const QByteArray type = QStringLiteral("Type %1").arg(i % 40).toUtf8();
        const QByteArray category = QStringLiteral("Category %1").arg(i % 8).toUtf8();
        const QByteArray caller = QStringLiteral("Caller %1").arg(i % 500).toUtf8();
        const QByteArray person = QStringLiteral("Person %1").arg(i % 20).toUtf8();
        int k = 1;
        sqlite3_bind_text(st, k++, subject.constData(), -1, SQLITE_TRANSIENT);
        // Two rows of every three are "True": i = 3 gives "False", i = 4 gives "True".
        sqlite3_bind_text(st, k++, i % 3 ? "True" : "False", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, k++, "March", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, k++, "Monday", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, k++, type.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, category.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, caller.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, i % 2 ? "Normal" : "High", -1, SQLITE_STATIC);
        // 50 rows per unit of the date value: i = 100 gives 44002.0.
        sqlite3_bind_double(st, k++, 44000.0 + i / 50.0);
        sqlite3_bind_text(st, k++, person.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, k++, i);
        sqlite3_bind_text(st, k++, "Staff", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, k++, i % 300);
        sqlite3_bind_double(st, k++, 25.5);
        // Every fourth row (i % 4 == 0) has a NULL in open; the others get i % 1000.
        if (i % 4)
            sqlite3_bind_int(st, k++, i % 1000);
        else
            sqlite3_bind_null(st, k++);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(s);
    // Returned so the caller can append it straight to the driver string.
    return path;
}

// Builds the cube connection string: the cube definition from d, then the INSERT INTO that fills
// it from the source, in quotes, then the source's DSN in quotes.
QString cubeString(const QString& cube, const QString& source)
{
    QString d;
    // Four dimensions of a single level below All.
    for (const char* n : {"Subject", "Closed", "Month", "Weekday"})
        d += QStringLiteral("DIMENSION [%1], LEVEL [All] TYPE ALL, LEVEL [%1],").arg(QLatin1String(n));
    d += QStringLiteral("DIMENSION [Category], LEVEL [All] TYPE ALL, LEVEL [Category],LEVEL [Type],"
                        "DIMENSION [Priority], LEVEL [All] TYPE ALL, LEVEL [Priority],"
                        "DIMENSION [Responsible], LEVEL [All] TYPE ALL, LEVEL [Responsible],"
                        "DIMENSION [Caller category], LEVEL [All] TYPE ALL, LEVEL [Caller category],LEVEL [Caller],");
    for (const char* n : {"Date", "Date Week"})
        d += QStringLiteral("DIMENSION [%1] TYPE TIME, LEVEL [All] TYPE ALL, LEVEL [Year] TYPE YEAR, LEVEL [Quarter] "
                            "TYPE QUARTER, LEVEL [%2] TYPE %3, LEVEL [Day] TYPE DAY, ")
                 .arg(QLatin1String(n), QLatin1String(n[5] ? "Week" : "Month"), QLatin1String(n[5] ? "WEEK" : "MONTH"));
    // Number counts, the other three measures sum.
    d += QStringLiteral("MEASURE [Number] FUNCTION COUNT,MEASURE [Hours] FUNCTION SUM,MEASURE [Rate] FUNCTION SUM,"
                        "MEASURE [Hours open] FUNCTION SUM");
    // Minutes become hours on the way in: 90 minutes give 1.5 hours and, at a rate of 25.5, 25.5 ×
    // 90 / 60 = 38.25; a NULL in open stays NULL in Hours open.
    const QString insert = QStringLiteral(
        "INSERT INTO OCWCube ([Subject].[Subject],[Closed].[Closed],[Month].[Month],[Weekday].[Weekday],[Type], "
        "[Category].[Category], [Caller], [Priority].[Priority], [Date], [Date Week], [Responsible].[Responsible], "
        "[Number], [Caller category].[Caller category], [Hours], [Rate], [Hours open]) "
        "SELECT subject, closed, month, weekday, type, category, caller, priority, dte, dte, person, id, callercat, "
        "minutes/60.0, rate*minutes/60, open/60.0 FROM t");
    return QStringLiteral("Provider=MSOLAP; Initial Catalog=[OCWCube]; Data Source=") + cube +
           QStringLiteral("; CreateCube=CREATE CUBE [OCWCube] ( ") + d + QStringLiteral(" ); InsertInto=\"") + insert +
           QStringLiteral("\";Source_DSN=\"") + source + u'"';
}

QTemporaryDir* g_dir = nullptr;

void BM_BuildCube100k(benchmark::State& state)
{
    // The source is made once, outside the loop, so only the cube builds are timed.
    const QString source = QStringLiteral("DRIVER=SQLite3;Database=") + makeSource(g_dir->filePath(QStringLiteral("s.db")));
    const QString cube = g_dir->filePath(QStringLiteral("Brannock.cub"));
    for (auto _ : state) {
        // Each build starts with no cube file.
        QFile::remove(cube);
        auto cn = std::make_shared<ado::Connection>();
        // Opening the connection with this string is what builds the cube; the connection is
        // dropped at the end of each iteration.
        cn->Open(cubeString(cube, source), QString(), QString(), -1);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BuildCube100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SummaryOfALevel100k(benchmark::State& state)
{
    // Opens the cube file the build benchmark leaves in the same folder, so this benchmark needs
    // that build to have run earlier in the process; the reader is opened once, outside the timed
    // loop.
    const ado::cube::Reader reader(g_dir->filePath(QStringLiteral("Brannock.cub")));
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.summary(7, 2));  // the callers
}
BENCHMARK(BM_SummaryOfALevel100k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Holds the source database and the cube for the whole run and removes them when main returns.
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
