#pragma once
// The MAPI kit: safe items, address entries, address lists and the utility
// object, created by ProgID ("SafeVeldmark.*") and working on the same mail
// store as the mail client's object model. The system reaches every member
// late bound (invoke by name) with errors ignored; typed members are here for
// tests and for the few callers that hold the classes directly.
//
// "Kit missing" is the state where the ProgIDs are not registered, not
// installed for the user (KitRegistration.h) or blocked through
// com::blockProgId: creating "SafeVeldmark.MAPIUtils" then raises 429.
//
// Identifiers (all upper-case hexadecimal text):
// - An address list of a contacts folder has the ID
//   kListPrefix (44 digits) + the folder's entry id, so its last 48 (mailbox
//   folder) or last 92 (public folder) digits are the folder's entry id.
//   The directory list of the profile's mailboxes embeds no folder.
// - An address entry of a contact has the ID kContactEntryPrefix (44 digits)
//   + the contact's entry id + kContactEntrySuffix (6 digits): the 48 digits
//   before its last 6 (mailbox contact) or the first 140 of its last 146
//   (public-folder contact) are the contact's entry id.
// - A directory entry ("EX", a mailbox of the profile) and a one-off entry
//   ("SMTP", any other address) carry the address itself in their ID.
#include "platform/mapikit/KitRegistration.h"
#include "platform/outlook/Outlook.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace mapikit {

// ---- Registration ---------------------------------------------------------------------
// (The ProgIDs and the per-user installation: KitRegistration.h.)

// Registers the five ProgIDs with com, creatable whatever the user's
// registration says (idempotent): tests and tools that bring the kit along.
void registerClasses();
// Registers them as a program finds an installed kit: each creation first
// looks for the class key the kit's set-up writes (kitRegisteredForUser) and
// raises 429 without it, so the kit is missing until the add-in's set-up has
// run and again after its --uninstall. The programs call this at start-up.
void registerInstalledClasses();
// Removes them again: the kit is missing from then on.
void unregisterClasses();
// True while MAPIUtils can be created as far as the registration goes.
bool classesRegistered();

// ---- Property tags that Fields(tag) answers ---------------------------------------------
constexpr int32_t PR_SMTP_ADDRESS = 0x39FE001E;
constexpr int32_t PR_BUSINESS_TELEPHONE_NUMBER = 0x3A08001E;
constexpr int32_t PR_DEPARTMENT_NAME = 0x3A18001E;
constexpr int32_t PR_DISPLAY_NAME = 0x3001001E;
constexpr int32_t PR_EMAIL_ADDRESS = 0x3003001E;
constexpr int32_t PR_ADDRTYPE = 0x3002001E;

// Fixed parts of the identifiers (see above).
extern const char* const kListPrefix;           // 44 hex digits
extern const char* const kDirectoryListId;      // the mailboxes' list
extern const char* const kContactEntryPrefix;   // 44 hex digits
extern const char* const kContactEntrySuffix;   // 6 hex digits

// Error numbers of the kit.
namespace err {
constexpr int32_t NotFound = static_cast<int32_t>(0x8004010F);       // MAPI_E_NOT_FOUND
constexpr int32_t InvalidParameter = static_cast<int32_t>(0x80070057);
constexpr int32_t NoItem = 91;                                        // Item not set yet
constexpr int32_t WriteFailed = static_cast<int32_t>(0x80030005);     // file cannot be written
}  // namespace err

class AddressEntry;
class AddressList;
class AddressLists;
class SafeRecipient;
class SafeRecipients;
class MAPIUtils;
class SafeItem;
class SafeMailItem;
class SafePostItem;
class SafeContactItem;
using AddressEntryPtr = std::shared_ptr<AddressEntry>;
using AddressListPtr = std::shared_ptr<AddressList>;
using AddressListsPtr = std::shared_ptr<AddressLists>;
using SafeRecipientPtr = std::shared_ptr<SafeRecipient>;
using SafeRecipientsPtr = std::shared_ptr<SafeRecipients>;
using MAPIUtilsPtr = std::shared_ptr<MAPIUtils>;
using SafeMailItemPtr = std::shared_ptr<SafeMailItem>;
using SafePostItemPtr = std::shared_ptr<SafePostItem>;
using SafeContactItemPtr = std::shared_ptr<SafeContactItem>;

// ---- Address entries --------------------------------------------------------------------
// What an entry is made of; the kit builds it from a mailbox of the profile
// ("EX"), a contact, or a plain address ("SMTP").
struct EntryData {
    QString name;
    QString address;      // "EX": the directory address; "SMTP": the e-mail address
    QString type;         // "EX" or "SMTP"
    QString id;           // hexadecimal
    QString smtpAddress;  // PR_SMTP_ADDRESS
    QString phone;        // PR_BUSINESS_TELEPHONE_NUMBER
    QString department;   // PR_DEPARTMENT_NAME
};

class AddressEntry : public vb::Object {
public:
    explicit AddressEntry(EntryData data) : m_d(std::move(data)) {}
    QString typeName() const override { return QStringLiteral("AddressEntry"); }

    QString Name() const { return m_d.name; }
    QString Address() const { return m_d.address; }
    QString Type() const { return m_d.type; }
    QString ID() const { return m_d.id; }
    // A text property by its tag; a tag the entry does not carry reads empty.
    vb::Variant Fields(int32_t tag) const;
    const EntryData& data() const { return m_d; }

    // Late bound: Name, Address, Type, ID, Fields(tag) (Fields without an
    // argument gives an object whose Item(tag) reads the same).
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    EntryData m_d;
};

// Builders (the session's profile decides "EX" vs "SMTP").
// A mailbox of the profile with that address becomes an "EX" entry; any other
// address a one-off "SMTP" entry. Nothing when both name and address are empty.
AddressEntryPtr entryForAddress(const outlook::SessionPtr& session, const QString& name, const QString& address);
// The entry of a contact item (its first e-mail address).
AddressEntryPtr entryForContact(const outlook::SessionPtr& session, const outlook::ItemPtr& contact);

// Directory attributes of a mailbox's user (kept in the profile's store,
// shared by every process): what Fields gives for the phone and department
// of an "EX" entry.
void setDirectoryAttributes(const QString& profile, const QString& address, const QString& phone,
                            const QString& department);

// ---- Address lists ----------------------------------------------------------------------
class AddressList : public vb::Object {
public:
    AddressList(outlook::SessionPtr session, QString name, QString id, QString folderId);
    QString typeName() const override { return QStringLiteral("AddressList"); }

    QString Name() const { return m_name; }
    QString ID() const { return m_id; }
    QString folderId() const { return m_folderId; }  // empty for the directory list
    // The entries of the list: the mailboxes, or the folder's contacts that
    // have an e-mail address, in the folder's order.
    std::vector<AddressEntryPtr> entries() const;

    // Late bound: Name, ID, AddressEntries (Count, Item(i) 1-based).
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    outlook::SessionPtr m_s;
    QString m_name, m_id, m_folderId;
};

// "SafeVeldmark.AddressLists": the directory of the profile's mailboxes first,
// then one list per contacts folder of the user's own mailbox and of the
// public folders, in folder-tree order.
class AddressLists : public vb::Object {
public:
    AddressLists();
    explicit AddressLists(outlook::SessionPtr session);
    QString typeName() const override { return QStringLiteral("AddressLists"); }

    int32_t Count();
    AddressListPtr Item(int32_t index);  // 1-based; out of range raises 0x8004010F

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    const std::vector<AddressListPtr>& lists();
    outlook::SessionPtr m_s;
    std::optional<std::vector<AddressListPtr>> m_lists;
};

// ---- Recipients chosen in the address book ----------------------------------------------
class SafeRecipient : public vb::Object {
public:
    explicit SafeRecipient(AddressEntryPtr entry) : m_entry(std::move(entry)) {}
    QString typeName() const override { return QStringLiteral("SafeRecipient"); }
    QString Name() const;
    QString Address() const;
    AddressEntryPtr AddressEntry() const { return m_entry; }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    AddressEntryPtr m_entry;
};

class SafeRecipients : public vb::Object {
public:
    explicit SafeRecipients(std::vector<SafeRecipientPtr> items) : m_items(std::move(items)) {}
    QString typeName() const override { return QStringLiteral("SafeRecipients"); }
    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    SafeRecipientPtr Item(int32_t index) const;  // 1-based; out of range raises 0x8004010F
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    std::vector<SafeRecipientPtr> m_items;
};

// ---- The address book's answers ---------------------------------------------------------
// What AddressBook was asked (recorded for tests).
struct AddressBookCall {
    QString title;
    bool oneAddress = false;
    bool forceResolution = false;
    int recipLists = 0;
    QString toLabel, ccLabel, bccLabel;
};

// Tests: answers AddressBook from a queue instead of a person. Each call takes
// the next answer; with the queue empty the dialog counts as cancelled.
class ScriptedAddressBook {
public:
    ScriptedAddressBook();   // installs itself
    ~ScriptedAddressBook();  // back to the dialog (or the one installed before)
    ScriptedAddressBook(const ScriptedAddressBook&) = delete;
    ScriptedAddressBook& operator=(const ScriptedAddressBook&) = delete;

    // The person picks a contact item (its entry in the contacts list).
    ScriptedAddressBook& pickContact(const QString& contactEntryId);
    // The person picks an address: a mailbox of the profile gives its "EX"
    // entry, another address a one-off "SMTP" entry.
    ScriptedAddressBook& pickAddress(const QString& name, const QString& address);
    ScriptedAddressBook& cancel();

    const std::vector<AddressBookCall>& calls() const { return m_calls; }

    struct Answer {
        enum Kind { Cancel, Contact, Address } kind = Cancel;
        QString entryId, name, address;
    };
    // Used by the kit.
    std::optional<Answer> take(const AddressBookCall& call);

private:
    std::deque<Answer> m_queue;
    std::vector<AddressBookCall> m_calls;
    ScriptedAddressBook* m_before = nullptr;
};

// ---- "SafeVeldmark.MAPIUtils" -------------------------------------------------------------
class MAPIUtils : public vb::Object {
public:
    MAPIUtils();
    ~MAPIUtils() override;
    QString typeName() const override { return QStringLiteral("MAPIUtils"); }

    // The address-book dialog (scripted in tests). Returns the chosen
    // recipients; a cancelled dialog returns an empty collection.
    SafeRecipientsPtr AddressBook(const vb::Variant& recipients = {}, const QString& title = {},
                                  bool oneAddress = false, bool forceResolution = false, int recipLists = 1,
                                  const QString& toLabel = {}, const QString& ccLabel = {},
                                  const QString& bccLabel = {});
    // The item with that entry id (the store id, when given, must name its
    // store or begin its identifier); raises 0x8004010F when there is none.
    outlook::ItemPtr GetItemFromID(const QString& entryId, const QString& storeId = {});
    // Sends everything submitted in the Outboxes now (sent copies go to their
    // sent-mail folder or Sent Items, whose watchers get ItemAdd).
    int DeliverNow();
    // Lets go of the kit's store connection; the object stays usable.
    void Cleanup();

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    outlook::SessionPtr session();
    outlook::SessionPtr m_own;
};

// ---- Safe items -------------------------------------------------------------------------------
// Wraps an item of the object model; reads go to the item as stored.
class SafeItem : public vb::Object {
public:
    // Item := an item (an outlook item object, as late-bound callers pass it).
    void SetItem(const vb::ObjectPtr& item);
    outlook::ItemPtr Item() const { return m_item; }
    QString Subject() const;
    QString Body() const;
    QString HTMLBody() const;
    // The sender's address entry; Nothing when the item names no sender.
    AddressEntryPtr Sender() const;
    // Type 3 (or 9): the item as a message file of the store's own format,
    // which Attachments.Add reads back; type 0: subject and plain body as
    // text. Another type raises 0x80070057; a path that cannot be written
    // raises 0x80030005. "\" and "/" both separate folders.
    void SaveAs(const QString& path, const vb::Variant& type = {});
    // Submits the wrapped mail (it goes to the Outbox if not there already);
    // DeliverNow sends it at once.
    void Send();

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

protected:
    vb::Variant stored(const QString& property) const;
    outlook::ItemPtr m_item;
};

class SafeMailItem : public SafeItem {
public:
    QString typeName() const override { return QStringLiteral("SafeMailItem"); }
};
class SafePostItem : public SafeItem {
public:
    QString typeName() const override { return QStringLiteral("SafePostItem"); }
};
class SafeContactItem : public SafeItem {
public:
    QString typeName() const override { return QStringLiteral("SafeContactItem"); }
    QString Email1Address() const;
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;
};

}  // namespace mapikit
