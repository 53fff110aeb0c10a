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
    foundation::setPhraseTableSource([] {
        QFile table(QStringLiteral(QUILLON_TEST_PHRASE_TABLE));
        table.open(QIODevice::ReadOnly);
        return table.readAll();
    });
    foundation::LoadLanguages(language);
}
inline void loadEnglishPhrases()
{
    static bool loaded = false;
    if (!loaded)
        loadPhrases(1);
    loaded = true;
}

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ado::registerClasses();
        loadEnglishPhrases();
        scripting::registerComponents();
        foundation::resetErrorHandlingForTests();
        foundation::resetFileHandlingForTests();
        foundation::resetOutlookObjectsForTests();
        foundation::resetKitForTests();
        vb::App().path = folder.path();
        storage::appPath() = folder.path() + QLatin1Char('\\');
        storage::strAccessFile = storage::kAccessFileName;
        storage::blnAskForConnection = false;
        storage::objSettings = std::make_shared<storage::cSettings>();
    }
    void TearDown() override
    {
        storage::subCloseConnection();
        storage::objSettings.reset();
        ui::releaseAllForms();
        storage::appPath().clear();
        foundation::resetOutlookObjectsForTests();
        foundation::resetKitForTests();
    }

    QString accessPath() const { return folder.path() + QStringLiteral("\\Quillon.mdb"); }
    // A new database in the program folder.
    void makeDatabase() { ASSERT_TRUE(storage::fncCreateAccessDB(accessPath())); }

    testsupport::TempFolder folder;
};
