#pragma once
// A ticket as an Outlook task in the user's own tasks: subject, the ticket's
// text form, the category "HelpDesk Ticket", the ticket number as billing
// information, the due date, and the helpdesk folder's identifiers so that
// the task leads back to its ticket. The task is shown, not saved.
#include <memory>

namespace storage {
class cTicket;
}

namespace process {

inline constexpr const char* kTaskCategory = "HelpDesk Ticket";

// objTicket: the ticket already read from its post.
void subCreateTask(std::shared_ptr<storage::cTicket>& objTicket);

}  // namespace process
