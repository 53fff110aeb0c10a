// Phrase table loader, phrase variables, language names and codes.
#include "foundation/Phrases.h"

#include "foundation/ErrorHandling.h"
#include "platform/win/CodePage.h"
#include "platform/win/Resources.h"

#include <QHash>

namespace foundation {

// Each key listed in PhraseKeys.inc becomes a program-wide QString here. keyVariables below
// expands the same list into key and address pairs, so the variables and the lookup table stay in
// step and in the same order.
#define QUILLON_PHRASE(KEY) QString KEY;
#include "foundation/PhraseKeys.inc"
#undef QUILLON_PHRASE

std::shared_ptr<vb::Collection> colPhrases;
QString strLanguageNames[kLanguageCount];
int32_t lngLanguageCodes[kLanguageCount] = {};

namespace {

// One entry of the key list: the key spelled as in PhraseKeys.inc, and the address of the QString
// that a load fills for that key.
struct KeyVariable {
    const char* key;
    QString* variable;
};

// Built once on first call. Its order is the order of PhraseKeys.inc, which phraseKeys and
// LoadLanguages both follow.
const std::vector<KeyVariable>& keyVariables()
{
    static const std::vector<KeyVariable> list = {
#define QUILLON_PHRASE(KEY) {#KEY, &KEY},
#include "foundation/PhraseKeys.inc"
#undef QUILLON_PHRASE
    };
    return list;
}

// The seams are function-local statics, so each one exists on first use, whatever order the
// statics of other files are initialised in.
PhraseTableSource& tableSource()
{
    static PhraseTableSource source;
    return source;
}

QString& resourceBundleName()
{
    static QString bundle;
    return bundle;
}

SettingsLanguage& settingsLanguage()
{
    static SettingsLanguage access;
    return access;
}

// An installed source always wins. Otherwise the resource is read from the named bundle, and an
// empty name means the program's own resource.
QByteArray readTable()
{
    if (tableSource())
        return tableSource()();
    return win::LoadResData(QStringLiteral("LANGUAGE"), QStringLiteral("CUSTOM"), resourceBundleName());
}

// The language's Trim: blanks only.
QString trimBlanks(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

// Compares the ANSI code of the first character with 63, the code of '?'. An empty text never
// matches.
bool firstCharIsQuestionMarkInAnsi(const QString& text)
{
    return !text.isEmpty() && win::ansi::charCode(text.at(0)) == 63;
}

}  // namespace

const QStringList& phraseKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const auto& kv : keyVariables())
            list << QString::fromLatin1(kv.key);
        return list;
    }();
    return keys;
}

// The index holds the keys exactly as spelled in PhraseKeys.inc. The lookup upper-cases the given
// key first, so "lngadd" and "LNGADD" reach the same variable, LNGADD.
QString* phraseVariable(const QString& key)
{
    static const QHash<QString, QString*> index = [] {
        QHash<QString, QString*> map;
        for (const auto& kv : keyVariables())
            map.insert(QString::fromLatin1(kv.key), kv.variable);
        return map;
    }();
    return index.value(key.toUpper(), nullptr);
}

void subFillLanguageNames()
{
    static const char* const names[kLanguageCount] = {"Czech",   "Danish",    "Dutch",      "English",   "Finnish",
                                                      "French",  "German",    "Greek",      "Italian",   "Norwegian",
                                                      "Portuguese", "Slovenian", "Spanish", "Swedish", "Turkish"};
    for (int i = 0; i < kLanguageCount; ++i)
        strLanguageNames[i] = QString::fromLatin1(names[i]);
}

// Position i holds the column of strLanguageNames[i]. For example, position 0 (Czech) holds 13 and
// position 3 (English) holds 1.
void subInitLanguageCodes()
{
    static const int32_t codes[kLanguageCount] = {13, 12, 5, 1, 11, 7, 3, 10, 4, 9, 8, 15, 6, 2, 14};
    for (int i = 0; i < kLanguageCount; ++i)
        lngLanguageCodes[i] = codes[i];
}

QString fncRemoveApostrophes(const QString& strText)
{
    QString text = strText;
    text.remove(QLatin1Char('\''));
    return text;
}

void subReadPhrases(int16_t& intLanguage)
{
    try {
        subSetAction(QStringLiteral("Reading language phrases from resource file"));
        QByteArray bytes = readTable();
        // An odd trailing byte cannot form a character and is dropped. Each remaining byte pair
        // becomes one QChar.
        if (bytes.size() % 2)
            bytes.chop(1);
        // Taken as stored: the byte-order mark stays the first character.
        QString text(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
        // The byte-order mark has no ANSI form: it reads as "?" and goes.
        if (firstCharIsQuestionMarkInAnsi(text))
            text.remove(0, 1);

        colPhrases = std::make_shared<vb::Collection>();
        // For example, "A\r\nB\r\n" splits into "A", "B" and "", so rows is 2 and only A and B are
        // read.
        const QStringList parts = text.split(QStringLiteral("\r\n"));
        // The part after the last CR LF is never processed; the row counter
        // is 16-bit.
        const qsizetype rows = parts.size() - 1;
        // More than 32768 rows raises Overflow before any row is read.
        if (rows - 1 > 32767)
            vb::raiseError(vb::err::Overflow);
        for (qsizetype row = 0; row < rows; ++row) {
            const QStringList fields = parts.at(row).split(QLatin1Char('\t'));
            // A row that lacks the requested column raises an error, which ends the read at that
            // row. colPhrases keeps the rows added before it.
            if (intLanguage < 0 || intLanguage >= fields.size())
                vb::raiseError(vb::err::SubscriptOutOfRange);
            QString phrase = fields.at(intLanguage);
            if (phrase.isEmpty()) {
                // An empty cell falls back to the Italian column.
                if (fields.size() <= 4)
                    vb::raiseError(vb::err::SubscriptOutOfRange);
                phrase = fields.at(4);
            }
            auto record = std::make_shared<cPhrase>();
            record->LangConstant = fields.at(0);
            // Every key, not just the first, loses a leading character whose ANSI code is 63.
            if (firstCharIsQuestionMarkInAnsi(record->LangConstant))
                record->LangConstant.remove(0, 1);
            record->LangPhrase = fncRemoveApostrophes(phrase);
            colPhrases->Add(vb::Variant(record), record->LangConstant);
        }
    } catch (const vb::Error& e) {
        subHandleError(e.description(), e.number(), 0, QStringLiteral("subReadPhrases"));
    }
}

void LoadLanguages(int16_t intLanguage)
{
    try {
        subReadPhrases(intLanguage);
        subSetAction(QStringLiteral("Reading phrases from collection into variables"));
        // colPhrases is still null when subReadPhrases failed before creating it, for example when
        // the table could not be read.
        if (!colPhrases)
            vb::raiseError(vb::err::ObjectNotSet);
        for (const auto& kv : keyVariables()) {
            // Keys are filled in list order. A key missing from colPhrases makes Item fail. The
            // variables before it then hold the new texts, and the rest keep their previous ones.
            const auto record = colPhrases->Item(QString::fromLatin1(kv.key)).toObjectAs<cPhrase>();
            *kv.variable = record->LangPhrase;
        }
    } catch (const vb::Error& e) {
        subHandleError(e.description(), e.number(), 0, QStringLiteral("LoadLanguages"));
    }
}

// Both functions must be installed. If either one is empty, the result is 1.
int16_t settingsLanguageOrDefault()
{
    const auto& access = settingsLanguage();
    if (!access.exists || !access.exists())
        return 1;
    return access.currentSelectedLanguage ? access.currentSelectedLanguage() : 1;
}

// Errors are ignored, and index stays 0 when nothing matches. For example, language 2 is found at
// position 13, so the result is 13.
int16_t fncLanguageCodeIndex()
{
    int16_t index = 0;
    vb::ignoreErrors([&] {
        const int16_t language = settingsLanguageOrDefault();
        for (int16_t i = 0; i < kLanguageCount; ++i) {
            if (lngLanguageCodes[i] == language) {
                index = i;
                return;
            }
        }
    });
    return index;
}

// For example, " 3 " loads column 3. " Ticket" is not exactly "Ticket", so it is converted as a
// number.
void subLoadStartupLanguage(const QString& strCommandLine)
{
    int16_t language = 1;
    if (!(trimBlanks(strCommandLine).isEmpty() || strCommandLine == QStringLiteral("Ticket")))
        language = vb::Variant(trimBlanks(strCommandLine)).toInteger();
    LoadLanguages(language);
}

void setPhraseTableSource(PhraseTableSource source) { tableSource() = std::move(source); }
void setPhraseResourceBundle(const QString& bundle) { resourceBundleName() = bundle; }
void setSettingsLanguage(SettingsLanguage access) { settingsLanguage() = std::move(access); }

}  // namespace foundation
