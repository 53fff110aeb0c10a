// Ticket mode: the selected or open mail filed with its ticket or made into
// one, the question, and the ticket opened by this process or the watching one.
#include "ProcessTest.h"

#include "foundation/HelpdeskFolder.h"

using namespace processtest;

// Fixture for ticket-mode runs. SetUp builds the database and points the foundation globals at the
// test client. It turns on EmailSubFolders so filed mail lands in a ticket's "Received" subfolder.
// Then it starts the process afresh and keeps the inbox in which mail() stores the test mails.
class TicketModeTest : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        makeDatabase();
        // The client, namespace and helpdesk folder are set before subWriteReg and the settings
        // work that follow them.
        foundation::objOutlook = app();
        foundation::objNameSpace = ns();
        foundation::objHelpDeskFolder = helpdesk();
        foundation::subWriteReg();
        storage::objSettings = std::make_shared<storage::cSettings>();
        // Loads the stored settings first, so that saving after the one change keeps every other
        // value.
        storage::objSettings->GetSettings(false);
        storage::objSettings->OtherSettings->SetValue(QStringLiteral("EmailSubFolders"), QStringLiteral("1"));
        storage::objSettings->SaveSettings();
        // The process is reset only after the settings are saved; loop tests repeat this pair
        // after each case to start the next one as a new run.
        resetProcess();
        registerClientTools(92300);
        inbox = ns()->GetDefaultFolder(outlook::olFolderInbox);
    }
    outlook::ItemPtr mail(const QString& subject)
    {
        // Saved at once, so the mail is a stored inbox item that tests can select, open, count or
        // delete.
        auto item = inbox->Items()->Add(QStringLiteral("IPM.Note"));
        item->SetSubject(subject);
        item->Save();
        return item;
    }
    // The folder under the helpdesk folder at that relative path, if any.
    outlook::FolderPtr ticketFolder(const QString& name, const QString& sub)
    {
        outlook::FolderPtr folder;
        // Either Item lookup raises an error when its folder is missing; the error is swallowed
        // and folder stays null, which callers test with ASSERT_TRUE.
        vb::ignoreErrors([&] { folder = helpdesk()->Folders()->Item(name)->Folders()->Item(sub); });
        // Clears the error recorded by ignoreErrors, so a lookup of a missing folder leaves
        // nothing behind for later checks.
        vb::clearLastIgnoredError();
        return folder;
    }

    // Set in SetUp; counting it shows whether a run moved a mail away (0) or left it in place.
    outlook::FolderPtr inbox;
};

// A reply naming ticket 123 is open in its own window, and the helpdesk explorer is already shown.
// Answering Yes to the one box files the mail under 123/Received and opens the ticket.
TEST_F(TicketModeTest, AReplyIsFiledWithItsTicketAndTheTicketOpened)
{
    addTicket(QStringLiteral("123"));
    const auto reply = mail(QStringLiteral("RE: Ticket: Printer {123}"));
    const auto explorer = showHelpdesk();  // the watching process's explorer
    const auto mailWindow = outlook::user::openItem(app(), reply);
    ui::ScriptedAnswers answers;
    answers.then(ui::vbYes);

    EXPECT_FALSE(runMain(QStringLiteral("Ticket")));
    ASSERT_EQ(answers.shown().size(), 1u);
    // The only box asked is the moved-to-Received question, answered Yes by the script.
    EXPECT_EQ(answers.shown()[0].text, foundation::LNGEMAILMOVEDTORECIEVEDSF);
    const auto received = ticketFolder(QStringLiteral("123"), QStringLiteral("Received"));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->Items()->Count(), 1);
    EXPECT_EQ(inbox->Items()->Count(), 0);
    // The mail's window closed unsaved; the ticket's opened; this process
    // leaves the ticket window to the watching one.
    ASSERT_EQ(app()->Inspectors()->Count(), 1);
    EXPECT_EQ(app()->Inspectors()->Item(1)->CurrentItem()->Subject(), QStringLiteral("Printer"));
    // The helpdesk explorer already exists, so this run opens no explorer of its own and loads no
    // form.
    EXPECT_FALSE(process::objRootExplorer);
    EXPECT_EQ(ui::Forms::Count(), 0);
}

// The pair of braces that names a ticket files the mail; without one the
// first pair's text gets its folder, as it always has.
TEST_F(TicketModeTest, TheBracesThatNameATicketFileTheMailElseTheFirstPair)
{
    addTicket(QStringLiteral("555"));
    // In the first subject, "555" names the ticket added above, so it wins even though it is the
    // second pair. In the second, 556 names no ticket, so the first pair's text "0x800CCC0E"
    // becomes the folder.
    const struct {
        const char* subject;
        const char* folder;
    } cases[] = {
        {"RE: Ticket: Outlook error {0x800CCC0E} {555}", "555"},
        {"Outlook error {0x800CCC0E} {556}", "0x800CCC0E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        const auto source = mail(QString::fromLatin1(c.subject));
        const auto explorer = showHelpdesk();
        outlook::user::select(explorer, {source});
        ui::ScriptedAnswers answers;
        // No is answered, yet the mail is still filed; only the window stays shut.
        answers.then(ui::vbNo);
        EXPECT_FALSE(runMain(QStringLiteral("Ticket")));
        const auto received = ticketFolder(QString::fromLatin1(c.folder), QStringLiteral("Received"));
        ASSERT_TRUE(received);
        ASSERT_EQ(received->Items()->Count(), 1);
        EXPECT_EQ(received->Items()->Item(1)->Subject(), QString::fromLatin1(c.subject));
        // The single helpdesk item is the ticket added at the start, so filing made no new ticket.
        EXPECT_EQ(helpdesk()->Items()->Count(), 1);  // no new ticket
        // Closing the explorer and resetting makes the next case a fresh run with its own helpdesk
        // explorer.
        outlook::user::closeWindow(explorer);
        resetProcess();
        registerClientTools(92300);
    }
    // One folder per case: "555" and "0x800CCC0E".
    EXPECT_EQ(helpdesk()->Folders()->Count(), 2);
}

// Two selected mails, or none at all, give no single source, so the run asks nothing, moves
// nothing and makes no folder.
TEST_F(TicketModeTest, NoSingleSourceDoesNothing)
{
    const auto a = mail(QStringLiteral("First {1}"));
    const auto b = mail(QStringLiteral("Second {2}"));
    for (const std::vector<outlook::ItemPtr>& selected : {std::vector<outlook::ItemPtr>{a, b},
                                                          std::vector<outlook::ItemPtr>{}}) {
        // Each case uses an explorer on the inbox, not on the helpdesk folder.
        const auto explorer = outlook::user::openExplorer(app(), inbox);
        outlook::user::select(explorer, selected);
        ui::ScriptedAnswers answers;
        EXPECT_FALSE(runMain(QStringLiteral("Ticket")));
        EXPECT_EQ(answers.shown().size(), 0u);
        EXPECT_EQ(inbox->Items()->Count(), 2);
        EXPECT_EQ(helpdesk()->Folders()->Count(), 0);
        outlook::user::closeWindow(explorer);
        resetProcess();
        registerClientTools(92300);
    }
}

TEST_F(TicketModeTest, AnApostropheBetweenBracesOpensNoOtherTicket)
{
    addTicket(QStringLiteral("1"));
    // The braces hold "1' or '1", which is not ticket 1, so it is used only as a folder name.
    const auto reply = mail(QStringLiteral("RE: {1' or '1}"));
    const auto explorer = showHelpdesk();
    outlook::user::select(explorer, {reply});
    ui::ScriptedAnswers answers;
    answers.then(ui::vbYes);
    EXPECT_FALSE(runMain(QStringLiteral("Ticket")));
    // Folder names are opaque: the text becomes a folder of that name.
    const auto received = ticketFolder(QStringLiteral("1' or '1"), QStringLiteral("Received"));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->Items()->Count(), 1);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, foundation::LNGEMAILMOVEDTORECIEVEDSF);
    // Yes was answered, but the braces name no ticket, so no window opens.
    EXPECT_EQ(app()->Inspectors()->Count(), 0);
}

// Only an inbox explorer is open. The run opens a maximized explorer on the helpdesk folder, keeps
// it as its root explorer and loads frmDummy. It then binds the ticket window itself.
TEST_F(TicketModeTest, WithoutAnExplorerOnTheFolderThisProcessOpensOneAndStays)
{
    addTicket(QStringLiteral("123"));
    const auto reply = mail(QStringLiteral("RE: {123}"));
    const auto explorer = outlook::user::openExplorer(app(), inbox);
    outlook::user::select(explorer, {reply});
    ui::ScriptedAnswers answers;
    answers.then(ui::vbYes);

    EXPECT_FALSE(runMain(QStringLiteral("Ticket")));
    ASSERT_EQ(app()->Explorers()->Count(), 2);
    // Index 2 is the explorer this run added after the test's inbox explorer.
    const auto own = app()->Explorers()->Item(2);
    EXPECT_EQ(own->CurrentFolder()->EntryID(), helpdesk()->EntryID());
    EXPECT_EQ(own->WindowState(), outlook::olMaximized);
    ASSERT_TRUE(process::objRootExplorer);
    EXPECT_EQ(process::objRootExplorer->oueCurrExplorer()->windowId(), own->windowId());
    EXPECT_TRUE(ui::findForm(QStringLiteral("frmDummy"))->isLoaded());
    // The ticket window is this process's to bind.
    ASSERT_EQ(app()->Inspectors()->Count(), 1);
    // The ticket window's handler sits in this process's own queue.
    ASSERT_EQ(process::objInspectors->colInspectors->Count(), 1);
}

TEST_F(TicketModeTest, NoAnswerNoTicketWindow)
{
    addTicket(QStringLiteral("123"));
    const auto explorer = showHelpdesk();
    outlook::user::select(explorer, {mail(QStringLiteral("RE: {123}"))});
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    EXPECT_FALSE(runMain(QStringLiteral("Ticket")));
    EXPECT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(app()->Inspectors()->Count(), 0);
    // With No answered, the mail is still filed in 123/Received.
    EXPECT_TRUE(ticketFolder(QStringLiteral("123"), QStringLiteral("Received")));
}

// Runs once with EmailSubFolders "0" and once with "1". A subject without braces becomes a new
// ticket, and the source mail stays in the inbox.
TEST_F(TicketModeTest, ANewMailBecomesATicketAndWithSubfoldersACopyGoesIntoItsReceivedFolder)
{
    for (const char* subFolders : {"0", "1"}) {
        SCOPED_TRACE(subFolders);
        // Counting down keeps each index valid while items are deleted; for example, with 2 items
        // it deletes item 2, then item 1.
        for (int i = helpdesk()->Items()->Count(); i >= 1; --i)
            helpdesk()->Items()->Item(i)->Delete();
        {
            // Repeats SetUp's wiring with this case's EmailSubFolders value, then resets so the
            // run reads it.
            foundation::objOutlook = app();
            foundation::objNameSpace = ns();
            foundation::objHelpDeskFolder = helpdesk();
            storage::objSettings = std::make_shared<storage::cSettings>();
            storage::objSettings->GetSettings(false);
            storage::objSettings->OtherSettings->SetValue(QStringLiteral("EmailSubFolders"),
                                                          QString::fromLatin1(subFolders));
            storage::objSettings->SaveSettings();
            resetProcess();
            registerClientTools(92300);
        }
        const auto source = mail(QStringLiteral("Printer jam"));
        const auto explorer = showHelpdesk();
        outlook::user::select(explorer, {source});
        ui::ScriptedAnswers answers;
        // Answers No to LNGTICKETCREATEDOPENNOW, so no ticket window opens.
        answers.then(ui::vbNo);

        EXPECT_FALSE(runMain(QStringLiteral("Ticket")));
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, foundation::LNGTICKETCREATEDOPENNOW);
        ASSERT_EQ(helpdesk()->Items()->Count(), 1);
        const auto ticket = helpdesk()->Items()->Item(1);
        EXPECT_EQ(ticket->Subject(), QStringLiteral("Printer jam"));
        // The new ticket's number names its folder under the helpdesk folder and must not be
        // empty.
        const QString number = ticket->UserProperties()->Find(QStringLiteral("Ticket ID"))->Value().toString();
        ASSERT_FALSE(number.isEmpty());
        // The source stays where it was; its copy lies with the ticket.
        EXPECT_EQ(inbox->Items()->Count(), 1);
        const auto received = ticketFolder(number, QStringLiteral("Received"));
        if (QLatin1String(subFolders) == QLatin1String("1")) {
            ASSERT_TRUE(received);
            ASSERT_EQ(received->Items()->Count(), 1);
            EXPECT_EQ(received->Items()->Item(1)->Subject(), QStringLiteral("Printer jam"));
        } else {
            // With "0", no folder at all is made under the helpdesk folder.
            EXPECT_EQ(helpdesk()->Folders()->Count(), 0);
        }
        EXPECT_EQ(app()->Inspectors()->Count(), 0);
        outlook::user::closeWindow(explorer);
        // Deleting the source brings the inbox back to empty, so the next case's count of 1 holds.
        source->Delete();
        resetProcess();
        registerClientTools(92300);
    }
}
