#pragma once
// The add-in's classes: Connect (the add-in object the mail client loads,
// with its connection events and ribbon callbacks), cButtonHolder (the
// create-ticket button; the helpdesk process creates it to read
// fileVersion), cQlnRootFolder (the explorer tracking) and the hidden form
// frmTimer with the one-second button timer and the ribbon picture.
#include "platform/office/Addin.h"
#include "platform/office/CommandBars.h"
#include "platform/outlook/Events.h"
#include "platform/outlook/Outlook.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

#include <map>
#include <memory>

namespace addin {

class frmTimer : public ui::Form {
    Q_OBJECT
public:
    frmTimer();

    ui::Ctl<ui::Timer> timSetButton{this, "timSetButton"};
    ui::Ctl<ui::Image> imgSendFax{this, "imgSendFax"};

    void timSetButton_Timer();

protected:
    void design() override;
};

class cButtonHolder : public vb::Object {
public:
    cButtonHolder();  // Class_Initialize: file system, then the phrases
    ~cButtonHolder() override;
    QString typeName() const override { return QStringLiteral("cButtonHolder"); }

    // The button of the window that qualified last (Nothing before).
    const office::CommandBarButtonPtr& ofbButton() const { return m_ofbButton; }
    void setButton(const office::CommandBarButtonPtr& button);
    void subGetCommandBar(const office::CommandBarPtr& objToolbar);
    void subDeleteFromToolbar(const office::CommandBarPtr& objToolbar);
    void subDeleteButtons();
    int32_t fileVersion() const;

    void ofbButton_Click(const office::CommandBarButtonPtr& Ctrl, bool& CancelDefault);

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    office::CommandBarButtonPtr m_ofbButton;
    // A button once made ofbButton keeps starting the helpdesk process: the
    // client raises a tagged button's Click for every control of that tag.
    std::map<int64_t, outlook::Connection> m_clicks;
};

class cQlnRootFolder : public vb::Object {
public:
    ~cQlnRootFolder() override;  // Class_Terminate
    QString typeName() const override { return QStringLiteral("cQlnRootFolder"); }

    const outlook::ExplorerPtr& oueCurrExplorer() const { return m_oueCurrExplorer; }
    void setCurrExplorer(const outlook::ExplorerPtr& explorer);
    const outlook::ExplorersPtr& oExplorers() const { return m_oExplorers; }
    void setExplorers(const outlook::ExplorersPtr& explorers);
    void subKill();

    void oExplorers_NewExplorer(const outlook::ExplorerPtr& Explorer);
    void oueCurrExplorer_FolderSwitch();
    void oueCurrExplorer_Close();
    void oueCurrExplorer_SelectionChange() {}

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    void subCheckFolder();

    outlook::ExplorerPtr m_oueCurrExplorer;
    outlook::ExplorersPtr m_oExplorers;
    outlook::FolderPtr m_oufCurrFolder;
    outlook::Connection m_close, m_folderSwitch, m_selectionChange, m_newExplorer;
};

class Connect : public vb::Object, public office::IDTExtensibility2, public office::IRibbonExtensibility {
public:
    QString typeName() const override { return QStringLiteral("Connect"); }

    // The add-in host's interface.
    void OnConnection(const vb::ObjectPtr& Application, int32_t ConnectMode, const vb::ObjectPtr& AddInInst,
                      std::vector<vb::Variant>& custom) override;
    void OnDisconnection(int32_t RemoveMode, std::vector<vb::Variant>& custom) override;
    void OnAddInsUpdate(std::vector<vb::Variant>& custom) override {}
    void OnStartupComplete(std::vector<vb::Variant>& custom) override;
    void OnBeginShutdown(std::vector<vb::Variant>& custom) override {}

    // Ribbon extensibility.
    QString GetCustomUI(const QString& RibbonID) override;
    // The custom task pane consumer: the factory is only kept.
    void ICustomTaskPaneConsumer_CTPFactoryAvailable(const vb::ObjectPtr& CTPFactoryInst);

    // The default interface, in order.
    QString fncBuildUI();
    QString fncBuildUI_Close_Ticket();
    void OnLoad(const vb::ObjectPtr& ribbonUI);
    void SubExecuteAction(const vb::ObjectPtr& ribbonControl);
    QString GetLabel(const vb::ObjectPtr& control);
    QString GetScreenTip(const vb::ObjectPtr& control);
    bool GetPressed(const vb::ObjectPtr& control);
    void subAddToKB(const vb::ObjectPtr& control, bool pressed);
    void cmdCreateTicket(const vb::ObjectPtr& control);
    vb::ObjectPtr getImages(const QString& img);
    QString fncGetFullFolderPath(const outlook::FolderPtr& oufFolder, const outlook::NameSpacePtr& objNameSpace);

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    vb::ObjectPtr m_ribbonUI;
    vb::ObjectPtr m_ctpFactory;
    outlook::InspectorsPtr m_inspectors;
};

}  // namespace addin
