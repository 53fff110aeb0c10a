#pragma once
// The interfaces between the mail client and its add-ins: the connection
// interface every add-in's Connect class implements, the ribbon
// extensibility interface, and the objects the ribbon hands to callbacks.
// An add-in is an in-process server (see platform/com) whose Connect object
// derives from vb::Object and from the interfaces it offers. Ribbon
// callbacks are reached by the names the custom UI XML gives, through the
// object's invoke() (a method call with the arguments listed below).
#include "platform/vb/Variant.h"

#include <QImage>
#include <QString>
#include <vector>

namespace office {

enum ext_ConnectMode : int32_t {
    ext_cm_AfterStartup = 0, ext_cm_Startup = 1, ext_cm_External = 2, ext_cm_CommandLine = 3,
};
enum ext_DisconnectMode : int32_t { ext_dm_HostShutdown = 0, ext_dm_UserClosed = 1 };

// The connection interface (called on the host's event loop).
class IDTExtensibility2 {
public:
    virtual ~IDTExtensibility2() = default;
    virtual void OnConnection(const vb::ObjectPtr& application, int32_t connectMode, const vb::ObjectPtr& addInInst,
                              std::vector<vb::Variant>& custom) = 0;
    virtual void OnDisconnection(int32_t removeMode, std::vector<vb::Variant>& custom) = 0;
    virtual void OnAddInsUpdate(std::vector<vb::Variant>& custom) = 0;
    virtual void OnStartupComplete(std::vector<vb::Variant>& custom) = 0;
    virtual void OnBeginShutdown(std::vector<vb::Variant>& custom) = 0;
};

// Ribbon extensibility: the custom UI XML for a ribbon ID
// ("Microsoft.Outlook.Mail.Read", "Microsoft.Outlook.Post.Compose" ...), or
// "" for none. Asked once per ribbon ID while the host runs.
class IRibbonExtensibility {
public:
    virtual ~IRibbonExtensibility() = default;
    virtual QString GetCustomUI(const QString& ribbonId) = 0;
};

// The control a callback gets: Id (the XML id), Tag, and Context (the window
// it was shown in: an Explorer or an Inspector).
class IRibbonControl : public vb::Object {
public:
    IRibbonControl(QString id, QString tag, vb::ObjectPtr context)
        : m_id(std::move(id)), m_tag(std::move(tag)), m_context(std::move(context)) {}
    QString typeName() const override { return QStringLiteral("IRibbonControl"); }
    QString Id() const { return m_id; }
    QString Tag() const { return m_tag; }
    vb::ObjectPtr Context() const { return m_context; }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    QString m_id, m_tag;
    vb::ObjectPtr m_context;
};

// The ribbon object handed to onLoad: Invalidate asks every get-callback
// again when the controls are next shown.
class IRibbonUI : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("IRibbonUI"); }
    void Invalidate() { ++m_generation; m_invalidAll = true; }
    void InvalidateControl(const QString& id) { ++m_generation; m_invalid.push_back(id); }
    int generation() const { return m_generation; }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

    // The host's side.
    bool takeInvalid(const QString& id);

private:
    int m_generation = 0;
    bool m_invalidAll = false;
    std::vector<QString> m_invalid;
};

// A picture (what loadImage and getImage callbacks return).
class Picture : public vb::Object {
public:
    explicit Picture(QImage image = {}) : m_image(std::move(image)) {}
    QString typeName() const override { return QStringLiteral("Picture"); }
    const QImage& image() const { return m_image; }

private:
    QImage m_image;
};

// Callback conventions (invoke(name, Method, args)):
//   onLoad(ribbonUI)                    -> nothing
//   loadImage(imageName)                -> Picture
//   getLabel / getScreentip (control)   -> text
//   getPressed(control)                 -> Boolean
//   getEnabled / getVisible (control)   -> Boolean
//   onAction(control)                   buttons
//   onAction(control, pressed)          check boxes and toggle buttons

}  // namespace office
