// The hand-over between the two programs: the helpdesk process's Settings
// button starts QuillonSettings and ends; a change saved there with OK is in
// effect in the helpdesk process that the settings program starts again (a
// folder added to the monitored folders has its mail turned into tickets).
#include "SettingsTest.h"

#include "platform/com/Com.h"
#include "platform/office/CommandBars.h"
#include "platform/outlook/Store.h"
#include "process/Main.h"
#include "process/RootExplorer.h"
#include "settings/EmailPage.h"

using namespace settingstest;

namespace {

// The add-in's class as the helpdesk process probes it: the current version.
class ButtonHolder : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("cButtonHolder"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override
    {
        if (member.compare(QStringLiteral("fileVersion"), Qt::CaseInsensitive) == 0)
            return int32_t{92300};
        return vb::Object::invoke(member, type, args);
    }
};

}  // namespace

class HandOverTest : public SettingsTest {
public:
    void SetUp() override
    {
        SettingsTest::SetUp();
        testsupport::writeFile(program().file(QStringLiteral("QuillonSettings")), "#!/bin/sh\n");
        QFile::setPermissions(program().file(QStringLiteral("QuillonSettings")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        com::registerFactory(process::kClientToolsProgId, [] { return std::make_shared<ButtonHolder>(); });
    }
    void TearDown() override
    {
        process::resetMainForTests();
        com::unregisterFactory(process::kClientToolsProgId);
        SettingsTest::TearDown();
    }
    // A new process of that program: nothing of the one before but the
    // database, the mail store and the registry.
    void newProcess(const QString& title, std::function<void()> endRoutine)
    {
        closeSettings();
        process::resetMainForTests();
        storage::subCloseConnection();
        storage::resetStorageForTests();
        foundation::resetErrorHandlingForTests();
        foundation::resetOutlookObjectsForTests();
        foundation::setWindowTitle(title);
        foundation::setProcessEndRoutine(std::move(endRoutine));
        testsupport::loadPhrases(1);
        attach();
        vb::setCommandLine(QString());
    }
};

TEST_F(HandOverTest, AFolderAddedWithOkIsWatchedByTheHelpdeskProcessStartedAgain)
{
    const auto support = profile().folder(QStringLiteral("\\\\Mailbox - Jane Doe\\Support"), {}, 0);
    outlook::store::deliverMessage(profile().path(), support->EntryID(),
                                   testsupport::mailMessage(QStringLiteral("Carl <carl@example.org>"),
                                                            QStringLiteral("Printer jammed")));

    // The helpdesk process runs; its Settings button hands over.
    newProcess(foundation::kTitleHelpdesk, {});
    process::installShutdownSteps();
    EXPECT_FALSE(ends([] { process::Main(); }));
    ASSERT_TRUE(process::objRootExplorer);
    EXPECT_TRUE(ends([] { process::objRootExplorer->cmdSettings_Click(); }));
    ASSERT_EQ(starter->entries().size(), 1u);
    EXPECT_TRUE(starter->entries()[0].target.endsWith(QStringLiteral("QuillonSettings"), Qt::CaseInsensitive));

    // The settings program: the folder added, OK.
    newProcess(foundation::kTitleSettings, settings::subUnloadAll);
    openSettings();
    selectTab(foundation::LNGMAILFOLDERS);
    ui::ScriptedForms forms;
    ui::ScriptedAnswers answers;
    answers.then(ui::vbOK);
    outlook::user::answerFolderPicker(support);
    forms.then<settings::frmAddResource>([](settings::frmAddResource& f) { f.cmdOK->click(); });
    qobject_cast<settings::uscEmail*>(window().objPrevControl.data())->cmdAddEmail->click();
    EXPECT_TRUE(ends([] { window().cmdOK_Click(); }));
    EXPECT_EQ(quillonStarts(), 1);

    // The helpdesk process started again turns the folder's mail into a ticket.
    newProcess(foundation::kTitleHelpdesk, {});
    process::installShutdownSteps();
    EXPECT_FALSE(ends([] { process::Main(); }));
    bool ticketMade = false;
    const auto items = helpdesk()->Items();
    for (int i = 1; i <= items->Count(); ++i)
        ticketMade = ticketMade || items->Item(i)->Subject() == QStringLiteral("Printer jammed");
    EXPECT_TRUE(ticketMade);
    EXPECT_TRUE(ends([] { foundation::subUnloadAllAndEnd(); }));
}
