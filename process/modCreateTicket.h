#pragma once
// Mail to tickets: one ticket post made from a mail or post, the start-up
// scan of the monitored mail folders (claims on the items, replies filed
// with their ticket, converted mail moved to "Converted", a marker post and
// a monitor for each folder left empty), the confirmation mail to the
// sender and the test whether an explorer shows the helpdesk folder.
//
// Several helpdesk processes may scan one shared folder. They are kept
// apart only by markers on the items: a source's BillingInformation goes
// "" -> "Working..." (saved before any work; a failing save means another
// process got there first) -> the ticket number, or back to "" when no
// ticket was made; and only a process that finds a folder empty posts the
// marker post and watches it.
#include "platform/outlook/Outlook.h"
#include "platform/vb/Collection.h"

#include <QString>
#include <memory>

namespace process {

inline const QString kMarkerSubject = QStringLiteral("Folder is being monitored by Quillon for Outlook");
inline const QString kClaimedMarker = QStringLiteral("Working...");
inline const QString kConvertedFolder = QStringLiteral("Converted");
// A source without attachments above this size is attached whole.
constexpr int32_t kWholeSourceSize = 25000;
// The last numbered retry of an attachment's temporary file.
constexpr int32_t kLastAttachmentRetry = 201;

// The folder monitors of the process (cIncomingMonitor), keyed by the
// monitored folder's path; made by every scan.
extern std::shared_ptr<vb::Collection> colMonitors;
// Ends every monitor (each deletes its marker post) and empties colMonitors:
// the shutdown routine's release of the monitors.
void subReleaseMonitors();

// The ticket number of the new ticket made from the mail or post, or ""
// when the item is of another class or no ticket could be made.
QString fncCreateSingleTicket(const outlook::ItemPtr& ouiItem);
void subFillTicketFromEmail(const outlook::ItemPtr& ouiSource, const outlook::ItemPtr& ouiPost);
// Copies the source's attachments (and, where needed, the whole source as a
// message file) into the target. The files pass through the process's
// private temporary folder under cleaned names; only files this call made
// are written and removed.
void subCopyAttachements(const outlook::ItemPtr& ouiSource, const outlook::ItemPtr& ouiTarget);
void subMonitorMailFolders();
bool fncIsNewEmail(const outlook::ItemPtr& ouiItem);
void subAddEmailWorkItem(const QString& strTicketID, const QString& strSender);
// strRecipient empty: the source's sender.
void subSendConfirmation(const outlook::ItemPtr& ouiSource, const QString& strTicketID, const QString& strRecipient);
QString fncGetConfirmationBody(const QString& strTicketID, const QString& strBody, const QString& strSubject);
QString fncGetConfirmationSubject(const QString& strTicketID, const QString& strBody, const QString& strSubject);
// "[TICKETID]", "[BODY]", "[SUBJECT]" in that order, case-sensitive.
void subReplaceTemplateTags(QString& strText, const QString& strTicketID, const QString& strBody,
                            const QString& strSubject);
void subMoveToConverted(const outlook::ItemPtr& ouiItem, const outlook::FolderPtr& ouiFolder);
bool fncFolderShownInExplorer();

// The base name an attachment's file name is written under: the part after
// the last "/" or "\", control and reserved characters replaced by "_";
// "" for a name that cannot be a file of its own ("", ".", "..").
QString fncCleanFileName(const QString& strName);

}  // namespace process
