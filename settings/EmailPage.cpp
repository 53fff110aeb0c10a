// The monitored-mail-folders page and the add-folder dialog.
#include "settings/EmailPage.h"

#include "foundation/ErrorHandling.h"
#include "foundation/HelpdeskFolder.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ui/MsgBox.h"
#include "settings/SettingsWindow.h"
#include "storage/ComboOrList.h"
#include "storage/Database.h"
#include "storage/Settings.h"

namespace settings {

using foundation::subHandleError;
using foundation::subSetAction;

namespace {
// Every page method works on the one shared settings object through vb::deref.
storage::cSettings& settingsObject() { return vb::deref(storage::objSettings); }
}  // namespace

// ---- uscEmail ------------------------------------------------------------------------------

uscEmail::uscEmail(QWidget* parent)
    : cSettingsPage(parent),
      lstMailFolders(new ui::ListBox(this)),
      cmdAddEmail(new ui::CommandButton(this)),
      cmdRemove(new ui::CommandButton(this)),
      lblConfirmation(new ui::Label(this)),
      txtSubject(new ui::TextBox(this)),
      txtEmailMessage(new ui::TextBox(this)),
      txtFields(new ui::TextBox(this))
{
    lstMailFolders->setObjectName(QStringLiteral("lstMailFolders"));
    cmdAddEmail->setObjectName(QStringLiteral("cmdAddEmail"));
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    lblConfirmation->setObjectName(QStringLiteral("lblConfirmation"));
    txtSubject->setObjectName(QStringLiteral("txtSubject"));
    txtEmailMessage->setObjectName(QStringLiteral("txtEmailMessage"));
    txtFields->setObjectName(QStringLiteral("txtFields"));

    resize(ui::toPixels(10800), ui::toPixels(6000));
    lstMailFolders->Move(120, 120, 9000, 2280);
    cmdAddEmail->Move(9240, 120, 420, 375);
    cmdRemove->Move(9240, 540, 420, 375);
    lblConfirmation->Move(120, 2580, 9000, 255);
    txtSubject->Move(120, 2880, 7920, 315);
    txtEmailMessage->setMultiLine(true);
    txtEmailMessage->Move(120, 3300, 7920, 2580);
    txtFields->setMultiLine(true, false);
    txtFields->setLocked(true);
    txtFields->setBackColor(ui::vbInfoBackground);
    txtFields->Move(8160, 2880, 1500, 3000);
    txtFields->setText(QStringLiteral("[TICKETID]\r\n[SUBJECT]\r\n[BODY]\r\n"));

    connect(cmdAddEmail, &ui::CommandButton::Click, this, [this] { ui::Form::runEvent([this] { cmdAddEmail_Click(); }); });
    connect(cmdRemove, &ui::CommandButton::Click, this, [this] { ui::Form::runEvent([this] { cmdRemove_Click(); }); });
}

void uscEmail::subSetCaptions()
{
    subSetAction(QStringLiteral("Setting form captions"));
    cmdAddEmail->setCaption(QStringLiteral("+"));
    cmdRemove->setCaption(QStringLiteral("-"));
    lblConfirmation->setCaption(foundation::LNGCONFIRMATION);
}

// The message is shown through m_message, which saved() reads back in subSaveSettings. An empty
// stored subject shows kDefaultConfirmationSubject instead. The folder list is filled from
// EmailFolders.
void uscEmail::subGetSettings()
{
    auto& s = settingsObject();
    m_message.show(*txtEmailMessage, s.OtherSettings->GetValue(QStringLiteral("ConvertedEmailMessage"), 8).toString());
    QString strSubject = s.OtherSettings->GetValue(QStringLiteral("ConvertedEmailSubject"), 8).toString();
    if (strSubject.isEmpty())
        strSubject = kDefaultConfirmationSubject;
    txtSubject->setText(strSubject);
    QString strBefore;
    s.EmailFolders->AddToComboOrList(*storage::boxOf(*lstMailFolders), strBefore);
}

// With folders listed, they are written into EmailFolders; with none, EmailFolders is replaced by
// a new empty cSimpleList.
void uscEmail::subSaveSettings()
{
    auto& s = settingsObject();
    s.OtherSettings->SetValue(QStringLiteral("ConvertedEmailMessage"), m_message.saved(*txtEmailMessage));
    s.OtherSettings->SetValue(QStringLiteral("ConvertedEmailSubject"), txtSubject->Text());
    if (lstMailFolders->ListCount() >= 1)
        s.EmailFolders->FromComboOrList(*storage::boxOf(*lstMailFolders));
    else
        s.EmailFolders = std::make_shared<storage::cSimpleList>();
}

void uscEmail::cmdAddEmail_Click()
{
    // The modal dialog returns after Hide (OK) or Unload (Cancel or close). Its strFolderPath is
    // read afterwards and is empty after a cancel, a refusal or no pick.
    auto& dialog = ui::form<frmAddResource>();
    dialog.Show(ui::vbModal);
    // Back to the settings window.
    auto& window = ui::form<frmSettings>();
    window.SetFocus();
    if (QWidget* w = window.widget())
        w->activateWindow();
    // A folder already listed is listed again; the saved list keeps it once.
    if (!dialog.strFolderPath.isEmpty())
        lstMailFolders->AddItem(dialog.strFolderPath);
}

void uscEmail::cmdRemove_Click()
{
    // With nothing selected ListIndex is -1 and nothing is removed.
    if (lstMailFolders->ListIndex() >= 0)
        lstMailFolders->RemoveItem(lstMailFolders->ListIndex());
}

// ---- frmAddResource -------------------------------------------------------------------------

frmAddResource::frmAddResource() : ui::Form(QStringLiteral("frmAddResource")) {}

void frmAddResource::design()
{
    setClientSize(4800, 1980);
    optPublicFolder->Move(240, 180, 4320, 315);
    optMailbox->Move(240, 560, 4320, 315);
    lblResourceName->Move(480, 1000, 1200, 255);
    txtResourceName->Move(1680, 960, 2880, 315);
    cmdOK->Move(2160, 1440, 1140, 375);
    cmdOK->setDefaultButton(true);
    cmdCancel->Move(3420, 1440, 1140, 375);
    cmdCancel->setCancelButton(true);
    // The public-folder option starts selected.
    optPublicFolder->setValue(true);
    on(optPublicFolder, &ui::OptionButton::Click, [this] { optPublicFolder_Click(); });
    on(optMailbox, &ui::OptionButton::Click, [this] { optMailbox_Click(); });
    on(cmdOK, &ui::CommandButton::Click, [this] { cmdOK_Click(); });
    on(cmdCancel, &ui::CommandButton::Click, [this] { cmdCancel_Click(); });
}

void frmAddResource::Form_Load()
{
    using namespace foundation;
    setCaption(LNGADDEMAILFOLDER);
    optPublicFolder->setCaption(LNGPUBLICFOLDER + QStringLiteral("..."));
    optMailbox->setCaption(LNGMAILBOX);
    lblResourceName->setCaption(LNGNAME);
    cmdOK->setCaption(LNGOK);
    cmdCancel->setCaption(LNGCANCEL);
    // Runs the public-folder handler so the name box starts disabled, matching the default choice.
    optPublicFolder_Click();
}

void frmAddResource::optPublicFolder_Click()
{
    // The two options are kept opposite. The name box is only for a mailbox name, so it is
    // disabled and greyed here.
    optMailbox->setValue(!optPublicFolder->Value());
    txtResourceName->setEnabled(false);
    txtResourceName->setBackColor(ui::vbButtonFace);
}

void frmAddResource::optMailbox_Click()
{
    // The name box is enabled only while the mailbox option is selected.
    optPublicFolder->setValue(!optMailbox->Value());
    if (optMailbox->Value()) {
        txtResourceName->setEnabled(true);
        txtResourceName->setBackColor(ui::vbWindowBackground);
    }
}

// For a mailbox, the typed text is the folder path and is looked up. For a public folder, the path
// starts empty and is set only after OK in the confirmation box and a folder picked; its path
// comes through the MAPI namespace. Hide, not Unload, keeps strFolderPath for cmdAddEmail_Click,
// because Form_Unload clears it. On an error, subHandleError runs and the form stays open.
void frmAddResource::cmdOK_Click()
{
    using namespace foundation;
    try {
        subSetAction(QStringLiteral("Adding a new folder to monitor!!"));
        outlook::FolderPtr ouiChosen;
        if (optMailbox->Value()) {
            strFolderPath = txtResourceName->Text();
            subSetAction(QStringLiteral("Added new mailbox"));
            ouiChosen = fncGetFolderFromPath(strFolderPath);
        } else {
            subSetAction(QStringLiteral("Adding new public folder"));
            strFolderPath.clear();
            if (ui::MsgBox(LNGCHOOSEFOLDERTOMONITOR, ui::vbOKCancel, settingsWindowKind().strTitle) == ui::vbOK) {
                ouiChosen = fncPickFolder(this);
                if (ouiChosen)
                    strFolderPath = fncGetFolderPath(ouiChosen, vb::deref(objOutlook).GetNamespace(QStringLiteral("MAPI")));
            }
        }
        // The helpdesk folder's items are the tickets: a watch there would put
        // its marker post among them and make tickets of tickets. Refused,
        // saying why; nothing is added.
        if (!strFolderPath.isEmpty() && fncInHelpdeskFolder(ouiChosen)) {
            ui::MsgBox(LNGHELPDESKFOLDERNOTMONITORED + QStringLiteral("\r\n") + strFolderPath,
                       ui::vbOKOnly | ui::vbExclamation, settingsWindowKind().strTitle);
            // Cleared so the caller adds nothing.
            strFolderPath.clear();
        }
        Hide();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cmdOK_Click"));
    }
}

void frmAddResource::cmdCancel_Click()
{
    strFolderPath.clear();
    Unload();
}

// Every unload, including closing the window, clears the path, so it counts as a cancel.
void frmAddResource::Form_Unload(int&) { strFolderPath.clear(); }

}  // namespace settings
