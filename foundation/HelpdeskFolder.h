#pragma once
// The helpdesk folder's identity in the per-user registry
// (HKCU\Software\Veldmark\Quillon: "Folder EntryID", "Folder StoreID",
// "Folder Path", "Folder Name", "Minutes") and the start-up check that the
// folder of the active explorer is a helpdesk folder (its home page ends in
// "Quillon.htm", any case).
#include "platform/outlook/Outlook.h"

#include <QString>
#include <functional>
#include <memory>

namespace foundation {

class cOutlookFolder;

inline const QString kRegistryKey = QStringLiteral("HKCU\\Software\\Veldmark\\Quillon");
inline const QString kHomePageName = QStringLiteral("Quillon.htm");
// The language-number file beside the home page. The home page lies in the
// program folder, where the settings program is "QuillonSettings" (programs
// carry no ".exe" here): the file's own extension keeps the two apart, so
// saving the language never overwrites the program.
inline const QString kLanguageFileName = QStringLiteral("QuillonSettings.lng");

void subWriteReg();
void subReadReg();
// The accepted helpdesk folder; the user may pick another or leave (which
// ends the process at once).
outlook::FolderPtr fncValidateHelpdeskFolder();
// Whether a home-page address ends with the page name (any case).
bool isHelpdeskHomePage(const QString& strWebViewUrl);
// Whether the folder is the helpdesk folder (objHelpDeskFolder, or any
// folder with the helpdesk home page) or lies inside one. Its items are
// tickets and ticket mail: such a folder is never monitored for incoming
// mail, whose marker post and conversions would land among the tickets.
// Nothing (no folder) is in none.
bool fncInHelpdeskFolder(const outlook::FolderPtr& ouiFolder);

// The settings object's folder reference (objSettings.objFolder) that
// subReadReg fills; the settings layer installs it. Null: nothing is read.
void setSettingsFolderAccess(std::function<std::shared_ptr<cOutlookFolder>()> access);

}  // namespace foundation
