// Throughput of the Jet provider against plain SQLite on the same file and
// the same queries: opening 100,000 ticket rows, a Like search over them,
// and 10,000 AddNew/Update in one process.
#include "platform/ado/Ado.h"
#include "platform/ado/Dao.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

QTemporaryDir* g_dir = nullptr;

QString makeFile(const QString& name, int rows)
{
    const QString path = g_dir->filePath(name);
    auto db = dao::DBEngine().CreateDatabase(path);
    auto td = db->CreateTableDef(QStringLiteral("tblTickets"));
    auto id = td->CreateField(QStringLiteral("intTicketID"), dao::dbLong);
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
        auto f = td->CreateField(QString::fromLatin1(c.name), c.type, c.type == dao::dbText ? 255 : 0);
        f->setAllowZeroLength(true);
        td->Fields()->Append(f);
    }
    db->Close();
    sqlite3* s = nullptr;
    sqlite3_open(path.toUtf8().constData(), &s);
    sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s,
                       "INSERT INTO tblTickets (strTicketSubject, strDescription, strCustomerName, intPriority, dteCreated, "
                       "dteClosed, blnClosed, curRate, strTicketID, strCustomerPhone) VALUES (?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    for (int i = 1; i <= rows; ++i) {
        const QByteArray subject = QStringLiteral("Ticket %1 about the printer").arg(i).toUtf8();
        const QByteArray desc = QStringLiteral("Description %1 with some longer text of the caller").arg(i).toUtf8();
        const QByteArray who = QStringLiteral("Caller %1").arg(i % 500).toUtf8();
        const QByteArray tid = QByteArray::number(i);
        sqlite3_bind_text(st, 1, subject.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, desc.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, who.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, i % 3);
        sqlite3_bind_double(st, 5, 45000.0 + i / 10.0);
        sqlite3_bind_double(st, 6, 45001.0 + i / 10.0);
        sqlite3_bind_int(st, 7, (i % 2) ? -1 : 0);
        sqlite3_bind_double(st, 8, 12.5);
        sqlite3_bind_text(st, 9, tid.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 10, "0123", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(s);
    return path;
}

const QString& bigFile()
{
    static const QString path = makeFile(QStringLiteral("big.mdb"), 100000);
    return path;
}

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
    rs->setCursorLocation(ado::adUseClient);
    rs->setLockType(ado::adLockReadOnly);
    rs->Open(sql);
    int64_t n = 0;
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
    sqlite3* s = nullptr;
    sqlite3_open(path.toUtf8().constData(), &s);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, sql, -1, &st, nullptr);
    int64_t n = 0;
    const int ncol = sqlite3_column_count(st);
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

void BM_OpenTicketRecordset_Ado(benchmark::State& state)
{
    const QString& path = bigFile();
    for (auto _ : state)
        state.counters["rows"] = static_cast<double>(adoReadAll(path, QStringLiteral("Select * from tblTickets")));
    state.SetItemsProcessed(state.iterations() * 100000);
}
void BM_OpenTicketRecordset_Sqlite(benchmark::State& state)
{
    const QString& path = bigFile();
    for (auto _ : state)
        state.counters["rows"] = static_cast<double>(sqliteReadAll(path, "Select * from tblTickets"));
    state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_LikeSearch_Ado(benchmark::State& state)
{
    const QString& path = bigFile();
    const QString sql = QString::fromLatin1(kLike).replace(QStringLiteral("%%"), QStringLiteral("%"));
    for (auto _ : state)
        state.counters["rows"] = static_cast<double>(adoReadAll(path, sql));
}
void BM_LikeSearch_Sqlite(benchmark::State& state)
{
    const QString& path = bigFile();
    const QByteArray sql = QByteArray(kLike).replace("%%", "%");
    for (auto _ : state)
        state.counters["rows"] = static_cast<double>(sqliteReadAll(path, sql.constData()));
}

void BM_AddNewUpdate10k_Ado(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = makeFile(QStringLiteral("add-ado-%1.mdb").arg(round++), 0);
        auto cn = std::make_shared<ado::Connection>();
        cn->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path);
        auto rs = std::make_shared<ado::Recordset>();
        rs->setActiveConnection(cn);
        rs->setCursorLocation(ado::adUseClient);
        rs->setLockType(ado::adLockOptimistic);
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
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
void BM_AddNewUpdate10k_Sqlite(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = makeFile(QStringLiteral("add-sqlite-%1.mdb").arg(round++), 0);
        sqlite3* s = nullptr;
        sqlite3_open(path.toUtf8().constData(), &s);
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
            benchmark::DoNotOptimize(sqlite3_last_insert_rowid(s));
        }
        state.PauseTiming();
        sqlite3_finalize(st);
        sqlite3_close(s);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

BENCHMARK(BM_OpenTicketRecordset_Ado)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTicketRecordset_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeSearch_Ado)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeSearch_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddNewUpdate10k_Ado)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddNewUpdate10k_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
