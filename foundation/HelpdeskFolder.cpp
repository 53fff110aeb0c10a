// The helpdesk folder's registry record and the start-up folder check.
#include "foundation/HelpdeskFolder.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/scripting/Shell.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/Runtime.h"

namespace foundation {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The callback lives in a function-local static, so it exists before anyone installs it; while it
// is empty, subReadReg fills nothing.
std::function<std::shared_ptr<cOutlookFolder>()>& settingsFolderAccess()
{
    static std::function<std::shared_ptr<cOutlookFolder>()> access;
    return access;
}

// Appends a value name to kRegistryKey with one backslash. For example, "Minutes" gives
// kRegistryKey + "\Minutes", the full path that the shell's RegWrite and RegRead take.
QString valuePath(const char* name) { return kRegistryKey + QStringLiteral("\\") + QString::fromLatin1(name); }

// Both not-a-helpdesk-folder messages share this text and differ only in the start of their second
// line, which is then closed by quoting kHomePageName.
QString notHelpdeskFolderMessage(const QString& secondLineStart)
{
    return QStringLiteral("The folder you have selected is not a Quillon outlook/public folder!") + kCrLf +
           secondLineStart + kHomePageName + QStringLiteral("'.") + kCrLf + kCrLf + QStringLiteral("Press OK to continue.");
}

}  // namespace

bool isHelpdeskHomePage(const QString& strWebViewUrl)
{
    // The length test keeps right() from comparing against a shorter address. Because the
    // comparison ignores case, the upper-cased addresses built in fncValidateHelpdeskFolder still
    // match.
    return strWebViewUrl.size() >= kHomePageName.size() &&
           strWebViewUrl.right(kHomePageName.size()).compare(kHomePageName, Qt::CaseInsensitive) == 0;
}

bool fncInHelpdeskFolder(const outlook::FolderPtr& ouiFolder)
{
    // Up the folder tree to the store's top folder; a step that fails (a
    // folder deleted meanwhile) ends the walk with what was seen.
    bool inside = false;
    vb::ignoreErrors([&] {
        // Each pass tests one folder, then moves to its parent. The walk stops at the first match
        // or when ParentFolder yields null.
        for (outlook::FolderPtr folder = ouiFolder; folder && !inside; folder = folder->ParentFolder()) {
            // A folder matches objHelpDeskFolder only when both EntryID and StoreID are equal. Any
            // other folder whose own home page is the helpdesk page also counts.
            inside = (objHelpDeskFolder && folder->EntryID() == objHelpDeskFolder->EntryID() &&
                      folder->StoreID() == objHelpDeskFolder->StoreID()) ||
                     isHelpdeskHomePage(folder->WebViewURL());
        }
    });
    // Errors skipped during the walk are cleared here, so none of them outlives this call.
    vb::clearLastIgnoredError();
    return inside;
}

void setSettingsFolderAccess(std::function<std::shared_ptr<cOutlookFolder>()> access)
{
    settingsFolderAccess() = std::move(access);
}

void subWriteReg()
{
    // Every failure, including a missing helpdesk folder, is reported through subHandleError under
    // this routine's name and is not passed to the caller.
    try {
        subSetAction(QStringLiteral("Writing values to registry ") + kCrLf +
                     QStringLiteral("Creating Scripting.FileSystemObject") + kCrLf +
                     QStringLiteral("This component is normally installed with Internet Explorer 4.0 or later"));
        auto shell = fncGetShell();
        // Raising before the first RegWrite leaves the registry untouched when no helpdesk folder
        // is set.
        if (!objHelpDeskFolder)
            vb::raiseError(vb::err::ObjectNotSet);
        const QString sz = QStringLiteral("REG_SZ");
        // All five values are written as REG_SZ strings, Minutes included.
        // cOutlookFolder::GetFolder reopens the folder by EntryID and StoreID, falls back to Path,
        // and checks the result against Name.
        shell->RegWrite(valuePath("Folder EntryID"), objHelpDeskFolder->EntryID(), sz);
        shell->RegWrite(valuePath("Folder StoreID"), objHelpDeskFolder->StoreID(), sz);
        shell->RegWrite(valuePath("Folder Path"), fncGetFolderPath(objHelpDeskFolder, objNameSpace), sz);
        shell->RegWrite(valuePath("Folder Name"), objHelpDeskFolder->Name(), sz);
        shell->RegWrite(valuePath("Minutes"), LNGMINUTES, sz);
        shell.reset();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("subWriteReg"));
    }
}

void subReadReg()
{
    std::shared_ptr<scripting::WshShell> shell;
    // The shell and the settings folder are each obtained in their own ignoreErrors. A failure
    // leaves that pointer null instead of ending the routine.
    vb::ignoreErrors([&] {
        shell = vb::objectAs<scripting::WshShell>(objOutlook->CreateObject(QStringLiteral("Wscript.Shell")));
    });
    std::shared_ptr<cOutlookFolder> folder;
    vb::ignoreErrors([&] {
        if (settingsFolderAccess())
            folder = settingsFolderAccess()();
    });
    // Stores one registry value into one member of the settings folder through a member pointer.
    // Each value is read in its own ignoreErrors: a null shell or folder, or a missing value,
    // leaves that member unchanged while the later values are still read.
    auto read = [&](const char* name, QString cOutlookFolder::*field) {
        vb::ignoreErrors([&] {
            if (!shell || !folder)
                vb::raiseError(vb::err::ObjectNotSet);
            const QString value = shell->RegRead(valuePath(name)).toString();
            (*folder).*field = value;
        });
    };
    // Only the four folder values are read back; the Minutes value that subWriteReg writes is not
    // read here.
    read("Folder EntryID", &cOutlookFolder::EntryID);
    read("Folder StoreID", &cOutlookFolder::StoreID);
    read("Folder Path", &cOutlookFolder::Path);
    read("Folder Name", &cOutlookFolder::Name);
    vb::clearLastIgnoredError();
}

outlook::FolderPtr fncValidateHelpdeskFolder()
{
    outlook::FolderPtr folder;
    QString address;
    // The starting address is the current folder's home page, upper-cased. Without an explorer or
    // a folder it stays empty, and the loop below asks for a folder.
    vb::ignoreErrors([&] {
        folder = vb::objectAs<outlook::Explorer>(objOutlook->ActiveExplorer())->CurrentFolder();
        address = folder->WebViewURL().toUpper();
    });
    vb::ignoreErrors([&] {
        // Phrases are loaded only while LNGCHOOSEFOLDER is still blank, so a language that is
        // already loaded is kept.
        if (LNGCHOOSEFOLDER.trimmed().isEmpty())
            LoadLanguages(settingsLanguageOrDefault());
    });
    vb::clearLastIgnoredError();
    // The loop ends only through the break with a folder that has the helpdesk home page, or at
    // once when the starting folder already has it. Cancelling the picker asks whether to exit;
    // answering No shows the picker again.
    while (!isHelpdeskHomePage(address)) {
        const outlook::FolderPtr picked = fncPickFolder(nullptr);
        if (!picked) {
            if (ui::MsgBox(QStringLiteral("Are you sure you want to exit?"), ui::vbYesNo | ui::vbInformation,
                           windowTitle()) == ui::vbYes)
                vb::EndAtOnce(0);  // at once, without the shutdown routine
            continue;
        }
        // -1 stays when DefaultItemType cannot be read, so such a folder is rejected like any
        // folder that holds neither mail nor posts.
        int32_t itemType = -1;
        vb::ignoreErrors([&] { itemType = picked->DefaultItemType(); });
        if (itemType != outlook::olMailItem && itemType != outlook::olPostItem) {
            address.clear();
            ui::MsgBox(notHelpdeskFolderMessage(
                           QStringLiteral("A valid Quillon public folder have has homepage path set to '")),
                       ui::vbOKOnly, vb::App().title);
            continue;
        }
        address.clear();
        vb::ignoreErrors([&] { address = picked->WebViewURL().toUpper(); });
        // folder takes the pick before the home-page test. When the test fails, the loop repeats
        // and the next pick replaces it, so the folder returned is the one whose address passed.
        folder = picked;
        if (isHelpdeskHomePage(address))
            break;
        ui::MsgBox(notHelpdeskFolderMessage(QStringLiteral("A valid Quillon public folder has its homepage path set to '")),
                   ui::vbOKOnly, vb::App().title);
    }
    vb::clearLastIgnoredError();
    return folder;
}

}  // namespace foundation
