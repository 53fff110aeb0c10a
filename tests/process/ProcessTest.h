#pragma once
// The helpdesk process's test world: the system fixture (program folder,
// registry, English phrases, a mail profile whose client is the running one
// with the ticket form published, the public helpdesk folder with its home
// page, the kit) with an add-in class of the current version and every
// program-wide object of a new process. Main runs as the program would; a
// road that ends the process ends in vb::EndCalled.
#include "tests/support/Fixture.h"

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

// A new helpdesk process in the same world (also between the cases of a
// test): no form loaded, Main not run, no database connection or settings,
// no program-wide client objects, kit session or error report, no add-in
// class, no earlier instance, no command line. The profile, the kit's
// classes and the phrases stay, as they do for a second start.
inline void resetProcess()
{
    ui::unloadAllForms();
    ui::releaseAllForms();
    process::resetMainForTests();
    storage::resetStorageForTests();
    foundation::resetErrorHandlingForTests();
    foundation::resetFileHandlingForTests();
    foundation::resetOutlookObjectsForTests();
    foundation::resetKitForTests();
    com::unregisterFactory(process::kClientToolsProgId);
    com::unblockAll();
    vb::App().prevInstance = false;
    vb::setCommandLine(QString());
}

// The client is not attached: Main finds it as the running object, as a
// real start does.
class ProcessTest : public testsupport::SystemTest {
protected:
    ProcessTest() : SystemTest({.language = 1, .profile = true, .helpdeskFolder = true, .kit = true}) {}
    void SetUp() override
    {
        SystemTest::SetUp();
        resetProcess();
        office::publishTicketForm(profile().path());
        profile().registerAsRunningClient();
        registerClientTools(92300);
    }
    void TearDown() override
    {
        resetProcess();
        SystemTest::TearDown();
    }

    outlook::FolderPtr folder(const QString& path, const QString& homePage = {}, int itemType = 6)
    {
        return profile().folder(path, homePage, itemType);
    }
    // A new Access-kind database in the program folder.
    void makeDatabase()
    {
        makeAccessDatabase();
        storage::subCloseConnection();
    }
    // An explorer showing the helpdesk folder (the active window).
    outlook::ExplorerPtr showHelpdesk() { return outlook::user::openExplorer(app(), helpdesk()); }
    // A post of that class in the helpdesk folder, saved.
    outlook::ItemPtr addPost(const QString& subject, const QString& messageClass = QStringLiteral("IPM.Post"))
    {
        auto item = helpdesk()->Items()->Add(QStringLiteral("IPM.Post"));
        item->SetSubject(subject);
        item->SetMessageClass(messageClass);
        item->Save();
        return item;
    }

    // A ticket post in the helpdesk folder with that number ("" for a new
    // one), saved.
    outlook::ItemPtr addTicket(const QString& number, const QString& subject = QStringLiteral("Printer"))
    {
        auto item = helpdesk()->Items()->Add(storage::kTicketMessageClass);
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
};

}  // namespace processtest
