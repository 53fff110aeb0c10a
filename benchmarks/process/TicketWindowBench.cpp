// Ticket-window benchmark: from a ticket window opening in the mail client to
// its page bound and filled by the queue worker, with 5,000 callers and 500
// problem types in the lists.
#include "BenchWorld.h"

#include "foundation/OutlookCode.h"
#include "platform/ado/Ado.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/office/FormDefinition.h"
#include "platform/office/FormPages.h"
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/UserScript.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/Form.h"
#include "platform/vb/Runtime.h"
#include "process/Form.h"
#include "process/Inspectors.h"
#include "process/Main.h"
#include "process/ProcessWindow.h"
#include "storage/Database.h"
#include "storage/DatabaseCreation.h"
#include "storage/Settings.h"

#include <benchmark/benchmark.h>

namespace {

// Builds on the shared world, but makes its mail profile through office::createProfile instead of
// the default one. It then fills the settings with 5,000 callers and 500 problem types, which the
// benchmark later expects to find in the window's lists.
struct World : bench::HelpdeskWorld {
    World()
        : HelpdeskWorld([](const QString& path) {
              office::createProfile(path, QStringLiteral("Bench User"), QStringLiteral("bench@example.com"));
          })
    {
        // Each caller row has five fields: a zero-padded name (for example "Caller 0042"), an
        // address and three empty strings. Each problem type row has a padded name, one category
        // and the number 15.
        storage::VariantArray callers, types;
        for (int i = 0; i < 5000; ++i)
            callers.push_back({vb::Variant(QStringLiteral("Caller %1").arg(i, 4, 10, QLatin1Char('0'))),
                               vb::Variant(QStringLiteral("caller%1@example.com").arg(i)), vb::Variant(QString()),
                               vb::Variant(QString()), vb::Variant(QString())});
        for (int i = 0; i < 500; ++i)
            types.push_back({vb::Variant(QStringLiteral("Problem %1").arg(i, 3, 10, QLatin1Char('0'))),
                             vb::Variant(QStringLiteral("Category")), vb::Variant(15)});
        storage::objSettings->Callers->FromArray(callers);
        storage::objSettings->ProblemTypes->FromArray(types);
        // The filled lists are saved before the connection is closed.
        storage::objSettings->SaveSettings();
        storage::subCloseConnection();
        // The inspector wrapper watches the session's own Inspectors collection. The dummy form is
        // loaded so that its timCheckNewItems timer can be ticked by hand below.
        process::objInspectors = std::make_shared<process::cInspectors>();
        process::objInspectors->setInspectors(foundation::objOutlook->Inspectors());
        ui::form<process::frmDummy>().Load();
    }
};

// Function-local static, so the world is built once, on the first call, and shared by the whole
// program.
World& world()
{
    static World w;
    return w;
}

void BM_OpenTicketWindow(benchmark::State& state)
{
    // Called only so the world exists before the post is added.
    world();
    // One ticket post is saved once, outside the timing, and reopened by every iteration. Its
    // "Problem 250" type lies in the middle of the 500 types.
    const auto post = foundation::objHelpDeskFolder->Items()->Add(QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
    post->SetSubject(QStringLiteral("Printer jams"));
    post->UserProperties()->Find(QStringLiteral("Ticket ID"))->SetValue(QStringLiteral("1"));
    post->UserProperties()->Find(QStringLiteral("Problem Type"))->SetValue(QStringLiteral("Problem 250"));
    post->Save();
    for (auto _ : state) {
        // The timed part is opening the item plus one manual tick of the form's timer, which binds
        // and fills the ticket page.
        const auto inspector = outlook::user::openItem(foundation::objOutlook, post);
        ui::form<process::frmDummy>().timCheckNewItems()->tick();
        // Untimed: the list counts must equal the 5,000 and 500 rows the world stored. Closing
        // with discard and ticking again leave no window open for the next iteration.
        state.PauseTiming();
        // The window is filled as the person sees it.
        const auto page = office::ModifiedFormPages(inspector)->Item(QString::fromLatin1(office::kTicketPageName))->Controls();
        if (page->Item(QStringLiteral("cmbCaller"))->ListCount() != 5000 || page->Item(QStringLiteral("cmbType"))->ListCount() != 500)
            state.SkipWithError("the lists were not filled");
        inspector->Close(outlook::olDiscard);
        ui::form<process::frmDummy>().timCheckNewItems()->tick();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTicketWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return bench::runWithWidgets(argc, argv); }
