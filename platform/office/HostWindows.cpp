// The mail host's windows on screen. Every change a person makes goes through
// the scriptable user's operations; the widgets re-read the store from the
// event loop and redraw only what changed.
#include "platform/office/HostWindows.h"
#include "platform/office/FormDefinition.h"
#include "platform/office/FormPages.h"
#include "platform/office/UserScript.h"
#include "platform/office/detail/OfficeSession.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/UserScript.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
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

namespace office {

namespace {

// Runs a person's action; a failure is shown, never thrown into the loop.
void guarded(QWidget* parent, const std::function<void()>& action)
{
    // Runs the action and catches only vb::Error, so any other exception still propagates. The
    // message box shows the error's description, or what() when the description is empty. Its
    // title is the parent's top-level window title, or empty when there is no parent.
    try {
        action();
    } catch (const vb::Error& e) {
        ui::MsgBox(e.description().isEmpty() ? QString::fromUtf8(e.what()) : e.description(), ui::vbExclamation,
                   parent ? parent->window()->windowTitle() : QString());
    }
}

// Points of the form files to pixels (96 dots per inch).
int px(double points) { return static_cast<int>(points * 4.0 / 3.0 + 0.5); }

// An OLE colour keeps red in the low byte, then green, then blue. For example, 0x00FF8000 gives
// red 0, green 0x80 (128) and blue 255.
QColor colorOf(int32_t ole)
{
    if (ole < 0)  // a system colour
        return QApplication::palette().color(QPalette::WindowText);
    // Bits above the third byte are ignored here, because only non-negative values reach this
    // line.
    return QColor(ole & 0xFF, (ole >> 8) & 0xFF, (ole >> 16) & 0xFF);
}

// The built-in ids Save, PrintMenu, PrintToolbar and EditMode always get a standard style icon,
// whatever their faceId. Any other control with faceId 0 or less gets a null icon, and
// BarsView::build then shows that button as text only.
QIcon faceIcon(QWidget* w, int faceId, int id)
{
    QStyle* st = w->style();
    switch (id) {
    case builtin::Save: return st->standardIcon(QStyle::SP_DialogSaveButton);
    case builtin::PrintMenu:
    case builtin::PrintToolbar: return st->standardIcon(QStyle::SP_FileIcon);
    case builtin::EditMode: return st->standardIcon(QStyle::SP_FileDialogDetailedView);
    default: break;
    }
    if (faceId <= 0)
        return {};
    // A face of its own: a small tile with the face number's colour.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The hue spreads the face numbers around the colour wheel. Face 10 gives (10 × 47) % 360 =
    // 110, and face 20 gives 940 % 360 = 220.
    p.setBrush(QColor::fromHsv((faceId * 47) % 360, 160, 200));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    return QIcon(pm);
}

// The picture of the form's mail images: a small envelope.
QPixmap envelope()
{
    // Every Image control gets this picture, whatever its Picture value. buildPages uses it with
    // the control's caption as the tooltip.
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 90, 150), 1.2));
    p.setBrush(QColor(235, 240, 250));
    p.drawRect(QRectF(1.5, 4.5, 15, 10));
    p.drawPolyline(QPolygonF({QPointF(1.5, 4.5), QPointF(9, 10.5), QPointF(16.5, 4.5)}));
    return pm;
}

// QLabel has no click signal, so this subclass calls onClick on a left press. Labels and images on
// form pages use it to report clicks.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && onClick)
            onClick();
        // The base handler still runs, so a label's default mouse handling is kept.
        QLabel::mousePressEvent(e);
    }
};

// Removes every '&' accelerator marker, so "&Save" becomes "Save". A doubled "&&" disappears
// completely instead of leaving one '&'.
QString plainCaption(const QString& caption) { return QString(caption).remove(QLatin1Char('&')); }

// The command bars of a window as tool bars.
class BarsView {
public:
    // top and right must be set, each with a layout from makeArea, before build runs, because
    // build empties and fills their layouts.
    QWidget* top = nullptr;    // the bars at the top
    QWidget* right = nullptr;  // the bars docked at the right edge
    // A text made from every visible bar and every shown property of its controls. build compares
    // it with the new text to decide whether the tool bars must be made again.
    QString signature;

    // Builds a signature from the visible bars and their controls. When the signature has changed,
    // it deletes all tool bars in both areas and creates one QToolBar per visible bar. Because of
    // this, the refresh timer recreates widgets only when something shown has changed.
    void build(QWidget* owner, const CommandBarsPtr& bars)
    {
        QString sig;
        std::vector<CommandBarPtr> visible;
        for (const auto& b : bars->all()) {
            if (!b->Visible())
                continue;
            visible.push_back(b);
            // Each bar adds "[name|position", followed by one parenthesised group per control. So
            // a change to any listed control property, or to a bar's visibility, name or position,
            // causes a rebuild.
            sig += QStringLiteral("[%1|%2").arg(b->Name()).arg(b->Position());
            for (const auto& c : b->Controls()->all())
                sig += QStringLiteral("(%1|%2|%3|%4|%5|%6|%7|%8|%9)")
                           .arg(c->controlId())
                           .arg(c->Caption(), c->TooltipText())
                           .arg(c->FaceId())
                           .arg(c->Style())
                           .arg(c->Visible())
                           .arg(c->Enabled())
                           .arg(c->BeginGroup())
                           .arg(c->Width());
        }
        // An unchanged signature leaves the existing buttons alone. Buttons are not recreated on
        // every refresh, so hover and pressed states survive the timer ticks.
        if (sig == signature)
            return;
        signature = sig;
        // Taking the layout items and deleting their widgets empties both areas before the new
        // bars are added.
        for (QWidget* area : {top, right}) {
            QLayoutItem* item;
            while ((item = area->layout()->takeAt(0))) {
                delete item->widget();
                delete item;
            }
        }
        for (const auto& b : visible) {
            // Bars docked at the left edge are also placed in the right-hand area, with vertical
            // orientation.
            const bool atRight = b->Position() == msoBarRight || b->Position() == msoBarLeft;
            auto* tb = new QToolBar(b->Name());
            tb->setObjectName(b->Name());
            tb->setOrientation(atRight ? Qt::Vertical : Qt::Horizontal);
            tb->setIconSize(QSize(16, 16));
            for (const auto& c : b->Controls()->all()) {
                if (!c->Visible())
                    continue;
                // addWidget adds an action, so after the first button the list is non-empty. A
                // group that starts the bar therefore gets no leading separator.
                if (c->BeginGroup() && !tb->actions().isEmpty())
                    tb->addSeparator();
                const QString caption = plainCaption(c->Caption());
                auto* button = new QToolButton;
                button->setText(caption.isEmpty() ? c->TooltipText() : caption);
                button->setToolTip(c->TooltipText());
                button->setStatusTip(c->DescriptionText());
                button->setIcon(faceIcon(owner, c->FaceId(), c->Id()));
                int style = c->Style();
                // msoButtonAutomatic is resolved as follows. An empty caption gives an icon. A
                // built-in control gives a caption on "Menu Bar" and an icon elsewhere. A custom
                // control gives a caption.
                if (style == msoButtonAutomatic) {
                    if (caption.isEmpty())
                        style = msoButtonIcon;
                    else if (c->BuiltIn())  // a menu shows words, a tool bar pictures
                        style = b->Name() == QLatin1String("Menu Bar") ? msoButtonCaption : msoButtonIcon;
                    else
                        style = msoButtonCaption;
                }
                button->setToolButtonStyle(style == msoButtonIcon      ? Qt::ToolButtonIconOnly
                                           : style == msoButtonCaption ? Qt::ToolButtonTextOnly
                                                                       : Qt::ToolButtonTextBesideIcon);
                // A button without an icon falls back to text only, so it is never drawn blank.
                if (button->icon().isNull())
                    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
                button->setEnabled(c->Enabled());
                // The object name "ctl" plus the control id lets a button be found by id.
                button->setObjectName(QStringLiteral("ctl%1").arg(c->controlId()));
                // The lambda holds the control's shared pointer, which keeps it alive as long as
                // the button. A press goes through user::clickButton, and any error is shown in a
                // message box.
                QObject::connect(button, &QToolButton::clicked, owner, [owner, c] { guarded(owner, [&] { user::clickButton(c); }); });
                tb->addWidget(button);
            }
            (atRight ? right : top)->layout()->addWidget(tb);
        }
        // The right-hand column is hidden whenever no bar is docked there.
        right->setVisible(right->layout()->count() > 0);
    }
};

// Creates an empty strip with zero margins and spacing, aligned to the top when vertical and to
// the left when horizontal. BarsView and the ribbon fill it through its layout.
QWidget* makeArea(bool vertical)
{
    auto* w = new QWidget;
    QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(w)) : new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    if (vertical)
        l->setAlignment(Qt::AlignTop);
    else
        l->setAlignment(Qt::AlignLeft);
    return w;
}

// Reads a property by name for display. A Date whose serial is 0 or kNoDate shows as empty. Any
// vb::Error, such as a property the item does not have, also gives an empty text instead of
// failing the refresh.
QString itemText(const outlook::ItemPtr& item, const char* name)
{
    try {
        const vb::Variant v = item->get(QLatin1String(name));
        if (v.type() == vb::VarType::Date) {
            if (v.toDate().serial == 0 || v.toDate().serial == outlook::kNoDate)
                return {};
            return v.toString();
        }
        return v.toString();
    } catch (const vb::Error&) {
        return {};
    }
}

}  // namespace

// ---- Explorer ------------------------------------------------------------------------------------------

struct ExplorerWindow::Impl {
    // Only the window's own objects are held here. All shown data is read from them again on each
    // refresh.
    outlook::ApplicationPtr app;
    outlook::ExplorerPtr explorer;
    AddinHost* host = nullptr;
    BarsView bars;
    QTreeWidget* folders = nullptr;
    QTreeWidget* items = nullptr;
    // folderSig and itemSig are the last-drawn signatures of the folder tree and the item list.
    // currentFolder is the entry ID selected in the tree, or empty to force reselection.
    QString folderSig, itemSig, currentFolder;
    QStringList itemIds;
};

// Builds the window: a row with the New button and the top bars, then a splitter holding the
// folder tree and item list, with the right-hand bars beside it. It then connects the tree and
// list to user operations and draws once through refresh.
ExplorerWindow::ExplorerWindow(outlook::ApplicationPtr app, outlook::ExplorerPtr explorer, AddinHost* host, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Impl>())
{
    d->app = std::move(app);
    d->explorer = std::move(explorer);
    d->host = host;
    setObjectName(QStringLiteral("explorer%1").arg(d->explorer->windowId()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->bars.top = makeArea(false);
    d->bars.right = makeArea(true);
    {
        // The New menu: an item of the folder's class, or of a published form.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* newButton = new QToolButton;
        newButton->setObjectName(QStringLiteral("newItem"));
        newButton->setText(QStringLiteral("New"));
        newButton->setToolTip(QStringLiteral("A new item in this folder"));
        newButton->setAutoRaise(true);
        // With MenuButtonPopup, clicking the main part makes an item of the folder's default
        // class. The arrow opens the menu of classes.
        newButton->setPopupMode(QToolButton::MenuButtonPopup);
        auto* menu = new QMenu(newButton);
        menu->setObjectName(QStringLiteral("newMenu"));
        newButton->setMenu(menu);
        connect(newButton, &QToolButton::clicked, this, [this] { newItem(); });
        // The menu is made again each time it opens. The first entry is always the current
        // folder's own class, followed by every published form whose class differs from it,
        // compared without case. Without a current folder the menu stays empty.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            menu->clear();
            guarded(this, [&] {
                auto folder = d->explorer->CurrentFolder();
                if (!folder)
                    return;
                const QString own = folder->DefaultMessageClass();
                menu->addAction(QStringLiteral("Item of this folder (%1)").arg(own), this, [this] { newItem(); });
                for (const FormDef& form : publishedForms(d->explorer->session()->profile())) {
                    if (form.messageClass.compare(own, Qt::CaseInsensitive) == 0)
                        continue;
                    // A form without a display name is listed by its message class alone.
                    // Otherwise it appears as "Name (class)".
                    const QString label = form.displayName.isEmpty() ? form.messageClass
                                                                     : QStringLiteral("%1 (%2)").arg(form.displayName, form.messageClass);
                    // The class is copied, because form is a reference into a temporary list that
                    // does not outlive the action.
                    const QString cls = form.messageClass;
                    menu->addAction(label, this, [this, cls] { newItem(cls); });
                }
            });
        });
        row->addWidget(newButton);
        row->addWidget(d->bars.top, 1);
        layout->addLayout(row);
    }
    auto* body = new QHBoxLayout;
    auto* split = new QSplitter;
    d->folders = new QTreeWidget;
    d->folders->setObjectName(QStringLiteral("folderTree"));
    d->folders->setHeaderLabel(QStringLiteral("Folders"));
    d->items = new QTreeWidget;
    d->items->setObjectName(QStringLiteral("itemList"));
    d->items->setHeaderLabels({QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("Received")});
    d->items->setRootIsDecorated(false);
    d->items->setSelectionMode(QAbstractItemView::ExtendedSelection);
    d->items->header()->setStretchLastSection(false);
    d->items->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    split->addWidget(d->folders);
    split->addWidget(d->items);
    split->setStretchFactor(1, 3);
    split->setSizes({220, 660});
    body->addWidget(split, 1);
    body->addWidget(d->bars.right);
    layout->addLayout(body, 1);
    resize(980, 640);

    // Clicking the folder already current does nothing. Any other folder is looked up by the entry
    // ID stored in UserRole and switched to through the user operation.
    connect(d->folders, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) {
        const QString id = it->data(0, Qt::UserRole).toString();
        if (id == d->currentFolder)
            return;
        guarded(this, [&] {
            auto ns = d->app->GetNamespace(QStringLiteral("MAPI"));
            outlook::user::switchFolder(d->explorer, ns->GetFolderFromID(id));
        });
        // Redraws now instead of waiting for the next screen sync, so the item list follows the
        // click at once.
        refresh();
    });
    // Selected rows are turned back into items by entry ID, skipping any that no longer resolve.
    // The whole selection is then passed to user::select.
    connect(d->items, &QTreeWidget::itemSelectionChanged, this, [this] {
        guarded(this, [&] {
            auto ns = d->app->GetNamespace(QStringLiteral("MAPI"));
            std::vector<outlook::ItemPtr> chosen;
            for (QTreeWidgetItem* it : d->items->selectedItems())
                if (auto item = ns->GetItemFromID(it->data(0, Qt::UserRole).toString()))
                    chosen.push_back(item);
            outlook::user::select(d->explorer, chosen);
        });
    });
    // A double click opens the item through the user operation, which makes the session open an
    // inspector. The next sync then shows it.
    connect(d->items, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
        guarded(this, [&] {
            auto ns = d->app->GetNamespace(QStringLiteral("MAPI"));
            outlook::user::openItem(d->app, ns->GetItemFromID(it->data(0, Qt::UserRole).toString()));
        });
    });
    refresh();
}

ExplorerWindow::~ExplorerWindow() = default;
const outlook::ExplorerPtr& ExplorerWindow::explorer() const { return d->explorer; }

// An empty class means the current folder's default message class. Without a current folder
// nothing is created.
void ExplorerWindow::newItem(const QString& cls)
{
    guarded(this, [&] {
        auto folder = d->explorer->CurrentFolder();
        if (!folder)
            return;
        outlook::user::newItem(d->app, folder, cls.isEmpty() ? folder->DefaultMessageClass() : cls);
    });
}

// closeWindow is called only while the session still lists this window as open. The widget then
// closes whether or not that call succeeded.
void ExplorerWindow::closeEvent(QCloseEvent* event)
{
    guarded(this, [&] {
        auto w = d->explorer->session()->window(d->explorer->windowId());
        if (w && w->open)
            outlook::user::closeWindow(d->explorer);
    });
    event->accept();
}

// Each part is redrawn only when its signature changes, so the 200 ms sync costs a read of the
// store and no widget churn. Any vb::Error stops the refresh quietly.
void ExplorerWindow::refresh()
{
    try {
        setWindowTitle(d->explorer->Caption());
        d->bars.build(this, CommandBars(d->explorer));
        auto ns = d->app->GetNamespace(QStringLiteral("MAPI"));
        // Folder tree.
        QString sig;
        // Recursively adds "depth:id:name;" for every folder of every store. Renaming, moving,
        // adding or removing a folder therefore changes the signature.
        std::function<void(const outlook::FoldersPtr&, int)> walk = [&](const outlook::FoldersPtr& fs, int depth) {
            for (const auto& f : fs->all()) {
                sig += QStringLiteral("%1:%2:%3;").arg(depth).arg(f->EntryID(), f->Name());
                walk(f->Folders(), depth + 1);
            }
        };
        walk(ns->Folders(), 0);
        auto current = d->explorer->CurrentFolder();
        const QString currentId = current ? current->EntryID() : QString();
        // Signals are blocked during the rebuild, so clearing and filling the tree emits nothing
        // that would reach the handlers.
        if (sig != d->folderSig) {
            d->folderSig = sig;
            QSignalBlocker block(d->folders);
            d->folders->clear();
            std::function<void(const outlook::FoldersPtr&, QTreeWidgetItem*)> add = [&](const outlook::FoldersPtr& fs,
                                                                                         QTreeWidgetItem* parent) {
                for (const auto& f : fs->all()) {
                    auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(d->folders);
                    it->setText(0, f->Name());
                    it->setData(0, Qt::UserRole, f->EntryID());
                    add(f->Folders(), it);
                }
            };
            add(ns->Folders(), nullptr);
            d->folders->expandAll();
            // The tree has just been recreated, so clearing the remembered folder forces the
            // selection step below to run.
            d->currentFolder.clear();
        }
        // Selects the tree entry whose entry ID matches the current folder. Signals are blocked,
        // so this programmatic selection calls no user operation.
        if (currentId != d->currentFolder) {
            d->currentFolder = currentId;
            QSignalBlocker block(d->folders);
            for (QTreeWidgetItemIterator it(d->folders); *it; ++it)
                if ((*it)->data(0, Qt::UserRole).toString() == currentId)
                    d->folders->setCurrentItem(*it);
            // A real signature is either empty or ends with ';', so it can never equal a single
            // newline.
            d->itemSig = QStringLiteral("\n");  // no folder's list reads so: the list is made again
        }
        // Item list of the current folder.
        QString isig;
        std::vector<outlook::ItemPtr> list;
        if (current) {
            auto items = current->Items();
            // Items are 1-based, so the loop runs from 1 through Count().
            for (int32_t i = 1; i <= items->Count(); ++i) {
                auto item = items->Item(i);
                list.push_back(item);
                // Only the entry ID, subject and read state enter the signature. A change to
                // another shown column alone, such as sender or received time, does not redraw the
                // list.
                isig += item->EntryID() + item->Subject() + QLatin1Char(item->UnRead() ? 'u' : 'r') + QLatin1Char(';');
            }
        }
        if (isig != d->itemSig) {
            d->itemSig = isig;
            QSignalBlocker block(d->items);
            d->items->clear();
            for (const auto& item : list) {
                auto* it = new QTreeWidgetItem(d->items);
                QString from = itemText(item, "SenderName");
                it->setText(0, from);
                it->setText(1, item->Subject());
                it->setText(2, itemText(item, "ReceivedTime"));
                it->setData(0, Qt::UserRole, item->EntryID());
                // An unread item is shown bold in all three columns.
                if (item->UnRead()) {
                    QFont f = it->font(1);
                    f.setBold(true);
                    for (int c = 0; c < 3; ++c)
                        it->setFont(c, f);
                }
            }
        }
    } catch (const vb::Error&) {
        // the window closed meanwhile: the screen drops it at its next sync
    }
}

// ---- Inspector --------------------------------------------------------------------------------------------

namespace {
// Ties each created widget to its page and control name, so refreshPages can look the control up
// again. The kind decides how the widget is updated.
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
    QString ribbonSig;
    QTabWidget* tabs = nullptr;
    QLineEdit* subject = nullptr;
    QTextBrowser* body = nullptr;
    std::vector<PageWidget> controls;
    // Becomes true once a form with pages has been drawn. Until then refresh tries buildPages
    // again on each tick.
    bool pagesBuilt = false;
    // Set once the close has been handed to the session, so a later close event is accepted
    // without asking again.
    bool closing = false;

    void buildPages(InspectorWindow* self);
    void refreshPages();
    void buildRibbon(InspectorWindow* self);
};

// Asks the add-in host which ribbon controls to show for this inspector. The strip is rebuilt only
// when the id, or any control's id, label, pressed or visible value, changes. A change only to the
// enabled state, screentip, image or group is not picked up.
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
    while ((item = ribbon->layout()->takeAt(0))) {
        delete item->widget();
        delete item;
    }
    QString group;
    for (const auto& c : shown) {
        if (!c.visible)
            continue;
        // A bold group caption comes before the first visible control and before each control
        // whose group differs from the previous one.
        if (c.group != group || ribbon->layout()->count() == 0) {
            group = c.group;
            auto* caption = new QLabel(group);
            caption->setStyleSheet(QStringLiteral("color: palette(mid); font-weight: bold; padding-right: 4px"));
            ribbon->layout()->addWidget(caption);
        }
        // The id is copied so each handler keeps its own control's id after the loop.
        const QString controlId = c.id;
        if (c.kind == QLatin1String("checkBox")) {
            auto* box = new QCheckBox(c.label);
            box->setObjectName(c.id);
            box->setToolTip(c.screentip);
            box->setChecked(c.pressed);
            box->setEnabled(c.enabled);
            // clicked carries the box's new state, which is passed on as the check box's value.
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
            if (!c.image.isNull())
                button->setIcon(QIcon(QPixmap::fromImage(c.image)));
            // Large controls use 32-pixel icons with the label under the icon. Others use 16-pixel
            // icons with the label beside it.
            button->setIconSize(c.large ? QSize(32, 32) : QSize(16, 16));
            button->setToolButtonStyle(c.large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
            QObject::connect(button, &QToolButton::clicked, self, [this, self, controlId] {
                guarded(self, [&] { user::pressRibbonButton(*host, inspector, controlId); });
            });
            ribbon->layout()->addWidget(button);
        }
    }
    ribbon->setVisible(ribbon->layout()->count() > 0);
}

// Makes one tab per published form page, with one child widget per control. The widgets are placed
// by hand without a layout; refreshPages sets their geometry and content. A form without pages
// returns before pagesBuilt is set, so the next refresh tries again.
void InspectorWindow::Impl::buildPages(InspectorWindow* self)
{
    auto pages = ModifiedFormPages(inspector);
    if (pages->Count() == 0)
        return;
    pagesBuilt = true;
    for (const auto& page : pages->all()) {
        auto* canvas = new QWidget;
        canvas->setObjectName(page->Name());
        int right = 0, bottom = 0;
        for (const auto& c : page->Controls()->all()) {
            const QString kind = c->Kind();
            const QString pageName = page->Name();
            const QString name = c->Name();
            QWidget* w = nullptr;
            // Each control kind maps to a Qt widget: labels and images to ClickLabel, text boxes
            // to a line or plain text editor, and so on. Any kind not listed becomes a tree list.
            if (kind == QLatin1String("Label") || kind == QLatin1String("Image")) {
                auto* l = new ClickLabel(canvas);
                if (kind == QLatin1String("Image")) {
                    l->setPixmap(envelope());
                    l->setToolTip(c->Caption());
                    l->setCursor(Qt::PointingHandCursor);
                } else {
                    l->setWordWrap(true);
                    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                }
                // Clicking a label or image reports a click on that control of that page.
                l->onClick = [this, self, pageName, name] {
                    guarded(self, [&] { user::clickControl(inspector, pageName, name); });
                };
                w = l;
            } else if (kind == QLatin1String("TextBox")) {
                // QPlainTextEdit has no editingFinished signal. The window therefore filters its
                // events and sends the text on focus-out in eventFilter, which finds the page and
                // control through these properties.
                if (c->MultiLine()) {
                    auto* t = new QPlainTextEdit(canvas);
                    t->installEventFilter(self);
                    t->setProperty("qlnPage", pageName);
                    t->setProperty("qlnControl", name);
                    w = t;
                } else {
                    auto* t = new QLineEdit(canvas);
                    // editingFinished fires on Return and again on focus loss. The modified flag,
                    // cleared before sending, makes sure only changed text is sent, and only once.
                    QObject::connect(t, &QLineEdit::editingFinished, self, [this, self, t, pageName, name] {
                        if (!t->isModified())
                            return;
                        t->setModified(false);
                        guarded(self, [&] { user::typeInto(inspector, pageName, name, t->text()); });
                    });
                    w = t;
                }
            } else if (kind == QLatin1String("ComboBox")) {
                // The combo is always editable. NoInsert keeps typed text out of its entries.
                // Picking an entry sends its index. Typing sends the text, and for a list-style
                // combo a text that is not an entry comes back as an error in a message box.
                auto* cb = new QComboBox(canvas);
                cb->setEditable(true);
                cb->setInsertPolicy(QComboBox::NoInsert);
                QObject::connect(cb, &QComboBox::activated, self, [this, self, pageName, name](int index) {
                    guarded(self, [&] { user::pickListEntry(inspector, pageName, name, index); });
                });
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
                // A multipage shows only its tab bar. tabBarClicked gives -1 for a click beside
                // the tabs, and such clicks are ignored.
                auto* bar = new QTabBar(canvas);
                bar->setExpanding(false);
                QObject::connect(bar, &QTabBar::tabBarClicked, self, [this, self, pageName, name](int index) {
                    if (index >= 0)
                        guarded(self, [&] { user::clickPageTab(inspector, pageName, name, index); });
                });
                w = bar;
            } else if (kind == QLatin1String("DTPicker")) {
                // The earliest allowed date is shown as "None" and stands for an empty date.
                auto* dt = new QDateEdit(canvas);
                dt->setCalendarPopup(true);
                dt->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
                // The date before every real one stands for "no date".
                dt->setMinimumDate(QDate(1899, 12, 30));
                dt->setSpecialValueText(QStringLiteral("None"));
                QObject::connect(dt, &QDateEdit::editingFinished, self, [this, self, dt, pageName, name] {
                    // While the picker shows "None", leaving it sends nothing. Any other date is
                    // sent as yyyy-MM-dd text.
                    if (dt->date() == dt->minimumDate())
                        return;
                    guarded(self, [&] {
                        user::typeInto(inspector, pageName, name, dt->date().toString(QStringLiteral("yyyy-MM-dd")));
                    });
                });
                w = dt;
            } else {  // the view control
                auto* list = new QTreeWidget(canvas);
                list->setHeaderLabels({QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("Received")});
                list->setRootIsDecorated(false);
                w = list;
            }
            // The object name is the control's name, so the widget can be found under it inside
            // its page.
            w->setObjectName(name);
            controls.push_back({pageName, name, kind, w});
            // The canvas grows to the furthest control edge. A control at Left 300 pt and Width 60
            // pt reaches px(360) = 480 pixels.
            right = std::max(right, px(c->Left() + c->Width()));
            bottom = std::max(bottom, px(c->Top() + c->Height()));
        }
        // Adds a 12-pixel margin beyond the furthest right and bottom edges.
        canvas->setMinimumSize(right + 12, bottom + 12);
        tabs->addTab(canvas, page->Name());
    }
    // The form's page comes first, as a custom form shows it.
    tabs->setCurrentIndex(1);
}

// Re-reads every drawn control from the shared store and applies its geometry, visibility, font,
// colour and value. A control that no longer resolves raises in Item and is skipped, so its widget
// keeps its last state.
void InspectorWindow::Impl::refreshPages()
{
    auto pages = ModifiedFormPages(inspector);
    for (auto& pw : controls) {
        FormControlPtr c;
        try {
            c = pages->Item(pw.page)->Controls()->Item(pw.name);
        } catch (const vb::Error&) {
            continue;
        }
        QWidget* w = pw.widget;
        QSignalBlocker block(w);
        // Points become pixels, and each side is at least 4 pixels, so a control with Width 0 is
        // still 4 pixels wide.
        w->setGeometry(px(c->Left()), px(c->Top()), std::max(px(c->Width()), 4), std::max(px(c->Height()), 4));
        w->setVisible(c->Visible());
        w->setEnabled(c->Enabled());
        // The font size is rounded to whole points, so 8.5 becomes 9.
        QFont font(c->Font()->Name(), static_cast<int>(c->Font()->Size() + 0.5));
        font.setBold(c->Font()->Bold());
        font.setItalic(c->Font()->Italic());
        w->setFont(font);
        // A negative colour leaves the widget's palette as it is. Only a real RGB value is applied
        // to both the text and the window-text roles.
        if (c->ForeColor() >= 0) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::WindowText, colorOf(c->ForeColor()));
            pal.setColor(QPalette::Text, colorOf(c->ForeColor()));
            w->setPalette(pal);
        }
        // True while the widget or one of its children, such as a combo's line edit, has focus.
        // Text boxes, combos and date pickers are not overwritten then, so typing is not replaced
        // in the middle of an edit.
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
                // The text is set only when it differs. QLineEdit::setText also resets the
                // modified flag and moves the cursor, which is needed only when the store changed.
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
            // The entries are rebuilt only when the list differs, entry for entry, from what is
            // shown. The edit text is set from the control's Text on every refresh while the combo
            // is not being edited.
            const QStringList entries = c->listItems();
            QStringList now;
            for (int i = 0; i < cb->count(); ++i)
                now << cb->itemText(i);
            if (now != entries) {
                cb->clear();
                cb->addItems(entries);
            }
            cb->setEditText(c->Text());
        } else if (pw.kind == QLatin1String("MultiPage")) {
            auto* bar = static_cast<QTabBar*>(w);
            const auto tabPages = c->Pages()->all();
            // Extra tabs are removed from the end and missing tabs are added. Every tab then takes
            // its page's caption and visibility, and the selected tab is the multipage's Value.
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
            // An OLE date serial counts days from 1899-12-30, so serial 1 shows as 1899-12-31. Any
            // fraction is dropped. A non-date, kNoDate, 0 or a negative serial shows "None".
            if (v.type() == vb::VarType::Date && v.toDate().serial != outlook::kNoDate && v.toDate().serial > 0)
                dt->setDate(QDate(1899, 12, 30).addDays(static_cast<qint64>(v.toDate().serial)));
            else
                dt->setDate(dt->minimumDate());
        } else if (pw.kind == QLatin1String("ViewCtl")) {
            auto* list = static_cast<QTreeWidget*>(w);
            const QString path = c->Folder();
            // An empty folder path empties the list. A path the store cannot resolve leaves the
            // list as it was.
            if (path.isEmpty()) {
                list->clear();
                continue;
            }
            auto id = outlook::store::folderIdFromPath(detail::sessionOf(inspector)->profile(), path);
            if (!id)
                continue;
            const QJsonArray rows = outlook::store::listFolder(detail::sessionOf(inspector)->profile(), *id);
            // The signature is the path plus the folder's rows as compact JSON, kept in the
            // qlnShown property. The list is rebuilt only when either one changes.
            const QString sig = path + QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
            if (list->property("qlnShown").toString() == sig)
                continue;
            list->setProperty("qlnShown", sig);
            list->clear();
            for (const auto& r : rows) {
                const QJsonObject o = r.toObject();
                auto* it = new QTreeWidgetItem(list);
                // Only sender and subject are filled, so the Received column stays blank.
                it->setText(0, o.value(QStringLiteral("senderName")).toString());
                it->setText(1, o.value(QStringLiteral("subject")).toString());
            }
        }
    }
}

// Lays out the top bars, the ribbon strip and then a tab widget whose first tab is the Message
// page, with the right-hand bars beside it. Form pages are appended after Message. Errors while
// building pages or the ribbon are swallowed, because refresh tries them again.
InspectorWindow::InspectorWindow(outlook::ApplicationPtr app, outlook::InspectorPtr inspector, AddinHost* host, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Impl>())
{
    d->app = std::move(app);
    d->inspector = std::move(inspector);
    d->host = host;
    setObjectName(QStringLiteral("inspector%1").arg(d->inspector->windowId()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->bars.top = makeArea(false);
    d->bars.right = makeArea(true);
    d->ribbon = makeArea(false);
    d->ribbon->setObjectName(QStringLiteral("ribbon"));
    d->ribbon->layout()->setContentsMargins(6, 2, 6, 2);
    d->ribbon->layout()->setSpacing(8);
    layout->addWidget(d->bars.top);
    layout->addWidget(d->ribbon);
    auto* body = new QHBoxLayout;
    d->tabs = new QTabWidget;
    auto* message = new QWidget;
    auto* ml = new QVBoxLayout(message);
    auto* subjectRow = new QHBoxLayout;
    subjectRow->addWidget(new QLabel(QStringLiteral("Subject:")));
    d->subject = new QLineEdit;
    d->subject->setObjectName(QStringLiteral("Subject"));
    subjectRow->addWidget(d->subject, 1);
    ml->addLayout(subjectRow);
    d->body = new QTextBrowser;
    d->body->setObjectName(QStringLiteral("Body"));
    ml->addWidget(d->body, 1);
    d->tabs->addTab(message, QStringLiteral("Message"));
    body->addWidget(d->tabs, 1);
    body->addWidget(d->bars.right);
    layout->addLayout(body, 1);
    // The subject is sent through typeField only when it was changed by hand. Clearing the flag
    // stops the second editingFinished, from focus loss after Return, from sending it again.
    connect(d->subject, &QLineEdit::editingFinished, this, [this] {
        if (!d->subject->isModified())
            return;
        d->subject->setModified(false);
        guarded(this, [&] { outlook::user::typeField(d->inspector, QStringLiteral("Subject"), d->subject->text()); });
    });
    try {
        d->buildPages(this);
        d->buildRibbon(this);
    } catch (const vb::Error&) {
    }
    resize(760, 640);
    refresh();
}

InspectorWindow::~InspectorWindow() = default;
const outlook::InspectorPtr& InspectorWindow::inspector() const { return d->inspector; }

// Pages are built on the first refresh that finds any. The subject is not overwritten while it has
// focus. The body shows HTMLBody when it is non-empty and the plain Body otherwise, and it is
// redrawn only when that text differs from the one kept in qlnShown.
void InspectorWindow::refresh()
{
    try {
        setWindowTitle(d->inspector->Caption());
        d->bars.build(this, CommandBars(d->inspector));
        if (!d->pagesBuilt)
            d->buildPages(this);
        d->buildRibbon(this);
        auto item = d->inspector->CurrentItem();
        if (!d->subject->hasFocus() && d->subject->text() != item->Subject())
            d->subject->setText(item->Subject());
        QString html = itemText(item, "HTMLBody");
        const QString shown = html.isEmpty() ? item->Body() : html;
        if (d->body->property("qlnShown").toString() != shown) {
            d->body->setProperty("qlnShown", shown);
            if (html.isEmpty())
                d->body->setPlainText(shown);
            else
                d->body->setHtml(shown);
        }
        d->refreshPages();
    } catch (const vb::Error&) {
        // the window closed meanwhile
    }
}

// Watches the multi-line text boxes made in buildPages. A focus-out with a modified document
// clears the flag and sends the whole text. The event is always passed on to the base class, so
// focus handling continues.
bool InspectorWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A multi-line box hands its text over when the person leaves it.
    if (event->type() == QEvent::FocusOut)
        if (auto* t = qobject_cast<QPlainTextEdit*>(watched))
            if (t->document()->isModified()) {
                t->document()->setModified(false);
                const QString page = t->property("qlnPage").toString();
                const QString name = t->property("qlnControl").toString();
                const QString text = t->toPlainText();
                guarded(this, [&] { user::typeInto(d->inspector, page, name, text); });
            }
    return QWidget::eventFilter(watched, event);
}

// Asks about unsaved changes only while the session still has the window open. Yes saves, No
// discards, and Cancel ignores the event so the widget stays. An item that is already saved closes
// with discard, and a window the session already closed just lets the widget close.
void InspectorWindow::closeEvent(QCloseEvent* event)
{
    if (d->closing) {
        event->accept();
        return;
    }
    guarded(this, [&] {
        auto w = detail::OfficeSession::of(detail::sessionOf(d->inspector))->session()->window(d->inspector->windowId());
        if (!w || !w->open)
            return;
        int mode = outlook::olDiscard;
        if (!d->inspector->CurrentItem()->Saved()) {
            const int answer = ui::MsgBox(QStringLiteral("Do you want to save changes?"), ui::vbYesNoCancel | ui::vbExclamation,
                                          windowTitle());
            if (answer == ui::vbCancel) {
                event->ignore();
                return;
            }
            mode = answer == ui::vbYes ? outlook::olSave : outlook::olDiscard;
        }
        // Set before closeWindow, so any close event that arrives later is accepted without a
        // second prompt.
        d->closing = true;
        outlook::user::closeWindow(d->inspector, mode);
    });
    // Every path except Cancel leaves the event accepted, including an error shown by guarded, and
    // marks the window as closing.
    if (event->isAccepted())
        d->closing = true;
}

// ---- Folder picker ----------------------------------------------------------------------------------------------

struct FolderPickerDialog::Impl {
    outlook::NameSpacePtr ns;
    QTreeWidget* tree = nullptr;
    outlook::FolderPtr chosen;
};

// Fills a tree with every folder of every store, keeping each entry ID in UserRole. OK or a double
// click accepts, and the folder is then looked up from the current tree item. Cancel leaves no
// choice.
FolderPickerDialog::FolderPickerDialog(outlook::NameSpacePtr ns, QWidget* parent)
    : QDialog(parent), d(std::make_unique<Impl>())
{
    d->ns = std::move(ns);
    setObjectName(QStringLiteral("folderPicker"));
    setWindowTitle(QStringLiteral("Select Folder"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Folders:")));
    d->tree = new QTreeWidget;
    d->tree->setObjectName(QStringLiteral("pickerTree"));
    d->tree->setHeaderHidden(true);
    layout->addWidget(d->tree, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(d->tree, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    // chosen is reset first, so accepting with no current item, or with an ID that fails to
    // resolve, gives a null folder.
    connect(this, &QDialog::accepted, this, [this] {
        QTreeWidgetItem* it = d->tree->currentItem();
        d->chosen.reset();
        if (it)
            guarded(this, [&] { d->chosen = d->ns->GetFolderFromID(it->data(0, Qt::UserRole).toString()); });
    });
    connect(this, &QDialog::rejected, this, [this] { d->chosen.reset(); });
    guarded(this, [&] {
        std::function<void(const outlook::FoldersPtr&, QTreeWidgetItem*)> add = [&](const outlook::FoldersPtr& fs,
                                                                                     QTreeWidgetItem* parent) {
            for (const auto& f : fs->all()) {
                auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(d->tree);
                it->setText(0, f->Name());
                it->setData(0, Qt::UserRole, f->EntryID());
                add(f->Folders(), it);
            }
        };
        add(d->ns->Folders(), nullptr);
    });
    // Expands the top two levels: the stores and their direct folders.
    d->tree->expandToDepth(1);
    resize(360, 420);
}

FolderPickerDialog::~FolderPickerDialog() = default;
outlook::FolderPtr FolderPickerDialog::chosenFolder() const { return d->chosen; }

// Makes the folder with this entry ID the current item, so OK picks it. Returns false when no tree
// entry has that ID.
bool FolderPickerDialog::selectFolder(const QString& entryId)
{
    for (QTreeWidgetItemIterator it(d->tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == entryId) {
            d->tree->setCurrentItem(*it);
            return true;
        }
    }
    return false;
}

// Gives the user operations a folder prompt. In a process without a QApplication the prompt counts
// as cancelled. Otherwise a modal picker opens over the active window, and rejecting it gives
// null.
void installFolderPickerDialog()
{
    outlook::user::setFolderPickerDialog([](const outlook::NameSpacePtr& ns) -> outlook::FolderPtr {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;  // no windows in this process: cancelled
        FolderPickerDialog dialog(ns, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return nullptr;
        return dialog.chosenFolder();
    });
}

// Installing an empty function takes the picker dialog away again.
void removeFolderPickerDialog() { outlook::user::setFolderPickerDialog({}); }

// ---- Screen ---------------------------------------------------------------------------------------------------

struct HostScreen::Impl {
    outlook::ApplicationPtr app;
    AddinHost* host = nullptr;
    // The widget for each open explorer or inspector window id. The widgets are owned here and
    // deleted either by sync or by the destructor.
    std::map<int64_t, QWidget*> windows;
    QTimer timer;
};

// Syncs once at once and then every 200 ms. The timer is part of Impl, so it stops and goes away
// with the screen object.
HostScreen::HostScreen(outlook::ApplicationPtr app, AddinHost* host) : d(std::make_unique<Impl>())
{
    d->app = std::move(app);
    d->host = host;
    d->timer.setInterval(200);
    QObject::connect(&d->timer, &QTimer::timeout, [this] { sync(); });
    d->timer.start();
    sync();
}

// Deletes every widget still in the map. Widgets removed by sync were already taken out of the map
// and left to deleteLater.
HostScreen::~HostScreen()
{
    for (auto& [id, w] : d->windows)
        delete w;
}

// Collects the ids of all open explorers and inspectors and creates a widget for each new one. If
// reading the lists fails, it returns before the removal step, so one failed read does not close
// every window.
void HostScreen::sync()
{
    std::map<int64_t, bool> open;
    try {
        for (const auto& e : d->app->Explorers()->all()) {
            open[e->windowId()] = true;
            if (!d->windows.count(e->windowId())) {
                auto* w = new ExplorerWindow(d->app, e, d->host);
                d->windows[e->windowId()] = w;
                w->show();
            }
        }
        for (const auto& i : d->app->Inspectors()->all()) {
            open[i->windowId()] = true;
            if (!d->windows.count(i->windowId())) {
                auto* w = new InspectorWindow(d->app, i, d->host);
                d->windows[i->windowId()] = w;
                w->show();
            }
        }
    } catch (const vb::Error&) {
        return;
    }
    // Widgets whose window is no longer open are hidden and deleted later from the event loop.
    // Every other widget is refreshed, including ones created in this same pass.
    for (auto it = d->windows.begin(); it != d->windows.end();) {
        if (!open.count(it->first)) {
            it->second->hide();
            it->second->deleteLater();
            it = d->windows.erase(it);
        } else {
            if (auto* e = qobject_cast<ExplorerWindow*>(it->second))
                e->refresh();
            else if (auto* i = qobject_cast<InspectorWindow*>(it->second))
                i->refresh();
            ++it;
        }
    }
}

// The widgets in ascending window-id order, as the map keeps them.
std::vector<QWidget*> HostScreen::windows() const
{
    std::vector<QWidget*> out;
    for (const auto& [id, w] : d->windows)
        out.push_back(w);
    return out;
}

// Returns null for a window id that has no widget yet or has already been removed.
QWidget* HostScreen::widgetFor(int64_t windowId) const
{
    auto it = d->windows.find(windowId);
    return it == d->windows.end() ? nullptr : it->second;
}

// ---- The host's user side ---------------------------------------------------------------------------------

struct HostUi::Impl {
    std::unique_ptr<AddinHost> addins;
    std::unique_ptr<HostScreen> screen;
    // True while this object's folder picker is installed, so shutdown removes it only once.
    bool picker = false;
};

// The add-ins are always started. The windows and the folder picker exist only when windows are to
// be shown.
HostUi::HostUi(outlook::ApplicationPtr app, bool showWindows) : d(std::make_unique<Impl>())
{
    d->addins = std::make_unique<AddinHost>(app);
    d->addins->startup();
    if (showWindows) {
        d->screen = std::make_unique<HostScreen>(app, d->addins.get());
        installFolderPickerDialog();
        d->picker = true;
    }
}

// Shutdown runs in this order: the folder picker is removed, then the screen and its widgets are
// destroyed, and finally the add-ins are shut down.
HostUi::~HostUi() { shutdown(); }

AddinHost& HostUi::addins() { return *d->addins; }
HostScreen* HostUi::screen() { return d->screen.get(); }

void HostUi::shutdown()
{
    if (d->picker) {
        removeFolderPickerDialog();
        d->picker = false;
    }
    // The screen is destroyed before the add-ins shut down, so no window still refers to the
    // AddinHost when it stops.
    d->screen.reset();
    if (d->addins)
        d->addins->shutdown();
}

}  // namespace office
