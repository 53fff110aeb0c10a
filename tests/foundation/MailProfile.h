/*
 * Gives each test a fresh mail profile in a temporary folder, opens a client session on it and
 * registers that session as the running client application, so code that looks for the running
 * client finds it. Subclasses change the profile's user name and client version by overriding the
 * two virtual hooks that SetUp reads. attach() has to be called when the code under test reads the
 * program-wide client objects; TearDown undoes the set-up in reverse order.
 */
#pragma once
// A temporary mail profile with the client's object model attached, as the
// foundation's program-wide objects see it.
#include "FoundationTest.h"

#include "platform/outlook/Store.h"
#include "platform/outlook/UserScript.h"

namespace foundationtest {

class MailProfileTest : public FoundationTest {
protected:
    void SetUp() override
    {
        FoundationTest::SetUp();
        outlook::store::ProfileOptions options;
        options.userName = userName();
        options.address = QStringLiteral("jane@example.org");
        options.version = version();
        outlook::store::createProfile(m_profile.path(), options);
        m_app = outlook::openSession(m_profile.path());
        m_ns = m_app->GetNamespace(QStringLiteral("MAPI"));
        auto app = m_app;
        // The factory captures its own copy of the application pointer, so every lookup returns
        // this same session.
        com::registerRunningObject(QStringLiteral("Outlook.Application"), [app] { return vb::ObjectPtr(app); });
    }
    void TearDown() override
    {
        com::registerRunningObject(QStringLiteral("Outlook.Application"), {});
        outlook::user::clearFolderPickerAnswers();
        // Program-wide objects are reset before the test's own pointers are dropped and the
        // sessions closed.
        foundation::resetOutlookObjectsForTests();
        m_ns.reset();
        m_app.reset();
        outlook::resetSessions();
        FoundationTest::TearDown();
    }
    virtual QString userName() const { return QStringLiteral("Jane Doe"); }
    virtual int version() const { return 12; }

    // Attaches the program-wide objects as fncStartOutlook does.
    void attach()
    {
        foundation::objOutlook = m_app;
        foundation::objNameSpace = m_ns;
    }
    outlook::FolderPtr makeFolder(const QString& path, const QString& homePage = {}, int itemType = 6)
    {
        const QString id = outlook::store::createFolderPath(m_profile.path(), path, homePage, itemType);
        return m_ns->GetFolderFromID(id);
    }
    QString profile() const { return m_profile.path(); }

    testsupport::TempFolder m_profile;
    outlook::ApplicationPtr m_app;
    outlook::NameSpacePtr m_ns;
};

}  // namespace foundationtest
