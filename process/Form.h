#pragma once
// cForm, the handler of one open ticket window. The inspector watch queues
// it with NewItem or NewlyOpened set; the queue worker of frmDummy numbers a
// new ticket (subNewTicket) or puts an opened one into edit mode (subEdit),
// then binds it to the page "HelpDesk Item" and the window's command bars
// (subBindToControls) and fills the page's lists and values (subFillData).
// From then on the handler
// - answers the page's controls: the caller list, the add-work button, the
//   two mail pictures, the caller comment's link, the web-page label, the
//   pick-caller button and the tabs with the ticket's mail folders;
// - checks values typed into the problem-type, status, caller-category and
//   responsible boxes against the lists and offers to add them, remembering
//   per user in the registry that the question need not be asked;
// - writes the ticket to the database on every save of the post that
//   follows a change (blnSaved / blnWriting / blnPropertyChanged keep the
//   client's nested events from writing twice);
// - carries out close ticket, task, Add to KB, Save and Print;
// - removes a new ticket that the user closes empty, and lets go of
//   everything when its window closes (Closed, which the worker drops).
//
// The members the watchers call are virtual so that the watchers can be
// exercised with a handler of a test's own.
#include "platform/office/CommandBars.h"
#include "platform/office/FormPages.h"
#include "platform/outlook/Outlook.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace storage {
class cTicket;
class cWorkDescs;
}  // namespace storage

namespace process {

// The message class of the ticket post.
inline const QString kTicketPostClass = QStringLiteral("IPM.Post.HelpDesk.Ticket.8");
// The page of the ticket form the handler binds, and the window's own bar
// (client versions below 12).
inline const QString kTicketPage = QStringLiteral("HelpDesk Item");
inline const QString kTicketBarName = QStringLiteral("Quillon 9 for Outlook");
// Faces of the Add to KB button: marked, not marked.
constexpr int32_t kFaceAddToKB = 1848;
constexpr int32_t kFaceNotInKB = 843;
// A second print click of one button within this part of a day lets the
// client print by itself (about five seconds).
constexpr double kPrintGuardDays = 0.00006;
// The product's web page the label lblWebPage opens (a setting of the build).
QString productWebPage();

// The kinds of the list questions (registry values "...Remember").
enum ListKind : int16_t { kindProblemType = 0, kindStatus = 1, kindCallerCategory = 2, kindResponsible = 3 };
// The registry key the remembered answers lie under.
inline const QString kRememberKey = QStringLiteral("HKCU\\Software\\Veldmark\\Quillon\\");
QString rememberValueName(int16_t iType);

// A change of a list or of one setting made from a ticket window: the lists
// and settings other users saved since this process loaded them are taken
// over first, then the change is made and everything saved.
void subSaveSettingsChange(const std::function<void()>& change);

class cForm : public vb::Object {
public:
    cForm();
    ~cForm() override;
    QString typeName() const override { return QStringLiteral("cForm"); }

    // ---- Public members ----------------------------------------------------------------
    std::shared_ptr<storage::cWorkDescs> objWorkDescs;  // the log as the window shows it
    office::FormControlPtr dtpDueDate;                  // unset when the page has none
    bool NewItem = false;      // a new ticket, to be numbered and bound
    bool Closed = false;       // its inspector has closed
    bool NewlyOpened = false;  // an existing ticket, to be put into edit mode and bound

    // ouiPostItem (events Write, CustomPropertyChange, PropertyChange) and
    // ouiCurrInspector (event Close).
    const outlook::PostItemPtr& ouiPostItem() const { return m_ouiPostItem; }
    void setPostItem(const outlook::PostItemPtr& post);
    const outlook::InspectorPtr& ouiCurrInspector() const { return m_ouiCurrInspector; }
    void setCurrInspector(const outlook::InspectorPtr& inspector);

    // ---- Public operations ---------------------------------------------------------------
    virtual void subFillData();
    void subAddOverDue();
    virtual void subNewTicket();
    virtual void subEdit();
    virtual void subBindToControls();
    virtual void subCloseTicket();
    virtual void subTask();
    // The answer (1 Yes, 0 No) to a list question of that kind: remembered
    // in the registry, or asked with frmMessageBox.
    int16_t fncDisplayMessage(int16_t iType, const QString& msg);
    void subWriteRegNoRemainder(int16_t iType, uint8_t iValue);
    QString fncReadRegNoRemainder(int16_t iType);
    virtual void subSetIcon();
    // "" when the ticket may be closed, else the message to show.
    QString fncCheckFilledOut();

    // ---- What tests look at ------------------------------------------------------------------
    bool blnSavedState() const { return blnSaved; }
    const std::shared_ptr<storage::cTicket>& ticket() const { return objTicket; }
    const office::CommandBarPtr& toolbar() const { return objToolbar; }
    const office::FormControlPtr& viewControl() const { return ovcEmail; }
    // The control bound under that field name ("cmbType", "ofbPrintM" ...), or
    // Nothing.
    vb::ObjectPtr boundControl(const QString& name) const;

private:
    // ---- Part of the binding --------------------------------------------------------------
    office::FormControlPtr findControl(const office::FormControlsPtr& controls, const QString& name);
    void subSetupMailTabs(const office::FormControlsPtr& controls);
    void subAddToolbar();
    office::CommandBarButtonPtr addToolbarButton(int32_t width, const QString& caption, const QString& tooltip,
                                                 int32_t faceId, bool beginGroup);
    void subReleaseControls();

    // ---- Page controls (Part of the controls' events) ----------------------------------------
    void subCheckProblemType(bool& blnOnce);
    void subCheckStatus(bool& blnOnce);
    void subCheckCallerCategory(bool& blnOnce);
    void subCheckResponsible(bool& blnOnce);
    void subCheckList(int16_t kind, bool blnOnce);
    void cmbCaller_Click();
    void cmdAddWork_Click();
    void cmdPickCaller_Click();
    void imgEmailResponsible_Click();
    void imgSendMail_Click();
    void lblCallerComment_Click();
    void lblWebPage_Click();
    void mpgTabs_Click(int32_t Index);

    // ---- Post, window and command bar -----------------------------------------------------------
    void ouiPostItem_Write(bool& Cancel);
    void ouiPostItem_CustomPropertyChange(const QString& Name);
    void ouiPostItem_PropertyChange(const QString& Name);
    void ouiCurrInspector_Close();
    void ofbCloseTicket_Click(const office::CommandBarControlPtr& Ctrl, bool& CancelDefault);
    void ofbCreateTask_Click(const office::CommandBarControlPtr& Ctrl, bool& CancelDefault);
    void ofbAddToKB_Click(const office::CommandBarControlPtr& Ctrl, bool& CancelDefault);
    void ofbSaveM_Click(const office::CommandBarControlPtr& Ctrl, bool& CancelDefault);
    void ofbPrintM_Click(const office::CommandBarControlPtr& Ctrl, bool& CancelDefault);
    void ofbPrintTB_Click(const office::CommandBarControlPtr& Ctrl, bool& CancelDefault);
    void subPrintClick(vb::DateValue& dteLastClick, bool& CancelDefault);
    bool subBindCurrentItem();
    void subPrintTicket();
    void subPrintOther(const outlook::ItemPtr& ouiItem);

    // A built-in control's click reaches the handlers of every window: the
    // window the control belongs to decides which handler answers.
    bool isOwnWindow(const office::CommandBarControlPtr& Ctrl) const;
    bool isOtherInspector(const office::CommandBarControlPtr& Ctrl) const;

    // ---- Private data -------------------------------------------------------------------------
    std::shared_ptr<storage::cTicket> objTicket;
    outlook::UserPropertiesPtr objUserProperties;
    office::FormControlPtr txtWorkDescriptions;
    office::FormControlPtr lblDueDate;
    office::FormControlPtr ovcEmail;
    office::CommandBarPtr objToolbar;
    bool blnSaved = false;
    bool blnWriting = false;
    bool blnPropertyChanged = false;
    bool blnEdited = false;
    // Queued as a new ticket (NewItem is cleared by the worker once numbered;
    // only such a ticket may be removed when its window closes empty).
    bool blnQueuedAsNew = false;
    std::array<bool, 4> blnAsked{};  // list questions asked in this window, by kind
    vb::DateValue dtePrintM;         // last accepted print click of each button
    vb::DateValue dtePrintTB;
    outlook::ItemPtr m_printItem;  // the ticket a print command means

    office::FormControlPtr cmbType, cmbPerson, cmbCustomerCategory, cmbCaller, cmbStatus;
    office::FormControlPtr lblCallerComment, imgEmailResponsible, imgSendMail, lblWebPage;
    office::FormControlPtr mpgTabs, cmdPickCaller, txtDescription, txtMinutesWorked, cmdAddWork;
    office::CommandBarButtonPtr ofbSaveM, ofbPrintM, ofbPrintTB, ofbCloseTicket, ofbAddToKB, ofbCreateTask;

    outlook::PostItemPtr m_ouiPostItem;
    outlook::InspectorPtr m_ouiCurrInspector;
    outlook::Connection m_write, m_customChange, m_propertyChange, m_inspectorClose;
    std::vector<outlook::Connection> m_controlEvents;  // page controls and buttons
};

}  // namespace process
