#pragma once
// Ticket mail and per-ticket folders (modOutput): the routines the start-up,
// the Ticket mode and the sent-items watch call.
#include "platform/outlook/Outlook.h"

#include <QString>

namespace process {

// The ticket number between the first "{" and the next "}" of a subject; ""
// when there is none.
QString fncGetTicketIDFromSubject(const QString& strSubject);
// The named subfolder ("Received", "Sent") of the ticket's folder under the
// helpdesk folder, made when missing; Nothing when it cannot be had.
outlook::FolderPtr fncGetTicketSubFolder(const QString& strTicketID, const QString& strSubFolder);

}  // namespace process
