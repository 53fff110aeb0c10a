// The OLAP provider and the cube file: reading the connection string, the
// clauses and the insert; the Access select rewritten for the SQLite driver;
// a build through unixODBC read back; the failures (no row, bad values,
// unknown sources, a fault while writing) leaving no file; foreign and
// damaged cube files refused.
#include "AdoTestSupport.h"

#include "platform/ado/CubeFile.h"
#include "platform/ado/OlapProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace adotest;
using ado::cube::LevelType;
using ado::olap::Target;

namespace {

// The cube statement every test here shares: four dimensions, two of them TYPE TIME, each starting
// with an All level, then a COUNT measure and a SUM measure. Positions in the parsed definition
// follow this text, so every index used below depends on it: Subject 0, Category 1, Date 2, Date
// Week 3, and within Category the levels All 0, Category 1, Type 2.
const QString kClauses = QStringLiteral(
    "DIMENSION [Subject], LEVEL [All] TYPE ALL, LEVEL [Subject],"
    "DIMENSION [Category], LEVEL [All] TYPE ALL, LEVEL [Category],LEVEL [Type],"
    "DIMENSION [Date] TYPE TIME, LEVEL [All] TYPE ALL, LEVEL [Year] TYPE YEAR, LEVEL [Quarter] TYPE QUARTER, "
    "LEVEL [Month] TYPE MONTH, LEVEL [Day] TYPE DAY, "
    "DIMENSION [Date Week] TYPE TIME, LEVEL [All] TYPE ALL, LEVEL [Year] TYPE YEAR, LEVEL [Quarter] TYPE QUARTER, "
    "LEVEL [Week] TYPE WEEK, LEVEL [Day] TYPE DAY, "
    "MEASURE [Number] FUNCTION COUNT,MEASURE [Hours] FUNCTION SUM");
// The seven insert targets, in the order the select columns must supply them. [Type] is named
// without its dimension, and [Date] and [Date Week] name whole time dimensions rather than levels.
// Callers append the SELECT themselves.
const QString kColumns = QStringLiteral(
    "INSERT INTO OCWCube ([Subject].[Subject],[Type], [Category].[Category],  [Date],  [Date Week], [Number], "
    "[Hours]  )OPTIONS ATTEMPT_ANALYSIS ");

// Builds a full provider connection string around a cube file path, an insert statement and a
// source connection string, in the layout the first test parses.
QString cubeString(const QString& file, const QString& insert, const QString& source)
{
    // q wraps a value in double quotes and doubles each quote inside it, so a"b becomes "a""b".
    // This lets semicolons in the insert or source text stay part of the value.
    auto q = [](QString v) { return u'"' + v.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    return QStringLiteral("Provider=MSOLAP; Initial Catalog=[OCWCube]; Data Source=") + file +
           QStringLiteral("; CreateCube=CREATE CUBE [OCWCube] ( ") + kClauses + QStringLiteral(" ); InsertInto=") +
           q(insert) + QStringLiteral(";Source_DSN=") + q(source);
}

// Runs SQL text on a SQLite file named by path, creating the file if it is missing. ASSERT_EQ in a
// void function only returns early, so a failed open skips the statement instead of ending the
// test.
void exec(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* message = nullptr;
    // SQLite's error text, if any, is printed with the failure; sqlite3_free on a null message
    // does nothing.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// Each test gets a fresh temporary folder holding a SQLite source table. The cube path is only
// named, never created here, so a test can tell whether a build left a file behind.
class CubeBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = dir.file(QStringLiteral("source.db"));
        // Dates as the Access-kind file keeps them (automation dates) and as
        // SQL Server gives them (ISO texts); Nulls in every kind of column.
        exec(source,
             "CREATE TABLE t (subject TEXT, type TEXT, category TEXT, closed, hours);"
             "INSERT INTO t VALUES ('Printer jams', 'Printer', 'Hardware', 46085.5, 1.5);"   // 2026-03-04 noon
             "INSERT INTO t VALUES ('Mail down', 'Mail', 'Software', '2026-03-05 10:00:00', 2);"
             "INSERT INTO t VALUES ('Open one', 'Printer', 'Hardware', 0, NULL);"           // the zero date
             "INSERT INTO t VALUES ('No date', NULL, NULL, NULL, 0.25);");
        // No file exists at this path until a build succeeds.
        cube = dir.file(QStringLiteral("Brannock.cub"));
    }
    // The seven columns follow kColumns: closed feeds both time dimensions, and subject feeds the
    // COUNT measure as well as its level. from lets a case swap the table or add a WHERE.
    QString select(const char* from = "FROM t") const
    {
        return kColumns + QStringLiteral("SELECT subject, type, category, closed, closed, subject, hours ") +
               QString::fromLatin1(from);
    }
    // A driver connection string that reaches the SQLite source through ODBC.
    QString sqliteSource() const { return QStringLiteral("DRIVER=SQLite3;Database=") + source; }
    // Opens a new connection with the given string and returns the error number errorOf reports, 0
    // when Open raises nothing. The whole cube build runs inside this Open.
    int32_t open(const QString& connection, QString* description = nullptr)
    {
        auto cn = std::make_shared<ado::Connection>();
        return testsupport::errorOf([&] { cn->Open(connection, QString(), QString(), -1); }, description);
    }
    // Hidden files are listed too, so a journal or temporary file left by a failed build would
    // show up in the checks.
    QStringList filesLeft() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    testsupport::TempFolder dir;
    QString source;
    QString cube;
};

}  // namespace

TEST(OlapString, ReadsEveryPartWithQuotesAndParenthesesInside)
{
    // Quoted values may hold semicolons, doubled quotes and parentheses, and the catalog is given
    // in brackets; each part must come back unquoted and whole.
    const ado::olap::CubeRequest r = ado::olap::parseRequest(
        QStringLiteral("Provider=MSOLAP; Initial Catalog=[OCWCube]; Data Source=C:\\Q\\Brannock.cub; "
                       "CreateCube=CREATE CUBE [OCWCube] ( DIMENSION [a (b)], LEVEL [c] ); "
                       "InsertInto=\"INSERT INTO OCWCube ([a (b)].[c]) SELECT \"\"x\"\"; 'y'\";"
                       "Source_DSN=\"DSN=Quillon Access Database;DBQ=C:\\Q\\Quillon.mdb;\""));
    EXPECT_EQ(r.catalog, QStringLiteral("OCWCube"));
    EXPECT_EQ(r.dataSource, QStringLiteral("C:\\Q\\Brannock.cub"));
    // The parentheses inside [a (b)] do not end the statement; the one matching the opening "("
    // does, and it is kept in the text.
    EXPECT_EQ(r.createCube, QStringLiteral("CREATE CUBE [OCWCube] ( DIMENSION [a (b)], LEVEL [c] )"));
    // The doubled quotes collapse to single ones, and the ; and 'y' inside the quoted value stay
    // part of the insert.
    EXPECT_EQ(r.insertInto, QStringLiteral("INSERT INTO OCWCube ([a (b)].[c]) SELECT \"x\"; 'y'"));
    EXPECT_EQ(r.sourceDsn, QStringLiteral("DSN=Quillon Access Database;DBQ=C:\\Q\\Quillon.mdb;"));
}

TEST(OlapString, ResolvesEveryInsertColumnToALevelATimeDimensionOrAMeasure)
{
    const ado::cube::Definition def = ado::olap::parseCreateCube(QStringLiteral("CREATE CUBE [OCWCube] ( ") + kClauses +
                                                                 QStringLiteral(" )"));
    // The four DIMENSION clauses give four dimensions; a measure is not counted among them.
    ASSERT_EQ(def.dimensions.size(), 4u);
    EXPECT_EQ(def.dimensions[1].levels[2].name, QStringLiteral("Type"));
    EXPECT_TRUE(def.dimensions[2].time);
    // Date Week's levels are All, Year, Quarter, Week and Day, so index 3 is Week.
    EXPECT_EQ(def.dimensions[3].levels[3].type, LevelType::Week);
    EXPECT_EQ(def.measures[0].function, QStringLiteral("COUNT"));

    const ado::olap::InsertPlan plan = ado::olap::parseInsert(kColumns + QStringLiteral("SELECT 1"), def);
    ASSERT_EQ(plan.targets.size(), 7u);
    // Each tuple is kind, dimension, level and measure, with -1 where that kind has no such index.
    // [Type] resolves to level 2 of Category, the only dimension with a level of that name, and
    // time dimension targets carry no level.
    const std::vector<std::tuple<Target::Kind, int, int, int>> expected = {
        {Target::Level, 0, 1, -1},        {Target::Level, 1, 2, -1}, {Target::Level, 1, 1, -1},
        {Target::TimeDimension, 2, -1, -1}, {Target::TimeDimension, 3, -1, -1},
        {Target::Measure, -1, -1, 0},     {Target::Measure, -1, -1, 1}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const Target& t = plan.targets[i];
        EXPECT_EQ(std::make_tuple(t.kind, t.dimension, t.level, t.measure), expected[i]) << i;
    }
    // The plan keeps only the SELECT, without the column list or the OPTIONS clause.
    EXPECT_EQ(plan.select, QStringLiteral("SELECT 1"));

    QString description;
    // An unknown target fails with MissingParameter, and the description names it as written.
    EXPECT_EQ(testsupport::errorOf([&] { ado::olap::parseInsert(QStringLiteral("INSERT INTO OCWCube ([Hour]) SELECT 1"), def); },
                                   &description),
              ado::errors::MissingParameter);
    EXPECT_TRUE(description.contains(QStringLiteral("[Hour]"))) << description.toStdString();
    // Keys compare exactly.
    EXPECT_EQ(testsupport::errorOf([&] { ado::olap::parseInsert(QStringLiteral("INSERT INTO OCWCube ([subject].[Subject]) SELECT 1"), def); }),
              ado::errors::MissingParameter);
}

TEST(OlapString, StatementsItCannotReadFailWithoutTheNoDataNumber)
{
    // Each statement is broken in a different way: the CUBE keyword is missing, a level comes
    // before any dimension, the dimension type is unknown, the function is AVG, the comma between
    // dimension and level is missing, or a bracket is never closed. Every one must fail with
    // E_FAIL_.
    for (const char* bad : {"CREATE [x] ( )", "CREATE CUBE [x] ( LEVEL [a] )", "CREATE CUBE [x] ( DIMENSION [a] TYPE SPACE )",
                            "CREATE CUBE [x] ( MEASURE [m] FUNCTION AVG )", "CREATE CUBE [x] ( DIMENSION [a] LEVEL [b] )",
                            "CREATE CUBE [x] ( DIMENSION [a"}) {
        EXPECT_EQ(testsupport::errorOf([&] { ado::olap::parseCreateCube(QString::fromLatin1(bad)); }), ado::errors::E_FAIL_)
            << bad;
    }
}

TEST(OlapString, AccessSelectRunsOnSqliteWithJetArithmetic)
{
    // The rewritten text must run on plain SQLite. Int must floor, / must divide as reals, iif
    // must become something SQLite accepts, and a string literal holding Int( must stay as
    // written.
    const QString rewritten = ado::olap::accessSelectForSqlite(
        QStringLiteral("SELECT Int([t.rate]*[minutes]/60), t.minutes/60, iif(blnClosed=-1,'Int(x)','n'), Int(-1.5), Int(Null)"));
    EXPECT_FALSE(rewritten.contains(QStringLiteral("Int(")) && !rewritten.contains(QStringLiteral("'Int(x)'")));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t (rate REAL, minutes INTEGER, blnClosed INTEGER); INSERT INTO t VALUES (25.5, 70, -1)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, (rewritten + QStringLiteral(" FROM t")).toUtf8().constData(), -1, &st, nullptr),
              SQLITE_OK)
        << rewritten.toStdString() << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st, 0), 29);  // 25.5 * 70 / 60 = 29.75
    // In SQLite integer arithmetic 70 / 60 would give 1; the rewrite must keep the fraction.
    EXPECT_DOUBLE_EQ(sqlite3_column_double(st, 1), 70.0 / 60.0);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), "Int(x)");
    // Int floors toward minus infinity: -1.5 gives -2, not the -1 that truncation would give.
    EXPECT_EQ(sqlite3_column_int64(st, 3), -2);
    // Int of Null stays Null, not 0.
    EXPECT_EQ(sqlite3_column_type(st, 4), SQLITE_NULL);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST_F(CubeBuild, BuildsTheFileThroughOdbcAndReadsBackEveryLevel)
{
    // The build happens during Open; afterwards the folder holds exactly the cube and the source.
    ASSERT_EQ(open(cubeString(cube, select(), sqliteSource())), 0);
    EXPECT_EQ(filesLeft(), QStringList{QStringLiteral("Brannock.cub")} + QStringList{QStringLiteral("source.db")});
    // Every support user rebuilds it; other users read nothing.
    EXPECT_EQ(QFileInfo(cube).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    const ado::cube::Reader reader(cube);
    EXPECT_EQ(reader.definition().name, QStringLiteral("OCWCube"));
    // All four source rows are counted, including the row with no date and the row with the zero
    // date.
    EXPECT_EQ(reader.rowCount(), 4);
    // lines formats each summary line of dimension d, level l as member=count/sum, with - for a
    // missing value. Null keys appear as the empty member, which sorts first.
    auto lines = [&](int d, int l) {
        QStringList out;
        for (const ado::cube::SummaryLine& line : reader.summary(d, l)) {
            QStringList values;
            for (const auto& v : line.values)
                values << (v ? QString::number(*v) : QStringLiteral("-"));
            out << line.member + u'=' + values.join(u'/');
        }
        return out;
    };
    // Hardware has two rows whose hours are 1.5 and Null, so its sum is 1.5. The row with a Null
    // category gives =1/0.25.
    EXPECT_EQ(lines(1, 1), (QStringList{"=1/0.25", "Hardware=2/1.5", "Software=1/2"}));
    EXPECT_EQ(lines(1, 2), (QStringList{"=1/0.25", "Mail=1/2", "Printer=2/1.5"}));
    // The All level takes every row: count 4, and hours 1.5 + 2 + 0.25 = 3.75 with the Null
    // skipped.
    EXPECT_EQ(lines(1, 0), (QStringList{"All=4/3.75"}));
    // The zero date falls in 1899, and its only hours are Null, so its sum shows as -. The
    // automation date and the ISO text both land in 2026: 1.5 + 2 = 3.5.
    EXPECT_EQ(lines(2, 1), (QStringList{"=1/0.25", "1899=1/-", "2026=2/3.5"}));
    EXPECT_EQ(lines(2, 2), (QStringList{"=1/0.25", "1899 Q4=1/-", "2026 Q1=2/3.5"}));
    EXPECT_EQ(lines(2, 3), (QStringList{"=1/0.25", "1899-12=1/-", "2026-03=2/3.5"}));
    // At day level the two 2026 rows separate, one on each day, and the zero date shows as the
    // serial 0 day.
    EXPECT_EQ(lines(2, 4), (QStringList{"=1/0.25", "1899-12-30=1/-", "2026-03-04=1/1.5", "2026-03-05=1/2"}));
    // Week labels put both March days of 2026 in week 10 and the zero date in week 52 of 1899.
    EXPECT_EQ(lines(3, 3), (QStringList{"=1/0.25", "1899-W52=1/-", "2026-W10=2/3.5"}));
}

TEST_F(CubeBuild, FailuresLeaveNoFileAndOnlyAnEmptySourceSaysNoData)
{
    // One failing build: a label, the insert, the source string, the expected error number and a
    // text the description must contain.
    struct Case {
        const char* name;
        QString insert;
        QString source;
        int32_t number;
        const char* says;
    };
    // Only the empty result gives SyntaxError. A text where a number or date is needed gives
    // MultipleStep, while query, column-count and source faults give E_FAIL_.
    const Case cases[] = {
        {"no row", select("FROM t WHERE 1 = 0"), sqliteSource(), ado::errors::SyntaxError, "no rows"},
        {"text for a number", kColumns + QStringLiteral("SELECT subject, type, category, closed, closed, subject, subject FROM t"),
         sqliteSource(), ado::errors::MultipleStep, "[Hours] is not a number"},
        {"text for a date", kColumns + QStringLiteral("SELECT subject, type, category, subject, closed, subject, hours FROM t"),
         sqliteSource(), ado::errors::MultipleStep, "[Date] is not a date"},
        {"query fault", select("FROM nowhere"), sqliteSource(), ado::errors::E_FAIL_, "no such table"},
        {"too few columns", kColumns + QStringLiteral("SELECT subject FROM t"), sqliteSource(), ado::errors::E_FAIL_,
         "1 columns for 7"},
        {"empty DSN", select(), QStringLiteral("DSN=;DBQ=") + source + u';', ado::errors::E_FAIL_, "No ODBC data source"},
        {"unknown DSN", select(), QStringLiteral("DSN=Nobody's Access;DBQ=") + source + u';', ado::errors::E_FAIL_,
         "not defined"},
        {"missing file", select(), QStringLiteral("DSN=X Access;DBQ=") + dir.file(QStringLiteral("none.mdb")) + u';',
         ado::errors::E_FAIL_, "does not exist"},
        {"no server", select(), QStringLiteral("DRIVER=SQL Server;SERVER=127.0.0.1;PORT=1;UID=sa;PWD=Secret;pw"),
         ado::errors::E_FAIL_, "cannot be opened"},
    };
    for (const Case& c : cases) {
        QString description;
        EXPECT_EQ(open(cubeString(cube, c.insert, c.source), &description), c.number) << c.name;
        EXPECT_TRUE(description.contains(QLatin1String(c.says))) << c.name << ": " << description.toStdString();
        // The descriptions must echo neither the password from the source string nor its DBQ part.
        EXPECT_FALSE(description.contains(QStringLiteral("Secret"))) << c.name;
        EXPECT_FALSE(description.contains(QStringLiteral("DBQ="))) << c.name;
        // A failed build leaves no cube file and no leftovers of any kind.
        EXPECT_EQ(filesLeft(), QStringList{QStringLiteral("source.db")}) << c.name;
    }
}

TEST_F(CubeBuild, AFaultWhileWritingLeavesNoFile)
{
    // The write hook throws FileError while the cube is being written, and its message becomes the
    // Open description.
    ado::cube::setWriteHook([] { throw ado::cube::FileError(QStringLiteral("disk full")); });
    QString description;
    EXPECT_EQ(open(cubeString(cube, select(), sqliteSource()), &description), ado::errors::E_FAIL_);
    // The hook is cleared so later tests build normally; EXPECT does not leave the test, so this
    // line always runs.
    ado::cube::setWriteHook({});
    EXPECT_EQ(description, QStringLiteral("disk full"));
    EXPECT_EQ(filesLeft(), QStringList{QStringLiteral("source.db")});
}

TEST_F(CubeBuild, ForeignAndDamagedFilesAreRefusedWithAMessage)
{
    // A text file at the cube path.
    testsupport::writeFile(cube, "Brannock cube, but only text");
    const QString plainDb = dir.file(QStringLiteral("plain.cub"));
    // A valid SQLite file that holds no cube tables.
    exec(plainDb, "CREATE TABLE x (a)");
    const QString damaged = dir.file(QStringLiteral("damaged.cub"));
    // A real build whose facts table is then dropped.
    ASSERT_EQ(open(cubeString(damaged, select(), sqliteSource())), 0);
    exec(damaged, "DROP TABLE facts");
    const std::pair<QString, const char*> cases[] = {
        {cube, "is not a statistics cube"},
        {plainDb, "is not a statistics cube"},
        {damaged, "is damaged"},
        {dir.file(QStringLiteral("none.cub")), "does not exist"},
    };
    // Each path must make the Reader constructor throw FileError with the given text; ADD_FAILURE
    // flags a constructor that returns.
    for (const auto& [path, says] : cases) {
        try {
            ado::cube::Reader reader(path);
            ADD_FAILURE() << path.toStdString();
        } catch (const ado::cube::FileError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(says))) << e.message().toStdString();
        }
    }
}
