// One exchange with a web address or a local file, blocking or driven by
// events, with the reply parsed as HTTP/1.1 (length, chunks or until close).
#include "platform/web/detail/Transport.h"

#include "platform/win/Paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTimer>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace web::detail {

namespace {
// This caps a header block that never ends and a chunk-size line that never ends; past it the
// reply is rejected instead of buffered without end.
constexpr qsizetype kMaxHead = 64 * 1024;

// Both texts are shared by the blocking path and the event-driven path.
QString timedOutText() { return QStringLiteral("The operation timed out"); }

QString cutShortText() { return QStringLiteral("The connection with the server was reset"); }
}  // namespace

std::optional<Address> parseAddress(const QString& text)
{
    const QString address = text.trimmed();
    if (address.isEmpty())
        return std::nullopt;
    // The scheme needs at least two characters, so "C:\data\page.asp" (one letter before the
    // colon) is taken as a plain path and not as a scheme.
    static const QRegularExpression schemePattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    const QRegularExpressionMatch scheme = schemePattern.match(address);
    if (!scheme.hasMatch()) {
        // A plain path; a query ("page.asp?Flag=1") is not part of the file.
        QString path = win::toNativePath(address);
        // The query is cut from the path only; the address text keeps it, so "page.asp?Flag=1"
        // reads the file page.asp.
        const qsizetype query = path.indexOf(QLatin1Char('?'));
        if (query >= 0)
            path.truncate(query);
        return Address{address, true, {}, path};
    }
    const QString name = scheme.captured(1).toLower();
    QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    if (name == QLatin1String("file")) {
        // A file URL with a remote host has no local path, so it does not parse.
        if (!url.isLocalFile())
            return std::nullopt;
        return Address{address, true, {}, url.toLocalFile()};
    }
    // Only http and https with a non-empty host become web addresses; every other scheme gives
    // nothing.
    if ((name != QLatin1String("http") && name != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return Address{address, false, url, {}};
}

QString bodyText(const Reply& reply)
{
    // A byte-order mark is checked before the declared charset and wins over it.
    if (auto bom = QStringConverter::encodingForData(reply.body))
        return QStringDecoder(*bom).decode(reply.body);
    // The charset value stops at a quote, a semicolon or a blank, so both charset=UTF-8 and
    // charset="ISO-8859-1" yield the bare name.
    static const QRegularExpression charsetPattern(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch charset = charsetPattern.match(QString::fromLatin1(reply.contentType));
    if (charset.hasMatch()) {
        const QByteArray name = charset.captured(1).toLatin1();
        QStringDecoder decoder(name.constData());
        // An unknown charset name falls through to UTF-8.
        if (decoder.isValid())
            return decoder.decode(reply.body);
    }
    return QString::fromUtf8(reply.body);
}

Exchange::Exchange(Address address, QByteArray method, int timeoutMs, QObject* parent)
    : QObject(parent), m_address(std::move(address)), m_method(std::move(method)), m_timeoutMs(timeoutMs)
{
}

Exchange::~Exchange()
{
    if (m_socket) {
        // Signals are cut before the abort so the abort cannot call back into the handlers of an
        // object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void Exchange::readLocal()
{
    // When the resolved path comes back empty, the given path is opened as it is and reports its
    // own error.
    QString path = win::resolveExisting(m_address.localPath);
    if (path.isEmpty())
        path = m_address.localPath;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a permission error maps to access denied; every other open failure reads as not
        // found.
        if (errno == EACCES || errno == EPERM)
            fail(kAccessDenied, QStringLiteral("Access is denied."));
        else
            fail(kUnspecified, QStringLiteral("The system cannot locate the resource specified."));
        return;
    }
    struct stat info {};
    // A directory or any other file that is not regular is reported as not found.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        fail(kUnspecified, QStringLiteral("The system cannot locate the resource specified."));
        return;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            fail(kAccessDenied, QStringLiteral("Access is denied."));
            return;
        }
        if (n == 0)
            break;
        // The status is set before each body write, so a file over the cap ends in tooLarge with
        // status 200 kept.
        m_reply.status = 200;
        if (!takeBody(QByteArray::fromRawData(chunk, n))) {
            ::close(fd);
            return;
        }
    }
    ::close(fd);
    // This also gives an empty file status 200.
    m_reply.status = 200;
    finish();
}

QByteArray Exchange::requestBytes() const
{
    QByteArray target = m_address.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty() || target.startsWith('?'))
        target.prepend('/');
    QByteArray host = m_address.url.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 host contains colons and must be bracketed in the Host header; a port is appended
    // only when the address names one.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_address.url.port() != -1)
        host += ':' + QByteArray::number(m_address.url.port());
    // "Connection: close" lets a reply without length or chunks end when the peer closes.
    QByteArray request = m_method + ' ' + target + " HTTP/1.1\r\nHost: " + host +
                         "\r\nUser-Agent: Quillon\r\nAccept: */*\r\nCache-Control: no-cache\r\nConnection: close\r\n";
    // Every method other than GET states an empty body explicitly.
    if (m_method != "GET")
        request += "Content-Length: 0\r\n";
    return request + "\r\n";
}

bool Exchange::feed(const QByteArray& bytes)
{
    m_buffer += bytes;
    // The loop runs stage after stage over the buffered bytes until a stage needs more input or
    // the reply is complete.
    for (;;) {
        switch (m_stage) {
        case Stage::Head: {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_buffer.size() > kMaxHead)
                    fail(kUnspecified, QStringLiteral("The server returned an invalid or unrecognized response"));
                // While the head is still incomplete, the return is true only when the size check
                // above has just failed the exchange.
                return m_finished;
            }
            // Lines are split on LF; the CR left on each is removed by the trimming further down.
            const QList<QByteArray> lines = m_buffer.left(end).split('\n');
            m_buffer.remove(0, end + 4);
            const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
            bool number = false;
            // For "HTTP/1.1 200 OK" the second word gives 200; a line not starting with "HTTP/",
            // or a non-numeric code, fails the exchange.
            const int status = statusLine.size() >= 2 && statusLine[0].startsWith("HTTP/")
                                   ? statusLine[1].toInt(&number)
                                   : 0;
            if (!number) {
                fail(kUnspecified, QStringLiteral("The server returned an invalid or unrecognized response"));
                return true;
            }
            // An interim reply's head has already been removed from the buffer, so looping parses
            // the next head from what remains.
            if (status >= 100 && status < 200)
                continue;  // an interim reply ("100 Continue"); the real one follows
            m_reply.status = status;
            bool chunked = false;
            // The length is reset for each head, so a later head never inherits an earlier one's
            // value.
            m_remaining = -1;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = lines[i].left(colon).trimmed().toLower();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                if (name == "transfer-encoding" && value.toLower().contains("chunked"))
                    chunked = true;
                else if (name == "content-length")
                    m_remaining = std::max<qint64>(-1, value.toLongLong());
                else if (name == "content-type")
                    m_reply.contentType = value;
            }
            // HEAD, 204 and 304 carry no body whatever the headers say.
            if (m_method == "HEAD" || status == 204 || status == 304)
                m_stage = Stage::Done;
            else if (!chunked && m_remaining > m_maxBody) {
                tooLarge();  // announced: not read at all
                return true;
            }
            else if (chunked)
                m_stage = Stage::ChunkSize;
            else
                m_stage = m_remaining == 0 ? Stage::Done : Stage::Body;
            break;
        }
        case Stage::Body:
            // With no length, all buffered bytes are body until the peer closes; the return is
            // true only if taking them ended the exchange.
            if (m_remaining < 0) {
                const QByteArray bytes = std::exchange(m_buffer, {});
                return !takeBody(bytes);
            } else {
                const qsizetype take = std::min<qint64>(m_remaining, m_buffer.size());
                if (!takeBody(m_buffer.left(take)))
                    return true;
                m_buffer.remove(0, take);
                m_remaining -= take;
                // Body bytes are still due: false asks for more input.
                if (m_remaining > 0)
                    return false;
                m_stage = Stage::Done;
            }
            break;
        case Stage::ChunkSize: {
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end < 0) {
                if (m_buffer.size() > kMaxHead)  // a size line without end
                    fail(kUnspecified, QStringLiteral("The server returned an invalid or unrecognized response"));
                return m_finished;
            }
            bool number = false;
            // The size is hexadecimal and chunk extensions after ';' are dropped, so "1a;name=v"
            // gives 26.
            m_remaining = m_buffer.left(end).split(';').first().trimmed().toLongLong(&number, 16);
            m_buffer.remove(0, end + 2);
            if (!number || m_remaining < 0) {
                fail(kUnspecified, QStringLiteral("The server returned an invalid or unrecognized response"));
                return true;
            }
            // The zero-size chunk ends the reply; nothing after it is read.
            m_stage = m_remaining == 0 ? Stage::Done : Stage::ChunkData;
            break;
        }
        case Stage::ChunkData: {
            const qsizetype take = std::min<qint64>(m_remaining, m_buffer.size());
            if (!takeBody(m_buffer.left(take)))
                return true;
            m_buffer.remove(0, take);
            m_remaining -= take;
            // The bytes after a chunk are consumed only once both of them have arrived.
            if (m_remaining > 0 || m_buffer.size() < 2)
                return false;
            // These two bytes are removed without checking what they are.
            m_buffer.remove(0, 2);  // the chunk's CR LF
            m_stage = Stage::ChunkSize;
            break;
        }
        case Stage::Done:
            return true;
        }
    }
}

bool Exchange::takeBody(const QByteArray& bytes)
{
    // Once the exchange has ended, no body byte is taken.
    if (m_finished)
        return false;
    const qint64 room = m_maxBody - m_bodySize;
    // Only the room left under the cap is kept: with 10 bytes of room and 100 arriving, 10 are
    // stored and then tooLarge ends the exchange.
    const qint64 take = std::min<qint64>(room, bytes.size());
    if (m_sink) {
        if (take > 0 && m_sink->write(bytes.constData(), take) != take) {
            fail(kUnspecified, QStringLiteral("The downloaded file cannot be written"));
            return false;
        }
    } else {
        m_reply.body.append(bytes.constData(), take);
    }
    m_bodySize += take;
    // Bytes beyond the room, even a single one, end the exchange.
    if (bytes.size() > room) {
        tooLarge();
        return false;
    }
    return true;
}

void Exchange::tooLarge()
{
    // The status stays; the rest of the body is never read.
    m_reply.error = kTooLarge;
    // With the default cap, 4194304 / 1048576 prints "4 MB".
    m_reply.errorText = QStringLiteral("The reply is larger than %1 MB").arg(m_maxBody / (1024 * 1024));
    finish();
}

bool Exchange::endOfStream()
{
    // A close marks the end of the body only when no length and no chunks were given; in any other
    // unfinished stage the reply counts as cut short.
    if (m_stage == Stage::Body && m_remaining < 0)
        m_stage = Stage::Done;
    return m_stage == Stage::Done;
}

void Exchange::fail(int32_t error, const QString& text)
{
    // The first outcome wins; a later failure never overwrites a finished reply.
    if (m_finished)
        return;
    m_reply.error = error;
    m_reply.errorText = text;
    // A failure zeroes the status; the body keeps what came before it.
    m_reply.status = 0;
    finish();
}

void Exchange::finish()
{
    // finish is idempotent, so finished() is emitted at most once.
    if (m_finished)
        return;
    m_finished = true;
    if (m_timer)
        m_timer->stop();
    if (m_socket) {
        // Disconnecting before the abort keeps the abort's own signals out of the handlers.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit finished();
}

bool Exchange::injectedFault()
{
    if (const int32_t error = faultFor(m_address.text)) {
        // A fault registered for this exact address text ends the exchange before any I/O.
        fail(error, error == kAccessDenied ? QStringLiteral("Access is denied.") : QStringLiteral("Injected fault"));
        return true;
    }
    return false;
}

Reply Exchange::runBlocking()
{
    if (injectedFault())
        return m_reply;
    if (m_address.local) {
        readLocal();
        return m_reply;
    }
    QElapsedTimer clock;
    clock.start();
    // One deadline covers connecting, the TLS handshake, writing and reading: with a 30000 ms
    // limit and 1200 ms spent connecting, 28800 ms remain.
    const auto left = [&] { return static_cast<int>(std::max<qint64>(0, m_timeoutMs - clock.elapsed())); };
    const bool secure = m_address.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    auto* socket = new QSslSocket(this);
    m_socket = socket;
    // When the address names no port, 443 is used for https and 80 otherwise.
    const quint16 port = static_cast<quint16>(m_address.url.port(secure ? 443 : 80));
    const auto socketFailed = [&] {
        // A spent deadline reports the time-out text instead of the socket's own error.
        fail(kUnspecified, left() == 0 ? timedOutText() : socket->errorString());
        return m_reply;
    };
    if (secure) {
        socket->connectToHostEncrypted(m_address.url.host(), port);
        // The wait is always at least 1 ms, never 0 or negative.
        if (!socket->waitForEncrypted(std::max(1, left())))
            return socketFailed();
    } else {
        socket->connectToHost(m_address.url.host(), port);
        if (!socket->waitForConnected(std::max(1, left())))
            return socketFailed();
    }
    socket->write(requestBytes());
    // The request must be fully written before reading starts; each flush waits only for the time
    // still left.
    while (socket->bytesToWrite() > 0) {
        if (left() == 0 || !socket->waitForBytesWritten(left()))
            return socketFailed();
    }
    while (!m_finished) {
        // Reading stops when the deadline passes or the wait fails; a completed reply ends the
        // loop through finish.
        if (left() > 0 && socket->waitForReadyRead(left())) {
            if (feed(socket->readAll()))
                finish();
            continue;
        }
        // A close by the peer is judged like onDisconnected: the remaining bytes may complete the
        // reply, and otherwise it was cut short.
        if (socket->error() == QAbstractSocket::RemoteHostClosedError ||
            socket->state() == QAbstractSocket::UnconnectedState) {
            if (feed(socket->readAll()) || endOfStream())
                finish();
            else
                fail(kUnspecified, cutShortText());
        } else {
            // socketFailed ends the exchange, so the loop ends.
            socketFailed();
        }
    }
    return m_reply;
}

Reply Exchange::runWaiting()
{
    // Without an application object there is no event loop to drive the socket, so the blocking
    // path is used.
    if (!QCoreApplication::instance())
        return runBlocking();
    start();
    // The reply, its time-out and the program's own work all come as events
    // of this thread: sleep until the next one instead of spinning.
    while (!m_finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return m_reply;
}

// The timer starts before connecting, so the single time-out covers the connection, the handshake
// and the whole reply.
void Exchange::start()
{
    if (injectedFault())
        return;
    if (m_address.local) {
        readLocal();
        return;
    }
    const bool secure = m_address.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    auto* socket = new QSslSocket(this);
    m_socket = socket;
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // The time-out fails the exchange, and finish then aborts the socket.
    connect(m_timer, &QTimer::timeout, this, [this] { fail(kUnspecified, timedOutText()); });
    connect(socket, &QIODevice::readyRead, this, &Exchange::onReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &Exchange::onDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &Exchange::onSocketError);
    const auto sendRequest = [this] { m_socket->write(requestBytes()); };
    const quint16 port = static_cast<quint16>(m_address.url.port(secure ? 443 : 80));
    m_timer->start(m_timeoutMs);
    if (secure) {
        // For https, the request is written only after the handshake completes, not when the
        // connection opens.
        connect(socket, &QSslSocket::encrypted, this, sendRequest);
        socket->connectToHostEncrypted(m_address.url.host(), port);
    } else {
        connect(socket, &QAbstractSocket::connected, this, sendRequest);
        socket->connectToHost(m_address.url.host(), port);
    }
}

void Exchange::onReadyRead()
{
    // Bytes that arrive after the end are ignored.
    if (!m_finished && feed(m_socket->readAll()))
        finish();
}

void Exchange::onDisconnected()
{
    if (m_finished)
        return;
    // The last buffered bytes are fed first; the close then either completes an until-close body
    // or counts as a cut.
    if (feed(m_socket->readAll()) || endOfStream())
        finish();
    else
        fail(kUnspecified, cutShortText());
}

void Exchange::onSocketError()
{
    // A remote close is not an error here; onDisconnected decides the outcome.
    if (m_finished || m_socket->error() == QAbstractSocket::RemoteHostClosedError)
        return;  // the close itself ends the reply (onDisconnected)
    fail(kUnspecified, m_socket->errorString());
}

}  // namespace web::detail
