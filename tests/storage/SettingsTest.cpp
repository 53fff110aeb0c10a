// The settings aggregate: loading and saving everything, the current user,
// the language-number file beside the helpdesk folder's home page.
#include "StorageTestSupport.h"

#include "platform/ui/MsgBox.h"
#include "storage/Recordsets.h"

#include <QFile>

using namespace storage;
using vb::Variant;

namespace {
QString readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(f.readAll());
}
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}
}  // namespace

TEST_F(MailStorageTest, SettingsSavedAndLoadedInANewProcess)
{
    makeDatabase();
    // A first run saves the new settings (with the constructor's defaults)
    // before anything is loaded.
    objSettings->SaveSettings();
    objSettings->GetSettings(false);
    EXPECT_EQ(cnnDatabase, nullptr);  // closed after every load
    EXPECT_EQ(objSettings->CurrentSelectedLanguage, 1);
    EXPECT_EQ(readFile(languageFile()), QStringLiteral("1"));  // made holding 1
    // The current user is not a responsible person yet.
    EXPECT_EQ(objSettings->CurrentResponsible->FullName, QStringLiteral("Jane Doe"));
    EXPECT_EQ(objSettings->CurrentResponsible->ID, 0);

    objSettings->Responsibles->FromArray({{Variant("Jane Doe"), Variant("jane@example.org"), Variant(60)}});
    objSettings->ProblemTypes->FromArray({{Variant("Printer"), Variant("Hardware"), Variant(15)}});
    objSettings->Statuses->FromString(QStringLiteral("Open\r\nWaiting"));
    objSettings->CallerCategories->FromString(QStringLiteral("VIP"));
    objSettings->Callers->FromArray({{Variant("Carl"), Variant("c@example.org"), Variant("'+49 1"), Variant("VIP"), Variant("")}});
    objSettings->EmailFolders->FromString(QStringLiteral("\\\\Mailbox - Jane Doe\\Inbox"));
    objSettings->OtherSettings->SetValue(QStringLiteral("EmailFrom"), Variant(""));
    objSettings->CurrentSelectedLanguage = 7;
    objSettings->SaveSettings();
    EXPECT_EQ(readFile(languageFile()), QStringLiteral("7"));

    // A new process: a new settings object over the same files.
    subCloseConnection();
    objSettings = std::make_shared<cSettings>();
    objSettings->GetSettings(false);
    EXPECT_EQ(objSettings->CurrentSelectedLanguage, 7);
    EXPECT_EQ(objSettings->Statuses->Entries(), (QStringList{QStringLiteral("Open"), QStringLiteral("Waiting")}));
    EXPECT_EQ(objSettings->ProblemTypes->Find(QStringLiteral("printer"))->DefaultMinutes, 15);
    EXPECT_EQ(objSettings->Callers->Find(QStringLiteral("Carl"))->Telephone, QStringLiteral("'+49 1"));
    EXPECT_EQ(objSettings->EmailFolders->ToString(), QStringLiteral("\\\\Mailbox - Jane Doe\\Inbox"));
    EXPECT_EQ(objSettings->OtherSettings->GetValue(QStringLiteral("EmailFrom"), 8).toString(), QStringLiteral(" "));
    EXPECT_EQ(objSettings->OtherSettings->GetValue(QStringLiteral("ServiceEnd"), 8).toString(),
              QStringLiteral("5:00:00 PM"));
    // The current user is the list's own entry now.
    EXPECT_EQ(objSettings->CurrentResponsible, objSettings->Responsibles->Find(QStringLiteral("jane doe")));
    EXPECT_EQ(foundation::strCurrentUser, QStringLiteral("Jane Doe"));
    EXPECT_EQ(cnnDatabase, nullptr);
}

TEST_F(MailStorageTest, LanguageNumberFile)
{
    makeDatabase();
    const struct {
        const char* content;
        int language;
    } cases[] = {{" 7 ", 7}, {"15", 15}, {"99", 1}, {"0", 1}, {"x", 1}, {"", 1}};
    for (const auto& c : cases) {
        writeFile(languageFile(), c.content);
        objSettings = std::make_shared<cSettings>();
        objSettings->GetSettings(false);
        EXPECT_EQ(objSettings->CurrentSelectedLanguage, c.language) << c.content;
    }
}

TEST(SettingsPaths, FolderOfTheHomePage)
{
    EXPECT_EQ(cSettings::fncGetFileName(QStringLiteral("C:\\Helpdesk\\start.htm")), QStringLiteral("start.htm"));
    EXPECT_EQ(cSettings::fncGetFileName(QStringLiteral("start.htm")), QStringLiteral("start.htm"));
    EXPECT_EQ(cSettings::fncGetFileName(QStringLiteral("/a/start.htm/x\\start.htm")), QStringLiteral("start.htm"));
}

TEST_F(MailStorageTest, HomePageAddressGivesTheLanguageFile)
{
    helpdesk->SetWebViewURL(QStringLiteral("file://C:\\Helpdesk\\start.htm"));
    EXPECT_EQ(objSettings->fncGetFilePath(), QStringLiteral("C:\\Helpdesk\\"));
    helpdesk->SetWebViewURL(QStringLiteral("file:/srv/start.htm/help/start.htm"));
    EXPECT_EQ(objSettings->fncGetFilePath(), QStringLiteral("/srv/start.htm/help/"));
}

TEST_F(MailStorageTest, NoDatabaseEndsWithTheLocationButNoPassword)
{
    objSettings->ReportTo = 3;
    objSettings->ReportToValue = QStringLiteral("Server=db;Password=TopSecret;Database=Help");
    ui::ScriptedAnswers boxes;
    EXPECT_THROW(objSettings->GetSettings(false), vb::EndCalled);
    ASSERT_GE(boxes.shown().size(), 1u);
    const QString text = boxes.shown()[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("Server=db;Database=Help")));
    EXPECT_FALSE(text.contains(QStringLiteral("TopSecret")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("To re-install, please remove the DBConnection.txt file.")));
}

TEST_F(MailStorageTest, NewTicketHtmlAroundTheProblem)
{
    const QString html = objSettings->NewTicketHTML(QStringLiteral("Printer on fire"));
    EXPECT_TRUE(html.contains(QStringLiteral("<p>Printer on fire&nbsp;</p>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<span id ='Problem'>")));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<html><head><style>p{ margin-bottom: -20 }</style>")));
}
