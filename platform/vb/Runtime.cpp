/*
 * Keeps process-wide runtime state in function-local statics: the shutdown routine, the end
 * handler, the command line, the random generator and its test source. Each has a setter, and End,
 * Rnd and Command read from it. End takes the shutdown routine out before it runs, then hands over
 * to EndAtOnce. EndAtOnce either calls the test handler and throws EndCalled, or flushes C streams
 * and leaves through _Exit, which skips destructors and atexit handlers.
 */
#include "platform/vb/Runtime.h"

#include "platform/vb/DateTime.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdlib>
#include <random>

namespace vb {

namespace {
// Each value is built on first use, so its initialization order relative to other files does not
// matter.
std::function<void()>& shutdownRoutine()
{
    static std::function<void()> routine;
    return routine;
}
EndHandler& endHandler()
{
    static EndHandler handler;
    return handler;
}
QString& commandLine()
{
    static QString text;
    return text;
}
std::mt19937_64& generator()
{
    // With a fixed seed, a run that never calls Randomize gets the same sequence every time.
    static std::mt19937_64 gen(0x5eed);
    return gen;
}
std::function<double()>& rndSource()
{
    static std::function<double()> source;
    return source;
}
}  // namespace

void setShutdownRoutine(std::function<void()> routine) { shutdownRoutine() = std::move(routine); }
void setEndHandler(EndHandler handler) { endHandler() = std::move(handler); }

void End(int exitCode)
{
    // The routine runs once even when it ends the program itself.
    if (auto routine = std::exchange(shutdownRoutine(), {}))
        routine();
    EndAtOnce(exitCode);
}

void EndAtOnce(int exitCode)
{
    if (endHandler()) {
        endHandler()(exitCode);
        throw EndCalled{exitCode};  // a handler that returned still stops this road
    }
    // _Exit does not flush stdio buffers, so everything is flushed here first.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

AppInfo& App()
{
    static AppInfo info;
    return info;
}

QString Command() { return commandLine(); }
void setCommandLine(const QString& text) { commandLine() = text; }

void setCommandLine(int argc, char** argv)
{
    QStringList parts;
    // argv[0] is skipped and the rest is joined with single blanks, so the quoting is lost: the
    // arguments -a and "b c" give "-a b c".
    for (int i = 1; i < argc; ++i)
        parts << QString::fromLocal8Bit(argv[i]);
    commandLine() = parts.join(QLatin1Char(' '));
}

void initApp(int argc, char** argv, const QString& exeName, const QString& title)
{
    setCommandLine(argc, argv);
    App().exeName = exeName;
    App().title = title;
    // The environment variable comes first, then the folder Qt reports, then the folder of
    // argv[0]. When none of these applies, the path stays as it was.
    if (const QByteArray over = qgetenv("QUILLON_APP_PATH"); !over.isEmpty())
        App().path = QString::fromLocal8Bit(over);
    else if (QCoreApplication::instance())
        App().path = QCoreApplication::applicationDirPath();
    else if (argc > 0)
        App().path = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
}

double Rnd()
{
    // When a test source is set, it answers instead of the generator, whatever seeding was done.
    if (rndSource())
        return rndSource()();
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    return dist(generator());
}

void Randomize()
{
    // The timer's value joins what the generator holds: the same tick seen
    // twice gives a new state, not the start of the same sequence again.
    const auto tick = static_cast<uint64_t>(Timer() * 1000.0);
    const uint64_t state = generator()();
    std::seed_seq mixed{static_cast<uint32_t>(state), static_cast<uint32_t>(state >> 32),
                        static_cast<uint32_t>(tick), static_cast<uint32_t>(tick >> 32)};
    generator().seed(mixed);
}
// The fraction of the seed is dropped, so 3.7 and 3 start the same sequence.
void Randomize(double seed) { generator().seed(static_cast<uint64_t>(seed)); }
void setRndSource(std::function<double()> source) { rndSource() = std::move(source); }

void DoEvents()
{
    // Without a QCoreApplication there is no event loop to run, and the call does nothing.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace vb
