// The explorer window: the folder tree, the item list of the current folder
// and the window's command bars; a person's clicks go through the scriptable
// user's operations and the window re-reads the store from the event loop.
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

namespace mailhost {

using namespace office;
using namespace parts;

// State of one explorer window. folderSig is the folder-tree signature at the last rebuild, and
// currentFolder is the entry ID currently selected in the tree.
struct ExplorerWindow::Impl {
    outlook::ApplicationPtr app;
    outlook::ExplorerPtr explorer;
    AddinHost* host = nullptr;
    BarsView bars;
    QTreeWidget* folders = nullptr;
    QTreeWidget* items = nullptr;
    QString folderSig, currentFolder;
    // The activation the window's opening brings is the opening's own: the
    // window became the active one when it was made, and whatever was
    // activated since (by a program, on another window) still stands.
    bool openingActivation = true;
};

ExplorerWindow::ExplorerWindow(outlook::ApplicationPtr app, outlook::ExplorerPtr explorer, AddinHost* host, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Impl>())
{
    d->app = std::move(app);
    d->explorer = std::move(explorer);
    d->host = host;
    // The object name is made unique per explorer through its window ID.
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
        newButton->setPopupMode(QToolButton::MenuButtonPopup);
        auto* menu = new QMenu(newButton);
        menu->setObjectName(QStringLiteral("newMenu"));
        newButton->setMenu(menu);
        connect(newButton, &QToolButton::clicked, this, [this] { newItem(); });
        // The menu is rebuilt each time it opens, so it follows the current folder and any forms
        // published since it was last shown.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            menu->clear();
            guarded(this, [&] {
                auto folder = d->explorer->CurrentFolder();
                if (!folder)
                    return;
                // Each entry by the form's name, its message class as the tooltip;
                // the folder's own kind first, as the plain New makes it.
                const QString own = folder->DefaultMessageClass();
                const std::vector<FormDef> forms = publishedForms(outlook::access::profile(d->explorer->session()));
                QString ownName = standardFormName(own);
                // A published form of the folder's own class replaces the standard name with its
                // display name. When several match, the last one wins.
                for (const FormDef& form : forms)
                    if (form.messageClass.compare(own, Qt::CaseInsensitive) == 0 && !form.displayName.isEmpty())
                        ownName = form.displayName;
                // The bold first entry calls newItem() with no class, which falls back to the
                // folder's default class, just as the plain New button does.
                QAction* first = menu->addAction(ownName, this, [this] { newItem(); });
                first->setToolTip(own);
                QFont bold = first->font();
                bold.setBold(true);
                first->setFont(bold);
                for (const FormDef& form : forms) {
                    // The folder's own class is skipped here because it is already the first
                    // entry.
                    if (form.messageClass.compare(own, Qt::CaseInsensitive) == 0)
                        continue;
                    const QString cls = form.messageClass;
                    QAction* entry = menu->addAction(form.displayName.isEmpty() ? standardFormName(cls) : form.displayName, this,
                                                     [this, cls] { newItem(cls); });
                    entry->setToolTip(cls);
                }
                menu->setToolTipsVisible(true);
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
    setUpItemList(d->items);
    d->items->setSelectionMode(QAbstractItemView::ExtendedSelection);
    split->addWidget(d->folders);
    split->addWidget(d->items);
    split->setStretchFactor(1, 3);
    split->setSizes({220, 660});
    body->addWidget(split, 1);
    body->addWidget(d->bars.right);
    layout->addLayout(body, 1);
    resize(980, 640);

    // Clicking the folder that is already current does nothing. Otherwise the switch goes through
    // the user's operation and refresh() then re-reads the store.
    connect(d->folders, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) {
        const QString id = it->data(0, Qt::UserRole).toString();
        if (id == d->currentFolder)
            return;
        guarded(this, [&] {
            auto ns = d->app->GetNamespace(QStringLiteral("MAPI"));
            outlook::user::switchFolder(d->explorer, ns->GetFolderFromID(id));
        });
        // refresh() sits outside guarded, so the tree is re-read even when the switch raised an
        // error.
        refresh();
    });
    connect(d->items, &QTreeWidget::itemSelectionChanged, this, [this] {
        guarded(this, [&] {
            auto ns = d->app->GetNamespace(QStringLiteral("MAPI"));
            // IDs that no longer resolve to an item are left out of the selection.
            std::vector<outlook::ItemPtr> chosen;
            for (QTreeWidgetItem* it : d->items->selectedItems())
                if (auto item = ns->GetItemFromID(it->data(0, Qt::UserRole).toString()))
                    chosen.push_back(item);
            outlook::user::select(d->explorer, chosen);
        });
    });
    connect(d->items, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* it) { guarded(this, [&] { openListedItem(d->app, it); }); });
    refresh();
}

ExplorerWindow::~ExplorerWindow() = default;

QString standardFormName(const QString& messageClass)
{
    // The lookup ignores case, and an unknown class is returned unchanged as its own name.
    static const struct {
        const char* cls;
        const char* name;
    } kinds[] = {{"IPM.Note", "Mail Message"}, {"IPM.Post", "Post"},     {"IPM.Contact", "Contact"},
                 {"IPM.Task", "Task"},          {"IPM.Appointment", "Appointment"}, {"IPM.StickyNote", "Note"},
                 {"IPM.Activity", "Journal Entry"}};
    for (const auto& k : kinds)
        if (messageClass.compare(QLatin1String(k.cls), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(k.name);
    return messageClass;
}
const outlook::ExplorerPtr& ExplorerWindow::explorer() const { return d->explorer; }

void ExplorerWindow::newItem(const QString& cls)
{
    guarded(this, [&] {
        auto folder = d->explorer->CurrentFolder();
        if (!folder)
            return;
        // An empty class means the folder's default message class.
        outlook::user::newItem(d->app, folder, cls.isEmpty() ? folder->DefaultMessageClass() : cls);
    });
}

void ExplorerWindow::closeEvent(QCloseEvent* event)
{
    guarded(this, [&] {
        // The window is closed through the user's operation only while the store still lists it as
        // open. The close event is accepted either way.
        if (!outlook::access::openWindowKind(d->explorer->session(), d->explorer->windowId()).isEmpty())
            outlook::user::closeWindow(d->explorer);
    });
    event->accept();
}

bool ExplorerWindow::event(QEvent* event)
{
    // A click, the keyboard or the window manager made this the active window:
    // as in the mail client, its explorer is then the active one for every
    // process (a program that looks for the person's explorer finds this one,
    // not the one opened last). One closed meanwhile is nobody's.
    if (event->type() == QEvent::WindowActivate && !std::exchange(d->openingActivation, false)) {
        try {
            outlook::user::activateWindow(d->explorer);
        } catch (const vb::Error&) {
        }
    }
    return QWidget::event(event);
}

void ExplorerWindow::refresh()
{
    // A vb::Error at any step abandons the rest of the refresh.
    try {
        setWindowTitle(d->explorer->Caption());
        d->bars.build(this, CommandBars(d->explorer));
        auto ns = d->app->GetNamespace(QStringLiteral("MAPI"));
        // Folder tree.
        QString sig;
        // The signature holds depth, ID and name for every folder, for example
        // "0:A:Inbox;1:B:Sub;". Any rename, move or new folder changes it and forces a rebuild of
        // the tree.
        std::function<void(const outlook::FoldersPtr&, int)> walk = [&](const outlook::FoldersPtr& fs, int depth) {
            for (const auto& f : fs->all()) {
                sig += QStringLiteral("%1:%2:%3;").arg(depth).arg(f->EntryID(), f->Name());
                walk(f->Folders(), depth + 1);
            }
        };
        walk(ns->Folders(), 0);
        auto current = d->explorer->CurrentFolder();
        const QString currentId = current ? current->EntryID() : QString();
        if (sig != d->folderSig) {
            d->folderSig = sig;
            // The tree's signals are blocked while it is rebuilt and while its current item is set
            // below.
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
            // Clearing currentFolder makes the block below select the current folder again among
            // the new tree items.
            d->currentFolder.clear();
        }
        if (currentId != d->currentFolder) {
            d->currentFolder = currentId;
            QSignalBlocker block(d->folders);
            // Every item with that entry ID is set current in turn, so the last match ends up
            // selected.
            for (QTreeWidgetItemIterator it(d->folders); *it; ++it)
                if ((*it)->data(0, Qt::UserRole).toString() == currentId)
                    d->folders->setCurrentItem(*it);
        }
        // Item list of the current folder.
        showItems(d->items, current ? listedItems(current) : std::vector<ListedItem>{});
    } catch (const vb::Error&) {
        // the window closed meanwhile: the screen drops it at its next sync
    }
}

}  // namespace mailhost
