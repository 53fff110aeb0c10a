#pragma once
// The add-in's tests: a copy of the add-in library of its own per test,
// registered for the mail client and loaded by the host's add-in API into
// this program (so its state starts fresh, as in a client just started);
// the helpdesk folder with its home page; the client's explorer on the
// Inbox; scripted message boxes and a recording launcher.
#include "addin/Registration.h"
#include "foundation/HelpdeskFolder.h"
#include "platform/office/AddinHost.h"
#include "platform/office/CommandBars.h"
#include "platform/office/UserScript.h"
#include "platform/outlook/UserScript.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Timer.h"
#include "platform/win/Launcher.h"
#include "platform/win/Registry.h"
#include "tests/support/Fixture.h"

#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace addintest {

class AddinTest : public testsupport::SystemTest {
protected:
    explicit AddinTest(testsupport::MailboxOwner owner = {})
        : SystemTest({.profile = true, .owner = std::move(owner), .helpdeskFolder = true})
    {
    }

    void SetUp() override
    {
        SystemTest::SetUp();
        library = program().file(QStringLiteral("libQuillonClientTools.so"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLON_ADDIN_LIBRARY), library));
        win::installClassRegistrations();
        addin::registerClientTools(library);
        answers.emplace();
        launcher.emplace();
        inbox = ns()->GetDefaultFolder(outlook::olFolderInbox);
        explorer = outlook::user::openExplorer(app(), inbox);
    }
    void TearDown() override
    {
        if (host)
            host->shutdown();
        host.reset();
        explorer.reset();
        inbox.reset();
        launcher.reset();
        answers.reset();
        outlook::user::clearFolderPickerAnswers();
        SystemTest::TearDown();
    }

    // The client starts and loads its add-ins (the Connect object is the
    // only one registered).
    office::AddinHost& startHost()
    {
        host = std::make_unique<office::AddinHost>(app());
        host->startup();
        return *host;
    }
    void restartHost()
    {
        host->shutdown();
        startHost();
    }
    vb::ObjectPtr connect() const { return host->addins().at(0).object; }
    QString customUi(const QString& ribbonId) const
    {
        return std::dynamic_pointer_cast<office::IRibbonExtensibility>(connect())->GetCustomUI(ribbonId);
    }
    vb::Variant call(const char* member, const std::vector<vb::Variant>& args) const
    {
        return connect()->invoke(QString::fromLatin1(member), vb::CallType::Method, args);
    }
    static vb::ObjectPtr control(const QString& id, vb::ObjectPtr window = {})
    {
        return std::make_shared<office::IRibbonControl>(id, QString(), std::move(window));
    }

    // One tick of the add-in's button timer; false when it is not running.
    static bool tick()
    {
        ui::Form* form = ui::findForm(QStringLiteral("frmTimer"));
        if (!form || !form->isLoaded())
            return false;
        auto* timer = form->widget()->findChild<ui::Timer*>(QStringLiteral("timSetButton"));
        return timer && timer->tick();
    }
    // The add-in's button on a window's "Standard" bar (Nothing when none).
    template <class Window>
    static office::CommandBarControlPtr button(const Window& window)
    {
        return office::CommandBars(window)->Item(QStringLiteral("Standard"))->FindControl({}, {}, QStringLiteral("99"));
    }
    template <class Window>
    static int buttonCount(const Window& window)
    {
        int n = 0;
        for (const auto& c : office::CommandBars(window)->Item(QStringLiteral("Standard"))->Controls()->all())
            n += c->Tag() == QLatin1String("99");
        return n;
    }

    static QString registryValue(const char* name)
    {
        return foundation::kRegistryKey + QStringLiteral("\\") + QString::fromLatin1(name);
    }
    static void writeFolderRecord(const QString& entryId, const QString& storeId)
    {
        win::Registry::writeString(registryValue("Folder EntryID"), entryId);
        win::Registry::writeString(registryValue("Folder StoreID"), storeId);
    }
    // A folder with that home page and default item type.
    outlook::FolderPtr folderWithHomePage(const QString& name, const QString& homePage, int itemType = 6)
    {
        return profile().folder(QStringLiteral("\\\\Public Folders\\All Public Folders\\") + name, homePage, itemType);
    }
    // A post of that class in the helpdesk folder, opened in its window.
    outlook::InspectorPtr openPost(const QString& cls, std::optional<bool> addToKB = {})
    {
        outlook::ItemPtr post = helpdesk()->Items()->Add(cls);
        post->SetSubject(QStringLiteral("Printer on fire"));
        // The ticket form gives every ticket the value; other posts get it here.
        auto property = post->UserProperties()->Find(QStringLiteral("Add to KB"));
        if (addToKB && !property)
            property = post->UserProperties()->Add(QStringLiteral("Add to KB"), outlook::olYesNo);
        if (addToKB)
            property->SetValue(*addToKB);
        else if (property)
            property->Delete();
        post->Save();
        return outlook::user::openItem(app(), post);
    }

    // A mail received in the Inbox, opened in its window.
    outlook::InspectorPtr openReceivedMail()
    {
        const QString id = outlook::store::deliverMessage(
            profile().path(), inbox->EntryID(),
            "From: Bea <bea@example.com>\r\nTo: ann@helpdesk.example\r\nSubject: Printer on fire\r\n\r\nIt burns.\r\n");
        return outlook::user::openItem(app(), ns()->GetItemFromID(id));
    }

    QString library;
    std::unique_ptr<office::AddinHost> host;
    std::optional<ui::ScriptedAnswers> answers;
    std::optional<win::RecordingStarter> launcher;
    outlook::FolderPtr inbox;
    outlook::ExplorerPtr explorer;
};

inline const QString kTicketClass = QStringLiteral("IPM.Post.HelpDesk.Ticket.8");

}  // namespace addintest
