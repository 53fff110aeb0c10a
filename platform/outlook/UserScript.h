#pragma once
// The scriptable user: what a person does in the mail client's windows,
// driven from tests (and from the host's windows). Each action is the same
// operation the windows offer and raises the same events in every process.
#include "platform/outlook/Outlook.h"

#include <QStringList>

#include <deque>
#include <functional>

namespace outlook::user {

// Opens an item in an inspector (double-click in the item list).
InspectorPtr openItem(const ApplicationPtr& app, const ItemPtr& item);
// New menu: a new item of a message class in a folder, shown in an inspector
// (the item is not saved; its working copy carries the published form's
// user properties).
InspectorPtr newItem(const ApplicationPtr& app, const FolderPtr& folder, const QString& messageClass);
// Opens a new explorer on a folder and shows it.
ExplorerPtr openExplorer(const ApplicationPtr& app, const FolderPtr& folder);
// Selects items (in that order) in an explorer; raises SelectionChange.
void select(const ExplorerPtr& explorer, const std::vector<ItemPtr>& items);
// Clicks a folder in an explorer's folder list; raises FolderSwitch.
void switchFolder(const ExplorerPtr& explorer, const FolderPtr& folder);
// Types into a user property of the inspector's item (a form control bound
// to it); raises CustomPropertyChange.
void typeUserProperty(const InspectorPtr& inspector, const QString& name, const vb::Variant& value);
// Types into a built-in field (Subject ...); raises PropertyChange.
void typeField(const InspectorPtr& inspector, const QString& name, const vb::Variant& value);
// The Save button of an inspector.
void save(const InspectorPtr& inspector);
// A mail not sent yet and never received: a new mail or a draft, whose
// window offers Send.
bool isUnsentMail(const ItemPtr& item);
// The Send button of a new or draft mail's window: the mail goes to the
// Outbox (the running client sends it, its sent copy going where the mail's
// sent-mail folder says) and the window closes. A mail without recipients
// raises the client's error and stays open.
void send(const InspectorPtr& inspector);
// The close box of a window (an inspector closes without saving when its
// item is unchanged, else with the answer given: 0 save, 1 discard).
void closeWindow(const InspectorPtr& inspector, int32_t mode = olDiscard);
void closeWindow(const ExplorerPtr& explorer);
// The person brings a window to the front (a click in it, the keyboard, the
// window manager): it becomes the client's active explorer or inspector for
// every process, as Activate makes it.
void activateWindow(const ExplorerPtr& explorer);
void activateWindow(const InspectorPtr& inspector);
// Ends the client.
void quit(const ApplicationPtr& app);

// The folder picker on screen: a program with windows installs the dialog
// that PickFolder shows when no scripted answer is queued (it returns the
// chosen folder, or Nothing for Cancel). Without one the picker is cancelled.
using FolderPickerDialog = std::function<FolderPtr(const NameSpacePtr& ns)>;
void setFolderPickerDialog(FolderPickerDialog dialog);

// The folder picker's answers: each PickFolder takes the next one (Nothing
// = Cancel); with none queued the picker is cancelled.
void answerFolderPicker(const FolderPtr& folder);
void clearFolderPickerAnswers();
int pendingFolderPickerAnswers();

// PrintOut of items is recorded here: the subjects, in order, and what was
// printed (the HTML body, else the plain body).
std::vector<QString> printedItems();
std::vector<QString> printedTexts();
// The item printed last (Nothing after clearPrintedItems), as it was when printed.
ItemPtr lastPrinted();
void clearPrintedItems();

// What the program does to items while a recorder lives: each write of a
// built-in property ("BodyFormat=2"; a text or date by its name alone:
// "HTMLBody"), each value given to a user property ("UserProperties(Date
// due)") and each Close of an item ("Close(0)"), in order, with the item's
// message class at that moment. One recorder at a time.
class ItemCallRecorder {
public:
    ItemCallRecorder();
    ~ItemCallRecorder();
    ItemCallRecorder(const ItemCallRecorder&) = delete;
    ItemCallRecorder& operator=(const ItemCallRecorder&) = delete;
    // The calls on items of that message class.
    QStringList calls(const QString& messageClass) const;
};

}  // namespace outlook::user
