#pragma once
// The two worlds of the storage tests, as options of the system's fixture.
#include "tests/support/Fixture.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/HelpdeskFolder.h"
#include "foundation/Kit.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ado/Ado.h"
#include "platform/com/Com.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/Form.h"
#include "platform/vb/Runtime.h"
#include "storage/Database.h"
#include "storage/DatabaseCreation.h"
#include "storage/Settings.h"

#include <QFile>

// A program folder with the English phrases and a new settings object.
class StorageTest : public testsupport::SystemTest {
protected:
    StorageTest() : SystemTest({.language = 1, .settings = true}) {}
    explicit StorageTest(testsupport::FixtureOptions options) : SystemTest(std::move(options)) {}
};

// And a mail profile with the client attached, the helpdesk folder, and the
// kit present.
class MailStorageTest : public StorageTest {
protected:
    MailStorageTest()
        : StorageTest({.language = 1, .profile = true, .attach = true, .helpdeskFolder = true, .kit = true,
                       .settings = true})
    {
    }
    // The language-number file beside the helpdesk folder's home page.
    QString languageFile() const { return homeFolder().file(foundation::kLanguageFileName); }
};
