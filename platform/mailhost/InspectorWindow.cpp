// The inspector window: the item's own fields, the published form's pages
// rendered and bound to the item, the command bars and the add-ins' ribbon
// groups. What a person types goes through the scriptable user's operations.
#include "platform/mailhost/HostWindows.h"
#include "platform/mailhost/WindowParts.h"
#include "platform/office/FormDefinition.h"
#include "platform/office/FormPages.h"
#include "platform/office/UserScript.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreAccess.h"
#include "platform/outlook/UserScript.h"
#include "platform/ui/MsgBox.h"

#include <utility>
#include <QIcon>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QLocale>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <map>

namespace mailhost {

using namespace office;
using namespace parts;

namespace {
// One widget made for a form control, found again by page name and control name; kind is the
// control's Kind at creation and selects which cast and update branch refreshPages applies.
struct PageWidget {
    QString page, name, kind;
    QWidget* widget = nullptr;
};
}  // namespace

struct InspectorWindow::Impl {
    outlook::ApplicationPtr app;
    outlook::InspectorPtr inspector;
    AddinHost* host = nullptr;
    BarsView bars;
    QWidget* ribbon = nullptr;
    // The signature of the last ribbon built; buildRibbon rebuilds the widgets only when a new
    // signature differs.
    QString ribbonSig;
    QTabWidget* tabs = nullptr;
    QLineEdit* subject = nullptr;
    QTextBrowser* body = nullptr;
    // What a mail client shows above a mail's text: sender, recipients,
    // dates, attachments (a post: its poster and date).
    QLabel* from = nullptr;
    QLabel* to = nullptr;
    QLabel* cc = nullptr;
    QLabel* date = nullptr;
    QTreeWidget* attachments = nullptr;
    QFormLayout* header = nullptr;
    // A new or draft mail's window: Send, and the recipients to edit.
    QToolButton* send = nullptr;
    QLineEdit* toEdit = nullptr;
    // The signature of the attachment list last shown, built in refreshHeader from each
    // attachment's display name and size.
    QString attachmentsShown;

    void refreshHeader(const outlook::ItemPtr& item);
    void saveAttachment(InspectorWindow* self, int index);
    // Every control widget in creation order; refreshPages matches each back to the store's
    // control by page and name.
    std::vector<PageWidget> controls;
    std::map<QString, QWidget*> canvases;  // the pages' canvases by page name
    // Stays false while the item has no form pages, so each refresh retries buildPages until a
    // page exists.
    bool pagesBuilt = false;
    // Set once the close has been handed to the store (or the close was accepted); then closeEvent
    // accepts without asking and activations are no longer reported.
    bool closing = false;
    // The activation the window's opening brings is the opening's own (as
    // for an explorer window).
    bool openingActivation = true;

    void buildPages(InspectorWindow* self);
    void addControl(InspectorWindow* self, QWidget* canvas, const QString& pageName, const FormControlPtr& c);
    void refreshPages(InspectorWindow* self);
    void buildRibbon(InspectorWindow* self);
};

// Asks the add-in host for the ribbon's controls and keys them by the ribbon id plus each
// control's id, label, pressed and visible state. When that key matches the last build it returns,
// so the 200 ms refresh does not recreate the widgets; a change only to enabled state, tip or
// image therefore shows at the next rebuild caused by one of the keyed values.
void InspectorWindow::Impl::buildRibbon(InspectorWindow* self)
{
    if (!host)
        return;
    const QString id = ribbonIdFor(inspector);
    const auto shown = host->showRibbon(id, inspector);
    QString sig = id;
    for (const auto& c : shown)
        sig += QStringLiteral("|%1:%2:%3:%4").arg(c.id, c.label).arg(c.pressed).arg(c.visible);
    if (sig == ribbonSig)
        return;
    ribbonSig = sig;
    QLayoutItem* item;
    // Empties the layout; delete on a null widget (a spacer item) does nothing.
    while ((item = ribbon->layout()->takeAt(0))) {
        delete item->widget();
        delete item;
    }
    QString group;
    for (const auto& c : shown) {
        if (!c.visible)
            continue;
        // A caption goes before the first visible control and before each change of group. For
        // visible groups "A", "A", "B" this gives caption A, two controls, caption B, one control.
        // Hidden controls are skipped before this check, so a group whose controls are all hidden
        // gets no caption.
        if (c.group != group || ribbon->layout()->count() == 0) {
            group = c.group;
            auto* caption = new QLabel(group);
            caption->setStyleSheet(QStringLiteral("color: palette(mid); font-weight: bold; padding-right: 4px"));
            ribbon->layout()->addWidget(caption);
        }
        // A copy, so the click handlers do not refer into shown after this call.
        const QString controlId = c.id;
        // Kind "checkBox" becomes a check box; every other kind becomes a tool button.
        if (c.kind == QLatin1String("checkBox")) {
            auto* box = new QCheckBox(c.label);
            box->setObjectName(c.id);
            box->setToolTip(c.screentip);
            box->setChecked(c.pressed);
            box->setEnabled(c.enabled);
            QObject::connect(box, &QCheckBox::clicked, self, [this, self, controlId](bool on) {
                guarded(self, [&] { user::setRibbonCheckBox(*host, inspector, controlId, on); });
            });
            ribbon->layout()->addWidget(box);
        } else {
            auto* button = new QToolButton;
            button->setObjectName(c.id);
            button->setText(c.label);
            button->setToolTip(c.screentip);
            button->setEnabled(c.enabled);
            // A picture supplied by the add-in takes precedence over imageMso.
            if (!c.image.isNull())
                button->setIcon(QIcon(QPixmap::fromImage(c.image)));
            else if (!c.imageMso.isEmpty())
                button->setIcon(ribbonImage(c.imageMso));
            button->setIconSize(c.large ? QSize(32, 32) : QSize(16, 16));
            button->setToolButtonStyle(c.large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
            QObject::connect(button, &QToolButton::clicked, self, [this, self, controlId] {
                guarded(self, [&] { user::pressRibbonButton(*host, inspector, controlId); });
            });
            ribbon->layout()->addWidget(button);
        }
    }
    // With no visible control the layout is empty and the ribbon row is hidden.
    ribbon->setVisible(ribbon->layout()->count() > 0);
}

void InspectorWindow::Impl::buildPages(InspectorWindow* self)
{
    auto pages = ModifiedFormPages(inspector);
    // pagesBuilt stays false here, so refresh calls this again later.
    if (pages->Count() == 0)
        return;
    pagesBuilt = true;
    // Each page gets a canvas named after the page and registered in canvases, so refreshPages can
    // add later controls to it. Its tab is appended after the Message tab.
    for (const auto& page : pages->all()) {
        auto* canvas = new QWidget;
        canvas->setObjectName(page->Name());
        canvases[page->Name()] = canvas;
        for (const auto& c : page->Controls()->all())
            addControl(self, canvas, page->Name(), c);
        tabs->addTab(canvas, page->Name());
    }
    // The form's page comes first, as a custom form shows it.
    tabs->setCurrentIndex(1);
}

// A control of a page on its canvas; the canvas grows to hold it.
void InspectorWindow::Impl::addControl(InspectorWindow* self, QWidget* canvas, const QString& pageName,
                                       const FormControlPtr& c)
{
    // Each supported kind gets its own widget; any other kind is treated as the view control. The
    // widget is named after the control and recorded in controls.
    const QString kind = c->Kind();
    const QString name = c->Name();
    QWidget* w = nullptr;
    if (kind == QLatin1String("Label") || kind == QLatin1String("Image")) {
        auto* l = new ClickLabel(canvas);
        if (kind == QLatin1String("Image")) {
            // An Image control shows the envelope pixmap with the control's caption as tip;
            // refreshPages never sets its text.
            l->setPixmap(envelope());
            l->setToolTip(c->Caption());
            l->setCursor(Qt::PointingHandCursor);
        } else {
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        l->onClick = [this, self, pageName, name] {
            guarded(self, [&] { user::clickControl(inspector, pageName, name); });
        };
        w = l;
    } else if (kind == QLatin1String("TextBox")) {
        if (c->MultiLine()) {
            // A multi-line box has no editingFinished; eventFilter sends its text on focus loss
            // and reads the page and control names from these properties.
            auto* t = new QPlainTextEdit(canvas);
            t->installEventFilter(self);
            t->setProperty("qlnPage", pageName);
            t->setProperty("qlnControl", name);
            w = t;
        } else {
            auto* t = new QLineEdit(canvas);
            QObject::connect(t, &QLineEdit::editingFinished, self, [this, self, t, pageName, name] {
                // editingFinished fires on Return and again on focus loss. The modified flag,
                // which setText in refreshPages clears, means only the person's edits are sent.
                // Resetting it first keeps a Return followed by a focus loss from sending twice.
                if (!t->isModified())
                    return;
                t->setModified(false);
                guarded(self, [&] { user::typeInto(inspector, pageName, name, t->text()); });
            });
            w = t;
        }
    } else if (kind == QLatin1String("ComboBox")) {
        auto* cb = new QComboBox(canvas);
        cb->setEditable(true);
        cb->setInsertPolicy(QComboBox::NoInsert);
        // activated is emitted only for a person's choice, and the list index goes to the store
        // rather than the text.
        QObject::connect(cb, &QComboBox::activated, self, [this, self, pageName, name](int index) {
            guarded(self, [&] { user::pickListEntry(inspector, pageName, name, index); });
        });
        // Text typed into the editable box is sent as text, with the same modified-flag guard as a
        // single-line text box.
        QObject::connect(cb->lineEdit(), &QLineEdit::editingFinished, self, [this, self, cb, pageName, name] {
            if (!cb->lineEdit()->isModified())
                return;
            cb->lineEdit()->setModified(false);
            guarded(self, [&] { user::typeInto(inspector, pageName, name, cb->currentText()); });
        });
        w = cb;
    } else if (kind == QLatin1String("CommandButton")) {
        auto* b = new QPushButton(canvas);
        QObject::connect(b, &QPushButton::clicked, self, [this, self, pageName, name] {
            guarded(self, [&] { user::clickControl(inspector, pageName, name); });
        });
        w = b;
    } else if (kind == QLatin1String("CheckBox")) {
        auto* b = new QCheckBox(canvas);
        QObject::connect(b, &QCheckBox::clicked, self, [this, self, pageName, name] {
            guarded(self, [&] { user::clickControl(inspector, pageName, name); });
        });
        w = b;
    } else if (kind == QLatin1String("MultiPage")) {
        auto* bar = new QTabBar(canvas);
        bar->setExpanding(false);
        QObject::connect(bar, &QTabBar::tabBarClicked, self, [this, self, pageName, name](int index) {
            // tabBarClicked reports -1 for a click outside any tab, which is ignored.
            if (index >= 0)
                guarded(self, [&] { user::clickPageTab(inspector, pageName, name, index); });
        });
        w = bar;
    } else if (kind == QLatin1String("DTPicker")) {
        auto* dt = new QDateEdit(canvas);
        dt->setCalendarPopup(true);
        dt->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // The date before every real one stands for "no date".
        dt->setMinimumDate(QDate(1899, 12, 30));
        dt->setSpecialValueText(QStringLiteral("None"));
        QObject::connect(dt, &QDateEdit::editingFinished, self, [this, self, dt, pageName, name] {
            // The minimum date, shown as "None", sends nothing, so leaving the field at "None"
            // changes nothing in the store.
            if (dt->date() == dt->minimumDate())
                return;
            guarded(self, [&] {
                // The date goes to the store as yyyy-MM-dd text, the same format the widget
                // displays.
                user::typeInto(inspector, pageName, name, dt->date().toString(QStringLiteral("yyyy-MM-dd")));
            });
        });
        w = dt;
    } else {  // the view control: its folder's items, as the folder list shows them
        auto* list = new QTreeWidget(canvas);
        setUpItemList(list);
        QObject::connect(list, &QTreeWidget::itemDoubleClicked, self, [this, self](QTreeWidgetItem* it) {
            guarded(self, [&] { openListedItem(app, it); });
        });
        w = list;
    }
    w->setObjectName(name);
    controls.push_back({pageName, name, kind, w});
    // The canvas minimum only grows: a control at left 10 with width 100 asks for px(110) + 12
    // pixels of width, which replaces the current minimum only when it is larger.
    const int right = std::max(canvas->minimumWidth(), px(c->Left() + c->Width()) + 12);
    const int bottom = std::max(canvas->minimumHeight(), px(c->Top() + c->Height()) + 12);
    canvas->setMinimumSize(right, bottom);
}

void InspectorWindow::Impl::refreshPages(InspectorWindow* self)
{
    // Pages added after buildPages have no canvas and are skipped, so they get no tab; only new
    // controls on known pages are added here.
    auto pages = ModifiedFormPages(inspector);
    // Controls a program added to a page since (the view control of the
    // ticket's mail tabs).
    for (const auto& page : pages->all()) {
        auto canvas = canvases.find(page->Name());
        if (canvas == canvases.end())
            continue;
        for (const auto& c : page->Controls()->all()) {
            const bool known = std::any_of(controls.begin(), controls.end(), [&](const PageWidget& pw) {
                return pw.page == page->Name() && pw.name == c->Name();
            });
            if (!known)
                addControl(self, canvas->second, page->Name(), c);
        }
    }
    for (auto& pw : controls) {
        FormControlPtr c;
        try {
            // A control no longer in the store throws here; its widget is skipped and keeps its
            // last state.
            c = pages->Item(pw.page)->Controls()->Item(pw.name);
        } catch (const vb::Error&) {
            continue;
        }
        QWidget* w = pw.widget;
        // Holds back the widget's own signals while the store's values are written into it, so the
        // update is not taken as a person's action.
        QSignalBlocker block(w);
        // At least 4 by 4 pixels, so a control of zero size still has a widget to place.
        w->setGeometry(px(c->Left()), px(c->Top()), std::max(px(c->Width()), 4), std::max(px(c->Height()), 4));
        w->setVisible(c->Visible());
        w->setEnabled(c->Enabled());
        // The point size is rounded half up: 8.25 gives 8 and 9.5 gives 10.
        QFont font(c->Font()->Name(), static_cast<int>(c->Font()->Size() + 0.5));
        font.setBold(c->Font()->Bold());
        font.setItalic(c->Font()->Italic());
        w->setFont(font);
        // A negative ForeColor leaves the widget's palette as it is.
        if (c->ForeColor() >= 0) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::WindowText, colorOf(c->ForeColor()));
            pal.setColor(QPalette::Text, colorOf(c->ForeColor()));
            w->setPalette(pal);
        }
        // True when the widget or one of its children (the combo box's line edit) has the focus.
        // Text, combo and date widgets are then not overwritten, so the store does not replace
        // what the person is typing.
        const bool editing = w->hasFocus() || w->isAncestorOf(QApplication::focusWidget());
        if (pw.kind == QLatin1String("Label")) {
            static_cast<QLabel*>(w)->setText(c->Caption());
        } else if (pw.kind == QLatin1String("CommandButton")) {
            static_cast<QPushButton*>(w)->setText(c->Caption());
        } else if (pw.kind == QLatin1String("CheckBox")) {
            static_cast<QCheckBox*>(w)->setText(c->Caption());
            static_cast<QCheckBox*>(w)->setChecked(c->Value().toBoolean());
        } else if (pw.kind == QLatin1String("TextBox") && !editing) {
            if (auto* t = qobject_cast<QLineEdit*>(w)) {
                // The text is set only when it differs, because setText moves the cursor and
                // clears the modified flag.
                if (t->text() != c->Text())
                    t->setText(c->Text());
                t->setReadOnly(c->Locked());
            } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
                if (p->toPlainText() != c->Text())
                    p->setPlainText(c->Text());
                p->setReadOnly(c->Locked());
            }
        } else if (pw.kind == QLatin1String("ComboBox") && !editing) {
            auto* cb = static_cast<QComboBox*>(w);
            const QStringList entries = c->listItems();
            QStringList now;
            for (int i = 0; i < cb->count(); ++i)
                now << cb->itemText(i);
            // The entries are replaced only when they differ from the store's list; the edit text
            // is set on every refresh.
            if (now != entries) {
                cb->clear();
                cb->addItems(entries);
            }
            cb->setEditText(c->Text());
        } else if (pw.kind == QLatin1String("MultiPage")) {
            auto* bar = static_cast<QTabBar*>(w);
            const auto tabPages = c->Pages()->all();
            // Surplus tabs are removed from the end, then missing ones are appended, so the bar
            // ends with one tab per page, and the current tab follows the control's Value.
            while (bar->count() > static_cast<int>(tabPages.size()))
                bar->removeTab(bar->count() - 1);
            for (size_t i = 0; i < tabPages.size(); ++i) {
                if (static_cast<int>(i) >= bar->count())
                    bar->addTab(QString());
                bar->setTabText(static_cast<int>(i), tabPages[i]->Caption());
                bar->setTabVisible(static_cast<int>(i), tabPages[i]->Visible());
            }
            bar->setCurrentIndex(c->Value().toLong());
        } else if (pw.kind == QLatin1String("DTPicker") && !editing) {
            auto* dt = static_cast<QDateEdit*>(w);
            const vb::Variant v = c->Value();
            // Serial days count from 1899-12-30, so serial 2 shows 1900-01-01 and a time fraction
            // is dropped by the cast. A non-date, kNoDate or a serial of zero or less shows the
            // minimum, which reads "None".
            if (v.type() == vb::VarType::Date && v.toDate().serial != outlook::kNoDate && v.toDate().serial > 0)
                dt->setDate(QDate(1899, 12, 30).addDays(static_cast<qint64>(v.toDate().serial)));
            else
                dt->setDate(dt->minimumDate());
        } else if (pw.kind == QLatin1String("ViewCtl")) {
            auto* list = static_cast<QTreeWidget*>(w);
            const QString path = c->Folder();
            std::optional<QString> id;
            // The folder path is resolved through the inspector's profile. An empty or unknown
            // path, or a folder that cannot be opened, leaves the list empty.
            if (!path.isEmpty())
                id = outlook::store::folderIdFromPath(outlook::access::profile(inspector->session()), path);
            outlook::FolderPtr folder;
            if (id)
                vb::ignoreErrors([&] { folder = app->GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(*id); });
            showItems(list, folder ? listedItems(folder) : std::vector<ListedItem>{});
        }
    }
}

InspectorWindow::InspectorWindow(outlook::ApplicationPtr app, outlook::InspectorPtr inspector, AddinHost* host, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Impl>())
{
    d->app = std::move(app);
    d->inspector = std::move(inspector);
    d->host = host;
    // Named after the store's window id, so each inspector widget can be found by name.
    setObjectName(QStringLiteral("inspector%1").arg(d->inspector->windowId()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->bars.top = makeArea(false);
    d->bars.right = makeArea(true);
    d->ribbon = makeArea(false);
    d->ribbon->setObjectName(QStringLiteral("ribbon"));
    d->ribbon->layout()->setContentsMargins(6, 2, 6, 2);
    d->ribbon->layout()->setSpacing(8);
    {
        // Send, left of the command bars, as the client has it.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        d->send = new QToolButton;
        d->send->setObjectName(QStringLiteral("Send"));
        d->send->setText(QStringLiteral("Send"));
        d->send->setIcon(QIcon::fromTheme(QStringLiteral("mail-send"), QIcon(envelope())));
        d->send->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        d->send->setAutoRaise(true);
        d->send->setToolTip(QStringLiteral("Send this mail (Ctrl+Enter)"));
        // Hidden until refreshHeader finds an unsent mail.
        d->send->setVisible(false);
        connect(d->send, &QToolButton::clicked, this, [this] { sendMail(); });
        // Covers both the main Return key and the keypad Enter. The shortcut only sends while the
        // button is visible, so Ctrl+Enter in a received mail does nothing.
        for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
            auto* shortcut = new QShortcut(keys, this);
            connect(shortcut, &QShortcut::activated, this, [this] {
                if (d->send->isVisible())
                    sendMail();
            });
        }
        row->addWidget(d->send);
        row->addWidget(d->bars.top, 1);
        layout->addLayout(row);
    }
    layout->addWidget(d->ribbon);
    auto* body = new QHBoxLayout;
    d->tabs = new QTabWidget;
    d->tabs->setObjectName(QStringLiteral("pages"));
    auto* message = new QWidget;
    auto* ml = new QVBoxLayout(message);
    auto* header = d->header = new QFormLayout;
    auto headerLine = [&](const char* name, const QString& caption) {
        auto* value = new QLabel;
        value->setObjectName(QString::fromLatin1(name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        header->addRow(caption, value);
        return value;
    };
    d->from = headerLine("From", QStringLiteral("From:"));
    // The To edit and the To label are separate rows; refreshHeader shows the edit only while
    // composing and the label only when not composing, so both never show at once.
    d->toEdit = new QLineEdit;
    d->toEdit->setObjectName(QStringLiteral("ToEdit"));
    d->toEdit->setPlaceholderText(QStringLiteral("Recipients, separated by ;"));
    header->addRow(QStringLiteral("To:"), d->toEdit);
    d->to = headerLine("To", QStringLiteral("To:"));
    d->cc = headerLine("Cc", QStringLiteral("Cc:"));
    d->date = headerLine("Date", QStringLiteral("Date:"));
    ml->addLayout(header);
    auto* subjectRow = new QHBoxLayout;
    subjectRow->addWidget(new QLabel(QStringLiteral("Subject:")));
    d->subject = new QLineEdit;
    d->subject->setObjectName(QStringLiteral("Subject"));
    subjectRow->addWidget(d->subject, 1);
    ml->addLayout(subjectRow);
    d->body = new QTextBrowser;
    d->body->setObjectName(QStringLiteral("Body"));
    ml->addWidget(d->body, 1);
    d->attachments = new QTreeWidget;
    d->attachments->setObjectName(QStringLiteral("Attachments"));
    d->attachments->setHeaderLabels({QStringLiteral("Attachment"), QStringLiteral("Size")});
    d->attachments->setRootIsDecorated(false);
    d->attachments->setMaximumHeight(110);
    // The name takes the room the size leaves: a long name is not cut at a
    // narrow first column.
    d->attachments->header()->setStretchLastSection(false);
    d->attachments->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    d->attachments->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    d->attachments->setTextElideMode(Qt::ElideMiddle);
    d->attachments->setToolTip(QStringLiteral("Double-click an attachment to save it"));
    ml->addWidget(d->attachments);
    connect(d->attachments, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* it) {
        // The tree rows are built in the order 1 to Count, and the store's attachments are
        // numbered from 1, so row r is attachment r + 1.
        d->saveAttachment(this, d->attachments->indexOfTopLevelItem(it) + 1);
    });
    d->tabs->addTab(message, QStringLiteral("Message"));
    body->addWidget(d->tabs, 1);
    body->addWidget(d->bars.right);
    layout->addLayout(body, 1);
    connect(d->toEdit, &QLineEdit::editingFinished, this, [this] {
        if (!d->toEdit->isModified())
            return;
        d->toEdit->setModified(false);
        // The whole field text is sent as the To field, with the same modified-flag guard as the
        // subject below.
        guarded(this, [&] { outlook::user::typeField(d->inspector, QStringLiteral("To"), d->toEdit->text()); });
    });
    connect(d->subject, &QLineEdit::editingFinished, this, [this] {
        if (!d->subject->isModified())
            return;
        d->subject->setModified(false);
        guarded(this, [&] { outlook::user::typeField(d->inspector, QStringLiteral("Subject"), d->subject->text()); });
    });
    // A store error while building is dropped here; refresh retries the pages while pagesBuilt is
    // false and the ribbon on every call.
    try {
        d->buildPages(this);
        d->buildRibbon(this);
    } catch (const vb::Error&) {
    }
    resize(760, 640);
    // Fills the header, subject, body and pages before the widget is first shown.
    refresh();
}

InspectorWindow::~InspectorWindow() = default;

void InspectorWindow::sendMail()
{
    // The mail goes; its window closes in the store, and the screen drops
    // this widget at its next sync.
    guarded(this, [&] { outlook::user::send(d->inspector); });
}
const outlook::InspectorPtr& InspectorWindow::inspector() const { return d->inspector; }

// A store error anywhere stops this refresh midway; the parts not yet reached keep their last
// content until the next call.
void InspectorWindow::refresh()
{
    try {
        setWindowTitle(d->inspector->Caption());
        // The icon a program gave the window (the window icon message).
        const QString icon = outlook::windowIcon(d->app, d->inspector->windowId(), 1);
        // The qlnIcon property holds the path last applied, so the icon is loaded only when the
        // path changes; an empty path leaves the current icon.
        if (!icon.isEmpty() && property("qlnIcon").toString() != icon) {
            setProperty("qlnIcon", icon);
            setWindowIcon(QIcon(icon));
        }
        d->bars.build(this, CommandBars(d->inspector));
        if (!d->pagesBuilt)
            d->buildPages(this);
        d->buildRibbon(this);
        auto item = d->inspector->CurrentItem();
        // The subject is left alone while it has the focus, so typing is not overwritten.
        if (!d->subject->hasFocus() && d->subject->text() != item->Subject())
            d->subject->setText(item->Subject());
        d->refreshHeader(item);
        QString html = itemText(item, "HTMLBody");
        // The HTML body is preferred, and the plain body is shown when it is empty. qlnShown holds
        // the text last shown, so an unchanged body is not set again, which would reset its scroll
        // position.
        const QString shown = html.isEmpty() ? item->Body() : html;
        if (d->body->property("qlnShown").toString() != shown) {
            d->body->setProperty("qlnShown", shown);
            if (html.isEmpty())
                d->body->setPlainText(shown);
            else
                d->body->setHtml(shown);
        }
        d->refreshPages(this);
    } catch (const vb::Error&) {
        // the window closed meanwhile
    }
}

void InspectorWindow::Impl::refreshHeader(const outlook::ItemPtr& item)
{
    const bool post = item->typeName() == QLatin1String("PostItem");
    const bool compose = outlook::user::isUnsentMail(item);
    // Send shows only for an unsent mail; its shortcut checks this same visibility.
    send->setVisible(compose);
    if (!toEdit->hasFocus() && toEdit->text() != itemText(item, "To"))
        toEdit->setText(itemText(item, "To"));
    const QString name = itemText(item, "SenderName");
    const QString address = itemText(item, "SenderEmailAddress");
    // Shows the name alone when the address is empty or equal to it; otherwise name "A" and
    // address "B" show as "A <B>".
    from->setText(address.isEmpty() || address == name ? name : QStringLiteral("%1 <%2>").arg(name, address));
    to->setText(itemText(item, "To"));
    cc->setText(itemText(item, "CC"));
    const QString received = itemText(item, "ReceivedTime");
    const QString sent = itemText(item, "SentOn");
    // The received time wins over the sent time; with neither, the text is empty and the row is
    // hidden below.
    date->setText(!received.isEmpty() ? QStringLiteral("Received %1").arg(received)
                  : !sent.isEmpty()   ? QStringLiteral("Sent %1").arg(sent)
                                      : QString());
    if (QFormLayout* form = header) {
        form->setRowVisible(toEdit, compose);
        form->setRowVisible(to, !post && !compose && !to->text().isEmpty());
        form->setRowVisible(cc, !post && !cc->text().isEmpty());
        form->setRowVisible(from, !from->text().isEmpty());
        form->setRowVisible(date, !date->text().isEmpty());
        // The From row's caption reads "Posted by:" for a post.
        if (auto* caption = qobject_cast<QLabel*>(form->labelForField(from)))
            caption->setText(post ? QStringLiteral("Posted by:") : QStringLiteral("From:"));
    }
    auto list = item->Attachments();
    QString sig;
    // Each attachment adds its display name, a NUL, its size and a \x01 separator; the tree is
    // rebuilt only when this string changes, so an unchanged list keeps its selection.
    for (int i = 1; i <= list->Count(); ++i)
        sig += list->Item(i)->DisplayName() + QChar(0) + QString::number(list->Item(i)->Size()) + QChar(1);
    if (sig != attachmentsShown) {
        attachmentsShown = sig;
        attachments->clear();
        for (int i = 1; i <= list->Count(); ++i) {
            auto* row = new QTreeWidgetItem(attachments);
            row->setText(0, list->Item(i)->DisplayName());
            // The tip is the file name when it equals the display name, otherwise "display
            // (file)".
            row->setToolTip(0, list->Item(i)->DisplayName() == list->Item(i)->FileName()
                                   ? list->Item(i)->FileName()
                                   : list->Item(i)->DisplayName() + QStringLiteral(" (") + list->Item(i)->FileName() +
                                         QLatin1Char(')'));
            row->setText(1, QLocale().formattedDataSize(list->Item(i)->Size()));
        }
    }
    attachments->setVisible(list->Count() > 0);
}

void InspectorWindow::Impl::saveAttachment(InspectorWindow* self, int index)
{
    guarded(self, [&] {
        // The index is 1-based, and the attachment is looked up again in the current item when the
        // person activates the row.
        auto attachment = inspector->CurrentItem()->Attachments()->Item(index);
        const QString file = QFileDialog::getSaveFileName(self, QStringLiteral("Save Attachment"),
                                                          QDir::home().filePath(attachment->FileName()));
        // A cancelled dialog returns an empty name, and nothing is saved.
        if (!file.isEmpty())
            attachment->SaveAsFile(file);
    });
}

bool InspectorWindow::event(QEvent* event)
{
    // Brought to the front by the window system: the client's active inspector
    // for every process, as in the mail client. One closed meanwhile is nobody's.
    if (event->type() == QEvent::WindowActivate && !std::exchange(d->openingActivation, false) && !d->closing) {
        try {
            outlook::user::activateWindow(d->inspector);
        } catch (const vb::Error&) {
        }
    }
    return QWidget::event(event);
}

bool InspectorWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A multi-line box hands its text over when the person leaves it.
    if (event->type() == QEvent::FocusOut)
        if (auto* t = qobject_cast<QPlainTextEdit*>(watched))
            if (t->document()->isModified()) {
                // Reset before sending, so a later focus loss without new typing sends nothing.
                t->document()->setModified(false);
                const QString page = t->property("qlnPage").toString();
                const QString name = t->property("qlnControl").toString();
                const QString text = t->toPlainText();
                guarded(this, [&] { user::typeInto(d->inspector, page, name, text); });
            }
    return QWidget::eventFilter(watched, event);
}

void InspectorWindow::closeEvent(QCloseEvent* event)
{
    // Once the close has gone to the store, the store's own closing of the window is accepted
    // without asking again.
    if (d->closing) {
        event->accept();
        return;
    }
    guarded(this, [&] {
        // When the store no longer lists the window, the lambda returns with the event still
        // accepted, and the check after it marks the widget as closing.
        if (outlook::access::openWindowKind(d->inspector->session(), d->inspector->windowId()).isEmpty())
            return;
        int mode = outlook::olDiscard;
        if (!d->inspector->CurrentItem()->Saved()) {
            const int answer = ui::MsgBox(QStringLiteral("Do you want to save changes?"), ui::vbYesNoCancel | ui::vbExclamation,
                                          windowTitle());
            // Cancel ignores the event, so the window stays open and closing stays false.
            if (answer == ui::vbCancel) {
                event->ignore();
                return;
            }
            mode = answer == ui::vbYes ? outlook::olSave : outlook::olDiscard;
        }
        // Set before closeWindow, so a close event or activation that arrives while the store
        // closes the window is not handled as the person's again.
        d->closing = true;
        outlook::user::closeWindow(d->inspector, mode);
    });
    // Any path that leaves the event accepted marks the window as closing, including the case
    // where the store had already closed it.
    if (event->isAccepted())
        d->closing = true;
}

}  // namespace mailhost
