// The UI script seam for tests (see UiScript.h): answers message boxes and
// acts on forms from a JSON file, and records every box and form shown.
#include "platform/ui/UiScript.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Spreadsheet.h"
#include "platform/ui/Timer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QEvent>
#include <QWidget>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

namespace ui::script {

namespace {

QString scriptPath() { return qEnvironmentVariable("QUILLON_UI_SCRIPT"); }

// The script as last read, and which rules this process has used up.
struct Script {
    QString path;
    QDateTime modified;
    qint64 size = -1;
    QJsonArray boxes, forms, windows;
    std::vector<bool> boxUsed, formUsed, windowUsed;
};
Script& script()
{
    static Script* s = new Script;
    return *s;
}

// Reads the script again when it is another file or has changed since
// (then *changed is set). False when no script is set.
bool loadScript(bool* changed = nullptr)
{
    const QString path = scriptPath();
    if (path.isEmpty())
        return false;
    Script& s = script();
    const QFileInfo info(path);
    if (s.path == path && s.modified == info.lastModified() && s.size == info.size())
        return true;
    if (changed)
        *changed = true;
    s = Script{};
    s.path = path;
    s.modified = info.lastModified();
    s.size = info.size();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        s.boxes = root.value(QLatin1String("boxes")).toArray();
        s.forms = root.value(QLatin1String("forms")).toArray();
        s.windows = root.value(QLatin1String("windows")).toArray();
    }
    s.boxUsed.assign(static_cast<size_t>(s.boxes.size()), false);
    s.formUsed.assign(static_cast<size_t>(s.forms.size()), false);
    s.windowUsed.assign(static_cast<size_t>(s.windows.size()), false);
    return true;
}

void record(QJsonObject entry)
{
    const QString path = qEnvironmentVariable("QUILLON_UI_RECORD");
    if (path.isEmpty())
        return;
    entry.insert(QLatin1String("program"), QCoreApplication::applicationName());
    entry.insert(QLatin1String("pid"), static_cast<qint64>(QCoreApplication::applicationPid()));
    QFile file(path);
    // One write of one line in append mode, so lines of several processes
    // never interleave.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

void recordError(const Form& form, const QString& what)
{
    record({{QLatin1String("kind"), QLatin1String("error")}, {QLatin1String("form"), form.Name()},
            {QLatin1String("what"), what}});
}

int firstButton(int style)
{
    switch (style & 0x0F) {
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNoCancel:
    case vbYesNo: return vbYes;
    case vbRetryCancel: return vbRetry;
    default: return vbOK;
    }
}

void recordBox(const MsgBoxRecord& box, int answer, bool scripted)
{
    record({{QLatin1String("kind"), QLatin1String("box")},
            {QLatin1String("text"), box.text},
            {QLatin1String("title"), box.title},
            {QLatin1String("style"), box.style},
            {QLatin1String("answer"), answer},
            {QLatin1String("scripted"), scripted}});
}

QObject* findControl(Form& form, const QString& name)
{
    for (QObject* control : form.ControlsAll())
        if (control->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return control;
    // Controls of user controls and pages inside the form.
    if (QWidget* window = form.widget())
        for (QObject* child : window->findChildren<QObject*>())
            if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return child;
    return nullptr;
}

// Selects an entry by 0-based index, or by its text.
template <class List>
bool selectIn(List* list, const QJsonObject& action)
{
    int index = action.value(QLatin1String("index")).toInt(-1);
    if (action.contains(QLatin1String("item"))) {
        const QString item = action.value(QLatin1String("item")).toString();
        index = -1;
        for (int i = 0; i < list->count(); ++i)
            if (list->List(i) == item)
                index = i;
        if (index < 0)
            return false;
    }
    list->setListIndex(index);
    return true;
}

// Selects a tab by its 1-based index, or by its caption.
bool selectTab(TabStrip* tabs, const QJsonObject& action)
{
    int index = action.value(QLatin1String("index")).toInt(1);
    if (action.contains(QLatin1String("item"))) {
        index = 0;
        for (int i = 1; i <= tabs->TabsCount(); ++i)
            if (tabs->TabCaption(i) == action.value(QLatin1String("item")).toString())
                index = i;
        if (index == 0)
            return false;
    }
    tabs->setSelectedIndex(index);
    return true;
}

// A picture of the window as it is on screen, for a person to look at; a
// description of what went wrong, or an empty text.
QString grabWindow(QWidget* window, const QString& file)
{
    if (!window || !window->grab().save(file))
        return QStringLiteral("cannot save a picture as %1").arg(file);
    return {};
}

// One action; a description of what went wrong, or an empty text.
QString runAction(Form& form, const QJsonObject& action)
{
    if (action.contains(QLatin1String("grab")))
        return grabWindow(form.widget(), action.value(QLatin1String("grab")).toString());
    static const char* const kinds[] = {"type", "tick", "select", "click", "cell"};
    QString kind, name;
    for (const char* k : kinds)
        if (action.contains(QLatin1String(k))) {
            kind = QLatin1String(k);
            name = action.value(kind).toString();
        }
    if (kind.isEmpty())
        return QStringLiteral("no action in %1").arg(QString::fromUtf8(QJsonDocument(action).toJson(QJsonDocument::Compact)));
    QObject* control = findControl(form, name);
    if (!control)
        return QStringLiteral("no control %1").arg(name);

    if (kind == QLatin1String("type")) {
        const QString text = action.value(QLatin1String("text")).toString();
        if (auto* t = qobject_cast<TextBox*>(control))
            t->setText(text);
        else if (auto* c = qobject_cast<ComboBox*>(control))
            c->setText(text);
        else if (auto* l = qobject_cast<QLineEdit*>(control))
            l->setText(text);
        else if (auto* p = qobject_cast<QPlainTextEdit*>(control))
            p->setPlainText(text);
        else
            return QStringLiteral("cannot type into %1").arg(name);
    } else if (kind == QLatin1String("tick")) {
        const int value = action.value(QLatin1String("value")).toInt(1);
        if (auto* c = qobject_cast<CheckBox*>(control))
            c->setValue(value);
        else if (auto* o = qobject_cast<OptionButton*>(control))
            o->setValue(value != 0);
        else if (auto* b = qobject_cast<QAbstractButton*>(control); b && b->isCheckable())
            b->setChecked(value != 0);
        else if (auto* timer = qobject_cast<Timer*>(control)) {
            if (!timer->tick())  // its interval elapses now
                return QStringLiteral("the timer %1 does not run").arg(name);
        } else {
            return QStringLiteral("cannot tick %1").arg(name);
        }
    } else if (kind == QLatin1String("select")) {
        bool found = true;
        if (auto* c = qobject_cast<ComboBox*>(control))
            found = selectIn(c, action);
        else if (auto* l = qobject_cast<ListBox*>(control))
            found = selectIn(l, action);
        else if (auto* t = qobject_cast<TabStrip*>(control))
            found = selectTab(t, action);
        else
            return QStringLiteral("cannot select in %1").arg(name);
        if (!found)
            return QStringLiteral("no entry %1 in %2").arg(action.value(QLatin1String("item")).toString(), name);
    } else if (kind == QLatin1String("cell")) {
        auto* sheet = qobject_cast<SpreadsheetControl*>(control);
        if (!sheet)
            return QStringLiteral("no spreadsheet %1").arg(name);
        const auto cell = sheet->object()->getRange(action.value(QLatin1String("address")).toString());
        if (!sheet->object()->userSetText(cell->Row(), cell->Column(), action.value(QLatin1String("text")).toString()))
            return QStringLiteral("cell %1 of %2 refused the text").arg(action.value(QLatin1String("address")).toString(), name);
    } else {
        if (auto* b = qobject_cast<QAbstractButton*>(control))
            b->click();
        else if (auto* l = qobject_cast<Label*>(control))
            l->click();
        else if (auto* i = qobject_cast<Image*>(control))
            i->click();
        else
            return QStringLiteral("cannot click %1").arg(name);
    }
    return {};
}

// Runs the actions from index on, one per pass of the event loop, while the
// form stays loaded.
void runActions(QPointer<Form> form, QJsonArray actions, int index)
{
    if (index >= actions.size() || !form)
        return;
    QTimer::singleShot(0, form.data(), [form, actions, index] {
        if (!form)
            return;
        if (!form->isLoaded()) {
            recordError(*form, QStringLiteral("unloaded before action %1").arg(index + 1));
            return;
        }
        QString failure;
        try {
            failure = runAction(*form, actions.at(index).toObject());
        } catch (const vb::Error& e) {
            failure = QStringLiteral("error %1: %2").arg(e.number()).arg(e.description());
        }
        if (!failure.isEmpty()) {
            recordError(*form, failure);
            return;
        }
        runActions(form, actions, index + 1);
    });
}

}  // namespace

std::optional<int> answerBox(const MsgBoxRecord& box)
{
    if (!loadScript())
        return std::nullopt;
    Script& s = script();
    for (qsizetype i = 0; i < s.boxes.size(); ++i) {
        const QJsonObject rule = s.boxes.at(i).toObject();
        if (s.boxUsed[static_cast<size_t>(i)])
            continue;
        if (!box.text.contains(rule.value(QLatin1String("text")).toString(), Qt::CaseInsensitive))
            continue;
        if (rule.value(QLatin1String("once")).toBool())
            s.boxUsed[static_cast<size_t>(i)] = true;
        const int answer = rule.value(QLatin1String("answer")).toInt(firstButton(box.style));
        recordBox(box, answer, true);
        return answer;
    }
    const int answer = firstButton(box.style);
    recordBox(box, answer, false);
    return answer;
}

void recordAnswer(const MsgBoxRecord& box, int answer) { recordBox(box, answer, false); }

namespace {
// The first unused rule for the form, if any, runs on it; on a form that is
// loaded but not shown only a rule marked "hidden".
void applyFormRule(Form& form, bool shown = true)
{
    Script& s = script();
    for (qsizetype i = 0; i < s.forms.size(); ++i) {
        const QJsonObject rule = s.forms.at(i).toObject();
        if (s.formUsed[static_cast<size_t>(i)] ||
            rule.value(QLatin1String("form")).toString().compare(form.Name(), Qt::CaseInsensitive) != 0 ||
            (!shown && !rule.value(QLatin1String("hidden")).toBool()))
            continue;
        s.formUsed[static_cast<size_t>(i)] = true;
        runActions(QPointer<Form>(&form), rule.value(QLatin1String("actions")).toArray(), 0);
        return;
    }
}
}  // namespace

void formShown(Form& form, bool modal)
{
    record({{QLatin1String("kind"), QLatin1String("form")},
            {QLatin1String("name"), form.Name()},
            {QLatin1String("caption"), form.widget() ? form.widget()->windowTitle() : QString()},
            {QLatin1String("modal"), modal}});
    if (loadScript())
        applyFormRule(form);
}


// ---- Other windows ----------------------------------------------------------------------
// Windows that are no form (the mail host's explorers and inspectors): a
// rule names the window by its object name or a part of its title, and its
// actions reach the window's widgets by object name. A widget that is not
// there yet (built after the window showed) is waited for, up to ten
// seconds.
namespace {

constexpr int kWidgetWaitMs = 10000;
constexpr int kWidgetRetryMs = 100;
constexpr int kScriptPollMs = 200;

QWidget* findWidget(QWidget* window, const QString& name)
{
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->objectName() == name && child->isEnabled())
            return child;
    return nullptr;
}

// The first entry of a list or tree (depth first) that shows the text.
QModelIndex findEntry(const QAbstractItemModel& model, const QModelIndex& parent, const QString& text)
{
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        if (index.data().toString() == text)
            return index;
        if (const QModelIndex found = findEntry(model, index, text); found.isValid())
            return found;
    }
    return {};
}

// The mouse's press and release at a point of a widget, as a person's click;
// what the press does may take the widget away.
void clickAt(QWidget* widget, const QPointF& at)
{
    QPointer<QWidget> target(widget);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    if (target) {
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
}

// One action on a widget; a description of what went wrong, or "".
QString runWidgetAction(QWidget* widget, const QString& kind, const QJsonObject& action)
{
    if (kind == QLatin1String("click")) {
        if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
            b->click();
            return {};
        }
        // Another widget (a picture on a form page) gets the mouse's click
        // in its middle.
        clickAt(widget, QRectF(widget->rect()).center());
        return {};
    } else if (kind == QLatin1String("tick")) {
        if (auto* b = qobject_cast<QAbstractButton*>(widget); b && b->isCheckable()) {
            if (b->isChecked() != (action.value(QLatin1String("value")).toInt(1) != 0))
                b->click();
            return {};
        }
    } else if (kind == QLatin1String("select")) {
        // A tab of the window, by its text.
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == action.value(QLatin1String("item")).toString()) {
                    tabs->setCurrentIndex(i);
                    return {};
                }
            return QStringLiteral("no tab %1 in %2").arg(action.value(QLatin1String("item")).toString(), widget->objectName());
        }
        // An entry of a list or tree, by its text: opened up to it, shown,
        // and clicked.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
            const QString item = action.value(QLatin1String("item")).toString();
            const QModelIndex entry = findEntry(*view->model(), {}, item);
            if (!entry.isValid())
                return QStringLiteral("no entry %1 in %2").arg(item, widget->objectName());
            if (auto* tree = qobject_cast<QTreeView*>(view))
                for (QModelIndex up = entry.parent(); up.isValid(); up = up.parent())
                    tree->expand(up);
            view->scrollTo(entry);
            const QRect at = view->visualRect(entry);
            if (at.isEmpty())
                return QStringLiteral("entry %1 of %2 not shown").arg(item, widget->objectName());
            clickAt(view->viewport(), QRectF(at).center());
            return {};
        }
    } else if (kind == QLatin1String("type")) {
        const QString text = action.value(QLatin1String("text")).toString();
        if (auto* l = qobject_cast<QLineEdit*>(widget)) {
            l->setText(text);
            return {};
        }
        if (auto* p = qobject_cast<QPlainTextEdit*>(widget)) {
            p->setPlainText(text);
            return {};
        }
    }
    return QStringLiteral("cannot %1 %2").arg(kind, widget->objectName());
}

// What a widget shows, recorded (kind "read"): a list's rows (the columns
// joined by TAB), else its text.
void recordWidget(QWidget* window, QWidget* widget)
{
    QJsonArray rows;
    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
        const QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(r, c).data().toString();
            rows.append(cells.join(QLatin1Char('\t')));
        }
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        rows.append(label->text());
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        rows.append(line->text());
    }
    record({{QLatin1String("kind"), QLatin1String("read")}, {QLatin1String("window"), window->objectName()},
            {QLatin1String("name"), widget->objectName()}, {QLatin1String("visible"), widget->isVisible()},
            {QLatin1String("rows"), rows}});
}

// A top-level window of another kind than a form, named.
bool isWatchedWindow(QWidget* widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && (type == Qt::Window || type == Qt::Dialog) &&
           !widget->property("vbFormObject").isValid() && !widget->objectName().isEmpty();
}

void runWindowActions(QPointer<QWidget> window, QJsonArray actions, int index, int waited)
{
    if (index >= actions.size() || !window)
        return;
    QTimer::singleShot(waited ? kWidgetRetryMs : 0, window.data(), [window, actions, index, waited] {
        const QJsonObject action = actions.at(index).toObject();
        QString kind, name;
        for (const char* k : {"type", "tick", "click", "select", "read"})
            if (action.contains(QLatin1String(k))) {
                kind = QLatin1String(k);
                name = action.value(kind).toString();
            }
        auto failed = [&](const QString& what) {
            record({{QLatin1String("kind"), QLatin1String("error")}, {QLatin1String("window"), window->objectName()},
                    {QLatin1String("what"), what}});
        };
        if (action.contains(QLatin1String("grab"))) {
            if (const QString failure = grabWindow(window, action.value(QLatin1String("grab")).toString()); !failure.isEmpty())
                return failed(failure);
            return runWindowActions(window, actions, index + 1, 0);
        }
        if (kind.isEmpty())
            return failed(QStringLiteral("no action %1").arg(index + 1));
        QWidget* widget = findWidget(window, name);
        // A list is read once it is shown with rows (it is filled after the
        // window showed), or as it is when the wait is up.
        auto* view = qobject_cast<QAbstractItemView*>(widget);
        const bool unfilled = kind == QLatin1String("read") && view &&
                              (!view->isVisible() || !view->model() || view->model()->rowCount() == 0);
        if (!widget || (unfilled && waited < kWidgetWaitMs)) {
            if (waited >= kWidgetWaitMs)
                return failed(QStringLiteral("no control %1").arg(name));
            return runWindowActions(window, actions, index, waited + kWidgetRetryMs);
        }
        if (kind == QLatin1String("read")) {
            recordWidget(window, widget);
            return runWindowActions(window, actions, index + 1, 0);
        }
        if (const QString failure = runWidgetAction(widget, kind, action); !failure.isEmpty())
            return failed(failure);
        runWindowActions(window, actions, index + 1, 0);
    });
}

void applyWindowRule(QWidget* window)
{
    Script& s = script();
    for (qsizetype i = 0; i < s.windows.size(); ++i) {
        const QJsonObject rule = s.windows.at(i).toObject();
        const QString name = rule.value(QLatin1String("window")).toString();
        if (s.windowUsed[static_cast<size_t>(i)] || name.isEmpty() ||
            (window->objectName() != name && !window->windowTitle().contains(name, Qt::CaseInsensitive)))
            continue;
        s.windowUsed[static_cast<size_t>(i)] = true;
        runWindowActions(QPointer<QWidget>(window), rule.value(QLatin1String("actions")).toArray(), 0, 0);
        return;
    }
}

// The rules of a script just read, tried on every form and window shown.
void applyToAllShown()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (auto* form = qobject_cast<Form*>(window->property("vbFormObject").value<QObject*>()))
            applyFormRule(*form);
        else if (isWatchedWindow(window))
            applyWindowRule(window);
    }
    // The loaded forms nobody sees (a program's hidden window).
    for (int i = 0; i < Forms::Count(); ++i) {
        Form& form = Forms::Item(i);
        if (!form.widget() || !form.widget()->isVisible())
            applyFormRule(form, false);
    }
}

void windowShown(QWidget* window)
{
    record({{QLatin1String("kind"), QLatin1String("window")},
            {QLatin1String("name"), window->objectName()},
            {QLatin1String("title"), window->windowTitle()}});
    // A script that changed meanwhile is for every window shown, not only
    // this one.
    bool changed = false;
    if (!loadScript(&changed))
        return;
    if (changed)
        applyToAllShown();
    else
        applyWindowRule(window);
}

// A script written while windows are on screen reaches them too: the rules
// of a changed script are tried on every form and window shown.
void applyToShownWindows()
{
    bool changed = false;
    if (loadScript(&changed) && changed)
        applyToAllShown();
}

// Watches the application's top-level windows being shown; forms are
// recorded by their own show.
class WindowWatch : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType() && isWatchedWindow(static_cast<QWidget*>(object)))
            windowShown(static_cast<QWidget*>(object));
        return false;
    }
};

// At the application's start: the start recorded (a test counts the starts
// of a program), and the windows watched.
void installWindowWatch()
{
    QJsonArray arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        arguments.append(argument);
    record({{QLatin1String("kind"), QLatin1String("start")}, {QLatin1String("arguments"), arguments}});
    if (!qEnvironmentVariableIsEmpty("QUILLON_UI_SCRIPT") || !qEnvironmentVariableIsEmpty("QUILLON_UI_RECORD"))
        watchWindows();
}

}  // namespace

void watchWindows()
{
    static WindowWatch* watch = nullptr;
    if (watch || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(watch = new WindowWatch);
    auto* poll = new QTimer(watch);
    QObject::connect(poll, &QTimer::timeout, watch, [] { applyToShownWindows(); });
    poll->start(kScriptPollMs);
}

}  // namespace ui::script

static void uiScriptAtStart() { ui::script::installWindowWatch(); }
Q_COREAPP_STARTUP_FUNCTION(uiScriptAtStart)
