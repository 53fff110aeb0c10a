#pragma once
// The database-choice dialog of a first run and the SQL Server logon dialog.
// Both are single instances of the process (frmChooseConnection() and
// frmSQLLogon()), kept loaded and hidden after use.
#include <QString>
#include <functional>

class QWidget;

namespace storage {

class ChooseConnectionDialog;
class SqlLogonDialog;

// Public fields and operations of the database-choice dialog.
class frmChooseConnectionForm {
public:
    int intConnectionOption = 0;  // 1 new Access, 2 new SQL Server, 3 existing SQL Server
    QString strSQLScriptFileName;
    bool blnLoadExampleData = false;
    bool blnHideExampleDataOption = false;

    // Loads when needed and shows modally; returns when hidden or closed.
    void Show();
    void Hide();
    void Unload();
    bool isLoaded() const;
    // The window while loaded (tests click its controls), else null.
    ChooseConnectionDialog* window() const;

private:
    friend class ChooseConnectionDialog;
    ChooseConnectionDialog* m_window = nullptr;
};

class frmSQLLogonForm {
public:
    QString strConnection;
    bool blnNewDB = false;

    void Show();
    void Hide();
    void Unload();
    bool isLoaded() const;
    SqlLogonDialog* window() const;
    // The database box's text (kept after the dialog unloads).
    QString databaseText() const;
    void subBuildSQLConnection(bool blnServerConnOnly);

private:
    friend class SqlLogonDialog;
    SqlLogonDialog* m_window = nullptr;
    QString m_databaseText;
};

frmChooseConnectionForm& frmChooseConnection();
frmSQLLogonForm& frmSQLLogon();

// Tests: called with the window each time a dialog is about to run modally,
// so that a test can click its controls (the dialog then returns when the
// test's clicks hide or close it). Empty = real modal run.
using DialogDriver = std::function<void(QWidget* dialog)>;
void setDialogDriver(DialogDriver driver);

}  // namespace storage
