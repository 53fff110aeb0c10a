// Closed-ticket search benchmarks over 5,000 closed tickets: the query and
// reading the tickets alone, a search from the click to the filled grid, and
// one tick of the grid's selection poll over the full sheet (nothing moved,
// and a moved selection with its highlight).
#include "BenchWorld.h"

#include "foundation/OutlookCode.h"
#include "lists/ListHandler.h"
#include "lists/SearchClosed.h"
#include "platform/ado/Ado.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/Form.h"
#include "platform/ui/Spreadsheet.h"
#include "platform/vb/Runtime.h"
#include "storage/Database.h"
#include "storage/DatabaseCreation.h"
#include "storage/Settings.h"
#include "storage/Ticket.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kClosedTickets = 5000;

struct World : bench::HelpdeskWorld {
    std::shared_ptr<lists::frmSearchClosed> window;

    World()
    {
        ui::registerSpreadsheet();
        storage::objSettings->ReportTo = 2;
        storage::objSettings->Responsibles->FromArray(
            {{vb::Variant("Jane Doe"), vb::Variant("jane@example.org"), vb::Variant(60)}});
        storage::objSettings->ProblemTypes->FromArray(
            {{vb::Variant("Printer"), vb::Variant("Hardware"), vb::Variant(15)}});
        storage::objSettings->SaveSettings();
        storage::objSettings->GetSettings(false);
        storage::objSettings->ReportTo = 2;
        for (int i = 1; i <= kClosedTickets; ++i) {
            storage::cTicket t;
            t.Subject = QStringLiteral("Printer jams on floor %1").arg(i % 40);
            t.Description = QStringLiteral("The printer in room %1 jams every morning.").arg(i);
            t.ProblemType = storage::objSettings->ProblemTypes->Find(QStringLiteral("Printer"));
            t.Responsible = storage::objSettings->Responsibles->Find(QStringLiteral("Jane Doe"));
            auto caller = std::make_shared<storage::cCaller>();
            caller->FullName = QStringLiteral("Caller %1").arg(i % 300);
            caller->Telephone = QStringLiteral("555-%1").arg(i, 4, 10, QLatin1Char('0'));
            t.Caller = caller;
            t.DateCreated = vb::DateValue{46000.0 + i / 10};
            t.DateClosed = vb::DateValue{46001.0 + i / 10};
            t.TicketStatus = QStringLiteral("Closed");
            t.Closed = true;
            t.SaveToDB();
        }
        window = ui::newForm<lists::frmSearchClosed>();
        window->Show();
    }
};

World& world()
{
    static World w;
    return w;
}

// The database's part of a search: the query and every ticket read.
void BM_SearchQueryAlone(benchmark::State& state)
{
    world();
    for (auto _ : state) {
        storage::RecordsetPtr rs = storage::fncReturnRecordset(
            QStringLiteral("Select * from tblTickets where blnClosed = -1  AND ((strTicketSubject Like '%printer%')) "
                           "ORDER BY dteClosed DESC"),
            false, true, false);
        int n = 0;
        while (!rs->Eof()) {
            storage::cTicket t;
            t.ReadFromDB(rs);
            ++n;
            rs->MoveNext();
        }
        rs->Close();
        if (n != kClosedTickets)
            state.SkipWithError("not every ticket found");
    }
}
BENCHMARK(BM_SearchQueryAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

// Click to filled grid: every closed ticket matches the word.
void BM_SearchFiveThousand(benchmark::State& state)
{
    World& w = world();
    w.window->txtSearchString->setText(QStringLiteral("printer"));
    for (auto _ : state)
        w.window->cmdSearch->click();
    if (w.window->colTickets->size() != kClosedTickets)
        state.SkipWithError("not every ticket listed");
}
BENCHMARK(BM_SearchFiveThousand)->Unit(benchmark::kMillisecond)->Iterations(5);

// One poll tick over the full sheet with the selection where it was.
void BM_PollTickUnchanged(benchmark::State& state)
{
    World& w = world();
    if (!w.window->objTicketsList)
        w.window->cmdSearch->click();
    lists::cListHandler& grid = *w.window->objTicketsList;
    grid.objTimer_Timer();
    for (auto _ : state)
        grid.objTimer_Timer();
}
BENCHMARK(BM_PollTickUnchanged)->Unit(benchmark::kMicrosecond);

// One poll tick after the user picked another row: the selection event,
// the highlight moved, the ticket found.
void BM_PollTickMoved(benchmark::State& state)
{
    World& w = world();
    if (!w.window->objTicketsList)
        w.window->cmdSearch->click();
    lists::cListHandler& grid = *w.window->objTicketsList;
    int row = 2;
    for (auto _ : state) {
        state.PauseTiming();
        row = row % 4000 + 3;
        grid.ObjectList->selectRect({row, 2, row, 2});
        state.ResumeTiming();
        grid.objTimer_Timer();
    }
    if (!w.window->objSelectedTicket)
        state.SkipWithError("no ticket chosen");
}
BENCHMARK(BM_PollTickMoved)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) { return bench::runWithWidgets(argc, argv); }
