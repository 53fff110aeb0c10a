// Mail in: mail in a monitored folder becomes tickets while the real
// helpdesk process watches beside the real mail host, and its start scans
// what came before; a reply carrying "{n}" goes to ticket n; nothing of the
// watch is left once the host quits. Also run against an installed tree.
// A database that names the helpdesk folder as a monitored folder starts a
// process that says so once and watches the others.
#include "Scenario.h"

#include "foundation/OutlookCode.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <QJsonDocument>

using namespace scenario;

namespace {

class MailInTest : public ScenarioTest {
protected:
    // The ticket post of that subject, once it is there.
    QJsonObject ticketFor(const QString& subject)
    {
        QJsonObject found;
        waitFor([&] {
            for (const QJsonValue& t : tickets())
                if (field(t, "subject") == subject && !prop(t, "Ticket ID").isEmpty())
                    found = t.toObject();
            return !found.isEmpty();
        });
        return found;
    }
    // What a ticket became: post, row, converted source, confirmation.
    void expectTicket(const QString& subject, const QString& body)
    {
        const QJsonObject post = ticketFor(subject);
        ASSERT_FALSE(post.isEmpty()) << subject.toStdString() << diagnostics();
        EXPECT_EQ(field(post, "messageClass"), kTicketClass);
        const QString number = prop(post, "Ticket ID");
        const QString row = QStringLiteral(" FROM tblTickets WHERE intTicketID = ") + number;
        EXPECT_EQ(dbValue(QStringLiteral("SELECT strTicketSubject") + row).toString(), subject);
        EXPECT_EQ(dbValue(QStringLiteral("SELECT strCustomerName") + row).toString(), "Carl Caller");
        EXPECT_EQ(dbValue(QStringLiteral("SELECT strCustomerEmail") + row).toString(), "carl@example.com");
        EXPECT_TRUE(dbValue(QStringLiteral("SELECT strDescription") + row).toString().contains(body));
        EXPECT_EQ(dbValue(QStringLiteral("SELECT blnClosed") + row).toInt(), 0);

        // The source lies in "Converted", marked with the number.
        bool converted = false;
        waitFor([&] {
            for (const QJsonValue& mail : list(kMonitoredPath + QStringLiteral("\\Converted")))
                converted |= field(mail, "subject") == subject && field(mail, "billing") == number;
            return converted;
        });
        EXPECT_TRUE(converted) << subject.toStdString();
        // The caller's confirmation carries the number.
        const QString confirmation = QStringLiteral("Your request is ticket {%1}").arg(number);
        EXPECT_TRUE(waitFor([&] { return outgoingMails().join(QString()).contains(confirmation); }))
            << confirmation.toStdString();
    }
};

TEST_F(MailInTest, MailBecomesTicketsRepliesFindTheirTicketAndTheWatchEndsWithTheHost)
{
    // Before the start: the scan converts it.
    deliver(kMonitoredPath, QStringLiteral("Printer on floor 2 does not print"), QStringLiteral("Paper jam again."));
    startHost();
    Program& quillon = startQuillon();
    expectTicket(QStringLiteral("Printer on floor 2 does not print"), QStringLiteral("Paper jam again."));

    // While it watches: a mail with letters beyond ASCII.
    deliver(kMonitoredPath, QStringLiteral("Größere Bildschirme für Büro 3"), QStringLiteral("Zwei Monitore, bitte."));
    expectTicket(QStringLiteral("Größere Bildschirme für Büro 3"), QStringLiteral("Zwei Monitore, bitte."));
    EXPECT_EQ(dbCount(QStringLiteral("tblTickets")), 2);

    // A reply carrying the first ticket's number is filed with it.
    const QString first = prop(ticketFor(QStringLiteral("Printer on floor 2 does not print")), "Ticket ID");
    const QString reply = QStringLiteral("RE: Your request is ticket {%1}").arg(first);
    deliver(kMonitoredPath, reply, QStringLiteral("It jams again."));
    EXPECT_TRUE(waitFor([&] {
        for (const QJsonValue& mail : list(kHelpdeskPath + QStringLiteral("\\") + first + QStringLiteral("\\Received")))
            if (field(mail, "subject") == reply)
                return true;
        return false;
    })) << diagnostics();
    EXPECT_EQ(dbCount(QStringLiteral("tblTickets")), 2);
    EXPECT_EQ(tickets().size(), 2);

    // While it watches, the monitored folder holds its marker post; the
    // host's quit ends the process and takes the marker with it.
    quitHost();
    EXPECT_TRUE(quillon.waitForEnd()) << diagnostics();
    EXPECT_TRUE(list(kMonitoredPath).isEmpty()) << QJsonDocument(list(kMonitoredPath)).toJson().toStdString();
    EXPECT_TRUE(boxesWith({}).empty()) << diagnostics();
}

TEST_F(MailInTest, AStoredHelpdeskFolderIsNotWatchedSaidOnceAndTheOthersAre)
{
    // An older database names the helpdesk folder and a folder inside it
    // beside the monitored folder.
    const QString inside = kHelpdeskPath + QStringLiteral("\\Archive");
    profile().folder(inside);
    foundation::objHelpDeskFolder = folder(kHelpdeskPath);
    auto& s = *storage::objSettings;
    s.GetSettings(false);
    s.EmailFolders->AddUnique(kHelpdeskPath);
    s.EmailFolders->AddUnique(inside);
    s.SaveSettings();
    storage::subCloseConnection();
    foundation::objHelpDeskFolder.reset();
    publishDatabase();
    writeScript({{QStringLiteral("boxes"),
                  QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("cannot be monitored")},
                                         {QStringLiteral("answer"), 1}}}}});
    // The start's scan makes a ticket of this one, which no later scan of
    // the helpdesk folder may take for mail.
    deliver(kMonitoredPath, QStringLiteral("Printer on floor 2 does not print"), QStringLiteral("Paper jam again."));
    startHost();
    Program& quillon = startQuillon();
    expectTicket(QStringLiteral("Printer on floor 2 does not print"), QStringLiteral("Paper jam again."));

    // Said once, naming both.
    ASSERT_TRUE(waitFor([&] { return !boxesWith(QStringLiteral("cannot be monitored")).empty(); })) << diagnostics();
    const std::vector<QJsonObject> said = boxesWith(QStringLiteral("cannot be monitored"));
    ASSERT_EQ(said.size(), 1u) << diagnostics();
    const QString text = said.front().value(QLatin1String("text")).toString();
    EXPECT_TRUE(text.contains(kHelpdeskPath + QStringLiteral("\r\n")) && text.endsWith(inside)) << text.toStdString();

    // The others are watched: mail that comes now becomes a ticket, and the
    // process lives on with no marker post among the tickets.
    deliver(kMonitoredPath, QStringLiteral("Scanner on floor 3 is offline"), QStringLiteral("No light at all."));
    expectTicket(QStringLiteral("Scanner on floor 3 is offline"), QStringLiteral("No light at all."));
    EXPECT_EQ(tickets().size(), 2) << QJsonDocument(tickets()).toJson().toStdString();
    for (const QJsonValue& item : tickets())
        EXPECT_EQ(field(item, "messageClass"), kTicketClass) << field(item, "subject").toStdString();
    EXPECT_TRUE(list(inside).isEmpty());
    EXPECT_EQ(dbCount(QStringLiteral("tblTickets")), 2);
    EXPECT_TRUE(quillon.running()) << diagnostics();
    EXPECT_TRUE(recorded(QStringLiteral("error")).empty()) << diagnostics();
    EXPECT_EQ(boxesWith({}).size(), 1u) << diagnostics();

    quitHost();
    EXPECT_TRUE(quillon.waitForEnd()) << diagnostics();
}

}  // namespace
