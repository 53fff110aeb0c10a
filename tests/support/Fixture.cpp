// The system's test fixture: the process reset, the phrases, the SQL Server
// stand-in and the SystemTest base that puts the pieces together.
#include "tests/support/Fixture.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/Kit.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ado/Ado.h"
#include "platform/ado/JetSession.h"
#include "platform/ado/Provider.h"
#include "platform/com/Com.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/Form.h"
#include "platform/win/Registry.h"
#include "storage/Database.h"
#include "storage/DatabaseCreation.h"
#include "storage/Settings.h"

#include <QFile>

namespace testsupport {

void resetProcessState()
{
    // Storage and the scripted forms are reset before everything else; the phrase state is reset
    // next, then the platform hooks, and the class registrations come last.
    storage::resetStorageForTests();
    ui::releaseAllForms();
    foundation::resetErrorHandlingForTests();
    foundation::resetFileHandlingForTests();
    foundation::resetOutlookObjectsForTests();
    foundation::resetKitForTests();
    foundation::setPhraseTableSource({});
    foundation::setPhraseResourceBundle({});
    foundation::setSettingsLanguage({});
    foundation::colPhrases.reset();
    // Each phrase variable named in phraseKeys is blanked, so a text loaded by an earlier test
    // cannot show through in a test that loads no phrases.
    for (const QString& key : foundation::phraseKeys())
        *foundation::phraseVariable(key) = QString();
    com::unblockAll();
    scripting::faults::clear();
    ado::setOpenHook({});
    outlook::setFaultHook({});
    win::Registry::setWriteFailure(false);
    // With the running client dropped, GetObject("Outlook.Application") finds nothing until attach
    // registers one again.
    com::unregisterRunningObject(QStringLiteral("Outlook.Application"));
    // ADO and scripting classes are registered again while the kit's are removed; only SetUp with
    // options.kit puts the kit back.
    ado::registerClasses();
    scripting::registerComponents();
    mapikit::unregisterClasses();
}

void loadPhrases(int16_t language)
{
    // Read once per process; every load parses it again as a start does.
    static const QByteArray table = readBytes(QStringLiteral(QUILLON_TEST_PHRASE_TABLE));
    // The lambda captures nothing: it returns the function-local static, so every later read of
    // the source gets the same bytes.
    foundation::setPhraseTableSource([] { return table; });
    // The source must be set before LoadLanguages, which reads the table through it.
    foundation::LoadLanguages(language);
}

// ---- SQL Server stand-in -----------------------------------------------------

SqlServerStandIn::SqlServerStandIn()
{
    // A failed creation is only reported, so the provider is still registered and the test fails
    // later when it opens the file.
    if (!storage::fncCreateAccessDB(file()))
        ADD_FAILURE() << "cannot make the SQL Server stand-in's database";
    // The path is copied into a local so the factory captures a string by value and not this.
    const QString path = file();
    // The OpenRequest is ignored: each SQLOLEDB open, whatever its catalog or host, gets a new
    // JetSession on the existing file.
    ado::registerProvider(QStringLiteral("SQLOLEDB"), [path](const ado::OpenRequest&) {
        return std::make_unique<ado::jet::JetSession>(path, ado::jet::JetSession::Mode::OpenExisting);
    });
}

// An empty factory takes the provider away before m_folder deletes the file it opened.
SqlServerStandIn::~SqlServerStandIn() { ado::registerProvider(QStringLiteral("SQLOLEDB"), {}); }

QString SqlServerStandIn::connectionString() const
{
    // The catalog and host here are never read by the registered provider; only the provider name
    // routes the connection.
    return QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                          "Initial Catalog=QuillonSQL;Data Source=dbhost");
}

// ---- SystemTest -----------------------------------------------------------------

SystemTest::SystemTest(FixtureOptions options) : m_options(std::move(options)) {}

SystemTest::~SystemTest() = default;

void SystemTest::SetUp()
{
    // The reset comes first so that nothing left by an earlier test is seen by the pieces made
    // below.
    resetProcessState();
    m_program = std::make_unique<ProgramFolder>();
    m_registry = std::make_unique<RegistryFile>();
    // A language of 0 loads no phrases.
    if (m_options.language)
        loadPhrases(m_options.language);
    if (m_options.profile) {
        m_profile = std::make_unique<MailProfile>(m_options.owner);
        // Attaching comes before the helpdesk folder, which is made the foundation's
        // objHelpDeskFolder only when attached.
        if (m_options.attach)
            attach();
        if (m_options.helpdeskFolder) {
            m_helpdesk = m_profile->folder(kHelpdeskFolderPath,
                                           QStringLiteral("file://") + m_home.file(QStringLiteral("Quillon.htm")), 6);
            if (m_options.attach)
                foundation::objHelpDeskFolder = m_helpdesk;
        }
    }
    if (m_options.kit)
        mapikit::registerClasses();
    if (m_options.settings || m_options.database != Database::None) {
        // Storage's folder is given Windows style with a trailing backslash, e.g. "<folder>\"; a
        // database alone also brings settings.
        storage::appPath() = m_program->path() + QLatin1Char('\\');
        storage::objSettings = std::make_shared<storage::cSettings>();
    }
    switch (m_options.database) {
    case Database::None:
        break;
    case Database::Access:
        makeAccessDatabase();
        break;
    case Database::SqlServer:
        m_sqlServer = std::make_unique<SqlServerStandIn>();
        // The connection string is written as Latin-1 bytes to the program folder's connection
        // file, where a program reads it.
        writeFile(m_program->file(storage::kConnectionFileName), m_sqlServer->connectionString().toLatin1());
        break;
    }
}

void SystemTest::TearDown()
{
    // The first reset drops the global references (objOutlook, objHelpDeskFolder and the like)
    // before the objects they point into are destroyed; the members then go in reverse order of
    // SetUp.
    resetProcessState();
    m_sqlServer.reset();
    m_helpdesk.reset();
    m_profile.reset();
    m_registry.reset();
    m_program.reset();
    // The second reset clears what the destructors above left behind, so the next test starts from
    // the initial state again.
    resetProcessState();
}

void SystemTest::attach()
{
    // The client is registered before the globals are set, so the running object and objOutlook
    // are the same application.
    m_profile->registerAsRunningClient();
    foundation::objOutlook = m_profile->app();
    foundation::objNameSpace = m_profile->ns();
}

// A failed ASSERT_TRUE returns from this function only; as a fatal failure inside SetUp, it keeps
// the test body from running.
void SystemTest::makeAccessDatabase() { ASSERT_TRUE(storage::fncCreateAccessDB(accessPath())); }

}  // namespace testsupport
