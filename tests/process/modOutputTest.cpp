// Ticket mail, print-out and per-ticket folders: the number in a subject,
// the sender setting, the ticket's folders and the mail as the user sees it.
#include "MailToTicketTest.h"

#include "process/modOutput.h"
#include "storage/Ticket.h"

using namespace process;
using processtest::MailToTicketTest;

// Each case is the text between the first "{" and the first "}" after it, blanks kept and
// untrimmed; a "}" before any "{" is skipped, and a lone "{" or "}" gives the empty string.
TEST(TicketIDFromSubject, TextBetweenTheFirstBraces)
{
    const struct {
        const char* subject;
        const char* number;
    } cases[] = {
        {"RE: printer jams {123}", "123"},
        {"{abc} and then {123}", "abc"},
        {"only an opening { here", ""},
        {"only a closing } here", ""},
        {"} first, then {77}", "77"},
        {"empty {} braces", ""},
        {"blanks { 12 } kept", " 12 "},
        {"{O'Brien}", "O'Brien"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fncGetTicketIDFromSubject(QString::fromUtf8(c.subject)), QString::fromUtf8(c.number)) << c.subject;

    // Positions past 32767 follow the same rule.
    const QString longSubject = QString(40000, QLatin1Char('x')) + QStringLiteral("{4711}") + QString(100, QLatin1Char('y'));
    EXPECT_EQ(fncGetTicketIDFromSubject(longSubject), QStringLiteral("4711"));
    // With 40000 "{" and one "}", the text starts after the first "{" at position 0 and runs to
    // the "}", so the other 39999 "{" are returned as text rather than starting a new pair.
    EXPECT_EQ(fncGetTicketIDFromSubject(QString(40000, QLatin1Char('{')) + QLatin1Char('}')), QString(39999, QLatin1Char('{')));
}

// fncGetBraceTexts lists every pair in order, and its first entry must agree with
// fncGetTicketIDFromSubject; a stray "}" and an unclosed "{" at the end add nothing to the list.
TEST(TicketIDFromSubject, EveryPairOfBracesFoundAsTheFirstIs)
{
    const struct {
        const char* subject;
        QStringList texts;
    } cases[] = {
        {"Ticket: Outlook error {0x800CCC0E} {555}", {"0x800CCC0E", "555"}},
        {"RE: {12} and {12}", {"12", "12"}},
        // Each pair runs from the next "{" after the last "}" to the next "}".
        {"{a{b} c} {d}", {"a{b", "d"}},
        {"} {x} } {y", {"x"}},
        {"{} {}", {"", ""}},
        {"no braces", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const QString subject = QString::fromUtf8(c.subject);
        const QStringList texts = fncGetBraceTexts(subject);
        EXPECT_EQ(texts, c.texts) << c.subject;
        // value(0) on an empty list is an empty QString, so a subject with no pair must give the
        // empty ticket number.
        EXPECT_EQ(texts.value(0), fncGetTicketIDFromSubject(subject)) << c.subject;
    }
}

TEST_F(MailToTicketTest, SenderIsSetOnlyFromSixCharacters)
{
    for (const auto& [from, expected] : {std::pair{"a@b.c", ""}, std::pair{"ab@c.d", "ab@c.d"}}) {
        setting("EmailFrom", QString::fromLatin1(from));
        const auto mail = std::dynamic_pointer_cast<outlook::MailItem>(app()->CreateItem(outlook::olMailItem));
        subSetMailSender(mail);
        EXPECT_EQ(mail->SentOnBehalfOfName(), QString::fromLatin1(expected)) << from;
        EXPECT_EQ(mail->ReplyRecipientNames(), QString::fromLatin1(expected)) << from;
    }
    // A post item lacks the sender members, so subSetMailSender raises NoSuchMember on it.
    EXPECT_EQ(testsupport::errorOf([&] { subSetMailSender(app()->CreateItem(outlook::olPostItem)); }), vb::err::NoSuchMember);
}

TEST_F(MailToTicketTest, TicketFoldersAreMadeOnceAndFoundAgain)
{
    // The path is the helpdesk folder, then the ticket number, then the kind of subfolder.
    const auto received = fncGetTicketSubFolder(QStringLiteral("123"), kReceivedFolder);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->FolderPath(), processtest::kHelpdeskPath + QStringLiteral("\\123\\Received"));
    // A second request returns the same folder (same EntryID) rather than creating a duplicate.
    EXPECT_EQ(fncGetTicketSubFolder(QStringLiteral("123"), kReceivedFolder)->EntryID(), received->EntryID());
    const auto sent = fncGetTicketSubFolder(QStringLiteral("123"), kSentFolder);
    ASSERT_TRUE(sent);
    // After Received and Sent exist, the ticket folder holds exactly those two, so neither request
    // created an extra folder.
    EXPECT_EQ(sub(helpdesk(), QStringLiteral("123"))->Folders()->Count(), 2);
    // A name is the folder's name as it stands.
    ASSERT_TRUE(fncGetTicketFolder(QStringLiteral("a/b c")));
    // The "/" and blank in the name do not split it into a path.
    EXPECT_EQ(sub(helpdesk(), QStringLiteral("a/b c"))->Name(), QStringLiteral("a/b c"));
}

// A subfolder someone made by hand in other letters is found by its name.
TEST_F(MailToTicketTest, ASubfolderInOtherLettersIsTheTicketsOwn)
{
    const auto made = helpdesk()->Folders()->Add(QStringLiteral("7"))->Folders()->Add(QStringLiteral("received"));
    ui::ScriptedAnswers boxes;
    const auto found = fncGetTicketSubFolder(QStringLiteral("7"), kReceivedFolder);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->EntryID(), made->EntryID());
    // Finding the hand-made folder shows no message box and adds no second Received folder.
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(sub(helpdesk(), QStringLiteral("7"))->Folders()->Count(), 1);
}

TEST_F(MailToTicketTest, AFolderThatCannotBeMadeIsToldAndGivesNothing)
{
    helpdesk()->Folders()->Add(QStringLiteral("7"));
    ui::ScriptedAnswers boxes;
    {
        // For as long as this guard lives, every folder creation is refused.
        processtest::FolderCreationRefused refused;
        // Ticket "7" exists, so only its Received subfolder fails; the failure is reported in one
        // box with the permissions text.
        EXPECT_FALSE(fncGetTicketSubFolder(QStringLiteral("7"), kReceivedFolder));  // the subfolder
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.last().text, QStringLiteral("Failed to create subfolder\r\nCheck that you have the appropriate permissions!"));
        boxes.clear();
        // Ticket "8" does not exist, so the ticket's own folder fails first, again with one box.
        EXPECT_FALSE(fncGetTicketSubFolder(QStringLiteral("8"), kReceivedFolder));  // the ticket's folder
        EXPECT_EQ(boxes.shown().size(), 1u);
    }

    // With no helpdesk folder at all, the call still gives nothing and one box, and the general
    // error report stays unused.
    foundation::objHelpDeskFolder.reset();
    boxes.clear();
    EXPECT_FALSE(fncGetTicketSubFolder(QStringLiteral("8"), kReceivedFolder));
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_FALSE(foundation::errorShown());
}

namespace {

// Ticket 42, "Printer jams", with a caller and a problem type; the responsible person is taken
// from the current settings.
std::shared_ptr<storage::cTicket> sampleTicket()
{
    auto t = std::make_shared<storage::cTicket>();
    t->TicketID = QStringLiteral("42");
    t->Subject = QStringLiteral("Printer jams");
    t->HTMLDescription = QStringLiteral("<p>It jams on page 2</p>");
    t->ProblemType = std::make_shared<storage::cProblemType>();
    t->ProblemType->ProblemDescription = QStringLiteral("Printer");
    t->Responsible = storage::objSettings->CurrentResponsible;
    t->Caller = std::make_shared<storage::cCaller>();
    t->Caller->FullName = QStringLiteral("Carl Caller");
    t->Caller->Email = QStringLiteral("carl@example.com");
    return t;
}

}  // namespace

TEST_F(MailToTicketTest, TicketMailIsShownWithTheTicketItsAttachmentsAndSender)
{
    // Six or more characters, so subSendTicketMail's sender setting applies.
    setting("EmailFrom", QStringLiteral("helpdesk@example.org"));
    const QString file = homeFolder().file(QStringLiteral("log.txt"));
    testsupport::writeFile(file, "paper jam at 10:02");
    const auto post = helpdesk()->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
    // The fourth argument is the display name, which must survive the copy onto the mail.
    post->Attachments()->Add(vb::Variant(file), vb::Variant(int32_t(1)), {}, vb::Variant(QStringLiteral("Printer log")));
    post->Save();

    // Sending to the caller opens the mail in an inspector for the person rather than sending it.
    subSendTicketMail(sampleTicket(), QStringLiteral("carl@example.com"), outMailToCaller, post);

    ASSERT_TRUE(app()->ActiveInspector());
    const auto mail = std::dynamic_pointer_cast<outlook::MailItem>(app()->ActiveInspector()->CurrentItem());
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->To(), QStringLiteral("carl@example.com"));
    // The subject is "Ticket: " plus the ticket subject plus the number in braces, so
    // fncGetTicketIDFromSubject reads 42 back from replies.
    EXPECT_EQ(mail->Subject(), QStringLiteral("Ticket: Printer jams {42}"));
    EXPECT_TRUE(mail->HTMLBody().contains(QStringLiteral("It jams on page 2")));
    EXPECT_EQ(mail->BodyFormat(), outlook::olFormatHTML);
    EXPECT_EQ(mail->SentOnBehalfOfName(), QStringLiteral("helpdesk@example.org"));
    ASSERT_EQ(mail->Attachments()->Count(), 1);
    EXPECT_EQ(mail->Attachments()->Item(1)->DisplayName(), QStringLiteral("Printer log"));
    ASSERT_TRUE(mail->SaveSentMessageFolder());
    // The sent copy goes to the QlnSentItems folder.
    EXPECT_EQ(mail->SaveSentMessageFolder()->Name(), QStringLiteral("QlnSentItems"));
    EXPECT_TRUE(outlook::user::printedItems().empty());
    // The empty temp folder shows that copying the attachment leaves no file behind.
    EXPECT_TRUE(QDir(foundation::fncGetTempPath()).isEmpty());
}

TEST_F(MailToTicketTest, PrintOutCopiesNoAttachmentsAndSetsNoSender)
{
    setting("EmailFrom", QStringLiteral("helpdesk@example.org"));
    const QString file = homeFolder().file(QStringLiteral("log.txt"));
    testsupport::writeFile(file, "paper jam");
    const auto post = helpdesk()->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
    post->Attachments()->Add(vb::Variant(file));
    post->Save();

    // A print-out has no recipient address and is printed once, not opened.
    subSendTicketMail(sampleTicket(), QString(), outPrintOut, post);

    EXPECT_EQ(outlook::user::printedItems().size(), 1u);
    EXPECT_FALSE(app()->ActiveInspector());
    const auto printed = std::dynamic_pointer_cast<outlook::MailItem>(outlook::user::lastPrinted());
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->Attachments()->Count(), 0);
    EXPECT_TRUE(printed->SentOnBehalfOfName().isEmpty());
    EXPECT_TRUE(printed->ReplyRecipientNames().isEmpty());
    EXPECT_TRUE(printed->To().isEmpty());
    EXPECT_FALSE(process::objRootExplorer->oufQlnSentItems);  // the sent-copy folder was never asked for
}

TEST_F(MailToTicketTest, TicketMailWithoutExplorerWatchOrSubfoldersHasNoSentFolder)
{
    for (const char* subFolders : {"0", "1"}) {
        setting("EmailSubFolders", QString::fromLatin1(subFolders));
        // Without the root explorer there is no sent-copy folder to ask for, whatever the
        // subfolder setting is.
        process::objRootExplorer.reset();
        // No post is passed, so there are no attachments to copy.
        subSendTicketMail(sampleTicket(), QStringLiteral("carl@example.com"), outMailToResponsible);
        const auto mail = std::dynamic_pointer_cast<outlook::MailItem>(app()->ActiveInspector()->CurrentItem());
        ASSERT_TRUE(mail);
        EXPECT_FALSE(mail->SaveSentMessageFolder()) << subFolders;
        EXPECT_EQ(mail->To(), QStringLiteral("carl@example.com"));
        // Discarding closes this mail, so the next round's ActiveInspector is its own new mail.
        app()->ActiveInspector()->Close(outlook::olDiscard);
    }
}
