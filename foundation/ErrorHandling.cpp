// Action trace, error report, error mail and the shutdown routine.
#include "foundation/ErrorHandling.h"

#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/Runtime.h"
#include "platform/win/Process.h"

#include <map>

#ifndef QUILLON_ERROR_REPORT_ADDRESS
// A build can supply its own report address by defining this macro beforehand; otherwise this
// default is used.
#define QUILLON_ERROR_REPORT_ADDRESS "helpdesk-errors@example.org"
#endif

namespace foundation {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// All of the module's state lives in this one struct, so resetErrorHandlingForTests can restore
// every default, hook and flag in a single assignment.
struct State {
    QString strLastAction;
    QString strErrorReport;
    // Set once the first error box has been shown. Later errors then skip the box and the mail and
    // go straight to the end.
    bool blnErrorShown = false;
    QString windowTitle = kTitleHelpdesk;
    ErrorReportKind kind = ErrorReportKind::Program;
    std::function<void()> processEnd;
    std::function<void()> beforeErrorEnd;
    std::function<void()> giveUp;
    std::function<void()> resume;
    // Optional shutdown actions keyed by step. A step with no entry or an empty function is
    // skipped by runStep.
    std::map<ShutdownStep, std::function<void()>> steps;
};

// Built on first use. Every accessor and handler reads and writes this single instance.
State& state()
{
    static State s;
    return s;
}

void runStep(ShutdownStep step)
{
    // Errors inside a step are swallowed, so one failing release does not stop the rest of the
    // shutdown.
    const auto it = state().steps.find(step);
    if (it != state().steps.end() && it->second)
        vb::ignoreErrors(it->second);
}

QString versionText()
{
    const auto& app = vb::App();
    // For example, major 2, minor 1 and revision 7 give "2.1.7", which goes into the mail subject.
    return QStringLiteral("%1.%2.%3").arg(app.major).arg(app.minor).arg(app.revision);
}

}  // namespace

const QString& windowTitle() { return state().windowTitle; }
void setWindowTitle(const QString& title) { state().windowTitle = title; }
QString errorReportAddress() { return QStringLiteral(QUILLON_ERROR_REPORT_ADDRESS); }
void setErrorReportKind(ErrorReportKind kind) { state().kind = kind; }

void subSetAction(const QString& strAction) { state().strLastAction = strAction; }
QString fncGetLastAction() { return state().strLastAction; }

bool errorShown() { return state().blnErrorShown; }
const QString& lastErrorReport() { return state().strErrorReport; }

QString fncGetOSName()
{
    const win::OsVersionInfo info = win::GetVersionEx();
    // GetVersionEx's platform 2 is the NT family, so 6 and 1 give "Windows NT 6.1". Platform 1 is
    // the 9x family, told apart by its minor version; any other value gives an empty name.
    if (info.platformId == 2)
        return QStringLiteral("Windows NT %1.%2").arg(info.majorVersion).arg(info.minorVersion);
    if (info.platformId == 1) {
        switch (info.minorVersion) {
        case 0: return QStringLiteral("Windows 95");
        case 10: return QStringLiteral("Windows 98");
        case 90: return QStringLiteral("Windows Me");
        default: return {};
        }
    }
    return {};
}

void subHandleError(const vb::Error& error, const QString& strProcedure)
{
    // Forwards to the four-argument handler below; the error's line is narrowed to 16 bits on the
    // way.
    subHandleError(error.description(), error.number(), static_cast<int16_t>(error.line()), strProcedure);
}

void setBeforeErrorEnd(std::function<void()> action) { state().beforeErrorEnd = std::move(action); }

void setGiveUpStep(std::function<void()> giveUp, std::function<void()> resume)
{
    state().giveUp = std::move(giveUp);
    state().resume = std::move(resume);
}

void subHandleError(const QString& strDescription, int32_t lngNumber, int16_t intLine, const QString& strProcedure)
{
    State& s = state();
    // An add-in only reports: it runs no hooks and never ends, so the host process keeps running.
    const bool addin = s.kind == ErrorReportKind::Addin;
    // What others would take over ends first: also when the process is killed
    // while its box waits for an answer.
    if (!addin && s.beforeErrorEnd) {
        vb::ignoreErrors(s.beforeErrorEnd);
        vb::clearLastIgnoredError();
    }
    // The box may wait for hours (nobody at the desk): meanwhile the others
    // take over what this process held, as they would from a dead one.
    const bool blnGaveUp = !addin && s.giveUp;
    if (blnGaveUp) {
        vb::ignoreErrors(s.giveUp);
        vb::clearLastIgnoredError();
    }
    try {
        // Only the first error in a process builds the report and asks; any later one goes
        // straight to subEnd.
        if (!s.blnErrorShown) {
            // Example: last action "Entering cmdOK_Click", description, "#" and number, procedure
            // and line, each under its label.
            s.strErrorReport = LNGERRTHISERROR + QStringLiteral(" :") + kCrLf + fncGetLastAction() + kCrLf + kCrLf +
                               LNGERRSYSTEMERROR + QStringLiteral(" :") + kCrLf + strDescription + kCrLf +
                               QStringLiteral("#") + QString::number(lngNumber) + kCrLf + kCrLf + LNGSUBROUTINE +
                               QStringLiteral(" : ") + strProcedure + QStringLiteral(" ") + kCrLf + LNGERRLINE +
                               QStringLiteral(": ") + QString::number(intLine);
            QString message = LNGERRINAPP + QStringLiteral(" ") + s.windowTitle;
            if (!addin)
                message += QStringLiteral(" (") + fncGetOSName() + QStringLiteral(")");
            message += kCrLf + QString(70, QLatin1Char('-')) + kCrLf + kCrLf + s.strErrorReport + kCrLf + kCrLf +
                       LNGERRSENDREPORT + QStringLiteral("?");
            // Set before the box, so an error raised while it waits or while mailing does not open
            // a second box.
            s.blnErrorShown = true;
            const int answer = ui::MsgBox(message, ui::vbYesNo, s.windowTitle);
            if (answer == ui::vbYes) {
                // Outlook is started only when the user wants the mail. If it still cannot be had,
                // ObjectNotSet lands in the catch and nothing ends.
                if (!objOutlook)
                    fncStartOutlook(outlook::olFolderInbox);
                if (!objOutlook)
                    vb::raiseError(vb::err::ObjectNotSet);
                s.strErrorReport += kCrLf + QStringLiteral("Outlook Version: ") + objOutlook->Version() + kCrLf;
                subSendErrorMail();
            }
        }
        if (addin)
            return;
        subEnd();
    } catch (const vb::Error&) {
        // The report itself failed: back to the caller's handler, nothing
        // ends, and the process takes its part in the team again.
        if (blnGaveUp && s.resume)
            vb::ignoreErrors(s.resume);
        vb::clearLastIgnoredError();
    }
}

void subSendErrorMail()
{
    State& s = state();
    bool failed = false;
    // Each mail step runs with errors ignored, so the later steps still run; any failure sets a
    // single flag.
    auto step = [&failed](const std::function<void()>& fn) {
        if (!vb::ignoreErrors(fn))
            failed = true;
    };
    outlook::MailItemPtr mail;
    step([&] {
        if (!objOutlook)
            vb::raiseError(vb::err::ObjectNotSet);
        mail = vb::objectAs<outlook::MailItem>(objOutlook->CreateItem(outlook::olMailItem));
    });
    step([&] { vb::objectAs<outlook::MailItem>(mail)->SetTo(errorReportAddress()); });
    step([&] {
        QString subject = QStringLiteral("Error in ") + s.windowTitle + QStringLiteral(" ") + versionText();
        if (s.kind != ErrorReportKind::Addin)
            subject += QStringLiteral(" (") + fncGetOSName() + QStringLiteral(")");
        vb::objectAs<outlook::MailItem>(mail)->SetSubject(subject);
    });
    step([&] { vb::objectAs<outlook::MailItem>(mail)->SetBody(s.strErrorReport); });
    step([&] { vb::objectAs<outlook::MailItem>(mail)->Save(); });
    // Shows the saved mail without waiting for it to be closed; the user sends it.
    step([&] { vb::objectAs<outlook::MailItem>(mail)->Display(false); });
    // One box for all failed steps, shown after every step has been tried.
    if (failed)
        ui::MsgBox(QStringLiteral("Failed to send error email using MS Outlook!"), ui::vbCritical | ui::vbOKOnly,
                   s.windowTitle);
    vb::clearLastIgnoredError();
    mail.reset();
    // An add-in returns to its caller here; a program ends.
    if (s.kind == ErrorReportKind::Addin)
        return;
    subEnd();
}

void setProcessEndRoutine(std::function<void()> routine) { state().processEnd = std::move(routine); }

void subEnd()
{
    // With a routine installed (the example-data program installs subCleanUp), that routine
    // replaces the full shutdown below.
    if (auto routine = state().processEnd)
        routine();
    else
        subUnloadAllAndEnd();
    // The shutdown has run: end without running it again.
    vb::EndAtOnce(0);
}

// Same full shutdown as subEnd without an installed routine.
void subQuit() { subUnloadAllAndEnd(); }

void subUnloadAllForms()
{
    // Each release is tried on its own, so a failure in one does not keep the others from being
    // dropped.
    vb::ignoreErrors([] { ui::unloadAllForms(); });
    vb::ignoreErrors([] { objNameSpace.reset(); });
    vb::ignoreErrors([] { objHelpDeskFolder.reset(); });
    vb::ignoreErrors([] { objOutlook.reset(); });
    vb::clearLastIgnoredError();
}

void subUnloadAllAndEnd()
{
    // 1. Close the windows, the most recently loaded first.
    vb::ignoreErrors([] { ui::unloadAllForms(); });
    // 2. The default instances of the shared windows.
    for (const char* name : {"frmChooseConnection", "frmDummy", "frmSearchClosed", "frmSQLLogon", "frmTimer"})
        vb::ignoreErrors([name] { ui::releaseForm(QString::fromLatin1(name)); });
    // 3. The inspector watch; 4. the database connection.
    runStep(ShutdownStep::ReleaseInspectors);
    // The connection closes after the inspector watch is released and before the program-wide
    // objects are dropped.
    runStep(ShutdownStep::CloseConnection);
    // 5. The program-wide objects, in this order.
    vb::ignoreErrors([] { objHelpDeskFolder.reset(); });
    vb::ignoreErrors([] { objOutlook.reset(); });
    // Settings, root explorer and monitors come after the folder and the application objects, in
    // this fixed order.
    runStep(ShutdownStep::ReleaseSettings);
    runStep(ShutdownStep::ReleaseRootExplorer);
    runStep(ShutdownStep::ReleaseMonitors);
    // 6. Close again what the releases loaded or left.
    subUnloadAllForms();
    // 7. End (the shutdown is done: nothing of it runs again).
    vb::EndAtOnce(0);
}

// Replaces any earlier action for the step; an empty function makes the step a no-op.
void setShutdownStep(ShutdownStep step, std::function<void()> action) { state().steps[step] = std::move(action); }

// Clears blnErrorShown and every hook, so each test starts with no box shown and the default title
// and kind.
void resetErrorHandlingForTests() { state() = State{}; }

}  // namespace foundation
