/*
 * Runs the life cycle of forms: a Form object outlives its window, a FormWindow dialog made by
 * Load and torn down by Unload. ControlSlot members register with their form when constructed and
 * get a fresh control object at each load. A process-wide registry holds the loaded forms in load
 * order, the default instances by type, the innermost life loop and the modal-show handler. A
 * modal Show waits in a nested event loop that endModal ends, called from Hide and from window
 * teardown. Window and control events reach the form through runEvent, which reports an escaping
 * vb::Error as a run-time error.
 */
#include "platform/ui/Form.h"

#include "platform/ui/MsgBox.h"
#include "platform/vb/Runtime.h"
#ifdef QUILLON_UI_SCRIPT
#include "platform/ui/UiScript.h"
#endif

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <map>

namespace ui {

namespace detail {
// Returns null for an unknown progId, which ControlsAdd turns into error 711.
QWidget* makeRegisteredControl(const QString& progId, QWidget* parent);  // Controls.cpp
}

namespace {
constexpr int32_t ObjectWasUnloaded = 364;
constexpr int32_t FormAlreadyDisplayed = 400;
constexpr int32_t InvalidClassString = 711;
constexpr int32_t ControlNameInUse = 727;
constexpr int32_t ControlNotFound = 730;

// Kept for the life of the process (never destroyed, so no form outlives the
// application object through a static destructor).
struct Registry {
    // Shared pointers, so a loaded form stays alive after its caller and its default instance drop
    // it; only destroyWindow removes the entry.
    std::vector<FormPtr> loaded;                   // load order
    std::map<std::type_index, FormPtr> defaults;   // default instances
    // The innermost runWhileFormsLoaded loop; destroyWindow quits it when the last loaded form
    // goes.
    QEventLoop* lifeLoop = nullptr;                // runWhileFormsLoaded
    ModalShowHandler modalHandler;
};
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

FormPtr sharedForm(Form* form)
{
    // shared_from_this throws for a form not owned by a shared_ptr; that becomes an ObjectRequired
    // error. The returned pointer keeps the form alive for the caller's scope.
    try {
        return std::static_pointer_cast<Form>(form->shared_from_this());
    } catch (const std::bad_weak_ptr&) {
        vb::raiseError(vb::err::ObjectRequired, QStringLiteral("Forms are made with ui::newForm or ui::form"));
    }
}

}  // namespace

// The window of a form: the close box asks the form to unload; Escape does
// not close it; paint and resize reach the form's events.
class FormWindow : public QDialog {
public:
    // No parent, so the dialog is a top-level window. m_form is cleared by the form's destructor
    // and by destroyWindow, after which window events no longer reach the form.
    explicit FormWindow(Form* form) : QDialog(nullptr), m_form(form) {}
    Form* m_form;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // Qt never closes the window itself; the form decides through Unload, and an accepted
        // unload hides the window in destroyWindow.
        e->ignore();
        if (m_form)
            Form::runEvent([form = m_form] {
                // The strong reference lets the form survive the handler even when the unload
                // drops the registry's entry, its last other owner.
                const vb::ObjectPtr keep = form->keepAlive();
                form->closeRequested();
            });
    }
    // Escape presses the form's Cancel button, if it has one.
    void reject() override
    {
        // Replaces QDialog's reject, which would hide the dialog: the first enabled, visible
        // Cancel button in findChildren order is clicked, and with none Escape does nothing.
        for (CommandButton* b : findChildren<CommandButton*>())
            if (b->isCancelButton() && b->isEnabled() && b->isVisible()) {
                b->click();
                return;
            }
    }
    void paintEvent(QPaintEvent* e) override
    {
        // Form_Paint runs after the dialog has painted its background.
        QDialog::paintEvent(e);
        if (m_form)
            Form::runEvent([form = m_form] {
                const vb::ObjectPtr keep = form->keepAlive();
                form->paintEvent();
            });
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QDialog::resizeEvent(e);
        if (m_form)
            Form::runEvent([form = m_form] {
                const vb::ObjectPtr keep = form->keepAlive();
                form->resizeEvent();
            });
    }
};

static void bringToFront(QWidget* w)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        w->raise();
}

// ---- ControlSlot -------------------------------------------------------------------
ControlSlot::ControlSlot(Form* owner, const char* name, ControlSlot* container)
    : m_owner(owner), m_name(QString::fromUtf8(name)), m_container(container)
{
    // Slots register in construction order, which is member declaration order. Load makes controls
    // in this order, so a container must be declared before the controls inside it, or those
    // controls go on the window.
    owner->m_slots.push_back(this);
}

ControlSlot::~ControlSlot()
{
    auto& list = m_owner->m_slots;
    // Unregisters the slot so Load never visits a destroyed member.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

QObject* ControlSlot::loadedObject() const
{
    // Loading can end unloaded when Form_Load unloads the form, which leaves m_object null; that
    // raises 364.
    if (!m_object)
        m_owner->ensureLoaded();
    if (!m_object)
        vb::raiseError(ObjectWasUnloaded, QStringLiteral("Object was unloaded"));
    return m_object;
}

// ---- Form ----------------------------------------------------------------------------
Form::Form(const QString& name) : m_name(name) {}

Form::~Form()
{
    if (m_window) {
        // Cleared first so events raised while the window is deleted never reach the dying form;
        // deleting the window also deletes its controls.
        static_cast<FormWindow*>(m_window)->m_form = nullptr;
        delete m_window;
    }
}

QWidget* Form::widget() const { return m_window; }

void Form::ensureLoaded() { Load(); }

void Form::Load()
{
    if (m_window)
        return;
    // Keeps the form alive through design and Form_Load even if they unload and release it, and
    // raises before any window is made for a form not made shared.
    FormPtr self = sharedForm(this);
    auto* window = new FormWindow(this);
    window->setObjectName(m_name);
    window->setProperty("vbFormObject", QVariant::fromValue(static_cast<QObject*>(this)));
    window->setWindowTitle(m_name);
    // Closing never deletes the window; its lifetime follows Unload.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window = window;
    for (ControlSlot* slot : m_slots) {
        QWidget* parent = window;
        // A container whose object is not yet made, or is not a widget, leaves the control on the
        // window.
        if (slot->m_container)
            if (auto* c = qobject_cast<QWidget*>(slot->m_container->m_object))
                parent = c;
        QObject* obj = slot->make(parent);
        obj->setObjectName(slot->m_name);
        slot->m_object = obj;
    }
    // If Form_Load unloads the form, destroyWindow takes this entry out again.
    registry().loaded.push_back(self);
    design();
    Form_Load();
}

void Form::Show(int modal)
{
    FormPtr self = sharedForm(this);
    Load();
    if (!m_window)
        return;  // unloaded itself while loading
    // Raises 400 only for a modeless-shown, visible form not already inside a modal show; a nested
    // modal Show of a modal form is allowed and deepens m_modalDepth.
    if (modal == vbModal && m_shownModeless && m_window->isVisible() && m_modalDepth == 0)
        vb::raiseError(FormAlreadyDisplayed, QStringLiteral("Form already displayed; can't show modally"));
    if (modal != vbModal) {
        m_shownModeless = true;
        m_window->show();
        bringToFront(m_window);
        Form_Activate();
#ifdef QUILLON_UI_SCRIPT
        // Form_Activate may have unloaded the form.
        if (m_window)
            script::formShown(*this, false);
#endif
        return;
    }
    m_window->setWindowModality(Qt::ApplicationModal);
    m_window->show();
    bringToFront(m_window);
    // The Leave guard runs on every exit, exceptions included; only the outermost modal show
    // restores NonModal, so depth 2 going to 1 stays application-modal.
    ++m_modalDepth;
    struct Leave {
        Form* f;
        ~Leave()
        {
            --f->m_modalDepth;
            if (f->m_window && f->m_modalDepth == 0)
                f->m_window->setWindowModality(Qt::NonModal);
        }
    } leave{this};
    Form_Activate();
    // Form_Activate may have hidden or unloaded the form, and then there is nothing to wait for.
    if (!m_window || !m_window->isVisible())
        return;
    if (registry().modalHandler) {
        // A copy, so the handler stays alive even if it replaces the installed handler while it
        // runs.
        ModalShowHandler handler = registry().modalHandler;
        handler(*this);
        return;
    }
#ifdef QUILLON_UI_SCRIPT
    script::formShown(*this, true);
#endif
    QEventLoop loop;
    // endModal, from Hide or destroyWindow, quits this loop. It runs every stored exit, so nested
    // modal shows of one form all end together.
    m_modalExits.push_back([&loop] { loop.quit(); });
    loop.exec(QEventLoop::DialogExec);
    // After endModal the list is already empty; if the loop ended another way, its own entry is
    // removed here.
    if (!m_modalExits.empty())
        m_modalExits.pop_back();
}

void Form::endModal()
{
    // The list is emptied before any exit runs, so a re-entrant endModal or a new Show's push
    // cannot disturb the iteration; clear() gives the moved-from vector a defined empty state.
    auto exits = std::move(m_modalExits);
    m_modalExits.clear();
    for (auto& exit : exits)
        exit();
}

void Form::Hide()
{
    Load();
    if (!m_window)
        return;
    m_window->hide();
    // A later modal Show then no longer raises 400.
    m_shownModeless = false;
    endModal();
}

bool Form::closeRequested() { return Unload(vbFormControlMenu); }

bool Form::Unload(int unloadMode)
{
    if (!m_window)
        return true;
    // An Unload called from inside Form_QueryUnload or Form_Unload returns false without
    // re-entering them.
    if (m_unloading)
        return false;  // already in its unload events
    // destroyWindow removes the registry entry, possibly the last owner, so this reference keeps
    // the form alive until the function returns.
    FormPtr self = sharedForm(this);
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{m_unloading};
    m_unloading = true;
    int cancel = 0;
    // cancel starts at 0; any nonzero value left by either procedure keeps the form loaded.
    Form_QueryUnload(cancel, unloadMode);
    if (cancel)
        return false;
    Form_Unload(cancel);
    if (cancel)
        return false;
    if (m_window)
        destroyWindow();
    return true;
}

void Form::destroyWindow()
{
    FormPtr self = sharedForm(this);
    FormWindow* window = static_cast<FormWindow*>(m_window);
    // Form state is reset before teardown, so a later reach through a Ctl member or a window
    // member loads a fresh window.
    m_window = nullptr;
    m_shownModeless = false;
    m_mousePointer = 0;
    // The control objects belong to the window and are deleted with it.
    for (ControlSlot* slot : m_slots)
        slot->m_object = nullptr;
    // Nothing of the old window runs any more: timers stop, signals go quiet.
    for (Timer* t : window->findChildren<Timer*>())
        t->setEnabled(false);
    for (QObject* child : window->findChildren<QObject*>())
        child->blockSignals(true);
    window->m_form = nullptr;
    window->hide();
    // Deferred because this often runs inside an event of this window or of one of its controls,
    // such as the close box or a button click.
    window->deleteLater();
    auto& loaded = registry().loaded;
    loaded.erase(std::remove(loaded.begin(), loaded.end(), self), loaded.end());
    // Releases a modal Show waiting on this form.
    endModal();
    if (loaded.empty() && registry().lifeLoop)
        registry().lifeLoop->quit();
}

QString Form::Caption()
{
    Load();
    return m_window ? m_window->windowTitle() : QString();
}

void Form::setCaption(const QString& caption)
{
    Load();
    if (m_window)
        m_window->setWindowTitle(caption);
}

int Form::Left() { Load(); return m_window ? toTwips(m_window->x()) : 0; }
int Form::Top() { Load(); return m_window ? toTwips(m_window->y()) : 0; }
// Width and Height include the window frame; ScaleWidth and ScaleHeight give the client area.
int Form::Width() { Load(); return m_window ? toTwips(m_window->frameGeometry().width()) : 0; }
int Form::Height() { Load(); return m_window ? toTwips(m_window->frameGeometry().height()) : 0; }

// Each setter reads the other coordinates, which loads the form, and goes through Move.
void Form::setLeft(int twips) { Move(twips, Top()); }
void Form::setTop(int twips) { Move(Left(), twips); }
void Form::setWidth(int twips) { Move(Left(), Top(), twips, -1); }
void Form::setHeight(int twips) { Move(Left(), Top(), -1, twips); }

void Form::Move(int left, int top, int width, int height)
{
    Load();
    if (!m_window)
        return;
    m_window->move(toPixels(left), toPixels(top));
    // Frame thickness in pixels. Example: frame width 816 and client width 800 give 16, so a
    // requested outer width of 1000 pixels sets the client to 984, never below 1; -1 keeps the
    // current client size.
    const int frameW = m_window->frameGeometry().width() - m_window->width();
    const int frameH = m_window->frameGeometry().height() - m_window->height();
    const int w = width < 0 ? m_window->width() : std::max(1, toPixels(width) - frameW);
    const int h = height < 0 ? m_window->height() : std::max(1, toPixels(height) - frameH);
    m_window->resize(w, h);
}

int Form::ScaleWidth() { Load(); return m_window ? toTwips(m_window->width()) : 0; }
int Form::ScaleHeight() { Load(); return m_window ? toTwips(m_window->height()) : 0; }

void Form::setClientSize(int widthTwips, int heightTwips)
{
    Load();
    if (m_window)
        m_window->resize(toPixels(widthTwips), toPixels(heightTwips));
}

bool Form::Visible() { Load(); return m_window && m_window->isVisible(); }

void Form::setVisible(bool visible)
{
    // Showing this way is a modeless Show, so Form_Activate runs.
    if (visible)
        Show(vbModeless);
    else
        Hide();
}

bool Form::Enabled() { Load(); return m_window && m_window->isEnabled(); }
void Form::setEnabled(bool enabled)
{
    Load();
    if (m_window)
        m_window->setEnabled(enabled);
}

OleColor Form::BackColor()
{
    Load();
    if (!m_window)
        return vbButtonFace;
    // The colour is kept as a dynamic property; vbButtonFace is returned while it was never set.
    const QVariant v = m_window->property("vbBackColor");
    return v.isValid() ? v.toInt() : vbButtonFace;
}

void Form::setBackColor(OleColor color)
{
    Load();
    if (!m_window)
        return;
    m_window->setProperty("vbBackColor", color);
    QPalette p = m_window->palette();
    p.setColor(QPalette::Window, toQColor(color));
    m_window->setPalette(p);
    // Without auto-fill the palette's Window colour would not be painted.
    m_window->setAutoFillBackground(true);
}

// Keeps the last value set; destroyWindow resets it to 0.
int Form::MousePointer() { Load(); return m_mousePointer; }

void Form::setMousePointer(int pointer)
{
    Load();
    if (!m_window)
        return;
    m_mousePointer = pointer;
    // vbHourglass maps to WaitCursor, vbArrowHourglass to BusyCursor, and any other non-default
    // value to the arrow.
    if (pointer == vbDefault)
        m_window->unsetCursor();
    else
        m_window->setCursor(pointer == vbHourglass ? Qt::WaitCursor : pointer == vbArrowHourglass ? Qt::BusyCursor : Qt::ArrowCursor);
}

qint64 Form::hWnd()
{
    Load();
    return m_window ? static_cast<qint64>(m_window->winId()) : 0;
}

void Form::SetFocus()
{
    Load();
    if (m_window) {
        m_window->activateWindow();
        m_window->setFocus(Qt::OtherFocusReason);
    }
}

void Form::Refresh()
{
    Load();
    if (m_window)
        m_window->repaint();
}

// Const and never loads. The render draws only the window background, no children, so controls are
// left out; a pixel the form left transparent gives the invalid colour.
OleColor Form::GetPixel(int xPixels, int yPixels) const
{
    constexpr OleColor invalid = static_cast<OleColor>(0xFFFFFFFF);
    if (!m_window || xPixels < 0 || yPixels < 0 || xPixels >= m_window->width() || yPixels >= m_window->height())
        return invalid;
    QImage image(m_window->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    m_window->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QColor c = image.pixelColor(xPixels, yPixels);
    return c.alpha() == 0 ? invalid : fromQColor(c);
}

void Form::setTopMost(bool topMost)
{
    Load();
    // Returns early when nothing changes, which avoids hiding and re-showing the window.
    if (!m_window || TopMost() == topMost)
        return;
    const bool wasVisible = m_window->isVisible();
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
    if (wasVisible)
        m_window->show();  // changing the flags hides the window
}

bool Form::TopMost()
{
    Load();
    return m_window && m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void Form::setShowInTaskbar(bool show)
{
    Load();
    if (!m_window)
        return;
    // Changing a shown window's flags makes a new native window: the toolkit
    // hides it first, so a window already as asked is left alone (the settings
    // window asks after every repaint while another window is in front).
    if (m_window->windowFlags().testFlag(Qt::Tool) == !show)
        return;
    const bool wasVisible = m_window->isVisible();
    m_window->setWindowFlag(Qt::Tool, !show);
    if (wasVisible)
        m_window->show();
}

// Case-insensitive and recursive over every child, widgets or not, returning the first match.
// Unnamed children are skipped, and an unloaded form raises 730 too.
QObject* Form::Controls(const QString& name)
{
    Load();
    if (m_window)
        for (QObject* child : m_window->findChildren<QObject*>())
            if (!child->objectName().isEmpty() && child->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return child;
    vb::raiseError(ControlNotFound, QStringLiteral("Control '%1' not found").arg(name));
}

int Form::ControlsCount()
{
    Load();
    if (!m_window)
        return 0;
    // Counts every design slot, plus the controls still marked as added; ControlsRemove clears
    // that mark at once, so a control awaiting deletion is not counted.
    int n = static_cast<int>(m_slots.size());
    for (QObject* child : m_window->findChildren<QObject*>())
        if (child->property("vbAddedControl").toBool())
            ++n;
    return n;
}

std::vector<QObject*> Form::ControlsAll()
{
    Load();
    std::vector<QObject*> all;
    if (!m_window)
        return all;
    // Slots whose object is not made are left out.
    for (ControlSlot* slot : m_slots)
        if (slot->m_object)
            all.push_back(slot->m_object);
    for (QObject* child : m_window->findChildren<QObject*>())
        if (child->property("vbAddedControl").toBool())
            all.push_back(child);
    return all;
}

QWidget* Form::ControlsAdd(const QString& progId, const QString& name, QWidget* container)
{
    Load();
    if (!m_window)
        vb::raiseError(ObjectWasUnloaded, QStringLiteral("Object was unloaded"));
    for (QObject* child : m_window->findChildren<QObject*>())
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            vb::raiseError(ControlNameInUse, QStringLiteral("There is already a control with the name '%1'").arg(name));
    // The new control goes on the given container, else on the window.
    QWidget* control = detail::makeRegisteredControl(progId, container ? container : m_window);
    if (!control)
        vb::raiseError(InvalidClassString, QStringLiteral("Invalid class string. Looking for object with ProgID: %1").arg(progId));
    control->setObjectName(name);
    control->setProperty("vbAddedControl", true);
    control->setVisible(false);  // added controls start hidden
    return control;
}

void Form::ControlsRemove(const QString& name)
{
    Load();
    if (m_window) {
        for (QObject* child : m_window->findChildren<QObject*>()) {
            if (child->objectName().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // Only controls added by ControlsAdd can be removed; design controls raise
            // InvalidCall.
            if (!child->property("vbAddedControl").toBool())
                vb::raiseError(vb::err::InvalidCall);  // controls of the form's design stay
            auto* w = qobject_cast<QWidget*>(child);
            // The name and mark are cleared at once, so while deleteLater waits the control is
            // neither found nor counted.
            child->setObjectName(QString());
            child->setProperty("vbAddedControl", false);
            if (w)
                w->hide();
            child->deleteLater();
            return;
        }
    }
    vb::raiseError(ControlNotFound, QStringLiteral("Control '%1' not found").arg(name));
}

// Empty for a form not owned by a shared_ptr.
vb::ObjectPtr Form::keepAlive() { return weak_from_this().lock(); }

void Form::runEvent(const std::function<void()>& handler)
{
    // Only vb::Error is caught; reportUnhandledError then ends the program.
    try {
        handler();
    } catch (const vb::Error& e) {
        reportUnhandledError(e);
    }
}

// ---- Forms collection -------------------------------------------------------------------
namespace Forms {
int Count() { return static_cast<int>(registry().loaded.size()); }

Form& Item(int index)
{
    const auto& loaded = registry().loaded;
    // Zero-based in load order; anything outside 0..Count-1 raises SubscriptOutOfRange.
    if (index < 0 || index >= static_cast<int>(loaded.size()))
        vb::raiseError(vb::err::SubscriptOutOfRange);
    return *loaded[static_cast<size_t>(index)];
}
}  // namespace Forms

bool unloadAllForms()
{
    // Example: 3 forms loaded; unloading index 2 leaves 2, so n becomes min(2, 2) = 2 and index 1
    // is next. If that unload also took another form, n follows the lower count; an unchanged
    // count means a refusal.
    int n = Forms::Count();
    while (n > 0) {
        vb::ignoreErrors([n] {
            // The count may have dropped below n inside an earlier unload.
            if (n <= Forms::Count())
                Forms::Item(n - 1).Unload();
        });
        if (Forms::Count() == n)
            return false;  // the form refused to close
        n = std::min(n - 1, Forms::Count());
    }
    return Forms::Count() == 0;
}

// ---- Default instances -------------------------------------------------------------------
namespace detail {
FormPtr defaultInstance(std::type_index type, const std::function<FormPtr()>& make)
{
    auto& defaults = registry().defaults;
    // make runs only on first use or after a release; if it throws, nothing is stored.
    if (auto it = defaults.find(type); it != defaults.end())
        return it->second;
    FormPtr form = make();
    defaults[type] = form;
    return form;
}

FormPtr findDefaultInstance(std::type_index type)
{
    auto& defaults = registry().defaults;
    const auto it = defaults.find(type);
    return it == defaults.end() ? nullptr : it->second;
}

void releaseDefaultInstance(std::type_index type) { registry().defaults.erase(type); }
}  // namespace detail

Form* findForm(const QString& name)
{
    // Searched in std::map order of type_index; if two default instances share a name, the first
    // in that order wins.
    for (const auto& [type, form] : registry().defaults)
        if (form->Name().compare(name, Qt::CaseInsensitive) == 0)
            return form.get();
    return nullptr;
}

void releaseForm(const QString& name)
{
    auto& defaults = registry().defaults;
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (it->second->Name().compare(name, Qt::CaseInsensitive) == 0) {
            // Only the first match is erased; returning at once avoids using the erased iterator.
            defaults.erase(it);
            return;
        }
    }
}

// Loaded forms stay in the loaded list, and so stay alive.
void releaseAllForms() { registry().defaults.clear(); }

// ---- Process lifetime --------------------------------------------------------------------
int runWhileFormsLoaded()
{
    if (Forms::Count() == 0)
        return 0;
    // Without this, Qt would quit when the last window is hidden; here only unloading the last
    // form ends the loop.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setQuitOnLastWindowClosed(false);
    QEventLoop loop;
    // Nested calls save and restore the outer loop, so destroyWindow always quits the innermost
    // one.
    QEventLoop* outer = std::exchange(registry().lifeLoop, &loop);
    const int rc = loop.exec();
    registry().lifeLoop = outer;
    return rc;
}

// ---- Tests ---------------------------------------------------------------------------------
void setModalShowHandler(ModalShowHandler handler) { registry().modalHandler = std::move(handler); }
const ModalShowHandler& modalShowHandler() { return registry().modalHandler; }

ScriptedForms::ScriptedForms() : m_before(modalShowHandler())
{
    // The handler captures this, so the object must outlive every modal show it scripts; the
    // destructor puts m_before back.
    setModalShowHandler([this](Form& form) {
        m_shown.push_back(form.Name());
        // The first step that matches, not necessarily the front one, runs. Example: with steps
        // for A then B queued, showing B first runs B's action and keeps A's.
        for (auto it = m_steps.begin(); it != m_steps.end(); ++it) {
            const bool match = it->typed ? std::type_index(typeid(form)) == it->type
                                         : it->name.compare(form.Name(), Qt::CaseInsensitive) == 0;
            if (!match)
                continue;
            // The action is moved out and its step erased before it runs, so it may queue steps or
            // show modal forms without invalidating the iterator.
            Action action = std::move(it->action);
            m_steps.erase(it);
            action(form);
            return;
        }
        ++m_unscripted;
        // The form is hidden so it is not left visible after the show returns.
        form.Hide();
    });
}

ScriptedForms::~ScriptedForms() { setModalShowHandler(m_before); }

ScriptedForms& ScriptedForms::then(const QString& formName, Action action)
{
    // Name steps carry typeid(void) and are matched by name only.
    m_steps.push_back(Step{formName, false, typeid(void), std::move(action)});
    return *this;
}

ScriptedForms& ScriptedForms::thenTyped(std::type_index type, Action action)
{
    m_steps.push_back(Step{QString(), true, type, std::move(action)});
    return *this;
}

void DoEvents() { vb::DoEvents(); }

void reportUnhandledError(const vb::Error& error)
{
    MsgBox(QStringLiteral("Run-time error '%1':\r\n\r\n%2").arg(error.number()).arg(error.description()), vbCritical,
           vb::App().title);
    // Ends with exit code 1 for a nonzero error number, else 0.
    vb::End(error.number() ? 1 : 0);
}

}  // namespace ui
