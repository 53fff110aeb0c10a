// The test web-form server keeps to its folder and to its user: it follows
// no link its folder holds, serves no folder another user may write in or
// owns, writes its files for its user alone whatever the umask, and keeps
// answering callers while idle connections are held against it.
#include "tests/platform/web/server/WebFormServer.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::TempFolder;
using testsupport::WebFormServer;

// One request over a plain socket; the whole reply, or what came of it
// within the wait (nothing when the server dropped the connection).
QByteArray exchange(quint16 port, const QByteArray& request, int waitMs = 5000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);  // goes as soon as the connection is made
    if (!socket.waitForConnected(waitMs))
        return {};
    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    while (clock.elapsed() < waitMs && socket.waitForReadyRead(static_cast<int>(waitMs - clock.elapsed())))
        reply += socket.readAll();
    return reply + socket.readAll();
}

QByteArray post(const WebFormServer& server, const QByteArray& target)
{
    return exchange(server.port(), "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
}

QByteArray get(const WebFormServer& server, const QByteArray& target)
{
    return exchange(server.port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
}

QString modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    return QString::number(info.st_mode & 07777, 8);
}

// A web folder beside a folder of someone else's: the victim's file the
// server must never reach through a link planted in its folder.
struct Site {
    TempFolder tmp;
    const QString victim = tmp.file(QStringLiteral("victim"));
    const QString victimFile = victim + QStringLiteral("/important.doc");
    std::unique_ptr<WebFormServer> server;

    Site()
    {
        QDir().mkpath(victim);
        testsupport::writeFile(victimFile, "the victim's own");
        server = std::make_unique<WebFormServer>(tmp.file(QStringLiteral("web")));
    }
    QString web(const QString& name) const { return server->folder() + QLatin1Char('/') + name; }
    // Replaces what the server holds under the name by a link to the
    // victim's file, or to the victim's folder.
    void plantLink(const QString& name, bool toFolder) const
    {
        if (QFileInfo(web(name)).isDir())
            QDir(web(name)).removeRecursively();
        QFile::remove(web(name));
        ASSERT_TRUE(QFile::link(toFolder ? victim : victimFile, web(name))) << qPrintable(name);
    }
    void fileTwo() const
    {
        server->fileTicket({.name = QStringLiteral("Ann")});
        server->fileTicket({.name = QStringLiteral("Bob")});
    }
};

TEST(WebFormServerTest, ALinkInItsFolderIsNeitherWrittenRenamedReadRemovedNorServed)
{
    struct Case {
        const char* what;
        const char* link;  // the name in the web folder
        bool toFolder;
        std::function<void(Site&)> before;  // what the folder held before the link
        std::function<void(Site&)> act;
        const char* served;  // a path that would reach the victim's file through the link
    };
    const auto noSetup = [](Site&) {};
    const Case cases[] = {
        {"the flag written through monitoringFlag.txt", "monitoringFlag.txt", false, noSetup,
         [](Site& s) { post(*s.server, "/setMonitoringFlag.asp?Flag=1"); }, "/monitoringFlag.txt"},
        {"the problem types written through categories.txt", "categories.txt", false, noSetup,
         [](Site& s) { post(*s.server, "/QlnSetCategories.asp?id=Printer*Network"); }, "/categories.txt"},
        {"a token written through checkMonitorToken.xml", "checkMonitorToken.xml", false, noSetup,
         [](Site& s) { s.server->setToken(3); }, "/checkMonitorToken.xml"},
        {"a ticket filed through masterTicket.xml", "masterTicket.xml", false, noSetup,
         [](Site& s) { s.server->fileTicket({.name = QStringLiteral("Ann")}); }, "/masterTicket.xml"},
        {"a record written by hand through 1.xml", "1.xml", false, noSetup,
         [](Site& s) { s.server->writeFile(QStringLiteral("1.xml"), "<ticket/>"); }, "/1.xml"},
        {"an upload planted through uploads", "uploads", true, noSetup,
         [](Site& s) {
             EXPECT_EQ(s.server->fileTicket({.name = QStringLiteral("Eve"), .attachmentName = QStringLiteral("planted.txt"),
                                             .attachment = "planted"}),
                       0);
         },
         "/uploads/important.doc"},
        {"an upload removed through uploads", "uploads", true, noSetup,
         [](Site& s) { post(*s.server, "/removeMasterXML.asp?id=important.doc"); }, "/uploads/important.doc"},
        {"a served record made a link before the removal", "1.xml", false,
         [](Site& s) {
             s.fileTwo();
             get(*s.server, "/masterTicket.xml");
             get(*s.server, "/1.xml");
         },
         [](Site& s) { post(*s.server, "/removeMasterXML.asp"); }, "/1.xml"},
        {"a record made a link before the renumbering", "2.xml", false,
         [](Site& s) {
             s.fileTwo();
             s.server->fileTicket({.name = QStringLiteral("Cy")});
             get(*s.server, "/masterTicket.xml");
             get(*s.server, "/1.xml");
         },
         [](Site& s) { post(*s.server, "/removeMasterXML.asp"); }, "/2.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        ASSERT_TRUE(site.server->isListening()) << qPrintable(site.server->refusal());
        c.before(site);
        site.plantLink(QString::fromLatin1(c.link), c.toFolder);
        c.act(site);
        const QByteArray served = get(*site.server, c.served);
        EXPECT_TRUE(served.startsWith("HTTP/1.1 404")) << served.constData();
        EXPECT_FALSE(served.contains("victim")) << served.constData();
        // The victim's folder is as it was, and the link is where it was.
        EXPECT_EQ(QDir(site.victim).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("important.doc")});
        EXPECT_EQ(testsupport::readBytes(site.victimFile), QByteArray("the victim's own"));
        const QFileInfo link(site.web(QString::fromLatin1(c.link)));
        EXPECT_TRUE(link.isSymLink());
        EXPECT_EQ(link.symLinkTarget(), c.toFolder ? site.victim : site.victimFile);
    }
}

TEST(WebFormServerTest, AFolderOthersMayWriteInOrAnotherUserOwnsIsRefusedWithAMessage)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::function<void(const QString& web, const QString& own)> make;
        const char* message;  // empty: served
    };
    const auto mode = [](const QString& path, mode_t m) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), m), 0); };
    const Case cases[] = {
        {"others may write in it", [&](const QString& web, const QString&) { QDir().mkpath(web); mode(web, 0777); },
         "Others may write in the folder"},
        {"its group may write in it", [&](const QString& web, const QString&) { QDir().mkpath(web); mode(web, 0770); },
         "Others may write in the folder"},
        {"others may write in its uploads",
         [&](const QString& web, const QString&) {
             QDir().mkpath(web + QStringLiteral("/uploads"));
             mode(web + QStringLiteral("/uploads"), 0757);
         },
         "Others may write in the folder"},
        {"it is a link to a folder of the user's own",
         [](const QString& web, const QString& own) { QDir().mkpath(own); ASSERT_TRUE(QFile::link(own, web)); }, "is a link"},
        {"its uploads are a link to a folder of the user's own",
         [](const QString& web, const QString& own) {
             QDir().mkpath(web);
             QDir().mkpath(own);
             ASSERT_TRUE(QFile::link(own, web + QStringLiteral("/uploads")));
         },
         "is a link"},
        {"it is a file", [](const QString& web, const QString&) { testsupport::writeFile(web, "x"); }, "is not a folder"},
        {"it is the user's own and others may read it", [&](const QString& web, const QString&) { QDir().mkpath(web); mode(web, 0755); },
         ""},
    };
    const auto check = [](const QString& web, const char* message) {
        WebFormServer server(web);
        if (*message == '\0') {
            EXPECT_TRUE(server.isListening());
            EXPECT_EQ(server.refusal(), QString());
            EXPECT_EQ(modeOf(web), QStringLiteral("700"));
            return;
        }
        EXPECT_FALSE(server.isListening());
        EXPECT_TRUE(server.refusal().contains(QLatin1String(message))) << qPrintable(server.refusal());
        EXPECT_TRUE(server.refusal().contains(web)) << qPrintable(server.refusal());
        // Nothing was written in it.
        EXPECT_FALSE(QFile::exists(web + QStringLiteral("/masterTicket.xml")));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tmp;
        const QString web = tmp.file(QStringLiteral("web"));
        c.make(web, tmp.file(QStringLiteral("own")));
        check(web, c.message);
    }
    // A folder another user made first (the tests may run as root: the
    // folder is given to nobody).
    if (root) {
        SCOPED_TRACE("another user's folder");
        TempFolder tmp;
        const QString web = tmp.file(QStringLiteral("web"));
        QDir().mkpath(web);
        ASSERT_EQ(::chown(QFile::encodeName(web).constData(), 65534, 65534), 0);
        mode(web, 0755);
        check(web, "belongs to another user");
    }

    // The command line says why and ends.
    TempFolder tmp;
    const QString web = tmp.file(QStringLiteral("web"));
    QDir().mkpath(web);
    mode(web, 0777);
    QProcess program;
    program.start(testsupport::buildDir() + QStringLiteral("/tests/platform/web/server/webformserver"), {web});
    ASSERT_TRUE(program.waitForStarted(testsupport::kProcessWaitMs)) << qPrintable(program.program());
    ASSERT_TRUE(program.waitForFinished(testsupport::kProcessWaitMs));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains("Others may write in the folder " + QFile::encodeName(web)));
}

TEST(WebFormServerTest, WhatItWritesIsTheUsersAloneWhateverTheUmask)
{
    struct Case {
        const char* what;
        mode_t umask;
        bool existing;  // the folder was there, 0755, with a master file 0644
    };
    const Case cases[] = {
        {"no umask", 0000, false},
        {"the usual umask", 0022, false},
        {"a umask that takes the owner's write", 0277, false},
        {"an older folder others may read", 0000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tmp;
        const QString web = tmp.file(QStringLiteral("web"));
        if (c.existing) {
            QDir().mkpath(web);
            ::chmod(QFile::encodeName(web).constData(), 0755);
            testsupport::writeFile(web + QStringLiteral("/masterTicket.xml"), "<master><count>0</count></master>");
            ::chmod(QFile::encodeName(web + QStringLiteral("/masterTicket.xml")).constData(), 0644);
        }
        const mode_t before = ::umask(c.umask);
        {
            WebFormServer server(web);
            EXPECT_TRUE(server.isListening()) << qPrintable(server.refusal());
            post(server, "/setMonitoringFlag.asp?Flag=1");
            post(server, "/QlnSetCategories.asp?id=Printer");
            server.fileTicket({.name = QStringLiteral("Ann"), .attachmentName = QStringLiteral("log.txt"), .attachment = "log"});
            server.fileTicket({.name = QStringLiteral("Bob")});
            server.writeFile(QStringLiteral("uploads/by hand.txt"), "x");
            get(server, "/masterTicket.xml");
            get(server, "/1.xml");
            post(server, "/removeMasterXML.asp?id=log.txt");  // removes, renumbers, rewrites the master
        }
        ::umask(before);
        QStringList wrong;
        int files = 0;
        if (modeOf(web) != QLatin1String("700"))
            wrong << web + QLatin1Char(' ') + modeOf(web);
        for (QDirIterator it(web, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            const QString want = QFileInfo(path).isDir() ? QStringLiteral("700") : QStringLiteral("600");
            files += QFileInfo(path).isFile();
            if (modeOf(path) != want)
                wrong << path + QLatin1Char(' ') + modeOf(path);
        }
        EXPECT_EQ(files, 6);  // token, master, flag, categories, 1.xml, the file by hand
        EXPECT_TRUE(wrong.isEmpty()) << qPrintable(wrong.join(QLatin1Char('\n')));
    }
}

// Record numbers start again after every removal, and an upload the
// helpdesk could not fetch stays on the server, named in its ticket: a
// later upload of the same name and number takes a free name instead.
TEST(WebFormServerTest, AnUploadNeverReplacesAnEarlierOne)
{
    TempFolder tmp;
    WebFormServer server(tmp.file(QStringLiteral("web")));
    const QString uploads = server.folder() + QStringLiteral("/uploads/");
    server.writeFile(QStringLiteral("uploads/a.txt"), "left by an earlier caller");
    server.writeFile(QStringLiteral("uploads/1-a.txt"), "left by an earlier record 1");
    static const QRegularExpression attachment(QStringLiteral("<attachment>(.*)</attachment>"));
    QStringList names;
    for (const QByteArray bytes : {"the new record 1", "the next new record 1"}) {
        server.writeFile(QStringLiteral("masterTicket.xml"), "<master><count>0</count></master>");  // as a removal leaves it
        ASSERT_EQ(server.fileTicket({.name = QStringLiteral("Ann"), .attachmentName = QStringLiteral("a.txt"), .attachment = bytes}), 1);
        const QString record = QString::fromUtf8(testsupport::readBytes(server.folder() + QStringLiteral("/1.xml")));
        const QString name = attachment.match(record).captured(1);
        EXPECT_EQ(testsupport::readBytes(uploads + name), bytes) << qPrintable(name);
        names << name;
    }
    EXPECT_EQ(testsupport::readBytes(uploads + QStringLiteral("a.txt")), "left by an earlier caller");
    EXPECT_EQ(testsupport::readBytes(uploads + QStringLiteral("1-a.txt")), "left by an earlier record 1");
    EXPECT_EQ(names, QStringList({QStringLiteral("1-2-a.txt"), QStringLiteral("1-3-a.txt")}));
    EXPECT_EQ(QDir(uploads).entryList(QDir::Files).size(), 4);
}

// Connections held open without a request, each opened again as soon as
// the server drops it, from a thread of their own.
class IdleCrowd : public QThread {
public:
    IdleCrowd(quint16 port, int size) : m_port(port), m_size(size) {}
    std::atomic<int> connects{0};
    std::atomic<int> drops{0};

protected:
    void run() override
    {
        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        for (int i = 0; i < m_size; ++i) {
            crowd.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket* socket = crowd.back().get();
            QObject::connect(socket, &QTcpSocket::connected, [this] { ++connects; });
            QObject::connect(socket, &QTcpSocket::stateChanged, socket, [this, socket](QAbstractSocket::SocketState state) {
                if (state != QAbstractSocket::UnconnectedState)
                    return;
                ++drops;
                QTimer::singleShot(0, socket, [this, socket] { socket->connectToHost(QHostAddress::LocalHost, m_port); });
            });
            socket->connectToHost(QHostAddress::LocalHost, m_port);
        }
        exec();
        for (auto& socket : crowd)
            socket->disconnect();
    }

private:
    const quint16 m_port;
    const int m_size;
};

TEST(WebFormServerTest, IdleConnectionsOpenedAgainAsTheyDropLeaveRoomForCallers)
{
    TempFolder tmp;
    WebFormServer server(tmp.file(QStringLiteral("web")));
    ASSERT_TRUE(server.isListening());
    IdleCrowd crowd(server.port(), 40);
    crowd.start();
    // Every place taken, and the connections beyond them dropped and back.
    const bool pressing = QTest::qWaitFor([&] { return crowd.connects >= 40 && crowd.drops >= 8; }, testsupport::kProcessWaitMs);
    // A caller whose request had not come yet when its place was given up
    // (on a busy machine its sending thread may wait its turn) tries once
    // more, as a client whose connection dropped does; held out by the
    // crowd, it would wait out its time-out and be answered never.
    int answered = 0;
    for (int i = 0; pressing && i < 20; ++i)
        for (int attempt = 0; attempt < 2; ++attempt)
            if (post(server, "/setMonitoringFlag.asp?Flag=1").contains("SUCCESS")) {
                ++answered;
                break;
            }
    crowd.quit();
    crowd.wait();
    ASSERT_TRUE(pressing) << crowd.connects << " connects, " << crowd.drops << " drops";
    EXPECT_EQ(answered, 20);
}

}  // namespace
