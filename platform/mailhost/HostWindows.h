#pragma once
// The mail host's windows on screen: an explorer window (folder tree, item
// list of the current folder, the window's command bars as tool bars) and
// inspector windows (the item's own fields, the published form's pages
// rendered and bound to the item, command bars, ribbon groups of the
// add-ins). What a person does in them goes through the same operations as
// the scriptable user, and the windows follow the store (changes made by any
// process show at the next refresh, which runs from the event loop).
//
// The widgets are plain QWidgets so the host program decides how to show
// them; HostScreen keeps one widget per open window of the profile.
#include "platform/office/AddinHost.h"
#include "platform/outlook/Outlook.h"

#include <QDialog>
#include <QWidget>
#include <memory>

namespace mailhost {

class ExplorerWindow : public QWidget {
    Q_OBJECT
public:
    ExplorerWindow(outlook::ApplicationPtr app, outlook::ExplorerPtr explorer, office::AddinHost* host = nullptr,
                   QWidget* parent = nullptr);
    ~ExplorerWindow() override;
    const outlook::ExplorerPtr& explorer() const;
    // Re-reads folders, items and bars from the store.
    void refresh();
    // The New menu: a new item of the class in the current folder, shown in
    // an inspector (the folder's own class when cls is empty).
    void newItem(const QString& cls = {});

protected:
    // The close box closes the explorer (Close in every process).
    void closeEvent(QCloseEvent* event) override;
    // The window brought to the front by the window system is the client's
    // active explorer.
    bool event(QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The name the New menu shows for a standard message class ("IPM.Post":
// "Post"); another class by itself.
QString standardFormName(const QString& messageClass);

class InspectorWindow : public QWidget {
    Q_OBJECT
public:
    InspectorWindow(outlook::ApplicationPtr app, outlook::InspectorPtr inspector, office::AddinHost* host = nullptr,
                    QWidget* parent = nullptr);
    ~InspectorWindow() override;
    const outlook::InspectorPtr& inspector() const;
    void refresh();
    // Send (the button, and Ctrl+Enter) of a new or draft mail's window.
    void sendMail();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The window brought to the front by the window system is the client's
    // active inspector.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The client's folder picker on screen: the folder tree of every store; OK
// (or a double-click) takes the selected folder, Cancel none.
class FolderPickerDialog : public QDialog {
    Q_OBJECT
public:
    explicit FolderPickerDialog(outlook::NameSpacePtr ns, QWidget* parent = nullptr);
    ~FolderPickerDialog() override;
    // The folder chosen (Nothing until OK, or after Cancel).
    outlook::FolderPtr chosenFolder() const;
    // Marks a folder in the tree (by its entry id); false when it is not there.
    bool selectFolder(const QString& entryId);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Makes NameSpace.PickFolder of this process show FolderPickerDialog when no
// scripted answer is queued (programs with windows call this at start; the
// host does when it shows its windows). removeFolderPickerDialog undoes it.
void installFolderPickerDialog();
void removeFolderPickerDialog();

// Every open window of the application's profile on screen: opens a widget
// for each explorer and inspector, closes the widget when the window closes,
// refreshes them from the event loop (every 200 ms).
class HostScreen {
public:
    explicit HostScreen(outlook::ApplicationPtr app, office::AddinHost* host = nullptr);
    ~HostScreen();
    // Opens and closes widgets to match the store's windows, refreshes all.
    void sync();
    std::vector<QWidget*> windows() const;
    // The widget that shows a window of the store (nullptr when none).
    QWidget* widgetFor(int64_t windowId) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// What the mail host program runs beside its store work: the add-in host
// (add-ins loaded at start, disconnected at the end) and, where a display
// exists, the windows on screen.
//
//   mailhost::HostUi ui(app, /*showWindows=*/ QGuiApplication::platformName() != "offscreen");
//   ... event loop ...
//   ui.shutdown();   // before the host's session ends
class HostUi {
public:
    HostUi(outlook::ApplicationPtr app, bool showWindows);
    ~HostUi();
    office::AddinHost& addins();
    HostScreen* screen();  // nullptr without windows
    void shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace mailhost
