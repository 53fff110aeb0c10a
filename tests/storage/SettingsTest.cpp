// The settings aggregate: loading and saving everything, the current user,
// the language-number file beside the helpdesk folder's home page.
#include "StorageTest.h"

#include "foundation/HelpdeskFolder.h"
#include "platform/com/Com.h"
#include "platform/outlook/UserScript.h"
#include "platform/win/Registry.h"
#include "storage/OtherSettings.h"
#include "platform/ui/MsgBox.h"
#include "storage/ConnectionDialogs.h"
#include "storage/Recordsets.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace storage;
using vb::Variant;

namespace {
using testsupport::readFile;
using testsupport::writeFile;

// The person's answers of a first run that joins the existing SQL Server
// database "Help" on "dbhost".
void chooseExistingSqlServer(ui::ScriptedForms& forms)
{
    forms.then<frmChooseConnection>([](frmChooseConnection& f) {
        f.optSelectExistingSQLDB->setValue(true);
        f.cmdOK->click();
    });
    forms.then<frmSQLLogon>([](frmSQLLogon& f) {
        f.txtServer->setText(QStringLiteral("dbhost"));
        f.txtDatabase->setText(QStringLiteral("Help"));
        f.cmdOK->click();
    });
}
}  // namespace

TEST_F(MailStorageTest, SettingsSavedAndLoadedInANewProcess)
{
    makeAccessDatabase();
    // A first run saves the new settings (with the constructor's defaults)
    // before anything is loaded.
    objSettings->SaveSettings();
    objSettings->GetSettings(false);
    EXPECT_EQ(cnnDatabase, nullptr);  // closed after every load
    EXPECT_EQ(objSettings->CurrentSelectedLanguage, 1);
    EXPECT_EQ(readFile(languageFile()), QStringLiteral("1"));  // made holding 1
    // The current user is not a responsible person yet.
    EXPECT_EQ(objSettings->CurrentResponsible->FullName, QStringLiteral("Jane Doe"));
    EXPECT_EQ(objSettings->CurrentResponsible->ID, 0);

    objSettings->Responsibles->FromArray({{Variant("Jane Doe"), Variant("jane@example.org"), Variant(60)}});
    objSettings->ProblemTypes->FromArray({{Variant("Printer"), Variant("Hardware"), Variant(15)}});
    objSettings->Statuses->FromString(QStringLiteral("Open\r\nWaiting"));
    objSettings->CallerCategories->FromString(QStringLiteral("VIP"));
    objSettings->Callers->FromArray({{Variant("Carl"), Variant("c@example.org"), Variant("'+49 1"), Variant("VIP"), Variant("")}});
    objSettings->EmailFolders->FromString(QStringLiteral("\\\\Mailbox - Jane Doe\\Inbox"));
    objSettings->OtherSettings->SetValue(QStringLiteral("EmailFrom"), Variant(""));
    objSettings->CurrentSelectedLanguage = 7;
    objSettings->SaveSettings();
    EXPECT_EQ(readFile(languageFile()), QStringLiteral("7"));

    // A new process: a new settings object over the same files.
    subCloseConnection();
    objSettings = std::make_shared<cSettings>();
    objSettings->GetSettings(false);
    EXPECT_EQ(objSettings->CurrentSelectedLanguage, 7);
    EXPECT_EQ(objSettings->Statuses->Entries(), (QStringList{QStringLiteral("Open"), QStringLiteral("Waiting")}));
    EXPECT_EQ(objSettings->ProblemTypes->Find(QStringLiteral("printer"))->DefaultMinutes, 15);
    EXPECT_EQ(objSettings->Callers->Find(QStringLiteral("Carl"))->Telephone, QStringLiteral("'+49 1"));
    EXPECT_EQ(objSettings->EmailFolders->ToString(), QStringLiteral("\\\\Mailbox - Jane Doe\\Inbox"));
    EXPECT_EQ(objSettings->OtherSettings->GetValue(QStringLiteral("EmailFrom"), 8).toString(), QStringLiteral(" "));
    EXPECT_EQ(objSettings->OtherSettings->GetValue(QStringLiteral("ServiceEnd"), 8).toString(),
              QStringLiteral("5:00:00 PM"));
    // The current user is the list's own entry now.
    EXPECT_EQ(objSettings->CurrentResponsible, objSettings->Responsibles->Find(QStringLiteral("jane doe")));
    EXPECT_EQ(foundation::strCurrentUser, QStringLiteral("Jane Doe"));
    EXPECT_EQ(cnnDatabase, nullptr);
}

// A first run that joins an existing SQL Server database saves the new
// settings into tables that other users already filled: what is stored there
// stays, the defaults it lacks are added, and later saves store changes as
// usual; also when the person first left a logon (for a new or an existing
// database) and chose again. (A provider of the test serves the server's
// tables from a file.)
TEST_F(StorageTest, FirstRunJoiningAnExistingDatabaseKeepsItsListsAndSettings)
{
    QFile::copy(QStringLiteral(QUILLON_TEST_SQL_SCRIPT), program().file(QStringLiteral("QlnDB.sql")));
    for (const int leftFirst : {0, 2, 3}) {
        SCOPED_TRACE(leftFirst);
        objSettings = std::make_shared<cSettings>();
        testsupport::SqlServerStandIn server;
        const QString shared = server.file();
        {
            auto cn = com::CreateObjectAs<ado::Connection>(QStringLiteral("ADODB.Connection"));
            cn->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + shared);
            for (const char* sql : {"INSERT INTO tblPersons (strPersonName, curRate) VALUES ('Ann', 50)",
                                    "INSERT INTO tblTypes (strTypeDescription, strCategory, intDefMin) VALUES ('Printer', 'HW', 15)",
                                    "INSERT INTO tblStatuses (strStatus) VALUES ('Waiting')",
                                    "INSERT INTO tblCallerCategories (strCallerCategory) VALUES ('VIP')",
                                    "INSERT INTO tblCallers (strFullName) VALUES ('Carl')",
                                    "INSERT INTO tblOtherSettings (strPropName, strPropValue) VALUES ('ServiceStart', '9:00:00 AM')",
                                    "INSERT INTO tblOtherSettings (strPropName, strPropValue) VALUES ('KBPath', 'kb')",
                                    "INSERT INTO tblOtherSettings (strPropName, strPropValue) VALUES ('EmailFolders', 'Inbox')"})
                cn->Execute(QString::fromLatin1(sql));
            cn->Close();
        }
        blnAskForConnection = true;
        ui::ScriptedForms forms;
        if (leftFirst) {
            forms.then<frmChooseConnection>([leftFirst](frmChooseConnection& f) {
                (leftFirst == 2 ? f.optCreateSQLDataBase : f.optSelectExistingSQLDB)->setValue(true);
                f.cmdOK->click();
            });
            forms.then<frmSQLLogon>([](frmSQLLogon& f) { f.cmdCancel->click(); });
        }
        chooseExistingSqlServer(forms);
        objSettings->SaveSettings();  // the first run's save of the new settings
        ASSERT_EQ(objSettings->ReportTo, 3);
        EXPECT_EQ(forms.shown().size(), leftFirst ? 4u : 2u);

        auto texts = [](const char* sql, const char* column) {
            QStringList out;
            auto rs = fncReturnRecordset(QString::fromLatin1(sql), true, true, false);
            while (!rs->Eof()) {
                out << rsGet(rs, QString::fromLatin1(column)).toString();
                rs->MoveNext();
            }
            return out;
        };
        EXPECT_EQ(texts("tblPersons", "strPersonName"), QStringList{QStringLiteral("Ann")});
        EXPECT_EQ(texts("tblTypes", "strTypeDescription"), QStringList{QStringLiteral("Printer")});
        EXPECT_EQ(texts("tblStatuses", "strStatus"), QStringList{QStringLiteral("Waiting")});
        EXPECT_EQ(texts("tblCallerCategories", "strCallerCategory"), QStringList{QStringLiteral("VIP")});
        EXPECT_EQ(texts("tblCallers", "strFullName"), QStringList{QStringLiteral("Carl")});
        EXPECT_EQ(texts("SELECT * From tblOtherSettings WHERE strPropName = 'ServiceStart'", "strPropValue"),
                  QStringList{QStringLiteral("9:00:00 AM")});
        EXPECT_EQ(texts("SELECT * From tblOtherSettings WHERE strPropName = 'EmailFolders'", "strPropValue"),
                  QStringList{QStringLiteral("Inbox")});
        EXPECT_EQ(texts("SELECT * From tblOtherSettings WHERE strPropName = 'ServiceEnd'", "strPropValue"),
                  QStringList{QStringLiteral("5:00:00 PM")});

        // Once taken over, a save stores the user's own changes.
        objSettings->Statuses->FromString(QString());
        objSettings->SaveSettings();
        EXPECT_EQ(texts("tblStatuses", "strStatus"), QStringList());
        EXPECT_EQ(texts("tblPersons", "strPersonName"), QStringList{QStringLiteral("Ann")});
        subCloseConnection();
        QFile::remove(program().file(QStringLiteral("DBConnection.txt")));
        ui::unloadAllForms();
        ui::releaseAllForms();
    }
}

// A first run whose first query is a load (the settings program's window)
// joins an existing SQL Server database too: the load is what takes over
// the stored lists and settings, and the next save stores the person's
// changes instead of taking the stored ones over again (which would bring
// back an entry the person removed and undo a setting the person changed).
TEST_F(MailStorageTest, AFirstLoadJoiningAnExistingDatabaseTakesItOverOnce)
{
    QFile::copy(QStringLiteral(QUILLON_TEST_SQL_SCRIPT), program().file(QStringLiteral("QlnDB.sql")));
    testsupport::SqlServerStandIn server;
    {
        auto cn = com::CreateObjectAs<ado::Connection>(QStringLiteral("ADODB.Connection"));
        cn->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + server.file());
        cn->Execute(QStringLiteral("INSERT INTO tblStatuses (strStatus) VALUES ('Waiting')"));
        cn->Execute(QStringLiteral("INSERT INTO tblOtherSettings (strPropName, strPropValue) VALUES ('ServiceStart', '9:00:00 AM')"));
        cn->Close();
    }
    blnAskForConnection = true;
    ui::ScriptedForms forms;
    chooseExistingSqlServer(forms);
    objSettings->GetSettings(false);
    ASSERT_EQ(forms.shown().size(), 2u);
    EXPECT_EQ(objSettings->Statuses->Entries(), QStringList{QStringLiteral("Waiting")});
    EXPECT_EQ(objSettings->OtherSettings->GetValue(QStringLiteral("ServiceStart"), 8).toString(),
              QStringLiteral("9:00:00 AM"));

    // "Waiting" replaced by "Open", the service starting an hour earlier.
    objSettings->Statuses->FromString(QStringLiteral("Open"));
    objSettings->OtherSettings->SetValue(QStringLiteral("ServiceStart"), Variant("8:00:00 AM"));
    objSettings->SaveSettings();
    objSettings = std::make_shared<cSettings>();
    objSettings->GetSettings(false);
    EXPECT_EQ(objSettings->Statuses->Entries(), QStringList{QStringLiteral("Open")});
    EXPECT_EQ(objSettings->OtherSettings->GetValue(QStringLiteral("ServiceStart"), 8).toString(),
              QStringLiteral("8:00:00 AM"));
    subCloseConnection();
    ui::unloadAllForms();
    ui::releaseAllForms();
}

// No helpdesk folder anywhere (no reference, nothing in the registry, and
// the client shows no folder: the mailbox has no Inbox to open a window on):
// the user is asked until a folder is picked, whose path is saved as
// "RootFolderPath"; No ends the process.
TEST_F(MailStorageTest, HelpdeskFolderNotFoundIsPickedAndSaved)
{
    makeAccessDatabase();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(outlook::store::databaseFile(profile().path()).toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE folders SET default_kind=0 WHERE default_kind=6", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const QString path = QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk");

    foundation::objHelpDeskFolder.reset();
    ui::ScriptedAnswers answers;
    answers.then(ui::vbOK).then(ui::vbYes).then(ui::vbYes);
    outlook::user::answerFolderPicker(nullptr);   // cancelled: asked again
    outlook::user::answerFolderPicker(helpdesk());
    objSettings->GetSettings(false);
    ASSERT_EQ(answers.shown().size(), 3u);
    EXPECT_EQ(answers.shown()[0].text, QStringLiteral("Unable to connect to current Outlook folder!"));
    EXPECT_EQ(answers.shown()[1].text, foundation::LNGFAILEDTOFINDBRKFOLDER);
    EXPECT_EQ(answers.shown()[2].text, foundation::LNGFAILEDTOFINDBRKFOLDER);
    ASSERT_TRUE(foundation::objHelpDeskFolder);
    EXPECT_EQ(foundation::objHelpDeskFolder->EntryID(), helpdesk()->EntryID());
    EXPECT_EQ(objSettings->OtherSettings->GetValue(QStringLiteral("RootFolderPath"), 8).toString(), path);
    // Saved to the database, and the folder's identity to the registry.
    cOtherSettings stored;
    stored.FromRS(fncReturnRecordset(QStringLiteral("tblOtherSettings"), true, true, false));
    EXPECT_EQ(stored.GetValue(QStringLiteral("RootFolderPath"), 8).toString(), path);
    EXPECT_EQ(win::Registry::readString(foundation::kRegistryKey + QStringLiteral("\\Folder EntryID")).value_or(QString()),
              helpdesk()->EntryID());
    EXPECT_FALSE(foundation::errorShown());

    // Declined: the process ends.
    subCloseConnection();
    foundation::objHelpDeskFolder.reset();
    for (const char* name : {"Folder EntryID", "Folder StoreID", "Folder Path", "Folder Name"})
        win::Registry::remove(foundation::kRegistryKey + QLatin1Char('\\') + QString::fromLatin1(name));
    objSettings = std::make_shared<cSettings>();
    answers.clear();
    answers.then(ui::vbOK).then(ui::vbNo);
    EXPECT_THROW(objSettings->GetSettings(false), vb::EndCalled);
    EXPECT_EQ(answers.shown().size(), 2u);
    EXPECT_FALSE(foundation::objHelpDeskFolder);
}

TEST_F(MailStorageTest, LanguageNumberFile)
{
    makeAccessDatabase();
    const struct {
        const char* content;
        int language;
    } cases[] = {{" 7 ", 7}, {"15", 15}, {"99", 1}, {"0", 1}, {"x", 1}, {"", 1}};
    for (const auto& c : cases) {
        writeFile(languageFile(), c.content);
        objSettings = std::make_shared<cSettings>();
        objSettings->GetSettings(false);
        EXPECT_EQ(objSettings->CurrentSelectedLanguage, c.language) << c.content;
    }
}

TEST_F(MailStorageTest, TheLanguageFileBesideTheProgramsLeavesTheSettingsProgramAlone)
{
    // The home page in the folder that holds the settings program, as the
    // install lays it out.
    makeAccessDatabase();
    const QByteArray settingsProgram = "#!/bin/sh\necho settings\n";
    writeFile(homeFolder().file(QStringLiteral("QuillonSettings")), settingsProgram);
    QFile::setPermissions(homeFolder().file(QStringLiteral("QuillonSettings")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    objSettings->GetSettings(false);
    EXPECT_EQ(objSettings->CurrentSelectedLanguage, 1);
    objSettings->CurrentSelectedLanguage = 4;
    objSettings->SaveSettings();
    EXPECT_EQ(testsupport::readBytes(homeFolder().file(QStringLiteral("QuillonSettings"))), settingsProgram);
    EXPECT_EQ(readFile(languageFile()), QStringLiteral("4"));
    objSettings = std::make_shared<cSettings>();
    objSettings->GetSettings(false);
    EXPECT_EQ(objSettings->CurrentSelectedLanguage, 4);
}

TEST_F(MailStorageTest, TheLanguageFileIsWrittenForTheProgramFoldersGroup)
{
    // Made by whichever support user's process reads the settings first,
    // written again by another's settings: readable and writable by the
    // program folder's group, as the database is.
    makeAccessDatabase();
    auto mode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(languageFile()).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    QFile::remove(languageFile());
    objSettings = std::make_shared<cSettings>();
    objSettings->GetSettings(false);
    EXPECT_EQ(mode(), 0660u);
    QFile::setPermissions(languageFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    objSettings->CurrentSelectedLanguage = 4;
    objSettings->SaveSettings();
    EXPECT_EQ(readFile(languageFile()), QStringLiteral("4"));
    EXPECT_EQ(mode(), 0660u);
}

TEST(SettingsPaths, FolderOfTheHomePage)
{
    EXPECT_EQ(cSettings::fncGetFileName(QStringLiteral("C:\\Helpdesk\\start.htm")), QStringLiteral("start.htm"));
    EXPECT_EQ(cSettings::fncGetFileName(QStringLiteral("start.htm")), QStringLiteral("start.htm"));
    EXPECT_EQ(cSettings::fncGetFileName(QStringLiteral("/a/start.htm/x\\start.htm")), QStringLiteral("start.htm"));
}

TEST_F(MailStorageTest, HomePageAddressGivesTheLanguageFile)
{
    helpdesk()->SetWebViewURL(QStringLiteral("file://C:\\Helpdesk\\start.htm"));
    EXPECT_EQ(objSettings->fncGetFilePath(), QStringLiteral("C:\\Helpdesk\\"));
    helpdesk()->SetWebViewURL(QStringLiteral("file:/srv/start.htm/help/start.htm"));
    EXPECT_EQ(objSettings->fncGetFilePath(), QStringLiteral("/srv/start.htm/help/"));
}

TEST_F(MailStorageTest, NoDatabaseEndsWithTheLocationButNoPassword)
{
    objSettings->ReportTo = 3;
    objSettings->ReportToValue = QStringLiteral("Server=db;Password=TopSecret;Database=Help");
    ui::ScriptedAnswers boxes;
    EXPECT_THROW(objSettings->GetSettings(false), vb::EndCalled);
    ASSERT_GE(boxes.shown().size(), 1u);
    const QString text = boxes.shown()[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("Server=db;Database=Help")));
    EXPECT_FALSE(text.contains(QStringLiteral("TopSecret")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("To re-install, please remove the DBConnection.txt file.")));
}

TEST_F(MailStorageTest, NoAccessFileEndsWithItsPathAndNoReinstallLine)
{
    const QString missing = program().path() + QStringLiteral("\\missing\\Quillon.mdb");
    objSettings->ReportTo = 2;
    objSettings->ReportToValue = missing;
    ui::ScriptedAnswers boxes;
    EXPECT_THROW(objSettings->GetSettings(false), vb::EndCalled);
    ASSERT_GE(boxes.shown().size(), 1u);
    const QString text = boxes.shown().back().text;
    // (the process end released the settings object)
    EXPECT_EQ(text, foundation::LNGERRCONNECTIONFAILED + QStringLiteral("\r\n") + missing + QStringLiteral("\r\n"));
}

TEST_F(MailStorageTest, NewTicketHtmlAroundTheProblem)
{
    const QString html = objSettings->NewTicketHTML(QStringLiteral("Printer on fire"));
    EXPECT_TRUE(html.contains(QStringLiteral("<p>Printer on fire&nbsp;</p>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<span id ='Problem'>")));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<html><head><style>p{ margin-bottom: -20 }</style>")));
}
