// Messages and questions, and the remember-this-answer box.
#include "foundation/Messages.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "platform/com/Com.h"
#include "platform/ui/MsgBox.h"

#include <QFontDatabase>
#include <optional>

namespace foundation {

namespace {

// Brings the client's current window to the front; failures are ignored.
void activateOutlookWindow(const outlook::ApplicationPtr& objOutlook)
{
    // A null client or a failed call leaves the windows as they are.
    vb::ignoreErrors([&] {
        if (!objOutlook)
            return;
        const vb::ObjectPtr window = objOutlook->ActiveWindow();
        if (window)
            com::CallByName(window, QStringLiteral("Activate"), vb::CallType::Method);
    });
    vb::clearLastIgnoredError();
}

// The assistant's alert: the answer code, or nothing when the assistant
// cannot be used.
std::optional<int32_t> assistantAlert(const outlook::ApplicationPtr& objOutlook, const QString& strText,
                                      int32_t buttons, int32_t icon)
{
    // Any failure (no client, no assistant, a refused call) leaves the answer empty, and ask()
    // then falls back to the message box.
    std::optional<int32_t> answer;
    vb::ignoreErrors([&] {
        subSetAction(QStringLiteral("Creating Assistant to display message ") + strText);
        if (!objOutlook)
            vb::raiseError(vb::err::ObjectNotSet);
        const vb::ObjectPtr assistant = objOutlook->Assistant();
        if (!assistant)
            vb::raiseError(vb::err::ObjectNotSet);
        com::CallByName(assistant, QStringLiteral("Visible"), vb::CallType::Let, {true});
        // Button set and icon are the assistant's own codes, separate from the message-box style
        // the fallback uses.
        answer = com::CallByName(assistant, QStringLiteral("DoAlert"), vb::CallType::Method,
                                 {windowTitle(), strText, buttons, icon, int32_t(0), int32_t(-1), false})
                     .toLong();
    });
    vb::clearLastIgnoredError();
    return answer;
}

int32_t ask(const outlook::ApplicationPtr& objOutlook, const QString& strText, int32_t assistantButtons,
            int32_t assistantIcon, int boxStyle, bool needsOutlook)
{
    activateOutlookWindow(objOutlook);
    // With needsOutlook set and no client object, the assistant is not tried and the box is shown
    // directly.
    if (objOutlook || !needsOutlook) {
        if (const auto answer = assistantAlert(objOutlook, strText, assistantButtons, assistantIcon))
            return *answer;
    }
    // The fallback: the standard box, once.
    return ui::MsgBox(strText, boxStyle, windowTitle());
}

}  // namespace

void subShowMessage(const outlook::ApplicationPtr& objOutlook, const QString& strText)
{
    // Assistant button and icon codes per call: here 0 and 4, for Yes/No 4 and 2, for OK/Cancel 1
    // and 2.
    ask(objOutlook, strText, 0, 4, ui::vbOKOnly | ui::vbInformation, true);
}

int32_t fncAskYesNo(const outlook::ApplicationPtr& objOutlook, const QString& strText, int32_t lngButtons)
{
    // lngButtons shapes only the fallback box; the assistant always gets button code 4.
    return ask(objOutlook, strText, 4, 2, lngButtons | ui::vbQuestion, false);
}

int32_t fncAskOKCancel(const outlook::ApplicationPtr& objOutlook, const QString& strText)
{
    return ask(objOutlook, strText, 1, 2, ui::vbOKCancel | ui::vbQuestion, false);
}

void subShowAssistantWorking(const outlook::ApplicationPtr& objOutlook)
{
    activateOutlookWindow(objOutlook);
    // Every failure is skipped, so the call never reports one.
    vb::ignoreErrors([&] {
        subSetAction(QStringLiteral("Showing that the Assistant is working"));
        if (!objOutlook)
            vb::raiseError(vb::err::ObjectNotSet);
        const vb::ObjectPtr assistant = objOutlook->Assistant();
        if (!assistant)
            vb::raiseError(vb::err::ObjectNotSet);
        com::CallByName(assistant, QStringLiteral("Visible"), vb::CallType::Let, {true});
        com::CallByName(assistant, QStringLiteral("Animation"), vb::CallType::Let, {int32_t(25)});
    });
    vb::clearLastIgnoredError();
}

// ---- frmMessageBox -----------------------------------------------------------------

frmMessageBox::frmMessageBox() : ui::Form(QStringLiteral("frmMessageBox")) {}
frmMessageBox::~frmMessageBox() = default;

void frmMessageBox::design()
{
    // Sizes and positions here are in twips; the client area is 5775 by 1470.
    setClientSize(5775, 1470);
    // Tahoma in the designer's 8 points, for which the twips below were laid
    // out; where Tahoma is not installed its stand-in is set condensed, so
    // that the check box's caption fits its width.
    static const bool tahoma = QFontDatabase::families().contains(QStringLiteral("Tahoma"));
    for (QWidget* w : {static_cast<QWidget*>(lblMessage.get()), static_cast<QWidget*>(chkCheckBox.get()),
                       static_cast<QWidget*>(cmdCancel.get()), static_cast<QWidget*>(cmdOK.get())}) {
        QFont f = w->font();
        f.setFamily(QStringLiteral("Tahoma"));
        f.setPointSize(8);
        if (!tahoma)
            f.setStretch(QFont::SemiCondensed);
        w->setFont(f);
    }
    // The label spans the top. The check box sits at the bottom left, with No and then Yes at the
    // bottom right.
    lblMessage->Move(120, 120, 5415, 615);
    lblMessage->setWordWrap(true);
    chkCheckBox->Move(120, 1000, 3135, 255);
    chkCheckBox->setCaption(QStringLiteral("Remember this option next time"));
    cmdCancel->Move(3360, 960, 1095, 375);
    cmdCancel->setCaption(QStringLiteral("No"));
    cmdOK->Move(4560, 960, 1095, 375);
    cmdOK->setCaption(QStringLiteral("Yes"));
    on(cmdOK, &ui::CommandButton::Click, [this] { cmdOK_Click(); });
    on(cmdCancel, &ui::CommandButton::Click, [this] { cmdCancel_Click(); });
}

void frmMessageBox::Form_Load()
{
    setCaption(windowTitle());
    // Cleared on every load, so a box used earlier does not show the previous choice.
    chkCheckBox->setValue(0);
    // The top-most helper lives as long as the form and is released in Form_Unload.
    m_objOnTop = std::make_unique<clsAlwaysOnTop>();
    m_objOnTop->MakeTopMost(*this);
}

void frmMessageBox::cmdOK_Click()
{
    // Hidden rather than unloaded, so the result and the check box can still be read after the
    // modal show returns.
    m_intResult = 1;
    Hide();
}

void frmMessageBox::cmdCancel_Click()
{
    m_intResult = 0;
    Hide();
}

void frmMessageBox::Form_Unload(int& cancel) { m_objOnTop.reset(); }

}  // namespace foundation
