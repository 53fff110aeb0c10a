#pragma once
// The monitored-mail-folders page uscEmail (the folder list and the
// confirmation mail's subject and message) and the add-folder dialog
// frmAddResource: a mailbox by the name typed, or a mail-client folder
// picked, stored as its full path.
#include "platform/ui/Form.h"
#include "settings/SettingsPage.h"

namespace settings {

// The subject a confirmation mail gets when none is stored: the ticket
// number between braces, by which replies are filed.
inline const QString kDefaultConfirmationSubject = QStringLiteral("Quillon Ticket# {[TICKETID]}");

class uscEmail : public cSettingsPage {
    Q_OBJECT
public:
    explicit uscEmail(QWidget* parent = nullptr);
    void subSetCaptions() override;
    void subGetSettings() override;
    void subSaveSettings() override;
    void cmdAddEmail_Click();
    void cmdRemove_Click();

    ui::ListBox* lstMailFolders;
    ui::CommandButton* cmdAddEmail;
    ui::CommandButton* cmdRemove;
    ui::Label* lblConfirmation;
    ui::TextBox* txtSubject;
    ui::TextBox* txtEmailMessage;
    ui::TextBox* txtFields;

private:
    cShownText m_message;
};

// Shown modally by the page. OK hides it (the mode chosen stays for the
// next use), Cancel and the close box unload it; every use ends with
// strFolderPath set: the entry to add, or "" (an unload empties it, so a
// window closed by its close box never hands back an earlier result).
class frmAddResource : public ui::Form {
    Q_OBJECT
public:
    frmAddResource();

    QString strFolderPath;

    ui::Ctl<ui::OptionButton> optPublicFolder{this, "optPublicFolder"};
    ui::Ctl<ui::OptionButton> optMailbox{this, "optMailbox"};
    ui::Ctl<ui::Label> lblResourceName{this, "lblResourceName"};
    ui::Ctl<ui::TextBox> txtResourceName{this, "txtResourceName"};
    ui::Ctl<ui::CommandButton> cmdOK{this, "cmdOK"};
    ui::Ctl<ui::CommandButton> cmdCancel{this, "cmdCancel"};

    void optPublicFolder_Click();
    void optMailbox_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void design() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;
};

}  // namespace settings
