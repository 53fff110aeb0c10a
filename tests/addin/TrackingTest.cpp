// The add-in's explorer tracking (the helpdesk-folder flag the ribbon asks),
// its commands to the helpdesk process, and its phrases from the language
// file beside the helpdesk folder's home page.
#include "AddinTest.h"
#include "HelperProcess.h"

#include "platform/com/Com.h"
#include "platform/win/WindowMessage.h"

#include <QDir>

using namespace addintest;

class TrackingTest : public AddinTest {
protected:
    // The flag as the ribbon sees it: the ticket controls offered for posts.
    bool flag() const { return !customUi(QStringLiteral("Microsoft.Outlook.Post.Read")).isEmpty(); }
};

TEST_F(TrackingTest, TheFlagFollowsTheFolderSwitchesOfTheFollowedExplorer)
{
    outlook::user::switchFolder(explorer, helpdesk());
    startHost();
    EXPECT_FALSE(flag());  // the explorer is followed, not examined, at start-up
    auto upper = folderWithHomePage(QStringLiteral("Upper"), QStringLiteral("file:C:\\Helpdesk\\QUILLON.HTM"));
    const struct {
        const char* name;
        outlook::FolderPtr folder;
        bool flag;
    } rows[] = {
        {"the helpdesk folder", helpdesk(), true},
        {"another folder", inbox, false},
        {"a home page in upper case", upper, true},
        {"a home page naming another page",
         folderWithHomePage(QStringLiteral("Other"), QStringLiteral("file:C:\\Helpdesk\\start.htm")), false},
        {"no home page", folderWithHomePage(QStringLiteral("Plain"), QString()), false},
        {"the helpdesk folder again", helpdesk(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        outlook::user::switchFolder(explorer, row.folder);
        EXPECT_EQ(flag(), row.flag);
    }
    // Closing the followed explorer clears it.
    auto second = outlook::user::openExplorer(app(), inbox);  // followed from now on
    EXPECT_TRUE(flag());                                     // unchanged by a new explorer
    outlook::user::closeWindow(second);
    EXPECT_FALSE(flag());
}

TEST_F(TrackingTest, ANewExplorerIsFollowedAndASwitchExaminesTheActiveExplorer)
{
    startHost();
    auto second = outlook::user::openExplorer(app(), inbox);
    // The first explorer is no longer followed.
    outlook::user::switchFolder(explorer, helpdesk());
    EXPECT_FALSE(flag());
    // A switch of the followed one examines the active explorer's folder,
    // which may be the other one's.
    explorer->Activate();
    second->SetCurrentFolder(folderWithHomePage(QStringLiteral("Elsewhere"), QString()));
    EXPECT_TRUE(flag());
    second->Activate();
    second->SetCurrentFolder(inbox);
    EXPECT_FALSE(flag());
    // The first one closing changes nothing.
    second->SetCurrentFolder(helpdesk());
    outlook::user::closeWindow(explorer);
    EXPECT_TRUE(flag());
}

TEST_F(TrackingTest, CommandsGoToTheHelpdeskProcessWindowOrTellItDoesNotRun)
{
    startHost();
    auto ticket = openPost(kTicketClass, false);
    // No helpdesk process: the message, nothing sent.
    call("SubExecuteAction", {control(QStringLiteral("cmdCloseTicket"), ticket)});
    ASSERT_EQ(answers->shown().size(), 1u);
    EXPECT_EQ(answers->shown()[0].title, QStringLiteral("Send message failure..."));
    EXPECT_EQ(answers->shown()[0].text,
              QStringLiteral("The Helpdesk Process (Quillon.exe) is not running!\r\nPlease restart Outlook and try again!"));
    EXPECT_EQ(answers->shown()[0].icon(), ui::vbInformation);

    // The process window by its caption: code 0 closes, 2 makes a task.
    answers->clear();
    std::vector<std::pair<uint32_t, int64_t>> received;
    win::MessageWindow window(QStringLiteral("Client Window - Quillon process"));
    window.setWindowProc([&](uint32_t message, int64_t wParam, int64_t lParam) {
        received.emplace_back(message, wParam);
        EXPECT_EQ(lParam, 0);
        return 0;
    });
    call("SubExecuteAction", {control(QStringLiteral("cmdCloseTicket"), ticket)});
    call("SubExecuteAction", {control(QStringLiteral("cmdCreateTask"), ticket)});
    call("SubExecuteAction", {control(QStringLiteral("ckAddtoKB"), ticket)});  // not a command
    const uint32_t id = win::RegisterWindowMessage(QStringLiteral("MSG_HELPDESK"));
    EXPECT_EQ(received, (std::vector<std::pair<uint32_t, int64_t>>{{id, 0}, {id, 2}}));
    EXPECT_TRUE(answers->shown().empty());
}

// The helpdesk process in a process of its own, busy with the command for
// longer than any time-out a send could be given (the seam cuts every one to
// 50 ms): the add-in waits for it and tells nothing.
TEST_F(TrackingTest, ACommandWaitsForABusyHelpdeskProcess)
{
    startHost();
    auto ticket = openPost(kTicketClass, false);
    win::setTimeOutLimitForTests(50);
    struct Restore {
        ~Restore() { win::setTimeOutLimitForTests(0); }
    } restore;
    HelperProcess quillon({QStringLiteral("receive"), QStringLiteral("Client Window - Quillon process"), QStringLiteral("500")});
    ASSERT_EQ(quillon.line(), QStringLiteral("ready 1"));
    call("SubExecuteAction", {control(QStringLiteral("cmdCreateTask"), ticket)});
    EXPECT_EQ(quillon.line().split(u' ').value(2), QStringLiteral("2"));  // "msg <id> <command> <parameter>"
    EXPECT_TRUE(answers->shown().empty());
    EXPECT_TRUE(quillon.finish());
}

TEST_F(TrackingTest, ThePhrasesComeFromTheLanguageFileWhenTheFolderIsKnownFirst)
{
    // The program the button starts, so that finding the folder shows nothing.
    QFile quillon(QDir(homeFolder().path()).filePath(QStringLiteral("Quillon")));
    ASSERT_TRUE(quillon.open(QIODevice::WriteOnly));
    quillon.close();
    quillon.setPermissions(quillon.permissions() | QFileDevice::ExeOwner);
    writeFolderRecord(helpdesk()->EntryID(), helpdesk()->StoreID());
    const QString file = homeFolder().file(foundation::kLanguageFileName);
    const struct {
        const char* name;
        std::optional<QByteArray> content;
        const char* finish;  // the close-ticket button's label
        bool report;
    } rows[] = {
        {"German with blanks around", QByteArray(" 3 "), "Abschließen", false},
        {"an empty file", QByteArray(""), "Finish", false},
        {"no file (made holding 1)", std::nullopt, "Finish", false},
        {"a letter", QByteArray("x"), "", false},
        {"a number beyond the table", QByteArray("16"), "", true},
    };
    int copy = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        answers->clear();
        QFile::remove(file);
        if (row.content) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*row.content);
        }
        // A library just loaded; its helpdesk folder found by a press before
        // the client's start-up completes.
        const QString path = program().file(QStringLiteral("libQuillonClientTools-%1.so").arg(++copy));
        ASSERT_TRUE(QFile::copy(library, path));
        addin::registerClientTools(path);
        vb::ObjectPtr addin = com::CreateObject(QStringLiteral("QuillonClientTools.Connect"));
        auto& events = dynamic_cast<office::IDTExtensibility2&>(*addin);
        std::vector<vb::Variant> custom;
        events.OnConnection(app(), office::ext_cm_Startup, nullptr, custom);
        addin->invoke(QStringLiteral("cmdCreateTicket"), vb::CallType::Method, {control(QStringLiteral("cmdCreateTicket"))});
        events.OnStartupComplete(custom);
        EXPECT_EQ(addin->invoke(QStringLiteral("GetLabel"), vb::CallType::Method, {control(QStringLiteral("cmdCloseTicket"))})
                      .toString(),
                  QString::fromUtf8(row.finish));
        EXPECT_EQ(answers->shown().size(), row.report ? 1u : 0u);
        if (row.report) {
            EXPECT_TRUE(answers->shown()[0].text.contains(QStringLiteral("subReadPhrases")));
        }
        if (!row.content) {
            QFile made(file);
            ASSERT_TRUE(made.open(QIODevice::ReadOnly));
            EXPECT_EQ(made.readAll(), QByteArray("1"));
        }
        events.OnDisconnection(office::ext_dm_HostShutdown, custom);
    }
}
