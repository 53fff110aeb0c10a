#pragma once
// The mail client's object model over the shared mail store: Application,
// NameSpace, folders, items (mail, post, task, contact, appointment), user
// properties, attachments, recipients, explorers with their selection and
// inspectors. Every process that attaches works on the same store; a
// process's own actions raise its own handlers inside the call, and actions
// of other processes reach it from the event loop.
//
// Objects are handles: keep them in shared pointers (the *Ptr aliases).
// Members raise vb::Error with the client's numbers (see outlook::err).
#include "platform/outlook/Events.h"
#include "platform/vb/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace outlook {

// ---- Constants ----------------------------------------------------------------
enum OlDefaultFolders : int32_t {
    olFolderDeletedItems = 3,
    olFolderOutbox = 4,
    olFolderSentMail = 5,
    olFolderInbox = 6,
    olFolderCalendar = 9,
    olFolderContacts = 10,
    olFolderJournal = 11,
    olFolderNotes = 12,
    olFolderTasks = 13,
    olFolderDrafts = 16,
    olPublicFoldersAllPublicFolders = 18,
};

enum OlItemType : int32_t {
    olMailItem = 0,
    olAppointmentItem = 1,
    olContactItem = 2,
    olTaskItem = 3,
    olJournalItem = 4,
    olNoteItem = 5,
    olPostItem = 6,
    olDistributionListItem = 7,
};

enum OlUserPropertyType : int32_t { olText = 1, olNumber = 3, olDateTime = 5, olYesNo = 6 };
enum OlAttachmentType : int32_t { olByValue = 1, olByReference = 4, olEmbeddeditem = 5, olOLE = 6 };
enum OlInspectorClose : int32_t { olSave = 0, olDiscard = 1, olPromptForSave = 2 };
enum OlBodyFormat : int32_t { olFormatUnspecified = 0, olFormatPlain = 1, olFormatHTML = 2, olFormatRichText = 3 };
enum OlImportance : int32_t { olImportanceLow = 0, olImportanceNormal = 1, olImportanceHigh = 2 };
enum OlSensitivity : int32_t { olNormal = 0, olPersonal = 1, olPrivate = 2, olConfidential = 3 };
enum OlFlagStatus : int32_t { olNoFlag = 0, olFlagComplete = 1, olFlagMarked = 2 };
enum OlWindowState : int32_t { olMaximized = 0, olMinimized = 1, olNormalWindow = 2 };
enum OlFolderDisplayMode : int32_t { olFolderDisplayNormal = 0, olFolderDisplayFolderOnly = 1, olFolderDisplayNoNavigation = 2 };
enum OlSaveAsType : int32_t { olTXT = 0, olRTF = 1, olTemplate = 2, olMSG = 3, olHTML = 5 };
enum OlObjectClass : int32_t { olExplorer = 34, olInspector = 35 };

// "No date" of the client (1 January 4501).
constexpr double kNoDate = 949998.0;

// Error numbers the client raises.
namespace err {
constexpr int32_t ObjectChanged = static_cast<int32_t>(0x80040109);   // MAPI_E_OBJECT_CHANGED
constexpr int32_t ObjectDeleted = static_cast<int32_t>(0x8004010A);   // MAPI_E_OBJECT_DELETED
constexpr int32_t NotFound = static_cast<int32_t>(0x8004010F);        // MAPI_E_NOT_FOUND
constexpr int32_t Unexpected = static_cast<int32_t>(0x8000FFFF);
constexpr int32_t AccessDenied = static_cast<int32_t>(0x80030005);
constexpr int32_t OperationFailed = static_cast<int32_t>(0x80004005);
constexpr int32_t InvalidArgument = static_cast<int32_t>(0x80070057);
constexpr int32_t Exception = static_cast<int32_t>(0x80020009);       // member-level failure with a text
}  // namespace err

// Texts of the client's errors.
extern const char* const kMovedOrDeletedText;   // "The item has been moved or deleted."

namespace detail {
class Session;
struct ItemCore;
}  // namespace detail

class Application;
class NameSpace;
class MAPIFolder;
class Folders;
class Items;
class ItemBase;
class MailItem;
class PostItem;
class TaskItem;
class ContactItem;
class AppointmentItem;
class UserProperties;
class UserProperty;
class Attachments;
class Attachment;
class Recipients;
class Recipient;
class Explorers;
class Explorer;
class Selection;
class Inspectors;
class Inspector;

using ApplicationPtr = std::shared_ptr<Application>;
using NameSpacePtr = std::shared_ptr<NameSpace>;
using FolderPtr = std::shared_ptr<MAPIFolder>;
using FoldersPtr = std::shared_ptr<Folders>;
using ItemsPtr = std::shared_ptr<Items>;
using ItemPtr = std::shared_ptr<ItemBase>;
using MailItemPtr = std::shared_ptr<MailItem>;
using PostItemPtr = std::shared_ptr<PostItem>;
using TaskItemPtr = std::shared_ptr<TaskItem>;
using ContactItemPtr = std::shared_ptr<ContactItem>;
using UserPropertiesPtr = std::shared_ptr<UserProperties>;
using UserPropertyPtr = std::shared_ptr<UserProperty>;
using AttachmentsPtr = std::shared_ptr<Attachments>;
using AttachmentPtr = std::shared_ptr<Attachment>;
using RecipientsPtr = std::shared_ptr<Recipients>;
using RecipientPtr = std::shared_ptr<Recipient>;
using ExplorersPtr = std::shared_ptr<Explorers>;
using ExplorerPtr = std::shared_ptr<Explorer>;
using SelectionPtr = std::shared_ptr<Selection>;
using InspectorsPtr = std::shared_ptr<Inspectors>;
using InspectorPtr = std::shared_ptr<Inspector>;

using SessionPtr = std::shared_ptr<detail::Session>;

// ---- Application ----------------------------------------------------------------
class Application : public vb::Object {
public:
    explicit Application(SessionPtr session);
    ~Application() override;
    QString typeName() const override { return QStringLiteral("Application"); }

    // Version text such as "12.0.0.6423" (major number configurable per profile).
    QString Version() const;
    QString Name() const { return QStringLiteral("Outlook"); }
    NameSpacePtr GetNamespace(const QString& type);  // only "MAPI"; another raises 0x80070057
    NameSpacePtr Session();
    ExplorersPtr Explorers();
    InspectorsPtr Inspectors();
    ExplorerPtr ActiveExplorer();    // Nothing when no explorer is open
    InspectorPtr ActiveInspector();  // Nothing when no inspector is open
    // The explorer or inspector activated last; Nothing when none. Its
    // typeName() is "Explorer" or "Inspector".
    vb::ObjectPtr ActiveWindow();
    // CreateItem(0 mail, 1 appointment, 2 contact, 3 task, 6 post): a new,
    // unsaved item that saves into the default folder of its kind.
    ItemPtr CreateItem(int32_t itemType);
    // The client's object factory: CreateObject through the process's classes.
    vb::ObjectPtr CreateObject(const QString& progId);
    // The Office Assistant does not exist here: raises 438.
    vb::ObjectPtr Assistant();
    // Ends the client: every attached process gets Quit.
    void Quit();

    // Events.
    Event<>& QuitEvent();

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

    const SessionPtr& session() const { return m_s; }

private:
    SessionPtr m_s;
};

// ---- NameSpace ----------------------------------------------------------------------
class NameSpace : public vb::Object {
public:
    explicit NameSpace(SessionPtr session) : m_s(std::move(session)) {}
    QString typeName() const override { return QStringLiteral("NameSpace"); }

    QString Type() const { return QStringLiteral("MAPI"); }
    // Default folders of the current user's mailbox (3, 4, 5, 6, 9, 10, 13, 16)
    // and 18 (All Public Folders). Another kind raises 0x80070057.
    FolderPtr GetDefaultFolder(int32_t kind);
    FoldersPtr Folders();  // the stores' top folders
    // Raises 0x8004010F when no folder has that identifier (or the store
    // identifier, when given, names another store; a leading part of the
    // store identifier is accepted).
    FolderPtr GetFolderFromID(const QString& entryId, const QString& storeId = {});
    ItemPtr GetItemFromID(const QString& entryId, const QString& storeId = {});
    // The client's folder picker: the scripted answer (see UserScript.h), or
    // Nothing when the user cancels.
    FolderPtr PickFolder();
    RecipientPtr CreateRecipient(const QString& name);
    // The shared default folder of a resolved recipient (only 6, the Inbox).
    FolderPtr GetSharedDefaultFolder(const RecipientPtr& recipient, int32_t kind);
    RecipientPtr CurrentUser();
    ApplicationPtr Application();

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    SessionPtr m_s;
};

// ---- Folders -------------------------------------------------------------------------
class MAPIFolder : public vb::Object {
public:
    MAPIFolder(SessionPtr session, QString entryId);
    QString typeName() const override { return QStringLiteral("MAPIFolder"); }

    QString Name() const;
    void SetName(const QString& name);
    QString EntryID() const { return m_entryId; }
    QString StoreID() const;
    // The parent folder; for a store's top folder, the NameSpace (as the
    // client does); use ParentFolder() for a typed answer (Nothing at the top).
    vb::ObjectPtr Parent() const;
    FolderPtr ParentFolder() const;
    FoldersPtr Folders();
    ItemsPtr Items();
    QString WebViewURL() const;
    void SetWebViewURL(const QString& url);
    bool WebViewOn() const;
    void SetWebViewOn(bool on);
    int32_t DefaultItemType() const;
    QString DefaultMessageClass() const;
    QString FolderPath() const;  // "\\Store\Folder\Sub"
    // A new explorer showing this folder (not yet displayed).
    ExplorerPtr GetExplorer(int32_t displayMode = olFolderDisplayNormal);
    void Delete();

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    SessionPtr m_s;
    QString m_entryId;
};

class Folders : public vb::Object {
public:
    // parentId empty: the stores' top folders.
    Folders(SessionPtr session, QString parentId);
    QString typeName() const override { return QStringLiteral("Folders"); }

    int32_t Count() const;
    FolderPtr Item(int32_t index) const;          // 1-based; out of range raises 0x80004005 ("not found")
    FolderPtr Item(const QString& name) const;    // exact name; missing raises 0x8004010F
    FolderPtr Item(const vb::Variant& indexOrName) const;
    FolderPtr GetFirst();
    FolderPtr GetNext();
    // New subfolder; type 6 mail by default (0 mail, 1 calendar, 3 tasks, 6 mail,
    // 10 contacts ... as the default-folder numbers). A name already in use raises.
    FolderPtr Add(const QString& name, const vb::Variant& type = {});
    void Remove(int32_t index);
    FolderPtr Parent() const;
    std::vector<FolderPtr> all() const;  // range helper

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    SessionPtr m_s;
    QString m_parentId;
    int m_cursor = 0;
};

// ---- Items --------------------------------------------------------------------------
class Items : public vb::Object {
public:
    Items(SessionPtr session, QString folderId);
    QString typeName() const override { return QStringLiteral("Items"); }

    // Live: counts and indexes the folder's items in insertion order at the
    // moment of the call (an item moved away shifts the later ones down).
    int32_t Count() const;
    ItemPtr Item(int32_t index) const;  // 1-based; out of range raises 0x80004005
    ItemPtr Item(const vb::Variant& indexOrSubject) const;  // a text: first item with that subject
    ItemPtr GetFirst();
    ItemPtr GetNext();
    ItemPtr GetLast();
    // A new, unsaved item of that message class in this folder ("IPM.Note" when
    // empty). The class's published form gives its user properties. Fails
    // (0x80004005) while the profile's forms cache is marked damaged, or when
    // the class's form is broken.
    ItemPtr Add(const vb::Variant& messageClassOrType = {});
    void Remove(int32_t index);
    // First item matching a single equality "[Name] = 'value'" (apostrophes
    // doubled inside the value; a number may stand unquoted; "And" joins
    // several), on a built-in or user property, text compared without case.
    // Nothing when none matches; a filter it cannot read raises 0x80020009.
    ItemPtr Find(const QString& filter);
    ItemPtr FindNext();
    MAPIFolder* ParentFolder() const;
    FolderPtr Parent() const;

    // Events of the folder's items.
    Event<ItemPtr>& ItemAdd();
    Event<ItemPtr>& ItemChange();
    Event<>& ItemRemove();

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    SessionPtr m_s;
    QString m_folderId;
    int m_cursor = 0;
    QString m_lastFilter;
    int64_t m_lastFoundSeq = 0;
    mutable std::shared_ptr<MAPIFolder> m_parent;
};

// ---- Items (the item kinds) -------------------------------------------------------------
// The common base of every item kind. Built-in properties are reached through
// typed members; get(name)/set(name) reach any built-in by its name (late
// binding goes the same way). An item object belongs to one process; an item
// shown in an inspector has one working copy that every process sees.
class ItemBase : public vb::Object {
public:
    ItemBase(SessionPtr session, std::shared_ptr<detail::ItemCore> core);
    ~ItemBase() override;
    QString typeName() const override { return QStringLiteral("Item"); }

    QString EntryID() const;  // empty until first saved
    QString MessageClass() const;
    void SetMessageClass(const QString& cls);
    QString Subject() const;
    void SetSubject(const QString& subject);
    QString Body() const;
    void SetBody(const QString& body);
    QString BillingInformation() const;
    void SetBillingInformation(const QString& text);
    QString Categories() const;
    void SetCategories(const QString& text);
    int32_t Importance() const;
    void SetImportance(int32_t value);
    int32_t Sensitivity() const;
    void SetSensitivity(int32_t value);
    bool UnRead() const;
    void SetUnRead(bool value);
    int32_t Size() const;
    vb::DateValue CreationTime() const;
    vb::DateValue LastModificationTime() const;
    bool Saved() const;  // False after a change not yet saved
    int32_t Class() const;

    UserPropertiesPtr UserProperties();
    AttachmentsPtr Attachments();
    FolderPtr Parent() const;  // the folder that holds (or will hold) the item

    // Persists the item; raises Write(Cancel) first. A conflicting save
    // raises 0x80040109, a deleted item 0x8004010A.
    void Save();
    void Close(int32_t mode);  // 0 save, 1 discard; closes the item's window
    void Display(const vb::Variant& modal = {});
    InspectorPtr GetInspector();
    // Moves the item; returns the moved item (this object follows it).
    ItemPtr Move(const FolderPtr& destination);
    ItemPtr Copy();  // a saved copy in the same folder
    void Delete();   // into Deleted Items; from Deleted Items for good
    void PrintOut();  // recorded (see UserScript.h)

    // Any built-in property by name (case-insensitive): raises 438 for an
    // unknown name.
    vb::Variant get(const QString& name) const;
    void set(const QString& name, const vb::Variant& value);

    // Events of this item (shared by every object of this item in the process).
    Event<bool&>& Write();
    Event<const QString&>& PropertyChange();
    Event<const QString&>& CustomPropertyChange();
    Event<bool&>& CloseEvent();
    Event<bool&>& Open();

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

    // Internals shared with the rest of the library.
    const std::shared_ptr<detail::ItemCore>& core() const { return m_core; }
    const SessionPtr& session() const { return m_s; }

protected:
    SessionPtr m_s;
    std::shared_ptr<detail::ItemCore> m_core;
};

class MailItem : public ItemBase {
public:
    using ItemBase::ItemBase;
    QString typeName() const override { return QStringLiteral("MailItem"); }

    QString To() const;
    void SetTo(const QString& to);
    QString CC() const;
    void SetCC(const QString& cc);
    QString BCC() const;
    void SetBCC(const QString& bcc);
    QString HTMLBody() const;
    void SetHTMLBody(const QString& html);
    int32_t BodyFormat() const;
    void SetBodyFormat(int32_t format);
    QString SenderName() const;
    QString SenderEmailAddress() const;
    QString SentOnBehalfOfName() const;
    void SetSentOnBehalfOfName(const QString& name);
    QString ReplyRecipientNames() const;
    void SetReplyRecipientNames(const QString& names);
    bool ReadReceiptRequested() const;
    void SetReadReceiptRequested(bool value);
    int32_t FlagStatus() const;
    void SetFlagStatus(int32_t status);
    QString FlagRequest() const;
    void SetFlagRequest(const QString& text);
    FolderPtr SaveSentMessageFolder() const;
    void SetSaveSentMessageFolder(const FolderPtr& folder);
    vb::DateValue ReceivedTime() const;
    vb::DateValue SentOn() const;
    bool Sent() const;
    RecipientsPtr Recipients();
    // Submits the mail: it goes to the Outbox and the running client sends it.
    void Send();
};

class PostItem : public ItemBase {
public:
    using ItemBase::ItemBase;
    QString typeName() const override { return QStringLiteral("PostItem"); }

    QString HTMLBody() const;
    void SetHTMLBody(const QString& html);
    int32_t BodyFormat() const;
    void SetBodyFormat(int32_t format);
    QString SenderName() const;
    QString SenderEmailAddress() const;
    vb::DateValue ReceivedTime() const;
    // Posts the item into its folder (raises Write like Save).
    void Post();
};

class TaskItem : public ItemBase {
public:
    using ItemBase::ItemBase;
    QString typeName() const override { return QStringLiteral("TaskItem"); }

    vb::DateValue DueDate() const;
    void SetDueDate(vb::DateValue date);
    vb::DateValue StartDate() const;
    void SetStartDate(vb::DateValue date);
    int32_t Status() const;
    void SetStatus(int32_t status);
};

class ContactItem : public ItemBase {
public:
    using ItemBase::ItemBase;
    QString typeName() const override { return QStringLiteral("ContactItem"); }

    QString FullName() const;
    void SetFullName(const QString& name);
    QString Email1Address() const;
    void SetEmail1Address(const QString& address);
    QString BusinessTelephoneNumber() const;
    void SetBusinessTelephoneNumber(const QString& number);
    QString CompanyName() const;
    void SetCompanyName(const QString& name);
    QString Department() const;
    void SetDepartment(const QString& name);
};

class AppointmentItem : public ItemBase {
public:
    using ItemBase::ItemBase;
    QString typeName() const override { return QStringLiteral("AppointmentItem"); }

    vb::DateValue Start() const;
    void SetStart(vb::DateValue date);
    vb::DateValue End() const;
    void SetEnd(vb::DateValue date);
    QString Location() const;
    void SetLocation(const QString& location);
};

// ---- User properties ----------------------------------------------------------------
class UserProperties : public vb::Object {
public:
    UserProperties(SessionPtr session, std::shared_ptr<detail::ItemCore> core);
    QString typeName() const override { return QStringLiteral("UserProperties"); }

    int32_t Count() const;
    UserPropertyPtr Item(int32_t index) const;       // 1-based
    UserPropertyPtr Item(const QString& name) const;  // name without case
    // Nothing when the item has no property of that name (compared without case).
    UserPropertyPtr Find(const QString& name, bool custom = true) const;
    // A new property on the item (types 1, 3, 5, 6); an existing name raises
    // 0x80070057. AddToFolderFields True also lists the name among the
    // folder's fields.
    UserPropertyPtr Add(const QString& name, int32_t type, bool addToFolderFields = true,
                        const vb::Variant& displayFormat = {});
    void Remove(int32_t index);

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    SessionPtr m_s;
    std::shared_ptr<detail::ItemCore> m_core;
};

class UserProperty : public vb::Object {
public:
    UserProperty(SessionPtr session, std::shared_ptr<detail::ItemCore> core, QString name);
    QString typeName() const override { return QStringLiteral("UserProperty"); }

    QString Name() const;
    int32_t Type() const;
    // Typed value: text, number (Double), date/time (Date), yes/no (Boolean).
    // A set converts to the type (13 when it cannot) and raises the item's
    // CustomPropertyChange.
    vb::Variant Value() const;
    void SetValue(const vb::Variant& value);
    void Delete();

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    SessionPtr m_s;
    std::shared_ptr<detail::ItemCore> m_core;
    QString m_name;
};

// ---- Attachments ------------------------------------------------------------------------
class Attachments : public vb::Object {
public:
    Attachments(SessionPtr session, std::shared_ptr<detail::ItemCore> core);
    QString typeName() const override { return QStringLiteral("Attachments"); }

    int32_t Count() const;
    AttachmentPtr Item(int32_t index) const;  // 1-based
    // A file (its bytes are read now) or an item (embedded, type 5).
    // A missing file raises 0x80070057 with a clear text.
    AttachmentPtr Add(const vb::Variant& source, const vb::Variant& type = {}, const vb::Variant& position = {},
                      const vb::Variant& displayName = {});
    void Remove(int32_t index);

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    SessionPtr m_s;
    std::shared_ptr<detail::ItemCore> m_core;
};

class Attachment : public vb::Object {
public:
    Attachment(SessionPtr session, std::shared_ptr<detail::ItemCore> core, int index);
    QString typeName() const override { return QStringLiteral("Attachment"); }

    int32_t Type() const;
    QString FileName() const;
    QString DisplayName() const;
    void SetDisplayName(const QString& name);
    int32_t Index() const { return m_index; }
    int32_t Size() const;
    QByteArray bytes() const;
    // Writes the bytes (an embedded item as a message file) to the path ("\"
    // or "/"); a folder that does not exist raises 0x80030005... as the client.
    void SaveAsFile(const QString& path);
    void Delete();

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    SessionPtr m_s;
    std::shared_ptr<detail::ItemCore> m_core;
    int m_index;  // 1-based
};

// ---- Recipients ---------------------------------------------------------------------------
class Recipient : public vb::Object {
public:
    Recipient(SessionPtr session, QString name, QString address = {});
    QString typeName() const override { return QStringLiteral("Recipient"); }

    QString Name() const { return m_name; }
    QString Address() const { return m_address; }
    bool Resolved() const { return m_resolved; }
    // Resolves the name against the profile's mailboxes (display name or
    // address, without case); True when one matches.
    bool Resolve();

private:
    SessionPtr m_s;
    QString m_name;
    QString m_address;
    bool m_resolved = false;
    friend class NameSpace;
};

class Recipients : public vb::Object {
public:
    Recipients(SessionPtr session, std::shared_ptr<detail::ItemCore> core);
    QString typeName() const override { return QStringLiteral("Recipients"); }

    int32_t Count() const;
    RecipientPtr Item(int32_t index) const;
    RecipientPtr Add(const QString& name);
    bool ResolveAll();

private:
    SessionPtr m_s;
    std::shared_ptr<detail::ItemCore> m_core;
};

// ---- Explorers and Selection -------------------------------------------------------------------
class Explorer : public vb::Object {
public:
    Explorer(SessionPtr session, int64_t windowId);
    QString typeName() const override { return QStringLiteral("Explorer"); }

    int64_t windowId() const { return m_id; }
    const SessionPtr& session() const { return m_s; }
    FolderPtr CurrentFolder() const;  // Nothing when it shows none
    // Switches the folder (raises FolderSwitch in every process).
    void SetCurrentFolder(const FolderPtr& folder);
    SelectionPtr Selection() const;
    QString Caption() const;
    void Activate();
    void Display();
    void Close();
    int32_t WindowState() const;
    void SetWindowState(int32_t state);
    int32_t Class() const { return olExplorer; }

    Event<>& CloseEvent();
    Event<>& FolderSwitch();
    Event<>& SelectionChange();
    Event<>& Activated();

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    SessionPtr m_s;
    int64_t m_id;
};

class Explorers : public vb::Object {
public:
    explicit Explorers(SessionPtr session) : m_s(std::move(session)) {}
    QString typeName() const override { return QStringLiteral("Explorers"); }

    int32_t Count() const;
    ExplorerPtr Item(int32_t index) const;  // 1-based, in opening order
    ExplorerPtr Add(const FolderPtr& folder, int32_t displayMode = olFolderDisplayNormal);
    std::vector<ExplorerPtr> all() const;

    Event<ExplorerPtr>& NewExplorer();

private:
    SessionPtr m_s;
};

class Selection : public vb::Object {
public:
    Selection(SessionPtr session, QStringList entryIds);
    QString typeName() const override { return QStringLiteral("Selection"); }

    int32_t Count() const { return static_cast<int32_t>(m_ids.size()); }
    ItemPtr Item(int32_t index) const;  // 1-based, in selection order

private:
    SessionPtr m_s;
    QStringList m_ids;
};

// ---- Inspectors -------------------------------------------------------------------------------
class Inspector : public vb::Object {
public:
    Inspector(SessionPtr session, int64_t windowId);
    QString typeName() const override { return QStringLiteral("Inspector"); }

    int64_t windowId() const { return m_id; }
    const SessionPtr& session() const { return m_s; }
    // The item shown: the window's working copy (every process sees the same).
    ItemPtr CurrentItem() const;
    QString Caption() const;
    void Activate();
    void Display();
    // 0 save (raises Write), 1 discard; then raises Close and closes.
    void Close(int32_t mode);
    // Word as the editor: the profile setting "wordMail" is "1" (4 Word,
    // else 2 the HTML editor).
    bool IsWordMail() const;
    int32_t EditorType() const;
    int32_t WindowState() const;
    void SetWindowState(int32_t state);
    int32_t Class() const { return olInspector; }

    Event<>& CloseEvent();
    Event<>& Activated();

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    SessionPtr m_s;
    int64_t m_id;
};

class Inspectors : public vb::Object {
public:
    explicit Inspectors(SessionPtr session) : m_s(std::move(session)) {}
    QString typeName() const override { return QStringLiteral("Inspectors"); }

    int32_t Count() const;
    InspectorPtr Item(int32_t index) const;  // 1-based, in opening order
    InspectorPtr Add(const ItemPtr& item);
    std::vector<InspectorPtr> all() const;

    Event<InspectorPtr>& NewInspector();

private:
    SessionPtr m_s;
};

// ---- The client's top-level windows, as the system's window calls see them -------------------
// The explorer or inspector whose caption is exactly that text (the first
// opened); 0 when none.
int64_t FindWindow(const ApplicationPtr& app, const QString& caption);
// The window icon message: the open window shows the first icon of the file
// (big: the title bar's, else the task bar's). A window that has gone or a
// file that does not exist leaves the icon as it is.
void SendSetIcon(const ApplicationPtr& app, int64_t windowId, int big, const QString& iconFile);
// The icon file a window shows ("" for the client's own).
QString windowIcon(const ApplicationPtr& app, int64_t windowId, int big);

// ---- Sessions ------------------------------------------------------------------------------------
// Registers "Outlook.Application" (and ".12" ... ".9") with com: GetObject
// attaches while a mail host runs on the profile; CreateObject attaches or
// starts the host first. Done when the library is loaded; idempotent.
void registerClasses();

// Attaches this process to the profile of MAILHOST_PROFILE (or the given
// folder) without a running host: tests and the host itself use this. The
// returned Application polls the event log from the event loop.
ApplicationPtr openSession(const QString& profilePath = {});

// A second attachment to a profile that behaves as another process would:
// its own item objects, its own handlers, and events of the first session
// reach it only through the log. Tests use it for cross-process roads.
ApplicationPtr openSeparateSession(const QString& profilePath = {});

// The process's attached Application, if any (Nothing otherwise).
ApplicationPtr currentApplication();

// Drops the process's attachment (tests; the host at its end).
void resetSessions();

// Pulls other processes' events from the log now and raises them (the event
// loop does this when another process's commit wakes it, and at the latest
// after the fallback interval), then runs the registered pollers.
void pollEvents();

// ---- Faults for tests ----------------------------------------------------------------------
// Tests: a hook run at the start of Application.Version, Application.CreateItem,
// an item's Save (before its Write event), Folders.Add, Explorers.Add and
// Inspector.CurrentItem, early and late bound, in every session of the
// process. It may throw vb::Error (vb::raiseError with the number and text of
// its choice) to make that member fail as the client would, with nothing
// changed; returning lets the member run. An empty hook removes it.
enum class FaultPoint { Version, CreateItem, Save, AddFolder, AddExplorer, CurrentItem };
void setFaultHook(std::function<void(FaultPoint point)> hook);

// ---- Extensions of other libraries -----------------------------------------------------------
// A library that keeps state of its own in the store (command bars, form
// pages) registers a poller: pollEvents() and the event loop's poll of each
// session run it for that session after the session's own events. A poller
// registered again under the same key replaces the earlier one; a vb::Error
// it raises is left for its next run (a busy store).
using Poller = std::function<void(const SessionPtr& session)>;
void registerPoller(const QString& key, Poller poller);
void unregisterPoller(const QString& key);

// Members of the explorer and inspector objects that another library serves
// (CommandBars, ModifiedFormPages). Late binding (invoke) of a member the
// window does not have asks each registered extension in turn with the
// window's handle (an ExplorerPtr or InspectorPtr); an extension answers
// std::nullopt for a member it does not serve. Unserved members raise 438.
using WindowMemberExtension = std::function<std::optional<vb::Variant>(
    const vb::ObjectPtr& window, const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)>;
void registerWindowMemberExtension(const QString& key, WindowMemberExtension extension);
void unregisterWindowMemberExtension(const QString& key);

}  // namespace outlook
