// The statistics cube over a program folder with an Access-kind database and
// an ODBC configuration of the test's own: the clause list and the query of
// either kind, the ODBC string of a SQL Server database, the Access data
// source lookup, a build through the real data source read back level by
// level, the failures and their boxes, and the cube in all 15 languages.
#include "lists/modAccessDriver.h"
#include "lists/modCreateCube.h"
#include "lists/modFixCube.h"

#include "foundation/Phrases.h"
#include "platform/ado/Ado.h"
#include "platform/ado/CubeFile.h"
#include "platform/com/Com.h"
#include "platform/ui/MsgBox.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "tests/support/Fixture.h"
#include "tests/support/OdbcConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

using storage::objSettings;

namespace {

// A data source name that holds the word "Access", so the Access lookup of the code under test
// picks it whenever an OdbcConfig lists it.
const QString kAccessDsn = QStringLiteral("Quillon Access Database");

// Fixture over a program folder whose database is of the Access kind; the tests add rows to its
// tables through run, then build the cube and read it back.
class CubeTest : public testsupport::SystemTest {
protected:
    // The base fixture loads language 1 and sets up the settings and an Access database.
    CubeTest() : SystemTest({.language = 1, .settings = true, .database = testsupport::Database::Access}) {}
    void SetUp() override
    {
        SystemTest::SetUp();
        // Kind 2 and the Access file path make the cube read from the fixture's database; the
        // failure test restores these two values after each case, because one case switches to
        // kind 3.
        objSettings->ReportTo = 2;
        objSettings->ReportToValue = accessPath();
    }
    // The cube file that fncFixCube writes and that the reader and the viewer open.
    QString cubePath() const { return program().file(QStringLiteral("Brannock.cub")); }

    // Opens one Jet OLE DB connection to the Access file on first use and keeps it in db for later
    // statements, until a caller closes and resets it.
    void run(const QString& sql)
    {
        if (!db) {
            db = com::CreateObjectAs<ado::Connection>(QStringLiteral("ADODB.Connection"));
            db->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + accessPath());
        }
        // No result is read; only the effect on the tables counts.
        db->Execute(sql);
    }
    // Persons, types and tickets whose counts and sums are worked out by hand
    // in the test below.
    void fillTickets()
    {
        run(QStringLiteral("INSERT INTO tblPersons (intPersonID, strPersonName, curRate) VALUES (1, 'Jane Doe', 60)"));
        run(QStringLiteral("INSERT INTO tblPersons (intPersonID, strPersonName, curRate) VALUES (2, 'Tom Tech', 25.5)"));
        run(QStringLiteral("INSERT INTO tblTypes (intTicketType, strTypeDescription, strCategory) VALUES (1, 'Printer', 'Hardware')"));
        run(QStringLiteral("INSERT INTO tblTypes (intTicketType, strTypeDescription, strCategory) VALUES (2, 'Mail', 'Software')"));
        // Only the first five rows join to both a type and a person, so the cube holds five
        // tickets. Worked: 'Mail down' by Tom Tech, rate 25.5 and 70 minutes, gives hours 70/60 =
        // 1.16667, rate Int(25.5*70/60) = Int(29.75) = 29 and hours open 30/60 = 0.5. Priority 5
        // falls to 'High', blnClosed 0 to 'False', and the Null open minutes of 'Open one' show as
        // "-" where they stand alone.
        const char* tickets[] = {
            // subject, type, caller, priority, closed date, person, closed, minutes, caller category, month, weekday, minutes open
            "'Printer jams', 1, 'Carl', 0, #3/4/2026#, 1, -1, 90, 'Staff', 'March', 'Wednesday', 120",
            "'Mail down', 2, 'Dora', 1, #3/5/2026#, 2, -1, 70, 'Guests', 'March', 'Thursday', 30",
            "'Open one', 1, 'Eve', 2, #12/30/1899#, 2, 0, 10, 'Staff', 'April', 'Monday', Null",
            "'Odd priority', 2, 'Fred', 5, #4/1/2026#, 1, -1, 0, 'Staff', 'April', 'Wednesday', 60",
            // Reopened: it keeps its old close date and open minutes.
            "'Reopened', 2, 'Gil', 1, #2/2/2026#, 1, 0, 30, 'Guests', 'February', 'Monday', 45",
            // Out of the cube: no such type, no such person.
            "'No type', 99, 'Hal', 1, #3/4/2026#, 1, -1, 60, 'Staff', 'March', 'Wednesday', 60",
            "'No person', 1, 'Ida', 1, #3/4/2026#, 99, -1, 60, 'Staff', 'March', 'Wednesday', 60",
        };
        // Each row's values go between the column list and its closing parenthesis as one INSERT.
        for (const char* values : tickets)
            run(QStringLiteral("INSERT INTO tblTickets (strTicketSubject, intTicketType, strCustomerName, intPriority, "
                               "dteClosed, intAssignedTo, blnClosed, intMinutesWorked, strCustomerCategory, "
                               "strMonthName, strWeekdayName, intMinutesOpen) VALUES (") +
                QString::fromLatin1(values) + u')');
        // Closing and dropping the connection leaves the test no open handle on the file while the
        // cube is built, and the next run opens a new one.
        db->Close();
        db.reset();
    }

    // Empty until run first opens it, and empty again after each close.
    ado::ConnectionPtr db;
};

// "member=count/hours/rate/hours open" for each member of a level.
QStringList summary(const ado::cube::Reader& reader, const QString& dimension, int level)
{
    // The dimension is looked up by name to get its index, since the reader's summary takes an
    // index.
    const auto& dims = reader.definition().dimensions;
    for (size_t d = 0; d < dims.size(); ++d) {
        if (dims[d].name != dimension)
            continue;
        QStringList out;
        for (const ado::cube::SummaryLine& line : reader.summary(static_cast<int>(d), level)) {
            QStringList values;
            // A missing value prints "-" and the others print with six significant digits, so 2/3
            // reads 0.666667 and 153 stays 153.
            for (const auto& v : line.values)
                values << (v ? QString::number(*v, 'g', 6) : QStringLiteral("-"));
            out << line.member + u'=' + values.join(u'/');
        }
        return out;
    }
    // A dimension that is not in the cube gives one entry naming it, so a comparison fails and
    // shows which name was looked for.
    return {QStringLiteral("no dimension ") + dimension};
}

}  // namespace

// Compares the clause list and the insert query with their full texts, in the English names of
// language 1.
TEST_F(CubeTest, ClauseListAndQueryOfBothKindsAreTheSystemsTexts)
{
    EXPECT_EQ(lists::subBuildCubeStructure(),
              QStringLiteral(
                  "DIMENSION [Subject], LEVEL [All] TYPE ALL, LEVEL [Subject],"
                  "DIMENSION [Closed], LEVEL [All] TYPE ALL, LEVEL [Closed],"
                  "DIMENSION [Month], LEVEL [All] TYPE ALL, LEVEL [Month],"
                  "DIMENSION [Weekday], LEVEL [All] TYPE ALL, LEVEL [Weekday],"
                  "DIMENSION [Problem category], LEVEL [All] TYPE ALL, LEVEL [Problem category],LEVEL [Problem type],"
                  "DIMENSION [Priority], LEVEL [All] TYPE ALL, LEVEL [Priority],"
                  "DIMENSION [Responsible], LEVEL [All] TYPE ALL, LEVEL [Responsible],"
                  "DIMENSION [Caller category], LEVEL [All] TYPE ALL, LEVEL [Caller category],LEVEL [Caller],"
                  "DIMENSION [Date] TYPE TIME, LEVEL [All] TYPE ALL, LEVEL [Year] TYPE YEAR, LEVEL [Quarter] TYPE QUARTER, "
                  "LEVEL [Month] TYPE MONTH, LEVEL [Day] TYPE DAY, "
                  "DIMENSION [Date Week] TYPE TIME, LEVEL [All] TYPE ALL, LEVEL [Year] TYPE YEAR, LEVEL [Quarter] TYPE "
                  "QUARTER, LEVEL [Week] TYPE WEEK, LEVEL [Day] TYPE DAY, "
                  "MEASURE [Number] FUNCTION COUNT,MEASURE [Hours] FUNCTION SUM,MEASURE [Rate] FUNCTION SUM,"
                  "MEASURE [Hours open] FUNCTION SUM"));

    const QString columns = QStringLiteral(
        "INSERT INTO OCWCube ([Subject].[Subject],[Closed].[Closed],[Month].[Month],[Weekday].[Weekday],[Problem type], "
        "[Problem category].[Problem category], [Caller], [Priority].[Priority],  [Date],  [Date Week], "
        "[Responsible].[Responsible], [Number], [Caller category].[Caller category], [Hours], [Rate]  ,[Hours open]  "
        ")OPTIONS ATTEMPT_ANALYSIS ");
    const QString from = QStringLiteral(
        "FROM tblTypes INNER JOIN (tblPersons INNER JOIN tblTickets ON tblPersons.intPersonID = tblTickets.intAssignedTo) "
        "ON tblTypes.intTicketType = tblTickets.intTicketType");
    // Every kind but 3 takes the Access form.
    for (int32_t kind : {0, 2, 7}) {
        // Kinds 0, 2 and 7 must all give the Access text with IIf and Int; the kind goes into the
        // failure message.
        objSettings->ReportTo = kind;
        EXPECT_EQ(lists::fncBuildCubeInsertQuery(),
                  columns +
                      QStringLiteral(
                          "SELECT tblTickets.strTicketSubject, iif(blnClosed=-1,'True','False'),tblTickets.strMonthName, "
                          "tblTickets.strWeekdayName, tblTypes.strTypeDescription, tblTypes.strCategory, "
                          "tblTickets.strCustomerName, IIf([intPriority]=0,'Low',IIf([intPriority]=1,'Normal','High'))  ,"
                          "tblTickets.dteClosed, tblTickets.dteClosed as 'DateWeek', tblPersons.strPersonName, "
                          "tblTickets.intTicketID, tblTickets.strCustomerCategory, tblTickets.intMinutesWorked/60, "
                          "Int([tblPersons.curRate]*[intMinutesWorked]/60) ,tblTickets.intMinutesOpen/60 ") +
                      from)
            << kind;
    }
    // Kind 3 gives the SQL Server text: Case expressions instead of IIf, and the rate rounded to
    // money rather than cut by Int, while the column list and the FROM part stay the same.
    objSettings->ReportTo = 3;
    EXPECT_EQ(lists::fncBuildCubeInsertQuery(),
              columns +
                  QStringLiteral(
                      "SELECT tblTickets.strTicketSubject, 'Closed'= Case when tblTickets.blnClosed=0 then 'False' Else "
                      "'True' END,tblTickets.strMonthName, tblTickets.strWeekdayName, tblTypes.strTypeDescription, "
                      "tblTypes.strCategory, tblTickets.strCustomerName, 'Priority' = Case when tblTickets.intPriority = 0 "
                      "then 'Low' when tblTickets.intPriority = 1 Then 'Normal' Else 'High' End,tblTickets.dteClosed, "
                      "tblTickets.dteClosed as 'DateWeek', tblPersons.strPersonName, tblTickets.intTicketID, "
                      "tblTickets.strCustomerCategory, cast(round(intMinutesWorked ,2) as decimal)/60, "
                      "cast(round(tblPersons.curRate*intMinutesWorked/60 ,2) as money) as Rate ,tblTickets.intMinutesOpen/60 ") +
                  from);
}

// Each case maps one connection string to the ODBC string expected from fncGetODBCConnectString,
// which starts with DRIVER=SQL Server in every case.
TEST(CubeStrings, OdbcStringOfASqlServerConnection)
{
    // In the first case Provider and Persist Security Info are dropped, Integrated Security=SSPI
    // becomes Trusted_Connection=Yes, Initial Catalog becomes DATABASE and Data Source becomes
    // SERVER; in the second, Password and User ID become PWD and UID, while DSN,
    // Trusted_Connection, Server and Database pass as written.
    const std::pair<const char*, const char*> cases[] = {
        // The parts in their order; other keys dropped.
        {"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=QuillonSQL;Data Source=SRV\\SQL",
         "DRIVER=SQL Server;Trusted_Connection=Yes;DATABASE=QuillonSQL;SERVER=SRV\\SQL"},
        {"Password=pw;User ID=sa;DSN=Help;Trusted_Connection=No;Server=s2;Database=d2",
         "DRIVER=SQL Server;PWD=pw;UID=sa;DSN=Help;Trusted_Connection=No;Server=s2;Database=d2"},
        // Other letter case or blanks around a key: dropped.
        {"data source=x;Initial catalog=y; Password=p;User ID =u", "DRIVER=SQL Server"},
        // A value is cut at a second "="; a quoted one holding ";" or "}" goes in braces.
        {"Password=a=b;User ID=u", "DRIVER=SQL Server;PWD=a;UID=u"},
        {"Password=\"se;cr}et\";User ID=u", "DRIVER=SQL Server;PWD={se;cr}}et};UID=u"},
        {"Password='it''s';Data Source=srv", "DRIVER=SQL Server;PWD=it's;SERVER=srv"},
        {"", "DRIVER=SQL Server"},
    };
    // The input goes into the message, so a failing case can be told apart.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(lists::fncGetODBCConnectString(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(CubeStrings, AccessDataSourceIsTheFirstWhoseNameHoldsAccess)
{
    // The match is on "Access" in that letter case: "access" and "MS ACCESS" give an empty name,
    // and of two matching sources the first one listed wins.
    const std::pair<QStringList, QString> cases[] = {
        {{}, QString()},
        {{QStringLiteral("Foo"), kAccessDsn, QStringLiteral("Other Access")}, kAccessDsn},
        {{QStringLiteral("access"), QStringLiteral("MS ACCESS")}, QString()},
    };
    for (const auto& [sources, expected] : cases) {
        // The configuration lives for one loop pass, so each case sees only its own data sources.
        testsupport::OdbcConfig odbc(sources);
        EXPECT_EQ(lists::fncGetAccessDriver(), expected) << sources.join(u',').toStdString();
    }
}

namespace {
// The names unixODBC lists, read afresh at every call: the drivers, or the
// data sources.
QStringList odbcNames(bool drivers)
{
    QStringList names;
    // Each call gets a fresh environment, so no enumeration state carries over from an earlier
    // call.
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // ODBC 3 behaviour must be set on the environment before SQLDrivers or SQLDataSources may be
    // called on it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[256];
    SQLCHAR other[512];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT otherLength = 0;
    // SQL_FETCH_NEXT walks the list one entry per call until it returns SQL_NO_DATA, which ends
    // the loop; only the name is kept, and the description in other is dropped.
    while (SQL_SUCCEEDED(drivers ? SQLDrivers(env, SQL_FETCH_NEXT, name, sizeof(name), &nameLength, other,
                                              sizeof(other), &otherLength)
                                 : SQLDataSources(env, SQL_FETCH_NEXT, name, sizeof(name), &nameLength, other,
                                                  sizeof(other), &otherLength)))
        names << QString::fromLocal8Bit(reinterpret_cast<const char*>(name));
    // The environment is freed once the walk is over.
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}
}  // namespace

// The test program's own ODBC configuration, for the whole process: the test
// main's drivers (not the machine's), no data source but those an OdbcConfig
// defines while it lives, and the same drivers after one has ended.
TEST(CubeStrings, TheOdbcConfigurationIsTheTestProgramsOwn)
{
    // The two drivers, in this order, that the test main sets up.
    const QStringList drivers{QStringLiteral("SQLite3"), QStringLiteral("SQL Server")};
    EXPECT_EQ(odbcNames(true), drivers);
    // Outside any OdbcConfig there is no data source at all.
    EXPECT_EQ(odbcNames(false), QStringList());
    // Two rounds show that a second OdbcConfig, made after the first one has ended, also sets up
    // and removes its sources.
    for (int round = 0; round < 2; ++round) {
        {
            testsupport::OdbcConfig odbc({QStringLiteral("Foo"), kAccessDsn});
            EXPECT_EQ(odbcNames(false), (QStringList{QStringLiteral("Foo"), kAccessDsn})) << round;
        }
        // Once the configuration is out of scope its sources are gone, while the drivers stay.
        EXPECT_EQ(odbcNames(false), QStringList()) << round;
        EXPECT_EQ(odbcNames(true), drivers) << round;
    }
}

// Fills the tickets, builds the cube over an old file and checks the sums level by level against
// the rows worked out in fillTickets.
TEST_F(CubeTest, BuildsFromTheAccessDatabaseThroughItsDataSource)
{
    // Of the two sources only the second holds "Access", and the build must use that one.
    testsupport::OdbcConfig odbc({QStringLiteral("Foo"), kAccessDsn});
    fillTickets();
    // A file already in place must be replaced by the new cube.
    testsupport::writeFile(cubePath(), "an old cube");
    ui::ScriptedAnswers answers;
    ASSERT_TRUE(lists::fncFixCube());
    // A build that succeeds shows no box at all.
    EXPECT_TRUE(answers.shown().empty());
    const ado::cube::Reader reader(cubePath());
    // Five of the seven tickets join a type and a person; the other two are left out.
    EXPECT_EQ(reader.rowCount(), 5);
    // False holds 'Open one' and 'Reopened': hours 10/60 + 30/60 = 0.666667, rate 4 + 30 = 34, and
    // hours open 0.75, since the Null of 'Open one' adds nothing.
    EXPECT_EQ(summary(reader, QStringLiteral("Closed"), 1), (QStringList{"False=2/0.666667/34/0.75", "True=3/2.66667/119/3.5"}));
    // High holds priorities 2 and 5, that is 'Open one' and 'Odd priority': 10 + 0 minutes give
    // 0.166667 hours, the rate is 4 + 0 and hours open is 0 + 1.
    EXPECT_EQ(summary(reader, QStringLiteral("Priority"), 1),
              (QStringList{"High=2/0.166667/4/1", "Low=1/1.5/90/2", "Normal=2/1.66667/59/1.25"}));
    EXPECT_EQ(summary(reader, QStringLiteral("Responsible"), 1),
              (QStringList{"Jane Doe=3/2/120/3.75", "Tom Tech=2/1.33333/33/0.5"}));
    // Level 0 is the All member of the dimension: all five tickets, with rate 90 + 29 + 4 + 0 + 30
    // = 153.
    EXPECT_EQ(summary(reader, QStringLiteral("Responsible"), 0), (QStringList{"All=5/3.33333/153/4.25"}));
    // Level 2 of the category dimension is the problem type.
    EXPECT_EQ(summary(reader, QStringLiteral("Problem category"), 2), (QStringList{"Mail=3/1.66667/59/2.25", "Printer=2/1.66667/94/2"}));
    // Level 2 is the caller, and each of the five tickets has its own caller.
    EXPECT_EQ(summary(reader, QStringLiteral("Caller category"), 2).size(), 5);
    EXPECT_EQ(summary(reader, QStringLiteral("Weekday"), 1),
              (QStringList{"Monday=2/0.666667/34/0.75", "Thursday=1/1.16667/29/0.5", "Wednesday=2/1.5/90/3"}));
    // The year 1899 holds only 'Open one', whose Null open minutes leave that sum empty, shown as
    // "-".
    EXPECT_EQ(summary(reader, QStringLiteral("Date"), 1), (QStringList{"1899=1/0.166667/4/-", "2026=4/3.16667/149/4.25"}));
    EXPECT_EQ(summary(reader, QStringLiteral("Date"), 3),
              (QStringList{"1899-12=1/0.166667/4/-", "2026-02=1/0.5/30/0.75", "2026-03=2/2.66667/119/2.5", "2026-04=1/0/0/1"}));
    // Level 3 of the week dimension is the week of each close date, in year-and-week form.
    EXPECT_EQ(summary(reader, QStringLiteral("Date Week"), 3),
              (QStringList{"1899-W52=1/0.166667/4/-", "2026-W06=1/0.5/30/0.75", "2026-W10=2/2.66667/119/2.5",
                           "2026-W14=1/0/0/1"}));
}

// Each case makes fncFixCube fail in a different way; each must then show exactly one critical box
// with its text and leave behind no cube and no other cube file.
TEST_F(CubeTest, FailuresShowTheirBoxAndLeaveNoCube)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QStringList sources;
        QString box;
    };
    // The start of the box text for every case except the first two.
    const QString failed = QStringLiteral("Failed to create OLAP cube!\r\n");
    const Case cases[] = {
        {"no qualifying ticket",
         [&] {
             // A ticket with no close date, minutes or other fields, and no types or persons added
             // by the test; the expected box says there is no data.
             run(QStringLiteral("INSERT INTO tblTickets (strTicketSubject, intTicketType, intAssignedTo) VALUES ('x', 1, 1)"));
             db->Close();
             db.reset();
         },
         {kAccessDsn}, QStringLiteral("Thers is no data in the database ...\r\nStatistics will not work, yet!")},
        {"Access file missing", [&] { QFile::remove(program().file(QStringLiteral("Quillon.mdb"))); }, {kAccessDsn},
         QStringLiteral("Failed to find file ") + accessPath()},
        {"no Access data source", [&] { fillTickets(); }, {QStringLiteral("Foo")},
         failed + QStringLiteral("No ODBC data source is named for the cube's database.")},
        {"fault while writing",
         // The tickets of the case before.
         [&] { ado::cube::setWriteHook([] { throw ado::cube::FileError(QStringLiteral("The disk is full.")); }); },
         {kAccessDsn}, failed + QStringLiteral("The disk is full.")},
        {"SQL Server without a server",
         [&] {
             // Kind 3 with a password that holds ";" and a server on port 1 of the local host, for
             // which the expected box says the data source cannot be opened.
             objSettings->ReportTo = 3;
             objSettings->ReportToValue =
                 QStringLiteral("Provider=SQLOLEDB.1;Password=Top;Secret;User ID=sa;Data Source=127.0.0.1,1;Initial Catalog=Q");
         },
         {kAccessDsn}, failed + QStringLiteral("The ODBC data source of the cube cannot be opened.")},
    };
    // The cases run in order and share the database: the write case uses the tickets that the case
    // before it filled.
    for (const Case& c : cases) {
        // Each case starts with an old cube in place, which must be gone after the failure.
        testsupport::writeFile(cubePath(), "an old cube");
        testsupport::OdbcConfig odbc(c.sources);
        c.arrange();
        ui::ScriptedAnswers answers;
        EXPECT_FALSE(lists::fncFixCube()) << c.name;
        // The hook is cleared right after the call, so no later case meets it.
        ado::cube::setWriteHook({});
        ASSERT_EQ(answers.shown().size(), 1u) << c.name;
        EXPECT_TRUE(answers.last().text.startsWith(c.box)) << c.name << ": " << answers.last().text.toStdString();
        // "Top" is the start of the password in the last case, and no box may show it.
        EXPECT_FALSE(answers.last().text.contains(QStringLiteral("Top"))) << c.name;
        EXPECT_EQ(answers.last().icon(), ui::vbCritical) << c.name;
        EXPECT_EQ(answers.last().title, QStringLiteral("Quillon 9 for Outlook")) << c.name;
        // The old cube must be gone as well; a failed build leaves no file under the cube's name.
        EXPECT_FALSE(QFile::exists(cubePath())) << c.name;
        // Hidden files and any name holding ".cub" count too, so no side file of a build may stay
        // behind.
        EXPECT_EQ(QDir(program().path()).entryList({QStringLiteral("*.cub*"), QStringLiteral(".*.cub*")},
                                                   QDir::Files | QDir::Hidden),
                  QStringList())
            << c.name;
        // Restores the Access kind and file that the later cases expect, and makes the database
        // anew when a case removed it.
        objSettings->ReportTo = 2;
        objSettings->ReportToValue = accessPath();
        if (!QFile::exists(program().file(QStringLiteral("Quillon.mdb"))))
            makeAccessDatabase();
    }
}

// For each of the 15 languages, checks the names the cube is built with, then builds the cube and
// finds the same sums under the translated names.
TEST_F(CubeTest, BuildsInEveryLanguageWithNamesThatFitTheStrings)
{
    testsupport::OdbcConfig odbc({kAccessDsn});
    fillTickets();
    // The first 20 keys name dimensions, levels and measures; the last five are the member labels
    // True, False, Low, Normal and High.
    const char* keys[] = {"LNGSUBJECT", "LNGCLOSED", "LNGMONTH", "LNGWEEKDAY", "LNGPROBLEMCATEGORY", "LNGPROBLEMTYPE",
                          "LNGPRIORITY", "LNGRESPONSIBLE", "LNGCALLERCATEGORY", "LNGCALLER", "LNGDATE", "LNGALL",
                          "LNGYEAR", "LNGQUARTER", "LNGWEEK", "LNGDAY", "LNGNUMBER", "LNGHOURS", "LNGRATE",
                          "LNGHOURSOPEN", "LNGTRUE", "LNGFALSE", "LNGLOW", "LNGNORMAL", "LNGHIGH"};
    // The names are the first kNames keys.
    const size_t kNames = 20;
    for (int16_t language = 1; language <= 15; ++language) {
        testsupport::loadPhrases(language);
        QSet<QString> names;
        for (size_t k = 0; k < std::size(keys); ++k) {
            const char* key = keys[k];
            // The phrase for the key in the language just loaded.
            const QString name = *foundation::phraseVariable(QString::fromLatin1(key));
            EXPECT_FALSE(name.isEmpty()) << language << key;
            // A "]" would end a bracketed name such as [Subject] in the clause list, and a quote
            // would end a quoted label such as 'True' in the query.
            EXPECT_FALSE(name.contains(u']') || name.contains(u';') || name.contains(u'"') || name.contains(u'\''))
                << language << key << ": " << name.toStdString();
            if (k < kNames)  // the labels only go into quoted texts
                names.insert(name);
        }
        // The week dimension's name must differ from every other name too.
        names.insert(foundation::LNGDATE + u' ' + foundation::LNGWEEK);
        // There must be 21 distinct entries, the 20 names plus the week dimension's name built
        // from two of them; a duplicate in any language makes the set smaller.
        EXPECT_EQ(names.size(), static_cast<qsizetype>(kNames) + 1) << language;

        ui::ScriptedAnswers answers;
        // When the build fails, the text of the last box goes into the message.
        ASSERT_TRUE(lists::fncFixCube()) << language << ": " << answers.last().text.toStdString();
        const ado::cube::Reader reader(cubePath());
        // The sums don't depend on the language; only the member and dimension names change.
        EXPECT_EQ(summary(reader, foundation::LNGRESPONSIBLE, 0).value(0),
                  foundation::LNGALL + QStringLiteral("=5/3.33333/153/4.25"))
            << language;
        EXPECT_TRUE(summary(reader, foundation::LNGCLOSED, 1).contains(foundation::LNGTRUE + QStringLiteral("=3/2.66667/119/3.5")))
            << language;
    }
}

namespace {
// Exit code, output and error text of one viewer run; the -1 stays when the viewer did not end in
// time or did not exit normally.
struct ViewerRun {
    int exitCode = -1;
    QString out, err;
};
// The viewer program of the build, with these arguments, once it has ended
// (the five minutes are only against hanging for ever).
ViewerRun runViewer(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    ViewerRun r;
    // On timeout the run is returned with exit code -1 and empty texts.
    if (!p.waitForFinished(testsupport::kProcessWaitMs))
        return r;
    // A crash also counts as -1, so it can never match an expected exit code of 0 or 1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
// The viewer as built, under the build folder.
QString viewerProgram() { return testsupport::buildDir() + QStringLiteral("/resources/Tessaro/Tessaro"); }
}  // namespace

// Builds the cube, runs the viewer copied beside it to print tables, takes an offscreen picture of
// the window, and checks that a foreign file and a missing file are refused.
TEST_F(CubeTest, ViewerShowsTheCubeBesideItAndRefusesOtherFiles)
{
    testsupport::OdbcConfig odbc({kAccessDsn});
    fillTickets();
    ui::ScriptedAnswers answers;
    ASSERT_TRUE(lists::fncFixCube());
    // Started without a file, it reads the cube beside itself.
    const QString installed = program().file(QStringLiteral("Tessaro"));
    // The copy sits in the program folder next to Brannock.cub, which it opens when no file is
    // given.
    ASSERT_TRUE(QFile::copy(viewerProgram(), installed));
    const ViewerRun print = runViewer(installed, {QStringLiteral("--print")});
    EXPECT_EQ(print.exitCode, 0) << print.err.toStdString();
    // Money columns print with two decimals, and an empty sum, such as the hours open of 1899,
    // prints as nothing between the tabs.
    for (const char* table : {
             "== Responsible / Responsible ==\nResponsible\tNumber\tHours\tRate\tHours open\n"
             "Jane Doe\t3\t2.00\t120.00\t3.75\nTom Tech\t2\t1.33\t33.00\t0.50\nTotal\t5\t3.33\t153.00\t4.25\n",
             "== Date / Year ==\nYear\tNumber\tHours\tRate\tHours open\n1899\t1\t0.17\t4.00\t\n2026\t4\t3.17\t149.00\t4.25\n",
             "== Problem category / Problem type ==\nProblem type\tNumber\tHours\tRate\tHours open\n"
             "Mail\t3\t1.67\t59.00\t2.25\nPrinter\t2\t1.67\t94.00\t2.00\n",
         })
        EXPECT_TRUE(print.out.contains(QString::fromUtf8(table))) << table << "\nin:\n" << print.out.toStdString();

    // The window opens (offscreen) and can be looked at.
    const QString picture = program().file(QStringLiteral("viewer.png"));
    // Here the cube is named on the command line, and the picture is written to the given file.
    const ViewerRun shown = runViewer(viewerProgram(), {cubePath(), QStringLiteral("--screenshot"), picture});
    EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    // A picture of more than zero bytes shows that the window was drawn.
    EXPECT_GT(QFileInfo(picture).size(), 0);
    // For a look at the window under a real display: the cube and its picture.
    if (const QString keep = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR"); !keep.isEmpty()) {
        QFile::copy(cubePath(), keep + QStringLiteral("/Brannock.cub"));
        QFile::copy(picture, keep + QStringLiteral("/tessaro-offscreen.png"));
    }

    // A file with the cube's file ending but other content must be refused, just like a file that
    // does not exist.
    testsupport::writeFile(program().file(QStringLiteral("foreign.cub")), "SQLite format 3, or so it says");
    const std::pair<QString, const char*> refused[] = {
        {program().file(QStringLiteral("foreign.cub")), "is not a statistics cube"},
        {program().file(QStringLiteral("none.cub")), "does not exist"},
    };
    for (const auto& [file, says] : refused) {
        const ViewerRun r = runViewer(viewerProgram(), {file, QStringLiteral("--print")});
        // Both refusals exit with 1, give their reason on the error stream and print nothing to
        // the output.
        EXPECT_EQ(r.exitCode, 1) << says;
        EXPECT_TRUE(r.err.contains(QLatin1String(says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}
