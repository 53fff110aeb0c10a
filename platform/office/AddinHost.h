#pragma once
// The mail host's add-in host: loads the add-ins registered for the client
// ("HKCU\Software\Microsoft\Office\Outlook\Addins\<ProgID>" with LoadBehavior
// 3) through the class registry, calls their connection events, and serves
// their ribbons: GetCustomUI once per ribbon ID (the answer kept until the
// host ends), the custom UI XML parsed into tabs, groups and controls, the
// callbacks called by the names the XML gives. Ribbons exist only for client
// version 12 and later; older versions have command bars only.
#include "platform/office/Addin.h"
#include "platform/outlook/Outlook.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace office {

// One control of a custom ribbon, as the XML gives it.
struct RibbonControlDef {
    QString kind;  // button, toggleButton, checkBox, separator ...
    QString id;
    QString idMso;
    QString tag;
    QString label, getLabel;
    QString screentip, getScreentip;
    QString supertip;
    QString image, imageMso, getImage;
    QString size;  // "large" or "normal"
    QString onAction, getPressed, getEnabled, getVisible;
};
struct RibbonGroupDef {
    QString id, idMso, label, insertAfterMso, insertBeforeMso;
    std::vector<RibbonControlDef> controls;
};
struct RibbonTabDef {
    QString id, idMso, label;
    std::vector<RibbonGroupDef> groups;
};
struct CustomUiDef {
    QString onLoad, loadImage;
    std::vector<RibbonTabDef> tabs;
};
// Parses custom UI XML; malformed XML raises 0x80070057 with the place.
CustomUiDef parseCustomUi(const QString& xml);

// A control as the window shows it: the callbacks' answers taken when shown.
struct RibbonShownControl {
    QString addinProgId;
    QString group;  // the label of the group it stands in
    QString kind, id, label, screentip;
    bool pressed = false;
    bool enabled = true;
    bool visible = true;
    bool large = false;
    QImage image;      // the add-in's own picture (image, getImage)
    QString imageMso;  // else one of the client's built-in images, by name
};

// The ribbon ID of an inspector's window kind: "Microsoft.Outlook.<Kind>.Read"
// or ".Compose" (Mail, Post, Task, Contact, Appointment); a new unsaved item
// or a mail not sent yet is Compose. Explorers have no ribbon (empty).
QString ribbonIdFor(const outlook::InspectorPtr& inspector);

class AddinHost {
public:
    explicit AddinHost(outlook::ApplicationPtr app);
    ~AddinHost();  // disconnects the add-ins still connected (host shutdown)
    AddinHost(const AddinHost&) = delete;
    AddinHost& operator=(const AddinHost&) = delete;

    struct Addin {
        QString progId;
        QString friendlyName;
        vb::ObjectPtr object;  // Nothing when it failed to load
        QString error;         // why it failed (creation or connection)
        bool connected = false;
    };

    // Loads every registered add-in with LoadBehavior 3 (others are listed
    // but not loaded), calls OnConnection (ext_cm_Startup) on each, then
    // OnStartupComplete on each. A failing add-in is recorded and skipped.
    void startup();
    // OnBeginShutdown, then OnDisconnection(ext_dm_HostShutdown) on each.
    void shutdown();
    const std::vector<Addin>& addins() const;

    // The ribbon of a ribbon ID: each add-in's GetCustomUI answer, asked once
    // per ID while the host runs (empty when the version is below 12).
    QString customUi(const QString& addinProgId, const QString& ribbonId);
    int customUiCalls(const QString& ribbonId) const;  // how often an ID was asked (tests)
    // The controls shown for a window (asks getLabel, getScreentip,
    // getPressed ... now). window is the Inspector or Explorer.
    std::vector<RibbonShownControl> showRibbon(const QString& ribbonId, const vb::ObjectPtr& window);
    // The user presses a button (onAction(control)) or sets a check box
    // (onAction(control, pressed)). An unknown control id raises 0x80070057.
    void pressButton(const QString& ribbonId, const QString& controlId, const vb::ObjectPtr& window);
    void setCheckBox(const QString& ribbonId, const QString& controlId, bool pressed, const vb::ObjectPtr& window);

    const outlook::ApplicationPtr& application() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace office
