// The database-choice and logon dialogs driven by clicks and keys.
#include "StorageTest.h"

#include "platform/ado/JetSession.h"
#include "platform/ado/Provider.h"
#include "platform/ui/MsgBox.h"
#include "storage/ConnectionDialogs.h"
#include "tests/support/TextsFit.h"

#include <QLineEdit>
#include <QTest>

using namespace storage;

namespace {
// A click on the control itself, wherever its text puts its clickable part
// with the machine's fonts.
void click(QAbstractButton* button) { button->click(); }
// Clears the box, then sends the text as key clicks to its inner line edit, or to the box itself
// if it has none, so the form's key and change handlers run as they would for a user.
void type(ui::TextBox& box, const QString& text)
{
    // Without clearing first, the keys would be added to whatever text the form filled in when it
    // loaded.
    box.setText(QString());
    QWidget* edit = box.findChild<QLineEdit*>();
    QTest::keyClicks(edit ? edit : static_cast<QWidget*>(&box), text);
}
}  // namespace

TEST_F(StorageTest, ChoiceDialogFirstAndLaterShowings)
{
    ui::ScriptedForms forms;
    auto& chooser = ui::form<frmChooseConnection>();
    chooser.strSQLScriptFileName = QStringLiteral("QlnDB.sql");
    // The script runs when the next frmChooseConnection is shown modally. It checks the state of a
    // first showing, then picks the existing-SQL option, ticks example data and confirms.
    forms.then<frmChooseConnection>([](frmChooseConnection& f) {
        EXPECT_TRUE(f.chkExampleData->Visible());
        EXPECT_EQ(f.chkExampleData->Value(), ui::vbUnchecked);
        EXPECT_TRUE(f.optNewAccessDatabase->Value());
        EXPECT_TRUE(f.optSelectExistingSQLDB->Caption().contains(QStringLiteral("QlnDB.sql")));
        EXPECT_EQ(f.Caption(), QStringLiteral("Database connection"));
        EXPECT_TRUE(f.timSetFocus()->isRunning());
        // A single tick stops the focus timer, so it fires only once per showing.
        f.timSetFocus()->tick();  // once
        EXPECT_FALSE(f.timSetFocus()->isRunning());
        click(&*f.optSelectExistingSQLDB);
        click(&*f.chkExampleData);
        click(&*f.cmdOK);
    });
    chooser.Show(ui::vbModal);
    // Choosing the existing-SQL-database option and confirming gives option 3.
    EXPECT_EQ(chooser.intConnectionOption, 3);
    EXPECT_TRUE(chooser.blnLoadExampleData);

    // Closed with the close box: the option stays; the next load hides the
    // example-data box and resets its answer.
    forms.then<frmChooseConnection>([](frmChooseConnection& f) { f.pressCloseBox(); });
    // The close box ends this showing without changing the option chosen on the first showing.
    chooser.Show(ui::vbModal);
    EXPECT_EQ(chooser.intConnectionOption, 3);
    forms.then<frmChooseConnection>([](frmChooseConnection& f) {
        EXPECT_FALSE(f.chkExampleData->Visible());
        click(&*f.cmdOK);
    });
    // This load hides the example-data box, so accepting the default option gives 1 and clears the
    // example-data answer.
    chooser.Show(ui::vbModal);
    EXPECT_EQ(chooser.intConnectionOption, 1);
    EXPECT_FALSE(chooser.blnLoadExampleData);
}

// In English and in German, whose phrases are the longest, with the
// machine's fonts.
TEST_F(StorageTest, EveryTextOfTheDialogsShowsWholeAtTheirFirstSize)
{
    // Phrases are loaded before any form is created, so each form is built with the texts of that
    // language.
    for (const int16_t language : {1, 3}) {
        SCOPED_TRACE(language);
        testsupport::loadPhrases(language);
        ui::ScriptedForms forms;
        auto& chooser = ui::form<frmChooseConnection>();
        chooser.strSQLScriptFileName = QStringLiteral("QlnDB.sql");
        // Keeps the example-data box visible so that its text is measured too.
        chooser.blnHideExampleDataOption = false;
        forms.then<frmChooseConnection>([](frmChooseConnection& f) {
            EXPECT_TRUE(f.chkExampleData->Visible());
            // Joining the cut-short texts with " | " and comparing against an empty string makes a
            // failure print every text that does not fit.
            EXPECT_EQ(testsupport::textsCutShort(f.widget()).join(QStringLiteral(" | ")).toStdString(), "");
            click(&*f.cmdOK);
        });
        chooser.Show(ui::vbModal);
        forms.then<frmSQLLogon>([](frmSQLLogon& f) {
            EXPECT_EQ(testsupport::textsCutShort(f.widget()).join(QStringLiteral(" | ")).toStdString(), "");
            click(&*f.cmdCancel);
        });
        ui::form<frmSQLLogon>().Show(ui::vbModal);
        // Unloading and releasing every form makes the next language build fresh forms instead of
        // reusing ones sized for the previous texts.
        ui::unloadAllForms();
        ui::releaseAllForms();
    }
    // Restores phrase set 1 so that later tests see the same texts this file's other tests expect.
    testsupport::loadPhrases(1);
}

TEST_F(StorageTest, LogonDialogDefaultsAndRefill)
{
    ui::ScriptedForms forms;
    auto& logon = ui::form<frmSQLLogon>();
    // Integrated security starts checked, which disables the user and password boxes and gives
    // them the button-face colour. One click reverses both.
    forms.then<frmSQLLogon>([](frmSQLLogon& f) {
        EXPECT_EQ(f.Caption(), QStringLiteral("SQL Server settings"));
        EXPECT_EQ(f.chkIntegratedSecurity->Value(), ui::vbChecked);
        EXPECT_FALSE(f.txtUserName->isEnabled());
        EXPECT_FALSE(f.txtPassword->isEnabled());
        EXPECT_EQ(f.txtUserName->BackColor(), ui::GetSysColor(ui::COLOR_BTNFACE));
        EXPECT_EQ(f.txtPassword->BackColor(), ui::GetSysColor(ui::COLOR_BTNFACE));
        EXPECT_EQ(f.txtPassword->PasswordChar(), QStringLiteral("*"));
        click(&*f.chkIntegratedSecurity);
        EXPECT_TRUE(f.txtUserName->isEnabled());
        EXPECT_EQ(f.txtPassword->BackColor(), ui::GetSysColor(ui::COLOR_WINDOW));
        type(*f.txtServer, QStringLiteral("dbhost"));
        // A database name of only blanks falls back to QuillonSQL in the built string.
        type(*f.txtDatabase, QStringLiteral("   "));
        type(*f.txtUserName, QStringLiteral("me"));
        type(*f.txtPassword, QStringLiteral("pw=1"));
        click(&*f.cmdOK);
    });
    logon.Show(ui::vbModal);
    // The password is written into the string as typed, including its own "=".
    EXPECT_EQ(logon.strConnection, QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Password=pw=1;User "
                                                  "ID=me;Data Source=dbhost;Initial Catalog=QuillonSQL"));
    // Loaded again: the boxes come from the string (the password cut at "=").
    logon.Unload();
    // After Unload, the next Show reloads the form and fills its boxes by parsing strConnection.
    forms.then<frmSQLLogon>([](frmSQLLogon& f) {
        EXPECT_EQ(f.txtServer->Text(), QStringLiteral("dbhost"));
        EXPECT_EQ(f.txtDatabase->Text(), QStringLiteral("QuillonSQL"));
        EXPECT_EQ(f.txtUserName->Text(), QStringLiteral("me"));
        // Parsing cuts each value at the next "=", so "Password=pw=1" comes back as "pw".
        EXPECT_EQ(f.txtPassword->Text(), QStringLiteral("pw"));
        EXPECT_EQ(f.chkIntegratedSecurity->Value(), ui::vbUnchecked);
        click(&*f.cmdCancel);
    });
    logon.Show(ui::vbModal);
    // Cancel both empties the string and unloads the form.
    EXPECT_EQ(logon.strConnection, QString());
    EXPECT_FALSE(logon.isLoaded());
}

TEST_F(StorageTest, LogonTestShowsTheProviderText)
{
    ui::ScriptedForms forms;
    ui::ScriptedAnswers boxes;
    auto& logon = ui::form<frmSQLLogon>();
    forms.then<frmSQLLogon>([](frmSQLLogon& f) {
        EXPECT_TRUE(f.cmdTest->Visible());
        // The test expects a connection to this address to fail, so Test shows one failure box.
        type(*f.txtServer, QStringLiteral("127.0.0.1,1"));
        click(&*f.cmdTest);
        f.Hide();
    });
    logon.Show(ui::vbModal);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.startsWith(QStringLiteral("Connection failed!\r\n")));
    // The failure text must carry more than its fixed opening, namely the provider's own message.
    EXPECT_GT(boxes.shown()[0].text.size(), QStringLiteral("Connection failed!\r\n").size());
    EXPECT_EQ(boxes.shown()[0].icon(), ui::vbCritical);
    // Leaving with Hide still leaves a string built from the boxes.
    EXPECT_TRUE(logon.strConnection.contains(QStringLiteral("Initial Catalog=QuillonSQL")));
}

// The database-creation and logon boxes are captioned with the program's
// title, whichever program shows them.
TEST_F(StorageTest, CreationAndLogonBoxesCarryTheProgramsTitle)
{
    const QString before = vb::App().title;
    vb::App().title = foundation::kTitleSettings;
    makeAccessDatabase();
    const QString shared = accessPath();
    ado::registerProvider(QStringLiteral("SQLOLEDB"), [shared](const ado::OpenRequest& request) {
        if (!request.connectionString.contains(QStringLiteral("Data Source=good")))
            vb::raiseError(-2147467259, QStringLiteral("[DBNETLIB]Server does not exist or access denied."));
        return std::make_unique<ado::jet::JetSession>(shared, ado::jet::JetSession::Mode::OpenExisting);
    });
    ui::ScriptedForms forms;
    ui::ScriptedAnswers boxes;
    auto& logon = ui::form<frmSQLLogon>();
    forms.then<frmSQLLogon>([](frmSQLLogon& f) {
        type(*f.txtServer, QStringLiteral("good"));
        click(&*f.cmdTest);
        type(*f.txtServer, QStringLiteral("bad"));
        click(&*f.cmdTest);
        f.Hide();
    });
    logon.Show(ui::vbModal);
    // With no SQL script in the program folder, creation returns an empty string after showing a
    // third box.
    EXPECT_EQ(fncCreateSQLDB(kDefaultSqlDatabase), QString());  // no script in the program folder
    // The provider and title are restored before the ASSERT below, because a failing ASSERT
    // returns at once and would leave them changed for later tests.
    ado::registerProvider(QStringLiteral("SQLOLEDB"), {});
    vb::App().title = before;

    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Connection succeeded!"));
    EXPECT_TRUE(boxes.shown()[1].text.startsWith(QStringLiteral("Connection failed!\r\n")));
    EXPECT_TRUE(boxes.shown()[2].text.startsWith(QStringLiteral("Failed to find file ")));
    // Every box, whether from a connection test or from database creation, must carry the title
    // set above.
    for (const auto& box : boxes.shown())
        EXPECT_EQ(box.title, foundation::kTitleSettings) << box.text.toStdString();
}

// Cancel leads back to the database choice in both modes: the dialog goes
// without a string and the process lives on.
TEST_F(StorageTest, LogonCancelHandsBackNothingInEitherMode)
{
    // Runs once for an existing database and once for a new one, since blnNewDB may change how
    // Cancel is handled.
    for (const bool newDatabase : {false, true}) {
        SCOPED_TRACE(newDatabase);
        ui::ScriptedForms forms;
        auto& logon = ui::form<frmSQLLogon>();
        logon.blnNewDB = newDatabase;
        forms.then<frmSQLLogon>([](frmSQLLogon& f) {
            type(*f.txtServer, QStringLiteral("dbhost"));
            click(&*f.cmdCancel);
        });
        // Cancel must return from the modal showing without throwing, unload the form and leave no
        // connection string.
        EXPECT_NO_THROW(logon.Show(ui::vbModal));
        EXPECT_FALSE(logon.isLoaded());
        EXPECT_EQ(logon.strConnection, QString());
    }
}
