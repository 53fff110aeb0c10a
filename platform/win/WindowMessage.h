#pragma once
// Window messages between processes of one user. A MessageWindow is a
// top-level window known by its caption: it listens on a local socket named
// after the caption in the user's private runtime folder (nobody else can
// reach it). FindWindow tells "no such window" from found; SendMessage is
// synchronous: it returns when the receiver's window procedure has answered,
// however long the receiver is busy, or at once when the process that owns
// the window ends or closes the window meanwhile.
// The window procedure runs on the receiver's event loop. A message sent to
// a window of the same process calls its procedure directly, as Windows does.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace win {

// RegisterWindowMessage: the same name (any case) gives the same id in every
// process, in the range 0xC000..0xFFFF.
uint32_t RegisterWindowMessage(const QString& name);

// The window procedure: (message, wParam, lParam) -> result.
using WindowProc = std::function<int32_t(uint32_t message, int64_t wParam, int64_t lParam)>;

class MessageWindow : public QObject {
    Q_OBJECT
public:
    // Creates the window and starts listening. An endpoint left by a crashed
    // process is removed first. When a live window with the same caption
    // exists already, this one still exists but receives nothing
    // (receiving() is false): Windows would let FindWindow pick one of the
    // two; here the first keeps the caption.
    explicit MessageWindow(const QString& caption, QObject* parent = nullptr);
    ~MessageWindow() override;

    const QString& caption() const { return m_caption; }
    bool receiving() const;
    // Replaces the window procedure; returns the previous one (the original
    // procedure answers 0 to everything).
    WindowProc setWindowProc(WindowProc proc);
    // Stops listening (the window is destroyed); FindWindow no longer finds it.
    void close();

    // Used by SendMessage within this process.
    int32_t deliver(uint32_t message, int64_t wParam, int64_t lParam);

private:
    struct Impl;
    QString m_caption;
    std::unique_ptr<Impl> m_impl;
};

// A found window; empty (0) when no window has the caption.
struct WindowHandle {
    QString caption;
    bool valid = false;
    explicit operator bool() const { return valid; }
};

// FindWindow(NULL, caption): exact caption, no class name.
WindowHandle FindWindow(const QString& caption);

enum class SendResult { Delivered, NoSuchWindow, TimedOut };

// No time-out: SendMessage waits as long as the window's process lives.
constexpr int kWaitWhileReceiverLives = -1;

// SendMessage; result receives the window procedure's answer when
// delivered. NoSuchWindow: no window, or its process ended or closed it
// before answering. A time-out in milliseconds (SendMessageTimeout) gives
// TimedOut when the receiver has not answered by then; the receiver then
// drops the message unread.
SendResult SendMessage(const WindowHandle& window, uint32_t message, int64_t wParam, int64_t lParam,
                       int32_t* result = nullptr, int timeoutMs = kWaitWhileReceiverLives);

// Tests: every time-out SendMessage is given is cut to at most ms (0 or less
// puts them back as given), so that a receiver busy for a moment outlasts any
// time-out a sender passes; a send without one still waits.
void setTimeOutLimitForTests(int ms);

}  // namespace win
