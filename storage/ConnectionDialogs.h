#pragma once
// The database-choice dialog of a first run and the SQL Server logon dialog.
// Each is the default instance of its form class
// (ui::form<storage::frmChooseConnection>(), ui::form<storage::frmSQLLogon>()),
// kept loaded and hidden after use, so its public fields keep their values.
#include "platform/ui/Form.h"

#include <QString>
#include <memory>

namespace foundation {
class clsAlwaysOnTop;
}

namespace storage {

class frmChooseConnection : public ui::Form {
    Q_OBJECT
public:
    frmChooseConnection();
    ~frmChooseConnection() override;

    // 1 new Access database, 2 new SQL Server database, 3 existing SQL Server
    // database; 0 until OK was pressed once.
    int intConnectionOption = 0;
    QString strSQLScriptFileName;
    bool blnLoadExampleData = false;
    bool blnHideExampleDataOption = false;

    ui::Ctl<ui::Label> lblChooseDB{this, "lblChooseDB"};
    ui::Ctl<ui::OptionButton> optNewAccessDatabase{this, "optNewAccessDatabase"};
    ui::Ctl<ui::OptionButton> optCreateSQLDataBase{this, "optCreateSQLDataBase"};
    ui::Ctl<ui::OptionButton> optSelectExistingSQLDB{this, "optSelectExistingSQLDB"};
    ui::Ctl<ui::CheckBox> chkExampleData{this, "chkExampleData"};
    ui::Ctl<ui::CommandButton> cmdOK{this, "cmdOK"};
    ui::Ctl<ui::Line> Line1{this, "Line1"};
    ui::Ctl<ui::Line> Line2{this, "Line2"};

    void subSetCaptions();
    void cmdOK_Click();
    void timSetFocus_Timer();
    // The 500 ms timer that brings the dialog forward once.
    ui::Timer* timSetFocus() const { return m_timer; }

protected:
    void design() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

private:
    void fitLayoutToCaptions();
    ui::Timer* m_timer = nullptr;
    std::unique_ptr<foundation::clsAlwaysOnTop> m_onTop;
};

class frmSQLLogon : public ui::Form {
    Q_OBJECT
public:
    frmSQLLogon();
    ~frmSQLLogon() override;

    // Built by OK (or Test), emptied by Cancel. OK hides the dialog; Cancel
    // and the close box unload it, so a caller that finds it unloaded after
    // showing it takes no string, whatever an earlier showing built.
    QString strConnection;
    // The new-database mode: OK builds a connection to the server alone, and
    // Test is hidden.
    bool blnNewDB = false;

    ui::Ctl<ui::Label> lblServer{this, "lblServer"};
    ui::Ctl<ui::TextBox> txtServer{this, "txtServer"};
    ui::Ctl<ui::Label> lblDatabase{this, "lblDatabase"};
    ui::Ctl<ui::TextBox> txtDatabase{this, "txtDatabase"};
    ui::Ctl<ui::CheckBox> chkIntegratedSecurity{this, "chkIntegratedSecurity"};
    ui::Ctl<ui::Label> lblUserName{this, "lblUserName"};
    ui::Ctl<ui::TextBox> txtUserName{this, "txtUserName"};
    ui::Ctl<ui::Label> lblPassword{this, "lblPassword"};
    ui::Ctl<ui::TextBox> txtPassword{this, "txtPassword"};
    ui::Ctl<ui::CommandButton> cmdTest{this, "cmdTest"};
    ui::Ctl<ui::CommandButton> cmdOK{this, "cmdOK"};
    ui::Ctl<ui::CommandButton> cmdCancel{this, "cmdCancel"};

    void subSetCaptions();
    void subBuildSQLConnection(bool blnServerConnOnly);
    void chkIntegratedSecurity_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdTest_Click();

    // The database box's text, kept when the dialog unloads (the new-database
    // creation reads it after the dialog has gone).
    QString databaseText() const;

protected:
    void design() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

private:
    QString m_databaseText;
};

}  // namespace storage
