/*
 * Shared gtest fixtures for the storage tests. StorageTest resets process-wide state, points the
 * program path and the storage globals at a per-test temporary folder, and builds a fresh settings
 * object. TearDown closes the connection and clears what SetUp set. MailStorageTest runs the base
 * SetUp first. It then builds a mail profile and session, registers that session as the running
 * mail application, creates a helpdesk folder and registers the kit classes. Its TearDown undoes
 * these steps before calling the base TearDown, so both fixtures share state only through the
 * globals they set and clear.
 */
#pragma once
// A temporary program folder with a fresh settings object and (on request) a
// new Access-kind database in it; the error report and the process end are
// reset for every test.
#include "tests/support/TestSupport.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/Kit.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ado/Ado.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/Form.h"
#include "platform/vb/Runtime.h"
#include "storage/Database.h"
#include "storage/DatabaseCreation.h"
#include "storage/Settings.h"

#include <gtest/gtest.h>

#include <QFile>

// The program's phrase table, in the language given (1 English).
inline void loadPhrases(int16_t language)
{
    // The table is handed over as a callback that reads the file when asked. If the file cannot be
    // opened, readAll on the unopened QFile gives an empty byte array rather than an error.
    foundation::setPhraseTableSource([] {
        QFile table(QStringLiteral(QUILLON_TEST_PHRASE_TABLE));
        table.open(QIODevice::ReadOnly);
        return table.readAll();
    });
    foundation::LoadLanguages(language);
}
inline void loadEnglishPhrases()
{
    // The static flag survives from test to test, so the English table is loaded once per process
    // and every later fixture reuses it.
    static bool loaded = false;
    if (!loaded)
        loadPhrases(1);
    loaded = true;
}

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registrations and resets run before any storage global is set, so each test starts from
        // the same error-report, file-handling, mail-object and kit state, whatever an earlier
        // test left.
        ado::registerClasses();
        loadEnglishPhrases();
        scripting::registerComponents();
        foundation::resetErrorHandlingForTests();
        foundation::resetFileHandlingForTests();
        foundation::resetOutlookObjectsForTests();
        foundation::resetKitForTests();
        // Both path holders point at the same temporary folder, but only appPath gets a trailing
        // backslash.
        vb::App().path = folder.path();
        storage::appPath() = folder.path() + QLatin1Char('\\');
        storage::strAccessFile = storage::kAccessFileName;
        storage::blnAskForConnection = false;
        storage::takeJoinedExistingDatabase();  // a choice of an earlier test
        // Each test gets a new settings object; TearDown releases it only after the connection is
        // closed.
        storage::objSettings = std::make_shared<storage::cSettings>();
    }
    void TearDown() override
    {
        // The connection is closed first, then the settings, forms and path are released, and the
        // mail objects and kit are reset last.
        storage::subCloseConnection();
        storage::objSettings.reset();
        ui::releaseAllForms();
        storage::appPath().clear();
        foundation::resetOutlookObjectsForTests();
        foundation::resetKitForTests();
    }

    // The database path inside the temporary folder; makeDatabase creates the file here and fails
    // the test if creation returns false.
    QString accessPath() const { return folder.path() + QStringLiteral("\\Quillon.mdb"); }
    // A new database in the program folder.
    void makeDatabase() { ASSERT_TRUE(storage::fncCreateAccessDB(accessPath())); }

    // Each fixture instance owns its own folder, so every test begins with an empty program
    // folder.
    testsupport::TempFolder folder;
};

#include "platform/mapikit/MapiKit.h"
#include "platform/outlook/Store.h"
#include "platform/com/Com.h"

// A mail profile with the client attached, a helpdesk folder whose home page
// lies in a temporary folder, and the kit present.
class MailStorageTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        outlook::store::ProfileOptions options;
        options.userName = QStringLiteral("Jane Doe");
        options.address = QStringLiteral("jane@example.org");
        // The profile is written to disk before a session is opened on it.
        outlook::store::createProfile(profile.path(), options);
        app = outlook::openSession(profile.path());
        // The lambda holds its own copy of the pointer, so the registered running object keeps the
        // application alive until TearDown registers an empty factory in its place.
        auto a = app;
        com::registerRunningObject(QStringLiteral("Outlook.Application"), [a] { return vb::ObjectPtr(a); });
        foundation::objOutlook = app;
        foundation::objNameSpace = app->GetNamespace(QStringLiteral("MAPI"));
        // The folder's home page lies in the home temporary folder. The returned entry ID is
        // resolved through the namespace just set, so the folder object belongs to this session.
        const QString id = outlook::store::createFolderPath(
            profile.path(), QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"),
            QStringLiteral("file://") + home.path() + QStringLiteral("/Quillon.htm"), 6);
        helpdesk = foundation::objNameSpace->GetFolderFromID(id);
        foundation::objHelpDeskFolder = helpdesk;
        // The kit classes are registered last. A test may unregister them to make a read fail, and
        // TearDown unregisters them in any case.
        mapikit::registerClasses();
    }
    void TearDown() override
    {
        // The kit and the running object go first, then the held folder and application pointers,
        // then the base fixture closes the connection, and the sessions are reset last.
        mapikit::unregisterClasses();
        com::registerRunningObject(QStringLiteral("Outlook.Application"), {});
        helpdesk.reset();
        app.reset();
        StorageTest::TearDown();
        outlook::resetSessions();
    }
    // Sits in the same folder as the helpdesk home page.
    QString languageFile() const { return home.path() + QStringLiteral("/QuillonSettings"); }

    testsupport::TempFolder profile;
    testsupport::TempFolder home;
    outlook::ApplicationPtr app;
    outlook::FolderPtr helpdesk;
};
