/*
 * Implements the scriptable kit objects: class factories registered by ProgID with the com layer,
 * address entries and lists built from the profile's mailboxes and contacts folders, recipient
 * collections, a utilities object, and wrappers that read a mail item's stored state. The
 * utilities object's AddressBook either takes the next queued scripted answer or shows the dialog.
 * Each scriptable class answers late-bound calls through a static member table handed to
 * vb::invokeMember, which matches name, call type and argument count to a lambda; the empty name
 * is the default member. Sessions come from the running client when there is one, otherwise from
 * the kit's own attachment to the profile. Scripted address books chain through one static
 * pointer, so the most recently constructed one answers until it is destroyed.
 */
#include "platform/mapikit/MapiKit.h"
#include "platform/vb/Paths.h"

#include "platform/com/Com.h"
#include "platform/mapikit/AddressBookDialog.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreAccess.h"
#include "platform/vb/LateBinding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace mapikit {

// Fixed identifier parts: a leading flags word, the kit's provider
// identifier and a kind word, 44 digits in all; the entry suffix names the
// contact's first e-mail address.
const char* const kListPrefix = "00000000" "5156494B49544142434F4E5441435453" "0000";
const char* const kDirectoryListId = "00000000" "5156494B4954444952454354" "4F5259000000" "0100000000000000";
const char* const kContactEntryPrefix = "00000000" "5156494B49544142454E5452494553" "00" "0300";
const char* const kContactEntrySuffix = "000045";
// The literals are repeated because the length of a const char* cannot be taken at compile time;
// each assert checks one part against the digit counts stated above.
static_assert(sizeof("00000000" "5156494B49544142434F4E5441435453" "0000") - 1 == 44);
static_assert(sizeof("00000000" "5156494B49544142454E5452494553" "00" "0300") - 1 == 44);
static_assert(sizeof("000045") - 1 == 6);

namespace {
const char* const kDirectoryEntryPrefix = "00000000" "5156494B4954444952454354" "4F5259000000" "00000001";
// Prefix for one-off SMTP entries; entryForAddress appends the hex of name, type and address to
// it.
const char* const kOneOffEntryPrefix = "00000000" "5156494B49544F4E454F4646" "000000000000" "00000000";
const QString kDirectoryListName = QStringLiteral("Mailbox Directory");
const QString kItemNotSet = QStringLiteral("The kit's item is not set.");

// UTF-8 bytes as upper-case hex, two digits per byte; "x" becomes "78".
QString hexOf(const QString& text) { return QString::fromLatin1(text.toUtf8().toHex().toUpper()); }

// The directory address of a mailbox: no at sign, as the directory's own form.
QString directoryAddress(const QString& smtp)
{
    const QString local = smtp.section(QLatin1Char('@'), 0, 0);
    return QStringLiteral("/O=QUILLON/OU=MAILHOST/CN=RECIPIENTS/CN=") + local.toUpper();
}

QString directoryKey(const QString& address, const char* what)
{
    return QStringLiteral("kit.directory.%1.%2").arg(address.trimmed().toCaseFolded(), QLatin1String(what));
}

outlook::SessionPtr sessionOfApplication()
{
    // No client application in this process gives no session.
    if (auto app = outlook::currentApplication())
        return app->session();
    return nullptr;
}

// The kit's own connection when the process is not attached to the client.
outlook::SessionPtr openOwnSession()
{
    const QString profile = outlook::store::profilePath();
    // Raises NotFound instead of attaching, so the attach below only runs for a profile that
    // exists.
    if (!outlook::store::profileExists(profile))
        vb::raiseError(err::NotFound, QStringLiteral("There is no mail profile to log on to."));
    return outlook::access::attach(profile);
}

vb::Variant arg(const std::vector<vb::Variant>& args, size_t i)
{
    // Missing trailing arguments read as an empty Variant, so optional parameters can be read by
    // position.
    return i < args.size() ? args[i] : vb::Variant();
}
QString textArg(const std::vector<vb::Variant>& args, size_t i, const QString& fallback = {})
{
    const vb::Variant v = arg(args, i);
    // Both empty and null arguments take the fallback.
    return v.isEmpty() || v.isNull() ? fallback : v.toString();
}

// A contacts folder below a store's top folder, with its list name and its
// place in a walk of the folder tree: the store's number, then the folder
// number of each folder on its path from the top down (a folder comes before
// its subfolders, and siblings in folder order).
struct ContactFolder {
    // The folder's entry ID, also the folder reference of its address list.
    QString id;
    // The folder's own name, followed by its parent's name in parentheses when the parent is not a
    // top folder.
    QString name;
    // Compared lexicographically when sorting: {0,2} comes before {0,2,1}, which comes before
    // {0,3}, giving the walk order described above.
    std::vector<qint64> place;
};

// The contacts folders of the stores not left out, in the order a walk of
// the folder tree meets them. The store's index of folders by item type
// finds them, however many other folders the store holds; each is placed by
// the path up to its top folder.
std::vector<ContactFolder> contactFolders(const outlook::SessionPtr& session, const QStringList& leftOut)
{
    using outlook::access::Stmt;
    // Every query below goes straight to the session's folders and stores tables.
    sqlite3* db = outlook::access::db(session).handle();
    QStringList ids;
    {
        // Collects every contacts folder by its default item type first; the parents are looked up
        // afterwards.
        Stmt q(db, "SELECT entry_id FROM folders WHERE default_item_type=?");
        q.bind(1, static_cast<qint64>(outlook::olContactItem));
        while (q.step())
            ids << q.text(0);
    }
    std::vector<ContactFolder> out;
    for (const QString& id : ids) {
        ContactFolder folder{id, {}, {}};
        QStringList names;  // from the folder up
        QString current = id;
        QString storeId;
        bool reachesTop = false;
        // A path longer than any folder tree's is a broken one.
        for (int depth = 0; depth < 1000 && !current.isEmpty(); ++depth) {
            // Each step reads one folder row: its parent, name, sequence among its siblings, and
            // store.
            Stmt f(db, "SELECT parent_id, name, seq, store_id FROM folders WHERE entry_id=?");
            f.bind(1, current);
            // A missing row ends the walk without reaching the top, so the folder is dropped.
            if (!f.step())
                break;
            const QString parent = f.text(0);
            // A parentless folder ends the walk. It counts as a top folder only if a store names
            // it; then the store's seq, not the folder's, ends the place, and the folder's store
            // ID decides whether the store is left out.
            if (parent.isEmpty()) {
                Stmt top(db, "SELECT seq FROM stores WHERE top_folder=? ORDER BY seq LIMIT 1");
                top.bind(1, current);
                if (top.step()) {
                    folder.place.push_back(top.integer(0));
                    storeId = f.text(3);
                    reachesTop = true;
                }
                break;
            }
            // The top folder's own name and seq are never recorded, so names[0] is the contacts
            // folder and names[1], if any, is its parent.
            names << f.text(1);
            folder.place.push_back(f.integer(2));
            current = parent;
        }
        // A top folder itself is no list, nor is a folder of a store left out.
        if (!reachesTop || names.isEmpty() || leftOut.contains(storeId))
            continue;
        // The place was collected from the folder upward, with the store last; folder seq 5,
        // parent seq 2 and store 1 give {5,2,1}, which is reversed to {1,2,5}.
        std::reverse(folder.place.begin(), folder.place.end());
        folder.name = names[0];
        // A folder "Contacts" below "Inbox" becomes "Contacts (Inbox)"; one directly below the top
        // folder keeps its bare name.
        if (names.size() > 1)
            folder.name += QStringLiteral(" (") + names[1] + QLatin1Char(')');
        out.push_back(std::move(folder));
    }
    // Sorting by place puts store first, then each folder down the path, so the result follows the
    // tree walk whatever order the query returned rows in.
    std::sort(out.begin(), out.end(),
              [](const ContactFolder& a, const ContactFolder& b) { return a.place < b.place; });
    return out;
}

// A small Fields object for "entry.Fields" without an argument.
class EntryFields : public vb::Object {
public:
    // Holds the entry by shared pointer, so the Fields object keeps it alive on its own.
    explicit EntryFields(std::shared_ptr<const AddressEntry> entry) : m_entry(std::move(entry)) {}
    QString typeName() const override { return QStringLiteral("Fields"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override
    {
        using enum vb::CallType;
        // Item and the default member both take one property tag and answer through
        // AddressEntry::Fields.
        static const vb::Member<EntryFields> members[] = {
            {"Item", Get, 1, 1, [](EntryFields& f, const vb::Args& x) { return f.m_entry->Fields(x[0].toLong()); }},
            {"", Get, 1, 1, [](EntryFields& f, const vb::Args& x) { return f.m_entry->Fields(x[0].toLong()); }},
        };
        return vb::invokeMember(*this, members, member, type, args);
    }

private:
    std::shared_ptr<const AddressEntry> m_entry;
};

// The AddressEntries collection: a snapshot of one list's entries, taken when AddressEntries was
// read, with 1-based Item.
class EntryList : public vb::Object {
public:
    explicit EntryList(std::vector<AddressEntryPtr> entries) : m_entries(std::move(entries)) {}
    QString typeName() const override { return QStringLiteral("AddressEntries"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override
    {
        using enum vb::CallType;
        static const vb::Member<EntryList> members[] = {
            {"Count", Get, 0, 0, [](EntryList& l, const vb::Args&) { return static_cast<int32_t>(l.m_entries.size()); }},
            {"Item", Get, 1, 1, [](EntryList& l, const vb::Args& x) { return l.item(x[0].toLong()); }},
            {"", Get, 1, 1, [](EntryList& l, const vb::Args& x) { return l.item(x[0].toLong()); }},
        };
        return vb::invokeMember(*this, members, member, type, args);
    }

private:
    AddressEntryPtr item(int32_t i) const
    {
        // Indices are 1-based as in scripts; 0, negatives and anything past Count raise NotFound.
        if (i < 1 || i > static_cast<int32_t>(m_entries.size()))
            vb::raiseError(err::NotFound, QStringLiteral("There is no address entry %1.").arg(i));
        return m_entries[static_cast<size_t>(i - 1)];
    }

private:
    std::vector<AddressEntryPtr> m_entries;
};

// The single slot that the scripted address books chain through; null means AddressBook shows the
// dialog.
ScriptedAddressBook*& currentScript()
{
    static ScriptedAddressBook* script = nullptr;
    return script;
}
}  // namespace

// ---- Registration --------------------------------------------------------------------------

namespace {
// Each ProgID with the factory of its class.
const std::pair<const QString*, com::Factory> kClasses[] = {
    {&kProgIdMAPIUtils, [] { return std::make_shared<MAPIUtils>(); }},
    {&kProgIdSafeMailItem, [] { return std::make_shared<SafeMailItem>(); }},
    {&kProgIdSafePostItem, [] { return std::make_shared<SafePostItem>(); }},
    {&kProgIdSafeContactItem, [] { return std::make_shared<SafeContactItem>(); }},
    {&kProgIdAddressLists, [] { return std::make_shared<AddressLists>(); }},
};
// Set by registerInstalledClasses: creation depends on the user's registration.
bool& onlyWhenInstalled()
{
    // False until registerInstalledClasses runs; classesRegistered reads it to decide whether the
    // user's registration also has to be present.
    static bool installedOnly = false;
    return installedOnly;
}
}  // namespace

// The factories create their objects unconditionally, whether or not the kit's class keys exist.
void registerClasses()
{
    onlyWhenInstalled() = false;
    for (const auto& [progId, factory] : kClasses)
        com::registerFactory(*progId, factory);
}

void registerInstalledClasses()
{
    onlyWhenInstalled() = true;
    // The registry is read at every creation, as the class registry is: a
    // set-up run while the program runs counts at its next creation. A
    // factory that gives nothing makes com raise 429.
    for (const auto& [progId, factory] : kClasses)
        com::registerFactory(*progId, [id = *progId, make = factory]() -> vb::ObjectPtr {
            // Checks the class key at each creation, so removing the registration makes the next
            // creation give null.
            return kitRegisteredForUser(id) ? make() : nullptr;
        });
}

void unregisterClasses()
{
    onlyWhenInstalled() = false;
    // kitProgIds names the same five ProgIDs as kClasses.
    for (const QString& id : kitProgIds())
        com::unregisterFactory(id);
}

bool classesRegistered()
{
    // Only MAPIUtils is checked, standing for all five classes; in installed-only mode its class
    // key must also exist for the user.
    return com::isRegistered(kProgIdMAPIUtils) && (!onlyWhenInstalled() || kitRegisteredForUser(kProgIdMAPIUtils));
}

// ---- Address entries -------------------------------------------------------------------------

vb::Variant AddressEntry::Fields(int32_t tag) const
{
    // Text properties answer in both their 8-bit and Unicode forms.
    const uint32_t id = static_cast<uint32_t>(tag) & 0xFFFF0000u;
    // The tag's low 16 bits are its value type and its high 16 bits its ID; 0x1234001E splits into
    // ID 0x12340000 and type 0x001E.
    const uint32_t kind = static_cast<uint32_t>(tag) & 0xFFFFu;
    // Only the two text types are answered; any other type gives an empty string, even for a known
    // ID.
    if (kind != 0x001E && kind != 0x001F)
        return QString();
    // Cases compare IDs only, so both text forms of a tag reach the same field; an unknown ID
    // gives an empty string.
    switch (id) {
    case static_cast<uint32_t>(PR_SMTP_ADDRESS) & 0xFFFF0000u: return m_d.smtpAddress;
    case static_cast<uint32_t>(PR_BUSINESS_TELEPHONE_NUMBER) & 0xFFFF0000u: return m_d.phone;
    case static_cast<uint32_t>(PR_DEPARTMENT_NAME) & 0xFFFF0000u: return m_d.department;
    case static_cast<uint32_t>(PR_DISPLAY_NAME) & 0xFFFF0000u: return m_d.name;
    case static_cast<uint32_t>(PR_EMAIL_ADDRESS) & 0xFFFF0000u: return m_d.address;
    case static_cast<uint32_t>(PR_ADDRTYPE) & 0xFFFF0000u: return m_d.type;
    default: return QString();
    }
}

namespace {
using enum vb::CallType;
// Fields without an argument: the Fields object, whose Item is Fields(tag).
vb::Variant fieldsOf(AddressEntry& e, const vb::Args& x)
{
    if (!x.empty())
        return e.Fields(x[0].toLong());
    // shared_from_this needs the entry to be owned by a shared pointer, as the entries made with
    // make_shared in this file are.
    return vb::Variant(std::make_shared<EntryFields>(std::static_pointer_cast<const AddressEntry>(e.shared_from_this())));
}

// ID and EntryID both answer the same identifier.
const vb::Member<AddressEntry> kAddressEntryMembers[] = {
    {"Name", Get, 0, 0, [](AddressEntry& e, const vb::Args&) { return e.Name(); }},
    {"Address", Get, 0, 0, [](AddressEntry& e, const vb::Args&) { return e.Address(); }},
    {"Type", Get, 0, 0, [](AddressEntry& e, const vb::Args&) { return e.Type(); }},
    {"ID", Get, 0, 0, [](AddressEntry& e, const vb::Args&) { return e.ID(); }},
    {"EntryID", Get, 0, 0, [](AddressEntry& e, const vb::Args&) { return e.ID(); }},
    {"Fields", Get, 0, 1, [](AddressEntry& e, const vb::Args& x) { return fieldsOf(e, x); }},
};
}  // namespace

vb::Variant AddressEntry::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kAddressEntryMembers, member, type, args);
}

// entryForAddress reads these back under the mailbox's SMTP address, so only values stored under
// that form of the address are found.
void setDirectoryAttributes(const QString& profile, const QString& address, const QString& phone,
                            const QString& department)
{
    outlook::store::setSetting(profile, directoryKey(address, "phone"), phone);
    outlook::store::setSetting(profile, directoryKey(address, "department"), department);
}

AddressEntryPtr entryForAddress(const outlook::SessionPtr& session, const QString& nameIn, const QString& addressIn)
{
    const QString name = nameIn.trimmed();
    const QString address = addressIn.trimmed();
    // With both name and address blank there is nothing to resolve, so the result is null.
    if (name.isEmpty() && address.isEmpty())
        return nullptr;
    const QString profile = outlook::access::profile(session);
    // Mailboxes are tried in the profile's order, and the first match wins.
    for (const auto& mb : outlook::store::mailboxes(profile)) {
        // With an address given, a mailbox matches by its SMTP or its directory form,
        // case-insensitively, and the name is ignored; with no address, only the display name is
        // compared.
        const bool same = (!address.isEmpty() && (mb.address.compare(address, Qt::CaseInsensitive) == 0 ||
                                                  directoryAddress(mb.address).compare(address, Qt::CaseInsensitive) == 0)) ||
                          (address.isEmpty() && mb.displayName.compare(name, Qt::CaseInsensitive) == 0);
        if (!same)
            continue;
        EntryData d;
        d.type = QStringLiteral("EX");
        // A name passed in is kept in place of the mailbox's display name.
        d.name = name.isEmpty() ? mb.displayName : name;
        d.address = directoryAddress(mb.address);
        d.smtpAddress = mb.address;
        // The directory entry ID is the fixed prefix, the hex of the directory address, and a
        // trailing "00".
        d.id = QLatin1String(kDirectoryEntryPrefix) + hexOf(d.address) + QStringLiteral("00");
        d.phone = outlook::store::setting(profile, directoryKey(mb.address, "phone"));
        d.department = outlook::store::setting(profile, directoryKey(mb.address, "department"));
        return std::make_shared<AddressEntry>(d);
    }
    // No mailbox matched, so this is a one-off SMTP entry whose address is taken as given, without
    // checking its form.
    EntryData d;
    d.type = QStringLiteral("SMTP");
    d.name = name.isEmpty() ? address : name;
    d.address = address;
    d.smtpAddress = address;
    // The hex covers name, type and address separated by NUL characters, so the same characters
    // split differently between the fields give a different ID.
    d.id = QLatin1String(kOneOffEntryPrefix) + hexOf(d.name + QChar(0) + d.type + QChar(0) + address) +
           QStringLiteral("00");
    return std::make_shared<AddressEntry>(d);
}

AddressEntryPtr entryForContact(const outlook::SessionPtr& session, const outlook::ItemPtr& contact)
{
    // A null contact, or one without an entry ID, gives null; AddressBook reports that as
    // NotFound.
    if (!contact || contact->EntryID().isEmpty())
        return nullptr;
    EntryData d;
    d.type = QStringLiteral("SMTP");
    d.name = contact->get(QStringLiteral("FullName")).toString();
    // FullName falls back to the Subject when it is empty.
    if (d.name.isEmpty())
        d.name = contact->Subject();
    d.address = contact->get(QStringLiteral("Email1Address")).toString();
    d.smtpAddress = d.address;
    d.phone = contact->get(QStringLiteral("BusinessTelephoneNumber")).toString();
    d.department = contact->get(QStringLiteral("Department")).toString();
    // The contact's entry ID goes in unchanged, between the 44-digit prefix and the 6-digit
    // suffix.
    d.id = QLatin1String(kContactEntryPrefix) + contact->EntryID() + QLatin1String(kContactEntrySuffix);
    return std::make_shared<AddressEntry>(d);
}

// ---- Address lists ---------------------------------------------------------------------------

AddressList::AddressList(outlook::SessionPtr session, QString name, QString id, QString folderId)
    : m_s(std::move(session)), m_name(std::move(name)), m_id(std::move(id)), m_folderId(std::move(folderId))
{
}

std::vector<AddressEntryPtr> AddressList::entries() const
{
    std::vector<AddressEntryPtr> out;
    // An empty folder ID marks the directory list: one entry per profile mailbox, each resolved by
    // its address so that it comes out as a directory entry.
    if (m_folderId.isEmpty()) {
        for (const auto& mb : outlook::store::mailboxes(outlook::access::profile(m_s)))
            if (auto e = entryForAddress(m_s, mb.displayName, mb.address))
                out.push_back(e);
        return out;
    }
    // Re-read on every call with nothing cached, so each AddressEntries read reflects the folder's
    // current items.
    auto items = outlook::MAPIFolder(m_s, m_folderId).Items();
    const int32_t n = items->Count();
    for (int32_t i = 1; i <= n; ++i) {
        // An item that fails to load or read is skipped, and the rest of the list is still built.
        vb::ignoreErrors([&] {
            auto item = items->Item(i);
            // Contacts whose first e-mail address is empty or only blanks are left out.
            if (!item->get(QStringLiteral("Email1Address")).toString().trimmed().isEmpty())
                if (auto e = entryForContact(m_s, item))
                    out.push_back(e);
        });
    }
    return out;
}

namespace {
using enum vb::CallType;
// Each read of AddressEntries builds a new EntryList from entries().
const vb::Member<AddressList> kAddressListMembers[] = {
    {"Name", Get, 0, 0, [](AddressList& l, const vb::Args&) { return l.Name(); }},
    {"ID", Get, 0, 0, [](AddressList& l, const vb::Args&) { return l.ID(); }},
    {"AddressEntries", Get, 0, 0, [](AddressList& l, const vb::Args&) { return std::make_shared<EntryList>(l.entries()); }},
};
}  // namespace

vb::Variant AddressList::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kAddressListMembers, member, type, args);
}

AddressLists::AddressLists() = default;
AddressLists::AddressLists(outlook::SessionPtr session) : m_s(std::move(session)) {}

const std::vector<AddressListPtr>& AddressLists::lists()
{
    // Built once per AddressLists object and reused afterwards; folders added later appear only in
    // a new object.
    if (m_lists)
        return *m_lists;
    // A session given to the constructor is used as it is. Otherwise the client's session is
    // tried, then the kit's own, which raises NotFound when no profile exists.
    if (!m_s)
        m_s = sessionOfApplication();
    if (!m_s)
        m_s = openOwnSession();
    std::vector<AddressListPtr> out;
    // The directory is always the first list, so Item(1) is the directory.
    out.push_back(std::make_shared<AddressList>(m_s, kDirectoryListName, QLatin1String(kDirectoryListId), QString()));
    // Contacts folders of the user's own mailbox and of the public folders;
    // other users' mailboxes in the profile are reached through the directory.
    QStringList otherStores;
    // Only the stores of non-primary mailboxes are left out; stores that belong to no mailbox stay
    // in.
    for (const auto& mb : outlook::store::mailboxes(outlook::access::profile(m_s)))
        if (!mb.primary)
            otherStores << mb.storeId;
    for (const ContactFolder& f : contactFolders(m_s, otherStores))
        out.push_back(std::make_shared<AddressList>(m_s, f.name, QLatin1String(kListPrefix) + f.id, f.id));
    m_lists = std::move(out);
    return *m_lists;
}

int32_t AddressLists::Count() { return static_cast<int32_t>(lists().size()); }

AddressListPtr AddressLists::Item(int32_t index)
{
    const auto& all = lists();
    // 1-based; the first call may open a session and build all the lists.
    if (index < 1 || index > static_cast<int32_t>(all.size()))
        vb::raiseError(err::NotFound, QStringLiteral("There is no address list %1.").arg(index));
    return all[static_cast<size_t>(index - 1)];
}

namespace {
using enum vb::CallType;
const vb::Member<AddressLists> kAddressListsMembers[] = {
    {"Count", Get, 0, 0, [](AddressLists& l, const vb::Args&) { return l.Count(); }},
    {"Item", Get, 1, 1, [](AddressLists& l, const vb::Args& x) { return l.Item(x[0].toLong()); }},
    {"", Get, 1, 1, [](AddressLists& l, const vb::Args& x) { return l.Item(x[0].toLong()); }},
};
}  // namespace

vb::Variant AddressLists::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kAddressListsMembers, member, type, args);
}

// ---- Recipients ------------------------------------------------------------------------------

QString SafeRecipient::Name() const { return m_entry ? m_entry->Name() : QString(); }
// Name and Address both give an empty string when the recipient holds no entry.
QString SafeRecipient::Address() const { return m_entry ? m_entry->Address() : QString(); }

namespace {
using enum vb::CallType;
// Type is read from the entry's Type, and is empty when there is no entry.
const vb::Member<SafeRecipient> kSafeRecipientMembers[] = {
    {"Name", Get, 0, 0, [](SafeRecipient& r, const vb::Args&) { return r.Name(); }},
    {"Address", Get, 0, 0, [](SafeRecipient& r, const vb::Args&) { return r.Address(); }},
    {"AddressEntry", Get, 0, 0, [](SafeRecipient& r, const vb::Args&) { return vb::ObjectPtr(r.AddressEntry()); }},
    {"Type", Get, 0, 0, [](SafeRecipient& r, const vb::Args&) { return r.AddressEntry() ? r.AddressEntry()->Type() : QString(); }},
};
}  // namespace

vb::Variant SafeRecipient::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kSafeRecipientMembers, member, type, args);
}

SafeRecipientPtr SafeRecipients::Item(int32_t index) const
{
    // 1-based against Count; an index out of range raises NotFound.
    if (index < 1 || index > Count())
        vb::raiseError(err::NotFound, QStringLiteral("There is no recipient %1.").arg(index));
    return m_items[static_cast<size_t>(index - 1)];
}

namespace {
using enum vb::CallType;
const vb::Member<SafeRecipients> kSafeRecipientsMembers[] = {
    {"Count", Get, 0, 0, [](SafeRecipients& r, const vb::Args&) { return r.Count(); }},
    {"Item", Get, 1, 1, [](SafeRecipients& r, const vb::Args& x) { return r.Item(x[0].toLong()); }},
    {"", Get, 1, 1, [](SafeRecipients& r, const vb::Args& x) { return r.Item(x[0].toLong()); }},
};
}  // namespace

vb::Variant SafeRecipients::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kSafeRecipientsMembers, member, type, args);
}

// ---- Scripted address book ---------------------------------------------------------------------

ScriptedAddressBook::ScriptedAddressBook() : m_before(currentScript()) { currentScript() = this; }
// Reinstates the book that was current at construction, so with nested scopes the inner book
// answers until its scope ends.
ScriptedAddressBook::~ScriptedAddressBook() { currentScript() = m_before; }

ScriptedAddressBook& ScriptedAddressBook::pickContact(const QString& contactEntryId)
{
    // Answers queue in call order, and each AddressBook call takes at most one of them.
    m_queue.push_back({Answer::Contact, contactEntryId, {}, {}});
    return *this;
}
ScriptedAddressBook& ScriptedAddressBook::pickAddress(const QString& name, const QString& address)
{
    m_queue.push_back({Answer::Address, {}, name, address});
    return *this;
}
ScriptedAddressBook& ScriptedAddressBook::cancel()
{
    m_queue.push_back({Answer::Cancel, {}, {}, {}});
    return *this;
}

// Every call is recorded, answered or not; an empty queue gives no answer, which AddressBook
// treats like a cancel.
std::optional<ScriptedAddressBook::Answer> ScriptedAddressBook::take(const AddressBookCall& call)
{
    m_calls.push_back(call);
    if (m_queue.empty())
        return std::nullopt;
    Answer a = m_queue.front();
    m_queue.pop_front();
    return a;
}

// ---- MAPIUtils -------------------------------------------------------------------------------

MAPIUtils::MAPIUtils() = default;
MAPIUtils::~MAPIUtils() = default;

// The client's session is preferred on every call; the own session is opened once, at first need,
// and kept until Cleanup.
outlook::SessionPtr MAPIUtils::session()
{
    if (auto s = sessionOfApplication())
        return s;
    if (!m_own)
        m_own = openOwnSession();
    return m_own;
}

SafeRecipientsPtr MAPIUtils::AddressBook(const vb::Variant&, const QString& title, bool oneAddress,
                                         bool forceResolution, int recipLists, const QString& toLabel,
                                         const QString& ccLabel, const QString& bccLabel)
{
    // These parameters go both to the script, which records them, and to the dialog, which uses
    // the title, the To label and forceResolution.
    const AddressBookCall call{title, oneAddress, forceResolution, recipLists, toLabel, ccLabel, bccLabel};
    auto s = session();
    AddressEntryPtr chosen;
    // While a script is current, the dialog never opens and no lists are read.
    if (ScriptedAddressBook* script = currentScript()) {
        const auto answer = script->take(call);
        if (answer && answer->kind == ScriptedAddressBook::Answer::Contact) {
            // A contact answer is looked up by its entry ID in this session; a missing contact
            // raises NotFound.
            chosen = entryForContact(s, outlook::access::itemFor(s, answer->entryId));
            if (!chosen)
                vb::raiseError(err::NotFound, QStringLiteral("The contact %1 does not exist.").arg(answer->entryId));
        } else if (answer && answer->kind == ScriptedAddressBook::Answer::Address) {
            // An address answer resolves like any typed address: to the directory entry of a
            // matching mailbox, otherwise to a one-off SMTP entry.
            chosen = entryForAddress(s, answer->name, answer->address);
        }
    } else {
        // All lists and all their entries are read before the dialog opens, so every contacts
        // folder is loaded in full.
        AddressLists lists(s);
        std::vector<std::pair<QString, std::vector<AddressEntryPtr>>> content;
        for (int32_t i = 1; i <= lists.Count(); ++i) {
            auto l = lists.Item(i);
            content.emplace_back(l->Name(), l->entries());
        }
        chosen = runAddressBookDialog(call, content);
    }
    // Zero or one recipient: none after a cancel, an unanswered script, or a dialog that closed
    // without a choice.
    std::vector<SafeRecipientPtr> out;
    if (chosen)
        out.push_back(std::make_shared<SafeRecipient>(chosen));
    return std::make_shared<SafeRecipients>(std::move(out));
}

outlook::ItemPtr MAPIUtils::GetItemFromID(const QString& entryId, const QString& storeId)
{
    // Resolves through the namespace of the current session, so the client's session is used when
    // there is one.
    return outlook::NameSpace(session()).GetItemFromID(entryId, storeId);
}

// The sendOutbox result is returned here, but the script member drops it.
int MAPIUtils::DeliverNow() { return outlook::store::sendOutbox(outlook::access::profile(session())); }

// The next call opens a new own session; a client session is not affected.
void MAPIUtils::Cleanup() { m_own.reset(); }

namespace {
using enum vb::CallType;
vb::Variant addressBook(MAPIUtils& u, const vb::Args& x)
{
    // By position: 1 is the title, 2 and 3 are the two flags (false when omitted), 4 is recipLists
    // (1 when omitted), and 5 to 7 are the three labels.
    const vb::Variant one = arg(x, 2), force = arg(x, 3), lists = arg(x, 4);
    return vb::Variant(u.AddressBook(arg(x, 0), textArg(x, 1), one.isEmpty() ? false : one.toBoolean(),
                                     force.isEmpty() ? false : force.toBoolean(), lists.isEmpty() ? 1 : lists.toLong(),
                                     textArg(x, 5), textArg(x, 6), textArg(x, 7)));
}

// AddressBook takes zero to eight arguments; GetItemFromID needs the entry ID and takes an
// optional store ID.
const vb::Member<MAPIUtils> kMAPIUtilsMembers[] = {
    {"AddressBook", Method, 0, 8, [](MAPIUtils& u, const vb::Args& x) { return addressBook(u, x); }},
    {"GetItemFromID", Method, 1, 2,
     [](MAPIUtils& u, const vb::Args& x) { return vb::ObjectPtr(u.GetItemFromID(x[0].toString(), textArg(x, 1))); }},
    {"DeliverNow", Method, 0, 0, [](MAPIUtils& u, const vb::Args&) { u.DeliverNow(); }},
    {"Cleanup", Method, 0, 0, [](MAPIUtils& u, const vb::Args&) { u.Cleanup(); }},
};
}  // namespace

vb::Variant MAPIUtils::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kMAPIUtilsMembers, member, type, args);
}

// ---- Safe items ---------------------------------------------------------------------------------

void SafeItem::SetItem(const vb::ObjectPtr& item)
{
    // Only items of the client's object model are accepted; any other object, or none, raises
    // InvalidParameter and keeps the previous item.
    auto typed = std::dynamic_pointer_cast<outlook::ItemBase>(item);
    if (!typed)
        vb::raiseError(err::InvalidParameter, QStringLiteral("The kit's item needs a message of the mail client."));
    m_item = std::move(typed);
}

vb::Variant SafeItem::stored(const QString& property) const
{
    if (!m_item)
        vb::raiseError(err::NoItem, kItemNotSet);
    // The name is mapped to its built-in spelling, and a property missing from the stored state
    // gives that name's built-in default.
    const QString canon = outlook::access::builtinName(property);
    const outlook::access::ItemState state = outlook::access::storedState(*m_item);
    return state.props.value(canon, outlook::access::builtinDefault(canon));
}

// Subject and Body read the stored state through stored, and raise NoItem when no item is set.
QString SafeItem::Subject() const { return stored(QStringLiteral("Subject")).toString(); }
QString SafeItem::Body() const { return stored(QStringLiteral("Body")).toString(); }
// A plain-text item gives its text as HTML, as the object model does.
QString SafeItem::HTMLBody() const
{
    if (!m_item)
        vb::raiseError(err::NoItem, kItemNotSet);
    return outlook::access::htmlBody(outlook::access::storedState(*m_item));
}

AddressEntryPtr SafeItem::Sender() const
{
    if (!m_item)
        vb::raiseError(err::NoItem, kItemNotSet);
    // Name and address from one read of the item (its body may be megabytes).
    const outlook::access::ItemState state = outlook::access::storedState(*m_item);
    auto value = [&](const QString& name) {
        return state.props.value(name, outlook::access::builtinDefault(name)).toString();
    };
    // A sender that matches a profile mailbox comes back as a directory entry, any other sender as
    // a one-off SMTP entry, and a sender with both values blank as null.
    return entryForAddress(m_item->session(), value(QStringLiteral("SenderName")), value(QStringLiteral("SenderEmailAddress")));
}

void SafeItem::SaveAs(const QString& pathIn, const vb::Variant& typeIn)
{
    if (!m_item)
        vb::raiseError(err::NoItem, kItemNotSet);
    // An omitted type saves as a message file.
    const int32_t type = typeIn.isEmpty() ? outlook::olMSG : typeIn.toLong();
    const outlook::access::ItemState state = outlook::access::storedState(*m_item);
    QByteArray bytes;
    // Type 9 is written the same way as olMSG.
    if (type == outlook::olMSG || type == 9) {
        bytes = outlook::access::messageFileBytes(state);
    } else if (type == outlook::olTXT) {
        // Plain text is a Subject line, a blank line and the body, encoded as UTF-8; missing
        // properties read as empty here, without the built-in defaults.
        const QString text = QStringLiteral("Subject: ") + state.props.value(QStringLiteral("Subject")).toString() +
                             QStringLiteral("\r\n\r\n") + state.props.value(QStringLiteral("Body")).toString();
        bytes = text.toUtf8();
    } else {
        // Any other type raises before the path is opened, so an existing file keeps its contents.
        vb::raiseError(err::InvalidParameter, QStringLiteral("The save type %1 is not supported.").arg(type));
    }
    QString path = QDir::cleanPath(vb::toNativePath(pathIn.trimmed()));
    QFile f(path);
    // A blank path, a directory, a file that cannot be opened, or a short write each raise
    // WriteFailed.
    if (pathIn.trimmed().isEmpty() || QFileInfo(path).isDir() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(bytes) != bytes.size())
        vb::raiseError(err::WriteFailed, QStringLiteral("The message cannot be saved as %1.").arg(pathIn));
}

void SafeItem::Send()
{
    if (!m_item)
        vb::raiseError(err::NoItem, kItemNotSet);
    // A wrapped item that is not a MailItem raises InvalidParameter.
    auto mail = std::dynamic_pointer_cast<outlook::MailItem>(m_item);
    if (!mail)
        vb::raiseError(err::InvalidParameter, QStringLiteral("Only a mail can be sent."));
    mail->Send();
}

namespace {
using enum vb::CallType;
// Item can be read, and set with either Let or Set; the new item is the last argument.
const vb::Member<SafeItem> kSafeItemMembers[] = {
    {"Item", Get, 0, 0, [](SafeItem& i, const vb::Args&) { return vb::ObjectPtr(i.Item()); }},
    {"Item", Let, 1, 1, [](SafeItem& i, const vb::Args& x) { i.SetItem(x.back().toObject()); }},
    {"Item", Set, 1, 1, [](SafeItem& i, const vb::Args& x) { i.SetItem(x.back().toObject()); }},
    {"Subject", Get, 0, 0, [](SafeItem& i, const vb::Args&) { return i.Subject(); }},
    {"Body", Get, 0, 0, [](SafeItem& i, const vb::Args&) { return i.Body(); }},
    {"HTMLBody", Get, 0, 0, [](SafeItem& i, const vb::Args&) { return i.HTMLBody(); }},
    {"Sender", Get, 0, 0, [](SafeItem& i, const vb::Args&) { return vb::ObjectPtr(i.Sender()); }},
    {"SaveAs", Method, 1, 2, [](SafeItem& i, const vb::Args& x) { i.SaveAs(x[0].toString(), arg(x, 1)); }},
    {"Send", Method, 0, 0, [](SafeItem& i, const vb::Args&) { i.Send(); }},
};
}  // namespace

vb::Variant SafeItem::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    // Only members in the table are answered here; everything else falls through to the code
    // below.
    if (auto answer = vb::tryInvokeMember(*this, kSafeItemMembers, member, type, args))
        return *answer;
    // Other members, and writes, go to the wrapped item, as the kit passes
    // them through.
    const bool put = type == vb::CallType::Let || type == vb::CallType::Set;
    // A write through an empty wrapper raises NoItem, while any other call on an empty wrapper
    // goes to the base object.
    if (put && !m_item)
        vb::raiseError(err::NoItem, kItemNotSet);
    if (m_item)
        return m_item->invoke(member, type, args);
    return Object::invoke(member, type, args);
}

QString SafeContactItem::Email1Address() const { return stored(QStringLiteral("Email1Address")).toString(); }

namespace {
using enum vb::CallType;
const vb::Member<SafeContactItem> kSafeContactItemMembers[] = {
    {"Email1Address", Get, 0, 0, [](SafeContactItem& c, const vb::Args&) { return c.Email1Address(); }},
};
}  // namespace

vb::Variant SafeContactItem::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    // Email1Address is answered first; every other member goes on to the SafeItem members and then
    // to the wrapped item.
    if (auto answer = vb::tryInvokeMember(*this, kSafeContactItemMembers, member, type, args))
        return *answer;
    return SafeItem::invoke(member, type, args);
}

}  // namespace mapikit
