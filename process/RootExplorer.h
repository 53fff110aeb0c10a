#pragma once
// cRootExplorer, the explorer watch: the explorer that showed the helpdesk
// folder when the process started gets the process's command bar "Quillon 9
// for Outlook" (settings, statistics, closed-ticket search, ticket copy and,
// with a web form configured, the web-form import); sent ticket mail landing
// in "QlnSentItems" is filed into its ticket's "Sent" folder; the client's
// quit, the explorer's close and any folder switch of it end the process.
#include "platform/office/CommandBars.h"
#include "platform/outlook/Outlook.h"

#include <memory>

namespace process {

inline const QString kSentWatchFolderName = QStringLiteral("QlnSentItems");

class cRootExplorer : public vb::Object {
public:
    cRootExplorer();
    ~cRootExplorer() override;
    QString typeName() const override { return QStringLiteral("cRootExplorer"); }

    // The sent-items watch folder (set by subSetupSentQln).
    outlook::FolderPtr oufQlnSentItems;

    // Set oueCurrExplorer / ouaMonitorApp / oisQlnSentItems (held with events).
    const outlook::ExplorerPtr& oueCurrExplorer() const { return m_oueCurrExplorer; }
    void setCurrExplorer(const outlook::ExplorerPtr& explorer);
    const outlook::ApplicationPtr& ouaMonitorApp() const { return m_ouaMonitorApp; }
    void setMonitorApp(const outlook::ApplicationPtr& app);
    const outlook::ItemsPtr& oisQlnSentItems() const { return m_oisQlnSentItems; }
    void setQlnSentItems(const outlook::ItemsPtr& items);

    void subRemoveButtons();
    void subAddButtons();
    void subSetupSentQln();

    // The end of life, run by the shutdown routine's release of the watch
    // and by the Settings button: deletes the settings, statistics,
    // closed-search and web-form buttons and the bar; releases everything.
    void Class_Terminate();

    // The bar and its buttons while they exist (Nothing otherwise).
    const office::CommandBarPtr& cbrHelpdesk() const { return m_cbrHelpdesk; }
    const office::CommandBarButtonPtr& cmdSettings() const { return m_cmdSettings; }
    const office::CommandBarButtonPtr& cmdStatistics() const { return m_cmdStatistics; }
    const office::CommandBarButtonPtr& cmdSearchClosed() const { return m_cmdSearchClosed; }
    const office::CommandBarButtonPtr& cmdCopy() const { return m_cmdCopy; }
    const office::CommandBarButtonPtr& cmdRetrieveOnlineTickets() const { return m_cmdRetrieveOnlineTickets; }

    // Event handlers.
    void cmdRetrieveOnlineTickets_Click();
    void cmdCopy_Click();
    void cmdSearchClosed_Click();
    void cmdSettings_Click();
    void cmdStatistics_Click();
    void oisQlnSentItems_ItemAdd(const outlook::ItemPtr& Item);
    void ouaMonitorApp_Quit();
    void oueCurrExplorer_Close();
    void oueCurrExplorer_FolderSwitch();

private:
    office::CommandBarButtonPtr addButton(const QString& caption, const QString& tooltip, int32_t faceId,
                                          bool beginGroup, void (cRootExplorer::*click)(),
                                          outlook::Connection& connection);
    void endWithExplorer();

    outlook::ExplorerPtr m_oueCurrExplorer;
    outlook::ApplicationPtr m_ouaMonitorApp;
    outlook::ItemsPtr m_oisQlnSentItems;
    office::CommandBarPtr m_cbrHelpdesk;
    office::CommandBarButtonPtr m_cmdSettings;
    office::CommandBarButtonPtr m_cmdStatistics;
    office::CommandBarButtonPtr m_cmdSearchClosed;
    office::CommandBarButtonPtr m_cmdRetrieveOnlineTickets;
    office::CommandBarButtonPtr m_cmdCopy;
    outlook::Connection m_explorerClose, m_folderSwitch, m_quit, m_itemAdd;
    outlook::Connection m_settingsClick, m_statisticsClick, m_searchClick, m_copyClick, m_retrieveClick;
};

}  // namespace process
