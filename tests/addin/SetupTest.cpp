// The add-in's set-up program: what it registers, twice equal to once, the
// real mail host loading the add-in it registered, the helpdesk process's
// probe finding it and the MAPI kit, and --uninstall taking it all away.
#include "AddinTest.h"
#include "tests/support/TestSupport.h"

#include "foundation/Kit.h"
#include "platform/com/Com.h"
#include "platform/mapikit/MapiKit.h"
#include "process/Main.h"

#include <QProcess>
#include <QTest>

using namespace addintest;

namespace {

class SetupTest : public AddinTest {
protected:
    void TearDown() override
    {
        if (host.state() != QProcess::NotRunning) {
            host.terminate();
            if (!host.waitForFinished(10000))
                host.kill();
        }
        AddinTest::TearDown();
    }
    // Runs the set-up program beside the built library; returns its output.
    QString runSetup(const QStringList& arguments = {})
    {
        QProcess setup;
        setup.start(QStringLiteral(QUILLON_ADDIN_SETUP), arguments);
        EXPECT_TRUE(setup.waitForFinished(testsupport::kProcessWaitMs));
        EXPECT_EQ(setup.exitCode(), 0);
        return QString::fromUtf8(setup.readAllStandardOutput());
    }
    static QString registryText()
    {
        QFile file(win::Registry::location());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QProcess host;
};

}  // namespace

TEST_F(SetupTest, InstallsOnceForTheUserAndUninstallsEverything)
{
    addin::unregisterClientTools();  // the fixture's own registration
    // This process finds the kit as the helpdesk programs do, and speaks English.
    testsupport::loadPhrases(1);
    attach();
    mapikit::registerInstalledClasses();
    EXPECT_FALSE(mapikit::classesRegistered());
    const QString said = runSetup();
    EXPECT_TRUE(said.contains(QStringLiteral("Quillon for Outlook Client Tools registered")));
    EXPECT_TRUE(said.contains(QStringLiteral("Restart the mail client")));
    const QString key = addin::kAddinKey + QStringLiteral("\\");
    EXPECT_EQ(win::Registry::read(key + QStringLiteral("FriendlyName"))->text, QStringLiteral("Quillon for Outlook Client Tools"));
    EXPECT_EQ(win::Registry::read(key + QStringLiteral("Description"))->text, QStringLiteral("Quillon for Outlook Client Tools"));
    EXPECT_EQ(win::Registry::read(key + QStringLiteral("LoadBehavior"))->number, 3u);
    const QString once = registryText();
    runSetup();
    EXPECT_EQ(registryText(), once);

    // The helpdesk process's probe creates the class and reads its version:
    // no offer; the kit is there.
    vb::ObjectPtr holder = com::CreateObject(QStringLiteral("QuillonClientTools.cButtonHolder"));
    EXPECT_GE(com::CallByName(holder, QStringLiteral("fileVersion"), vb::CallType::Get).toLong(), 92200);
    holder.reset();
    process::subCheckClientTools();
    EXPECT_TRUE(foundation::fncKitAvailable());
    foundation::subKitCleanup();
    EXPECT_TRUE(answers->shown().empty());

    // The real mail host loads the add-in: its timer puts the button on the
    // host's explorer.
    host.start(QStringLiteral(QUILLON_MAILHOST), {QStringLiteral("run")});
    ASSERT_TRUE(host.waitForStarted(testsupport::kProcessWaitMs));
    office::CommandBarControlPtr shown;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        vb::ignoreErrors([&] {
            for (const auto& e : app()->Explorers()->all())
                if (!shown)
                    shown = button(e);
        });
        return shown != nullptr;
    }, 20000)) << host.readAllStandardError().constData();
    // Its click in the host starts the program of the helpdesk folder's
    // home page with "Ticket" (here a stand-in that notes its arguments).
    ASSERT_TRUE(shown);
    writeFolderRecord(helpdesk()->EntryID(), helpdesk()->StoreID());
    const QString started = homeFolder().file(QStringLiteral("started.txt"));
    {
        QFile quillon(homeFolder().file(QStringLiteral("Quillon")));
        ASSERT_TRUE(quillon.open(QIODevice::WriteOnly));
        quillon.write("#!/bin/sh\necho \"$@\" > '" + started.toUtf8() + ".new' && mv '" + started.toUtf8() + ".new' '" +
                      started.toUtf8() + "'\n");
        quillon.close();
        quillon.setPermissions(quillon.permissions() | QFileDevice::ExeOwner);
    }
    office::click(shown);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, 20000));
    QFile notes(started);
    if (notes.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(notes.readAll(), QByteArray("Ticket\n"));
    }
    host.terminate();
    ASSERT_TRUE(host.waitForFinished(testsupport::kProcessWaitMs));

    // Uninstalled: neither class nor add-in nor kit remains; the probe
    // offers the set-up, and so does the kit's first user (both declined).
    EXPECT_TRUE(runSetup({QStringLiteral("--uninstall")}).contains(QStringLiteral("removed")));
    EXPECT_TRUE(win::outlookAddins().empty());
    EXPECT_VB_ERROR(com::CreateObject(QStringLiteral("QuillonClientTools.cButtonHolder")), vb::err::CannotCreateObject);
    EXPECT_VB_ERROR(com::CreateObject(QStringLiteral("QuillonClientTools.Connect")), vb::err::CannotCreateObject);
    EXPECT_FALSE(mapikit::classesRegistered());
    EXPECT_VB_ERROR(com::CreateObject(mapikit::kProgIdMAPIUtils), vb::err::CannotCreateObject);
    answers->then(ui::vbNo).then(ui::vbNo);
    process::subCheckClientTools();
    ASSERT_EQ(answers->shown().size(), 1u);
    EXPECT_FALSE(foundation::fncKitAvailable());
    EXPECT_EQ(answers->shown().size(), 2u);
    for (const auto& box : answers->shown())
        EXPECT_TRUE(box.text.contains(QStringLiteral("Client Tools"))) << box.text.toStdString();
    const QString uninstalledOnce = registryText();
    runSetup({QStringLiteral("--uninstall")});
    EXPECT_EQ(registryText(), uninstalledOnce);
}
