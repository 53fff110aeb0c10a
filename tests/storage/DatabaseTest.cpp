// Which database a process uses, the first-run choice, the new file's
// schema, recordsets and Null defaults.
#include "StorageTest.h"

#include "platform/ado/Dao.h"
#include "platform/ado/Provider.h"
#include "platform/com/Com.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/ui/MsgBox.h"
#include "storage/ConnectionDialogs.h"
#include "storage/Recordsets.h"
#include "storage/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace storage;
using testsupport::loadPhrases;
using vb::Variant;

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// The first-run choice answered by a user: the option, OK.
void chooseOption(ui::ScriptedForms& forms, int option)
{
    forms.then<frmChooseConnection>([option](frmChooseConnection& f) {
        (option == 1   ? f.optNewAccessDatabase->setValue(true)
         : option == 2 ? f.optCreateSQLDataBase->setValue(true)
                       : f.optSelectExistingSQLDB->setValue(true));
        f.cmdOK->click();
    });
}

// A SQL Server that keeps nothing: it records the strings it was opened with
// and the batches run on it; a batch holding failOnce fails the first time.
struct FakeSqlServer {
    QStringList opened;
    QStringList batches;
    QString failOnce;
    bool failed = false;

    class Session : public ado::Session {
    public:
        explicit Session(FakeSqlServer& server) : m_server(server) {}
        ado::RowSet execute(const QString& sql, const std::vector<vb::Variant>&) override
        {
            m_server.batches << sql;
            if (!m_server.failed && !m_server.failOnce.isEmpty() && sql.contains(m_server.failOnce)) {
                m_server.failed = true;
                vb::raiseError(-2147217900, QStringLiteral("Incorrect syntax."), QStringLiteral("Microsoft OLE DB"));
            }
            return {};
        }
        vb::Variant insertRow(const QString&, const QStringList&, const std::vector<vb::Variant>&,
                              const QString&) override
        {
            return {};
        }
        QStringList keyColumns(const QString&) override { return {}; }
        QString quoteName(const QString& name) const override { return name; }
        bool textEquals(const QString& a, const QString& b) const override { return a == b; }
        void close() override {}

    private:
        FakeSqlServer& m_server;
    };

    FakeSqlServer()
    {
        ado::registerProvider(QStringLiteral("SQLOLEDB"), [this](const ado::OpenRequest& request) {
            opened << request.connectionString;
            return std::make_unique<Session>(*this);
        });
    }
    ~FakeSqlServer() { ado::registerProvider(QStringLiteral("SQLOLEDB"), {}); }
};

}  // namespace

TEST_F(StorageTest, OldFileNameIsTakenOverUnlessLocked)
{
    writeFile(program().file(QStringLiteral("Brannock.mdb")), "old");
    scripting::faults::lockFile(program().file(QStringLiteral("Brannock.mdb")));
    subSetDBFileName();
    EXPECT_EQ(strAccessFile, QStringLiteral("Brannock.mdb"));
    scripting::faults::clear();
    subSetDBFileName();
    EXPECT_EQ(strAccessFile, QStringLiteral("Quillon.mdb"));
    EXPECT_TRUE(QFile::exists(program().file(QStringLiteral("Quillon.mdb"))));
    EXPECT_FALSE(QFile::exists(program().file(QStringLiteral("Brannock.mdb"))));
}

TEST_F(StorageTest, AccessFileWinsOverConnectionFile)
{
    makeAccessDatabase();
    writeFile(program().file(QStringLiteral("DBConnection.txt")), "Provider=SQLOLEDB.1;Data Source=x");
    EXPECT_EQ(fncGetConnection(), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + accessPath());
    EXPECT_EQ(objSettings->ReportTo, 2);
    EXPECT_EQ(objSettings->ReportToValue, accessPath());
}

// Both kinds of database the fixture offers serve the settings: the
// Access-kind file in the program folder and a SQL Server named by the
// connection file.
class DatabaseKindTest : public StorageTest, public ::testing::WithParamInterface<testsupport::Database> {
protected:
    DatabaseKindTest()
        : StorageTest({.language = 1, .profile = true, .attach = true, .helpdeskFolder = true, .settings = true,
                       .database = GetParam()})
    {
    }
};

TEST_P(DatabaseKindTest, SettingsRoundTrip)
{
    objSettings->Statuses->FromString(QStringLiteral("Open\r\nWaiting"));
    objSettings->SaveSettings();
    EXPECT_EQ(objSettings->ReportTo, GetParam() == testsupport::Database::Access ? 2 : 3);
    objSettings = std::make_shared<cSettings>();
    objSettings->GetSettings(false);
    EXPECT_EQ(objSettings->Statuses->Entries(), (QStringList{QStringLiteral("Open"), QStringLiteral("Waiting")}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DatabaseKindTest,
                         ::testing::Values(testsupport::Database::Access, testsupport::Database::SqlServer));

TEST_F(StorageTest, ConnectionFileIsUsedVerbatimAndAnEmptyOneIsDeleted)
{
    writeFile(program().file(QStringLiteral("DBConnection.txt")), "Provider=SQLOLEDB.1;Data Source=x\r\n");
    EXPECT_EQ(fncGetConnection(), QStringLiteral("Provider=SQLOLEDB.1;Data Source=x\r\n"));
    EXPECT_EQ(objSettings->ReportTo, 3);

    objSettings = std::make_shared<cSettings>();
    writeFile(program().file(QStringLiteral("DBConnection.txt")), "");
    EXPECT_EQ(fncGetConnection(), QString());
    EXPECT_FALSE(QFile::exists(program().file(QStringLiteral("DBConnection.txt"))));
    EXPECT_EQ(objSettings->ReportTo, 0);
    // No database at all: no recordset and no command.
    EXPECT_EQ(fncReturnRecordset(QStringLiteral("tblTypes"), true, true, false), nullptr);
    EXPECT_EQ(fncCreateCommand(), nullptr);
}

TEST_F(StorageTest, FirstRunNewAccessDatabase)
{
    blnAskForConnection = true;
    ui::ScriptedForms forms;
    chooseOption(forms, 1);
    auto rs = fncReturnRecordset(QStringLiteral("tblTickets"), true, true, false);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(objSettings->ReportTo, 2);
    EXPECT_TRUE(QFile::exists(program().file(QStringLiteral("Quillon.mdb"))));
    EXPECT_EQ(forms.shown(), (std::vector<QString>{QStringLiteral("frmChooseConnection")}));
    // Closed after a settings load, reopened by the next query.
    subCloseConnection();
    EXPECT_EQ(cnnDatabase, nullptr);
    EXPECT_NE(fncReturnRecordset(QStringLiteral("tblWork"), true, true, false), nullptr);
}

// Closing the choice is the person's answer: the first run's save, which
// queries once per table, shows it once and leaves without a database; the
// next start asks again.
TEST_F(StorageTest, FirstRunClosedWithoutChoiceAsksOnceAndTheNextStartAgain)
{
    blnAskForConnection = true;
    ui::ScriptedForms forms;
    forms.then<frmChooseConnection>([](frmChooseConnection& f) { f.pressCloseBox(); });
    objSettings->SaveSettings();
    EXPECT_EQ(forms.shown().size(), 1u);
    EXPECT_EQ(cnnDatabase, nullptr);
    EXPECT_EQ(objSettings->ReportTo, 0);
    EXPECT_FALSE(QFile::exists(program().file(QStringLiteral("Quillon.mdb"))));
    EXPECT_FALSE(QFile::exists(program().file(QStringLiteral("DBConnection.txt"))));
    EXPECT_EQ(fncGetConnection(), QString());
    EXPECT_EQ(forms.shown().size(), 1u);

    blnAskForConnection = true;  // the next start
    chooseOption(forms, 1);
    EXPECT_FALSE(fncGetConnection().isEmpty());
    EXPECT_EQ(forms.shown().size(), 2u);
}

// A new Access file whose creation fails part-way: reported, removed, never
// used; the choice comes again (at once, or at the next start when the
// error report ended the process).
TEST_F(StorageTest, FirstRunAccessCreationFailingPartWayIsRemovedAndChosenAgain)
{
    const struct {
        dao::CreationStep step;
        const char* name;
        const char* reportedAs;  // nullptr: the step goes on and the creation says so
    } cases[] = {
        {dao::CreationStep::AppendField, "strTicketStatus", nullptr},  // a later ticket column
        {dao::CreationStep::AppendTable, "tblCallers", nullptr},       // a lookup table
        {dao::CreationStep::AppendTable, "tblTypes", "fncCreateV7DB"},
        {dao::CreationStep::AppendProperty, "Caption", "fncCreateV7DB"},
        {dao::CreationStep::AppendField, "strPropValue", "subAddOtherSettingsTable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        foundation::resetErrorHandlingForTests();
        objSettings = std::make_shared<cSettings>();
        blnAskForConnection = true;
        const dao::CreationStep failing = c.step;
        const QString failingName = QString::fromLatin1(c.name);
        bool failed = false;
        struct Unhook {
            ~Unhook() { dao::setCreationHook({}); }
        } unhook;
        dao::setCreationHook([&](dao::CreationStep step, const QString& name) {
            if (!failed && step == failing && name == failingName) {
                failed = true;
                vb::raiseError(3000, QStringLiteral("Reserved error (-1524)."), QStringLiteral("DAO.DBEngine"));
            }
        });
        ui::ScriptedForms forms;
        ui::ScriptedAnswers boxes;
        chooseOption(forms, 1);
        if (c.reportedAs) {
            boxes.then(ui::vbNo);  // the error report: no error mail
            EXPECT_THROW(fncGetConnection(), vb::EndCalled);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_TRUE(boxes.shown()[0].text.contains(QString::fromLatin1(c.reportedAs)));
            EXPECT_FALSE(QFile::exists(program().file(QStringLiteral("Quillon.mdb"))));
            // The next start has no database: the choice comes again.
            objSettings = std::make_shared<cSettings>();
            foundation::resetErrorHandlingForTests();
        }
        forms.then<frmChooseConnection>([&](frmChooseConnection& f) {
            // Nothing of the first file is left (nor its journal).
            EXPECT_EQ(QDir(program().path()).entryList({QStringLiteral("Quillon.mdb*")}, QDir::Files), QStringList());
            f.optNewAccessDatabase->setValue(true);
            f.cmdOK->click();
        });
        EXPECT_EQ(fncGetConnection(), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + accessPath());
        EXPECT_TRUE(failed);
        EXPECT_EQ(forms.shown().size(), 2u);
        if (!c.reportedAs) {
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_TRUE(boxes.shown()[0].text.startsWith(QStringLiteral("Failed to create the database ") + accessPath()));
            EXPECT_EQ(boxes.shown()[0].icon(), ui::vbCritical);
        }
        // The file made by the second choice is whole.
        auto db = dao::DBEngine().OpenDatabase(accessPath());
        EXPECT_EQ(db->TableDefs()->Count(), 8);
        EXPECT_EQ(db->TableDefs(QStringLiteral("tblTickets"))->Fields()->Count(), 22);
        EXPECT_EQ(db->TableDefs(QStringLiteral("tblCallers"))->Fields()->Count(), 6);
        db->Close();
        QFile::remove(program().file(QStringLiteral("Quillon.mdb")));
    }
}

// Every user of the program folder starts from "DBConnection.txt": the file
// takes the folder's group, which may read it; others may not (it holds the
// password).
TEST_F(StorageTest, FirstRunExistingSqlServerWritesAConnectionFileForTheFolderGroup)
{
    // Run as root, the folder gets a group of its own, as a team's program
    // folder has; otherwise it keeps the user's, the only one it may give.
    const gid_t group = ::geteuid() == 0 ? gid_t(4242) : ::getegid();
    ASSERT_EQ(::chown(QFile::encodeName(program().path()).constData(), uid_t(-1), group), 0);
    blnAskForConnection = true;
    ui::ScriptedForms forms;
    chooseOption(forms, 3);
    forms.then<frmSQLLogon>([](frmSQLLogon& f) {
        f.txtServer->setText(QStringLiteral("dbhost"));
        f.txtDatabase->setText(QStringLiteral("Help"));
        f.chkIntegratedSecurity->setValue(ui::vbUnchecked);
        f.txtUserName->setText(QStringLiteral("helpdesk"));
        f.txtPassword->setText(QStringLiteral("s3cret;x"));
        f.cmdOK->click();
    });
    const QString expected = QStringLiteral(
        "Provider=SQLOLEDB.1;Persist Security Info=True;Password=\"s3cret;x\";User ID=helpdesk;Data "
        "Source=dbhost;Initial Catalog=Help");
    EXPECT_EQ(fncGetConnection(), expected);
    EXPECT_EQ(objSettings->ReportTo, 3);
    const QString file = program().file(QStringLiteral("DBConnection.txt"));
    EXPECT_EQ(readFile(file), expected);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(S_IRUSR | S_IWUSR | S_IRGRP));
    EXPECT_EQ(st.st_gid, group);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(program().path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // The remembered string is kept for reopening.
    EXPECT_EQ(objSettings->ReportToValue, expected);
}

// A connection file that cannot be written goes to the error report under
// the choice's name, and no copy of the password stays beside it.
TEST_F(StorageTest, FirstRunConnectionFileThatCannotBeWrittenIsReported)
{
    ASSERT_TRUE(QDir(program().path()).mkdir(QStringLiteral("DBConnection.txt")));  // a folder in its place
    blnAskForConnection = true;
    ui::ScriptedForms forms;
    ui::ScriptedAnswers boxes;
    boxes.then(ui::vbNo);
    chooseOption(forms, 3);
    forms.then<frmSQLLogon>([](frmSQLLogon& f) {
        f.txtServer->setText(QStringLiteral("dbhost"));
        f.chkIntegratedSecurity->setValue(ui::vbUnchecked);
        f.txtPassword->setText(QStringLiteral("s3cret"));
        f.cmdOK->click();
    });
    EXPECT_THROW(fncGetConnection(), vb::EndCalled);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral(" : fncGetConnection ")));
    EXPECT_TRUE(QDir(program().path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(StorageTest, FirstRunNewSqlServerDatabaseUpToTheDriver)
{
    QFile::copy(QStringLiteral(QUILLON_TEST_SQL_SCRIPT), program().file(QStringLiteral("QlnDB.sql")));
    blnAskForConnection = true;
    ui::ScriptedForms forms;
    ui::ScriptedAnswers boxes;
    chooseOption(forms, 2);
    auto fill = [](const char* database) {
        return [database](frmSQLLogon& f) {
            EXPECT_FALSE(f.cmdTest->Visible());  // no Test in the new-database mode
            f.txtServer->setText(QStringLiteral("127.0.0.1,1"));
            f.txtDatabase->setText(QString::fromUtf8(database));
            f.chkIntegratedSecurity->setValue(ui::vbUnchecked);
            f.txtUserName->setText(QStringLiteral("sa"));
            f.txtPassword->setText(QStringLiteral("TopSecret"));
            f.cmdOK->click();
        };
    };
    forms.then<frmSQLLogon>(fill("x]; DROP DATABASE master"));  // refused: asked again
    forms.then<frmSQLLogon>(fill("New Help"));                  // no server answers
    forms.then<frmSQLLogon>([](frmSQLLogon& f) { f.cmdCancel->click(); });
    forms.then<frmChooseConnection>([](frmChooseConnection& f) { f.pressCloseBox(); });
    EXPECT_EQ(fncGetConnection(), QString());
    EXPECT_EQ(QDir(program().path()).entryList(QDir::Files), QStringList{QStringLiteral("QlnDB.sql")});
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("can hold only letters")));
    EXPECT_TRUE(boxes.shown()[1].text.startsWith(QStringLiteral("Connection failed with connection string ")));
    EXPECT_FALSE(boxes.shown()[1].text.contains(QStringLiteral("TopSecret")));
    EXPECT_FALSE(boxes.shown()[1].text.contains(QStringLiteral("Initial Catalog")));
}

// The script as the server gets it: the name replaced where it matches
// exactly, cut at every capital "GO", run in order, and after a failed batch
// run again from its first batch.
TEST_F(StorageTest, FirstRunNewSqlServerDatabaseRunsTheScriptUntilItSucceeds)
{
    writeFile(program().file(QStringLiteral("QlnDB.sql")),
              "CREATE DATABASE [QuillonSQL]\r\nGO\r\nUSE [QuillonSQL] -- quillonsql stays\r\nGO\r\n"
              "CREATE TABLE tblWork (intWorkItemID int)\r\nGO\r\n");
    FakeSqlServer server;
    server.failOnce = QStringLiteral("CREATE TABLE");
    blnAskForConnection = true;
    ui::ScriptedForms forms;
    ui::ScriptedAnswers boxes;
    chooseOption(forms, 2);
    auto answer = [](const char* database) {
        return [database](frmSQLLogon& f) {
            f.txtServer->setText(QStringLiteral("srv"));
            f.txtDatabase->setText(QString::fromUtf8(database));
            f.cmdOK->click();
        };
    };
    forms.then<frmSQLLogon>(answer("GOLD"));         // refused: a "GO" would split the script
    forms.then<frmSQLLogon>(answer(" New Help "));   // the last batch fails once
    forms.then<frmSQLLogon>(answer(" New Help "));   // the whole script again

    const QString serverOnly =
        QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Integrated Security=SSPI;Data Source=srv");
    const QString expected = serverOnly + QStringLiteral(";Initial Catalog=\" New Help \"");
    EXPECT_EQ(fncGetConnection(), expected);
    EXPECT_EQ(objSettings->ReportTo, 3);
    EXPECT_EQ(objSettings->ReportToValue, expected);
    EXPECT_EQ(readFile(program().file(QStringLiteral("DBConnection.txt"))), expected);
    EXPECT_EQ(server.opened, (QStringList{serverOnly, serverOnly}));

    const QString create = QStringLiteral("CREATE DATABASE [ New Help ]\r\n");
    const QString use = QStringLiteral("\r\nUSE [ New Help ] -- quillonsql stays\r\n");
    const QString table = QStringLiteral("\r\nCREATE TABLE tblWork (intWorkItemID int)\r\n");
    EXPECT_EQ(server.batches, (QStringList{create, use, table, create, use, table}));

    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("\"GOLD\"")));
    EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("no capital \"GO\""))) << boxes.shown()[0].text.toStdString();
    EXPECT_EQ(boxes.shown()[1].text, QStringLiteral("Failed to run sql command \r\n") + table);
    EXPECT_EQ(boxes.shown()[1].icon(), ui::vbCritical);
    EXPECT_EQ(forms.shown().size(), 4u);
}

// Reopening: a remembered SQL Server string (beginning "Pro") is used without
// looking at the program folder; any other remembered value runs the choice
// again, which then finds the Access file.
TEST_F(StorageTest, ReopeningFollowsTheRememberedDatabaseKind)
{
    makeAccessDatabase();
    FakeSqlServer server;
    const QString sql = QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=srv");
    const QString access = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + accessPath();
    const struct {
        int32_t reportTo;
        QString remembered;
        QString used;
        int32_t reportToAfter;
    } cases[] = {
        {3, sql, sql, 3},
        {3, QString(), access, 2},           // after a failed SQL Server creation
        {3, sql.toLower(), access, 2},       // "Pro" compares with case
        {0, QString(), access, 2},
        {2, QStringLiteral("elsewhere"), access, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remembered.toStdString());
        subCloseConnection();
        objSettings->ReportTo = c.reportTo;
        objSettings->ReportToValue = c.remembered;
        ASSERT_NE(fncCreateCommand(), nullptr);
        EXPECT_EQ(cnnDatabase->ConnectionString(), c.used);
        EXPECT_EQ(objSettings->ReportTo, c.reportToAfter);
    }
}

// An empty "DBConnection.txt" is deleted and the choice comes; a new file
// whose creation fails is not used, and closing the dialog that comes again
// leaves without a database rather than making the file again.
TEST_F(StorageTest, FirstRunCloseBoxAfterAFailedCreationLeavesWithoutDatabase)
{
    writeFile(program().file(QStringLiteral("DBConnection.txt")), "");
    blnAskForConnection = true;
    struct Unhook {
        ~Unhook() { dao::setCreationHook({}); }
    } unhook;
    dao::setCreationHook([](dao::CreationStep step, const QString& name) {
        if (step == dao::CreationStep::AppendTable && name == QLatin1String("tblCallers"))
            vb::raiseError(3000, QStringLiteral("Reserved error (-1524)."), QStringLiteral("DAO.DBEngine"));
    });
    ui::ScriptedForms forms;
    ui::ScriptedAnswers boxes;
    chooseOption(forms, 1);
    forms.then<frmChooseConnection>([](frmChooseConnection& f) { f.pressCloseBox(); });
    EXPECT_EQ(fncGetConnection(), QString());
    EXPECT_EQ(forms.shown().size(), 2u);
    EXPECT_EQ(boxes.shown().size(), 1u);  // the failed creation
    EXPECT_EQ(objSettings->ReportTo, 0);
    EXPECT_EQ(QDir(program().path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A logon left with Cancel or its close box, for a new or an existing SQL
// Server database, brings the choice back within the same query (the
// earlier choice still selected), whatever an earlier OK built; closing the
// choice then leaves without a database and without a connection file, and
// a later logon for an existing database is in its own mode.
TEST_F(StorageTest, FirstRunLeftLogonChoosesAgainAtOnce)
{
    QFile::copy(QStringLiteral(QUILLON_TEST_SQL_SCRIPT), program().file(QStringLiteral("QlnDB.sql")));
    const QString file = program().file(QStringLiteral("DBConnection.txt"));
    const struct {
        int option;
        bool closeBox;
    } cases[] = {{2, false}, {2, true}, {3, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option * 10 + c.closeBox);
        objSettings = std::make_shared<cSettings>();
        blnAskForConnection = true;
        ui::ScriptedForms forms;
        ui::ScriptedAnswers boxes;
        chooseOption(forms, c.option);
        // A string built before (a server that did not answer) is no answer.
        forms.then<frmSQLLogon>([](frmSQLLogon& f) {
            f.txtServer->setText(QStringLiteral("127.0.0.1,1"));
            f.cmdOK->click();
        });
        if (c.option == 3)
            chooseOption(forms, 3);
        forms.then<frmSQLLogon>([&c](frmSQLLogon& f) {
            if (c.closeBox)
                f.pressCloseBox();
            else
                f.cmdCancel->click();
        });
        forms.then<frmChooseConnection>([&c](frmChooseConnection& f) {
            EXPECT_EQ(f.optCreateSQLDataBase->Value(), c.option == 2);
            EXPECT_EQ(f.optSelectExistingSQLDB->Value(), c.option == 3);
            f.pressCloseBox();
        });
        if (c.option == 3) {
            // The first logon's OK joined a database (here one nobody
            // serves): the choice is made again.
            EXPECT_EQ(fncGetConnection(), QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;"
                                                         "Integrated Security=SSPI;Data Source=127.0.0.1,1;"
                                                         "Initial Catalog=QuillonSQL"));
            QFile::remove(file);
            objSettings = std::make_shared<cSettings>();
        }
        EXPECT_EQ(fncGetConnection(), QString());
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(objSettings->ReportTo, 0);
        EXPECT_EQ(forms.shown().size(), c.option == 3 ? 5u : 4u);
        EXPECT_EQ(forms.unscripted(), 0);
        // Asked again (at the next start: the close was this process's
        // answer), the person joins a database in use: the logon is in its
        // own mode again, whatever came before.
        blnAskForConnection = true;
        chooseOption(forms, 3);
        forms.then<frmSQLLogon>([](frmSQLLogon& f) {
            EXPECT_TRUE(f.cmdTest->Visible());
            f.txtServer->setText(QStringLiteral("dbhost"));
            f.txtDatabase->setText(QStringLiteral("Help"));
            f.cmdOK->click();
        });
        EXPECT_EQ(fncGetConnection(), QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;"
                                                     "Integrated Security=SSPI;Data Source=dbhost;Initial Catalog=Help"));
        EXPECT_EQ(objSettings->ReportTo, 3);
        QFile::remove(file);
        ui::unloadAllForms();
        ui::releaseAllForms();
    }
}

TEST_F(StorageTest, NewSqlServerDatabaseWithoutScript)
{
    ui::ScriptedAnswers boxes;
    EXPECT_EQ(fncCreateSQLDB(QStringLiteral("QuillonSQL")), QString());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.startsWith(QStringLiteral("Failed to find file ")));
    EXPECT_EQ(boxes.shown()[0].icon(), ui::vbCritical);
}

TEST_F(StorageTest, NewAccessFileHasExactlyTheSchema)
{
    makeAccessDatabase();
    QStringList tables;
    QString previous;
    for (const TableDef& t : helpdeskSchema()) {
        if (!tables.contains(QString::fromLatin1(t.table)))
            tables << QString::fromLatin1(t.table);
    }
    auto engine = com::CreateObjectAs<dao::DBEngine>(QStringLiteral("DAO.DBEngine.36"));
    auto db = engine->OpenDatabase(accessPath());
    EXPECT_EQ(db->TableDefs()->Count(), 8);
    const QStringList persons = {QStringLiteral("intPersonID"), QStringLiteral("strPersonName"),
                                 QStringLiteral("curRate"), QStringLiteral("strEmail")};
    auto td = db->TableDefs(QStringLiteral("tblPersons"));
    QStringList names;
    for (int i = 0; i < td->Fields()->Count(); ++i)
        names << td->Fields()->Item(Variant(int32_t(i)))->Name();
    EXPECT_EQ(names, persons);
    auto tickets = db->TableDefs(QStringLiteral("tblTickets"));
    EXPECT_EQ(tickets->Fields()->Count(), 22);
    EXPECT_EQ(tickets->Fields()->Item(Variant(int32_t(21)))->Name(), QStringLiteral("strTicketID"));
    auto caption = [&](const char* table, const char* field) {
        QString text;
        vb::ignoreErrors([&] {
            text = db->TableDefs(QString::fromLatin1(table))
                       ->Fields()
                       ->Item(Variant(QString::fromLatin1(field)))
                       ->Properties()
                       ->Item(Variant("Caption"))
                       ->Value.toString();
        });
        return text;
    };
    EXPECT_EQ(caption("tblPersons", "intPersonID"), QStringLiteral("Responsible ID"));
    EXPECT_EQ(caption("tblTickets", "dteClosed"), QStringLiteral("Closed Date"));
    EXPECT_EQ(caption("tblTickets", "intMinutesOpen"), QString());
    EXPECT_EQ(caption("tblOtherSettings", "strPropValue"), QStringLiteral("Value"));
    EXPECT_EQ(tickets->Indexes()->Item(Variant("PrimaryKey"))->Primary(), true);
    db->Close();
}

// Every column of a new file, in order, with its type and English caption
// (the three keys that point into other tables are Long, so that numbers
// above 32767 fit).
TEST_F(StorageTest, NewAccessFileColumnsTypesAndCaptions)
{
    makeAccessDatabase();
    struct Column {
        const char* name;
        int type;
        const char* caption;
    };
    const struct {
        const char* table;
        std::vector<Column> columns;
    } expected[] = {
        {"tblPersons",
         {{"intPersonID", 4, "Responsible ID"}, {"strPersonName", 10, "Name"}, {"curRate", 5, "Rate"},
          {"strEmail", 10, "E-mail"}}},
        {"tblTickets",
         {{"intTicketID", 4, "Ticket ID"},           {"strTicketSubject", 10, "Subject"},
          {"strDescription", 12, "Description"},     {"intTicketType", 4, "Problem type ID"},
          {"strCustomerName", 10, "Caller"},         {"strCustomerEmail", 10, "E-mail"},
          {"intPriority", 3, "Priority"},            {"dteCreated", 8, "Created"},
          {"dteClosed", 8, "Closed Date"},           {"intAssignedTo", 4, "Responsible ID"},
          {"blnClosed", 1, "Closed"},                {"intMinutesWorked", 3, "Minutes worked"},
          {"strCustomerPhone", 10, "Caller Phone"},  {"strCustomerCategory", 10, "Caller category"},
          {"curRate", 5, "Rate"},                    {"strMonthName", 10, "Month"},
          {"strWeekdayName", 10, "Day"},             {"intMinutesOpen", 3, ""},
          {"strDescriptionHTML", 12, "Description HTML"}, {"strTicketStatus", 10, "Status"},
          {"strCustomerComment", 10, "Comment"},     {"strTicketID", 10, "Ticket ID"}}},
        {"tblTypes",
         {{"intTicketType", 4, "Problem type ID"}, {"strTypeDescription", 10, "Problem type"},
          {"strCategory", 10, "Problem category"}, {"intDefMin", 3, "Minutes worked"}}},
        {"tblCallerCategories", {{"intCallerCategoryID", 4, "Caller category ID"}, {"strCallerCategory", 10, "Caller category"}}},
        {"tblStatuses", {{"intStatusID", 4, "Status ID"}, {"strStatus", 10, "Status"}}},
        {"tblCallers",
         {{"intCallerID", 4, "Caller ID"}, {"strFullName", 10, "Caller"}, {"strTelephone", 10, "Phone"},
          {"strEmail", 10, "E-mail"}, {"strComment", 10, "Comment"}, {"strCategory", 10, "Caller category"}}},
        {"tblOtherSettings",
         {{"intSettingID", 4, "Configure ID"}, {"strPropName", 10, "Name"}, {"strPropValue", 12, "Value"}}},
        {"tblWork",
         {{"intWorkItemID", 4, "Work ID"}, {"strPersonName", 10, "Name"}, {"intMinutesWorked", 3, "Minutes worked"},
          {"dteWorkedDate", 8, "Date"}, {"strWorkDescription", 10, "Description"}, {"intTicketID", 4, "Ticket ID"}}},
    };
    auto db = dao::DBEngine().OpenDatabase(accessPath());
    ASSERT_EQ(db->TableDefs()->Count(), 8);
    for (const auto& t : expected) {
        auto td = db->TableDefs(QString::fromLatin1(t.table));
        ASSERT_EQ(td->Fields()->Count(), int(t.columns.size())) << t.table;
        for (int i = 0; i < td->Fields()->Count(); ++i) {
            const Column& c = t.columns[size_t(i)];
            SCOPED_TRACE(std::string(t.table) + "." + c.name);
            auto field = td->Fields()->Item(Variant(int32_t(i)));
            EXPECT_EQ(field->Name(), QString::fromLatin1(c.name));
            EXPECT_EQ(field->Type(), c.type);
            if (c.type == 10) {
                EXPECT_EQ(field->Size(), 255);
                EXPECT_TRUE(field->AllowZeroLength());
            }
            EXPECT_EQ(i == 0, (field->Attributes() & dao::dbAutoIncrField) != 0);
            QString caption;
            vb::ignoreErrors([&] { caption = field->Properties()->Item(Variant("Caption"))->Value.toString(); });
            EXPECT_EQ(caption, QString::fromLatin1(c.caption));
        }
        auto key = td->Indexes()->Item(Variant("PrimaryKey"));
        EXPECT_TRUE(key->Primary()) << t.table;
        EXPECT_EQ(td->Indexes()->Count(), 1) << t.table;
    }
    vb::clearLastIgnoredError();
    db->Close();
}

TEST_F(StorageTest, CaptionsFollowTheCreatingLanguage)
{
    loadPhrases(3);  // German
    const QString german = foundation::LNGNAME;
    makeAccessDatabase();
    loadPhrases(1);
    auto engine = com::CreateObjectAs<dao::DBEngine>(QStringLiteral("DAO.DBEngine.36"));
    auto db = engine->OpenDatabase(accessPath());
    EXPECT_EQ(db->TableDefs(QStringLiteral("tblPersons"))
                  ->Fields()
                  ->Item(Variant("strPersonName"))
                  ->Properties()
                  ->Item(Variant("Caption"))
                  ->Value.toString(),
              german);
    EXPECT_EQ(db->TableDefs(QStringLiteral("tblOtherSettings"))
                  ->Fields()
                  ->Item(Variant("strPropValue"))
                  ->Properties()
                  ->Item(Variant("Caption"))
                  ->Value.toString(),
              QStringLiteral("Value"));
    db->Close();
}

TEST_F(StorageTest, RecordsetOptionsAndFailures)
{
    makeAccessDatabase();
    auto ro = fncReturnRecordset(QStringLiteral("tblTypes"), true, true, true);
    EXPECT_EQ(ro->LockType(), ado::adLockReadOnly);
    EXPECT_EQ(ro->CursorType(), ado::adOpenStatic);
    auto batch = fncReturnRecordset(QStringLiteral("tblTypes"), false, true, true);
    EXPECT_EQ(batch->LockType(), ado::adLockBatchOptimistic);
    EXPECT_EQ(batch->CursorLocation(), ado::adUseClient);
    // A bad source: no recordset when errors are not to be reported...
    EXPECT_EQ(fncReturnRecordset(QStringLiteral("SELECT * FROM tblNothing"), true, false, false), nullptr);
    // ... the error report (which ends the process) when they are.
    ui::ScriptedAnswers boxes;
    boxes.then(ui::vbNo);
    EXPECT_THROW(fncReturnRecordset(QStringLiteral("SELECT * FROM tblNothing"), true, true, false), vb::EndCalled);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("fncReturnRecordset")));
    auto command = fncCreateCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->CommandType(), ado::adCmdText);
}

TEST(NullToDefault, ByTypeCode)
{
    EXPECT_EQ(fncNullToDefault(Variant::null(), 3).type(), vb::VarType::Integer);
    EXPECT_EQ(fncNullToDefault(Variant(int32_t(5)), 20).toLong(), 5);
    EXPECT_EQ(fncNullToDefault(Variant::null(), 202).toString(), QString());
    EXPECT_EQ(fncNullToDefault(Variant(int32_t(7)), 129).toString(), QStringLiteral("7"));
    for (int code : {2, 7, 11})
        EXPECT_TRUE(fncNullToDefault(Variant(int32_t(1)), code).isEmpty()) << code;
}
