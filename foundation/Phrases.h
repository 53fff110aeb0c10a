#pragma once
// The phrase table and the language numbers: every text shown to a user in
// the user's language comes from the table each program carries as its
// resource "LANGUAGE" of type "CUSTOM" (UTF-16LE with byte-order mark, one
// row per key, the key and 15 language columns separated by TAB, every row
// ended by CR LF). A language's number is its column: 1 English, 2 Swedish,
// 3 German, 4 Italian, 5 Dutch, 6 Spanish, 7 French, 8 Portuguese,
// 9 Norwegian, 10 Greek, 11 Finnish, 12 Danish, 13 Czech, 14 Turkish,
// 15 Slovenian; 0 is the key column itself.
//
// A load copies every phrase into the program-wide text named by its key
// (foundation::LNGADD ...); they are empty until the first load.
#include "platform/vb/Collection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

namespace foundation {

// ---- Phrase variables -------------------------------------------------------
#define QUILLON_PHRASE(KEY) extern QString KEY;
#include "foundation/PhraseKeys.inc"
#undef QUILLON_PHRASE

// The keys in row order (184).
const QStringList& phraseKeys();
// The variable of a key (any case); nullptr for an unknown key.
QString* phraseVariable(const QString& key);

// ---- Records and collection -------------------------------------------------
class cPhrase : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("cPhrase"); }
    QString LangConstant;  // the key
    QString LangPhrase;    // the text in the loaded language
};

// The phrases of the last load keyed by LangConstant (keys without case);
// null before the first load.
extern std::shared_ptr<vb::Collection> colPhrases;

// ---- Language names and codes --------------------------------------------------
constexpr int kLanguageCount = 15;
// Positions 0..14: the names in alphabetical order, and the language number
// (column) of the language named at the same position.
extern QString strLanguageNames[kLanguageCount];
extern int32_t lngLanguageCodes[kLanguageCount];

void subFillLanguageNames();
void subInitLanguageCodes();

// ---- Loading ------------------------------------------------------------------
// Rebuilds colPhrases from the table for that column. Errors go to the error
// report under "subReadPhrases".
void subReadPhrases(int16_t& intLanguage);
// subReadPhrases, then every phrase into its variable. Errors go to the error
// report under "LoadLanguages".
void LoadLanguages(int16_t intLanguage);
// Position 0..14 in lngLanguageCodes of the settings' language (1 when no
// settings object exists); 0 when none matches. Never fails.
int16_t fncLanguageCodeIndex();
// Empty (after trimming blanks) or exactly "Ticket": language 1; otherwise
// the trimmed command line as a number (halves to even); a text that is no
// number raises 13 to the caller.
void subLoadStartupLanguage(const QString& strCommandLine);
QString fncRemoveApostrophes(const QString& strText);

// ---- Seams ----------------------------------------------------------------------
// Where the table's bytes come from: by default the program's own resource
// "LANGUAGE" of type "CUSTOM" (the add-in names its bundle). Tests give a
// fixture table here; an empty function returns to the default.
using PhraseTableSource = std::function<QByteArray()>;
void setPhraseTableSource(PhraseTableSource source);
// The resource bundle the default source reads (empty = the program's own).
void setPhraseResourceBundle(const QString& bundle);

// The settings aggregate as the language helpers see it: whether it exists
// and its CurrentSelectedLanguage. The settings layer installs it.
struct SettingsLanguage {
    std::function<bool()> exists;
    std::function<int16_t()> currentSelectedLanguage;
};
void setSettingsLanguage(SettingsLanguage access);
// The language of the settings object, or 1 when there is none.
int16_t settingsLanguageOrDefault();

}  // namespace foundation
