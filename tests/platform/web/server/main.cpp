// webformserver: the test web-form server for a person.
//   webformserver FOLDER [--port N] [--idle-minutes M]
// Serves FOLDER (a folder of the user's own that only the user may write
// in, made where missing) on 127.0.0.1 (a free port unless given) and prints the
// address to enter as the web-form path of the settings program. It stops
// by itself after M minutes without a request (30 unless given).
#include "tests/platform/web/server/WebFormServer.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString folder;
    int port = 0;
    int idleMinutes = 30;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i].toInt();
        else if (args[i] == QLatin1String("--idle-minutes") && i + 1 < args.size())
            idleMinutes = args[++i].toInt();
        else if (!args[i].startsWith(QLatin1String("--")) && folder.isEmpty())
            folder = args[i];
        else
            folder.clear(), port = -1;
    }
    if (folder.isEmpty() || port < 0 || port > 65535 || idleMinutes <= 0) {
        std::fprintf(stderr, "usage: webformserver FOLDER [--port N] [--idle-minutes M]\n");
        return 2;
    }
    testsupport::WebFormServer server(folder, static_cast<quint16>(port), idleMinutes * 60 * 1000);
    if (!server.refusal().isEmpty()) {
        std::fprintf(stderr, "webformserver: %s\n", qPrintable(server.refusal()));
        return 1;
    }
    if (!server.isListening()) {
        std::fprintf(stderr, "webformserver: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("Web-form server at %s serving %s\n", qPrintable(server.baseAddress()), qPrintable(server.folder()));
    std::printf("The form for callers: %s/\n", qPrintable(server.baseAddress()));
    std::printf("It stops after %d minutes without a request.\n", idleMinutes);
    std::fflush(stdout);
    server.waitUntilStopped();
    return 0;
}
