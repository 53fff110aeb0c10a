#pragma once
// Ticket mail, print-out and the per-ticket mail folders: the ticket sent as
// HTML mail (or printed), the sender and sent-copy folder of outgoing mail,
// the folder named by a ticket number under the helpdesk folder with its
// "Received" and "Sent" subfolders, and the ticket number read back from a
// mail subject ("... {number}").
#include "platform/outlook/Outlook.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace storage {
class cTicket;
}

namespace process {

inline const QString kReceivedFolder = QStringLiteral("Received");
inline const QString kSentFolder = QStringLiteral("Sent");

// Output options of the ticket's HTML form.
enum OutputOption : uint8_t { outMailToCaller = 1, outMailToResponsible = 2, outPrintOut = 3 };

// Builds the ticket mail and displays it for the user to send, or prints it
// when no recipient is given. Every step that fails is skipped.
void subSendTicketMail(const std::shared_ptr<storage::cTicket>& objTicket, const QString& strRecipient,
                       uint8_t bytOutputOption, const outlook::ItemPtr& ouiTicketPost = nullptr);
// SentOnBehalfOfName and ReplyRecipientNames from "EmailFrom" when it is
// longer than 5 characters. Raises 438 for an item that is no mail.
void subSetMailSender(const outlook::ItemPtr& ouiMail);
// With mail subfolders on, the sent copy goes into the sent-items watch
// folder (set up on first use). Raises 91 when the process has no explorer
// watch.
void subSetSentFolder(const outlook::ItemPtr& ouiMail);
// The ticket's folder under the helpdesk folder, made when missing; nothing
// (after telling the user) when it cannot be had. Never raises.
outlook::FolderPtr fncGetTicketFolder(const QString& strTicketID);
// A subfolder ("Received", "Sent") of the ticket's folder, made when missing;
// nothing (after telling the user) when it cannot be had.
outlook::FolderPtr fncGetTicketSubFolder(const QString& strTicketID, const QString& strSubFolder);
// The text between the first "{" and the next "}", as it stands; "" when
// there is none.
QString fncGetTicketIDFromSubject(const QString& strSubject);
// Every text between braces in the subject, in order: the first as
// fncGetTicketIDFromSubject finds it, each next one from the next "{" after
// the previous pair's "}" to the next "}".
QStringList fncGetBraceTexts(const QString& strSubject);

}  // namespace process
