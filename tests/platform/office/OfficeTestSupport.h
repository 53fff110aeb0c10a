#pragma once
// A fresh mail profile per test with two attachments to it: `app` stands for
// the mail host (where the user works) and `other` for another process (the
// system's side), which sees the first one's actions only through the store.
#include "platform/office/CommandBars.h"
#include "platform/office/detail/OfficeSession.h"
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/UserScript.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace officetest {

class OfficeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        profile = folder.path() + QStringLiteral("/profile");
        qputenv("MAILHOST_PROFILE", profile.toLocal8Bit());
        outlook::store::createProfile(profile, {QStringLiteral("Ann Support"), QStringLiteral("ann@helpdesk.example"), 12});
        app = outlook::openSession(profile);
        other = outlook::openSeparateSession(profile);
        ns = app->GetNamespace(QStringLiteral("MAPI"));
        helpdesk = ns->GetFolderFromID(
            outlook::store::createFolderPath(profile, QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk")));
    }
    void TearDown() override
    {
        office::setClickWaitBound(1000);
        outlook::user::clearPrintedItems();
        helpdesk.reset();
        ns.reset();
        other.reset();
        app.reset();
        outlook::resetSessions();
        qunsetenv("MAILHOST_PROFILE");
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

    testsupport::TempFolder folder;
    QString profile;
    outlook::ApplicationPtr app, other;
    outlook::NameSpacePtr ns;
    outlook::FolderPtr helpdesk;
};

#define EXPECT_VB_ERROR(statement, expected)                                   \
    do {                                                                     \
        try {                                                                \
            statement;                                                       \
            ADD_FAILURE() << "no error from " #statement;                    \
        } catch (const vb::Error& e) {                                       \
            EXPECT_EQ(e.number(), static_cast<int32_t>(expected)) << e.what(); \
        }                                                                    \
    } while (0)

}  // namespace officetest
