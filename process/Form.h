#pragma once
// cForm, the handler of one open ticket window: the inspector watch queues
// it with NewItem or NewlyOpened set, the queue worker of frmDummy binds it
// on its next tick, and its inspector's close sets Closed so that the worker
// drops it. The window-message commands reach its close-ticket and task
// commands.
//
// The binding, filling and commands of the ticket window belong to the
// ticket window's own module; the members here are the ones the watchers
// call. They are virtual so that the watchers can be exercised with a
// handler of a test's own.
#include "platform/outlook/Outlook.h"
#include "platform/vb/Object.h"

namespace process {

class cForm : public vb::Object {
public:
    cForm();
    ~cForm() override;
    QString typeName() const override { return QStringLiteral("cForm"); }

    bool NewItem = false;      // a new ticket, to be numbered and bound
    bool NewlyOpened = false;  // an existing ticket, to be put into edit mode and bound
    bool Closed = false;       // its inspector has closed

    // Set ouiCurrInspector / ouiPostItem (held with events).
    const outlook::InspectorPtr& ouiCurrInspector() const { return m_ouiCurrInspector; }
    void setCurrInspector(const outlook::InspectorPtr& inspector);
    const outlook::PostItemPtr& ouiPostItem() const { return m_ouiPostItem; }
    void setPostItem(const outlook::PostItemPtr& post);

    virtual void subSetIcon();
    virtual void subNewTicket();
    virtual void subEdit();
    virtual void subBindToControls();
    virtual void subFillData();
    virtual void subCloseTicket();
    virtual void subTask();

private:
    void ouiCurrInspector_Close();

    outlook::InspectorPtr m_ouiCurrInspector;
    outlook::PostItemPtr m_ouiPostItem;
    outlook::Connection m_inspectorClose;
};

}  // namespace process
