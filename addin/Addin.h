#pragma once
// QuillonClientTools, the mail client's add-in: its program-wide state and
// the procedures of its modules (modGlobals, modQlnButtons, modWMServer,
// modWMShared, modLanguage). The state lives in the add-in's library, one
// set per loaded library; the foundation parts the add-in carries (trace,
// error report, phrases, file system, client helpers) are the library's own
// copies, so loading it leaves the host's own state alone.
#include "platform/outlook/Outlook.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace scripting {
class TextStream;
}

namespace addin {

class cButtonHolder;
class cQlnRootFolder;

// ---- The library ------------------------------------------------------------------
// The title of its messages and report.
inline const QString kTitle = QStringLiteral("Quillon for Outlook");
// The ProgIDs of its creatable classes.
inline const QString kConnectProgId = QStringLiteral("QuillonClientTools.Connect");
inline const QString kButtonHolderProgId = QStringLiteral("QuillonClientTools.cButtonHolder");
// The bundle of its resources (phrase table, ribbon definitions, icon).
inline const QString kResourceBundle = QStringLiteral("QuillonClientTools");

// ---- Program-wide state (objOutlook, objHelpDeskFolder and the trace are the
// foundation copy's) ---------------------------------------------------------------
extern std::shared_ptr<cButtonHolder> objButtonHolder;
extern std::shared_ptr<cQlnRootFolder> objRootFolder;
extern bool blnIsHelpdeskFolder;
extern QString strFolderEntryID;
extern QString strFolderStoreID;

// Sets the foundation copy up for the add-in (title, report kind, phrase
// bundle). Done once, when the library creates its first object.
void subConfigureAddin();

// ---- modGlobals ----------------------------------------------------------------------
void subReadRegistry();
void subSetButton();
void subRunHelpdesk(const QString& strArgument);
void subPickHelpdeskFolder();
QString fncGetProgramFolder();
QString fncGetLastPathSegment(const QString& strText);
void subStartOutlook();

// ---- modQlnButtons -------------------------------------------------------------------
bool fncAddtoKBFlag();
void subSetAddtoKBFlag(bool& blnState);

// ---- modWMServer / modWMShared -------------------------------------------------------
void subSendMessage(int32_t& lngCode);
uint32_t WM_MYMESSAGE();

// ---- modLanguage ---------------------------------------------------------------------
void subLoadLanguage();
// The language-number file: open for reading when it exists, else created
// holding "1" (the stream then open for writing). Nothing when it cannot be
// opened or made.
std::shared_ptr<scripting::TextStream> fncOpenSettingsFile(const QString& strPath);
void fncLoadLanguages(int16_t& intLanguage);

}  // namespace addin
