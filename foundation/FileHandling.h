#pragma once
// Small program-wide services: the process's file-system object, the
// temporary folder, writing and printing files, path helpers, starting a
// sibling program or a link, shell verbs, dictionaries and their sorting,
// the scripting shell, window tweaks and text helpers.
#include "platform/vb/Variant.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace ado {
class Fields;
}
namespace scripting {
class Dictionary;
class FileSystemObject;
class Folder;
class WshShell;
}  // namespace scripting
namespace ui {
class ComboBox;
class Form;
}  // namespace ui
class QWidget;

namespace foundation {

// ---- Text and field helpers --------------------------------------------------------
// "" for Null or Empty; else the value's text, with "'" in front when it
// begins with "-" or "+".
QString fncCellText(const vb::Variant& value);
// True when newValue is not Null and the stored value is Null or differs.
bool fncFieldChanged(ado::Fields& fields, const QString& name, const vb::Variant& newValue);
// The inner text of the BODY element; "" without "<BODY"; the whole html
// without "</BODY>".
vb::Variant fncGetBody(const vb::Variant& html);
// The first link of the text; the prefixes "http://", "ftp://", "\\",
// "file:", "www", "https://" are tried in this order.
QString fncFindURL(const QString& text);
void subFillComboFromDictionary(ui::ComboBox& combo, scripting::Dictionary& dic);
// The same for a box reached late bound (a form page's combo box): its
// Value is remembered, Clear, AddItem for every key, the Value given back
// when it was not empty.
void subFillComboFromDictionary(const vb::ObjectPtr& combo, scripting::Dictionary& dic);

// ---- Links and programs -------------------------------------------------------------
// Opens the link with its default handler (one argument, never through a
// shell); a failure shows "Failed to start web browser!".
void subStartBrowser(const QString& url);
// The shell's default action on target; the result is not checked.
void subOpenURL(const QString& target);
// Starts a sibling program (program name without ".exe", looked up in
// folder or the program's own folder), or a web or mail link.
void subExecute(const QString& program, const QString& args, const QString& folder);
void subShellInvokeVerb(const QString& folder, const QString& file, const QString& verb);
void subPrintFile(const QString& path);

// ---- Files ----------------------------------------------------------------------------
// The program-wide file-system object; null until subSetupFS.
extern std::shared_ptr<scripting::FileSystemObject> objFSO;
void subSetupFS();
void subRegisterScrRun();
// The process's private temporary folder, without a trailing separator.
QString fncGetTempPath();
QString fncGetLongFolderPath(const std::shared_ptr<scripting::Folder>& folder);
// Writes text (ANSI) to name (a full path, or a file name in the temporary
// folder when inTemp, or a fresh temporary name when name is empty). Both
// arguments are updated as the original does: name receives the full path,
// text loses its double quotes. A locked file in the temporary folder is
// replaced by "name1.ext", "name12.ext" ... beside it.
QString fncSaveTextFile(QString& name, QString& text, bool inTemp);
// Path without one trailing "/" or "\".
QString fncStripTrailingSlash(const QString& path);
// Path up to and including its last "\" (or "/").
QString fncGetFolderPart(const QString& path);

// ---- Dictionaries and the shell -------------------------------------------------------
// A new empty dictionary comparing keys as text.
std::shared_ptr<scripting::Dictionary> fncCreateDic();
// A new dictionary with dic's entries sorted (column 1 by key, 2 by item,
// without regard to case); dic is emptied.
std::shared_ptr<scripting::Dictionary> fncSortDictionary(std::shared_ptr<scripting::Dictionary>& dic,
                                                         int16_t column = 1, bool dayLabels = false);
// A "Wscript.Shell" object; ends the process when none can be made.
std::shared_ptr<scripting::WshShell> fncGetShell();

// ---- Windows ---------------------------------------------------------------------------
void subEnsureVisibleTaskBar(ui::Form& form, const QString& caption);
void subInitCommonControls();
// Gives a check box or option button the colour painted behind it.
void subApplyBackColorToControl(QWidget* surface, QWidget* control);

class clsAlwaysOnTop {
public:
    void MakeTopMost(ui::Form& form);
};

// Tests: forget the file-system object, the temporary path and the
// re-registration flags.
void resetFileHandlingForTests();

}  // namespace foundation
