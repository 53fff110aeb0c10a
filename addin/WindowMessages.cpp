// modWMServer and modWMShared: the close-ticket and create-task commands
// sent to the running helpdesk process as the registered window message
// "MSG_HELPDESK".
#include "addin/Addin.h"

#include "foundation/ErrorHandling.h"
#include "platform/ui/MsgBox.h"
#include "platform/win/WindowMessage.h"

namespace addin {

namespace {
const QString kProcessWindowCaption = QStringLiteral("Client Window - Quillon process");
}

void subSendMessage(int32_t& lngCode)
{
    try {
        // 1. By caption alone.
        const win::WindowHandle window = win::FindWindow(kProcessWindowCaption);
        // 2. Synchronously, waiting as long as the helpdesk process lives: a
        // busy process takes the command once it gets to it (its window
        // procedure only records it). One that ended meanwhile is not
        // running.
        if (window && win::SendMessage(window, WM_MYMESSAGE(), lngCode, 0, nullptr, win::kWaitWhileReceiverLives) ==
                          win::SendResult::Delivered)
            return;
        // 3.
        ui::MsgBox(QStringLiteral("The Helpdesk Process (Quillon.exe) is not running!\r\nPlease restart Outlook and try again!"),
                   ui::vbInformation, QStringLiteral("Send message failure..."));
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subSendMessage"));
    }
}

uint32_t WM_MYMESSAGE()
{
    static uint32_t lngMessage = 0;
    try {
        if (lngMessage == 0)
            lngMessage = win::RegisterWindowMessage(QStringLiteral("MSG_HELPDESK"));
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("WM_MYMESSAGE"));
    }
    return lngMessage;
}

}  // namespace addin
