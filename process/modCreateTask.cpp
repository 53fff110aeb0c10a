// subCreateTask: a task made from a ticket.
#include "process/modCreateTask.h"

#include "foundation/ErrorHandling.h"
#include "foundation/OutlookCode.h"
#include "process/Nothing.h"
#include "storage/Ticket.h"

namespace process {

void subCreateTask(std::shared_ptr<storage::cTicket>& objTicket)
{
    using foundation::objHelpDeskFolder;
    try {
        foundation::subSetAction(QStringLiteral("Creating a new task based from a ticket"));
        const auto ouiTask =
            vb::objectAs<outlook::TaskItem>(must(foundation::objOutlook)->CreateItem(outlook::olTaskItem));
        must(ouiTask);
        // The two identifiers belong to the task alone, not to its folder's fields.
        ouiTask->UserProperties()
            ->Add(QStringLiteral("FolderEntryID"), outlook::olText, false)
            ->SetValue(must(objHelpDeskFolder)->EntryID());
        ouiTask->UserProperties()
            ->Add(QStringLiteral("FolderStoreID"), outlook::olText, false)
            ->SetValue(objHelpDeskFolder->StoreID());
        ouiTask->SetBody(objTicket->ToString());
        ouiTask->SetSubject(objTicket->Subject);
        ouiTask->SetCategories(QString::fromLatin1(kTaskCategory));
        ouiTask->SetBillingInformation(objTicket->TicketID);
        ouiTask->SetDueDate(objTicket->DueDate);
        // The user saves or discards it.
        ouiTask->Display();
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subCreateTask"));
    }
}

}  // namespace process
