// The add-in's connection and create-ticket button: the button by window
// kind, a tag-99 control reused, every button starting the helpdesk
// process, the helpdesk folder from the registry or picked, the program
// folder from the home page, the start of the helpdesk process and its
// errors, the add-in's report, the version probe and its phrase table.
#include "AddinTest.h"

#include "addin/Version.h"
#include "foundation/ErrorHandling.h"
#include "foundation/Phrases.h"
#include "platform/com/Com.h"

#include <QDir>
#include <QFileInfo>

using namespace addintest;

namespace {

// An executable named Quillon in a folder (what the launcher may start).
void makeProgram(const QString& folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("Quillon")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

}  // namespace

class ButtonTest : public AddinTest {};

TEST_F(ButtonTest, TheButtonBelongsOnMailCalendarTaskAndPostWindowsOnly)
{
    startHost();
    ASSERT_TRUE(tick());
    ASSERT_TRUE(button(explorer));
    // Explorers by the default item type of their folder.
    const struct {
        int itemType;
        bool button;
    } folders[] = {{0, true}, {1, true}, {2, false}, {3, true}, {4, false}, {5, false}, {6, true}, {7, false}};
    for (const auto& row : folders) {
        SCOPED_TRACE(row.itemType);
        auto folder = profile().folder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Kind %1").arg(row.itemType),
                                       {}, row.itemType);
        auto window = outlook::user::openExplorer(app(), folder);
        ASSERT_TRUE(tick());
        EXPECT_EQ(static_cast<bool>(button(window)), row.button);
    }
    // Item windows by the message class of their item, in upper case.
    const struct {
        const char* cls;
        bool button;
    } items[] = {{"IPM.Note", true},          {"IPM.Post", true},  {"IPM.Appointment", true},
                 {"IPM.Task", true},          {"ipm.note", true},  {"IPM.Post.HelpDesk.Ticket.8", false},
                 {"IPM.Note.Something", false}, {"IPM.Contact", false}};
    for (const auto& row : items) {
        SCOPED_TRACE(row.cls);
        outlook::ItemPtr item = helpdesk()->Items()->Add(QStringLiteral("IPM.Post"));
        item->SetMessageClass(QString::fromLatin1(row.cls));
        item->Save();
        auto window = outlook::user::openItem(app(), item);
        ASSERT_TRUE(tick());
        EXPECT_EQ(static_cast<bool>(button(window)), row.button);
        outlook::user::closeWindow(window);
    }
    EXPECT_TRUE(answers->shown().empty());
}

TEST_F(ButtonTest, TheButtonAsMadeAndAControlTaggedNinetyNineReused)
{
    startHost();
    const auto made = button(explorer);
    ASSERT_TRUE(made);  // start-up complete put it there at once
    EXPECT_EQ(made->Type(), office::msoControlButton);
    EXPECT_EQ(made->FaceId(), 3200);
    EXPECT_EQ(made->Style(), office::msoButtonIcon);
    EXPECT_EQ(made->TooltipText(), QStringLiteral("Quillon for Outlook"));
    EXPECT_EQ(made->DescriptionText(), QStringLiteral("Quillon for Outlook"));
    EXPECT_EQ(made->Caption(), QString());
    EXPECT_EQ(made->OnAction(), QString());
    // Ticks and a switch away and back add nothing.
    auto contacts = profile().folder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Contacts"), {}, 2);
    outlook::user::switchFolder(explorer, contacts);
    tick();
    EXPECT_EQ(buttonCount(explorer), 1);  // the button stays where it is
    outlook::user::switchFolder(explorer, inbox);
    tick();
    tick();
    EXPECT_EQ(buttonCount(explorer), 1);

    // A window whose bar holds a control of its own tagged "99" keeps it as it is.
    auto other = outlook::user::openExplorer(app(), inbox);
    auto mine = office::CommandBars(other)->Item(QStringLiteral("Standard"))->Controls()->Add(office::msoControlButton);
    mine->SetTag(QStringLiteral("99"));
    mine->SetCaption(QStringLiteral("Mine"));
    mine->SetFaceId(59);
    tick();
    EXPECT_EQ(buttonCount(other), 1);
    EXPECT_EQ(mine->Caption(), QStringLiteral("Mine"));
    EXPECT_EQ(mine->FaceId(), 59);
    // ... and it is the button now: its click starts the helpdesk process.
    writeFolderRecord(helpdesk()->EntryID(), helpdesk()->StoreID());
    makeProgram(homeFolder().path());
    office::click(mine);
    ASSERT_EQ(launcher->entries().size(), 1u);
}

TEST_F(ButtonTest, TheButtonsOfEarlierWindowsStillStartTheHelpdeskProcess)
{
    writeFolderRecord(helpdesk()->EntryID(), helpdesk()->StoreID());
    makeProgram(homeFolder().path());
    startHost();
    const auto first = button(explorer);
    auto second = outlook::user::openExplorer(app(), inbox);
    tick();
    ASSERT_TRUE(button(second));
    ASSERT_FALSE(first->sameAs(*button(second)));
    office::click(first);
    office::click(button(second));
    ASSERT_EQ(launcher->entries().size(), 2u);
    for (const auto& entry : launcher->entries()) {
        EXPECT_EQ(canonical(entry.target), canonical(homeFolder().file(QStringLiteral("Quillon"))));
        EXPECT_EQ(entry.arguments, QStringList{QStringLiteral("Ticket")});
    }
    EXPECT_TRUE(answers->shown().empty());
}

// ---- subRunHelpdesk ------------------------------------------------------------------------

class RunHelpdeskTest : public AddinTest {
protected:
    // Presses the ribbon's create-ticket button of a read mail.
    void press() { call("cmdCreateTicket", {control(QStringLiteral("cmdCreateTicket"))}); }
};

TEST_F(RunHelpdeskTest, TheHelpdeskFolderIsFoundByItsIdsOrPicked)
{
    makeProgram(homeFolder().path());
    startHost();
    const QString entryId = helpdesk()->EntryID();
    const QString storeId = helpdesk()->StoreID();
    ASSERT_GT(storeId.size(), 115);
    const struct {
        const char* name;
        QString entryId, storeId;
        bool pickQuestion;
    } rows[] = {
        {"both ids", entryId, storeId, false},
        {"the store id cut to 115 characters", entryId, storeId.left(115) + QStringLiteral("FFFF"), false},
        {"the entry id alone", entryId, QStringLiteral("00"), false},
        {"a stale entry id", QStringLiteral("0000DEAD"), storeId, true},
        {"no record", QString(), QString(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        answers->clear();
        launcher->clear();
        win::Registry::remove(registryValue("Folder EntryID"));
        win::Registry::remove(registryValue("Folder StoreID"));
        if (!row.entryId.isEmpty())
            writeFolderRecord(row.entryId, row.storeId);
        answers->then(ui::vbOK);
        outlook::user::answerFolderPicker(helpdesk());
        press();
        ASSERT_EQ(launcher->entries().size(), 1u);
        EXPECT_EQ(launcher->entries()[0].arguments, QStringList{QStringLiteral("Ticket")});
        EXPECT_EQ(answers->shown().size(), row.pickQuestion ? 1u : 0u);
        if (row.pickQuestion) {
            EXPECT_EQ(answers->shown()[0].text, QStringLiteral("Please pick Quillon for Outlook folder!"));
            EXPECT_EQ(answers->shown()[0].title, QStringLiteral("Quillon for Outlook"));
            EXPECT_EQ(answers->shown()[0].style, ui::vbOKCancel | ui::vbQuestion);
            // The pick is recorded as text values.
            EXPECT_EQ(win::Registry::read(registryValue("Folder EntryID"))->text, entryId);
            EXPECT_EQ(win::Registry::read(registryValue("Folder StoreID"))->type, win::RegType::Sz);
            EXPECT_EQ(win::Registry::read(registryValue("Folder StoreID"))->text, storeId);
        } else {
            EXPECT_EQ(outlook::user::pendingFolderPickerAnswers(), 1);
            outlook::user::clearFolderPickerAnswers();
        }
    }
}

TEST_F(RunHelpdeskTest, ACancelledQuestionOrPickerStartsNothingAndAnyPickedFolderIsRecorded)
{
    win::Registry::writeString(registryValue("Folder Path"), QStringLiteral("\\\\Somewhere"));
    startHost();
    // No record, and the question cancelled: nothing is shown or started.
    answers->then(ui::vbCancel);
    press();
    EXPECT_EQ(answers->shown().size(), 1u);
    EXPECT_TRUE(launcher->entries().empty());
    EXPECT_FALSE(win::Registry::read(registryValue("Folder EntryID")));
    // OK, then the picker cancelled: nothing either.
    answers->clear();
    answers->then(ui::vbOK);
    outlook::user::answerFolderPicker(nullptr);
    press();
    EXPECT_EQ(answers->shown().size(), 1u);
    EXPECT_TRUE(launcher->entries().empty());
    EXPECT_FALSE(win::Registry::read(registryValue("Folder EntryID")));
    // Any folder picked is recorded, helpdesk folder or not; path and name
    // stay as they were.
    answers->clear();
    answers->then(ui::vbOK);
    outlook::user::answerFolderPicker(inbox);
    press();
    EXPECT_EQ(win::Registry::read(registryValue("Folder EntryID"))->text, inbox->EntryID());
    EXPECT_EQ(win::Registry::read(registryValue("Folder Path"))->text, QStringLiteral("\\\\Somewhere"));
    EXPECT_FALSE(win::Registry::read(registryValue("Folder Name")));
}

TEST_F(RunHelpdeskTest, TheProgramFolderComesFromTheHomePageAndOnlyQuillonRunsThere)
{
    makeProgram(homeFolder().path());
    startHost();
    writeFolderRecord(helpdesk()->EntryID(), helpdesk()->StoreID());
    // The port's own form of the address starts the program with its one argument.
    press();
    ASSERT_EQ(launcher->entries().size(), 1u);
    EXPECT_EQ(canonical(launcher->entries()[0].target), canonical(homeFolder().file(QStringLiteral("Quillon"))));
    EXPECT_EQ(launcher->entries()[0].arguments, QStringList{QStringLiteral("Ticket")});

    // Other addresses: the command the message shows, nothing started.
    const struct {
        const char* name;
        QString homePage;
        QString command;
    } rows[] = {
        {"a file address", QStringLiteral("file:C:\\Apps\\Helpdesk\\Quillon.htm"),
         QStringLiteral("\"C:\\Apps\\Helpdesk\\Quillon.exe\" Ticket")},
        {"a resource address", QStringLiteral("res://C:\\Apps\\Helpdesk\\Quillon.exe/start.htm"),
         QStringLiteral("\"C:\\Apps\\Helpdesk\\Quillon.exe\" Ticket")},
        {"another drive", QStringLiteral("file:D:\\HD\\Quillon.htm"), QStringLiteral("\"D:\\HD\\Quillon.exe\" Ticket")},
        // Every occurrence of the last segment goes, not only the tail.
        {"the page's name inside the folder", QStringLiteral("file:C:\\x.htm\\x.htm"), QStringLiteral("\"C:\\\\Quillon.exe\" Ticket")},
        {"no separator", QStringLiteral("Quillon.htm"), QStringLiteral("\"Quillon.htm\\Quillon.exe\" Ticket")},
        // An address naming another program or a command line names a folder only.
        {"another program", QStringLiteral("file:///bin/sh"), QStringLiteral("\"///bin/Quillon.exe\" Ticket")},
        {"a folder only", QStringLiteral("file:///nowhere/"), QStringLiteral("\"///nowhere/Quillon.exe\" Ticket")},
        {"a command line", QStringLiteral("file:///bin/sh\" -c \"touch x/Quillon.htm"),
         QStringLiteral("\"///bin/sh\" -c \"touch x/Quillon.exe\" Ticket")},
        {"no home page", QString(), QStringLiteral("\"\\Quillon.exe\" Ticket")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        answers->clear();
        launcher->clear();
        helpdesk()->SetWebViewURL(row.homePage);
        press();
        EXPECT_TRUE(launcher->entries().empty());
        ASSERT_EQ(answers->shown().size(), 1u);
        const ui::MsgBoxRecord box = answers->shown()[0];
        EXPECT_EQ(box.title, QStringLiteral("Quillon for Outlook"));
        EXPECT_EQ(box.icon(), ui::vbCritical);
        const QStringList lines = box.text.split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], QStringLiteral("Error"));
        EXPECT_EQ(lines[1], QStringLiteral("Attempting to run the command: ") + row.command);
        EXPECT_FALSE(lines[2].isEmpty());
        EXPECT_TRUE(lines[3].startsWith(QStringLiteral("On line ")));
    }
}

// ---- The report, the probe, the version and the table ------------------------------------------

TEST_F(ButtonTest, TheAddinsReportIsShownOnceAndEndsNothing)
{
    startHost();
    auto ticket = openPost(kTicketClass);  // no "Add to KB" property
    answers->then(ui::vbYes);
    EXPECT_FALSE(call("GetPressed", {control(QStringLiteral("ckAddtoKB"), ticket)}).toBoolean());
    ASSERT_EQ(answers->shown().size(), 1u);
    const ui::MsgBoxRecord report = answers->shown()[0];
    EXPECT_EQ(report.title, QStringLiteral("Quillon for Outlook"));
    EXPECT_TRUE(report.text.startsWith(QStringLiteral("There has been an error in this application. Quillon for Outlook\r\n")));
    EXPECT_TRUE(report.text.contains(QStringLiteral("Sub routine : fncAddtoKBFlag")));
    EXPECT_TRUE(report.text.endsWith(QStringLiteral("Would you like to send an email with an error report??")));
    // Yes: the error mail is a draft, shown for the user to send.
    auto drafts = ns()->GetDefaultFolder(outlook::olFolderDrafts)->Items();
    ASSERT_EQ(drafts->Count(), 1);
    EXPECT_EQ(drafts->Item(1)->Subject(), QStringLiteral("Error in Quillon for Outlook 9.2.300"));
    // A second error shows nothing; the client goes on.
    bool pressed = true;
    EXPECT_NO_THROW(call("subAddToKB", {control(QStringLiteral("ckAddtoKB"), ticket), pressed}));
    EXPECT_EQ(answers->shown().size(), 1u);
    EXPECT_FALSE(foundation::errorShown());  // the program's own report is untouched
    tick();
}

// A report raised before the client connected (the host hands over no
// client): its mail reaches the client the add-in's way, and nothing ends.
class EarlyReportTest : public AddinTest {
protected:
    // The add-in connected without a client; the report's answer Yes.
    void connectWithoutClient()
    {
        auto extension = std::dynamic_pointer_cast<office::IDTExtensibility2>(
            com::CreateObject(QStringLiteral("QuillonClientTools.Connect")));
        ASSERT_TRUE(extension);
        answers->then(ui::vbYes).then(ui::vbOK);
        std::vector<vb::Variant> custom;
        EXPECT_NO_THROW(extension->OnConnection(nullptr, 0, nullptr, custom));
        ASSERT_FALSE(answers->shown().empty());
        EXPECT_TRUE(answers->shown()[0].text.contains(QStringLiteral(" : AddinInstance_OnConnection")));
        EXPECT_EQ(answers->shown()[0].title, QStringLiteral("Quillon for Outlook"));
    }
    int drafts() const { return ns()->GetDefaultFolder(outlook::olFolderDrafts)->Items()->Count(); }
};

TEST_F(EarlyReportTest, WithTheClientRunningTheMailIsADraft)
{
    const int explorers = app()->Explorers()->Count();
    connectWithoutClient();
    EXPECT_EQ(answers->shown().size(), 1u);
    ASSERT_EQ(drafts(), 1);
    EXPECT_EQ(ns()->GetDefaultFolder(outlook::olFolderDrafts)->Items()->Item(1)->Subject(),
              QStringLiteral("Error in Quillon for Outlook 9.2.300"));
    EXPECT_EQ(app()->Explorers()->Count(), explorers);
}

TEST_F(EarlyReportTest, WithNoClientTheAddinSaysSoAndTheHostGoesOn)
{
    for (const char* progId : {"Outlook.Application", "Outlook.Application.12", "Outlook.Application.11",
                               "Outlook.Application.10", "Outlook.Application.9"})
        com::blockProgId(QString::fromLatin1(progId));
    connectWithoutClient();
    com::unblockAll();
    ASSERT_EQ(answers->shown().size(), 2u);
    const ui::MsgBoxRecord said = answers->shown()[1];
    EXPECT_EQ(said.title, QStringLiteral("Quillon for Outlook"));
    EXPECT_EQ(said.icon(), ui::vbCritical);
    EXPECT_TRUE(said.text.contains(QString::number(vb::err::CannotCreateObject))) << said.text.toStdString();
    EXPECT_FALSE(said.text.contains(QStringLiteral("start Outlook manually")));
    EXPECT_EQ(drafts(), 0);
    EXPECT_FALSE(foundation::errorShown());  // the program's own report is untouched
}

TEST_F(ButtonTest, TheProbeReadsTheVersionAndLeavesTheProgramsStateAlone)
{
    testsupport::loadPhrases(3);
    foundation::subSetAction(QStringLiteral("Detecting the presence of Qln client tool addin"));
    const QString finish = foundation::LNGFINISH;
    const QString add = foundation::LNGADD;
    ASSERT_FALSE(finish.isEmpty());
    vb::ObjectPtr holder = com::CreateObject(QStringLiteral("QuillonClientTools.cButtonHolder"));
    EXPECT_EQ(com::CallByName(holder, QStringLiteral("fileVersion"), vb::CallType::Get).toLong(), 92300);
    EXPECT_FALSE(com::CallByName(holder, QStringLiteral("ofbButton"), vb::CallType::Get).toObject());
    holder.reset();
    EXPECT_EQ(foundation::LNGFINISH, finish);
    EXPECT_EQ(foundation::LNGADD, add);
    EXPECT_EQ(foundation::fncGetLastAction(), QStringLiteral("Detecting the presence of Qln client tool addin"));
    EXPECT_FALSE(ui::findForm(QStringLiteral("frmTimer")));  // no timer started
    EXPECT_TRUE(answers->shown().empty());
    // No helpdesk folder known: no language file made anywhere.
    EXPECT_FALSE(QFile::exists(homeFolder().file(foundation::kLanguageFileName)));
    EXPECT_FALSE(QFile::exists(program().file(foundation::kLanguageFileName)));
}

TEST(AddinVersion, TheVersionNumberJoinsTheDecimalTexts)
{
    EXPECT_EQ(addin::fncVersionNumber(9, 2, 300), 92300);
    EXPECT_EQ(addin::fncVersionNumber(9, 10, 0), 9100);  // below the 92200 the helpdesk process needs
    EXPECT_EQ(addin::fncVersionNumber(9, 2, 200), 92200);
}

TEST(AddinPhraseTable, HasItsRowsKeysAndEnglishTexts)
{
    QFile file(QStringLiteral(QUILLON_ADDIN_PHRASES));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 174);
    QSet<QString> keys;
    QHash<QString, QString> english;
    for (const QString& row : rows) {
        const QStringList fields = row.split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 16) << qPrintable(fields[0]);
        for (const QString& cell : fields)
            EXPECT_FALSE(cell.trimmed().isEmpty()) << qPrintable(fields[0]);
        EXPECT_FALSE(keys.contains(fields[0]));
        keys.insert(fields[0]);
        english.insert(fields[0], fields[1]);
        EXPECT_TRUE(foundation::phraseVariable(fields[0])) << "a key of the main table: " << qPrintable(fields[0]);
    }
    const std::pair<const char*, const char*> read[] = {
        {"LNGFINISH", "Finish"},
        {"LNGFINISHTT", "Finishes this ticket - used when the problem is resolved."},
        {"LNGCREATETASK", "Task"},
        {"LNGCREATETASKTT", "Creates a Task based on this Helpdesk Ticket in your personal tasks"},
        {"LNGADDTOKB", "Add to KB"},
        {"LNGADDTOKBTT", "Check this box to make this ticket appear in the Knowledge Base"},
        {"LNGERRINAPP", "There has been an error in this application."},
        {"LNGERRTHISERROR", "This error has occured:"},
        {"LNGERRSYSTEMERROR", "The system error message was:"},
        {"LNGSUBROUTINE", "Sub routine"},
        {"LNGERRLINE", "Error on line"},
        {"LNGERRSENDREPORT", "Would you like to send an email with an error report?"},
        {"LNGO2KNEEDED", "You need Outlook 2000 or later to run this application."},
    };
    for (const auto& [key, text] : read)
        EXPECT_EQ(english.value(QString::fromLatin1(key)), QString::fromUtf8(text)) << key;
}

TEST_F(EarlyReportTest, AStartUpStepThatFailsIsShownAndTheAddinStays)
{
    // Connected without a client: the explorer tracking cannot be set up.
    auto extension = std::dynamic_pointer_cast<office::IDTExtensibility2>(
        com::CreateObject(QStringLiteral("QuillonClientTools.Connect")));
    ASSERT_TRUE(extension);
    answers->then(ui::vbNo).then(ui::vbOK);
    std::vector<vb::Variant> custom;
    extension->OnConnection(nullptr, 0, nullptr, custom);
    ASSERT_EQ(answers->shown().size(), 1u);
    EXPECT_NO_THROW(extension->OnStartupComplete(custom));
    ASSERT_EQ(answers->shown().size(), 2u);
    const ui::MsgBoxRecord box = answers->shown()[1];
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("AddinInstance_OnStartupComplete\r\n"))) << box.text.toStdString();
    EXPECT_GT(box.text.size(), QStringLiteral("AddinInstance_OnStartupComplete\r\n").size());
    EXPECT_EQ(box.title, QStringLiteral("Quillon for Outlook"));
    EXPECT_EQ(box.buttons(), ui::vbOKOnly);
    // The steps after the failing one ran: the button timer goes on.
    EXPECT_TRUE(tick());
    extension->OnDisconnection(0, custom);
}

// A client whose major version is below 9.
class AncientClientTest : public AddinTest {
protected:
    AncientClientTest() : AddinTest({.version = 8}) {}
};

TEST_F(AncientClientTest, TheReportsMailSaysAClientBelowVersionNineIsTooOld)
{
    auto extension = std::dynamic_pointer_cast<office::IDTExtensibility2>(
        com::CreateObject(QStringLiteral("QuillonClientTools.Connect")));
    ASSERT_TRUE(extension);
    answers->then(ui::vbYes).then(ui::vbOK);
    std::vector<vb::Variant> custom;
    // The report of a connection without a client; Yes looks for the client.
    extension->OnConnection(nullptr, 0, nullptr, custom);
    ASSERT_GE(answers->shown().size(), 2u);
    const ui::MsgBoxRecord said = answers->shown()[1];
    EXPECT_EQ(said.text, foundation::LNGO2KNEEDED + QStringLiteral("\r\n8"));
    EXPECT_EQ(said.icon(), ui::vbCritical);
    EXPECT_EQ(said.title, QStringLiteral("Quillon for Outlook"));
}

TEST_F(ButtonTest, DisconnectionStopsTheTimerUnloadsItsFormAndLeavesInertButtons)
{
    startHost();
    ASSERT_TRUE(tick());
    const auto onExplorer = button(explorer);
    ASSERT_TRUE(onExplorer);
    auto extension = std::dynamic_pointer_cast<office::IDTExtensibility2>(connect());
    std::vector<vb::Variant> custom;
    extension->OnDisconnection(0, custom);
    EXPECT_FALSE(tick());
    const ui::Form* form = ui::findForm(QStringLiteral("frmTimer"));
    EXPECT_TRUE(!form || !form->isLoaded());
    // The button stays on its bar until the client ends; a click starts nothing.
    ASSERT_TRUE(button(explorer));
    writeFolderRecord(helpdesk()->EntryID(), helpdesk()->StoreID());
    office::click(button(explorer));
    EXPECT_TRUE(launcher->entries().empty());
    EXPECT_TRUE(answers->shown().empty());
}
