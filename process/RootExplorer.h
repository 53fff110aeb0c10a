#pragma once
// cRootExplorer, the explorer watch, as far as outgoing mail needs it: the
// sent-items watch folder "QlnSentItems" and its set-up. The watcher set-up
// of the start makes the process's one objRootExplorer.
#include "platform/outlook/Outlook.h"

#include <memory>

namespace process {

inline const QString kSentWatchFolderName = QStringLiteral("QlnSentItems");

class cRootExplorer : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("cRootExplorer"); }

    // The sent-items watch folder (set by subSetupSentQln).
    outlook::FolderPtr oufQlnSentItems;
    // Gets or makes the subfolder "QlnSentItems" of Sent Items and watches
    // its items (errors ignored).
    void subSetupSentQln();

private:
    outlook::ItemsPtr m_oisQlnSentItems;
};

extern std::shared_ptr<cRootExplorer> objRootExplorer;

}  // namespace process
