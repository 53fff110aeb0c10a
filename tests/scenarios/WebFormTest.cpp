// The web-form import through the real helpdesk process: a person presses
// the command bar's import button while the web-form server holds a good
// record, one nested too deep, one it answers with a server error, and one
// whose attachment cannot be fetched. Every record becomes a ticket, the
// attachment that did not come stays on the server and its ticket says so,
// and the helpdesk process goes on running. And a server that never
// confirms the removal: the process says so, lives on, and imports again
// only once it is started anew. And a record with a comment before it:
// kept as an unreadable ticket, at every import, the process going on.
#include "Scenario.h"

#include "foundation/OutlookCode.h"
#include "platform/office/UserScript.h"
#include "platform/outlook/UserScript.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "tests/platform/web/server/WebFormServer.h"

#include <QFile>

using namespace scenario;

namespace {

class WebFormTest : public ScenarioTest {
protected:
    void SetUp() override
    {
        ScenarioTest::SetUp();
        m_server = std::make_unique<testsupport::WebFormServer>(m_site.file(QStringLiteral("webform")));
        ASSERT_TRUE(m_server->isListening()) << m_server->refusal().toStdString();
        // The web-form path, as the settings' "Other settings" page saves it.
        foundation::objHelpDeskFolder = folder(kHelpdeskPath);
        auto& s = *storage::objSettings;
        s.GetSettings(false);
        s.OtherSettings->SetValue(QStringLiteral("PathToOnlineHelpDesk"), vb::Variant(m_server->baseAddress()));
        s.SaveSettings();
        storage::subCloseConnection();
        foundation::objHelpDeskFolder.reset();
    }
    void TearDown() override
    {
        ScenarioTest::TearDown();
        m_server.reset();
    }
    // The tickets' bodies by subject (one subject may come more than once).
    QMultiMap<QString, QString> bodies() const
    {
        QMultiMap<QString, QString> found;
        for (const QJsonValue& t : tickets())
            if (const auto post = std::dynamic_pointer_cast<outlook::PostItem>(ticketPost(prop(t, "Ticket ID"))))
                found.insert(post->Subject(), post->HTMLBody());
        return found;
    }

    testsupport::TempFolder m_site;
    std::unique_ptr<testsupport::WebFormServer> m_server;
};

}  // namespace

TEST_F(WebFormTest, TheImportButtonMakesATicketOfEveryRecordAndLeavesWhatDidNotComeOnTheServer)
{
    using testsupport::WebTicket;
    ASSERT_EQ(m_server->fileTicket({QStringLiteral("Ann Arbor"), QStringLiteral("ann@example.com"), QStringLiteral("555"),
                                    QStringLiteral("Printer offline"), QStringLiteral("It says offline."),
                                    QStringLiteral("2026-12-14"), QStringLiteral("photo.txt"), "the photo", {}}),
              1);
    m_server->fileTicket({QStringLiteral("Bob"), QStringLiteral("bob@example.com"), {}, QStringLiteral("Deep"),
                          QStringLiteral("x"), QStringLiteral("2026-12-14"), {}, {}, {}});
    m_server->writeFile(QStringLiteral("2.xml"), "<ticket><record>" + QByteArray("<e>").repeated(20000) + "x" +
                                                     QByteArray("</e>").repeated(20000) + "</record></ticket>");
    m_server->fileTicket({QStringLiteral("Cid"), QStringLiteral("cid@example.com"), {}, QStringLiteral("Busy"),
                          QStringLiteral("x"), QStringLiteral("2026-12-14"), {}, {}, {}});
    m_server->script(QStringLiteral("3.xml"), {.body = "The server is busy.", .status = 503});
    m_server->fileTicket({QStringLiteral("Dan Dale"), QStringLiteral("dan@example.com"), {},
                          QStringLiteral("Scanner jams"), QStringLiteral("Every page."), QStringLiteral("2026-12-14"),
                          QStringLiteral("log.txt"), "the log", {}});
    m_server->script(QStringLiteral("uploads/log.txt"), {.body = "Oops", .status = 500});

    startHost();
    Program& quillon = startQuillon();
    office::CommandBarControlPtr button;
    ASSERT_TRUE(waitFor([&] {
        return (button = helpdeskButton(hostExplorer(), QStringLiteral("Retrieve online tickets from web folder"))) !=
               nullptr;
    })) << diagnostics();
    office::user::clickButton(button);

    ASSERT_TRUE(waitFor([&] { return tickets().size() == 4 && !m_server->requestsTo(QStringLiteral("removeMasterXML.asp")).isEmpty(); }))
        << tickets().size() << diagnostics();
    const auto made = bodies();
    ASSERT_EQ(made.count(QStringLiteral("Unreadable web-form ticket")), 2);
    const QString unreadable = made.values(QStringLiteral("Unreadable web-form ticket")).join(QStringLiteral("\n"));
    EXPECT_TRUE(unreadable.contains(QStringLiteral("deeper than 256 levels"))) << unreadable.left(2000).toStdString();
    EXPECT_TRUE(unreadable.contains(QStringLiteral("file 3.xml could not be read"))) << unreadable.left(2000).toStdString();
    EXPECT_TRUE(unreadable.contains(QStringLiteral("The server is busy.")));
    EXPECT_TRUE(made.value(QStringLiteral("Scanner jams"))
                    .contains(QStringLiteral("could not be downloaded and was left on the web-form server")));
    EXPECT_EQ(ticketPost(ticketNumber(QStringLiteral("Printer offline")))->Attachments()->Count(), 1);
    EXPECT_EQ(ticketPost(ticketNumber(QStringLiteral("Scanner jams")))->Attachments()->Count(), 0);
    EXPECT_FALSE(boxesWith(QStringLiteral("could not be read (number 2, 3)")).empty()) << diagnostics();

    // The removal names the attachment that came, not the one that did not,
    // which stays where the caller left it.
    const auto removals = m_server->requestsTo(QStringLiteral("removeMasterXML.asp"));
    EXPECT_EQ(removals.last().idNames(), QStringList{QStringLiteral("photo.txt")});
    EXPECT_TRUE(QFile::exists(m_server->folder() + QStringLiteral("/uploads/log.txt")));
    EXPECT_TRUE(quillon.running()) << diagnostics();
}

// A web-form server that never confirms the removal (silent, then gone):
// the helpdesk process says so, lives on, and imports nothing more until it
// is started again.
TEST_F(WebFormTest, AServerSilentOnTheRemovalLeavesTheHelpdeskRunningAndStopsItsImportsUntilARestart)
{
    const QString permission = QStringLiteral("The permissions on the helpdesk web folder is not set with appropriate levels");
    const QString tooltip = QStringLiteral("Retrieve online tickets from web folder");
    m_server->fileTicket({QStringLiteral("Ann Arbor"), QStringLiteral("ann@example.com"), {}, QStringLiteral("Printer offline"),
                          QStringLiteral("It says offline."), QStringLiteral("2026-12-14"), {}, {}, {}});
    m_server->script(QStringLiteral("removeMasterXML.asp"), {.silent = true});

    startHost();
    Program& quillon = startQuillon();
    office::CommandBarControlPtr button;
    ASSERT_TRUE(waitFor([&] { return (button = helpdeskButton(hostExplorer(), tooltip)) != nullptr; })) << diagnostics();
    office::user::clickButton(button);
    ASSERT_TRUE(waitFor([&] { return !m_server->requestsTo(QStringLiteral("removeMasterXML.asp")).isEmpty(); }))
        << diagnostics();

    // The server goes without a word: the removal stays unconfirmed.
    const QString site = m_server->folder();
    const quint16 port = m_server->port();
    m_server.reset();
    ASSERT_TRUE(waitFor([&] { return !boxesWith(permission).empty(); })) << diagnostics();
    EXPECT_TRUE(quillon.running()) << diagnostics();
    EXPECT_TRUE(boxesWith(QStringLiteral("fncRemoveOnlineTicketFiles")).empty()) << diagnostics();

    // Back on the same address with a new record: a click fetches nothing;
    // the mail delivered after the click shows the click was handled.
    m_server = std::make_unique<testsupport::WebFormServer>(site, port);
    ASSERT_TRUE(m_server->isListening());
    m_server->fileTicket({QStringLiteral("Bob"), QStringLiteral("bob@example.com"), {}, QStringLiteral("Filed later"),
                          QStringLiteral("Later."), QStringLiteral("2026-12-14"), {}, {}, {}});
    office::user::clickButton(button);
    deliver(kMonitoredPath, QStringLiteral("Scanner on floor 3"), QStringLiteral("It stopped too."));
    ASSERT_TRUE(waitFor([&] { return !ticketNumber(QStringLiteral("Scanner on floor 3")).isEmpty(); })) << diagnostics();
    EXPECT_TRUE(m_server->requests().isEmpty());
    EXPECT_TRUE(ticketNumber(QStringLiteral("Filed later")).isEmpty());
    EXPECT_TRUE(quillon.running()) << diagnostics();

    // A new helpdesk process imports again (the records the server kept
    // come in once more, with the new one).
    outlook::user::switchFolder(hostExplorer(), folder(kInboxPath));
    ASSERT_TRUE(quillon.waitForEnd()) << diagnostics();
    outlook::user::switchFolder(hostExplorer(), folder(kHelpdeskPath));
    startQuillon();
    ASSERT_TRUE(waitFor([&] { return (button = helpdeskButton(hostExplorer(), tooltip)) != nullptr; })) << diagnostics();
    office::user::clickButton(button);
    ASSERT_TRUE(waitFor([&] {
        return !ticketNumber(QStringLiteral("Filed later")).isEmpty() &&
               !m_server->requestsTo(QStringLiteral("removeMasterXML.asp")).isEmpty();
    })) << diagnostics();
    EXPECT_EQ(m_server->waitingCount(), 0);
}

// A record with a comment before it, on the server at every import: the
// helpdesk process keeps it as an unreadable ticket naming why and lives
// on, and the next import of another such record ends nothing either.
TEST_F(WebFormTest, ARecordAfterACommentIsKeptAndNoImportEndsTheHelpdesk)
{
    const auto fileAfterAComment = [&](const QString& subject) {
        const int number = m_server->fileTicket({QStringLiteral("Ann Arbor"), QStringLiteral("ann@example.com"), {}, subject,
                                                 QStringLiteral("It says offline."), QStringLiteral("2026-12-14"), {}, {}, {}});
        const QString name = QStringLiteral("%1.xml").arg(number);
        QByteArray record = testsupport::readBytes(m_server->folder() + QLatin1Char('/') + name);
        m_server->writeFile(name, record.replace("<ticket>", "<ticket><!-- filed by the form -->"));
    };
    const QString tooltip = QStringLiteral("Retrieve online tickets from web folder");
    const auto kept = [&] { return bodies().values(QStringLiteral("Unreadable web-form ticket")); };
    fileAfterAComment(QStringLiteral("Printer offline"));

    startHost();
    Program& quillon = startQuillon();
    office::CommandBarControlPtr button;
    ASSERT_TRUE(waitFor([&] { return (button = helpdeskButton(hostExplorer(), tooltip)) != nullptr; })) << diagnostics();
    office::user::clickButton(button);
    ASSERT_TRUE(waitFor([&] {
        return kept().size() == 1 && !m_server->requestsTo(QStringLiteral("removeMasterXML.asp")).isEmpty();
    })) << diagnostics();
    EXPECT_TRUE(kept().front().contains(QStringLiteral("The first child of its root is a comment, not the record element")))
        << kept().front().left(2000).toStdString();
    EXPECT_TRUE(kept().front().contains(QStringLiteral("Printer offline")));
    EXPECT_TRUE(boxesWith(QStringLiteral("subGetTicketsFromXMLDocs")).empty()) << diagnostics();
    EXPECT_TRUE(quillon.running()) << diagnostics();

    fileAfterAComment(QStringLiteral("Scanner jams"));
    office::user::clickButton(button);
    ASSERT_TRUE(waitFor([&] {
        return kept().size() == 2 && m_server->requestsTo(QStringLiteral("removeMasterXML.asp")).size() == 2;
    })) << diagnostics();
    EXPECT_EQ(m_server->waitingCount(), 0);
    EXPECT_TRUE(boxesWith(QStringLiteral("subGetTicketsFromXMLDocs")).empty()) << diagnostics();
    EXPECT_TRUE(quillon.running()) << diagnostics();
}
