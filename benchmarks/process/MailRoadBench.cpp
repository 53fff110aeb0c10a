// The mail-to-ticket road as a helpdesk process walks it, with per-ticket
// mail folders on: mail that another connection delivers into the watched
// folder wakes the process, which makes the ticket (post, row, confirmation
// mail, copy into the ticket's "Received" folder, move to "Converted"); a
// reply "{n}" is filed with its ticket. The helpdesk grows to the size given
// (10,000 tickets by default); at 100, 1,000 and 10,000 tickets it prints the
// CPU one mail costs the process and the time from the delivery's commit to
// the ticket's row, each for new mail and for replies. A burst of 1,000 mails
// is timed from the first delivery to the last ticket. And one mail at a time
// of the shapes a hostile sender tries (megabytes of control characters in
// the body or the subject, a thousand attachments), with the demo's
// confirmation mail: held_ms is the longest time the helpdesk's events
// waited while the mail became a ticket.
#include "BenchWorld.h"

#include "foundation/OutlookCode.h"
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "process/Main.h"
#include "process/RootExplorer.h"
#include "process/modCreateTicket.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

const QString kMonitored = QStringLiteral("\\\\Public Folders\\All Public Folders\\Support");

double cpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
double wallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct World : bench::HelpdeskWorld {
    outlook::FolderPtr monitored;
    outlook::ItemsPtr tickets;        // the helpdesk folder's: a ticket post saved
    outlook::ItemsPtr watched;        // the monitored folder's: a mail handled leaves it
    outlook::Connection onTicket, onLeft;
    int ticketCount = 0;
    int leftCount = 0;
    double lastTicketAt = 0;  // wall ms
    double lastLeftAt = 0;
    int delivered = 0;

    World()
    {
        monitored = foundation::objNameSpace->GetFolderFromID(outlook::store::createFolderPath(profile, kMonitored, {}, 6));
        auto& s = *storage::objSettings;
        s.Responsibles->FromArray({{vb::Variant("Jane Doe"), vb::Variant("jane@example.org"), vb::Variant(60)}});
        s.CurrentResponsible = s.Responsibles->Find(QStringLiteral("Jane Doe"));
        s.EmailFolders->AddUnique(kMonitored);
        s.OtherSettings->SetValue(QStringLiteral("EmailSubFolders"), vb::Variant(QStringLiteral("1")));
        s.OtherSettings->SetValue(QStringLiteral("ConvertedEmailSubject"), vb::Variant(QStringLiteral("Ticket {[TICKETID]}")));
        s.OtherSettings->SetValue(QStringLiteral("ConvertedEmailMessage"),
                                  vb::Variant(QStringLiteral("Your request [SUBJECT] is ticket [TICKETID].")));
        process::objRootExplorer = std::make_shared<process::cRootExplorer>();
        process::subMonitorMailFolders();  // the watch of the (empty) folder
        tickets = foundation::objHelpDeskFolder->Items();
        onTicket = tickets->ItemAdd().connect([this](const outlook::ItemPtr&) {
            ++ticketCount;
            lastTicketAt = wallMs();
        });
        watched = monitored->Items();
        onLeft = watched->ItemRemove().connect([this] {
            ++leftCount;
            lastLeftAt = wallMs();
        });
    }

    // Mail from outside, committed by another connection to the store.
    void deliver(const QString& subject)
    {
        ++delivered;
        outlook::store::deliverMessage(profile, monitored->EntryID(),
                                       (QStringLiteral("From: Carl Caller <carl@example.com>\r\nTo: support@example.org\r\n"
                                                       "Subject: ") +
                                        subject + QStringLiteral("\r\n\r\nThe printer jams again.\r\n"))
                                           .toUtf8());
    }
    // Runs the event loop (wake-ups, polls) until the count is reached.
    void runUntil(const int& count, int target)
    {
        while (count < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // The tickets the helpdesk holds, grown to n.
    void growTo(int n)
    {
        while (ticketCount < n) {
            const int batch = std::min(100, n - ticketCount);
            const int target = ticketCount + batch;
            for (int i = 0; i < batch; ++i)
                deliver(QStringLiteral("Request ") + QString::number(delivered + 1));
            runUntil(ticketCount, target);
        }
        runUntil(leftCount, delivered);  // every mail handled
    }
};

World& world()
{
    static World w;
    return w;
}

struct Figures {
    std::vector<double> cpu;      // ms per mail
    std::vector<double> latency;  // ms from the delivery's commit
    double median(std::vector<double> v) const
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double mean(const std::vector<double>& v) const
    {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0 : sum / static_cast<double>(v.size());
    }
};

// One mail at a time into the idle helpdesk: new requests, then replies to
// tickets spread over the helpdesk.
Figures measureNew(World& w, int mails)
{
    Figures f;
    for (int i = 0; i < mails; ++i) {
        const int target = w.ticketCount + 1;
        const int left = w.leftCount + 1;
        w.deliver(QStringLiteral("Request ") + QString::number(w.delivered + 1));
        const double wall0 = wallMs();
        const double cpu0 = cpuMs();
        w.runUntil(w.ticketCount, target);
        f.latency.push_back(w.lastTicketAt - wall0);
        w.runUntil(w.leftCount, left);
        f.cpu.push_back(cpuMs() - cpu0);
    }
    return f;
}

Figures measureReplies(World& w, int mails)
{
    Figures f;
    for (int i = 0; i < mails; ++i) {
        const int left = w.leftCount + 1;
        const int number = 1 + (i * 7919) % w.ticketCount;
        w.deliver(QStringLiteral("RE: Ticket: Printer {") + QString::number(number) + QLatin1Char('}'));
        const double wall0 = wallMs();
        const double cpu0 = cpuMs();
        w.runUntil(w.leftCount, left);
        f.latency.push_back(w.lastLeftAt - wall0);
        f.cpu.push_back(cpuMs() - cpu0);
    }
    return f;
}

// The CPU and latency of a mail at 100, 1,000 and 10,000 tickets (those up
// to the argument).
void BM_MailToTicketBySize(benchmark::State& state)
{
    World& w = world();
    const int largest = static_cast<int>(state.range(0));
    const int mails = 30;
    for (auto _ : state) {
        std::printf("\n%9s | %-23s | %-23s | %-23s | %-23s\n", "tickets", "new: CPU ms mean/median",
                    "new: commit->row median", "reply: CPU mean/median", "reply: commit->filed med");
        for (int size : {100, 1000, 10000}) {
            if (size > largest)
                break;
            w.growTo(size);
            const Figures fresh = measureNew(w, mails);
            const Figures replies = measureReplies(w, mails);
            std::printf("%9d | %10.2f / %10.2f | %20.2f ms | %10.2f / %10.2f | %20.2f ms\n", size, fresh.mean(fresh.cpu),
                        fresh.median(fresh.cpu), fresh.median(fresh.latency), replies.mean(replies.cpu),
                        replies.median(replies.cpu), replies.median(replies.latency));
            std::fflush(stdout);
            const QString at = QString::number(size);
            state.counters[("new_cpu_ms@" + at).toStdString()] = fresh.mean(fresh.cpu);
            state.counters[("new_latency_ms@" + at).toStdString()] = fresh.median(fresh.latency);
            state.counters[("reply_cpu_ms@" + at).toStdString()] = replies.mean(replies.cpu);
            state.counters[("reply_latency_ms@" + at).toStdString()] = replies.median(replies.latency);
        }
    }
}
BENCHMARK(BM_MailToTicketBySize)->Arg(10000)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);

// A burst of mails delivered at once into the idle helpdesk: the wall time
// from the first delivery to the last ticket, deliveries included.
void BM_BurstIntoIdleHelpdesk(benchmark::State& state)
{
    World& w = world();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        w.growTo(w.ticketCount);
        const int before = w.ticketCount;
        const double wall0 = wallMs();
        const double cpu0 = cpuMs();
        for (int i = 0; i < n; ++i)
            w.deliver(QStringLiteral("Burst ") + QString::number(i + 1));
        const double delivered = wallMs();
        w.runUntil(w.ticketCount, before + n);
        const double wall = w.lastTicketAt - wall0;
        w.runUntil(w.leftCount, w.delivered);
        std::printf("\nburst of %d mails into %d tickets: all tickets %.2f s after the first delivery "
                    "(delivering %.2f s), CPU %.2f ms per mail (deliveries included)\n",
                    n, before, wall / 1e3, (delivered - wall0) / 1e3, (cpuMs() - cpu0) / n);
        std::fflush(stdout);
        state.counters["wall_s"] = wall / 1e3;
    }
}
BENCHMARK(BM_BurstIntoIdleHelpdesk)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);

// ---- Hostile mail -----------------------------------------------------------------------------

// The confirmation the demo helpdesk sends: the whole mail quoted back.
const QString kDemoSubject = QStringLiteral("Your helpdesk ticket: [SUBJECT] {[TICKETID]}");
const QString kDemoMessage = QStringLiteral("Thank you for your mail. It is now helpdesk ticket [TICKETID]; keep {[TICKETID]} "
                                            "in the subject of any reply about it.\r\n\r\nYour mail:\r\n[BODY]");

QByteArray hostileHead(const QByteArray& subject)
{
    return "From: Mallory <mallory@example.com>\r\nTo: support@example.org\r\nSubject: " + subject + "\r\n";
}

QByteArray plainMail(const QByteArray& subject, const QByteArray& body)
{
    return hostileHead(subject) + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
}

// A mail of the given shape, some 4 MB at most.
QByteArray hostileMail(const std::string& shape)
{
    constexpr qsizetype kMB = 1024 * 1024;
    if (shape == "control_body")
        return plainMail("Printer", QByteArray("\x01x").repeated(2 * kMB));
    if (shape == "control_references_html") {
        const QByteArray body = "<html><body>" + QByteArray("&#1;x").repeated(4 * kMB / 5) + "</body></html>";
        return hostileHead("Printer") + "Content-Type: text/html; charset=utf-8\r\n\r\n" + body + "\r\n";
    }
    if (shape == "long_subject")
        return plainMail(QByteArray("Printer jams ").repeated(kMB / 13), "The printer jams.");
    if (shape == "thousand_attachments") {
        QByteArray mail = hostileHead("Printer") + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                                   "--b\r\nContent-Type: text/plain\r\n\r\nLogs attached.\r\n";
        for (int i = 1; i <= 1000; ++i)
            mail += "--b\r\nContent-Type: text/plain; name=\"log" + QByteArray::number(i) +
                    ".txt\"\r\nContent-Disposition: attachment; filename=\"log" + QByteArray::number(i) + ".txt\"\r\n\r\n" +
                    QByteArray("line of log\r\n").repeated(8) + "\r\n";
        return mail + "--b--\r\n";
    }
    if (shape == "encoded_control_subject")
        return plainMail(QByteArray(" =?UTF-8?Q?=01x?=").repeated(1700 * 1024 / 17).mid(1), "The printer jams.");
    return {};
}

// One mail of the shape delivered into the idle helpdesk (by another
// connection, as the mail host delivers it) and made a ticket.
void BM_HostileMailHeld(benchmark::State& state, const std::string& shape)
{
    World& w = world();
    auto& other = *storage::objSettings->OtherSettings;
    const vb::Variant subjectBefore = other.GetValue(QStringLiteral("ConvertedEmailSubject"), 8);
    const vb::Variant messageBefore = other.GetValue(QStringLiteral("ConvertedEmailMessage"), 8);
    other.SetValue(QStringLiteral("ConvertedEmailSubject"), vb::Variant(kDemoSubject));
    other.SetValue(QStringLiteral("ConvertedEmailMessage"), vb::Variant(kDemoMessage));
    const QByteArray mail = hostileMail(shape);
    qint64 held = 0;
    int64_t peak = 0;
    double deliverMs = 0;
    for (auto _ : state) {
        const int target = w.ticketCount + 1;
        const int left = w.leftCount + 1;
        ++w.delivered;
        const double wall0 = wallMs();
        outlook::store::deliverMessage(w.profile, w.monitored->EntryID(), mail);
        deliverMs = std::max(deliverMs, wallMs() - wall0);
        // The helpdesk's other work, as a timer of its thread sees it.
        peak = std::max(peak, bench::peakGrowthKb([&] {
            held = std::max(held, bench::heldDuring([&] {
                w.runUntil(w.ticketCount, target);
                w.runUntil(w.leftCount, left);
            }));
        }));
    }
    other.SetValue(QStringLiteral("ConvertedEmailSubject"), subjectBefore);
    other.SetValue(QStringLiteral("ConvertedEmailMessage"), messageBefore);
    state.counters["mail_MB"] = static_cast<double>(mail.size()) / (1024.0 * 1024.0);
    state.counters["held_ms"] = static_cast<double>(held);
    state.counters["deliver_ms"] = deliverMs;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK_CAPTURE(BM_HostileMailHeld, control_body, std::string("control_body"))->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_HostileMailHeld, control_references_html, std::string("control_references_html"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_HostileMailHeld, long_subject, std::string("long_subject"))->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_HostileMailHeld, thousand_attachments, std::string("thousand_attachments"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_HostileMailHeld, encoded_control_subject, std::string("encoded_control_subject"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return bench::runWithWidgets(argc, argv); }
