#pragma once
// The helpdesk process's test world: a program folder, a mail profile whose
// client is the running one, the public helpdesk folder with its home page,
// the kit, an add-in class of the current version, the English phrases, and
// every program-wide object of a new process. Main runs as the program
// would; a road that ends the process ends in vb::EndCalled.
#include "tests/support/TestSupport.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/Kit.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ado/Connection.h"
#include "platform/com/Com.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/office/FormDefinition.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/UserScript.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/Runtime.h"
#include "process/Inspectors.h"
#include "process/Main.h"
#include "process/ProcessWindow.h"
#include "process/RootExplorer.h"
#include "storage/ConnectionDialogs.h"
#include "storage/Database.h"
#include "storage/DatabaseCreation.h"
#include "storage/Settings.h"
#include "storage/Ticket.h"

#include <QFile>
#include <gtest/gtest.h>

namespace processtest {

// The add-in's class as the probe sees it: fileVersion, or no such member.
class ButtonHolder : public vb::Object {
public:
    explicit ButtonHolder(std::optional<int32_t> version) : m_version(version) {}
    QString typeName() const override { return QStringLiteral("cButtonHolder"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override
    {
        if (member.compare(QStringLiteral("fileVersion"), Qt::CaseInsensitive) == 0 && m_version)
            return *m_version;
        return vb::Object::invoke(member, type, args);
    }

private:
    std::optional<int32_t> m_version;
};

// Registers the add-in's class with that fileVersion (none: the class
// lacks the member); unregisters it when gone.
inline void registerClientTools(std::optional<int32_t> version)
{
    com::registerFactory(process::kClientToolsProgId,
                         [version] { return std::make_shared<ButtonHolder>(version); });
}

inline void loadEnglishPhrases()
{
    foundation::setPhraseTableSource([] {
        QFile table(QStringLiteral(QUILLON_TEST_PHRASE_TABLE));
        table.open(QIODevice::ReadOnly);
        return table.readAll();
    });
    foundation::LoadLanguages(1);
}

inline void resetProcess()
{
    ui::unloadAllForms();
    ui::releaseAllForms();
    process::resetMainForTests();
    storage::subCloseConnection();
    storage::objSettings.reset();
    storage::appPath().clear();
    storage::blnAskForConnection = false;
    storage::takeJoinedExistingDatabase();
    foundation::resetErrorHandlingForTests();
    foundation::resetFileHandlingForTests();
    foundation::resetOutlookObjectsForTests();
    foundation::resetKitForTests();
    com::unregisterFactory(process::kClientToolsProgId);
    com::unblockAll();
    vb::App().prevInstance = false;
    vb::setCommandLine(QString());
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ado::registerClasses();
        scripting::registerComponents();
        resetProcess();
        loadEnglishPhrases();
        vb::App().path = program.path();
        office::createProfile(profile.path(), QStringLiteral("Jane Doe"), QStringLiteral("jane@example.org"));
        app = outlook::openSession(profile.path());
        ns = app->GetNamespace(QStringLiteral("MAPI"));
        auto a = app;
        com::registerRunningObject(QStringLiteral("Outlook.Application"), [a] { return vb::ObjectPtr(a); });
        helpdesk = folder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"),
                          QStringLiteral("file://") + home.path() + QStringLiteral("/Quillon.htm"));
        mapikit::registerClasses();
        registerClientTools(92300);
    }
    void TearDown() override
    {
        resetProcess();
        mapikit::unregisterClasses();
        com::registerRunningObject(QStringLiteral("Outlook.Application"), {});
        outlook::user::clearFolderPickerAnswers();
        helpdesk.reset();
        ns.reset();
        app.reset();
        outlook::resetSessions();
    }

    outlook::FolderPtr folder(const QString& path, const QString& homePage = {}, int itemType = 6)
    {
        return ns->GetFolderFromID(outlook::store::createFolderPath(profile.path(), path, homePage, itemType));
    }
    // A new Access-kind database in the program folder.
    void makeDatabase()
    {
        ASSERT_TRUE(storage::fncCreateAccessDB(program.path() + QStringLiteral("\\Quillon.mdb")));
        storage::subCloseConnection();
    }
    // An explorer showing the helpdesk folder (the active window).
    outlook::ExplorerPtr showHelpdesk() { return outlook::user::openExplorer(app, helpdesk); }
    // A post of that class in the helpdesk folder, saved.
    outlook::ItemPtr addPost(const QString& subject, const QString& messageClass = QStringLiteral("IPM.Post"))
    {
        auto item = helpdesk->Items()->Add(QStringLiteral("IPM.Post"));
        item->SetSubject(subject);
        item->SetMessageClass(messageClass);
        item->Save();
        return item;
    }

    // A ticket post in the helpdesk folder with that number ("" for a new
    // one), saved.
    outlook::ItemPtr addTicket(const QString& number, const QString& subject = QStringLiteral("Printer"))
    {
        auto item = helpdesk->Items()->Add(storage::kTicketMessageClass);
        item->SetSubject(subject);
        item->UserProperties()->Find(QStringLiteral("Ticket ID"))->SetValue(number);
        item->Save();
        return item;
    }

    // Runs Main with the command line; true when it ended the process.
    bool runMain(const QString& commandLine = {})
    {
        vb::setCommandLine(commandLine);
        try {
            process::Main();
        } catch (const vb::EndCalled&) {
            return true;
        }
        return false;
    }

    testsupport::TempFolder program;
    testsupport::TempFolder profile;
    testsupport::TempFolder home;
    outlook::ApplicationPtr app;
    outlook::NameSpacePtr ns;
    outlook::FolderPtr helpdesk;
};

}  // namespace processtest
