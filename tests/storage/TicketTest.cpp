// The ticket record through its forms: post -> record -> row -> record ->
// post, with its work log, text block and HTML templates.
#include "StorageTest.h"

#include "foundation/HtmlTemplates.h"
#include "platform/outlook/Outlook.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/DateTime.h"
#include "storage/Recordsets.h"
#include "storage/Ticket.h"

using namespace storage;
using vb::Variant;

namespace {

// Adds a time fraction to a day serial. For example, at(2025, 3, 3, 9, 0) is the serial of 3 March
// 2025 plus the 9:00 part of a day.
vb::DateValue at(int y, int m, int d, int h, int min)
{
    return vb::DateValue{vb::DateSerial(y, m, d).serial + vb::TimeSerial(h, min, 0).serial};
}

// Every test starts with a created database holding one responsible and one problem type, saved
// and read back, so Find on the lists returns those entries.
class TicketTest : public MailStorageTest {
protected:
    void SetUp() override
    {
        MailStorageTest::SetUp();
        makeAccessDatabase();
        // The responsible's third value, 60, is the rate per hour; 90 logged minutes therefore
        // give a ticket rate of 90.
        objSettings->Responsibles->FromArray({{Variant("Jane Doe"), Variant("jane@example.org"), Variant(60)}});
        objSettings->ProblemTypes->FromArray({{Variant("Printer"), Variant("Hardware"), Variant(15)}});
        // The lists are saved and then reloaded, so Find returns the entries as read from the
        // database, the same objects that a read of a post resolves to.
        objSettings->SaveSettings();
        objSettings->GetSettings(false);
    }

    // Builds a full ticket from new objects on every call: list entries from the settings, a
    // caller, priority 2, a Monday creation date and one 90-minute work entry.
    std::shared_ptr<cTicket> sample()
    {
        auto t = std::make_shared<cTicket>();
        t->Subject = QStringLiteral("Printer jams");
        t->Description = QStringLiteral("It jams on page 2");
        t->HTMLDescription = QStringLiteral("<p>It jams on page 2</p>");
        t->ProblemType = objSettings->ProblemTypes->Find(QStringLiteral("Printer"));
        t->Responsible = objSettings->Responsibles->Find(QStringLiteral("Jane Doe"));
        auto caller = std::make_shared<cCaller>();
        caller->FullName = QStringLiteral("Carl Caller");
        caller->Email = QStringLiteral("carl@example.org");
        // The leading apostrophe is expected to be gone both in the row and in a post read back.
        caller->Telephone = QStringLiteral("'+49 30 1234");  // as the list grid shows it
        caller->Category = QStringLiteral("VIP");
        t->Caller = caller;
        t->TicketPriority = 2;
        t->DateCreated = at(2025, 3, 3, 9, 0);  // a Monday
        t->DueDate = at(2025, 3, 7, 17, 0);
        t->TicketStatus = QStringLiteral("Open");
        auto work = std::make_shared<cWorkDescription>();
        work->Description = QStringLiteral("Cleaned the rollers");
        work->Minutes = 90;
        work->User = QStringLiteral("Jane Doe");
        work->WorkDate = at(2025, 3, 3, 10, 0);
        t->WorkDescs->Add(QStringLiteral("1"), work);
        return t;
    }

    // Counts all ticket rows; used to check that a second save updates the row rather than adding
    // one.
    int ticketRows()
    {
        return fncReturnRecordset(QStringLiteral("tblTickets"), true, true, false)->RecordCount();
    }
};

}  // namespace

TEST_F(TicketTest, ThroughPostRowAndBack)
{
    auto ticket = sample();
    // The first save assigns the ticket ID, which the row stores both in its text column and in
    // its number column.
    ticket->SaveToDB();
    ASSERT_FALSE(ticket->TicketID.isEmpty());
    EXPECT_EQ(ticketRows(), 1);
    ticket->SaveToDB();  // the same row again
    EXPECT_EQ(ticketRows(), 1);
    {
        auto rs = fncReturnRecordset(QStringLiteral("tblTickets"), true, true, false);
        EXPECT_EQ(rsGet(rs, QStringLiteral("strTicketID")).toString(), ticket->TicketID);
        EXPECT_EQ(rsGet(rs, QStringLiteral("intTicketID")).toString(), ticket->TicketID);
        // The weekday and month names come from DateCreated, which falls on a Monday in March;
        // these checks rely on the English phrase table loaded by the fixture.
        EXPECT_EQ(rsGet(rs, QStringLiteral("strWeekdayName")).toString(), QStringLiteral("Monday"));
        EXPECT_EQ(rsGet(rs, QStringLiteral("strMonthName")).toString(), QStringLiteral("March"));
        EXPECT_EQ(rsGet(rs, QStringLiteral("strCustomerPhone")).toString(), QStringLiteral("+49 30 1234"));
        EXPECT_TRUE(rsGet(rs, QStringLiteral("intMinutesOpen")).isNull());  // open ticket
        // Worked minutes are the log total, one entry of 90.
        EXPECT_EQ(rsGet(rs, QStringLiteral("intMinutesWorked")).toLong(), 90);
    }

    outlook::ItemPtr none;
    // Saving makes a new post in the helpdesk folder but leaves the out-parameter null, so the
    // post is fetched afterwards through GetPostItem.
    ticket->SaveToOutlook(false, false, none);
    EXPECT_EQ(none, nullptr);  // a new post is not handed back
    auto post = ticket->GetPostItem();
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->MessageClass(), kTicketMessageClass);
    EXPECT_EQ(post->Subject(), QStringLiteral("Printer jams"));
    EXPECT_EQ(post->Importance(), 2);

    cTicket fromPost;
    // Reading a post resolves the names against the settings lists, so Responsible and ProblemType
    // compare equal as pointers, not only by name.
    fromPost.ReadFromOutlook(post);
    EXPECT_EQ(fromPost.Subject, ticket->Subject);
    EXPECT_EQ(fromPost.TicketID, ticket->TicketID);
    EXPECT_EQ(fromPost.Responsible, ticket->Responsible);  // the list's own entry
    EXPECT_EQ(fromPost.ProblemType, ticket->ProblemType);
    EXPECT_EQ(fromPost.Caller->Telephone, QStringLiteral("+49 30 1234"));
    EXPECT_EQ(fromPost.Caller->FullName, QStringLiteral("Carl Caller"));
    EXPECT_EQ(fromPost.WorkDescs->Count(), 1);
    EXPECT_EQ(fromPost.Rate, vb::Currency::fromDouble(90.0));  // 1.5 hours at 60
    EXPECT_DOUBLE_EQ(fromPost.DateCreated.serial, ticket->DateCreated.serial);
    EXPECT_DOUBLE_EQ(fromPost.DueDate.serial, ticket->DueDate.serial);
    EXPECT_TRUE(fromPost.HTMLDescription.contains(QStringLiteral("It jams on page 2")));

    // Closed and saved: the row gets the open time.
    fromPost.Closed = true;
    fromPost.DateClosed = at(2025, 3, 3, 11, 30);
    fromPost.SaveToDB();
    EXPECT_EQ(ticketRows(), 1);

    // Selected by ID, so the row read is this ticket's.
    auto rs = fncReturnRecordset(QStringLiteral("Select * from tblTickets where strTicketID = '") + ticket->TicketID +
                                     QStringLiteral("'"),
                                 true, true, false);
    EXPECT_EQ(rsGet(rs, QStringLiteral("intMinutesOpen")).toLong(), 150);
    cTicket fromRow;
    // ReadFromDB takes the HTML description from the row and reloads the work log from its rows.
    fromRow.ReadFromDB(rs);
    EXPECT_EQ(fromRow.Subject, ticket->Subject);
    EXPECT_TRUE(fromRow.Closed);
    EXPECT_EQ(fromRow.Responsible->FullName, QStringLiteral("Jane Doe"));
    EXPECT_EQ(fromRow.ProblemType->ProblemDescription, QStringLiteral("Printer"));
    EXPECT_EQ(fromRow.WorkDescs->Count(), 1);
    EXPECT_EQ(fromRow.WorkDescs->Entry(0)->Description, QStringLiteral("Cleaned the rollers"));
    EXPECT_EQ(fromRow.HTMLDescription, QStringLiteral("<p>It jams on page 2</p>"));

    // Back into a new post (as reopening does): saved, closed, not handed back.
    outlook::ItemPtr again;
    // fromRow has no post of its own, so this save makes a second post in the folder.
    fromRow.SaveToOutlook(false, false, again);
    EXPECT_EQ(helpdesk()->Items()->Count(), 2);
    // Written into the existing post: it becomes unread.
    post->SetUnRead(false);
    post->Save();
    // Passing the existing post writes into it instead of making a new one, and the save marks it
    // unread again after it was marked read and saved.
    fromRow.SaveToOutlook(false, false, post);
    EXPECT_TRUE(post->UnRead());
    // The post carries the work log and the HTML of the row.
    cTicket last;
    last.ReadFromOutlook(post);
    ASSERT_EQ(last.WorkDescs->Count(), 1);
    EXPECT_EQ(last.WorkDescs->Entry(0)->Minutes, 90);
    EXPECT_EQ(last.WorkDescs->Entry(0)->User, QStringLiteral("Jane Doe"));
    EXPECT_EQ(last.HTMLDescription, QStringLiteral("<p>It jams on page 2</p>"));
    EXPECT_FALSE(last.Closed);  // a post is always an open ticket
}

TEST_F(TicketTest, RowLimitsAndWideNumbers)
{
    auto ticket = sample();
    // The subject is 300 characters and starts with an apostrophe. Unlike the phone number, it
    // keeps the apostrophe and is only cut to 255 characters.
    ticket->Subject = QStringLiteral("'-") + QString(298, QLatin1Char('s'));  // typed, not a grid cell
    // 60 characters, above the 50 the row keeps.
    ticket->Caller->Category = QString(60, QLatin1Char('c'));
    ticket->Closed = true;
    ticket->DateClosed = at(2026, 3, 3, 9, 0);  // far more than 31000 business minutes
    ticket->TicketID = QStringLiteral("40000");  // a number without a row keeps it
    ticket->WorkDescs->Entry(0)->Minutes = 40000;
    ticket->SaveToDB();
    auto rs = fncReturnRecordset(QStringLiteral("tblTickets"), true, true, false);
    EXPECT_EQ(rsGet(rs, QStringLiteral("strTicketSubject")).toString(), ticket->Subject.left(255));
    EXPECT_EQ(rsGet(rs, QStringLiteral("strCustomerCategory")).toString().size(), 50);
    // A year between creation and closing is capped at 31000 open minutes, and 40000 worked
    // minutes are capped at 32767.
    EXPECT_EQ(rsGet(rs, QStringLiteral("intMinutesOpen")).toLong(), 31000);
    EXPECT_EQ(rsGet(rs, QStringLiteral("intMinutesWorked")).toLong(), 32767);
    EXPECT_EQ(rsGet(rs, QStringLiteral("strTicketID")).toString(), QStringLiteral("40000"));
    cWorkDescs work;
    // The work rows are found under the kept ID of 40000.
    work.ReadFromDB(QStringLiteral("40000"));
    EXPECT_EQ(work.Count(), 1);

    // No problem type or responsible in the lists: the keys stay Null.
    auto bare = std::make_shared<cTicket>();
    bare->ProblemType = std::make_shared<cProblemType>();
    bare->Responsible = std::make_shared<cResponsible>();
    bare->SaveToDB();
    auto row = fncReturnRecordset(QStringLiteral("Select * from tblTickets where strTicketID = '") + bare->TicketID +
                                      QStringLiteral("'"),
                                  true, true, false);
    EXPECT_TRUE(rsGet(row, QStringLiteral("intTicketType")).isNull());
    EXPECT_TRUE(rsGet(row, QStringLiteral("intAssignedTo")).isNull());
    // An empty description is written as one blank, not as an empty string.
    EXPECT_EQ(rsGet(row, QStringLiteral("strDescription")).toString(), QStringLiteral(" "));
}

// Control characters that a mail's subject or body brings (raw, or decoded
// from encoded words) stay out of the row, as a web-form ticket's lose them;
// tabs and line breaks stay, and the subject is cut after its cleaning.
TEST_F(TicketTest, ControlCharactersStayOutOfTheRow)
{
    auto ticket = sample();
    // After cleaning, the subject is 23 characters of text plus 300 copies of s, 323 in all. The
    // cut to 255 is taken on this cleaned text.
    ticket->Subject = QStringLiteral("Printer\x01\x02 jams on\x1b floor\a 3") + QStringLiteral("\x01s").repeated(300);
    // The tab and the CR LF must survive; the other control characters must be removed.
    ticket->Description = QStringLiteral("It\x01 jams\x1f.\tTwice.\r\nAgain.");
    ticket->HTMLDescription = QStringLiteral("<p>It\x01 jams</p>");
    ticket->SaveToDB();
    auto rs = fncReturnRecordset(QStringLiteral("tblTickets"), true, true, false);
    EXPECT_EQ(rsGet(rs, QStringLiteral("strTicketSubject")).toString(),
              (QStringLiteral("Printer jams on floor 3") + QString(300, QLatin1Char('s'))).left(255));
    EXPECT_EQ(rsGet(rs, QStringLiteral("strDescription")).toString(), QStringLiteral("It jams.\tTwice.\r\nAgain."));
    EXPECT_EQ(rsGet(rs, QStringLiteral("strDescriptionHTML")).toString(), QStringLiteral("<p>It jams</p>"));
}

TEST_F(TicketTest, NullColumnEndsTheRead)
{
    {
        // A row is added with only the two description columns set, so every other column is Null.
        auto rs = fncReturnRecordset(QStringLiteral("tblTickets"), false, true, false);
        rs->AddNew();
        rsSet(rs, QStringLiteral("strDescriptionHTML"), Variant("<p>html</p>"));
        rsSet(rs, QStringLiteral("strDescription"), Variant("text"));
        rs->Update();
    }
    cTicket t;
    t.Subject = QStringLiteral("kept");
    // The read takes the HTML description and then stops at the next Null it meets. The text
    // description is not read, Subject keeps its earlier value and no problem type is looked up.
    t.ReadFromDB(fncReturnRecordset(QStringLiteral("tblTickets"), true, true, false));
    EXPECT_EQ(t.HTMLDescription, QStringLiteral("<p>html</p>"));
    EXPECT_EQ(t.Description, QString());
    EXPECT_EQ(t.Subject, QStringLiteral("kept"));
    EXPECT_EQ(t.ProblemType, nullptr);
}

TEST_F(TicketTest, WithoutTheKitAReadLeavesTheRecordEmpty)
{
    auto ticket = sample();
    outlook::ItemPtr none;
    ticket->SaveToOutlook(false, false, none);
    auto post = ticket->GetPostItem();
    ASSERT_NE(post, nullptr);
    // Removing the kit classes after the post is saved makes the following read fail at the kit
    // step.
    mapikit::unregisterClasses();
    ui::ScriptedAnswers boxes;
    boxes.then(ui::vbNo);  // the offer of the client tools
    cTicket fresh;
    fresh.ReadFromOutlook(post);
    // A read that fails this way sets not even the subject and leaves the caller null.
    EXPECT_EQ(fresh.Subject, QString());
    EXPECT_EQ(fresh.Caller, nullptr);
}

namespace {

// The kit's post object for a post whose store answers every read with one
// error (changed by another user, deleted, an unexpected failure).
class FailingSafePost : public vb::Object {
public:
    // Every property set is accepted without effect. Every other call raises the given number,
    // with the member name at the end of the description.
    explicit FailingSafePost(int32_t number) : m_number(number) {}
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>&) override
    {
        if (type == vb::CallType::Set)
            return {};
        // The member name ends the raised description, which is why each expected message ends
        // with (Body).
        vb::raiseError(m_number, QStringLiteral("The item was changed elsewhere (") + member + QLatin1Char(')'));
    }

private:
    int32_t m_number;
};

}  // namespace

// A saved post whose reading fails: changed by another user and deleted are
// told and end the read; an unexpected failure ends it quietly; none of them
// reaches the error report.
TEST_F(TicketTest, ReadOfAPostChangedElsewhereStopsWithItsMessage)
{
    auto ticket = sample();
    outlook::ItemPtr none;
    ticket->SaveToOutlook(false, false, none);
    auto post = ticket->GetPostItem();
    ASSERT_NE(post, nullptr);
    // Each case pairs an error number with the text of the single box it shows, or with no box.
    const struct {
        int32_t number;
        const char* message;  // nullptr: none
    } cases[] = {
        {static_cast<int32_t>(0x80040109),
         "Ticket has been changed by anothe user!\r\nUnable to save changes!\r\nThe item was changed elsewhere (Body)"},
        {static_cast<int32_t>(0x8004010A),
         "Ticket has been deleted!\r\nUnable to open!\r\nThe item was changed elsewhere (Body)"},
        {static_cast<int32_t>(0x8000FFFF), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const int32_t number = c.number;
        // Registered for each case, so the read builds a post object that raises that case's
        // number.
        com::registerFactory(QStringLiteral("SafeVeldmark.SafePostItem"),
                             [number] { return std::make_shared<FailingSafePost>(number); });
        ui::ScriptedAnswers boxes;
        cTicket fresh;
        fresh.ReadFromOutlook(post);
        // Restores the kit registration after each read; the next case registers its own failing
        // factory before it reads.
        mapikit::registerClasses();
        EXPECT_EQ(fresh.Subject, ticket->Subject);  // read before the failing step
        EXPECT_EQ(fresh.TicketID, QString());       // nothing after it
        if (c.message) {
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, QString::fromLatin1(c.message));
        } else {
            EXPECT_TRUE(boxes.shown().empty());
        }
        // For all three numbers the error report stays unused, whether a box was shown or not.
        EXPECT_FALSE(foundation::errorShown());
    }
}

// Without a database the row cannot be opened: told with the permission
// hint, and the process goes on.
TEST_F(TicketTest, NoDatabaseToWriteTheTicketIntoIsTold)
{
    subCloseConnection();
    // The connection is closed before the file is deleted, so the save must open tblTickets afresh
    // and fails to.
    ASSERT_TRUE(QFile::remove(program().file(QStringLiteral("Quillon.mdb"))));
    ui::ScriptedAnswers boxes;
    sample()->SaveToDB();
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The one box names the table and appends the permission hint.
    EXPECT_EQ(boxes.shown()[0].text,
              QStringLiteral("Failed to open tblTickets for writing!\r\n") + foundation::LNGCHECKPERM);
    EXPECT_FALSE(foundation::errorShown());
}

TEST_F(TicketTest, TextBlockAndTemplates)
{
    auto ticket = sample();
    ticket->TicketID = QStringLiteral("12");
    ticket->Caller->Email.clear();
    ticket->Caller->Category.clear();
    // Both separators, under the title and under the subject, are 51 equals signs.
    const QString eq51(51, QLatin1Char('='));
    // Email and category were cleared, so their lines are left out. The minutes line shows the log
    // total, and the description follows the last separator.
    EXPECT_EQ(ticket->ToString(),
              QStringLiteral("Quillon Ticket 12\r\n") + eq51 + QStringLiteral("\r\nPrinter jams\r\n") + eq51 +
                  QStringLiteral("\r\n\r\n") + foundation::LNGRESPONSIBLE + QStringLiteral(":Jane Doe\r\n") +
                  foundation::LNGPROBLEMTYPE + QStringLiteral(":Printer\r\n\r\n") + foundation::LNGCALLER +
                  QStringLiteral(":\r\n=========\r\n") + foundation::LNGNAME + QStringLiteral(": Carl Caller\r\n") +
                  foundation::LNGPHONE + QStringLiteral(": +49 30 1234\r\n") + foundation::LNGMINUTES +
                  QStringLiteral(": 90\r\n\r\n==============\r\nIt jams on page 2"));
    ticket->ProblemType.reset();
    // Without a problem type, its line is left out altogether.
    EXPECT_FALSE(ticket->ToString().contains(foundation::LNGPROBLEMTYPE + QLatin1Char(':')));

    auto t = sample();
    t->TicketID = QStringLiteral("7");
    t->HTMLDescription = QStringLiteral("see [RESPONSIBLE]");
    objSettings->OtherSettings->SetValue(QStringLiteral("EmailToCaller"), Variant("   "));
    objSettings->OtherSettings->SetValue(QStringLiteral("PrintOut"),
                                         Variant("[TICKETID]|[DESCRIPTION]|[PRIORITY]|[STATUS]|[CALLERNAME]|[CALLERPHONE]"));
    // Option 3 fills the PrintOut template. [DESCRIPTION] takes the HTML description, and the
    // [RESPONSIBLE] placeholder inside it is then filled as well.
    EXPECT_EQ(t->ToHTML(3), QStringLiteral("7|see Jane Doe|2|Open|Carl Caller|+49 30 1234"));
    const QString fixed = t->ToHTML(1);
    EXPECT_EQ(t->ToHTML(4), fixed);  // any other option takes the fixed template
    // Only blanks make a template empty; tabs and line breaks are a template.
    objSettings->OtherSettings->SetValue(QStringLiteral("EmailToResponsible"), Variant("\t\r\n"));
    EXPECT_EQ(t->ToHTML(2), QStringLiteral("\t\r\n"));
    // The fixed template also has its placeholders filled.
    EXPECT_FALSE(fixed.contains(QStringLiteral("[TICKETID]")));
}

TEST_F(TicketTest, PlainValuesArePrintedAsTextAndTheHtmlDescriptionAsHtml)
{
    auto t = sample();
    // Plain fields are HTML-escaped, apostrophes included as &#39;, while the HTML description is
    // inserted as it stands.
    t->Subject = QStringLiteral("<script>x()</script> & \"more\"");
    t->HTMLDescription = QStringLiteral("<p>kept</p>");
    t->Caller->FullName = QStringLiteral("O'Brien [STATUS]");
    t->Caller->Email = QStringLiteral("a@x.org' onmouseover='steal()");
    t->TicketStatus = QStringLiteral("<i>Open</i>");
    objSettings->OtherSettings->SetValue(QStringLiteral("PrintOut"),
                                         Variant("<a href='mailto:[CALLEREMAIL]'>[CALLERNAME]</a>|[SUBJECT]|[DESCRIPTION]"));
    // A placeholder in a value is still filled by the later step, escaped too.
    EXPECT_EQ(t->ToHTML(3), QStringLiteral("<a href='mailto:a@x.org&#39; onmouseover=&#39;steal()'>O&#39;Brien "
                                           "&lt;i&gt;Open&lt;/i&gt;</a>|&lt;script&gt;x()&lt;/script&gt; &amp; "
                                           "&quot;more&quot;|<p>kept</p>"));
}

TEST_F(TicketTest, ReadOnlyDatabaseIsToldAndTheProcessGoesOn)
{
    auto ticket = sample();
    ticket->SaveToDB();
    subCloseConnection();
    // A connection string written by hand that opens the file for reading.
    objSettings->ReportTo = 3;
    objSettings->ReportToValue =
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + accessPath() + QStringLiteral(";Mode=Read");
    ui::ScriptedAnswers boxes;
    ticket->Subject = QStringLiteral("changed");
    ticket->SaveToDB();
    ASSERT_EQ(boxes.shown().size(), 1u);
    // Exactly one box is shown, beginning with the write failure and ending with the settings
    // advice, and the test goes on after it.
    EXPECT_TRUE(boxes.shown()[0].text.startsWith(QStringLiteral("Failed to write current ticket to DB!\r\n")));
    EXPECT_TRUE(boxes.shown()[0].text.endsWith(QStringLiteral("Please try again with the proper settings!")));
}

TEST_F(TicketTest, WithoutAHelpdeskFolderNoPostIsMadeOrFound)
{
    auto ticket = sample();
    ticket->TicketID = QStringLiteral("1");
    // Without a helpdesk folder, the save shows one box and makes no post, and GetPostItem then
    // finds nothing.
    foundation::objHelpDeskFolder.reset();
    ui::ScriptedAnswers boxes;
    outlook::ItemPtr none;
    ticket->SaveToOutlook(false, false, none);
    ASSERT_EQ(boxes.shown().size(), 1u);  // the forms-cache advice, no crash
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(helpdesk()->Items()->Count(), 0);
    EXPECT_EQ(ticket->GetPostItem(), nullptr);
}

TEST_F(TicketTest, PostNamesOutsideTheListsAreKept)
{
    // A post made by hand: a responsible person and a problem type that the
    // lists do not know.
    auto post = helpdesk()->Items()->Add(Variant(kTicketMessageClass));
    post->SetSubject(QStringLiteral("By hand"));
    // Custom properties are written directly on a post made in the folder, with names that no
    // settings list holds.
    foundation::subSetOutlookValue(post, QStringLiteral("Responsible"), Variant("Stranger"), 8);
    foundation::subSetOutlookValue(post, QStringLiteral("Problem Type"), Variant("Unknown"), 8);
    foundation::subSetOutlookValue(post, QStringLiteral("Ticket ID"), Variant("77"), 8);
    post->Save();

    cTicket t;
    // Unknown names give new entries with ID 0 and no rate, so the ticket's own rate is zero as
    // well.
    t.ReadFromOutlook(post);
    ASSERT_NE(t.Responsible, nullptr);
    EXPECT_EQ(t.Responsible->FullName, QStringLiteral("Stranger"));
    EXPECT_EQ(t.Responsible->ID, 0);
    EXPECT_EQ(t.Responsible->Rate, vb::Currency());
    EXPECT_EQ(t.Rate, vb::Currency());
    ASSERT_NE(t.ProblemType, nullptr);
    EXPECT_EQ(t.ProblemType->ProblemDescription, QStringLiteral("Unknown"));
    EXPECT_EQ(t.ProblemType->ID, 0);

    // Written back: the names stay, the unknown type's category is empty.
    t.ProblemType->ProblemCategory.clear();
    // Written back into the same post, the responsible's name also fills Created by.
    t.SaveToOutlook(false, false, post);
    auto text = [&](const char* name) {
        return foundation::fncGetOutlookValue(post, QString::fromLatin1(name), 8, Variant(QString())).toString();
    };
    EXPECT_EQ(text("Responsible"), QStringLiteral("Stranger"));
    EXPECT_EQ(text("Created by"), QStringLiteral("Stranger"));
    EXPECT_EQ(text("Problem Type"), QStringLiteral("Unknown"));
    EXPECT_EQ(text("Problem category"), QString());

    // Without an HTML description the post gets the new-ticket HTML around
    // the plain text.
    cTicket plain;
    // A ticket with only plain text gets, as its post body, the new-ticket HTML built from that
    // text.
    plain.TicketID = QStringLiteral("78");
    plain.Description = QStringLiteral("Only plain text");
    outlook::ItemPtr none;
    plain.SaveToOutlook(false, false, none);
    auto made = plain.GetPostItem();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->get(QStringLiteral("HTMLBody")).toString().contains(objSettings->NewTicketHTML(QStringLiteral("Only plain text"))));
}
