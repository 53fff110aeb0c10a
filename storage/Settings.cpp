// The settings aggregate: loading and saving every list and setting, finding
// the helpdesk folder, the language-number file and the new-ticket HTML.
#include "storage/Settings.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/HelpdeskFolder.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ado/Ado.h"
#include "platform/ado/SharedFile.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/vb/Paths.h"
#include "storage/ConnectionString.h"
#include "storage/Database.h"

namespace storage {

using foundation::subHandleError;
using foundation::subSetAction;

using vb::Variant;

namespace {

// Connects the foundation to the process's settings object: the shutdown
// routine releases it, the language helpers read its language and the
// registry routines its folder reference. Installed by every new settings
// object, so that it holds whichever object the process keeps.
void installSettingsHooks()
{
    // The lambdas read the global objSettings when called, not the object being built, so the
    // shutdown step, the language (1 without settings) and the folder reference (null without
    // settings) always follow the object the process keeps.
    foundation::setShutdownStep(foundation::ShutdownStep::ReleaseSettings, [] { objSettings.reset(); });
    foundation::setSettingsLanguage(foundation::SettingsLanguage{
        [] { return static_cast<bool>(objSettings); },
        [] { return objSettings ? objSettings->CurrentSelectedLanguage : int16_t(1); }});
    foundation::setSettingsFolderAccess(
        []() -> std::shared_ptr<foundation::cOutlookFolder> { return objSettings ? objSettings->objFolder : nullptr; });
}

}  // namespace

cSettings::cSettings()
{
    installSettingsHooks();
    Responsibles = std::make_shared<cResponsibles>();
    CallerCategories = std::make_shared<cSimpleList>();
    CallerCategories->ListName = foundation::LNGCALLERCATEGORY;
    Statuses = std::make_shared<cSimpleList>();
    Statuses->ListName = foundation::LNGSTATUS;
    Callers = std::make_shared<cCallersList>();
    ProblemTypes = std::make_shared<cProblemTypes>();
    OtherSettings = std::make_shared<cOtherSettings>();
    // Defaults are stored as text. Days count from Monday as 0, so 0 to 4 means Monday through
    // Friday. GetSettings replaces the whole dictionary when it loads, so these values last only
    // until then, while takeOverStoredSettings keeps any that the database lacks.
    OtherSettings->SetValue(QStringLiteral("LunchHours"), Variant("1"));
    OtherSettings->SetValue(QStringLiteral("ServiceHours"), Variant("1"));
    OtherSettings->SetValue(QStringLiteral("ServiceStart"), Variant("8:00:00 AM"));
    OtherSettings->SetValue(QStringLiteral("ServiceEnd"), Variant("5:00:00 PM"));
    OtherSettings->SetValue(QStringLiteral("BreakStart"), Variant("12:00:00 PM"));
    OtherSettings->SetValue(QStringLiteral("BreakEnd"), Variant("1:00:00 PM"));
    OtherSettings->SetValue(QStringLiteral("DayServiceStart"), Variant("0"));
    OtherSettings->SetValue(QStringLiteral("DayServiceEnd"), Variant("4"));
    EmailFolders = std::make_shared<cSimpleList>();
    ReportTo = 0;
    CurrentResponsible = std::make_shared<cResponsible>();
    objFolder = std::make_shared<foundation::cOutlookFolder>();
}

cSettings::~cSettings() = default;

namespace {

// A first run that joined a database already in use saves settings that were
// never loaded: the lists and settings stored there are taken over first, so
// that the save keeps them instead of emptying the shared tables. Settings of
// the new object that the database lacks (the defaults) are kept.
void takeOverStoredSettings(cSettings& s)
{
    s.Responsibles->FromRS(
        fncReturnRecordset(QStringLiteral("SELECT * From tblPersons ORDER BY strPersonName"), true, true, false));
    s.ProblemTypes->FromRS(
        fncReturnRecordset(QStringLiteral("SELECT * From tblTypes ORDER BY strTypeDescription"), true, true, false));
    s.CallerCategories->FromRS(fncReturnRecordset(
        QStringLiteral("SELECT * From tblCallerCategories ORDER BY strCallerCategory"), true, true, false));
    s.Statuses->FromRS(
        fncReturnRecordset(QStringLiteral("SELECT * From tblStatuses ORDER BY strStatus"), true, true, false));
    s.Callers->FromRS(
        fncReturnRecordset(QStringLiteral("SELECT * From tblCallers ORDER BY strFullName"), true, true, false));
    // A separate object is loaded and copied in name by name, so stored names overwrite the
    // object's values and any other names stay. Loading OtherSettings directly would replace it.
    cOtherSettings stored;
    stored.FromRS(fncReturnRecordset(QStringLiteral("tblOtherSettings"), true, true, false));
    const auto names = stored.DicList->Keys();
    const auto values = stored.DicList->Items();
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        s.OtherSettings->SetValue(names[i].toString(), values[i]);
    // Rebuilt from the merged setting, so the folder list matches what was stored.
    s.EmailFolders->FromString(s.OtherSettings->GetValue(QStringLiteral("EmailFolders"), 8).toString());
}

}  // namespace

void cSettings::GetSettings(bool blnInstall)
{
    try {
        // Persons come first because subSetCurrentResponsible below looks the user up in this
        // list.
        Responsibles->FromRS(
            fncReturnRecordset(QStringLiteral("SELECT * From tblPersons ORDER BY strPersonName"), true, true, false));
        takeJoinedExistingDatabase();  // this load takes over what is stored
        if (!cnnDatabase) {
            QString location = ReportToValue;
            // For ReportTo 3 the location is a connection string, and its password is removed
            // before it is shown.
            if (ReportTo == 3)
                location = connectionWithoutPassword(location, false);
            QString message = foundation::LNGERRCONNECTIONFAILED + QStringLiteral("\r\n") + location +
                              QStringLiteral("\r\n");
            if (ReportTo == 3)
                message += QStringLiteral("To re-install, please remove the DBConnection.txt file.");
            // Outlook is started if needed, only to show the message; errors while switching to
            // the inbox are ignored.
            if (!foundation::objOutlook)
                foundation::fncStartOutlook(6);
            foundation::subShowMessage(foundation::objOutlook, message);
            vb::ignoreErrors([] {
                auto explorer = foundation::objOutlook->ActiveExplorer();
                if (explorer)
                    explorer->SetCurrentFolder(foundation::objOutlook->GetNamespace(QStringLiteral("MAPI"))
                                                   ->GetDefaultFolder(outlook::olFolderInbox));
            });
            foundation::subEnd();
        }
        ProblemTypes->FromRS(fncReturnRecordset(QStringLiteral("SELECT * From tblTypes ORDER BY strTypeDescription"),
                                                true, true, false));
        CallerCategories->FromRS(fncReturnRecordset(
            QStringLiteral("SELECT * From tblCallerCategories ORDER BY strCallerCategory"), true, true, false));
        Statuses->FromRS(
            fncReturnRecordset(QStringLiteral("SELECT * From tblStatuses ORDER BY strStatus"), true, true, false));
        Callers->FromRS(
            fncReturnRecordset(QStringLiteral("SELECT * From tblCallers ORDER BY strFullName"), true, true, false));
        // This replaces the dictionary, so only stored settings remain. EmailFolders is parsed
        // after it because it reads the just-loaded value.
        OtherSettings->FromRS(fncReturnRecordset(QStringLiteral("tblOtherSettings"), true, true, false));
        EmailFolders->FromString(OtherSettings->GetValue(QStringLiteral("EmailFolders"), 8).toString());
        // fncReadLanguage needs objHelpDeskFolder; when the folder is not yet found here, the
        // language already held is kept.
        fncReadLanguage();
        subSetCurrentResponsible();
        foundation::strCurrentUser = CurrentResponsible->FullName;
        subCloseConnection();

        // The folder is looked for in order: the stored reference, then the same after reading the
        // registry, then the current folder via the inbox, and finally by asking the user until
        // one is picked.
        if (!foundation::objHelpDeskFolder) {
            foundation::objHelpDeskFolder = objFolder->GetFolder();
            if (!foundation::objHelpDeskFolder) {
                foundation::subReadReg();
                foundation::objHelpDeskFolder = objFolder->GetFolder();
            }
            if (!foundation::objHelpDeskFolder)
                foundation::subConnectCurrentFolder(outlook::olFolderInbox);
            while (!foundation::objHelpDeskFolder) {
                // 6 is the Yes answer. Yes opens the picker, and a cancelled pick asks again; No
                // unloads and ends.
                if (foundation::fncAskYesNo(foundation::objOutlook, foundation::LNGFAILEDTOFINDBRKFOLDER) == 6) {
                    auto picked = foundation::fncPickFolder(nullptr);
                    if (picked) {
                        foundation::objHelpDeskFolder = picked;
                        // The picked folder's path is stored and saved at once, so the next start
                        // finds it.
                        OtherSettings->SetValue(QStringLiteral("RootFolderPath"),
                                                Variant(foundation::fncGetFolderPath(picked, foundation::objNameSpace)));
                        SaveSettings();
                    }
                } else {
                    foundation::subUnloadAllAndEnd();
                }
            }
        }
        foundation::subWriteReg();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cSettings.GetSettings"));
    }
}

// An unknown user keeps the existing CurrentResponsible object, with only its name set.
void cSettings::subSetCurrentResponsible()
{
    const QString name = foundation::fncGetCurrentUserName();
    if (auto entry = Responsibles->Find(name))
        CurrentResponsible = entry;
    else
        CurrentResponsible->FullName = name;
}

// Builds a page with the problem and solution headings in the current language. The empty Problem
// span is then replaced by the description, inserted unchanged, so it is read as HTML.
QString cSettings::NewTicketHTML(const QString& ProblemDescription) const
{
    QString html = QStringLiteral(
                       "<html><head><style>p{ margin-bottom: -20 }</style></head><body topmargin='0' "
                       "leftmargin='0'><p><font color='blue' size='4'>") +
                   foundation::LNGPROBLEM +
                   QStringLiteral("</font></p><p><span id ='Problem'></span>&nbsp;</p><p>&nbsp;</p><p><font "
                                  "color='blue' size='4'>") +
                   foundation::LNGSOLUTION + QStringLiteral("</font></p><p>&nbsp;</p></body></html>");
    html.replace(QStringLiteral("<span id ='Problem'></span>"), ProblemDescription, Qt::CaseSensitive);
    return html;
}

bool cSettings::ReloadStoredSettings()
{
    // Asked first, so that an unreachable database leaves the lists as they are.
    if (!fncReturnRecordset(QStringLiteral("tblOtherSettings"), true, false, false))
        return false;
    // Merges rather than replaces, as takeOverStoredSettings does.
    takeOverStoredSettings(*this);
    return true;
}

// The merge runs before any ToRS, so rows stored by others are in the lists when they are written
// back.
void cSettings::SaveSettings()
{
    try {
        subSetAction(QStringLiteral("Saving setting values to database"));
        const RecordsetPtr persons = fncReturnRecordset(QStringLiteral("tblPersons"), false, true, false);
        if (takeJoinedExistingDatabase())
            takeOverStoredSettings(*this);
        Responsibles->ToRS(persons);
        ProblemTypes->ToRS(fncReturnRecordset(QStringLiteral("tblTypes"), false, true, false));
        CallerCategories->ToRS(fncReturnRecordset(QStringLiteral("tblCallerCategories"), false, true, false));
        Statuses->ToRS(fncReturnRecordset(QStringLiteral("tblStatuses"), false, true, false));
        Callers->ToRS(fncReturnRecordset(QStringLiteral("tblCallers"), false, true, false));
        // EmailFolders goes into OtherSettings before that list is written, so it is saved with
        // the rest.
        OtherSettings->SetValue(QStringLiteral("EmailFolders"), Variant(EmailFolders->ToString()));
        // Skipped while strLanguageFilePath is empty; only fncGetlanguage sets it.
        fncSetSettingFile(strLanguageFilePath, CurrentSelectedLanguage);
        OtherSettings->ToRS(fncReturnRecordset(QStringLiteral("tblOtherSettings"), false, true, false));
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cSettings.SaveSettings"));
    }
}

// Returns the file's whole text, or "" when the file is empty, missing or unreadable. A missing
// file is created holding "1" and sets the language to 1. Errors are swallowed and then cleared.
QString cSettings::fncGetSettingFile(const QString& strFilePath)
{
    QString content;
    vb::ignoreErrors([&] {
        foundation::subSetupFS();
        const auto& fs = foundation::objFSO;
        if (fs->FileExists(strFilePath)) {
            auto stream = fs->OpenTextFile(strFilePath, scripting::ForReading);
            if (!stream->AtEndOfStream())
                content = stream->ReadAll();
            stream->Close();
        } else {
            auto stream = fs->CreateTextFile(strFilePath, true, false);
            stream->Write(QStringLiteral("1"));
            stream->Close();
            // Every support user of a shared program folder writes it.
            ado::shareWithFolderGroup(vb::resolveForCreate(strFilePath));
            CurrentSelectedLanguage = 1;
        }
    });
    vb::clearLastIgnoredError();
    return content;
}

void cSettings::fncSetSettingFile(const QString& strLanguageFilePath, int16_t lngIndex)
{
    if (strLanguageFilePath.isEmpty())
        return;
    vb::ignoreErrors([&] {
        foundation::subSetupFS();
        auto stream = foundation::objFSO->CreateTextFile(strLanguageFilePath, true, false);
        // The language number is written as plain text; for example, 3 is stored as "3".
        stream->Write(QString::number(lngIndex));
        stream->Close();
        ado::shareWithFolderGroup(vb::resolveForCreate(strLanguageFilePath));
    });
    vb::clearLastIgnoredError();
}

QString cSettings::fncGetlanguage()
{
    // The file lies in the folder of the helpdesk folder's web view page. The path is kept for
    // SaveSettings.
    strLanguageFilePath = fncGetFilePath() + foundation::kLanguageFileName;
    return fncGetSettingFile(strLanguageFilePath).trimmed();
}

int16_t cSettings::fncReadLanguage()
{
    QString content;
    const bool ok = vb::ignoreErrors([&] {
        if (!foundation::objHelpDeskFolder)
            vb::raiseError(vb::err::ObjectNotSet);
        content = fncGetlanguage();
    });
    vb::clearLastIgnoredError();
    if (!ok)
        return CurrentSelectedLanguage;
    // Examples: "2.5" rounds half-even to 2, "3.5" to 4, while "16" or "abc" give 1.
    if (content.isEmpty()) {
        CurrentSelectedLanguage = 1;
    } else {
        // A number outside the table's 15 languages (or no number) would stop
        // every start: it reads as English.
        bool isNumber = false;
        const double value = content.toDouble(&isNumber);
        const double rounded = vb::roundHalfEven(value);
        CurrentSelectedLanguage =
            (isNumber && rounded >= 1 && rounded <= 15) ? static_cast<int16_t>(rounded) : int16_t(1);
    }
    return CurrentSelectedLanguage;
}

QString cSettings::fncGetFilePath() const
{
    QString address;
    vb::ignoreErrors([&] {
        if (foundation::objHelpDeskFolder)
            address = foundation::objHelpDeskFolder->WebViewURL();
    });
    vb::clearLastIgnoredError();
    address.remove(QStringLiteral("file://"), Qt::CaseSensitive);
    address.remove(QStringLiteral("file:"), Qt::CaseSensitive);
    const QString name = fncGetFileName(address);
    return address.left(address.size() - name.size());
}

QString cSettings::fncGetFileName(const QString& strLocation)
{
    // Scans back to the last slash or backslash. A string without one is returned whole, which
    // makes fncGetFilePath give "".
    for (qsizetype i = strLocation.size() - 1; i >= 0; --i) {
        const QChar c = strLocation.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/'))
            return strLocation.mid(i + 1);
    }
    return strLocation;
}

}  // namespace storage
