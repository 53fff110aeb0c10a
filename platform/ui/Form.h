#pragma once
// Forms and their life cycle, as the system's windows live them:
//
// - A form object (the class deriving from ui::Form) exists apart from its
//   window. The constructor is Form_Initialize, the destructor
//   Form_Terminate. Public fields live in the object, so they survive Hide
//   and Unload; a later Show loads the window again (Form_Load runs again)
//   with the fields intact. Setting a field never loads the form.
// - Load creates the window and its controls (every ui::Ctl member, in
//   declaration order), runs design() (design-time properties, event wiring)
//   and then Form_Load. The form joins the loaded forms (Forms) before
//   Form_Load runs.
// - Reaching a control through its Ctl member (ctl->...) or a window member
//   (Caption, Left, ...) of an unloaded form loads it first, as the language
//   does. Ctl::get() never loads.
// - Show(vbModal) returns when the form is hidden or unloaded; callers then
//   read its fields and (while it is still loaded) its controls.
// - Unload asks Form_QueryUnload and Form_Unload, either of which may
//   cancel; the window and controls then go. The close box is Unload with
//   mode vbFormControlMenu.
// - Default instances are reached by class (ui::form<frmSettings>()), made on
//   first use; releaseForm<T>() (Set frmX = Nothing) drops it so the next use
//   makes a new object with fresh fields. A released form that is still
//   loaded stays loaded until it is unloaded.
// - New instances: ui::newForm<frmMessageBox>(). Forms must be made by these
//   two (they are shared objects: the loaded-forms list holds them too). A
//   form that is loaded stays loaded (and in Forms) when its caller drops it,
//   as in the language: Unload it when it is no longer needed.
// - The window: Escape presses a CommandButton marked setCancelButton(true),
//   Enter the one marked setDefaultButton(true); nothing else closes it but
//   the close box (Unload) and code.
#include "platform/ui/Controls.h"
#include "platform/ui/Timer.h"
#include "platform/vb/Variant.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

class QDialog;

namespace ui {

enum FormShowConstants : int { vbModeless = 0, vbModal = 1 };
// Why a form is being unloaded (Form_QueryUnload's UnloadMode).
enum QueryUnloadConstants : int {
    vbFormControlMenu = 0,  // the close box
    vbFormCode = 1,         // Unload from code
    vbAppWindows = 2,
    vbAppTaskManager = 3,
    vbFormMDIForm = 4,
    vbFormOwner = 5,
};

class Form;

// ---- Controls as form members ----------------------------------------------
// Base of Ctl<T>: one named control of a form, created at every load (as a
// child of the window or of a container control) and gone at unload.
class ControlSlot {
public:
    ControlSlot(Form* owner, const char* name, ControlSlot* container);
    virtual ~ControlSlot();
    ControlSlot(const ControlSlot&) = delete;
    ControlSlot& operator=(const ControlSlot&) = delete;

    const QString& name() const { return m_name; }
    QObject* object() const { return m_object; }
    Form* owner() const { return m_owner; }

protected:
    QObject* loadedObject() const;  // loads the owner when needed
    virtual QObject* make(QWidget* parent) = 0;

private:
    friend class Form;
    Form* m_owner;
    QString m_name;
    ControlSlot* m_container;
    QObject* m_object = nullptr;
};

// A control member of a form, named as the form names it (also the Qt object
// name):  ui::Ctl<ui::TextBox> txtServer{this, "txtServer"};
// A control inside a container control names the container as third
// argument:  ui::Ctl<ui::CheckBox> chkDay{this, "chkDay", &fraServiceHours};
template <class T>
class Ctl : public ControlSlot {
public:
    Ctl(Form* owner, const char* name, ControlSlot* container = nullptr) : ControlSlot(owner, name, container) {}
    // The control; loads the form when it is not loaded.
    T* operator->() const { return static_cast<T*>(loadedObject()); }
    T& operator*() const { return *static_cast<T*>(loadedObject()); }
    // The control while the form is loaded, else nullptr (never loads).
    T* get() const { return static_cast<T*>(object()); }

protected:
    QObject* make(QWidget* parent) override { return new T(parent); }
};

// ---- The form ---------------------------------------------------------------
class Form : public QObject, public vb::Object {
    Q_OBJECT
public:
    explicit Form(const QString& name);
    ~Form() override;

    QString typeName() const override { return m_name; }
    const QString& Name() const { return m_name; }

    // Load frm / frm.Show [vbModal] / frm.Hide / Unload frm.
    void Load();
    // Modal show of a form already shown modeless raises 400. A form that
    // unloads itself while loading is not shown.
    void Show(int modal = vbModeless);
    void Hide();  // loads an unloaded form without showing it
    // False when Form_QueryUnload or Form_Unload cancelled (the form stays).
    bool Unload(int unloadMode = vbFormCode);
    // The user closes the window with its close box.
    bool pressCloseBox() { return Unload(vbFormControlMenu); }

    bool isLoaded() const { return m_window != nullptr; }
    bool isShownModal() const { return m_modalDepth > 0; }

    // Window members; each loads the form first when it is not loaded.
    QString Caption();
    void setCaption(const QString& caption);
    int Left();
    int Top();
    int Width();
    int Height();
    void setLeft(int twips);
    void setTop(int twips);
    void setWidth(int twips);
    void setHeight(int twips);
    void Move(int left, int top, int width = -1, int height = -1);
    int ScaleWidth();   // client area in twips
    int ScaleHeight();
    void setClientSize(int widthTwips, int heightTwips);
    bool Visible();
    void setVisible(bool visible);  // Show / Hide
    bool Enabled();
    void setEnabled(bool enabled);
    OleColor BackColor();
    void setBackColor(OleColor color);
    int MousePointer();
    void setMousePointer(int pointer);  // 0 default, 11 hourglass ...
    qint64 hWnd();
    void SetFocus();
    void Refresh();  // repaints at once
    // The colour the form itself paints at a point (pixels of its client
    // area, controls left out), as 0x00BBGGRR; 0xFFFFFFFF (the invalid
    // colour) outside the client area or when the form is not loaded.
    OleColor GetPixel(int xPixels, int yPixels) const;
    // Top-most window, a task-bar button (window kinds).
    void setTopMost(bool topMost);
    bool TopMost();
    void setShowInTaskbar(bool show);

    // The Controls collection.
    QObject* Controls(const QString& name);  // unknown name raises 730
    int ControlsCount();
    // Every control: those of the form's design in declaration order, then
    // those added at run time.
    std::vector<QObject*> ControlsAll();
    // A control by name as the kind the caller expects; another kind raises 13.
    template <class T>
    T* ControlAs(const QString& name)
    {
        T* typed = qobject_cast<T*>(Controls(name));
        if (!typed)
            vb::raiseError(vb::err::TypeMismatch);
        return typed;
    }
    // Controls.Add progId, name [, container]: a control registered with
    // registerControlFactory; an unknown identifier raises 711, a name in use 727.
    QWidget* ControlsAdd(const QString& progId, const QString& name, QWidget* container = nullptr);
    void ControlsRemove(const QString& name);  // unknown name raises 730

    // The window while loaded, else nullptr (never loads).
    QWidget* widget() const;

    // Connects an event of a control to a handler. An error that escapes the
    // handler is reported as the runtime reports an unhandled error (a
    // "Run-time error" box) and ends the program.
    template <class Sender, class Signal, class Fn>
    void on(const Ctl<Sender>& control, Signal signal, Fn handler)
    {
        on(control.get(), signal, std::move(handler));
    }
    template <class Sender, class Signal, class Fn>
    void on(Sender* sender, Signal signal, Fn handler)
    {
        QObject::connect(sender, signal, this, [this, fn = std::move(handler)]() mutable {
            // The form lives until its handler returns, even when the handler
            // unloads and releases it.
            const vb::ObjectPtr keep = keepAlive();
            runEvent(fn);
        });
    }
    static void runEvent(const std::function<void()>& handler);
    // A reference that keeps the form alive (empty for a form not made by
    // newForm/form).
    vb::ObjectPtr keepAlive();

protected:
    // Event procedures of the form.
    virtual void design() {}  // every load, after the controls exist, before Form_Load
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    virtual void Form_QueryUnload(int& cancel, int unloadMode) {}
    virtual void Form_Unload(int& cancel) {}
    virtual void Form_Paint() {}
    virtual void Form_Resize() {}

private:
    friend class ControlSlot;
    friend class FormWindow;
    void ensureLoaded();
    void destroyWindow();
    void endModal();
    void paintEvent() { Form_Paint(); }
    void resizeEvent() { Form_Resize(); }
    bool closeRequested();

    QString m_name;
    std::vector<ControlSlot*> m_slots;
    QDialog* m_window = nullptr;
    std::vector<std::function<void()>> m_modalExits;
    int m_modalDepth = 0;
    bool m_unloading = false;
    bool m_shownModeless = false;
    int m_mousePointer = 0;
};

using FormPtr = std::shared_ptr<Form>;

// ---- The loaded forms (the Forms collection) --------------------------------
namespace Forms {
int Count();
Form& Item(int index);  // 0-based in load order; out of range raises 9
}  // namespace Forms

// The shutdown loop: n := Count; while n > 0 unload form n (the last loaded
// first), each with errors ignored; a form that refuses (Count unchanged)
// stops the loop. True when every form was unloaded.
bool unloadAllForms();

// ---- Default and new instances ----------------------------------------------
namespace detail {
FormPtr defaultInstance(std::type_index type, const std::function<FormPtr()>& make);
FormPtr findDefaultInstance(std::type_index type);
void releaseDefaultInstance(std::type_index type);
}  // namespace detail

// The default instance of a form class (frmSettings ...), made on first use.
template <class T>
T& form()
{
    return static_cast<T&>(*detail::defaultInstance(typeid(T), [] { return std::make_shared<T>(); }));
}
// Whether the default instance exists (made and not released).
template <class T>
bool hasForm()
{
    return detail::findDefaultInstance(typeid(T)) != nullptr;
}
// Set frmX = Nothing.
template <class T>
void releaseForm()
{
    detail::releaseDefaultInstance(typeid(T));
}
// Set f = New frmX.
template <class T, class... Args>
std::shared_ptr<T> newForm(Args&&... args)
{
    return std::make_shared<T>(std::forward<Args>(args)...);
}
// Default instances by the form's name (nullptr when none exists).
Form* findForm(const QString& name);
void releaseForm(const QString& name);
// Drops every default instance (test clean-up).
void releaseAllForms();

// ---- Process lifetime -------------------------------------------------------
// A program started from Main lives while a form is loaded: runs the event
// loop while Forms::Count() > 0 and returns when the last form is unloaded
// (at once when none is loaded). Returns the event loop's exit code.
int runWhileFormsLoaded();

// ---- Tests: modal shows without a person ------------------------------------
// With a handler installed, a modal Show calls it instead of waiting for a
// person; the handler acts as the user (sets controls, clicks, closes).
// Show returns when the handler returns.
using ModalShowHandler = std::function<void(Form&)>;
void setModalShowHandler(ModalShowHandler handler);  // empty = real modal loop
const ModalShowHandler& modalShowHandler();

// A scripted user for modal forms: the actions queued for a form's name run,
// in order, one per modal show. A modal show without a queued action is
// recorded as unscripted and hidden, so the show returns.
class ScriptedForms {
public:
    ScriptedForms();   // installs itself
    ~ScriptedForms();  // restores the handler before
    ScriptedForms(const ScriptedForms&) = delete;
    ScriptedForms& operator=(const ScriptedForms&) = delete;
    using Action = std::function<void(Form&)>;
    ScriptedForms& then(const QString& formName, Action action);
    // Typed form of then(): the action gets the derived form.
    template <class T>
    ScriptedForms& then(std::function<void(T&)> action)
    {
        return thenTyped(typeid(T), [action](Form& f) { action(dynamic_cast<T&>(f)); });
    }
    const std::vector<QString>& shown() const { return m_shown; }  // names, in order
    int unscripted() const { return m_unscripted; }

private:
    ScriptedForms& thenTyped(std::type_index type, Action action);
    struct Step {
        QString name;
        bool typed = false;
        std::type_index type = typeid(void);
        Action action;
    };
    std::vector<Step> m_steps;
    std::vector<QString> m_shown;
    int m_unscripted = 0;
    ModalShowHandler m_before;
};

// DoEvents: runs the pending events (timer ticks, clicks, repaints).
void DoEvents();

// The runtime's report of an error that no handler trapped: a critical box
// "Run-time error '<n>':" CR LF CR LF "<description>" with the program's
// title, then End.
[[noreturn]] void reportUnhandledError(const vb::Error& error);

}  // namespace ui
