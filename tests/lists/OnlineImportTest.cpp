// The web-form import against the test web-form server on loopback, in a
// program folder with a database, a mail profile and the helpdesk folder:
// what the server is sent, which tickets come of its records, and what the
// user is told.
#include "lists/modOnline.h"

#include "foundation/ErrorHandling.h"
#include "foundation/OutlookCode.h"
#include "platform/ado/Recordset.h"
#include "foundation/Phrases.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/UserScript.h"
#include "platform/scripting/Dictionary.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Runtime.h"
#include "platform/web/Web.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "storage/Ticket.h"
#include "tests/platform/web/server/WebFormServer.h"
#include "tests/support/Fixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator interface (its header is not installed
// with the compiler here).
extern "C" {
// Declared here because the sanitizer's header is not available; HeapPeak uses these only in
// sanitized builds.
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace {

using testsupport::ScriptedReply;
using testsupport::WebTicket;

// The error number the fault hook raises for the token file; the access-denied box must start with
// its decimal form.
constexpr int32_t kDenied = static_cast<int32_t>(0x80070005);

// The exact texts a run shows; the tests compare whole boxes against them.
const QString kNoConnection = QStringLiteral("No active Internet connection!");
const QString kNoTickets = QStringLiteral("No online tickets found");
const QString kPermission = QStringLiteral(
    "The permissions on the helpdesk web folder is not set with appropriate levels. Please consult your administrator!");
// Takes the count of kept files and their numbers; for example, kKept.arg(2).arg("2, 3") covers
// records 2 and 3.
const QString kKept = QStringLiteral("%1 web-form ticket file(s) could not be read (number %2). Each was kept as a ticket "
                                      "holding the file's text, with the subject \"Unreadable web-form ticket\".");
const QString kInvalidPath = QStringLiteral(
    "The Quillon online form does not exist in the specified web folder path!\r\nPlease consult your "
    "administrator/public folder owner to correct this.");

// A front for the test web-form server, in a thread of its own, that
// passes every request through to it and misbehaves on the paths it is
// told to, as a hostile server or a flaky network does. The server behind
// sees each of those requests as served (but for a path that fails once),
// so a removal request afterwards removes it there.
class HostileFront : public QThread {
public:
    enum class Way {
        Pass,         // the server's reply as it is
        Silent,       // no reply at all, the connection held open
        Trickle,      // the reply one byte every 50 ms
        Cut,          // the head and 40 bytes of the body, then the connection closed
        ServerError,  // 503 with an error page instead of the reply
        FailOnce,     // 500 the first time (the server not asked), then as it is
    };

    // Starts the thread and blocks until run() is listening, so m_port is set before baseAddress()
    // can be read.
    explicit HostileFront(quint16 backendPort) : m_backend(backendPort)
    {
        start();
        m_ready.acquire();
    }
    // Ends the thread's event loop and waits, so run() returns and its server, with the
    // connections it handed out, is destroyed in that thread.
    ~HostileFront() override
    {
        quit();
        wait();
    }
    QString baseAddress() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // path as in the address after the base ("2.xml", "uploads/a.txt").
    void misbehave(const QString& path, Way way)
    {
        QMutexLocker lock(&m_mutex);
        m_ways.insert(path.toLower(), way);
    }
    // The turns of the caller's event loop, as its thread counts them; set
    // before the first request.
    void countTurns(const std::atomic<int>& turns) { m_turns = &turns; }
    // How often that loop turned in the first second the front held a
    // reply back (silent or trickling): well within the request's time-out,
    // so a caller that blocks its thread while it waits turns it not once
    // in that second, however fast or loaded the machine. -1: none was held.
    int turnsWhileHeld() const { return m_turnsWhileHeld; }

protected:
    // The listening socket lives in this thread, so every connection and its handlers run here,
    // separate from the test thread.
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        m_port = server.serverPort();
        // One signal can stand for several waiting connections, so all of them are taken in a
        // loop.
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* client = server.nextPendingConnection())
                QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] { onRequest(client); });
        });
        // Released only after listen(), which sets the port the constructor waits for.
        m_ready.release();
        exec();
    }

private:
    // Bytes are gathered per connection until the blank line that ends the head arrives. The
    // handler is then detached, so each request is forwarded once.
    void onRequest(QTcpSocket* client)
    {
        QByteArray& request = m_requests[client];
        request += client->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        QObject::disconnect(client, &QTcpSocket::readyRead, nullptr, nullptr);
        // The request target is the second word of the request line. The query is cut off, the
        // rest percent-decoded, the leading slash dropped and the result lower-cased; for example,
        // "/Uploads/a%20b.txt?x=1" becomes "uploads/a b.txt".
        const QByteArray target = request.split(' ').value(1);
        const QString path = QUrl::fromPercentEncoding(target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')))
                                 .mid(1)
                                 .toLower();
        // FailOnce is switched to Pass under the same lock, so only the first request for that
        // path fails.
        Way way = Way::Pass;
        {
            QMutexLocker lock(&m_mutex);
            way = m_ways.value(path, Way::Pass);
            if (way == Way::FailOnce)
                m_ways.insert(path, Way::Pass);
        }
        if (way == Way::FailOnce) {
            // Answered here without opening a backend connection, so the server never sees the
            // failed request.
            answer(client, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nOops!");
            return;
        }
        // Parented to the client, so it is deleted along with the client connection.
        auto* backend = new QTcpSocket(client);
        if (way == Way::Pass) {
            // Streamed as it comes: a reply without end stays one.
            QObject::connect(backend, &QTcpSocket::readyRead, client, [client, backend] { client->write(backend->readAll()); });
            // When the server closes, whatever is left is passed on and the client is closed too.
            QObject::connect(backend, &QTcpSocket::disconnected, client, [client, backend] {
                answer(client, backend->readAll());
            });
        } else {
            // The other ways need the whole reply first. It is gathered on the heap and freed when
            // the backend socket is destroyed.
            auto* reply = new QByteArray;
            QObject::connect(backend, &QObject::destroyed, [reply] { delete reply; });
            QObject::connect(backend, &QTcpSocket::readyRead, backend, [backend, reply] { *reply += backend->readAll(); });
            // Relayed only once the server has closed, when the full reply is known.
            QObject::connect(backend, &QTcpSocket::disconnected, client, [this, client, backend, reply, way] {
                *reply += backend->readAll();
                relay(client, *reply, way);
            });
        }
        backend->connectToHost(QHostAddress::LocalHost, m_backend);
        backend->write(request);
        m_requests.remove(client);
    }

    // Writes the bytes and then closes gracefully, after they have been sent.
    static void answer(QTcpSocket* client, const QByteArray& bytes)
    {
        client->write(bytes);
        client->disconnectFromHost();
    }

    // Records how far the caller's loop turned in the second after a reply is held back. The timer
    // is parented to the client, so nothing is recorded if that connection goes first. Without a
    // counter set, nothing is recorded at all.
    void hold(QTcpSocket* client)
    {
        const std::atomic<int>* turns = m_turns;
        if (!turns)
            return;
        const int from = turns->load();
        QTimer::singleShot(1000, client, [this, turns, from] { m_turnsWhileHeld = turns->load() - from; });
    }

    void relay(QTcpSocket* client, const QByteArray& reply, Way way)
    {
        if (way == Way::Silent || way == Way::Trickle)
            hold(client);
        switch (way) {
        case Way::Silent:
            return;
        case Way::ServerError:
            answer(client, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 21\r\n\r\nThe server is busy.\r\n");
            return;
        case Way::Cut:
            // Sends everything up to the end of the head (its index plus 4 for the blank line)
            // plus 40 bytes of the body, flushes, then drops the connection with abort() rather
            // than a graceful close.
            client->write(reply.left(reply.indexOf("\r\n\r\n") + 4 + 40));
            client->flush();
            client->abort();
            return;
        // Sends one byte every 50 ms, tracked by a counter shared between the timer's calls. At
        // that pace a 1000-byte reply takes 50 seconds, well past the request's time-out. The drip
        // stops once the client has closed.
        case Way::Trickle: {
            auto* drip = new QTimer(client);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(drip, &QTimer::timeout, client, [client, reply, sent, drip] {
                if (client->state() != QAbstractSocket::ConnectedState) {
                    drip->stop();  // the client gave up
                    return;
                }
                if (*sent >= reply.size()) {
                    drip->stop();
                    client->disconnectFromHost();
                    return;
                }
                client->write(reply.mid((*sent)++, 1));
            });
            drip->start(50);
            return;
        }
        case Way::Pass:
        case Way::FailOnce:
            answer(client, reply);
            return;
        }
    }

    const quint16 m_backend;
    quint16 m_port = 0;
    QSemaphore m_ready;
    QMutex m_mutex;
    // Ways by lower-cased path, guarded by m_mutex.
    QHash<QString, Way> m_ways;
    QHash<QTcpSocket*, QByteArray> m_requests;  // the front's thread only
    // Set by countTurns from the test thread and read by hold() in the front's thread, hence
    // atomic.
    std::atomic<const std::atomic<int>*> m_turns = nullptr;
    // Written in the front's thread one second after a hold and read by the test; -1 means no
    // reply was held.
    std::atomic<int> m_turnsWhileHeld = -1;
};

// The most heap the process held at once since the last restart(): under
// the address sanitizer its allocator's own count of live blocks (the
// freed blocks it holds back in quarantine do not count), else the
// resident high-water mark, which the kernel lets a process reset.
class HeapPeak {
public:
    HeapPeak() { restart(); }
    void restart()
    {
#if defined(__SANITIZE_ADDRESS__)
        // The hooks are installed once per process by the static's initializer. The malloc hook
        // adds the block's size and raises the peak with a compare-exchange loop, so concurrent
        // threads cannot lower it. The free hook subtracts the size the allocator reports for the
        // block.
        static const bool hooked = [] {
            __sanitizer_install_malloc_and_free_hooks(
                [](const volatile void*, size_t size) {
                    const int64_t now = s_live.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
                    for (int64_t peak = s_peak.load(); now > peak && !s_peak.compare_exchange_weak(peak, now);) {
                    }
                },
                [](const volatile void* block) {
                    s_live.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(block)));
                });
            return true;
        }();
        (void)hooked;
        // The current live count becomes the baseline and the peak starts from it, so mb() gives
        // only what was held above this point.
        m_from = s_live.load();
        s_peak.store(m_from);
#else
        // Writing "5" to clear_refs makes the kernel reset the resident high-water mark (VmHWM) to
        // the current size; the baseline is the current resident size.
        std::ofstream("/proc/self/clear_refs") << "5";
        m_from = residentKb("VmRSS:") * 1024;
#endif
    }
    // Megabytes above the start.
    int64_t mb() const
    {
#if defined(__SANITIZE_ADDRESS__)
        // Bytes above the baseline, shifted by 20 bits, give whole megabytes; for example,
        // 70,000,000 bytes give 66.
        return (s_peak.load() - m_from) >> 20;
#else
        return (residentKb("VmHWM:") * 1024 - m_from) >> 20;
#endif
    }

private:
#if defined(__SANITIZE_ADDRESS__)
    static inline std::atomic<int64_t> s_live = 0;
    static inline std::atomic<int64_t> s_peak = 0;
#else
    // Finds the line that starts with the field and parses the number after it; stoll skips the
    // blanks and stops at " kB". Returns 0 when the line is missing.
    static int64_t residentKb(const std::string& field)
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field, 0) == 0)
                return std::stoll(line.substr(field.size()));
        return 0;
    }
#endif
    int64_t m_from = 0;
};

class OnlineImportTest : public testsupport::SystemTest {
public:
    OnlineImportTest()
        : SystemTest({.language = 1, .profile = true, .attach = true, .helpdeskFolder = true, .kit = true,
                      .settings = true, .database = testsupport::Database::Access})
    {
    }
    // Each SetUp gives a fresh import state, a 2-second request time-out and a connection reported
    // as up. The site folder is deleted before the server is built on it, so cases that call
    // TearDown and SetUp in a loop each start from an empty web folder. The "Printer" problem type
    // added here, in the category "Hardware", is the one caller() files.
    void SetUp() override
    {
        SystemTest::SetUp();
        lists::resetOnlineImportForTests();
        web::registerComponents();
        web::setRequestTimeout(2000);
        web::setConnectedStateForTests(true);
        // A table's cases each start from an empty web folder.
        QDir(m_web.file(QStringLiteral("site"))).removeRecursively();
        m_server = std::make_unique<testsupport::WebFormServer>(m_web.file(QStringLiteral("site")));
        setSetting(QStringLiteral("PathToOnlineHelpDesk"), m_server->baseAddress());
        auto printer = std::make_shared<storage::cProblemType>();
        printer->ProblemDescription = QStringLiteral("Printer");
        printer->ProblemCategory = QStringLiteral("Hardware");
        storage::objSettings->ProblemTypes->DicList->Add(vb::Variant(printer->ProblemDescription), vb::Variant(printer));
    }
    // Reverses SetUp: the server stops first, then faults and the connected state are cleared and
    // the time-out is set back to 60000 ms.
    void TearDown() override
    {
        m_server.reset();
        web::setFaultForTests({});
        web::setConnectedStateForTests(std::nullopt);
        web::setRequestTimeout(60000);
        lists::resetOnlineImportForTests();
        SystemTest::TearDown();
    }

    static void setSetting(const QString& name, const QString& value)
    {
        storage::objSettings->OtherSettings->SetValue(name, vb::Variant(value));
    }
    // One run; the texts of the boxes it showed.
    QStringList run(bool interactive)
    {
        // Cleared first, so shown() holds only the boxes of this run.
        m_answers.clear();
        lists::subGetTicketsFromXMLDocs(interactive);
        QStringList shown;
        for (const ui::MsgBoxRecord& box : m_answers.shown())
            shown << box.text;
        return shown;
    }
    // The flags posted, in order.
    QStringList flags() const
    {
        // The Flag value of each request to setMonitoringFlag.asp, in the order sent; for example,
        // "1" then "0" for a run that set the flag and cleared it.
        QStringList out;
        for (const auto& r : m_server->requestsTo(QStringLiteral("setMonitoringFlag.asp")))
            out << r.queryValue(QStringLiteral("Flag"));
        return out;
    }
    QList<testsupport::WebRequest> removals() const { return m_server->requestsTo(QStringLiteral("removeMasterXML.asp")); }
    QList<outlook::PostItemPtr> tickets() const
    {
        // Only post items in the helpdesk folder count, in the folder's own order, indexed from 1.
        QList<outlook::PostItemPtr> out;
        auto items = helpdesk()->Items();
        for (int32_t i = 1; i <= items->Count(); ++i)
            if (auto post = std::dynamic_pointer_cast<outlook::PostItem>(items->Item(i)))
                out << post;
        return out;
    }
    static QString property(const outlook::PostItemPtr& post, const QString& name)
    {
        auto p = post->UserProperties()->Find(name);
        return p ? p->Value().toString() : QStringLiteral("<none>");
    }
    // A record file of the given children (position 0 first).
    void writeRecord(int number, const QStringList& children, const QByteArray& before = {})
    {
        // before is written between the root and the record, and each child becomes an escaped <f>
        // element known only by its position. For example, writeRecord(2, {"2", "Ann"}) writes
        // "<ticket><record><f>2</f><f>Ann</f></record></ticket>" to 2.xml.
        QByteArray xml = "<ticket>" + before + "<record>";
        for (const QString& child : children)
            xml += "<f>" + child.toHtmlEscaped().toUtf8() + "</f>";
        m_server->writeFile(QString::number(number) + QStringLiteral(".xml"), xml + "</record></ticket>");
    }
    void setMaster(const QByteArray& count)
    {
        // The count in masterTicket.xml is written as given, so tests can pass texts that are not
        // whole numbers.
        m_server->writeFile(QStringLiteral("masterTicket.xml"), "<master><count>" + count + "</count></master>");
    }
    // The confirmations sent (mail to outside addresses lands in the spool).
    QStringList confirmations() const
    {
        // Mail to outside addresses ends up as one file per message in the profile's outgoing
        // spool.
        const QDir spool(outlook::store::outgoingFolder(profile().path()));
        QStringList out;
        for (const QString& name : spool.entryList(QDir::Files))
            out << QString::fromUtf8(testsupport::readBytes(spool.filePath(name)));
        return out;
    }
    static QString created(int n, const QString& base)
    {
        return QStringLiteral("%1 tickets created from %2!").arg(n).arg(base);
    }

    testsupport::TempFolder m_web;
    std::unique_ptr<testsupport::WebFormServer> m_server;
    ui::ScriptedAnswers m_answers;
};

// One filed ticket whose fields are derived from n; for example, caller(2) gives "Caller 2" and
// "Subject 2". An attachment's bytes are "bytes of " followed by its name, so tests can match
// them. The problem type is the one SetUp registers.
WebTicket caller(int n, const QString& attachment = {})
{
    return {.name = QStringLiteral("Caller %1").arg(n), .email = QStringLiteral("caller%1@example.com").arg(n),
            .phone = QStringLiteral("555-010%1").arg(n), .subject = QStringLiteral("Subject %1").arg(n),
            .description = QStringLiteral("Description %1").arg(n), .createdAt = QStringLiteral("2026-12-01 09:30:00"),
            .attachmentName = attachment, .attachment = attachment.isEmpty() ? QByteArray() : "bytes of " + attachment.toUtf8(),
            .problemType = QStringLiteral("Printer")};
}

TEST_F(OnlineImportTest, ARecordBecomesATicketPostAndARowWithItsAttachmentAndConfirmation)
{
    // The confirmation text and the body template. [BODY] is replaced by the description, giving
    // "<p>Web form:</p>Description 1".
    setSetting(QStringLiteral("ConvertedEmailMessage"), QStringLiteral("Your ticket [TICKETID] was received."));
    setSetting(QStringLiteral("NewHTML"), QStringLiteral("<p>Web form:</p>[BODY]"));
    m_server->fileTicket(caller(1, QStringLiteral("log file.txt")));
    EXPECT_EQ(run(true), QStringList({created(1, m_server->baseAddress())}));

    const auto posts = tickets();
    ASSERT_EQ(posts.size(), 1);
    const auto post = posts[0];
    EXPECT_EQ(post->MessageClass(), QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
    EXPECT_EQ(post->Subject(), QStringLiteral("Subject 1"));
    EXPECT_EQ(post->HTMLBody(), QStringLiteral("<p>Web form:</p>Description 1"));
    EXPECT_EQ(property(post, QStringLiteral("Caller name")), QStringLiteral("Caller 1"));
    EXPECT_EQ(property(post, QStringLiteral("Caller email")), QStringLiteral("caller1@example.com"));
    EXPECT_EQ(property(post, QStringLiteral("Caller phone")), QStringLiteral("555-0101"));
    EXPECT_EQ(property(post, QStringLiteral("Problem Type")), QStringLiteral("Printer"));
    EXPECT_EQ(property(post, QStringLiteral("Problem category")), QStringLiteral("Hardware"));
    // Compared as date serials, so the stored date must equal the record's text read as a date.
    EXPECT_EQ(post->UserProperties()->Find(QStringLiteral("Created at"))->Value().toDate().serial,
              vb::Variant(QStringLiteral("2026-12-01 09:30:00")).toDate().serial);
    EXPECT_EQ(post->Sensitivity(), 1);
    EXPECT_TRUE(post->UnRead());
    ASSERT_EQ(post->Attachments()->Count(), 1);
    EXPECT_EQ(post->Attachments()->Item(1)->FileName(), QStringLiteral("log file.txt"));
    EXPECT_EQ(post->Attachments()->Item(1)->bytes(), QByteArray("bytes of log file.txt"));

    // The post's Ticket ID must be the ID of the one row the run inserted.
    auto rows = storage::fncReturnRecordset(QStringLiteral("SELECT intTicketID FROM tblTickets"), true, true, false);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->RecordCount(), 1);
    EXPECT_EQ(property(post, QStringLiteral("Ticket ID")), rows->Fields(vb::Variant(int32_t(0)))->Value().toString());

    // One confirmation in the spool, addressed to the caller.
    const QStringList outgoing = QDir(outlook::store::outgoingFolder(profile().path())).entryList(QDir::Files);
    ASSERT_EQ(outgoing.size(), 1);
    EXPECT_TRUE(testsupport::readFile(QDir(outlook::store::outgoingFolder(profile().path())).filePath(outgoing[0]))
                    .contains(QLatin1String("caller1@example.com")));

    // The local copy is gone; the server removed what was fetched.
    EXPECT_TRUE(QDir(web::internetCacheFolder()).isEmpty());
    // The flag is set to 1 before reading and back to 0 afterwards.
    EXPECT_EQ(flags(), QStringList({QStringLiteral("1"), QStringLiteral("0")}));
    ASSERT_EQ(removals().size(), 1);
    // The removal names the attachment that was fetched, and the server holds nothing waiting
    // afterwards.
    EXPECT_EQ(removals()[0].idNames(), QStringList({QStringLiteral("log file.txt")}));
    EXPECT_EQ(m_server->waitingCount(), 0);
}

TEST_F(OnlineImportTest, EveryRoadOfARun)
{
    const QString base = m_server->baseAddress();
    // prepare sets up the server, interactive chooses whether boxes are shown, and the remaining
    // fields are what the run must show, send and create.
    struct Case {
        const char* what;
        std::function<void(OnlineImportTest&)> prepare;
        bool interactive;
        QStringList messages;
        QStringList flags;
        int removals;  // -1: none sent
        QString removalQuery;
        int posts;
        int created = 0;  // the number in the "created" message (interactive runs)
    };
    // Two records, numbers 1 and 2, without attachments. It is static so the table's capture-less
    // lambdas can call it.
    static const auto fileTwo = [](OnlineImportTest& t) {
        t.m_server->fileTicket(caller(1));
        t.m_server->fileTicket(caller(2));
    };
    const Case cases[] = {
        {"no web-form path", [](OnlineImportTest&) { setSetting(QStringLiteral("PathToOnlineHelpDesk"), {}); }, true, {}, {}, -1, {}, 0},
        {"a path of blanks", [](OnlineImportTest&) { setSetting(QStringLiteral("PathToOnlineHelpDesk"), QStringLiteral(" ")); }, true, {}, {}, -1, {}, 0},
        {"offline, interactive", [](OnlineImportTest&) { web::setConnectedStateForTests(false); }, true, {kNoConnection}, {}, -1, {}, 0},
        {"offline, timer: no check", [](OnlineImportTest&) { web::setConnectedStateForTests(false); }, false, {}, {"1"}, -1, {}, 0},
        {"token missing counts as 0", [](OnlineImportTest& t) { QFile::remove(t.m_server->folder() + "/checkMonitorToken.xml"); }, true, {kNoTickets}, {"1"}, -1, {}, 0},
        {"token 5: flag 0 and nothing read", [](OnlineImportTest& t) { t.m_server->setToken(5); fileTwo(t); }, true, {}, {"0"}, -1, {}, 0},
        {"master 0, timer", [](OnlineImportTest&) {}, false, {}, {"1"}, -1, {}, 0},
        {"master missing", [](OnlineImportTest& t) { QFile::remove(t.m_server->folder() + "/masterTicket.xml"); }, true, {kNoTickets}, {"1"}, -1, {}, 0},
        {"two records, no attachment", fileTwo, true, {}, {"1", "0"}, 1, {}, 2, 2},
        {"two records, timer: no message", fileTwo, false, {}, {"1", "0"}, 1, {}, 2},
        {"second of three missing", [](OnlineImportTest& t) {
             // Three records are filed and the file of record 2 is removed. That gives two posts,
             // while the created message counts 3.
             for (int i = 1; i <= 3; ++i) t.m_server->fileTicket(caller(i));
             QFile::remove(t.m_server->folder() + "/2.xml"); }, true, {}, {"1", "0"}, 1, {}, 2, 3},
        {"a record file that is no XML is kept, one without record skipped", [](OnlineImportTest& t) {
             // 1.xml stops inside the record, so it is kept as an unreadable ticket; 2.xml has no
             // record and is skipped. That gives one post, while the message counts 2.
             t.m_server->writeFile("1.xml", "<ticket><record>"); t.m_server->writeFile("2.xml", "<ticket/>"); t.setMaster("2"); },
         true, {kKept.arg(1).arg(1)}, {"1", "0"}, 1, {}, 1, 2},
        {"a record after a comment or text is kept", [](OnlineImportTest& t) {
             t.m_server->fileTicket(caller(1));
             // A comment before record 2 and text before record 3 make both unreadable, so both
             // are kept as tickets. That gives three posts, and the kept message lists "2, 3".
             t.writeRecord(2, {"2", "Ann", "a@x", "555", "S", "T", "2026-12-01"}, "<!--x-->");
             t.writeRecord(3, {"3", "Bob", "b@x", "556", "S", "T", "2026-12-01"}, "note"); t.setMaster("3"); },
         true, {kKept.arg(2).arg("2, 3")}, {"1", "0"}, 1, {}, 3, 3},
        {"a count the run's counter cannot hold loads as no master", [](OnlineImportTest& t) { t.setMaster("40000"); },
         true, {kNoTickets}, {"1"}, -1, {}, 0},
        {"count 2.5 reads as 2", [](OnlineImportTest& t) { fileTwo(t); t.m_server->fileTicket(caller(3)); t.setMaster("2.5"); }, true, {}, {"1", "0"}, 1, {}, 2, 2},
        {"attachments of two records", [](OnlineImportTest& t) {
             // Records 1 and 3 carry attachments, and the removal query names both, joined by "*".
             t.m_server->fileTicket(caller(1, "a.txt")); t.m_server->fileTicket(caller(2)); t.m_server->fileTicket(caller(3, "c.txt")); },
         true, {}, {"1", "0"}, 1, "id=a.txt*c.txt", 3, 3},
        {"an attachment that cannot be downloaded is not named for removal", [](OnlineImportTest& t) {
             // The upload is deleted on the server, so the record still becomes a post but the
             // removal names no file.
             t.m_server->fileTicket(caller(1, "gone.txt")); QFile::remove(t.m_server->folder() + "/uploads/gone.txt"); },
         true, {}, {"1", "0"}, 1, {}, 1, 1},
        {"removal not confirmed", [](OnlineImportTest& t) {
             // A removal reply of "success" is not taken as confirmation, so the permission
             // message appears even in a timer run.
             fileTwo(t); t.m_server->script("removeMasterXML.asp", {.body = "success"}); }, false, {kPermission}, {"1", "0"}, 1, {}, 2},
        {"flag page missing: told once", [](OnlineImportTest& t) {
             // The flag page drops the connection for both flag requests, yet the path message is
             // shown only once.
             fileTwo(t); t.m_server->script("setMonitoringFlag.asp", {.drop = true}); }, false, {kInvalidPath}, {"1", "0"}, 1, {}, 2},
        {"flag not confirmed changes nothing", [](OnlineImportTest& t) {
             // A flag reply that confirms nothing, with status 500, shows no message and does not
             // stop the run.
             fileTwo(t); t.m_server->script("setMonitoringFlag.asp", {.body = "FAILED", .status = 500}); }, true, {}, {"1", "0"}, 1, {}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // TearDown then SetUp gives each case a new server and an empty web folder.
        TearDown();
        SetUp();
        c.prepare(*this);
        const QStringList messages = run(c.interactive);
        QStringList expected = c.messages;
        // Interactive cases expect the created message first, carrying the count given in the
        // case.
        if (c.created > 0)
            expected.prepend(created(c.created, m_server->baseAddress()));
        EXPECT_EQ(messages, expected);
        EXPECT_EQ(flags(), c.flags);
        // Both -1 and 0 expect no removal request.
        EXPECT_EQ(removals().size(), std::max(c.removals, 0));
        if (c.removals > 0) {
            EXPECT_EQ(removals()[0].rawQuery, c.removalQuery);
        }
        EXPECT_EQ(tickets().size(), c.posts);
    }
}

TEST_F(OnlineImportTest, RecordsAndFilesTheRunCannotReadEndInTheirReport)
{
    const struct {
        const char* what;
        std::function<void(OnlineImportTest&)> prepare;
        QString reportOf;  // the procedure the report names; empty: the access-denied box
    } cases[] = {
        {"a record without its created-at child",
         [](OnlineImportTest& t) { t.writeRecord(1, {"1", "Ann", "a@x", "555", "Subject", "Text"}); t.setMaster("1"); },
         QStringLiteral("subGetTicketsFromXMLDocs")},
        {"a count that is no number", [](OnlineImportTest& t) { t.setMaster("many"); }, QStringLiteral("subGetTicketsFromXMLDocs")},
        {"a master file without its node",
         [](OnlineImportTest& t) { t.m_server->writeFile("masterTicket.xml", "<master/>"); }, QStringLiteral("subGetTicketsFromXMLDocs")},
        {"a web folder the process may not read",
         [](OnlineImportTest&) { web::setFaultForTests([](const QString& a) { return a.endsWith("checkMonitorToken.xml") ? kDenied : 0; }); },
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.prepare(*this);
        bool ended = false;
        // A report ends the process by throwing EndCalled, which is caught here so the checks can
        // still run.
        try {
            run(true);
        } catch (const vb::EndCalled&) {
            ended = true;
        }
        ASSERT_FALSE(m_answers.shown().empty());
        const ui::MsgBoxRecord box = m_answers.shown().front();
        // The access-denied road shows a critical box, titled with the window title and starting
        // with kDenied in decimal, without ending the process. No flag is sent because the token
        // read is what failed.
        if (c.reportOf.isEmpty()) {
            EXPECT_FALSE(ended);
            EXPECT_EQ(box.icon(), ui::vbCritical);
            EXPECT_EQ(box.title, foundation::windowTitle());
            EXPECT_TRUE(box.text.startsWith(QString::number(kDenied) + QStringLiteral("\r\n")));
            EXPECT_TRUE(box.text.endsWith(QStringLiteral(
                "\r\n\r\nPlease make sure that you have read & write permission over the specified Quillon webform folder!")));
            EXPECT_TRUE(flags().isEmpty());
        } else {
            EXPECT_TRUE(ended);
            EXPECT_TRUE(box.text.contains(c.reportOf)) << box.text.toStdString();
        }
        // Whichever road was taken, nothing was removed, no ticket was made and the import guard
        // is released.
        EXPECT_TRUE(removals().isEmpty());
        EXPECT_TRUE(tickets().isEmpty());
        EXPECT_FALSE(lists::fncImportRunning());
    }
}

TEST_F(OnlineImportTest, RecordsLackingTheirLastChildrenAndDatesThatAreNoDates)
{
    // Children by position are: id, name, email, phone, subject, description, created at,
    // attachment name and problem type. Record 1 stops after "created at", record 2 has an empty
    // attachment name and a known problem type, and record 3 has an unknown type.
    writeRecord(1, {"1", "Ann", "ann@example.com", "555", "", "", "not a date"});
    writeRecord(2, {"2", "Bob", "bob@example.com", "556", "Printing", "Jammed", "2026-12-02", "", "Printer"});
    writeRecord(3, {"3", "Cyd", "cyd@example.com", "557", "Mail", "Lost", "2026-12-03", "", "Unknown type"});
    setMaster("3");
    run(false);
    const auto posts = tickets();
    ASSERT_EQ(posts.size(), 3);
    EXPECT_EQ(posts[0]->Attachments()->Count(), 0);
    // The ticket form's fields keep their defaults: no problem type, and
    // "Created at" not set from a text that is no date.
    EXPECT_EQ(property(posts[0], QStringLiteral("Problem Type")), QString());
    EXPECT_EQ(posts[0]->UserProperties()->Find(QStringLiteral("Created at"))->Value().toDate().serial, outlook::kNoDate);
    EXPECT_EQ(property(posts[1], QStringLiteral("Problem category")), QStringLiteral("Hardware"));
    // An unknown problem type is kept as written but gets no category.
    EXPECT_EQ(property(posts[2], QStringLiteral("Problem Type")), QStringLiteral("Unknown type"));
    EXPECT_EQ(property(posts[2], QStringLiteral("Problem category")), QString());
    EXPECT_EQ(posts[1]->Subject(), QStringLiteral("Printing"));
}

TEST_F(OnlineImportTest, NamesReachTheServerAsTheyAreAndLandAsPlainFiles)
{
    // Names with characters that have a meaning in addresses: "&", "#", "%", "?" and "=".
    const QStringList names = {QStringLiteral("a&b.txt"), QStringLiteral("#1 100%.log"), QStringLiteral("x?y=z.txt")};
    for (int i = 0; i < names.size(); ++i)
        m_server->fileTicket(caller(i + 1, names[i]));
    // A name no form would store, as a hostile server could send it.
    writeRecord(4, {"4", "Eve", "eve@example.com", "1", "S", "T", "2026-12-04", "../../escape.txt"});
    // The server has a scripted reply for the path this name leads to, so the request is answered
    // with "outside".
    m_server->script(QStringLiteral("uploads/../../escape.txt"), {.body = "outside"});
    setMaster("4");
    run(false);
    QStringList asked;
    // The server sees each name as written, after the nine characters of "/uploads/".
    for (const auto& r : m_server->requests())
        if (r.path.startsWith(QLatin1String("/uploads/")))
            asked << r.path.mid(9);
    EXPECT_EQ(asked, names + QStringList{QStringLiteral("../../escape.txt")});
    ASSERT_EQ(removals().size(), 1);
    // The removal names every fetched file, the odd one included.
    EXPECT_EQ(removals()[0].idNames(), names + QStringList{QStringLiteral("../../escape.txt")});
    const auto posts = tickets();
    ASSERT_EQ(posts.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(posts[i]->Attachments()->Item(1)->FileName(), names[i]);
    // The attachment is stored under the last part of the name only.
    EXPECT_EQ(posts[3]->Attachments()->Item(1)->FileName(), QStringLiteral("escape.txt"));
    EXPECT_EQ(posts[3]->Attachments()->Item(1)->bytes(), QByteArray("outside"));
    // No downloaded copy is left in the cache folder.
    EXPECT_TRUE(QDir(web::internetCacheFolder()).isEmpty());
}

TEST_F(OnlineImportTest, OneUnconfirmedRemovalStopsEveryLaterRunOfTheProcess)
{
    m_server->fileTicket(caller(1));
    // "Success" is not taken as confirmation either, so the first run ends with the permission
    // message and sets blnRemovalFailed.
    m_server->script(QStringLiteral("removeMasterXML.asp"), {.body = "Success"});
    EXPECT_EQ(run(true), QStringList({created(1, m_server->baseAddress()), kPermission}));
    EXPECT_TRUE(lists::blnRemovalFailed);
    m_server->clearRequests();
    m_server->unscript(QStringLiteral("removeMasterXML.asp"));
    // With the script lifted, later runs of either kind still show nothing and send no request at
    // all.
    EXPECT_EQ(run(true), QStringList());
    EXPECT_EQ(run(false), QStringList());
    EXPECT_TRUE(m_server->requests().isEmpty());
}

TEST_F(OnlineImportTest, ASlashAtTheEndOfThePathChangesNoAddress)
{
    m_server->fileTicket(caller(1, QStringLiteral("f.txt")));
    // Adds a slash and a blank after the base address; the paths requested must be the same as
    // without them.
    setSetting(QStringLiteral("PathToOnlineHelpDesk"), m_server->baseAddress() + QStringLiteral("/ "));
    run(false);
    QStringList paths;
    for (const auto& r : m_server->requests())
        paths << r.path;
    // The order of one run's requests: token, flag set, master, record, attachment, flag cleared,
    // removal.
    EXPECT_EQ(paths, QStringList({"/checkMonitorToken.xml", "/setMonitoringFlag.asp", "/masterTicket.xml", "/1.xml",
                                  "/uploads/f.txt", "/setMonitoringFlag.asp", "/removeMasterXML.asp"}));
}

TEST_F(OnlineImportTest, AClickWhileARunYieldsStartsNoSecondRun)
{
    m_server->fileTicket(caller(1));
    m_server->fileTicket(caller(2));
    int clicks = 0;
    QTimer click;
    // Each firing stands for a click during the run. The import is marked as running, and this
    // second call must return without doing any work.
    QObject::connect(&click, &QTimer::timeout, [&] {
        ++clicks;
        EXPECT_TRUE(lists::fncImportRunning());
        lists::subGetTicketsFromXMLDocs(true);
    });
    // A 0 ms timer fires whenever the run lets the event loop turn.
    click.start(0);
    run(false);
    click.stop();
    EXPECT_GT(clicks, 0);
    // A single token request shows that the clicks started no run.
    EXPECT_EQ(m_server->requestsTo(QStringLiteral("checkMonitorToken.xml")).size(), 1);
    EXPECT_EQ(tickets().size(), 2);
    EXPECT_FALSE(lists::fncImportRunning());
}

TEST_F(OnlineImportTest, ASilentServerIsGivenUpAfterTheTimeOut)
{
    m_server->fileTicket(caller(1));
    // The flag page stays silent and the time-out is 200 ms. The run reports the path message but
    // still makes the ticket and sends the removal.
    m_server->script(QStringLiteral("setMonitoringFlag.asp"), {.silent = true});
    web::setRequestTimeout(200);
    EXPECT_EQ(run(false), QStringList({kInvalidPath}));
    EXPECT_EQ(tickets().size(), 1);
    EXPECT_EQ(removals().size(), 1);
}

TEST_F(OnlineImportTest, AMissingHelpdeskFolderIsPickedOrEndsTheProcess)
{
    m_server->fileTicket(caller(1));
    // With the cached helpdesk folder gone, the run asks for it, and answering No ends the process
    // before any ticket is made.
    foundation::objHelpDeskFolder.reset();
    m_answers.then(ui::vbNo);
    EXPECT_THROW(lists::subGetTicketsFromXMLDocs(false), vb::EndCalled);
    EXPECT_TRUE(tickets().isEmpty());
}

TEST_F(OnlineImportTest, TheNextIndexOfAList)
{
    // An empty list gives 0, and a list of two gives 2, the index after its last item.
    EXPECT_EQ(lists::fncNextArrayIndex({}), 0);
    EXPECT_EQ(lists::fncNextArrayIndex({QStringLiteral("a"), QStringLiteral("b")}), 2);
    QStringList huge;
    // A list longer than the function's counter can hold shows the overflow box with the window
    // title and returns 0.
    huge.resize(40000);
    EXPECT_EQ(lists::fncNextArrayIndex(huge), 0);
    ASSERT_EQ(m_answers.shown().size(), 1u);
    EXPECT_EQ(m_answers.last().text, QStringLiteral("Error:6-Overflow"));
    EXPECT_EQ(m_answers.last().title, foundation::windowTitle());
}

TEST_F(OnlineImportTest, TheServerRequestsLetTheHelpdeskWorkWhileTheyWait)
{
    // The flag page answers "SUCCESS" after 300 ms. A 0 ms timer counts turns of the event loop
    // during the wait, and at least one turn must happen.
    m_server->script(QStringLiteral("setMonitoringFlag.asp"), {.body = "SUCCESS", .delayMs = 300});
    int ticks = 0;
    QTimer other;  // stands for the helpdesk's other work: windows, mail, repaints
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(0);
    // The reply counts as confirmation, so the flag is reported as set.
    EXPECT_TRUE(lists::fncSetMonitorFlag(1));
    EXPECT_GT(ticks, 0);
    other.stop();

    // A removal request that cannot even be made still goes to the error
    // report (a server that does not answer is the unconfirmed road, below).
    setSetting(QStringLiteral("PathToOnlineHelpDesk"), QStringLiteral("http:///forms"));
    bool ended = false;
    try {
        // An address with no host cannot even be requested. That goes to the error report, which
        // names fncRemoveOnlineTicketFiles and ends the process.
        lists::fncRemoveOnlineTicketFiles();
    } catch (const vb::EndCalled&) {
        ended = true;
    }
    EXPECT_TRUE(ended);
    ASSERT_FALSE(m_answers.shown().empty());
    EXPECT_TRUE(m_answers.shown().front().text.contains(QStringLiteral("fncRemoveOnlineTicketFiles")));
}

TEST_F(OnlineImportTest, RepliesWithoutEndNeitherEndTheHelpdeskNorLoseATicket)
{
    web::setRequestTimeout(30000);  // the cap ends them, not the time-out
    // 4000 bytes of an open element, after which the reply never ends; reading stops at the 4 MB
    // cap.
    const QByteArray endless = "<x>" + QByteArray(4000, 'x');
    const struct {
        const char* what;
        QString path;
        QStringList messages;
        QStringList subjects;
    } cases[] = {
        {"a flag reply is no confirmation", "setMonitoringFlag.asp", {}, {"Subject 1"}},
        {"a removal reply is no confirmation", "removeMasterXML.asp", {kPermission}, {"Subject 1"}},
        {"a record is kept", "1.xml", {kKept.arg(1).arg(1)}, {"Unreadable web-form ticket"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        web::setRequestTimeout(30000);
        m_server->fileTicket(caller(1));
        // Each case makes one path endless, while the other paths answer normally.
        m_server->script(c.path, {.body = endless, .endless = true});
        EXPECT_EQ(run(false), c.messages);
        QStringList subjects;
        for (const auto& post : tickets())
            subjects << post->Subject();
        EXPECT_EQ(subjects, c.subjects);
        // Both flags and the removal are still sent, whichever reply never ends.
        EXPECT_EQ(flags(), QStringList({QStringLiteral("1"), QStringLiteral("0")}));
        EXPECT_EQ(removals().size(), 1);
    }
    // Taken after the loop, so this is the last case's kept record. Its body names the 4 MB cap
    // and shows the start of the text, escaped.
    const QString body = tickets().front()->HTMLBody();
    EXPECT_TRUE(body.contains(QStringLiteral("larger than 4 MB"))) << body.left(300).toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("&lt;x&gt;xxxx")));
    // Only its first 64 KB, and a line with the size of what came.
    EXPECT_LT(body.size(), 66 * 1024);
    // 4194304 bytes is 4 × 1024 × 1024, the cap that ended the read.
    EXPECT_TRUE(body.contains(QStringLiteral("[Only the first 64 KB of its 4194304 bytes are shown.]")))
        << body.right(300).toStdString();
}

TEST_F(OnlineImportTest, ARecordWithCharactersXmlForbidsBecomesItsTicketAndOneUnreadableIsKept)
{
    // Record 1 carries an escape character and a form feed, both forbidden in XML; 2.xml stops in
    // the middle of an element.
    m_server->writeFile(QStringLiteral("1.xml"),
                        "<ticket><record><id>1</id><name>Ann</name><email>ann@example.com</email><phone>1</phone>"
                        "<subject>Colours\x1b[0m</subject><description>ls printed \x1b[31mred\x0c</description>"
                        "<created>2026-12-01</created></record></ticket>");
    m_server->writeFile(QStringLiteral("2.xml"), "<ticket><record><name>Bob & Co</name><description>a <b>fix");
    setMaster("2");
    EXPECT_EQ(run(false), QStringList({kKept.arg(1).arg(2)}));
    const auto posts = tickets();
    ASSERT_EQ(posts.size(), 2);
    // The forbidden characters are dropped and the rest is kept: "Colours[0m".
    EXPECT_EQ(posts[0]->Subject(), QStringLiteral("Colours[0m"));
    EXPECT_EQ(property(posts[0], QStringLiteral("Caller name")), QStringLiteral("Ann"));
    EXPECT_TRUE(posts[0]->HTMLBody().contains(QStringLiteral("ls printed [31mred")));
    // The unreadable one: a numbered ticket and a row, its text shown as text.
    EXPECT_EQ(posts[1]->Subject(), QStringLiteral("Unreadable web-form ticket"));
    // The unreadable record still gets a ticket ID and a row, making two rows in all.
    EXPECT_FALSE(property(posts[1], QStringLiteral("Ticket ID")).isEmpty());
    EXPECT_TRUE(posts[1]->HTMLBody().contains(
        QStringLiteral("&lt;ticket&gt;&lt;record&gt;&lt;name&gt;Bob &amp; Co&lt;/name&gt;&lt;description&gt;a &lt;b&gt;fix")));
    auto rows = storage::fncReturnRecordset(QStringLiteral("SELECT intTicketID FROM tblTickets"), true, true, false);
    EXPECT_EQ(rows->RecordCount(), 2);
    // No confirmation is mailed for either record.
    EXPECT_TRUE(confirmations().isEmpty());
    EXPECT_EQ(removals().size(), 1);
}

TEST_F(OnlineImportTest, AnAttachmentOverItsCapStaysOnTheServerAndTheTicketSaysSo)
{
    m_server->fileTicket(caller(1, QStringLiteral("small.txt")));
    m_server->fileTicket(caller(2, QStringLiteral("huge.iso")));
    // 33 MB is past the 32 MB cap on attachments; the cap ends the download before the long
    // time-out does.
    m_server->writeFile(QStringLiteral("uploads/huge.iso"), QByteArray(33 * 1024 * 1024, 'i'));
    web::setRequestTimeout(30000);  // the cap ends the download, not the time-out
    run(false);
    const auto posts = tickets();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[1]->Attachments()->Count(), 0);
    EXPECT_TRUE(posts[1]->HTMLBody().contains(
        QStringLiteral("[The attached file &quot;huge.iso&quot; is larger than 32 MB and was left on the web-form server.]")))
        << posts[1]->HTMLBody().toStdString();
    ASSERT_EQ(removals().size(), 1);
    // The removal names only the file that was fetched; the large file stays on the server.
    EXPECT_EQ(removals()[0].idNames(), QStringList({QStringLiteral("small.txt")}));
    EXPECT_TRUE(QFile::exists(m_server->folder() + QStringLiteral("/uploads/huge.iso")));
    EXPECT_TRUE(QDir(web::internetCacheFolder()).isEmpty());
}

TEST_F(OnlineImportTest, TheConfirmationGoesToOneMailboxOrToNoOne)
{
    const struct {
        QString typed;
        QString recipient;  // empty: no confirmation
    } cases[] = {
        {QStringLiteral("ann@example.com"), QStringLiteral("ann@example.com")},
        {QStringLiteral("  o'neil+help@mail.example.org "), QStringLiteral("o'neil+help@mail.example.org")},
        {QStringLiteral("a@x.org; b@y.org, c@z.org"), {}},
        {QStringLiteral("a@x.org,b@y.org"), {}},
        {QStringLiteral("Ann <ann@example.com>"), {}},
        {QStringLiteral("ann@example.com\r\nBcc: eve@example.com"), {}},
        {QStringLiteral("\"a;b\"@example.com"), {}},
        {QStringLiteral("ann@@example.com"), {}},
        {QStringLiteral("ann@example..com"), {}},
        {QStringLiteral("ann"), {}},
        {QString(), {}},
    };
    // Only one plain address, trimmed of blanks, gets a confirmation. None is sent for lists, a
    // name with angle brackets, a line break followed by another header, a quoted part, "@@",
    // "..", a text without "@", or an empty text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TearDown();
        SetUp();
        setSetting(QStringLiteral("ConvertedEmailMessage"), QStringLiteral("Your ticket [TICKETID] was received."));
        writeRecord(1, {"1", "Ann", c.typed, "555", "Subject", "Text", "2026-12-01"});
        setMaster("1");
        run(false);
        const auto posts = tickets();
        ASSERT_EQ(posts.size(), 1);
        // Kept as typed (as the XML text gives it: trimmed, lines ending in LF).
        EXPECT_EQ(property(posts[0], QStringLiteral("Caller email")),
                  QString(c.typed).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed());
        const QStringList sent = confirmations();
        if (c.recipient.isEmpty()) {
            EXPECT_TRUE(sent.isEmpty());
        } else {
            ASSERT_EQ(sent.size(), 1);
            // The spooled message names the trimmed address.
            EXPECT_TRUE(sent[0].contains(c.recipient)) << sent[0].left(400).toStdString();
        }
    }
}

TEST_F(OnlineImportTest, TheCallersTextGoesIntoTheBodyAsTextWithItsLineBreaks)
{
    setSetting(QStringLiteral("NewHTML"), QStringLiteral("<div>[BODY]</div>"));
    // CR LF and LF in the text both become <br>; markup and quotes are escaped, the apostrophe as
    // &#39;.
    writeRecord(1, {"1", "Ann", "ann@example.com", "555", "S", "Line 1\r\n<img src=x onerror=alert(1)> & 'so'\nend",
                    "2026-12-01"});
    setMaster("1");
    run(false);
    ASSERT_EQ(tickets().size(), 1);
    EXPECT_EQ(tickets()[0]->HTMLBody(),
              QStringLiteral("<div>Line 1<br>&lt;img src=x onerror=alert(1)&gt; &amp; &#39;so&#39;<br>end</div>"));
}

TEST_F(OnlineImportTest, OnlyBlanksAreTrimmedFromSettingsAndTheProblemType)
{
    // A confirmation text of one line break is a text; a template between
    // tabs keeps them; a category of a tab is a value. (The record's own
    // problem type comes trimmed of white space by the XML text already.)
    setSetting(QStringLiteral("ConvertedEmailMessage"), QStringLiteral("\r\n"));
    // Tabs around the template are kept, so the body is the description between two tabs.
    setSetting(QStringLiteral("NewHTML"), QStringLiteral("\t[BODY]\t"));
    auto tabbed = std::make_shared<storage::cProblemType>();
    tabbed->ProblemDescription = QStringLiteral("Tabbed");
    // A category of a single tab is kept as its value.
    tabbed->ProblemCategory = QStringLiteral("\t");
    storage::objSettings->ProblemTypes->DicList->Add(vb::Variant(tabbed->ProblemDescription), vb::Variant(tabbed));
    writeRecord(1, {"1", "Ann", "ann@example.com", "555", "S", "Text", "2026-12-01", "", "Tabbed"});
    setMaster("1");
    run(false);
    ASSERT_EQ(tickets().size(), 1);
    const auto post = tickets()[0];
    EXPECT_EQ(post->HTMLBody(), QStringLiteral("\tText\t"));
    EXPECT_EQ(property(post, QStringLiteral("Problem category")), QStringLiteral("\t"));
    // A text of one line break still counts as a confirmation text, so one confirmation is sent.
    EXPECT_EQ(confirmations().size(), 1);
}

TEST_F(OnlineImportTest, APostIsCreatedByTheCurrentResponsibleAndDueWhenImported)
{
    // The current responsible's full name becomes the "Created by" value.
    storage::objSettings->CurrentResponsible->FullName = QStringLiteral("Jane Doe");
    m_server->fileTicket(caller(1));
    const double before = vb::Now().serial;
    run(false);
    const double after = vb::Now().serial;
    const auto posts = tickets();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(property(posts[0], QStringLiteral("Created by")), QStringLiteral("Jane Doe"));
    // Date due is the import time: it must lie between the Now taken before and after the run,
    // with one second of slack (1/86400 of a day).
    const double due = posts[0]->UserProperties()->Find(QStringLiteral("Date due"))->Value().toDate().serial;
    EXPECT_GE(due, before - 1.0 / 86400);
    EXPECT_LE(due, after + 1.0 / 86400);
}

TEST_F(OnlineImportTest, TheHelpdeskFolderIsTakenFromTheSettingsOrPicked)
{
    struct Case {
        const char* what;
        bool known;           // the settings know the folder
        int answer;           // to the question, when asked
        bool picked;          // a folder is picked
        bool ends;
    };
    const Case cases[] = {
        {"from the settings: nothing asked", true, 0, false, false},
        {"Yes, then picked", false, ui::vbYes, true, false},
        {"Yes, then nothing picked", false, ui::vbYes, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        m_server->fileTicket(caller(1));
        // A fresh folder record; only the known case fills its entry ID, store ID and path from
        // the helpdesk folder.
        storage::objSettings->objFolder = std::make_shared<foundation::cOutlookFolder>();
        if (c.known) {
            storage::objSettings->objFolder->EntryID = helpdesk()->EntryID();
            storage::objSettings->objFolder->StoreID = helpdesk()->StoreID();
            storage::objSettings->objFolder->Path = foundation::fncGetFolderPath(helpdesk(), ns());
        }
        // The cached folder is dropped, so the run must find the folder from the settings or ask
        // for it.
        foundation::objHelpDeskFolder.reset();
        outlook::user::clearFolderPickerAnswers();
        m_answers.clear();
        if (!c.known) {
            m_answers.then(c.answer);
            // The folder picker returns the helpdesk folder or none; after a Yes, none ends the
            // process.
            outlook::user::answerFolderPicker(c.picked ? helpdesk() : outlook::FolderPtr());
        }
        EXPECT_EQ(testsupport::endsProcess([] { lists::subGetTicketsFromXMLDocs(false); }), c.ends);
        // The question comes only when the settings do not know the folder, and its text is
        // LNGFAILEDTOFINDBRKFOLDER.
        EXPECT_EQ(m_answers.shown().size(), c.known ? 0u : 1u);
        if (!c.known) {
            EXPECT_EQ(m_answers.shown()[0].text, foundation::LNGFAILEDTOFINDBRKFOLDER);
        }
        EXPECT_EQ(tickets().size(), c.ends ? 0 : 1);
        if (!c.ends) {
            // Whether taken from the settings or picked, the cached folder is the helpdesk folder.
            EXPECT_EQ(foundation::objHelpDeskFolder->EntryID(), helpdesk()->EntryID());
        }
    }
}

TEST_F(OnlineImportTest, AFlagRequestToAMalformedAddressIsToldOnceAndTheRunGoesOn)
{
    m_server->fileTicket(caller(1));
    m_server->fileTicket(caller(2));
    // The fault hook fails every flag request with the same error number and leaves all other
    // requests alone.
    web::setFaultForTests([](const QString& address) {
        return address.contains(QStringLiteral("setMonitoringFlag.asp")) ? static_cast<int32_t>(0x800401E4) : 0;
    });
    // Both flags fail; the message comes once and the tickets are made.
    EXPECT_EQ(run(false), QStringList({kInvalidPath}));
    EXPECT_EQ(tickets().size(), 2);
    EXPECT_EQ(removals().size(), 1);
    // The path message is not an error report.
    EXPECT_FALSE(foundation::errorShown());

    // A web-form path that is no web address: the flag request cannot even
    // be opened. Told the same way; the run ends without an error report.
    web::setFaultForTests({});
    lists::resetOnlineImportForTests();
    // A base address with no host means the flag request cannot be opened. The same message
    // appears, no new ticket is made and there is no error report.
    setSetting(QStringLiteral("PathToOnlineHelpDesk"), QStringLiteral("http:///forms"));
    EXPECT_EQ(run(false), QStringList({kInvalidPath}));
    EXPECT_EQ(tickets().size(), 2);
    EXPECT_FALSE(foundation::errorShown());
}

// From version 10 on the body is written as HTML, through rich text and
// back, so that the client lays it out anew; before, as HTML once.
TEST_F(OnlineImportTest, TheBodyGoesThroughRichTextAndBackFromVersionTenOn)
{
    // Each version runs on a newly filed record. The version is set back to 0 after each run so it
    // does not carry over into other tests.
    for (const int16_t version : {12, 10, 9}) {
        SCOPED_TRACE(version);
        m_server->fileTicket(caller(1));
        foundation::intOutlookVersion = version;
        outlook::user::ItemCallRecorder calls;
        run(false);
        foundation::intOutlookVersion = 0;
        EXPECT_EQ(testsupport::bodyWrites(calls.calls(storage::kTicketMessageClass)), testsupport::ticketBodyWrites(version));
    }
}

// A hostile or flaky server, record 2 of three (or its attachment) as it
// serves it: the run never holds the helpdesk's events up for long, and
// nothing the server held is gone unless a ticket holds it or names it.
TEST_F(OnlineImportTest, AHostileServerNeitherStopsTheHelpdeskNorLosesWhatItHeld)
{
    using Way = HostileFront::Way;
    // nested(2) gives "<ticket><record><e><e>x</e></e></record></ticket>"; the root name can be
    // changed, for example to a prefixed one.
    const auto nested = [](int levels, const QByteArray& root = "ticket") {
        return "<" + root + "><record>" + QByteArray("<e>").repeated(levels) + "x" + QByteArray("</e>").repeated(levels) +
               "</record></" + root + ">";
    };
    // About 30 KB that a reader expanding its entities makes 40 MB of.
    const QByteArray expanding = "<!DOCTYPE ticket [<!ENTITY e \"" + QByteArray(4000, 'e') +
                                 "\">]><ticket><record><id>2</id><name>Bob</name><email>bob@example.com</email>"
                                 "<phone>556</phone><subject>Subject 2</subject><description>" +
                                 QByteArray("&e;").repeated(10000) + "</description></record></ticket>";
    // 236 characters plus ".log" make a name of 240 characters.
    const QString longName = QString(236, QLatin1Char('n')) + QStringLiteral(".log");
    // Record 2 with declarations before it and more inside it.
    const auto record = [](const QByteArray& doctype, const QByteArray& inside = {}, const QByteArray& description = "Text") {
        // Builds record 2 with an optional internal DTD, extra markup after the created-at child,
        // and a chosen description.
        return (doctype.isEmpty() ? QByteArray() : "<!DOCTYPE ticket [" + doctype + "]>") +
               "<ticket><record><id>2</id><name>Bob</name><email>bob@example.com</email><phone>556</phone>"
               "<subject>Subject 2</subject><description>" + description + "</description><created>2026-12-02</created>" +
               inside + "</record></ticket>";
    };
    // Repeats a pattern with "#" replaced by the index; for example, numbered(3, " a#") gives " a0
    // a1 a2".
    const auto numbered = [](int count, const char* pattern) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += QByteArray(pattern).replace("#", QByteArray::number(i));
        return out;
    };
    const auto manyAttributes = [&](int count) {
        // The record element carries count attributes; the rest is record() after its opening
        // tags.
        QByteArray out = "<ticket><record" + numbered(count, " a#=\"1\"") + ">";
        return out + record({}).mid(QByteArrayView("<ticket><record>").size());
    };
    const QByteArray emptyElements = QByteArray("<a/>").repeated(20000);
    // Follows each byte with a zero byte, giving UTF-16 in little-endian order with no byte-order
    // mark.
    const auto utf16 = [](const QByteArray& ascii) {
        QByteArray bytes;
        for (const char c : ascii)
            bytes += QByteArray(1, c) + '\0';
        return bytes;
    };
    // Each entity n times the one before it.
    const auto chain = [](int entities, int times) {
        // In chain(10, 10), e9 refers to e8 ten times, and so on down to e0 = "lol", so &e9; would
        // expand to 10^9 copies of "lol".
        QByteArray out = "<!ENTITY e0 \"lol\">";
        for (int i = 1; i < entities; ++i)
            out += "<!ENTITY e" + QByteArray::number(i) + " \"" + ("&e" + QByteArray::number(i - 1) + ";").repeated(times) + "\">";
        return out;
    };
    const struct {
        const char* what;
        std::function<void(OnlineImportTest&, HostileFront&)> prepare;
        QString subject;  // of the second ticket
        QString says;     // what its body says of the record or its file
        int attachments;  // of the second ticket
    } cases[] = {
        {"silent", [](OnlineImportTest&, HostileFront& f) { f.misbehave("2.xml", Way::Silent); },
         "Unreadable web-form ticket", "file 2.xml could not be read (The operation timed out). Its text as it came from "
                                       "the server (0 bytes)", 0},
        {"trickling", [](OnlineImportTest&, HostileFront& f) { f.misbehave("2.xml", Way::Trickle); },
         "Unreadable web-form ticket", "file 2.xml could not be read (The operation timed out)", 0},
        {"cut mid-record", [](OnlineImportTest&, HostileFront& f) { f.misbehave("2.xml", Way::Cut); },
         "Unreadable web-form ticket", "from the server (40 bytes):<br><br>&lt;?xml version=", 0},
        {"a server error", [](OnlineImportTest&, HostileFront& f) { f.misbehave("2.xml", Way::ServerError); },
         "Unreadable web-form ticket", "(The server answered with the status 503). Its text as it came from the server "
                                       "(21 bytes):<br><br>The server is busy.", 0},
        {"20,000 levels deep", [&](OnlineImportTest& t, HostileFront&) { t.m_server->writeFile("2.xml", nested(20000)); },
         "Unreadable web-form ticket", "deeper than 256 levels", 0},
        {"50,000 levels deep", [&](OnlineImportTest& t, HostileFront&) { t.m_server->writeFile("2.xml", nested(50000)); },
         "Unreadable web-form ticket", "deeper than 256 levels", 0},
        {"20,000 levels deep in a root of a prefix no one declared",
         [&](OnlineImportTest& t, HostileFront&) { t.m_server->writeFile("2.xml", nested(20000, "p:ticket")); },
         "Unreadable web-form ticket", "deeper than 256 levels", 0},
        {"an entity referenced 10,000 times",
         [&](OnlineImportTest& t, HostileFront&) { t.m_server->writeFile("2.xml", expanding); },
         "Unreadable web-form ticket", "The entities the document declares expand to more than", 0},
        {"one element with 100,000 attributes", [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", manyAttributes(100000)); },
         "Unreadable web-form ticket", "more than 256 attributes", 0},
        {"one element with 200,000 attributes", [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", manyAttributes(200000)); },
         "Unreadable web-form ticket", "more than 256 attributes", 0},
        {"a default of 10,000 characters and 20,000 elements", [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", record("<!ATTLIST a x CDATA \"" + QByteArray(10000, 'd') + "\">", emptyElements)); },
         "Unreadable web-form ticket", "declares attributes of its elements (&lt;!ATTLIST a&gt;)", 0},
        {"1,500 defaulted attributes and 1,500 elements", [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", record("<!ATTLIST a" + numbered(1500, " x# CDATA \"v\"") + ">",
                                                   QByteArray("<a/>").repeated(1500))); },
         "Unreadable web-form ticket", "declares attributes of its elements", 0},
        {"a default of ten references to an entity of 4,000 characters and 10,000 elements",
         [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", record("<!ENTITY e \"" + QByteArray(4000, 'e') + "\"><!ATTLIST a x CDATA \"" +
                                                   QByteArray("&e;").repeated(10) + "\">",
                                                   QByteArray("<a/>").repeated(10000))); },
         "Unreadable web-form ticket", "declares attributes of its elements", 0},
        {"a default of 50,000 characters and 40,000 elements", [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", record("<!ATTLIST a x CDATA \"" + QByteArray(50000, 'd') + "\">",
                                                   QByteArray("<a/>").repeated(40000))); },
         "Unreadable web-form ticket", "declares attributes of its elements", 0},
        {"40,000 attribute lists and 40,000 elements", [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", record(numbered(40000, "<!ATTLIST a# x CDATA \"v\">"), numbered(40000, "<a#/>"))); },
         "Unreadable web-form ticket", "declares attributes of its elements", 0},
        {"a declaration naming UTF-8, then UTF-7, and 20,000 levels in UTF-7's spelling",
         [&](OnlineImportTest& t, HostileFront&) {
             // The declaration names two encodings, and the nested markup has "<" and ">" replaced
             // by their UTF-7 spellings.
             t.m_server->writeFile("2.xml", "<?xml version=\"1.0\" encoding=\"utf-8\" encoding=\"UTF-7\"?>" +
                                                record({}, nested(20000).replace("<", "+ADw-").replace(">", "+AD4-"))); },
         "Unreadable web-form ticket", "names more than one encoding (utf-8, UTF-7)", 0},
        {"150,000 entities never used", [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", record(numbered(150000, "<!ENTITY e# \"x\">"))); },
         "Unreadable web-form ticket", "declares more than 1024 entities", 0},
        {"100,000 entities, each naming the one before", [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", record(chain(100000, 1), {}, "&e99999;")); },
         "Unreadable web-form ticket", "declares more than 1024 entities", 0},
        {"ten entities, each ten of the one before", [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", record(chain(10, 10), {}, "&e9;")); },
         "Unreadable web-form ticket", "expand to more than 10 times", 0},
        {"a document type read from outside", [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", "<!DOCTYPE ticket SYSTEM \"file:///etc/passwd\">" + record({})); },
         "Unreadable web-form ticket", "document type read from outside", 0},
        {"UTF-16 without a mark, 20,000 levels deep", [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", utf16(nested(20000))); },
         "Unreadable web-form ticket", "deeper than 256 levels", 0},
        {"900,000 empty elements", [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", record({}, QByteArray("<a/>").repeated(900000))); },
         "Unreadable web-form ticket", "more than 100000 nodes", 0},
        {"a comment before the record", [&](OnlineImportTest& t, HostileFront&) {
             t.m_server->writeFile("2.xml", record({}).replace("<ticket><record>", "<ticket><!--x--><record>")); },
         "Unreadable web-form ticket", "(The first child of its root is a comment, not the record element). Its text as "
                                       "it came from the server", 0},
        {"zero-padded references to forbidden characters", [&](OnlineImportTest& t, HostileFront&) {
             // Character references padded with zeros point at forbidden characters; they are
             // dropped, and the subject reads "Subject 2".
             t.m_server->writeFile("2.xml", record({}).replace("Subject 2", "Sub&#x000000001;ject&#0000000027; 2")); },
         "Subject 2", "Text", 0},
        {"over the cap", [](OnlineImportTest& t, HostileFront&) { t.m_server->writeFile("2.xml", QByteArray(5 << 20, 'x')); },
         "Unreadable web-form ticket", "larger than 4 MB", 0},
        {"an attachment that fails once",
         [](OnlineImportTest& t, HostileFront& f) {
             // The first request for the upload fails with 500. The record still becomes a ticket,
             // with a note in place of the attachment.
             t.writeRecord(2, {"2", "Bob", "bob@example.com", "556", "Subject 2", "Text", "2026-12-02", "two.txt"});
             t.m_server->writeFile("uploads/two.txt", "bytes of two.txt");
             f.misbehave("uploads/two.txt", Way::FailOnce);
         },
         "Subject 2", "[The attached file &quot;two.txt&quot; could not be downloaded and was left on the web-form server.]", 0},
        {"a name of 240 characters",
         [&](OnlineImportTest& t, HostileFront&) {
             // A name of 240 characters still downloads and is attached.
             t.writeRecord(2, {"2", "Bob", "bob@example.com", "556", "Subject 2", "Text", "2026-12-02", longName});
             t.m_server->writeFile("uploads/" + longName, "bytes of the long one");
         },
         "Subject 2", "Text", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // A 2.5-second time-out keeps the silent and trickling cases short.
        web::setRequestTimeout(2500);
        // Three records, the first and third with attachments; only record 2 or its file is served
        // badly.
        m_server->fileTicket(caller(1, QStringLiteral("one.txt")));
        m_server->fileTicket(caller(2));
        m_server->fileTicket(caller(3, QStringLiteral("three.txt")));
        // The front forwards to the test server, and the web-form path points at the front, so
        // every request goes through it.
        HostileFront front(m_server->port());
        setSetting(QStringLiteral("PathToOnlineHelpDesk"), front.baseAddress());
        c.prepare(*this, front);
        // What the server holds before the run.
        const QDir folder(m_server->folder());
        QList<QByteArray> records;
        for (int i = 1; i <= 3; ++i)
            records << testsupport::readBytes(folder.filePath(QStringLiteral("%1.xml").arg(i)));
        QHash<QString, QByteArray> uploads;
        for (const QString& name : QDir(folder.filePath(QStringLiteral("uploads"))).entryList(QDir::Files))
            uploads.insert(name, testsupport::readBytes(folder.filePath(QStringLiteral("uploads/") + name)));

        // The helpdesk's own work, as a timer of its thread sees it: how
        // often it runs while the server holds a reply back, and the most
        // the thread works between two runs.
        std::atomic<int> turns = 0;
        // The front reads this count of the test thread's event-loop turns over the second a reply
        // is held back.
        front.countTurns(turns);
        qint64 last = testsupport::threadCpuMs();
        qint64 longest = 0;
        QTimer work;
        work.setInterval(10);
        // Every 10 ms, adds one turn and updates the longest stretch of processor time this thread
        // spent between two firings.
        QObject::connect(&work, &QTimer::timeout, [&] {
            ++turns;
            longest = std::max(longest, testsupport::threadCpuMs() - last);
            last = testsupport::threadCpuMs();
        });
        work.start();
        // Started just before the run, so mb() covers the run only.
        HeapPeak heap;
        EXPECT_FALSE(testsupport::endsProcess([&] { run(false); }));
        // The stretch after the last firing counts too.
        longest = std::max(longest, testsupport::threadCpuMs() - last);
        work.stop();
        // What one record may hold at once: its bytes a few times over and
        // a bounded tree (an attribute list's defaults copied into every
        // element took gigabytes).
        EXPECT_LE(heap.mb(), 64);
        // A wait that blocked would not let it run once in that second.
        if (front.turnsWhileHeld() >= 0) {
            EXPECT_GE(front.turnsWhileHeld(), 10);
        }
        // The parse goes on while the helpdesk's work does: what is left
        // to its thread is the fetch and the ticket (processor time of a
        // sanitized build). Building a tree level by level, expanding
        // entities or checking attributes pairwise takes it minutes.
        EXPECT_LE(longest, 2000);

        const auto posts = tickets();
        // Three posts whatever happened to record 2, with records 1 and 3 intact around it.
        ASSERT_EQ(posts.size(), 3);
        EXPECT_EQ(posts[0]->Subject(), QStringLiteral("Subject 1"));
        EXPECT_EQ(posts[1]->Subject(), c.subject);
        EXPECT_TRUE(posts[1]->HTMLBody().contains(c.says)) << posts[1]->HTMLBody().left(600).toStdString();
        EXPECT_EQ(posts[1]->Attachments()->Count(), c.attachments);
        EXPECT_EQ(posts[2]->Subject(), QStringLiteral("Subject 3"));

        // Every record the server held is still there or a ticket (by its
        // subject, or one that names its file).
        QList<QByteArray> left;
        // The record files still on the server after the run.
        for (const QString& name : folder.entryList({QStringLiteral("*.xml")}, QDir::Files))
            left << testsupport::readBytes(folder.filePath(name));
        for (int i = 1; i <= 3; ++i) {
            const bool ticket = std::any_of(posts.begin(), posts.end(), [&](const outlook::PostItemPtr& post) {
                return post->Subject() == QStringLiteral("Subject %1").arg(i) ||
                       post->HTMLBody().contains(QStringLiteral("file %1.xml").arg(i));
            });
            // A record counts as kept if a post has its subject or names its file, or if the
            // server still holds it byte for byte.
            EXPECT_TRUE(ticket || left.contains(records[i - 1])) << "record " << i;
        }
        // Every upload is still there, or a ticket holds it or names it.
        for (auto upload = uploads.cbegin(); upload != uploads.cend(); ++upload) {
            // An upload counts as kept if it is still on the server, a body names it, or an
            // attachment holds its bytes.
            bool kept = folder.exists(QStringLiteral("uploads/") + upload.key());
            for (const auto& post : posts) {
                kept = kept || post->HTMLBody().contains(upload.key());
                for (int a = 1; a <= post->Attachments()->Count(); ++a)
                    kept = kept || post->Attachments()->Item(a)->bytes() == upload.value();
            }
            EXPECT_TRUE(kept) << upload.key().toStdString();
        }
        // No downloaded copy is left in the cache folder.
        EXPECT_TRUE(QDir(web::internetCacheFolder()).isEmpty());
    }
}

// A removal the server does not answer (silent until the time-out, or the
// connection dropped) is one it did not confirm: the permission message,
// no error report, and no later import in this process.
TEST_F(OnlineImportTest, ARemovalTheServerDoesNotAnswerIsUnconfirmedAndEndsNothing)
{
    const struct {
        const char* what;
        ScriptedReply reply;
    } cases[] = {
        {"silent until the time-out", {.silent = true}},
        {"dropped", {.drop = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        m_server->fileTicket(caller(1));
        m_server->script(QStringLiteral("removeMasterXML.asp"), c.reply);
        QStringList shown;
        // The run returns normally with only the permission message, no error report, and
        // blnRemovalFailed set.
        EXPECT_FALSE(testsupport::endsProcess([&] { shown = run(false); }));
        EXPECT_EQ(shown, QStringList({kPermission}));
        EXPECT_FALSE(foundation::errorShown());
        EXPECT_TRUE(lists::blnRemovalFailed);
        EXPECT_EQ(removals().size(), 1);
        EXPECT_EQ(tickets().size(), 1);

        m_server->unscript(QStringLiteral("removeMasterXML.asp"));
        m_server->clearRequests();
        // A new record is filed, but the next run sends no request and makes no ticket.
        m_server->fileTicket(caller(2));
        EXPECT_EQ(run(true), QStringList());
        EXPECT_TRUE(m_server->requests().isEmpty());
        EXPECT_EQ(tickets().size(), 1);
    }
}

}  // namespace
