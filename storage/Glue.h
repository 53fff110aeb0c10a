#pragma once
// The foundation services the storage classes call (error report, action
// trace, dictionaries, cell texts, field comparison, file-system object,
// phrases, messages), in the short forms used here.
#include "platform/vb/Error.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <memory>

namespace ado {
class Recordset;
}
namespace scripting {
class Dictionary;
class FileSystemObject;
}  // namespace scripting

namespace foundation {
class cOutlookFolder;
}

namespace storage {

void subSetAction(const QString& strAction);
// Hands the error to the central error report under the procedure's name
// (which ends the process, unless the report itself fails).
void reportError(const vb::Error& error, const QString& strProcedure);
std::shared_ptr<scripting::Dictionary> fncCreateDic();
QString fncCellText(const vb::Variant& value);
bool fieldChanged(const std::shared_ptr<ado::Recordset>& rs, const QString& name, const vb::Variant& newValue);
// The program-wide file-system object, made when needed.
std::shared_ptr<scripting::FileSystemObject> fso();
QString fncStripTrailingSlash(const QString& path);
// The phrase of a key ("LNGNAME") in the process's language.
QString phrase(const char* key);
// The process end of the program (its shutdown routine, then end).
[[noreturn]] void subEnd();
// Whether the MAPI kit can be used.
bool kitAvailable();
// The fixed ticket template of the print-out and ticket mails.
QString ticketHtmlTemplate();
// The helpdesk folder's identity in the registry.
void readFolderIdentity(foundation::cOutlookFolder& folder);
void writeFolderIdentity(const foundation::cOutlookFolder& folder);

}  // namespace storage
