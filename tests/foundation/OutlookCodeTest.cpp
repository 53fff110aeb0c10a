// Mail-client helpers over a temporary mail profile: attaching, typed and
// long user properties, folder paths both ways, folder references, the
// current user and the version.
#include "FoundationTest.h"

#include "platform/scripting/Scripting.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/DateTime.h"

using namespace foundation;
using foundationtest::endsProcess;
using foundationtest::MailProfileTest;

namespace {

// The character changes every 1000 positions ('a' for 0 to 999, 'b' for 1000 to 1999, wrapping
// after 26 000), so a part stored at a wrong offset shows up in the comparison.
QString text(int length)
{
    QString t;
    for (int i = 0; i < length; ++i)
        t += QChar(u'a' + (i / 1000) % 26);
    return t;
}

// Fixture whose profile reports client version 8.
class OldClientTest : public MailProfileTest {
protected:
    OldClientTest() : MailProfileTest({.version = 8}) {}
};

// Fixture whose user display name contains a comma.
class CommaUserTest : public MailProfileTest {
protected:
    CommaUserTest() : MailProfileTest({.userName = QStringLiteral("Doe, Jane")}) {}
};

}  // namespace

TEST_F(MailProfileTest, StartAttachesToTheRunningClient)
{
    // Start-up attaches through the registered running application and opens an explorer.
    fncStartOutlook(outlook::olFolderInbox);
    ASSERT_TRUE(objOutlook);
    ASSERT_TRUE(objNameSpace);
    EXPECT_EQ(fncGetOutlookVersion(), 12);
    EXPECT_TRUE(objOutlook->ActiveExplorer());
    // fncMajorVersion returns 11 and also cuts its argument down to "11" in place.
    QString version = QStringLiteral("11.0.5608.5606");
    EXPECT_EQ(fncMajorVersion(version), 11);
    EXPECT_EQ(version, QStringLiteral("11"));
}

TEST_F(MailProfileTest, UnreachableClientEndsTheProcess)
{
    // Removes the running client and blocks every ProgID it could be created from, down to version
    // 9, so start-up has nothing to attach to.
    com::unregisterRunningObject(QStringLiteral("Outlook.Application"));
    for (const char* progId : {"Outlook.Application", "Outlook.Application.12", "Outlook.Application.11",
                               "Outlook.Application.10", "Outlook.Application.9"})
        com::blockProgId(QString::fromLatin1(progId));
    ui::ScriptedAnswers answers;
    EXPECT_TRUE(endsProcess([] { fncStartOutlook(outlook::olFolderInbox); }));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, QStringLiteral("Please start Outlook manually before you execute this application!"));
    EXPECT_EQ(answers.shown()[0].style, ui::vbOKOnly);
}

TEST_F(OldClientTest, ClientOlderThanVersionNineEndsTheProcess)
{
    LoadLanguages(1);
    ui::ScriptedAnswers answers;
    EXPECT_TRUE(endsProcess([] { fncStartOutlook(outlook::olFolderInbox); }));
    ASSERT_EQ(answers.shown().size(), 1u);
    // The message ends with a line break and the version found, 8.
    EXPECT_EQ(answers.shown()[0].text, QStringLiteral("You need Outlook 2000 or later to run this application.\r\n8"));
    EXPECT_EQ(answers.shown()[0].icon(), ui::vbCritical);
}

TEST_F(MailProfileTest, LongPropertiesAcrossThousandCharacterBoundaries)
{
    attach();
    // Pairs of text length and last part index follow length / 1000 rounded half to even: 1400
    // gives 1, 1500 gives 2, 2500 gives 2 and 3500 gives 4. So 1500 characters end in an empty
    // part 2, while 2500 and 3500 fill their last parts.
    const std::pair<int, int> counts[] = {{0, 0}, {400, 0}, {1000, 1}, {1400, 1}, {1500, 2}, {2000, 2}, {2500, 2},
                                          {3000, 3}, {3500, 4}};
    for (const auto& [length, last] : counts) {
        EXPECT_EQ(longPropertyLastIndex(length), last) << length;
        const auto item = app()->CreateItem(outlook::olPostItem);
        // The text is written as parts named base plus index, and the last index is stored under
        // base plus "Count".
        subFixLongProperty(item, text(length), QStringLiteral("WorkDescriptions"));
        EXPECT_EQ(fncGetOutlookValue(item, QStringLiteral("WorkDescriptionsCount"), vbInteger).toLong(), last);
        for (int i = 0; i <= last; ++i)
            EXPECT_EQ(fncGetOutlookValue(item, QStringLiteral("WorkDescriptions%1").arg(i), vbString).toString(),
                      text(length).mid(i * 1000, 1000))
                << length << " part " << i;
        // No part is created beyond the last index.
        EXPECT_FALSE(item->UserProperties()->Find(QStringLiteral("WorkDescriptions%1").arg(last + 1)));
        // Reading joins parts 0 through the stored count back into the whole text.
        EXPECT_EQ(fncGetLongProperty(item, QStringLiteral("WorkDescriptions")), text(length)) << length;
    }
}

TEST_F(MailProfileTest, FailedLongWriteTellsThePermissionUnlessQuiet)
{
    attach();
    LoadLanguages(1);
    ui::ScriptedAnswers answers;
    // A null item makes the write fail; the trailing true keeps it quiet, and without it one box
    // names the property and asks to check the permissions.
    subFixLongProperty(nullptr, text(1500), QStringLiteral("WorkDescriptions"), true);
    EXPECT_TRUE(answers.shown().empty());
    subFixLongProperty(nullptr, text(1500), QStringLiteral("WorkDescriptions"));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text,
              QStringLiteral("Failed to save WorkDescriptions Check that you have the appropriate permissions!"));
}

TEST_F(MailProfileTest, ShrunkLongPropertyKeepsOldPartsButReadsOnlyItsOwn)
{
    attach();
    const auto item = app()->CreateItem(outlook::olPostItem);
    // Writing 3000 characters and then 500 drops the count to 0, but parts 1 to 3 of the first
    // write stay on the item.
    subFixLongProperty(item, text(3000), QStringLiteral("B"));
    subFixLongProperty(item, QString(500, QLatin1Char('z')), QStringLiteral("B"));
    // Reading follows the count only, so the stale parts are not read.
    EXPECT_EQ(fncGetLongProperty(item, QStringLiteral("B")), QString(500, QLatin1Char('z')));
    EXPECT_EQ(fncGetOutlookValue(item, QStringLiteral("BCount"), vbInteger).toLong(), 0);
    EXPECT_EQ(fncGetOutlookValue(item, QStringLiteral("B1"), vbString).toString(), text(3000).mid(1000, 1000));
    EXPECT_TRUE(item->UserProperties()->Find(QStringLiteral("B3")));
    EXPECT_EQ(fncGetOutlookValue(item, QStringLiteral("B2"), vbString).toString(), text(3000).mid(2000, 1000));

    // Without its count only the first part is read.
    const auto other = app()->CreateItem(outlook::olPostItem);
    subSetOutlookValue(other, QStringLiteral("C0"), QStringLiteral("first"), vbString);
    subSetOutlookValue(other, QStringLiteral("C1"), QStringLiteral("second"), vbString);
    EXPECT_EQ(fncGetLongProperty(other, QStringLiteral("C")), QStringLiteral("first"));
}

TEST_F(MailProfileTest, TypedPropertiesReadAndWriteByTypeCode)
{
    attach();
    const auto item = app()->CreateItem(outlook::olPostItem);
    subSetOutlookValue(item, QStringLiteral("Minutes"), QStringLiteral("a word"), vbInteger);
    // A text that is not a number, written as an integer, reads back as 0.
    EXPECT_EQ(fncGetOutlookValue(item, QStringLiteral("Minutes"), vbInteger).toLong(), 0);
    subSetOutlookValue(item, QStringLiteral("Minutes"), 45, vbInteger);
    // Property names are matched without regard to case.
    EXPECT_EQ(fncGetOutlookValue(item, QStringLiteral("minutes"), vbInteger).toLong(), 45);
    subSetOutlookValue(item, QStringLiteral("Due"), vb::Variant(vb::DateSerial(2026, 12, 24)), vbDate);
    subSetOutlookValue(item, QStringLiteral("Due"), QStringLiteral("no date"), vbDate);  // left untouched
    // The date written first is still there.
    EXPECT_EQ(fncGetOutlookValue(item, QStringLiteral("Due"), vbDate).toDate().serial, vb::DateSerial(2026, 12, 24).serial);
    subSetOutlookValue(item, QStringLiteral("Closed"), true, vbBoolean);
    EXPECT_TRUE(fncGetOutlookValue(item, QStringLiteral("Closed"), vbBoolean).toBoolean());
    subSetOutlookValue(item, QStringLiteral("Caller"), QString(), vbString);
    // Type code 5 is not among the handled types, so nothing is created.
    subSetOutlookValue(item, QStringLiteral("Ignored"), QStringLiteral("x"), 5);
    EXPECT_FALSE(item->UserProperties()->Find(QStringLiteral("Ignored")));

    struct Case {
        const char* name;
        int16_t type;
        vb::Variant fallback;
        vb::Variant expected;
    };
    // When the property is missing the fallback is converted to the requested type: "7" gives 7
    // but "seven" 0, a date gives date 0, not the fallback, 1 gives true, "x" as a boolean and
    // type code 99 give an empty Variant; the empty "Caller" string also takes its fallback.
    const Case cases[] = {
        {"Missing", vbInteger, QStringLiteral("7"), int16_t(7)},
        {"Missing", vbInteger, QStringLiteral("seven"), int16_t(0)},
        {"Missing", vbDate, vb::Variant(vb::DateSerial(2020, 1, 1)), vb::Variant::date(0)},
        {"Missing", vbString, QStringLiteral("none"), QStringLiteral("none")},
        {"Caller", vbString, QStringLiteral("Unknown caller"), QStringLiteral("Unknown caller")},
        {"Missing", vbBoolean, int16_t(1), true},
        {"Missing", vbBoolean, QStringLiteral("x"), vb::Variant()},
        {"Closed", 99, QStringLiteral("x"), vb::Variant()},
    };
    for (const Case& c : cases) {
        // Without an item (the lookup fails) a property reads as missing.
        const bool missing = QString::fromLatin1(c.name) == QStringLiteral("Missing");
        // Every case runs against the item; the cases for a missing property run again with a null
        // item and must give the same answer.
        for (const outlook::ItemPtr& from : {item, missing ? outlook::ItemPtr() : item}) {
            const vb::Variant value = fncGetOutlookValue(from, QString::fromLatin1(c.name), c.type, c.fallback);
            // The type is always compared, the value only when a non-empty result is expected.
            EXPECT_EQ(value.type(), c.expected.type()) << c.name << " " << c.type << (from ? "" : " without item");
            if (!c.expected.isEmpty()) {
                EXPECT_TRUE(value == c.expected) << c.name << " " << c.type << (from ? "" : " without item");
            }
        }
    }
}

TEST_F(MailProfileTest, FolderPathsBothWays)
{
    attach();
    const QString path = QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk");
    const auto helpdesk = makeFolder(path);
    // The path is rebuilt with a leading double backslash and the store's name.
    EXPECT_EQ(fncGetFolderPath(helpdesk, ns()), path);
    const auto found = fncGetFolderFromPath(path);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->EntryID(), helpdesk->EntryID());
    // A path without the leading double backslash, a blank string and a path to a folder that does
    // not exist all give null.
    for (const QString& bad : {QStringLiteral("Public Folders\\All Public Folders\\Helpdesk"), QStringLiteral("   "),
                               QStringLiteral("\\\\Public Folders\\All Public Folders\\Nowhere")})
        EXPECT_FALSE(fncGetFolderFromPath(bad)) << bad.toStdString();

    // A name without backslashes is a recipient: that recipient's Inbox.
    const auto inbox = fncGetFolderFromPath(QStringLiteral("Jane Doe"));
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->EntryID(), ns()->GetDefaultFolder(outlook::olFolderInbox)->EntryID());
    // A name no recipient has gives null.
    EXPECT_FALSE(fncGetFolderFromPath(QStringLiteral("Nobody Known")));

    // The walk stops at the first folder named like a store.
    const auto inner = makeFolder(QStringLiteral("\\\\Mailbox - Jane Doe\\Inbox\\Public Folders\\Tickets"));
    // Here the inner "Public Folders" under the Inbox ends the walk, so the mailbox and Inbox
    // levels are left out.
    EXPECT_EQ(fncGetFolderPath(inner, ns()), QStringLiteral("\\\\Public Folders\\Tickets"));
}

TEST_F(MailProfileTest, FolderReferenceFollowsItsNameAndPath)
{
    attach();
    const QString path = QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk");
    const auto helpdesk = makeFolder(path);
    // The reference keeps the folder's entry and store IDs together with its path and name;
    // GetFolder resolves them.
    cOutlookFolder reference;
    reference.EntryID = helpdesk->EntryID();
    reference.StoreID = helpdesk->StoreID();
    reference.Path = path;
    reference.Name = QStringLiteral("Helpdesk");
    ASSERT_TRUE(reference.GetFolder());
    EXPECT_EQ(reference.GetFolder()->EntryID(), helpdesk->EntryID());

    // Renamed: the identifiers still resolve, the path does not: nothing.
    helpdesk->SetName(QStringLiteral("Old helpdesk"));
    EXPECT_FALSE(reference.GetFolder());
    // A new folder at the path is taken instead.
    const auto replacement = makeFolder(path);
    ASSERT_TRUE(reference.GetFolder());
    EXPECT_EQ(reference.GetFolder()->EntryID(), replacement->EntryID());

    // A reference with only a path is resolved by that path.
    cOutlookFolder byPath;
    byPath.Path = path;
    ASSERT_TRUE(byPath.GetFolder());
    EXPECT_EQ(byPath.GetFolder()->EntryID(), replacement->EntryID());
}

TEST_F(MailProfileTest, CurrentUserAndActiveFolder)
{
    // The name is also kept in strCurrentUser.
    EXPECT_EQ(fncGetCurrentUserName(), QStringLiteral("Jane Doe"));
    EXPECT_EQ(strCurrentUser, QStringLiteral("Jane Doe"));

    // No explorer yet: one opens on the calendar and its folder is taken.
    subConnectCurrentFolder(outlook::olFolderCalendar);
    ASSERT_TRUE(objHelpDeskFolder);
    const auto helpdesk = makeFolder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"));
    // After the explorer switches to the helpdesk folder, a second connect takes that folder
    // instead of the calendar.
    outlook::user::switchFolder(objOutlook->ActiveExplorer(), helpdesk);
    subConnectCurrentFolder(outlook::olFolderCalendar);
    EXPECT_EQ(objHelpDeskFolder->EntryID(), helpdesk->EntryID());

    // The forms-cache message ends in two line breaks and the given text, and with an empty text
    // it still splits into 13 lines.
    EXPECT_TRUE(fncFormsCacheMessage(QStringLiteral("Broken form")).endsWith(QStringLiteral("\r\n\r\nBroken form")));
    EXPECT_EQ(fncFormsCacheMessage(QString()).split(QStringLiteral("\r\n")).size(), 13);
}

// No explorer, and none can be opened on a default folder the mailbox does
// not have: the message, and still no folder.
TEST_F(MailProfileTest, NoCurrentFolderToConnectToIsTold)
{
    attach();
    ui::ScriptedAnswers answers;
    // 99 is not a default folder the mailbox has.
    subConnectCurrentFolder(99);
    EXPECT_FALSE(objHelpDeskFolder);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, QStringLiteral("Unable to connect to current Outlook folder!"));
    // The message is shown with the information icon.
    EXPECT_EQ(answers.shown()[0].icon(), ui::vbInformation);
}

TEST_F(CommaUserTest, DisplayNameWithACommaIsKept)
{
    // The display name is kept whole and not split at the comma.
    EXPECT_EQ(fncGetCurrentUserName(), QStringLiteral("Doe, Jane"));
}

TEST_F(MailProfileTest, CurrentUserFromTheMailboxName)
{
    scripting::registerComponents();
    attach();
    // USERNAME is set to a known value, the real one if present and a test name otherwise, and is
    // removed at the end only if it was not set before.
    const bool hadUser = qEnvironmentVariableIsSet("USERNAME");
    const QString windowsUser = qEnvironmentVariable("USERNAME", QStringLiteral("jdoe-test"));
    qputenv("USERNAME", windowsUser.toUtf8());
    // "Mailbox - " and the trailing space are cut off, a name without " - " like "Doe, Jane" is
    // kept, only the part after the first " - " is taken, and "Personal Folders" gives the Windows
    // user.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Mailbox - Doe, Jane "), QStringLiteral("Doe, Jane")},
        {QStringLiteral("Doe, Jane"), QStringLiteral("Doe, Jane")},
        {QStringLiteral("Jane's mail - Jane - Doe"), QStringLiteral("Jane - Doe")},
        {QStringLiteral("Personal Folders"), windowsUser},
    };
    // The mailbox is the calendar's parent folder, and the current user is read from its name.
    const auto mailbox = ns()->GetDefaultFolder(outlook::olFolderCalendar)->ParentFolder();
    ASSERT_TRUE(mailbox);
    for (const auto& [name, user] : cases) {
        mailbox->SetName(name);
        // The cached name is cleared so each case does a fresh lookup.
        strCurrentUser.clear();
        EXPECT_EQ(fncGetCurrentUserName(), user) << name.toStdString();
    }
    if (!hadUser)
        qunsetenv("USERNAME");
}

TEST_F(MailProfileTest, HomePageRefreshShowsTheHelpdeskFolderAgain)
{
    attach();
    const auto helpdesk = makeFolder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"),
                                     QStringLiteral("file:///srv/hd/Quillon.htm"));
    outlook::user::openExplorer(app(), helpdesk);
    objHelpDeskFolder = helpdesk;
    // With web view turned off first, the refresh turns it back on and makes the helpdesk folder
    // current in the explorer.
    helpdesk->SetWebViewOn(false);
    subRefreshCBHomepage();
    EXPECT_TRUE(helpdesk->WebViewOn());
    EXPECT_EQ(app()->ActiveExplorer()->CurrentFolder()->EntryID(), helpdesk->EntryID());
    EXPECT_EQ(fncGetLastAction(), QStringLiteral("Refreshing the homepage."));

    // A step that fails (a store's top folder has no parent) skips only itself.
    const auto top = ns()->Folders()->Item(QStringLiteral("Public Folders"));
    // The explorer is moved away first, so the check shows that the top folder was still made
    // current after the step that failed.
    app()->ActiveExplorer()->SetCurrentFolder(ns()->GetDefaultFolder(outlook::olFolderInbox));
    objHelpDeskFolder = top;
    subRefreshCBHomepage();
    EXPECT_EQ(app()->ActiveExplorer()->CurrentFolder()->EntryID(), top->EntryID());
}
