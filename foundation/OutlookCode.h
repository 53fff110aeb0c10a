#pragma once
// The mail-client helpers every program shares: the program-wide client
// objects and the routine that attaches to (or starts) the client, typed and
// long user properties, folder paths both ways, the folder picker, the folder
// of the active explorer, the current user's name, the client's version, the
// helpdesk folder's home-page refresh and cOutlookFolder.
#include "platform/outlook/Outlook.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <functional>
#include <cstdint>

namespace ui {
class Form;
}

namespace foundation {

// ---- Program-wide objects (one per process; empty until set) --------------------
extern outlook::ApplicationPtr objOutlook;
extern outlook::NameSpacePtr objNameSpace;
extern outlook::FolderPtr objHelpDeskFolder;
extern QString strCurrentUser;
// The client's major version; 0 until known.
extern int16_t intOutlookVersion;

// Typed user properties: type codes.
enum PropertyType : int16_t { vbInteger = 2, vbDate = 7, vbString = 8, vbBoolean = 11 };

// Attaches to the running client (or starts one). Every caller passes 6 (the
// Inbox). Ends the process when the client cannot be reached or is older
// than version 9.
void fncStartOutlook(int32_t lngDefaultFolder = outlook::olFolderInbox);
// A library living inside the client reaches it its own way: the add-in
// installs its own start routine (which never ends its host), and
// fncStartOutlook, with everything that attaches through it (the error
// mail, the client's version), runs that instead. Empty: the programs' own.
void setStartOutlookRoutine(std::function<void()> routine);

void subSetOutlookValue(const outlook::ItemPtr& ouiItem, const QString& strName, const vb::Variant& varValue,
                        int16_t intType, bool blnQuiet = false, bool blnAddToFolderFields = false);
vb::Variant fncGetOutlookValue(const outlook::ItemPtr& ouiItem, const QString& strName, int16_t intType,
                               const vb::Variant& varDefault = {});

// Long texts: parts B0..BN of 1000 characters and BCount = N, where N is the
// length / 1000 rounded halves to even, never below the last non-empty part.
void subFixLongProperty(const outlook::ItemPtr& ouiItem, const QString& strText, const QString& strName,
                        bool varQuiet = false);
QString fncGetLongProperty(const outlook::ItemPtr& ouiItem, const QString& strName);
// The index of the last part for a text of that length.
int32_t longPropertyLastIndex(int32_t textLength);

// "\\Store\Folder\Sub" of a folder; the walk stops at the first ancestor
// whose name equals a store's name.
QString fncGetFolderPath(const outlook::FolderPtr& ouiFolder, const outlook::NameSpacePtr& objNameSpace);
// The folder of a "\\Store\Folder\Sub" path, or the shared Inbox of a
// recipient name; null when it does not resolve.
outlook::FolderPtr fncGetFolderFromPath(const QString& strPath);
// The client's folder picker; null when cancelled.
outlook::FolderPtr fncPickFolder(ui::Form* frmCaller = nullptr);
// objHelpDeskFolder := the folder of the active explorer (opening one on the
// default folder of that kind when needed).
void subConnectCurrentFolder(int32_t lngDefaultFolder);
QString fncGetCurrentUserName();
int16_t fncGetOutlookVersion();
// The number before the first point; strVersion is shortened to it.
int16_t fncMajorVersion(QString& strVersion);
void subRefreshCBHomepage();
// The forms-cache advice, ending with the description of the error given.
QString fncFormsCacheMessage(const QString& strErrorDescription);

// A reference to a folder by identifiers, path and name.
class cOutlookFolder : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("cOutlookFolder"); }
    QString Path;
    QString EntryID;
    QString StoreID;
    QString Name;
    outlook::FolderPtr GetFolder();
};

// Tests: forget the program-wide client objects.
void resetOutlookObjectsForTests();

}  // namespace foundation
