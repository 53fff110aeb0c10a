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
// ticket was made. A process can die at any point, so a claim and a marker
// post also name their owner (the session id of its heartbeat, in
// "Claimed by" and "Watched by"):
// - a claim whose "Claimed by" is still set is a conversion (or a reply's
//   filing) in progress;
//   once its owner's heartbeat has stopped, the next scan takes it over (a
//   save checked against the item's version) and completes what the dead
//   process began: the ticket post it made (found by its "Converted from",
//   the source's entry id) is finished or, when no ticket number can be
//   had for it, removed; the confirmation it saved is sent, never a second
//   one. An item that reaches a state of its own (released, a reply filed,
//   a conversion that failed) has "Claimed by" cleared and is never taken
//   over; only a reply whose filing stopped (its work entry's time still
//   named on it) is.
// - a reply is filed by the one process that claimed it (the scan, or the
//   watch, which claims a reply as the scan does); the ticket's log and its
//   rows are written under the ticket's work-log lock, and the log names
//   the replies it holds entries of, so a filing done twice adds nothing.
// - the first marker post of a folder (in the folder's order) is the
//   folder's marker; a process watches the folder while that marker names
//   it. After its scan, and on every minute of the hidden window's timer, a
//   process that finds no marker posts one, and one that finds the marker
//   of a dead process takes it over in place; the watcher then scans the
//   folder again for what arrived meanwhile and for claims of dead
//   processes.
#include "platform/outlook/Outlook.h"
#include "platform/vb/Collection.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>

namespace process {

inline const QString kMarkerSubject = QStringLiteral("Folder is being monitored by Quillon for Outlook");
inline const QString kClaimedMarker = QStringLiteral("Working...");
inline const QString kConvertedFolder = QStringLiteral("Converted");
// The owner of a claim (on the source) and of a marker post: a session id.
inline const QString kClaimedByProperty = QStringLiteral("Claimed by");
inline const QString kWatchedByProperty = QStringLiteral("Watched by");
// On a claim another process took over: that process's session. A
// conversion is taken over once; when its second owner dies too, the mail
// stays where it stopped (a reply's filing is counted instead, below). The
// limit holds for one conversion: a claim released, or a fresh claim taken,
// clears it.
inline const QString kTakenOverProperty = QStringLiteral("Taken over by");
// On a reply being filed: how many times its filing was taken over since
// its claim. A reply's filing is done once however often it is begun, so it
// is taken over again when its taker dies too, up to kReplyTakeOvers times:
// a reply that every process dies on stops going round the team there.
// Cleared with "Taken over by", and when the filing is put off (no death).
inline const QString kTakeOversProperty = QStringLiteral("Take-overs");
constexpr int32_t kReplyTakeOvers = 3;
// On a ticket post: the entry id of the mail it was made from.
inline const QString kConvertedFromProperty = QStringLiteral("Converted from");
// On a claimed source: the confirmation mail saved for it ("<entry id> <store id>").
inline const QString kConfirmationProperty = QStringLiteral("Confirmation");
// On a source and on its copy for the ticket's "Received": the source's entry
// id (set on the source before the copy is made, so the copy carries it).
inline const QString kCopyOfProperty = QStringLiteral("Copy of");
// On a reply being filed: the time of its work entry, set before the entry
// is written (a process finishing the filing after a death writes that same
// entry) and cleared once the reply is filed. A claimed reply that still
// names it without a live owner is a filing that stopped, for a take-over.
inline const QString kWorkEntryProperty = QStringLiteral("Work entry");
// On a ticket post: the entry ids of the replies whose work entries its log
// holds, one a line, written in the same save as the log.
inline const QString kFiledRepliesProperty = QStringLiteral("Filed replies");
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
// The ticket a subject names: of its texts between braces
// (fncGetBraceTexts), walked from the last, the first that names an existing
// ticket (its post in the helpdesk folder or its row); each text is looked
// up once, an empty or non-digit one never. "" when none does: a mail whose
// braces name no ticket ("error {0x800CCC0E}", a mistyped number) is a new
// request, not a reply.
QString fncGetReplyTicketID(const QString& strSubject);
// Where the Ticket mode and the sent-items watch file a mail: the ticket the
// subject names, else the text of its first pair of braces (which gets its
// folder all the same); "" without braces.
QString fncGetFilingTicketID(const QString& strSubject);
bool fncIsNewEmail(const outlook::ItemPtr& ouiItem);

// ---- Claims and watches that outlive a process ----
// A text user property of a claim, marker or ticket post ("" when the item
// has none), and its setting (added when missing). Unlike the reporting
// helpers of the foundation, a failure (an item moved meanwhile) is raised
// to the caller, whose step it ends.
QString fncTextProperty(const outlook::ItemPtr& ouiItem, const QString& strName);
void subSetTextProperty(const outlook::ItemPtr& ouiItem, const QString& strName, const QString& strValue);
// Claims the item for this process ("Working...", "Claimed by" = this
// session, no "Taken over by": a fresh conversion) with a save checked
// against its version; false when another process was first.
bool fncClaimItem(const outlook::ItemPtr& ouiItem);
// No ticket could be made: the claim is let go ("" again, no owner, no
// take-over) for a later try.
void subReleaseClaim(const outlook::ItemPtr& ouiItem);
// True for a claim still in progress whose owner's heartbeat has stopped,
// and for a reply's filing that stopped ("Working..." and its work entry
// named, no owner), while its take-overs are within their limit (once for
// a conversion, kReplyTakeOvers for a reply's filing).
bool fncIsStaleClaim(const outlook::ItemPtr& ouiItem);
// True for the copy a conversion made of its source for the ticket's
// "Received" (its "Copy of" names another item): the source's conversion
// files it, nobody else.
bool fncIsConversionCopy(const outlook::ItemPtr& ouiItem);
// True for a claim that files a reply with its ticket (its work entry
// named, or its subject a reply's with per-ticket folders on) rather than
// converting the mail to a ticket.
bool fncIsReplyFiling(const outlook::ItemPtr& ouiItem);
// Forgets the claim's take-overs ("Taken over by", "Take-overs"), unsaved.
void subClearTakeOver(const outlook::ItemPtr& ouiItem);
// The claim has reached a state of its own: "Claimed by" cleared (errors
// ignored).
void subEndClaim(const outlook::ItemPtr& ouiItem);
// While it lives, this process works on a mail it claimed: an error report
// ends that claim before it ends the process ("Working..." kept, "Claimed
// by" cleared), so that no other process takes the failing step over.
class ClaimInHand {
public:
    explicit ClaimInHand(outlook::ItemPtr ouiItem);
    ~ClaimInHand();
    ClaimInHand(const ClaimInHand&) = delete;
    ClaimInHand& operator=(const ClaimInHand&) = delete;

private:
    outlook::ItemPtr m_previous;
};
// Moves the item into the folder and ends any claim on the item the move
// returns (which it gives back): its owner and a reply's named work entry
// go, and with blnUnmark its "Working..." too.
outlook::ItemPtr fncMoveEndingClaim(const outlook::ItemPtr& ouiItem, const outlook::FolderPtr& ouiFolder,
                                    bool blnUnmark = false);
// The "E-mail" work entry of a claimed reply on its ticket, its time named on
// the reply before it is written; a reply the ticket's log holds already
// gets no second entry. False, and nothing written, when the naming save
// loses to another process (it changed, moved or removed the reply since it
// was read: that process has the reply), or when the entry cannot be
// written now (the claim then ends, for a later take-over).
bool fncAddReplyWorkEntry(const outlook::ItemPtr& ouiItem, const QString& strTicketID);
// The ticket a dead process began from the item, finished: its number, or
// "" when it made no ticket post (or its post had to be removed).
QString fncResumeTicket(const outlook::ItemPtr& ouiItem);
// Confirmation, copy into "Received" and the move into "Converted" of a
// converted source (blnConfirm: a confirmation is configured).
void subFinishConversion(const outlook::ItemPtr& ouiItem, const outlook::FolderPtr& ouiFolder,
                         const QString& strTicketID, bool blnConfirm);
// Converts or takes over, from the last item to the first, every item of the
// folder that is new or a claim of a dead process (All), only those claims
// (StaleClaims), or what pSeen does not hold yet (Unseen). pSeen, when
// given, collects the entry ids looked at.
enum class ScanKind { All, StaleClaims, Unseen };
void subScanFolder(const outlook::FolderPtr& ouiFolder, ScanKind kind, QSet<QString>* pSeen = nullptr);
// Makes sure the folder has a live watcher: keeps this process's watch while
// the folder's marker names it, else takes the watch when no live process
// holds it (posting a marker or taking over a dead one's) and scans the
// folder once more. pScanned: the entry ids the start-up scan just looked
// at (the new watch scans only the others); nullptr on the minute's check,
// where a watcher scans for claims of dead processes and a new watcher
// scans everything.
void subWatchFolder(const QString& strPath, const outlook::FolderPtr& ouiFolder, QSet<QString>* pScanned);
// The minute's check of every monitored folder.
void subCheckMonitors();
void subAddEmailWorkItem(const QString& strTicketID, const QString& strSender);
// ... at that time, for the reply of that entry id (none: ""), in one step
// across processes under the ticket's work-log lock: nothing is added when
// the post's log holds the reply's entry already (or, with lngPlace not
// below 0, when its entry at that 0-based place is the sender's at that
// time), and the rows then follow the log. A save of the post that loses to
// another process's write is done again on the fresh copy. True when done
// (nothing happens without a post); false when the lock or the save could
// not be had: the post is left as it was (a row written for the entry is
// the row of the same entry written later).
bool subAddEmailWorkItem(const QString& strTicketID, const QString& strSender, vb::DateValue dteWhen,
                         const QString& strReplyID, int32_t lngPlace = -1);
// strRecipient empty: the source's sender. recordSaved, when given, is told
// the saved mail's "<entry id> <store id>" before it is sent; when it
// answers false, the mail is removed and not sent.
void subSendConfirmation(const outlook::ItemPtr& ouiSource, const QString& strTicketID, const QString& strRecipient,
                         const std::function<bool(const QString&)>& recordSaved = {});
// Sends a confirmation mail saved earlier ("<entry id> <store id>") unless
// it is gone or already submitted.
void subResumeConfirmation(const QString& strSaved);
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
