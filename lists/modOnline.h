#pragma once
// The web-form ticket import: tickets that callers filed on the web form
// are fetched from the web-form server ("PathToOnlineHelpDesk") as numbered
// XML files, each becomes a ticket post in the helpdesk folder and a row of
// the database (with its attachment and, when configured, a confirmation
// mail), and the server is then asked to remove what was fetched. Runs on
// demand from the command bar (interactive) and from the import timer of the
// hidden process window (silent).
#include "platform/outlook/Outlook.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace lists {

// ---- Process-wide state ---------------------------------------------------------
// The texts of the record being imported, positions 1 to 8 (0 unused):
// caller name, e-mail, phone, subject, description, created at, attachment
// (the server's name, then the local copy's path), problem type.
extern std::array<QString, 9> strOnlineTicket;
// The server-side attachment names of the current run, in record order;
// emptied by every removal request. Empty: never sized.
extern QStringList strOnlineAttachments;
// Set when a removal request was not confirmed: every later import of this
// process returns at once.
extern bool blnRemovalFailed;
// Set once the invalid-path message of a flag request was shown.
extern bool blnFlagErrorShown;
// The process-wide busy flag of the import: set by a run for as long as it
// lasts (also while it lets window events run). A run that finds it set
// returns at once; the import timer reads it to skip a tick.
extern bool blnOnlineImportBusy;
bool fncImportRunning();

// ---- Routines --------------------------------------------------------------------
// One import run; blnInteractive True from the command-bar button.
void subGetTicketsFromXMLDocs(bool blnInteractive);
// Posts the monitoring flag; True when the reply holds "SUCCESS".
bool fncSetMonitorFlag(uint8_t flag);
// Asks the server to remove what the run fetched; True when confirmed.
bool fncRemoveOnlineTicketFiles();
// Makes, fills, stores and closes the ticket post of strOnlineTicket.
void subCreateOnlineTicket();
// A ticket file the server has that did not come whole, cannot be read or
// whose root does not begin with the record element: a ticket without
// caller whose body names the file's number, the reason and its size, and
// holds the first 64 KB of what came, so the removal request loses nothing
// a caller filed.
void subKeepUnreadableRecord(int32_t intNumber, const QString& strReason, const QString& strText);
void subBuildTicket(const outlook::PostItemPtr& ouiPost);
// Downloads one attachment; the local file's path, or "" when it failed.
QString fncDownloadToTemp(const QString& strURL);
// Attaches the file (when it exists) under its file name, then deletes it.
void subInsertAttachements(const outlook::PostItemPtr& ouiPost, const QString& strPath);
// The list's last index + 1; 0 for a list never sized.
int16_t fncNextArrayIndex(const QStringList& strList);
// The system's network connection state.
bool fncIsOnline();

// Tests: back to the state of a new process.
void resetOnlineImportForTests();

}  // namespace lists
