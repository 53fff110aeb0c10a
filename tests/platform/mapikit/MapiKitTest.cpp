// The MAPI kit over the mail store: kit missing vs present, sender and
// contact lookups, the cuts of list and entry identifiers, the scripted
// address book, message files and sending through the kit.
#include "platform/com/Com.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreAccess.h"
#include "tests/support/PlatformFixture.h"

#include <QApplication>
#include <QDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace mapikit;
using outlook::FolderPtr;
using outlook::ItemPtr;

namespace {

// Goes through com::CallByName by member name, as script callers of the kit do, rather than
// through the C++ classes; the member name is Latin-1, and with no arguments and no call type
// given it is a property Get.
vb::Variant call(const vb::ObjectPtr& o, const char* member, std::vector<vb::Variant> args = {},
                 vb::CallType type = vb::CallType::Get)
{
    return com::CallByName(o, QString::fromLatin1(member), type, args);
}
// Reads a member through the late-bound path and converts the result to a string, so a member that
// yields nothing compares equal to an empty QString.
QString text(const vb::ObjectPtr& o, const char* member, std::vector<vb::Variant> args = {})
{
    return call(o, member, std::move(args)).toString();
}
// Binds the kit wrapper to an item through a property Set on Item, the late-bound way; the secured
// members read below need this first, since a wrapper without an item fails with NoItem.
void setItem(const vb::ObjectPtr& safe, const vb::ObjectPtr& item)
{
    call(safe, "Item", {vb::Variant(item)}, vb::CallType::Set);
}

// Each test starts from the profile fixture with one more mailbox and the kit classes registered
// in the process; TearDown unregisters them and lifts every prog id block, so a test that stops
// part-way through cannot leave a class missing or blocked for the next one.
class KitTest : public testsupport::ProfileTest {
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        // The extra mailbox supplies the directory (EX) sender and the mailbox recipient used by
        // the sender, address book and sending tests.
        outlook::store::addMailbox(profile, QStringLiteral("Sam O'Neil"), QStringLiteral("sam@helpdesk.example"));
        registerClasses();
    }
    void TearDown() override
    {
        unregisterClasses();
        // Lifts any blockProgId a failed test may have left behind before the fixture is torn
        // down.
        com::unblockAll();
        ProfileTest::TearDown();
    }

    // Delivers through the store into the default Inbox and reopens the message by entry id, so
    // callers get the item as stored rather than an object built in memory.
    ItemPtr deliver(const QString& from, const QString& subject, const QString& body = QStringLiteral("Hello"))
    {
        const QString id = outlook::store::deliverMessage(
            profile, ns->GetDefaultFolder(outlook::olFolderInbox)->EntryID(), mail(from, subject, body));
        return ns->GetItemFromID(id);
    }
    // Every contact gets the same phone, company and department, so the Fields lookups later can
    // compare against fixed text; it is saved so that its entry id can be checked and looked up.
    ItemPtr contact(const FolderPtr& f, const QString& name, const QString& email)
    {
        auto c = std::dynamic_pointer_cast<outlook::ContactItem>(f->Items()->Add(QStringLiteral("IPM.Contact")));
        c->SetFullName(name);
        c->SetEmail1Address(email);
        c->SetBusinessTelephoneNumber(QStringLiteral("+1 555 0100"));
        c->SetCompanyName(QStringLiteral("Example Ltd"));
        c->SetDepartment(QStringLiteral("Accounts"));
        c->Save();
        return c;
    }
    // Adds a contacts folder under all public folders; each test that needs it calls this once.
    FolderPtr publicContacts()
    {
        return ns->GetDefaultFolder(outlook::olPublicFoldersAllPublicFolders)
            ->Folders()
            ->Add(QStringLiteral("Customers"), int32_t(outlook::olFolderContacts));
    }
};

TEST_F(KitTest, KitMissingUntilRegisteredAndWhileBlocked)
{
    // Each prog id must create an object whose typeName is the part after the first dot, e.g. the
    // MAPIUtils prog id gives "MAPIUtils" below.
    const QStringList ids = {kProgIdMAPIUtils, kProgIdSafeMailItem, kProgIdSafePostItem, kProgIdSafeContactItem,
                             kProgIdAddressLists};
    for (const QString& id : ids)
        EXPECT_EQ(com::CreateObject(id)->typeName(), id.section(QLatin1Char('.'), 1)) << id.toStdString();
    EXPECT_TRUE(classesRegistered());

    // A block overrides a registration that is present; it is lifted right away so the later
    // checks see the class again.
    com::blockProgId(kProgIdMAPIUtils);
    EXPECT_VB_ERROR(com::CreateObject(kProgIdMAPIUtils), vb::err::CannotCreateObject);
    com::unblockAll();

    // With the in-process classes gone, all five prog ids fail; registering twice must still leave
    // one working registration.
    unregisterClasses();
    EXPECT_FALSE(classesRegistered());
    for (const QString& id : ids)
        EXPECT_VB_ERROR(com::CreateObject(id), vb::err::CannotCreateObject);
    registerClasses();
    registerClasses();  // idempotent
    EXPECT_EQ(com::CreateObject(kProgIdMAPIUtils)->typeName(), QStringLiteral("MAPIUtils"));
}

TEST_F(KitTest, InstalledClassesCreatableOnlyWhileTheUserRegistrationIsThere)
{
    // The test gets its own registry file, whose bytes are compared after the per-user
    // registration below.
    testsupport::RegistryFile registry;
    unregisterClasses();
    // After this, creation depends on the per-user registration alone, since the in-process
    // classes were removed on the line before.
    registerInstalledClasses();
    // Before the set-up: every class is missing.
    EXPECT_FALSE(classesRegistered());
    for (const QString& id : kitProgIds())
        EXPECT_VB_ERROR(com::CreateObject(id), vb::err::CannotCreateObject);

    // The set-up's registration, twice as once: each class is created, with
    // no restart of the program.
    registerKitForUser();
    // Snapshot of the registry file after one registration; a second registration must leave
    // exactly the same bytes.
    QFile file(registry.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray once = file.readAll();
    file.close();
    registerKitForUser();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), once);
    file.close();
    EXPECT_TRUE(classesRegistered());
    for (const QString& id : kitProgIds()) {
        // kitRegisteredForUser has to agree with classesRegistered for each prog id, and each
        // class must be creatable without a restart.
        EXPECT_TRUE(kitRegisteredForUser(id)) << id.toStdString();
        EXPECT_EQ(com::CreateObject(id)->typeName(), id.section(QLatin1Char('.'), 1)) << id.toStdString();
    }

    // Removed (twice as once): missing again.
    unregisterKitForUser();
    // A second removal must not fail even though nothing is left to remove.
    unregisterKitForUser();
    EXPECT_FALSE(classesRegistered());
    for (const QString& id : kitProgIds())
        EXPECT_VB_ERROR(com::CreateObject(id), vb::err::CannotCreateObject);

    // Tests and tools that bring the kit along do not ask the registry.
    registerClasses();
    EXPECT_EQ(com::CreateObject(kProgIdMAPIUtils)->typeName(), QStringLiteral("MAPIUtils"));
}

TEST_F(KitTest, SenderOfOutsideAndMailboxSendersLateBound)
{
    // The attributes are keyed by the mailbox address in upper case, yet the mailbox case below,
    // with a lower-case address, still gets the phone and department, so the directory match
    // ignores case.
    setDirectoryAttributes(profile, QStringLiteral("SAM@helpdesk.example"), QStringLiteral("+1 555 0123"),
                           QStringLiteral("Second Level"));
    // addressHasAt splits the three kinds of sender: an outside SMTP address, a directory (EX)
    // entry whose Address has no '@', and a bounce with an empty address.
    struct Case {
        QString from, name, type, smtp, phone, department;
        bool addressHasAt;
    } cases[] = {
        {QStringLiteral("Carl Caller <carl@customer.example>"), QStringLiteral("Carl Caller"), QStringLiteral("SMTP"),
         QStringLiteral("carl@customer.example"), {}, {}, true},
        {QStringLiteral("\"Sam O'Neil\" <sam@helpdesk.example>"), QStringLiteral("Sam O'Neil"), QStringLiteral("EX"),
         QStringLiteral("sam@helpdesk.example"), QStringLiteral("+1 555 0123"), QStringLiteral("Second Level"), false},
        // A bounce's sender has a name and no address.
        {QStringLiteral("MAILER-DAEMON"), QStringLiteral("MAILER-DAEMON"), QStringLiteral("SMTP"), {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toStdString());
        ItemPtr mail = deliver(c.from, QStringLiteral("Printer broken"));
        auto safe = com::CreateObject(kProgIdSafeMailItem);
        setItem(safe, mail);
        auto sender = call(safe, "Sender").toObject();
        ASSERT_TRUE(sender);
        EXPECT_EQ(text(sender, "Name"), c.name);
        EXPECT_EQ(text(sender, "Type"), c.type);
        // Only SMTP senders show their SMTP address in Address; for every case the SMTP address is
        // read from Fields(PR_SMTP_ADDRESS).
        EXPECT_EQ(text(sender, "Address").contains(QLatin1Char('@')), c.addressHasAt);
        if (c.addressHasAt) {
            EXPECT_EQ(text(sender, "Address"), c.smtp);
        }
        EXPECT_EQ(text(sender, "Fields", {vb::Variant(PR_SMTP_ADDRESS)}), c.smtp);
        EXPECT_EQ(text(sender, "Fields", {vb::Variant(PR_BUSINESS_TELEPHONE_NUMBER)}), c.phone);
        EXPECT_EQ(text(sender, "Fields", {vb::Variant(PR_DEPARTMENT_NAME)}), c.department);
        // An unknown property tag gives empty text, not an error.
        EXPECT_EQ(text(sender, "Fields", {vb::Variant(int32_t(0x12340003))}), QString());  // unknown: empty
        // The entry ID is upper-case hexadecimal.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(text(sender, "ID")).hasMatch());
        EXPECT_EQ(text(safe, "Subject"), QStringLiteral("Printer broken"));
        EXPECT_EQ(text(safe, "Body").trimmed(), QStringLiteral("Hello"));
    }

    // An item that names no sender has none; a kit item without Item fails.
    ItemPtr draft = ns->GetDefaultFolder(outlook::olFolderDrafts)->Items()->Add();
    draft->Save();
    // Built directly without an Item, a secured member fails with NoItem before any item is set.
    auto safe = std::make_shared<SafeMailItem>();
    EXPECT_VB_ERROR(safe->Subject(), err::NoItem);
    safe->SetItem(draft);
    EXPECT_EQ(safe->Sender(), nullptr);
    // An object that is not an item is refused as the wrapper's Item.
    EXPECT_VB_ERROR(safe->SetItem(std::make_shared<MAPIUtils>()), err::InvalidParameter);
}

TEST_F(KitTest, SafeItemsReadTheItemAsStored)
{
    // The post is stored with an HTML body; the Body set after Post stays in memory only.
    auto post = std::dynamic_pointer_cast<outlook::PostItem>(
        ns->GetDefaultFolder(outlook::olPublicFoldersAllPublicFolders)->Items()->Add(QStringLiteral("IPM.Post")));
    post->SetSubject(QStringLiteral("Ticket"));
    post->SetHTMLBody(QStringLiteral("<html><body><p>Screen is <b>dark</b></p></body></html>"));
    post->Post();
    post->SetBody(QStringLiteral("changed, not saved"));

    auto safe = com::CreateObject(kProgIdSafePostItem);
    setItem(safe, post);
    // The wrapper reads the stored HTML, not the unsaved change; its Body is the stored HTML with
    // the tags dropped.
    EXPECT_EQ(text(safe, "HTMLBody"), QStringLiteral("<html><body><p>Screen is <b>dark</b></p></body></html>"));
    EXPECT_TRUE(text(safe, "Body").contains(QStringLiteral("Screen is dark")));
    // Item returns the same object that was set, not a copy.
    EXPECT_EQ(call(safe, "Item").toObject(), vb::ObjectPtr(post));
    // Members the kit does not secure pass through to the item.
    EXPECT_EQ(text(safe, "MessageClass"), QStringLiteral("IPM.Post"));
    // Once saved, the object's text is the stored one; then another process
    // saves the item: the kit reads its text, though this object keeps its own.
    post->Save();
    EXPECT_EQ(text(safe, "Body"), QStringLiteral("changed, not saved"));
    // A second session opens the same item by entry id and stores text with quotes, a backslash,
    // control characters, accented and non-BMP characters and lone surrogates around an 'x'.
    auto theirs = mailProfile().openOther()->GetNamespace(QStringLiteral("MAPI"))->GetItemFromID(post->EntryID());
    theirs->SetBody(QStringLiteral("changed \"elsewhere\"\\\r\n\t\x01 \u00e9\u20ac\U0001F600 ") + QChar(0xD800) + QChar(u'x') +
                    QChar(0xDC00));
    theirs->Save();
    // The first session's object keeps its own text, while the wrapper reads what the other
    // session stored.
    EXPECT_EQ(post->Body(), QStringLiteral("changed, not saved"));
    EXPECT_EQ(text(safe, "Body"), theirs->Body());
    EXPECT_EQ(text(safe, "HTMLBody"), theirs->get(QStringLiteral("HTMLBody")).toString());

    // A plain-text mail gives its text as HTML with its lines kept, exactly
    // as the object model gives it.
    auto mailSafe = com::CreateObject(kProgIdSafeMailItem);
    auto plain = deliver(QStringLiteral("carl@customer.example"), QStringLiteral("Plain"),
                         QStringLiteral("The printer jams.\r\n\r\nRegards,\r\nCarl"));
    setItem(mailSafe, plain);
    const QString html = text(mailSafe, "HTMLBody");
    // Each CRLF becomes a <br>, e.g. "jams.\r\n\r\nRegards" gives "jams.<br><br>Regards".
    EXPECT_TRUE(html.contains(QStringLiteral("The printer jams.<br><br>Regards,<br>Carl"))) << html.toStdString();
    EXPECT_EQ(html, plain->get(QStringLiteral("HTMLBody")).toString());
}

TEST_F(KitTest, AddressListIdsEndInContactFolderIds)
{
    FolderPtr mine = ns->GetDefaultFolder(outlook::olFolderContacts);
    FolderPtr shared = publicContacts();
    // Folder entry ids are 48 characters in the mailbox and 92 in the public folders; the list ID
    // checks below cut by these lengths.
    ASSERT_EQ(mine->EntryID().size(), 48);
    ASSERT_EQ(shared->EntryID().size(), 92);

    auto lists = com::CreateObject(kProgIdAddressLists);
    const int32_t count = call(lists, "Count").toLong();
    // The three lists: the directory, the mailbox contacts and the public contacts folder.
    ASSERT_EQ(count, 3);
    QStringList ids;
    // The callers walk 0 ... Count with failures ignored.
    for (int32_t i = 0; i <= count + 1; ++i)
        vb::ignoreErrors([&] { ids << text(call(lists, "Item", {vb::Variant(i)}).toObject(), "ID"); });
    ASSERT_EQ(ids.size(), 3);

    // Returns empty when the id names no folder, since the lookup error is swallowed.
    auto folderFor = [&](const QString& id) -> QString {
        QString found;
        vb::ignoreErrors([&] { found = ns->GetFolderFromID(id)->EntryID(); });
        return found;
    };
    // The directory embeds no folder.
    EXPECT_TRUE(folderFor(ids[0].right(48)).isEmpty() && folderFor(ids[0].right(92)).isEmpty());
    // The mailbox's contacts: last 48; the public contacts folder: last 92.
    EXPECT_EQ(folderFor(ids[1].right(48)), mine->EntryID());
    // The public list's last 48 characters name no folder; only its 92-character tail does, so a
    // caller must cut by the folder's kind of id.
    EXPECT_TRUE(folderFor(ids[2].right(48)).isEmpty());
    EXPECT_EQ(folderFor(ids[2].right(92)), shared->EntryID());
}

// The address lists follow the folder tree as it is now: contacts folders in
// the order a walk of the tree meets them (a folder added later under an
// earlier folder comes first), named with their parent below the top, none
// of another user's mailbox; what another connection adds, renames or
// deletes shows in the next collection.
TEST_F(KitTest, AddressListsFollowTheFolderTreeAsItChanges)
{
    // Team lies in the other mailbox's tree and gets no list; Vendors, in the user's Inbox, comes
    // before Contacts because the walk meets Inbox first.
    FolderPtr mine = ns->GetDefaultFolder(outlook::olFolderContacts);
    publicContacts();
    mine->Folders()->Add(QStringLiteral("Suppliers"), int32_t(outlook::olFolderContacts));
    mine->Folders()->Add(QStringLiteral("Notes"), int32_t(outlook::olFolderInbox));  // a mail folder: no list
    outlook::store::createFolderPath(profile, QStringLiteral("\\\\Mailbox - Sam O'Neil\\Contacts\\Team"), {}, 2);
    const QString vendors =
        outlook::store::createFolderPath(profile, QStringLiteral("\\\\Mailbox - Ann Support\\Inbox\\Vendors"), {}, 2);
    // A new AddressLists is built on each call, so each read sees the tree as it is at that
    // moment.
    auto names = [] {
        QStringList out;
        AddressLists lists;
        for (int32_t i = 1; i <= lists.Count(); ++i)
            out << lists.Item(i)->Name();
        return out;
    };
    EXPECT_EQ(names(), QStringList({"Mailbox Directory", "Vendors (Inbox)", "Contacts", "Suppliers (Contacts)",
                                    "Customers (All Public Folders)"}));

    // A second connection to the profile makes the changes, which this session sees only through a
    // new collection.
    auto other = outlook::access::attach(profile);
    outlook::MAPIFolder(other, vendors).SetName(QStringLiteral("Partners"));
    outlook::MAPIFolder(other, vendors)
        .Folders()
        ->Add(QStringLiteral("Abroad"), int32_t(outlook::olFolderContacts));
    // The added folder comes right after its parent, named with the parent's new name.
    EXPECT_EQ(names(), QStringList({"Mailbox Directory", "Partners (Inbox)", "Abroad (Partners)", "Contacts",
                                    "Suppliers (Contacts)", "Customers (All Public Folders)"}));
    // Deleting the parent also removes the list of the folder beneath it.
    outlook::MAPIFolder(other, vendors).Delete();
    EXPECT_EQ(names(), QStringList({"Mailbox Directory", "Contacts", "Suppliers (Contacts)",
                                    "Customers (All Public Folders)"}));
}

TEST_F(KitTest, ContactEntryIdsHoldTheContactIdAndLeadBackToIt)
{
    FolderPtr mine = ns->GetDefaultFolder(outlook::olFolderContacts);
    FolderPtr shared = publicContacts();
    ItemPtr mineContact = contact(mine, QStringLiteral("Carl Caller"), QStringLiteral("carl@customer.example"));
    ItemPtr sharedContact = contact(shared, QStringLiteral("Dora O'Hara"), QStringLiteral("dora@customer.example"));
    // Contact entry ids are 48 characters in the mailbox and 140 in the public folder.
    ASSERT_EQ(mineContact->EntryID().size(), 48);
    ASSERT_EQ(sharedContact->EntryID().size(), 140);

    // The book answers AddressBook calls from its queue in order, one pick per call, and records
    // each call's arguments.
    ScriptedAddressBook book;
    book.pickContact(mineContact->EntryID()).pickContact(sharedContact->EntryID());
    auto utils = com::CreateObject(kProgIdMAPIUtils);
    auto pick = [&] {
        // No recipients, the title, then two flags recorded as oneAddress and forceResolution, a
        // count of 1, the to-label and two empty strings.
        auto recips = call(utils, "AddressBook",
                           {vb::Variant(), "Pick Caller", true, true, int32_t(1), "=>", "", ""}, vb::CallType::Method)
                          .toObject();
        // The AddressEntry of the first recipient returned.
        return call(call(recips, "Item", {int32_t(1)}).toObject(), "AddressEntry").toObject();
    };
    auto e1 = pick();
    auto e2 = pick();
    ASSERT_EQ(book.calls().size(), 2u);
    EXPECT_EQ(book.calls()[0].title, QStringLiteral("Pick Caller"));
    EXPECT_EQ(book.calls()[0].toLabel, QStringLiteral("=>"));
    EXPECT_TRUE(book.calls()[0].oneAddress && book.calls()[0].forceResolution);

    const QString id1 = text(e1, "ID"), id2 = text(e2, "ID");
    // An entry ID ends with the contact's entry id followed by six more characters: 48+6=54 for
    // the mailbox contact, 140+6=146 for the public one.
    EXPECT_EQ(id1.right(54).left(48), mineContact->EntryID());
    EXPECT_EQ(id2.right(146).left(140), sharedContact->EntryID());
    EXPECT_EQ(text(e1, "Type"), QStringLiteral("SMTP"));
    EXPECT_EQ(text(e2, "Name"), QStringLiteral("Dora O'Hara"));
    EXPECT_EQ(text(e2, "Address"), QStringLiteral("dora@customer.example"));
    // Fields reads the contact's own phone and department, which contact() set.
    EXPECT_EQ(text(e1, "Fields", {vb::Variant(PR_BUSINESS_TELEPHONE_NUMBER)}), QStringLiteral("+1 555 0100"));
    EXPECT_EQ(text(e1, "Fields", {vb::Variant(PR_DEPARTMENT_NAME)}), QStringLiteral("Accounts"));

    // The contact through the kit: GetItemFromID with its folder's store id,
    // then the safe contact's first address.
    for (const auto& [c, f] : {std::pair{mineContact, mine}, std::pair{sharedContact, shared}}) {
        // Each contact is opened by its entry id with its own folder's store id, and the wrapper's
        // Email1Address matches the object model's.
        auto item = call(utils, "GetItemFromID", {c->EntryID(), f->StoreID()}, vb::CallType::Method).toObject();
        auto safe = com::CreateObject(kProgIdSafeContactItem);
        setItem(safe, item);
        EXPECT_EQ(text(safe, "Email1Address"), c->get(QStringLiteral("Email1Address")).toString());
    }
    // The right entry id with another store's id is not found.
    EXPECT_VB_ERROR(call(utils, "GetItemFromID", {mineContact->EntryID(), shared->StoreID()}, vb::CallType::Method),
                    err::NotFound);
    EXPECT_VB_ERROR(call(utils, "GetItemFromID", {QString(48, QLatin1Char('0'))}, vb::CallType::Method), err::NotFound);

    // The contacts list names the contacts that have an address.
    auto lists = std::make_shared<AddressLists>();
    // Item(2) is the mailbox contacts list; its one entry has the same ID as the picked contact,
    // so picks and list entries agree.
    const auto entries = lists->Item(2)->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->ID(), id1);
}

TEST_F(KitTest, AddressBookAnswersMailboxesOutsideAddressesAndCancel)
{
    setDirectoryAttributes(profile, QStringLiteral("sam@helpdesk.example"), QStringLiteral("+1 555 0123"),
                           QStringLiteral("Second Level"));
    ScriptedAddressBook book;
    // Three answers: a mailbox address with no name, an outside address with a name, then a
    // cancel; the fourth call finds the queue empty.
    book.pickAddress({}, QStringLiteral("sam@helpdesk.example"))
        .pickAddress(QStringLiteral("Eve"), QStringLiteral("eve@elsewhere.example"))
        .cancel();
    MAPIUtils utils;
    auto r1 = utils.AddressBook({}, QStringLiteral("Pick Caller"), true, true);
    ASSERT_EQ(r1->Count(), 1);
    auto ex = r1->Item(1)->AddressEntry();
    // Only the address was scripted, yet it resolves to the directory entry, with its name and the
    // directory's attributes.
    EXPECT_EQ(ex->Type(), QStringLiteral("EX"));
    EXPECT_EQ(ex->Name(), QStringLiteral("Sam O'Neil"));
    EXPECT_EQ(ex->Fields(PR_SMTP_ADDRESS).toString(), QStringLiteral("sam@helpdesk.example"));
    EXPECT_EQ(ex->Fields(PR_DEPARTMENT_NAME).toString(), QStringLiteral("Second Level"));

    auto r2 = utils.AddressBook({}, QStringLiteral("Pick Caller"), true, true);
    // An outside address becomes a one-off SMTP entry.
    EXPECT_EQ(r2->Item(1)->AddressEntry()->Type(), QStringLiteral("SMTP"));
    EXPECT_EQ(r2->Item(1)->Address(), QStringLiteral("eve@elsewhere.example"));
    // A one-off entry's ID names no item.
    EXPECT_VB_ERROR(ns->GetItemFromID(r2->Item(1)->AddressEntry()->ID().right(54).left(48)), outlook::err::NotFound);

    // Cancel, then an empty queue: no entry.
    for (int i = 0; i < 2; ++i) {
        auto r = utils.AddressBook({}, QStringLiteral("Pick Caller"), true, true);
        EXPECT_EQ(r->Count(), 0);
        EXPECT_VB_ERROR(r->Item(1), err::NotFound);
    }
    // The call with an empty queue still reaches the book and is recorded, giving four calls.
    EXPECT_EQ(book.calls().size(), 4u);
    // Cleanup may be called more than once.
    utils.Cleanup();
    utils.Cleanup();
}

TEST_F(KitTest, WithoutScriptedAnswersAPersonPicksInTheDialog)
{
    ItemPtr carl = contact(ns->GetDefaultFolder(outlook::olFolderContacts), QStringLiteral("Carl Caller"),
                           QStringLiteral("carl@customer.example"));
    // The person: switches to the contacts list, picks its first entry, OK;
    // the second time closes the dialog with Cancel.
    auto answer = [](bool pick) {
        QTimer::singleShot(0, [pick] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            if (!pick) {
                buttons->button(QDialogButtonBox::Cancel)->click();
                return;
            }
            // Index 1 is the mailbox contacts list here, since no public contacts folder exists in
            // this test; row 0 is its only contact.
            dialog->findChild<QComboBox*>(QStringLiteral("cmbAddressList"))->setCurrentIndex(1);
            dialog->findChild<QListWidget*>(QStringLiteral("lstEntries"))->setCurrentRow(0);
            buttons->button(QDialogButtonBox::Ok)->click();
        });
    };
    MAPIUtils utils;
    answer(true);
    auto chosen = utils.AddressBook({}, QStringLiteral("Pick Caller"), true, true, 1, QStringLiteral("=>"));
    ASSERT_EQ(chosen->Count(), 1);
    // The chosen entry is cut the same way as a scripted pick and leads to the contact.
    EXPECT_EQ(chosen->Item(1)->AddressEntry()->ID().right(54).left(48), carl->EntryID());
    answer(false);
    // Cancel gives an empty collection, not an error.
    EXPECT_EQ(utils.AddressBook({}, QStringLiteral("Pick Caller"), true, true)->Count(), 0);
}

TEST_F(KitTest, SaveAsWritesAMessageFileTheStoreAttachesAndReadsBack)
{
    // A 300-character body and a file attachment, so the message file has more than a subject to
    // carry.
    auto mail = std::dynamic_pointer_cast<outlook::MailItem>(deliver(
        QStringLiteral("Carl Caller <carl@customer.example>"), QStringLiteral("Big mail"), QString(300, QLatin1Char('x'))));
    {
        QFile log(folder.file(QStringLiteral("log.txt")));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("line 1\nline 2\n");
    }
    mail->Attachments()->Add(folder.file(QStringLiteral("log.txt")));
    mail->Save();

    auto safe = com::CreateObject(kProgIdSafeMailItem);
    setItem(safe, mail);
    // The system appends "\OriginalMessage.msg" to the temporary folder.
    const QString path = folder.path() + QStringLiteral("\\OriginalMessage.msg");
    // With type 3, SaveAs writes a file that parseMessageFile reads back with the subject, the
    // sender's address and the attachment's bytes.
    call(safe, "SaveAs", {path, int32_t(3)}, vb::CallType::Method);
    const QString onDisk = folder.file(QStringLiteral("OriginalMessage.msg"));
    ASSERT_TRUE(QFile::exists(onDisk));

    QFile f(onDisk);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    outlook::access::ItemState back;
    ASSERT_TRUE(outlook::access::parseMessageFile(bytes, &back));
    EXPECT_EQ(back.props.value(QStringLiteral("Subject")).toString(), QStringLiteral("Big mail"));
    EXPECT_EQ(back.props.value(QStringLiteral("SenderEmailAddress")).toString(), QStringLiteral("carl@customer.example"));
    ASSERT_EQ(back.attachments.size(), 1u);
    EXPECT_EQ(back.attachments[0].bytes, QByteArray("line 1\nline 2\n"));

    // Attached to a post, saved, and read back from the store.
    auto post = ns->GetDefaultFolder(outlook::olPublicFoldersAllPublicFolders)->Items()->Add(QStringLiteral("IPM.Post"));
    // Attached by value under a display name, then every session is dropped and a new one is
    // opened, so the attachment read below comes from the store and not from memory.
    post->Attachments()->Add(onDisk, int32_t(outlook::olByValue), int32_t(1), QStringLiteral("Big mail"));
    post->Save();
    const QString postId = post->EntryID();
    post.reset();
    outlook::resetSessions();
    // app and ns are fixture members and are replaced here with the new session.
    app = outlook::openSession(profile);
    ns = app->GetNamespace(QStringLiteral("MAPI"));
    auto again = ns->GetItemFromID(postId);
    ASSERT_EQ(again->Attachments()->Count(), 1);
    EXPECT_EQ(again->Attachments()->Item(1)->DisplayName(), QStringLiteral("Big mail"));
    outlook::access::ItemState fromStore;
    ASSERT_TRUE(outlook::access::parseMessageFile(again->Attachments()->Item(1)->bytes(), &fromStore));
    EXPECT_EQ(fromStore.props.value(QStringLiteral("Subject")).toString(), QStringLiteral("Big mail"));

    // Bad requests are refused clearly and write nothing.
    EXPECT_VB_ERROR(call(safe, "SaveAs", {folder.file(QStringLiteral("x.rtf")), int32_t(1)}, vb::CallType::Method),
                    err::InvalidParameter);
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("x.rtf"))));
    EXPECT_VB_ERROR(call(safe, "SaveAs", {folder.file(QStringLiteral("no/such/dir/m.msg")), int32_t(3)},
                         vb::CallType::Method),
                    err::WriteFailed);
}

TEST_F(KitTest, SendThroughTheKitLandsInSentFoldersInboxesAndOutgoing)
{
    // Outside mail names this folder as its sent-mail folder; ItemAdd counts what arrives in it.
    FolderPtr watch = ns->GetDefaultFolder(outlook::olFolderInbox)->Folders()->Add(QStringLiteral("QlnSentItems"));
    FolderPtr sentItems = ns->GetDefaultFolder(outlook::olFolderSentMail);
    FolderPtr outbox = ns->GetDefaultFolder(outlook::olFolderOutbox);
    int addedInWatch = 0;
    auto conn = watch->Items()->ItemAdd().connect([&](ItemPtr) { ++addedInWatch; });

    // Saves the mail to Drafts, looks it up there again by subject and moves it to the Outbox,
    // returning the moved item; the subjects must differ, since the lookup is by subject.
    auto makeMail = [&](const QString& subject, const QString& to, const FolderPtr& sentFolder) {
        auto mail = std::dynamic_pointer_cast<outlook::MailItem>(
            ns->GetDefaultFolder(outlook::olFolderDrafts)->Items()->Add(QStringLiteral("IPM.Note")));
        mail->SetSubject(subject);
        mail->SetBody(QStringLiteral("Your ticket was created."));
        mail->SetTo(to);
        if (sentFolder)
            mail->SetSaveSentMessageFolder(sentFolder);
        mail->Close(outlook::olSave);
        // As the confirmation road does: from Drafts by subject into the Outbox.
        ItemPtr saved = ns->GetDefaultFolder(outlook::olFolderDrafts)->Items()->Item(vb::Variant(subject));
        return saved->Move(outbox);
    };
    ItemPtr outside = makeMail(QStringLiteral("Ticket: Printer {7}"), QStringLiteral("carl@customer.example"), watch);
    // With no sent-mail folder named, the copy goes to the default Sent Items.
    ItemPtr inside = makeMail(QStringLiteral("Ticket: Screen {8}"), QStringLiteral("sam@helpdesk.example"), nullptr);

    auto utils = com::CreateObject(kProgIdMAPIUtils);
    for (const ItemPtr& m : {outside, inside}) {
        auto safe = com::CreateObject(kProgIdSafeMailItem);
        setItem(safe, m);
        call(safe, "Send", {}, vb::CallType::Method);
    }
    // Send queues both mails; DeliverNow delivers them, and afterwards the Outbox is empty.
    call(utils, "DeliverNow", {}, vb::CallType::Method);
    call(utils, "Cleanup", {}, vb::CallType::Method);

    EXPECT_EQ(outbox->Items()->Count(), 0);
    ASSERT_EQ(watch->Items()->Count(), 1);
    EXPECT_EQ(watch->Items()->Item(1)->Subject(), QStringLiteral("Ticket: Printer {7}"));
    ASSERT_EQ(sentItems->Items()->Count(), 1);
    EXPECT_EQ(sentItems->Items()->Item(1)->Subject(), QStringLiteral("Ticket: Screen {8}"));
    // The outside address got a message file, the mailbox a copy in its Inbox.
    const QStringList files = QDir(outlook::store::outgoingFolder(profile)).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile eml(outlook::store::outgoingFolder(profile) + QLatin1Char('/') + files[0]);
    ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
    EXPECT_TRUE(eml.readAll().contains("carl@customer.example"));
    QString samInbox;
    // Finds the other mailbox's Inbox by its address.
    for (const auto& mb : outlook::store::mailboxes(profile))
        if (mb.address == QLatin1String("sam@helpdesk.example"))
            samInbox = mb.inboxId;
    ASSERT_EQ(ns->GetFolderFromID(samInbox)->Items()->Count(), 1);
    // Mail between mailboxes of the profile comes from a directory entry.
    SafeMailItem received;
    received.SetItem(ns->GetFolderFromID(samInbox)->Items()->Item(1));
    ASSERT_TRUE(received.Sender());
    EXPECT_EQ(received.Sender()->Type(), QStringLiteral("EX"));
    // The sender is the profile user's own directory entry, with its SMTP address.
    EXPECT_EQ(received.Sender()->Fields(PR_SMTP_ADDRESS).toString(), QStringLiteral("ann@helpdesk.example"));

    // The watcher of the sent-mail folder hears of the sent copy from the event loop.
    outlook::pollEvents();
    EXPECT_EQ(addedInWatch, 1);

    // Only a mail can be sent through the kit.
    auto safePost = std::make_shared<SafePostItem>();
    safePost->SetItem(ns->GetDefaultFolder(outlook::olPublicFoldersAllPublicFolders)->Items()->Add(QStringLiteral("IPM.Post")));
    // Send on a post wrapper is refused.
    EXPECT_VB_ERROR(safePost->Send(), err::InvalidParameter);
}

TEST_F(KitTest, WithoutAnAttachedClientTheKitLogsOnToTheProfile)
{
    // Every object and session is dropped, so no client is attached when the kit runs.
    ItemPtr mail = deliver(QStringLiteral("carl@customer.example"), QStringLiteral("Hi"));
    const QString id = mail->EntryID();
    mail.reset();
    ns.reset();
    app.reset();
    outlook::resetSessions();
    ASSERT_FALSE(outlook::currentApplication());

    MAPIUtils utils;
    // MAPIUtils logs on to the profile by itself; the entry id alone, without a store id, finds
    // the mail.
    auto item = utils.GetItemFromID(id);
    SafeMailItem safe;
    safe.SetItem(item);
    EXPECT_EQ(safe.Sender()->Address(), QStringLiteral("carl@customer.example"));
    // Two lists: the directory and the mailbox contacts, since this test adds no public contacts
    // folder.
    EXPECT_EQ(AddressLists().Count(), 2);
    utils.Cleanup();

    // No profile at all: the kit exists but cannot log on.
    qputenv("MAILHOST_PROFILE", folder.file(QStringLiteral("none")).toLocal8Bit());
    EXPECT_VB_ERROR(MAPIUtils().GetItemFromID(id), err::NotFound);
    EXPECT_VB_ERROR(AddressLists().Count(), err::NotFound);
}

}  // namespace
