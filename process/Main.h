#pragma once
// The start of the helpdesk process (modMain): Main with its four roads
// (first instance with a database, first run, second instance, Ticket mode),
// the add-in probe, the watcher set-up, the first-run test, the Ticket-mode
// work, the message-class repair of the helpdesk folder's last items and the
// removal of obsolete report files.
//
// Main returns on every road but the watching one; the process then lives as
// long as the hidden process window frmDummy is loaded (ui::runWhileFormsLoaded).
#include "platform/outlook/Outlook.h"

#include <QString>
#include <memory>

namespace process {

class cRootExplorer;
class cInspectors;

// ---- Program-wide objects (one per process; empty until set) --------------------
// The explorer watch with the command bar, and the inspector watch. Both are
// set by subSetupOutlookMonitor and released by the shutdown routine.
extern std::shared_ptr<cRootExplorer> objRootExplorer;
extern std::shared_ptr<cInspectors> objInspectors;
// The command line as the process got it, untrimmed.
extern QString strCommandLine;

// The command line that makes a ticket from the selected mail (exact case).
inline const QString kTicketCommand = QStringLiteral("Ticket");
// The add-in's class the probe creates, and the oldest version it accepts.
inline const QString kClientToolsProgId = QStringLiteral("QuillonClientTools.cButtonHolder");
constexpr int32_t kClientToolsMinimumVersion = 92200;

void Main();
void subCheckClientTools();
// Installs the watchers on the explorer (command bar, sent-items watch,
// inspector watch) and loads frmDummy.
void subSetupOutlookMonitor(const outlook::ExplorerPtr& explorer);
// True when neither the Access file nor "DBConnection.txt" lies in the
// program folder; sets strAppPath.
bool fncNoDatabaseConfigured();
void subCreateTicketFromSelected();
void subRepairItemClasses();
void subRemoveOldReportFiles();

// The release steps of the shutdown routine for the inspector watch and the
// explorer watch (each runs the object's end of life, then drops it), and
// what the error report gives up before its box waits for an answer.
void installShutdownSteps();
// What the team takes over from this process, given up while its error
// report waits for a person: the minute's check stops (it would take the
// watch back), the monitors end (their markers go) and the heartbeat stops
// (the others take over its claims at once, and a marker it could not
// remove). subTakeUpTeamWork undoes that for a report that failed and
// returns: the minute's check then watches again when nobody does.
void subGiveUpTeamWork();
void subTakeUpTeamWork();

// Tests: back to the state of a new process (no watchers, no command line).
void resetMainForTests();

}  // namespace process
