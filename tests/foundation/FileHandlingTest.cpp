// File, shell and scripting helpers.
#include "FoundationTest.h"

#include "platform/ado/Connection.h"
#include "platform/ado/Dao.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Controls.h"
#include "platform/win/Launcher.h"
#include "platform/win/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace foundation;
using foundationtest::endsProcess;
using foundationtest::FoundationTest;

namespace {

// Adds no fixture options, so each test starts from the system fixture's fresh process state, with
// the phrase bundle that FoundationTest::SetUp sets.
class FileHelpersTest : public FoundationTest {};

using testsupport::readFile;

}  // namespace

TEST_F(FileHelpersTest, TextHelpers)
{
    // fncCellText is expected to return an empty string for both Null and Empty. It puts an
    // apostrophe before any value that starts with a minus or plus sign, text or number alike:
    // "-5" becomes "'-5" and the integer -7 becomes "'-7". "5-3" stays as it is, because its sign
    // does not come first.
    const std::pair<vb::Variant, QString> cells[] = {
        {vb::Variant::null(), QString()}, {vb::Variant(), QString()},
        {vb::Variant("-5"), QStringLiteral("'-5")}, {vb::Variant("+49 30"), QStringLiteral("'+49 30")},
        {vb::Variant("5-3"), QStringLiteral("5-3")}, {vb::Variant(int32_t(-7)), QStringLiteral("'-7")},
    };
    for (const auto& [value, text] : cells)
        EXPECT_EQ(fncCellText(value), text);

    // Tag names match in any case, and the opening tag's attributes are dropped, while inner tags
    // such as <B> are kept. An opening body tag with no closing tag returns the input unchanged.
    // No body tag at all, or a cut-off "<b", returns an empty string.
    const std::pair<QString, QString> bodies[] = {
        {QStringLiteral("<html><Body class='x' onload=\"go()\">Hello <B>you</B></body></html>"),
         QStringLiteral("Hello <B>you</B>")},
        {QStringLiteral("<html><body>never closed"), QStringLiteral("<html><body>never closed")},
        {QStringLiteral("<html>no body here</html>"), QString()},
        {QStringLiteral("<b"), QString()},
    };
    for (const auto& [html, inner] : bodies)
        EXPECT_EQ(fncGetBody(html).toString(), inner) << html.toStdString();

    // Only one link is returned. In the first text the later http link wins over the earlier bare
    // www address, and the www address comes back only when it is the sole candidate. A UNC path
    // that starts with two backslashes counts as a link.
    const std::pair<QString, QString> links[] = {
        {QStringLiteral("see www.example.org and http://example.com/x now"), QStringLiteral("http://example.com/x")},
        {QStringLiteral("at https://secure.example.org/a"), QStringLiteral("https://secure.example.org/a")},
        {QStringLiteral("share \\\\server\\docs\\a.doc here"), QStringLiteral("\\\\server\\docs\\a.doc")},
        {QStringLiteral("go www.example.org"), QStringLiteral("www.example.org")},
        {QStringLiteral("no link"), QString()},
    };
    for (const auto& [text, link] : links)
        EXPECT_EQ(fncFindURL(text), link) << text.toStdString();

    EXPECT_EQ(fncStripTrailingSlash(QStringLiteral("C:\\Temp\\\\")), QStringLiteral("C:\\Temp\\"));
    EXPECT_EQ(fncStripTrailingSlash(QStringLiteral("/tmp/")), QStringLiteral("/tmp"));
    EXPECT_EQ(fncStripTrailingSlash(QString()), QString());
    // The result is everything up to and including the last separator, whether backslash or slash.
    // The file name is cut off, the separator stays, and any "file:" prefix is kept.
    EXPECT_EQ(fncGetFolderPart(QStringLiteral("file:\\\\srv\\share\\Quillon.htm")),
              QStringLiteral("file:\\\\srv\\share\\"));
    EXPECT_EQ(fncGetFolderPart(QStringLiteral("/home/x/Quillon.htm")), QStringLiteral("/home/x/"));
}

// Letters whose capital or small form is longer or shorter than they are
// ("ß" is "SS" in capitals, "İ" is two in small letters): the inner text is
// exactly what stands between the tags, wherever such letters stand (before
// the body too) and however many there are.
TEST_F(FileHelpersTest, TheBodyIsWhatStandsBetweenItsTagsWhateverItsLetters)
{
    // Each letter changes its length in UTF-16 units when its case changes, so the expected inner
    // text checks that the returned slice comes from the original string.
    for (const QString& letter : {QStringLiteral("ß"), QStringLiteral("ŉ"), QStringLiteral("ǰ"), QStringLiteral("ﬁ"),
                                 QStringLiteral("İ")}) {
        // The letter appears once inside a word and three times in a row. Nested tags and a CR LF
        // are included, so only the exact substring between the tags can match.
        const QString inner = QStringLiteral("<p>Die Stra") + letter + QStringLiteral("e ist ") + letter.repeated(3) +
                              QStringLiteral(" gesperrt.<br></p>\r\n<p>Solution</p>");
        // With the empty head the letters follow the opening tag. With the title head one letter
        // also stands before <BODY, which shifts every position after it.
        for (const QString& head : {QString(), QStringLiteral("<head><title>Gr") + letter + QStringLiteral("e</title></head>")}) {
            const QString html = QStringLiteral("<html>") + head + QStringLiteral("<BODY lang=\"de\">") + inner +
                                 QStringLiteral("</Body></html>");
            EXPECT_EQ(fncGetBody(html).toString(), inner) << html.toStdString();
        }
    }
}

TEST_F(FileHelpersTest, SavesTextFilesInThePrivateTemporaryFolder)
{
    QString name = QStringLiteral("OWCPrint.htm");
    QString text = QStringLiteral("<p class=\"a\">Grüße</p>");
    // Both arguments are taken by reference and rewritten. name becomes the full path written, and
    // text loses the quotes around attribute values (class="a" becomes class=a). Passing true puts
    // the file in the folder that fncGetTempPath returns.
    const QString path = fncSaveTextFile(name, text, true);
    EXPECT_EQ(name, path);
    EXPECT_EQ(text, QStringLiteral("<p class=a>Grüße</p>"));
    // objFSO is only used after subSetupFS has run.
    subSetupFS();
    EXPECT_TRUE(objFSO->FileExists(path));
    EXPECT_TRUE(path.endsWith(QStringLiteral("\\OWCPrint.htm")));
    EXPECT_TRUE(path.startsWith(fncGetTempPath()));

    // Locked files are passed over: OWCPrint1.htm, then OWCPrint12.htm.
    scripting::faults::lockFile(path);
    // The third save has to pass over two locked names. The expected name keeps the first suffix
    // and adds a 2 after it, rather than replacing it.
    QString second = QStringLiteral("OWCPrint.htm");
    QString again = QStringLiteral("two");
    const QString path1 = fncSaveTextFile(second, again, true);
    EXPECT_TRUE(path1.endsWith(QStringLiteral("\\OWCPrint1.htm"))) << path1.toStdString();
    scripting::faults::lockFile(path1);
    QString third = QStringLiteral("OWCPrint.htm");
    const QString path12 = fncSaveTextFile(third, again, true);
    EXPECT_TRUE(path12.endsWith(QStringLiteral("\\OWCPrint12.htm"))) << path12.toStdString();
    // Reading the file back shows that the text went to the third name. "two" has no quotes, so it
    // is written unchanged.
    EXPECT_EQ(objFSO->OpenTextFile(path12)->ReadAll(), QStringLiteral("two"));

    // A fresh name when none is given.
    QString none;
    QString body = QStringLiteral("x");
    // An empty name makes the call generate a new one ending in ".ndf". With false the temporary
    // folder is not forced.
    EXPECT_TRUE(fncSaveTextFile(none, body, false).endsWith(QStringLiteral(".ndf")));

    // A name that would leave the temporary folder is refused.
    QString escape = QStringLiteral("../escape.htm");
    // A No is queued for any message box the refusal raises. The test checks only that the call
    // ends the process.
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    EXPECT_TRUE(endsProcess([&] { fncSaveTextFile(escape, body, true); }));
}

// Outside the temporary folder a locked file is not renamed. One box names the procedure, the No
// answer ends the process, and the file keeps its earlier content.
TEST_F(FileHelpersTest, LockedFileOutsideTheTemporaryFolderIsReported)
{
    testsupport::TempFolder folder;
    QString name = folder.file(QStringLiteral("report.htm"));
    QString text = QStringLiteral("one");
    // With false the name is used as the full path, so the file lands in the test's own folder.
    fncSaveTextFile(name, text, false);
    scripting::faults::lockFile(name);
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    QString again = QStringLiteral("two");
    EXPECT_TRUE(endsProcess([&] { fncSaveTextFile(name, again, false); }));
    ASSERT_EQ(answers.shown().size(), 1u);
    // The message names the failing procedure between " : " and a space.
    EXPECT_TRUE(answers.shown()[0].text.contains(QStringLiteral(" : fncSaveTextFile ")));
    EXPECT_EQ(readFile(name), QStringLiteral("one"));
}

TEST_F(FileHelpersTest, DictionariesCompareAsTextAndSortWithoutCase)
{
    // Lookups ignore case, so Exists("APPLE") finds the key "Apple".
    auto dic = fncCreateDic();
    ASSERT_TRUE(dic);
    dic->Add(QStringLiteral("banana"), 1);
    dic->Add(QStringLiteral("Apple"), 2);
    dic->Add(QStringLiteral("cherry"), 3);
    dic->Add(QStringLiteral("apricot"), 4);
    EXPECT_TRUE(dic->Exists(QStringLiteral("APPLE")));
    // The sorted result is a new dictionary whose keys are ordered without regard to case ("Apple"
    // before "apricot"). Its items still follow their keys, and it keeps CompareMode 1. The source
    // dictionary is left empty.
    auto sorted = fncSortDictionary(dic, 1, false);
    ASSERT_TRUE(sorted);
    EXPECT_EQ(dic->Count(), 0);
    QStringList keys;
    for (const auto& key : sorted->Keys())
        keys << key.toString();
    EXPECT_EQ(keys, (QStringList{"Apple", "apricot", "banana", "cherry"}));
    EXPECT_EQ(sorted->Item(QStringLiteral("cherry")).toLong(), 3);
    EXPECT_EQ(sorted->CompareMode(), 1);
}

TEST_F(FileHelpersTest, MissingScriptRuntimeIsRepairedOnceThenReported)
{
    struct Case {
        const char* progId;
        std::function<void()> road;
        QString procedure;
    };
    // Each case blocks one ProgID and expects exactly one box, which names the procedure that
    // tried to create the object, including the module prefix for fncCreateDic. The No answer ends
    // the process.
    const Case cases[] = {
        {"Scripting.FileSystemObject", [] { subSetupFS(); }, QStringLiteral("subSetupFS")},
        {"Scripting.Dictionary", [] { fncCreateDic(); }, QStringLiteral("modScriptingDic.fncCreateDic")},
    };
    for (const Case& c : cases) {
        // Process state is reset before each case so that nothing from the previous case's attempt
        // carries over.
        foundationtest::resetProcessState();
        com::blockProgId(QString::fromLatin1(c.progId));
        // Any start the repair makes is recorded rather than run.
        win::RecordingStarter starter;
        ui::ScriptedAnswers answers;
        answers.then(ui::vbNo);
        EXPECT_TRUE(endsProcess(c.road)) << c.progId;
        ASSERT_EQ(answers.shown().size(), 1u) << c.progId;
        EXPECT_TRUE(answers.shown()[0].text.contains(QStringLiteral(" : ") + c.procedure + QStringLiteral(" ")));
        // All blocks are lifted so that each case sees only its own missing ProgID.
        com::unblockAll();
    }
    // With Wscript.Shell blocked, fncGetShell shows one critical box whose text starts with
    // "ERROR" and a CR LF, and the process ends. No answer is queued for it.
    com::blockProgId(QStringLiteral("Wscript.Shell"));
    ui::ScriptedAnswers answers;
    EXPECT_TRUE(endsProcess([] { fncGetShell(); }));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_TRUE(answers.shown()[0].text.startsWith(QStringLiteral("ERROR\r\n")));
    EXPECT_EQ(answers.shown()[0].icon(), ui::vbCritical);
}

TEST_F(FileHelpersTest, ExecuteStartsSiblingsAndLinksWithoutAShell)
{
    testsupport::TempFolder programFolder;
    QFile program(programFolder.file(QStringLiteral("QuillonSettings")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    // The empty file must be executable by its owner, or it does not count as a program in
    // App().path.
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString before = vb::App().path;
    // App().path decides where subExecute looks, so it is pointed at the temporary folder and
    // restored at the end.
    vb::App().path = programFolder.path();
    win::RecordingStarter starter;
    ui::ScriptedAnswers answers;

    // The argument string "1" is passed as a single list element, and the program is started
    // directly rather than through a shell.
    subExecute(QStringLiteral("QuillonSettings"), QStringLiteral("1"), QString());
    ASSERT_EQ(starter.entries().size(), 1u);
    EXPECT_EQ(starter.entries()[0].kind, win::RecordingStarter::Kind::Start);
    EXPECT_EQ(starter.entries()[0].arguments, QStringList{QStringLiteral("1")});

    starter.clear();
    // The whole mailto link, spaces, semicolon and all, is handed over as one OpenUrl target. It
    // is not split or interpreted.
    subExecute(QStringLiteral("mailto:help@example.org?subject=a b;rm -rf"), QString(), QString());
    ASSERT_EQ(starter.entries().size(), 1u);
    EXPECT_EQ(starter.entries()[0].kind, win::RecordingStarter::Kind::OpenUrl);
    EXPECT_EQ(starter.entries()[0].target, QStringLiteral("mailto:help@example.org?subject=a b;rm -rf"));

    starter.clear();
    // English phrases are loaded, as in the template test, so the error text can be matched.
    LoadLanguages(1);
    // No such file exists in App().path, so nothing is started and one critical box reports the
    // path.
    subExecute(QStringLiteral("QuillonExampleData"), QString(), QString());
    EXPECT_TRUE(starter.entries().empty());
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_TRUE(answers.shown()[0].text.startsWith(QStringLiteral("Error trying to run the file at ")));
    EXPECT_EQ(answers.shown()[0].icon(), ui::vbCritical);

    answers.clear();
    subStartBrowser(QStringLiteral("http://intranet.example.org/helpdesk"));
    ASSERT_EQ(starter.entries().size(), 1u);
    EXPECT_EQ(starter.entries()[0].target, QStringLiteral("http://intranet.example.org/helpdesk"));
    // The starter was not cleared, so it keeps the one earlier entry. Text that is not a link
    // starts nothing and shows the failure message instead.
    subStartBrowser(QStringLiteral("not a link; echo hi"));
    EXPECT_EQ(starter.entries().size(), 1u);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, QStringLiteral("Failed to start web browser!"));
    vb::App().path = before;
}

// UNC paths become one smb address: backslashes turn into slashes, and spaces and # are
// percent-encoded, while ; and & are kept. A missing server name (three leading backslashes) or
// two bare backslashes is not a link.
TEST_F(FileHelpersTest, NetworkPathLinksOpenAsOneSmbAddress)
{
    win::RecordingStarter starter;
    ui::ScriptedAnswers answers;
    const struct {
        const char* link;
        const char* opened;  // nullptr: not a link
    } cases[] = {
        {"\\\\server\\share\\file", "smb://server/share/file"},
        {"\\\\fs01\\Help Desk\\Ticket #5.doc", "smb://fs01/Help%20Desk/Ticket%20%235.doc"},
        {"\\\\fs01\\share\\a;b & c", "smb://fs01/share/a;b%20&%20c"},
        {"\\\\\\share", nullptr},
        {"\\\\", nullptr},
    };
    for (const auto& c : cases) {
        // Both recorders are cleared for each case, so the counts belong to that case alone.
        starter.clear();
        answers.clear();
        subStartBrowser(QString::fromUtf8(c.link));
        if (c.opened) {
            ASSERT_EQ(starter.entries().size(), 1u) << c.link;
            EXPECT_EQ(starter.entries()[0].kind, win::RecordingStarter::Kind::OpenUrl);
            EXPECT_EQ(starter.entries()[0].target, QString::fromUtf8(c.opened));
            EXPECT_TRUE(answers.shown().empty()) << c.link;
        } else {
            EXPECT_TRUE(starter.entries().empty()) << c.link;
            ASSERT_EQ(answers.shown().size(), 1u) << c.link;
            EXPECT_EQ(answers.shown()[0].text, QStringLiteral("Failed to start web browser!"));
        }
    }
    // The link a caller's comment yields opens the same way.
    starter.clear();
    // The UNC path that fncFindURL returns goes straight into subStartBrowser.
    subStartBrowser(fncFindURL(QStringLiteral("See \\\\server\\share\\file for the log")));
    ASSERT_EQ(starter.entries().size(), 1u);
    EXPECT_EQ(starter.entries()[0].target, QStringLiteral("smb://server/share/file"));
}

TEST_F(FileHelpersTest, FieldChangeComparesWithTheStoredValue)
{
    testsupport::TempFolder folder;
    const QString file = folder.file(QStringLiteral("t.mdb"));
    // An empty Jet database is created through DAO and then opened through ADO. It holds one row
    // whose intMinutes is NULL.
    dao::DBEngine().CreateDatabase(file)->Close();
    auto connection = std::make_shared<ado::Connection>();
    connection->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file);
    connection->Execute(QStringLiteral("CREATE TABLE tblT (intTID INTEGER PRIMARY KEY, strName TEXT, intMinutes INTEGER)"));
    connection->Execute(QStringLiteral("INSERT INTO tblT (intTID, strName, intMinutes) VALUES (1, 'Printer', NULL)"));
    // The recordset stands on its only row, so the fields hold that row's stored values.
    const auto rs = connection->Execute(QStringLiteral("SELECT * FROM tblT"));
    const ado::FieldsPtr fields = rs->Fields();
    struct Case {
        const char* field;
        vb::Variant value;
        bool changed;
    };
    // The text comparison is case-sensitive, so "printer" counts as a change against "Printer". A
    // new Null is never a change, but any value over a stored Null is.
    const Case cases[] = {
        {"strName", QStringLiteral("Printer"), false},
        {"strName", QStringLiteral("printer"), true},
        {"strName", vb::Variant::null(), false},   // Null is never a change
        {"intMinutes", int32_t(5), true},          // stored Null
        {"intMinutes", vb::Variant::null(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fncFieldChanged(*fields, QString::fromLatin1(c.field), c.value), c.changed) << c.field;
    rs->Close();
    connection->Close();
}

TEST_F(FileHelpersTest, ComboFilledFromADictionaryKeepsItsValue)
{
    ui::ComboBox combo;
    combo.AddItem(QStringLiteral("old"));
    combo.setText(QStringLiteral("Printer"));
    auto dic = fncCreateDic();
    dic->Add(QStringLiteral("Network"), 1);
    dic->Add(QStringLiteral("Printer"), 2);
    // The earlier item "old" is gone afterwards, and the list holds the dictionary keys in the
    // order they were added. The text set before the fill remains.
    subFillComboFromDictionary(combo, *dic);
    EXPECT_EQ(combo.ListCount(), 2);
    EXPECT_EQ(combo.List(0), QStringLiteral("Network"));
    EXPECT_EQ(combo.Text(), QStringLiteral("Printer"));
}

TEST_F(FileHelpersTest, PrintingGoesThroughThePrintVerbOfThePrivateTemporaryFile)
{
    // The private temporary folder is the platform's temporary folder.
    EXPECT_EQ(fncGetTempPath(), win::tempFolder());
    QString name = QStringLiteral("OWCPrint.htm");
    QString html = QStringLiteral("<html><body>grid</body></html>");
    const QString path = fncSaveTextFile(name, html, true);
    win::RecordingStarter starter;
    // The file is handed to the print verb, not opened. The recorded target uses a forward slash,
    // while fncSaveTextFile's path ends in a backslash and the name.
    subPrintFile(path);
    ASSERT_EQ(starter.entries().size(), 1u);
    EXPECT_EQ(starter.entries()[0].kind, win::RecordingStarter::Kind::Print);
    EXPECT_TRUE(starter.entries()[0].target.endsWith(QStringLiteral("/OWCPrint.htm")));
}

TEST_F(FileHelpersTest, ExecuteLooksInTheGivenFolderFirstAndReportsAFailedStart)
{
    testsupport::TempFolder ownFolder;
    testsupport::TempFolder otherFolder;
    // An ASSERT inside the lambda leaves only the lambda, and the test goes on.
    auto makeProgram = [](const QString& path) {
        QFile program(path);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.close();
        program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    makeProgram(ownFolder.file(QStringLiteral("QuillonSettings")));
    makeProgram(ownFolder.file(QStringLiteral("QuillonExampleData")));
    makeProgram(otherFolder.file(QStringLiteral("QuillonSettings")));
    const QString before = vb::App().path;
    vb::App().path = ownFolder.path();
    LoadLanguages(1);
    win::RecordingStarter starter;
    ui::ScriptedAnswers answers;

    struct Case {
        const char* program;
        QString folder;
        QString startedFrom;
    };
    // The given folder is searched first and App().path second. A trailing slash on the given
    // folder makes no difference.
    const Case cases[] = {
        {"QuillonSettings", otherFolder.path(), otherFolder.path()},     // found in the given folder
        {"QuillonExampleData", otherFolder.path(), ownFolder.path()},    // not there: the program's own folder
        {"QuillonSettings", otherFolder.path() + QStringLiteral("/"), otherFolder.path()},
    };
    for (const Case& c : cases) {
        starter.clear();
        subExecute(QString::fromLatin1(c.program), QString(), c.folder);
        ASSERT_EQ(starter.entries().size(), 1u) << c.program;
        // Both sides are made absolute, and only the started file's directory is compared.
        EXPECT_EQ(QFileInfo(starter.entries()[0].target).absolutePath(), QFileInfo(c.startedFrom).absoluteFilePath())
            << c.program;
    }
    // None of the three starts showed a box.
    EXPECT_TRUE(answers.shown().empty());

    // A program that fails to start: the message names the path and the
    // failure, and the process goes on.
    starter.clear();
    // The next start fails with the given reason. The message names the path with ".exe" and the
    // reason, and endsProcess stays false, so the process continues. errorShown stays false.
    starter.failNext(QStringLiteral("no memory"));
    EXPECT_FALSE(endsProcess([] { subExecute(QStringLiteral("QuillonSettings"), QString(), QString()); }));
    ASSERT_EQ(answers.shown().size(), 1u);
    const QString text = answers.shown()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Error trying to run the file at "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("QuillonSettings.exe\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("no memory"))) << text.toStdString();
    EXPECT_EQ(answers.shown()[0].icon(), ui::vbCritical);
    EXPECT_FALSE(errorShown());
    vb::App().path = before;
}
