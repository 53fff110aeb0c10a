// Items of a folder, item operations, user properties, attachments, the
// filter of Find and the client's errors on conflicts and deleted items.
#include "platform/outlook/UserScript.h"
#include "tests/support/PlatformFixture.h"

#include "platform/com/Com.h"

#include "platform/vb/DateTime.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace outlook;
using namespace testsupport;

namespace {
// Ticket ID is set only when ticketId is not null. The default {} is null, while an empty
// QString("") would still be written. Find is used without Add, so this message class must already
// carry "Ticket ID". Save gives the post its EntryID.
ItemPtr savedPost(const FolderPtr& f, const QString& subject, const QString& ticketId = {})
{
    ItemPtr p = f->Items()->Add(QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
    p->SetSubject(subject);
    if (!ticketId.isNull())
        p->UserProperties()->Find(QStringLiteral("Ticket ID"))->SetValue(ticketId);
    p->Save();
    return p;
}
}  // namespace

TEST_F(ProfileTest, ItemsKeepInsertionOrderAndStayLiveWhileItemsMoveAway)
{
    FolderPtr inbox = ns->GetDefaultFolder(olFolderInbox);
    FolderPtr converted = inbox->Folders()->Add(QStringLiteral("Converted"));
    // Mail is delivered through the store, not the session, yet the session's Items sees it in
    // delivery order, with Item(5) the newest.
    for (int i = 1; i <= 5; ++i)
        store::deliverMessage(profile, inbox->EntryID(), mail(QStringLiteral("c%1@x.example").arg(i), QStringLiteral("Mail %1").arg(i)));
    ItemsPtr items = inbox->Items();
    ASSERT_EQ(items->Count(), 5);
    EXPECT_EQ(items->Item(5)->Subject(), QStringLiteral("Mail 5"));
    // The scan walks backwards and moves every odd mail away.
    QStringList seen;
    // The walk goes from Count down, so moving item i shifts only indexes already visited. A
    // forward walk would skip the item after each move.
    for (int i = items->Count(); i >= 1; --i) {
        ItemPtr it = items->Item(i);
        seen << it->Subject();
        // The last digit of the subject picks "Mail 1", "Mail 3" and "Mail 5" to be moved.
        if (it->Subject().back().digitValue() % 2 == 1)
            it->Move(converted);
    }
    EXPECT_EQ(seen, QStringList({"Mail 5", "Mail 4", "Mail 3", "Mail 2", "Mail 1"}));
    // items is live: its Count drops to 2 without fetching Items again.
    EXPECT_EQ(items->Count(), 2);
    EXPECT_EQ(items->Item(1)->Subject(), QStringLiteral("Mail 2"));
    // A moved item is the newest of its new folder.
    ItemPtr two = items->Item(1);
    ItemPtr moved = two->Move(converted);
    EXPECT_EQ(converted->Items()->Item(converted->Items()->Count())->Subject(), QStringLiteral("Mail 2"));
    EXPECT_EQ(moved->Parent()->EntryID(), converted->EntryID());
    // The moved item keeps its EntryID, but Move returns a new object for it.
    EXPECT_EQ(moved->EntryID(), two->EntryID());
    // The object left behind is stale, as the client's is.
    EXPECT_VB_ERROR(two->Save(), err::ObjectDeleted);
    // With a single item left, 5 is out of range, and 0 is never valid for a 1-based collection.
    EXPECT_VB_ERROR(items->Item(5), err::OperationFailed);
    EXPECT_VB_ERROR(items->Item(0), err::OperationFailed);
    // Look-up by subject.
    EXPECT_EQ(converted->Items()->Item(vb::Variant(QStringLiteral("mail 3")))->Subject(), QStringLiteral("Mail 3"));
}

TEST_F(ProfileTest, FindMatchesOneEqualityOnUserAndBuiltInProperties)
{
    FolderPtr hd = folderAt(QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"));
    savedPost(hd, QStringLiteral("first"), QStringLiteral("17"));
    savedPost(hd, QStringLiteral("o'brien"), QStringLiteral("O'Brien-1"));
    savedPost(hd, QStringLiteral("third"), QStringLiteral("170"));
    ItemsPtr items = hd->Items();
    // A null subject means Find must return nothing.
    const struct {
        const char* filter;
        const char* subject;  // nullptr: nothing found
    } cases[] = {
        {"[Ticket ID] ='17'", "first"},
        {"[Ticket ID] = '17'", "first"},
        {"[ticket id]='170'", "third"},
        {"[Ticket ID] ='O''Brien-1'", "o'brien"},
        {"[Ticket ID] ='o''brien-1'", "o'brien"},
        {"[Ticket ID] = 17", "first"},
        {"[Ticket ID] ='1'", nullptr},
        {"[Subject] ='THIRD'", "third"},
        {"[Subject] = 'third' AND [Ticket ID] = '17'", nullptr},
        {"[Missing] ='17'", nullptr},
    };
    // Property names in brackets ignore case and the spaces around '=' are optional. A doubled
    // quote stands for one quote, and values compare without case. A bare number compares as text.
    // Only a whole value matches, so '1' finds neither "17" nor "170". AND needs both sides, and
    // an unknown property matches nothing.
    for (const auto& c : cases) {
        ItemPtr found = items->Find(QString::fromUtf8(c.filter));
        if (!c.subject) {
            EXPECT_FALSE(found) << c.filter;
            continue;
        }
        ASSERT_TRUE(found) << c.filter;
        EXPECT_EQ(found->Subject(), QString::fromUtf8(c.subject)) << c.filter;
    }
    // A filter it cannot read raises instead of matching everything.
    for (const char* bad : {"Ticket ID = '17'", "[Ticket ID] > '17'", "[Ticket ID] ='17", "[Ticket ID] ='17' OR x", ""})
        EXPECT_VB_ERROR(items->Find(QString::fromUtf8(bad)), err::Exception);
    // FindNext continues after the last match.
    savedPost(hd, QStringLiteral("again"), QStringLiteral("17"));
    // Find starts again from the first match in insertion order. FindNext then skips "o'brien" and
    // "third" to reach "again", and after that returns nothing.
    EXPECT_EQ(items->Find(QStringLiteral("[Ticket ID] ='17'"))->Subject(), QStringLiteral("first"));
    EXPECT_EQ(items->FindNext()->Subject(), QStringLiteral("again"));
    EXPECT_FALSE(items->FindNext());
}

TEST_F(ProfileTest, FindOnContactEmailAddress)
{
    FolderPtr contacts = ns->GetDefaultFolder(olFolderContacts);
    // Add without a class gives the contacts folder's item type. The check confirms it is a
    // ContactItem.
    auto c = std::dynamic_pointer_cast<ContactItem>(contacts->Items()->Add());
    ASSERT_TRUE(c);
    c->SetFullName(QStringLiteral("Dan O'Neil"));
    c->SetEmail1Address(QStringLiteral("dan.o'neil@cust.example"));
    c->Save();
    ItemPtr found = contacts->Items()->Find(QStringLiteral("[Email1Address] ='dan.o''neil@cust.example'"));
    ASSERT_TRUE(found);
    EXPECT_EQ(std::dynamic_pointer_cast<ContactItem>(found)->FullName(), QStringLiteral("Dan O'Neil"));
}

TEST_F(ProfileTest, UserPropertiesAreTypedAndNamedWithoutCase)
{
    ItemPtr post = ns->GetDefaultFolder(olFolderInbox)->Items()->Add(QStringLiteral("IPM.Post"));
    UserPropertiesPtr ups = post->UserProperties();
    // The text "42" given to an olNumber property is converted, and after the save it reads back
    // as Double 42.0.
    ups->Add(QStringLiteral("Minutes worked"), olNumber, false)->SetValue(QStringLiteral("42"));
    ups->Add(QStringLiteral("Date due"), olDateTime, false)->SetValue(vb::Variant(vb::DateSerial(2026, 12, 24)));
    ups->Add(QStringLiteral("Add to KB"), olYesNo, false)->SetValue(true);
    // The number 7 given to an olText property is stored as the text "7".
    ups->Add(QStringLiteral("Caller name"), olText, false)->SetValue(7);
    // Names are unique without regard to case, so "CALLER NAME" clashes with "Caller name".
    EXPECT_VB_ERROR(ups->Add(QStringLiteral("CALLER NAME"), olText, false), err::InvalidArgument);
    EXPECT_VB_ERROR(ups->Add(QStringLiteral("Odd"), 2, false), err::InvalidArgument);
    // Text that is not a number raises the VB type mismatch, not an outlook error.
    EXPECT_VB_ERROR(ups->Find(QStringLiteral("minutes worked"))->SetValue(QStringLiteral("many")), vb::err::TypeMismatch);
    post->Save();

    // The item is reopened by EntryID, so the values below come from the store.
    ItemPtr again = ns->GetItemFromID(post->EntryID());
    UserPropertiesPtr back = again->UserProperties();
    EXPECT_EQ(back->Count(), 4);
    EXPECT_EQ(back->Find(QStringLiteral("MINUTES WORKED"))->Value().type(), vb::VarType::Double);
    EXPECT_EQ(back->Find(QStringLiteral("minutes worked"))->Value().toDouble(), 42.0);
    EXPECT_EQ(back->Find(QStringLiteral("date due"))->Value().type(), vb::VarType::Date);
    EXPECT_EQ(back->Find(QStringLiteral("add to kb"))->Value().toBoolean(), true);
    EXPECT_EQ(back->Find(QStringLiteral("Caller Name"))->Value(), vb::Variant(QStringLiteral("7")));
    // Lookup ignores case, but Name keeps the spelling given to Add.
    EXPECT_EQ(back->Find(QStringLiteral("Caller Name"))->Name(), QStringLiteral("Caller name"));
    // An unknown name gives an empty pointer rather than an error.
    EXPECT_FALSE(back->Find(QStringLiteral("Workdescriptions")));
    // Late binding reaches the same members.
    EXPECT_EQ(com::CallByName(back->Find(QStringLiteral("caller name")), QStringLiteral("Value"), vb::CallType::Get).toString(),
              QStringLiteral("7"));
}

TEST_F(ProfileTest, SavedFollowsChangesAndBuiltInsRoundTrip)
{
    auto m = std::dynamic_pointer_cast<MailItem>(ns->GetDefaultFolder(olFolderInbox)->Items()->Add(QStringLiteral("IPM.Note")));
    // A new unsaved item has no EntryID yet.
    EXPECT_TRUE(m->EntryID().isEmpty());
    m->SetBillingInformation(QStringLiteral("Working..."));
    EXPECT_FALSE(m->Saved());
    m->SetFlagStatus(olFlagMarked);
    m->SetFlagRequest(QStringLiteral("Ticket # 5 created"));
    m->SetImportance(olImportanceHigh);
    m->SetBody(QStringLiteral("line 1\r\nline <2>"));
    // Setting HTML format after a plain body builds HTMLBody from it. CRLF becomes <br>, and '<'
    // and '>' are escaped, as the expected string shows.
    m->SetBodyFormat(olFormatHTML);
    m->Save();
    EXPECT_TRUE(m->Saved());
    EXPECT_FALSE(m->EntryID().isEmpty());
    // The session returns the same object for the same item, so back and m share the unsaved
    // subject set below.
    auto back = std::dynamic_pointer_cast<MailItem>(ns->GetItemFromID(m->EntryID()));
    EXPECT_EQ(back->BillingInformation(), QStringLiteral("Working..."));
    EXPECT_EQ(back->FlagStatus(), olFlagMarked);
    EXPECT_EQ(back->HTMLBody(), QStringLiteral("<html><body>line 1<br>line &lt;2&gt;</body></html>"));
    // One object per item in a process: two references share unsaved state.
    back->SetSubject(QStringLiteral("changed"));
    EXPECT_EQ(m->Subject(), QStringLiteral("changed"));
    EXPECT_EQ(com::CallByName(back, QStringLiteral("Subject"), vb::CallType::Get).toString(), QStringLiteral("changed"));
    // A late-bound call to a member that does not exist raises NoSuchMember.
    EXPECT_VB_ERROR(com::CallByName(back, QStringLiteral("NoSuchThing"), vb::CallType::Get), vb::err::NoSuchMember);
}

TEST_F(ProfileTest, ConcurrentClaimsConflictAndDeletedItemsRaise)
{
    FolderPtr inbox = ns->GetDefaultFolder(olFolderInbox);
    store::deliverMessage(profile, inbox->EntryID(), mail(QStringLiteral("c@x.example"), QStringLiteral("Help")));
    // A second session has its own objects for the same mail, as another process would.
    ApplicationPtr other = openSeparateSession(profile);
    ItemPtr mine = inbox->Items()->Item(1);
    ItemPtr theirs = other->GetNamespace(QStringLiteral("MAPI"))->GetDefaultFolder(olFolderInbox)->Items()->Item(1);
    ASSERT_EQ(mine->BillingInformation(), QString());
    ASSERT_EQ(theirs->BillingInformation(), QString());
    mine->SetBillingInformation(QStringLiteral("Working..."));
    mine->Save();
    theirs->SetBillingInformation(QStringLiteral("Working..."));
    // Both sessions write the same value, yet theirs still conflicts. The check is on the item
    // changing since theirs was loaded, not on the value.
    EXPECT_VB_ERROR(theirs->Save(), err::ObjectChanged);
    // A fresh look sees the claim.
    EXPECT_EQ(other->GetNamespace(QStringLiteral("MAPI"))->GetItemFromID(mine->EntryID())->BillingInformation(),
              QStringLiteral("Working..."));

    // Deleted by the other process: saving raises "deleted".
    ItemPtr gone = other->GetNamespace(QStringLiteral("MAPI"))->GetItemFromID(mine->EntryID());
    FolderPtr deleted = ns->GetDefaultFolder(olFolderDeletedItems);
    // Delete moves the item into Deleted Items; deleting it there removes it for good.
    mine->Delete();
    EXPECT_EQ(deleted->Items()->Count(), 1);
    deleted->Items()->Item(1)->Delete();
    EXPECT_EQ(deleted->Items()->Count(), 0);
    gone->SetSubject(QStringLiteral("x"));
    // try/catch checks the description as well as the number.
    try {
        gone->Save();
        ADD_FAILURE() << "saving a deleted item went through";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), err::ObjectDeleted);
        EXPECT_EQ(e.description(), QStringLiteral("The item has been moved or deleted."));
    }
    // Once the item is gone for good, its EntryID no longer resolves.
    EXPECT_VB_ERROR(ns->GetItemFromID(mine->EntryID()), err::NotFound);
}

TEST_F(ProfileTest, CopyRemoveAndCreateItem)
{
    FolderPtr hd = folderAt(QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"));
    ItemPtr p = savedPost(hd, QStringLiteral("original"), QStringLiteral("9"));
    // The copy gets a new EntryID and the same user properties, and it lands in the same folder.
    // Remove(2) then takes it out by index.
    ItemPtr copy = p->Copy();
    EXPECT_NE(copy->EntryID(), p->EntryID());
    EXPECT_EQ(copy->UserProperties()->Find(QStringLiteral("Ticket ID"))->Value().toString(), QStringLiteral("9"));
    EXPECT_EQ(hd->Items()->Count(), 2);
    hd->Items()->Remove(2);
    EXPECT_EQ(hd->Items()->Count(), 1);

    // CreateItem puts a task in Tasks and a mail, once saved, in Drafts. An unknown type number
    // such as 42 is refused.
    ItemPtr task = app->CreateItem(olTaskItem);
    EXPECT_EQ(task->typeName(), QStringLiteral("TaskItem"));
    EXPECT_EQ(task->Parent()->Name(), QStringLiteral("Tasks"));
    ItemPtr mailItem = app->CreateItem(olMailItem);
    EXPECT_EQ(mailItem->MessageClass(), QStringLiteral("IPM.Note"));
    mailItem->Save();
    EXPECT_EQ(ns->GetDefaultFolder(olFolderDrafts)->Items()->Count(), 1);
    EXPECT_VB_ERROR(app->CreateItem(42), err::InvalidArgument);
}

TEST_F(ProfileTest, AttachmentsCarryBytesAndSaveAsFile)
{
    ItemPtr post = ns->GetDefaultFolder(olFolderInbox)->Items()->Add(QStringLiteral("IPM.Post"));
    const QString src = writeFile(QStringLiteral("report.pdf"), QByteArray("%PDF-1.4 bytes"));
    // Add accepts a backslash path. FileName takes its last component, and DisplayName comes from
    // the fourth argument.
    QString windowsStyle = src;
    windowsStyle.replace(QLatin1Char('/'), QLatin1Char('\\'));
    post->Attachments()->Add(windowsStyle, olByValue, 1, QStringLiteral("Report"));
    ItemPtr inner = ns->GetDefaultFolder(olFolderInbox)->Items()->Add(QStringLiteral("IPM.Note"));
    inner->SetSubject(QStringLiteral("Original"));
    // Passing an item instead of a path makes an embedded attachment.
    post->Attachments()->Add(vb::Variant(inner));
    // A missing source file is refused at Add, not at Save.
    EXPECT_VB_ERROR(post->Attachments()->Add(folder.file(QStringLiteral("missing.txt"))), err::InvalidArgument);
    post->Save();

    AttachmentsPtr atts = ns->GetItemFromID(post->EntryID())->Attachments();
    ASSERT_EQ(atts->Count(), 2);
    EXPECT_EQ(atts->Item(1)->Type(), olByValue);
    EXPECT_EQ(atts->Item(1)->FileName(), QStringLiteral("report.pdf"));
    EXPECT_EQ(atts->Item(1)->DisplayName(), QStringLiteral("Report"));
    EXPECT_EQ(atts->Item(2)->Type(), olEmbeddeditem);
    const QString out = folder.file(QStringLiteral("copy.pdf"));
    atts->Item(1)->SaveAsFile(out);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("%PDF-1.4 bytes"));
    // SaveAsFile does not create missing folders; it raises AccessDenied.
    EXPECT_VB_ERROR(atts->Item(1)->SaveAsFile(folder.file(QStringLiteral("no/such/dir/x.pdf"))), err::AccessDenied);
    // An embedded item's file attaches again as a message.
    const QString msg = folder.file(QStringLiteral("Original.msg"));
    atts->Item(2)->SaveAsFile(msg);
    ItemPtr other = ns->GetDefaultFolder(olFolderInbox)->Items()->Add(QStringLiteral("IPM.Note"));
    other->Attachments()->Add(msg, olByValue, 1, QStringLiteral("Original"));
    // The saved embedded item re-attached by value still parses as a message with its subject.
    // Bytes that are not a message give an empty object.
    const QJsonObject embedded = store::readMessageFile(other->Attachments()->Item(1)->bytes());
    EXPECT_EQ(embedded.value(QStringLiteral("subject")).toString(), QStringLiteral("Original"));
    EXPECT_TRUE(store::readMessageFile(QByteArray("%PDF")).isEmpty());
}

TEST_F(ProfileTest, RecipientsResolveAgainstProfileMailboxes)
{
    store::addMailbox(profile, QStringLiteral("Bert Backup"), QStringLiteral("bert@helpdesk.example"));
    // The display name resolves without regard to case.
    RecipientPtr r = ns->CreateRecipient(QStringLiteral("bert backup"));
    EXPECT_TRUE(r->Resolve());
    EXPECT_EQ(r->Address(), QStringLiteral("bert@helpdesk.example"));
    FolderPtr shared = ns->GetSharedDefaultFolder(r, olFolderInbox);
    EXPECT_EQ(shared->FolderPath(), QStringLiteral("\\\\Mailbox - Bert Backup\\Inbox"));
    // The address also matches without regard to case. Index 1 is the mailbox just added, and an
    // unknown address raises NotFound.
    store::setMailboxDetails(profile, QStringLiteral("BERT@helpdesk.example"), QStringLiteral("+1 555 0100"), QStringLiteral("IT"));
    EXPECT_EQ(store::mailboxes(profile)[1].department, QStringLiteral("IT"));
    EXPECT_VB_ERROR(store::setMailboxDetails(profile, QStringLiteral("x@y.z"), {}, {}), err::NotFound);
    // The address book: the directory, then every contacts folder.
    FolderPtr pub = folderAt(QStringLiteral("\\\\Public Folders\\All Public Folders\\Customers"));
    pub->Folders()->Add(QStringLiteral("Callers"), olFolderContacts);
    // There are four containers: the directory, which has no folder ID, the default Contacts, the
    // new public "Callers" folder, and Bert's Contacts.
    const auto books = store::addressBookContainers(profile);
    ASSERT_EQ(books.size(), 4u);  // Bert's mailbox has its Contacts too
    EXPECT_TRUE(books[0].folderId.isEmpty());
    EXPECT_EQ(books[1].folderId, ns->GetDefaultFolder(olFolderContacts)->EntryID());
    EXPECT_EQ(books[2].name, QStringLiteral("Callers"));  // stores in the order they were made
    EXPECT_EQ(books[2].folderId.size(), 92);
    EXPECT_EQ(books[3].storeId, shared->StoreID());
    RecipientPtr nobody = ns->CreateRecipient(QStringLiteral("Nobody Here"));
    EXPECT_FALSE(nobody->Resolve());
    // A recipient that does not resolve has no shared folder to open.
    EXPECT_VB_ERROR(ns->GetSharedDefaultFolder(nobody, olFolderInbox), err::OperationFailed);
}

TEST_F(ProfileTest, FolderPickerTakesScriptedAnswers)
{
    FolderPtr inbox = ns->GetDefaultFolder(olFolderInbox);
    // Answers are used in the order queued; a null answer means the user cancelled.
    user::answerFolderPicker(inbox);
    user::answerFolderPicker(nullptr);
    EXPECT_EQ(ns->PickFolder()->EntryID(), inbox->EntryID());
    EXPECT_FALSE(ns->PickFolder());
    EXPECT_FALSE(ns->PickFolder());  // nothing queued: cancelled
}

// The fault seam: the chosen member raises the chosen error, early and late
// bound, changes nothing, and leaves the other members working.
TEST_F(ProfileTest, FaultHookMakesVersionCreateItemSaveAndAddFolderFail)
{
    constexpr int32_t kFault = 287;  // the application-defined error of the client
    ItemPtr draft = app->CreateItem(olMailItem);
    draft->SetSubject(QStringLiteral("draft"));
    const FoldersPtr inboxFolders = ns->GetDefaultFolder(olFolderInbox)->Folders();
    const int32_t inboxSubfolders = inboxFolders->Count();
    const struct {
        FaultPoint point;
        std::function<void()> early;
        const char* member;
        std::function<vb::ObjectPtr()> lateTarget;
        std::vector<vb::Variant> lateArgs;
    } cases[] = {
        {FaultPoint::Version, [&] { app->Version(); }, "Version", [&] { return vb::ObjectPtr(app); }, {}},
        {FaultPoint::CreateItem, [&] { app->CreateItem(olMailItem); }, "CreateItem", [&] { return vb::ObjectPtr(app); },
         {vb::Variant(int32_t(olMailItem))}},
        {FaultPoint::Save, [&] { draft->Save(); }, "Save", [&] { return vb::ObjectPtr(draft); }, {}},
        {FaultPoint::AddFolder, [&] { inboxFolders->Add(QStringLiteral("Received")); }, "Add",
         [&] { return vb::ObjectPtr(inboxFolders); }, {vb::Variant(QStringLiteral("Received"))}},
    };
    // This records whether Save ever raised the draft's Write event.
    bool writeRaised = false;
    auto onWrite = draft->Write().connect([&](bool&) { writeRaised = true; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        // The guard clears the hook at the end of every iteration. Without it, the hook would stay
        // set for the saves after the loop.
        struct Unhook {
            ~Unhook() { setFaultHook({}); }
        } unhook;
        // The hook raises only at this case's point, so every other member runs normally.
        setFaultHook([&](FaultPoint point) {
            if (point == c.point)
                vb::raiseError(kFault, QStringLiteral("Injected."), QStringLiteral("Outlook"));
        });
        EXPECT_VB_ERROR(c.early(), kFault);
        // Version is a property, read with Get; the others are methods.
        EXPECT_VB_ERROR(com::CallByName(c.lateTarget(), QString::fromLatin1(c.member),
                                        c.point == FaultPoint::Version ? vb::CallType::Get : vb::CallType::Method,
                                        c.lateArgs),
                        kFault);
        // The other members still work.
        if (c.point != FaultPoint::Version) {
            // These checks run while another point's fault is armed, to show the failure stays on
            // its own member.
            EXPECT_EQ(app->Version(), QStringLiteral("12.0.0.6423"));
        }
        if (c.point != FaultPoint::CreateItem) {
            EXPECT_TRUE(app->CreateItem(olMailItem));
        }
    }
    // The failed saves stored nothing and raised no Write.
    EXPECT_FALSE(writeRaised);
    EXPECT_TRUE(draft->EntryID().isEmpty());
    EXPECT_EQ(ns->GetDefaultFolder(olFolderDrafts)->Items()->Count(), 0);
    EXPECT_EQ(inboxFolders->Count(), inboxSubfolders);
    // Without the hook every member works again.
    draft->Save();
    EXPECT_TRUE(writeRaised);
    EXPECT_EQ(ns->GetDefaultFolder(olFolderDrafts)->Items()->Count(), 1);
    EXPECT_TRUE(inboxFolders->Add(QStringLiteral("Received")));
}

TEST_F(ProfileTest, OnlyAWriteThatChangesAValueLeavesTheItemChanged)
{
    const FolderPtr inbox = ns->GetDefaultFolder(olFolderInbox);
    ItemPtr post = savedPost(inbox, QStringLiteral("Printer jams"), QStringLiteral("12"));
    post->SetBody(QStringLiteral("line 1\r\nline 2"));
    post->UserProperties()->Find(QStringLiteral("Date due"))->SetValue(vb::Variant(vb::DateSerial(2026, 12, 24)));
    post->Save();
    int events = 0;
    // Both counters feed one total, so a built-in write and a custom write each count once.
    Connection onBuiltIn = post->PropertyChange().connect([&](const QString&) { ++events; });
    Connection onCustom = post->CustomPropertyChange().connect([&](const QString&) { ++events; });
    auto prop = [&](const char* name) { return post->UserProperties()->Find(QLatin1String(name)); };

    // Each write gives the value the item holds, then another one.
    const struct {
        const char* what;
        std::function<void()> same, other;
    } writes[] = {
        {"subject", [&] { post->SetSubject(QStringLiteral("Printer jams")); }, [&] { post->SetSubject(QStringLiteral("Printer")); }},
        {"body", [&] { post->SetBody(QStringLiteral("line 1\r\nline 2")); }, [&] { post->SetBody(QStringLiteral("line 1")); }},
        {"class", [&] { post->SetMessageClass(QStringLiteral("IPM.Post.HelpDesk.Ticket.8")); },
         [&] { post->SetMessageClass(QStringLiteral("IPM.Post")); }},
        {"text", [&] { prop("Ticket ID")->SetValue(QStringLiteral("12")); }, [&] { prop("Ticket ID")->SetValue(QStringLiteral("13")); }},
        {"empty text", [&] { prop("Work descriptions")->SetValue(QString()); }, [&] { prop("Work descriptions")->SetValue(QStringLiteral("x")); }},
        {"number as text", [&] { prop("Minutes worked")->SetValue(QStringLiteral("0")); }, [&] { prop("Minutes worked")->SetValue(5); }},
        {"yes/no", [&] { prop("Add to KB")->SetValue(false); }, [&] { prop("Add to KB")->SetValue(true); }},
        {"date", [&] { prop("Date due")->SetValue(vb::Variant(vb::DateSerial(2026, 12, 24))); },
         [&] { prop("Date due")->SetValue(vb::Variant(vb::DateSerial(2026, 12, 25))); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        const int before = events;
        // Writing the value already held leaves the item saved but still raises the event. For an
        // unset property, "0", an empty string and false count as the held value.
        w.same();
        EXPECT_TRUE(post->Saved());
        EXPECT_EQ(events, before + 1);  // the event comes all the same
        // A different value marks the item changed, and the Save below resets it for the next row.
        w.other();
        EXPECT_FALSE(post->Saved());
        post->Save();
    }
    // Changed and changed back is still changed: only a save makes it saved.
    post->SetSubject(QStringLiteral("Other"));
    // Saved is not compared with stored values, so changing a value and changing it back still
    // leaves the item unsaved.
    post->SetSubject(QStringLiteral("Printer"));
    EXPECT_FALSE(post->Saved());
}

TEST_F(ProfileTest, APostSavedTheFirstTimeGetsItsPosterAndPostingTime)
{
    auto post = std::dynamic_pointer_cast<PostItem>(savedPost(ns->GetDefaultFolder(olFolderInbox), QStringLiteral("Ticket")));
    ASSERT_TRUE(post);
    EXPECT_EQ(post->SenderName(), QStringLiteral("Ann Support"));
    // The first save sets a real posting time, later than 2000 and before the no-date value.
    const double posted = post->ReceivedTime().serial;
    EXPECT_GT(posted, vb::DateSerial(2000, 1, 1).serial);
    EXPECT_LT(posted, kNoDate);
    // Later saves keep them; a mail saved is no post and gets none.
    post->SetSubject(QStringLiteral("Ticket 2"));
    post->Save();
    // Later saves keep the first posting time.
    EXPECT_EQ(post->ReceivedTime().serial, posted);
    auto mail = std::dynamic_pointer_cast<MailItem>(ns->GetDefaultFolder(olFolderDrafts)->Items()->Add(QStringLiteral("IPM.Note")));
    mail->Save();
    // A saved mail is not a post and gets no sender.
    EXPECT_EQ(mail->SenderName(), QString());
}

// Two processes write one window's item at once, each its own property: no
// write undoes the other's (each reads the window's copy and writes it back
// in one transaction).
TEST_F(ProfileTest, TwoProcessesWritingOneWindowLoseNoWrite)
{
    const ItemPtr post = savedPost(ns->GetDefaultFolder(olFolderInbox), QStringLiteral("Printer jams"), QStringLiteral("12"));
    const InspectorPtr window = user::openItem(app, post);
    const QString entryId = post->EntryID();
    constexpr int kWrites = 300;
    // Each process writes 300 increasing values to its own property.
    const auto write = [&](const ItemPtr& item, const char* name) {
        for (int i = 1; i <= kWrites; ++i)
            item->UserProperties()->Find(QLatin1String(name))->SetValue(QString::number(i));
    };
    const pid_t child = ::fork();
    if (child == 0) {
        // The other process: its own attachment to the profile, the item
        // shown in the same window.
        ::alarm(testsupport::kProcessWaitMs / 1000);
        // The exit code stays 1 unless every write completes. Any exception is caught so the child
        // always exits.
        int code = 1;
        try {
            const ApplicationPtr other = openSeparateSession(profile);
            write(other->GetNamespace(QStringLiteral("MAPI"))->GetItemFromID(entryId), "Caller name");
            code = 0;
        } catch (...) {
        }
        ::_exit(code);
    }
    ASSERT_GT(child, 0);
    // The parent writes through the window's item at the same time as the child.
    write(window->CurrentItem(), "Caller phone");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const ItemPtr shown = window->CurrentItem();
    // Both properties end at 300, so neither process wrote back an older copy over the other's
    // write.
    EXPECT_EQ(shown->UserProperties()->Find(QStringLiteral("Caller name"))->Value().toString(), QString::number(kWrites));
    EXPECT_EQ(shown->UserProperties()->Find(QStringLiteral("Caller phone"))->Value().toString(), QString::number(kWrites));
}
