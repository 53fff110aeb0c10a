// The helpdesk folder's registry record and the start-up check with its
// pick-or-leave loop.
#include "FoundationTest.h"

#include "foundation/HelpdeskFolder.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/MsgBox.h"
#include "platform/win/Registry.h"

using namespace foundation;
using foundationtest::endsProcess;
using foundationtest::MailProfileTest;

namespace {

// Each test gets a mail profile with the client running, calls attach(), and loads language 1's
// phrases.
class HelpdeskFolderTest : public MailProfileTest {
protected:
    void SetUp() override
    {
        MailProfileTest::SetUp();
        attach();
        LoadLanguages(1);
    }
    // Returns the value under kRegistryKey as an optional, so a missing value compares unequal to
    // any string.
    std::optional<QString> reg(const char* name)
    {
        return win::Registry::readString(kRegistryKey + QStringLiteral("\\") + QString::fromLatin1(name));
    }
};

}  // namespace

TEST_F(HelpdeskFolderTest, RecordIsWrittenAndReadValueByValue)
{
    objHelpDeskFolder = makeFolder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"));
    // After language 3 is loaded, the "Minutes" value written is that language's label.
    LoadLanguages(3);
    subWriteReg();
    EXPECT_EQ(reg("Folder EntryID"), objHelpDeskFolder->EntryID());
    EXPECT_EQ(reg("Folder StoreID"), objHelpDeskFolder->StoreID());
    EXPECT_EQ(reg("Folder Path"), QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"));
    EXPECT_EQ(reg("Folder Name"), QStringLiteral("Helpdesk"));
    EXPECT_EQ(reg("Minutes"), QStringLiteral("Gearbeitete Minuten"));

    // subReadReg fills whatever object the registered access function returns. Access is cleared
    // at the end with an empty function.
    auto target = std::make_shared<cOutlookFolder>();
    setSettingsFolderAccess([target] { return target; });
    subReadReg();
    EXPECT_EQ(target->EntryID, objHelpDeskFolder->EntryID());
    EXPECT_EQ(target->Path, QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"));

    // Only the path present: the other fields keep their values.
    for (const char* name : {"Folder EntryID", "Folder StoreID", "Folder Name"})
        win::Registry::remove(kRegistryKey + QStringLiteral("\\") + QString::fromLatin1(name));
    // With only Folder Path present, only Path changes. The values set just before stay as they
    // are.
    win::Registry::writeString(kRegistryKey + QStringLiteral("\\Folder Path"), QStringLiteral("\\\\Other\\Path"));
    target->EntryID = QStringLiteral("KEPT");
    target->Name = QStringLiteral("Kept name");
    subReadReg();
    EXPECT_EQ(target->Path, QStringLiteral("\\\\Other\\Path"));
    EXPECT_EQ(target->EntryID, QStringLiteral("KEPT"));
    EXPECT_EQ(target->Name, QStringLiteral("Kept name"));
    setSettingsFolderAccess({});
}

TEST_F(HelpdeskFolderTest, WriteFailureIsReported)
{
    objHelpDeskFolder = makeFolder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"));
    // The write failure is switched off right after the call, before any assertion can leave the
    // test.
    win::Registry::setWriteFailure(true);
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    const bool ended = endsProcess([] { subWriteReg(); });
    win::Registry::setWriteFailure(false);
    EXPECT_TRUE(ended);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_TRUE(answers.shown()[0].text.contains(QStringLiteral(" : subWriteReg ")));
}

TEST_F(HelpdeskFolderTest, HomePageRule)
{
    // Accepted pages are those whose file name is Quillon.htm in any case, given as a URL or a UNC
    // path. A query string, ".html" or an empty page is refused.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("file:///srv/helpdesk/quillon.htm"), true},
        {QStringLiteral("\\\\server\\share\\QUILLON.HTM"), true},
        {QStringLiteral("file:///srv/helpdesk/Quillon.htm?view=1"), false},
        {QStringLiteral("file:///srv/helpdesk/Quillon.html"), false},
        {QString(), false},
    };
    for (const auto& [url, accepted] : cases)
        EXPECT_EQ(isHelpdeskHomePage(url), accepted) << url.toStdString();
}

// A folder is in the helpdesk when it is the accepted helpdesk folder or
// carries the helpdesk home page (another helpdesk, or one before any was
// accepted), or lies inside such a folder.
TEST_F(HelpdeskFolderTest, AFolderIsInTheHelpdeskByTheAcceptedFolderOrItsHomePage)
{
    const QString top = QStringLiteral("\\\\Public Folders\\All Public Folders\\");
    const auto accepted = makeFolder(top + QStringLiteral("Helpdesk"));
    const auto acceptedInside = makeFolder(top + QStringLiteral("Helpdesk\\123\\Received"));
    const auto second = makeFolder(top + QStringLiteral("Second"), QStringLiteral("file:///srv/hd2/QUILLON.htm"));
    const auto secondInside = makeFolder(top + QStringLiteral("Second\\7"));
    const auto plain = makeFolder(top + QStringLiteral("Support"));
    const auto withQuery = makeFolder(top + QStringLiteral("Query"), QStringLiteral("file:///srv/hd/Quillon.htm?x=1"));
    // withAccepted is the expected answer while objHelpDeskFolder is the accepted folder, and
    // withoutAccepted while it is null. A null folder is never inside the helpdesk.
    const struct {
        outlook::FolderPtr folder;
        bool withAccepted;
        bool withoutAccepted;
    } cases[] = {
        {accepted, true, false},     {acceptedInside, true, false}, {second, true, true},
        {secondInside, true, true},  {plain, false, false},         {withQuery, false, false},
        {nullptr, false, false},
    };
    for (const bool known : {true, false}) {
        objHelpDeskFolder = known ? accepted : nullptr;
        for (const auto& c : cases)
            EXPECT_EQ(fncInHelpdeskFolder(c.folder), known ? c.withAccepted : c.withoutAccepted)
                << (c.folder ? c.folder->Name().toStdString() : "nothing") << " " << known;
    }
}

TEST_F(HelpdeskFolderTest, ActiveFolderWithTheHomePageIsAcceptedAtOnce)
{
    const auto helpdesk =
        makeFolder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"), QStringLiteral("file:///srv/hd/quillon.htm"));
    outlook::user::openExplorer(app(), helpdesk);
    // Phrases not loaded yet: those of the configured language are.
    LNGCHOOSEFOLDER.clear();
    setSettingsLanguage({[] { return true; }, [] { return int16_t(3); }});
    ui::ScriptedAnswers answers;
    const auto accepted = fncValidateHelpdeskFolder();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->EntryID(), helpdesk->EntryID());
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_FALSE(LNGCHOOSEFOLDER.isEmpty());
    EXPECT_EQ(LNGMINUTES, QStringLiteral("Gearbeitete Minuten"));
}

TEST_F(HelpdeskFolderTest, OtherFoldersLoopUntilOneIsAcceptedOrTheUserLeaves)
{
    const auto plain = makeFolder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Plain"));
    const auto contacts = ns()->GetDefaultFolder(outlook::olFolderContacts);
    const auto withQuery = makeFolder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Query"),
                                      QStringLiteral("file:///srv/hd/Quillon.htm?x=1"));
    const auto mailFolder = makeFolder(QStringLiteral("\\\\Mailbox - Jane Doe\\Inbox\\Helpdesk"),
                                       QStringLiteral("file:///srv/hd/QUILLON.HTM"), outlook::olMailItem);
    outlook::user::openExplorer(app(), plain);
    // The pickers answer in order: cancel, contacts, a page with a query, and then a mail folder
    // whose page is accepted even though it holds mail items.
    outlook::user::answerFolderPicker(nullptr);  // cancel, then No
    outlook::user::answerFolderPicker(contacts);
    outlook::user::answerFolderPicker(withQuery);
    outlook::user::answerFolderPicker(mailFolder);
    ui::ScriptedAnswers answers;
    // No answers the exit question after the cancel, and each OK answers one of the two refusal
    // notes. unanswered being 0 shows that every queued answer was used.
    answers.then(ui::vbNo).then(ui::vbOK).then(ui::vbOK);
    const auto accepted = fncValidateHelpdeskFolder();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->EntryID(), mailFolder->EntryID());
    ASSERT_EQ(answers.shown().size(), 3u);
    EXPECT_EQ(answers.shown()[0].text, QStringLiteral("Are you sure you want to exit?"));
    EXPECT_EQ(answers.shown()[0].style, ui::vbYesNo | ui::vbInformation);
    EXPECT_TRUE(answers.shown()[1].text.contains(QStringLiteral("have has homepage path set to 'Quillon.htm'.")));
    EXPECT_TRUE(answers.shown()[2].text.contains(QStringLiteral("has its homepage path set to 'Quillon.htm'.")));
    EXPECT_TRUE(answers.shown()[2].text.endsWith(QStringLiteral("'.\r\n\r\nPress OK to continue.")));
    EXPECT_EQ(answers.unanswered(), 0);

    // Cancel, then Yes: the process ends at once, without any further box.
    int closingRoutine = 0;
    // Both counters stay at 0, so neither routine runs when the user leaves here.
    setProcessEndRoutine([&closingRoutine] { ++closingRoutine; });
    vb::setShutdownRoutine([&closingRoutine] { ++closingRoutine; });
    outlook::user::answerFolderPicker(nullptr);
    answers.clear();
    answers.then(ui::vbYes);
    EXPECT_TRUE(endsProcess([] { fncValidateHelpdeskFolder(); }));
    EXPECT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(closingRoutine, 0);
    vb::setShutdownRoutine({});
}
