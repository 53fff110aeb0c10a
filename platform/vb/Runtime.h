#pragma once
// Program facts and process end: the command line, the program folder, the
// version, the program's title, the random source, and the End seam.
#include <QString>
#include <functional>

namespace vb {

// ---- End -------------------------------------------------------------------
// End stops the program at once. It runs the shutdown routine the program
// registered (none of its forms' unload handlers), then exits. Tests replace
// the exit so that a road that ends the program can be asserted.
using EndHandler = std::function<void(int exitCode)>;
void setShutdownRoutine(std::function<void()> routine);
[[noreturn]] void End(int exitCode = 0);
// Ends the program at once without the shutdown routine (the language's bare
// End where the program's own end routine must not run).
[[noreturn]] void EndAtOnce(int exitCode = 0);
// Tests: the handler that runs instead of exiting; it must not return
// normally (throwing EndCalled is the usual choice). Empty = real exit.
void setEndHandler(EndHandler handler);

// Thrown by the test end handler so a test sees "the program ended here".
struct EndCalled {
    int exitCode = 0;
};

// ---- App -------------------------------------------------------------------
struct AppInfo {
    QString path;          // program folder, no trailing separator
    QString title;         // application title ("the program's name")
    QString exeName;       // "Quillon"
    int major = 9, minor = 2, revision = 300;
    bool prevInstance = false;
};
AppInfo& App();

// Command$: the whole command line after the program name, as one text.
QString Command();
void setCommandLine(const QString& text);
// Joins argv[1..] with blanks (what the runtime's Command$ gives for them).
void setCommandLine(int argc, char** argv);
// Sets App().path from the executable's folder.
void initApp(int argc, char** argv, const QString& exeName, const QString& title);

// ---- Random ------------------------------------------------------------------
// Rnd: uniform in [0, 1). Randomize() re-seeds from the timer by mixing its
// value into the generator's current state, so re-seeding twice within one
// timer tick never restarts the sequence; Randomize(seed) starts the
// sequence of that seed.
double Rnd();
void Randomize();
void Randomize(double seed);
// Tests: Rnd answers from this source instead of the generator, whatever
// Randomize does (empty = the generator).
void setRndSource(std::function<double()> source);

// DoEvents: runs pending events of the event loop.
void DoEvents();

}  // namespace vb
