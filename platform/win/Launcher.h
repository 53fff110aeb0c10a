#pragma once
// Starting programs and the desktop's handlers. Programs start detached and
// never through a shell: a command line is split into a program and its
// arguments the way Windows splits it, and the program is resolved by name
// (any case, with or without ".exe"). Links go to the desktop's opener,
// documents to the application of their type (none: "no application is
// associated"); "Print" on an HTML file prints it (default printer, else a
// PDF beside the file). The regsvr32 repair calls are accepted and do nothing.
//
// The actual starting goes through a ProcessStarter that tests replace with a
// RecordingStarter, so a test sees what would have started.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace win {

// Error numbers raised (vb::Error).
namespace launcherr {
constexpr int32_t FileNotFound = static_cast<int32_t>(0x80070002);  // "The system cannot find the file specified."
constexpr int32_t CannotStart = static_cast<int32_t>(0x800700C1);   // the file exists but could not be started
constexpr int32_t NoHandler = static_cast<int32_t>(0x80070483);     // no application is associated
}  // namespace launcherr

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Starts program (an existing file) with arguments, detached.
    virtual bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                               QString* error) = 0;
    // Opens a URL (web, mail, file:) with the desktop's default handler.
    virtual bool openUrl(const QString& url, QString* error) = 0;
    // Prints an HTML file.
    virtual bool printHtml(const QString& file, QString* error) = 0;
};

// The real starter (QProcess::startDetached, QDesktopServices, QPrinter).
std::shared_ptr<ProcessStarter> systemStarter();
void setProcessStarter(std::shared_ptr<ProcessStarter> starter);  // empty = real
ProcessStarter& processStarter();

// Tests: records every start instead of starting; installs itself while alive.
class RecordingStarter : public ProcessStarter {
public:
    enum class Kind { Start, OpenUrl, Print };
    struct Entry {
        Kind kind;
        QString target;  // program path, URL or file
        QStringList arguments;
        QString workingDirectory;
    };
    RecordingStarter();
    ~RecordingStarter() override;

    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                       QString* error) override;
    bool openUrl(const QString& url, QString* error) override;
    bool printHtml(const QString& file, QString* error) override;

    const std::vector<Entry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }
    // The next start/open/print fails with this text (once).
    void failNext(const QString& error) { m_failNext = error; }

private:
    bool record(Entry entry, QString* error);
    std::vector<Entry> m_entries;
    QString m_failNext;
    std::shared_ptr<ProcessStarter> m_previous;
};

// Splits a Windows command line: quoted parts keep blanks, "\"" inside
// quotes is a quote; the first part is the program.
QStringList splitCommandLine(const QString& commandLine);

// Splits an argument text alone (no program in front) by the same rules as
// the arguments of a command line.
QStringList splitArguments(const QString& arguments);

// True for a text that the desktop opens as a link: http:, https:, ftp:,
// mailto:, file: (any case), "www." at the start, or a network path
// "\\server\share\file", which opens as "smb://server/share/file".
bool isLink(const QString& text);

// True for "regsvr32 ..." (any case, with or without ".exe" or a folder).
bool isRepairCall(const QString& commandLine);

// WScript.Shell.Run: a link opens with its handler, a repair call does
// nothing, anything else is a program with arguments. Raises FileNotFound
// when the program does not exist, CannotStart when it fails to start.
void runCommandLine(const QString& commandLine);

// Starts a program by (Windows) path with arguments, detached.
void startProgram(const QString& programPath, const QStringList& arguments = {},
                  const QString& workingDirectory = {});

// ShellExecute "open": a link, or an existing document or program.
// Raises FileNotFound for a missing file, NoHandler when opening fails.
void shellOpen(const QString& target);

// The desktop's application for a document (the XDG MIME associations of
// its type: the defaults of mimeapps.list, then the associations added
// there, then the installed applications that declare the type): the
// argument list that opens filePath with it; empty when no installed
// application opens documents of that type.
QStringList documentHandlerCommand(const QString& filePath);

// A shell verb on an existing file: "" or "open" = the default action (run a
// program, open a document), "print" (any case) = print it. Unknown verbs
// do nothing, as the shell does for a verb an item does not offer.
void invokeVerb(const QString& filePath, const QString& verb);

}  // namespace win
