#include "platform/win/WindowMessage.h"

#include "platform/win/RuntimeDir.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <algorithm>
#include <limits>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

namespace win {

namespace {

// Frame: magic, message, wParam, lParam, and the time (milliseconds since
// the epoch) after which the sender no longer waits, or kNoTimeLimit
// (little-endian); reply: 32-bit result. A receiver that reads a frame after
// that time drops it: the sender has given up, and a command it was told did
// not arrive must not run. A sender without a time-out waits until the
// answer comes or the connection breaks: the kernel breaks it when the
// receiver's process ends or closes the window, whether or not it had taken
// the connection yet, so a busy receiver is waited for and a dead one is not.
constexpr quint32 kMagic = 0x47534D51;  // "QMSG"
constexpr int kFrameSize = 4 + 4 + 8 + 8 + 8;
constexpr int kProbeTimeoutMs = 2000;
constexpr qint64 kNoTimeLimit = std::numeric_limits<qint64>::max();

int& timeOutLimitForTests()
{
    static int limit = 0;
    return limit;
}

QHash<QString, MessageWindow*>& localWindows()
{
    static QHash<QString, MessageWindow*> windows;
    return windows;
}

// The socket of a caption: its hash, so any caption makes a valid file name.
QString endpointPath(const QString& caption)
{
    const QString folder = detail::runtimeFolder(QStringLiteral("windows"));
    if (folder.isEmpty())
        return {};
    const QByteArray hash = QCryptographicHash::hash(caption.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return folder + QLatin1Char('/') + QString::fromLatin1(hash);
}

bool liveEndpoint(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool live = probe.waitForConnected(kProbeTimeoutMs);
    probe.abort();
    return live;
}

}  // namespace

uint32_t RegisterWindowMessage(const QString& name)
{
    // FNV-1a over the case-folded name: the same id in every process.
    uint32_t hash = 2166136261u;
    for (QChar c : name.toCaseFolded()) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return 0xC000u + (hash % 0x4000u);
}

struct MessageWindow::Impl {
    QLocalServer* server = nullptr;
    WindowProc proc;
    QString path;
};

MessageWindow::MessageWindow(const QString& caption, QObject* parent)
    : QObject(parent), m_caption(caption), m_impl(std::make_unique<Impl>())
{
    m_impl->proc = [](uint32_t, int64_t, int64_t) { return 0; };
    m_impl->path = endpointPath(caption);
    if (m_impl->path.isEmpty() || localWindows().contains(caption))
        return;  // a window of this process keeps the caption

    auto* server = new QLocalServer(this);
    // No socket options: with them Qt binds elsewhere and renames the socket
    // over an existing one, taking a live window's caption. The folder is
    // private to the user already.
    bool listening = server->listen(m_impl->path);
    if (!listening && server->serverError() == QAbstractSocket::AddressInUseError && !liveEndpoint(m_impl->path)) {
        // Left by a process that crashed: nobody answers on it.
        QLocalServer::removeServer(m_impl->path);
        listening = server->listen(m_impl->path);
    }
    if (!listening) {
        // A live window has this caption already: this one runs without
        // receiving anything.
        delete server;
        return;
    }
    m_impl->server = server;
    localWindows().insert(caption, this);

    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_impl->server ? m_impl->server->nextPendingConnection() : nullptr) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->bytesAvailable() >= kFrameSize) {
                    const QByteArray frame = socket->read(kFrameSize);
                    const auto* d = reinterpret_cast<const uchar*>(frame.constData());
                    if (qFromLittleEndian<quint32>(d) != kMagic) {
                        socket->abort();
                        return;
                    }
                    const uint32_t message = qFromLittleEndian<quint32>(d + 4);
                    const int64_t wParam = qFromLittleEndian<qint64>(d + 8);
                    const int64_t lParam = qFromLittleEndian<qint64>(d + 16);
                    const qint64 senderGivesUp = qFromLittleEndian<qint64>(d + 24);
                    if (QDateTime::currentMSecsSinceEpoch() >= senderGivesUp) {
                        socket->abort();
                        return;
                    }
                    int32_t result = 0;
                    try {
                        result = deliver(message, wParam, lParam);
                    } catch (...) {
                        qWarning("MessageWindow: the window procedure of \"%s\" failed",
                                 qPrintable(m_caption));
                    }
                    uchar reply[4];
                    qToLittleEndian<qint32>(result, reply);
                    socket->write(reinterpret_cast<const char*>(reply), 4);
                    socket->flush();
                }
            });
        }
    });
}

MessageWindow::~MessageWindow() { close(); }

bool MessageWindow::receiving() const { return m_impl->server != nullptr; }

WindowProc MessageWindow::setWindowProc(WindowProc proc) { return std::exchange(m_impl->proc, std::move(proc)); }

void MessageWindow::close()
{
    if (!m_impl->server)
        return;
    if (localWindows().value(m_caption) == this)
        localWindows().remove(m_caption);
    m_impl->server->close();  // removes the socket file
    delete m_impl->server;
    m_impl->server = nullptr;
}

int32_t MessageWindow::deliver(uint32_t message, int64_t wParam, int64_t lParam)
{
    WindowProc proc = m_impl->proc;  // the procedure may replace itself
    return proc ? proc(message, wParam, lParam) : 0;
}

WindowHandle FindWindow(const QString& caption)
{
    if (localWindows().contains(caption))
        return {caption, true};
    const QString path = endpointPath(caption);
    return {caption, !path.isEmpty() && liveEndpoint(path)};
}

SendResult SendMessage(const WindowHandle& window, uint32_t message, int64_t wParam, int64_t lParam, int32_t* result,
                       int timeoutMs)
{
    if (!window)
        return SendResult::NoSuchWindow;
    if (MessageWindow* local = localWindows().value(window.caption)) {
        const int32_t r = local->deliver(message, wParam, lParam);
        if (result)
            *result = r;
        return SendResult::Delivered;
    }
    const QString path = endpointPath(window.caption);
    if (path.isEmpty())
        return SendResult::NoSuchWindow;
    const bool timed = timeoutMs >= 0;
    if (timed && timeOutLimitForTests() > 0)
        timeoutMs = std::min(timeoutMs, timeOutLimitForTests());
    const QDeadlineTimer deadline = timed ? QDeadlineTimer(timeoutMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    // What is left of the wait for one socket call (-1: no limit).
    const auto remaining = [&]() -> int {
        return timed ? static_cast<int>(std::max<qint64>(1, deadline.remainingTime())) : -1;
    };
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timed ? std::min(kProbeTimeoutMs, remaining()) : kProbeTimeoutMs))
        return SendResult::NoSuchWindow;
    uchar frame[kFrameSize];
    qToLittleEndian<quint32>(kMagic, frame);
    qToLittleEndian<quint32>(message, frame + 4);
    qToLittleEndian<qint64>(wParam, frame + 8);
    qToLittleEndian<qint64>(lParam, frame + 16);
    qToLittleEndian<qint64>(timed ? QDateTime::currentMSecsSinceEpoch() + std::max<qint64>(0, deadline.remainingTime())
                                  : kNoTimeLimit,
                            frame + 24);
    socket.write(reinterpret_cast<const char*>(frame), kFrameSize);
    if (!socket.waitForBytesWritten(remaining()))
        return socket.state() == QLocalSocket::ConnectedState ? SendResult::TimedOut : SendResult::NoSuchWindow;
    while (socket.bytesAvailable() < 4) {
        if (deadline.hasExpired())
            return SendResult::TimedOut;
        if (!socket.waitForReadyRead(remaining())) {
            if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() < 4)
                return SendResult::NoSuchWindow;  // the receiver went away
            if (deadline.hasExpired())
                return SendResult::TimedOut;
        }
    }
    const QByteArray reply = socket.read(4);
    if (result)
        *result = qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(reply.constData()));
    socket.disconnectFromServer();
    return SendResult::Delivered;
}

void setTimeOutLimitForTests(int ms) { timeOutLimitForTests() = ms; }

}  // namespace win
