// The profile: stores, default folders, identifiers and their cuts, folder
// paths, delivery of RFC 5322 mail, listing, published forms and the long
// texts an item keeps apart from its other properties.
#include "platform/outlook/StoreAccess.h"
#include "platform/outlook/UserScript.h"
#include "platform/vb/Variant.h"
#include "tests/support/PlatformFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <sys/stat.h>

using namespace outlook;
using namespace testsupport;

namespace {
// Accepts only upper-case hex digits and needs at least one, so an empty or lower-case identifier
// fails the checks below.
bool isHex(const QString& s) { return QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(s).hasMatch(); }
}  // namespace

TEST_F(ProfileTest, NewProfileHasMailboxDefaultFoldersAndPublicStore)
{
    // Each default folder kind with the name and default item type a new profile must give it; the
    // mail folders all have item type 0.
    const struct {
        int kind;
        const char* name;
        int itemType;
    } cases[] = {{olFolderDeletedItems, "Deleted Items", 0}, {olFolderOutbox, "Outbox", 0},
                 {olFolderSentMail, "Sent Items", 0},       {olFolderInbox, "Inbox", 0},
                 {olFolderCalendar, "Calendar", 1},         {olFolderContacts, "Contacts", 2},
                 {olFolderTasks, "Tasks", 3},               {olFolderDrafts, "Drafts", 0},
                 {olPublicFoldersAllPublicFolders, "All Public Folders", 6}};
    for (const auto& c : cases) {
        FolderPtr f = ns->GetDefaultFolder(c.kind);
        EXPECT_EQ(f->Name(), QString::fromLatin1(c.name)) << c.kind;
        EXPECT_EQ(f->DefaultItemType(), c.itemType) << c.kind;
    }
    // The calendar's parent is the mailbox top folder named after the owner.
    auto top = std::dynamic_pointer_cast<MAPIFolder>(ns->GetDefaultFolder(olFolderCalendar)->Parent());
    ASSERT_TRUE(top);
    EXPECT_EQ(top->Name(), QStringLiteral("Mailbox - Ann Support"));
    // Above the mailbox top folder is the namespace itself, so walking up Parent ends there.
    EXPECT_EQ(top->Parent()->typeName(), QStringLiteral("NameSpace"));
    // Top folders are the stores.
    FoldersPtr stores = ns->Folders();
    // Exactly two stores exist: the owner's mailbox and the public one.
    ASSERT_EQ(stores->Count(), 2);
    EXPECT_EQ(stores->Item(1)->Name(), QStringLiteral("Mailbox - Ann Support"));
    EXPECT_EQ(stores->Item(QStringLiteral("Public Folders"))->Name(), QStringLiteral("Public Folders"));
    // 7 is not accepted as a default folder kind and is refused as an invalid argument.
    EXPECT_VB_ERROR(ns->GetDefaultFolder(7), err::InvalidArgument);
    // Creating a profile where one already exists fails instead of overwriting it.
    EXPECT_VB_ERROR(outlook::store::createProfile(profile, {QStringLiteral("X"), QStringLiteral("x@y.z"), 12}),
                    vb::err::FileAlreadyExists);
}

TEST_F(ProfileTest, IdentifiersAreFixedLengthHexAndTheirCutsResolve)
{
    FolderPtr inbox = ns->GetDefaultFolder(olFolderInbox);
    FolderPtr helpdesk = folderAt(QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"));
    // Lengths depend on the store: a mailbox folder id has 48 digits and a public folder id has
    // 92, while a store id has 128.
    EXPECT_EQ(inbox->EntryID().size(), 48);
    EXPECT_EQ(helpdesk->EntryID().size(), 92);
    EXPECT_EQ(inbox->StoreID().size(), 128);
    EXPECT_TRUE(isHex(inbox->EntryID()) && isHex(helpdesk->EntryID()) && isHex(inbox->StoreID()));
    // The two stores already differ within the first 115 characters, so a store id cut to that
    // length still tells them apart.
    EXPECT_NE(inbox->StoreID().left(115), helpdesk->StoreID().left(115));

    // By entry id alone, with the whole store id, with its first 115 characters.
    for (const QString& store : {QString(), helpdesk->StoreID(), helpdesk->StoreID().left(115)})
        EXPECT_EQ(ns->GetFolderFromID(helpdesk->EntryID(), store)->Name(), QStringLiteral("Helpdesk"));
    // Entry ids are matched without regard to case.
    EXPECT_EQ(ns->GetFolderFromID(helpdesk->EntryID().toLower())->Name(), QStringLiteral("Helpdesk"));
    // A valid entry id paired with the other store's id is not found; it is not resolved by the
    // entry id alone.
    EXPECT_VB_ERROR(ns->GetFolderFromID(helpdesk->EntryID(), inbox->StoreID()), err::NotFound);
    // An id of the right length that names nothing.
    EXPECT_VB_ERROR(ns->GetFolderFromID(QString(48, QLatin1Char('0'))), err::NotFound);

    // Items: 48 digits in a mailbox, 140 in the public store.
    ItemPtr mail = inbox->Items()->Add(QStringLiteral("IPM.Note"));
    mail->Save();
    ItemPtr post = helpdesk->Items()->Add(QStringLiteral("IPM.Post"));
    post->Save();
    EXPECT_EQ(mail->EntryID().size(), 48);
    EXPECT_EQ(post->EntryID().size(), 140);
    // Looking the post up with the public store's id returns the same item.
    EXPECT_EQ(ns->GetItemFromID(post->EntryID(), helpdesk->StoreID())->EntryID(), post->EntryID());
    EXPECT_VB_ERROR(ns->GetItemFromID(post->EntryID(), inbox->StoreID()), err::NotFound);
}

TEST_F(ProfileTest, FolderNamesAreOpaqueAndPathsRoundTrip)
{
    FolderPtr inbox = ns->GetDefaultFolder(olFolderInbox);
    // Slashes, dots and a backslash stay in the name exactly as given, and olFolderInbox is passed
    // as the folder type.
    FolderPtr odd = inbox->Folders()->Add(QStringLiteral("a/b ..\\x"), olFolderInbox);
    EXPECT_EQ(odd->Name(), QStringLiteral("a/b ..\\x"));
    EXPECT_EQ(inbox->Folders()->Item(QStringLiteral("a/b ..\\x"))->EntryID(), odd->EntryID());
    // A "/" is part of a name; "\" is the separator of paths.
    FolderPtr sub = inbox->Folders()->Add(QStringLiteral("2024/25"));
    // A path starts with two backslashes and the store name; the slash stays inside the last
    // segment.
    EXPECT_EQ(sub->FolderPath(), QStringLiteral("\\\\Mailbox - Ann Support\\Inbox\\2024/25"));
    // Resolving the folder's own path gives back its entry id.
    EXPECT_EQ(*store::folderIdFromPath(profile, sub->FolderPath()), sub->EntryID());
    // A path that lacks the two leading backslashes resolves to nothing.
    EXPECT_FALSE(store::folderIdFromPath(profile, QStringLiteral("Mailbox - Ann Support\\Inbox")));
    // A path with an unknown last segment also resolves to nothing.
    EXPECT_FALSE(store::folderIdFromPath(profile, QStringLiteral("\\\\Mailbox - Ann Support\\Nope")));
    // No file-system folder was made for any of them.
    EXPECT_FALSE(QFileInfo::exists(profile + QStringLiteral("/a")));

    // A second folder with the same name under the same parent is refused.
    EXPECT_VB_ERROR(inbox->Folders()->Add(QStringLiteral("2024/25")), err::OperationFailed);
    EXPECT_VB_ERROR(inbox->Folders()->Item(QStringLiteral("missing")), err::NotFound);
    // 99 is not accepted as a folder type.
    EXPECT_VB_ERROR(inbox->Folders()->Add(QStringLiteral("x"), 99), err::InvalidArgument);

    // Creating by path can also set the new folder's web view URL and default item type, both read
    // back below.
    const QString id = store::createFolderPath(profile, QStringLiteral("\\\\Public Folders\\All Public Folders\\HD"),
                                               QStringLiteral("file:///opt/q/Quillon.htm"), 6);
    FolderPtr hd = ns->GetFolderFromID(id);
    EXPECT_EQ(hd->WebViewURL(), QStringLiteral("file:///opt/q/Quillon.htm"));
    EXPECT_EQ(hd->DefaultItemType(), 6);
    // A path whose first segment names no store fails with NotFound.
    EXPECT_VB_ERROR(store::createFolderPath(profile, QStringLiteral("\\\\No Store\\X")), err::NotFound);
}

TEST_F(ProfileTest, DeliverStoresMimeMailWithAttachmentsAndRefusesMalformedOnes)
{
    const QString inbox = ns->GetDefaultFolder(olFolderInbox)->EntryID();
    // A mixed message holding a text and HTML alternative pair, a base64 attachment and an
    // embedded message, with an encoded word as its subject.
    const QByteArray multipart =
        "From: \"Bob Caller\" <bob@cust.example>\r\nTo: Ann <ann@helpdesk.example>\r\nSubject: =?utf-8?q?Dr=C3=BCcker?=\r\n"
        "Importance: high\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
        "--B\r\nContent-Type: multipart/alternative; boundary=\"A\"\r\n\r\n"
        "--A\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain text\r\n"
        "--A\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html text</p>\r\n--A--\r\n"
        "--B\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"log.txt\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8gd29ybGQ=\r\n"
        "--B\r\nContent-Type: message/rfc822\r\n\r\nFrom: x@y.z\r\nSubject: Inner\r\n\r\ninner body\r\n--B--\r\n";
    // Delivery returns the new item's entry id, which the namespace then opens.
    const QString id = store::deliverMessage(profile, inbox, multipart);
    auto m = std::dynamic_pointer_cast<MailItem>(ns->GetItemFromID(id));
    ASSERT_TRUE(m);
    // The encoded word in the subject must be decoded to UTF-8 text.
    EXPECT_EQ(m->Subject(), QStringLiteral("Drücker"));
    EXPECT_EQ(m->SenderName(), QStringLiteral("Bob Caller"));
    EXPECT_EQ(m->SenderEmailAddress(), QStringLiteral("bob@cust.example"));
    // The plain part becomes Body and the HTML part HTMLBody; because an HTML part is present, the
    // format is HTML.
    EXPECT_EQ(m->Body(), QStringLiteral("plain text"));
    EXPECT_EQ(m->HTMLBody(), QStringLiteral("<p>html text</p>"));
    EXPECT_EQ(m->BodyFormat(), olFormatHTML);
    EXPECT_EQ(m->Importance(), olImportanceHigh);
    // A delivered mail starts out unread.
    EXPECT_TRUE(m->UnRead());
    ASSERT_EQ(m->Attachments()->Count(), 2);
    EXPECT_EQ(m->Attachments()->Item(1)->FileName(), QStringLiteral("log.txt"));
    // The base64 part is stored decoded, at 11 bytes, the size the listing reports further down.
    EXPECT_EQ(m->Attachments()->Item(1)->bytes(), QByteArray("hello world"));
    // The message/rfc822 part becomes an embedded item whose display name is the inner subject.
    EXPECT_EQ(m->Attachments()->Item(2)->Type(), olEmbeddeditem);
    EXPECT_EQ(m->Attachments()->Item(2)->DisplayName(), QStringLiteral("Inner"));

    // Refused inputs: empty bytes, text with no headers, an mbox From line alone or followed by no
    // header, and binary bytes. The binary one is built with an explicit length of 10 so that the
    // leading NUL is kept.
    const QByteArray bad[] = {QByteArray(), QByteArray("just some text\r\n"), QByteArray("From nobody Mon Dec 14 10:00:00 2026\n"),
                              QByteArray("From bob@x.example Mon Dec 14 10:00:00 2026\nno header here\n"),
                              QByteArray("\x00\x01\x02 binary", 10)};
    for (const QByteArray& b : bad)
        EXPECT_VB_ERROR(store::deliverMessage(profile, inbox, b), err::InvalidArgument);
    // None of the refused inputs left an item behind, so only the multipart mail is there.
    EXPECT_EQ(ns->GetDefaultFolder(olFolderInbox)->Items()->Count(), 1);

    // The listing is a JSON array with one object per item, carrying its entry id, sender address
    // and its attachments with their sizes.
    const QJsonArray list = store::listFolder(profile, inbox);
    ASSERT_EQ(list.size(), 1);
    const QJsonObject o = list[0].toObject();
    EXPECT_EQ(o.value(QStringLiteral("entryId")).toString(), id);
    EXPECT_EQ(o.value(QStringLiteral("senderAddress")).toString(), QStringLiteral("bob@cust.example"));
    EXPECT_EQ(o.value(QStringLiteral("attachments")).toArray()[0].toObject().value(QStringLiteral("size")).toInt(), 11);
}

// Every mail a server hands over is stored as a mail client shows it: the
// forms mbox files, bounces, digests and senders without an address take.
TEST_F(ProfileTest, DeliverStoresEveryFormOfMailAServerHandsOver)
{
    const QString inbox = ns->GetDefaultFolder(olFolderInbox)->EntryID();
    // A plain message reused as the embedded part in the forward, bounce and digest cases.
    const QByteArray inner = "From: Carl <carl@cust.example>\r\nSubject: Original\r\n\r\noriginal text\r\n";
    // The mbox case uses bare LF line ends and begins with a From line that is not a header;
    // senders without an address give an empty address and keep the From text as the name.
    struct Case {
        const char* what;
        QByteArray mail;
        // In the group case To reads just the group name without ":;", while the sender name keeps
        // it.
        QString subject, senderName, senderAddress, body, to;
        // The forwarded whole message counts 1 attachment, the bounce 2 (delivery status and
        // original), the digest 2, the parts case only the notes file, and the cut-off mail its
        // PDF even without a closing boundary.
        int attachments;
    } cases[] = {
        {"mbox From line", "From bob@cust.example Mon Dec 14 10:00:00 2026\nFrom: Bob <bob@cust.example>\nSubject: mbox\n\nbody\n",
         "mbox", "Bob", "bob@cust.example", "body", "", 0},
        {"no From header", "Subject: no sender\r\n\r\nbody", "no sender", "", "", "body", "", 0},
        {"empty From", "From: \r\nSubject: empty\r\n\r\nbody", "empty", "", "", "body", "", 0},
        {"From a word", "From: foo\r\nSubject: word\r\n\r\nbody", "word", "foo", "", "body", "", 0},
        {"From the mailer daemon", "From: MAILER-DAEMON\r\nSubject: daemon\r\n\r\nbody", "daemon", "MAILER-DAEMON", "", "body", "", 0},
        {"From a group", "From: undisclosed-recipients:;\r\nTo: undisclosed-recipients:;\r\nCc: helpdesk\r\nSubject: group\r\n\r\nbody",
         "group", "undisclosed-recipients:;", "", "body", "undisclosed-recipients", 0},
        {"whole forwarded message", "From: a@b.example\r\nSubject: fwd\r\nContent-Type: message/rfc822\r\n\r\n" + inner,
         "fwd", "a@b.example", "a@b.example", "", "", 1},
        {"bounce",
         "From: Mail Delivery System <MAILER-DAEMON@mx.example>\r\nSubject: Undelivered Mail\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/report; report-type=delivery-status; boundary=\"R\"\r\n\r\n"
         "--R\r\nContent-Type: text/plain\r\n\r\nThe mail could not be delivered.\r\n"
         "--R\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.example\r\n\r\nFinal-Recipient: rfc822; x@y.example\r\nAction: failed\r\n"
         "--R\r\nContent-Type: message/rfc822\r\n\r\n" + inner + "--R--\r\n",
         "Undelivered Mail", "Mail Delivery System", "MAILER-DAEMON@mx.example", "The mail could not be delivered.", "", 2},
        {"digest",
         "From: list@lists.example\r\nSubject: Digest 12\r\nContent-Type: multipart/digest; boundary=\"D\"\r\n\r\n"
         "--D\r\n\r\n" + inner + "--D\r\n\r\n" + inner + "--D--\r\n",
         "Digest 12", "list@lists.example", "list@lists.example", "", "", 2},
        {"parts without Content-Type",
         "From: a@b.example\r\nSubject: plain parts\r\nContent-Type: multipart/mixed; boundary=\"P\"\r\n\r\n"
         "--P\r\n\r\nfirst text\r\n--P\r\nContent-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nnotes\r\n--P--\r\n",
         "plain parts", "a@b.example", "a@b.example", "first text", "", 1},
        {"closing boundary missing",
         "From: a@b.example\r\nSubject: cut off\r\nContent-Type: multipart/mixed; boundary=\"C\"\r\n\r\n"
         "--C\r\nContent-Type: text/plain\r\n\r\nthe text\r\n--C\r\nContent-Type: application/pdf\r\n"
         "Content-Disposition: attachment; filename=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n",
         "cut off", "a@b.example", "a@b.example", "the text", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString id;
        // Each form must deliver without throwing; if one throws, the test stops at that case,
        // named by the trace.
        ASSERT_NO_THROW(id = store::deliverMessage(profile, inbox, c.mail));
        auto m = std::dynamic_pointer_cast<MailItem>(ns->GetItemFromID(id));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Subject(), c.subject);
        EXPECT_EQ(m->SenderName(), c.senderName);
        EXPECT_EQ(m->SenderEmailAddress(), c.senderAddress);
        // Trimmed, because line ends around a body may be kept.
        EXPECT_EQ(m->Body().trimmed(), c.body);
        EXPECT_EQ(m->To(), c.to);
        EXPECT_EQ(m->Attachments()->Count(), c.attachments);
    }
    // The embedded messages of a bounce and a digest are the messages as
    // they came.
    const QJsonArray list = store::listFolder(profile, inbox);
    // The listing is read in delivery order here: index 7 is the bounce and index 8 the digest,
    // the eighth and ninth cases.
    const QJsonObject digest = list[8].toObject();
    EXPECT_EQ(digest.value(QStringLiteral("subject")).toString(), QStringLiteral("Digest 12"));
    // The digest's first embedded message is named after its subject plus .msg.
    EXPECT_EQ(digest.value(QStringLiteral("attachments")).toArray()[0].toObject().value(QStringLiteral("fileName")).toString(),
              QStringLiteral("Original.msg"));
    auto bounce = std::dynamic_pointer_cast<MailItem>(ns->GetItemFromID(list[7].toObject().value(QStringLiteral("entryId")).toString()));
    // The bounce's first attachment comes from the delivery-status part, which has no file name of
    // its own.
    EXPECT_EQ(bounce->Attachments()->Item(1)->FileName(), QStringLiteral("ATT00001.txt"));
    EXPECT_EQ(bounce->Attachments()->Item(2)->Type(), olEmbeddeditem);
    // The embedded original keeps its bytes as they arrived.
    EXPECT_TRUE(bounce->Attachments()->Item(2)->bytes().contains("original text"));
}

TEST_F(ProfileTest, WrittenMailReadsBackThroughTheParser)
{
    ItemPtr item = ns->GetDefaultFolder(olFolderDrafts)->Items()->Add(QStringLiteral("IPM.Note"));
    auto m = std::dynamic_pointer_cast<MailItem>(item);
    // Two recipients separated by a semicolon, one of them with a display name.
    m->SetTo(QStringLiteral("Bob <bob@cust.example>; carl@cust.example"));
    // The colon and braces in the subject must survive both writing and parsing.
    m->SetSubject(QStringLiteral("Ticket: Printer {17}"));
    m->SetHTMLBody(QStringLiteral("<b>Bold</b> text"));
    // Three bytes including a NUL, so a binary attachment has to survive the encoding.
    m->Attachments()->Add(writeFile(QStringLiteral("a.bin"), QByteArray("\x00\x01\x02", 3)));
    m->Save();
    // Renders the saved draft as RFC 5322 bytes, which are then delivered as though they had been
    // received.
    const QByteArray raw = store::toRfc5322(profile, m->EntryID());
    const QString id = store::deliverMessage(profile, ns->GetDefaultFolder(olFolderInbox)->EntryID(), raw);
    auto back = std::dynamic_pointer_cast<MailItem>(ns->GetItemFromID(id));
    EXPECT_EQ(back->Subject(), QStringLiteral("Ticket: Printer {17}"));
    // The draft set no sender, so the written mail carries the owner's address.
    EXPECT_EQ(back->SenderEmailAddress(), kSupportOwner.address);
    EXPECT_EQ(back->HTMLBody(), QStringLiteral("<b>Bold</b> text"));
    // Body is derived from the HTML with the tags removed.
    EXPECT_EQ(back->Body(), QStringLiteral("Bold text"));
    ASSERT_EQ(back->Attachments()->Count(), 1);
    EXPECT_EQ(back->Attachments()->Item(1)->bytes(), QByteArray("\x00\x01\x02", 3));
}

TEST_F(ProfileTest, PublishedFormGivesPropertiesFromCreationAndCanFail)
{
    FolderPtr hd = folderAt(QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"));
    // A message class under IPM.Post with a published form still yields a PostItem, and it carries
    // the form's user properties from the moment it is created.
    ItemPtr ticket = hd->Items()->Add(QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
    EXPECT_EQ(ticket->typeName(), QStringLiteral("PostItem"));
    // User properties are found by name without regard to case.
    ASSERT_TRUE(ticket->UserProperties()->Find(QStringLiteral("ticket id")));
    // A new property holds its empty default: an empty string, or false for the yes/no one.
    EXPECT_EQ(ticket->UserProperties()->Find(QStringLiteral("Ticket ID"))->Value().toString(), QString());
    EXPECT_EQ(ticket->UserProperties()->Find(QStringLiteral("Add to KB"))->Value().toBoolean(), false);
    // Plain IPM.Post has no form and so has no such property.
    EXPECT_FALSE(hd->Items()->Add(QStringLiteral("IPM.Post"))->UserProperties()->Find(QStringLiteral("Ticket ID")));

    // A form without "Ticket ID", a broken form, a damaged forms cache.
    auto form = store::helpdeskTicketForm();
    // Removes the form's first property, which the next check shows to be Ticket ID, and publishes
    // the form again over the old one.
    form.properties.erase(form.properties.begin());
    store::publishForm(profile, form);
    EXPECT_FALSE(hd->Items()->Add(QStringLiteral("IPM.Post.HelpDesk.Ticket.8"))->UserProperties()->Find(QStringLiteral("Ticket ID")));
    // A broken form makes creating its own class fail but leaves plain posts working; a damaged
    // forms cache makes even those fail.
    form.broken = true;
    store::publishForm(profile, form);
    EXPECT_VB_ERROR(hd->Items()->Add(QStringLiteral("IPM.Post.HelpDesk.Ticket.8")), err::OperationFailed);
    EXPECT_NO_THROW(hd->Items()->Add(QStringLiteral("IPM.Post")));
    store::setSetting(profile, QStringLiteral("formsCacheDamaged"), QStringLiteral("1"));
    EXPECT_VB_ERROR(hd->Items()->Add(QStringLiteral("IPM.Post")), err::OperationFailed);
}

TEST_F(ProfileTest, VersionIsConfigurablePerProfile)
{
    // A new profile reports this version string.
    EXPECT_EQ(app->Version(), QStringLiteral("12.0.0.6423"));
    for (int v : {9, 10, 11}) {
        // The setting takes effect at the next Version call, with no need to reopen the session.
        store::setSetting(profile, QStringLiteral("version"), QString::number(v));
        EXPECT_TRUE(app->Version().startsWith(QString::number(v) + QLatin1Char('.')));
    }
    // Assistant is not a member here and raises the VB no-such-member error.
    EXPECT_VB_ERROR(app->Assistant(), vb::err::NoSuchMember);
    // Only the MAPI namespace is offered.
    EXPECT_VB_ERROR(app->GetNamespace(QStringLiteral("OTHER")), err::InvalidArgument);
}

// A subfolder is found by name through the store's index: the first named
// exactly so, else the first equal without regard to case as the client
// compares (letters beyond ASCII too, and the long s and Kelvin sign that
// fold to ASCII letters); what another connection renamed or deleted is found
// as it now is.
TEST_F(ProfileTest, SubfoldersAreFoundByNameAsTheyAreNow)
{
    FolderPtr inbox = ns->GetDefaultFolder(olFolderInbox);
    FolderPtr report = inbox->Folders()->Add(QStringLiteral("Report"));
    FolderPtr renamed = inbox->Folders()->Add(QStringLiteral("Other"));
    renamed->SetName(QStringLiteral("REPORT"));  // a rename is not refused for its case
    // The long s and the Kelvin sign fold to s and k, so status, STATUS and KELVIN find these two
    // folders.
    FolderPtr longS = inbox->Folders()->Add(QStringLiteral("\u017Ftatus"));
    FolderPtr kelvin = inbox->Folders()->Add(QStringLiteral("\u212Aelvin"));
    FolderPtr umlaut = inbox->Folders()->Add(QStringLiteral("\u00C4rger"));
    // An exact match wins over an earlier case-insensitive one: REPORT finds the renamed folder
    // even though Report was made first, while report matches neither exactly and gets the first
    // one made. A prefix or a trailing space finds nothing.
    const struct {
        const char* name;
        FolderPtr expected;  // null: not found
    } cases[] = {
        {"Report", report},       {"REPORT", renamed},        {"report", report}, {"status", longS},
        {"STATUS", longS},        {"KELVIN", kelvin},         {"\u00E4RGER", umlaut}, {"Repor", nullptr},
        {"\u00C4rger ", nullptr},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(name.toStdString());
        if (!c.expected) {
            EXPECT_VB_ERROR(inbox->Folders()->Item(name), err::NotFound);
            continue;
        }
        EXPECT_EQ(inbox->Folders()->Item(name)->EntryID(), c.expected->EntryID());
        // A path segment is resolved by the same rule as Item.
        EXPECT_EQ(store::folderIdFromPath(profile, inbox->FolderPath() + QLatin1Char('\\') + name), c.expected->EntryID());
        // Adding any name that Item would find is refused, so duplicates are judged with the same
        // folding.
        EXPECT_VB_ERROR(inbox->Folders()->Add(name), err::OperationFailed);
    }

    // Another connection renames and deletes.
    auto other = access::attach(profile);
    MAPIFolder(other, umlaut->EntryID()).SetName(QStringLiteral("Done"));
    MAPIFolder(other, report->EntryID()).Delete();
    // The first session sees the other connection's rename without reopening.
    EXPECT_EQ(inbox->Folders()->Item(QStringLiteral("done"))->EntryID(), umlaut->EntryID());
    EXPECT_VB_ERROR(inbox->Folders()->Item(QStringLiteral("\u00C4rger")), err::NotFound);
    // With Report deleted, report now falls through to the renamed REPORT folder.
    EXPECT_EQ(inbox->Folders()->Item(QStringLiteral("report"))->EntryID(), renamed->EntryID());
    // The old name is free again, so a new folder can take it, with a different id.
    EXPECT_NE(inbox->Folders()->Add(QStringLiteral("\u00C4rger"))->EntryID(), umlaut->EntryID());
}

// The connection keeps a statement per text: one in use is never handed out
// again (a statement of the same text inside another's loop gets its own),
// and one handed out again carries nothing bound by its last user.
TEST_F(ProfileTest, KeptStatementsNestAndStartClean)
{
    // A database of the test's own, outside any profile.
    access::Db db(folder.file(QStringLiteral("kept.db")), access::Db::Open::Create);
    db.exec("CREATE TABLE t(v INTEGER); INSERT INTO t VALUES(1),(2),(3);");
    // An unbound parameter falls back to 0, so a statement with nothing bound returns every row.
    const char* sql = "SELECT v FROM t WHERE v>=COALESCE(?,0) ORDER BY v";
    QStringList pairs;
    {
        // Bound to 2, the outer loop sees 2 and 3; each inner statement of the same text gets its
        // own, unbound, and sees 1 to 3.
        access::Stmt outer(db.handle(), sql);
        outer.bind(1, qint64(2));
        while (outer.step()) {
            access::Stmt inner(db.handle(), sql);
            while (inner.step())
                pairs << QString::number(outer.integer(0)) + QLatin1Char('/') + QString::number(inner.integer(0));
        }
    }
    // Two outer rows times three inner rows make six pairs.
    EXPECT_EQ(pairs, QStringList({"2/1", "2/2", "2/3", "3/1", "3/2", "3/3"}));
    // Handed out after outer has ended, this statement must not carry outer's binding of 2, so its
    // first row is 1.
    access::Stmt again(db.handle(), sql);
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.integer(0), 1);
}

// A send never looks at every mail sent before, yet the outgoing folder
// stays its owner's: made again when it is gone, tightened when widened.
TEST_F(ProfileTest, SendingKeepsTheOutgoingFolderPrivate)
{
    const QString outgoing = store::outgoingFolder(profile);
    // Each send queues one mail, and sendOutbox must report exactly one sent.
    auto send = [&](const QString& subject) {
        auto m = std::dynamic_pointer_cast<MailItem>(app->CreateItem(olMailItem));
        m->SetTo(QStringLiteral("carl@outside.example"));
        m->SetSubject(subject);
        m->Send();
        EXPECT_EQ(store::sendOutbox(profile), 1);
    };
    // Permission bits of the path, or -1 when stat fails.
    auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    };
    send(QStringLiteral("First"));
    ::chmod(QFile::encodeName(outgoing).constData(), 0755);
    // After the folder was widened to 0755, the next send sets it back to 0700.
    send(QStringLiteral("Second"));
    EXPECT_EQ(modeOf(outgoing), 0700);
    // After the folder is removed, the next send makes it again with owner-only rights.
    QDir(outgoing).removeRecursively();
    send(QStringLiteral("Third"));
    EXPECT_EQ(modeOf(outgoing), 0700);
    // Only the third mail is there, because the folder was removed after the second; its file is
    // readable and writable by the owner alone.
    const QFileInfoList files = QDir(outgoing).entryInfoList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(modeOf(files[0].absoluteFilePath()), 0600);
}

TEST_F(ProfileTest, SendingTheOutboxDeliversEachMailOnce)
{
    auto m = std::dynamic_pointer_cast<MailItem>(app->CreateItem(olMailItem));
    m->SetTo(kSupportOwner.address);
    m->SetSubject(QStringLiteral("Confirmation"));
    // A mail with no recipient is refused when sent.
    EXPECT_VB_ERROR(std::dynamic_pointer_cast<MailItem>(app->CreateItem(olMailItem))->Send(), err::Exception);
    m->Send();
    // Send only queues the mail in the Outbox; delivery happens in sendOutbox.
    EXPECT_EQ(ns->GetDefaultFolder(olFolderOutbox)->Items()->Count(), 1);
    EXPECT_EQ(store::sendOutbox(profile), 1);
    // A second run finds nothing left to send, so each mail goes out once.
    EXPECT_EQ(store::sendOutbox(profile), 0);
    EXPECT_EQ(ns->GetDefaultFolder(olFolderOutbox)->Items()->Count(), 0);
    // Sent to the owner, the mail arrives in the Inbox unread, and a copy marked as sent is kept
    // in Sent Items.
    ASSERT_EQ(ns->GetDefaultFolder(olFolderInbox)->Items()->Count(), 1);
    ASSERT_EQ(ns->GetDefaultFolder(olFolderSentMail)->Items()->Count(), 1);
    auto sent = std::dynamic_pointer_cast<MailItem>(ns->GetDefaultFolder(olFolderSentMail)->Items()->Item(1));
    EXPECT_TRUE(sent->Sent());
    EXPECT_TRUE(ns->GetDefaultFolder(olFolderInbox)->Items()->Item(1)->UnRead());
}

namespace {
// A profile of a team: its public folders in a store file of their own.
struct TeamStoreFolder {
    // The folder where the team's store file is created.
    TempFolder team;
};
// TeamStoreFolder is listed first, so its folder is constructed before ProfileTest, whose
// constructor already uses team.file(); with the bases the other way round, the folder would be
// used before it exists.
class LongTextTest : private TeamStoreFolder, public ProfileTest {
protected:
    // The profile is created with the team file as the file of its public folders.
    LongTextTest()
        : ProfileTest({kSupportOwner.userName, kSupportOwner.address, 12, team.file(QStringLiteral("team.db"))})
    {
    }
    // The same path that was given to the profile.
    QString publicStoreFile() const { return team.file(QStringLiteral("team.db")); }

    // Counts, in a table of the test's own, every long text any connection
    // writes into the store file.
    static void countTextWrites(const QString& file, access::Db::Access access)
    {
        // Opens the existing store file with the given access; the triggers record each insert or
        // update in item_texts by the text's name.
        access::Db db(file, access::Db::Open::Existing, access);
        db.exec("CREATE TABLE text_writes(name TEXT);"
                "CREATE TRIGGER text_inserted AFTER INSERT ON item_texts BEGIN INSERT INTO text_writes VALUES(NEW.name); END;"
                "CREATE TRIGGER text_updated AFTER UPDATE ON item_texts BEGIN INSERT INTO text_writes VALUES(NEW.name); END;");
    }
    // Returns the recorded names in write order, then clears them so the next check sees only new
    // writes.
    static QStringList takeTextWrites(const QString& file, access::Db::Access access)
    {
        access::Db db(file, access::Db::Open::Existing, access);
        QStringList names;
        {
            // Scoped so that the query has ended before the DELETE runs.
            access::Stmt q(db.handle(), "SELECT name FROM text_writes ORDER BY rowid");
            while (q.step())
                names << q.text(0);
        }
        db.exec("DELETE FROM text_writes");
        return names;
    }
    static qint64 rowsOf(const QString& file, access::Db::Access access, const char* sql, const QString& entryId)
    {
        access::Db db(file, access::Db::Open::Existing, access);
        access::Stmt q(db.handle(), sql);
        q.bind(1, entryId);
        // The first column of the first row, or -1 when no row comes back.
        return q.step() ? q.integer(0) : -1;
    }

    // Texts of megabytes: control characters (a JSON text writes each as six
    // bytes), letters beyond Latin-1 and past the 16-bit plane; the other
    // with half a surrogate pair standing alone, which UTF-8 cannot carry.
    static QString longBody()
    {
        // Each repetition is 13 UTF-16 code units, the emoji taking two, so the whole text is
        // 1,950,000 units long.
        return QString::fromUtf8("\x01x\x02\x1f\tä€😀\r\n\"\\").repeated(150'000);
    }
    // 80,000 units of a and a control character, then an unpaired high surrogate and three
    // letters, 80,004 units in all.
    static QString longOddText() { return QStringLiteral("a\x01").repeated(40'000) + QChar(0xD800) + QStringLiteral("end"); }
};
}  // namespace

// A text of megabytes is kept exactly through saves, another process's read,
// a copy, a move into the other store file and deletion; a save that leaves
// it as it was does not write it again.
TEST_F(LongTextTest, ALongTextIsKeptExactlyAndWrittenOnlyWhenItChanges)
{
    const QString ownFile = store::databaseFile(profile);
    const auto own = access::Db::Access::Private;
    const auto shared = access::Db::Access::Team;
    FolderPtr helpdesk = folderAt(kHelpdeskFolderPath);
    ItemPtr post = helpdesk->Items()->Add(QStringLiteral("IPM.Post"));
    post->SetSubject(QStringLiteral("Long"));
    post->SetBody(longBody());
    post->set(QStringLiteral("BillingInformation"), vb::Variant(longOddText()));
    post->Save();
    const QString id = post->EntryID();
    // Counting starts after the first save, so only the writes from later saves are recorded.
    countTextWrites(publicStoreFile(), shared);
    countTextWrites(ownFile, own);

    post->SetSubject(QStringLiteral("Long, renamed"));
    post->Save();
    // A save that changes only the subject writes no long text again.
    EXPECT_EQ(takeTextWrites(publicStoreFile(), shared), QStringList());
    // Read through another session, both texts come back exactly, the lone surrogate included.
    ItemPtr seen = mailProfile().openOther()->GetNamespace(QStringLiteral("MAPI"))->GetItemFromID(id);
    EXPECT_EQ(seen->Subject(), QStringLiteral("Long, renamed"));
    EXPECT_TRUE(seen->Body() == longBody());
    EXPECT_TRUE(seen->get(QStringLiteral("BillingInformation")).toString() == longOddText());

    // One more character makes the body differ, so only Body is written again.
    post->SetBody(longBody() + QLatin1Char('!'));
    post->Save();
    EXPECT_EQ(takeTextWrites(publicStoreFile(), shared), QStringList({"Body"}));

    ItemPtr copy = post->Copy();
    EXPECT_TRUE(copy->Body() == longBody() + QLatin1Char('!'));
    EXPECT_TRUE(mailProfile().openOther()->GetNamespace(QStringLiteral("MAPI"))->GetItemFromID(copy->EntryID())->Body() ==
                longBody() + QLatin1Char('!'));
    copy->Delete();
    // Discards the writes made by the copy and its deletion.
    takeTextWrites(publicStoreFile(), shared);

    // Into the mailbox's file, then out of Deleted Items for good.
    ItemPtr moved = post->Move(ns->GetDefaultFolder(olFolderInbox));
    ItemPtr there = mailProfile().openOther()->GetNamespace(QStringLiteral("MAPI"))->GetItemFromID(id);
    EXPECT_TRUE(there->Body() == longBody() + QLatin1Char('!'));
    EXPECT_TRUE(there->get(QStringLiteral("BillingInformation")).toString() == longOddText());
    EXPECT_EQ(rowsOf(publicStoreFile(), shared, "SELECT COUNT(*) FROM item_texts WHERE entry_id=?", id), 0);
    // Deleting moves the item to Deleted Items; the two deletions there remove it and the copy
    // deleted earlier for good.
    moved->Delete();
    ns->GetDefaultFolder(olFolderDeletedItems)->Items()->Item(1)->Delete();
    ns->GetDefaultFolder(olFolderDeletedItems)->Items()->Item(1)->Delete();
    EXPECT_EQ(ns->GetDefaultFolder(olFolderDeletedItems)->Items()->Count(), 0);
    // Neither file keeps any long text rows.
    EXPECT_EQ(rowsOf(ownFile, own, "SELECT COUNT(*) FROM item_texts", {}), 0);
    EXPECT_EQ(rowsOf(publicStoreFile(), shared, "SELECT COUNT(*) FROM item_texts", {}), 0);
}

// A store written before long texts were kept apart has no table for them
// and holds such a text inside the item's row: it reads as it was, and the
// next save keeps it apart.
TEST_F(LongTextTest, AStoreOfTheOlderFormReadsItsLongTexts)
{
    const QString ownFile = store::databaseFile(profile);
    ItemPtr mail = ns->GetDefaultFolder(olFolderInbox)->Items()->Add(QStringLiteral("IPM.Note"));
    mail->SetSubject(QStringLiteral("Old"));
    mail->Save();
    const QString id = mail->EntryID();
    QJsonObject props;
    // The properties JSON in the older form, with the long body held inline.
    props.insert(QStringLiteral("Subject"), access::variantToJson(vb::Variant(QStringLiteral("Old"))));
    props.insert(QStringLiteral("Body"), access::variantToJson(vb::Variant(longBody())));
    {
        access::Db db(ownFile, access::Db::Open::Existing);
        // Dropping the table and setting user_version to 0 make the file look like the older form;
        // the row gets the inline props and a raised version.
        db.exec("DROP TABLE item_texts; PRAGMA user_version=0;");
        access::Stmt up(db.handle(), "UPDATE items SET props=?, version=version+1 WHERE entry_id=?");
        up.bindText(1, QJsonDocument(props).toJson(QJsonDocument::Compact)).bind(2, id).run();
    }
    // A fresh session reads the body from the inline props.
    ItemPtr old = mailProfile().openOther()->GetNamespace(QStringLiteral("MAPI"))->GetItemFromID(id);
    EXPECT_EQ(old->Subject(), QStringLiteral("Old"));
    EXPECT_TRUE(old->Body() == longBody());
    old->SetSubject(QStringLiteral("Old, saved again"));
    // This save moves the body into item_texts, giving one text row for the item and a props row
    // shorter than 4096 bytes.
    old->Save();
    EXPECT_EQ(rowsOf(ownFile, access::Db::Access::Private, "SELECT COUNT(*) FROM item_texts WHERE entry_id=?", id), 1);
    EXPECT_LT(rowsOf(ownFile, access::Db::Access::Private, "SELECT LENGTH(props) FROM items WHERE entry_id=?", id), 4096);
    EXPECT_TRUE(mailProfile().openOther()->GetNamespace(QStringLiteral("MAPI"))->GetItemFromID(id)->Body() == longBody());
}
