#pragma once
// The current-action trace, the central error report and the orderly end of
// the process.
//
// Every procedure that traps errors hands the error to subHandleError with
// its own name ("Main", "cForm.subCloseTicket"). The report is shown once per
// process (14 lines, in the user's language), offers to prepare an error
// mail in the mail client's Drafts, and ends the process. When a step of the
// report itself fails, the report returns to the caller without ending.
#include "platform/vb/Error.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace foundation {

// ---- The program ----------------------------------------------------------------
// The window titles of the programs (caption of the report and of messages).
inline const QString kTitleHelpdesk = QStringLiteral("Quillon 9 for Outlook");
inline const QString kTitleSettings = QStringLiteral("Quillon v9 Settings");
inline const QString kTitleExampleData = QStringLiteral("Quillon - Create Example Data 9");
inline const QString kTitleAddin = QStringLiteral("Quillon for Outlook");

// The window title of this program; the helpdesk process's by default.
const QString& windowTitle();
void setWindowTitle(const QString& title);

// The address error mails go to (a setting of the build).
QString errorReportAddress();

// The add-in's reduced report: the title line without the Windows version,
// the subject without it, and neither the report nor the mail ends anything.
enum class ErrorReportKind { Program, Addin };
void setErrorReportKind(ErrorReportKind kind);

// ---- Trace ----------------------------------------------------------------------
void subSetAction(const QString& strAction);
QString fncGetLastAction();

// ---- Report ---------------------------------------------------------------------
void subHandleError(const QString& strDescription, int32_t lngNumber, int16_t intLine, const QString& strProcedure);
// The same with the description, number and line of a caught error.
void subHandleError(const vb::Error& error, const QString& strProcedure);

// Work of this process that other processes would take over once it is gone
// (a claim on a mail it was converting): the report of a program ends it,
// with errors ignored, before it shows its box, so that a failing step ends
// here instead of in every process in turn. Empty: nothing to end.
void setBeforeErrorEnd(std::function<void()> action);

// What the team takes over from a process that has stopped (the watch of a
// monitored folder, claims on mail): the report of a program gives it up,
// with errors ignored, after the step above and before its box waits for an
// answer, so that another process carries on while nobody answers. When the
// report itself fails and returns without ending the process, resume takes
// the process's part again. Empty: nothing to give up (or to take again).
void setGiveUpStep(std::function<void()> giveUp, std::function<void()> resume);

// Name of the running Windows version ("Windows NT 5.1", "Windows 98"; "" for
// any other system).
QString fncGetOSName();

// Composes, saves and displays the error mail; then ends the process.
void subSendErrorMail();

// The report's state (one per process).
bool errorShown();
const QString& lastErrorReport();

// ---- Process end ----------------------------------------------------------------
// Runs the program's closing routine (subUnloadAllAndEnd unless the program
// installed its own), then ends the process.
[[noreturn]] void subEnd();
// The closing routine subEnd runs; empty = subUnloadAllAndEnd.
void setProcessEndRoutine(std::function<void()> routine);
// subUnloadAllAndEnd alone.
[[noreturn]] void subQuit();
// The shutdown routine: closes every window (last loaded first, stopping at
// one that refuses), releases the default instances and the program-wide
// objects in a fixed order, closes the database connection, closes the
// windows again and ends the process. Every step runs with errors ignored.
[[noreturn]] void subUnloadAllAndEnd();
// The second closing pass of the shutdown routine.
void subUnloadAllForms();

// The steps of the shutdown routine that later layers own. Each is run with
// errors ignored, in the order of the enum; an unset step is skipped.
enum class ShutdownStep {
    ReleaseInspectors,    // objInspectors (its end closes and saves every ticket window)
    CloseConnection,      // subCloseConnection
    ReleaseSettings,      // objSettings
    ReleaseRootExplorer,  // objRootExplorer (deletes the command bar's buttons)
    ReleaseMonitors,      // colMonitors (deletes the marker posts)
};
void setShutdownStep(ShutdownStep step, std::function<void()> action);

// Tests: back to the state of a new process (report not shown, trace empty,
// no closing routine, no shutdown steps, nothing to end or give up before
// the report's box, the helpdesk title).
void resetErrorHandlingForTests();

}  // namespace foundation
