#pragma once
// The system's test fixture: every test starts as a new process of the
// system would, in a world of its own, and leaves nothing behind.
//
//   class MyTest : public testsupport::SystemTest {
//   protected:
//       MyTest() : SystemTest({.language = 1, .profile = true, .attach = true,
//                              .helpdeskFolder = true, .database = testsupport::Database::Access}) {}
//   };
//
// SetUp resets the process-global state of the platform, foundation and
// storage (resetProcessState), then makes what the options ask for, in
// this order: a program folder and a registry store (always), the phrases,
// a mail profile, the client attached, the helpdesk folder, the kit, a new
// settings object, the database. TearDown resets the process and drops
// them in reverse. Each piece is also usable alone (the classes below and
// tests/support/PlatformFixture.h), e.g. in a test that starts real
// programs: they inherit QUILLON_APP_PATH, QUILLON_REGISTRY and
// MAILHOST_PROFILE and so share the test's program folder, registry and
// profile.
#include "tests/support/PlatformFixture.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace testsupport {

// The state of a process that has not started yet: no error report, no
// file-system object, no client attached, no kit, no phrases (the default
// phrase source), no database connection or settings object, no scripted
// form left, no ProgID blocked, no fault injected (file system, database
// open, mail client, registry), the system's classes (ADO, scripting)
// registered and the kit's not.
void resetProcessState();

// Loads the system's real phrase table in that language (1 English), as a
// program's start does.
void loadPhrases(int16_t language);

// A SQL Server stand-in: "SQLOLEDB" connections open a database file of the
// system's schema (made by the system's own creation) while the object
// lives. It is what runs of the SQL Server kind here.
class SqlServerStandIn {
public:
    SqlServerStandIn();
    ~SqlServerStandIn();
    SqlServerStandIn(const SqlServerStandIn&) = delete;
    SqlServerStandIn& operator=(const SqlServerStandIn&) = delete;

    // The connection string a program keeps in "DBConnection.txt".
    QString connectionString() const;
    // The file behind it, for opening it as an Access-kind file.
    QString file() const { return m_folder.file(QStringLiteral("server.mdb")); }

private:
    TempFolder m_folder;
};

// Which database the program folder gets.
enum class Database {
    None,       // none: a first run
    Access,     // "Quillon.mdb" in the program folder
    SqlServer,  // "DBConnection.txt" naming a SqlServerStandIn
};

struct FixtureOptions {
    int16_t language = 0;         // phrases loaded in that language; 0 none
    bool profile = false;         // a mail profile (MailProfile)
    MailboxOwner owner;           // the profile's mailbox owner
    bool attach = false;          // the client attached as fncStartOutlook does: running object,
                                  // objOutlook and objNameSpace (needs profile)
    bool helpdeskFolder = false;  // kHelpdeskFolderPath with its home page in homeFolder(); the
                                  // foundation's objHelpDeskFolder when attached (needs profile)
    bool kit = false;             // the MAPI kit's classes registered
    bool settings = false;        // a new storage::objSettings and storage's program folder (strAppPath)
    Database database = Database::None;  // (any database implies settings)
};

class SystemTest : public ::testing::Test {
protected:
    explicit SystemTest(FixtureOptions options = {});
    ~SystemTest() override;
    void SetUp() override;
    void TearDown() override;

    const FixtureOptions& options() const { return m_options; }
    const ProgramFolder& program() const { return *m_program; }
    const RegistryFile& registry() const { return *m_registry; }
    // The mail profile (only with options().profile).
    MailProfile& profile() const { return *m_profile; }
    const outlook::ApplicationPtr& app() const { return m_profile->app(); }
    const outlook::NameSpacePtr& ns() const { return m_profile->ns(); }
    // The helpdesk folder (only with options().helpdeskFolder) and the
    // folder its home page "Quillon.htm" lies in, where the settings keep
    // their language file.
    const outlook::FolderPtr& helpdesk() const { return m_helpdesk; }
    const TempFolder& homeFolder() const { return m_home; }

    // Attaches the foundation's program-wide objects (objOutlook,
    // objNameSpace) to the profile and makes the client the running object,
    // as fncStartOutlook finds it (what options().attach does).
    void attach();
    // The Access-kind file of the program folder as the system names it,
    // and a new one made there by the system's creation.
    QString accessPath() const { return m_program->winFile(QStringLiteral("Quillon.mdb")); }
    void makeAccessDatabase();
    // The SQL Server stand-in (only with Database::SqlServer).
    SqlServerStandIn& sqlServer() const { return *m_sqlServer; }

private:
    FixtureOptions m_options;
    std::unique_ptr<ProgramFolder> m_program;
    std::unique_ptr<RegistryFile> m_registry;
    std::unique_ptr<MailProfile> m_profile;
    std::unique_ptr<SqlServerStandIn> m_sqlServer;
    TempFolder m_home;
    outlook::FolderPtr m_helpdesk;
};

}  // namespace testsupport
