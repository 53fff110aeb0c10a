// cButtonHolder, the create-ticket command-bar button, and frmTimer, the
// add-in's hidden form whose one-second timer keeps the button on the
// active window and whose picture is the ribbon's image.
#include "addin/Addin.h"
#include "addin/Classes.h"
#include "addin/Version.h"

#include "foundation/FileHandling.h"
#include "platform/vb/LateBinding.h"
#include "platform/win/Resources.h"

#include <QPixmap>

namespace addin {

// ---- frmTimer -------------------------------------------------------------------------

frmTimer::frmTimer() : ui::Form(QStringLiteral("frmTimer")) {}

// The timer is built disabled and only Connect::OnStartupComplete turns it on, after its step that
// creates the button holder; each tick then moves the button. The picture comes from the bundle's
// "QLN" resource of kind "ICON", and Connect::getImages hands it to the ribbon.
void frmTimer::design()
{
    timSetButton->setInterval(1000);
    timSetButton->setEnabled(false);
    connect(timSetButton.get(), &ui::Timer::fired, this, &frmTimer::timSetButton_Timer);
    imgSendFax->setPicture(
        QPixmap::fromImage(win::LoadResPicture(QStringLiteral("QLN"), QStringLiteral("ICON"), kResourceBundle)));
}

// Each one-second tick re-runs subSetButton, so the button follows whichever window is active at
// that moment.
void frmTimer::timSetButton_Timer() { subSetButton(); }

// ---- cButtonHolder ----------------------------------------------------------------------

cButtonHolder::cButtonHolder()
{
    // The order matters: configuration first, so any error report already carries the add-in's
    // title and phrase bundle, and the file system before subLoadLanguage, which reads the
    // language-number file through it. subConfigureAddin returns at once after its first run.
    subConfigureAddin();
    foundation::subSetupFS();
    subLoadLanguage();
}

cButtonHolder::~cButtonHolder()
{
    // The click handlers capture this, so their connections are dropped together with the holder,
    // before the button reference is released.
    m_clicks.clear();
    m_ofbButton.reset();
}

// The current button is always replaced, even by nullptr. A handler is connected once per control
// id and kept for the holder's life. For example, tick one finds control 5 and connects it; tick
// two finds control 5 again, count is 1, and no second handler is added.
void cButtonHolder::setButton(const office::CommandBarButtonPtr& button)
{
    m_ofbButton = button;
    if (!button || m_clicks.count(button->controlId()))
        return;
    m_clicks[button->controlId()] =
        button->onClick([this](const office::CommandBarButtonPtr& ctrl, bool& cancel) { ofbButton_Click(ctrl, cancel); });
}

void cButtonHolder::subGetCommandBar(const office::CommandBarPtr& objToolbar)
{
    // 1.
    if (!objToolbar) {
        // After an error, subSetButton passes a null bar here. This clears ofbButton but leaves
        // the existing click connections in place.
        setButton(nullptr);
        return;
    }
    // 2. A button of ours already there.
    office::CommandBarButtonPtr button;
    for (const auto& control : objToolbar->Controls()->all()) {
        // A non-built-in control tagged "99" marks one of ours. The first match is reused instead
        // of adding a duplicate.
        if (!control->BuiltIn() && control->Tag() == QLatin1String("99")) {
            button = control;
            break;
        }
    }
    // 3. Else a new one, dropped when the client ends.
    if (!button) {
        button = objToolbar->Controls()->Add(office::msoControlButton, {}, {}, {}, true);
        button->SetTag(QStringLiteral("99"));
        button->SetFaceId(3200);
        button->SetStyle(office::msoButtonIcon);
        button->SetDescriptionText(kTitle);
        button->SetTooltipText(kTitle);
    }
    // 4.
    setButton(button);
}

// A button once added stays on its bar until the client ends.
void cButtonHolder::subDeleteFromToolbar(const office::CommandBarPtr&) {}
void cButtonHolder::subDeleteButtons() {}

int32_t cButtonHolder::fileVersion() const
{
    // Packs the three version macros into one number with fncVersionNumber. The helpdesk process
    // reads it late-bound through invoke("fileVersion").
    return fncVersionNumber(QUILLON_ADDIN_VERSION_MAJOR, QUILLON_ADDIN_VERSION_MINOR, QUILLON_ADDIN_VERSION_REVISION);
}

// Starts the helpdesk process with "Ticket", just as the ribbon's cmdCreateTicket does. The
// control and the cancel flag are ignored.
void cButtonHolder::ofbButton_Click(const office::CommandBarButtonPtr&, bool&) { subRunHelpdesk(QStringLiteral("Ticket")); }

namespace {
using enum vb::CallType;
// Only the names listed here can be reached late-bound. setButton and ofbButton_Click are not
// among them.
const vb::Member<cButtonHolder> kButtonHolderMembers[] = {
    {"ofbButton", Get, 0, 0, [](cButtonHolder& h, const vb::Args&) { return vb::ObjectPtr(h.ofbButton()); }},
    {"subGetCommandBar", Method, 1, 1,
     [](cButtonHolder& h, const vb::Args& a) { h.subGetCommandBar(a[0].toObjectAs<office::CommandBar>()); }},
    {"subDeleteFromToolbar", Method, 1, 1,
     [](cButtonHolder& h, const vb::Args& a) { h.subDeleteFromToolbar(a[0].toObjectAs<office::CommandBar>()); }},
    {"subDeleteButtons", Method, 0, 0, [](cButtonHolder& h, const vb::Args&) { h.subDeleteButtons(); }},
    {"fileVersion", Get, 0, 0, [](cButtonHolder& h, const vb::Args&) { return h.fileVersion(); }},
};
}  // namespace

vb::Variant cButtonHolder::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kButtonHolderMembers, member, type, args);
}

}  // namespace addin
