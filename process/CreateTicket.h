#pragma once
// Mail to tickets (modCreateTicket): the routines the start-up and the Ticket
// mode call. The conversion itself lives with the module.
#include "platform/outlook/Outlook.h"

#include <QString>

namespace process {

// Makes a ticket post from the mail or post; its number, or "" when the item
// cannot be converted or the post cannot be created.
QString fncCreateSingleTicket(const outlook::ItemPtr& objItem);
// The start-up scan of the monitored folders and the set-up of their monitors.
void subMonitorMailFolders();
// True when any open explorer's current folder is the helpdesk folder.
bool fncFolderShownInExplorer();

}  // namespace process
