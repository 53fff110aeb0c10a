// The hidden process window: the add-in's window messages, the queue worker
// that binds ticket windows, and the automatic web-form import.
#include "process/ProcessWindow.h"

#include "process/modCreateTicket.h"

#include "foundation/ErrorHandling.h"
#include "foundation/OutlookCode.h"
#include "process/Form.h"
#include "process/Inspectors.h"
#include "lists/modOnline.h"
#include "process/Main.h"
#include "process/Nothing.h"
#include "storage/Database.h"
#include "storage/Settings.h"

namespace process {

bool blnProcessingForms = false;

namespace {
// The window's procedure before subHookWindow replaced it.
win::WindowProc lngPrevWndProc;
}  // namespace

// ---- modWMShared / modWMClient ------------------------------------------------------

uint32_t WM_MYMESSAGE()
{
    // Cached after the first registration; 0 means not yet registered, so a registration that
    // yields 0 or raises is tried again on the next call.
    static uint32_t lngMsgHelpdesk = 0;
    try {
        if (lngMsgHelpdesk == 0)
            lngMsgHelpdesk = win::RegisterWindowMessage(kHelpdeskMessageName);
    } catch (const vb::Error& e) {
        // A registration error is reported, and the call still returns the cached value, which is
        // 0 when nothing has been registered yet.
        foundation::subHandleError(e, QStringLiteral("WM_MYMESSAGE"));
    }
    return lngMsgHelpdesk;
}

void subHookWindow(win::MessageWindow& window)
{
    lngPrevWndProc = window.setWindowProc(fncWindowProc);
}

void subUnhookWindow(win::MessageWindow& window)
{
    // std::exchange puts the saved procedure back and empties lngPrevWndProc in one step, so
    // fncWindowProc afterwards answers other messages with 0.
    window.setWindowProc(std::exchange(lngPrevWndProc, {}));
}

int32_t fncWindowProc(uint32_t uMsg, int64_t wParam, int64_t lParam)
{
    // wParam carries the command code, narrowed to 32 bits; lParam is not read for this message,
    // and 0 is answered at once.
    if (uMsg == WM_MYMESSAGE()) {
        ui::form<frmDummy>().subPassWMToken(static_cast<int32_t>(wParam));
        return 0;
    }
    // Every other message goes to the saved procedure; with none saved (before hooking or after
    // unhooking) it is answered with 0.
    return lngPrevWndProc ? lngPrevWndProc(uMsg, wParam, lParam) : 0;
}

// ---- frmDummy -------------------------------------------------------------------------

frmDummy::frmDummy() : ui::Form(QStringLiteral("frmDummy")) {}
frmDummy::~frmDummy() = default;

void frmDummy::design()
{
    // Each timer belongs to the form's widget; its fired signal runs the given member through
    // runEvent while keepAlive's reference is held for the whole event.
    auto makeTimer = [this](const char* name, int interval, bool enabled, void (frmDummy::*event)()) {
        auto* timer = new ui::Timer(widget());
        timer->setObjectName(QString::fromLatin1(name));
        timer->setEnabled(false);
        timer->setInterval(interval);
        timer->setEnabled(enabled);
        QObject::connect(timer, &ui::Timer::fired, this, [this, event] {
            const vb::ObjectPtr keep = keepAlive();
            runEvent([this, event] { (this->*event)(); });
        });
        return timer;
    };
    // The queue timer starts off with interval 0 and the command timer starts off; Form_Load gives
    // the queue timer 200 ms and turns it on.
    m_timCheckNewItems = makeTimer("timCheckNewItems", 0, false, &frmDummy::timCheckNewItems_Timer);
    m_timerCheckOnlineTickets =
        makeTimer("timerCheckOnlineTickets", 60000, true, &frmDummy::timerCheckOnlineTickets_Timer);
    m_timerExecuteWindowMessage =
        makeTimer("timerExecuteWindowMessage", 200, false, &frmDummy::timerExecuteWindowMessage_Timer);
}

void frmDummy::Form_Load()
{
    setCaption(kProcessWindowCaption);
    // The window is made and hooked before any timer is armed, so a command arriving at once
    // already reaches fncWindowProc.
    m_window = std::make_unique<win::MessageWindow>(kProcessWindowCaption);
    subHookWindow(*m_window);
    m_timCheckNewItems->setInterval(200);
    m_timCheckNewItems->setEnabled(true);
    m_timerCheckOnlineTickets->setInterval(60000);
    m_timerCheckOnlineTickets->setEnabled(true);
}

void frmDummy::Form_Unload(int& cancel)
{
    // Unhooking comes first, so the saved procedure is back in place before the window is
    // destroyed.
    if (m_window) {
        subUnhookWindow(*m_window);
        // The window goes with the form: the add-in no longer finds it.
        m_window.reset();
    }
}

void frmDummy::subPassWMToken(int32_t iMsg)
{
    // A second command within the 200 ms overwrites the first: only the latest code is carried
    // out, and only once.
    iCurrentWindowMessage = iMsg;
    m_timerExecuteWindowMessage->setEnabled(true);
}

void frmDummy::timerExecuteWindowMessage_Timer() { subProcessWM(iCurrentWindowMessage); }

void frmDummy::subProcessWM(int32_t iMsg)
{
    try {
        QString strEntryID;
        bool found = false;
        // The active inspector's item EntryID picks the queued handler; a Nothing anywhere along
        // client, inspector and item leaves found false, and that error is cleared.
        vb::ignoreErrors([&] {
            const outlook::ItemPtr item = must(must(foundation::objOutlook)->ActiveInspector())->CurrentItem();
            strEntryID = must(item)->EntryID();
            found = true;
        });
        vb::clearLastIgnoredError();
        std::shared_ptr<cForm> handler;
        if (found && objInspectors) {
            const std::shared_ptr<vb::Collection> queue = objInspectors->colInspectors;
            // Collection indexes run from 1; the first handler whose window shows the same item is
            // taken.
            for (int32_t i = 1; i <= queue->Count(); ++i) {
                const auto candidate = queue->Item(i).toObjectAs<cForm>();
                // A window that has gone since cannot be the active one.
                bool same = false;
                vb::ignoreErrors([&] { same = must(must(candidate->ouiCurrInspector())->CurrentItem())->EntryID() == strEntryID; });
                if (same) {
                    handler = candidate;
                    break;
                }
            }
        }
        // A code other than kCommandCloseTicket or kCommandTask, or no matching handler, does
        // nothing except stop the timer.
        if (handler) {
            if (iMsg == kCommandCloseTicket)
                handler->subCloseTicket();
            else if (iMsg == kCommandTask)
                handler->subTask();
        }
        m_timerExecuteWindowMessage->setEnabled(false);
    } catch (const vb::Error& e) {
        // The command is over whatever happened: the timer is a one-shot.
        if (m_timerExecuteWindowMessage)
            m_timerExecuteWindowMessage->setEnabled(false);
        // These four error numbers end the command silently; any other is reported through
        // subHandleError.
        switch (e.number()) {
        case vb::err::ObjectNotSet:
        case vb::err::SubscriptOutOfRange:
        case vb::err::InvalidCall:
        case vb::err::TypeMismatch:
            break;
        default:
            foundation::subHandleError(e, QStringLiteral("subProcessWM"));
        }
    }
}

void frmDummy::timCheckNewItems_Timer()
{
    try {
        if (!objInspectors)
            return;
        const std::shared_ptr<vb::Collection> queue = objInspectors->colInspectors;
        const int16_t intCount = static_cast<int16_t>(queue->Count());
        // The loop runs backwards, so Remove(i) of a closed handler does not shift the indexes
        // still to be visited; the count is read once.
        for (int16_t i = intCount; i >= 1; --i) {
            const auto handler = queue->Item(i).toObjectAs<cForm>();
            // Flags are checked in the order NewItem, NewlyOpened, Closed; a handler is removed
            // only in a tick in which neither of the first two is set.
            if (handler->NewItem || handler->NewlyOpened)
                handler->subSetIcon();
            if (handler->NewItem) {
                handler->subNewTicket();
                // Cleared after subNewTicket: if subNewTicket raises, NewItem stays set and the
                // next tick tries again.
                handler->NewItem = false;
                handler->subBindToControls();
                handler->subFillData();
            } else if (handler->NewlyOpened) {
                blnProcessingForms = true;
                // Cleared before subEdit, so an edit that raises is not tried again on the next
                // tick.
                handler->NewlyOpened = false;
                handler->subEdit();
                handler->subBindToControls();
                handler->subFillData();
                blnProcessingForms = false;
            } else if (handler->Closed) {
                queue->Remove(i);
            }
        }
    } catch (const vb::Error& e) {
        // One error ends the whole pass; the handlers not yet visited wait for the next 200 ms
        // tick.
        foundation::subHandleError(e, QStringLiteral("timCheckNewItems_Timer"));
    }
}

void frmDummy::timerCheckOnlineTickets_Timer()
{
    // Every minute, whatever the import's settings and state, the monitored
    // folders are looked at: a folder whose watcher died gets a new one.
    subCheckMonitors();
    // Every error is ignored: the next minute tries again.
    vb::ignoreErrors([this] {
        // While an import is running, the tick neither counts nor imports.
        if (lists::fncImportRunning())
            return;
        const auto settings = storage::objSettings->OtherSettings;
        // Tracking is on only when AutoTrackingTickets, narrowed to a byte, is exactly 1.
        if (vb::Variant(settings->GetValue(QStringLiteral("AutoTrackingTickets"), 2).toInteger()).toByte() != 1)
            return;
        // OnlineTrackingTimes is how many minutes lie between imports; 0 counts as 1.
        int16_t n = settings->GetValue(QStringLiteral("OnlineTrackingTimes"), 2).toInteger();
        if (n == 0)
            n = 1;
        if (m_intMinutes == 0)
            m_intMinutes = 1;
        // With n = 3 and the counter at 0: the first tick makes it 1, then 2; the second makes it
        // 3; the third finds 3, resets it to 0 and imports. So an import comes every third minute,
        // and with n = 1 every tick imports.
        if (m_intMinutes != n) {
            // Reached only when the counter never meets n, as with a negative n; the error is
            // ignored, so the counter stays at INT16_MAX.
            if (m_intMinutes == INT16_MAX)
                vb::raiseError(vb::err::Overflow);
            ++m_intMinutes;
        } else {
            // The import sets and clears the process's busy flag itself,
            // whether it succeeds or not.
            m_intMinutes = 0;
            lists::subGetTicketsFromXMLDocs(false);
        }
    });
    vb::clearLastIgnoredError();
}

}  // namespace process
