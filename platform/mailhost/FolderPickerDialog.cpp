// The client's folder picker on screen, and its installation as the dialog
// PickFolder shows when no answer is scripted.
#include "platform/mailhost/HostWindows.h"
#include "platform/mailhost/WindowParts.h"
#include "platform/office/FormDefinition.h"
#include "platform/office/FormPages.h"
#include "platform/office/UserScript.h"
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

namespace mailhost {

using namespace office;
using namespace parts;

// Private state of the picker: ns fills the tree and later turns the chosen item's entry id back
// into a folder, tree holds one item per folder with that folder's entry id under Qt::UserRole,
// and chosen is set only by the accepted handler below.
struct FolderPickerDialog::Impl {
    outlook::NameSpacePtr ns;
    QTreeWidget* tree = nullptr;
    outlook::FolderPtr chosen;
};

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
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("pickerOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("pickerCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click accepts the dialog, and the accepted handler then reads the tree's current
    // item rather than the item passed with the signal.
    connect(d->tree, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(this, &QDialog::accepted, this, [this] {
        QTreeWidgetItem* it = d->tree->currentItem();
        // Cleared first, so an accept with no current item, or a lookup that does not complete,
        // leaves no folder instead of an earlier choice.
        d->chosen.reset();
        if (it)
            guarded(this, [&] { d->chosen = d->ns->GetFolderFromID(it->data(0, Qt::UserRole).toString()); });
    });
    connect(this, &QDialog::rejected, this, [this] { d->chosen.reset(); });
    guarded(this, [&] {
        // Recursive through the std::function, which a lambda needs to call itself: each folder
        // gets an item under parent (or a top-level item when parent is null), then its subfolders
        // are added beneath it, depth first in the order all() returns them.
        std::function<void(const outlook::FoldersPtr&, QTreeWidgetItem*)> add = [&](const outlook::FoldersPtr& fs,
                                                                                     QTreeWidgetItem* parent) {
            for (const auto& f : fs->all()) {
                auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(d->tree);
                it->setText(0, f->Name());
                it->setData(0, Qt::UserRole, f->EntryID());
                add(f->Folders(), it);
            }
        };
        // A null parent makes the namespace's top-level folders the tree's top-level items.
        add(d->ns->Folders(), nullptr);
    });
    // Depth 1 expands the top-level items and their children, so folders two levels down are
    // visible and deeper levels stay folded.
    d->tree->expandToDepth(1);
    resize(360, 420);
}

FolderPickerDialog::~FolderPickerDialog() = default;
outlook::FolderPtr FolderPickerDialog::chosenFolder() const { return d->chosen; }

// Walks every item in pre-order and makes the first one with an equal entry id current, so with
// duplicate ids the one highest in the tree wins; when none matches, the current item is left as
// it was.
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

void installFolderPickerDialog()
{
    outlook::user::setFolderPickerDialog([](const outlook::NameSpacePtr& ns) -> outlook::FolderPtr {
        // qobject_cast yields null when the process runs a QCoreApplication or QGuiApplication
        // without widgets, or has no application object at all.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;  // no windows in this process: cancelled
        // Over the window that asked (the modal one when one is up), and in
        // front of every window, the client's explorer too: the caller may
        // just have brought that one forward, and a picker behind it would
        // leave the asking program waiting on a window nobody sees.
        QWidget* owner = QApplication::activeModalWidget();
        // With neither a modal nor an active window, owner stays null and the dialog becomes a
        // top-level window with no parent.
        if (!owner)
            owner = QApplication::activeWindow();
        FolderPickerDialog dialog(ns, owner);
        // ApplicationModal blocks input to every window of the process, not only the owner's.
        dialog.setWindowModality(Qt::ApplicationModal);
        // The zero-delay timer fires once exec's event loop is running, after the dialog is shown;
        // the dialog is the timer's context object, so the call is dropped if the dialog is gone
        // first.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QTimer::singleShot(0, &dialog, [&dialog] {
                dialog.raise();
                dialog.activateWindow();
            });
        // By the time exec returns Accepted, the accepted handler has filled chosen; it can still
        // be null when no item was current.
        if (dialog.exec() != QDialog::Accepted)
            return nullptr;
        return dialog.chosenFolder();
    });
}

// An empty function undoes installFolderPickerDialog.
void removeFolderPickerDialog() { outlook::user::setFolderPickerDialog({}); }

}  // namespace mailhost
