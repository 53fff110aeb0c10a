// The settings window: creation and load (the settings program's start-up),
// the page catalogue, tab changes with the shared list grid, OK, Cancel,
// the close box, help, the web link and the exit routine.
#include "settings/SettingsWindow.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/HelpdeskFolder.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "lists/ListHandler.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/Runtime.h"
#include "platform/win/Launcher.h"
#include "settings/modProblemTypesToXML.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <QApplication>
#include <QTimer>

namespace settings {

using foundation::subHandleError;
using foundation::subSetAction;

// The grid is held at namespace level rather than in the window, so subUnloadAll can release it
// after the window has been unloaded.
std::shared_ptr<lists::cListHandler> objExcelList;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The state is a function-local static, made on first use, so the kind starts as the settings
// program's. resetSettingsWindowForTests replaces the whole struct.
struct ModuleState {
    SettingsWindowKind kind = settingsProgramKind();
    bool blnExitStarted = false;
};
ModuleState& state()
{
    static ModuleState s;
    return s;
}

// Layout of the window, in twips: the tab strip on top, pages and the grid
// under it, the buttons along the bottom.
constexpr int kMargin = 120;
constexpr int kTabsWidth = 10800;
constexpr int kTabsHeight = 360;
constexpr int kPageHeight = 6000;
// The row of the buttons: 120 + 360 + 6000 + 180 = 6660 twips, leaving a 180-twip gap under the
// pages.
constexpr int kBottomRow = kMargin + kTabsHeight + kPageHeight + 180;

}  // namespace

// ---- The program that shows the window ----------------------------------------------------

const SettingsWindowKind& settingsProgramKind()
{
    // AddTab builds each page identifier from this prefix, and setSettingsWindowKind registers the
    // factories under the same prefix, so the two must agree.
    static const SettingsWindowKind kind{foundation::kTitleSettings, false, QStringLiteral("Qln_Settings.")};
    return kind;
}

const SettingsWindowKind& exampleDataProgramKind()
{
    static const SettingsWindowKind kind{foundation::kTitleExampleData, true, QStringLiteral("QuillonExampleData.")};
    return kind;
}

void setSettingsWindowKind(const SettingsWindowKind& kind)
{
    state().kind = kind;
    // Registering here makes the pages of the new prefix creatable before the window object is
    // made.
    registerSettingsPages(kind.strPagePrefix);
}

const SettingsWindowKind& settingsWindowKind() { return state().kind; }

// ---- The page catalogue ------------------------------------------------------------------

cTabs::cTabs() : dicTabs(foundation::fncCreateDic()) {}

cTabs::~cTabs() { dicTabs.reset(); }

void cTabs::AddTab(const QString& strTabName, const QString& strCaption, bool blnExcelList, bool blnAdvanced,
                   bool blnSimpleList, const std::shared_ptr<storage::cSimpleList>& objSimpleList, bool blnEvents)
{
    // A failure in any step, such as a caption already in the dictionary, is reported and the
    // entry is dropped, so the first entry with that caption stays. The four uscTemplate entries
    // share a control name and differ only by caption, which is the key.
    try {
        auto tab = std::make_shared<cTab>();
        tab->TabCaption = strCaption;
        tab->TabUsrControl = settingsWindowKind().strPagePrefix + strTabName;
        tab->HasExcelList = blnExcelList;
        tab->EventsEnabled = blnEvents;
        tab->Advanced = blnAdvanced;
        tab->SimpleList = blnSimpleList;
        // Entries without a list keep the null default.
        if (objSimpleList)
            tab->objSimpleList = objSimpleList;
        dicTabs->Add(strCaption, vb::ObjectPtr(tab));
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cTabs.AddTab"));
    }
}

std::vector<std::shared_ptr<cTab>> cTabs::entries() const
{
    std::vector<std::shared_ptr<cTab>> result;
    // Items come in the dictionary's insertion order, which is the display order.
    for (const vb::Variant& item : dicTabs->Items())
        result.push_back(vb::objectAs<cTab>(item.toObject()));
    return result;
}

void subGetTabs(cTabs& objTabs)
{
    using namespace foundation;
    try {
        subSetAction(QStringLiteral("Building tabs for settings dialog"));
        const auto& s = storage::objSettings;
        // Arguments: control name, caption, grid, advanced, simple list, list, events. Every entry
        // here passes false for events.
        objTabs.AddTab(QStringLiteral("uscProblemTypes"), LNGPROBLEM, true, false, false, nullptr, false);
        objTabs.AddTab(QStringLiteral("uscResponsibles"), LNGASSIGNTO, true, false, false, nullptr, false);
        objTabs.AddTab(QStringLiteral("uscCallers"), LNGCALLER, true, false, false, nullptr, false);
        objTabs.AddTab(QStringLiteral("uscEmail"), LNGMAILFOLDERS, false, false, false, nullptr, false);
        objTabs.AddTab(QStringLiteral("uscTemplate"), LNGSENDEMAILCALLER, false, true, false, nullptr, false);
        objTabs.AddTab(QStringLiteral("uscTemplate"), LNGSENDEMAILRESPONSIBLE, false, true, false, nullptr, false);
        objTabs.AddTab(QStringLiteral("uscTemplate"), LNGNEW, false, true, false, nullptr, false);
        objTabs.AddTab(QStringLiteral("uscTemplate"), LNGPRINT, false, true, false, nullptr, false);
        // With no settings object yet, the simple-list entries get a null list.
        objTabs.AddTab(QStringLiteral("uscSimpleList"), LNGCALLERCATEGORY, true, false, true,
                       s ? s->CallerCategories : nullptr, false);
        objTabs.AddTab(QStringLiteral("uscSimpleList"), LNGSTATUS, true, false, true, s ? s->Statuses : nullptr, false);
        objTabs.AddTab(QStringLiteral("uscOtherSettings"), LNGOTHERSETTINGS, false, true, false, nullptr, false);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("subGetTabs"));
    }
}

// ---- The window ------------------------------------------------------------------------------

frmSettings::frmSettings() : ui::Form(QStringLiteral("frmSettings"))
{
    // Creation, before the window loads.
    foundation::subInitCommonControls();
    // Both switches start true; an owner may change them after Load.
    blnEndWithClose = true;
    blnRefreshHomepage = true;
    foundation::subFillLanguageNames();
    foundation::subInitLanguageCodes();
    // Registering in the constructor makes the pages creatable even when setSettingsWindowKind was
    // never called.
    registerSettingsPages(settingsWindowKind().strPagePrefix);
}

frmSettings::~frmSettings() = default;

void frmSettings::design()
{
    // Client area: 2 × 120 + 10800 = 11040 twips wide, 6660 + 540 = 7200 twips high.
    setClientSize(kMargin * 2 + kTabsWidth, kBottomRow + 540);
    subSetBackgroundPicture(widget());
    tbsSettings->Move(kMargin, kMargin, kTabsWidth, kTabsHeight);
    tbsSettings->setExpanding(false);
    tbsSettings->setUsesScrollButtons(true);
    CmbApps->setStyle(ui::vbComboDropdownList);
    // The combo box stays hidden. It exists to map each language to its code through the item data
    // read in load step 5.
    CmbApps->Move(7200, kBottomRow, 1800, 315);
    CmbApps->setVisibleFlag(false);
    lblLanguage->setCaption(QStringLiteral("Select a Language"));
    lblLanguage->Move(5400, kBottomRow + 40, 1700, 255);
    lblLanguage->setVisibleFlag(false);
    chkAdvanced->Move(kMargin, kBottomRow, 2400, 315);
    chkAdvanced->setVisibleFlag(false);
    imgHelp->setPicture(fncHelpPicture());
    imgHelp->Move(2700, kBottomRow - 15, 360, 360);
    imgHelp->setMousePointer(ui::vbCustom);
    // Shows the address without its scheme: the text after the first "//".
    lblWebLink->setCaption(kProductWebAddress.mid(kProductWebAddress.indexOf(QLatin1String("//")) + 2));
    lblWebLink->Move(3180, kBottomRow + 40, 3000, 255);
    lblWebLink->setForeColor(ui::vbHighlight);
    lblWebLink->setMousePointer(ui::vbCustom);
    // OK and Cancel have no key roles: Enter and Escape belong to the grid
    // cell or the template being edited, and one key must not save and end
    // the program, or end it losing every edit.
    cmdOK->Move(kMargin + kTabsWidth - 2 * 1200 - 120, kBottomRow - 30, 1200, 375);
    // Cancel ends flush with the tab strip at 120 + 10800 − 1200 = 9720 twips. OK sits at 8400,
    // leaving a 120-twip gap between the buttons.
    cmdCancel->Move(kMargin + kTabsWidth - 1200, kBottomRow - 30, 1200, 375);
    // The 100 ms delay between showing a list page and showing the grid; the timer starts disabled
    // and tbsSettings_Click enables it.
    timDisplayExcelList->setInterval(100);
    timDisplayExcelList->setEnabled(false);

    on(tbsSettings, &ui::TabStrip::Click, [this] { tbsSettings_Click(); });
    on(chkAdvanced, &ui::CheckBox::Click, [this] { chkAdvanced_Click(); });
    on(cmdOK, &ui::CommandButton::Click, [this] { cmdOK_Click(); });
    on(cmdCancel, &ui::CommandButton::Click, [this] { cmdCancel_Click(); });
    on(imgHelp, &ui::Image::Click, [this] { imgHelp_Click(); });
    on(lblWebLink, &ui::Label::Click, [this] { lblWebLink_Click(); });
    on(timDisplayExcelList.get(), &ui::Timer::fired, [this] { timDisplayExcelList_Timer(); });
}

void frmSettings::Form_Load()
{
    using namespace foundation;
    try {
        // 1. A second instance leaves at once (its unload ends the program).
        if (vb::App().prevInstance) {
            // With blnEndWithClose still true, Form_Unload calls subEnd, so the second instance
            // ends here.
            Unload();
            return;
        }
        // 2. The language list: names, and each name's column as item data.
        CmbApps->Clear();
        // Each item carries its language code as item data, so a selected index maps to the column
        // LoadLanguages needs.
        for (int i = 0; i < kLanguageCount; ++i) {
            CmbApps->AddItem(strLanguageNames[i]);
            CmbApps->setItemData(CmbApps->NewIndex(), lngLanguageCodes[i]);
        }
        // 3. English first.
        subLoadStartupLanguage(QString());
        // 4. The helpdesk folder, the database and the settings, unless the
        //    owner brought its own settings object.
        if (!storage::objSettings) {
            subConnectCurrentFolder(outlook::olFolderCalendar);
            // Validation runs only when connecting produced a folder.
            if (objHelpDeskFolder)
                objHelpDeskFolder = fncValidateHelpdeskFolder();
            storage::subSetDBFileName();
            storage::objSettings = std::make_shared<storage::cSettings>();
            storage::objSettings->GetSettings();
        }
        // 5. The language stored for the helpdesk folder.
        if (settingsWindowKind().blnEnglishOnly)
            LoadLanguages(1);
        else
            LoadLanguages(static_cast<int16_t>(CmbApps->ItemData(fncLanguageCodeIndex())));
        // 6. - 8. Captions, tabs, the grid, the advanced box.
        subSetCaptions();
        subSetupTabs();
        bool blnExcelList = false;
        bool blnAdvanced = false;
        for (const auto& tab : objTabs->entries()) {
            // Every entry counts, advanced ones included, even when they are not shown. So the
            // grid and the advanced box exist whenever any entry needs them.
            blnExcelList = blnExcelList || tab->HasExcelList;
            blnAdvanced = blnAdvanced || tab->Advanced;
        }
        if (blnExcelList)
            subSetupList();
        if (blnAdvanced)
            chkAdvanced->setVisibleFlag(true);
        // 9. A task-bar button of its own.
        subEnsureVisibleTaskBar(*this, QString());
        // 10. The first tab's page.
        tbsSettings_Click();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("frmSettings.Form_Load"));
    }
}

void frmSettings::subSetCaptions()
{
    using namespace foundation;
    try {
        cmdOK->setCaption(LNGOK);
        cmdCancel->setCaption(LNGCANCEL);
        // The caption is the title plus the version in parentheses, e.g. version 9, 1, 4 gives
        // "title (9.1.4)".
        setCaption(settingsWindowKind().strTitle + QStringLiteral(" (") + fncGetVersionText() + QStringLiteral(")"));
        chkAdvanced->setCaption(LNGADVANCED);
        subApplyBackColorToControl(widget(), &*chkAdvanced);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("frmSettings.subSetCaptions"));
    }
}

void frmSettings::subSetupTabs()
{
    try {
        subSetAction(QStringLiteral("Setting up Settings form tabs"));
        // The catalogue is built anew on each call, so its captions follow the phrases loaded now
        // and a toggle of the advanced box rebuilds it.
        objTabs = std::make_shared<cTabs>();
        tbsSettings->TabsClear();
        subGetTabs(*objTabs);
        const bool blnAdvanced = chkAdvanced->Value() == ui::vbChecked;
        for (const auto& tab : objTabs->entries()) {
            subSetAction(QStringLiteral("Adding tab ") + tab->TabCaption);
            // Advanced entries are left off the strip but stay in the catalogue, so they return
            // when the box is checked.
            if (!blnAdvanced && tab->Advanced)
                continue;
            // The tab's key and caption are both the catalogue key, so tbsSettings_Click finds the
            // entry from SelectedCaption.
            tbsSettings->TabsAdd(tab->TabCaption, tab->TabCaption);
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("frmSettings.subSetupTabs"));
    }
}

void frmSettings::tbsSettings_Click()
{
    try {
        // 1. The page shown keeps its edits in the settings object, then goes.
        if (objPrevControl) {
            subSetAction(QStringLiteral("Saving the previous settings page"));
            // The page is saved before it is removed: its edits exist only in its controls until
            // subSaveSettings copies them into the settings object.
            objPrevControl->subSaveSettings();
            subSetAction(QStringLiteral("Removing the previous settings page"));
            ControlsRemove(QStringLiteral("CurrTab"));
            objPrevControl = nullptr;
        }
        // 2. The selected tab's page.
        std::shared_ptr<cTab> tab;
        const QString strCaption = tbsSettings->SelectedCaption();
        // A page is made only for a selected tab whose caption is in the catalogue; otherwise no
        // page is shown.
        if (objTabs && tbsSettings->SelectedIndex() > 0 && objTabs->dicTabs->Exists(strCaption)) {
            tab = vb::objectAs<cTab>(objTabs->dicTabs->Item(strCaption).toObject());
            subSetAction(QStringLiteral("Adding the setting page ") + strCaption);
            bool blnMakePage = true;
            if (tab->HasExcelList) {
                // A list entry without a grid makes no page, so objPrevControl stays null and
                // nothing is placed.
                if (!objExcelList || !objExcelList->ObjectList) {
                    blnMakePage = false;  // no grid, no list page
                } else {
                    objExcelList->EditMode(true);
                    // Columns a to e from row 2 down are cleared, so the new page starts from an
                    // empty list and row 1 is kept.
                    objExcelList->ObjectList->getRange(QStringLiteral("a2:e2999"))->ClearContents();
                    objExcelList->EditMode(false);
                    // The grid appears on the timer's tick, after the page has been placed.
                    timDisplayExcelList->setEnabled(true);
                }
            } else if (objExcelList) {
                objExcelList->Visible(false);
            }
            if (blnMakePage) {
                // Only entries with a list set it; any other entry leaves the previous list in
                // place.
                if (tab->objSimpleList)
                    objSimpleList = tab->objSimpleList;
                // The page is made through the registered factory. qobject_cast gives null for a
                // control that is not a cSettingsPage.
                objPrevControl = qobject_cast<cSettingsPage*>(
                    ControlsAdd(tab->TabUsrControl, QStringLiteral("CurrTab")));
            }
        }
        // 3. The page under the tab strip; the grid shows on the timer's tick.
        if (objPrevControl) {
            // top is in twips: move converts it to pixels, while the grid's setTop takes twips.
            const int top = tbsSettings->Top() + tbsSettings->Height();
            objPrevControl->move(ui::toPixels(tbsSettings->Left()), ui::toPixels(top));
            objPrevControl->setVisible(true);
            if (objExcelList) {
                // The grid is hidden here even for list pages; timDisplayExcelList_Timer shows it.
                // Every entry from subGetTabs has events off, so each page shown turns the grid's
                // events off.
                objExcelList->Visible(false);
                if (tab && !tab->EventsEnabled)
                    objExcelList->RaiseEventsEnabled(false);
                if (objExcelList->List)
                    objExcelList->List->setTop(top);
            }
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("frmSettings.tbsSettings_Click"));
    }
}

void frmSettings::timDisplayExcelList_Timer()
{
    // The timer switches itself off first, so it fires once per page change.
    timDisplayExcelList->setEnabled(false);
    if (objExcelList)
        objExcelList->Visible(true);
}

void frmSettings::subSetupList()
{
    try {
        subSetAction(QStringLiteral(" Adding Excel Based list handler to form"));
        objExcelList = std::make_shared<lists::cListHandler>();
        objExcelList->ListName = QStringLiteral("exsList");
        objExcelList->Height = 6000;
        objExcelList->setWidth(6500);
        // LeftPos and Top are 16-bit, so the tab strip's position must stay within that range.
        // Here they are 120 and 480 twips.
        objExcelList->LeftPos = static_cast<int16_t>(tbsSettings->Left());
        objExcelList->Top = static_cast<int16_t>(tbsSettings->Top() + tbsSettings->Height());
        objExcelList->Visible(true);
        objExcelList->AddToForm(*this);
        objExcelList->DisplayVerticalScroll(true);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("frmSettings.subSetupList"));
    }
}

void frmSettings::chkAdvanced_Click()
{
    // The tabs are rebuilt first, then the captions are set. tbsSettings_Click then saves the page
    // still shown and makes the page of the new selection.
    subSetupTabs();
    subSetCaptions();
    tbsSettings_Click();
}

void frmSettings::cmdOK_Click()
{
    try {
        ui::setScreenMousePointer(ui::vbHourglass);
        subSetAction(QStringLiteral("Saving current page settings"));
        // The shown page's edits are copied into the settings object first. SaveSettings then
        // writes them, and GetSettings reads them back before the problem types are exported.
        if (objPrevControl)
            objPrevControl->subSaveSettings();
        subSetAction(QStringLiteral("Saving common settings"));
        storage::objSettings->SaveSettings();
        storage::objSettings->GetSettings();
        // The web form's list of problem types; its answer is not looked at.
        fncWriteProblemTypesToXML(storage::objSettings->ProblemTypes->GetProblemTypes());
        ui::setScreenMousePointer(ui::vbDefault);
        if (blnRefreshHomepage)
            foundation::subRefreshCBHomepage();
        // Either the whole program ends, or only this window closes when the owner turned
        // blnEndWithClose off.
        if (blnEndWithClose)
            foundation::subEnd();
        else
            Unload();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("frmSettings.cmdOK_Click"));
    }
}

void frmSettings::cmdCancel_Click()
{
    // Nothing is saved; the program ends whatever the owner switched.
    Unload();
    // Unload comes first, so Form_Unload drops the page without saving. subEnd then runs even when
    // blnEndWithClose is false.
    foundation::subEnd();
}

void frmSettings::Form_Unload(int& cancel)
{
    // The page is dropped without subSaveSettings, so unsaved edits on it are lost.
    objPrevControl = nullptr;
    // The exit routine unloads this window itself: its end is already under way.
    if (blnEndWithClose && !fncExitRoutineStarted())
        foundation::subEnd();
}

void frmSettings::imgHelp_Click()
{
    const QString& title = settingsWindowKind().strTitle;
    try {
        // fncGetAppPath ends in exactly one backslash, so this gives the manual's path in the
        // program folder.
        const QString strPath = fncGetAppPath() + QStringLiteral("Manual.pdf");
        foundation::subSetupFS();
        if (foundation::objFSO->FileExists(strPath))
            subShellOpen(strPath);
        else
            ui::MsgBox(QStringLiteral("The manual documentation is not available!") + kCrLf +
                           QStringLiteral("Please repair your existing Quillon."),
                       ui::vbInformation, title);
    } catch (const vb::Error&) {
        // subShellOpen raises when no application opens the file's type, which lands here.
        ui::MsgBox(QStringLiteral("The documentation format cannot be opened!") + kCrLf +
                       QStringLiteral("Please check if you have application installed in your system that ") + kCrLf +
                       QStringLiteral("that support this format"),
                   ui::vbInformation, title);
    }
}

void frmSettings::lblWebLink_Click() { foundation::subExecute(kProductWebAddress, QString(), QString()); }

void frmSettings::Form_Paint() { subEnsureVisibleDeferred(); }

// The task-bar check of every repaint runs after the paint event (activating
// the window inside it can repaint it again), and not while another modal
// window of the program (the add-folder dialog, a message) has the focus.
void frmSettings::subEnsureVisibleDeferred()
{
    // Repaints that arrive while a check is pending share that one check.
    if (m_blnTaskBarPending)
        return;
    m_blnTaskBarPending = true;
    // A zero-delay single shot runs after the current event has been handled. With this as
    // context, it is dropped if the form is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_blnTaskBarPending = false;
        QWidget* window = widget();
        // There is nothing to do when the window is hidden, gone or already active.
        if (!window || !window->isVisible() || window->isActiveWindow())
            return;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window)
            return;
        // This form is skipped; any other form shown modally cancels the check.
        for (int i = 0; i < ui::Forms::Count(); ++i)
            if (&ui::Forms::Item(i) != this && ui::Forms::Item(i).isShownModal())
                return;
        runEvent([this] { foundation::subEnsureVisibleTaskBar(*this, QString()); });
    });
}

// ---- Program helpers and the exit routine -----------------------------------------------------

QString fncGetVersionText()
{
    const vb::AppInfo& app = vb::App();
    // For example, major 9, minor 1, revision 4 gives "9.1.4".
    return QString::number(app.major) + QLatin1Char('.') + QString::number(app.minor) + QLatin1Char('.') +
           QString::number(app.revision);
}

QString fncGetAppPath()
{
    QString path = vb::App().path;
    // Every trailing slash of either kind is removed, then one backslash is added: "C:\App\\"
    // gives "C:\App\", and an empty path gives "\".
    while (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path + QLatin1Char('\\');
}

void subShellOpen(const QString& path) { win::shellOpen(path); }

bool fncExitRoutineStarted() { return state().blnExitStarted; }

void subUnloadAll()
{
    if (state().blnExitStarted)
        return;
    // The flag is set before anything is unloaded. A Form_Unload that calls subEnd during the
    // unloading below then re-enters and returns at once.
    state().blnExitStarted = true;
    // 1. The program's own windows, each unloaded and released.
    for (const char* name : {"frmAddResource", "frmChooseConnection", "frmSQLLogon", "frmTimer", "frmSettings"}) {
        // Errors are ignored per window, so one failing window does not stop the others from being
        // unloaded and released.
        vb::ignoreErrors([name] {
            const QString formName = QString::fromLatin1(name);
            if (ui::Form* form = ui::findForm(formName); form && form->isLoaded())
                form->Unload();
            ui::releaseForm(formName);
        });
    }
    // 2. Whatever else is loaded, the last loaded first, until one refuses.
    vb::ignoreErrors([] { ui::unloadAllForms(); });
    // Clears the error left by any ignored failure above.
    vb::clearLastIgnoredError();
    // 3. The settings and the grid of the window that is gone.
    storage::objSettings.reset();
    // Both are released only after the windows that used them are gone.
    objExcelList.reset();
    // 4. The helpdesk process takes over again.
    foundation::subExecute(QStringLiteral("Quillon"), QString(), QString());
}

void resetSettingsWindowForTests()
{
    objExcelList.reset();
    // A fresh struct gives the settings program's kind and a cleared exit flag.
    state() = ModuleState{};
}

}  // namespace settings
