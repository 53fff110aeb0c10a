// DAO-style creation of the Access-kind file: tables, columns in order, keys,
// captions kept in the stored table text, counters, refusals.
#include "AdoTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace adotest;

namespace {

// Reads the first column of every row a query returns, straight through the SQLite library with
// the file opened read-only. The checks therefore see the file as any SQLite tool would, not
// through the DAO layer. A query that fails to prepare yields an empty list. Values are taken as
// UTF-8 text whatever their stored type, so a count comes back as a string such as "0".
QStringList sqliteList(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // sqlite3_finalize accepts a null statement, so this line also runs after a failed prepare.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

}  // namespace

TEST(DaoCreation, MakesExactlyTheEightTablesWithColumnsInOrder)
{
    testsupport::TempFolder dir;
    const QString path = dir.file(QStringLiteral("Quillon.mdb"));
    // The table list below comes in sqlite_master rowid order, so it checks creation order as well
    // as the set of names.
    makeHelpdeskFile(path);

    // Only the system's tables (SQLite's own bookkeeping aside).
    EXPECT_EQ(sqliteList(path, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"),
              (QStringList{"tblPersons", "tblTickets", "tblTypes", "tblCallerCategories", "tblStatuses", "tblCallers",
                           "tblOtherSettings", "tblWork"}));
    // Apart from SQLite's own objects, no index, view or trigger may exist. So the PrimaryKey
    // index each table gets through DAO must leave no named index of its own in the file.
    EXPECT_EQ(sqliteList(path, "SELECT count(*) FROM sqlite_master WHERE type IN ('index','view','trigger') AND name NOT LIKE 'sqlite_%'"),
              QStringList{"0"});
    // tblTickets must list the key, then the fourteen columns of the first batch, then the seven
    // appended after tblTypes was made: 22 names in all.
    EXPECT_EQ(sqliteList(path, "SELECT name FROM pragma_table_info('tblTickets')"),
              (QStringList{"intTicketID", "strTicketSubject", "strDescription", "intTicketType", "strCustomerName",
                           "strCustomerEmail", "intPriority", "dteCreated", "dteClosed", "intAssignedTo", "blnClosed",
                           "intMinutesWorked", "strCustomerPhone", "strCustomerCategory", "curRate", "strMonthName",
                           "strWeekdayName", "intMinutesOpen", "strDescriptionHTML", "strTicketStatus",
                           "strCustomerComment", "strTicketID"}));
    EXPECT_EQ(sqliteList(path, "SELECT name FROM pragma_table_info('tblWork')"),
              (QStringList{"intWorkItemID", "strPersonName", "intMinutesWorked", "dteWorkedDate", "strWorkDescription",
                           "intTicketID"}));
    // Other SQLite tools read the file (their own NOCASE).
    EXPECT_EQ(sqliteList(path, "SELECT count(*) FROM tblPersons ORDER BY strPersonName"), QStringList{"0"});
}

TEST(DaoCreation, TheDatabaseAndItsJournalAreSharedWithTheFolderGroupAlone)
{
    testsupport::TempFolder dir;
    // A support group of its own where this user may give one (root), else
    // the folder's group as it is.
    const gid_t group = ::geteuid() == 0 ? 4242 : ::getegid();
    // Changes only the group (a uid of -1 leaves the owner as it is), and only when running as
    // root.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), static_cast<uid_t>(-1), group), 0);
    }
    // A umask of 022 on its own would leave newly made files at most 0644. Seeing 0660 afterwards
    // therefore shows that the code sets the mode itself.
    const mode_t previous = ::umask(022);
    const QString path = dir.file(QStringLiteral("Quillon.mdb"));
    makeHelpdeskFile(path);
    auto cn = openJet(path);  // an open writer has its journal files
    ::umask(previous);
    // Checks the database and the -wal and -shm files beside it. Each must be read-write for owner
    // and group, closed to others, and owned by the chosen group.
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        SCOPED_TRACE(file.toStdString());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0660u);
        EXPECT_EQ(st.st_gid, group);
    }
}

TEST(DaoCreation, ReadsBackTypesKeysAndCaptions)
{
    testsupport::TempFolder dir;
    const QString path = dir.file(QStringLiteral("Quillon.mdb"));
    makeHelpdeskFile(path, /*german=*/true);

    // Reopens the German-caption file through DAO and reads back keys, indexes, types, sizes and
    // captions.
    auto db = dao::DBEngine().OpenDatabase(path);
    ASSERT_EQ(db->TableDefs()->Count(), 8);
    // Relies on field 0 being each table's key: createTable always appends the key first, so the
    // PrimaryKey index's only field must have the same name.
    for (int i = 0; i < 8; ++i) {
        auto td = db->TableDefs()->Item(vb::Variant(int32_t(i)));
        auto pk = td->Indexes()->Item(vb::Variant("PrimaryKey"));
        EXPECT_TRUE(pk->Primary()) << td->Name().toStdString();
        auto key = td->Fields()->Item(vb::Variant(int32_t(0)));
        EXPECT_EQ(pk->Fields()->Item(vb::Variant(int32_t(0)))->Name(), key->Name());
        EXPECT_EQ(key->Type(), dao::dbLong);
        EXPECT_TRUE(key->Attributes() & dao::dbAutoIncrField);
    }
    auto tickets = db->TableDefs(QStringLiteral("tblTickets"));
    auto caption = [&](const char* field) {
        return tickets->Fields()->Item(vb::Variant(field))->Properties()->Item(vb::Variant("Caption"))->Value.toString();
    };
    EXPECT_EQ(caption("intTicketID"), QStringLiteral("Ticketnummer"));
    EXPECT_EQ(caption("dteClosed"), QStringLiteral("Geschlossen Datum"));
    EXPECT_EQ(caption("strDescriptionHTML"), QStringLiteral("Beschreibung HTML"));
    // intMinutesOpen was given an empty caption, so it has no Caption property at all. Asking for
    // one raises PropertyNotFound rather than returning empty text.
    EXPECT_EQ(adotest::errorOf([&] {
                  tickets->Fields()->Item(vb::Variant("intMinutesOpen"))->Properties()->Item(vb::Variant("Caption"));
              }),
              dao::errors::PropertyNotFound);
    // Only the Text field allows zero length, because addField sets that for dbText alone. The
    // Memo field's size reads back as 0.
    const struct {
        const char* field;
        int type;
        int size;
        bool zeroLength;
    } types[] = {{"strTicketSubject", dao::dbText, 255, true}, {"strDescription", dao::dbMemo, 0, false},
                 {"intTicketType", dao::dbInteger, 2, false},  {"dteCreated", dao::dbDate, 8, false},
                 {"blnClosed", dao::dbBoolean, 1, false},      {"curRate", dao::dbCurrency, 8, false}};
    for (const auto& t : types) {
        auto f = tickets->Fields()->Item(vb::Variant(t.field));
        EXPECT_EQ(f->Type(), t.type) << t.field;
        EXPECT_EQ(f->Size(), t.size) << t.field;
        EXPECT_EQ(f->AllowZeroLength(), t.zeroLength) << t.field;
    }
    // strPropValue is a Memo and still keeps its caption, so captions are not limited to Text
    // fields.
    EXPECT_EQ(db->TableDefs(QStringLiteral("tblOtherSettings"))
                  ->Fields()
                  ->Item(vb::Variant("strPropValue"))
                  ->Properties()
                  ->Item(vb::Variant("Caption"))
                  ->Value.toString(),
              QStringLiteral("Value"));
}

TEST(DaoCreation, CaptionTextTravelsUnchanged)
{
    testsupport::TempFolder dir;
    const QString path = dir.file(QStringLiteral("c.mdb"));
    // Holds characters that could end or break a quoted string or a comment in stored table text:
    // both kinds of quote, block and line comment markers, a percent sign, a newline and letters
    // beyond ASCII.
    const QString odd = QStringLiteral("Größe */ 100% -- 'x' \"y\"\nzwei");
    {
        auto db = dao::DBEngine().CreateDatabase(path);
        auto td = db->CreateTableDef(QStringLiteral("t"));
        auto id = td->CreateField(QStringLiteral("id"), dao::dbLong);
        id->setAttributes(dao::dbAutoIncrField);
        td->Fields()->Append(id);
        db->TableDefs()->Append(td);
        auto f = td->CreateField(QStringLiteral("s"), dao::dbText, 255);
        td->Fields()->Append(f);
        f->Properties()->Append(f->CreateProperty(QStringLiteral("Caption"), dao::dbMemo, vb::Variant(odd)));
        // The same property twice is refused.
        EXPECT_EQ(adotest::errorOf([&] {
                      // This name differs from Caption only in case, and it still counts as the
                      // same property.
                      f->Properties()->Append(f->CreateProperty(QStringLiteral("caption"), dao::dbMemo, vb::Variant("x")));
                  }),
                  dao::errors::ObjectInCollection);
        // The table still works after its text was edited.
        db->Execute(QStringLiteral("INSERT INTO t (s) VALUES ('a')"));
    }
    // Reopening from disk, rather than reusing the open database, shows that the caption was
    // written to the file.
    auto db = dao::DBEngine().OpenDatabase(path);
    EXPECT_EQ(db->TableDefs(QStringLiteral("t"))->Fields()->Item(vb::Variant("s"))->Properties()->Item(vb::Variant("Caption"))->Value.toString(),
              odd);
}

TEST(DaoCreation, RefusesWhatJetRefusesAndLeavesFilesAlone)
{
    testsupport::TempFolder dir;
    const QString path = dir.file(QStringLiteral("Quillon.mdb"));
    makeHelpdeskFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    dao::DBEngine engine;
    // Creating over an existing file is refused rather than overwriting it.
    EXPECT_EQ(adotest::errorOf([&] { engine.CreateDatabase(path); }), dao::errors::DatabaseExists);
    EXPECT_EQ(adotest::errorOf([&] { engine.CreateDatabase(dir.file(QStringLiteral("no/such/folder/x.mdb"))); }), 3044);

    auto db = engine.OpenDatabase(path);
    // A name clash and a table with no fields are both refused when the def is appended to
    // TableDefs, not when it is made.
    auto td = db->CreateTableDef(QStringLiteral("tblPersons"));
    td->Fields()->Append(td->CreateField(QStringLiteral("x"), dao::dbText, 10));
    EXPECT_EQ(adotest::errorOf([&] { db->TableDefs()->Append(td); }), dao::errors::TableExists);
    auto empty = db->CreateTableDef(QStringLiteral("tblEmpty"));
    EXPECT_EQ(adotest::errorOf([&] { db->TableDefs()->Append(empty); }), dao::errors::NoFields);
    auto persons = db->TableDefs(QStringLiteral("tblPersons"));
    // Field names compare without case, so STRPERSONNAME clashes with strPersonName.
    EXPECT_EQ(adotest::errorOf([&] { persons->Fields()->Append(persons->CreateField(QStringLiteral("STRPERSONNAME"), dao::dbText, 255)); }),
              dao::errors::FieldExists);
    EXPECT_EQ(adotest::errorOf([&] { db->TableDefs(QStringLiteral("tblNope")); }), dao::errors::ItemNotFound);
    // The build makes no relations between its tables.
    EXPECT_EQ(db->Relations()->Count(), 0);
    db->Close();

    // A file that is not a database: refused with a clear text, not changed.
    const QString junk = dir.file(QStringLiteral("junk.mdb"));
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(QByteArray("Standard Jet DB\0\0\0 not really", 30));
    j.close();
    QString why;
    // errorOf fills why with the error's description, which must carry the readable format
    // message.
    EXPECT_EQ(adotest::errorOf([&] { engine.OpenDatabase(junk); }, &why), dao::errors::Unrecognized);
    EXPECT_TRUE(why.contains(QStringLiteral("Unrecognized database format"))) << why.toStdString();
}

TEST(DaoCreation, CountersAreNeverReusedAfterADelete)
{
    testsupport::TempFolder dir;
    const QString path = dir.file(QStringLiteral("Quillon.mdb"));
    makeHelpdeskFile(path);
    auto cn = openJet(path);
    cn->Execute(QStringLiteral("INSERT INTO tblTickets (strTicketSubject) VALUES ('a')"));
    cn->Execute(QStringLiteral("DELETE FROM tblTickets"));
    cn->Execute(QStringLiteral("INSERT INTO tblTickets (strTicketSubject) VALUES ('b')"));
    auto rs = openRs(cn, QStringLiteral("tblTickets"));
    // The first ticket took 1 and was deleted. The next insert must take 2, not 1 again, so the
    // key acts as a counter rather than SQLite's default max(rowid)+1.
    EXPECT_EQ(rs->Fields(vb::Variant("intTicketID"))->Value().toLong(), 2);
}

TEST(DaoCreation, CreationHookFailsOneStepAndKeepsWhatWasMadeBefore)
{
    testsupport::TempFolder dir;
    std::vector<std::pair<dao::CreationStep, QString>> seen;
    // Records every step with its name and raises on two of them: appending field b, and creating
    // a database whose path ends in never.mdb. Because emplace_back runs first, a refused step is
    // still recorded.
    dao::setCreationHook([&](dao::CreationStep step, const QString& name) {
        seen.emplace_back(step, name);
        if (step == dao::CreationStep::AppendField && name == u"b")
            vb::raiseError(3000, QStringLiteral("Reserved error."), QStringLiteral("DAO.DBEngine"));
        if (step == dao::CreationStep::CreateDatabase && name.endsWith(u"never.mdb"))
            vb::raiseError(3044, QStringLiteral("Not a valid path."), QStringLiteral("DAO.DBEngine"));
    });
    const QString path = dir.file(QStringLiteral("h.mdb"));
    dao::DBEngine engine;
    {
        auto db = engine.CreateDatabase(path);
        auto td = db->CreateTableDef(QStringLiteral("t"));
        auto id = td->CreateField(QStringLiteral("id"), dao::dbLong);
        id->setAttributes(dao::dbAutoIncrField);
        td->Fields()->Append(id);
        db->TableDefs()->Append(td);
        auto a = td->CreateField(QStringLiteral("a"), dao::dbText, 255);
        td->Fields()->Append(a);
        a->Properties()->Append(a->CreateProperty(QStringLiteral("Caption"), dao::dbMemo, vb::Variant("A")));
        EXPECT_EQ(adotest::errorOf([&] { td->Fields()->Append(td->CreateField(QStringLiteral("b"), dao::dbText, 255)); }),
                  3000);
        // The refused field leaves Count at 2 (id and a), and a keeps its Caption.
        EXPECT_EQ(td->Fields()->Count(), 2);
        db->Close();
    }
    EXPECT_EQ(adotest::errorOf([&] { engine.CreateDatabase(dir.file(QStringLiteral("never.mdb"))); }), 3044);
    // A refused CreateDatabase must leave no file behind.
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("never.mdb"))));
    // setCreationHook is a free function, so the hook would outlive this test unless it is cleared
    // with an empty function.
    dao::setCreationHook({});

    using S = dao::CreationStep;
    // In the trace, the key field is appended before its table, and CreateField and CreateProperty
    // are not steps themselves. The refused b and never.mdb steps still appear.
    EXPECT_EQ(seen, (std::vector<std::pair<S, QString>>{{S::CreateDatabase, path},
                                                         {S::AppendField, "id"},
                                                         {S::AppendTable, "t"},
                                                         {S::AppendField, "a"},
                                                         {S::AppendProperty, "Caption"},
                                                         {S::AppendField, "b"},
                                                         {S::CreateDatabase, dir.file(QStringLiteral("never.mdb"))}}));
    // Read straight from the file: only id and a were stored.
    EXPECT_EQ(sqliteList(path, "SELECT name FROM pragma_table_info('t')"), (QStringList{"id", "a"}));
}
