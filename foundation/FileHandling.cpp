// File, shell and scripting helpers.
#include "foundation/FileHandling.h"

#include "foundation/ErrorHandling.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ado/Fields.h"
#include "platform/com/Com.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/scripting/Shell.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/Runtime.h"
#include "platform/win/Launcher.h"
#include "platform/win/Paths.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <vector>

namespace foundation {

// The program-wide file-system object, null until subSetupFS creates it; the helpers here that use
// it call subSetupFS first, and resetFileHandlingForTests sets it back to null.
std::shared_ptr<scripting::FileSystemObject> objFSO;

namespace {

// Line break used in action texts and message boxes.
const QString kCrLf = QStringLiteral("\r\n");

// Per-process state of the helpers: strTempPath is filled the first time fncSaveTextFile needs the
// temporary folder, and each flag makes its re-registration of scrrun.dll run once per process.
struct FileState {
    QString strTempPath;
    bool fsRegistered = false;   // subSetupFS ran the re-registration
    bool dicRegistered = false;  // fncCreateDic ran the re-registration
};

// One instance per process, built on first use; resetFileHandlingForTests restores it by assigning
// a default-constructed value.
FileState& fileState()
{
    static FileState s;
    return s;
}

// Creation errors are swallowed: the result is null on failure and the error stays as the last
// ignored error, which subSetupFS and fncCreateDic read for their report.
template <class T>
std::shared_ptr<T> tryCreate(const QString& progId)
{
    std::shared_ptr<T> object;
    vb::ignoreErrors([&] { object = com::CreateObjectAs<T>(progId); });
    return object;
}

// Early-bound creation and creation by name go through the same class
// registration here; both are tried, in that order.
template <class T>
std::shared_ptr<T> createTwice(const QString& progId)
{
    // The second attempt is identical to the first; the first non-null object is returned.
    auto object = tryCreate<T>(progId);
    if (!object)
        object = tryCreate<T>(progId);
    return object;
}

}  // namespace

// ---- Text and field helpers ------------------------------------------------------------

QString fncCellText(const vb::Variant& value)
{
    // Null and Empty both give "". A text starting with a sign gets an apostrophe in front, so
    // "-5" becomes "'-5" and "+1 day" becomes "'+1 day"; "5-" stays as it is.
    if (value.isNull() || value.isEmpty())
        return {};
    QString text = value.toString();
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')))
        text.prepend(QLatin1Char('\''));
    return text;
}

// A Null new value never counts as a change, even against a stored non-Null value; a stored Null
// against any non-Null new value always does.
bool fncFieldChanged(ado::Fields& fields, const QString& name, const vb::Variant& newValue)
{
    if (newValue.isNull())
        return false;
    const vb::Variant stored = fields.Item(name)->Value();
    if (stored.isNull())
        return true;
    return !(stored == newValue);
}

vb::Variant fncGetBody(const vb::Variant& html)
{
    try {
        const QString text = html.toString();
        subSetAction(QStringLiteral("Attempting to analyze a ") + QString::number(text.size()) +
                     QStringLiteral(" long body of html text"));
        // Texts of two characters or fewer cannot hold a body and give "".
        if (text.size() <= 2)
            return QString();
        // The tags are looked for in the text itself, without regard to case:
        // a copy in capitals may be longer ("ß" becomes "SS"), and its
        // positions would cut the text in the wrong places.
        const qsizetype body = text.indexOf(QLatin1String("<BODY"), 0, Qt::CaseInsensitive);
        if (body < 0)
            return QString();
        // For "<html><body class=x>Hi</body></html>" the tag starts at 6, its '>' is at 19,
        // "</body>" is at 22, and the result is the two characters from 20: "Hi".
        const qsizetype tagEnd = text.indexOf(QLatin1Char('>'), body);
        // Without the end of the opening tag or without a closing tag, the html is returned
        // unchanged, not "".
        if (tagEnd < 0)
            return html;
        const qsizetype close = text.indexOf(QLatin1String("</BODY>"), tagEnd, Qt::CaseInsensitive);
        if (close < 0)
            return html;
        return text.mid(tagEnd + 1, close - tagEnd - 1);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncGetBody"));
        return QString();
    }
}

QString fncFindURL(const QString& text)
{
    for (const char* prefix : {"http://", "ftp://", "\\\\", "file:", "www", "https://"}) {
        const qsizetype start = text.indexOf(QString::fromLatin1(prefix));
        if (start < 0)
            continue;
        const qsizetype blank = text.indexOf(QLatin1Char(' '), start);
        return blank < 0 ? text.mid(start) : text.mid(start, blank - start);
    }
    return {};
}

void subFillComboFromDictionary(ui::ComboBox& combo, scripting::Dictionary& dic)
{
    // The box's current text is put back after the refill unless it was empty; the items come in
    // the dictionary's key order.
    const QString remembered = combo.Text();
    combo.Clear();
    for (const vb::Variant& key : dic.Keys())
        combo.AddItem(key.toString());
    if (!remembered.isEmpty())
        combo.setText(remembered);
}

void subFillComboFromDictionary(const vb::ObjectPtr& combo, scripting::Dictionary& dic)
{
    using vb::CallType;
    // Null or empty Values are not given back.
    const vb::Variant remembered = com::CallByName(combo, QStringLiteral("Value"), CallType::Get);
    com::CallByName(combo, QStringLiteral("Clear"), CallType::Method);
    for (const vb::Variant& key : dic.Keys())
        com::CallByName(combo, QStringLiteral("AddItem"), CallType::Method, {vb::Variant(key.toString())});
    if (!remembered.isNull() && !remembered.toString().isEmpty())
        com::CallByName(combo, QStringLiteral("Value"), CallType::Let, {remembered});
}

// ---- Links and programs ------------------------------------------------------------------

void subStartBrowser(const QString& url)
{
    // The link is opened as one argument of its handler, never through a
    // command line.
    const bool ok = vb::ignoreErrors([&] {
        // The shell object is not kept; a failure to create it counts like any other failure and
        // shows the message.
        com::CreateObjectAs<scripting::WshShell>(QStringLiteral("Wscript.Shell"));
        // A target that is not a link raises NoHandler, so it ends in the message as well.
        if (!win::isLink(url))
            vb::raiseError(win::launcherr::NoHandler);
        win::shellOpen(url);
    });
    // Cleared so that a later reader of the last ignored error does not see this one.
    vb::clearLastIgnoredError();
    if (!ok)
        subShowMessage(objOutlook, QStringLiteral("Failed to start web browser!"));
}

void subOpenURL(const QString& target)
{
    // Any failure is swallowed and cleared; the caller learns nothing.
    vb::ignoreErrors([&] { win::shellOpen(target); });
    vb::clearLastIgnoredError();
}

void subExecute(const QString& program, const QString& args, const QString& folder)
{
    subSetAction(QStringLiteral("Attempting to execute ") + program + QStringLiteral(" ") + args +
                 QStringLiteral(" ") + folder);
    try {
        // The result is unused here, but fncGetShell ends the process when no scripting shell can
        // be made, so nothing below runs without one.
        const auto shell = fncGetShell();
        const QString head = program.left(4).toUpper();
        if (head == QStringLiteral("HTTP") || head == QStringLiteral("MAIL")) {
            // A link: opened by its handler as one argument.
            win::shellOpen(program);
            return;
        }
        // Default path: the program's own folder, program and ".exe". With path "C:\Q\" and
        // program "Settings" it is "C:\Q\Settings.exe".
        const QString ownFolder = fncStripTrailingSlash(vb::App().path) + QStringLiteral("\\") + program +
                                  QStringLiteral(".exe");
        QString path = ownFolder;
        subSetupFS();
        // A given folder is tried first; when no program resolves there, the own folder is used
        // instead.
        if (!folder.isEmpty()) {
            path = fncStripTrailingSlash(folder) + QStringLiteral("\\") + program + QStringLiteral(".exe");
            if (win::resolveProgram(path).isEmpty())
                path = ownFolder;
        }
        subSetAction(QStringLiteral("Attempting to execute the path '") + path + QStringLiteral("'"));
        QString failure;
        // When the path does not resolve, failure stays empty and the message shows only the path;
        // when the start fails, its description follows on a new line.
        const QString resolved = win::resolveProgram(path);
        if (!resolved.isEmpty()) {
            const bool started = vb::ignoreErrors([&] {
                win::startProgram(resolved, args.isEmpty() ? QStringList() : win::splitArguments(args));
            });
            if (started)
                return;
            failure = vb::lastIgnoredError().description();
            vb::clearLastIgnoredError();
        }
        // Reached both for a path that did not resolve and for a failed start; the function then
        // returns normally.
        ui::MsgBox(LNGERROREXECUTE + QStringLiteral(" ") + path + kCrLf + failure, ui::vbCritical | ui::vbOKOnly,
                   windowTitle());
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("modFileHandling.subExecute"));
    }
}

void subShellInvokeVerb(const QString& folder, const QString& file, const QString& verb)
{
    try {
        subSetAction(QStringLiteral("Trying to execute ") + folder + QStringLiteral(" ") + file);
        // Through Outlook's CreateObject when Outlook is connected, otherwise by direct creation.
        const vb::ObjectPtr created = objOutlook ? objOutlook->CreateObject(QStringLiteral("Shell.Application"))
                                                 : com::CreateObject(QStringLiteral("Shell.Application"));
        const auto shell = vb::objectAs<scripting::ShellApplication>(created);
        const auto nameSpace = shell->NameSpace(folder);
        // An unknown folder or file ends silently, without a message.
        if (!nameSpace)
            return;
        const auto item = nameSpace->Items()->Item(file);
        if (!item)
            return;
        // An empty verb runs the item's default verb.
        if (!verb.isEmpty())
            item->InvokeVerb(verb);
        else
            item->InvokeVerb();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("subShellInvokeVerb"));
    }
}

void subPrintFile(const QString& path)
{
    try {
        subSetupFS();
        subSetAction(QStringLiteral("Attempting to print the file ") + path);
        // A missing file raises here and is reported by the catch below.
        const auto file = objFSO->GetFile(path);
        subShellInvokeVerb(file->ParentFolder()->Path() + QStringLiteral("\\"), file->Name(), QStringLiteral("Print"));
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("subPrintFile"));
    }
}

// ---- Files --------------------------------------------------------------------------------

void subRegisterScrRun()
{
    // regsvr32 runs silently; its outcome is neither checked nor kept.
    vb::ignoreErrors([] { win::runCommandLine(QStringLiteral("regsvr32 scrrun.dll /s")); });
    vb::clearLastIgnoredError();
}

void subSetupFS()
{
    // Once created, the object is reused for the rest of the process.
    if (objFSO)
        return;
    // At most two rounds: two creation attempts, one re-registration, two more attempts. Because
    // fsRegistered persists, a later call after a failure gets one round only.
    for (;;) {
        subSetAction(QStringLiteral("Creating Scripting.FileSystemObject") + kCrLf +
                     QStringLiteral("This component is normally installed with Internet Explorer 4.0 or later"));
        objFSO = createTwice<scripting::FileSystemObject>(QStringLiteral("Scripting.FileSystemObject"));
        if (objFSO)
            return;
        if (fileState().fsRegistered)
            break;
        subRegisterScrRun();
        fileState().fsRegistered = true;
    }
    // The error of the last attempt is reported; a number of 0 becomes CannotCreateObject. If the
    // report returns without ending the process, objFSO is still null.
    vb::Error failure = vb::lastIgnoredError();
    vb::clearLastIgnoredError();
    subHandleError(failure.description(), failure.number() ? failure.number() : vb::err::CannotCreateObject, 0,
                   QStringLiteral("subSetupFS"));
}

QString fncGetLongFolderPath(const std::shared_ptr<scripting::Folder>& folder)
{
    // A root, or a folder whose name differs from its short name, is taken as already being in
    // long form.
    if (folder->IsRootFolder())
        return folder->Path();
    if (folder->Name() != folder->ShortName())
        return folder->Path();
    // Names from the folder up to just below the root; a missing parent raises ObjectNotSet.
    QStringList names;  // innermost first
    auto root = folder;
    while (!root->IsRootFolder()) {
        names << root->Name();
        root = root->ParentFolder();
        if (!root)
            vb::raiseError(vb::err::ObjectNotSet);
    }
    QString path = root->Path();
    // The separator of the root's own form ("C:\\" or "/").
    const QString separator = path.contains(QLatin1Char('\\')) ? QStringLiteral("\\") : QStringLiteral("/");
    auto current = root;
    // The path is rebuilt downwards: at each level the subfolder whose short name equals the
    // collected name is found and its long name appended.
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        for (const auto& sub : current->SubFolders()) {
            if (sub->ShortName() == names.at(i)) {
                // A separator is added only when the path does not already end in one, so a root
                // "C:\" gets none before its first subfolder.
                if (!path.endsWith(QLatin1Char('\\')) && !path.endsWith(QLatin1Char('/')))
                    path += separator;
                path += sub->Name();
                current = sub;
                break;
            }
        }
    }
    return path;
}

QString fncGetTempPath()
{
    try {
        subSetupFS();
        subSetAction(QStringLiteral("Finding Temp folder path"));
        // The special folder is turned into its long form; on error it is reported and ""
        // returned.
        return fncGetLongFolderPath(objFSO->GetSpecialFolder(scripting::TemporaryFolder));
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncGetTempPath"));
        return {};
    }
}

QString fncSaveTextFile(QString& name, QString& text, bool inTemp)
{
    FileState& s = fileState();
    try {
        subSetupFS();
        // The temporary folder is used when inTemp is set or no name is given; its path is looked
        // up once and then cached in the state.
        if (inTemp || name.isEmpty()) {
            if (s.strTempPath.isEmpty())
                s.strTempPath = fncGetTempPath();
            if (!name.isEmpty()) {
                // Only a plain file name goes into the temporary folder.
                if (!win::isPlainName(name))
                    vb::raiseError(vb::err::InvalidCall, QStringLiteral("Invalid file name: ") + name);
                name = fncStripTrailingSlash(s.strTempPath) + QStringLiteral("\\") + name;
            } else {
                // A fresh name from GetTempName with ".tmp" replaced by ".ndf".
                name = fncStripTrailingSlash(s.strTempPath) + QStringLiteral("\\") +
                       objFSO->GetTempName().replace(QStringLiteral(".tmp"), QStringLiteral(".ndf"));
            }
        }
        subSetAction(QStringLiteral("Checking for previoius existance of ") + name);
        // An existing file is deleted first; from here on write failures are skipped and the path
        // is returned regardless.
        if (objFSO->FileExists(name)) {
            // From here on failures are skipped and the path is returned.
            if (!vb::ignoreErrors([&] { objFSO->DeleteFile(name, true); })) {
                // A file outside the temporary folder that cannot be deleted is reported and not
                // written.
                if (!inTemp) {
                    const vb::Error failure = vb::lastIgnoredError();
                    vb::clearLastIgnoredError();
                    subHandleError(failure, QStringLiteral("fncSaveTextFile"));
                    return name;
                }
                // Assumes a four-character extension and appends cumulatively: "C:\T\a.txt"
                // becomes "C:\T\a1.txt", then "C:\T\a12.txt", until a name no longer exists or its
                // deletion succeeds.
                int counter = 0;
                while (objFSO->FileExists(name)) {
                    ++counter;
                    name = name.left(name.size() - 4) + QString::number(counter) + name.right(4);
                    vb::ignoreErrors([&] { objFSO->DeleteFile(name, true); });
                }
            }
            vb::clearLastIgnoredError();
            // The caller's text loses its double quotes too, since it is passed by reference.
            text.remove(QLatin1Char('"'));
            vb::ignoreErrors([&] {
                subSetAction(QStringLiteral("Saving textfile ") + name);
                // Overwrite on, not Unicode: the file is written as ANSI.
                const auto stream = objFSO->CreateTextFile(name, true, false);
                stream->Write(text);
                stream->Close();
            });
            vb::clearLastIgnoredError();
            return name;
        }
        // For a new file any failure goes to the catch, which reports it and still returns name.
        text.remove(QLatin1Char('"'));
        subSetAction(QStringLiteral("Saving textfile ") + name);
        const auto stream = objFSO->CreateTextFile(name, true, false);
        stream->Write(text);
        stream->Close();
        return name;
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncSaveTextFile"));
        return name;
    }
}

QString fncStripTrailingSlash(const QString& path)
{
    // Only one separator is removed: "C:\" becomes "C:" and "C:\\" becomes "C:\".
    if (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/')))
        return path.left(path.size() - 1);
    return path;
}

QString fncGetFolderPart(const QString& path)
{
    // The later of the two kinds of separator wins; without any, -1 + 1 gives "". "C:\a/b.txt"
    // gives "C:\a/".
    const qsizetype last = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.left(last + 1);
}

// ---- Dictionaries and the shell -----------------------------------------------------------

std::shared_ptr<scripting::Dictionary> fncCreateDic()
{
    subSetAction(QStringLiteral("Attempting to create a new Scripting.Dictionary object. This component is usually "
                                "installed with Internet Explorer 4.0 or later"));
    // Same pattern as subSetupFS: two attempts, one re-registration per process, two more.
    auto dic = createTwice<scripting::Dictionary>(QStringLiteral("Scripting.Dictionary"));
    if (!dic && !fileState().dicRegistered) {
        fileState().dicRegistered = true;
        subRegisterScrRun();
        dic = createTwice<scripting::Dictionary>(QStringLiteral("Scripting.Dictionary"));
    }
    if (dic) {
        vb::clearLastIgnoredError();
        // Keys compare as text, so "Abc" and "ABC" are the same key.
        dic->setCompareMode(scripting::Dictionary::TextCompare);
        return dic;
    }
    const vb::Error failure = vb::lastIgnoredError();
    vb::clearLastIgnoredError();
    // The failure is reported; null is returned if the report returns.
    subHandleError(failure.description(), failure.number() ? failure.number() : vb::err::CannotCreateObject, 0,
                   QStringLiteral("modScriptingDic.fncCreateDic"));
    return nullptr;
}

std::shared_ptr<scripting::Dictionary> fncSortDictionary(std::shared_ptr<scripting::Dictionary>& dic,
                                                         int16_t column, bool dayLabels)
{
    try {
        auto sorted = fncCreateDic();
        // Keys and items are read as parallel lists and paired by position.
        const std::vector<vb::Variant> keys = dic->Keys();
        const std::vector<vb::Variant> items = dic->Items();
        struct Row {
            vb::Variant key;
            vb::Variant item;
        };
        std::vector<Row> rows;
        for (size_t i = 0; i < keys.size(); ++i)
            rows.push_back({keys[i], items[i]});
        // Column 2 sorts by the item's text, with object items counting as ""; any other column
        // sorts by key.
        auto value = [column](const Row& row) {
            return column == 2 ? (row.item.isObject() ? QString() : row.item.toString()) : row.key.toString();
        };
        const size_t n = rows.size();
        // An exchange sort, quadratic and not stable; rows with equal text may change order.
        for (size_t i = 0; i + 1 < n; ++i)
            for (size_t j = i; j < n; ++j)
                if (QString::compare(value(rows[i]), value(rows[j]), Qt::CaseInsensitive) > 0)
                    std::swap(rows[i], rows[j]);
        // The source is emptied before the entries go into the new dictionary.
        dic->RemoveAll();
        for (const Row& row : rows)
            sorted->Add(row.key, row.item);
        return sorted;
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncSortDictionary"));
        return nullptr;
    }
}

std::shared_ptr<scripting::WshShell> fncGetShell()
{
    // One attempt, then wshom.ocx is registered (on every failing call, nothing remembers it) and
    // one more attempt.
    auto shell = tryCreate<scripting::WshShell>(QStringLiteral("Wscript.Shell"));
    if (!shell) {
        vb::ignoreErrors([] { win::runCommandLine(QStringLiteral("regsvr32 wshom.ocx /s")); });
        shell = tryCreate<scripting::WshShell>(QStringLiteral("Wscript.Shell"));
    }
    vb::clearLastIgnoredError();
    if (!shell) {
        ui::MsgBox(QStringLiteral("ERROR") + kCrLf +
                       QStringLiteral("This component is usually installed with Internet Explorer 4.0 or later") +
                       kCrLf +
                       QStringLiteral("Please download the Windows Scripting Runtime from Microsoft Downloads to "
                                      "resolve this issue!"),
                   ui::vbCritical | ui::vbOKOnly, windowTitle());
        // subEnd does not return, so a null shell is never returned.
        subEnd();
    }
    return shell;
}

// ---- Windows ------------------------------------------------------------------------------

void subEnsureVisibleTaskBar(ui::Form& form, const QString& caption)
{
    subSetAction(QStringLiteral("Trying to make sure the form appears in the Activity bar"));
    // A failure here is reported and the raising and focusing below are skipped.
    try {
        form.setShowInTaskbar(true);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("modAPI.subEnsureVisibleTaskBar"));
        return;
    }
    vb::ignoreErrors([&] {
        if (!caption.isEmpty()) {
            // The first visible top-level window with exactly this caption is raised; then the
            // form itself is brought forward and focused if visible. All errors are ignored.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && w->windowTitle() == caption) {
                    w->raise();
                    w->activateWindow();
                    break;
                }
            }
        }
        if (form.Visible()) {
            if (QWidget* w = form.widget()) {
                w->raise();
                w->activateWindow();
            }
            form.SetFocus();
        }
    });
    vb::clearLastIgnoredError();
}

void subInitCommonControls()
{
    // The toolkit registers its control classes itself.
}

void subApplyBackColorToControl(QWidget* surface, QWidget* control)
{
    vb::ignoreErrors([&] {
        subSetAction(QStringLiteral("Setting the background color of the control"));
        if (!surface || !control)
            vb::raiseError(vb::err::ObjectNotSet);
        // Centre of the control in the surface's coordinates, where its background colour is
        // sampled.
        const QPoint centre = control->mapTo(surface, control->rect().center());
        // The surface alone, without the controls on it: the colour behind
        // the control, not that of a letter of its own text.
        QImage image(surface->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        surface->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // A centre outside the surface leaves the control unchanged.
        if (!image.valid(centre))
            return;
        QPalette palette = control->palette();
        palette.setColor(control->backgroundRole(), image.pixelColor(centre));
        control->setPalette(palette);
        // The colour is also kept as the "vbBackColor" property in the form the ui layer uses.
        control->setProperty("vbBackColor", ui::fromQColor(image.pixelColor(centre)));
        // Without automatic filling the palette's background would not be painted.
        control->setAutoFillBackground(true);
    });
    vb::clearLastIgnoredError();
}

void clsAlwaysOnTop::MakeTopMost(ui::Form& form) { form.setTopMost(true); }

// Afterwards the next subSetupFS creates a new object and both re-registrations may run again.
void resetFileHandlingForTests()
{
    objFSO.reset();
    fileState() = FileState{};
}

}  // namespace foundation
