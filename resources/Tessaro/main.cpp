// Tessaro, the statistics viewer: "Tessaro [cube file] [--print]". Without a
// file it opens "Brannock.cub" beside itself. --print writes every level's
// table as text to the standard output instead of showing the window.
// A missing, foreign or damaged file gives a message (exit code 1).
// --screenshot FILE (for looking at the window in tests) saves the window
// as a picture and ends.
#include "CubeViewer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the helpdesk's statistics cube."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The cube file (Brannock.cub beside the program)."));
    const QCommandLineOption print(QStringLiteral("print"), QStringLiteral("Write the tables as text."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the window as a picture."),
                                        QStringLiteral("file"));
    const QCommandLineOption level(QStringLiteral("level"), QStringLiteral("Dimension and level shown first (d,l)."),
                                   QStringLiteral("d,l"));
    parser.addOption(print);
    parser.addOption(screenshot);
    parser.addOption(level);
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const QString path = args.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Brannock.cub"))
                                        : args.first();
    std::unique_ptr<ado::cube::Reader> cube;
    try {
        cube = std::make_unique<ado::cube::Reader>(path);
    } catch (const ado::cube::FileError& e) {
        if (parser.isSet(print) || parser.isSet(screenshot)) {
            std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
            return 1;
        }
        QMessageBox::critical(nullptr, QStringLiteral("Tessaro"), e.message());
        return 1;
    }
    if (parser.isSet(print)) {
        try {
            std::fputs(tessaro::cubeTables(*cube).toUtf8().constData(), stdout);
        } catch (const ado::cube::FileError& e) {
            std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
            return 1;
        }
        return 0;
    }
    tessaro::CubeViewer viewer(std::move(cube), path);
    if (parser.isSet(level)) {
        const QStringList parts = parser.value(level).split(u',');
        viewer.showLevel(parts.value(0).toInt(), parts.value(1).toInt());
    }
    viewer.show();
    if (parser.isSet(screenshot)) {
        QTimer::singleShot(300, &viewer, [&] {
            const bool saved = viewer.grab().save(parser.value(screenshot));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
