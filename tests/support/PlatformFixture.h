#pragma once
// The platform pieces of a test's world, each an object that sets its piece
// up when made and takes it down when it goes, so that a gtest fixture, a
// single test or a test that starts real programs can combine them:
//
//   ProgramFolder  the program folder (vb::App().path; QUILLON_APP_PATH for
//                  the programs a test starts)
//   RegistryFile   a registry of the test's own (QUILLON_REGISTRY)
//   MailProfile    a mail profile (MAILHOST_PROFILE) with this process
//                  attached to it, its folders, a second attachment that acts
//                  as another process, the client as the running object
//   ProfileTest    the gtest fixture of the platform tests: a MailProfile
//                  of Ann Support per test, its handles as members
//
// Every environment variable set here is inherited by a program the test
// starts (QProcess), so such a program finds the same folder, registry and
// profile. tests/support/Fixture.h builds the system's fixture from them.
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "tests/support/TestSupport.h"

#include <QString>
#include <memory>

namespace testsupport {

// A fresh program folder: vb::App().path points at it while the object
// lives (and returns to what it was afterwards); QUILLON_APP_PATH names it
// for the programs the test starts.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // The folder as the disk knows it, and a file in it.
    QString path() const { return m_folder.path(); }
    QString file(const QString& name) const { return m_folder.file(name); }
    // A file in it as the system names it ("<folder>\Quillon.mdb").
    QString winFile(const QString& name) const { return path() + QLatin1Char('\\') + name; }

private:
    TempFolder m_folder;
    QString m_previousPath;
};

// A registry store of the test's own, empty at first: this process and the
// programs it starts read and write it (QUILLON_REGISTRY) while the object
// lives.
class RegistryFile {
public:
    RegistryFile();
    ~RegistryFile();
    RegistryFile(const RegistryFile&) = delete;
    RegistryFile& operator=(const RegistryFile&) = delete;

    QString path() const { return m_folder.file(QStringLiteral("registry.ini")); }

private:
    TempFolder m_folder;
};

// Who owns the mailbox of a new profile.
struct MailboxOwner {
    QString userName = QStringLiteral("Jane Doe");
    QString address = QStringLiteral("jane@example.org");
    int version = 12;  // Application.Version's major number
    QString publicStore;  // a team's public store the profile opens (empty: public folders of its own)
};

// A fresh mail profile in a temporary folder, with this process attached to
// it (openSession). MAILHOST_PROFILE names it while the object lives, so the
// mail host and other programs a test starts use it too. When it goes, every
// attachment is dropped, the client is no longer the running object, and
// the scripted folder picks and print-outs are cleared.
class MailProfile {
public:
    explicit MailProfile(const MailboxOwner& owner = {});
    ~MailProfile();
    MailProfile(const MailProfile&) = delete;
    MailProfile& operator=(const MailProfile&) = delete;

    QString path() const { return m_path; }
    // A file beside the profile (in the same temporary folder).
    QString file(const QString& name) const { return m_folder.file(name); }
    const outlook::ApplicationPtr& app() const { return m_app; }
    const outlook::NameSpacePtr& ns() const { return m_ns; }

    // The folder at the path ("\\Mailbox - Jane Doe\Inbox\Sub", made as
    // needed), as this process's attachment sees it.
    outlook::FolderPtr folder(const QString& path, const QString& homePage = {},
                              std::optional<int> itemType = {});
    // Another process's attachment to the same profile (openSeparateSession):
    // it sees this one's actions only through the store.
    outlook::ApplicationPtr openOther();
    // The client as GetObject("Outlook.Application") finds it: this
    // process's attachment.
    void registerAsRunningClient();

private:
    TempFolder m_folder;
    QString m_path;
    outlook::ApplicationPtr m_app;
    outlook::NameSpacePtr m_ns;
    std::vector<outlook::ApplicationPtr> m_others;
};

// The public helpdesk folder every system test uses.
inline const QString kHelpdeskFolderPath = QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk");

// The mailbox owner of the platform tests.
inline const MailboxOwner kSupportOwner{QStringLiteral("Ann Support"), QStringLiteral("ann@helpdesk.example"), 12};

// A plain-text Internet message to kSupportOwner, as deliverMessage takes it.
QByteArray mailMessage(const QString& from, const QString& subject, const QString& body = QStringLiteral("Hello"));
// A mail holding a mail holding a mail ... depth levels deep ("level N"
// outside, "level 0" innermost), each level with a text part "text N".
QByteArray nestedMailMessage(int depth);

// A fresh profile of kSupportOwner per test (or the owner given); its path
// and this process's attachment as members, released before the profile.
class ProfileTest : public ::testing::Test {
protected:
    explicit ProfileTest(MailboxOwner owner = kSupportOwner) : m_owner(std::move(owner)) {}
    void SetUp() override;
    void TearDown() override;

    MailProfile& mailProfile() { return *m_mail; }
    // The folder at the path, made as needed.
    outlook::FolderPtr folderAt(const QString& path) { return m_mail->folder(path); }
    // A file of that content in the test's folder; its path.
    QString writeFile(const QString& name, const QByteArray& bytes);
    static QByteArray mail(const QString& from, const QString& subject, const QString& body = QStringLiteral("Hello"))
    {
        return mailMessage(from, subject, body);
    }

    TempFolder folder;  // the test's own files
    QString profile;    // the profile's path
    outlook::ApplicationPtr app;
    outlook::NameSpacePtr ns;

private:
    MailboxOwner m_owner;
    std::unique_ptr<MailProfile> m_mail;
};

}  // namespace testsupport
