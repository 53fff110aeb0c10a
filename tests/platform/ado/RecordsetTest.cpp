// Recordsets, commands and the Jet dialect on a helpdesk file made by the
// DAO creation: every SQL text the system issues, updates through the key,
// conflicts, Null apart from "", and the provider's errors.
#include "AdoTestSupport.h"

#include "platform/ado/RowStore.h"
#include "platform/com/Com.h"

#include <QFile>
#include <optional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace adotest;
using vb::Variant;

namespace {

// Each test gets a fresh helpdesk file made by makeHelpdeskFile and opened with openJet. The file
// is then filled through updatable recordsets, so the fixture rows pass through the same AddNew
// and Update path the tests check. Counter columns number the rows in the order added: persons 1
// to 3, callers 1 to 3, tickets 1 to 3.
class HelpdeskFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file(QStringLiteral("Quillon.mdb"));
        makeHelpdeskFile(path);
        cn = openJet(path);
        // The second person has a Null e-mail, while the third has an empty e-mail and a Null
        // rate, so Null and "" can be told apart later.
        addRows(QStringLiteral("tblPersons"), {"strPersonName", "curRate", "strEmail"},
                {{"bob", vb::Currency::fromDouble(12.5), "bob@example.org"},
                 {QString::fromUtf8("Åsa"), vb::Currency::fromDouble(30), Variant::null()},
                 {"alice", Variant::null(), ""}});
        addRows(QStringLiteral("tblTypes"), {"strTypeDescription", "strCategory", "intDefMin"},
                {{"Printer", "Hardware", int16_t(15)}, {"network", "Infra", int16_t(30)}});
        addRows(QStringLiteral("tblCallerCategories"), {"strCallerCategory"}, {{"VIP"}, {"internal"}});
        addRows(QStringLiteral("tblStatuses"), {"strStatus"}, {{"Open"}, {"closed"}});
        // The second caller starts with a lowercase accented letter, for the ordering and Find
        // checks.
        addRows(QStringLiteral("tblCallers"), {"strFullName", "strTelephone"},
                {{"Zed", "+1 555"}, {QString::fromUtf8("émile"), Variant::null()}, {"Adam", "-"}});
        // Two setting names differ only in case, for the Find tests that step past one to the
        // other.
        addRows(QStringLiteral("tblOtherSettings"), {"strPropName", "strPropValue"},
                {{"Language", "1"}, {"language", "2"}, {"ConvertedEmailMessage", " "}});
        // Tickets 1 and 2 are closed; ticket 3 is open with the zero date. The texts include
        // apostrophes, non-ASCII capitals, a blank description and a phone number with a leading
        // zero.
        addRows(QStringLiteral("tblTickets"),
                {"strTicketSubject", "strDescription", "strCustomerName", "blnClosed", "dteCreated", "dteClosed",
                 "intPriority", "curRate", "strTicketID", "strCustomerPhone"},
                {{"Printer jammed", "O'Brien's printer", QString::fromUtf8("Jörg Müller"), true, vb::Variant::date(45000.25),
                  vb::Variant::date(45000.5), int16_t(1), vb::Currency::fromDouble(12.3456), "1", "0123"},
                 {QString::fromUtf8("ÄRGER mit Mail"), " ", "x", true, vb::Variant::date(45001.0), vb::Variant::date(45001.75),
                  int16_t(2), vb::Currency::fromDouble(0), "2", Variant::null()},
                 {"foo", "still open", "it's me", false, vb::Variant::date(45002.0), vb::Variant::date(0), int16_t(0),
                  vb::Currency::fromDouble(0), "it's", Variant::null()}});
        // Work rows one and two belong to ticket 1, the third to ticket 2.
        addRows(QStringLiteral("tblWork"), {"strPersonName", "intMinutesWorked", "dteWorkedDate", "strWorkDescription", "intTicketID"},
                {{"bob", int16_t(20), vb::Variant::date(45000.3), "first", int16_t(1)},
                 {"alice", int16_t(5), vb::Variant::date(45000.4), "second", int16_t(1)},
                 {"bob", int16_t(7), vb::Variant::date(45001.1), "other", int16_t(2)}});
    }

    // Appends rows through an updatable recordset. Row values go to the fields in the order of
    // fields, so each row needs at least that many values.
    void addRows(const QString& table, std::vector<const char*> fields, std::vector<std::vector<Variant>> rows)
    {
        auto rs = openRs(cn, table, /*readOnly=*/false);
        for (const auto& row : rows) {
            rs->AddNew();
            for (size_t i = 0; i < fields.size(); ++i)
                rs->Fields(Variant(fields[i]))->setValue(row[i]);
            rs->Update();
        }
        // Closing releases the recordset before the next table is filled.
        rs->Close();
    }

    testsupport::TempFolder dir;
    QString path;
    ado::ConnectionPtr cn;
};

// Builds the closed-ticket search text. An empty text or * adds no filter; any other text has its
// apostrophes doubled and is matched with Like '%text%' against five columns joined by or.
QString search(const QString& text)
{
    // The trailing space here and the leading one of " AND (" give the double space the first test
    // expects.
    QString sql = QStringLiteral("Select * from tblTickets where blnClosed = -1 ");
    if (!text.isEmpty() && text != u"*") {
        QString t = text;
        t.replace(u'\'', QStringLiteral("''"));
        sql += QStringLiteral(" AND (");
        const char* fields[] = {"strCustomerName", "strDescription", "strTicketID", "strCustomerPhone", "strTicketSubject"};
        for (int i = 0; i < 5; ++i) {
            if (i > 0)
                sql += QStringLiteral(" or ");
            // arg fills %1 with the column and %2 with the text; the % just before %2 and the one
            // after it stay as Like wildcards.
            sql += QStringLiteral("(%1 Like '%%2%')").arg(QLatin1String(fields[i]), t);
        }
        sql += u')';
    }
    return sql + QStringLiteral(" ORDER BY dteClosed DESC");
}

}  // namespace

TEST_F(HelpdeskFile, EverySqlTextOfTheSystemGivesItsRows)
{
    EXPECT_EQ(search(QStringLiteral("foo")),
              QStringLiteral("Select * from tblTickets where blnClosed = -1  AND ((strCustomerName Like '%foo%') or "
                             "(strDescription Like '%foo%') or (strTicketID Like '%foo%') or (strCustomerPhone Like "
                             "'%foo%') or (strTicketSubject Like '%foo%')) ORDER BY dteClosed DESC"));
    // Each case opens a source, either a statement or a bare table name, and lists one column.
    // ORDER BY compares without case and puts accented letters next to their base letters, while a
    // bare table keeps insertion order.
    const struct {
        QString source;
        const char* field;
        QStringList expected;
    } cases[] = {
        {"SELECT * From tblPersons ORDER BY strPersonName", "strPersonName", {"alice", QString::fromUtf8("Åsa"), "bob"}},
        {"SELECT * From tblTypes ORDER BY strTypeDescription", "strTypeDescription", {"network", "Printer"}},
        {"SELECT * From tblCallerCategories ORDER BY strCallerCategory", "strCallerCategory", {"internal", "VIP"}},
        {"SELECT * From tblStatuses ORDER BY strStatus", "strStatus", {"closed", "Open"}},
        {"SELECT * From tblCallers ORDER BY strFullName", "strFullName", {"Adam", QString::fromUtf8("émile"), "Zed"}},
        {"tblOtherSettings", "strPropName", {"Language", "language", "ConvertedEmailMessage"}},
        {"tblPersons", "intPersonID", {"1", "2", "3"}},
        {"Select * from tblTickets where strTicketID = '1'", "strTicketSubject", {"Printer jammed"}},
        {"Select * from tblTickets where strTicketID = 'it''s'", "strTicketSubject", {"foo"}},
        {"Select * from tblWork where intTicketID = 1", "strWorkDescription", {"first", "second"}},
        // The closed-ticket search: True is stored as -1.
        {search(""), "strTicketID", {"2", "1"}},
        {search("*"), "strTicketID", {"2", "1"}},
        {search("o'brien"), "strTicketID", {"1"}},                       // apostrophe, Memo column
        {search(QString::fromUtf8("JÖRG")), "strTicketID", {"1"}},      // case folding beyond ASCII
        {search(QString::fromUtf8("ärger")), "strTicketID", {"2"}},
        {search("012"), "strTicketID", {"1"}},                           // "0123" kept as text
        {search("foo"), "strTicketID", {}},                              // open tickets are not found
        {"Select * from tblTickets where blnClosed = 1  ORDER BY dteClosed DESC", "strTicketID", {}},
        {"Select * from tblTickets where strTicketID = 'IT''S'", "strTicketID", {"it's"}},  // = without case
    };
    // search("") and search("*") list ticket 2 first, since its dteClosed of 45001.75 is later
    // than ticket 1's 45000.5. The open ticket 3 never appears, and blnClosed = 1 matches nothing.
    for (const auto& c : cases) {
        auto rs = openRs(cn, c.source);
        EXPECT_EQ(column(rs, QString::fromLatin1(c.field)), c.expected) << c.source.toStdString();
    }

    // The only parameterised statement: a command of type text.
    auto cmd = std::make_shared<ado::Command>();
    cmd->setActiveConnection(cn);
    cmd->setCommandType(ado::adCmdText);
    // The ? placeholder takes the value of the parameter appended next.
    cmd->setCommandText(QStringLiteral("Delete from tblTickets where strTicketID =?"));
    // "it's" matches only ticket 3's ID, so exactly one row is deleted.
    cmd->Parameters()->Append(cmd->CreateParameter(QStringLiteral("id"), ado::adVarWChar, ado::adParamInput, 255,
                                                   Variant("it's")));
    int32_t affected = -1;
    cmd->Execute(&affected);
    EXPECT_EQ(affected, 1);
    // Two of the three tickets remain.
    EXPECT_EQ(openRs(cn, QStringLiteral("tblTickets"))->RecordCount(), 2);
}

// A ticket found by its number text, a ticket's work rows: lookups that
// must not read the whole table. The index that serves them stays out of
// the tables' definitions, and a plain SQLite reader of the file uses it
// with its own NOCASE and finds the file sound.
TEST_F(HelpdeskFile, LookupsByIdColumnsGoThroughAnIndexTheTablesDoNotShow)
{
    // Four more tickets, two of whose IDs differ only in case; no other fields are set on them.
    addRows(QStringLiteral("tblTickets"), {"strTicketSubject", "strTicketID"},
            {{"first", QString::fromUtf8("Jörg-7")}, {"later", "ab"}, {"other", "x"}, {"last", "AB"}});
    const struct {
        const char* source;
        QStringList subjects;
    } lookups[] = {
        {"Select * from tblTickets where strTicketID = 'JÖRG-7'", {"first"}},  // case beyond ASCII
        {"Select * from tblTickets where strTicketID = 'Ab'", {"later", "last"}},  // equal keys in row order
        {"Select * from tblTickets where strTicketID = 'a'", {}},
    };
    // Equality on strTicketID ignores case, accented letters included, and returns equal keys in
    // row order. 'a' matches neither "ab" nor "AB", because = is not a prefix match.
    for (const auto& l : lookups)
        EXPECT_EQ(column(openRs(cn, QString::fromUtf8(l.source)), "strTicketSubject"), l.subjects) << l.source;

    sqlite3* plain = nullptr;
    // A separate read-only SQLite connection, outside the provider, checks what the file itself
    // holds.
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // firstText returns the last column of the first result row, or an empty text when the
    // statement fails to prepare or gives no row. For EXPLAIN QUERY PLAN that column is the plan's
    // detail text.
    auto firstText = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        QString text;
        if (sqlite3_prepare_v2(plain, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, sqlite3_column_count(st) - 1)));
        sqlite3_finalize(st);
        return text;
    };
    for (const char* lookup : {"EXPLAIN QUERY PLAN SELECT * FROM tblTickets WHERE strTicketID = '1'",
                               "EXPLAIN QUERY PLAN SELECT * FROM tblWork WHERE intTicketID = 1"}) {
        const QString plan = firstText(lookup);
        EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX"))) << lookup << ": " << plan.toStdString();
    }
    // integrity_check also checks each index against its table.
    EXPECT_EQ(firstText("PRAGMA integrity_check"), QStringLiteral("ok"));
    sqlite3_close(plain);

    // Through the DAO objects each of these tables shows one index, its primary key.
    auto db = std::make_shared<dao::DBEngine>()->OpenDatabase(path);
    for (const char* table : {"tblTickets", "tblWork"}) {
        auto indexes = db->TableDefs()->Item(Variant(table))->Indexes();
        ASSERT_EQ(indexes->Count(), 1) << table;
        EXPECT_TRUE(indexes->Item(Variant(int32_t(0)))->Primary()) << table;
    }
}

TEST_F(HelpdeskFile, JetExpressionsOfTheStatisticsQuery)
{
    // Every ticket is now assigned to person 1, whose rate is 12.5, with 95 minutes worked, so
    // every joined row computes the same rate.
    cn->Execute(QStringLiteral("UPDATE tblTickets SET intAssignedTo = 1, intMinutesWorked = 95"));
    auto rs = openRs(cn, QStringLiteral(
        "SELECT tblTickets.strTicketID, iif(blnClosed=-1,'TRUE','FALSE') AS Closed, "
        "IIf([intPriority]=0,'Low',IIf([intPriority]=1,'Normal','High'))  AS Prio, "
        "Int([tblPersons.curRate]*[intMinutesWorked]/60) AS Rate, intMinutesWorked/60 AS Hours, "
        "#1/2/2023# AS D, True AS T "
        "FROM tblTickets INNER JOIN tblPersons ON tblTickets.intAssignedTo = tblPersons.intPersonID ORDER BY strTicketID"));
    // Rows sort by strTicketID as "1", "2", "it's"; only the third is open.
    EXPECT_EQ(column(rs, "Closed"), (QStringList{"TRUE", "TRUE", "FALSE"}));
    // Priorities 1, 2 and 0 pass through the nested IIf as Normal, High and Low.
    EXPECT_EQ(column(rs, "Prio"), (QStringList{"Normal", "High", "Low"}));
    EXPECT_EQ(column(rs, "Rate"), (QStringList{"19", "19", "19"}));  // Int(12.5 * 95 / 60) = Int(19.79)
    rs->MoveFirst();
    // intMinutesWorked/60 divides as reals: 95 / 60 is about 1.583, not 1.
    EXPECT_NEAR(rs->Fields(Variant("Hours"))->Value().toDouble(), 95.0 / 60.0, 1e-9);
    // The #...# literal is read month first, as January 2 2023, serial 44928.
    EXPECT_EQ(rs->Fields(Variant("D"))->Value().toDouble(), 44928.0);
    // True reads as -1.
    EXPECT_EQ(rs->Fields(Variant("T"))->Value().toLong(), -1);
    // Int goes toward minus infinity, as the language's Int.
    auto neg = openRs(cn, QStringLiteral("SELECT Int(-2.5) AS a, Int(2.5) AS b, 7/2 AS c"));
    EXPECT_EQ(neg->Fields(Variant("a"))->Value().toLong(), -3);
    EXPECT_EQ(neg->Fields(Variant("b"))->Value().toLong(), 2);
    // 7/2 gives 3.5, not the integer 3.
    EXPECT_EQ(neg->Fields(Variant("c"))->Value().toDouble(), 3.5);
}

TEST_F(HelpdeskFile, FieldsKeepTheirTypesAndNullApartFromEmpty)
{
    auto rs = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = '1'"));
    auto f = [&](const char* name) { return rs->Fields(Variant(name)); };
    // Type reports the declared kind: the counter as adInteger, Text(255) as adVarWChar with its
    // defined size, and Memo as adLongVarWChar.
    EXPECT_EQ(f("intTicketID")->Type(), ado::adInteger);
    EXPECT_EQ(f("strTicketSubject")->Type(), ado::adVarWChar);
    EXPECT_EQ(f("strTicketSubject")->DefinedSize(), 255);
    EXPECT_EQ(f("strDescription")->Type(), ado::adLongVarWChar);
    EXPECT_EQ(f("intPriority")->Type(), ado::adSmallInt);
    EXPECT_EQ(f("dteCreated")->Type(), ado::adDate);
    EXPECT_EQ(f("blnClosed")->Type(), ado::adBoolean);
    EXPECT_EQ(f("curRate")->Type(), ado::adCurrency);

    // Values carry the matching Variant types, not strings or doubles.
    EXPECT_EQ(f("intPriority")->Value().type(), vb::VarType::Integer);
    EXPECT_EQ(f("blnClosed")->Value().type(), vb::VarType::Boolean);
    EXPECT_TRUE(f("blnClosed")->Value().toBoolean());
    EXPECT_EQ(f("dteClosed")->Value().type(), vb::VarType::Date);
    // The date comes back as the same serial, 45000.5.
    EXPECT_EQ(f("dteClosed")->Value().toDate().serial, 45000.5);
    // Currency is held as an integer of ten-thousandths: 12.3456 becomes 123456.
    EXPECT_EQ(f("curRate")->Value().toCurrency().raw(), 123456);
    // The leading zero survives because the column is text.
    EXPECT_EQ(f("strCustomerPhone")->Value().toString(), QStringLiteral("0123"));
    // The fixture never sets intTicketType, so it is Null.
    EXPECT_TRUE(f("intTicketType")->Value().isNull());
    // Item indices start at 0, so 1 is the second column, after intTicketID.
    EXPECT_EQ(rs->Fields()->Item(Variant(int32_t(1)))->Name(), QStringLiteral("strTicketSubject"));
    // tblTickets has 22 columns in this file.
    EXPECT_EQ(rs->Fields()->Count(), 22);

    auto persons = openRs(cn, QStringLiteral("tblPersons"));
    persons->MoveLast();  // alice: Null rate, "" e-mail
    EXPECT_TRUE(persons->Fields(Variant("curRate"))->Value().isNull());
    const Variant mail = persons->Fields(Variant("strEmail"))->Value();
    // The empty e-mail is a String of length zero, not Null.
    EXPECT_TRUE(mail.isString());
    EXPECT_EQ(mail.toString(), QString());
    persons->MovePrevious();  // Åsa: Null e-mail
    EXPECT_TRUE(persons->Fields(Variant("strEmail"))->Value().isNull());
    // An unknown field name raises ItemNotFound.
    EXPECT_EQ(adotest::errorOf([&] { persons->Fields(Variant("nope")); }), ado::errors::ItemNotFound);
}

TEST_F(HelpdeskFile, NavigationAtTheEnds)
{
    // No work row has ticket 99, so the recordset is empty: BOF and EOF are both set, the count is
    // 0, and moving or reading raises NoCurrentRecord.
    auto rs = openRs(cn, QStringLiteral("Select * from tblWork where intTicketID = 99"));
    EXPECT_TRUE(rs->Eof());
    EXPECT_TRUE(rs->Bof());
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_EQ(adotest::errorOf([&] { rs->MoveFirst(); }), ado::errors::NoCurrentRecord);
    EXPECT_EQ(adotest::errorOf([&] { rs->MoveNext(); }), ado::errors::NoCurrentRecord);
    EXPECT_EQ(adotest::errorOf([&] { rs->Fields(Variant("intTicketID"))->Value(); }), ado::errors::NoCurrentRecord);

    auto work = openRs(cn, QStringLiteral("tblWork"));
    EXPECT_FALSE(work->Bof());
    // Three MoveNext steps from the first of three rows move past the last to EOF.
    work->MoveNext();
    work->MoveNext();
    work->MoveNext();
    EXPECT_TRUE(work->Eof());
    work->Close();
    EXPECT_EQ(work->State(), ado::adStateClosed);
    // After Close even Eof raises ObjectClosed.
    EXPECT_EQ(adotest::errorOf([&] { work->Eof(); }), ado::errors::ObjectClosed);
}

TEST_F(HelpdeskFile, AddNewReadsBackTheCounterAndUpdateWritesThroughTheKey)
{
    // A new-row save: add, store, read the counter, write the ticket number, store again.
    auto rs = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = ''"), false);
    EXPECT_TRUE(rs->Eof());
    rs->AddNew();
    EXPECT_EQ(rs->EditMode(), ado::adEditAdd);
    rs->Fields(Variant("strTicketSubject"))->setValue(Variant("new"));
    rs->Fields(Variant("blnClosed"))->setValue(Variant(false));
    rs->Fields(Variant("strDescription"))->setValue(Variant("0123"));  // a Memo keeps text as text
    // Update stores the row and reads it back. The counter is therefore known at once: three
    // tickets exist, so the new one is 4.
    rs->Update();
    EXPECT_EQ(rs->Fields(Variant("strDescription"))->Value().toString(), QStringLiteral("0123"));
    const int32_t id = rs->Fields(Variant("intTicketID"))->Value().toLong();
    EXPECT_EQ(id, 4);
    EXPECT_EQ(rs->RecordCount(), 1);
    EXPECT_FALSE(rs->Fields(Variant("blnClosed"))->Value().toBoolean());
    // The second Update, on the same row, is an edit found through intTicketID. It stores the
    // ticket number as text.
    rs->Fields(Variant("strTicketID"))->setValue(Variant(QString::number(id)));
    rs->Update();

    // The new row is found by its number; columns the test never set are Null.
    auto check = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = '4'"));
    ASSERT_EQ(check->RecordCount(), 1);
    EXPECT_EQ(check->Fields(Variant("strTicketSubject"))->Value().toString(), QStringLiteral("new"));
    EXPECT_TRUE(check->Fields(Variant("intTicketType"))->Value().isNull());

    // Editing an existing row; a value converted to the field's type.
    auto edit = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = '1'"), false);
    // The text "2" is converted to a 16-bit integer on setValue.
    edit->Fields(Variant("intPriority"))->setValue(Variant("2"));
    edit->Fields(Variant("blnClosed"))->setValue(Variant(false));
    edit->Update();
    auto after = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = '1'"));
    EXPECT_EQ(after->Fields(Variant("intPriority"))->Value().toInteger(), 2);
    // Ticket 1 is now open, so the closed search keeps only ticket 2.
    EXPECT_EQ(openRs(cn, search(""))->RecordCount(), 1);
    // A value that does not fit a 16-bit column.
    EXPECT_EQ(adotest::errorOf([&] { edit->Fields(Variant("intPriority"))->setValue(Variant(int32_t(40000))); }),
              ado::errors::MultipleStep);
}

TEST_F(HelpdeskFile, FindDeleteAndRecordCountAsTheListsUseThem)
{
    // cSimpleList: criterion on the field at index 1, quotes doubled.
    auto rs = openRs(cn, QStringLiteral("tblCallers"), false);
    rs->MoveFirst();
    // The criterion compares without case beyond ASCII, so the capitalised name finds caller 2.
    rs->Find(QStringLiteral("strFullName = '%1'").arg(QString::fromUtf8("ÉMILE")));
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields(Variant("intCallerID"))->Value().toLong(), 2);
    rs->MoveFirst();
    rs->Find(QStringLiteral("intCallerID = 3"));
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields(Variant("strFullName"))->Value().toString(), QStringLiteral("Adam"));
    // Delete takes effect in the file at once. The count drops to 2, the deleted row's fields
    // raise DeletedRow, and a new recordset also sees two callers.
    rs->Delete();
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(adotest::errorOf([&] { rs->Fields(Variant("strFullName"))->Value(); }), ado::errors::DeletedRow);
    rs->MoveFirst();
    rs->Find(QStringLiteral("intCallerID = 3"));
    EXPECT_TRUE(rs->Eof());
    rs->MoveFirst();
    rs->Find(QStringLiteral("strFullName = 'nobody'"));
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(openRs(cn, QStringLiteral("tblCallers"))->RecordCount(), 2);

    auto persons = openRs(cn, QStringLiteral("tblPersons"), false);
    persons->MoveFirst();
    // The doubled apostrophe stands for one; no such person exists yet.
    persons->Find(QStringLiteral("strPersonName = 'o''brien'"));
    EXPECT_TRUE(persons->Eof());
    persons->AddNew();
    // Field index 1 is strPersonName, right after the counter.
    persons->Fields(Variant(int32_t(1)))->setValue(Variant("O'Brien"));
    persons->Update();
    // The added row is counted in the open recordset, and Find then matches it without case.
    EXPECT_EQ(persons->RecordCount(), 4);
    persons->MoveFirst();
    persons->Find(QStringLiteral("strPersonName = 'o''brien'"));
    EXPECT_FALSE(persons->Eof());
    // Settings: later rows of a name differing in case alone.
    auto settings = openRs(cn, QStringLiteral("tblOtherSettings"), false);
    settings->MoveFirst();
    // Find stops on the first of the two names, whose strPropValue (index 2) is "1".
    settings->Find(QStringLiteral("strPropName = 'LANGUAGE'"));
    EXPECT_EQ(settings->Fields(Variant(int32_t(2)))->Value().toString(), QStringLiteral("1"));
    // A skip of 1 starts the search one row past the current one, reaching the second name with
    // value "2".
    settings->Find(QStringLiteral("strPropName = 'LANGUAGE'"), 1);
    EXPECT_EQ(settings->Fields(Variant(int32_t(2)))->Value().toString(), QStringLiteral("2"));
    // A bare name, an unclosed quote, an unknown field and trailing text after the value must each
    // raise some error.
    for (const char* bad : {"strPropName", "strPropName = 'open", "nosuch = 1", "strPropName = 'a' x"})
        EXPECT_NE(adotest::errorOf([&] { settings->MoveFirst(); settings->Find(QString::fromLatin1(bad)); }), 0) << bad;
}

TEST_F(HelpdeskFile, ReadOnlyRecordsetsRefuseChanges)
{
    // openRs without false gives a read-only recordset: adding, setting a value and deleting each
    // raise NotUpdatable.
    auto rs = openRs(cn, QStringLiteral("tblStatuses"));
    EXPECT_EQ(adotest::errorOf([&] { rs->AddNew(); }), ado::errors::NotUpdatable);
    EXPECT_EQ(adotest::errorOf([&] { rs->Fields(Variant(int32_t(1)))->setValue(Variant("x")); }), ado::errors::NotUpdatable);
    EXPECT_EQ(adotest::errorOf([&] { rs->Delete(); }), ado::errors::NotUpdatable);
}

TEST_F(HelpdeskFile, JetRefusalsSurfaceWithTheirNumbers)
{
    auto rs = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = '2'"), false);
    // A subject longer than a Text(255) column: not the "locked or changed" number.
    rs->Fields(Variant("strTicketSubject"))->setValue(Variant(QString(256, u'x')));
    // 256 characters exceed the Text(255) column, so Update fails with DataOverflow.
    EXPECT_EQ(adotest::errorOf([&] { rs->Update(); }), ado::errors::DataOverflow);
    // CancelUpdate drops the pending value, so the next change starts from the stored row.
    rs->CancelUpdate();
    // A Memo column takes no empty text.
    rs->Fields(Variant("strDescription"))->setValue(Variant(""));
    QString why;
    EXPECT_EQ(adotest::errorOf([&] { rs->Update(); }, &why), ado::errors::E_FAIL_);
    EXPECT_TRUE(why.contains(QStringLiteral("zero-length"))) << why.toStdString();
    rs->CancelUpdate();
    // A Text column does.
    rs->Fields(Variant("strTicketStatus"))->setValue(Variant(""));
    // The same empty text is stored without error in a Text column.
    rs->Update();

    EXPECT_EQ(adotest::errorOf([&] { openRs(cn, QStringLiteral("SELECT * FROM tblNope")); }), ado::errors::NoSuchTable);
    EXPECT_EQ(adotest::errorOf([&] { openRs(cn, QStringLiteral("SELEC * FROM tblTickets")); }), ado::errors::SyntaxError);
    // Two statements in one Execute are refused as SyntaxError; the count of 3 afterwards shows
    // neither DELETE ran.
    EXPECT_EQ(adotest::errorOf([&] { cn->Execute(QStringLiteral("DELETE FROM tblWork; DELETE FROM tblTickets")); }),
              ado::errors::SyntaxError);
    EXPECT_EQ(openRs(cn, QStringLiteral("tblTickets"))->RecordCount(), 3);
}

TEST_F(HelpdeskFile, AnEditLostToAnotherWriterGivesTheUnspecifiedError)
{
    // mine reads ticket 1 before the other connection changes it.
    auto mine = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = '1'"), false);
    // A second connection to the same file acts as the other writer.
    auto other = openJet(path);
    auto theirs = openRs(other, QStringLiteral("Select * from tblTickets where strTicketID = '1'"), false);
    theirs->Fields(Variant("strTicketSubject"))->setValue(Variant("theirs"));
    theirs->Update();

    mine->Fields(Variant("strTicketSubject"))->setValue(Variant("mine"));
    QString why;
    // mine's Update fails because the stored row has changed since it was read. The description is
    // not empty, and the other writer's value stays.
    EXPECT_EQ(adotest::errorOf([&] { mine->Update(); }, &why), ado::errors::E_FAIL_);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = '1'"))
                  ->Fields(Variant("strTicketSubject"))->Value().toString(),
              QStringLiteral("theirs"));

    // A row removed meanwhile.
    auto gone = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = '2'"), false);
    // The other connection deletes ticket 2 after gone has read it.
    other->Execute(QStringLiteral("DELETE FROM tblTickets WHERE strTicketID = '2'"));
    gone->Fields(Variant("intPriority"))->setValue(Variant(int16_t(0)));
    EXPECT_EQ(adotest::errorOf([&] { gone->Update(); }), ado::errors::E_FAIL_);
    // After CancelUpdate, deleting the vanished row fails as well.
    EXPECT_EQ(adotest::errorOf([&] { gone->CancelUpdate(); gone->Delete(); }), ado::errors::E_FAIL_);
}

TEST_F(HelpdeskFile, TwoProcessesSavingOneTicketMeetTheConflict)
{
    // mine reads ticket 1 before the fork, so its values predate the child's change.
    auto mine = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = '1'"), false);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child opens its own connection to the file rather than using the parent's, and reports 0
    // only if its update was stored.
    if (child == 0) {
        int code = 1;
        try {
            auto own = openJet(path);
            auto rs = openRs(own, QStringLiteral("Select * from tblTickets where strTicketID = '1'"), false);
            rs->Fields(Variant("strTicketSubject"))->setValue(Variant("child"));
            rs->Update();
            code = 0;
        } catch (...) {
        }
        // _exit ends the child without running the test framework's teardown or the parent's
        // destructors.
        _exit(code);
    }
    int status = 0;
    // The parent waits until the child's change is stored before it edits.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    mine->Fields(Variant("strTicketSubject"))->setValue(Variant("parent"));
    mine->Fields(Variant("intPriority"))->setValue(Variant(int16_t(2)));
    // mine's Update fails with E_FAIL_ because the child stored its change after mine read the
    // row.
    EXPECT_EQ(adotest::errorOf([&] { mine->Update(); }), ado::errors::E_FAIL_);
}

TEST_F(HelpdeskFile, LockedOrReadOnlyFilesGiveTheUnspecifiedError)
{
    // NoWaiting sets the busy timeout to 0 so a locked write fails at once, and its destructor
    // sets 5000 again. It sits in an optional so it can end before the retry, and it still ends if
    // an ASSERT leaves the test.
    struct NoWaiting {
        NoWaiting() { ado::setBusyTimeout(0); }
        ~NoWaiting() { ado::setBusyTimeout(5000); }
    };
    std::optional<NoWaiting> noWaiting(std::in_place);
    sqlite3* locker = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &locker), SQLITE_OK);
    // BEGIN IMMEDIATE with an uncommitted update holds the file's write lock.
    ASSERT_EQ(sqlite3_exec(locker, "BEGIN IMMEDIATE; UPDATE tblStatuses SET strStatus = 'x'", nullptr, nullptr, nullptr), SQLITE_OK);
    auto rs = openRs(cn, QStringLiteral("tblStatuses"), false);  // readers do not wait
    rs->Fields(Variant("strStatus"))->setValue(Variant("busy"));
    QString why;
    // The write meets the lock and fails with a message naming it, while the edit stays pending.
    EXPECT_EQ(adotest::errorOf([&] { rs->Update(); }, &why), ado::errors::E_FAIL_);
    EXPECT_TRUE(why.contains(QStringLiteral("locked"))) << why.toStdString();
    sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(locker);
    // The timeout returns to 5000 before the retry.
    noWaiting.reset();
    rs->Update();  // the lock is gone: the kept edit goes through

    // A file opened for reading only.
    auto ro = std::make_shared<ado::Connection>();
    // Mode=Read opens the file for reading only.
    ro->Open(jetString(path) + QStringLiteral(";Mode=Read"));
    auto t = openRs(ro, QStringLiteral("tblStatuses"), false);
    EXPECT_EQ(t->RecordCount(), 2);
    // AddNew and setValue are accepted; only the Update that writes the row fails.
    t->AddNew();
    t->Fields(Variant("strStatus"))->setValue(Variant("new"));
    why.clear();
    EXPECT_EQ(adotest::errorOf([&] { t->Update(); }, &why), ado::errors::E_FAIL_);
    EXPECT_TRUE(why.contains(QStringLiteral("read-only"))) << why.toStdString();
    t->CancelUpdate();
    // Writes through Execute are refused too, and the main connection still sees both statuses.
    EXPECT_EQ(adotest::errorOf([&] { ro->Execute(QStringLiteral("DELETE FROM tblStatuses")); }), ado::errors::E_FAIL_);
    EXPECT_EQ(openRs(cn, QStringLiteral("tblStatuses"))->RecordCount(), 2);
}

TEST(JetProvider, DamagedOrMissingFilesGiveAClearErrorAndStayUntouched)
{
    testsupport::TempFolder dir;
    // The files are an empty one, one with a non-SQLite header, and a SQLite header followed by
    // bytes that are not a database. Each must be refused with the format message, leave the
    // connection closed, keep its bytes and gain no -wal file.
    const struct {
        const char* name;
        QByteArray content;
        const char* text;
    } cases[] = {
        {"empty.mdb", QByteArray(), "Unrecognized database format"},
        {"jet.mdb", QByteArray("\x00\x01\x00\x00Standard Jet DB", 19) + QByteArray(2000, 'j'), "Unrecognized database format"},
        {"cut.mdb", QByteArray("SQLite format 3\0", 16) + QByteArray(4000, '\xff'), "Unrecognized database format"},
    };
    for (const auto& c : cases) {
        const QString p = dir.file(QString::fromLatin1(c.name));
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        auto cn = std::make_shared<ado::Connection>();
        QString why;
        EXPECT_EQ(adotest::errorOf([&] { cn->Open(jetString(p)); }, &why), ado::errors::E_FAIL_) << c.name;
        EXPECT_TRUE(why.contains(QLatin1String(c.text))) << c.name << ": " << why.toStdString();
        EXPECT_EQ(cn->State(), ado::adStateClosed);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The failed Open wrote nothing into the file.
        EXPECT_EQ(f.readAll(), c.content) << c.name;
        f.close();
        EXPECT_FALSE(QFile::exists(p + QStringLiteral("-wal"))) << c.name;
    }
    QString why;
    auto cn = std::make_shared<ado::Connection>();
    // A missing path gives "Could not find file", and Open does not create it.
    EXPECT_EQ(adotest::errorOf([&] { cn->Open(jetString(dir.file(QStringLiteral("none.mdb")))); }, &why), ado::errors::E_FAIL_);
    EXPECT_TRUE(why.startsWith(QStringLiteral("Could not find file"))) << why.toStdString();
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("none.mdb"))));
}

TEST(JetProvider, ObjectsComeFromTheirProgIds)
{
    testsupport::TempFolder dir;
    const QString path = dir.file(QStringLiteral("Quillon.mdb"));
    // Objects are made from their ProgIDs through com::CreateObjectAs; the DAO engine first
    // creates an empty database.
    auto engine = com::CreateObjectAs<dao::DBEngine>(QStringLiteral("DAO.DBEngine.36"));
    engine->CreateDatabase(path)->Close();
    auto cn = com::CreateObjectAs<ado::Connection>(QStringLiteral("ADODB.Connection"));
    // The path is given in quotes, with slashes turned into backslashes.
    cn->setConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"") + QString(path).replace(u'/', u'\\') +
                            QStringLiteral("\""));
    cn->Open();
    EXPECT_EQ(cn->State(), ado::adStateOpen);
    // Setting the connection string while the connection is open raises ObjectOpen.
    EXPECT_EQ(adotest::errorOf([&] { cn->setConnectionString(QStringLiteral("x")); }), ado::errors::ObjectOpen);
    EXPECT_NE(com::CreateObjectAs<ado::Recordset>(QStringLiteral("ADODB.Recordset")), nullptr);
    EXPECT_NE(com::CreateObjectAs<ado::Command>(QStringLiteral("ADODB.Command")), nullptr);
    cn->Close();
    // Closing a connection twice raises ObjectClosed.
    EXPECT_EQ(adotest::errorOf([&] { cn->Close(); }), ado::errors::ObjectClosed);

    auto rs = std::make_shared<ado::Recordset>();
    rs->setSource(QStringLiteral("tblTickets"));
    // A recordset with no connection, and then one with a closed connection, raises
    // InvalidConnection on Open.
    EXPECT_EQ(adotest::errorOf([&] { rs->Open(); }), ado::errors::InvalidConnection);
    rs->setActiveConnection(cn);
    EXPECT_EQ(adotest::errorOf([&] { rs->Open(); }), ado::errors::InvalidConnection);

    auto other = std::make_shared<ado::Connection>();
    // An unknown provider name gives ProviderNotFound.
    EXPECT_EQ(adotest::errorOf([&] { other->Open(QStringLiteral("Provider=Nobody.1;Data Source=x")); }),
              ado::errors::ProviderNotFound);
    // The open hook runs during Open and raises; its description passes through unchanged. The
    // hook is cleared afterwards so other tests open normally.
    ado::setOpenHook([](const ado::OpenRequest&) { vb::raiseError(ado::errors::E_FAIL_, QStringLiteral("Login failed.")); });
    QString why;
    EXPECT_EQ(adotest::errorOf([&] { other->Open(jetString(path)); }, &why), ado::errors::E_FAIL_);
    EXPECT_EQ(why, QStringLiteral("Login failed."));
    ado::setOpenHook({});
}

TEST_F(HelpdeskFile, TheAccessOdbcFormReadsTheFileWithTheJetDialect)
{
    auto odbc = std::make_shared<ado::Connection>();
    // A DSN name with a backslash path in DBQ reaches the same file and uses the same dialect.
    odbc->Open(QStringLiteral("DSN=MS Access Database;DBQ=") + QString(path).replace(u'/', u'\\') + u';');
    auto rs = openRs(odbc, QStringLiteral("SELECT strTicketID, Int([tblTickets.curRate]*7/2) AS x FROM tblTickets "
                                           "WHERE blnClosed = -1 ORDER BY strTicketID"));
    EXPECT_EQ(column(rs, "strTicketID"), (QStringList{"1", "2"}));
    // 12.3456 * 3.5 = 43.2096, which Int floors to 43; ticket 2's rate of 0 gives 0.
    EXPECT_EQ(column(rs, "x"), (QStringList{"43", "0"}));  // Int(12.3456 * 3.5)
}

TEST_F(HelpdeskFile, BatchModeKeepsChangesUntilUpdateBatch)
{
    auto rs = std::make_shared<ado::Recordset>();
    rs->setActiveConnection(cn);
    // A client cursor with batch optimistic locking.
    rs->setCursorLocation(ado::adUseClient);
    rs->setLockType(ado::adLockBatchOptimistic);
    rs->Open(QStringLiteral("tblStatuses"));
    rs->Fields(Variant("strStatus"))->setValue(Variant("Reopened"));
    // This Update and the Delete below change only the recordset's rows; the file shows both
    // statuses until UpdateBatch.
    rs->Update();
    rs->MoveNext();
    rs->Delete();
    EXPECT_EQ(column(openRs(cn, QStringLiteral("tblStatuses")), "strStatus"), (QStringList{"Open", "closed"}));
    rs->UpdateBatch();
    // UpdateBatch stores the edit and the delete together.
    EXPECT_EQ(column(openRs(cn, QStringLiteral("tblStatuses")), "strStatus"), (QStringList{"Reopened"}));
}

TEST_F(HelpdeskFile, ANewRowComesBackAsStoredWithItsTypes)
{
    // The row read back with the insert: every field of the base table as the
    // store keeps it and typed as a read of the table would type it.
    auto rs = openRs(cn, QStringLiteral("Select * from tblTickets where strTicketID = ''"), false);
    rs->AddNew();
    rs->Fields(Variant("strTicketSubject"))->setValue(Variant(""));
    rs->Fields(Variant("dteCreated"))->setValue(Variant::date(45000.25));
    // 12.34565 is 123456.5 ten-thousandths, which rounds to the even 123456.
    rs->Fields(Variant("curRate"))->setValue(Variant(12.34565));
    rs->Fields(Variant("intPriority"))->setValue(Variant(int32_t(2)));
    rs->Update();
    const auto value = [&](const char* name) { return rs->Fields(Variant(name))->Value(); };
    EXPECT_EQ(value("intTicketID").type(), vb::VarType::Long);
    EXPECT_EQ(value("strTicketSubject"), Variant(""));
    // Columns the insert did not set come back Null, while the empty subject stays "".
    EXPECT_TRUE(value("strCustomerName").isNull());
    EXPECT_EQ(value("dteCreated").type(), vb::VarType::Date);
    EXPECT_EQ(value("dteCreated").toDate().serial, 45000.25);
    EXPECT_EQ(value("curRate").type(), vb::VarType::Currency);
    EXPECT_EQ(value("curRate").toCurrency().raw(), 123456);  // four places, halves to even
    EXPECT_EQ(value("intPriority").type(), vb::VarType::Integer);
    // OriginalValue after the insert is the stored value.
    EXPECT_EQ(rs->Fields(Variant("intPriority"))->OriginalValue().toInteger(), 2);
    // The insert ends edit mode.
    EXPECT_EQ(rs->EditMode(), ado::adEditNone);

    // A change after the insert is checked against what came back.
    rs->Fields(Variant("strTicketSubject"))->setValue(Variant("later"));
    // This update compares against the values read back after the insert, so it finds the row and
    // stores "later".
    rs->Update();
    auto check = openRs(cn, QStringLiteral("Select * from tblTickets where intTicketID = %1")
                                .arg(value("intTicketID").toLong()));
    ASSERT_EQ(check->RecordCount(), 1);
    EXPECT_EQ(check->Fields(Variant("strTicketSubject"))->Value().toString(), QStringLiteral("later"));
}

// Texts of a result share chunks that grow from 4 kB; a text longer than
// the next chunk (the first text of 10 kB, say) still gets room of its own
// size. (The sanitized build sees a text written past its chunk.)
TEST(RowStore, TextsOfEveryLengthComeBackWhole)
{
    // Two columns: column 0 is set from a Variant, column 1 from raw UTF-8 bytes with an explicit
    // length.
    ado::RowStore rows(2);
    // The lengths mix empty and tiny texts, texts near 2 kB, texts past the first 4 kB chunk,
    // texts far beyond any chunk, and a small one after the big ones.
    const std::vector<qsizetype> lengths = {5000, 0, 1, 2040, 2100, 12000, 20000, 40000, 300000, 7};
    for (qsizetype length : lengths) {
        const size_t row = rows.addRow();
        rows.setValue(row, 0, Variant(QString(length, QLatin1Char('x'))));
        const QByteArray utf8(length, 'y');
        rows.setText(row, 1, utf8.constData(), static_cast<size_t>(utf8.size()));
    }
    // Every row is read back only after all the writes, so a later text written over an earlier
    // one's room would show.
    for (size_t row = 0; row < lengths.size(); ++row) {
        EXPECT_EQ(rows.value(row, 0).toString(), QString(lengths[row], QLatin1Char('x'))) << lengths[row];
        EXPECT_EQ(rows.value(row, 1).toString(), QString(lengths[row], QLatin1Char('y'))) << lengths[row];
    }
}
