#pragma once
// Command bars of the mail client's windows: every explorer and inspector has
// its bars ("Menu Bar", "Standard" and the ones added at run time) with their
// controls. Bars and controls live in the shared mail store, so every process
// sees the same bars of a window. A click on a control reaches every Click
// sink of that control in every process (for a built-in control: every sink
// held for a control with that ID, whatever window it was found in); the
// built-in action (save, print, edit mode) runs only when no sink set
// CancelDefault.
//
// Objects are handles: keep them in shared pointers (the *Ptr aliases).
// Members raise vb::Error; a bar or control that has been deleted raises
// 0x80004005.
#include "platform/outlook/Events.h"
#include "platform/outlook/Outlook.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace office {

enum MsoControlType : int32_t { msoControlButton = 1, msoControlEdit = 2, msoControlComboBox = 4, msoControlPopup = 10 };
enum MsoButtonStyle : int32_t {
    msoButtonAutomatic = 0, msoButtonIcon = 1, msoButtonCaption = 2, msoButtonIconAndCaption = 3,
};
enum MsoBarPosition : int32_t { msoBarLeft = 0, msoBarTop = 1, msoBarRight = 2, msoBarBottom = 3, msoBarFloating = 4 };
enum MsoButtonState : int32_t { msoButtonUp = 0, msoButtonDown = -1 };

// IDs of the built-in controls.
namespace builtin {
constexpr int32_t Save = 3;
constexpr int32_t PrintMenu = 4;       // File > Print
constexpr int32_t PrintToolbar = 2521; // the Print button of "Standard"
constexpr int32_t EditMode = 3273;     // Edit Message (puts a received item into edit mode)
constexpr int32_t Custom = 1;          // the ID of every control added at run time
}  // namespace builtin

class CommandBars;
class CommandBar;
class CommandBarControls;
class CommandBarControl;
using CommandBarsPtr = std::shared_ptr<CommandBars>;
using CommandBarPtr = std::shared_ptr<CommandBar>;
using CommandBarControlsPtr = std::shared_ptr<CommandBarControls>;
using CommandBarControlPtr = std::shared_ptr<CommandBarControl>;
using CommandBarButton = CommandBarControl;
using CommandBarButtonPtr = CommandBarControlPtr;

namespace detail {
class OfficeSession;
}
using OfficeSessionPtr = std::shared_ptr<detail::OfficeSession>;

// The bars of a window (created with the window's built-in bars on first use).
CommandBarsPtr CommandBars(const outlook::ExplorerPtr& explorer);
CommandBarsPtr CommandBars(const outlook::InspectorPtr& inspector);

class CommandBars : public vb::Object {
public:
    CommandBars(OfficeSessionPtr session, int64_t windowId);
    QString typeName() const override { return QStringLiteral("CommandBars"); }

    int32_t Count() const;
    // 1-based index, or the bar's name (compared without case); a missing bar
    // raises 5 (invalid procedure call).
    CommandBarPtr Item(int32_t index) const;
    CommandBarPtr Item(const QString& name) const;
    CommandBarPtr Item(const vb::Variant& indexOrName) const;
    // A new bar at the end (name empty: "Custom N"); a name in use on this
    // window raises 5. The bar is visible when added by the client's code.
    CommandBarPtr Add(const vb::Variant& name = {}, const vb::Variant& position = {}, const vb::Variant& menuBar = {},
                      const vb::Variant& temporary = {});
    // The first control of any bar of the window with that type, ID and tag
    // (each criterion only when given); Nothing when none.
    CommandBarControlPtr FindControl(const vb::Variant& type = {}, const vb::Variant& id = {},
                                     const vb::Variant& tag = {}, const vb::Variant& visible = {}) const;
    std::vector<CommandBarPtr> all() const;

    int64_t windowId() const { return m_window; }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    OfficeSessionPtr m_s;
    int64_t m_window;
};

class CommandBar : public vb::Object {
public:
    CommandBar(OfficeSessionPtr session, int64_t barId);
    QString typeName() const override { return QStringLiteral("CommandBar"); }

    QString Name() const;
    void SetName(const QString& name);
    bool Visible() const;
    void SetVisible(bool visible);
    int32_t Position() const;
    void SetPosition(int32_t position);
    bool BuiltIn() const;
    int32_t Index() const;
    CommandBarControlsPtr Controls();
    CommandBarControlPtr FindControl(const vb::Variant& type = {}, const vb::Variant& id = {},
                                     const vb::Variant& tag = {}, const vb::Variant& visible = {}) const;
    // Removes the bar and its controls; a built-in bar raises 5.
    void Delete();

    int64_t barId() const { return m_id; }
    int64_t windowId() const;
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    OfficeSessionPtr m_s;
    int64_t m_id;
};

class CommandBarControls : public vb::Object {
public:
    CommandBarControls(OfficeSessionPtr session, int64_t barId);
    QString typeName() const override { return QStringLiteral("CommandBarControls"); }

    int32_t Count() const;
    CommandBarControlPtr Item(int32_t index) const;  // 1-based; out of range raises 5
    CommandBarControlPtr Item(const vb::Variant& indexOrCaption) const;
    // A new control (type 1 button by default). An ID other than 1 copies
    // that built-in control (BuiltIn True); before is the 1-based position
    // (default: at the end).
    CommandBarControlPtr Add(const vb::Variant& type = {}, const vb::Variant& id = {}, const vb::Variant& parameter = {},
                             const vb::Variant& before = {}, const vb::Variant& temporary = {});
    std::vector<CommandBarControlPtr> all() const;

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    OfficeSessionPtr m_s;
    int64_t m_bar;
};

// A control of a bar (the buttons are all this class; Type tells the kind).
class CommandBarControl : public vb::Object {
public:
    CommandBarControl(OfficeSessionPtr session, int64_t controlId);
    QString typeName() const override { return QStringLiteral("CommandBarButton"); }

    int32_t Id() const;
    int32_t Type() const;
    bool BuiltIn() const;
    QString Tag() const;
    void SetTag(const QString& tag);
    QString Caption() const;
    void SetCaption(const QString& caption);
    QString TooltipText() const;
    void SetTooltipText(const QString& text);
    QString DescriptionText() const;
    void SetDescriptionText(const QString& text);
    QString Parameter() const;
    void SetParameter(const QString& text);
    QString OnAction() const;
    void SetOnAction(const QString& text);
    int32_t FaceId() const;
    void SetFaceId(int32_t faceId);
    int32_t Style() const;
    void SetStyle(int32_t style);
    int32_t Width() const;
    void SetWidth(int32_t width);
    bool BeginGroup() const;
    void SetBeginGroup(bool value);
    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    int32_t State() const;
    void SetState(int32_t state);
    int32_t Index() const;
    CommandBarPtr Parent() const;
    // Removes the control from its bar.
    void Delete(const vb::Variant& temporary = {});
    // Runs the control as a click would: Click reaches every sink, then the
    // built-in action runs unless one of them cancelled. A disabled control
    // raises 0x80004005.
    void Execute();

    // Click(Ctrl, CancelDefault): the handler stays connected (and this
    // process keeps receiving the clicks made in any process) while the
    // returned Connection lives.
    using ClickHandler = std::function<void(const CommandBarControlPtr& ctrl, bool& cancelDefault)>;
    outlook::Connection onClick(ClickHandler handler);

    int64_t controlId() const { return m_id; }
    int64_t windowId() const;
    const OfficeSessionPtr& session() const { return m_s; }
    // Identical control (same row in the store).
    bool sameAs(const CommandBarControl& other) const { return m_id == other.m_id; }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    OfficeSessionPtr m_s;
    int64_t m_id;
};

// What a click did: whether a sink cancelled, and whether the built-in
// action ran.
struct ClickResult {
    bool cancelled = false;
    bool defaultRan = false;
    int answers = 0;  // sinks of other processes that answered
    int reached = 0;  // sinks of other processes the click was sent to
};

// The click itself (the scriptable user and the host's windows use it):
// raises Click in this process and in every process that holds a sink for
// the control, waiting at most about a second for their answers (a process
// that has died is not waited for), then runs the built-in action unless
// cancelled.
ClickResult click(const CommandBarControlPtr& control);

// Edit mode of an inspector (entered by the built-in control 3273).
bool inEditMode(const outlook::InspectorPtr& inspector);

// Raises the Click events and form-control events that other processes
// caused (the event loop does this every 50 ms; tests call it directly).
void pollEvents();

// Joins the office objects to the mail client's: the client's poll (its
// event loop and outlook::pollEvents()) also raises the office events of
// other processes, and late binding of "CommandBars" on an explorer or
// inspector and of "ModifiedFormPages" on an inspector reaches the office
// objects. Done when the library is loaded and on first use; idempotent.
void registerClientExtensions();

// How long a click waits for the sinks of other processes (milliseconds;
// 1000 by default). Tests may shorten it.
void setClickWaitBound(int milliseconds);

// Tests: a hook run before each read of a control's property (the control's
// id and the property's key, "caption", "description", ...); it may change
// the store first, as another process would. An empty hook removes it.
void setControlReadHook(std::function<void(int64_t controlId, const char* key)> hook);

}  // namespace office
