// Ticket mail with per-ticket mail folders: the envelope of a ticket's
// window prepares a mail to its caller in the real mail host, the person
// presses Send there, the mail goes out and its copy is filed under the
// ticket's "Sent"; the "Received" tab lists the replies filed with the
// ticket, as the host shows them. The envelopes beside the caller's e-mail
// and beside the responsible person, clicked in the host's window one ticket
// after another, each bring up the ticket's mail in a new window, and
// neither process ends.
#include "Scenario.h"

#include "foundation/OutlookCode.h"
#include "platform/office/UserScript.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/UserScript.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace scenario;

namespace {

class TicketMailTest : public ScenarioTest {
protected:
    // The host's window for the mail of that subject, once there is one.
    outlook::InspectorPtr mailWindow(const QString& subject)
    {
        outlook::InspectorPtr found;
        waitFor([&] {
            for (const auto& inspector : app()->Inspectors()->all())
                if (inspector->CurrentItem()->Subject() == subject)
                    found = inspector;
            return found != nullptr;
        });
        return found;
    }
    // The mail window of that subject to that address, once the host shows
    // it (its window was recorded as shown); Nothing while there is none.
    outlook::InspectorPtr shownMail(const QString& subject, const QString& to)
    {
        for (const auto& inspector : app()->Inspectors()->all()) {
            const outlook::ItemPtr mail = inspector->CurrentItem();
            if (mail->Subject() != subject || !mail->get(QStringLiteral("To")).toString().contains(to))
                continue;
            for (const QJsonObject& window : recorded(QStringLiteral("window")))
                if (window.value(QStringLiteral("name")).toString() == QStringLiteral("inspector%1").arg(inspector->windowId()))
                    return inspector;
        }
        return nullptr;
    }
    // The person acts in a window of the host (the UI script).
    void inWindow(const QString& window, const QJsonArray& actions)
    {
        writeScript({{QStringLiteral("windows"), QJsonArray{QJsonObject{{QStringLiteral("window"), window},
                                                                       {QStringLiteral("actions"), actions}}}}});
    }
    void inWindow(const outlook::InspectorPtr& window, const QJsonArray& actions)
    {
        inWindow(QStringLiteral("inspector%1").arg(window->windowId()), actions);
    }
    // With pictures kept: the window as it is now (the script's grab is
    // waited for).
    void picture(const QString& window, const QString& name, QJsonArray before = {})
    {
        if (screenshots().isEmpty())
            return;
        withPicture(before, name);
        const QString file = screenshots() + QLatin1Char('/') + name + QStringLiteral(".png");
        QFile::remove(file);
        inWindow(window, before);
        EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(file); })) << name.toStdString() << diagnostics();
    }
    void picture(const outlook::InspectorPtr& window, const QString& name, QJsonArray before = {})
    {
        picture(QStringLiteral("inspector%1").arg(window->windowId()), name, std::move(before));
    }
    // The ticket's mail tab of that caption, as the person clicks it; waits
    // until the view shows its folder.
    void showMailTab(const outlook::InspectorPtr& ticket, const QString& caption, const QString& folder)
    {
        const int index = tabIndex(ticket, caption);
        ASSERT_GT(index, 0) << caption.toStdString();
        office::user::clickPageTab(ticket, QStringLiteral("HelpDesk Item"), QStringLiteral("mpgTabs"), index);
        ASSERT_TRUE(waitFor([&] {
            const auto view = ticketControl(ticket, QStringLiteral("ovcEmail"));
            return view->Visible() && view->Folder() == folder;
        })) << diagnostics();
    }
    QStringList subjectsIn(const QString& path) const
    {
        QStringList subjects;
        for (const QJsonValue& mail : list(path))
            subjects << field(mail, "subject");
        return subjects;
    }
    // The index of the ticket page's tab of that caption (-1 when none).
    static int tabIndex(const outlook::InspectorPtr& ticket, const QString& caption)
    {
        const auto pages = ticketControl(ticket, QStringLiteral("mpgTabs"))->Pages()->all();
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i]->Caption() == caption && pages[i]->Visible())
                return static_cast<int>(i);
        return -1;
    }
};

TEST_F(TicketMailTest, TheEnvelopesMailIsSentFromTheHostAndTheTicketsTabsListItsMail)
{
    startHost();
    startQuillon();
    deliver(kMonitoredPath, QStringLiteral("Printer jams"));
    QString number;
    ASSERT_TRUE(waitFor([&] { return !(number = ticketNumber(QStringLiteral("Printer jams"))).isEmpty(); })) << diagnostics();
    const QString ticketFolder = kHelpdeskPath + QStringLiteral("\\") + number;
    // Two replies of the caller are filed with the ticket, beside the mail
    // it was made from.
    const QString reply = QStringLiteral("RE: Your request is ticket {%1}").arg(number);
    deliver(kMonitoredPath, reply, QStringLiteral("It jams again."));
    deliver(kMonitoredPath, QStringLiteral("RE: ") + reply, QStringLiteral("Now it works."));
    ASSERT_TRUE(waitFor([&] { return subjectsIn(ticketFolder + QStringLiteral("\\Received")).size() == 3; }))
        << subjectsIn(ticketFolder + QStringLiteral("\\Received")).join(QLatin1Char('|')).toStdString() << " / "
        << subjectsIn(kMonitoredPath).join(QLatin1Char('|')).toStdString() << " / "
        << subjectsIn(kHelpdeskPath).join(QLatin1Char('|')).toStdString() << diagnostics();

    // The envelope for the caller opens the ticket mail in the host.
    const outlook::InspectorPtr ticket = openTicket(number);
    picture(QStringLiteral("explorer%1").arg(hostExplorer()->windowId()), QStringLiteral("helpdesk-folder"));
    picture(ticket, QStringLiteral("ticket-worklog"));
    const auto tab = [](const char* item) {
        return QJsonObject{{QStringLiteral("select"), QStringLiteral("pages")}, {QStringLiteral("item"), QLatin1String(item)}};
    };
    picture(ticket, QStringLiteral("ticket-message"), {tab("Message")});
    picture(ticket, QStringLiteral("ticket-page"), {tab("HelpDesk Item")});
    office::user::clickControl(ticket, QStringLiteral("HelpDesk Item"), QStringLiteral("imgSendMail"));
    const QString subject = QStringLiteral("Ticket: Printer jams {%1}").arg(number);
    const outlook::InspectorPtr mail = mailWindow(subject);
    ASSERT_TRUE(mail) << diagnostics();
    EXPECT_EQ(std::static_pointer_cast<outlook::MailItem>(mail->CurrentItem())->To(), QStringLiteral("carl@example.com"));

    // Send: the window closes, the mail goes out to the caller and its copy
    // lies in the ticket's "Sent".
    picture(mail, QStringLiteral("mail-send"));
    inWindow(mail, {QJsonObject{{QStringLiteral("click"), QStringLiteral("Send")}}});
    EXPECT_TRUE(waitFor([&] {
        for (const auto& inspector : app()->Inspectors()->all())
            if (inspector->windowId() == mail->windowId())
                return false;
        return true;
    })) << diagnostics();
    EXPECT_TRUE(waitFor([&] { return outgoingMails().join(QString()).contains(subject); })) << diagnostics();
    EXPECT_TRUE(waitFor([&] { return subjectsIn(ticketFolder + QStringLiteral("\\Sent")).contains(subject); }))
        << diagnostics();

    if (!screenshots().isEmpty()) {
        showMailTab(ticket, QStringLiteral("Sent"), ticketFolder + QStringLiteral("\\Sent"));
        picture(ticket, QStringLiteral("ticket-sent"), {QJsonObject{{QStringLiteral("read"), QStringLiteral("ovcEmail")}}});
    }

    // The "Received" tab: the window lists the ticket's mail, newest first.
    showMailTab(ticket, QStringLiteral("Received"), ticketFolder + QStringLiteral("\\Received"));
    // The list is read again until it shows the folder (it follows the
    // folder at the window's next refresh).
    QJsonArray rows;
    ASSERT_TRUE(waitFor([&] {
        const size_t before = recorded(QStringLiteral("read")).size();
        inWindow(ticket, {QJsonObject{{QStringLiteral("read"), QStringLiteral("ovcEmail")}}});
        if (!waitFor([&] { return recorded(QStringLiteral("read")).size() > before; }))
            return false;
        rows = recorded(QStringLiteral("read")).back().value(QStringLiteral("rows")).toArray();
        return rows.size() == 3;
    })) << diagnostics();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].toString().startsWith(QStringLiteral("Carl Caller\tRE: ") + reply)) << rows[0].toString().toStdString();
    EXPECT_TRUE(rows[1].toString().startsWith(QStringLiteral("Carl Caller\t") + reply)) << rows[1].toString().toStdString();
    EXPECT_TRUE(rows[2].toString().startsWith(QStringLiteral("Carl Caller\tPrinter jams\t"))) << rows[2].toString().toStdString();
    EXPECT_TRUE(boxesWith({}).empty()) << diagnostics();
    picture(ticket, QStringLiteral("ticket-received"));

    if (!screenshots().isEmpty()) {
        // The question with the remembered answer, for a status not in the list.
        QJsonArray answer;
        withPicture(answer, QStringLiteral("question"));
        answer.append(QJsonObject{{QStringLiteral("click"), QStringLiteral("cmdCancel")}});
        writeScript({{QStringLiteral("forms"), QJsonArray{QJsonObject{{QStringLiteral("form"), QStringLiteral("frmMessageBox")},
                                                                      {QStringLiteral("actions"), answer}}}}});
        outlook::user::typeUserProperty(ticket, QStringLiteral("Custom Status"), QStringLiteral("Waiting for parts"));
        EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(screenshots() + QStringLiteral("/question.png")); }))
            << diagnostics();
    }
}

// The subject of the mail among those sent outside whose subject holds the
// part, as written there (folded lines joined); "" while there is none.
QString sentSubject(const QStringList& mails, const QString& part)
{
    for (const QString& mail : mails) {
        QStringList lines = mail.split(QLatin1Char('\n'));
        for (QString& line : lines)
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        for (qsizetype i = 0; i < lines.size() && !lines[i].isEmpty(); ++i) {
            if (!lines[i].startsWith(QStringLiteral("Subject: ")))
                continue;
            QString subject = lines[i].mid(9);
            while (i + 1 < lines.size() && (lines[i + 1].startsWith(QLatin1Char(' ')) || lines[i + 1].startsWith(QLatin1Char('\t'))))
                subject += lines[++i];
            if (subject.contains(part))
                return subject;
        }
    }
    return {};
}

// The confirmation subject the demo gives its helpdesk: the one demo.sh
// hands its preparer ("--subject"); empty when demo.sh names none.
QString demoConfirmationSubject()
{
    QFile script(QStringLiteral(QUILLON_SCENARIO_DEMO));
    if (!script.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("--subject\\s+\"([^\"]*)\"")).match(QString::fromUtf8(script.readAll()));
    return m.hasMatch() ? m.captured(1) : QString();
}

// A request whose own subject holds braces ("Outlook error {0x800CCC0E}"),
// its ticket mail sent from the ticket's window, and the caller's replies in
// the forms mail programs give them: each is filed with the ticket, with
// one work entry, and makes no new ticket nor a new confirmation; the sent
// ticket mail goes to the ticket's "Sent". The confirmation is the demo's,
// as demo.sh sets it (a change there is tried here): a reply to it files
// with its ticket too.
TEST_F(TicketMailTest, RepliesToATicketWhoseSubjectHoldsBracesAllReachIt)
{
    const QString demoSubject = demoConfirmationSubject();
    ASSERT_FALSE(demoSubject.isEmpty()) << "no confirmation subject in " QUILLON_SCENARIO_DEMO;
    {
        // The demo's confirmation subject, as the settings window stores it.
        foundation::objHelpDeskFolder = folder(kHelpdeskPath);
        auto& s = *storage::objSettings;
        s.GetSettings(false);
        s.OtherSettings->SetValue(QStringLiteral("ConvertedEmailSubject"), vb::Variant(demoSubject));
        s.SaveSettings();
        storage::subCloseConnection();
        foundation::objHelpDeskFolder.reset();
    }
    startHost();
    startQuillon();
    const QString request = QStringLiteral("Outlook error {0x800CCC0E}");
    deliver(kMonitoredPath, request, QStringLiteral("Sending fails."));
    QString number;
    ASSERT_TRUE(waitFor([&] { return !(number = ticketNumber(request)).isEmpty(); })) << diagnostics();
    const QString ticketFolder = kHelpdeskPath + QStringLiteral("\\") + number;
    // The confirmation is the first mail out.
    QString confirmation;
    ASSERT_TRUE(waitFor([&] { return !(confirmation = sentSubject(outgoingMails(), QString())).isEmpty(); }))
        << diagnostics();
    EXPECT_EQ(confirmation,
              QString(demoSubject).replace(QStringLiteral("[SUBJECT]"), request).replace(QStringLiteral("[TICKETID]"), number));

    // The ticket mail, sent from the ticket's window, lands in its "Sent".
    const outlook::InspectorPtr ticket = openTicket(number);
    ASSERT_TRUE(ticket) << diagnostics();
    office::user::clickControl(ticket, QStringLiteral("HelpDesk Item"), QStringLiteral("imgSendMail"));
    const QString ticketMail = QStringLiteral("Ticket: %1 {%2}").arg(request, number);
    const outlook::InspectorPtr mail = mailWindow(ticketMail);
    ASSERT_TRUE(mail) << diagnostics();
    inWindow(mail, {QJsonObject{{QStringLiteral("click"), QStringLiteral("Send")}}});
    EXPECT_TRUE(waitFor([&] { return subjectsIn(ticketFolder + QStringLiteral("\\Sent")).contains(ticketMail); }))
        << diagnostics();
    outlook::user::closeWindow(ticket, outlook::olDiscard);

    // The replies: two prefixes, one subject encoded and folded over two
    // lines, and one to the confirmation.
    const QString encoded = QString::fromUtf8("Re: エラー ") + request;
    const QString folded = QStringLiteral("=?utf-8?B?") + QString::fromLatin1(encoded.toUtf8().toBase64()) +
                           QStringLiteral("?=\r\n =?utf-8?B?") +
                           QString::fromLatin1(QStringLiteral(" {%1}").arg(number).toUtf8().toBase64()) + QStringLiteral("?=");
    const QStringList replies = {QStringLiteral("RE: ") + ticketMail, QStringLiteral("AW: ") + ticketMail,
                                 encoded + QStringLiteral(" {%1}").arg(number), QStringLiteral("Re: ") + confirmation};
    for (const QString& reply : replies.mid(0, 2))
        deliver(kMonitoredPath, reply, QStringLiteral("Still failing."));
    deliver(kMonitoredPath, folded, QStringLiteral("Still failing."));
    deliver(kMonitoredPath, replies[3], QStringLiteral("Still failing."));
    ASSERT_TRUE(waitFor([&] { return subjectsIn(ticketFolder + QStringLiteral("\\Received")).size() == 5; }))
        << subjectsIn(ticketFolder + QStringLiteral("\\Received")).join(QLatin1Char('|')).toStdString() << " / "
        << subjectsIn(kMonitoredPath).join(QLatin1Char('|')).toStdString() << diagnostics();
    const QStringList received = subjectsIn(ticketFolder + QStringLiteral("\\Received"));
    for (const QString& reply : replies)
        EXPECT_TRUE(received.contains(reply)) << reply.toStdString();
    EXPECT_TRUE(received.contains(request));  // the copy of the request itself
    EXPECT_EQ(dbValue(QStringLiteral("SELECT COUNT(*) FROM tblWork WHERE intTicketID = ") + number).toInt(), 4);
    EXPECT_EQ(dbCount(QStringLiteral("tblTickets")), 1);
    EXPECT_EQ(tickets().size(), 1);
    int confirmations = 0;
    for (const QString& sent : outgoingMails())
        confirmations += sentSubject({sent}, confirmation) == confirmation;
    EXPECT_EQ(confirmations, 1);
    QStringList folders;
    for (const auto& f : folder(kHelpdeskPath)->Folders()->all())
        folders << f->Name();
    EXPECT_EQ(folders, QStringList{number});
    EXPECT_TRUE(boxesWith({}).empty()) << diagnostics();
}

// A mail with a file attached, as a mail server hands it to the host.
QByteArray mailWithAttachment(const QString& subject)
{
    return QStringLiteral("From: Carl Caller <carl@example.com>\r\nTo: jane@example.org\r\nSubject: %1\r\n"
                          "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"part\"\r\n\r\n"
                          "--part\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe log is attached.\r\n"
                          "--part\r\nContent-Type: text/plain; name=\"printer.log\"\r\n"
                          "Content-Disposition: attachment; filename=\"printer.log\"\r\n\r\n"
                          "paper jam at tray 2\r\n--part--\r\n")
        .arg(subject)
        .toUtf8();
}

// The person clicks the envelopes in the host's window (the mouse on the
// picture), on tickets made from mail as the demo's are: one with an
// attachment, one with letters outside English, a plain one; twice over,
// in one host.
TEST_F(TicketMailTest, TheEnvelopesMailTheTicketToItsCallerAndItsResponsiblePersonTicketAfterTicket)
{
    Program& host = startHost();
    Program& quillon = startQuillon();
    const QString attached = QStringLiteral("Printer log attached");
    const QString german = QString::fromUtf8("Drucker läuft nicht (Größe, Maß)");
    const QString plain = QStringLiteral("Screen flickers");
    outlook::store::deliverMessage(profile().path(), folder(kMonitoredPath)->EntryID(), mailWithAttachment(attached));
    deliver(kMonitoredPath, QStringLiteral("=?utf-8?B?") + QString::fromLatin1(german.toUtf8().toBase64()) + QStringLiteral("?="),
            QString::fromUtf8("Der Drucker zieht kein Papier ein. Grüße"));
    deliver(kMonitoredPath, plain);
    const QStringList subjects = {attached, german, plain};
    QStringList numbers;
    ASSERT_TRUE(waitFor([&] {
        numbers.clear();
        for (const QString& subject : subjects)
            if (const QString number = ticketNumber(subject); !number.isEmpty())
                numbers << number;
        return numbers.size() == 3;
    })) << diagnostics();

    for (int round = 0; round < 2; ++round) {
        for (int t = 0; t < 3; ++t) {
            SCOPED_TRACE(QStringLiteral("round %1, ticket %2").arg(round).arg(numbers[t]).toStdString());
            const outlook::InspectorPtr ticket = openTicket(numbers[t]);
            ASSERT_FALSE(HasFailure());
            outlook::user::typeUserProperty(ticket, QStringLiteral("Responsible"), QStringLiteral("Jane Doe"));
            const QString mailSubject = QStringLiteral("Ticket: %1 {%2}").arg(subjects[t], numbers[t]);
            const std::pair<const char*, const char*> envelopes[] = {{"imgSendMail", "carl@example.com"},
                                                                     {"imgEmailResponsible", "jane@example.org"}};
            for (const auto& [envelope, to] : envelopes) {
                inWindow(ticket, {QJsonObject{{QStringLiteral("click"), QString::fromLatin1(envelope)}}});
                outlook::InspectorPtr mail;
                ASSERT_TRUE(waitFor([&] { return (mail = shownMail(mailSubject, QString::fromLatin1(to))) != nullptr; }))
                    << envelope << diagnostics();
                EXPECT_EQ(mail->CurrentItem()->Attachments()->Count(), t == 0 ? 1 : 0);
                outlook::user::closeWindow(mail, outlook::olDiscard);
                ASSERT_TRUE(host.running()) << diagnostics();
                ASSERT_TRUE(quillon.running()) << diagnostics();
            }
            outlook::user::closeWindow(ticket, outlook::olSave);
        }
    }
    EXPECT_TRUE(recorded(QStringLiteral("error")).empty()) << diagnostics();
}

}  // namespace
