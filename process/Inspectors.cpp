// The inspector watch: queues a handler for every ticket window, and closes
// the open ticket windows with saving at the end of the process.
#include "process/Inspectors.h"

#include "foundation/ErrorHandling.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "process/Form.h"
#include "process/Nothing.h"
#include "process/ProcessWindow.h"
#include "storage/Ticket.h"

namespace process {

bool isTicketClass(const QString& strMessageClass)
{
    return strMessageClass.toUpper() == storage::kTicketMessageClass.toUpper();
}

cInspectors::cInspectors() : colInspectors(std::make_shared<vb::Collection>()) {}
cInspectors::~cInspectors() = default;

void cInspectors::setInspectors(const outlook::InspectorsPtr& inspectors)
{
    m_newInspector.disconnect();
    m_ouisInspectors = inspectors;
    if (inspectors)
        m_newInspector = inspectors->NewInspector().connect(
            [this](outlook::InspectorPtr inspector) { ouisInspectors_NewInspector(inspector); });
}

void cInspectors::ouisInspectors_NewInspector(const outlook::InspectorPtr& Inspector)
{
    try {
        const outlook::ItemPtr item = Inspector->CurrentItem();
        // A window that shows no item is no ticket window.
        if (!item)
            return;
        if (!isTicketClass(item->MessageClass()) || blnProcessingForms)
            return;
        auto handler = std::make_shared<cForm>();
        handler->setCurrInspector(Inspector);
        handler->setPostItem(vb::objectAs<outlook::PostItem>(item));
        const outlook::UserPropertyPtr ticketId = item->UserProperties()->Find(QStringLiteral("Ticket ID"));
        // A post without the property comes from a damaged or missing form.
        if (!ticketId)
            vb::raiseError(vb::err::ObjectNotSet);
        if (ticketId->Value().toString().isEmpty())
            handler->NewItem = true;
        else
            handler->NewlyOpened = true;
        colInspectors->Add(vb::Variant(vb::ObjectPtr(handler)));
    } catch (const vb::Error& e) {
        if (e.number() == vb::err::ObjectNotSet) {
            QString text = foundation::LNGCORRUPTEDFORM;
            text.replace(QStringLiteral("<br>"), QStringLiteral("\r\n"));
            foundation::subShowMessage(foundation::objOutlook, text);
            foundation::subEnd();
        }
        foundation::subHandleError(e, QStringLiteral("ouisInspectors_NewInspector"));
    }
}

void cInspectors::Class_Terminate()
{
    m_newInspector.disconnect();
    std::vector<outlook::InspectorPtr> open;
    vb::ignoreErrors([&] { open = must(m_ouisInspectors)->all(); });
    for (const outlook::InspectorPtr& inspector : open) {
        // An inspector that refuses to close stays open.
        vb::ignoreErrors([&] {
            if (isTicketClass(must(inspector->CurrentItem())->MessageClass()))
                inspector->Close(outlook::olSave);
        });
    }
    vb::clearLastIgnoredError();
    m_ouisInspectors.reset();
    colInspectors.reset();
}

}  // namespace process
