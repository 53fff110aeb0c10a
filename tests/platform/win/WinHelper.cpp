// A second process for the multi-process tests of the stand-ins. Modes:
//   receive <caption> [<ms>]   a message window; prints "ready <receiving>",
//                              then "msg <id> <wParam> <lParam>" per message and,
//                              busy for <ms> milliseconds first if given,
//                              answers wParam * 10; wParam -1 ends it
//   hang <caption>             listens but never runs its event loop
//   send <caption> <code>      prints "delivered <result>" or "nowindow"
//   announce-send <caption> <code>
//                              prints "sending" once it found the window,
//                              then as send
//   late <caption>             a message window busy (no event loop) until
//                              the test writes a line; then prints
//                              "msg <wParam>" per message and answers 0
//   instance <program>         registers; prints "ready <other running>"; holds
//                              the registration until stdin closes
//   regwrite <path> <value>    writes a REG_SZ value
//   regwritemany <prefix> <n> writes the values <prefix>0 .. <prefix>n-1
//   regread <path>             prints "value:<text>" or "missing"
//   msgid <name>               prints the registered message id
#include "platform/win/Process.h"
#include "platform/win/Registry.h"
#include "platform/win/WindowMessage.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {
void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void waitForStdinClose()
{
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    const QString target = args.value(1);

    if (mode == QLatin1String("receive")) {
        win::MessageWindow window(target);
        const unsigned long busyMs = args.value(2).toULong();
        window.setWindowProc([&](uint32_t message, int64_t wParam, int64_t lParam) {
            say(QStringLiteral("msg %1 %2 %3").arg(message).arg(wParam).arg(lParam));
            QThread::msleep(busyMs);
            if (wParam == -1)
                QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
            return static_cast<int32_t>(wParam * 10);
        });
        say(QStringLiteral("ready %1").arg(window.receiving() ? 1 : 0));
        // Ends when the test closes stdin, too.
        QSocketNotifier stdinWatch(0, QSocketNotifier::Read);
        QObject::connect(&stdinWatch, &QSocketNotifier::activated, &app, [&] {
            char c;
            if (::read(0, &c, 1) <= 0)
                app.quit();
        });
        return app.exec();
    }
    if (mode == QLatin1String("hang")) {
        win::MessageWindow window(target);
        say(QStringLiteral("ready %1").arg(window.receiving() ? 1 : 0));
        waitForStdinClose();
        return 0;
    }
    if (mode == QLatin1String("late")) {
        win::MessageWindow window(target);
        window.setWindowProc([&](uint32_t, int64_t wParam, int64_t) {
            say(QStringLiteral("msg %1").arg(wParam));
            if (wParam == -1)
                QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
            return 0;
        });
        say(QStringLiteral("ready %1").arg(window.receiving() ? 1 : 0));
        char c = 0;
        while (::read(0, &c, 1) > 0 && c != '\n') {
        }
        return app.exec();
    }
    if (mode == QLatin1String("send") || mode == QLatin1String("announce-send")) {
        const win::WindowHandle handle = win::FindWindow(target);
        if (mode == QLatin1String("announce-send"))
            say(QStringLiteral("sending"));
        int32_t result = 0;
        const auto sent = win::SendMessage(handle, win::RegisterWindowMessage(QStringLiteral("MSG_HELPDESK")),
                                           args.value(2).toLongLong(), 0, &result);
        say(sent == win::SendResult::Delivered ? QStringLiteral("delivered %1").arg(result) : QStringLiteral("nowindow"));
        return 0;
    }
    if (mode == QLatin1String("instance")) {
        say(QStringLiteral("ready %1").arg(win::registerInstance(target) ? 1 : 0));
        waitForStdinClose();
        return 0;
    }
    if (mode == QLatin1String("regwrite")) {
        win::Registry::writeString(target, args.value(2));
        say(QStringLiteral("done"));
        return 0;
    }
    if (mode == QLatin1String("regwritemany")) {  // regwritemany <key\prefix> <count>
        for (int i = 0; i < args.value(2).toInt(); ++i)
            win::Registry::writeString(target + QString::number(i), QString::number(i));
        say(QStringLiteral("done"));
        return 0;
    }
    if (mode == QLatin1String("regread")) {
        const auto value = win::Registry::readString(target);
        say(value ? QStringLiteral("value:") + *value : QStringLiteral("missing"));
        return 0;
    }
    if (mode == QLatin1String("msgid")) {
        say(QString::number(win::RegisterWindowMessage(target)));
        return 0;
    }
    return 2;
}
