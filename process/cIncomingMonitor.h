#pragma once
// The watch on one monitored mail folder: each item that arrives is made a
// ticket (or filed with its ticket) at once. The start-up scan makes one
// monitor for every monitored folder it leaves empty and posts the folder's
// marker post; the monitor's end deletes the marker post, which frees the
// folder for the next helpdesk process.
#include "platform/outlook/Outlook.h"
#include "platform/vb/Variant.h"

namespace process {

class cIncomingMonitor : public vb::Object {
public:
    cIncomingMonitor() = default;
    ~cIncomingMonitor() override = default;
    QString typeName() const override { return QStringLiteral("cIncomingMonitor"); }

    // The marker post this process posted into the folder (or took over).
    outlook::ItemPtr ouiFlagItem;
    // The session that watches through the marker (its "Watched by").
    QString strOwner;
    // The folder's items; only ItemAdd is handled.
    outlook::ItemsPtr ouiItems;
    // Set ouiItems: watches the items from now on.
    void setItems(const outlook::ItemsPtr& items);

    // The monitor's end: stops watching and deletes the marker post (one
    // already gone, or taken over by another process, is let be). Run when
    // colMonitors is released.
    void Class_Terminate();

private:
    void ouiItems_ItemAdd(const outlook::ItemPtr& ouiItem);
    outlook::Connection m_itemAdd;
};

}  // namespace process
