// Mail to tickets: the ticket post made from a mail, its attachments on
// their way through the private temporary folder, the start-up scan with its
// claims and replies, and the confirmation mail.
#include "MailToTicketTest.h"
#include "Callers.h"

#include "platform/outlook/Heartbeat.h"
#include "process/modOutput.h"
#include "platform/vb/DateTime.h"
#include "storage/Ticket.h"

#include <QDirIterator>

using namespace process;
using processtest::field;
using processtest::MailToTicketTest;
using processtest::prop;

namespace {

struct Part {
    QString fileName;
    QByteArray bytes;
    bool embedded = false;  // a forwarded message: fileName is its subject
};

QByteArray multipart(const QString& subject, const QString& body, const std::vector<Part>& parts)
{
    QByteArray m = "From: Carl Caller <carl@example.com>\r\nTo: support@example.org\r\nSubject: " + subject.toUtf8() +
                   "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n"
                   "--XX\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body.toUtf8() + "\r\n";
    for (const Part& p : parts) {
        if (p.embedded) {
            m += "--XX\r\nContent-Type: message/rfc822\r\n\r\nFrom: someone@example.net\r\nSubject: " + p.fileName.toUtf8() +
                 "\r\n\r\nforwarded text\r\n";
        } else {
            m += "--XX\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
                 QString(p.fileName).replace(QLatin1Char('\\'), QStringLiteral("\\\\")).toUtf8() + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + p.bytes.toBase64() + "\r\n";
        }
    }
    return m + "--XX--\r\n";
}

// Every file under a folder (relative paths), to see that nothing was left
// or written beside it.
QStringList filesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

QStringList attachmentNames(const outlook::ItemPtr& item)
{
    QStringList names;
    for (int i = 1; i <= item->Attachments()->Count(); ++i)
        names << item->Attachments()->Item(i)->DisplayName();
    return names;
}

}  // namespace

class CreateTicketTest : public MailToTicketTest {
protected:
    outlook::ItemPtr deliverParts(const QString& subject, const std::vector<Part>& parts, const QString& body = QStringLiteral("See attached."))
    {
        const QString id = outlook::store::deliverMessage(profile().path(), monitored->EntryID(), multipart(subject, body, parts));
        return foundation::objNameSpace->GetItemFromID(id);
    }
    // The new ticket post of the helpdesk folder (the last one).
    outlook::ItemPtr lastTicket() { return helpdesk()->Items()->GetLast(); }
    outlook::FolderPtr converted() { return sub(monitored, kConvertedFolder); }
};

// ---- the ticket post -----------------------------------------------------------------------

TEST_F(CreateTicketTest, AMailBecomesATicketPostARowAndAMarkedSource)
{
    const auto mail = deliver(monitored, QStringLiteral("Printer jams"),
                              QStringLiteral("Mail from John <john@example.com> & co.\r\nSecond line"));
    const QString number = fncCreateSingleTicket(mail);
    ASSERT_EQ(number, QStringLiteral("1"));
    EXPECT_EQ(ticketRows(), 1);

    const auto posts = tickets();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(field(posts[0], "messageClass"), storage::kTicketMessageClass);
    EXPECT_EQ(field(posts[0], "subject"), QStringLiteral("Printer jams"));
    EXPECT_EQ(prop(posts[0], "Ticket ID"), QStringLiteral("1"));
    EXPECT_EQ(prop(posts[0], "Created by"), QStringLiteral("Jane Doe"));
    EXPECT_EQ(prop(posts[0], "Caller name"), QStringLiteral("Carl Caller"));
    EXPECT_EQ(prop(posts[0], "Caller email"), QStringLiteral("carl@example.com"));
    const auto post = lastTicket();
    EXPECT_EQ(post->Sensitivity(), outlook::olPersonal);
    // The plain body is escaped into the HTML, so the address survives.
    const QString html = post->get(QStringLiteral("HTMLBody")).toString();
    EXPECT_TRUE(html.contains(QStringLiteral("John &lt;john@example.com&gt; &amp; co."))) << html.toStdString();
    auto rs = storage::fncReturnRecordset(QStringLiteral("tblTickets"), true, true, false);
    EXPECT_TRUE(storage::rsGet(rs, QStringLiteral("strDescription")).toString().contains(QStringLiteral("John <john@example.com>")));

    const auto source = std::dynamic_pointer_cast<outlook::MailItem>(mail);
    EXPECT_EQ(source->BillingInformation(), QStringLiteral("1"));
    EXPECT_EQ(source->FlagStatus(), outlook::olFlagMarked);
    EXPECT_TRUE(source->FlagRequest().startsWith(QStringLiteral("Ticket # 1 created at ")));
    EXPECT_TRUE(source->Saved());
}

// Letters whose capitals are longer ("ß" is "SS") leave the description as
// the mail wrote it: a mail about the "Straße" makes the description that
// the same mail about the "Strasse" makes, but for the word.
TEST_F(CreateTicketTest, LettersLongerInCapitalsLeaveTheDescriptionWhole)
{
    QStringList texts, htmls;
    for (const QString& street : {QStringLiteral("Strasse"), QStringLiteral("Straße")}) {
        const auto mail = deliver(monitored, QStringLiteral("Gesperrt"), QStringLiteral("Die ") + street + QStringLiteral(" ist gesperrt."));
        const QString number = fncCreateSingleTicket(mail);
        ASSERT_FALSE(number.isEmpty());
        auto rs = storage::fncReturnRecordset(QStringLiteral("SELECT * FROM tblTickets WHERE strTicketID = '") + number +
                                                  QStringLiteral("'"),
                                              true, true, false);
        ASSERT_FALSE(rs->Eof());
        texts << storage::rsGet(rs, QStringLiteral("strDescription")).toString().replace(street, QStringLiteral("STREET"));
        htmls << storage::rsGet(rs, QStringLiteral("strDescriptionHTML")).toString().replace(street, QStringLiteral("STREET"));
    }
    EXPECT_TRUE(htmls[1].contains(QStringLiteral("Die STREET ist gesperrt."))) << htmls[1].toStdString();
    EXPECT_EQ(htmls[1], htmls[0]);
    EXPECT_EQ(texts[1], texts[0]);
}

// Bounces, reports and mail from local programs carry a sender without an
// address: they become tickets all the same, the caller named as the mail
// names its sender and no caller e-mail.
TEST_F(CreateTicketTest, MailFromASenderWithoutAnAddressBecomesATicket)
{
    const struct {
        const char* fromLine;  // empty: no From header at all
        QString callerName;
    } cases[] = {
        {"From: MAILER-DAEMON", QStringLiteral("MAILER-DAEMON")},
        {"From: foo", QStringLiteral("foo")},
        {"From: undisclosed-recipients:;", QStringLiteral("undisclosed-recipients:;")},
        {"", QString()},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fromLine);
        QByteArray message = c.fromLine;
        if (!message.isEmpty())
            message += "\r\n";
        message += "To: support@example.com\r\nSubject: Undeliverable\r\n\r\nThe mail could not be delivered.\r\n";
        const QString id = outlook::store::deliverMessage(profile().path(), monitored->EntryID(), message);
        ASSERT_EQ(fncCreateSingleTicket(foundation::objNameSpace->GetItemFromID(id)), QString::number(++number));
        const auto posts = tickets();
        ASSERT_EQ(posts.size(), number);
        EXPECT_EQ(prop(posts[number - 1], "Caller name"), c.callerName);
        EXPECT_EQ(prop(posts[number - 1], "Caller email"), QString());
        EXPECT_EQ(field(posts[number - 1], "subject"), QStringLiteral("Undeliverable"));
    }
    EXPECT_EQ(ticketRows(), number);
}

TEST_F(CreateTicketTest, OnlyExactMailAndPostClassesAreConverted)
{
    for (const char* cls : {"IPM.Note.SMIME", "IPM.Schedule.Meeting.Request", "IPM.Post.HelpDesk.Ticket.8"}) {
        const auto item = monitored->Items()->Add(vb::Variant(QString::fromLatin1(cls)));
        item->SetSubject(QStringLiteral("x"));
        item->Save();
        EXPECT_EQ(fncCreateSingleTicket(item), QString()) << cls;
    }
    const auto post = monitored->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
    post->SetSubject(QStringLiteral("A posted question"));
    post->Save();
    EXPECT_EQ(fncCreateSingleTicket(post), QStringLiteral("1"));
    // A post gets no marker from the conversion.
    EXPECT_EQ(post->BillingInformation(), QString());
    EXPECT_EQ(post->get(QStringLiteral("FlagStatus")).toLong(), 0);
    EXPECT_EQ(tickets().size(), 1);
}

TEST_F(CreateTicketTest, ADamagedFormsCacheGivesTheAdviceAndNoTicket)
{
    outlook::store::setSetting(profile().path(), QStringLiteral("formsCacheDamaged"), QStringLiteral("1"));
    const auto mail = deliver(monitored, QStringLiteral("Printer jams"));
    ui::ScriptedAnswers boxes;
    EXPECT_EQ(fncCreateSingleTicket(mail), QString());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("Failed to create a new Outlook form!\r\n")));
    EXPECT_EQ(mail->BillingInformation(), QString());
    EXPECT_FALSE(foundation::errorShown());
}

TEST_F(CreateTicketTest, ADatabaseThatCannotBeWrittenLeavesNoPostAndAnUnmarkedSource)
{
    storage::subCloseConnection();
    storage::objSettings->ReportTo = 3;
    storage::objSettings->ReportToValue = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + program().path() +
                                          QStringLiteral("\\Quillon.mdb;Mode=Read");
    const auto mail = deliver(monitored, QStringLiteral("Printer jams"));
    ui::ScriptedAnswers boxes;
    subMonitorMailFolders();
    EXPECT_EQ(boxes.shown().size(), 1u);  // the database's own message
    EXPECT_EQ(tickets().size(), 0);
    const auto left = list(monitored);
    ASSERT_EQ(left.size(), 2);  // still there, unclaimed, for the next scan; and the marker
    EXPECT_EQ(field(left[0], "billing"), QString());
    EXPECT_EQ(prop(left[0], "Claimed by"), QString());
    EXPECT_EQ(field(left[0], "flagStatus").toInt(), 0);
    // Nobody else watches: this process does, and tries the mail no second time.
    EXPECT_EQ(colMonitors->Count(), 1);
}

TEST_F(CreateTicketTest, NoHelpdeskFolderAsksAndEndsWhenNoneIsPicked)
{
    foundation::objHelpDeskFolder.reset();
    const auto mail = deliver(monitored, QStringLiteral("Printer jams"));
    ui::ScriptedAnswers boxes;
    boxes.then(ui::vbYes);
    outlook::user::answerFolderPicker(helpdesk());
    EXPECT_EQ(fncCreateSingleTicket(mail), QStringLiteral("1"));
    EXPECT_EQ(tickets().size(), 1);

    foundation::objHelpDeskFolder.reset();
    boxes.then(ui::vbNo);
    EXPECT_THROW(fncCreateSingleTicket(mail), vb::EndCalled);
    EXPECT_EQ(boxes.last().text, foundation::LNGFAILEDTOFINDBRKFOLDER);
}

// ---- attachments ---------------------------------------------------------------------------

TEST_F(CreateTicketTest, TheWholeSourceIsAttachedWhenLargeWithoutAttachmentsOrWithAnEmbeddedItemOrAnOleObject)
{
    const struct {
        int bodySize;
        std::vector<Part> parts;
        QStringList expected;  // the ticket's attachments by display name
        bool ole = false;      // an OLE object ("Drawing") added to the mail after the parts
    } cases[] = {
        {30000, {}, {QStringLiteral("Case")}},
        {20000, {}, {}},
        {100, {{QStringLiteral("notes.txt"), "some notes"}}, {QStringLiteral("notes.txt")}},
        {100, {{QStringLiteral("Old thread"), {}, true}}, {QStringLiteral("Old thread"), QStringLiteral("Case")}},
        // The object itself is not copied; the whole source carries it.
        {100, {}, {QStringLiteral("Case")}, true},
        {100, {{QStringLiteral("notes.txt"), "some notes"}}, {QStringLiteral("notes.txt"), QStringLiteral("Case")}, true},
    };
    const QString drawing = profile().file(QStringLiteral("drawing.bin"));
    testsupport::writeFile(drawing, "an embedded drawing");
    for (const auto& c : cases) {
        const auto mail = deliverParts(QStringLiteral("Case"), c.parts, QString(c.bodySize, QLatin1Char('a')));
        if (c.ole) {
            mail->Attachments()->Add(vb::Variant(drawing), vb::Variant(int32_t(outlook::olOLE)), {},
                                     vb::Variant(QStringLiteral("Drawing")));
            mail->Save();
        }
        const auto post = helpdesk()->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
        subCopyAttachements(mail, post);
        EXPECT_EQ(attachmentNames(post), c.expected) << c.bodySize;
        EXPECT_EQ(filesUnder(foundation::fncGetTempPath()), QStringList());
    }
}

// The limit itself is no reason to attach the whole source; one byte over is.
TEST_F(CreateTicketTest, TheWholeSourceGoesWithAMailOnlyAboveTheSizeLimit)
{
    const auto mail = deliver(monitored, QStringLiteral("Case"), QString(20000, QLatin1Char('a')));
    for (const int32_t size : {kWholeSourceSize, kWholeSourceSize + 1}) {
        for (int round = 0; round < 5 && mail->Size() != size; ++round) {
            mail->SetBody(QString(mail->Body().size() + size - mail->Size(), QLatin1Char('a')));
            mail->Save();
        }
        ASSERT_EQ(mail->Size(), size);
        const auto post = helpdesk()->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
        subCopyAttachements(mail, post);
        EXPECT_EQ(attachmentNames(post), size > kWholeSourceSize ? QStringList{QStringLiteral("Case")} : QStringList{})
            << size;
    }
}

// "OriginalMessage.msg" left in the private folder by an earlier copy does
// not stop the next; a copy whose attachment cannot be added leaves no file.
TEST_F(CreateTicketTest, ALeftoverWholeSourceFileIsReplacedAndAFailedAddLeavesNone)
{
    const QString temp = foundation::fncGetTempPath();
    testsupport::writeFile(temp + QStringLiteral("/OriginalMessage.msg"), "left from before");
    const auto mail = deliverParts(QStringLiteral("Case"), {}, QString(30000, QLatin1Char('a')));
    const auto post = helpdesk()->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
    EXPECT_FALSE(testsupport::endsProcess([&] { subCopyAttachements(mail, post); }));
    ASSERT_EQ(attachmentNames(post), QStringList{QStringLiteral("Case")});
    EXPECT_NE(post->Attachments()->Item(1)->bytes(), QByteArray("left from before"));
    EXPECT_EQ(filesUnder(temp), QStringList());

    // The target is gone when the file is to be added: reported, no file left.
    const auto gone = helpdesk()->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
    gone->Save();
    gone->Delete();
    ui::ScriptedAnswers boxes;
    boxes.then(ui::vbNo);  // the error report: send no mail
    EXPECT_TRUE(testsupport::endsProcess([&] { subCopyAttachements(mail, gone); }));
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("subCopyAttachements")));
    EXPECT_EQ(filesUnder(temp), QStringList());
}

TEST_F(CreateTicketTest, AttachmentCopiesKeepTheirBytesAndNames)
{
    const QByteArray bytes = QByteArray(70000, '\x01') + "end";
    const auto mail = deliverParts(QStringLiteral("Logs"), {{QStringLiteral("a.bin"), bytes}, {QStringLiteral("b.txt"), "b"}});
    const QString number = fncCreateSingleTicket(mail);
    const auto post = lastTicket();
    ASSERT_EQ(post->Attachments()->Count(), 2);
    EXPECT_EQ(post->Attachments()->Item(1)->bytes(), bytes);
    EXPECT_EQ(post->Attachments()->Item(1)->FileName(), QStringLiteral("a.bin"));
    EXPECT_EQ(attachmentNames(post), (QStringList{QStringLiteral("a.bin"), QStringLiteral("b.txt")}));
    EXPECT_EQ(number, QStringLiteral("1"));
}

TEST_F(CreateTicketTest, ANameThatCannotBeWrittenIsRetriedWithANumberInFront)
{
    const QString temp = foundation::fncGetTempPath();
    // Files of someone else already hold the name and its first retry.
    testsupport::writeFile(temp + QStringLiteral("/report.pdf"), "theirs");
    testsupport::writeFile(temp + QStringLiteral("/1report.pdf"), "theirs too");
    const auto mail = deliverParts(QStringLiteral("Report"), {{QStringLiteral("report.pdf"), "ours"}});
    const auto post = helpdesk()->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
    subCopyAttachements(mail, post);
    ASSERT_EQ(post->Attachments()->Count(), 1);
    EXPECT_EQ(post->Attachments()->Item(1)->FileName(), QStringLiteral("2report.pdf"));
    EXPECT_EQ(post->Attachments()->Item(1)->DisplayName(), QStringLiteral("report.pdf"));
    EXPECT_EQ(post->Attachments()->Item(1)->bytes(), QByteArray("ours"));
    // What was there stays as it was.
    EXPECT_EQ(testsupport::readBytes(temp + QStringLiteral("/report.pdf")), QByteArray("theirs"));
    EXPECT_EQ(filesUnder(temp), (QStringList{QStringLiteral("1report.pdf"), QStringLiteral("report.pdf")}));

    // Every name up to the retry numbered 201 taken: the attachment is left out.
    for (int i = 2; i <= kLastAttachmentRetry; ++i)
        testsupport::writeFile(temp + QStringLiteral("/%1report.pdf").arg(i), "taken");
    const auto post2 = helpdesk()->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
    subCopyAttachements(mail, post2);
    EXPECT_EQ(post2->Attachments()->Count(), 0);
    EXPECT_EQ(foundation::fncGetLastAction(), QStringLiteral("Adding attachement to ticket ") + temp + QStringLiteral("\\201report.pdf"));
    EXPECT_FALSE(foundation::errorShown());
    EXPECT_EQ(filesUnder(temp).size(), 1 + kLastAttachmentRetry);
}

TEST_F(CreateTicketTest, HostileAttachmentNamesWriteNothingOutsideThePrivateFolder)
{
    const QString temp = foundation::fncGetTempPath();
    // A link in the private folder that a careless writer would follow.
    QFile::link(homeFolder().file(QStringLiteral("target.txt")), temp + QStringLiteral("/linked.txt"));
    const std::vector<Part> parts = {
        {QStringLiteral("../../escape.txt"), "1"},
        {QStringLiteral("..\\..\\evil.txt"), "2"},
        {QStringLiteral("/etc/passwd"), "3"},
        {QStringLiteral(".."), "4"},
        {QStringLiteral("a<b>:c|d?.txt"), "5"},
        {QStringLiteral("linked.txt"), "6"},
        {QStringLiteral("../../../up"), {}, true},
    };
    const auto mail = deliverParts(QStringLiteral("Hostile"), parts);
    const auto post = helpdesk()->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
    subCopyAttachements(mail, post);

    const QStringList names = attachmentNames(post);
    EXPECT_EQ(names, (QStringList{QStringLiteral("../../escape.txt"), QStringLiteral("..\\..\\evil.txt"),
                                  QStringLiteral("/etc/passwd"), QStringLiteral(".."), QStringLiteral("a<b>:c|d?.txt"),
                                  QStringLiteral("linked.txt"), QStringLiteral("../../../up"), QStringLiteral("Hostile")}));
    QStringList files;
    for (int i = 1; i <= post->Attachments()->Count(); ++i)
        files << post->Attachments()->Item(i)->FileName();
    EXPECT_EQ(files.mid(0, 6), (QStringList{QStringLiteral("escape.txt"), QStringLiteral("evil.txt"), QStringLiteral("passwd"),
                                            QStringLiteral("ATT00004.bin"), QStringLiteral("a_b__c_d_.txt"), QStringLiteral("1linked.txt")}));
    EXPECT_EQ(post->Attachments()->Item(6)->bytes(), QByteArray("6"));
    EXPECT_FALSE(QFileInfo::exists(homeFolder().file(QStringLiteral("target.txt"))));
    // Nothing of these names anywhere in the test's sandbox; in the private
    // folder only the link, which the call did not make, is left.
    for (const QString& file : filesUnder(testsupport::sandbox()))
        for (const char* name : {"escape.txt", "evil.txt", "passwd", "up.msg", "up"})
            EXPECT_FALSE(file.endsWith(QLatin1Char('/') + QString::fromLatin1(name))) << file.toStdString();
    EXPECT_EQ(filesUnder(temp), QStringList{QStringLiteral("linked.txt")});
}

TEST(CleanFileName, BaseNameWithoutReservedCharacters)
{
    const struct {
        const char* name;
        const char* clean;
    } cases[] = {
        {"report.pdf", "report.pdf"}, {"dir/sub/x.txt", "x.txt"}, {"C:\\Users\\x.doc", "x.doc"}, {"a:b", "a_b"},
        {"tab\there", "tab_here"},    {".", ""},                   {"..", ""},                    {"dir/..", ""},
        {"", ""},                     {"...", "..."},              {"dir/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fncCleanFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.clean)) << c.name;
}

TEST_F(CreateTicketTest, WithoutTheKitAttachmentsAreCopiedButNotTheWholeSource)
{
    mapikit::unregisterClasses();
    ui::ScriptedAnswers boxes;
    boxes.then(ui::vbNo);  // the offer to install the client tools
    const auto mail = deliverParts(QStringLiteral("Old"), {{QStringLiteral("Old thread"), {}, true}, {QStringLiteral("n.txt"), "n"}});
    const auto post = helpdesk()->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
    subCopyAttachements(mail, post);
    EXPECT_EQ(attachmentNames(post), (QStringList{QStringLiteral("Old thread"), QStringLiteral("n.txt")}));
    EXPECT_EQ(boxes.pending(), 0);
}

// ---- the start-up scan -----------------------------------------------------------------------

TEST_F(CreateTicketTest, ScanConvertsFilesAndWatchesTheFolderItLeavesEmpty)
{
    deliver(monitored, QStringLiteral("Printer jams"));
    deliver(monitored, QStringLiteral("Screen flickers"));
    subMonitorMailFolders();

    EXPECT_EQ(ticketRows(), 2);
    const auto posts = tickets();
    ASSERT_EQ(posts.size(), 2);
    // The walk goes from the last item to the first.
    EXPECT_EQ(field(posts[0], "subject"), QStringLiteral("Screen flickers"));
    const auto moved = list(converted());
    ASSERT_EQ(moved.size(), 2);
    for (const auto& m : moved)
        EXPECT_FALSE(field(m, "billing").isEmpty());
    // With mail subfolders on, a copy lies in each ticket's "Received".
    EXPECT_EQ(list(fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder)).size(), 1);
    EXPECT_EQ(list(fncGetTicketSubFolder(QStringLiteral("2"), kReceivedFolder)).size(), 1);
    // The folder is left empty: this process posts its marker and watches it.
    const auto left = list(monitored);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(field(left[0], "subject"), kMarkerSubject);
    EXPECT_EQ(field(left[0], "messageClass"), QStringLiteral("IPM.Post"));
    ASSERT_EQ(colMonitors->Count(), 1);
    EXPECT_TRUE(colMonitors->Contains(processtest::kMonitoredPath));

    // A new scan of the same process ends the earlier monitors first (their
    // markers go), so the folder is found empty and watched again.
    subMonitorMailFolders();
    EXPECT_EQ(ticketRows(), 2);
    EXPECT_EQ(colMonitors->Count(), 1);
    const auto again = list(monitored);
    ASSERT_EQ(again.size(), 1);
    EXPECT_NE(field(again[0], "entryId"), field(left[0], "entryId"));
}

TEST_F(CreateTicketTest, AConvertedFolderAnotherProcessAddsAtTheSameMomentTakesTheMail)
{
    setting("EmailSubFolders", QStringLiteral("0"));
    deliver(monitored, QStringLiteral("Printer jams"));
    // Another running process adds "Converted" just before this one does.
    const auto other = outlook::openSeparateSession(profile().path());
    bool first = true;
    outlook::setFaultHook([&](outlook::FaultPoint point) {
        if (point == outlook::FaultPoint::AddFolder && first) {
            first = false;
            other->Session()->GetFolderFromID(monitored->EntryID())->Folders()->Add(kConvertedFolder);
        }
    });
    subMonitorMailFolders();
    outlook::setFaultHook({});
    EXPECT_FALSE(first);
    const auto moved = list(converted());
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(field(moved[0], "billing"), QStringLiteral("1"));
    const auto left = list(monitored);
    ASSERT_EQ(left.size(), 1);  // this process's marker
    EXPECT_EQ(field(left[0], "subject"), kMarkerSubject);
}

TEST_F(CreateTicketTest, ScanLeavesSignedMailClaimedByOthersAndPostsAsTheyEnd)
{
    const auto signedMail = monitored->Items()->Add(vb::Variant(QStringLiteral("IPM.Note.SMIME")));
    signedMail->SetSubject(QStringLiteral("Signed"));
    signedMail->Save();
    const auto claimed = deliver(monitored, QStringLiteral("Claimed elsewhere"));
    claimed->SetBillingInformation(kClaimedMarker);
    claimed->Save();
    const auto post = monitored->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
    post->SetSubject(QStringLiteral("Posted question"));
    post->Save();
    setting("EmailSubFolders", QStringLiteral("0"));

    for (int scan = 0; scan < 2; ++scan)
        subMonitorMailFolders();

    EXPECT_EQ(ticketRows(), 1);  // the post, once
    const auto left = list(monitored);
    ASSERT_EQ(left.size(), 3);
    EXPECT_EQ(field(left[0], "subject"), QStringLiteral("Signed"));
    EXPECT_EQ(field(left[0], "billing"), QString());  // claimed and released at every scan
    EXPECT_EQ(prop(left[0], "Claimed by"), QString());
    EXPECT_EQ(field(left[1], "billing"), kClaimedMarker);
    EXPECT_EQ(field(left[2], "subject"), kMarkerSubject);
    const auto moved = list(converted());
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(field(moved[0], "billing"), kClaimedMarker);  // a converted post keeps its claim
    // A folder with mail still in it is watched when no other process does.
    EXPECT_EQ(colMonitors->Count(), 1);
}

TEST_F(CreateTicketTest, AReplyGoesToItsTicketWithAWorkEntry)
{
    deliver(monitored, QStringLiteral("Printer jams"));
    subMonitorMailFolders();
    subReleaseMonitors();
    auto post = lastTicket();
    post->SetUnRead(false);
    post->Save();

    deliver(monitored, QStringLiteral("RE: Printer jams {1}"), QStringLiteral("Still jams"),
            QStringLiteral("Dora Caller <dora@example.com>"));
    subMonitorMailFolders();

    EXPECT_EQ(ticketRows(), 1);
    const auto received = list(fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder));
    ASSERT_EQ(received.size(), 2);  // the first mail's copy and the reply
    EXPECT_EQ(field(received[1], "subject"), QStringLiteral("RE: Printer jams {1}"));
    EXPECT_EQ(field(received[1], "billing"), kClaimedMarker);
    auto ticket = std::make_shared<storage::cTicket>();
    ticket->TicketID = QStringLiteral("1");
    post = ticket->GetPostItem();
    ASSERT_TRUE(post);
    EXPECT_TRUE(post->UnRead());
    ticket->ReadFromOutlook(post);
    ASSERT_EQ(ticket->WorkDescs->Count(), 1);
    const auto entry = ticket->WorkDescs->Entry(0);
    EXPECT_EQ(entry->Description, QStringLiteral("E-mail"));
    EXPECT_EQ(entry->Minutes, 0);
    EXPECT_EQ(entry->User, QStringLiteral("Dora Caller"));
    auto rs = storage::fncReturnRecordset(QStringLiteral("tblWork"), true, true, false);
    EXPECT_EQ(rs->RecordCount(), 1);

    // With mail subfolders off the same subject makes a new ticket.
    subReleaseMonitors();
    setting("EmailSubFolders", QStringLiteral("0"));
    deliver(monitored, QStringLiteral("RE: Printer jams {1}"));
    subMonitorMailFolders();
    EXPECT_EQ(ticketRows(), 2);
}

// Another process writes the ticket post (a person saving its window,
// another member filing a reply) between this one reading it and saving it:
// the save that loses is done again on the fresh copy, both entries are kept
// with their rows, and no report ends the process.
TEST_F(CreateTicketTest, AWorkEntryWhosePostSaveLosesIsWrittenAgainOnTheFreshCopy)
{
    deliver(monitored, QStringLiteral("Printer jams"));
    subMonitorMailFolders();
    subReleaseMonitors();
    const auto other = outlook::openSeparateSession(profile().path());
    const QString postID = lastTicket()->EntryID();
    bool written = false;
    outlook::setFaultHook([&](outlook::FaultPoint point) {
        if (point != outlook::FaultPoint::Save || written)
            return;
        written = true;
        const auto theirs = other->Session()->GetItemFromID(postID);
        foundation::subFixLongProperty(theirs, foundation::fncGetLongProperty(theirs, QStringLiteral("WorkDescriptions")) +
                                                   QStringLiteral("Called back\t3/5/2024\t15\tJane Doe\r\n====\r\n"),
                                       QStringLiteral("WorkDescriptions"));
        theirs->Save();
    });
    foundation::setProcessEndRoutine([] {});
    ui::ScriptedAnswers boxes;
    EXPECT_NO_THROW(subAddEmailWorkItem(QStringLiteral("1"), QStringLiteral("Dora Caller")));
    outlook::setFaultHook({});
    ASSERT_TRUE(written);
    EXPECT_TRUE(boxes.shown().empty()) << boxes.last().text.toStdString();
    EXPECT_FALSE(foundation::errorShown());
    auto ticket = std::make_shared<storage::cTicket>();
    ticket->TicketID = QStringLiteral("1");
    ticket->ReadFromOutlook(ticket->GetPostItem());
    ASSERT_EQ(ticket->WorkDescs->Count(), 2);
    EXPECT_EQ(ticket->WorkDescs->Entry(0)->Description, QStringLiteral("Called back"));
    EXPECT_EQ(ticket->WorkDescs->Entry(1)->User, QStringLiteral("Dora Caller"));
    EXPECT_EQ(storage::fncReturnRecordset(QStringLiteral("tblWork"), true, true, false)->RecordCount(), 2);
}

// Braces that name no ticket are part of a new request; a closed ticket
// (its post gone, its row kept) still takes its replies.
TEST_F(CreateTicketTest, BracesNamingNoTicketMakeANewTicket)
{
    deliver(monitored, QStringLiteral("Printer jams"));
    subMonitorMailFolders();
    subReleaseMonitors();
    lastTicket()->Delete();
    for (const char* subject : {"Outlook error {0x800CCC0E} when sending", "RE: {99999}", "RE: Printer jams {1}"})
        deliver(monitored, QString::fromLatin1(subject));
    subMonitorMailFolders();

    EXPECT_EQ(ticketRows(), 3);
    QStringList subjects;
    for (const auto& t : tickets())
        subjects << field(t, "subject");
    subjects.sort();
    EXPECT_EQ(subjects, (QStringList{QStringLiteral("Outlook error {0x800CCC0E} when sending"), QStringLiteral("RE: {99999}")}));
    EXPECT_FALSE(sub(helpdesk(), QStringLiteral("0x800CCC0E")));
    EXPECT_FALSE(sub(helpdesk(), QStringLiteral("99999")));
    const auto received = list(fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder));
    ASSERT_EQ(received.size(), 2);  // the first mail's copy and the reply
    EXPECT_EQ(field(received[1], "subject"), QStringLiteral("RE: Printer jams {1}"));
    EXPECT_EQ(list(converted()).size(), 3);
}

// A reply's subject keeps the caller's own braces before the number ticket
// mail wrote last: the last pair that names a ticket files it. A text that
// cannot be a ticket number is never one, even where a post carries it.
TEST_F(CreateTicketTest, TheLastPairOfBracesThatNamesATicketFilesTheReply)
{
    for (const char* subject : {"Outlook error {0x800CCC0E}", "Printer jams"}) {
        deliver(monitored, QString::fromLatin1(subject));
        subMonitorMailFolders();
        subReleaseMonitors();
    }
    ASSERT_EQ(ticketRows(), 2);
    // Posts no conversion made: one numbered by hand with such a text, one
    // not numbered yet.
    for (const char* number : {"0x800CCC0E", ""}) {
        const auto post = helpdesk()->Items()->Add(vb::Variant(storage::kTicketMessageClass));
        post->SetSubject(QStringLiteral("Made by hand"));
        post->UserProperties()->Find(QStringLiteral("Ticket ID"))->SetValue(vb::Variant(QString::fromLatin1(number)));
        post->Save();
    }
    const struct {
        const char* subject;
        const char* ticket;  // "" for a new ticket
    } cases[] = {
        {"RE: Ticket: Outlook error {0x800CCC0E} {1}", "1"},
        {"AW: Re: エラー {0x800CCC0E} … {1}", "1"},
        // Letters longer in capitals or small letters before and inside the braces.
        {"AW: Die Straße ist gesperrt {ß} {1}", "1"},
        {"WG: ﬁle İ ŉ ǰ {İ1} {1}", "1"},
        {"Straße {ǰ} gesperrt", ""},
        {"RE: {2} came back with {1}", "1"},
        {"RE: {1} and {99999} {99999}", "1"},
        {"Outlook error {0x800CCC0E} again", ""},
        {"Question {} {}", ""},
    };
    for (const auto& c : cases)
        deliver(monitored, QString::fromUtf8(c.subject));
    subMonitorMailFolders();

    QStringList newTickets;
    for (const auto& t : tickets())
        if (prop(t, "Ticket ID").toInt() > 2)
            newTickets << field(t, "subject");
    QHash<QString, QStringList> filed;
    for (const char* number : {"1", "2"})
        for (const auto& mail : list(fncGetTicketSubFolder(QString::fromLatin1(number), kReceivedFolder)))
            filed[QString::fromLatin1(number)] << field(mail, "subject");
    for (const auto& c : cases) {
        const QString subject = QString::fromUtf8(c.subject);
        const QString ticket = QString::fromLatin1(c.ticket);
        EXPECT_EQ(newTickets.contains(subject), ticket.isEmpty()) << c.subject;
        EXPECT_EQ(filed.value(QStringLiteral("1")).contains(subject), ticket == QLatin1String("1")) << c.subject;
        EXPECT_FALSE(filed.value(QStringLiteral("2")).contains(subject)) << c.subject;
    }
    EXPECT_EQ(ticketRows(), 5);
    EXPECT_FALSE(sub(helpdesk(), QStringLiteral("0x800CCC0E")));
}

TEST_F(CreateTicketTest, AReplyWhoseFolderCannotBeMadeStaysClaimedWithItsWorkEntry)
{
    deliver(monitored, QStringLiteral("Printer jams"));
    setting("EmailSubFolders", QStringLiteral("0"));
    subMonitorMailFolders();
    subReleaseMonitors();
    setting("EmailSubFolders", QStringLiteral("1"));
    // A "Received" the client refuses to create.
    fncGetTicketFolder(QStringLiteral("1"));
    deliver(monitored, QStringLiteral("RE: {1}"));
    ui::ScriptedAnswers boxes;
    {
        processtest::FolderCreationRefused refused;
        subMonitorMailFolders();
    }
    EXPECT_EQ(boxes.shown().size(), 1u);
    const auto left = list(monitored);
    ASSERT_EQ(left.size(), 2);  // and the marker
    EXPECT_EQ(field(left[0], "billing"), kClaimedMarker);
    EXPECT_EQ(prop(left[0], "Claimed by"), QString());  // its own state: never taken over
    auto ticket = std::make_shared<storage::cTicket>();
    ticket->TicketID = QStringLiteral("1");
    ticket->ReadFromOutlook(ticket->GetPostItem());
    EXPECT_EQ(ticket->WorkDescs->Count(), 1);
    // It is never looked at again.
    subMonitorMailFolders();
    EXPECT_EQ(boxes.shown().size(), 1u);
}

// ---- the confirmation mail -----------------------------------------------------------------------

TEST(ConfirmationTags, ReplacedInOrderAndCaseSensitive)
{
    QString text = QStringLiteral("#[TICKETID] [ticketid] [BODY] / [SUBJECT] [TICKETID]");
    subReplaceTemplateTags(text, QStringLiteral("7"), QStringLiteral("body says [SUBJECT] and [TICKETID]"),
                           QStringLiteral("Printer"));
    // "[SUBJECT]" inside the body is replaced too; "[TICKETID]" inside it is not.
    EXPECT_EQ(text, QStringLiteral("#7 [ticketid] body says Printer and [TICKETID] / Printer 7"));
}

TEST(ConfirmationTags, ABodyFullOfSubjectTagsStopsAtTheLargestMailTheStoreTakes)
{
    // 400,000 "[SUBJECT]" with a subject of 100 characters would be 40 million.
    QString text = QStringLiteral("[BODY]");
    const QString subject(100, QLatin1Char('s'));
    subReplaceTemplateTags(text, QStringLiteral("7"), QStringLiteral("[SUBJECT]").repeated(400000), subject);
    EXPECT_LE(text.size(), outlook::store::kMaxMessageBytes);
    EXPECT_TRUE(text.startsWith(subject + subject));
    EXPECT_TRUE(text.endsWith(QStringLiteral("[SUBJECT][SUBJECT]")));  // the excess stays as it is
}

class ConfirmationTest : public CreateTicketTest {
protected:
    void SetUp() override
    {
        CreateTicketTest::SetUp();
        setting("ConvertedEmailSubject", QStringLiteral("Ticket {[TICKETID]}: [SUBJECT]"));
        setting("ConvertedEmailMessage", QStringLiteral("Thank you. You wrote: [BODY]"));
    }
    QStringList outgoing() const
    {
        return QDir(outlook::store::outgoingFolder(profile().path())).entryList(QDir::Files);
    }
    outlook::FolderPtr sentWatch()
    {
        return sub(foundation::objNameSpace->GetDefaultFolder(outlook::olFolderSentMail), QStringLiteral("QlnSentItems"));
    }
};

TEST_F(ConfirmationTest, SentThroughTheKitToTheSenderWithTheSentCopyInTheWatchFolder)
{
    // A draft of another process with the subject the confirmation will get.
    const auto drafts = foundation::objNameSpace->GetDefaultFolder(outlook::olFolderDrafts);
    const auto decoy = drafts->Items()->Add(vb::Variant(QStringLiteral("IPM.Note")));
    decoy->SetSubject(QStringLiteral("Ticket {1}: Printer jams"));
    decoy->set(QStringLiteral("To"), vb::Variant(QStringLiteral("someone@example.net")));
    decoy->Save();

    deliver(monitored, QStringLiteral("Printer jams"), QStringLiteral("Please fix [SUBJECT] soon"));
    subMonitorMailFolders();

    ASSERT_EQ(outgoing().size(), 1);
    const QString sent = testsupport::readFile(outlook::store::outgoingFolder(profile().path()) + QLatin1Char('/') + outgoing()[0]);
    EXPECT_TRUE(sent.contains(QStringLiteral("carl@example.com")));
    EXPECT_TRUE(sent.contains(QStringLiteral("Ticket {1}: Printer jams")));
    EXPECT_TRUE(sent.contains(QStringLiteral("Please fix Printer jams soon")));
    ASSERT_TRUE(sentWatch());
    const auto copies = list(sentWatch());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(field(copies[0], "subject"), QStringLiteral("Ticket {1}: Printer jams"));
    EXPECT_EQ(list(foundation::objNameSpace->GetDefaultFolder(outlook::olFolderOutbox)).size(), 0);
    // The other draft is untouched.
    const auto left = list(drafts);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(field(left[0], "entryId"), decoy->EntryID());
}

TEST_F(ConfirmationTest, AMessageOfBlanksSendsNoneFromTheScan)
{
    setting("ConvertedEmailMessage", QStringLiteral("   "));
    deliver(monitored, QStringLiteral("Printer jams"));
    subMonitorMailFolders();
    EXPECT_EQ(ticketRows(), 1);
    EXPECT_TRUE(outgoing().isEmpty());
}

TEST_F(ConfirmationTest, WithoutTheKitTheMailIsShownEmpty)
{
    mapikit::unregisterClasses();
    ui::ScriptedAnswers boxes;
    boxes.then(ui::vbNo);  // the offer to install the client tools
    const auto mail = deliver(monitored, QStringLiteral("Printer jams"));
    subSendConfirmation(mail, QStringLiteral("1"), QString());
    ASSERT_TRUE(app()->ActiveInspector());
    const auto shown = std::dynamic_pointer_cast<outlook::MailItem>(app()->ActiveInspector()->CurrentItem());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Subject(), QString());
    EXPECT_EQ(shown->Body(), QString());
    EXPECT_EQ(shown->To(), QString());
    EXPECT_TRUE(outgoing().isEmpty());

    // A given address is used as it stands.
    app()->ActiveInspector()->Close(outlook::olDiscard);
    subSendConfirmation(mail, QStringLiteral("1"), QStringLiteral("web@example.net"));
    EXPECT_EQ(std::dynamic_pointer_cast<outlook::MailItem>(app()->ActiveInspector()->CurrentItem())->To(),
              QStringLiteral("web@example.net"));
}

TEST_F(CreateTicketTest, AClaimThatCannotBeSavedLeavesTheMailToTheProcessThatGotThereFirst)
{
    const auto mail = deliver(monitored, QStringLiteral("Printer jams"));
    // Another running process claims the mail just before this one saves its claim.
    const auto other = outlook::openSeparateSession(profile().path());
    bool first = true;
    outlook::setFaultHook([&](outlook::FaultPoint point) {
        if (point == outlook::FaultPoint::Save && first) {
            first = false;
            const auto theirs = other->Session()->GetItemFromID(mail->EntryID());
            theirs->SetBillingInformation(kClaimedMarker);
            foundation::subSetOutlookValue(theirs, kClaimedByProperty, vb::Variant(outlook::SessionID(*other)),
                                           foundation::vbString);
            theirs->Save();
        }
    });
    subMonitorMailFolders();
    outlook::setFaultHook({});
    EXPECT_EQ(ticketRows(), 0);
    const auto left = list(monitored);
    ASSERT_EQ(left.size(), 2);  // and this process's marker
    EXPECT_EQ(field(left[0], "billing"), kClaimedMarker);
    EXPECT_EQ(prop(left[0], "Claimed by"), outlook::SessionID(*other));
}

// ---- claims and watches that outlive their process ------------------------------------------

namespace {
// A process killed where it stands: nothing of it runs any more.
struct Killed {};
}  // namespace

class OutlivedClaimsTest : public ConfirmationTest {
protected:
    // This process dies (its heartbeat stops, its monitors vanish without
    // clean-up, its marker posts stay) and a new one attaches to the client.
    void dieAndRestart()
    {
        outlook::access::stopHeartbeat(foundation::objOutlook->session());
        colMonitors.reset();
        foundation::objOutlook = outlook::openSession(profile().path());
        foundation::objNameSpace = foundation::objOutlook->GetNamespace(QStringLiteral("MAPI"));
        foundation::objHelpDeskFolder = foundation::objNameSpace->GetFolderFromID(helpdesk()->EntryID());
        monitored = foundation::objNameSpace->GetFolderFromID(monitored->EntryID());
    }
    // The store refuses this process's third save from now on ("The store
    // is full."), and the error report's end comes back to the test.
    static void refuseTheThirdSave()
    {
        auto saves = std::make_shared<int>(0);
        outlook::setFaultHook([saves](outlook::FaultPoint point) {
            if (point == outlook::FaultPoint::Save && ++*saves == 3)
                vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The store is full."));
        });
        foundation::setProcessEndRoutine([] {});
    }
    // A scan that dies at its kill-th save of an item, when it gets that
    // far (then this process restarts); false when the scan saved fewer.
    bool scanKilledAtSave(int kill)
    {
        int saves = 0;
        bool killed = false;
        outlook::setFaultHook([&](outlook::FaultPoint point) {
            if (point == outlook::FaultPoint::Save && ++saves == kill) {
                killed = true;
                throw Killed{};
            }
        });
        try {
            subMonitorMailFolders();
        } catch (const Killed&) {
        }
        outlook::setFaultHook({});
        if (killed)
            dieAndRestart();
        return killed;
    }
    QJsonArray withSubject(const QJsonArray& items, const QString& subject) const
    {
        QJsonArray out;
        for (const auto& item : items)
            if (field(item, "subject") == subject)
                out.append(item);
        return out;
    }
    QJsonArray markers() const { return withSubject(list(monitored), kMarkerSubject); }
    int rowsWithSubject(const QString& subject) const
    {
        return storage::fncReturnRecordset(QStringLiteral("Select * from tblTickets where strTicketSubject = '") + subject +
                                               QLatin1Char('\''),
                                           true, true, false)
            ->RecordCount();
    }
    int confirmationsOf(const QString& subject) const
    {
        int n = 0;
        const QString folder = outlook::store::outgoingFolder(profile().path());
        for (const QString& file : outgoing())
            for (const QString& line : testsupport::readFile(folder + QLatin1Char('/') + file).split(QLatin1Char('\n')))
                n += line.trimmed().startsWith(QStringLiteral("Subject: Ticket {")) &&
                     line.trimmed().endsWith(QStringLiteral("}: ") + subject);
        return n;
    }
    // The entries of ticket 1's log, and the work rows of the database.
    static int entries()
    {
        auto ticket = std::make_shared<storage::cTicket>();
        ticket->TicketID = QStringLiteral("1");
        ticket->ReadFromOutlook(ticket->GetPostItem());
        return ticket->WorkDescs->Count();
    }
    static int rows() { return storage::fncReturnRecordset(QStringLiteral("tblWork"), true, true, false)->RecordCount(); }
    // A mail claimed by the process of that session.
    outlook::ItemPtr claimedBy(const QString& subject, const QString& session)
    {
        const auto mail = deliver(monitored, subject);
        mail->SetBillingInformation(kClaimedMarker);
        foundation::subSetOutlookValue(mail, kClaimedByProperty, vb::Variant(session), foundation::vbString);
        mail->Save();
        return mail;
    }
};

TEST_F(OutlivedClaimsTest, AProcessKilledAtAnySaveOfAConversionLeavesExactlyOneTicketAndConfirmation)
{
    setting("EmailSubFolders", QStringLiteral("0"));
    bool killedOnce = true;
    for (int kill = 1; killedOnce; ++kill) {
        const QString subject = QStringLiteral("Request %1").arg(kill);
        SCOPED_TRACE(subject.toStdString());
        deliver(monitored, subject);
        killedOnce = scanKilledAtSave(kill);
        // The next start (or the same process's next scan) finishes the work.
        subMonitorMailFolders();

        const auto posts = withSubject(tickets(), subject);
        ASSERT_EQ(posts.size(), 1);
        const QString number = prop(posts[0], "Ticket ID");
        EXPECT_FALSE(number.isEmpty());
        EXPECT_EQ(rowsWithSubject(subject), 1);
        const auto moved = withSubject(list(converted()), subject);
        ASSERT_EQ(moved.size(), 1);
        EXPECT_EQ(field(moved[0], "billing"), number);
        EXPECT_EQ(withSubject(list(monitored), subject).size(), 0);
        EXPECT_EQ(confirmationsOf(subject), 1);
        EXPECT_EQ(markers().size(), 1);
        ASSERT_EQ(colMonitors->Count(), 1);
    }
    EXPECT_GE(ticketRows(), 6);  // the kills reached past the conversion's saves
}

TEST_F(OutlivedClaimsTest, OnlyAClaimInProgressOfADeadProcessIsTakenOver)
{
    setting("EmailSubFolders", QStringLiteral("0"));
    const auto other = outlook::openSeparateSession(profile().path());  // another running process
    const QString live = outlook::SessionID(*other);
    const auto dead = outlook::openSeparateSession(profile().path());
    const QString gone = outlook::SessionID(*dead);
    outlook::access::stopHeartbeat(dead->session());

    claimedBy(QStringLiteral("Claimed by a live process"), live);
    claimedBy(QStringLiteral("Finished by its process"), QString());
    claimedBy(QStringLiteral("Claimed by a dead process"), gone);
    subMonitorMailFolders();

    EXPECT_EQ(ticketRows(), 1);
    const auto moved = list(converted());
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(field(moved[0], "subject"), QStringLiteral("Claimed by a dead process"));
    const auto left = list(monitored);
    ASSERT_EQ(left.size(), 3);  // the two claims and this process's marker
    EXPECT_EQ(field(left[0], "billing"), kClaimedMarker);
    EXPECT_EQ(field(left[1], "billing"), kClaimedMarker);
    EXPECT_EQ(prop(left[2], "Watched by"), outlook::SessionID(*foundation::objOutlook));
}

TEST_F(OutlivedClaimsTest, ADeadWatchersMarkerIsTakenOverInPlaceAndWhatArrivedMeanwhileConverted)
{
    subMonitorMailFolders();
    ASSERT_EQ(markers().size(), 1);
    const QString marker = field(markers()[0], "entryId");
    // The watcher dies; mail arrives with nobody watching.
    dieAndRestart();
    deliver(monitored, QStringLiteral("Arrived unwatched"));

    // A process that is not watching looks at the minute's tick.
    subCheckMonitors();
    ASSERT_EQ(markers().size(), 1);
    EXPECT_EQ(field(markers()[0], "entryId"), marker);  // the same post, never a second one
    EXPECT_EQ(prop(markers()[0], "Watched by"), outlook::SessionID(*foundation::objOutlook));
    EXPECT_EQ(ticketRows(), 1);
    ASSERT_EQ(colMonitors->Count(), 1);

    // Another live process took the watch over (this one looked dead): this
    // process lets its watch go and leaves that marker be.
    const auto other = outlook::openSeparateSession(profile().path());
    const auto otherMarker = other->Session()->GetItemFromID(marker);
    foundation::subSetOutlookValue(otherMarker, kWatchedByProperty, vb::Variant(outlook::SessionID(*other)),
                                   foundation::vbString);
    otherMarker->Save();
    subCheckMonitors();
    EXPECT_EQ(colMonitors->Count(), 0);
    ASSERT_EQ(markers().size(), 1);
    EXPECT_EQ(prop(markers()[0], "Watched by"), outlook::SessionID(*other));
    subCheckMonitors();
    EXPECT_EQ(colMonitors->Count(), 0);

    // When that one dies in turn, the watch comes back.
    outlook::access::stopHeartbeat(other->session());
    subCheckMonitors();
    EXPECT_EQ(colMonitors->Count(), 1);
    EXPECT_EQ(markers().size(), 1);
}

TEST_F(OutlivedClaimsTest, OfTwoMarkersPostedAtOnceTheFirstInTheFolderWins)
{
    const auto other = outlook::openSeparateSession(profile().path());
    const auto otherFolder = other->Session()->GetFolderFromID(monitored->EntryID());
    bool posting = false;
    outlook::setFaultHook([&](outlook::FaultPoint point) {
        // The other process posts its marker just before this one's is saved.
        if (point != outlook::FaultPoint::Save || posting)
            return;
        posting = true;
        const auto theirs = otherFolder->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
        theirs->SetSubject(kMarkerSubject);
        foundation::subSetOutlookValue(theirs, kWatchedByProperty, vb::Variant(outlook::SessionID(*other)),
                                       foundation::vbString);
        theirs->Save();
    });
    subMonitorMailFolders();
    outlook::setFaultHook({});
    EXPECT_EQ(colMonitors->Count(), 0);
    ASSERT_EQ(markers().size(), 1);
    EXPECT_EQ(prop(markers()[0], "Watched by"), outlook::SessionID(*other));
}

TEST_F(OutlivedClaimsTest, ATakenOverConversionSendsTheConfirmationItSavedAndNeverASecond)
{
    setting("EmailSubFolders", QStringLiteral("0"));
    const auto dead = outlook::openSeparateSession(profile().path());
    outlook::access::stopHeartbeat(dead->session());
    for (const bool sentBeforeDeath : {false, true}) {
        const QString subject = sentBeforeDeath ? QStringLiteral("Sent before") : QStringLiteral("Saved before");
        SCOPED_TRACE(subject.toStdString());
        // The dead process made the ticket, marked the mail and saved its
        // confirmation (and, in one case, sent it) before it died.
        const auto mail = deliver(monitored, subject);
        const QString number = fncCreateSingleTicket(mail);
        ASSERT_FALSE(number.isEmpty());
        const auto draft = foundation::objNameSpace->GetDefaultFolder(outlook::olFolderOutbox)->Items()->Add(
            vb::Variant(QStringLiteral("IPM.Note")));
        draft->SetSubject(QStringLiteral("Ticket {%1}: %2").arg(number, subject));
        draft->set(QStringLiteral("To"), vb::Variant(QStringLiteral("carl@example.com")));
        draft->Save();
        const QString saved = draft->EntryID() + QLatin1Char(' ') + vb::deref(draft->Parent()).StoreID();
        subSetTextProperty(mail, kClaimedByProperty, outlook::SessionID(*dead));
        subSetTextProperty(mail, kConfirmationProperty, saved);
        mail->Save();
        if (sentBeforeDeath)
            subResumeConfirmation(saved);
        EXPECT_EQ(confirmationsOf(subject), sentBeforeDeath ? 1 : 0);

        subMonitorMailFolders();
        EXPECT_EQ(confirmationsOf(subject), 1);
        EXPECT_EQ(rowsWithSubject(subject), 1);
        EXPECT_EQ(withSubject(list(converted()), subject).size(), 1);
    }
}

TEST_F(OutlivedClaimsTest, AConversionKilledBetweenAddingItsRowAndNumberingItIsFinishedOnThatRow)
{
    setting("EmailSubFolders", QStringLiteral("0"));
    const auto dead = outlook::openSeparateSession(profile().path());
    outlook::access::stopHeartbeat(dead->session());
    // The dead process claimed the mail, saved its post and added the row,
    // and died before the row's number was written into the row.
    const QString subject = QStringLiteral("Printer jams");
    const auto mail = claimedBy(subject, outlook::SessionID(*dead));
    const auto post = helpdesk()->Items()->Add(vb::Variant(storage::kTicketMessageClass));
    post->SetSubject(subject);
    foundation::subSetOutlookValue(post, QStringLiteral("Created at"), vb::Variant(vb::Now()), foundation::vbDate);
    foundation::subSetOutlookValue(post, kConvertedFromProperty, vb::Variant(mail->EntryID()), foundation::vbString);
    const auto ticket = std::make_shared<storage::cTicket>();
    ticket->ReadFromOutlook(post);
    ticket->SaveToDB(false);
    const QString number = ticket->TicketID;
    const auto row = storage::fncReturnRecordset(QStringLiteral("Select * from tblTickets where intTicketID = ") + number,
                                                 false, true, false);
    storage::rsSet(row, QStringLiteral("strTicketID"), vb::Variant::null());
    row->Update();

    subMonitorMailFolders();
    EXPECT_EQ(rowsWithSubject(subject), 1);
    EXPECT_EQ(storage::rsGet(storage::fncReturnRecordset(QStringLiteral("Select strTicketID from tblTickets"), true, false, false),
                             QStringLiteral("strTicketID")),
              vb::Variant(number));
    const auto posts = withSubject(tickets(), subject);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(prop(posts[0], "Ticket ID"), number);
    const auto moved = withSubject(list(converted()), subject);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(field(moved[0], "billing"), number);
    EXPECT_EQ(confirmationsOf(subject), 1);
}

TEST_F(OutlivedClaimsTest, ATakenOverConversionFilesOneCopyInReceived)
{
    const auto dead = outlook::openSeparateSession(profile().path());
    outlook::access::stopHeartbeat(dead->session());
    for (const bool filed : {true, false}) {
        const QString subject = filed ? QStringLiteral("Copy filed") : QStringLiteral("Copy left in the folder");
        SCOPED_TRACE(subject.toStdString());
        // The dead process made the ticket and its copy for "Received" (and,
        // in one case, moved the copy there) before it died.
        const auto mail = deliver(monitored, subject);
        const QString number = fncCreateSingleTicket(mail);
        ASSERT_FALSE(number.isEmpty());
        subSetTextProperty(mail, kClaimedByProperty, outlook::SessionID(*dead));
        subSetTextProperty(mail, kCopyOfProperty, mail->EntryID());
        mail->Save();
        const auto copy = mail->Copy();
        const auto received = fncGetTicketSubFolder(number, kReceivedFolder);
        if (filed)
            copy->Move(received);

        subMonitorMailFolders();
        EXPECT_EQ(withSubject(list(received), subject).size(), 1);
        EXPECT_EQ(withSubject(list(converted()), subject).size(), 1);
        EXPECT_EQ(withSubject(list(monitored), subject).size(), 0);
        EXPECT_EQ(rowsWithSubject(subject), 1);
        EXPECT_EQ(confirmationsOf(subject), 1);
    }
}

TEST_F(OutlivedClaimsTest, AReplyKilledAtAnySaveOfItsFilingGetsExactlyOneWorkEntry)
{
    deliver(monitored, QStringLiteral("Printer jams"));
    subMonitorMailFolders();
    const auto received = fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder);
    bool killedOnce = true;
    int rounds = 0;
    for (int kill = 1; killedOnce; ++kill) {
        rounds = kill;
        const QString subject = QStringLiteral("RE: Printer jams {1} (%1)").arg(kill);
        SCOPED_TRACE(subject.toStdString());
        deliver(monitored, subject);
        killedOnce = scanKilledAtSave(kill);
        subMonitorMailFolders();

        EXPECT_EQ(withSubject(list(received), subject).size(), 1);
        EXPECT_EQ(withSubject(list(monitored), subject).size(), 0);
        EXPECT_EQ(entries(), kill);
        EXPECT_EQ(rows(), kill);
    }
    EXPECT_GE(rounds, 4);  // the kills reached past the filing's saves

    // Killed after its entry was written, before the reply was filed.
    const auto dead = outlook::openSeparateSession(profile().path());
    outlook::access::stopHeartbeat(dead->session());
    const QString subject = QStringLiteral("RE: Printer jams {1} (entry written)");
    const auto reply = claimedBy(subject, outlook::SessionID(*dead));
    const int before = entries();
    const vb::DateValue when = vb::Now();
    subSetTextProperty(reply, kWorkEntryProperty, QString::number(before) + QLatin1Char(' ') + QString::number(when.serial, 'g', 17));
    reply->Save();
    subAddEmailWorkItem(QStringLiteral("1"), QStringLiteral("Carl Caller"), when, QString());
    subMonitorMailFolders();
    EXPECT_EQ(withSubject(list(received), subject).size(), 1);
    EXPECT_EQ(entries(), before + 1);
}

// The error report ends a process while it files a reply (the store
// refuses the ticket post's save after the reply's row was written): the
// reply is left "Working..." with its entry's time named and no owner. The
// next process's scan takes it over and finishes it: one entry, one row,
// the reply filed once.
TEST_F(OutlivedClaimsTest, AReplyWhoseFilingTheErrorReportStoppedIsFinishedByATakeOver)
{
    deliver(monitored, QStringLiteral("Printer jams"));
    subMonitorMailFolders();
    const QString subject = QStringLiteral("RE: Printer jams {1}");
    // The reply's claim and its entry's naming are its first two saves.
    refuseTheThirdSave();
    ui::ScriptedAnswers boxes;
    boxes.then(ui::vbNo);
    deliver(monitored, subject);
    EXPECT_THROW(subMonitorMailFolders(), vb::EndCalled);
    outlook::setFaultHook({});
    ASSERT_EQ(boxes.shown().size(), 1u);
    auto left = withSubject(list(monitored), subject);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(field(left[0], "billing"), kClaimedMarker);
    EXPECT_EQ(prop(left[0], "Claimed by"), QString());
    EXPECT_FALSE(prop(left[0], "Work entry").isEmpty());

    dieAndRestart();
    foundation::resetErrorHandlingForTests();
    subMonitorMailFolders();
    const auto received = fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder);
    EXPECT_EQ(withSubject(list(received), subject).size(), 1);
    EXPECT_EQ(withSubject(list(monitored), subject).size(), 0);
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(boxes.shown().size(), 1u);
}

// Converted mail, its copy and a filed reply keep no owner: moved back into
// a monitored folder after their process died, none is taken for a claim to
// finish (and moved or confirmed again).
TEST_F(OutlivedClaimsTest, MailMovedOutOfTheMonitoredFolderKeepsNoClaim)
{
    deliver(monitored, QStringLiteral("Printer jams"));
    subMonitorMailFolders();
    deliver(monitored, QStringLiteral("RE: Printer jams {1}"));
    subMonitorMailFolders();
    const auto received = fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder);
    const auto moved = list(converted());
    const auto filed = list(received);
    const auto reply = withSubject(filed, QStringLiteral("RE: Printer jams {1}"));
    ASSERT_EQ(moved.size(), 1);
    ASSERT_EQ(filed.size(), 2);  // the copy and the reply
    ASSERT_EQ(reply.size(), 1);
    for (const QJsonArray& items : {filed, moved})
        for (const auto& item : items) {
            EXPECT_FALSE(field(item, "billing").isEmpty()) << field(item, "subject").toStdString();
            EXPECT_EQ(prop(item, "Claimed by"), QString()) << field(item, "subject").toStdString();
        }

    dieAndRestart();
    for (const auto& item : {moved[0], reply[0]})
        foundation::objNameSpace->GetItemFromID(field(item, "entryId"))->Move(monitored);
    subMonitorMailFolders();
    EXPECT_EQ(withSubject(list(monitored), QStringLiteral("Printer jams")).size(), 1);
    EXPECT_EQ(withSubject(list(monitored), QStringLiteral("RE: Printer jams {1}")).size(), 1);
    EXPECT_EQ(confirmationsOf(QStringLiteral("Printer jams")), 1);
    EXPECT_EQ(ticketRows(), 1);
}

// A conversion whose error report ends its process ends its claim first:
// the mail stays as it was reached ("Working..."), and no other process
// takes the failing step over to end the same way.
TEST_F(OutlivedClaimsTest, AConversionEndedByTheErrorReportIsTakenOverByNobody)
{
    setting("EmailSubFolders", QStringLiteral("0"));
    for (const bool watched : {false, true}) {
        const QString subject = watched ? QStringLiteral("Arrived while watched") : QStringLiteral("Found by the scan");
        SCOPED_TRACE(subject.toStdString());
        if (watched)
            subMonitorMailFolders();
        // The new ticket post cannot be saved when it is numbered (the claim
        // and reading the new post back are the first two saves).
        refuseTheThirdSave();
        ui::ScriptedAnswers boxes;
        boxes.then(ui::vbNo);
        deliver(monitored, subject);
        EXPECT_THROW(watched ? outlook::pollEvents() : subMonitorMailFolders(), vb::EndCalled);
        outlook::setFaultHook({});
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("fncCreateSingleTicket"))) << boxes.last().text.toStdString();
        auto left = withSubject(list(monitored), subject);
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(field(left[0], "billing"), kClaimedMarker);
        EXPECT_EQ(prop(left[0], "Claimed by"), QString());

        // The next process's scan and minute's check leave it alone.
        dieAndRestart();
        foundation::resetErrorHandlingForTests();
        const int rows = ticketRows();
        subMonitorMailFolders();
        subCheckMonitors();
        left = withSubject(list(monitored), subject);
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(field(left[0], "billing"), kClaimedMarker);
        EXPECT_EQ(ticketRows(), rows);
        EXPECT_EQ(boxes.shown().size(), 1u);
        EXPECT_FALSE(foundation::errorShown());
    }
}

TEST_F(OutlivedClaimsTest, AClaimTakenOverOnceIsNotTakenOverAgain)
{
    setting("EmailSubFolders", QStringLiteral("0"));
    const auto dead = outlook::openSeparateSession(profile().path());
    outlook::access::stopHeartbeat(dead->session());
    claimedBy(QStringLiteral("Printer jams"), outlook::SessionID(*dead));
    // This process takes the claim over (its first save) and dies on it.
    const QString taker = outlook::SessionID(*foundation::objOutlook);
    ASSERT_TRUE(scanKilledAtSave(2));
    auto left = withSubject(list(monitored), QStringLiteral("Printer jams"));
    ASSERT_EQ(left.size(), 1);
    ASSERT_EQ(prop(left[0], "Claimed by"), taker);

    subMonitorMailFolders();
    subCheckMonitors();
    left = withSubject(list(monitored), QStringLiteral("Printer jams"));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(field(left[0], "billing"), kClaimedMarker);
    EXPECT_EQ(prop(left[0], "Claimed by"), taker);
    EXPECT_FALSE(converted());
    EXPECT_EQ(confirmationsOf(QStringLiteral("Printer jams")), 0);
}

// A reply's filing comes out the same however often it is begun (its entry
// is known by the post's "Filed replies", its row by what it holds): when
// its taker dies too, after writing the row and before the post, it is
// taken over again, up to a few times; a reply whose filing every process
// dies on stays where it stopped, as a conversion does after one.
TEST_F(OutlivedClaimsTest, AReplyWhoseTakersDieTooIsTakenOverAgainAFewTimes)
{
    deliver(monitored, QStringLiteral("Printer jams"));
    subMonitorMailFolders();
    const auto received = fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder);
    // The saves of a filing: the claim (or the take-over), the entry's
    // naming (a first filing only), the post with its entry.
    constexpr int kFirstPostSave = 3;
    constexpr int kTakersPostSave = 2;
    for (const int takersDying : {1, kReplyTakeOvers - 1, kReplyTakeOvers}) {
        const QString subject = QStringLiteral("RE: Printer jams {1} (%1 takers die)").arg(takersDying);
        SCOPED_TRACE(subject.toStdString());
        const int entriesBefore = entries();
        const int rowsBefore = rows();
        deliver(monitored, subject);
        ASSERT_TRUE(scanKilledAtSave(kFirstPostSave));
        for (int taker = 1; taker <= takersDying; ++taker)
            ASSERT_TRUE(scanKilledAtSave(kTakersPostSave)) << "taker " << taker;
        EXPECT_EQ(rows(), rowsBefore + 1);
        EXPECT_EQ(entries(), entriesBefore);

        subMonitorMailFolders();
        subCheckMonitors();
        EXPECT_EQ(rows(), rowsBefore + 1);
        if (takersDying < kReplyTakeOvers) {
            EXPECT_EQ(withSubject(list(received), subject).size(), 1);
            EXPECT_EQ(withSubject(list(monitored), subject).size(), 0);
            EXPECT_EQ(entries(), entriesBefore + 1);
        } else {
            const auto left = withSubject(list(monitored), subject);
            ASSERT_EQ(left.size(), 1);
            EXPECT_EQ(field(left[0], "billing"), kClaimedMarker);
            EXPECT_FALSE(prop(left[0], "Work entry").isEmpty());
            EXPECT_EQ(entries(), entriesBefore);
        }
    }
}

// The once-only take-over belongs to one conversion: a claim taken over and
// then released (no ticket could be made), or a stuck one a person cleared,
// is claimed afresh later, and when the process of that claim dies, the
// claim is taken over again.
TEST_F(OutlivedClaimsTest, AFreshClaimAfterATakenOverOneIsTakenOverAgain)
{
    setting("EmailSubFolders", QStringLiteral("0"));
    const auto dead = outlook::openSeparateSession(profile().path());
    outlook::access::stopHeartbeat(dead->session());
    subMonitorMailFolders();  // this process's marker
    for (const bool releasedByHand : {false, true}) {
        const QString subject = releasedByHand ? QStringLiteral("Cleared by hand") : QStringLiteral("Released");
        SCOPED_TRACE(subject.toStdString());
        const auto mail = claimedBy(subject, outlook::SessionID(*dead));
        if (releasedByHand) {
            // Taken over, its taker died too, and a person cleared the mail's
            // marker for another try.
            subSetTextProperty(mail, kTakenOverProperty, outlook::SessionID(*dead));
            mail->SetBillingInformation(QString());
            mail->Save();
        } else {
            // Taken over, and no ticket could be made: released.
            outlook::store::setSetting(profile().path(), QStringLiteral("formsCacheDamaged"), QStringLiteral("1"));
            ui::ScriptedAnswers boxes;
            subScanFolder(monitored, ScanKind::All);
            outlook::store::setSetting(profile().path(), QStringLiteral("formsCacheDamaged"), QStringLiteral("0"));
            EXPECT_EQ(boxes.shown().size(), 1u);  // the forms-cache advice
            const auto left = withSubject(list(monitored), subject);
            ASSERT_EQ(left.size(), 1);
            ASSERT_EQ(field(left[0], "billing"), QString());
            EXPECT_EQ(prop(left[0], "Taken over by"), QString());
        }
        // Claimed afresh, and this process dies on it (after its claim).
        ASSERT_TRUE(scanKilledAtSave(2));
        ASSERT_EQ(field(withSubject(list(monitored), subject).at(0), "billing"), kClaimedMarker);

        subMonitorMailFolders();
        EXPECT_EQ(withSubject(list(monitored), subject).size(), 0);
        const auto moved = withSubject(list(converted()), subject);
        ASSERT_EQ(moved.size(), 1);
        EXPECT_EQ(rowsWithSubject(subject), 1);
        EXPECT_EQ(field(moved[0], "billing"), prop(withSubject(tickets(), subject).at(0), "Ticket ID"));
    }
}

// A ticket closed within the same second, of the same subject, has a row and
// no post in the helpdesk folder: a taken-over conversion does not make it
// the new ticket's row.
TEST_F(OutlivedClaimsTest, ATakenOverConversionAdoptsNoClosedTicketsRow)
{
    setting("EmailSubFolders", QStringLiteral("0"));
    const auto dead = outlook::openSeparateSession(profile().path());
    outlook::access::stopHeartbeat(dead->session());
    const QString subject = QStringLiteral("Printer jams");
    const vb::DateValue now = vb::Now();
    const auto closed = std::make_shared<storage::cTicket>();
    closed->Subject = subject;
    closed->DateCreated = now;
    closed->DateClosed = now;
    closed->Closed = true;
    closed->SaveToDB(false);
    ASSERT_EQ(closed->TicketID, QStringLiteral("1"));
    // The dead process claimed the mail and saved its post, without a row.
    const auto mail = claimedBy(subject, outlook::SessionID(*dead));
    const auto post = helpdesk()->Items()->Add(vb::Variant(storage::kTicketMessageClass));
    post->SetSubject(subject);
    foundation::subSetOutlookValue(post, QStringLiteral("Created at"), vb::Variant(now), foundation::vbDate);
    foundation::subSetOutlookValue(post, kConvertedFromProperty, vb::Variant(mail->EntryID()), foundation::vbString);
    post->Save();

    subMonitorMailFolders();
    EXPECT_EQ(rowsWithSubject(subject), 2);
    const auto row = storage::fncReturnRecordset(QStringLiteral("Select blnClosed from tblTickets where strTicketID = '1'"),
                                                 true, false, false);
    ASSERT_TRUE(row && !row->Eof());
    EXPECT_TRUE(storage::rsGet(row, QStringLiteral("blnClosed")).toBoolean());
    const auto posts = withSubject(tickets(), subject);
    ASSERT_EQ(posts.size(), 1);
    const QString number = prop(posts[0], "Ticket ID");
    EXPECT_EQ(number, QStringLiteral("2"));
    const auto moved = withSubject(list(converted()), subject);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(field(moved[0], "billing"), number);
}

// The watch files a reply as the scan does: killed after the reply's work
// entry and before its move (here the move fails: "Received" was removed
// meanwhile, and the report ends the process), the scan of the next start
// files the reply with no second entry.
TEST_F(OutlivedClaimsTest, AReplyTheWatchFilesGetsOneWorkEntryWhenItsProcessEndsBeforeTheMove)
{
    deliver(monitored, QStringLiteral("Printer jams"));
    subMonitorMailFolders();
    const auto other = outlook::openSeparateSession(profile().path());
    const QString receivedID = fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder)->EntryID();
    bool removed = false;
    outlook::setFaultHook([&](outlook::FaultPoint point) {
        if (point == outlook::FaultPoint::Save && !removed) {
            removed = true;
            other->Session()->GetFolderFromID(receivedID)->Delete();
        }
    });
    foundation::setProcessEndRoutine([] {});
    ui::ScriptedAnswers boxes;
    boxes.then(ui::vbNo);
    deliver(monitored, QStringLiteral("RE: Printer jams {1}"));
    EXPECT_THROW(outlook::pollEvents(), vb::EndCalled);
    outlook::setFaultHook({});
    ASSERT_TRUE(removed);
    EXPECT_EQ(boxes.shown().size(), 1u);
    ASSERT_EQ(entries(), 1);

    dieAndRestart();
    foundation::resetErrorHandlingForTests();
    subMonitorMailFolders();
    EXPECT_EQ(withSubject(list(monitored), QStringLiteral("RE: Printer jams {1}")).size(), 0);
    EXPECT_EQ(withSubject(list(fncGetTicketSubFolder(QStringLiteral("1"), kReceivedFolder)), QStringLiteral("RE: Printer jams {1}"))
                  .size(),
              1);
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(rows(), 1);
}

TEST_F(CreateTicketTest, TheCallerComesFromTheDirectoryOrAContactAndTheTemplateImportanceAndDueDateAreSet)
{
    testsupport::addDirectoryAndContactCallers(profile().path());
    setting("NewHTML", QStringLiteral("<p>From the web of mail:</p>[BODY]<hr>"));

    struct Case {
        const char* from;
        QString name, email, phone, category;
        int32_t importance;
    };
    const Case cases[] = {
        {"Eve Exchange <eve@example.org>", QStringLiteral("Eve Exchange"), QStringLiteral("eve@example.org"),
         QStringLiteral("555-0101"), QStringLiteral("Finance"), outlook::olImportanceHigh},
        {"Paul <paul@example.net>", QStringLiteral("Paul Personal"), QStringLiteral("paul@example.net"),
         QStringLiteral("555-0202"), QStringLiteral("Paul & Co"), outlook::olImportanceLow},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const auto mail = deliver(monitored, QStringLiteral("Printer jams"), QStringLiteral("Paper everywhere."),
                                  QString::fromLatin1(c.from));
        mail->SetImportance(c.importance);
        mail->Save();
        const double before = vb::Now().serial;
        ASSERT_EQ(fncCreateSingleTicket(mail), QString::number(++number));
        const double after = vb::Now().serial;
        const auto post = lastTicket();
        const auto value = [&](const char* name) {
            return post->UserProperties()->Find(QString::fromLatin1(name))->Value();
        };
        EXPECT_EQ(value("Caller name").toString(), c.name);
        EXPECT_EQ(value("Caller email").toString(), c.email);
        EXPECT_EQ(value("Caller phone").toString(), c.phone);
        EXPECT_EQ(value("Caller category").toString(), c.category);
        EXPECT_EQ(post->Importance(), c.importance);
        const QString html = post->get(QStringLiteral("HTMLBody")).toString();
        EXPECT_TRUE(html.startsWith(QStringLiteral("<p>From the web of mail:</p>"))) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("Paper everywhere.")));
        EXPECT_TRUE(html.endsWith(QStringLiteral("<hr>")));
        const double due = value("Date due").toDate().serial;
        EXPECT_GE(due, before - 1.0 / 86400);
        EXPECT_LE(due, after + 1.0 / 86400);
    }
}

// From version 10 on the body is written as HTML, through rich text and
// back, so that the client lays it out anew; before, as HTML once.
TEST_F(CreateTicketTest, TheBodyGoesThroughRichTextAndBackFromVersionTenOn)
{
    for (const int16_t version : {12, 10, 9}) {
        SCOPED_TRACE(version);
        const auto mail = deliver(monitored, QStringLiteral("Printer jams"), QStringLiteral("Paper everywhere."));
        foundation::intOutlookVersion = version;
        outlook::user::ItemCallRecorder calls;
        EXPECT_FALSE(fncCreateSingleTicket(mail).isEmpty());
        foundation::intOutlookVersion = 0;
        EXPECT_EQ(testsupport::bodyWrites(calls.calls(storage::kTicketMessageClass)), testsupport::ticketBodyWrites(version));
    }
}
