// The ticket-window handler cForm: binding to the page "HelpDesk Item" and
// the window's command bars, filling the page, the page's controls with the
// list checks and their remembered answers, the save and change events of
// the post, the window's commands and its close.
#include "process/Form.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/HtmlTemplates.h"
#include "foundation/Kit.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ado/Command.h"
#include "platform/com/Com.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/Shell.h"
#include "platform/ui/Controls.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Runtime.h"
#include "process/Nothing.h"
#include "process/ProcessWindow.h"
#include "process/modCreateKB.h"
#include "process/modCreateTask.h"
#include "process/modOutput.h"
#include "process/modPickCaller.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "storage/SimpleList.h"
#include "storage/Ticket.h"
#include "storage/WorkLog.h"

namespace process {

using foundation::fncGetOutlookValue;
using foundation::objOutlook;
using foundation::subSetAction;
using foundation::subSetOutlookValue;
using foundation::subShowMessage;
using foundation::vbBoolean;
using foundation::vbDate;
using foundation::vbInteger;
using foundation::vbString;

namespace {
// Joins the lines of every message this handler shows, and replaces "<br>" in the list-check
// questions.
const QString kCrLf = QStringLiteral("\r\n");

// The Windows message of the icon, and its two sizes.
constexpr int kIconBig = 1;
// subSetIcon sends the same icon file once with each of these sizes.
constexpr int kIconSmall = 0;

// One row per list kind: the user property whose text is checked, a pointer to the question phrase
// (read through the pointer at each check, so the phrase's value at that moment is shown), and the
// routine name handed to subHandleError.
struct ListQuestion {
    const char* property;
    QString* question;
    const char* errorName;
};
// By kind: the user property a list check reads, its question and its name
// in the error report.
const ListQuestion& listQuestion(int16_t kind)
{
    // kind is used directly as the index, as it is in rememberValueName, so it must lie in 0..3.
    // The rows keep the same order as the remembered-value names there.
    static const ListQuestion questions[] = {
        {"Problem Type", &foundation::LNGNONEXISTANTPROBLEMTYPE, "subCheckProblemType"},
        {"Custom Status", &foundation::LNGNONEXISTANTSTATUS, "subCheckStatus"},
        {"Caller category", &foundation::LNGNONEXISTANTCALLERCATEGORY, "subCheckCallerCategory"},
        {"Responsible", &foundation::LNGNONEXISTANTRESPONSIBLE, "subCheckResponsible"},
    };
    return questions[kind];
}

// The list of a kind in the settings.
storage::DictionaryPtr& listOf(int16_t kind)
{
    auto& s = *storage::objSettings;
    switch (kind) {
    case kindProblemType:
        return s.ProblemTypes->DicList;
    case kindStatus:
        return s.Statuses->DicList;
    case kindCallerCategory:
        return s.CallerCategories->DicList;
    default:
        return s.Responsibles->DicList;
    }
}

// The property's value as text, through fncGetOutlookValue with vbString. Every text property this
// handler reads from the post goes through here.
QString propertyText(const outlook::ItemPtr& item, const char* name)
{
    return fncGetOutlookValue(item, QString::fromLatin1(name), vbString).toString();
}
}  // namespace

// The page that the optional web-page label opens in the browser.
QString productWebPage() { return QStringLiteral("https://quillon.example.org/"); }

// The registry value name, under kRememberKey, where the remembered answer for one list kind is
// kept. A kind outside 0..3 raises SubscriptOutOfRange before the array is read.
QString rememberValueName(int16_t iType)
{
    static const char* const names[] = {"ProblemTypeRemember", "StatusRemember", "CallerCategoryRemember",
                                        "ResponsibleRemember"};
    if (iType < 0 || iType > 3)
        vb::raiseError(vb::err::SubscriptOutOfRange);
    return QString::fromLatin1(names[iType]);
}

// The work log and the ticket record exist from construction, so a command that uses them before
// subFillData still finds an object. subReleaseControls resets both.
cForm::cForm()
    : objWorkDescs(std::make_shared<storage::cWorkDescs>()), objTicket(std::make_shared<storage::cTicket>())
{
}

cForm::~cForm() = default;

// The old inspector's close connection is dropped before the new one is taken, so only the current
// window's close reaches this handler; null just unhooks. The lambda holds a shared pointer to the
// handler for the whole call, so the handler stays alive even if ouiCurrInspector_Close makes its
// other owners let go of it.
void cForm::setCurrInspector(const outlook::InspectorPtr& inspector)
{
    m_inspectorClose.disconnect();
    m_ouiCurrInspector = inspector;
    if (inspector)
        m_inspectorClose = inspector->CloseEvent().connect([this] {
            const vb::ObjectPtr keep = shared_from_this();
            ouiCurrInspector_Close();
        });
}

// All three post connections are dropped before any new one is made, so passing null, as
// subReleaseControls does, leaves the handler hooked to no post. Each lambda keeps the handler
// alive for its call, as setCurrInspector's does.
void cForm::setPostItem(const outlook::PostItemPtr& post)
{
    m_write.disconnect();
    m_customChange.disconnect();
    m_propertyChange.disconnect();
    m_ouiPostItem = post;
    if (!post)
        return;
    m_write = post->Write().connect([this](bool& cancel) {
        const vb::ObjectPtr keep = shared_from_this();
        ouiPostItem_Write(cancel);
    });
    m_customChange = post->CustomPropertyChange().connect([this](const QString& name) {
        const vb::ObjectPtr keep = shared_from_this();
        ouiPostItem_CustomPropertyChange(name);
    });
    m_propertyChange = post->PropertyChange().connect([this](const QString& name) {
        const vb::ObjectPtr keep = shared_from_this();
        ouiPostItem_PropertyChange(name);
    });
}

// Gives a bound member by its field name, through a linear search over a table rebuilt at each
// call. An unknown name, or a field not bound yet, gives null.
vb::ObjectPtr cForm::boundControl(const QString& name) const
{
    const std::pair<const char*, vb::ObjectPtr> fields[] = {
        {"cmbType", cmbType}, {"cmbPerson", cmbPerson}, {"cmbCustomerCategory", cmbCustomerCategory},
        {"cmbCaller", cmbCaller}, {"cmbStatus", cmbStatus}, {"lblCallerComment", lblCallerComment},
        {"imgEmailResponsible", imgEmailResponsible}, {"imgSendMail", imgSendMail}, {"lblWebPage", lblWebPage},
        {"txtWorkDescriptions", txtWorkDescriptions}, {"mpgTabs", mpgTabs}, {"cmdPickCaller", cmdPickCaller},
        {"dtpDueDate", dtpDueDate}, {"txtDescription", txtDescription}, {"txtMinutesWorked", txtMinutesWorked},
        {"cmdAddWork", cmdAddWork}, {"lblDueDate", lblDueDate}, {"ovcEmail", ovcEmail},
        {"ofbSaveM", ofbSaveM}, {"ofbPrintM", ofbPrintM}, {"ofbPrintTB", ofbPrintTB},
        {"ofbCloseTicket", ofbCloseTicket}, {"ofbAddToKB", ofbAddToKB}, {"ofbCreateTask", ofbCreateTask},
    };
    for (const auto& [field, control] : fields)
        if (name == QLatin1String(field))
            return control;
    return nullptr;
}

// ---- Binding ----------------------------------------------------------------------------------

office::FormControlPtr cForm::findControl(const office::FormControlsPtr& controls, const QString& name)
{
    subSetAction(QStringLiteral("Finding the control ") + name);
    return controls->Item(name);
}

void cForm::subBindToControls()
{
    using namespace foundation;
    // Without a post there is nothing to show or bind. cmbType then stays null, which is how
    // subFillData tells that binding failed.
    if (!m_ouiPostItem)
        return;
    // The user properties are taken once; a later bind keeps the ones it has.
    if (!objUserProperties)
        objUserProperties = m_ouiPostItem->UserProperties();
    // Showing the post gives it its window; a post shown already keeps it.
    vb::ignoreErrors([&] { m_ouiPostItem->Display(); });
    vb::clearLastIgnoredError();
    // GetInspector's errors are ignored: a post without a window leaves m_ouiCurrInspector null,
    // and the bind ends just below.
    vb::ignoreErrors([&] { setCurrInspector(m_ouiPostItem->GetInspector()); });
    vb::clearLastIgnoredError();
    if (!m_ouiCurrInspector)
        return;
    try {
        // Both are asked, as the language's And asks both.
        const int16_t version = fncGetOutlookVersion();
        if (m_ouiCurrInspector->IsWordMail() && version == 9) {
            subShowMessage(objOutlook,
                           QStringLiteral("Using Word as your default mail editor in Outlook 2000 does not work "
                                          "with Quillon for Outlook!") +
                               kCrLf +
                               QStringLiteral("Please choose to not use Wordmail or upgrade to a newer version of "
                                              "Outlook!"));
            subEnd();
        }
        subSetAction(QStringLiteral("Finding the form page HelpDesk Item"));
        // Every findControl below searches this one collection, the controls of the page
        // kTicketPage.
        const office::FormControlsPtr controls =
            must(office::ModifiedFormPages(m_ouiCurrInspector))->Item(kTicketPage)->Controls();
        // Connects a control's click to a member function. Each connection goes into
        // m_controlEvents, so subReleaseControls can drop them all together, and each call keeps
        // the handler alive as the post events do.
        auto hook = [this](const office::FormControlPtr& control, void (cForm::*click)()) {
            m_controlEvents.push_back(control->onClick([this, click] {
                const vb::ObjectPtr keep = shared_from_this();
                (this->*click)();
            }));
        };
        // Controls are bound one by one in this order. An error from a lookup outside ignoreErrors
        // jumps to the catch below, so the controls before it stay bound and the ones after it
        // stay null.
        cmbType = findControl(controls, QStringLiteral("cmbType"));
        cmbPerson = findControl(controls, QStringLiteral("cmbPerson"));
        cmbCustomerCategory = findControl(controls, QStringLiteral("cmbCustomerCategory"));
        cmbCaller = findControl(controls, QStringLiteral("cmbCaller"));
        hook(cmbCaller, &cForm::cmbCaller_Click);
        cmbStatus = findControl(controls, QStringLiteral("cmbStatus"));
        lblCallerComment = findControl(controls, QStringLiteral("lblCallerComment"));
        hook(lblCallerComment, &cForm::lblCallerComment_Click);
        imgEmailResponsible = findControl(controls, QStringLiteral("imgEmailResponsible"));
        hook(imgEmailResponsible, &cForm::imgEmailResponsible_Click);
        imgSendMail = findControl(controls, QStringLiteral("imgSendMail"));
        hook(imgSendMail, &cForm::imgSendMail_Click);
        // The web-page label is optional.
        vb::ignoreErrors([&] {
            lblWebPage = findControl(controls, QStringLiteral("lblWebPage"));
            hook(lblWebPage, &cForm::lblWebPage_Click);
        });
        vb::clearLastIgnoredError();
        txtWorkDescriptions = findControl(controls, QStringLiteral("txtWorkDescriptions"));
        mpgTabs = findControl(controls, QStringLiteral("mpgTabs"));
        // The tab strip reports the clicked page's index; mpgTabs_Click treats 0 as the
        // work-description page.
        m_controlEvents.push_back(mpgTabs->onClickIndex([this](int32_t index) {
            const vb::ObjectPtr keep = shared_from_this();
            mpgTabs_Click(index);
        }));

        // The mail tabs and the view control are set up only when the setting reads exactly "1";
        // otherwise ovcEmail stays null and mpgTabs_Click shows no mail. This must come after
        // txtWorkDescriptions and mpgTabs are bound, since the view control is placed from both.
        if (storage::objSettings->OtherSettings->GetValue(QStringLiteral("EmailSubFolders"), 8).toString() ==
            QLatin1String("1"))
            subSetupMailTabs(controls);

        cmdPickCaller = findControl(controls, QStringLiteral("cmdPickCaller"));
        hook(cmdPickCaller, &cForm::cmdPickCaller_Click);
        // A page without the date picker comes from an old form: the
        // client tools bring the current one.
        const bool found = vb::ignoreErrors([&] { dtpDueDate = findControl(controls, QStringLiteral("dtpDueDate")); });
        vb::clearLastIgnoredError();
        if (!found)
            subOfferClientToolsInstall();

        txtDescription = findControl(controls, QStringLiteral("txtDescription"));
        txtMinutesWorked = findControl(controls, QStringLiteral("txtMinutesWorked"));
        cmdAddWork = findControl(controls, QStringLiteral("cmdAddWork"));
        hook(cmdAddWork, &cForm::cmdAddWork_Click);
        lblDueDate = findControl(controls, QStringLiteral("lblDueDate"));

        // The built-in print and save buttons are found by id in the window's command bars. A
        // button that is not found comes back null and is left unhooked.
        const office::CommandBarsPtr bars = office::CommandBars(m_ouiCurrInspector);
        auto builtIn = [&](int32_t id, void (cForm::*click)(const office::CommandBarControlPtr&, bool&)) {
            office::CommandBarButtonPtr button = bars->FindControl({}, id);
            if (button)
                m_controlEvents.push_back(
                    button->onClick([this, click](const office::CommandBarControlPtr& ctrl, bool& cancel) {
                        const vb::ObjectPtr keep = shared_from_this();
                        (this->*click)(ctrl, cancel);
                    }));
            return button;
        };
        ofbPrintM = builtIn(office::builtin::PrintMenu, &cForm::ofbPrintM_Click);
        ofbPrintTB = builtIn(office::builtin::PrintToolbar, &cForm::ofbPrintTB_Click);
        ofbSaveM = builtIn(office::builtin::Save, &cForm::ofbSaveM_Click);

        // The custom toolbar is added only below version 12; otherwise ofbCloseTicket, ofbAddToKB
        // and ofbCreateTask stay null.
        if (fncGetOutlookVersion() < 12)
            subAddToolbar();
    } catch (const vb::Error& e) {
        // Errors are sorted by number: four end the bind quietly, two show the user what to do,
        // and the rest go to the general handler.
        switch (e.number()) {
        case vb::err::ObjectNotSet:
        case vb::err::ObjectRequired:
        case outlook::err::OperationFailed:
        case outlook::err::Unexpected:
            // The window went while it was bound: what is bound stays.
            break;
        case outlook::err::AccessDenied:
            subShowMessage(objOutlook,
                           QStringLiteral("You don't seem to have appropriate permission to view/create the "
                                          "ticket!") +
                               kCrLf +
                               QStringLiteral("Ideally, you would need 'Publishing Author' or 'Publishing Editor' "
                                              "rights over the public folder.") +
                               kCrLf + kCrLf + QStringLiteral("For more, please consult the owner of the public folder."));
            break;
        case outlook::err::InvalidArgument:
            subShowMessage(objOutlook,
                           QStringLiteral("The Outlook ticket form seems to have been customized. And there is a "
                                          "missing mandatory field.") +
                               kCrLf + kCrLf +
                               QStringLiteral("Please re-install the form using the file 'QuillonForm.fdm'") + kCrLf +
                               QStringLiteral("(Quillon > Properties > Forms > Manage > Install)"));
            break;
        default:
            // Any other number is reported under this routine's name.
            foundation::subHandleError(e, QStringLiteral("subBindToControls"));
        }
    }
}

// Makes sure the tab strip has one visible page for sent mail and one for received mail, taking
// hidden pages for them. Visible pages only note which captions exist. Hidden pages are counted:
// the first becomes the sent page and the second the received page, unless such a page was already
// seen, and the third ends the walk. Example: with pages Work (visible), hidden, hidden, hidden,
// the second page becomes sent, the third becomes received, and the fourth stops the loop.
void cForm::subSetupMailTabs(const office::FormControlsPtr& controls)
{
    using foundation::LNGEMAILRECIEVED;
    using foundation::LNGEMAILSENT;
    bool blnSentPresent = false;
    bool blnReceivedPresent = false;
    int intHidden = 0;
    for (const office::MultiPagePagePtr& page : mpgTabs->Pages()->all()) {
        if (page->Visible()) {
            if (page->Caption() == LNGEMAILSENT)
                blnSentPresent = true;
            if (page->Caption() == LNGEMAILRECIEVED)
                blnReceivedPresent = true;
            continue;
        }
        ++intHidden;
        if (intHidden == 1 && !blnSentPresent) {
            page->SetCaption(LNGEMAILSENT);
            page->SetVisible(true);
            blnSentPresent = true;
        } else if (intHidden == 2 && !blnReceivedPresent) {
            page->SetCaption(LNGEMAILRECIEVED);
            page->SetVisible(true);
            blnReceivedPresent = true;
        } else if (intHidden == 3) {
            break;
        }
    }
    subSetAction(QStringLiteral("Trying to add the Outlook View control to the Outlook form!"));
    // The view control is added hidden; mpgTabs_Click shows it when a mail page is chosen.
    ovcEmail = controls->Add(QString::fromLatin1(office::kViewControlProgId), QStringLiteral("ovcEmail"), false);
    ovcEmail->SetVisible(false);
    // The view sits right under the tab strip, is as wide as it, and reaches down to the bottom of
    // the work-descriptions box. Example: tabs at top 10 with height 20, and the box at top 30
    // with height 200, give top 30 and height 230 - 30 = 200, which is exactly the box's own area.
    ovcEmail->SetTop(mpgTabs->Top() + mpgTabs->Height());
    ovcEmail->SetLeft(mpgTabs->Left());
    ovcEmail->SetWidth(mpgTabs->Width());
    ovcEmail->SetHeight(txtWorkDescriptions->Top() + txtWorkDescriptions->Height() -
                        (mpgTabs->Top() + mpgTabs->Height()));
}

// Adds one button to objToolbar with the given width, caption, tooltip and face. objToolbar must
// be set, which subAddToolbar checks before calling this. beginGroup is applied only when true.
office::CommandBarButtonPtr cForm::addToolbarButton(int32_t width, const QString& caption, const QString& tooltip,
                                                    int32_t faceId, bool beginGroup)
{
    const office::CommandBarButtonPtr button =
        objToolbar->Controls()->Add(office::msoControlButton, office::builtin::Custom, {}, {}, true);
    button->SetWidth(width);
    button->SetStyle(office::msoButtonIconAndCaption);
    button->SetCaption(caption);
    button->SetTooltipText(tooltip);
    button->SetFaceId(faceId);
    if (beginGroup)
        button->SetBeginGroup(true);
    return button;
}

// Reuses a toolbar named kTicketBarName if the window has one, or else creates it on the right.
// Errors from both are ignored; with neither toolbar there are no custom buttons and no hooks.
void cForm::subAddToolbar()
{
    using namespace foundation;
    const office::CommandBarsPtr bars = office::CommandBars(m_ouiCurrInspector);
    vb::ignoreErrors([&] { objToolbar = bars->Item(kTicketBarName); });
    if (!objToolbar)
        vb::ignoreErrors([&] { objToolbar = bars->Add(kTicketBarName, office::msoBarRight, false, true); });
    vb::clearLastIgnoredError();
    if (!objToolbar)
        return;
    subSetAction(QStringLiteral("Adding command buttons to Qln toolbar"));
    objToolbar->SetVisible(true);
    auto hook = [this](const office::CommandBarButtonPtr& button,
                       void (cForm::*click)(const office::CommandBarControlPtr&, bool&)) {
        m_controlEvents.push_back(button->onClick([this, click](const office::CommandBarControlPtr& ctrl, bool& cancel) {
            const vb::ObjectPtr keep = shared_from_this();
            (this->*click)(ctrl, cancel);
        }));
    };
    ofbCloseTicket = addToolbarButton(80, LNGCLOSE, LNGFINISHTT, 2650, false);
    hook(ofbCloseTicket, &cForm::ofbCloseTicket_Click);
    // The Add-to-KB button's face shows the post's "Add to KB" flag. ofbAddToKB_Click reads the
    // face back to learn the current state, so the face and the property have to stay in step.
    const bool blnInKB = fncGetOutlookValue(m_ouiPostItem, QStringLiteral("Add to KB"), vbBoolean, QString()).toBoolean();
    ofbAddToKB = addToolbarButton(120, LNGADDTOKB, LNGADDTOKBTT, blnInKB ? kFaceAddToKB : kFaceNotInKB, true);
    hook(ofbAddToKB, &cForm::ofbAddToKB_Click);
    ofbCreateTask = addToolbarButton(120, LNGCREATETASK, LNGCREATETASKTT, 1997, true);
    hook(ofbCreateTask, &cForm::ofbCreateTask_Click);
}

// ---- Filling ---------------------------------------------------------------------------------------

void cForm::subFillData()
{
    try {
        subSetAction(QStringLiteral("Adding data to Outlook form"));
        // Binding is done here when it has not happened yet. If cmbType is still null afterwards,
        // the bind failed and nothing is filled.
        if (!cmbType)
            subBindToControls();
        if (!cmbType)
            return;
        const auto& s = *storage::objSettings;
        const std::pair<const office::FormControlPtr*, std::pair<const char*, storage::DictionaryPtr>> boxes[] = {
            {&cmbType, {"Filling the Problem types combobox", s.ProblemTypes->DicList}},
            {&cmbCaller, {"Filling the callers combobox", s.Callers->DicList}},
            {&cmbStatus, {"Filling the status combobox", s.Statuses->DicList}},
            {&cmbCustomerCategory, {"Filling the customer category combobox", s.CallerCategories->DicList}},
            {&cmbPerson, {"Filling the responsibles combobox", s.Responsibles->DicList}},
        };
        for (const auto& [box, list] : boxes) {
            subSetAction(QString::fromLatin1(list.first));
            // Each box is filled from its list in table order, with the action naming the box
            // first so that a failure names it.
            foundation::subFillComboFromDictionary(must(*box), *list.second);
        }
        // A fresh log replaces any earlier one, so filling twice does not add the rows twice.
        objWorkDescs = std::make_shared<storage::cWorkDescs>();
        // The full log lives in the long property WorkDescriptions and is copied into the visible
        // "Work descriptions" field. The minutes box is set to 0, for the reason given in
        // ouiPostItem_Write.
        const QString strWork = foundation::fncGetLongProperty(m_ouiPostItem, QStringLiteral("WorkDescriptions"));
        objWorkDescs->FromString(strWork);
        subSetOutlookValue(m_ouiPostItem, QStringLiteral("Work descriptions"), strWork, vbString);
        subSetOutlookValue(m_ouiPostItem, QStringLiteral("Minutes worked"), int16_t(0), vbInteger);

        const vb::DateValue dteDue = fncGetOutlookValue(m_ouiPostItem, QStringLiteral("Date due"), vbDate).toDate();
        const int year = vb::Year(dteDue);
        // A year of 1950 or less, or 4000 or more, counts as no due date: the picker keeps its
        // value and nothing is marked overdue.
        if (year > 1950 && year < 4000) {
            // A page without the picker ends the fill here.
            if (must(dtpDueDate)->Visible())
                dtpDueDate->SetValue(vb::Variant(dteDue));
            // The due date is compared with today's date serial, so only a date before today is
            // overdue. Example: yesterday at 15:00 is today's serial minus 0.375, which is less,
            // so it is marked; today at 10:00 is not.
            if (dteDue.serial < vb::Date().serial)
                subAddOverDue();
        }
    } catch (const vb::Error& e) {
        // Only these two numbers end the fill silently; any other is reported.
        if (e.number() == vb::err::ObjectNotSet || e.number() == outlook::err::Unexpected)
            return;
        foundation::subHandleError(e, QStringLiteral("subFillData"));
    }
}

// Marks the due-date label as overdue through its font and colour. subFillData calls it only for a
// due date before today.
void cForm::subAddOverDue()
{
    const office::FormFontPtr font = must(lblDueDate)->Font();
    font->SetSize(10);
    font->SetBold(true);
    lblDueDate->SetForeColor(255);
}

void cForm::subNewTicket()
{
    // Set first, because ouiCurrInspector_Close deletes an unsaved ticket left empty only when
    // this flag is set.
    blnQueuedAsNew = true;
    // Every step ignores its errors: a property the post lacks is not set.
    vb::ignoreErrors([&] {
        // blnSaved is cleared just before Save, so that a write event raised by Save is not
        // skipped by the early return in ouiPostItem_Write.
        blnSaved = false;
        must(m_ouiPostItem)->Save();
    });
    vb::ignoreErrors([&] { objUserProperties = must(m_ouiPostItem)->UserProperties(); });
    auto set = [&](const char* name, const vb::Variant& value) {
        vb::ignoreErrors([&] { must(must(objUserProperties)->Find(QString::fromLatin1(name)))->SetValue(value); });
    };
    set("Ticket ID", objTicket->TicketID);
    QString createdBy;
    // A missing current responsible leaves "Created by" empty instead of stopping the new ticket.
    vb::ignoreErrors([&] { createdBy = storage::objSettings->CurrentResponsible->FullName; });
    set("Created by", createdBy);
    set("Created at", vb::Variant(vb::Now()));
    set("Date due", vb::Variant(vb::Now()));
    vb::ignoreErrors([&] {
        // A stored template shorter than two characters counts as none, and the default body is
        // used. The "[BODY]" placeholder is removed, leaving the template without text in its
        // place.
        QString html = storage::objSettings->OtherSettings->GetValue(QStringLiteral("NewHTML"), 8).toString();
        if (html.length() < 2)
            html = foundation::fncDefaultBodyHTML();
        html.replace(QStringLiteral("[BODY]"), QString());
        must(m_ouiPostItem)->SetHTMLBody(html);
    });
    vb::clearLastIgnoredError();
}

// Switches the window to edit mode through the built-in edit control, at most once. blnEdited is
// set only when the control was found visible and enabled and was run, so a call that finds it
// unavailable leaves the next call free to try again.
void cForm::subEdit()
{
    if (blnEdited)
        return;
    vb::ignoreErrors([&] {
        const office::CommandBarControlPtr edit =
            office::CommandBars(must(m_ouiCurrInspector))->FindControl({}, office::builtin::EditMode);
        if (edit && edit->Visible() && edit->Enabled()) {
            blnEdited = true;
            edit->Execute();
        }
    });
    vb::clearLastIgnoredError();
}

// Gives the ticket window the product icon. The window is found by the inspector's caption (0
// means none was found), and both icon sizes are set from images\Quillon.ico under the application
// path. Every error is ignored, so a window that is not found keeps its icon.
void cForm::subSetIcon()
{
    vb::ignoreErrors([&] {
        const QString caption = must(m_ouiCurrInspector)->Caption();
        const int64_t window = outlook::FindWindow(objOutlook, caption);
        if (window == 0)
            return;
        const QString icon = storage::appPath() + QStringLiteral("images\\Quillon.ico");
        outlook::SendSetIcon(objOutlook, window, kIconBig, icon);
        outlook::SendSetIcon(objOutlook, window, kIconSmall, icon);
    });
    vb::clearLastIgnoredError();
}

void cForm::subReleaseControls()
{
    // Connections are dropped first, so no click or post event reaches a control or record while
    // it is being reset below.
    m_controlEvents.clear();
    setPostItem(nullptr);
    setCurrInspector(nullptr);
    for (office::FormControlPtr* control :
         {&cmbType, &cmbPerson, &cmbCustomerCategory, &cmbCaller, &cmbStatus, &lblCallerComment, &imgEmailResponsible,
          &imgSendMail, &lblWebPage, &mpgTabs, &cmdPickCaller, &txtDescription, &txtMinutesWorked, &cmdAddWork,
          &lblDueDate, &txtWorkDescriptions, &ovcEmail, &dtpDueDate})
        control->reset();
    for (office::CommandBarButtonPtr* button : {&ofbSaveM, &ofbPrintM, &ofbPrintTB, &ofbCloseTicket, &ofbAddToKB,
                                                &ofbCreateTask})
        button->reset();
    // ouiCurrInspector_Close calls this release on each path past its blnProcessingForms check
    // that ends without an error.
    objUserProperties.reset();
    objWorkDescs.reset();
    objTicket.reset();
    if (objToolbar) {
        // The custom toolbar is deleted from the window as well as released; an error in the
        // delete is ignored.
        vb::ignoreErrors([&] { objToolbar->Delete(); });
        vb::clearLastIgnoredError();
        objToolbar.reset();
    }
}

// ---- List checks and remembered answers --------------------------------------------------------------

void cForm::subCheckProblemType(bool& blnOnce) { subCheckList(kindProblemType, blnOnce); }
void cForm::subCheckStatus(bool& blnOnce) { subCheckList(kindStatus, blnOnce); }
void cForm::subCheckCallerCategory(bool& blnOnce) { subCheckList(kindCallerCategory, blnOnce); }
void cForm::subCheckResponsible(bool& blnOnce) { subCheckList(kindResponsible, blnOnce); }

// Asks whether a value typed into a list-backed property should join the settings' list. With
// blnOnce, a kind already asked in this window is skipped. Nothing happens when the property is
// empty, when the user properties are not bound, or when the list already has the value. Example:
// the status "Waiting" is not in the list and the user declines. blnAsked for status is then set,
// so later property changes skip it, while subCloseTicket, passing false, asks again.
void cForm::subCheckList(int16_t kind, bool blnOnce)
{
    const ListQuestion& q = listQuestion(kind);
    try {
        if (blnOnce && blnAsked[static_cast<size_t>(kind)])
            return;
        QString value;
        if (objUserProperties)
            value = storage::trimBlanks(propertyText(m_ouiPostItem, q.property));
        if (value.isEmpty() || listOf(kind)->Exists(value))
            return;
        QString question = *q.question;
        question.replace(QStringLiteral("<br>"), kCrLf);
        // Only the answer 1 adds the value. Any other answer, including the 0 an error gives, only
        // marks the kind as asked.
        if (fncDisplayMessage(kind, question) == 1) {
            subSaveSettingsChange([&] {
                storage::DictionaryPtr& list = listOf(kind);
                // Another user may have added it meanwhile.
                if (list->Exists(value))
                    return;
                // Problem types and responsibles are kept as objects, with the value as
                // description or full name. The other lists hold the text itself, keyed by the
                // same text.
                if (kind == kindProblemType) {
                    auto entry = std::make_shared<storage::cProblemType>();
                    entry->ProblemDescription = value;
                    list->Add(value, vb::ObjectPtr(entry));
                } else if (kind == kindResponsible) {
                    auto entry = std::make_shared<storage::cResponsible>();
                    entry->FullName = value;
                    list->Add(value, vb::ObjectPtr(entry));
                } else {
                    list->Add(value, value);
                }
                // A list of two or more entries is sorted, and the sorted copy replaces the
                // settings' list through the reference listOf returned.
                if (list->Count() >= 2)
                    list = foundation::fncSortDictionary(list, 1, false);
            });
        }
        // Set only after fncDisplayMessage was called, whatever its answer, so an empty or known
        // value never counts as asked.
        blnAsked[static_cast<size_t>(kind)] = true;
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QString::fromLatin1(q.errorName));
    }
}

// Applies a change to the shared settings. change runs between the reload and the save, so it
// works on the lists as reloaded, and its duplicate check sees entries others have saved.
void subSaveSettingsChange(const std::function<void()>& change)
{
    // The lists and settings other users saved since this process loaded
    // them are taken over first, so that the save keeps them.
    storage::objSettings->ReloadStoredSettings();
    change();
    storage::objSettings->SaveSettings();
}

// Returns the answer for a kind of question. A stored value other than empty or "0" is returned as
// the answer without showing anything. Otherwise the modal box is shown and its check box state is
// stored, 1 when ticked and 0 when not, so a ticked box makes later calls of this kind return 1.
// An error gives 0.
int16_t cForm::fncDisplayMessage(int16_t iType, const QString& msg)
{
    try {
        const QString strRemembered = fncReadRegNoRemainder(iType);
        if (!strRemembered.isEmpty() && strRemembered != QLatin1String("0"))
            return vb::Variant(strRemembered).toInteger();
        auto box = ui::newForm<foundation::frmMessageBox>();
        box->lblMessage->setCaption(msg);
        box->Show(ui::vbModal);
        subWriteRegNoRemainder(iType, box->chkCheckBox->Value() == 1 ? 1 : 0);
        const int16_t result = box->fncResult();
        // The result is read before the box is unloaded, and the box is unloaded only if it is
        // still loaded.
        if (box->isLoaded())
            box->Unload();
        return result;
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("fncDisplayMessage"));
        return 0;
    }
}

// Stores the value as a REG_SZ string under kRememberKey plus the kind's value name, through the
// shell. An unknown kind raises in rememberValueName and is reported here.
void cForm::subWriteRegNoRemainder(int16_t iType, uint8_t iValue)
{
    try {
        subSetAction(QStringLiteral("Writing values to registry ") + kCrLf +
                     QStringLiteral("Creating Scripting.FileSystemObject") + kCrLf +
                     QStringLiteral("This component is normally installed with Internet Explorer 4.0 or later"));
        foundation::fncGetShell()->RegWrite(kRememberKey + rememberValueName(iType), QString::number(iValue),
                                            QStringLiteral("REG_SZ"));
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subWriteRegNoRemainder"));
    }
}

// Reads the remembered value through a Wscript.Shell created by Outlook. Any error, such as a
// value never written, leaves the empty text that fncDisplayMessage reads as nothing remembered.
QString cForm::fncReadRegNoRemainder(int16_t iType)
{
    QString value;
    vb::ignoreErrors([&] {
        const vb::ObjectPtr shell = must(objOutlook)->CreateObject(QStringLiteral("Wscript.Shell"));
        value = com::CallByName(shell, QStringLiteral("RegRead"), vb::CallType::Method,
                                {vb::Variant(kRememberKey + rememberValueName(iType))})
                    .toString();
    });
    vb::clearLastIgnoredError();
    return value;
}

// ---- Page controls ------------------------------------------------------------------------------------

void cForm::cmbCaller_Click()
{
    subSetAction(QStringLiteral("Saving work descriptions to Outlook Item"));
    const QString name = propertyText(m_ouiPostItem, "Caller name");
    if (name.isEmpty() || !storage::objSettings->Callers->DicList->Exists(name))
        return;
    const auto caller = storage::objSettings->Callers->DicList->Item(name).toObjectAs<storage::cCaller>();
    if (!caller || !objUserProperties)
        return;
    // The list grid's apostrophe before "+" and "-" is no part of the value.
    auto copy = [&](const char* property, const QString& value) {
        must(objUserProperties->Find(QString::fromLatin1(property)))
            ->SetValue(storage::stripDisplayApostrophe(value));
    };
    copy("Caller category", caller->Category);
    copy("Caller comment", caller->Comment);
    copy("Caller email", caller->Email);
    copy("Caller phone", caller->Telephone);
}

void cForm::cmdAddWork_Click()
{
    try {
        subSetAction(QStringLiteral("Adding a work description row!"));
        // Nothing is added while a save is running, so the save's own changes cannot add a row.
        if (!cmdAddWork || blnWriting)
            return;
        vb::ignoreErrors([&] { cmdAddWork->SetFocus(); });
        vb::clearLastIgnoredError();
        const int32_t intMinutes =
            fncGetOutlookValue(m_ouiPostItem, QStringLiteral("Minutes worked"), vbInteger).toLong();
        const QString strDescription = propertyText(m_ouiPostItem, "Work description");
        // A description without minutes adds nothing, and the fields keep what was typed.
        if (intMinutes == 0)
            return;
        auto entry = std::make_shared<storage::cWorkDescription>();
        entry->Description = strDescription;
        entry->Minutes = intMinutes;
        entry->User = storage::objSettings->CurrentResponsible->FullName;
        entry->WorkDate = vb::Date();
        // The key only keeps the entries apart: one already in the log (a
        // description ending in digits) gives way to the next free one.
        int32_t n = objWorkDescs->Count();
        // Example: with a log of three entries, one of them keyed "Call3", a new "Call" row first
        // tries "Call3", finds it taken, and moves on to "Call4".
        QString key = strDescription + QString::number(n);
        while (objWorkDescs->dicWorkDesc->Exists(key))
            key = strDescription + QString::number(++n);
        objWorkDescs->Add(key, entry);
        // The whole log is written back to the long property and to the visible field, then the
        // minutes and description are cleared, so the same row cannot be added twice.
        const QString strLog = objWorkDescs->ToString();
        foundation::subFixLongProperty(m_ouiPostItem, strLog, QStringLiteral("WorkDescriptions"));
        subSetOutlookValue(m_ouiPostItem, QStringLiteral("Work descriptions"), strLog, vbString);
        subSetOutlookValue(m_ouiPostItem, QStringLiteral("Minutes worked"), int16_t(0), vbInteger);
        subSetOutlookValue(m_ouiPostItem, QStringLiteral("Work description"), QString(), vbString);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("cmdAddWork_Click"));
    }
}

// Opens the caller picker for this window's post.
void cForm::cmdPickCaller_Click() { fncPickCaller(m_ouiPostItem); }

void cForm::imgEmailResponsible_Click()
{
    // The record is read again from the post first, so the mail names the responsible as the post
    // has it now. Nothing is sent without an email address.
    objTicket->ReadFromOutlook(m_ouiPostItem);
    if (objTicket->Responsible && !objTicket->Responsible->Email.isEmpty())
        subSendTicketMail(objTicket, objTicket->Responsible->Email, outMailToResponsible, m_ouiPostItem);
}

void cForm::imgSendMail_Click()
{
    // Same as for the responsible, using the caller's address.
    objTicket->ReadFromOutlook(m_ouiPostItem);
    if (objTicket->Caller && !objTicket->Caller->Email.isEmpty())
        subSendTicketMail(objTicket, objTicket->Caller->Email, outMailToCaller, m_ouiPostItem);
}

void cForm::lblCallerComment_Click()
{
    const QString comment = propertyText(m_ouiPostItem, "Caller comment");
    if (comment.isEmpty())
        return;
    // Opens the first web address found in the caller comment, if there is one.
    const QString url = foundation::fncFindURL(comment);
    if (!url.isEmpty())
        foundation::subStartBrowser(url);
}

void cForm::lblWebPage_Click() { foundation::subStartBrowser(productWebPage()); }

// Page 0 shows the work descriptions and hides the mail view. Another page shows the ticket's sent
// or received mail folder in the view, chosen by matching the page caption. A page with another
// caption, a missing folder, or no view control changes nothing.
void cForm::mpgTabs_Click(int32_t Index)
{
    try {
        if (Index == 0) {
            if (ovcEmail)
                ovcEmail->SetVisible(false);
            must(txtWorkDescriptions)->SetVisible(true);
            return;
        }
        const QString caption = must(mpgTabs)->Pages()->Item(Index)->Caption();
        const QString strTicketID = propertyText(m_ouiPostItem, "Ticket ID");
        outlook::FolderPtr folder;
        if (caption == foundation::LNGEMAILSENT)
            folder = fncGetTicketSubFolder(strTicketID, kSentFolder);
        else if (caption == foundation::LNGEMAILRECIEVED)
            folder = fncGetTicketSubFolder(strTicketID, kReceivedFolder);
        // Without mail folders the window has no view to show them in.
        if (!folder || !ovcEmail)
            return;
        ovcEmail->SetVisible(true);
        ovcEmail->SetFolder(foundation::fncGetFolderPath(folder, foundation::objNameSpace));
        ovcEmail->SetVisible(true);
        must(txtWorkDescriptions)->SetVisible(false);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("mpgTabs_Click"));
    }
}

// ---- Saving and changes -------------------------------------------------------------------------------

void cForm::ouiPostItem_Write(bool& /*Cancel*/)
{
    subSetAction(QStringLiteral("Trying to save the current item to both Outlook and the database"));
    // Cleared at each write, so the next custom property change runs the list checks again.
    blnPropertyChanged = false;
    // A post not changed since its last write is not written again; the change handlers clear
    // blnSaved outside a save.
    if (blnSaved)
        return;
    // While this is set, changes that the steps make to the post do not clear blnSaved, and
    // cmdAddWork_Click adds no row.
    blnWriting = true;
    bool blnWritten = false;
    bool blnRead = true;
    // One step at a time: an invalid argument skips to the next step, any
    // other error ends the save with a message.
    const std::function<void()> steps[] = {
        [&] {
            if (dtpDueDate)
                vb::ignoreErrors([&] {
                    subSetOutlookValue(m_ouiPostItem, QStringLiteral("Date due"), dtpDueDate->Value(), vbDate);
                });
        },
        // The minutes box holds a row still to be added, never the log's
        // total: the add-work command (and close ticket through it) adds
        // whatever it holds, so a total left there would be counted again.
        // It is left as every fill and every added row leave it, which also
        // keeps the next opening of the post from changing it.
        [&] {
            subSetAction(QStringLiteral("setting Minutes worked"));
            subSetOutlookValue(m_ouiPostItem, QStringLiteral("Minutes worked"), int16_t(0), vbInteger);
        },
        [&] { blnSaved = true; },
        // A post that could not be read (the user has been told) leaves an
        // incomplete record: nothing of it is written, not even a new row.
        [&] {
            // A failed read leaves blnRead false, and the loop then stops with blnSaved false: the
            // record is not saved to the database and the post is not saved.
            blnRead = objTicket->ReadFromOutlook(m_ouiPostItem);
            if (blnRead)
                blnWritten = objTicket->SaveToDB(false);
        },
        [&] { subSetOutlookValue(m_ouiPostItem, QStringLiteral("Ticket"), objTicket->ToString(), vbString); },
        [&] {
            // The post gets the ticket message class before its own save. blnSaved, set true in an
            // earlier step, makes any write event raised by this Save return at once.
            m_ouiPostItem->SetMessageClass(kTicketPostClass);
            m_ouiPostItem->Save();
        },
        // A ticket the database did not take is written again by the next save.
        [&] {
            if (!blnWritten)
                blnSaved = false;
        },
    };
    // Each step runs on its own. After a step, a failed read stops the loop. An invalid argument
    // goes on to the next step. Any other error shows a message, clears blnWriting and ends the
    // save.
    for (const auto& step : steps) {
        try {
            step();
            if (!blnRead) {
                blnSaved = false;
                break;
            }
        } catch (const vb::Error& e) {
            if (e.number() == outlook::err::InvalidArgument)
                continue;
            subShowMessage(objOutlook, QStringLiteral("Failed to save the current ticket to Outlook") + kCrLf +
                                           e.description() + QLatin1Char(' ') + QString::number(e.number()));
            blnWriting = false;
            return;
        }
    }
    blnWriting = false;
}

// Any change made outside a save marks the post unsaved. The list checks are skipped once a
// standard property has changed since the last write, and blnOnce lets each kind be asked at most
// once in this window.
void cForm::ouiPostItem_CustomPropertyChange(const QString& /*Name*/)
{
    if (!blnWriting)
        blnSaved = false;
    if (blnPropertyChanged)
        return;
    bool blnOnce = true;
    subCheckProblemType(blnOnce);
    subCheckStatus(blnOnce);
    subCheckCallerCategory(blnOnce);
    subCheckResponsible(blnOnce);
}

void cForm::ouiPostItem_PropertyChange(const QString& /*Name*/)
{
    // Outside a save the post counts as unsaved. The mark stops the list checks until the next
    // write clears it.
    if (!blnWriting)
        blnSaved = false;
    blnPropertyChanged = true;
}

// ---- Commands ---------------------------------------------------------------------------------------------

bool cForm::isOwnWindow(const office::CommandBarControlPtr& Ctrl) const
{
    // True when the clicked control belongs to this handler's window, compared by window id. A
    // null control, no window, or an error in the comparison also counts as own.
    bool own = true;
    vb::ignoreErrors([&] { own = !Ctrl || !m_ouiCurrInspector || Ctrl->windowId() == m_ouiCurrInspector->windowId(); });
    vb::clearLastIgnoredError();
    return own;
}

bool cForm::isOtherInspector(const office::CommandBarControlPtr& Ctrl) const
{
    // True only for a click in a window that is not this one but is one of Outlook's open
    // inspectors. A click in an explorer gives false, so this handler prints it.
    if (isOwnWindow(Ctrl))
        return false;
    bool other = false;
    vb::ignoreErrors([&] {
        for (const outlook::InspectorPtr& inspector : must(objOutlook)->Inspectors()->all())
            other = other || inspector->windowId() == Ctrl->windowId();
    });
    vb::clearLastIgnoredError();
    return other;
}

void cForm::ofbCloseTicket_Click(const office::CommandBarControlPtr&, bool&) { subCloseTicket(); }

void cForm::ofbCreateTask_Click(const office::CommandBarControlPtr&, bool&)
{
    try {
        subTask();
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("ofbCreateTask_Click"));
    }
}

void cForm::ofbAddToKB_Click(const office::CommandBarControlPtr&, bool&)
{
    try {
        // The button's face is the state: the added face means the post is marked, so a click
        // clears "Add to KB" and shows the other face, and the reverse.
        const bool marked = must(ofbAddToKB)->FaceId() == kFaceAddToKB;
        if (marked) {
            must(must(objUserProperties)->Find(QStringLiteral("Add to KB")))->SetValue(false);
            ofbAddToKB->SetFaceId(kFaceNotInKB);
        } else {
            ofbAddToKB->SetFaceId(kFaceAddToKB);
            must(must(objUserProperties)->Find(QStringLiteral("Add to KB")))->SetValue(true);
        }
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("ofbAddToKB_Click"));
    }
}

void cForm::ofbSaveM_Click(const office::CommandBarControlPtr& Ctrl, bool& CancelDefault)
{
    // The Save of another window is that window's handler's.
    if (!isOwnWindow(Ctrl))
        return;
    try {
        must(m_ouiPostItem)->Post();
        // CancelDefault is set only after Post succeeded, so a failed Post lets the built-in Save
        // run.
        CancelDefault = true;
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("ofbSaveM_Click"));
    }
}

// A print click in another ticket window is that window's handler's; one
// in this window or in an explorer is this handler's.
void cForm::ofbPrintM_Click(const office::CommandBarControlPtr& Ctrl, bool& CancelDefault)
{
    if (!isOtherInspector(Ctrl))
        subPrintClick(dtePrintM, CancelDefault);
}

void cForm::ofbPrintTB_Click(const office::CommandBarControlPtr& Ctrl, bool& CancelDefault)
{
    if (!isOtherInspector(Ctrl))
        subPrintClick(dtePrintTB, CancelDefault);
}

// Prints on a click unless the same button was clicked within kPrintGuardDays of its last click; a
// last click with a year before 1900 counts as none. The click time is kept even when nothing is
// printed, and CancelDefault is set only when this handler printed.
void cForm::subPrintClick(vb::DateValue& dteLastClick, bool& CancelDefault)
{
    try {
        const vb::DateValue now = vb::Now();
        if (vb::Year(dteLastClick) >= 1900 && now.serial - dteLastClick.serial <= kPrintGuardDays)
            return;
        dteLastClick = now;
        if (subBindCurrentItem()) {
            subPrintTicket();
            CancelDefault = true;
        }
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subPrintTicket"));
    }
}

// Chooses what to print. In an explorer only the helpdesk folder counts: items 2 and on of the
// selection are printed at once, and item 1 is kept in m_printItem. In an inspector the active
// item must be a ticket post, and m_printItem stays this window's post.
bool cForm::subBindCurrentItem()
{
    m_printItem = m_ouiPostItem;
    const vb::ObjectPtr window = must(objOutlook)->ActiveWindow();
    if (const auto explorer = std::dynamic_pointer_cast<outlook::Explorer>(window)) {
        const outlook::FolderPtr folder = explorer->CurrentFolder();
        if (!folder || !foundation::objHelpDeskFolder || folder->EntryID() != foundation::objHelpDeskFolder->EntryID())
            return false;
        const outlook::SelectionPtr selection = explorer->Selection();
        // Selection items are numbered from 1. An empty selection prints nothing and lets the
        // built-in print run.
        const int32_t count = selection->Count();
        if (count == 0)
            return false;
        // The other selected tickets are printed through a record of their
        // own: the window's own post stays the handler's.
        for (int32_t i = 2; i <= count; ++i)
            subPrintOther(selection->Item(i));
        m_printItem = selection->Item(1);
        return true;
    }
    if (const auto inspector = std::dynamic_pointer_cast<outlook::Inspector>(window)) {
        const outlook::ItemPtr item = inspector->CurrentItem();
        return item && item->MessageClass() == kTicketPostClass;
    }
    return false;
}

void cForm::subPrintOther(const outlook::ItemPtr& ouiItem)
{
    // A fresh record is read, so objTicket keeps this window's ticket.
    auto record = std::make_shared<storage::cTicket>();
    record->ReadFromOutlook(ouiItem);
    subSendTicketMail(record, QString(), outPrintOut);
}

void cForm::subPrintTicket()
{
    // m_printItem is taken and cleared, so the next print starts again from this window's post. An
    // item that is not this handler's post, compared by pointer, is printed through its own
    // record.
    const outlook::ItemPtr item = m_printItem ? m_printItem : outlook::ItemPtr(m_ouiPostItem);
    m_printItem.reset();
    if (item != outlook::ItemPtr(m_ouiPostItem)) {
        subPrintOther(item);
        return;
    }
    objTicket->ReadFromOutlook(m_ouiPostItem);
    subSendTicketMail(objTicket, QString(), outPrintOut);
}

void cForm::subTask()
{
    objTicket->ReadFromOutlook(m_ouiPostItem);
    subCreateTask(objTicket);
}

// Closes the ticket. A pending work row is added, each list check asks again, and a form not
// filled out shows what is missing. Then a KB article is made when "Add to KB" is set, the record
// is saved as closed, and the post is moved to Deleted Items.
void cForm::subCloseTicket()
{
    try {
        cmdAddWork_Click();
        // False, so every kind is asked again even if it was asked before in this window.
        bool blnOnce = false;
        subCheckProblemType(blnOnce);
        subCheckStatus(blnOnce);
        subCheckCallerCategory(blnOnce);
        subCheckResponsible(blnOnce);
        const QString strMessage = fncCheckFilledOut();
        if (!strMessage.isEmpty()) {
            subShowMessage(objOutlook, strMessage);
            return;
        }
        objTicket->ReadFromOutlook(m_ouiPostItem);
        if (fncGetOutlookValue(m_ouiPostItem, QStringLiteral("Add to KB"), vbBoolean, QString()).toBoolean())
            subCreateKBArticle(m_ouiPostItem, objTicket);
        objTicket->DateClosed = vb::Now();
        objTicket->Closed = true;
        // A ticket the database did not take stays open (SaveToDB has told why).
        if (!objTicket->SaveToDB(true)) {
            objTicket->Closed = false;
            objTicket->DateClosed = vb::DateValue{};
            return;
        }
        subSetAction(QStringLiteral("Moving the ticket to the trash can!"));
        // Marked as written, so ouiPostItem_Write skips a write event that follows instead of
        // saving the ticket again.
        blnSaved = true;
        vb::ignoreErrors([&] {
            // The move's errors are ignored, since the database already holds the ticket as
            // closed.
            m_ouiPostItem->Move(foundation::objNameSpace->GetDefaultFolder(outlook::olFolderDeletedItems));
        });
        vb::clearLastIgnoredError();
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("cForm.subCloseTicket"));
    }
}

// Gives the message that blocks closing, or empty text. A responsible, a problem type from the
// list, and a subject are required. With no work row yet, the minutes box gets the problem type's
// default minutes and the add button gets the focus. Example: a first Close Ticket click with an
// empty log and a default of 15 sets 15 and asks for the minutes. The next click's
// cmdAddWork_Click adds that row, and the check passes.
QString cForm::fncCheckFilledOut()
{
    try {
        const QString strProblemType = propertyText(m_ouiPostItem, "Problem Type");
        const auto& problemTypes = storage::objSettings->ProblemTypes->DicList;
        if (propertyText(m_ouiPostItem, "Responsible").isEmpty() || !problemTypes->Exists(strProblemType) ||
            m_ouiPostItem->Subject().isEmpty())
            return foundation::LNGALLVALUESNOTFILLEDOUT;
        if (objWorkDescs->Count() > 0)
            return QString();
        const auto problemType = problemTypes->Item(strProblemType).toObjectAs<storage::cProblemType>();
        subSetOutlookValue(m_ouiPostItem, QStringLiteral("Minutes worked"), problemType->DefaultMinutes, vbInteger);
        vb::ignoreErrors([&] { must(cmdAddWork)->SetFocus(); });
        vb::clearLastIgnoredError();
        return foundation::LNGSTATEMINUTESWORKED;
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("fncCheckFilledOut"));
        return foundation::LNGALLVALUESNOTFILLEDOUT;
    }
}

// ---- The window closes -------------------------------------------------------------------------------------

void cForm::ouiCurrInspector_Close()
{
    // While forms are being processed, the close is ignored entirely, with no release.
    if (blnProcessingForms)
        return;
    try {
        subSetAction(QStringLiteral("Checking if the current item is an empty ticket about to be closed"));
        bool blnEmpty = false;
        try {
            // Only an unsaved post with blnQueuedAsNew set can count as empty. It must have no
            // work in the long property or the visible field, no subject, and none of the seven
            // properties below filled.
            if (m_ouiPostItem && !m_ouiPostItem->Saved() && blnQueuedAsNew) {
                QString work = foundation::fncGetLongProperty(m_ouiPostItem, QStringLiteral("WorkDescriptions"));
                if (work.isEmpty())
                    work = propertyText(m_ouiPostItem, "Work descriptions");
                blnEmpty = work.isEmpty() && m_ouiPostItem->Subject().isEmpty();
                for (const char* name : {"Problem Type", "Responsible", "Caller Name", "Caller phone", "Caller Email",
                                         "Custom Status", "Caller Category"})
                    blnEmpty = blnEmpty && propertyText(m_ouiPostItem, name).isEmpty();
            }
        } catch (const vb::Error& e) {
            // A post moved away (a closed ticket) is no empty new ticket.
            if (e.description() != QLatin1String(outlook::kMovedOrDeletedText))
                throw;
            blnEmpty = false;
        }
        if (blnEmpty) {
            // The row is deleted through a command that takes the ticket ID as its parameter.
            const QString strTicketID = propertyText(m_ouiPostItem, "Ticket ID");
            // Without a command the row stays, and so does its post: a row
            // whose post is gone could never be opened or removed again.
            if (const auto command = storage::fncCreateCommand()) {
                command->setCommandText(QStringLiteral("Delete from tblTickets where strTicketID = ?"));
                command->Execute(nullptr, {vb::Variant(strTicketID)});
            } else {
                subReleaseControls();
                Closed = true;
                return;
            }
            // Only the folder's last item is checked and removed, and only when its entry ID
            // equals this post's and is not empty.
            const outlook::ItemsPtr items = must(foundation::objHelpDeskFolder)->Items();
            const int32_t count = items->Count();
            if (count > 0 && items->Item(count)->EntryID() == m_ouiPostItem->EntryID() &&
                !m_ouiPostItem->EntryID().isEmpty())
                items->Remove(count);
            subReleaseControls();
            Closed = true;
            return;
        }
        // Closed is set before the post is closed and the controls are released.
        Closed = true;
        if (blnSaved && m_ouiPostItem) {
            // The close event is over once the post is closed.
            m_inspectorClose.disconnect();
            vb::ignoreErrors([&] { m_ouiPostItem->Close(outlook::olSave); });
            vb::clearLastIgnoredError();
        }
        subReleaseControls();
    } catch (const vb::Error& e) {
        // A post already moved away, as after subCloseTicket, ends the close quietly.
        if (e.description() == QLatin1String(outlook::kMovedOrDeletedText))
            return;
        foundation::subHandleError(e, QStringLiteral("ouiCurrInspector_Close"));
    }
}

}  // namespace process
