// Ticket mode: beside a watching helpdesk process, a mail selected in a
// second explorer (a switch of the watched one would end the process) and
// the add-in's button of the real host start a real "Quillon Ticket"; Yes
// to its question makes the ticket post and row, flags the source and
// shows the ticket, whose window the watching process binds. Client
// versions 11 and 12; at 12 also the ribbon button of an opened mail.
#include "Scenario.h"

#include "platform/office/FormPages.h"
#include "platform/office/UserScript.h"
#include "platform/outlook/UserScript.h"

#include <QJsonDocument>

using namespace scenario;

namespace {

// A window shows the ticket of that subject and a helpdesk process has bound
// it (its caller list is filled).
bool ticketWindowBound(const outlook::ApplicationPtr& app, const QString& subject)
{
    for (const auto& inspector : app->Inspectors()->all())
        if (inspector->CurrentItem()->Subject() == subject && inspector->CurrentItem()->MessageClass() == kTicketClass)
            return office::ModifiedFormPages(inspector)
                       ->Item(QStringLiteral("HelpDesk Item"))
                       ->Controls()
                       ->Item(QStringLiteral("cmbPerson"))
                       ->ListCount() > 0;
    return false;
}

template <int Version>
class TicketModeTest : public ScenarioTest {
protected:
    TicketModeTest() : ScenarioTest({.version = Version}) {}

    // Yes to "open the ticket now?".
    void answerOpenNow()
    {
        writeScript({{QStringLiteral("boxes"),
                      QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Do you want to open it now?")},
                                             {QStringLiteral("answer"), 6}}}}});
    }
    // What the Ticket-mode process did with the mail of that subject: the
    // post, the row, the flagged source, the ticket shown and bound by the
    // watching process, and the Ticket-mode process ended.
    void expectTicketFrom(const QString& subject, int ticketStarts)
    {
        QString number;
        ASSERT_TRUE(waitFor([&] { return !(number = ticketNumber(subject)).isEmpty(); })) << diagnostics();
        EXPECT_EQ(dbValue(QStringLiteral("SELECT strTicketSubject FROM tblTickets WHERE intTicketID = ") + number).toString(),
                  subject);
        // The source is flagged after the row is written: wait for it too.
        const bool flagged = waitFor([&] {
            for (const QJsonValue& mail : list(kInboxPath))
                if (field(mail, "subject") == subject)
                    return field(mail, "flagStatus") == QLatin1String("2") && field(mail, "flagRequest").contains(number);
            return false;
        });
        EXPECT_TRUE(flagged) << QJsonDocument(list(kInboxPath)).toJson().toStdString();
        // Shown, and bound by the watching process (its lists filled).
        EXPECT_TRUE(waitFor([&] { return ticketWindowBound(app(), subject); })) << diagnostics();
        EXPECT_EQ(starts(QStringLiteral("Quillon"), QStringList{QStringLiteral("Ticket")}), ticketStarts);
        // The Ticket-mode process has handed over and ended; the watching
        // one stays.
        EXPECT_TRUE(waitFor([&] { return processesOf(QStringLiteral("Quillon")).size() == 1; })) << diagnostics();
    }
    void run()
    {
        startHost();
        Program& watching = startQuillon();
        answerOpenNow();
        deliver(kInboxPath, QStringLiteral("Keyboard missing keys"));
        const outlook::ItemPtr mail = folder(kInboxPath)->Items()->Item(1);

        // The second explorer, on the Inbox: the add-in puts its button there.
        const outlook::ExplorerPtr second = outlook::user::openExplorer(app(), folder(kInboxPath));
        ASSERT_TRUE(waitFor([&] { return addinButton(second) != nullptr; })) << diagnostics();
        second->Activate();
        outlook::user::select(second, {mail});
        ASSERT_TRUE(pressAddinButton(second)) << diagnostics();
        expectTicketFrom(QStringLiteral("Keyboard missing keys"), 1);
        EXPECT_TRUE(watching.running());

        if (Version < 12)
            return;
        // The ribbon button of an opened mail.
        deliver(kInboxPath, QStringLiteral("Headset crackles"));
        outlook::ItemPtr other;
        const outlook::ItemsPtr inbox = folder(kInboxPath)->Items();
        for (int32_t i = 1; i <= inbox->Count(); ++i)
            if (inbox->Item(i)->Subject() == QLatin1String("Headset crackles"))
                other = inbox->Item(i);
        ASSERT_TRUE(other);
        const outlook::InspectorPtr opened = outlook::user::openItem(app(), other);
        writeScript({{QStringLiteral("boxes"),
                      QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Do you want to open it now?")},
                                             {QStringLiteral("answer"), 6}}}},
                     {QStringLiteral("windows"),
                      QJsonArray{QJsonObject{{QStringLiteral("window"), QStringLiteral("inspector%1").arg(opened->windowId())},
                                             {QStringLiteral("actions"),
                                              QJsonArray{QJsonObject{{QStringLiteral("click"), QStringLiteral("cmdCreateTicket")}}}}}}}});
        expectTicketFrom(QStringLiteral("Headset crackles"), 2);
        EXPECT_TRUE(watching.running());
    }
};

using TicketModeAt11 = TicketModeTest<11>;
using TicketModeAlone = TicketModeTest<12>;
using TicketModeAt12 = TicketModeTest<12>;

TEST_F(TicketModeAt11, TheAddinsButtonOnASelectedMailMakesTheTicketTheWatchingProcessBinds) { run(); }
TEST_F(TicketModeAt12, TheAddinsButtonAndRibbonMakeTicketsTheWatchingProcessBinds) { run(); }

}  // namespace

namespace {

// No process watches and no explorer shows the helpdesk folder: the
// Ticket-mode process opens one and becomes the watching process; a reply
// carrying the number, sent the same way, is filed with its ticket.
TEST_F(TicketModeAlone, WithNoExplorerOnTheHelpdeskTheTicketProcessOpensOneAndStays)
{
    startHost(false);
    answerOpenNow();
    deliver(kInboxPath, QStringLiteral("Printer offline"));
    const outlook::ExplorerPtr host = hostExplorer();
    outlook::user::select(host, {folder(kInboxPath)->Items()->Item(1)});
    ASSERT_TRUE(pressAddinButton(host)) << diagnostics();

    ASSERT_TRUE(waitFor([&] { return !ticketNumber(QStringLiteral("Printer offline")).isEmpty(); })) << diagnostics();
    const QString number = ticketNumber(QStringLiteral("Printer offline"));
    // It stays, watching from the explorer it opened on the helpdesk folder
    // (its window there; it runs no scan, so it watches no mail folder).
    EXPECT_TRUE(waitFor([] { return win::FindWindow(kWindowCaption).valid; })) << diagnostics();
    EXPECT_TRUE(waitFor([&] {
        for (const auto& explorer : app()->Explorers()->all())
            if (explorer->CurrentFolder()->EntryID() == folder(kHelpdeskPath)->EntryID())
                return true;
        return false;
    })) << diagnostics();
    const std::vector<qint64> ticketProcess = processesOf(QStringLiteral("Quillon"));
    ASSERT_EQ(ticketProcess.size(), 1u) << diagnostics();
    // The ticket is shown and bound; the person goes back to the Inbox's
    // explorer.
    ASSERT_TRUE(waitFor([&] { return ticketWindowBound(app(), QStringLiteral("Printer offline")); })) << diagnostics();

    // A reply carrying the number: filed into its "Received", then the
    // question, answered No.
    writeScript({{QStringLiteral("boxes"),
                  QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("saved with the ticket")},
                                         {QStringLiteral("answer"), 7}}}}});
    const QString reply = QStringLiteral("RE: Printer offline {%1}").arg(number);
    deliver(kInboxPath, reply);
    outlook::ItemPtr replyMail;
    const outlook::ItemsPtr inbox = folder(kInboxPath)->Items();
    for (int32_t i = 1; i <= inbox->Count(); ++i)
        if (inbox->Item(i)->Subject() == reply)
            replyMail = inbox->Item(i);
    ASSERT_TRUE(replyMail);
    host->Activate();
    outlook::user::select(host, {replyMail});
    ASSERT_TRUE(pressAddinButton(host)) << diagnostics();
    EXPECT_TRUE(waitFor([&] {
        for (const QJsonValue& mail : list(kHelpdeskPath + QStringLiteral("\\") + number + QStringLiteral("\\Received")))
            if (field(mail, "subject") == reply)
                return true;
        return false;
    })) << diagnostics();
    EXPECT_TRUE(waitFor([&] { return !boxesWith(QStringLiteral("saved with the ticket")).empty(); })) << diagnostics();
    EXPECT_EQ(tickets().size(), 1);
    // The second Ticket-mode process ends; the first still watches.
    EXPECT_TRUE(waitFor([&] { return processesOf(QStringLiteral("Quillon")) == ticketProcess; })) << diagnostics();
}

}  // namespace
