// Connect, the add-in object: the client's connection events, the ribbon
// definitions and their callbacks, and modQlnButtons (the ticket's "Add to
// KB" value that the ribbon's check box reads and sets).
#include "addin/Addin.h"
#include "addin/Classes.h"

#include "foundation/ErrorHandling.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/com/Com.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/LateBinding.h"
#include "platform/win/CodePage.h"
#include "platform/win/Resources.h"

namespace addin {

using foundation::objOutlook;
using foundation::subHandleError;

namespace {

// Both modQlnButtons procedures compare the item's message class to this value without regard to
// case. Any other class counts as "not a ticket".
const QString kTicketClass = QStringLiteral("IPM.Post.HelpDesk.Ticket.8");
const QString kAddToKB = QStringLiteral("Add to KB");

// The control's Id is read late-bound. Every ribbon callback below chooses its answer by this
// string.
QString controlId(const vb::ObjectPtr& control)
{
    return com::CallByName(control, QStringLiteral("Id"), vb::CallType::Get).toString();
}

// A ribbon definition: the resource's bytes as ANSI text.
QString ribbonDefinition(const vb::Variant& id) { return win::ansi::decode(win::LoadResData(id, QStringLiteral("CUSTOM"), kResourceBundle)); }

// The current item of the active inspector as a post; Nothing when none.
outlook::ItemPtr activeInspectorItem()
{
    // Having no active inspector gives nullptr, which both KB procedures treat as "no ticket".
    const outlook::InspectorPtr inspector = vb::deref(objOutlook).ActiveInspector();
    return inspector ? inspector->CurrentItem() : nullptr;
}

}  // namespace

// ---- The connection events --------------------------------------------------------------

void Connect::OnConnection(const vb::ObjectPtr& Application, int32_t, const vb::ObjectPtr&, std::vector<vb::Variant>&)
{
    // Configures the foundation copy before any step that could report an error. The host's
    // Application becomes the foundation's objOutlook. Any error is reported, and the add-in still
    // connects.
    try {
        subConfigureAddin();
        objOutlook = vb::objectAs<outlook::Application>(Application);
        m_inspectors = vb::deref(objOutlook).Inspectors();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("AddinInstance_OnConnection"));
    }
}

// Each step runs with errors ignored, so a failing step does not stop the later ones. Only the
// last failure is kept: if steps 1 and 5 both fail, the message shows step 5's description.
void Connect::OnStartupComplete(std::vector<vb::Variant>&)
{
    bool failed = false;
    vb::Error error;
    auto step = [&](const std::function<void()>& fn) {
        if (!vb::ignoreErrors(fn)) {
            failed = true;
            error = vb::lastIgnoredError();
        }
    };
    // 1. The button holder (which loads the phrases).
    step([] { objButtonHolder = std::make_shared<cButtonHolder>(); });
    // 2. and 3.
    step([] { ui::form<frmTimer>().timSetButton->setEnabled(true); });
    // Placing the button at once avoids waiting up to a second for the timer's first tick.
    step([] { subSetButton(); });
    // 4.
    step([] { subReadRegistry(); });
    // 5. The explorer tracking.
    step([] {
        // When no explorer is open, only the Explorers collection is kept and no current explorer
        // is set.
        objRootFolder = std::make_shared<cQlnRootFolder>();
        objRootFolder->setExplorers(vb::deref(objOutlook).Explorers());
        if (objOutlook->Explorers()->Count() > 0)
            objRootFolder->setCurrExplorer(objOutlook->ActiveExplorer());
    });
    // Resets the shared ignored-error state once the failure has been copied into error.
    vb::clearLastIgnoredError();
    // 6. The add-in stays loaded either way.
    if (failed)
        ui::MsgBox(QStringLiteral("AddinInstance_OnStartupComplete\r\n") + error.description(), ui::vbOKOnly, kTitle);
}

// The timer is stopped and the form unloaded first, so no tick calls subSetButton while the holder
// and objOutlook are being released below.
void Connect::OnDisconnection(int32_t, std::vector<vb::Variant>&)
{
    try {
        // Only a form that already exists is touched here.
        if (ui::hasForm<frmTimer>()) {
            frmTimer& form = ui::form<frmTimer>();
            if (form.isLoaded())
                form.timSetButton->setEnabled(false);
            form.Unload();
        }
        if (objButtonHolder)
            objButtonHolder->subDeleteButtons();
        objRootFolder.reset();
        objButtonHolder.reset();
        m_inspectors.reset();
        objOutlook.reset();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("AddinInstance_OnDisconnection"));
    }
}

void Connect::ICustomTaskPaneConsumer_CTPFactoryAvailable(const vb::ObjectPtr& CTPFactoryInst)
{
    m_ctpFactory = CTPFactoryInst;
}

// ---- The ribbon --------------------------------------------------------------------------

QString Connect::GetCustomUI(const QString& RibbonID)
{
    // "Microsoft.Outlook.Mail.Read" gets definition 101. Any ribbon id containing
    // "Microsoft.Outlook.Post." gets the close-ticket definition, but only while
    // blnIsHelpdeskFolder is true. For example, a post ribbon with the flag false gets an empty
    // string, which means no custom UI.
    try {
        if (RibbonID == QLatin1String("Microsoft.Outlook.Mail.Read"))
            return fncBuildUI();
        if (RibbonID.contains(QLatin1String("Microsoft.Outlook.Post.")) && blnIsHelpdeskFolder)
            return fncBuildUI_Close_Ticket();
        return {};
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("IRibbonExtensibility_GetCustomUI"));
        return {};
    }
}

QString Connect::fncBuildUI()
{
    try {
        // Resource 101 is looked up by number, while the close-ticket one is looked up by name. On
        // error both builders report it and return an empty string.
        return ribbonDefinition(101);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncBuildUI"));
        return {};
    }
}

QString Connect::fncBuildUI_Close_Ticket()
{
    try {
        return ribbonDefinition(QStringLiteral("TICKET_CLOSE"));
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncBuildUI_Close_Ticket"));
        return {};
    }
}

void Connect::OnLoad(const vb::ObjectPtr& ribbonUI)
{
    try {
        m_ribbonUI = ribbonUI;
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("OnLoad"));
    }
}

// Maps cmdCloseTicket to code 0 and cmdCreateTask to code 2. Any other id returns without sending
// anything.
void Connect::SubExecuteAction(const vb::ObjectPtr& ribbonControl)
{
    const QString id = controlId(ribbonControl);
    int32_t code = 0;
    if (id == QLatin1String("cmdCloseTicket"))
        code = 0;
    else if (id == QLatin1String("cmdCreateTask"))
        code = 2;
    else
        return;
    subSendMessage(code);
}

// The texts are the phrase variables that subLoadLanguage filled. An unknown id gets an empty
// label, and GetScreenTip below works the same way.
QString Connect::GetLabel(const vb::ObjectPtr& control)
{
    const QString id = controlId(control);
    if (id == QLatin1String("cmdCloseTicket"))
        return foundation::LNGFINISH;
    if (id == QLatin1String("cmdCreateTask"))
        return foundation::LNGCREATETASK;
    if (id == QLatin1String("ckAddtoKB"))
        return foundation::LNGADDTOKB;
    return {};
}

QString Connect::GetScreenTip(const vb::ObjectPtr& control)
{
    const QString id = controlId(control);
    if (id == QLatin1String("cmdCloseTicket"))
        return foundation::LNGFINISHTT;
    if (id == QLatin1String("cmdCreateTask"))
        return foundation::LNGCREATETASKTT;
    if (id == QLatin1String("ckAddtoKB"))
        return foundation::LNGADDTOKBTT;
    return {};
}

// Only the check box has a pressed state. Every other control reports false.
bool Connect::GetPressed(const vb::ObjectPtr& control)
{
    if (controlId(control) == QLatin1String("ckAddtoKB"))
        return fncAddtoKBFlag();
    return false;
}

// pressed is a by-value copy, which is what lets it bind to subSetAddtoKBFlag's non-const
// reference.
void Connect::subAddToKB(const vb::ObjectPtr&, bool pressed) { subSetAddtoKBFlag(pressed); }

void Connect::cmdCreateTicket(const vb::ObjectPtr&)
{
    try {
        subRunHelpdesk(QStringLiteral("Ticket"));
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cmdCreateTicket"));
    }
}

vb::ObjectPtr Connect::getImages(const QString&)
{
    try {
        // The image name is ignored: each call wraps the frmTimer picture in a new office Picture.
        return std::make_shared<office::Picture>(ui::form<frmTimer>().imgSendFax->Picture().toImage());
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("getImages"));
        return nullptr;
    }
}

QString Connect::fncGetFullFolderPath(const outlook::FolderPtr& oufFolder, const outlook::NameSpacePtr& objNameSpace)
{
    return foundation::fncGetFolderPath(oufFolder, objNameSpace);
}

namespace {
using enum vb::CallType;
// The ribbon definitions name their callbacks, and these reach Connect through invoke under
// exactly these names.
const vb::Member<Connect> kConnectMembers[] = {
    {"fncBuildUI", Method, 0, 0, [](Connect& c, const vb::Args&) { return c.fncBuildUI(); }},
    {"fncBuildUI_Close_Ticket", Method, 0, 0, [](Connect& c, const vb::Args&) { return c.fncBuildUI_Close_Ticket(); }},
    {"OnLoad", Method, 1, 1, [](Connect& c, const vb::Args& a) { c.OnLoad(a[0].toObject()); }},
    {"SubExecuteAction", Method, 1, 1, [](Connect& c, const vb::Args& a) { c.SubExecuteAction(a[0].toObject()); }},
    {"GetLabel", Method, 1, 1, [](Connect& c, const vb::Args& a) { return c.GetLabel(a[0].toObject()); }},
    {"GetScreenTip", Method, 1, 1, [](Connect& c, const vb::Args& a) { return c.GetScreenTip(a[0].toObject()); }},
    {"GetPressed", Method, 1, 1, [](Connect& c, const vb::Args& a) { return c.GetPressed(a[0].toObject()); }},
    {"subAddToKB", Method, 2, 2,
     [](Connect& c, const vb::Args& a) { c.subAddToKB(a[0].toObject(), a[1].toBoolean()); }},
    {"cmdCreateTicket", Method, 1, 1, [](Connect& c, const vb::Args& a) { c.cmdCreateTicket(a[0].toObject()); }},
    {"getImages", Method, 1, 1, [](Connect& c, const vb::Args& a) { return c.getImages(a[0].toString()); }},
    {"fncGetFullFolderPath", Method, 2, 2,
     [](Connect& c, const vb::Args& a) {
         return c.fncGetFullFolderPath(a[0].toObjectAs<outlook::MAPIFolder>(), a[1].toObjectAs<outlook::NameSpace>());
     }},
};
}  // namespace

vb::Variant Connect::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kConnectMembers, member, type, args);
}

// ---- modQlnButtons --------------------------------------------------------------------------

bool fncAddtoKBFlag()
{
    // Any error is reported and reads as false, so the check box then shows as unpressed.
    try {
        // 1. and 2.
        const outlook::ItemPtr item = activeInspectorItem();
        if (!item)
            return false;
        // 3. A ticket: its "Add to KB" value; 4. anything else: False.
        if (item->MessageClass().compare(kTicketClass, Qt::CaseInsensitive) != 0)
            return false;
        const QString text = vb::deref(item->UserProperties()->Find(kAddToKB)).Value().toString();
        // An empty value gives false without conversion. Any other text goes through the Variant's
        // Boolean conversion.
        return text.isEmpty() ? false : vb::Variant(text).toBoolean();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncAddtoKBFlag"));
        return false;
    }
}

void subSetAddtoKBFlag(bool& blnState)
{
    try {
        // The value is set only when the item is a ticket; any other item, or no item at all, is
        // left unchanged.
        const outlook::ItemPtr item = activeInspectorItem();
        if (!item)
            return;
        // The existing property only; the post's next save stores it.
        if (item->MessageClass().compare(kTicketClass, Qt::CaseInsensitive) == 0)
            vb::deref(item->UserProperties()->Find(kAddToKB)).SetValue(blnState);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("subSetAddtoKBFlag"));
    }
}

}  // namespace addin
