#pragma once
// The settings aggregate: the reference lists, the other settings, the
// database kind, the helpdesk folder's identity, the current user as a
// responsible person and the language number (kept in the file
// foundation::kLanguageFileName beside the helpdesk folder's home page).
#include "storage/Lists.h"
#include "storage/OtherSettings.h"
#include "storage/SimpleList.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace foundation {
class cOutlookFolder;
}

namespace storage {

class cSettings : public vb::Object {
public:
    cSettings();
    ~cSettings() override;
    QString typeName() const override { return QStringLiteral("cSettings"); }

    std::shared_ptr<cCallersList> Callers;
    std::shared_ptr<cResponsibles> Responsibles;
    std::shared_ptr<cSimpleList> Statuses;
    std::shared_ptr<cSimpleList> CallerCategories;
    std::shared_ptr<cProblemTypes> ProblemTypes;
    int32_t ReportTo = 0;  // 0 not settled, 2 Access file, 3 SQL Server
    QString ReportToValue;
    std::shared_ptr<cResponsible> CurrentResponsible;
    std::shared_ptr<cOtherSettings> OtherSettings;
    std::shared_ptr<cSimpleList> EmailFolders;
    std::shared_ptr<foundation::cOutlookFolder> objFolder;  // the helpdesk folder's identity
    int16_t CurrentSelectedLanguage = 1;

    void GetSettings(bool blnInstall = false);
    QString NewTicketHTML(const QString& ProblemDescription) const;
    void SaveSettings();
    // Takes over the lists and other settings stored in the database (what
    // other users saved since the last load) and nothing else: no language
    // file, no current responsible, no registry. False, with nothing
    // changed, when the database cannot be reached. A window that changes one
    // list entry or one setting calls it before the change and SaveSettings
    // after it.
    bool ReloadStoredSettings();
    // Reads the language-number file's content ("" when it was just created).
    QString fncGetSettingFile(const QString& strFilePath);
    void fncSetSettingFile(const QString& strLanguageFilePath, int16_t lngIndex);
    QString fncGetlanguage();
    int16_t fncReadLanguage();
    QString fncGetFilePath() const;
    static QString fncGetFileName(const QString& strLocation);

    // The full path of the language-number file once known.
    QString languageFilePath() const { return strLanguageFilePath; }

private:
    void subSetCurrentResponsible();
    QString strLanguageFilePath;
};

}  // namespace storage
