#pragma once
// The hidden process window frmDummy (loaded, never shown) with its window
// procedure (modWMClient) and message id (modWMShared). The process lives as
// long as it is loaded. It
// - receives the add-in's commands: its caption "Client Window - Quillon
//   process" names the window that "MSG_HELPDESK" is sent to; the window
//   procedure only stores the command code and arms a one-shot timer, which
//   carries the command out on the active ticket window 200 ms later;
// - works off the queue of ticket-window handlers that the inspector watch
//   fills (every 200 ms);
// - makes sure, every minute, that each monitored folder has a live watcher
//   (taking the watch over from a dead process), and triggers the automatic
//   web-form import (every n-th minute).
#include "platform/ui/Form.h"
#include "platform/win/WindowMessage.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace process {

inline const QString kProcessWindowCaption = QStringLiteral("Client Window - Quillon process");
inline const QString kHelpdeskMessageName = QStringLiteral("MSG_HELPDESK");

// Command codes of "MSG_HELPDESK".
enum HelpdeskCommand : int32_t { kCommandCloseTicket = 0, kCommandTask = 2 };

// True while a handler is being bound for editing: the inspector watch
// queues no window meanwhile.
extern bool blnProcessingForms;

// The id of "MSG_HELPDESK", registered on the first call.
uint32_t WM_MYMESSAGE();
// Replaces the window's procedure by fncWindowProc, keeping the previous one;
// subUnhookWindow puts it back.
void subHookWindow(win::MessageWindow& window);
void subUnhookWindow(win::MessageWindow& window);
int32_t fncWindowProc(uint32_t uMsg, int64_t wParam, int64_t lParam);

class frmDummy : public ui::Form {
    Q_OBJECT
public:
    frmDummy();
    ~frmDummy() override;

    int32_t iCurrentWindowMessage = 0;  // the last command code received

    // The timers (while loaded).
    ui::Timer* timCheckNewItems() const { return m_timCheckNewItems; }
    ui::Timer* timerCheckOnlineTickets() const { return m_timerCheckOnlineTickets; }
    ui::Timer* timerExecuteWindowMessage() const { return m_timerExecuteWindowMessage; }

    void subPassWMToken(int32_t iMsg);
    void subProcessWM(int32_t iMsg);
    void timerExecuteWindowMessage_Timer();
    void timCheckNewItems_Timer();
    void timerCheckOnlineTickets_Timer();

    // The import trigger's minute counter (a static of its Timer event).
    int16_t minuteCounter() const { return m_intMinutes; }

protected:
    void design() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

private:
    ui::Timer* m_timCheckNewItems = nullptr;
    ui::Timer* m_timerCheckOnlineTickets = nullptr;
    ui::Timer* m_timerExecuteWindowMessage = nullptr;
    // The window the add-in's messages reach, open while the form is loaded.
    std::unique_ptr<win::MessageWindow> m_window;
    int16_t m_intMinutes = 0;
};

}  // namespace process
