// The first run's database-choice dialog and the SQL Server logon dialog.
#include "storage/ConnectionDialogs.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/Phrases.h"
#include "platform/ado/Ado.h"
#include "platform/com/Com.h"
#include "platform/ui/MsgBox.h"
#include "storage/ConnectionString.h"

#include <QApplication>
#include <algorithm>
#include <initializer_list>

namespace storage {

using foundation::subHandleError;

namespace {

// Widens a dialog until each of `texts` shows its text whole, with the
// design's margin of 240 twips on its right: `stretched` controls grow with
// the dialog, `moved` ones keep their distance to its right edge. A control
// of `texts` still narrower than its text then grows to it.
void widenForTexts(QWidget* window, std::initializer_list<QWidget*> texts, std::initializer_list<QWidget*> stretched,
                   std::initializer_list<QWidget*> moved)
{
    // The margin is converted to pixels, since the positions and sizes compared below are in
    // pixels.
    const int margin = ui::toPixels(240);
    // Starts at 0, so the dialog only ever grows.
    int wider = 0;
    for (QWidget* w : texts)
        wider = std::max(wider, w->x() + w->sizeHint().width() + margin - window->width());
    if (wider > 0) {
        window->resize(window->width() + wider, window->height());
        for (QWidget* w : stretched)
            w->resize(w->width() + wider, w->height());
        for (QWidget* w : moved)
            w->move(w->x() + wider, w->y());
    }
    // Runs even when the window did not widen, because a control that is not stretched, such as
    // the example-data box, may still be narrower than its own text.
    for (QWidget* w : texts)
        w->resize(std::max(w->width(), w->sizeHint().width()), w->height());
}

}  // namespace

// ---- frmChooseConnection ------------------------------------------------------------

frmChooseConnection::frmChooseConnection() : ui::Form(QStringLiteral("frmChooseConnection")) {}
frmChooseConnection::~frmChooseConnection() = default;

void frmChooseConnection::design()
{
    // This is the fixed design; fitLayoutToCaptions later adapts it to the actual texts.
    setClientSize(6600, 3900);
    lblChooseDB->Move(240, 180, 6120, 600);
    lblChooseDB->setWordWrap(true);
    Line1->Move(240, 840, 6120, 15);
    optNewAccessDatabase->Move(360, 960, 5880, 360);
    optCreateSQLDataBase->Move(360, 1380, 5880, 360);
    optSelectExistingSQLDB->Move(360, 1800, 5880, 600);
    Line2->Move(240, 2520, 6120, 15);
    chkExampleData->Move(360, 2700, 4200, 360);
    cmdOK->Move(4920, 3300, 1440, 420);
    // Default, so Enter presses OK.
    cmdOK->setDefault(true);
    on(cmdOK, &ui::CommandButton::Click, [this] { cmdOK_Click(); });

    // Parented to the form's widget. It stays off until Form_Load enables it.
    m_timer = new ui::Timer(widget());
    m_timer->setObjectName(QStringLiteral("timSetFocus"));
    m_timer->setEnabled(false);
    m_timer->setInterval(500);
    // Each tick runs through runEvent, like the form's other events.
    QObject::connect(m_timer, &ui::Timer::fired, this, [this] { runEvent([this] { timSetFocus_Timer(); }); });
}

void frmChooseConnection::subSetCaptions()
{
    try {
        setCaption(foundation::LNGCHOOSECONNECTION);
        lblChooseDB->setCaption(foundation::LNGSELECTDATABASECONNECTION);
        optNewAccessDatabase->setCaption(foundation::LNGCREATENEWACCESSDATABASE);
        optCreateSQLDataBase->setCaption(foundation::LNGCREATESQLDATABASE);
        QString existing = foundation::LNGSELECTEXISTINGSQLDB;
        // Every case-sensitive occurrence of that literal script name is replaced by
        // strSQLScriptFileName. A phrase without it is left unchanged.
        existing.replace(QStringLiteral("CreateDBOrvelle.sql"), strSQLScriptFileName, Qt::CaseSensitive);
        optSelectExistingSQLDB->setCaption(existing);
        chkExampleData->setCaption(foundation::LNGLOADEXAMPLEDATA);
        cmdOK->setCaption(foundation::LNGOK);
        // Reset on every caption pass, so each load starts with no example data, and only a later
        // OK with the box checked sets it.
        blnLoadExampleData = false;
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("frmChooseConnection.subSetCaptions"));
    }
}

// The designs fit the English texts with the machine's fonts at best: a
// longer text (another language, a longer script name, a wider font) widens
// the dialog, and a question that needs more lines makes it taller, so that
// every text shows whole at the dialog's first size.
void frmChooseConnection::fitLayoutToCaptions()
{
    QWidget* window = widget();
    // Without a widget there is nothing to measure.
    if (!window)
        return;
    // Choices and box keep their place; the lines and the question widen
    // with the dialog, OK stays at its bottom right.
    widenForTexts(window, {&*optNewAccessDatabase, &*optCreateSQLDataBase, &*optSelectExistingSQLDB, &*chkExampleData},
                  {&*lblChooseDB, &*Line1, &*Line2, &*optNewAccessDatabase, &*optCreateSQLDataBase,
                   &*optSelectExistingSQLDB},
                  {&*cmdOK});
    // Measured after widening, so the wrapped question needs as few lines as the new width allows.
    // For example, a label 600 tall that needs 840 gives taller 240.
    const int taller = lblChooseDB->heightForWidth(lblChooseDB->width()) - lblChooseDB->height();
    if (taller > 0) {
        lblChooseDB->resize(lblChooseDB->width(), lblChooseDB->height() + taller);
        // Only direct children below the question's top move down, which keeps their spacing; the
        // question itself is resized instead.
        for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != &*lblChooseDB && w->y() > lblChooseDB->y())
                w->move(w->x(), w->y() + taller);
        window->resize(window->width(), window->height() + taller);
    }
}

void frmChooseConnection::Form_Load()
{
    subSetCaptions();
    // Captions come first, since the layout measures their texts.
    fitLayoutToCaptions();
    // The first load shows the example-data box and sets the flag, so each later load of this kept
    // instance hides the box.
    if (blnHideExampleDataOption)
        chkExampleData->setVisibleFlag(false);
    else
        blnHideExampleDataOption = true;
    // Applies the form's background colour to the option buttons and the check box.
    for (QWidget* control : {static_cast<QWidget*>(&*chkExampleData), static_cast<QWidget*>(&*optNewAccessDatabase),
                             static_cast<QWidget*>(&*optCreateSQLDataBase),
                             static_cast<QWidget*>(&*optSelectExistingSQLDB)})
        foundation::subApplyBackColorToControl(widget(), control);
    // The always-on-top helper lives until Form_Unload releases it.
    m_onTop = std::make_unique<foundation::clsAlwaysOnTop>();
    m_onTop->MakeTopMost(*this);
    // A new Access database is preselected on each load.
    optNewAccessDatabase->setValue(true);
    // Enabled last, after the dialog is set up; its first tick comes 500 ms later.
    m_timer->setEnabled(true);
}

void frmChooseConnection::timSetFocus_Timer()
{
    try {
        // Disabled first, so the dialog is brought forward only once, even if the rest of this
        // handler raises.
        m_timer->setEnabled(false);
        foundation::subEnsureVisibleTaskBar(*this, QString());
        SetFocus();
        if (QWidget* w = widget()) {
            // The application window captioned like the dialog comes forward.
            w->raise();
            w->activateWindow();
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("timSetFocus_Timer"));
    }
}

void frmChooseConnection::cmdOK_Click()
{
    try {
        // Hidden rather than unloaded, so the caller can still read intConnectionOption and
        // blnLoadExampleData.
        Hide();
        // Option 3 is the fallback when neither of the first two options is set.
        if (optNewAccessDatabase->Value())
            intConnectionOption = 1;
        else if (optCreateSQLDataBase->Value())
            intConnectionOption = 2;
        else
            intConnectionOption = 3;
        // This only ever sets true; the reset to false comes from subSetCaptions.
        if (chkExampleData->Value() == ui::vbChecked)
            blnLoadExampleData = true;
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cmdOK_Click"));
    }
}

void frmChooseConnection::Form_Unload(int& cancel)
{
    // Releases the always-on-top helper. cancel is left untouched, so the unload goes ahead.
    m_onTop.reset();
}

// ---- frmSQLLogon ------------------------------------------------------------------------

frmSQLLogon::frmSQLLogon() : ui::Form(QStringLiteral("frmSQLLogon")) {}
frmSQLLogon::~frmSQLLogon() = default;

void frmSQLLogon::design()
{
    setClientSize(5400, 3480);
    lblServer->Move(240, 240, 1560, 300);
    txtServer->Move(1920, 200, 3240, 360);
    lblDatabase->Move(240, 720, 1560, 300);
    txtDatabase->Move(1920, 680, 3240, 360);
    chkIntegratedSecurity->Move(240, 1200, 4920, 360);
    lblUserName->Move(240, 1740, 1560, 300);
    txtUserName->Move(1920, 1700, 3240, 360);
    lblPassword->Move(240, 2220, 1560, 300);
    txtPassword->Move(1920, 2180, 3240, 360);
    // Masks the password with "*".
    txtPassword->setPasswordChar(QStringLiteral("*"));
    cmdTest->Move(240, 2880, 1200, 420);
    cmdOK->Move(2640, 2880, 1200, 420);
    cmdCancel->Move(3960, 2880, 1200, 420);
    on(chkIntegratedSecurity, &ui::CheckBox::Click, [this] { chkIntegratedSecurity_Click(); });
    on(cmdOK, &ui::CommandButton::Click, [this] { cmdOK_Click(); });
    on(cmdCancel, &ui::CommandButton::Click, [this] { cmdCancel_Click(); });
    on(cmdTest, &ui::CommandButton::Click, [this] { cmdTest_Click(); });
    // Every edit is mirrored into m_databaseText, so the text outlives the box.
    QObject::connect(&*txtDatabase, &ui::TextBox::Change, this, [this] { m_databaseText = txtDatabase->Text(); });
}

void frmSQLLogon::subSetCaptions()
{
    try {
        foundation::subApplyBackColorToControl(widget(), &*chkIntegratedSecurity);
        setCaption(QStringLiteral("SQL Server settings"));
        lblServer->setCaption(foundation::LNGSERVER);
        lblDatabase->setCaption(foundation::LNGDATABASE);
        chkIntegratedSecurity->setCaption(foundation::LNGINTEGRATEDSECURITY);
        lblUserName->setCaption(foundation::LNGUSERNAME);
        lblPassword->setCaption(foundation::LNGPASSWORD);
        cmdTest->setCaption(foundation::LNGTEST);
        cmdOK->setCaption(foundation::LNGOK);
        cmdCancel->setCaption(foundation::LNGCANCEL);
        if (!strConnection.isEmpty()) {
            SqlLogonFields fields;
            // Starts false. fillFromConnection sets it true when any Integrated Security part
            // appears, whatever its value.
            fields.integratedSecurity = false;
            fillFromConnection(strConnection, fields);
            // This only ever checks the box; a string without that part leaves the box as it was.
            if (fields.integratedSecurity && chkIntegratedSecurity->Value() != ui::vbChecked)
                chkIntegratedSecurity->setValue(ui::vbChecked);
            txtServer->setText(fields.server);
            txtDatabase->setText(fields.database);
            txtPassword->setText(fields.password);
            txtUserName->setText(fields.userName);
        } else {
            // With no stored string, the dialog defaults to integrated security. The click handler
            // is called directly so the user and password boxes are greyed at once.
            chkIntegratedSecurity->setValue(ui::vbChecked);
            chkIntegratedSecurity_Click();
        }
        // Test is hidden in new-database mode.
        if (blnNewDB)
            cmdTest->setVisibleFlag(false);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("subSetCaptions"));
    }
}

void frmSQLLogon::Form_Load()
{
    // Cleared so that text kept from an earlier showing is not reported for this one.
    m_databaseText.clear();
    subSetCaptions();
    // As the choice dialog: the boxes widen with the dialog, OK and Cancel
    // stay at its bottom right.
    if (QWidget* window = widget())
        widenForTexts(window, {&*chkIntegratedSecurity},
                      {&*txtServer, &*txtDatabase, &*txtUserName, &*txtPassword}, {&*cmdOK, &*cmdCancel});
}

void frmSQLLogon::Form_Unload(int& cancel)
{
    // The box may already be gone, so the last text is kept for databaseText.
    if (txtDatabase.get())
        m_databaseText = txtDatabase.get()->Text();
}

QString frmSQLLogon::databaseText() const
{
    // Returns the live text while the box exists, and the kept copy otherwise.
    if (txtDatabase.get())
        return txtDatabase.get()->Text();
    return m_databaseText;
}

void frmSQLLogon::chkIntegratedSecurity_Click()
{
    // With integrated security, the user and password boxes are disabled and given the button-face
    // colour; otherwise they are enabled with the window colour.
    const bool trusted = chkIntegratedSecurity->Value() == ui::vbChecked;
    const ui::OleColor color = trusted ? ui::GetSysColor(ui::COLOR_BTNFACE) : ui::GetSysColor(ui::COLOR_WINDOW);
    txtUserName->setEnabled(!trusted);
    txtPassword->setEnabled(!trusted);
    txtUserName->setBackColor(color);
    txtPassword->setBackColor(color);
}

void frmSQLLogon::subBuildSQLConnection(bool blnServerConnOnly)
{
    // Fields are taken from the boxes as typed; quoting and the default database name are left to
    // buildSqlConnection.
    SqlLogonFields fields;
    fields.server = txtServer->Text();
    fields.database = txtDatabase->Text();
    fields.userName = txtUserName->Text();
    fields.password = txtPassword->Text();
    fields.integratedSecurity = chkIntegratedSecurity->Value() == ui::vbChecked;
    strConnection = buildSqlConnection(fields, blnServerConnOnly);
}

void frmSQLLogon::cmdOK_Click()
{
    // In new-database mode the string has no Initial Catalog; the database name is read separately
    // through databaseText.
    subBuildSQLConnection(blnNewDB);
    m_databaseText = txtDatabase->Text();
    Hide();
}

// In both modes Cancel leads back to the database choice: the caller finds
// no connection string and shows the choice again. Ending the process here
// would end a first run without a word and leave the helpdesk without a
// database, when the person only wanted another kind of database.
void frmSQLLogon::cmdCancel_Click()
{
    // An empty string is what tells the caller that Cancel was pressed.
    strConnection.clear();
    m_databaseText = txtDatabase->Text();
    // Unloaded, not hidden as OK does.
    Unload();
}

void frmSQLLogon::cmdTest_Click()
{
    // Always builds a full string with Initial Catalog, even in new-database mode, and leaves it
    // in strConnection.
    subBuildSQLConnection(false);
    std::shared_ptr<ado::Connection> test;
    // The error is cleared before and after the attempt, so the failure message shows only this
    // attempt's error.
    vb::clearLastIgnoredError();
    // ignoreErrors returns false when creating or opening the connection raised an error.
    const bool opened = vb::ignoreErrors([&] {
        test = com::CreateObjectAs<ado::Connection>(QStringLiteral("ADODB.Connection"));
        test->Open(strConnection);
    });
    if (opened) {
        ui::MsgBox(foundation::LNGCONNECTIONSUCCEEDED, ui::vbInformation);
        // Errors from Close are ignored, since the test has already succeeded.
        vb::ignoreErrors([&] { test->Close(); });
    } else {
        ui::MsgBox(foundation::LNGCONNECTIONFAILED + QStringLiteral("\r\n") + vb::lastIgnoredError().description(),
                   ui::vbCritical);
    }
    vb::clearLastIgnoredError();
    // Releases the test connection object.
    test.reset();
}

}  // namespace storage
