#pragma once
// cInspectors, the inspector watch: every ticket window any user opens gets a
// handler (cForm) queued in colInspectors, which frmDummy's queue worker
// binds on its next tick. At its end of life it closes every open ticket
// window, saving it.
#include "platform/outlook/Outlook.h"
#include "platform/vb/Collection.h"

#include <memory>

namespace process {

class cInspectors : public vb::Object {
public:
    cInspectors();  // colInspectors = a new collection
    ~cInspectors() override;
    QString typeName() const override { return QStringLiteral("cInspectors"); }

    // The queue of cForm handlers (added without key, removed by index).
    std::shared_ptr<vb::Collection> colInspectors;

    // Set ouisInspectors (held with events: NewInspector).
    const outlook::InspectorsPtr& ouisInspectors() const { return m_ouisInspectors; }
    void setInspectors(const outlook::InspectorsPtr& inspectors);

    // The end of life, run by the shutdown routine's release of the watch:
    // closes every ticket window still open with saving; releases both members.
    void Class_Terminate();

    void ouisInspectors_NewInspector(const outlook::InspectorPtr& Inspector);

private:
    outlook::InspectorsPtr m_ouisInspectors;
    outlook::Connection m_newInspector;
};

// A ticket post's class compared without regard to case.
bool isTicketClass(const QString& strMessageClass);

}  // namespace process
