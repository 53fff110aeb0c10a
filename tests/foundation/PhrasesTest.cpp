// The phrase table: the loader's rules over small fixture tables, the start-up
// language, the language codes, and the real table in all 15 languages.
#include "FoundationTest.h"

#include "platform/ui/MsgBox.h"
#include "platform/win/Resources.h"

#include <QFile>
#include <map>

using namespace foundation;
using foundationtest::FoundationTest;
using foundationtest::endsProcess;
using foundationtest::fixtureRow;
using foundationtest::fixtureRows;
using foundationtest::tableBytes;

namespace {

// The lambda keeps its own copy of the bytes, so the table stays readable after this call returns.
void useTable(const QByteArray& bytes)
{
    setPhraseTableSource([bytes] { return bytes; });
}

// The English texts that other windows and messages show at decisive
// points; a phrase table must carry them exactly (apostrophes included).
const std::map<QString, QString>& englishTexts()
{
    // The lambda runs once, on the first call; later calls return the same map.
    static const std::map<QString, QString> texts = [] {
        std::map<QString, QString> m;
        const std::pair<const char*, const char16_t*> rows[] = {
    {"LNGERRINAPP", u"There has been an error in this application."},
    {"LNGERRTHISERROR", u"This error has occured:"},
    {"LNGERRSYSTEMERROR", u"The system error message was:"},
    {"LNGSUBROUTINE", u"Sub routine"},
    {"LNGERRLINE", u"Error on line"},
    {"LNGERRSENDREPORT", u"Would you like to send an e-mail with an error report?"},
    {"LNGERROREXECUTE", u"Error trying to run the file at"},
    {"LNGO2KNEEDED", u"You need Outlook 2000 or later to run this application."},
    {"LNGCHOOSEFOLDER", u"Choose folder …"},
    {"LNGFAILEDTOFINDBRKFOLDER", u"The Quillon for Outlook folder can not be found. Would you like to select a folder now?"},
    {"LNGHDCLIENTTOOLS", u"You need to install the Quillon for Outlook Client Tools to use this functionality!"},
    {"LNGINSTALLNOW", u"Do you want to install now?"},
    {"LNGRESTARTOUTLOOK", u"You should restart MS Outlook now."},
    {"LNGERRCONNECTIONFAILED", u"Failed to open the database!"},
    {"LNGCHOOSECONNECTION", u"Database connection"},
    {"LNGSELECTDATABASECONNECTION", u"Choose which kind of database connection is to be used for reported data."},
    {"LNGCREATENEWACCESSDATABASE", u"Create new Access database"},
    {"LNGCREATESQLDATABASE", u"Create a new database on a MS SQL Server"},
    {"LNGSELECTEXISTINGSQLDB", u"Choose an existing MS SQL database, which has already been created from CreateDBOrvelle.sql"},
    {"LNGLOADEXAMPLEDATA", u"Load Example Data"},
    {"LNGINTEGRATEDSECURITY", u"Use trusted connection  - recommended"},
    {"LNGCONNECTIONFAILED", u"Connection failed!"},
    {"LNGCONNECTIONSUCCEEDED", u"Connection succeeded!"},
    {"LNGCHECKPERM", u"Check that you have the appropriate permissions!"},
    {"LNGFAILEDTOCREATESUBFOLDER", u"Failed to create subfolder"},
    {"LNGHDFOLDERNAME", u"Please give a name for the new Helpdesk/Issue Tracking folder."},
    {"LNGCHOOSEWHERETOCREATE", u"Choose where to create the new folder."},
    {"LNGTICKETCREATEDOPENNOW", u"A new ticket has been created. Do you want to open it now?"},
    {"LNGEMAILMOVEDTORECIEVEDSF", u"The e-mail has been saved with the ticket. Would you like to open the ticket now?"},
    {"LNGCORRUPTEDFORM", u"The Helpdesk ticket form is either not set or corrupted!<br>Please install the form 'Quillon[Language].fdm' found in the Quillon file folder<br>by Right-Clicking Quillon public folder > Properties > Forms > Manage > Install"},
    {"LNGALLVALUESNOTFILLEDOUT", u"All mandatory values are not filled out!"},
    {"LNGSTATEMINUTESWORKED", u"Please state the number of minutes worked on this problem"},
    {"LNGNONEXISTANTPROBLEMTYPE", u"The problem type you have entered does not exist yet!<br>Would you like to add it?"},
    {"LNGNONEXISTANTSTATUS", u"The Status you have entered does not exist yet!<br>Would you like to add it?"},
    {"LNGNONEXISTANTRESPONSIBLE", u"The Responsible you have entered does not exist yet!<br>Would you like to add it?"},
    {"LNGNONEXISTANTCALLERCATEGORY", u"The Caller category you have entered does not exist yet!<br>Would you like to add it?"},
    {"LNGFINISH", u"Close"},
    {"LNGFINISHTT", u"Closes this ticket - used when the problem is resolved."},
    {"LNGCREATETASK", u"Task"},
    {"LNGCREATETASKTT", u"Creates a Task based on this Helpdesk Ticket in your personal tasks"},
    {"LNGADDTOKB", u"Add to KB"},
    {"LNGADDTOKBTT", u"Check this box to make this ticket appear in the Knowledge Base"},
    {"LNGEMAILRECIEVED", u"Received"},
    {"LNGEMAILSENT", u"Sent"},
    {"LNGMINUTES", u"Minutes worked"},
    {"LNGASSIGNTO", u"Responsible"},
    {"LNGCREATEDAT", u"Created"},
    {"LNGSETTINGS", u"Configure"},
    {"LNGSETTINGSTT", u"Show settings"},
    {"LNGKBFIRSTTIME1", u"This seems to be the first time you use Quillon for Outlook Knowledge Base!"},
    {"LNGKBFIRSTTIME2", u"If you already have such an Outlook folder, please select it."},
    {"LNGUNABLETOFINDKB", u"Failed to get Knowledge Base Folder!"},
    {"LNGSTATISTICSUPDATEDAT", u"The statistics were updated at:"},
    {"LNGUPDATENOW", u"Do you want to update now?"},
    {"LNGNOONLINETICKETSFOUND", u"No online tickets found"},
    {"LNGONLINETICKETSCREATED", u"# tickets created from XXX!"},
    {"LNGWEBFOLDERPERMISSION", u"The permissions on the helpdesk web folder is not set with appropriate levels. Please consult your administrator!"},
    {"LNGONLINEINVALIDPATH", u"The Quillon online form does not exist in the specified web folder path!<br>Please consult your administrator/public folder owner to correct this."},
    {"LNGRETRIEVEONLINETICKETS", u"Retrieve online tickets"},
    {"LNGRETRIEVEONLINETICKETSTT", u"Retrieve online tickets from web folder"},
    {"LNGSEARCHCLOSEDTICKETS", u"Search closed tickets"},
    {"LNGCHOOSEFOLDERTOMONITOR", u"Choose folder to monitor. Incoming e-mail will be converted to HelpDesk tickets."},
    {"LNGENABLEONLINETRACKING", u"Enable Automatic Tracking"},
    {"LNGPATHTOONLINEFORM", u"Path to Helpdesk Online Form"},
        };
        // Keys are plain ASCII and texts UTF-16, and both are turned into QStrings.
        for (const auto& [key, text] : rows)
            m[QString::fromLatin1(key)] = QString::fromUtf16(text);
        return m;
    }();
    return texts;
}

QString realTableText()
{
    // The real table is read from the test bundle as UTF-16 units of two bytes each; its first
    // unit is the byte-order mark, which callers skip with mid(1).
    const QByteArray bytes = win::LoadResData(QStringLiteral("LANGUAGE"), QStringLiteral("CUSTOM"),
                                              foundationtest::kBundle);
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

}  // namespace

// ---- Loader rules over fixture tables ------------------------------------------------

TEST_F(FoundationTest, LoadingAColumnFillsEveryVariableAndTheCollection)
{
    // Each fixture cell reads "KEY:column", so a variable's value shows which key and column it
    // came from, and 184 rows give 184 phrases.
    useTable(tableBytes(fixtureRows()));
    // Languages 1, 4 and 15 cover the first, a middle and the last column.
    for (int16_t language : {int16_t(1), int16_t(4), int16_t(15)}) {
        LoadLanguages(language);
        EXPECT_EQ(LNGADD, QStringLiteral("LNGADD:%1").arg(language));
        EXPECT_EQ(LNGYEAR, QStringLiteral("LNGYEAR:%1").arg(language));
        ASSERT_TRUE(colPhrases);
        EXPECT_EQ(colPhrases->Count(), 184);
        // Keys of the collection are matched without regard to case.
        EXPECT_EQ(colPhrases->Item(QStringLiteral("lngerrline")).toObjectAs<cPhrase>()->LangPhrase,
                  QStringLiteral("LNGERRLINE:%1").arg(language));
    }
    // The load ends by copying the collection into the variables, which is the last action it
    // records.
    EXPECT_EQ(fncGetLastAction(), QStringLiteral("Reading phrases from collection into variables"));
}

TEST_F(FoundationTest, LanguageZeroLoadsTheKeysThemselves)
{
    useTable(tableBytes(fixtureRows()));
    // Language 0 selects the key column, so every variable holds its own key.
    LoadLanguages(0);
    for (const QString& key : phraseKeys())
        EXPECT_EQ(*phraseVariable(key), key);
}

TEST_F(FoundationTest, ApostrophesAreRemovedAndAnEmptyCellFallsBackToItalian)
{
    // Row 0 is LNGADD, and its column number is the language number: column 1 English, 2 Swedish,
    // 4 Italian.
    QStringList rows = fixtureRows();
    QStringList add = rows[0].split(QLatin1Char('\t'));
    add[1] = QStringLiteral("don't");
    add[2] = QString();  // Swedish missing
    add[4] = QStringLiteral("l'italiano");
    rows[0] = add.join(QLatin1Char('\t'));
    useTable(tableBytes(rows));

    LoadLanguages(1);
    // The apostrophe of "don't" is removed, while other rows load as usual.
    EXPECT_EQ(LNGADD, QStringLiteral("dont"));
    EXPECT_EQ(LNGALL, QStringLiteral("LNGALL:1"));
    LoadLanguages(2);
    // The empty Swedish cell takes the Italian text, which also loses its apostrophe.
    EXPECT_EQ(LNGADD, QStringLiteral("litaliano"));
    EXPECT_EQ(fncRemoveApostrophes(QStringLiteral("it's 'quoted'")), QStringLiteral("its quoted"));
}

TEST_F(FoundationTest, LanguageOutsideTheTableEndsInTheReportNamingTheReader)
{
    useTable(tableBytes(fixtureRows()));
    // 16 and -1 lie outside columns 1 to 15; each pass starts from reset process state with the
    // table set again.
    for (int16_t language : {int16_t(16), int16_t(-1)}) {
        foundationtest::resetProcessState();
        useTable(tableBytes(fixtureRows()));
        ui::ScriptedAnswers answers;
        answers.then(ui::vbNo);
        EXPECT_TRUE(endsProcess([&] { LoadLanguages(language); })) << language;
        ASSERT_EQ(answers.shown().size(), 1u);
        // The report names the reader subReadPhrases and error number 9.
        EXPECT_TRUE(answers.shown()[0].text.contains(QStringLiteral(" : subReadPhrases "))) << answers.shown()[0].text.toStdString();
        EXPECT_TRUE(answers.shown()[0].text.contains(QStringLiteral("#9"))) << answers.shown()[0].text.toStdString();
    }
}

TEST_F(FoundationTest, TableWithoutFinalLineEndLosesItsLastRowAndTheLoadReportsIt)
{
    // false leaves out the final line ending, so the last row, LNGYEAR, is lost: 183 phrases, and
    // the report comes from LoadLanguages.
    useTable(tableBytes(fixtureRows(), false));
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    EXPECT_TRUE(endsProcess([] { LoadLanguages(1); }));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_TRUE(answers.shown()[0].text.contains(QStringLiteral(" : LoadLanguages "))) << answers.shown()[0].text.toStdString();
    ASSERT_TRUE(colPhrases);
    EXPECT_EQ(colPhrases->Count(), 183);
    EXPECT_FALSE(colPhrases->Contains(QStringLiteral("LNGYEAR")));
}

TEST_F(FoundationTest, KeyTwiceOrMissingTableIsReported)
{
    struct Case {
        const char* name;
        std::function<void()> setup;
        QString procedure;
    };
    // An LNGADD row appended a second time, and a bundle with no phrase resource, are both
    // reported from subReadPhrases.
    const Case cases[] = {
        {"duplicate key", [] { useTable(tableBytes(fixtureRows() << fixtureRow(QStringLiteral("LNGADD")))); },
         QStringLiteral("subReadPhrases")},
        {"no resource", [] { setPhraseResourceBundle(QStringLiteral("NoSuchBundle")); },
         QStringLiteral("subReadPhrases")},
    };
    for (const Case& c : cases) {
        foundationtest::resetProcessState();
        c.setup();
        ui::ScriptedAnswers answers;
        answers.then(ui::vbNo);
        EXPECT_TRUE(endsProcess([] { LoadLanguages(1); })) << c.name;
        ASSERT_EQ(answers.shown().size(), 1u) << c.name;
        EXPECT_TRUE(answers.shown()[0].text.contains(QStringLiteral(" : ") + c.procedure + QStringLiteral(" ")))
            << c.name;
    }
}

// ---- Start-up language and language codes ---------------------------------------------------

TEST_F(FoundationTest, StartupLanguageFromTheCommandLine)
{
    struct Case {
        QString commandLine;
        QString expectedAdd;
    };
    // Empty, blank and "Ticket" keep English; numbers are trimmed, and 2.5 gives 2 while 3.5 gives
    // 4 by rounding half to even.
    const Case cases[] = {
        {QString(), QStringLiteral("LNGADD:1")},
        {QStringLiteral("   "), QStringLiteral("LNGADD:1")},
        {QStringLiteral("Ticket"), QStringLiteral("LNGADD:1")},
        {QStringLiteral(" 3 "), QStringLiteral("LNGADD:3")},
        {QStringLiteral("2.5"), QStringLiteral("LNGADD:2")},  // halves to even
        {QStringLiteral("3.5"), QStringLiteral("LNGADD:4")},
    };
    useTable(tableBytes(fixtureRows()));
    for (const Case& c : cases) {
        // Cleared first, so a case that loads nothing cannot pass on the previous case's value.
        LNGADD.clear();
        subLoadStartupLanguage(c.commandLine);
        EXPECT_EQ(LNGADD, c.expectedAdd) << c.commandLine.toStdString();
    }
}

TEST_F(FoundationTest, StartupLanguageOtherThanTicketOrANumberRaisesTypeMismatch)
{
    useTable(tableBytes(fixtureRows()));
    // Only the exact "Ticket" is accepted; other case or a trailing space makes it a failed number
    // conversion, raised to the caller as a type mismatch.
    for (const QString& commandLine : {QStringLiteral("ticket"), QStringLiteral("TICKET"), QStringLiteral("Ticket ")}) {
        try {
            subLoadStartupLanguage(commandLine);
            // Reaching this line means no error was raised.
            ADD_FAILURE() << commandLine.toStdString();
        } catch (const vb::Error& e) {
            EXPECT_EQ(e.number(), vb::err::TypeMismatch);
        }
    }
}

TEST_F(FoundationTest, LanguageNamesAndCodesAgree)
{
    subFillLanguageNames();
    subInitLanguageCodes();
    // Each name's position must carry that language's number.
    const std::map<QString, int> numbers = {
        {"English", 1},  {"Swedish", 2}, {"German", 3}, {"Italian", 4}, {"Dutch", 5},
        {"Spanish", 6},  {"French", 7},  {"Portuguese", 8}, {"Norwegian", 9}, {"Greek", 10},
        {"Finnish", 11}, {"Danish", 12}, {"Czech", 13}, {"Turkish", 14}, {"Slovenian", 15},
    };
    for (int i = 0; i < kLanguageCount; ++i) {
        EXPECT_EQ(lngLanguageCodes[i], numbers.at(strLanguageNames[i])) << i;
        if (i > 0) {
            // Strict order shows the names are sorted and none repeats.
            EXPECT_LT(strLanguageNames[i - 1], strLanguageNames[i]);
        }
    }
}

TEST_F(FoundationTest, LanguageCodeIndexFollowsTheSettings)
{
    subInitLanguageCodes();
    // With no settings object the result is English's position, 3.
    EXPECT_EQ(fncLanguageCodeIndex(), 3);  // no settings object: English
    int16_t language = 1;
    setSettingsLanguage({[] { return true; }, [&] { return language; }});
    // Positions follow the sorted names: Czech 0, English 3, Slovenian 11, Swedish 13; numbers
    // with no language, like 0, 99 and -3, also give 0, the same as Czech.
    const std::pair<int16_t, int16_t> cases[] = {{1, 3}, {2, 13}, {15, 11}, {13, 0}, {0, 0}, {99, 0}, {-3, 0}};
    for (const auto& [number, position] : cases) {
        language = number;
        EXPECT_EQ(fncLanguageCodeIndex(), position) << number;
    }
    // A settings read that raises an error also gives 0 instead of passing the error on.
    setSettingsLanguage({[] { return true; }, []() -> int16_t { vb::raiseError(vb::err::ObjectNotSet); }});
    EXPECT_EQ(fncLanguageCodeIndex(), 0);
}

// ---- The real table --------------------------------------------------------------------------

TEST_F(FoundationTest, RealTableHasTheStoredFormat)
{
    const QByteArray bytes = win::LoadResData(QStringLiteral("LANGUAGE"), QStringLiteral("CUSTOM"),
                                              foundationtest::kBundle);
    ASSERT_GE(bytes.size(), 2);
    // The bytes FF FE are the UTF-16 little-endian byte-order mark.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
    const QString text = realTableText().mid(1);
    // The final CRLF makes the split end in an empty element, which is removed before counting.
    ASSERT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    QStringList rows = text.split(QStringLiteral("\r\n"));
    rows.removeLast();
    ASSERT_EQ(rows.size(), 184);
    QStringList keys;
    for (const QString& row : rows) {
        EXPECT_FALSE(row.contains(QLatin1Char('\r')) || row.contains(QLatin1Char('\n'))) << row.toStdString();
        const QStringList fields = row.split(QLatin1Char('\t'));
        // Sixteen fields: the key and one text for each of the 15 languages, none of them blank.
        ASSERT_EQ(fields.size(), 16) << row.toStdString();
        keys << fields[0];
        for (int column = 1; column <= 15; ++column)
            EXPECT_FALSE(fields[column].trimmed().isEmpty()) << fields[0].toStdString() << " column " << column;
    }
    // The keys match phraseKeys() in the same order, and that order is sorted.
    EXPECT_EQ(keys, phraseKeys());
    QStringList sorted = keys;
    sorted.sort();
    EXPECT_EQ(keys, sorted);
}

TEST_F(FoundationTest, RealTableCarriesTheEnglishTextsOtherWindowsRelyOn)
{
    const QStringList rows = realTableText().mid(1).split(QStringLiteral("\r\n"));
    std::map<QString, QString> english;
    for (const QString& row : rows) {
        const QStringList fields = row.split(QLatin1Char('\t'));
        // Only complete rows count, so the empty element after the last CRLF is skipped.
        if (fields.size() == 16)
            english[fields[0]] = fields[1];
    }
    // Sixty-four texts are pinned in English.
    ASSERT_EQ(englishTexts().size(), 64u);
    for (const auto& [key, text] : englishTexts())
        EXPECT_EQ(english[key], text) << key.toStdString();
    // The domain example is checked only at its start and end.
    EXPECT_TRUE(english[QStringLiteral("LNGDOMAINEXAMPLE")].startsWith(QStringLiteral("(e.g. ")));
    EXPECT_TRUE(english[QStringLiteral("LNGDOMAINEXAMPLE")].endsWith(QStringLiteral("/helpdesk)")));
    for (const auto& row : rows) {
        const QStringList fields = row.split(QLatin1Char('\t'));
        if (fields.size() != 16 || fields[0] != QStringLiteral("LNGONLINETICKETSCREATED"))
            continue;
        for (int column = 1; column <= 15; ++column) {
            // Every translation must keep both the "#" and the "XXX" markers.
            EXPECT_TRUE(fields[column].contains(QLatin1Char('#')) && fields[column].contains(QStringLiteral("XXX")))
                << column;
        }
    }
}

TEST_F(FoundationTest, RealTableLoadsInEveryLanguageWithoutEmptyPhrases)
{
    ui::ScriptedAnswers answers;
    for (int16_t language = 1; language <= 15; ++language) {
        LoadLanguages(language);
        for (const QString& key : phraseKeys())
            EXPECT_FALSE(phraseVariable(key)->isEmpty()) << key.toStdString() << " in " << language;
    }
    // No language load produced a box.
    EXPECT_TRUE(answers.shown().empty());
    // The last load wins: Slovenian.
    EXPECT_EQ(LNGCANCEL, QStringLiteral("Prekliči"));
    // Language 3 is German.
    LoadLanguages(3);
    EXPECT_EQ(LNGCANCEL, QStringLiteral("Abbrechen"));
    LoadLanguages(1);
    EXPECT_EQ(LNGERRINAPP, QStringLiteral("There has been an error in this application."));
    // Loaded without its apostrophes.
    EXPECT_EQ(LNGCORRUPTEDFORM.count(QLatin1Char('\'')), 0);
    // The quotes around the form name are removed as well.
    EXPECT_TRUE(LNGCORRUPTEDFORM.contains(QStringLiteral("form Quillon[Language].fdm found")));
}

TEST_F(FoundationTest, OnlyAFirstCharacterWithoutAnAnsiFormIsDropped)
{
    // The text's UTF-16 units in native byte order, with no byte-order mark added.
    auto bytesOf = [](const QString& text) {
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    };
    const QString body = fixtureRows().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    struct Case {
        const char* name;
        QString text;
    };
    QStringList marked = fixtureRows();
    // A mark is put before the key of row 1 only.
    marked[1] = QChar(0xFEFF) + marked[1];  // a stray mark before a key
    const Case cases[] = {
        {"with the byte-order mark", QChar(0xFEFF) + body},
        {"without it", body},
        {"a mark before a later key", QChar(0xFEFF) + marked.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")},
    };
    for (const Case& c : cases) {
        foundationtest::resetProcessState();
        useTable(bytesOf(c.text));
        ui::ScriptedAnswers answers;
        LoadLanguages(1);
        // In all three cases the table loads without a box and with all 184 phrases, and the
        // marked row's key still matches.
        EXPECT_TRUE(answers.shown().empty()) << c.name;
        EXPECT_EQ(LNGADD, QStringLiteral("LNGADD:1")) << c.name;
        EXPECT_EQ(LNGADDEMAILFOLDER, QStringLiteral("LNGADDEMAILFOLDER:1")) << c.name;
        ASSERT_TRUE(colPhrases) << c.name;
        EXPECT_EQ(colPhrases->Count(), 184) << c.name;
    }
}
