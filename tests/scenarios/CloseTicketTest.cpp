// Close ticket: the ticket window's ribbon (client version 12) in the real
// mail host sends the helpdesk process its codes: Finish (0) writes the row
// closed and only then moves the post to Deleted Items (a work row saved
// before counts once), Task (2) opens a task of the ticket; with no helpdesk
// process Finish shows the add-in's failure box and changes nothing.
#include "Scenario.h"

#include "platform/office/FormPages.h"
#include "platform/office/UserScript.h"
#include "platform/outlook/UserScript.h"

using namespace scenario;

namespace {

class CloseTicketTest : public ScenarioTest {
protected:
    // Tickets made from mail, as the helpdesk process makes them; their
    // numbers by subject.
    QStringList ticketsFromMail(const QStringList& subjects)
    {
        for (const QString& subject : subjects)
            deliver(kMonitoredPath, subject);
        QStringList numbers;
        EXPECT_TRUE(waitFor([&] {
            numbers.clear();
            for (const QString& subject : subjects)
                if (const QString number = ticketNumber(subject); !number.isEmpty())
                    numbers << number;
            return numbers.size() == subjects.size();
        })) << diagnostics();
        return numbers;
    }
    // What a ticket made from mail lacks before it can be finished: a
    // responsible person, a problem type of the list and a work row (the
    // subject it has).
    void fillForFinish(const outlook::InspectorPtr& inspector, bool bound = true)
    {
        outlook::user::typeUserProperty(inspector, QStringLiteral("Responsible"), QStringLiteral("Jane Doe"));
        outlook::user::typeUserProperty(inspector, QStringLiteral("Problem Type"), QStringLiteral("Printer"));
        outlook::user::typeUserProperty(inspector, QStringLiteral("Minutes worked"), 20);
        office::user::clickControl(inspector, QStringLiteral("HelpDesk Item"), QStringLiteral("cmdAddWork"));
        // The helpdesk process has added the row once the log holds it and
        // the minutes box is empty again (it writes the log first): a save
        // before then would race its last writes.
        if (bound) {
            EXPECT_TRUE(waitFor([&] {
                const auto properties = inspector->CurrentItem()->UserProperties();
                return !properties->Find(QStringLiteral("Work descriptions"))->Value().toString().isEmpty() &&
                       properties->Find(QStringLiteral("Minutes worked"))->Value().toLong() == 0;
            })) << diagnostics();
        }
    }
    // The person presses a ribbon button of the ticket's window in the host.
    void pressRibbon(const outlook::InspectorPtr& inspector, const QString& controlId)
    {
        writeScript({{QStringLiteral("windows"),
                      QJsonArray{QJsonObject{{QStringLiteral("window"), QStringLiteral("inspector%1").arg(inspector->windowId())},
                                             {QStringLiteral("actions"), QJsonArray{QJsonObject{{QStringLiteral("click"), controlId}}}}}}}});
    }
    // The ticket posts in Deleted Items (a helpdesk process that ends puts
    // its marker post there too).
    int deletedTickets() const
    {
        int n = 0;
        for (const QJsonValue& item : list(QStringLiteral("\\\\Mailbox - Jane Doe\\Deleted Items")))
            n += field(item, "messageClass") == kTicketClass;
        return n;
    }
    // What the database holds of a ticket's closing.
    QString closing(const QString& number) const
    {
        return QStringLiteral("%1 %2 %3").arg(row(number, "blnClosed").toString(), row(number, "dteClosed").toString(),
                                              row(number, "intMinutesOpen").toString());
    }
    QVariant row(const QString& number, const char* column) const
    {
        return dbValue(QStringLiteral("SELECT %1 FROM tblTickets WHERE intTicketID = %2").arg(QString::fromLatin1(column), number));
    }
};

TEST_F(CloseTicketTest, FinishAndTaskReachTheHelpdeskProcessAndWithoutItFinishChangesNothing)
{
    startHost();
    Program& quillon = startQuillon();
    const QStringList numbers = ticketsFromMail({QStringLiteral("Printer jams"), QStringLiteral("Mouse broken"),
                                                 QStringLiteral("Screen flickers"), QStringLiteral("Keyboard sticks")});
    ASSERT_EQ(numbers.size(), 4);

    // Finish: the row is closed before the post moves.
    const outlook::InspectorPtr finished = openTicket(numbers[0]);
    fillForFinish(finished);
    pressRibbon(finished, QStringLiteral("cmdCloseTicket"));
    bool closedFirst = false;
    ASSERT_TRUE(waitFor([&] {
        if (deletedTickets() == 0)
            return false;
        closedFirst = row(numbers[0], "blnClosed").toInt() != 0;
        return true;
    })) << diagnostics();
    EXPECT_TRUE(closedFirst);
    EXPECT_GT(row(numbers[0], "dteClosed").toDouble(), 0);
    EXPECT_FALSE(row(numbers[0], "intMinutesOpen").isNull());
    EXPECT_EQ(row(numbers[0], "intMinutesWorked").toInt(), 20);
    EXPECT_EQ(tickets().size(), 3);

    // Finish after the person saved the window: the row of 20 minutes the
    // save wrote is not added a second time.
    const outlook::InspectorPtr saved = openTicket(numbers[3]);
    fillForFinish(saved);
    outlook::user::save(saved);
    ASSERT_TRUE(waitFor([&] { return row(numbers[3], "intMinutesWorked").toInt() == 20; })) << diagnostics();
    pressRibbon(saved, QStringLiteral("cmdCloseTicket"));
    ASSERT_TRUE(waitFor([&] { return deletedTickets() == 2; })) << diagnostics();
    EXPECT_NE(row(numbers[3], "blnClosed").toInt(), 0);
    EXPECT_EQ(row(numbers[3], "intMinutesWorked").toInt(), 20);
    EXPECT_EQ(dbValue(QStringLiteral("SELECT SUM(intMinutesWorked) FROM tblWork WHERE intTicketID = ") + numbers[3]).toInt(), 20);

    // Task: a task of the ticket opens in the client.
    const outlook::InspectorPtr tasked = openTicket(numbers[1]);
    pressRibbon(tasked, QStringLiteral("cmdCreateTask"));
    EXPECT_TRUE(waitFor([&] {
        for (const auto& inspector : app()->Inspectors()->all())
            if (inspector->CurrentItem()->Categories() == QLatin1String("HelpDesk Ticket"))
                return true;
        return false;
    })) << diagnostics();
    EXPECT_EQ(row(numbers[1], "blnClosed").toInt(), 0);

    // The helpdesk process ends with a switch of its explorer; back on the
    // helpdesk folder, Finish finds no process to send to.
    outlook::user::switchFolder(hostExplorer(), folder(kInboxPath));
    ASSERT_TRUE(quillon.waitForEnd()) << diagnostics();
    outlook::user::switchFolder(hostExplorer(), folder(kHelpdeskPath));
    const outlook::InspectorPtr unsent = openTicket(numbers[2], false);
    fillForFinish(unsent, false);
    const QString before = closing(numbers[2]);
    pressRibbon(unsent, QStringLiteral("cmdCloseTicket"));
    ASSERT_TRUE(waitFor([&] {
        for (const QJsonObject& box : recorded(QStringLiteral("box")))
            if (box.value(QStringLiteral("title")).toString() == QLatin1String("Send message failure..."))
                return true;
        return false;
    })) << diagnostics();
    EXPECT_EQ(row(numbers[2], "blnClosed").toInt(), 0);
    EXPECT_EQ(closing(numbers[2]), before);
    EXPECT_EQ(deletedTickets(), 2);
    EXPECT_TRUE(ticketPost(numbers[2]) != nullptr);
}

}  // namespace
