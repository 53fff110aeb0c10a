// Every open window of the profile on screen (one widget per explorer and
// inspector, following the store), and what the host program runs beside its
// store work: the add-in host and, with a display, the windows.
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

// ---- Screen ---------------------------------------------------------------------------------------------------

struct HostScreen::Impl {
    // Every widget's refresh and every new widget uses this application.
    outlook::ApplicationPtr app;
    AddinHost* host = nullptr;
    // Widgets keyed by the store's window id, explorers and inspectors in one map; the widgets
    // have no parent, and this map owns them until the destructor or sync deletes them.
    std::map<int64_t, QWidget*> windows;
    // Lives inside Impl, so the timer stops when HostScreen is destroyed.
    QTimer timer;
};

HostScreen::HostScreen(outlook::ApplicationPtr app, AddinHost* host) : d(std::make_unique<Impl>())
{
    d->app = std::move(app);
    d->host = host;
    d->timer.setInterval(200);
    QObject::connect(&d->timer, &QTimer::timeout, [this] { sync(); });
    d->timer.start();
    // The first sync runs at once, so the windows show without waiting for the first 200 ms tick.
    sync();
}

HostScreen::~HostScreen()
{
    // The widgets have no parent, so nothing else deletes them.
    for (auto& [id, w] : d->windows)
        delete w;
}

void HostScreen::sync()
{
    std::map<int64_t, bool> open;
    // A store error while listing the windows returns before the close loop, so a passing failure
    // leaves every widget as it was until the next tick instead of closing them.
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
    // Widgets whose id was not listed are hidden at once and destroyed later from the event loop.
    // Every remaining one, including any just created in this pass, is refreshed from the store.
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

// Ordered by window id, since the map sorts its keys.
std::vector<QWidget*> HostScreen::windows() const
{
    std::vector<QWidget*> out;
    for (const auto& [id, w] : d->windows)
        out.push_back(w);
    return out;
}

QWidget* HostScreen::widgetFor(int64_t windowId) const
{
    auto it = d->windows.find(windowId);
    return it == d->windows.end() ? nullptr : it->second;
}

// ---- The host's user side ---------------------------------------------------------------------------------

struct HostUi::Impl {
    // Created and started before the screen, which keeps a raw pointer to it, so the add-ins must
    // outlive the screen.
    std::unique_ptr<AddinHost> addins;
    std::unique_ptr<HostScreen> screen;
    // Records that installFolderPickerDialog ran, so shutdown removes the picker only once and
    // only when it was installed.
    bool picker = false;
};

HostUi::HostUi(outlook::ApplicationPtr app, bool showWindows) : d(std::make_unique<Impl>())
{
    d->addins = std::make_unique<AddinHost>(app);
    d->addins->startup();
    if (showWindows) {
        useInstalledIconTheme();
        d->screen = std::make_unique<HostScreen>(app, d->addins.get());
        installFolderPickerDialog();
        d->picker = true;
    }
}

HostUi::~HostUi() { shutdown(); }

AddinHost& HostUi::addins() { return *d->addins; }
HostScreen* HostUi::screen() { return d->screen.get(); }

// The order is: the picker is removed, then the windows are closed, then the add-ins shut down.
// Resetting the screen before the add-ins shut down keeps HostScreen's pointer to the add-ins
// valid while the windows still exist.
void HostUi::shutdown()
{
    if (d->picker) {
        removeFolderPickerDialog();
        d->picker = false;
    }
    d->screen.reset();
    if (d->addins)
        d->addins->shutdown();
}

}  // namespace mailhost
