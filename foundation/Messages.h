#pragma once
// Messages and questions captioned with the program's window title. The mail
// client's assistant does not exist here, so every call shows the standard
// message box once (the fallback of the original), with the same text,
// buttons and icon. frmMessageBox is the product's own Yes/No box with a
// "Remember this option next time" check box.
#include "platform/outlook/Outlook.h"
#include "platform/ui/Form.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace foundation {

class clsAlwaysOnTop;

// Information message (OK, information icon).
void subShowMessage(const outlook::ApplicationPtr& objOutlook, const QString& strText);
// Yes/No question; lngButtons is the caller's button set (4 in every call),
// shown with the question icon. Returns 6 (Yes) or 7 (No).
int32_t fncAskYesNo(const outlook::ApplicationPtr& objOutlook, const QString& strText, int32_t lngButtons = 4);
// OK/Cancel question with the question icon. Returns 1 (OK) or 2 (Cancel).
int32_t fncAskOKCancel(const outlook::ApplicationPtr& objOutlook, const QString& strText);
// The assistant's busy animation: nothing to show here; never fails.
void subShowAssistantWorking(const outlook::ApplicationPtr& objOutlook);

// Callers create it (ui::newForm<frmMessageBox>()), set lblMessage's caption,
// show it modally, then read chkCheckBox and fncResult.
class frmMessageBox : public ui::Form {
    Q_OBJECT
public:
    frmMessageBox();
    ~frmMessageBox() override;

    ui::Ctl<ui::Label> lblMessage{this, "lblMessage"};
    ui::Ctl<ui::CheckBox> chkCheckBox{this, "chkCheckBox"};
    ui::Ctl<ui::CommandButton> cmdCancel{this, "cmdCancel"};
    ui::Ctl<ui::CommandButton> cmdOK{this, "cmdOK"};

    // 1 after Yes, 0 after No or when no button was pressed.
    int16_t fncResult() const { return m_intResult; }

    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void design() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

private:
    int16_t m_intResult = 0;
    std::unique_ptr<clsAlwaysOnTop> m_objOnTop;
};

}  // namespace foundation
