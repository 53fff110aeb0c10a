// The scriptable user: the operations of the client's windows, driven by tests.
#include "platform/outlook/UserScript.h"

#include "platform/outlook/Store.h"
#include "platform/outlook/detail/Session.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace outlook {

namespace {
// These function-local statics hold state for the whole process, shared by every session and test.
// They are built on first use.
std::deque<FolderPtr>& pickerAnswers()
{
    static std::deque<FolderPtr> answers;
    return answers;
}
std::vector<QString>& printed()
{
    static std::vector<QString> list;
    return list;
}
std::vector<QString>& printedTextList()
{
    static std::vector<QString> list;
    return list;
}
ItemPtr& lastPrintedItem()
{
    static ItemPtr item;
    return item;
}
// The calls a living ItemCallRecorder holds: message class, call.
std::optional<std::vector<std::pair<QString, QString>>>& recordedCalls()
{
    // nullopt means no recorder lives. An ItemCallRecorder fills it with an empty list for as long
    // as it exists.
    static std::optional<std::vector<std::pair<QString, QString>>> calls;
    return calls;
}
user::FolderPickerDialog& pickerDialog()
{
    static user::FolderPickerDialog dialog;
    return dialog;
}
}  // namespace

namespace user {
void setFolderPickerDialog(FolderPickerDialog dialog) { pickerDialog() = std::move(dialog); }
}  // namespace user

namespace detail {
void recordPrint(const ItemPtr& item, const QString& subject, const QString& text)
{
    lastPrintedItem() = item;
    printed().push_back(subject);
    printedTextList().push_back(text);
}
void recordCall(const QString& messageClass, const QString& call)
{
    // Calls are dropped unless a recorder is collecting.
    if (recordedCalls())
        recordedCalls()->emplace_back(messageClass, call);
}
bool showPickerDialog(const NameSpacePtr& ns, FolderPtr* folder)
{
    // If the dialog were called through the static, a dialog that installs another one would
    // destroy the running std::function.
    const auto dialog = pickerDialog();  // the dialog may replace itself
    // With no dialog installed the caller gets false. A dialog that returns Nothing still yields
    // true.
    if (!dialog)
        return false;
    *folder = dialog(ns);
    return true;
}
bool takePickerAnswer(FolderPtr* folder)
{
    // Answers are taken in the order they were queued, first in, first out.
    auto& q = pickerAnswers();
    if (q.empty())
        return false;
    *folder = q.front();
    q.pop_front();
    return true;
}
}  // namespace detail

namespace user {

InspectorPtr openItem(const ApplicationPtr& app, const ItemPtr& item)
{
    if (!app || !item)
        vb::raiseError(vb::err::ObjectNotSet);
    return app->Inspectors()->Add(item);
}

InspectorPtr newItem(const ApplicationPtr& app, const FolderPtr& folder, const QString& messageClass)
{
    if (!app || !folder)
        vb::raiseError(vb::err::ObjectNotSet);
    // The new item is unsaved. Only the inspector shows it.
    ItemPtr item = folder->Items()->Add(messageClass);
    return app->Inspectors()->Add(item);
}

ExplorerPtr openExplorer(const ApplicationPtr& app, const FolderPtr& folder)
{
    if (!app)
        vb::raiseError(vb::err::ObjectNotSet);
    ExplorerPtr e = app->Explorers()->Add(folder, olFolderDisplayNormal);
    e->Display();
    return e;
}

void select(const ExplorerPtr& explorer, const std::vector<ItemPtr>& items)
{
    if (!explorer)
        vb::raiseError(vb::err::ObjectNotSet);
    QJsonArray ids;
    for (const ItemPtr& item : items) {
        // Every item is checked before anything is written. One unsaved item therefore leaves the
        // explorer's stored selection unchanged.
        if (!item || item->EntryID().isEmpty())
            vb::raiseError(err::InvalidArgument, QStringLiteral("Only saved items can be selected."));
        ids.append(item->EntryID());
    }
    const SessionPtr& session = explorer->session();
    // The selection is stored in the window's row as a compact JSON array of entry IDs in the
    // given order, for example ["A","B"]. SelectionChange is raised for that window only after the
    // row is written.
    detail::Stmt q(session->db().handle(), "UPDATE windows SET selection=? WHERE id=?");
    q.bind(1, QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))).bind(2, explorer->windowId());
    q.run();
    session->raiseEvent(QStringLiteral("SelectionChange"), {}, {}, explorer->windowId());
}

void switchFolder(const ExplorerPtr& explorer, const FolderPtr& folder)
{
    if (!explorer)
        vb::raiseError(vb::err::ObjectNotSet);
    explorer->SetCurrentFolder(folder);
}

void typeUserProperty(const InspectorPtr& inspector, const QString& name, const vb::Variant& value)
{
    if (!inspector)
        vb::raiseError(vb::err::ObjectNotSet);
    ItemPtr item = inspector->CurrentItem();
    UserPropertyPtr p = item->UserProperties()->Find(name);
    // A missing property raises ObjectNotSet, not NotFound.
    if (!p)
        vb::raiseError(vb::err::ObjectNotSet);
    p->SetValue(value);
}

void typeField(const InspectorPtr& inspector, const QString& name, const vb::Variant& value)
{
    if (!inspector)
        vb::raiseError(vb::err::ObjectNotSet);
    // The field is written by name through late binding, the same path a script's assignment
    // takes.
    inspector->CurrentItem()->set(name, value);
}

void save(const InspectorPtr& inspector)
{
    if (!inspector)
        vb::raiseError(vb::err::ObjectNotSet);
    inspector->CurrentItem()->Save();
}

bool isUnsentMail(const ItemPtr& item)
{
    auto mail = std::dynamic_pointer_cast<MailItem>(item);
    if (!mail)
        return false;
    // An item that was never saved has no entry ID, so it always counts as a new mail.
    if (mail->EntryID().isEmpty())
        return true;
    const double received = mail->ReceivedTime().serial;
    // A received time of 0 or kNoDate means the mail was never received.
    return !mail->Sent() && (received == 0 || received == kNoDate);
}

void send(const InspectorPtr& inspector)
{
    if (!inspector)
        vb::raiseError(vb::err::ObjectNotSet);
    ItemPtr item = inspector->CurrentItem();
    if (!isUnsentMail(item))
        vb::raiseError(err::Exception, QStringLiteral("Only a new or draft mail can be sent."));
    std::static_pointer_cast<MailItem>(item)->Send();
}

void closeWindow(const InspectorPtr& inspector, int32_t mode)
{
    if (!inspector)
        vb::raiseError(vb::err::ObjectNotSet);
    ItemPtr item = inspector->CurrentItem();
    // An unchanged item always closes with olDiscard, whatever mode says.
    inspector->Close(item->Saved() ? olDiscard : mode);
}

void closeWindow(const ExplorerPtr& explorer)
{
    if (!explorer)
        vb::raiseError(vb::err::ObjectNotSet);
    explorer->Close();
}

void activateWindow(const ExplorerPtr& explorer)
{
    if (!explorer)
        vb::raiseError(vb::err::ObjectNotSet);
    explorer->Activate();
}

void activateWindow(const InspectorPtr& inspector)
{
    if (!inspector)
        vb::raiseError(vb::err::ObjectNotSet);
    inspector->Activate();
}

void quit(const ApplicationPtr& app)
{
    if (!app)
        vb::raiseError(vb::err::ObjectNotSet);
    app->Quit();
}

void answerFolderPicker(const FolderPtr& folder) { pickerAnswers().push_back(folder); }
void clearFolderPickerAnswers() { pickerAnswers().clear(); }
int pendingFolderPickerAnswers() { return static_cast<int>(pickerAnswers().size()); }

// These return copies, so the recorded lists keep growing independently of the caller.
std::vector<QString> printedItems() { return printed(); }
std::vector<QString> printedTexts() { return printedTextList(); }
ItemPtr lastPrinted() { return lastPrintedItem(); }
void clearPrintedItems()
{
    lastPrintedItem().reset();
    printed().clear();
    printedTextList().clear();
}

// Construction starts an empty list, and destruction stops recording and drops the list.
ItemCallRecorder::ItemCallRecorder() { recordedCalls().emplace(); }
ItemCallRecorder::~ItemCallRecorder() { recordedCalls().reset(); }
QStringList ItemCallRecorder::calls(const QString& messageClass) const
{
    QStringList out;
    // The message class is compared without case.
    for (const auto& [cls, call] : *recordedCalls())
        if (cls.compare(messageClass, Qt::CaseInsensitive) == 0)
            out << call;
    return out;
}

}  // namespace user
}  // namespace outlook
