// The web stand-ins against the test web-form server on loopback: the
// request error table, synchronous loads that let no other event in, the
// DOM's white-space and position rules, downloads into the cache.
#include "platform/com/Com.h"
#include "platform/vb/Error.h"
#include "platform/vb/Runtime.h"
#include "platform/web/Web.h"
#include "platform/web/XmlDom.h"
#include "platform/web/XmlHttp.h"
#include "tests/platform/web/server/WebFormServer.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::errorOf;
using testsupport::ScriptedReply;
using testsupport::TempFolder;
using testsupport::WebFormServer;

// Error codes compared by value through errorOf: the cases below expect kMalformed when open
// rejects an address, kFail when a send or a download fails, and kDenied when a local file cannot
// be read or a fault hook injects it.
constexpr int32_t kMalformed = static_cast<int32_t>(0x800401E4);
constexpr int32_t kFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kDenied = static_cast<int32_t>(0x80070005);

// A local file this process may not read: an owner-only file of another
// mode for a normal user; root reads every file, but not a write-only
// kernel setting.
QString unreadableFile(const TempFolder& folder)
{
    if (::geteuid() == 0)
        return QStringLiteral("/proc/sys/vm/drop_caches");
    const QString path = folder.file(QStringLiteral("secret.xml"));
    testsupport::writeFile(path, "<a>1</a>");
    // Clearing every permission bit leaves even the owner unable to read the file, which is enough
    // for a non-root user.
    QFile::setPermissions(path, QFileDevice::Permissions());
    return path;
}

// A port nothing listens on.
quint16 closedPort()
{
    // Listening without a port makes the system pick a free one, and closing it at once leaves a
    // loopback port where a connect is refused rather than left waiting for the time-out.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Members initialise in declaration order, so m_folder exists before m_server is given its "web"
// subfolder; swapping the two declarations would hand the server a path inside a folder not yet
// made. Each test gets a fresh folder and server.
class WebTest : public ::testing::Test {
protected:
    // The component names must be registered before any CreateObjectAs call below, and the 2 s
    // time-out keeps each failure case short.
    void SetUp() override
    {
        web::registerComponents();
        web::setRequestTimeout(2000);
    }
    // The time-out, the fault hook and the forced connected state are set through free functions
    // rather than fixture members, so they are put back here to keep one test's setting from
    // reaching the next.
    void TearDown() override
    {
        web::setRequestTimeout(60000);
        web::setFaultForTests({});
        web::setConnectedStateForTests(std::nullopt);
    }

    // Every document is made synchronous, because load on an asynchronous document raises
    // InvalidCall, as the last check of LoadReturnsFalseForEveryFailureButAnUnreadableLocalFile
    // shows.
    web::DOMDocumentPtr document()
    {
        auto doc = com::CreateObjectAs<web::DOMDocument>(QStringLiteral("MSXML2.DOMDocument.3.0"));
        doc->setAsync(false);
        return doc;
    }
    // A fresh request object per call, so no state from an earlier open or send carries over.
    web::XMLHTTPRequestPtr request() { return com::CreateObjectAs<web::XMLHTTPRequest>(QStringLiteral("Microsoft.XMLHTTP")); }

    TempFolder m_folder;
    WebFormServer m_server{m_folder.file(QStringLiteral("web"))};
};

// Every failing address raises from exactly one of open and send. An address that does not parse
// raises at open; one that parses but fails on the wire or on disk raises only at send, with the
// same code for every network failure.
TEST_F(WebTest, SynchronousRequestFailuresRaiseByOneTable)
{
    const QString base = m_server.baseAddress();
    // The "reset" case uses the dropping page, and the "time-out" case uses the silent page, which
    // never answers, so only the request time-out ends it.
    m_server.script(QStringLiteral("drop.asp"), {.drop = true});
    m_server.script(QStringLiteral("silent.asp"), {.silent = true});
    // At 300 ms the time-out case ends quickly; SetUp sets 2000 again for the next test.
    web::setRequestTimeout(300);
    struct Case {
        const char* what;
        QString address;
        int32_t atOpen;
        int32_t atSend;
    };
    // An atSend of 0 marks cases that never get to send. The TLS case speaks https to the plain
    // HTTP port, so the handshake fails, and the two local cases pass a plain path that is read as
    // a file.
    const Case cases[] = {
        {"unknown scheme", QStringLiteral("ftp://127.0.0.1/x"), kMalformed, 0},
        {"no host", QStringLiteral("http:///page.asp"), kMalformed, 0},
        {"bad host", QStringLiteral("http://exa mple/page.asp"), kMalformed, 0},
        {"refused", QStringLiteral("http://127.0.0.1:%1/x.asp").arg(closedPort()), 0, kFail},
        {"host not found", QStringLiteral("http://no-such-host.invalid/x.asp"), 0, kFail},
        {"reset", base + QStringLiteral("/drop.asp"), 0, kFail},
        {"time-out", base + QStringLiteral("/silent.asp"), 0, kFail},
        {"TLS to a plain server", QStringLiteral("https://127.0.0.1:%1/x.asp").arg(m_server.port()), 0, kFail},
        {"local file not readable", unreadableFile(m_folder), 0, kDenied},
        {"local file missing", m_folder.file(QStringLiteral("none.asp")), 0, kFail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto http = request();
        // The third argument false makes the request synchronous, so send raises at once. Send is
        // tried only when open is expected to succeed, since a failed open leaves nothing to send.
        EXPECT_EQ(errorOf([&] { http->open(QStringLiteral("POST"), c.address, false); }), c.atOpen);
        if (c.atOpen == 0) {
            EXPECT_EQ(errorOf([&] { http->send(); }), c.atSend);
        }
    }
}

TEST_F(WebTest, AnHttpErrorStatusIsAReplyAndTheReplyIsTheTextSent)
{
    // A 500 status with a body that contains the word the callers look for, to show the body is
    // handed back as sent and the status does not raise.
    m_server.script(QStringLiteral("page.asp"), {.body = "Server error: SUCCESS is not here", .status = 500});
    auto http = request();
    http->open(QStringLiteral("POST"), m_server.baseAddress() + QStringLiteral("/page.asp?Flag=1"), false);
    // readyState is 1 after open and 4 once a synchronous send has returned.
    EXPECT_EQ(http->readyState(), 1);
    http->send();
    EXPECT_EQ(http->readyState(), 4);
    EXPECT_EQ(http->status(), 500);
    EXPECT_EQ(http->responseText(), QStringLiteral("Server error: SUCCESS is not here"));
    // The server records each request it receives, so the method and the query string of the
    // single POST can be checked.
    const auto sent = m_server.requestsTo(QStringLiteral("page.asp"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, QByteArray("POST"));
    EXPECT_EQ(sent[0].queryValue(QStringLiteral("Flag")), QStringLiteral("1"));
}

TEST_F(WebTest, AnAsynchronousRequestGoesOnWhileEventsRunAndATimeOutCompletesIt)
{
    // The 50 ms delay means the reply cannot already be there when send returns.
    m_server.script(QStringLiteral("slow.asp"), {.body = "SUCCESS", .delayMs = 50});
    auto http = request();
    http->open(QStringLiteral("POST"), m_server.baseAddress() + QStringLiteral("/slow.asp"), true);
    http->send();
    // An asynchronous send returns at once with the request still open, and reading responseText
    // before it completes raises a distinct error.
    EXPECT_EQ(http->readyState(), 1);
    EXPECT_EQ(errorOf([&] { http->responseText(); }), static_cast<int32_t>(0x8000000A));
    // The request completes only while events run, which vb::DoEvents provides on each pass of
    // this loop.
    while (http->readyState() != 4)
        vb::DoEvents();
    EXPECT_EQ(http->responseText(), QStringLiteral("SUCCESS"));

    // A silent server: the time-out completes the request, nothing raises.
    m_server.script(QStringLiteral("silent.asp"), {.silent = true});
    web::setRequestTimeout(200);
    auto silent = request();
    silent->open(QStringLiteral("POST"), m_server.baseAddress() + QStringLiteral("/silent.asp"));  // async by default
    EXPECT_EQ(errorOf([&] { silent->send(); }), 0);
    while (silent->readyState() != 4)
        vb::DoEvents();
    // Status 0 with empty text is how a request completed by the time-out looks, in contrast to
    // one completed by a reply.
    EXPECT_EQ(silent->status(), 0);
    EXPECT_EQ(silent->responseText(), QString());

    // Refused: completes the same way; a bad address still raises at open.
    auto refused = request();
    refused->open(QStringLiteral("POST"), QStringLiteral("http://127.0.0.1:%1/x.asp").arg(closedPort()), true);
    EXPECT_EQ(errorOf([&] { refused->send(); }), 0);
    while (refused->readyState() != 4)
        vb::DoEvents();
    EXPECT_EQ(refused->status(), 0);
    // Even in asynchronous mode, a malformed address raises at open and never reaches send.
    EXPECT_EQ(errorOf([&] { request()->open(QStringLiteral("POST"), QStringLiteral("gopher://x/"), true); }), kMalformed);
}

// A load and a download wait for their end as the caller's synchronous
// call, but the program's events run meanwhile; a synchronous request still
// lets none in.
TEST_F(WebTest, ALoadOrADownloadLetsEventsRunASynchronousRequestDoesNot)
{
    // Each reply is delayed 100 ms, so every wait spans many turns of the event loop.
    m_server.script(QStringLiteral("a.xml"), {.body = "<a><b>1</b></a>", .delayMs = 100});
    m_server.script(QStringLiteral("uploads/f.txt"), {.body = "file", .delayMs = 100});
    m_server.script(QStringLiteral("page.asp"), {.body = "SUCCESS", .delayMs = 100});
    bool ran = false;
    QTimer timer;
    // A zero-interval timer fires on every pass of the event loop, so `ran` turns true only if
    // events were processed during the call under test.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ran = true; });
    timer.start();
    auto doc = document();
    EXPECT_TRUE(doc->load(m_server.baseAddress() + QStringLiteral("/a.xml")));
    EXPECT_TRUE(ran);

    ran = false;
    QString path;
    // The 300 is the buffer size in characters, the copy's path comes back through `path`, and 0
    // means success. The copy is removed so the cache folder is empty again, which later tests
    // check.
    EXPECT_EQ(web::URLDownloadToCacheFileA(m_server.baseAddress() + QStringLiteral("/uploads/f.txt"), path, 300), 0);
    EXPECT_TRUE(ran);
    QFile::remove(path);

    ran = false;
    auto http = request();
    http->open(QStringLiteral("POST"), m_server.baseAddress() + QStringLiteral("/page.asp"), false);
    // The synchronous send lets no timer event in; the pending one runs at the next DoEvents.
    http->send();
    EXPECT_FALSE(ran);
    vb::DoEvents();
    EXPECT_TRUE(ran);

    // An event of the wait cannot load the same document again.
    timer.stop();
    // -1 is not a valid result, so a single shot that never ran fails the check below.
    int32_t nested = -1;
    // The single shot fires inside the outer load's wait. The second load of the same document
    // must raise InvalidCall, and the outer load must still finish with its own content intact.
    QTimer::singleShot(0, [&] { nested = errorOf([&] { doc->load(m_server.baseAddress() + QStringLiteral("/a.xml")); }); });
    EXPECT_TRUE(doc->load(m_server.baseAddress() + QStringLiteral("/a.xml")));
    EXPECT_EQ(nested, vb::err::InvalidCall);
    EXPECT_EQ(doc->documentElement()->text(), QStringLiteral("1"));
}

// Elements nested past the bound are refused by the depth read before any
// tree is built, whatever the depth and whatever the document declares
// around them (the tree builder reads prefixes no one declared, a doctype,
// an encoding, so the depth read must get past them too); up to the bound
// they load.
TEST_F(WebTest, ADocumentNestedTooDeepIsRefusedAtOnceNamingTheDepth)
{
    // nested(n) wraps "deepest" in n levels of <e>; for example, nested(2) is
    // "<e><e>deepest</e></e>".
    const auto nested = [](int levels) {
        return QByteArray("<e>").repeated(levels) + "deepest" + QByteArray("</e>").repeated(levels);
    };
    // Little-endian UTF-16 with its FF FE mark, made by following each byte with a zero byte; this
    // is right only for ASCII input.
    const auto utf16 = [](const QByteArray& ascii) {
        QByteArray bytes("\xff\xfe", 2);
        for (const char c : ascii)
            bytes += QByteArray(1, c) + '\0';
        return bytes;
    };
    // One level just past the bound and two depths far past it. Only the plain form tries all
    // three; every other form falls back to the default of 20000.
    const QList<int> past{web::kMaxXmlDepth + 1, 20000, 50000};
    const struct {
        const char* what;
        std::function<QByteArray(int levels)> document;
        // Forms that name only two members take this default list.
        QList<int> levels = {20000};  // refused
    } forms[] = {
        {"plain", nested, past},
        {"a root of a prefix no one declared", [&](int n) { return "<p:ticket>" + nested(n) + "</p:ticket>"; }},
        {"an attribute of such a prefix", [&](int n) { return "<ticket q:id=\"1\">" + nested(n) + "</ticket>"; }},
        {"a prefix declared empty", [&](int n) { return "<ticket xmlns:p=\"\">" + nested(n) + "</ticket>"; }},
        {"one attribute twice by its namespace",
         [&](int n) {
             // Both prefixes map to the same namespace, so a:id and b:id are one attribute by
             // namespace. The tree builder still loads this at the bound, so the depth read must
             // get past it as well.
             return "<ticket xmlns:a=\"urn:x\" xmlns:b=\"urn:x\" a:id=\"1\" b:id=\"2\">" + nested(n) + "</ticket>";
         }},
        {"a doctype with an entity",
         [&](int n) { return "<!DOCTYPE ticket [<!ENTITY co \"Co\">]><ticket>&co;" + nested(n) + "</ticket>"; }},
        {"an encoding declared",
         [&](int n) { return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ticket>\xe9" + nested(n) + "</ticket>"; }},
        {"UTF-16 with its mark", [&](int n) { return utf16("<p:ticket>" + nested(n) + "</p:ticket>"); }},
        {"an encoding that writes \"<\" in other letters",
         [&](int n) {
             // UTF-7 writes "<" as "+ADw-" and ">" as "+AD4-", so a scan of raw bytes for "<" sees
             // no nesting at all; depth has to be counted on the decoded text.
             return "<?xml version=\"1.0\" encoding=\"UTF-7\"?><ticket>" +
                    nested(n).replace("<", "+ADw-").replace(">", "+AD4-") + "</ticket>";
         }},
    };
    auto doc = document();
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        // At kMaxXmlDepth - 1 the plain form is one level under the bound, and the wrapped forms,
        // with their extra root, sit exactly at it; both must load.
        m_server.writeFile(QStringLiteral("deep.xml"), form.document(web::kMaxXmlDepth - 1));
        // The one document is reused, so each load replaces whatever tree or error the previous
        // one left.
        ASSERT_TRUE(doc->load(m_server.baseAddress() + QStringLiteral("/deep.xml"))) << doc->parseError()->reason().toStdString();
        EXPECT_TRUE(doc->documentElement()->text().endsWith(QStringLiteral("deepest")));
        for (const int levels : form.levels) {
            SCOPED_TRACE(levels);
            const QByteArray deep = form.document(levels);
            m_server.writeFile(QStringLiteral("deep.xml"), deep);
            // Thread CPU time is used instead of wall time, so a busy machine's waiting is not
            // counted against the bound.
            const int64_t before = testsupport::threadCpuMs();
            EXPECT_FALSE(doc->load(m_server.baseAddress() + QStringLiteral("/deep.xml")));
            EXPECT_LT(testsupport::threadCpuMs() - before, 5000);  // a tree built level by level takes minutes
            EXPECT_EQ(doc->parseError()->errorCode(), web::kXmlSyntaxError);
            EXPECT_TRUE(doc->parseError()->reason().contains(QStringLiteral("deeper than 256 levels")))
                << doc->parseError()->reason().toStdString();
            // A refused document still keeps the text it read, but no partial tree is left behind.
            EXPECT_FALSE(doc->parseError()->srcText().isEmpty());
            EXPECT_EQ(doc->documentElement(), nullptr);
        }
    }
}

// The entities a document declares expand only within their allowance: a
// small file referencing a large entity again and again, directly or
// through another entity, is refused at once naming why; an entity used
// as forms use them still loads.
TEST_F(WebTest, EntitiesThatExpandFarBeyondTheDocumentAreRefusedAtOnce)
{
    // record(declarations, text) puts the declarations in an internal subset and the text inside a
    // fixed record's description.
    const auto record = [](const QByteArray& declarations, const QByteArray& text) {
        return "<!DOCTYPE ticket [" + declarations + "]><ticket><record><name>Ann</name><description>" + text +
               "</description></record></ticket>";
    };
    // One use of the 4000-character entity stays within the allowance, and two give 8000
    // characters. 10,000 references expand to 4000 × 10000 = 40 million characters from a file of
    // about 34 KB.
    const QByteArray big = "<!ENTITY e \"" + QByteArray(4000, 'e') + "\">";
    const struct {
        const char* what;
        QByteArray document;
        QString description;  // empty: refused
    } cases[] = {
        {"a small entity", record("<!ENTITY co \"Example Company Ltd\">", "At &co;, room 4 &amp; 5"),
         "At Example Company Ltd, room 4 & 5"},
        {"a large one used a few times", record(big, "&e;&e;"), QString(8000, QLatin1Char('e'))},
        {"a large one referenced 10,000 times", record(big, QByteArray("&e;").repeated(10000)), {}},
        {"in an attribute", record(big, "<i a=\"" + QByteArray("&e;").repeated(10000) + "\"/>"), {}},
        {"through another entity",
         record("<!ENTITY a \"" + QByteArray(400, 'a') + "\"><!ENTITY b \"" + QByteArray("&a;").repeated(10) + "\">",
                QByteArray("&b;").repeated(10000)),
         {}},
    };
    auto doc = document();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_server.writeFile(QStringLiteral("r.xml"), c.document);
        const int64_t before = testsupport::threadCpuMs();
        const bool loaded = doc->load(m_server.baseAddress() + QStringLiteral("/r.xml"));
        EXPECT_LT(testsupport::threadCpuMs() - before, 5000);  // expanded, 40 MB take minutes
        // The expected text is compared at root → record (the root's last child) → description
        // (the record's last child).
        if (!c.description.isEmpty()) {
            ASSERT_TRUE(loaded) << doc->parseError()->reason().toStdString();
            EXPECT_EQ(doc->documentElement()->lastChild()->lastChild()->text(), c.description);
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(doc->parseError()->errorCode(), web::kXmlSyntaxError);
        EXPECT_TRUE(doc->parseError()->reason().startsWith(
            QStringLiteral("The entities the document declares expand to more than 10 times the text read up to them")))
            << doc->parseError()->reason().toStdString();
        // All the text here is ASCII, so the kept source text must have as many characters as the
        // document has bytes, which proves the whole file was kept.
        EXPECT_EQ(doc->parseError()->srcText().size(), c.document.size());
        EXPECT_EQ(doc->documentElement(), nullptr);
    }
}

// A document is read in the one encoding XML says it is written in, and
// what a record never needs or what would make its cost grow faster than
// its bytes is refused naming why; up to each bound it loads.
TEST_F(WebTest, EveryDocumentIsReadInOneEncodingAndWithinItsBounds)
{
    // attributes(n) gives one element with n distinct attributes, x0 through x(n-1).
    const auto attributes = [](int count) {
        QByteArray out = "<a";
        for (int i = 0; i < count; ++i)
            out += " x" + QByteArray::number(i) + "=\"1\"";
        return out + ">text</a>";
    };
    // entities(n) declares n one-character entities, none of them referenced.
    const auto entities = [](int count) {
        QByteArray out = "<!DOCTYPE a [";
        for (int i = 0; i < count; ++i)
            out += "<!ENTITY e" + QByteArray::number(i) + " \"x\">";
        return out + "]><a>text</a>";
    };
    // Counting the root and its text node, elements(n) has n + 1 nodes, so elements(kMaxXmlNodes -
    // 1) sits exactly at the bound and elements(kMaxXmlNodes) is one node over it.
    const auto elements = [](int count) { return "<a>" + QByteArray("<b/>").repeated(count - 1) + "text</a>"; };
    const struct {
        const char* what;
        QByteArray document;
        QString textOrWhy;  // the root's text, or the start of the reason a load is refused
        bool loads = true;
    } cases[] = {
        {"Latin-1 as declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xe9</a>", QStringLiteral("caf\u00e9")},
        {"UTF-8 without a declaration", "<a>caf\xc3\xa9</a>", QStringLiteral("caf\u00e9")},
        {"UTF-16 without a mark", QByteArray("<\0a\0>\0x\0<\0/\0a\0>\0", 16), QStringLiteral("x")},
        {"UTF-7 as declared", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-a+AD4-x+ADw-/a+AD4-", QStringLiteral("x")},
        {"a declaration naming two encodings",
         "<?xml version=\"1.0\" encoding=\"utf-8\" encoding=\"UTF-7\"?>+ADw-a+AD4-x+ADw-/a+AD4-",
         QStringLiteral("The XML declaration names more than one encoding (utf-8, UTF-7)"), false},
        {"an encoding no one knows", "<?xml version=\"1.0\" encoding=\"x-none\"?><a/>",
         QStringLiteral("The document's encoding \"x-none\" is not supported"), false},
        {"UTF-16 declared, ASCII written", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>",
         QStringLiteral("The document is not written in the encoding it declares (UTF-16)"), false},
        {"256 attributes", attributes(web::kMaxXmlAttributes), QStringLiteral("text")},
        {"257 attributes", attributes(web::kMaxXmlAttributes + 1),
         QStringLiteral("An element of the document has more than 256 attributes"), false},
        {"a repeated attribute", "<a x=\"1\" x=\"2\"/>", QStringLiteral("duplicate attribute"), false},
        {"1024 entities", entities(web::kMaxXmlEntities), QStringLiteral("text")},
        {"1025 entities", entities(web::kMaxXmlEntities + 1), QStringLiteral("The document declares more than 1024 entities"),
         false},
        {"100,000 nodes", elements(web::kMaxXmlNodes - 1), QStringLiteral("text")},
        {"100,001 nodes", elements(web::kMaxXmlNodes), QStringLiteral("The document has more than 100000 nodes"), false},
        {"an attribute list", "<!DOCTYPE a [<!ATTLIST a x CDATA \"1\">]><a/>",
         QStringLiteral("The document declares attributes of its elements (<!ATTLIST a>)"), false},
        {"a notation", "<!DOCTYPE a [<!NOTATION n SYSTEM \"n\">]><a/>", QStringLiteral("The document declares a notation (n)"),
         false},
        {"an entity read from outside", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>",
         QStringLiteral("The document declares an entity read from outside (e)"), false},
        {"a document type read from outside", "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>",
         QStringLiteral("The document names a document type read from outside"), false},
    };
    auto doc = document();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_server.writeFile(QStringLiteral("r.xml"), c.document);
        const bool loaded = doc->load(m_server.baseAddress() + QStringLiteral("/r.xml"));
        EXPECT_EQ(loaded, c.loads) << doc->parseError()->reason().toStdString();
        // When a load expected to succeed fails, the check above already reports it, and the text
        // check is skipped so a null documentElement is never dereferenced.
        if (c.loads && loaded) {
            EXPECT_EQ(doc->documentElement()->text(), c.textOrWhy);
        } else if (!c.loads) {
            EXPECT_EQ(doc->parseError()->errorCode(), web::kXmlSyntaxError);
            EXPECT_TRUE(doc->parseError()->reason().startsWith(c.textOrWhy)) << doc->parseError()->reason().toStdString();
            EXPECT_EQ(doc->documentElement(), nullptr);
            // On a refused load, xml() is empty as well, so nothing of the rejected text is
            // presented as a tree.
            EXPECT_TRUE(doc->xml().isEmpty());
        }
    }
}

// A reply cut short: what came is kept, and it is no missing file.
TEST_F(WebTest, AReplyCutShortKeepsWhatCameAndIsNoMissingFile)
{
    // This bare server announces 100 bytes but sends the 40 characters of the markup below and
    // then closes, so the reply ends short of its Content-Length.
    QTcpServer cutting;
    ASSERT_TRUE(cutting.listen(QHostAddress::LocalHost));
    QObject::connect(&cutting, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = cutting.nextPendingConnection();
        // Passing the socket as the context object ties the connection to the socket's life, and
        // readAll discards the request, which is not needed.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<ticket><record><f>first forty bytes</f>");
            socket->flush();
            socket->disconnectFromHost();
        });
    });
    auto doc = document();
    EXPECT_FALSE(doc->load(QStringLiteral("http://127.0.0.1:%1/1.xml").arg(cutting.serverPort())));
    // A short reply counts as a failed transfer, not as a missing file, and the 40 characters that
    // came are kept.
    EXPECT_EQ(doc->parseError()->errorCode(), web::kXmlTransferFailed);
    EXPECT_EQ(doc->parseError()->srcText(), QStringLiteral("<ticket><record><f>first forty bytes</f>"));
    EXPECT_FALSE(doc->parseError()->reason().isEmpty());
}

// Only a missing file, a 410 reply and an address of an unknown scheme count as not found. A reply
// with an error status, a time-out and a refused connection are transfer failures, and srcText
// holds a body only when one came.
TEST_F(WebTest, LoadReturnsFalseForEveryFailureButAnUnreadableLocalFile)
{
    const QString base = m_server.baseAddress();
    m_server.writeFile(QStringLiteral("bad.xml"), "<a><b>1</a>");
    m_server.writeFile(QStringLiteral("good.xml"), "<?xml version=\"1.0\"?><a><b>1</b></a>");
    m_server.script(QStringLiteral("error.xml"), {.body = "<a>1</a>", .status = 500});
    m_server.script(QStringLiteral("silent.xml"), {.silent = true});
    testsupport::writeFile(m_folder.file(QStringLiteral("local.xml")), "<a><b> local </b></a>");
    web::setRequestTimeout(300);
    m_server.script(QStringLiteral("gone.xml"), {.body = "Gone", .status = 410});
    // Only a file that is not there is nothing; one that did not come whole
    // is a file the server has.
    const struct {
        const char* what;
        QString address;
        int32_t error;  // 0: it loads
        QString text;   // what came
    } cases[] = {
        {"missing", base + QStringLiteral("/none.xml"), web::kXmlNotFound, {}},
        {"gone", base + QStringLiteral("/gone.xml"), web::kXmlNotFound, {}},
        {"error status", base + QStringLiteral("/error.xml"), web::kXmlTransferFailed, QStringLiteral("<a>1</a>")},
        {"bad XML", base + QStringLiteral("/bad.xml"), web::kXmlSyntaxError, QStringLiteral("<a><b>1</a>")},
        {"time-out", base + QStringLiteral("/silent.xml"), web::kXmlTransferFailed, {}},
        {"refused", QStringLiteral("http://127.0.0.1:%1/a.xml").arg(closedPort()), web::kXmlTransferFailed, {}},
        {"unknown scheme", QStringLiteral("ftp://127.0.0.1/a.xml"), web::kXmlNotFound, {}},
        {"missing local file", m_folder.file(QStringLiteral("none.xml")), web::kXmlNotFound, {}},
        {"good", base + QStringLiteral("/good.xml"), 0, {}},
        {"local path with backslashes", QString(m_folder.file(QStringLiteral("local.xml"))).replace('/', '\\'), 0, {}},
        {"file address", QUrl::fromLocalFile(m_folder.file(QStringLiteral("local.xml"))).toString(), 0, {}},
    };
    auto doc = document();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each load sets the result, the tree and the error code together, so a success after a
        // failure shows code 0 and empty srcText.
        EXPECT_EQ(doc->load(c.address), c.error == 0);
        EXPECT_EQ(doc->documentElement() != nullptr, c.error == 0);
        EXPECT_EQ(doc->parseError()->errorCode(), c.error);
        EXPECT_EQ(doc->parseError()->srcText(), c.text);
    }
    // An unreadable local file is the one failure that raises rather than returning false.
    EXPECT_EQ(errorOf([&] { doc->load(unreadableFile(m_folder)); }), kDenied);
    doc->setAsync(true);
    // Once async is set, load raises InvalidCall instead of starting a load.
    EXPECT_EQ(errorOf([&] { doc->load(base + QStringLiteral("/good.xml")); }), vb::err::InvalidCall);
}

TEST_F(WebTest, EveryLoadFetchesAnew)
{
    // The server already has a master file whose count reads "0" before anything is written.
    const QString address = m_server.baseAddress() + QStringLiteral("/masterTicket.xml");
    auto doc = document();
    ASSERT_TRUE(doc->load(address));
    // The path root → last child → its first text gives the count's value.
    EXPECT_EQ(doc->documentElement()->lastChild()->firstChild()->text(), QStringLiteral("0"));
    m_server.writeFile(QStringLiteral("masterTicket.xml"), "<m><count>7</count></m>");
    // After the file is rewritten, the second load must fetch it again, and the server's log shows
    // two requests, so no copy was reused.
    ASSERT_TRUE(doc->load(address));
    EXPECT_EQ(doc->documentElement()->lastChild()->firstChild()->text(), QStringLiteral("7"));
    EXPECT_EQ(m_server.requestsTo(QStringLiteral("masterTicket.xml")).size(), 2);
}

TEST_F(WebTest, WhiteSpaceTextIsDroppedAndEveryOtherNodeKeepsItsPosition)
{
    // The file mixes white-space-only text (between elements and inside <first>) with loose text,
    // a comment and a CDATA section.
    testsupport::writeFile(m_folder.file(QStringLiteral("r.xml")),
                           "<?xml version=\"1.0\"?>\n<root>\n  <first>\n  </first>\n  <!-- note -->\n"
                           "  loose text  \n  <![CDATA[ raw ]]>\n  <last>\n   a <i>b</i> c \n  </last>\n</root>\n");
    auto doc = document();
    ASSERT_TRUE(doc->load(m_folder.file(QStringLiteral("r.xml"))));
    const auto root = doc->documentElement();
    const auto children = root->childNodes();
    // Five children are left: first, the comment, the loose text, the CDATA section and last;
    // every white-space-only text node is gone.
    ASSERT_EQ(children->length(), 5);
    const int32_t types[] = {web::NODE_ELEMENT, web::NODE_COMMENT, web::NODE_TEXT, web::NODE_CDATA_SECTION,
                             web::NODE_ELEMENT};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(children->item(i)->nodeType(), types[i]) << i;
    EXPECT_FALSE(children->item(0)->hasChildNodes());
    EXPECT_EQ(children->item(0)->firstChild(), nullptr);
    // Text with content is kept, with its surrounding white space trimmed.
    EXPECT_EQ(children->item(2)->text(), QStringLiteral("loose text"));
    // text() of <last> joins its descendants, so "\n a <i>b</i> c \n" becomes "a b c".
    EXPECT_EQ(root->lastChild()->text(), QStringLiteral("a b c"));
    EXPECT_EQ(root->firstChild()->nodeName(), QStringLiteral("first"));
    // Indexes past either end return null rather than raising.
    EXPECT_EQ(children->item(5), nullptr);
    EXPECT_EQ(children->item(-1), nullptr);
}

TEST_F(WebTest, AFirstChildThatIsNotAnElementIsNoElement)
{
    testsupport::writeFile(m_folder.file(QStringLiteral("t.xml")), "<t>hello<record><a>1</a></record></t>");
    auto doc = document();
    ASSERT_TRUE(doc->load(m_folder.file(QStringLiteral("t.xml"))));
    const web::XmlNodePtr first = doc->documentElement()->firstChild();
    EXPECT_EQ(first->nodeType(), web::NODE_TEXT);
    // Casting a text node to an element through vb::objectAs raises TypeMismatch, while the record
    // element casts with a plain dynamic_pointer_cast.
    EXPECT_EQ(errorOf([&] { vb::objectAs<web::IXMLDOMElement>(first); }), vb::err::TypeMismatch);
    EXPECT_NE(std::dynamic_pointer_cast<web::IXMLDOMElement>(doc->documentElement()->lastChild()), nullptr);
}

TEST_F(WebTest, ADownloadLandsInTheCacheUnderANameTheCutGivesBack)
{
    const QString cache = web::internetCacheFolder();
    struct stat info {};
    // The cache folder must exist and be readable and writable by its owner only.
    ASSERT_EQ(::stat(QFile::encodeName(cache).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The name holds a space, "&", "#" and "%", each of which must travel percent-encoded in the
    // address.
    m_server.writeFile(QStringLiteral("uploads/a b&c#1%.txt"), "bytes of the file");
    m_server.writeFile(QStringLiteral("uploads/evil"), "x");
    // The server also answers the path that climbs out of uploads, so a download that decoded the
    // encoded slashes into real ones would still get a reply. The case below must land as "evil"
    // inside the cache.
    m_server.script(QStringLiteral("uploads/../../evil"), {.body = "x"});
    const struct {
        QString segment;  // as sent
        QString name;     // the name inside the copy's
    } cases[] = {
        {QStringLiteral("a%20b%26c%231%25.txt"), QStringLiteral("a b&c#1%.txt")},
        {QStringLiteral("..%2F..%2Fevil"), QStringLiteral("evil")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment.toStdString());
        QString path;
        ASSERT_EQ(web::URLDownloadToCacheFileA(m_server.baseAddress() + QStringLiteral("/uploads/") + c.segment, path, 300), 0);
        // The copy lands directly in the cache folder, not in a subfolder.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(cache).absoluteFilePath());
        // The cut: brackets removed, the part after the first "_", less five characters.
        QString cut = QFileInfo(path).fileName().remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        cut = cut.mid(cut.indexOf(QLatin1Char('_')) + 1);
        cut.chop(5);
        EXPECT_EQ(cut, c.name);
        // Both the upload and the climbing path serve "x", so the content checks only that the
        // download got a body, and the name shows where it landed.
        EXPECT_EQ(testsupport::readBytes(path), c.name == QLatin1String("evil") ? QByteArray("x") : QByteArray("bytes of the file"));
        QFile::remove(path);
    }
    // A name too long for the buffer or a file name: the stem is cut, the
    // extension kept.
    const QString longName = QString(236, QLatin1Char('n')) + QStringLiteral(".log");
    m_server.writeFile(QStringLiteral("uploads/") + longName, "long");
    for (const int buffer : {300, 200}) {
        SCOPED_TRACE(buffer);
        QString copy;
        ASSERT_EQ(web::URLDownloadToCacheFileA(m_server.baseAddress() + QStringLiteral("/uploads/") + longName, copy, buffer), 0);
        // The path must fit in buffer - 1 characters, leaving room for a terminator, and the file
        // name must stay within 255 bytes.
        EXPECT_LE(copy.size(), buffer - 1);
        EXPECT_LE(QFile::encodeName(QFileInfo(copy).fileName()).size(), 255);
        EXPECT_TRUE(QFileInfo(copy).fileName().endsWith(QStringLiteral("nnn.log[1].tmp"))) << copy.toStdString();
        EXPECT_EQ(testsupport::readBytes(copy), QByteArray("long"));
        QFile::remove(copy);
    }
    QString path;
    // An address ending in "/" and a file the server lacks both return kFail rather than raising.
    EXPECT_EQ(web::URLDownloadToCacheFileA(m_server.baseAddress() + QStringLiteral("/uploads/"), path, 300), kFail);
    EXPECT_EQ(web::URLDownloadToCacheFileA(m_server.baseAddress() + QStringLiteral("/uploads/none"), path, 300), kFail);
    // A 10-character buffer cannot hold any path in the cache, and a distinct code is returned.
    EXPECT_EQ(web::URLDownloadToCacheFileA(m_server.baseAddress() + QStringLiteral("/uploads/evil"), path, 10),
              static_cast<int32_t>(0x8007007A));
    // Across every failure above, path stays empty and the cache is left with no partial file.
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(QDir(cache).isEmpty());
}

TEST_F(WebTest, RepliesOverTheCapEndTheRequestAndAreNotHeld)
{
    const QString base = m_server.baseAddress();
    // 5 MB, so the announced reply is already larger than the 4 MB that srcText may keep.
    const QByteArray overCap(5 * 1024 * 1024, 'x');
    m_server.script(QStringLiteral("announced.xml"), {.body = "<a>" + overCap + "</a>"});
    m_server.script(QStringLiteral("endless.xml"), {.body = "<a>" + QByteArray(1000, 'y'), .endless = true});
    m_server.script(QStringLiteral("endless.asp"), {.body = "SUCCESS ", .endless = true});
    m_server.script(QStringLiteral("uploads/huge.bin"), {.body = QByteArray(33 * 1024 * 1024, 'z')});
    // With a 30 s time-out, only the size cap can end these replies in time.
    web::setRequestTimeout(30000);  // the cap ends them, not the time-out

    auto doc = document();
    for (const char* name : {"/announced.xml", "/endless.xml"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(doc->load(base + QLatin1String(name)));
        EXPECT_EQ(doc->parseError()->errorCode(), web::kXmlTooLarge);
        // The kept text never exceeds the 4 MB cap, whether the size was announced or streamed
        // without end.
        EXPECT_LE(doc->parseError()->srcText().size(), 4 * 1024 * 1024);
    }
    // The check runs after the loop, so parseError holds the endless reply, whose first bytes were
    // kept.
    EXPECT_TRUE(doc->parseError()->srcText().startsWith(QStringLiteral("<a>yyy")));  // what came is kept

    // A request: completed with its status, no text, nothing raised.
    for (const bool async : {false, true}) {
        auto http = request();
        http->open(QStringLiteral("POST"), base + QStringLiteral("/endless.asp"), async);
        EXPECT_EQ(errorOf([&] { http->send(); }), 0);
        while (http->readyState() != 4)
            vb::DoEvents();
        EXPECT_EQ(http->status(), 200);
        EXPECT_EQ(http->responseText(), QString());
    }

    // A download streams to its file under its own cap; nothing is left.
    QString path;
    // The 33 MB body passes the download cap and returns kDownloadTooLarge, with no path given
    // back and no file left in the cache.
    EXPECT_EQ(web::URLDownloadToCacheFileA(base + QStringLiteral("/uploads/huge.bin"), path, 300), web::kDownloadTooLarge);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(QDir(web::internetCacheFolder()).isEmpty());
}

TEST_F(WebTest, ALoadDropsWhatXmlForbidsAndTellsWhyAFileDidNotLoad)
{
    const struct {
        const char* what;
        QByteArray body;
        QString text;  // of the root
    } readable[] = {
        {"escape, form feed and \\x01 raw", "<a>red\x1b[31m page\x0c \x01" "end</a>", "red[31m page end"},
        {"as character references", "<a>x&#27;y&#x1B;z&#x9;w&#65;</a>", "xyz\twA"},
        {"as references of any padding", "<a>x&#x000000001;y&#0000000000027;z&#x0000000041;&#x110000;&#99999999999;</a>",
         "xyzA"},
        {"U+FFFF in UTF-8", "<a>p\xef\xbf\xbfq</a>", "pq"},
        {"UTF-16 with its mark", QByteArray("\xff\xfe", 2) +
                                     QByteArray(reinterpret_cast<const char*>(u"<a>u\x1bv</a>"), 2 * 10),
         "uv"},
    };
    auto doc = document();
    for (const auto& c : readable) {
        SCOPED_TRACE(c.what);
        m_server.writeFile(QStringLiteral("r.xml"), c.body);
        ASSERT_TRUE(doc->load(m_server.baseAddress() + QStringLiteral("/r.xml")));
        EXPECT_EQ(doc->documentElement()->text(), c.text);
        EXPECT_EQ(doc->parseError()->errorCode(), 0);
        // Only bodies that begin with "<" are compared with xml(); the UTF-16 one begins with its
        // mark, so its bytes are not UTF-8.
        if (c.body.startsWith('<')) {
            EXPECT_EQ(doc->xml(), QString::fromUtf8(c.body));  // the text as it came
        }
    }

    // Unclosed elements give a syntax error, and the body read is kept as srcText.
    m_server.writeFile(QStringLiteral("broken.xml"), "<ticket><record><f>Ann</f>");
    EXPECT_FALSE(doc->load(m_server.baseAddress() + QStringLiteral("/broken.xml")));
    EXPECT_EQ(doc->parseError()->errorCode(), web::kXmlSyntaxError);
    EXPECT_EQ(doc->parseError()->srcText(), QStringLiteral("<ticket><record><f>Ann</f>"));
    EXPECT_FALSE(doc->parseError()->reason().isEmpty());
    // A missing file leaves srcText empty, so nothing from the previous load remains.
    EXPECT_FALSE(doc->load(m_server.baseAddress() + QStringLiteral("/none.xml")));
    EXPECT_EQ(doc->parseError()->errorCode(), web::kXmlNotFound);
    EXPECT_EQ(doc->parseError()->srcText(), QString());
}

TEST_F(WebTest, ConnectedStateAndInjectedFaults)
{
    web::setConnectedStateForTests(false);
    // flags starts at a nonzero value, so the offline call visibly clears it.
    uint32_t flags = 7;
    EXPECT_FALSE(web::InternetGetConnectedState(&flags));
    EXPECT_EQ(flags, 0u);
    web::setConnectedStateForTests(true);
    EXPECT_TRUE(web::InternetGetConnectedState(&flags));
    EXPECT_EQ(flags, 2u);

    // The fault hook maps each address to an error or to 0. Here only x.xml fails, and load raises
    // the injected code rather than returning false.
    web::setFaultForTests([](const QString& address) { return address.endsWith(QLatin1String("x.xml")) ? kDenied : 0; });
    EXPECT_EQ(errorOf([&] { document()->load(m_server.baseAddress() + QStringLiteral("/x.xml")); }), kDenied);
    EXPECT_TRUE(document()->load(m_server.baseAddress() + QStringLiteral("/masterTicket.xml")));
}

}  // namespace

namespace {

// The test server's own pages, as the import and the form use them.
TEST_F(WebTest, TheRemovalPageRemovesWhatWasServedSinceTheMasterReadAndRenumbersTheRest)
{
    const QString base = m_server.baseAddress();
    // Three tickets are filed, each with its own attachment, f1.txt through f3.txt.
    for (int i = 1; i <= 3; ++i)
        m_server.fileTicket({.name = QStringLiteral("Caller %1").arg(i), .attachmentName = QStringLiteral("f%1.txt").arg(i),
                             .attachment = "data"});
    auto doc = document();
    ASSERT_TRUE(doc->load(base + QStringLiteral("/masterTicket.xml")));
    // Reading the master file and then tickets 1 and 2 marks those two as served since the master
    // read.
    ASSERT_TRUE(doc->load(base + QStringLiteral("/1.xml")));
    ASSERT_TRUE(doc->load(base + QStringLiteral("/2.xml")));
    // A fourth ticket filed after the master read is not among those served.
    m_server.fileTicket({.name = QStringLiteral("Caller 4")});  // filed while the run goes on
    auto http = request();
    // The id parameter lists the attachments to remove, separated by "*".
    http->open(QStringLiteral("POST"), base + QStringLiteral("/removeMasterXML.asp?id=f1.txt*f2.txt"), false);
    http->send();
    EXPECT_EQ(http->responseText(), QStringLiteral("SUCCESS"));
    // Tickets 1 and 2 and their attachments go, while ticket 3 and the late ticket 4 stay; they
    // are renumbered 1 and 2, so 3.xml no longer exists.
    EXPECT_EQ(m_server.waitingCount(), 2);
    const QDir folder(m_server.folder());
    EXPECT_FALSE(folder.exists(QStringLiteral("uploads/f1.txt")));
    EXPECT_FALSE(folder.exists(QStringLiteral("uploads/f2.txt")));
    EXPECT_TRUE(folder.exists(QStringLiteral("uploads/f3.txt")));
    EXPECT_FALSE(folder.exists(QStringLiteral("3.xml")));
    ASSERT_TRUE(doc->load(base + QStringLiteral("/1.xml")));
    // In a record, the child at index 1 holds the caller's name.
    EXPECT_EQ(doc->documentElement()->firstChild()->childNodes()->item(1)->text(), QStringLiteral("Caller 3"));
    ASSERT_TRUE(doc->load(base + QStringLiteral("/2.xml")));
    EXPECT_EQ(doc->documentElement()->firstChild()->childNodes()->item(1)->text(), QStringLiteral("Caller 4"));
    EXPECT_EQ(m_server.requestsTo(QStringLiteral("removeMasterXML.asp"))[0].idNames(),
              QStringList({QStringLiteral("f1.txt"), QStringLiteral("f2.txt")}));
}

TEST_F(WebTest, TheFormPageFilesATicketWithAFileAndAPublishedProblemType)
{
    auto http = request();
    // "*" separates the categories, and "%20%26" decodes so that the second one is "Net & Mail".
    http->open(QStringLiteral("POST"), m_server.baseAddress() + QStringLiteral("/QlnSetCategories.asp?id=Printer*Net%20%26%20Mail"), false);
    http->send();
    EXPECT_EQ(m_server.categories(), QStringList({QStringLiteral("Printer"), QStringLiteral("Net & Mail")}));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // A raw socket is used for the GET of the form page, and it is read until "</html>" arrives or
    // a wait runs out.
    socket.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray page;
    while (!page.contains("</html>") && socket.waitForReadyRead(testsupport::kProcessWaitMs))
        page += socket.readAll();
    // The form lists each published category with its "&" escaped as HTML.
    EXPECT_TRUE(page.contains("<option>Net &amp; Mail</option>"));

    // The attachment's file name carries a parent directory written with backslashes. The file's
    // content ends at the CRLF before the closing boundary.
    const QByteArray body = "--XyZ\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nAnna\r\n"
                            "--XyZ\r\nContent-Disposition: form-data; name=\"problemtype\"\r\n\r\nPrinter\r\n"
                            "--XyZ\r\nContent-Disposition: form-data; name=\"attachment\"; filename=\"..\\\\log.txt\"\r\n"
                            "Content-Type: text/plain\r\n\r\nline 1\r\nline 2\r\n--XyZ--\r\n";
    QTcpSocket post;
    post.connectToHost(QHostAddress::LocalHost, m_server.port());
    ASSERT_TRUE(post.waitForConnected(2000));
    post.write("POST /fileTicket.asp HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray reply;
    while (!reply.contains("</html>") && post.waitForReadyRead(testsupport::kProcessWaitMs))
        reply += post.readAll();
    EXPECT_TRUE(reply.contains("Ticket 1 was filed"));
    EXPECT_EQ(m_server.waitingCount(), 1);
    // The upload is stored under its bare name inside uploads, and its content has no trailing
    // CRLF.
    EXPECT_EQ(testsupport::readBytes(m_server.folder() + QStringLiteral("/uploads/log.txt")), QByteArray("line 1\r\nline 2"));
    auto doc = document();
    ASSERT_TRUE(doc->load(m_server.baseAddress() + QStringLiteral("/1.xml")));
    // In the record, index 1 holds the name, 7 the attachment and 8 the problem type.
    const auto record = doc->documentElement()->firstChild()->childNodes();
    EXPECT_EQ(record->item(1)->text(), QStringLiteral("Anna"));
    EXPECT_EQ(record->item(7)->text(), QStringLiteral("log.txt"));
    EXPECT_EQ(record->item(8)->text(), QStringLiteral("Printer"));
}

TEST_F(WebTest, TheServerWritesWhatXmlHoldsAndShortensAnUploadNameTooLong)
{
    const QString longName = QString(300, QLatin1Char('n')) + QStringLiteral(".log");
    // The subject carries a bell and the description carries ESC and form feed, characters XML 1.0
    // cannot hold, and the 300-character stem makes the upload name too long for a file name.
    const int number = m_server.fileTicket({.name = QStringLiteral("Ann"), .email = QStringLiteral("ann@example.com"),
                                            .subject = QStringLiteral("Bell\x07"),
                                            .description = QStringLiteral("red\x1b[31m\x0cpage"),
                                            .attachmentName = longName, .attachment = "log bytes"});
    ASSERT_EQ(number, 1);
    // The record file is XML as any parser reads it, without leniency.
    QDomDocument strict;
    // QDomDocument reads the record file as a strict parser would, so setContent fails if a
    // forbidden character was written.
    ASSERT_TRUE(strict.setContent(testsupport::readBytes(m_server.folder() + QStringLiteral("/1.xml"))));
    const QDomElement record = strict.documentElement().firstChildElement();
    // The forbidden characters are dropped and the rest of the text is kept, so
    // "red\x1b[31m\x0cpage" becomes "red[31mpage".
    EXPECT_EQ(record.firstChildElement(QStringLiteral("description")).text(), QStringLiteral("red[31mpage"));
    EXPECT_EQ(record.firstChildElement(QStringLiteral("subject")).text(), QStringLiteral("Bell"));
    const QString stored = record.firstChildElement(QStringLiteral("attachment")).text();
    // The stored name fits in 255 UTF-8 bytes and keeps its ".log" extension, and the upload is
    // found under that name.
    EXPECT_LE(stored.toUtf8().size(), 255);
    EXPECT_TRUE(stored.endsWith(QStringLiteral("nnn.log")));
    EXPECT_EQ(testsupport::readBytes(m_server.folder() + QStringLiteral("/uploads/") + stored), QByteArray("log bytes"));
}

TEST_F(WebTest, TheServerServesNothingThroughALink)
{
    const QString outside = m_folder.file(QStringLiteral("outside"));
    QDir().mkpath(outside);
    testsupport::writeFile(outside + QStringLiteral("/secret.xml"), "<secret>1</secret>");
    // One link points to a file outside the server folder and one to a directory outside it; a
    // load through either must fail.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.xml"), m_server.folder() + QStringLiteral("/leak.xml")));
    ASSERT_TRUE(QFile::link(outside, m_server.folder() + QStringLiteral("/linked")));
    m_server.writeFile(QStringLiteral("plain.xml"), "<plain>1</plain>");
    auto doc = document();
    EXPECT_FALSE(doc->load(m_server.baseAddress() + QStringLiteral("/leak.xml")));
    EXPECT_FALSE(doc->load(m_server.baseAddress() + QStringLiteral("/linked/secret.xml")));
    // A plain file in the same folder still loads, so the failures come from the links and not
    // from the server.
    EXPECT_TRUE(doc->load(m_server.baseAddress() + QStringLiteral("/plain.xml")));
}

TEST_F(WebTest, IdleConnectionsDoNotHoldTheServerForLong)
{
    // As many idle connections as the server takes at once.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // The 32 sockets stay open in the vector until the test ends.
    for (int i = 0; i < 32; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, m_server.port());
        ASSERT_TRUE(idle.back()->waitForConnected(2000));
    }
    web::setRequestTimeout(1000);
    QElapsedTimer clock;
    clock.start();
    bool served = false;
    // The loop retries with a 1 s time-out for up to 15 s. A request gets through only after the
    // server has dropped idle connections to make room.
    while (!served && clock.elapsed() < 15000) {
        auto http = request();
        http->open(QStringLiteral("POST"), m_server.baseAddress() + QStringLiteral("/setMonitoringFlag.asp?Flag=1"), false);
        served = errorOf([&] { http->send(); }) == 0 && http->responseText() == QLatin1String("SUCCESS");
    }
    EXPECT_TRUE(served) << "still refused after " << clock.elapsed() << " ms";
}

}  // namespace

// A caller that knows the objects only by name (a script, CallByName) reads
// the master file and confirms a flag as the import does.
TEST_F(WebTest, LateBoundCallersReachTheDocumentAndTheRequestByName)
{
    using enum vb::CallType;
    // The helper calls a member by its name string with a call type and arguments, as a caller
    // would that knows only names.
    const auto name = [](vb::ObjectPtr o, const char* member, vb::CallType type = Get, std::vector<vb::Variant> args = {}) {
        return o->invoke(QString::fromLatin1(member), type, args);
    };
    auto doc = com::CreateObject(QStringLiteral("MSXML2.DOMDocument.3.0"));
    // The property is set as "Async" and read as "async", so member names match regardless of
    // case.
    name(doc, "Async", Let, {false});
    EXPECT_FALSE(name(doc, "async").toBoolean());
    ASSERT_TRUE(name(doc, "load", Method, {m_server.baseAddress() + QStringLiteral("/masterTicket.xml")}).toBoolean());
    const auto root = name(doc, "documentElement").toObject();
    // The root's last child, then that child's first child, gives the count's text, as in
    // EveryLoadFetchesAnew.
    const auto count = name(name(root, "lastChild").toObject(), "firstChild").toObject();
    EXPECT_EQ(name(count, "text").toString(), QStringLiteral("0"));
    const auto children = name(root, "childNodes").toObject();
    EXPECT_EQ(name(children, "length").toLong(), 1);
    // An index past the end returns a null object rather than raising.
    EXPECT_EQ(name(children, "item", Get, {int32_t(3)}).toObject(), nullptr);
    // save, and load called with no argument, each raise a VB error rather than returning a value.
    EXPECT_VB_ERROR(name(doc, "save", Method, {QStringLiteral("x.xml")}), 438);
    EXPECT_VB_ERROR(name(doc, "load", Method, {}), 450);

    auto http = com::CreateObject(QStringLiteral("Microsoft.XMLHTTP"));
    name(http, "open", Method, {QStringLiteral("POST"), m_server.baseAddress() + QStringLiteral("/setMonitoringFlag.asp?Flag=1"), false});
    name(http, "send", Method);
    // A synchronous send made by name has completed by the time it returns.
    EXPECT_EQ(name(http, "readyState").toLong(), 4);
    EXPECT_TRUE(name(http, "responseText").toString().contains(QLatin1String("SUCCESS")));
}
