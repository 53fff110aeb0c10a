#pragma once
// The fixture's mail profile with two attachments to it: `app` stands for
// the mail host (where the user works) and `other` for another process (the
// system's side), which sees the first one's actions only through the store;
// and the public helpdesk folder.
#include "platform/office/AddinHost.h"
#include "platform/office/CommandBars.h"
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/UserScript.h"
#include "platform/win/Registry.h"
#include "tests/support/PlatformFixture.h"

#include <gtest/gtest.h>

namespace officetest {

class OfficeTest : public testsupport::ProfileTest {
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        other = mailProfile().openOther();
        helpdesk = folderAt(testsupport::kHelpdeskFolderPath);
    }
    void TearDown() override
    {
        office::setClickWaitBound(1000);
        helpdesk.reset();
        other.reset();
        ProfileTest::TearDown();
    }

    // A saved post in the helpdesk folder.
    outlook::ItemPtr post(const QString& subject, const QString& cls = QStringLiteral("IPM.Post"))
    {
        outlook::ItemPtr p = helpdesk->Items()->Add(cls);
        p->SetSubject(subject);
        p->Save();
        return p;
    }
    // The same window as the other process finds it.
    outlook::InspectorPtr otherInspector(const outlook::InspectorPtr& mine)
    {
        for (const auto& i : other->Inspectors()->all())
            if (i->windowId() == mine->windowId())
                return i;
        return nullptr;
    }
    outlook::ExplorerPtr otherExplorer(const outlook::ExplorerPtr& mine)
    {
        for (const auto& e : other->Explorers()->all())
            if (e->windowId() == mine->windowId())
                return e;
        return nullptr;
    }

    outlook::ApplicationPtr other;
    outlook::FolderPtr helpdesk;
};

#ifdef QUILLON_OFFICE_TESTADDIN
// The test add-in registered for the mail client (its library is
// QUILLON_OFFICE_TESTADDIN); "Missing.Connect" is a registration a test may
// add whose class does not exist.
class AddinTest : public OfficeTest {
protected:
    void SetUp() override
    {
        OfficeTest::SetUp();
        win::installClassRegistrations();
        win::registerInprocServer(QStringLiteral("QuillonTest.Connect"), QStringLiteral(QUILLON_OFFICE_TESTADDIN),
                                  QStringLiteral("QuillonTestAddinCreate"));
        win::registerOutlookAddin({QStringLiteral("QuillonTest.Connect"), QStringLiteral("Test add-in"),
                                   QStringLiteral("Test add-in"), 3});
    }
    void TearDown() override
    {
        win::unregisterOutlookAddin(QStringLiteral("QuillonTest.Connect"));
        win::unregisterOutlookAddin(QStringLiteral("Missing.Connect"));
        win::unregisterInprocServer(QStringLiteral("QuillonTest.Connect"));
        OfficeTest::TearDown();
    }
    // The test add-in's record of the calls it got.
    static QString log(const office::AddinHost& host)
    {
        return host.addins().at(0).object->invoke(QStringLiteral("EventLog"), vb::CallType::Method, {}).toString();
    }
    outlook::InspectorPtr readMail()
    {
        const QString id = outlook::store::deliverMessage(
            profile, ns->GetDefaultFolder(outlook::olFolderInbox)->EntryID(),
            "From: Bea <bea@example.com>\r\nTo: ann@helpdesk.example\r\nSubject: Printer\r\n\r\nIt jams.\r\n");
        return outlook::user::openItem(app, ns->GetItemFromID(id));
    }
};
#endif

}  // namespace officetest
