// frmSearchClosed: the closed-ticket search, its grid of hits, the selected
// ticket's text and Re-open.
#include "lists/SearchClosed.h"

#include "foundation/ErrorHandling.h"
#include "foundation/Phrases.h"
#include "platform/ado/Recordset.h"
#include "storage/ComboOrList.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "storage/Ticket.h"

#include <QPlainTextEdit>

namespace lists {

namespace {
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kSelectedRow = 16764057;  // light blue
}  // namespace

frmSearchClosed::frmSearchClosed() : ui::Form(QStringLiteral("frmSearchClosed")) {}

frmSearchClosed::~frmSearchClosed() = default;

void frmSearchClosed::design()
{
    // Lays out the controls in the form's own units. The grid is not built here; subAddList builds
    // it on the first search and takes its place and size from shaListSize's rectangle.
    setClientSize(9720, 7560);
    lblProblemCategory->Move(120, 120, 2900, 240);
    cmbProblemCategory->Move(120, 360, 2900, 315);
    cmbProblemCategory->setStyle(ui::vbComboDropdownList);
    lblRESPONSIBLE->Move(3180, 120, 2900, 240);
    cmbRESPONSIBLE->Move(3180, 360, 2900, 315);
    cmbRESPONSIBLE->setStyle(ui::vbComboDropdownList);
    lblFreeText->Move(6240, 120, 2000, 240);
    txtSearchString->Move(6240, 360, 2000, 315);
    cmdSearch->Move(8400, 345, 1200, 345);
    // As the default button, Search also runs when Enter is pressed in the search box.
    cmdSearch->setDefaultButton(true);
    // Only marks where the grid goes.
    shaListSize->Move(120, 840, 9480, 3960);
    shaListSize->setVisibleFlag(false);
    // The ticket text box is multi-line and locked, so it only shows the selected ticket's
    // ToString().
    txtClosedTicket->setMultiLine(true);
    txtClosedTicket->setLocked(true);
    txtClosedTicket->Move(120, 4920, 9480, 2040);
    cmdReOpen->Move(8400, 7080, 1200, 375);

    on(cmdSearch, &ui::CommandButton::Click, [this] { cmdSearch_Click(); });
    on(cmdReOpen, &ui::CommandButton::Click, [this] { cmdReopen_Click(); });
}

// Captions are set first, then both drop-downs are filled from the settings lists.
void frmSearchClosed::Form_Load()
{
    subSetCaptions();
    subFillDropDowns();
}

void frmSearchClosed::subSetCaptions()
{
    setCaption(foundation::LNGSEARCHCLOSEDTICKETS);
    cmdReOpen->setCaption(foundation::LNGREOPEN);
    cmdSearch->setCaption(foundation::LNGSEARCH);
    lblProblemCategory->setCaption(foundation::LNGPROBLEMCATEGORY);
    lblRESPONSIBLE->setCaption(foundation::LNGRESPONSIBLE);
    lblFreeText->setCaption(foundation::LNGFREETEXT);
}

void frmSearchClosed::subFillDropDowns()
{
    storage::objSettings->ProblemTypes->AddToComboOrList(*storage::boxOf(*cmbProblemCategory));
    storage::objSettings->Responsibles->AddToComboOrList(*storage::boxOf(*cmbRESPONSIBLE));
    // A blank first entry takes a chosen filter away again.
    cmbProblemCategory->AddItem(QString(), 0);
    cmbRESPONSIBLE->AddItem(QString(), 0);
}

// Follows the order cListHandler needs: set the geometry and name, then AddToForm, connect
// SelectionChange, and write the header row between EditMode(true) and EditMode(false).
// RaiseEventsEnabled(true) comes last, so writing the header raises no selection. Errors go to
// subHandleError and are not rethrown, so cmdSearch_Click goes on after a failure.
void frmSearchClosed::subAddList()
{
    try {
        objTicketsList = std::make_unique<cListHandler>();
        objTicketsList->Height = static_cast<int16_t>(shaListSize->Height());
        objTicketsList->LeftPos = static_cast<int16_t>(shaListSize->Left());
        objTicketsList->Top = static_cast<int16_t>(shaListSize->Top());
        objTicketsList->setWidth(static_cast<int16_t>(shaListSize->Width()));
        objTicketsList->ListName = QStringLiteral("objTicketsList");
        objTicketsList->AddToForm(*this);
        connect(objTicketsList.get(), &cListHandler::SelectionChange, this,
                [this](const QString& address) { objTicketsList_SelectionChange(address); });
        objTicketsList->SetExcelVisible(true);
        // Row 1 holds the captions, so the column letters are hidden and only the row numbers are
        // shown.
        objTicketsList->ColHeaders(false);
        objTicketsList->RowHeaders(true);
        objTicketsList->EditMode(true);
        objTicketsList->SetValue(QStringLiteral("A1"), foundation::LNGSUBJECT);
        objTicketsList->SetValue(QStringLiteral("B1"), foundation::LNGNAME);
        objTicketsList->SetValue(QStringLiteral("C1"), foundation::LNGPROBLEMTYPE);
        objTicketsList->SetValue(QStringLiteral("D1"), foundation::LNGCLOSED);
        objTicketsList->SetValue(QStringLiteral("E1"), foundation::LNGTICKETID);
        objTicketsList->EditMode(false);
        objTicketsList->RaiseEventsEnabled(true);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subAddList"));
    }
}

// On the first search this builds the grid. Later searches blank the old hits and show the grid
// again. Then it builds the SQL, reads each closed ticket, keeps those the drop-downs allow, and
// writes them from row 2 in dteClosed order, newest first.
void frmSearchClosed::cmdSearch_Click()
{
    try {
        setMousePointer(ui::vbHourglass);
        if (!objTicketsList) {
            subAddList();
        } else {
            objTicketsList->EditMode(true);
            // Writing an empty text over A2:E10000 clears every old hit up to row 10000.
            objTicketsList->SetValue(QStringLiteral("A2:E10000"), QString());
            objTicketsList->Visible(true);
        }
        // Access files keep True as -1, SQL Server as 1.
        strSQL = storage::objSettings->ReportTo == 2 ? QStringLiteral("Select * from tblTickets where blnClosed = -1 ")
                                                     : QStringLiteral("Select * from tblTickets where blnClosed = 1 ");
        const QString text = txtSearchString->Text();
        // An empty search text or a single "*" adds no text filter, so every closed ticket is
        // read.
        if (!text.isEmpty() && text != QStringLiteral("*")) {
            // The OR'ed Like clauses are wrapped in one parenthesis so they join the blnClosed
            // test as a single AND group. Example for "abc": "... blnClosed = 1  AND
            // ((strCustomerName Like '%abc%') or (strDescription Like '%abc%') or ...)".
            strSQL += QStringLiteral(" AND (");
            subAddFilter(QStringLiteral("strCustomerName"), true);
            subAddFilter(QStringLiteral("strDescription"), false);
            subAddFilter(QStringLiteral("strTicketID"), false);
            subAddFilter(QStringLiteral("strCustomerPhone"), false);
            subAddFilter(QStringLiteral("strTicketSubject"), false);
            strSQL += QStringLiteral(")");
        }
        strSQL += QStringLiteral(" ORDER BY dteClosed DESC");
        storage::RecordsetPtr adrTickets = storage::fncReturnRecordset(strSQL, false, true, false);

        // A fresh empty collection replaces the previous hits. The selection is also dropped, so
        // Re-open cannot act on a ticket from an older search.
        colTickets.emplace();
        objSelectedTicket.reset();
        // A null recordset leaves the collection empty, and only the header row is formatted.
        if (adrTickets) {
            while (!adrTickets->Eof()) {
                auto objTicket = std::make_shared<storage::cTicket>();
                objTicket->ReadFromDB(adrTickets);
                // The category and responsible filters are applied here in memory, not in the SQL.
                if (fncCheckIncludeRow(*objTicket))
                    colTickets->push_back(objTicket);
                adrTickets->MoveNext();
            }
        }

        objTicketsList->EditMode(true);
        // Rows start under the header. After the loop r - 1 is the last row written. With 3
        // tickets, rows 2 to 4 are filled, r is 5, and the ranges end at E4. With no tickets they
        // cover only row 1.
        int r = 2;
        for (const auto& objTicket : *colTickets)
            subAddValuesToList(*objTicket, r++);
        objTicketsList->AutoFilter(true);
        objTicketsList->AutoFitCols(QStringLiteral("A:E"));
        objTicketsList->SetVisibleRange(QStringLiteral("A1:E") + QString::number(r - 1));
        objTicketsList->LockRange(QStringLiteral("A1:E") + QString::number(r - 1), true);
        // Column D holds DateClosed (see subAddValuesToList).
        objTicketsList->SetDateFormat(QStringLiteral("D2:D") + QString::number(r - 1));
        objTicketsList->EditMode(false);
        // The first row is selected and recorded, so the poll raises nothing
        // for it: no ticket is chosen until the user picks a row.
        if (!colTickets->empty())
            objTicketsList->SelectCell(QStringLiteral("A2"));

        setMousePointer(ui::vbDefault);
        // The recordset is closed only when its state is not 0.
        if (adrTickets && adrTickets->State() != 0)
            adrTickets->Close();
    } catch (const vb::Error& e) {
        // The pointer is reset before the error is reported, so the hourglass does not stay on.
        setMousePointer(ui::vbDefault);
        foundation::subHandleError(e, QStringLiteral("cmdSearch_Click"));
    }
}

// Appends one "(field Like '%text%')" clause. blnFirst leaves out the leading " or ".
void frmSearchClosed::subAddFilter(const QString& strFilterField, bool blnFirst)
{
    try {
        if (!blnFirst)
            strSQL += QStringLiteral(" or ");
        // The text goes only into the quoted pattern.
        QString pattern = txtSearchString->Text();
        // Each single quote is doubled so the text stays inside the quoted pattern: O'Brien
        // becomes O''Brien.
        pattern.replace(QLatin1Char('\''), QStringLiteral("''"));
        strSQL += QStringLiteral("(") + strFilterField + QStringLiteral(" Like '%") + pattern + QStringLiteral("%')");
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subAddFilter"));
    }
}

// An empty combo text, the blank entry, means no filter. A ticket without a ProblemType passes the
// category filter. A ticket without a Responsible fails whenever a responsible is chosen.
bool frmSearchClosed::fncCheckIncludeRow(const storage::cTicket& objTicket)
{
    bool include = true;
    const QString category = cmbProblemCategory->Text();
    if (!category.isEmpty() && objTicket.ProblemType && objTicket.ProblemType->ProblemCategory != category)
        include = false;
    const QString responsible = cmbRESPONSIBLE->Text();
    if (include && !responsible.isEmpty() && (!objTicket.Responsible || objTicket.Responsible->FullName != responsible))
        include = false;
    return include;
}

// Writes one ticket into row intRow. A missing Caller or ProblemType leaves that cell blank.
// Column E gets TicketID, which objTicketsList_SelectionChange reads back to find the ticket.
void frmSearchClosed::subAddValuesToList(const storage::cTicket& objTicket, int intRow)
{
    try {
        const QString row = QString::number(intRow);
        objTicketsList->SetValue(QStringLiteral("A") + row, objTicket.Subject);
        objTicketsList->SetValue(QStringLiteral("B") + row, objTicket.Caller ? objTicket.Caller->FullName : QString());
        objTicketsList->SetValue(QStringLiteral("C") + row,
                                 objTicket.ProblemType ? objTicket.ProblemType->ProblemDescription : QString());
        objTicketsList->SetValue(QStringLiteral("D") + row, vb::Variant(objTicket.DateClosed));
        objTicketsList->SetValue(QStringLiteral("E") + row, objTicket.TicketID);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subAddValuesToList"));
    }
}

void frmSearchClosed::objTicketsList_SelectionChange(const QString& SelectedAddress)
{
    try {
        // The row comes from the grid's Row field, not from SelectedAddress. Row 1, the header, or
        // 0 clears the ticket text and paints nothing.
        const int r = objTicketsList->Row;
        foundation::subSetAction(QStringLiteral("Setting selection color for row ") + QString::number(r));
        if (r < 2) {
            txtClosedTicket->setText(QString());
            return;
        }
        objTicketsList->EditMode(true);
        // Every hit row is painted white first, so only one row at a time keeps the selection
        // colour.
        objTicketsList->SetInteriorColor(QStringLiteral("A2:E10000"), kWhite, false);
        const QString row = QString::number(r);
        objTicketsList->SetInteriorColor(QStringLiteral("A") + row + QStringLiteral(":E") + row, kSelectedRow, false);
        objTicketsList->EditMode(false);
        if (colTickets) {
            // The row's ticket by its number, not by its position: the user
            // may have sorted or filtered the rows since the search.
            objSelectedTicket.reset();
            // Data type 8 returns the cell's text.
            const QString number = objTicketsList->GetValue(QStringLiteral("E") + row, 8).toString();
            for (const auto& objTicket : *colTickets)
                if (!number.isEmpty() && objTicket->TicketID == number) {
                    objSelectedTicket = objTicket;
                    break;
                }
            txtClosedTicket->setText(objSelectedTicket ? objSelectedTicket->ToString() : QString());
        }
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("objTicketsList_SelectionChange"));
    }
}

// Does nothing when no row is chosen.
void frmSearchClosed::cmdReopen_Click()
{
    try {
        if (!objSelectedTicket)
            return;
        // A new post in the helpdesk folder, saved and closed.
        std::shared_ptr<outlook::ItemBase> ouiNoPost;
        objSelectedTicket->SaveToOutlook(false, false, ouiNoPost);
        // The ticket is marked open and saved. Searching again then drops it from the grid,
        // because the query reads only closed tickets.
        objSelectedTicket->Closed = false;
        objSelectedTicket->SaveToDB();
        objSelectedTicket.reset();
        cmdSearch_Click();
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("cmdReopen_Click"));
    }
}

// Releases the grid, the hits and the selection. cancel is never set, so the unload always goes
// ahead.
void frmSearchClosed::Form_Unload(int& cancel)
{
    objTicketsList.reset();
    colTickets.reset();
    objSelectedTicket.reset();
}

}  // namespace lists
