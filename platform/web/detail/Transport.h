#pragma once
// The web stand-ins' one transport: an address told apart into http(s) or a
// local file, and one exchange with it. An exchange runs either blocking
// (the caller's thread waits on the socket alone; no other event of the
// program runs meanwhile) or as events run (the socket's signals drive it,
// the caller either returning at once or waiting for the end), always under
// a time-out. Only platform/web includes this header.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>

class QIODevice;
class QTcpSocket;
class QTimer;

namespace web::detail {

// The error numbers the web components raise or hand back.
constexpr int32_t kMalformedAddress = static_cast<int32_t>(0x800401E4);  // MK_E_SYNTAX
constexpr int32_t kUnspecified = static_cast<int32_t>(0x80004005);       // E_FAIL
constexpr int32_t kAccessDenied = static_cast<int32_t>(0x80070005);      // E_ACCESSDENIED
constexpr int32_t kTooLarge = static_cast<int32_t>(0x800C0008);          // INET_E_DOWNLOAD_FAILURE

// The most a reply body may hold in memory: far above any record, token or
// page reply of the web form.
constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;

struct Address {
    QString text;       // as given
    bool local = false;
    QUrl url;           // http or https
    QString localPath;  // a file on disk ("/" separators, no query)
};

// "http://…", "https://…", "file:…" or a plain path ("\" or "/"); nothing for
// an address that does not parse or names another scheme.
std::optional<Address> parseAddress(const QString& text);

struct Reply {
    int32_t error = 0;  // 0, or one of the numbers above
    QString errorText;
    int status = 0;     // HTTP status; 200 for a local file read
    QByteArray contentType;
    // The body; with kTooLarge the status stays and the body holds what came
    // up to the cap; after another failure (a cut, the time-out) the status
    // is 0 and the body holds what came before it. Nothing when it went to
    // a file.
    QByteArray body;
};

// The reply's body as text: the charset of its content type, a byte-order
// mark, or UTF-8.
QString bodyText(const Reply& reply);

// The fault tests injected for an address (Web.h), or 0.
int32_t faultFor(const QString& address);

class Exchange : public QObject {
    Q_OBJECT
public:
    Exchange(Address address, QByteArray method, int timeoutMs, QObject* parent = nullptr);
    ~Exchange() override;

    // The body goes to `sink` instead of memory (a download), and the
    // exchange ends with kTooLarge once the body passes `maxBytes` (default
    // kMaxReplyBytes). Set before running.
    void setBodyLimit(qint64 maxBytes) { m_maxBody = maxBytes; }
    void setBodySink(QIODevice* sink) { m_sink = sink; }

    // Runs to the end before returning; nothing else of the program runs.
    Reply runBlocking();
    // Runs to the end before returning, the program's events running
    // meanwhile (the caller waits as a synchronous call does, the program
    // does not).
    Reply runWaiting();

    // Starts the exchange; it goes on as the program's events run and emits
    // finished() once. A local file is read at once (finished() is still
    // emitted from the event loop).
    void start();
    bool isFinished() const { return m_finished; }
    const Reply& reply() const { return m_reply; }

signals:
    void finished();

private:
    bool injectedFault();
    void readLocal();
    QByteArray requestBytes() const;
    // Takes received bytes; true once the whole reply is in.
    bool feed(const QByteArray& bytes);
    // Takes body bytes into memory or the sink; false when that ended the
    // exchange (over the cap, or the sink failed).
    bool takeBody(const QByteArray& bytes);
    bool endOfStream();  // the peer closed: true when that ends the body
    void fail(int32_t error, const QString& text);
    void tooLarge();
    void finish();
    void onReadyRead();
    void onDisconnected();
    void onSocketError();

    Address m_address;
    QByteArray m_method;
    int m_timeoutMs;
    QTcpSocket* m_socket = nullptr;
    QTimer* m_timer = nullptr;
    Reply m_reply;
    bool m_finished = false;
    qint64 m_maxBody = kMaxReplyBytes;
    qint64 m_bodySize = 0;
    QIODevice* m_sink = nullptr;

    // Reply parsing.
    enum class Stage { Head, Body, ChunkSize, ChunkData, Done } m_stage = Stage::Head;
    QByteArray m_buffer;
    qint64 m_remaining = -1;  // body or chunk bytes still to come; -1: until the peer closes
};

}  // namespace web::detail
