// The ticket-window handler as the watchers see it: its flags, its
// inspector and post, and the close of its inspector.
#include "process/Form.h"

#include "platform/vb/Error.h"

namespace process {

namespace {
[[noreturn]] void notBuilt(const char* member)
{
    vb::raiseError(vb::err::NoSuchMember, QStringLiteral("cForm.") + QString::fromLatin1(member) +
                                              QStringLiteral(" is not built yet"));
}
}  // namespace

cForm::cForm() = default;
cForm::~cForm() = default;

void cForm::setCurrInspector(const outlook::InspectorPtr& inspector)
{
    m_inspectorClose.disconnect();
    m_ouiCurrInspector = inspector;
    if (inspector)
        m_inspectorClose = inspector->CloseEvent().connect([this] { ouiCurrInspector_Close(); });
}

void cForm::setPostItem(const outlook::PostItemPtr& post) { m_ouiPostItem = post; }

void cForm::ouiCurrInspector_Close() { Closed = true; }

// Binding a window that the ticket window's module does not handle yet
// leaves it as the mail client shows it.
void cForm::subSetIcon() {}
void cForm::subNewTicket() {}
void cForm::subEdit() {}
void cForm::subBindToControls() {}
void cForm::subFillData() {}

void cForm::subCloseTicket() { notBuilt("subCloseTicket"); }
void cForm::subTask() { notBuilt("subTask"); }

}  // namespace process
