// The ticket window's commands: close ticket with its required fields and
// the knowledge-base article, print with its guard and from the explorer,
// the window's close, the task and the caller pick, and the add-in's
// window messages.
#include "TicketWindowTest.h"
#include "Callers.h"

#include "foundation/Kit.h"
#include "foundation/Messages.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/win/WindowMessage.h"
#include "process/RootExplorer.h"
#include "process/modCreateKB.h"
#include "process/modCreateTicket.h"
#include "process/modPickCaller.h"
#include "storage/WorkLog.h"
#include "tests/support/TestSupport.h"

using namespace ticketwindow;
using foundation::frmMessageBox;

// Drives the ticket window's commands through scripted client, database and dialogs, then checks
// the ticket's row, where its post ended up and which message boxes appeared. Each test builds or
// opens a ticket, queues the answers its dialogs will need, and runs a command: close ticket,
// print, task, caller pick, save or closing the window. CommandsTest adds four shared helpers.
// filledTicket fills the fields close ticket requires and can add one work row, workMinutes reads
// a ticket's tblWork rows, deletedItems counts the Deleted Items folder, and clickPrint checks a
// single print click. Scripted forms and answers are queued before the step that shows them, and
// each window close is followed by tick() before its effects are checked.
class CommandsTest : public TicketWindowTest {
protected:
    // A ticket window whose every required field is filled.
    outlook::InspectorPtr filledTicket(const QString& number, bool withWork = true)
    {
        // Only Responsible, Problem Type and Custom Status are typed here. "Printer" has to be a
        // listed problem type, because the unlisted "Fax" case below brings up a list question.
        const auto inspector = openTicket(number);
        type(inspector, "Responsible", QStringLiteral("Jane Doe"));
        type(inspector, "Problem Type", QStringLiteral("Printer"));
        type(inspector, "Custom Status", QStringLiteral("Open"));
        // With withWork false no work row exists, so close ticket first asks for the minutes. With
        // it true, one 20-minute row is added, which the save cases below count.
        if (withWork) {
            type(inspector, "Minutes worked", 20);
            office::user::clickControl(inspector, process::kTicketPage, QStringLiteral("cmdAddWork"));
        }
        return inspector;
    }
    // The minutes of a ticket's rows in tblWork.
    std::vector<int> workMinutes(const QString& number) const
    {
        // The number is appended unquoted because intTicketID is compared as a number. Callers
        // pass only digit strings such as "21".
        auto rs = storage::fncReturnRecordset(QStringLiteral("SELECT * FROM tblWork WHERE intTicketID = ") + number,
                                              true, true, false);
        std::vector<int> minutes;
        // If no recordset comes back, the loop is skipped and an empty vector is returned.
        while (rs && !rs->Eof()) {
            minutes.push_back(rs->Fields()->Item(QStringLiteral("intMinutesWorked"))->Value().toLong());
            rs->MoveNext();
        }
        // The minutes are copied into plain ints before the connection is closed, so nothing reads
        // the recordset afterwards.
        storage::subCloseConnection();
        return minutes;
    }
    int deletedItems() const
    {
        // This counts the items, not the ones added by this test. Callers compare it against a
        // count taken earlier.
        return foundation::objNameSpace->GetDefaultFolder(outlook::olFolderDeletedItems)->Items()->Count();
    }
    // A print click: the handler prints the ticket (a print-out without a
    // subject) and cancels, or the client prints the item by itself.
    static void clickPrint(const outlook::InspectorPtr& inspector, int32_t id, bool handlerPrints)
    {
        // Clearing first means printedItems reflects only this click.
        outlook::user::clearPrintedItems();
        const office::ClickResult r = office::user::clickButton(inspector, id);
        // When the handler prints the ticket itself, it cancels the client's default action. When
        // the client prints, the click is not cancelled.
        EXPECT_EQ(r.cancelled, handlerPrints);
        // Exactly one print-out is expected. It is an empty string for the handler's print-out and
        // the item's subject for the client's own print.
        EXPECT_EQ(outlook::user::printedItems(),
                  std::vector<QString>{handlerPrints ? QString() : inspector->CurrentItem()->Subject()});
    }
};

// Each case removes one required value from a fully filled ticket. Close ticket must then show the
// mandatory-values box, leave blnClosed false and keep the post in the helpdesk folder.
TEST_F(CommandsTest, CloseTicketWantsTheRequiredFields)
{
    struct Case {
        const char* name;
        const char* property;
        vb::Variant value;
        // Only the unlisted problem type triggers the list question, and it appears twice: once
        // while typing and once at close.
        bool asked;  // a list question comes first
    };
    const Case cases[] = {
        {"no responsible", "Responsible", QString(), false},
        {"problem type not in the list", "Problem Type", QStringLiteral("Fax"), true},
        {"no subject", nullptr, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inspector = filledTicket(QStringLiteral("7"));
        ui::ScriptedForms user;
        // This answer is queued before typing, because typing "Fax" is what shows the first
        // question.
        if (c.asked)
            user.then<frmMessageBox>([](frmMessageBox& f) { f.cmdCancel->click(); });  // No, while typing
        // A null property selects the subject case, which clears Subject through the client's own
        // field.
        if (c.property)
            type(inspector, c.property, c.value);
        else
            outlook::user::typeField(inspector, QStringLiteral("Subject"), QString());
        if (c.asked)
            user.then<frmMessageBox>([](frmMessageBox& f) { f.cmdCancel->click(); });  // asked again at close
        // Captures the message boxes that subCloseTicket shows.
        ui::ScriptedAnswers boxes;
        lastHandler->subCloseTicket();
        // Two list questions in the "Fax" case, none otherwise.
        EXPECT_EQ(user.shown().size(), c.asked ? 2u : 0u);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("All mandatory values are not filled out!"));
        EXPECT_FALSE(rowValue(QStringLiteral("7"), "blnClosed").toBoolean());
        EXPECT_EQ(inspector->CurrentItem()->Parent()->EntryID(), helpdesk()->EntryID());
        // The window is discarded and ticked closed, so ticket 7 is opened fresh for the next
        // case.
        inspector->Close(outlook::olDiscard);
        tick();
    }
}

TEST_F(CommandsTest, CloseTicketWithoutWorkAsksForTheMinutesThenCloses)
{
    // Without a work row, the first close ticket only asks for minutes and does not close the
    // ticket.
    const auto inspector = filledTicket(QStringLiteral("7"), false);
    {
        ui::ScriptedAnswers boxes;
        lastHandler->subCloseTicket();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Please state the number of minutes worked on this problem"));
    }
    // The problem type's default minutes wait in the box, the button has the focus.
    EXPECT_EQ(inspector->CurrentItem()->UserProperties()->Find(QStringLiteral("Minutes worked"))->Value().toLong(), 15);
    EXPECT_TRUE(control(QStringLiteral("cmdAddWork"))->hasFocus());
    EXPECT_FALSE(rowValue(QStringLiteral("7"), "blnClosed").toBoolean());

    // The next close adds them and closes the ticket.
    const int deleted = deletedItems();
    const vb::DateValue before = vb::Now();
    lastHandler->subCloseTicket();
    EXPECT_TRUE(rowValue(QStringLiteral("7"), "blnClosed").toBoolean());
    // A tolerance of 1e-5 on the date serial keeps a stored date rounded just below the start time
    // from failing the check.
    EXPECT_GE(rowValue(QStringLiteral("7"), "dteClosed").toDate().serial, before.serial - 1e-5);
    // The 15 default minutes were added as the work row when the ticket closed.
    EXPECT_EQ(rowValue(QStringLiteral("7"), "intMinutesWorked").toLong(), 15);
    EXPECT_EQ(deletedItems(), deleted + 1);
    // A closed ticket's post leaves the helpdesk folder. Together with the deleted count, this
    // shows it was moved to Deleted Items.
    EXPECT_EQ(helpdesk()->Items()->Count(), 0);

    // Its window then closes without a report and deletes nothing.
    ui::ScriptedAnswers boxes;
    // Closing the window of an already closed ticket must not report, fail, remove the row or
    // delete anything more.
    outlook::user::closeWindow(inspector);
    tick();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FALSE(foundation::errorShown());
    EXPECT_EQ(ticketRows(), 1);
    EXPECT_EQ(deletedItems(), deleted + 1);
}

// A work row counts once, whatever follows the save that wrote it: close
// ticket in the same window (which adds a last row first), Add work with
// only a text typed, or the ticket opened again; and the window opened
// again on the saved post is unchanged, so closing it asks nothing.
TEST_F(CommandsTest, EachMinuteOfWorkCountsOnceAfterASave)
{
    // then returns the window to run close ticket from, after whatever step that case takes
    // following the save.
    struct Case {
        const char* name;
        std::function<outlook::InspectorPtr(const outlook::InspectorPtr&)> then;  // the window to close it in
    };
    const Case cases[] = {
        {"close ticket", [](const outlook::InspectorPtr& inspector) { return inspector; }},
        {"add work with a text only",
         [](const outlook::InspectorPtr& inspector) {
             // A description with no minutes typed, then Add work and a save, must not write a
             // second 20-minute row.
             type(inspector, "Work description", QStringLiteral("Called the caller back"));
             office::user::clickControl(inspector, process::kTicketPage, QStringLiteral("cmdAddWork"));
             outlook::user::save(inspector);
             return inspector;
         }},
        {"opened again",
         [this](const outlook::InspectorPtr& inspector) {
             // The post was saved, so reopening it must leave it unchanged. The second reopened
             // window is the one returned.
             const outlook::ItemPtr post = inspector->CurrentItem();
             EXPECT_TRUE(post->Saved());
             outlook::user::closeWindow(inspector);
             tick();
             const auto again = open(post);
             EXPECT_TRUE(again->CurrentItem()->Saved());  // closing it asks nothing
             outlook::user::closeWindow(again);
             tick();
             return open(post);
         }},
    };
    // Starts at 20, so the cases use tickets 21, 22 and 23, each new and distinct from ticket 7.
    int ticket = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString number = QString::number(++ticket);
        const auto inspector = filledTicket(number);  // one row of 20 minutes
        outlook::user::save(inspector);
        // The first save writes the single work row. Every later check compares against this one
        // row.
        EXPECT_EQ(workMinutes(number), std::vector<int>{20});
        const auto window = c.then(inspector);
        lastHandler->subCloseTicket();
        EXPECT_TRUE(rowValue(number, "blnClosed").toBoolean());
        // Still one row after the close. A second row would have doubled intMinutesWorked to 40.
        EXPECT_EQ(workMinutes(number), std::vector<int>{20});
        EXPECT_EQ(rowValue(number, "intMinutesWorked").toLong(), 20);
        // The rate is 20 minutes divided by 60, times 60 an hour, which is 20.
        EXPECT_EQ(rowValue(number, "curRate").toCurrency(), vb::Currency::fromDouble(20));  // 20 minutes at 60 an hour
        outlook::user::closeWindow(window);
        tick();
    }
    EXPECT_FALSE(foundation::errorShown());
}

TEST_F(CommandsTest, ATicketTheDatabaseRefusesStaysOpen)
{
    const auto inspector = filledTicket(QStringLiteral("7"));
    outlook::user::save(inspector);
    // The ticket is saved while the database is still writable, so only the close itself meets a
    // refusing database.
    readOnlyDatabase();
    ui::ScriptedAnswers boxes;
    lastHandler->subCloseTicket();
    // Reading the post saves it first: that save and the close both tell.
    ASSERT_FALSE(boxes.shown().empty());
    // Every box shown must carry the write failure. The count is not fixed because of the extra
    // save.
    for (const auto& box : boxes.shown())
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("Failed to write current ticket to DB!")));
    // Made writable again before reading the row back with rowValue.
    writableDatabase();
    EXPECT_FALSE(rowValue(QStringLiteral("7"), "blnClosed").toBoolean());
    // A ticket that was not written closed keeps its post in the helpdesk folder.
    EXPECT_EQ(inspector->CurrentItem()->Parent()->EntryID(), helpdesk()->EntryID());
}

TEST_F(CommandsTest, CloseTicketForTheKnowledgeBase)
{
    const auto kb = profile().folder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Knowledge Base"));
    struct Case {
        const char* name;
        QString kbPath;
        // With no stored KBPath, the first use asks an OK/Cancel question. Cancel produces no
        // article, and OK leads to the folder picker.
        std::vector<int> answers;  // OK/Cancel answers to the first-use question
        bool pick;
        bool article;
        const char* message;
    };
    // In all four cases the ticket is closed. Only "picked" and "stored" show an article, and only
    // "stale" reports a missing folder.
    const Case cases[] = {
        {"cancel", QString(), {ui::vbCancel}, false, false, nullptr},
        {"picked", QString(), {ui::vbOK}, true, true, nullptr},
        {"stored", kb->FolderPath(), {}, false, true, nullptr},
        {"stale", QStringLiteral("\\\\Public Folders\\All Public Folders\\Gone"), {}, false, false,
         "Failed to get Knowledge Base Folder!"},
    };
    // Tickets 11 to 14, one per case.
    int ticket = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets and persists its own KBPath, so an earlier pick cannot carry over.
        storage::objSettings->OtherSettings->SetValue(QStringLiteral("KBPath"), c.kbPath);
        storage::objSettings->SaveSettings();
        const QString number = QString::number(++ticket);
        const auto inspector = filledTicket(number);
        type(inspector, "Add to KB", true);
        const int articles = kb->Items()->Count();
        const int open = app()->Inspectors()->Count();
        ui::ScriptedAnswers boxes;
        for (int a : c.answers)
            boxes.then(a);
        // The picker answer is queued before the close, which opens the picker after the OK.
        if (c.pick)
            outlook::user::answerFolderPicker(kb);
        lastHandler->subCloseTicket();
        EXPECT_TRUE(rowValue(number, "blnClosed").toBoolean());
        // Every queued answer was consumed, so the question was asked exactly as often as answers
        // were given.
        EXPECT_EQ(boxes.pending(), 0);
        if (c.message) {
            ASSERT_EQ(boxes.shown().size(), 1u);
            // The message is followed by a CRLF and further detail, so only the prefix is
            // compared.
            EXPECT_TRUE(boxes.shown()[0].text.startsWith(QString::fromLatin1(c.message) + QStringLiteral("\r\n")));
        }
        // The article is shown, not saved.
        EXPECT_EQ(kb->Items()->Count(), articles);
        // A shown article adds exactly one inspector window.
        EXPECT_EQ(app()->Inspectors()->Count(), open + (c.article ? 1 : 0));
        if (c.article) {
            const auto article = app()->ActiveInspector()->CurrentItem();
            EXPECT_EQ(article->MessageClass(), QStringLiteral("IPM.Post.HelpdeskKBArticle"));
            // The subject and problem type come from the ticket, and "Hardware" is the category
            // expected for "Printer".
            EXPECT_EQ(article->Subject(), QStringLiteral("Printer jams"));
            EXPECT_EQ(article->Parent()->EntryID(), kb->EntryID());
            EXPECT_EQ(article->UserProperties()->Find(QStringLiteral("Problem Category"))->Value().toString(),
                      QStringLiteral("Hardware"));
            EXPECT_EQ(article->UserProperties()->Find(QStringLiteral("Problem Type"))->Value().toString(),
                      QStringLiteral("Printer"));
            app()->ActiveInspector()->Close(outlook::olDiscard);
        }
        // Picking a folder stores its path in KBPath for later closes.
        if (c.pick) {
            EXPECT_EQ(storage::objSettings->OtherSettings->GetValue(QStringLiteral("KBPath"), 8).toString(),
                      kb->FolderPath());
        }
        inspector->Close(outlook::olDiscard);
        tick();
    }
}

TEST_F(CommandsTest, AnEmptyNewTicketIsRemovedWhenItsWindowCloses)
{
    // A new ticket creates both a database row and a helpdesk post at once, as the asserts below
    // show.
    const auto inspector = newTicket();
    const QString number = text(inspector, "Ticket ID");
    ASSERT_EQ(ticketRows(), 1);
    ASSERT_EQ(helpdesk()->Items()->Count(), 1);
    outlook::user::closeWindow(inspector, outlook::olDiscard);
    tick();
    EXPECT_EQ(ticketRows(), 0);
    EXPECT_EQ(helpdesk()->Items()->Count(), 0);
    // The window's handler is dropped when the window closes.
    EXPECT_EQ(process::objInspectors->colInspectors->Count(), 0);

    // An existing ticket that looks empty loses nothing.
    const auto existing = open(addTicket(QStringLiteral("12"), QString()));
    {
        // A row holding only the ticket ID is added for ticket 12, so the existing, subject-less
        // ticket looks empty.
        auto rs = storage::fncReturnRecordset(QStringLiteral("tblTickets"), false, true, false);
        rs->AddNew();
        rs->Fields()->Item(QStringLiteral("strTicketID"))->setValue(QStringLiteral("12"));
        rs->Update();
        storage::subCloseConnection();
    }
    outlook::user::closeWindow(existing, outlook::olDiscard);
    tick();
    // The row and post of an existing ticket survive even when they look empty.
    EXPECT_EQ(ticketRows(), 1);
    EXPECT_EQ(helpdesk()->Items()->Count(), 1);

    // A new ticket with a subject is kept.
    const auto named = newTicket();
    outlook::user::typeField(named, QStringLiteral("Subject"), QStringLiteral("Keep me"));
    outlook::user::closeWindow(named, outlook::olDiscard);
    tick();
    // Two rows: ticket 12 and the new ticket with a subject.
    EXPECT_EQ(ticketRows(), 2);
}

// Without a database to run the delete on, the row and its post stay
// together: nothing is removed.
TEST_F(CommandsTest, AnEmptyNewTicketWithoutADatabaseKeepsItsRowAndPost)
{
    const auto inspector = newTicket();
    ASSERT_EQ(ticketRows(), 1);
    // The database file is renamed away, so the delete cannot run while the window closes.
    const QString file = program().file(QStringLiteral("Quillon.mdb"));
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".away")));
    outlook::user::closeWindow(inspector, outlook::olDiscard);
    tick();
    // Renamed back before counting, so ticketRows can read the database.
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".away"), file));
    EXPECT_EQ(helpdesk()->Items()->Count(), 1);
    EXPECT_EQ(ticketRows(), 1);
    // The handler goes away even though the row and post stay.
    EXPECT_EQ(process::objInspectors->colInspectors->Count(), 0);
}

// The post's own save inside the read fails: the incomplete record is not
// written (no row of its own), and the next save writes the ticket.
TEST_F(CommandsTest, ASaveWhosePostCannotBeReadWritesNothing)
{
    // Ticket 7's row count is taken before any save. The first save below is expected to add no
    // row.
    const auto inspector = openTicket(QStringLiteral("7"));
    const int rows = ticketRows();
    type(inspector, "Custom Status", QStringLiteral("Pending"));
    int saves = 0;
    // Only the second Save raises OperationFailed. The first is the user's save, and the second is
    // the post's own save inside the read.
    outlook::setFaultHook([&](outlook::FaultPoint point) {
        if (point == outlook::FaultPoint::Save && ++saves == 2)
            vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The operation failed."));
    });
    ui::ScriptedAnswers boxes;
    outlook::user::save(inspector);
    // The hook is cleared at once, so the retry and later tests save normally.
    outlook::setFaultHook({});
    // Exactly two saves show that the failure hit the inner save and stopped the process there.
    ASSERT_EQ(saves, 2);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Unable to save current item!"));
    // The incomplete record wrote no row.
    EXPECT_EQ(ticketRows(), rows);

    // The retry writes the row with the status typed earlier.
    outlook::user::save(inspector);
    EXPECT_EQ(ticketRows(), rows + 1);
    EXPECT_EQ(rowValue(QStringLiteral("7"), "strTicketStatus").toString(), QStringLiteral("Pending"));
}

// The knowledge-base article and the caller pick ignore every error: a value
// the item will not take is skipped and the process goes on.
TEST_F(CommandsTest, ArticleAndCallerPickSkipWhatTheItemRefuses)
{
    const auto kb = profile().folder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Knowledge Base"));
    // The path is set in memory only, which is enough for this close.
    storage::objSettings->OtherSettings->SetValue(QStringLiteral("KBPath"), kb->FolderPath());
    // The article form outside the system keeps a date where a text goes.
    outlook::store::publishForm(profile().path(), {process::kKBArticleClass, {{QStringLiteral("Problem Category"), 5, {}}}, {}, false});
    const auto inspector = filledTicket(QStringLiteral("7"));
    type(inspector, "Add to KB", true);
    // A property value the article form refuses must not end the process. The close goes on and
    // the ticket is written closed.
    EXPECT_FALSE(testsupport::endsProcess([&] { lastHandler->subCloseTicket(); }));
    EXPECT_TRUE(rowValue(QStringLiteral("7"), "blnClosed").toBoolean());
    ASSERT_TRUE(app()->ActiveInspector());
    const auto article = app()->ActiveInspector()->CurrentItem();
    EXPECT_EQ(article->MessageClass(), process::kKBArticleClass);
    EXPECT_EQ(article->Subject(), QStringLiteral("Printer jams"));
    // The subject and problem type are still set. Only the refused category is skipped.
    EXPECT_EQ(article->UserProperties()->Find(QStringLiteral("Problem Type"))->Value().toString(), QStringLiteral("Printer"));
    app()->ActiveInspector()->Close(outlook::olDiscard);

    // The ticket went away while the address book was open.
    outlook::store::addMailbox(profile().path(), QStringLiteral("Eve Exchange"), QStringLiteral("eve@example.org"));
    // Ticket 8's post is deleted after the address book pick is queued, so the pick writes to an
    // item that no longer exists.
    const auto post = addTicket(QStringLiteral("8"));
    mapikit::ScriptedAddressBook book;
    book.pickAddress(QStringLiteral("Eve Exchange"), QStringLiteral("eve@example.org"));
    post->Delete();
    // The pick still opens the address book once and returns without ending the process.
    EXPECT_FALSE(testsupport::endsProcess([&] { process::fncPickCaller(post); }));
    EXPECT_EQ(book.calls().size(), 1u);
    // The MAPI helper is released after the pick, even on this error path.
    EXPECT_FALSE(foundation::objMAPIUtils);
}

TEST_F(CommandsTest, PrintIsGuardedPerButtonAndPrintsTheSelectedTickets)
{
    // The clock is made controllable, so the print guard can be stepped through by seconds.
    QDateTime now = QDateTime::currentDateTime();
    vb::setClock([&] { return now; });
    const auto inspector = openTicket(QStringLiteral("7"), QStringLiteral("First"));
    inspector->Activate();
    // The first click is printed by the handler, which cancels the client's print.
    clickPrint(inspector, office::builtin::PrintToolbar, true);
    // Two seconds later the same button is still inside its guard, so the client prints by itself.
    now = now.addSecs(2);
    clickPrint(inspector, office::builtin::PrintToolbar, false);  // the client prints by itself
    // The menu button has its own guard, so the handler prints for it at once.
    clickPrint(inspector, office::builtin::PrintMenu, true);      // the other button has its own guard
    // Eight seconds after the first toolbar click the guard has lapsed, so the handler prints
    // again.
    now = now.addSecs(6);
    clickPrint(inspector, office::builtin::PrintToolbar, true);

    // From the helpdesk explorer with three tickets selected: 2, 3, then 1.
    addTicket(QStringLiteral("8"), QStringLiteral("Second"));
    addTicket(QStringLiteral("9"), QStringLiteral("Third"));
    const auto items = helpdesk()->Items();
    const auto explorer = outlook::user::openExplorer(app(), helpdesk());
    // Items 1, 2 and 3 are selected in that order, but the print-outs come out as ticket 8, ticket
    // 9, then ticket 7.
    outlook::user::select(explorer, {items->Item(1), items->Item(2), items->Item(3)});
    explorer->Activate();
    outlook::user::clearPrintedItems();
    // Ten more seconds, so no earlier guard is still running.
    now = now.addSecs(10);
    office::user::clickButton(explorer, office::builtin::PrintToolbar);
    const auto printed = outlook::user::printedTexts();
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("Second")));
    EXPECT_TRUE(printed[1].contains(QStringLiteral("Third")));
    EXPECT_TRUE(printed[2].contains(QStringLiteral("First")));

    // The window still writes its own ticket.
    type(inspector, "Custom Status", QStringLiteral("Pending"));
    outlook::user::save(inspector);
    EXPECT_EQ(rowValue(QStringLiteral("7"), "strTicketStatus").toString(), QStringLiteral("Pending"));
    EXPECT_NE(rowValue(QStringLiteral("8"), "strTicketStatus").toString(), QStringLiteral("Pending"));
}

TEST_F(CommandsTest, TaskFromATicket)
{
    const auto item = addTicket(QStringLiteral("123"));
    // The due date is saved before the window opens, so the window reads it from the post.
    item->UserProperties()->Find(QStringLiteral("Date due"))->SetValue(vb::Variant(vb::DateSerial(2026, 12, 24)));
    item->Save();
    open(item);
    // Tasks are counted before the command to show the task is opened but not saved.
    const int tasks = foundation::objNameSpace->GetDefaultFolder(outlook::olFolderTasks)->Items()->Count();
    lastHandler->subTask();
    const auto task = vb::objectAs<outlook::TaskItem>(app()->ActiveInspector()->CurrentItem());
    ASSERT_TRUE(task);
    EXPECT_EQ(task->Subject(), QStringLiteral("Printer jams"));
    EXPECT_EQ(task->Categories(), QStringLiteral("HelpDesk Ticket"));
    // The task keeps the ticket number in BillingInformation and the helpdesk folder's entry and
    // store IDs, which lead back to the ticket.
    EXPECT_EQ(task->BillingInformation(), QStringLiteral("123"));
    EXPECT_EQ(task->DueDate().serial, vb::DateSerial(2026, 12, 24).serial);
    EXPECT_EQ(task->UserProperties()->Find(QStringLiteral("FolderEntryID"))->Value().toString(), helpdesk()->EntryID());
    EXPECT_EQ(task->UserProperties()->Find(QStringLiteral("FolderStoreID"))->Value().toString(), helpdesk()->StoreID());
    EXPECT_TRUE(task->Body().contains(QStringLiteral("Printer jams")));
    EXPECT_EQ(foundation::objNameSpace->GetDefaultFolder(outlook::olFolderTasks)->Items()->Count(), tasks);
}

TEST_F(CommandsTest, CloseAndTaskArriveAsWindowMessages)
{
    const auto inspector = filledTicket(QStringLiteral("7"));
    inspector->Activate();
    // The code is delivered as the registered helpdesk message to the process window. The command
    // runs only when timerExecuteWindowMessage ticks, so the lambda ticks it after delivery.
    auto send = [&](int32_t code) {
        int32_t result = -1;
        ASSERT_EQ(win::SendMessage(win::FindWindow(process::kProcessWindowCaption),
                                   win::RegisterWindowMessage(process::kHelpdeskMessageName), code, 0, &result),
                  win::SendResult::Delivered);
        window().timerExecuteWindowMessage()->tick();
    };
    send(process::kCommandTask);
    EXPECT_EQ(app()->ActiveInspector()->CurrentItem()->MessageClass(), QStringLiteral("IPM.Task"));
    app()->ActiveInspector()->Close(outlook::olDiscard);
    // The ticket window is reactivated after the task window closes, so close ticket reaches
    // ticket 7.
    inspector->Activate();
    send(process::kCommandCloseTicket);
    EXPECT_TRUE(rowValue(QStringLiteral("7"), "blnClosed").toBoolean());
}

TEST_F(CommandsTest, PickCallerFromTheAddressBook)
{
    // Adds a directory caller and a contact caller and returns the contact.
    const auto contact = testsupport::addDirectoryAndContactCallers(profile().path());

    const auto inspector = openTicket(QStringLiteral("7"));
    mapikit::ScriptedAddressBook book;
    // The three picks in order are an address-book entry, the contact, and a cancel.
    book.pickAddress(QStringLiteral("Eve Exchange"), QStringLiteral("eve@example.org"))
        .pickContact(contact->EntryID())
        .cancel();
    auto pick = [&] { office::user::clickControl(inspector, process::kTicketPage, QStringLiteral("cmdPickCaller")); };
    ui::ScriptedForms user;
    // The directory entry's category "Finance" is not a caller category, and the question about it
    // is answered with Cancel.
    user.then<frmMessageBox>([](frmMessageBox& f) { f.cmdCancel->click(); });  // "Finance" is no caller category
    pick();
    ASSERT_EQ(book.calls().size(), 1u);
    EXPECT_EQ(book.calls()[0].title, QStringLiteral("Pick Caller"));
    // The address book is opened titled "Pick Caller" and limited to a single address.
    EXPECT_TRUE(book.calls()[0].oneAddress);
    EXPECT_EQ(text(inspector, "Caller name"), QStringLiteral("Eve Exchange"));
    EXPECT_EQ(text(inspector, "Caller phone"), QStringLiteral("555-0101"));
    EXPECT_EQ(text(inspector, "Caller email"), QStringLiteral("eve@example.org"));
    EXPECT_EQ(text(inspector, "Caller category"), QStringLiteral("Finance"));
    pick();
    EXPECT_EQ(text(inspector, "Caller name"), QStringLiteral("Paul Personal"));
    EXPECT_EQ(text(inspector, "Caller phone"), QStringLiteral("555-0202"));
    EXPECT_EQ(text(inspector, "Caller email"), QStringLiteral("paul@example.net"));
    EXPECT_EQ(text(inspector, "Caller category"), QStringLiteral("Paul & Co"));
    pick();  // cancelled: nothing changes
    EXPECT_EQ(text(inspector, "Caller name"), QStringLiteral("Paul Personal"));
    // The MAPI helper is released after each pick.
    EXPECT_FALSE(foundation::objMAPIUtils);

    // Without the kit the process ends in order.
    mapikit::unregisterClasses();
    foundation::resetKitForTests();
    ui::ScriptedAnswers boxes;
    boxes.then(ui::vbNo);  // no client tools now
    EXPECT_TRUE(testsupport::endsProcess(pick));
}

TEST_F(CommandsTest, TheSaveButtonPostsTheTicketInsteadOfTheClientsOwnSave)
{
    const auto inspector = openTicket(QStringLiteral("7"));
    type(inspector, "Custom Status", QStringLiteral("Pending"));
    const auto post = vb::objectAs<outlook::PostItem>(inspector->CurrentItem());
    // The Save button is taken over: the click is cancelled and the client's default save never
    // runs.
    const office::ClickResult r = office::user::clickButton(inspector, office::builtin::Save);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.defaultRan);
    // Posted: the sender is the mailbox's, and the save reached the database.
    EXPECT_EQ(post->SenderName(), QStringLiteral("Jane Doe"));
    EXPECT_TRUE(post->Saved());
    EXPECT_EQ(rowValue(QStringLiteral("7"), "strTicketStatus").toString(), QStringLiteral("Pending"));
    EXPECT_FALSE(foundation::errorShown());
}

// The article takes the ticket's description and attachments, and it is
// made before the ticket is written closed: a ticket the database refuses
// to close stays open with its article already shown.
TEST_F(CommandsTest, TheArticleTakesTheDescriptionAndAttachmentsBeforeTheTicketIsWrittenClosed)
{
    const auto kb = profile().folder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Knowledge Base"));
    // The KB path is set and saved, so no first-use question is asked.
    storage::objSettings->OtherSettings->SetValue(QStringLiteral("KBPath"), kb->FolderPath());
    storage::objSettings->SaveSettings();
    const QString file = program().file(QStringLiteral("jam.log"));
    testsupport::writeFile(file, "paper jam at tray 2");
    // Ticket 7 is closed normally and ticket 8 against a read-only database. The article must
    // appear in both passes.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the database refuses" : "the database takes it");
        const QString number = refused ? QStringLiteral("8") : QStringLiteral("7");
        const auto inspector = filledTicket(number);
        outlook::user::typeField(inspector, QStringLiteral("HTMLBody"), QStringLiteral("<p>The printer jams on page 2.</p>"));
        // The file is attached and "Add to KB" is set before the save, so both are in the post the
        // article is made from.
        inspector->CurrentItem()->Attachments()->Add(vb::Variant(file));
        type(inspector, "Add to KB", true);
        outlook::user::save(inspector);
        if (refused)
            readOnlyDatabase();
        {
            // Swallows the write failure boxes of the refused pass.
            ui::ScriptedAnswers boxes;
            lastHandler->subCloseTicket();
        }
        // Made writable again before blnClosed is read back.
        writableDatabase();
        EXPECT_EQ(rowValue(number, "blnClosed").toBoolean(), !refused);
        // The article window exists even when the close was refused, so the article was made
        // before the write.
        ASSERT_TRUE(app()->ActiveInspector());
        const auto article = app()->ActiveInspector()->CurrentItem();
        ASSERT_EQ(article->MessageClass(), process::kKBArticleClass);
        EXPECT_TRUE(article->get(QStringLiteral("HTMLBody")).toString().contains(QStringLiteral("The printer jams on page 2.")));
        ASSERT_EQ(article->Attachments()->Count(), 1);
        EXPECT_EQ(article->Attachments()->Item(1)->FileName(), QStringLiteral("jam.log"));
        app()->ActiveInspector()->Close(outlook::olDiscard);
        inspector->Close(outlook::olDiscard);
        tick();
    }
    EXPECT_FALSE(foundation::errorShown());
}

// A window closed after a save with no change since closes its post saving
// it (save mode 0); after a later change the post is left to the window's
// own close.
TEST_F(CommandsTest, AWindowClosedAfterASaveClosesItsPostSavingIt)
{
    // Ticket 7 is left unchanged after its save, and ticket 8 is changed again after the save.
    for (const bool changedSince : {false, true}) {
        SCOPED_TRACE(changedSince ? "changed since the save" : "no change since the save");
        const auto inspector = openTicket(changedSince ? QStringLiteral("8") : QStringLiteral("7"));
        type(inspector, "Custom Status", QStringLiteral("Pending"));
        outlook::user::save(inspector);
        if (changedSince)
            type(inspector, "Custom Status", QStringLiteral("Open"));
        // Records the item calls made only while the window closes.
        outlook::user::ItemCallRecorder calls;
        outlook::user::closeWindow(inspector, outlook::olDiscard);
        tick();
        // Only the unchanged post is closed with save mode 0. The changed one gets no Close call
        // from the handler.
        EXPECT_EQ(calls.calls(process::kTicketPostClass).filter(QStringLiteral("Close")),
                  changedSince ? QStringList{} : QStringList{QStringLiteral("Close(0)")});
    }
    EXPECT_FALSE(foundation::errorShown());
}

// Posts the system writes whole before anyone opens them: opened and closed
// without a change, none asks to be saved (the window's filling of its own
// properties is no change).
TEST_F(CommandsTest, TicketsOpenedAndClosedUnchangedAskNothing)
{
    using storage::cTicket;
    // The inbox receives the mail that the last case turns into a ticket.
    const auto inbox = foundation::objNameSpace->GetDefaultFolder(outlook::olFolderInbox);
    auto& s = *storage::objSettings;
    // A ticket as the lists and the work log fill it.
    auto filled = [&](const QString& subject) {
        auto t = std::make_shared<cTicket>();
        t->Subject = subject;
        t->Description = QStringLiteral("The printer on floor 2 jams.");
        t->Caller = s.Callers->Find(QStringLiteral("Carl Caller"));
        t->Responsible = s.Responsibles->Find(QStringLiteral("Jane Doe"));
        t->ProblemType = s.ProblemTypes->Find(QStringLiteral("Printer"));
        t->TicketStatus = QStringLiteral("Open");
        t->DateCreated = vb::Now();
        // Due one day after creation.
        t->DueDate = vb::DateValue{vb::Now().serial + 1};
        auto work = std::make_shared<storage::cWorkDescription>();
        work->RandomData(t->DateCreated, QStringLiteral("Jane Doe"));
        t->WorkDescs->Add(QStringLiteral("1"), work);
        return t;
    };
    // The newest post in the helpdesk folder. Items are numbered from 1, so the last one is at
    // Count().
    const auto last = [&] { return helpdesk()->Items()->Item(helpdesk()->Items()->Count()); };
    struct Case {
        const char* name;
        // A null return means the case's window is already open and must be found among the
        // inspectors.
        std::function<outlook::ItemPtr()> make;  // the post, unopened (or null: its window is open)
    };
    const Case cases[] = {
        {"a copied ticket",
         [&] {
             auto original = filled(QStringLiteral("Copied"));
             original->SaveToDB(true);
             outlook::ItemPtr post;
             original->SaveToOutlook(false, false, post);
             const auto explorer = outlook::user::openExplorer(app(), helpdesk());
             // A root explorer is built just long enough to add and click its Copy button, then
             // dropped.
             process::objRootExplorer = std::make_shared<process::cRootExplorer>();
             process::objRootExplorer->setMonitorApp(app());
             process::objRootExplorer->setCurrExplorer(explorer);
             process::objRootExplorer->subAddButtons();
             outlook::user::select(explorer, {last()});
             office::click(process::objRootExplorer->cmdCopy());  // shown in its window at once
             process::objRootExplorer.reset();
             return outlook::ItemPtr();
         }},
        {"an example ticket",
         [&] {
             auto example = filled(QStringLiteral("Example"));
             example->SaveToDB(true);
             outlook::ItemPtr none;
             // Saving to the client with a null post creates a new post, which last() then finds.
             example->SaveToOutlook(false, false, none);
             return last();
         }},
        {"a reopened closed ticket",
         [&] {
             auto closed = filled(QStringLiteral("Reopened"));
             // The closed ticket is written only to the database. It is then read back into a
             // fresh ticket and posted as reopened.
             closed->Closed = true;
             closed->DateClosed = vb::Now();
             closed->SaveToDB(false);
             auto reopened = std::make_shared<cTicket>();
             reopened->ReadFromDB(storage::fncReturnRecordset(
                 QStringLiteral("SELECT * FROM tblTickets WHERE strTicketID = '") + closed->TicketID + QLatin1Char('\''),
                 true, true, false));
             storage::subCloseConnection();
             outlook::ItemPtr none;
             reopened->SaveToOutlook(false, false, none);
             return last();
         }},
        {"a ticket made from mail",
         [&] {
             // The message is delivered to the inbox and turned into a ticket. A non-empty result
             // means a ticket was made.
             const QString id = outlook::store::deliverMessage(
                 profile().path(), inbox->EntryID(),
                 "From: Carl Caller <carl@example.org>\r\nTo: support@example.com\r\nSubject: From mail\r\n\r\n"
                 "The scanner is gone.\r\n");
             EXPECT_FALSE(process::fncCreateSingleTicket(foundation::objNameSpace->GetItemFromID(id)).isEmpty());
             return last();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = app()->Inspectors()->Count();
        const outlook::ItemPtr post = c.make();
        outlook::InspectorPtr inspector;
        // A returned post is opened here. Otherwise the copy's window is the newest inspector, and
        // its handler is the newest in the collection after a tick.
        if (post) {
            inspector = open(post);
        } else {
            ASSERT_EQ(app()->Inspectors()->Count(), before + 1);
            inspector = app()->Inspectors()->Item(before + 1);
            tick();
            lastHandler = handler(process::objInspectors->colInspectors->Count());
        }
        ASSERT_TRUE(lastHandler);
        // Saved being true right after opening means the window's own property filling counted as
        // no change.
        EXPECT_TRUE(inspector->CurrentItem()->Saved());  // closing it asks nothing
        outlook::user::closeWindow(inspector, outlook::olDiscard);
        tick();
    }
    EXPECT_FALSE(foundation::errorShown());
}
