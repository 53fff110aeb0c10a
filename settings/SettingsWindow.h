#pragma once
// The settings window frmSettings: its tab strip over the page catalogue
// (cTabs of cTab, filled by subGetTabs), the one list grid the list pages
// share, OK / Cancel / the close box, help and the web link, and the
// settings program's exit routine subUnloadAll.
//
// - The window is shown by two programs: QuillonSettings (it is the whole
//   program) and QuillonExampleData (a review step, switches turned off).
//   What differs between them is a SettingsWindowKind (title, language,
//   page identifiers) set before the window object is made, plus the
//   program's own end routine installed with
//   foundation::setProcessEndRoutine: every "subEnd" here is
//   foundation::subEnd, which runs that routine (subUnloadAll in the
//   settings program) and ends the process.
// - Pages are made by identifier (kind's prefix + control name) through the
//   control factory, as the child "CurrTab"; a page sets its captions and
//   fills itself when made, and the window reaches it only through
//   subSaveSettings (cSettingsPage).
// - Load step 4 runs only when no settings object exists yet: an owner that
//   made one (the example-data program) shows its own lists. The owner sets
//   the switches after Load, so a second instance that unloads the window
//   inside its Load still ends the program.
#include "platform/ui/Form.h"
#include "platform/vb/Variant.h"
#include "settings/SettingsPage.h"

#include <QPointer>
#include <QString>
#include <memory>

namespace lists {
class cListHandler;
}
namespace scripting {
class Dictionary;
}
namespace storage {
class cSimpleList;
}

namespace settings {

// ---- The program that shows the window ------------------------------------------
struct SettingsWindowKind {
    QString strTitle;       // window caption (with the version) and message titles
    bool blnEnglishOnly;    // load step 5 loads column 1 whatever is stored
    QString strPagePrefix;  // page identifiers: prefix & control name
};
const SettingsWindowKind& settingsProgramKind();     // "Quillon v9 Settings", stored language, "Qln_Settings."
const SettingsWindowKind& exampleDataProgramKind();  // "Quillon - Create Example Data 9", English, "QuillonExampleData."
// The kind in force (the settings program's until set); set it before the
// window object is made. Registers the page identifiers of that prefix.
void setSettingsWindowKind(const SettingsWindowKind& kind);
const SettingsWindowKind& settingsWindowKind();

// The product's web address that lblWebLink shows and opens.
inline const QString kProductWebAddress = QStringLiteral("https://quillon.example.org");

// ---- The page catalogue -----------------------------------------------------------
class cTab : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("cTab"); }
    QString TabCaption;     // caption in the current language; the catalogue key
    QString TabUsrControl;  // the page's identifier
    bool HasExcelList = false;
    bool EventsEnabled = false;
    bool SimpleList = false;
    bool Advanced = false;
    std::shared_ptr<storage::cSimpleList> objSimpleList;
};

class cTabs : public vb::Object {
public:
    cTabs();
    ~cTabs() override;
    QString typeName() const override { return QStringLiteral("cTabs"); }

    // Caption -> cTab, keys without regard to case, in display order.
    std::shared_ptr<scripting::Dictionary> dicTabs;

    // A caption already in the catalogue fails (457) and is reported.
    void AddTab(const QString& strTabName, const QString& strCaption, bool blnExcelList, bool blnAdvanced,
                bool blnSimpleList, const std::shared_ptr<storage::cSimpleList>& objSimpleList, bool blnEvents);
    // The entries in display order.
    std::vector<std::shared_ptr<cTab>> entries() const;
};

// The eleven entries in display order, captions from the phrases loaded now.
void subGetTabs(cTabs& objTabs);

// ---- The window -----------------------------------------------------------------------
// The program's one list grid (made by subSetupList).
extern std::shared_ptr<lists::cListHandler> objExcelList;

class frmSettings : public ui::Form {
    Q_OBJECT
public:
    frmSettings();
    ~frmSettings() override;

    QPointer<cSettingsPage> objPrevControl;  // the page shown ("CurrTab"), or none
    std::shared_ptr<storage::cSimpleList> objSimpleList;  // the list the one-column page edits
    bool blnEndWithClose = true;     // OK and the close box end the program
    bool blnRefreshHomepage = true;  // OK refreshes the helpdesk folder's home page

    ui::Ctl<ui::TabStrip> tbsSettings{this, "tbsSettings"};
    ui::Ctl<ui::ComboBox> CmbApps{this, "CmbApps"};
    ui::Ctl<ui::Label> lblLanguage{this, "lblLanguage"};
    ui::Ctl<ui::CheckBox> chkAdvanced{this, "chkAdvanced"};
    ui::Ctl<ui::CommandButton> cmdOK{this, "cmdOK"};
    ui::Ctl<ui::CommandButton> cmdCancel{this, "cmdCancel"};
    ui::Ctl<ui::Image> imgHelp{this, "imgHelp"};
    ui::Ctl<ui::Label> lblWebLink{this, "lblWebLink"};
    ui::Ctl<ui::Timer> timDisplayExcelList{this, "timDisplayExcelList"};

    void subSetupTabs();
    void tbsSettings_Click();
    void subSetCaptions();
    void subSetupList();
    void chkAdvanced_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void imgHelp_Click();
    void lblWebLink_Click();
    void timDisplayExcelList_Timer();

    // The catalogue of the last subSetupTabs (null before the first).
    const std::shared_ptr<cTabs>& tabs() const { return objTabs; }

protected:
    void design() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;
    void Form_Paint() override;

private:
    void subEnsureVisibleDeferred();
    std::shared_ptr<cTabs> objTabs;
    bool m_blnTaskBarPending = false;
};

// ---- Program helpers and the exit routine -------------------------------------------
// "major.minor.revision" of the running program, no leading zeros.
QString fncGetVersionText();
// The program folder with exactly one trailing backslash.
QString fncGetAppPath();
// Opens a document with the desktop's default action (one argument, never a
// command line). A document that nothing opens (no application for its
// type) raises, so that Help can say so instead of doing nothing.
void subShellOpen(const QString& path);
// The settings program's exit routine (what its subEnd runs): unloads and
// releases the windows, releases the settings and starts the helpdesk
// process. It runs once per process; a second call returns at once.
void subUnloadAll();
bool fncExitRoutineStarted();

// Tests: a new process's state of this module (no grid, exit routine not
// run, the settings program's kind).
void resetSettingsWindowForTests();

}  // namespace settings
