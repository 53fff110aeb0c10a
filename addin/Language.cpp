// modLanguage: the add-in's 13 phrases in the language of the language-number
// file beside the helpdesk folder's home page (English while no helpdesk
// folder is known), read from the add-in's own phrase table.
#include "addin/Addin.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/HelpdeskFolder.h"
#include "foundation/Phrases.h"
#include "platform/scripting/FileSystemObject.h"

namespace addin {

namespace {

// The phrases the add-in reads, in the order they are copied.
const char* const kAddinPhrases[] = {
    "LNGFINISH",       "LNGFINISHTT",       "LNGADDTOKB",        "LNGADDTOKBTT",  "LNGCREATETASK",
    "LNGCREATETASKTT", "LNGERRINAPP",       "LNGERRTHISERROR",   "LNGERRSYSTEMERROR", "LNGSUBROUTINE",
    "LNGERRLINE",      "LNGERRSENDREPORT",  "LNGO2KNEEDED",
};

QString trimBlanks(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

}  // namespace

void subLoadLanguage()
{
    // 1. The path needs the helpdesk folder: without one no path is formed
    // and no file is opened or made.
    QString strPath;
    const bool havePath = vb::ignoreErrors([&] {
        strPath = foundation::fncStripTrailingSlash(fncGetProgramFolder()) + QStringLiteral("\\") + foundation::kLanguageFileName;
    });
    // 2. and 3.
    QString strText = QStringLiteral("1");
    if (havePath) {
        vb::ignoreErrors([&] {
            // A stream just made is open for writing: reading it fails and
            // the text stays "1".
            const auto stream = fncOpenSettingsFile(strPath);
            strText = vb::deref(stream).ReadAll();
        });
    }
    // 4.
    vb::clearLastIgnoredError();
    // 5. A text that is no number loads nothing.
    int16_t intLanguage = 1;
    const QString trimmed = trimBlanks(strText);
    if (!trimmed.isEmpty() && !vb::ignoreErrors([&] { intLanguage = vb::Variant(trimmed).toInteger(); })) {
        vb::clearLastIgnoredError();
        return;
    }
    // 6.
    fncLoadLanguages(intLanguage);
}

std::shared_ptr<scripting::TextStream> fncOpenSettingsFile(const QString& strPath)
{
    std::shared_ptr<scripting::TextStream> stream;
    vb::ignoreErrors([&] {
        const auto& fso = vb::deref(foundation::objFSO);
        if (fso.FileExists(strPath)) {
            stream = fso.OpenTextFile(strPath, scripting::ForReading, false, scripting::TristateFalse);
        } else {
            stream = fso.CreateTextFile(strPath, true, false);
            stream->Write(QStringLiteral("1"));
        }
    });
    vb::clearLastIgnoredError();
    return stream;
}

void fncLoadLanguages(int16_t& intLanguage)
{
    try {
        foundation::subReadPhrases(intLanguage);
        if (!foundation::colPhrases)
            vb::raiseError(vb::err::ObjectNotSet);
        for (const char* key : kAddinPhrases) {
            const auto phrase = foundation::colPhrases->Item(QString::fromLatin1(key)).toObjectAs<foundation::cPhrase>();
            *foundation::phraseVariable(QString::fromLatin1(key)) = vb::deref(phrase).LangPhrase;
        }
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("fncLoadLanguages"));
    }
}

}  // namespace addin
