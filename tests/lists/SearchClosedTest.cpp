// The closed-ticket search over a program folder with an Access-kind
// database and a mail profile: the text and drop-down filters, the query of
// either database kind, the selection's highlight and text, and Re-open.
#include "foundation/ErrorHandling.h"
#include "foundation/Phrases.h"
#include "lists/TimerWindow.h"
#include "lists/SearchClosed.h"
#include "platform/ado/Recordset.h"
#include "platform/outlook/Outlook.h"
#include "platform/ui/Form.h"
#include "platform/vb/DateTime.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "storage/Ticket.h"
#include "tests/support/Fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using lists::frmSearchClosed;
using storage::cTicket;
using storage::objSettings;

namespace {

vb::DateValue day(int d) { return vb::DateValue{46000.0 + d + 0.5}; }

class SearchClosedTest : public testsupport::SystemTest {
protected:
    // Builds the system with a mail profile, a helpdesk folder, settings and an Access-kind
    // database, which every test here relies on.
    SearchClosedTest()
        : SystemTest({.language = 1, .profile = true, .attach = true, .helpdeskFolder = true, .kit = true,
                      .settings = true, .database = testsupport::Database::Access})
    {
    }
    void SetUp() override
    {
        SystemTest::SetUp();
        // Paired with unregisterSpreadsheet in TearDown, so each test starts with the spreadsheet
        // registered and leaves it unregistered.
        ui::registerSpreadsheet();
        // ReportTo 2 selects the Access-kind query text (blnClosed = -1), as QueryTextOfEitherKind
        // shows.
        objSettings->ReportTo = 2;
        // Each responsible row holds a name, a mail address and a number; make() looks them up by
        // name.
        objSettings->Responsibles->FromArray({{vb::Variant("Jane Doe"), vb::Variant("jane@example.org"), vb::Variant(60)},
                                              {vb::Variant("Tom Tech"), vb::Variant("tom@example.org"), vb::Variant(50)}});
        // Each problem type row holds a name, a category and a number; the two categories fill the
        // category drop-down.
        objSettings->ProblemTypes->FromArray({{vb::Variant("Printer"), vb::Variant("Hardware"), vb::Variant(15)},
                                              {vb::Variant("Mail"), vb::Variant("Software"), vb::Variant(15)}});
        // Saving and then reloading brings the lists back through storage, the way the form finds
        // them.
        objSettings->SaveSettings();
        objSettings->GetSettings(false);
        // Set again after the reload so the Access-kind text is still chosen.
        objSettings->ReportTo = 2;
        // Closed tickets, newest closed first in the list: ids 1 to 5.
        close(make("Printer jams", "Carl O'Brien", "Printer", "Jane Doe", "Paper stuck", "555-0100"), 5);
        // Tickets get ids 1 to 5 in save order. "Keyboard" has no problem type and "Screen" has no
        // responsible; the filter cases depend on both gaps.
        close(make("Mail down", "Dora Dash", "Mail", "Tom Tech", "No Über connection", "555-0200"), 4);
        close(make("Keyboard", "Eve East", "", "Jane Doe", "Keys 50% sticky", "555-0300"), 3);
        close(make("Screen", "Fred Fox", "Mail", "", "Flicker", "555-0400"), 2);
        // closedOn 0 leaves this ticket open, so no search ever lists it.
        close(make("Open one", "Gil Green", "Printer", "Jane Doe", "Paper", "555-0500"), 0);
    }
    void TearDown() override
    {
        // TheWindowWorksWithKeysAndClicks unloads the window itself, hence the isLoaded check
        // before Unload.
        if (window) {
            if (window->isLoaded())
                window->Unload();
            window.reset();
        }
        ui::unregisterSpreadsheet();
        SystemTest::TearDown();
    }

    // Saves a new open ticket created on day(0). An empty problem or responsible string leaves
    // that field unset instead of looking it up.
    std::shared_ptr<cTicket> make(const char* subject, const char* caller, const char* problem, const char* responsible,
                                  const char* description, const char* phone)
    {
        auto t = std::make_shared<cTicket>();
        t->Subject = QString::fromUtf8(subject);
        t->Description = QString::fromUtf8(description);
        t->HTMLDescription = QStringLiteral("<p>") + t->Description + QStringLiteral("</p>");
        if (*problem)
            t->ProblemType = objSettings->ProblemTypes->Find(QString::fromUtf8(problem));
        if (*responsible)
            t->Responsible = objSettings->Responsibles->Find(QString::fromUtf8(responsible));
        auto c = std::make_shared<storage::cCaller>();
        c->FullName = QString::fromUtf8(caller);
        c->Telephone = QString::fromUtf8(phone);
        t->Caller = c;
        t->DateCreated = day(0);
        t->TicketStatus = QStringLiteral("Open");
        t->SaveToDB();
        return t;
    }
    // Saves the same ticket a second time, so it keeps the id from make() and only becomes closed
    // with its close date.
    void close(const std::shared_ptr<cTicket>& t, int closedOn)
    {
        if (!closedOn)
            return;
        t->Closed = true;
        t->DateClosed = day(closedOn);
        t->SaveToDB();
    }

    void open()
    {
        window = ui::newForm<frmSearchClosed>();
        window->Show();
    }
    // Sets all three filters on every call, so a filter from an earlier case never carries over;
    // the empty defaults clear them.
    void search(const QString& text, const QString& category = {}, const QString& responsible = {})
    {
        window->txtSearchString->setText(text);
        window->cmbProblemCategory->setText(category);
        window->cmbRESPONSIBLE->setText(responsible);
        window->cmdSearch->click();
    }
    // The subjects in the grid's rows, top down.
    QStringList rows()
    {
        QStringList out;
        auto& s = *window->objTicketsList->ObjectList;
        // Starts at row 2 because row 1 is the header, and stops at the first empty A cell, so a
        // search with no hits yields an empty list.
        for (int r = 2; !s.getRange(QStringLiteral("A%1").arg(r))->Value().isEmpty(); ++r)
            out << s.getRange(QStringLiteral("A%1").arg(r))->Value().toString();
        return out;
    }
    // The user clicks a cell; the poll notices it.
    void userSelects(const QString& address)
    {
        window->objTicketsList->ObjectList->getRange(address)->Select();
        // The selection is only noticed by the timer's poll; without this tick the form never
        // reacts to the click.
        window->objTicketsList->timerWindow()->timTimer->tick();
    }

    std::shared_ptr<frmSearchClosed> window;
};

TEST_F(SearchClosedTest, FiltersAsATable)
{
    open();
    EXPECT_EQ(window->Caption(), foundation::LNGSEARCHCLOSEDTICKETS);
    // The list holds a blank entry plus one entry per distinct category, Hardware and Software.
    EXPECT_EQ(window->cmbProblemCategory->ListCount(), 3);  // blank, Hardware, Software
    const struct {
        const char* text;
        const char* category;
        const char* responsible;
        QStringList expected;
    } cases[] = {
        {"", "", "", {"Printer jams", "Mail down", "Keyboard", "Screen"}},  // newest closed first
        {"*", "", "", {"Printer jams", "Mail down", "Keyboard", "Screen"}},
        {"O'Brien", "", "", {"Printer jams"}},                // an apostrophe, in the caller's name
        {"stuck", "", "", {"Printer jams"}},                  // description
        {"555-0400", "", "", {"Screen"}},                     // phone
        {"keyb", "", "", {"Keyboard"}},                       // subject, any case
        {"über", "", "", {"Mail down"}},                      // case beyond ASCII
        {"50%", "", "", {"Keyboard"}},                        // "%" stays a wildcard
        {"", "Hardware", "", {"Printer jams", "Keyboard"}},   // no problem type: listed
        {"", "", "Jane Doe", {"Printer jams", "Keyboard"}},   // no responsible: not listed
        {"nothing like it", "", "", {}},
        {"[", "", "", {}},
        {"'; DROP TABLE tblTickets; --", "", "", {}},
    };
    // All cases run in the same window one after another, which also checks that each search fully
    // replaces the previous grid; SCOPED_TRACE tags a failure with its search text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        search(QString::fromUtf8(c.text), QString::fromUtf8(c.category), QString::fromUtf8(c.responsible));
        EXPECT_EQ(rows(), c.expected);
        // A new search drops any selected ticket.
        EXPECT_FALSE(window->objSelectedTicket);
        // The collection holds exactly one ticket per listed row.
        EXPECT_EQ(window->colTickets->size(), static_cast<size_t>(c.expected.size()));
        // The viewable range is the header and the hits.
        EXPECT_EQ(window->objTicketsList->ObjectList->ViewableRange(),
                  QStringLiteral("$A$1:$E$%1").arg(c.expected.size() + 1));
    }
    // The ticket id column, a date in D, and the first row selected after a search.
    search(QStringLiteral("Printer"));
    auto& s = *window->objTicketsList->ObjectList;
    EXPECT_EQ(s.getRange("E2")->Value().toString(), QStringLiteral("1"));
    EXPECT_EQ(s.getRange("D2")->Value().type(), vb::VarType::Date);
    EXPECT_EQ(s.getRange("D2")->NumberFormat(), QStringLiteral("General Date"));
    EXPECT_EQ(s.getRange("A1")->Value().toString(), foundation::LNGSUBJECT);
    EXPECT_EQ(window->objTicketsList->SelectedCell, QStringLiteral("$A$2"));
    // The table still has all five rows after the case with quotes, semicolons and DROP TABLE in
    // the search text.
    EXPECT_EQ(storage::fncReturnRecordset(QStringLiteral("tblTickets"), true, true, false)->RecordCount(), 5);
    // The pointer returns to normal once the search ends.
    EXPECT_EQ(window->MousePointer(), ui::vbDefault);
}

TEST_F(SearchClosedTest, QueryTextOfEitherKind)
{
    open();
    search(QStringLiteral("it's"));
    // The apostrophe is doubled inside the Like pattern, and the text is matched against caller
    // name, description, id, phone and subject.
    EXPECT_EQ(window->strSQL,
              QStringLiteral("Select * from tblTickets where blnClosed = -1  AND ((strCustomerName Like '%it''s%') or "
                             "(strDescription Like '%it''s%') or (strTicketID Like '%it''s%') or "
                             "(strCustomerPhone Like '%it''s%') or (strTicketSubject Like '%it''s%')) "
                             "ORDER BY dteClosed DESC"));
    // ReportTo 3 switches to the SQL Server text, which tests blnClosed = 1.
    objSettings->ReportTo = 3;
    window->txtSearchString->setText(QStringLiteral("*"));
    // The SQL Server text (run here on the Access-kind file, where it finds nothing).
    window->cmdSearch->click();
    // "*" adds no text condition, so only the closed test and the ordering remain.
    EXPECT_EQ(window->strSQL, QStringLiteral("Select * from tblTickets where blnClosed = 1  ORDER BY dteClosed DESC"));
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(SearchClosedTest, SelectionHighlightsTheRowAndShowsItsTicket)
{
    open();
    search(QString());
    window->txtClosedTicket->setText(QStringLiteral("kept"));
    EXPECT_EQ(window->txtClosedTicket->Text(), QStringLiteral("kept"));  // a search keeps the text
    // Selecting row 3 first and then row 2 checks that the old row's highlight is removed.
    userSelects(QStringLiteral("B3"));
    userSelects(QStringLiteral("B2"));
    auto& s = *window->objTicketsList->ObjectList;
    EXPECT_EQ(s.getRange("C2")->getInterior()->Color(), 16764057);
    // Row 3 returns to white once the selection moves away from it.
    EXPECT_EQ(s.getRange("C3")->getInterior()->Color(), 0xFFFFFF);
    EXPECT_EQ(s.getRange("C2")->getBorders()->Color(), 0xC0C0C0);
    ASSERT_TRUE(window->objSelectedTicket);
    EXPECT_EQ(window->objSelectedTicket->Subject, QStringLiteral("Printer jams"));
    EXPECT_TRUE(window->txtClosedTicket->Text().contains(QStringLiteral("Paper stuck")));
    // The last logged action records the highlight step.
    EXPECT_EQ(foundation::fncGetLastAction().left(32), QStringLiteral("Setting selection color for row "));

    // A number the search did not list (the cells can be typed into) selects none.
    s.getRange("E4")->setValue(QStringLiteral("999"));
    userSelects(QStringLiteral("A4"));
    EXPECT_FALSE(window->objSelectedTicket);
    EXPECT_TRUE(window->txtClosedTicket->Text().isEmpty());
}

TEST_F(SearchClosedTest, ReopenTakesTheTicketSelectedEvenAfterAUserSort)
{
    open();
    // Nothing is in the helpdesk folder before or after this click.
    window->cmdReOpen->click();  // nothing selected: nothing happens
    EXPECT_EQ(helpdesk()->Items()->Count(), 0);

    search(QString());
    // The user sorts by subject: Keyboard, Mail down, Printer jams, Screen.
    window->objTicketsList->ObjectList->getRange("A2")->Select();
    // Sorting on column A puts the rows in alphabetical order, so the rows no longer match the
    // search order.
    ASSERT_TRUE(window->objTicketsList->ObjectList->userSort(1, false));
    EXPECT_EQ(rows(), (QStringList{"Keyboard", "Mail down", "Printer jams", "Screen"}));
    // Row 4 held "Keyboard" before the sort, so getting "Printer jams" shows that the ticket is
    // found from the row's current cells, not from its original position.
    userSelects(QStringLiteral("A4"));
    ASSERT_TRUE(window->objSelectedTicket);
    EXPECT_EQ(window->objSelectedTicket->Subject, QStringLiteral("Printer jams"));

    // Re-open puts one item in the helpdesk folder, searches again without the reopened ticket,
    // and clears the selection.
    window->cmdReOpen->click();
    ASSERT_EQ(helpdesk()->Items()->Count(), 1);
    EXPECT_EQ(helpdesk()->Items()->Item(1)->Subject(), QStringLiteral("Printer jams"));
    EXPECT_EQ(rows(), (QStringList{"Mail down", "Keyboard", "Screen"}));
    EXPECT_FALSE(window->objSelectedTicket);
    // The stored row is open again under the same id.
    auto rs = storage::fncReturnRecordset(QStringLiteral("Select * from tblTickets where strTicketID = '1'"), true, true,
                                          false);
    ASSERT_FALSE(rs->Eof());
    cTicket row;
    row.ReadFromDB(rs);
    EXPECT_FALSE(row.Closed);
    EXPECT_EQ(row.TicketID, QStringLiteral("1"));
}

TEST_F(SearchClosedTest, TheWindowWorksWithKeysAndClicks)
{
    open();
    // Real key and mouse events go through Qt here, rather than calling setText and click
    // directly.
    QTest::keyClicks(window->txtSearchString->lineEdit(), QStringLiteral("Screen"));
    QTest::mouseClick(window->cmdSearch.get(), Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Screen")});
    EXPECT_TRUE(window->objTicketsList->List->isVisible());
    // QUILLON_SCREENSHOT_DIR: a picture of the window with every hit, one selected.
    if (const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR"); !dir.isEmpty()) {
        window->txtSearchString->setText(QString());
        window->cmdSearch->click();
        userSelects(QStringLiteral("B3"));
        // Lets pending painting finish so the saved picture shows the selection.
        ui::DoEvents();
        window->widget()->grab().save(dir + QStringLiteral("/frmSearchClosed.png"));
    }
    // Unloading releases both the list and the ticket collection.
    window->Unload();
    EXPECT_FALSE(window->objTicketsList);
    EXPECT_FALSE(window->colTickets);
}

}  // namespace
