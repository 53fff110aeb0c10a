// The ODBC provider: the same recordset and command behaviour through
// unixODBC, tested against the SQLite ODBC driver on a file whose tables use
// SQL Server's type names; the SQL Server strings and texts as strings.
#include "AdoTestSupport.h"

#include "platform/ado/ConnectionString.h"
#include "platform/ado/OdbcSession.h"
#include "platform/vb/DateTime.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace adotest;
using vb::Variant;

namespace {

// Fixture: a fresh SQLite file with a tblTickets whose columns use server-style type names,
// holding two rows, and a connection to it through the ODBC driver string. The file is written and
// closed with the SQLite library before the connection opens it.
class OdbcFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file(QStringLiteral("odbc.db"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // Row 1 has a quote inside its text, a time of noon and a money value with four decimals.
        // Row 2 has an empty subject with a Null description and a Null date, so Null and empty
        // can be told apart.
        const char* ddl =
            "CREATE TABLE tblTickets (intTicketID INTEGER PRIMARY KEY AUTOINCREMENT, strTicketSubject nvarchar(255), "
            "strDescription ntext, intPriority smallint, dteClosed datetime, blnClosed bit, curRate money, "
            "strTicketID nvarchar(255));"
            "INSERT INTO tblTickets (strTicketSubject, strDescription, intPriority, dteClosed, blnClosed, curRate, strTicketID) "
            "VALUES ('Printer', 'O''Brien', 1, '2023-03-04 12:00:00', 1, 12.3456, '1');"
            "INSERT INTO tblTickets (strTicketSubject, strDescription, intPriority, dteClosed, blnClosed, curRate, strTicketID) "
            "VALUES ('', NULL, 2, NULL, 0, 0, '2');";
        ASSERT_EQ(sqlite3_exec(db, ddl, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        cn = std::make_shared<ado::Connection>();
        cn->Open(odbcString());
    }
    // SetUp and the conflict test both build their connections from this text.
    QString odbcString() const { return QStringLiteral("DRIVER=SQLite3;Database=") + path; }

    testsupport::TempFolder dir;
    QString path;
    ado::ConnectionPtr cn;
};

}  // namespace

TEST_F(OdbcFile, ReadsRowsWithTypesAndNullApartFromEmpty)
{
    EXPECT_EQ(cn->Provider(), QStringLiteral("MSDASQL"));
    auto rs = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = '1'"));
    ASSERT_EQ(rs->RecordCount(), 1);
    auto f = [&](const char* n) { return rs->Fields(Variant(n)); };
    EXPECT_EQ(f("intPriority")->Type(), ado::adSmallInt);
    EXPECT_EQ(f("intPriority")->Value().toInteger(), 1);
    EXPECT_EQ(f("blnClosed")->Type(), ado::adBoolean);
    EXPECT_TRUE(f("blnClosed")->Value().toBoolean());
    EXPECT_EQ(f("dteClosed")->Type(), ado::adDate);
    // The stored time of 12:00:00 adds 0.5 to the day's serial number.
    EXPECT_EQ(f("dteClosed")->Value().toDate().serial, vb::DateSerial(2023, 3, 4).serial + 0.5);
    // Currency is held as an integer scaled by 10000, so 12.3456 reads back as 123456.
    EXPECT_EQ(f("curRate")->Value().toCurrency().raw(), 123456);
    EXPECT_EQ(f("strDescription")->Value().toString(), QStringLiteral("O'Brien"));

    auto two = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = '2'"));
    EXPECT_TRUE(two->Fields(Variant("strDescription"))->Value().isNull());
    // The empty subject reads back as a string, not as Null.
    EXPECT_TRUE(two->Fields(Variant("strTicketSubject"))->Value().isString());
    EXPECT_EQ(two->Fields(Variant("strTicketSubject"))->Value().toString(), QString());
    EXPECT_TRUE(two->Fields(Variant("dteClosed"))->Value().isNull());

    EXPECT_EQ(column(openRs(cn, QStringLiteral("tblTickets")), QStringLiteral("strTicketID")), (QStringList{"1", "2"}));
}

TEST_F(OdbcFile, AddNewUpdateFindDeleteAndConflicts)
{
    // A filter that matches no row gives an empty writable recordset to AddNew into.
    auto rs = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = 'x'"), false);
    rs->AddNew();
    rs->Fields(Variant("strTicketSubject"))->setValue(Variant(QString::fromUtf8("Größe")));
    rs->Fields(Variant("dteClosed"))->setValue(Variant::date(45000.25));
    rs->Fields(Variant("curRate"))->setValue(Variant(vb::Currency::fromDouble(1.5)));
    rs->Update();
    const int32_t id = rs->Fields(Variant("intTicketID"))->Value().toLong();
    // The fixture's two rows took 1 and 2, so the new row's counter, read back after Update, is 3.
    EXPECT_EQ(id, 3);
    // This second Update edits the row just added, setting strTicketID to the counter's text so
    // the row can be found as '3'.
    rs->Fields(Variant("strTicketID"))->setValue(Variant(QString::number(id)));
    rs->Update();
    auto back = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = '3'"));
    ASSERT_EQ(back->RecordCount(), 1);
    EXPECT_EQ(back->Fields(Variant("strTicketSubject"))->Value().toString(), QString::fromUtf8("Größe"));
    EXPECT_EQ(back->Fields(Variant("dteClosed"))->Value().toDate().serial, 45000.25);

    auto all = openRs(cn, QStringLiteral("tblTickets"), false);
    all->MoveFirst();
    // Find compares text without case, so 'printer' finds the row stored as Printer. Deleting it
    // leaves two of the three rows.
    all->Find(QStringLiteral("strTicketSubject = 'printer'"));
    ASSERT_FALSE(all->Eof());
    all->Delete();
    EXPECT_EQ(all->RecordCount(), 2);

    // Another connection changed the row meanwhile.
    auto mine = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = '2'"), false);
    auto other = std::make_shared<ado::Connection>();
    other->Open(odbcString());
    // The other connection changes the row after mine has read it. mine still holds the old value,
    // so its optimistic Update is refused with E_FAIL_.
    other->Execute(QStringLiteral("UPDATE tblTickets SET intPriority = 0 WHERE strTicketID = '2'"));
    mine->Fields(Variant("intPriority"))->setValue(Variant(int16_t(1)));
    EXPECT_EQ(adotest::errorOf([&] { mine->Update(); }), ado::errors::E_FAIL_);

    auto cmd = std::make_shared<ado::Command>();
    cmd->setActiveConnection(cn);
    cmd->setCommandType(ado::adCmdText);
    // The ? is a positional parameter filled from the list passed to Execute, and affected
    // receives the number of rows deleted. Of the three rows, Find's Delete and this command each
    // removed one, leaving one.
    cmd->setCommandText(QStringLiteral("Delete from tblTickets where strTicketID =?"));
    int32_t affected = 0;
    cmd->Execute(&affected, {Variant("3")});
    EXPECT_EQ(affected, 1);
    EXPECT_EQ(openRs(cn, QStringLiteral("tblTickets"))->RecordCount(), 1);

    QString why;
    // Any nonzero number is accepted here; what matters is that the driver's message reaches why.
    EXPECT_NE(adotest::errorOf([&] { openRs(cn, QStringLiteral("SELECT * FROM tblNope")); }, &why), 0);
    EXPECT_FALSE(why.isEmpty());
}

TEST(OdbcProvider, ConnectionFailuresCarryTheDriversDescription)
{
    auto cn = std::make_shared<ado::Connection>();
    // Limits each of the failing attempts below to 2 seconds.
    cn->setConnectionTimeout(2);
    QString why;
    EXPECT_EQ(adotest::errorOf([&] { cn->Open(QStringLiteral("DRIVER={No Such Driver};SERVER=x")); }, &why),
              ado::errors::E_FAIL_);
    EXPECT_FALSE(why.isEmpty());
    why.clear();
    // The system's SQL Server string reaches FreeTDS; nobody listens on port 1.
    EXPECT_EQ(adotest::errorOf([&] {
                  cn->Open(QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Password=s3cr;et;User ID=sa;"
                                          "Data Source=127.0.0.1,1;Initial Catalog=QuillonSQL"));
              }, &why),
              ado::errors::E_FAIL_);
    EXPECT_FALSE(why.isEmpty());
    // The error text must not contain the password's leading part, even though the connection
    // failed.
    EXPECT_FALSE(why.contains(QStringLiteral("s3cr")));
    // A failed Open leaves the connection closed.
    EXPECT_EQ(cn->State(), ado::adStateClosed);
}

TEST(ConnectionStrings, ParsingQuotedValuesAndTheSqlServerTranslation)
{
    const auto p = ado::parseConnectionString(
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"C:\\a;b\\Quillon.mdb\"; user id = 'x''y' ;junk;PWD={a;}}b}\r\n"));
    // Keys match without case, and spaces around keys and values are trimmed. Double quotes keep a
    // semicolon inside the value, single quotes double an inner quote, and braces end at a } that
    // is not doubled. A part with no = is dropped.
    EXPECT_EQ(p.value(QStringLiteral("data source")), QStringLiteral("C:\\a;b\\Quillon.mdb"));
    EXPECT_EQ(p.value(QStringLiteral("User ID")), QStringLiteral("x'y"));
    EXPECT_EQ(p.value(QStringLiteral("pwd")), QStringLiteral("a;}b"));
    EXPECT_FALSE(p.contains(QStringLiteral("junk")));

    const struct {
        QString oledb;
        QString odbc;
    } cases[] = {
        {"Provider=SQLOLEDB.1;Persist Security Info=True;Integrated Security=SSPI;Data Source=srv\\SQLEXPRESS;Initial Catalog=QuillonSQL",
         "DRIVER={SQL Server};SERVER=srv\\SQLEXPRESS;DATABASE=QuillonSQL;Trusted_Connection=Yes"},
        {"Provider=SQLOLEDB.1;Persist Security Info=True;Password=p;w=d;User ID=sa;Data Source=host,1433",
         "DRIVER={SQL Server};SERVER=host;PORT=1433;UID=sa;PWD=p"},
        {"Provider=SQLOLEDB.1;Persist Security Info=True;Password=\"a;b=c\";User ID=sa;Data Source=(local);Initial Catalog= My DB \r\n",
         "DRIVER={SQL Server};SERVER=localhost;DATABASE=My DB;UID=sa;PWD={a;b=c}"},
        {"Provider=SQLOLEDB.1;Password=;User ID=sa;Data Source=.", "DRIVER={SQL Server};SERVER=localhost;UID=sa;PWD="},
    };
    // Data Source becomes SERVER, with a ,port suffix split into PORT, and both (local) and .
    // become localhost. Initial Catalog becomes DATABASE, integrated security becomes
    // Trusted_Connection, and a password holding ; or = is put in braces. An unquoted password
    // ends at its first semicolon, and an empty one stays as PWD=.
    for (const auto& c : cases)
        EXPECT_EQ(ado::odbcFromSqlOleDb(ado::parseConnectionString(c.oledb)), c.odbc) << c.oledb.toStdString();

    // Drops the Password pair together with its separator and keeps the other pairs in order.
    EXPECT_EQ(ado::withoutPassword(QStringLiteral("Provider=SQLOLEDB.1;Password=pw;User ID=sa;Data Source=s")),
              QStringLiteral("Provider=SQLOLEDB.1;User ID=sa;Data Source=s"));
    // The key column is named in an OUTPUT clause so the new counter comes back with the insert,
    // and there is one ? per listed column.
    EXPECT_EQ(ado::odbc::sqlServerInsertText(QStringLiteral("tblTickets"), {QStringLiteral("strTicketSubject")},
                                             QStringLiteral("intTicketID")),
              QStringLiteral("INSERT INTO [tblTickets] ([strTicketSubject]) OUTPUT INSERTED.[intTicketID] VALUES (?)"));
}
