/*
 * Checks the cross-process window messaging: registered message ids, finding a window by its exact
 * caption, and sending to it from this process or another. It also covers what a send returns when
 * the receiver ends, crashes, is busy or never runs its loop. Most tests start the helper program
 * in one of its modes and wait on the lines it prints before acting. The helper's receive
 * procedure answers wParam * 10 and quits on wParam -1, so the tests use those values both to
 * check results and to end the child.
 */
#include "platform/win/WindowMessage.h"
#include "tests/platform/win/HelperProcess.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

using win::SendResult;

namespace {
const QString kCaption = QStringLiteral("Client Window - Quillon process");

// Registration is by name on every call; the helper's send mode registers the same name, which is
// how both processes agree on the id.
uint32_t helpdeskMessage() { return win::RegisterWindowMessage(QStringLiteral("MSG_HELPDESK")); }
}  // namespace

TEST(WindowMessage, RegisteredIdIsTheSameInEveryProcessAndCase)
{
    const uint32_t id = helpdeskMessage();
    // A registered id must fall in the range the platform keeps for registered messages, 0xC000 to
    // 0xFFFF.
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
    // Names are compared without regard to case, so the lowercased name yields the same id.
    EXPECT_EQ(win::RegisterWindowMessage(QStringLiteral("msg_helpdesk")), id);
    EXPECT_NE(win::RegisterWindowMessage(QStringLiteral("MSG_OTHER")), id);
    // The helper's msgid mode prints the id it got in its own process, so the id is shown to be
    // shared across processes.
    EXPECT_EQ(HelperProcess::run({QStringLiteral("msgid"), QStringLiteral("MSG_HELPDESK")}), QString::number(id));
}

TEST(WindowMessage, DeliveredToAnotherProcessThenNoSuchWindowWhenItIsGone)
{
    HelperProcess receiver({QStringLiteral("receive"), kCaption});
    // "ready 1" means the helper's window reported receiving() as true; the window can only be
    // found after this line.
    ASSERT_EQ(receiver.line(), QStringLiteral("ready 1"));

    const win::WindowHandle window = win::FindWindow(kCaption);
    ASSERT_TRUE(window);
    // A trailing blank makes a different caption, so lookup neither trims nor matches prefixes.
    EXPECT_FALSE(win::FindWindow(kCaption + QStringLiteral(" ")));  // exact caption only
    // Each code is checked against both the result and the helper's echoed line; for example, code
    // 2 must come back as result 20 and as the line "msg <id> 2 0".
    for (int code : {0, 2, 1}) {
        int32_t result = -99;
        EXPECT_EQ(win::SendMessage(window, helpdeskMessage(), code, 0, &result), SendResult::Delivered);
        EXPECT_EQ(result, code * 10);  // the helper's procedure answers wParam * 10
        EXPECT_EQ(receiver.line(), QStringLiteral("msg %1 %2 0").arg(helpdeskMessage()).arg(code));
    }

    // wParam -1 makes the helper's procedure queue a quit, so the process ends after answering.
    EXPECT_EQ(win::SendMessage(window, helpdeskMessage(), -1, 0), SendResult::Delivered);  // ends it
    ASSERT_TRUE(receiver.process().waitForFinished(testsupport::kProcessWaitMs));
    EXPECT_FALSE(win::FindWindow(kCaption));
    // The handle found earlier is reused; with its process gone, the send reports NoSuchWindow
    // instead of waiting.
    EXPECT_EQ(win::SendMessage(window, helpdeskMessage(), 0, 0), SendResult::NoSuchWindow);
}

TEST(WindowMessage, CrashedReceiverLeavesNoLiveWindowAndItsEndpointIsReused)
{
    {
        // The helper object lives only in this scope, so it is gone before the lookups below run.
        HelperProcess receiver({QStringLiteral("receive"), kCaption});
        ASSERT_EQ(receiver.line(), QStringLiteral("ready 1"));
        receiver.crash();
    }
    EXPECT_FALSE(win::FindWindow(kCaption));
    // Even a handle made directly from the caption, not from a lookup, finds nothing to deliver
    // to.
    EXPECT_EQ(win::SendMessage({kCaption, true}, helpdeskMessage(), 0, 0), SendResult::NoSuchWindow);

    // A new window with the caption takes the stale endpoint over.
    win::MessageWindow window(kCaption);
    // The crashed owner's endpoint is taken over, so this window receives.
    EXPECT_TRUE(window.receiving());
    HelperProcess sender({QStringLiteral("send"), kCaption, QStringLiteral("2")});
    QEventLoop loop;
    // The procedure only runs while this thread spins an event loop, so the loop is left when the
    // sender process exits.
    QObject::connect(&sender.process(), &QProcess::finished, &loop, &QEventLoop::quit);
    int64_t received = -1;
    window.setWindowProc([&](uint32_t message, int64_t wParam, int64_t) {
        EXPECT_EQ(message, helpdeskMessage());
        received = wParam;
        return 0;
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a safety net, not a wait
    // If the sender has already finished, exec is skipped so the test does not sit until the
    // 20-second timer fires.
    if (sender.process().state() != QProcess::NotRunning)
        loop.exec();  // the procedure runs from this event loop
    EXPECT_EQ(received, 2);
    // The procedure returned 0, which the sender prints as its result.
    EXPECT_EQ(sender.line(), QStringLiteral("delivered 0"));
}

TEST(WindowMessage, SecondLiveReceiverRunsWithoutReceiving)
{
    HelperProcess first({QStringLiteral("receive"), kCaption});
    ASSERT_EQ(first.line(), QStringLiteral("ready 1"));

    win::MessageWindow second(kCaption);
    // A live owner keeps the endpoint, so the second window exists but does not receive.
    EXPECT_FALSE(second.receiving());
    bool secondCalled = false;
    second.setWindowProc([&](uint32_t, int64_t, int64_t) {
        secondCalled = true;
        return 0;
    });
    EXPECT_EQ(win::SendMessage(win::FindWindow(kCaption), helpdeskMessage(), 2, 0), SendResult::Delivered);
    EXPECT_EQ(first.line(), QStringLiteral("msg %1 2 0").arg(helpdeskMessage()));
    // Only the first helper saw the message.
    EXPECT_FALSE(secondCalled);
    // The first one's endpoint is still there after the second goes.
    second.close();
    // Closing the window that never received must not remove the first one's endpoint.
    EXPECT_TRUE(win::FindWindow(kCaption));
    EXPECT_TRUE(first.finish());
}

TEST(WindowMessage, SameProcessWindowIsCalledDirectlyAndClosedWindowIsGone)
{
    win::MessageWindow window(kCaption);
    ASSERT_TRUE(window.receiving());
    std::vector<int64_t> codes;
    window.setWindowProc([&](uint32_t, int64_t wParam, int64_t) {
        codes.push_back(wParam);
        return 5;
    });
    int32_t result = 0;
    // In the same process the procedure is called directly and its answer of 5 comes back at once,
    // without an event loop.
    EXPECT_EQ(win::SendMessage(win::FindWindow(kCaption), helpdeskMessage(), 0, 0, &result), SendResult::Delivered);
    EXPECT_EQ(result, 5);
    EXPECT_EQ(codes, std::vector<int64_t>{0});
    // Another process also reaches it (through the socket).
    EXPECT_TRUE(win::FindWindow(kCaption));
    window.close();
    EXPECT_FALSE(win::FindWindow(kCaption));
    // Another process also sees the closed window as gone: the helper prints nowindow.
    EXPECT_EQ(HelperProcess::run({QStringLiteral("send"), kCaption, QStringLiteral("0")}), QStringLiteral("nowindow"));
}

TEST(WindowMessage, AMessageWhoseSenderGaveUpIsDropped)
{
    HelperProcess receiver({QStringLiteral("late"), kCaption});
    ASSERT_EQ(receiver.line(), QStringLiteral("ready 1"));
    // The late helper is blocked reading stdin and runs no event loop, so a 300 ms send times out.
    EXPECT_EQ(win::SendMessage(win::FindWindow(kCaption), helpdeskMessage(), 0, 0, nullptr, 300), SendResult::TimedOut);
    // The receiver gets to its messages late: the first is dropped, the
    // next (its sender still waiting) runs.
    receiver.process().write("go\n");
    receiver.process().waitForBytesWritten(10000);
    // This send has no time-out. The helper's next line is "msg -1", not "msg 0", so the message
    // whose sender gave up never ran.
    EXPECT_EQ(win::SendMessage(win::FindWindow(kCaption), helpdeskMessage(), -1, 0), SendResult::Delivered);
    EXPECT_EQ(receiver.line(), QStringLiteral("msg -1"));
    EXPECT_TRUE(receiver.finish());
}

TEST(WindowMessage, ABusyReceiverIsWaitedForAsLongAsItLivesAndOneThatEndsMeanwhileIsGone)
{
    // One round lets the receiver reach its messages; the other crashes it while the sender is
    // still waiting.
    for (bool receiverEnds : {false, true}) {
        SCOPED_TRACE(receiverEnds ? "the receiver ends while busy" : "the receiver gets to its messages");
        HelperProcess receiver({QStringLiteral("late"), kCaption});
        ASSERT_EQ(receiver.line(), QStringLiteral("ready 1"));
        // The sender (another process, without a time-out) finds the window
        // and waits while the receiver is busy, for as long as the test
        // keeps it so.
        HelperProcess sender({QStringLiteral("announce-send"), kCaption, QStringLiteral("2")});
        // The helper prints "sending" only after it has found the window, so the send is under way
        // when the test acts.
        ASSERT_EQ(sender.line(), QStringLiteral("sending"));
        EXPECT_EQ(sender.process().state(), QProcess::Running);
        if (receiverEnds) {
            receiver.crash();
            // The sender learns that the receiver ended from the end of its process, not from a
            // timer.
            EXPECT_EQ(sender.line(), QStringLiteral("nowindow"));  // at once, not after a time-out
            continue;
        }
        receiver.process().write("go\n");
        ASSERT_TRUE(receiver.process().waitForBytesWritten(10000));
        EXPECT_EQ(receiver.line(), QStringLiteral("msg 2"));  // the late message runs: its sender still waits
        EXPECT_EQ(sender.line(), QStringLiteral("delivered 0"));
        // Ends the late helper, whose procedure quits on -1.
        EXPECT_EQ(win::SendMessage(win::FindWindow(kCaption), helpdeskMessage(), -1, 0), SendResult::Delivered);
        EXPECT_TRUE(receiver.finish());
    }
}

TEST(WindowMessage, HungReceiverTimesOut)
{
    HelperProcess receiver({QStringLiteral("hang"), kCaption});
    ASSERT_EQ(receiver.line(), QStringLiteral("ready 1"));
    // The hang helper never runs an event loop, so only the 300 ms time-out ends the wait.
    EXPECT_EQ(win::SendMessage(win::FindWindow(kCaption), helpdeskMessage(), 0, 0, nullptr, 300), SendResult::TimedOut);
    EXPECT_TRUE(receiver.finish());
}
