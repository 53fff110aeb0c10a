/*
 * Forwards each storage-side service to its foundation routine in a shorter form, so the storage
 * classes reach error reporting, action tracing, dictionaries, cell texts, field comparison, the
 * file-system object, phrases, shutdown and the folder identity through one place.
 * installFoundationHooks goes the other way: it gives the foundation callbacks that close the
 * connection, release objSettings and read the selected language and folder from objSettings.
 */
#include "storage/Glue.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/HelpdeskFolder.h"
#include "foundation/HtmlTemplates.h"
#include "foundation/Kit.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ado/Ado.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/FileSystemObject.h"
#include "storage/Database.h"
#include "storage/Settings.h"

namespace storage {

void subSetAction(const QString& strAction)
{
    foundation::subSetAction(strAction);
}

void reportError(const vb::Error& error, const QString& strProcedure)
{
    foundation::subHandleError(error, strProcedure);
}

std::shared_ptr<scripting::Dictionary> fncCreateDic()
{
    return foundation::fncCreateDic();
}

QString fncCellText(const vb::Variant& value)
{
    return foundation::fncCellText(value);
}

bool fieldChanged(const std::shared_ptr<ado::Recordset>& rs, const QString& name, const vb::Variant& newValue)
{
    return foundation::fncFieldChanged(*rs->Fields(), name, newValue);
}

std::shared_ptr<scripting::FileSystemObject> fso()
{
    // The set-up runs on every call, so objFSO is ready before the first caller uses it.
    foundation::subSetupFS();
    return foundation::objFSO;
}

QString fncStripTrailingSlash(const QString& path)
{
    return foundation::fncStripTrailingSlash(path);
}

QString phrase(const char* key)
{
    const QString* variable = foundation::phraseVariable(QString::fromLatin1(key));
    // An unknown key yields a null pointer, which is returned as an empty string rather than
    // dereferenced.
    return variable ? *variable : QString();
}

void subEnd()
{
    foundation::subEnd();
}

bool kitAvailable()
{
    return foundation::fncKitAvailable();
}

QString ticketHtmlTemplate()
{
    return foundation::fncTicketHTMLTemplate();
}

void readFolderIdentity(foundation::cOutlookFolder&)
{
    foundation::subReadReg();
}

void writeFolderIdentity(const foundation::cOutlookFolder&)
{
    foundation::subWriteReg();
}

// Each lambda reads objSettings when it is called, not when it is installed. Hooks installed
// before the settings are loaded therefore see them later. Without settings, the language reads as
// 1 and the folder as null.
void installFoundationHooks()
{
    foundation::setShutdownStep(foundation::ShutdownStep::CloseConnection, [] { subCloseConnection(); });
    foundation::setShutdownStep(foundation::ShutdownStep::ReleaseSettings, [] { objSettings.reset(); });
    foundation::setSettingsLanguage(foundation::SettingsLanguage{
        [] { return static_cast<bool>(objSettings); },
        [] { return objSettings ? objSettings->CurrentSelectedLanguage : int16_t(1); }});
    foundation::setSettingsFolderAccess(
        []() -> std::shared_ptr<foundation::cOutlookFolder> { return objSettings ? objSettings->objFolder : nullptr; });
}

}  // namespace storage
