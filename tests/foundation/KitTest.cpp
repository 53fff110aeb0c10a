// MAPI kit wrappers: the kit missing (one offer, then silence), the kit
// present (one utility object per batch), sender names and contacts.
#include "FoundationTest.h"

#include "platform/mapikit/MapiKit.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/MsgBox.h"
#include "platform/win/Launcher.h"

using namespace foundation;
using foundationtest::endsProcess;
using foundationtest::MailProfileTest;

namespace {

// A utility object that counts its clean-ups.
class CountingUtils : public vb::Object {
public:
    // Both counters are static so the test can read them after the factory's instance is gone; the
    // batch test sets both to zero before it registers the factory.
    static inline int created = 0;
    static inline int cleanups = 0;
    CountingUtils() { ++created; }
    // Only the member "Cleanup", matched without regard to case, is counted and answered with an
    // empty Variant; any other member goes on to the base object's invoke.
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override
    {
        if (member.compare(QStringLiteral("Cleanup"), Qt::CaseInsensitive) == 0) {
            ++cleanups;
            return {};
        }
        return vb::Object::invoke(member, type, args);
    }
};

// An address entry as the kit hands it out, with any ID and address.
class FakeEntry : public vb::Object {
public:
    // Lets a test hand in any ID it likes, for example one too short to hold an item identifier,
    // together with any address.
    FakeEntry(QString id, QString address) : m_id(std::move(id)), m_address(std::move(address)) {}
    // "ID" and "Address" are matched without regard to case and answered from the stored strings;
    // everything else falls through to the base object.
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override
    {
        if (member.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
            return m_id;
        if (member.compare(QStringLiteral("Address"), Qt::CaseInsensitive) == 0)
            return m_address;
        return vb::Object::invoke(member, type, args);
    }

private:
    QString m_id;
    QString m_address;
};

// Each test gets a temporary mail profile, the program-wide client objects attached, and the
// phrases of language 1, so the kit's messages come out in the English texts the tests compare
// against.
class KitTest : public MailProfileTest {
protected:
    void SetUp() override
    {
        MailProfileTest::SetUp();
        attach();
        LoadLanguages(1);
    }
    // Unregisters the kit classes and the utilities factory before the profile is torn down, so
    // whatever one test registered is gone for the next.
    void TearDown() override
    {
        mapikit::unregisterClasses();
        com::unregisterFactory(QStringLiteral("SafeVeldmark.MAPIUtils"));
        MailProfileTest::TearDown();
    }
};

}  // namespace

TEST_F(KitTest, MissingKitIsOfferedOnceThenSilent)
{
    // Without the kit classes the availability check shows the install offer; the scripted No
    // keeps the process running.
    mapikit::unregisterClasses();
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    EXPECT_FALSE(fncKitAvailable());
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text,
              QStringLiteral("You need to install the Quillon for Outlook Client Tools to use this functionality!\r\n"
                             "Do you want to install now?"));
    EXPECT_EQ(answers.shown()[0].style, ui::vbYesNo | ui::vbQuestion);
    // Even a kit installed meanwhile counts as missing for the rest of the process.
    mapikit::registerClasses();
    EXPECT_FALSE(fncKitAvailable());
    // fncGetSenderName goes through the same check: with the kit counted as missing it returns an
    // empty name, and the box count staying at one shows that no second offer is made.
    EXPECT_TRUE(fncGetSenderName(nullptr).isEmpty());
    EXPECT_EQ(answers.shown().size(), 1u);
}

TEST_F(KitTest, AcceptedOfferOpensTheSetUpProgramBesideTheHomePageAndEnds)
{
    // The set-up program is an empty executable file in a temporary folder; the helpdesk folder's
    // home page points into that folder, which is where the program is looked for.
    testsupport::TempFolder share;
    QFile setup(share.file(QStringLiteral("QuillonClientTools.exe")));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.close();
    setup.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    objHelpDeskFolder = makeFolder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"),
                                   QStringLiteral("file:") + share.path() + QStringLiteral("/Quillon.htm"));
    mapikit::unregisterClasses();
    win::RecordingStarter starter;
    ui::ScriptedAnswers answers;
    answers.then(ui::vbYes).then(ui::vbOK);
    // Yes starts the set-up program and OK confirms the restart notice, after which the process
    // ends; endsProcess catches that end so the checks below can run.
    EXPECT_TRUE(endsProcess([] { fncKitAvailable(); }));
    ASSERT_EQ(answers.shown().size(), 2u);
    EXPECT_EQ(answers.shown()[1].text, QStringLiteral("You should restart MS Outlook now."));
    ASSERT_EQ(starter.entries().size(), 1u);
    // Only the ending of the started target is compared, because its folder part is the temporary
    // share path.
    EXPECT_TRUE(starter.entries()[0].target.endsWith(QStringLiteral("QuillonClientTools.exe")));
}

TEST_F(KitTest, OneUtilityObjectPerBatch)
{
    CountingUtils::created = CountingUtils::cleanups = 0;
    com::registerFactory(QStringLiteral("SafeVeldmark.MAPIUtils"), [] { return std::make_shared<CountingUtils>(); });
    // Before any utility object exists, the clean-up has nothing to call Cleanup on, so the
    // counter stays at zero.
    subKitCleanup();  // nothing to clean
    EXPECT_EQ(CountingUtils::cleanups, 0);
    EXPECT_TRUE(fncKitAvailable());
    EXPECT_TRUE(fncKitAvailable());
    // Two checks in the same batch share one utility object, so only one was created.
    EXPECT_EQ(CountingUtils::created, 1);
    subKitCleanup();
    EXPECT_EQ(CountingUtils::cleanups, 1);
    // The clean-up both calls Cleanup once and clears the program-wide utilities object, which is
    // why the next check has to create a second object.
    EXPECT_FALSE(objMAPIUtils);
    EXPECT_TRUE(fncKitAvailable());
    EXPECT_EQ(CountingUtils::created, 2);
}

TEST_F(KitTest, SenderNameAndContactsThroughThePresentKit)
{
    // With the real kit classes registered, the sender name and contact searches go through the
    // kit; the empty answer list checked at the end shows no box was needed.
    mapikit::registerClasses();
    const auto inbox = ns()->GetDefaultFolder(outlook::olFolderInbox);
    outlook::store::deliverMessage(profile().path(), inbox->EntryID(),
                                   "From: Tom Caller <tom@example.org>\r\nTo: jane@example.org\r\n"
                                   "Subject: Printer\r\n\r\nThe printer is broken.\r\n");
    const auto mail = std::dynamic_pointer_cast<outlook::MailItem>(inbox->Items()->GetLast());
    ASSERT_TRUE(mail);
    ui::ScriptedAnswers answers;
    // The display name is taken from the From header without its address.
    EXPECT_EQ(fncGetSenderName(mail), QStringLiteral("Tom Caller"));

    const auto contacts = ns()->GetDefaultFolder(outlook::olFolderContacts);
    auto contact = std::dynamic_pointer_cast<outlook::ContactItem>(contacts->Items()->Add(outlook::olContactItem));
    ASSERT_TRUE(contact);
    contact->SetFullName(QStringLiteral("Pat O'Brien"));
    contact->SetEmail1Address(QStringLiteral("pat.o'brien@example.org"));
    contact->Save();

    // By the identifier inside the entry's ID.
    const auto entry = mapikit::entryForContact(app()->session(), contact);
    ASSERT_TRUE(entry);
    // The entry made for the contact resolves back to the same stored item.
    auto found = fncFindContactForEntry(entry);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->EntryID(), contact->EntryID());

    // A short ID (a one-off address): only the e-mail restriction can find it,
    // with the apostrophe of the address.
    const auto oneOff = mapikit::entryForAddress(app()->session(), QStringLiteral("Pat"),
                                                 QStringLiteral("pat.o'brien@example.org"));
    ASSERT_TRUE(oneOff);
    found = fncFindContactForEntry(oneOff);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->EntryID(), contact->EntryID());

    // An ID shorter than 54 characters holds no item identifier, even when it
    // is the contact's own: only the address decides.
    ASSERT_LT(contact->EntryID().size(), 54);
    // The contact's own ID with a foreign address finds nothing, so a short ID alone never
    // identifies the item.
    EXPECT_FALSE(fncFindContactForEntry(std::make_shared<FakeEntry>(contact->EntryID(), QStringLiteral("x@example.org"))));
    // The same short ID with the contact's address is found through the address, apostrophe
    // included.
    found = fncFindContactForEntry(std::make_shared<FakeEntry>(contact->EntryID(), QStringLiteral("pat.o'brien@example.org")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->EntryID(), contact->EntryID());

    const auto stranger = mapikit::entryForAddress(app()->session(), QStringLiteral("Nobody"),
                                                   QStringLiteral("nobody@example.org"));
    // An address no contact carries gives a null result rather than a box or an error.
    EXPECT_FALSE(fncFindContactForEntry(stranger));
    EXPECT_TRUE(answers.shown().empty());
}

// A contact kept in a public contact folder, not the default contacts folder, is found again from
// the entry made for it.
TEST_F(KitTest, PublicFolderContactIsFoundByItsLongIdentifier)
{
    mapikit::registerClasses();
    const auto folder = makeFolder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Company Contacts"), QString(),
                                   outlook::olContactItem);
    auto contact = std::dynamic_pointer_cast<outlook::ContactItem>(folder->Items()->Add(outlook::olContactItem));
    ASSERT_TRUE(contact);
    contact->SetFullName(QStringLiteral("Ann Public"));
    contact->SetEmail1Address(QStringLiteral("ann@example.org"));
    contact->Save();
    const auto entry = mapikit::entryForContact(app()->session(), contact);
    ASSERT_TRUE(entry);
    const auto found = fncFindContactForEntry(entry);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->EntryID(), contact->EntryID());
}

TEST_F(KitTest, SetUpProgramOnANetworkShareIsLookedForWithoutTheTrailingBackslash)
{
    // The home page is a file URL on a network share written with backslashes, so the share folder
    // is taken from it.
    objHelpDeskFolder = makeFolder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"),
                                   QStringLiteral("file:\\\\server\\share\\Quillon.htm"));
    mapikit::unregisterClasses();
    win::RecordingStarter starter;
    ui::ScriptedAnswers answers;
    answers.then(ui::vbYes).then(ui::vbOK);
    // The share cannot be reached: nothing is shown and the process ends.
    EXPECT_TRUE(endsProcess([] { subOfferClientToolsInstall(); }));
    // Both scripted answers are used, the offer and then the OK box, yet the recording starter
    // holds no entry.
    EXPECT_EQ(answers.shown().size(), 2u);
    EXPECT_TRUE(starter.entries().empty());
    // The last action names the share folder without a trailing backslash, then a space and the
    // program name.
    EXPECT_EQ(fncGetLastAction(), QStringLiteral("Trying to execute \\\\server\\share QuillonClientTools.exe"));
}
