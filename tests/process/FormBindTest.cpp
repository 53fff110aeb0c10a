// The ticket window bound and filled: the page's controls over form variants
// and client versions, the window's own bar, the mail tabs, the lists, the
// work log and the due date; a ticket made with New and its saves.
#include "TicketWindowTest.h"

#include "foundation/HtmlTemplates.h"
#include "storage/WorkLog.h"

#include "platform/mailhost/HostWindows.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTreeWidget>

using namespace ticketwindow;

namespace {

// The shipped ticket form without the named controls.
office::FormDef formWithout(const QStringList& names)
{
    // Copies the shipped form and drops every listed control from each page; names not found are
    // ignored.
    office::FormDef form = office::ticketForm();
    for (auto& page : form.pages)
        std::erase_if(page.controls, [&](const office::FormControlDef& c) { return names.contains(c.name); });
    return form;
}

// The ticket-page controls whose binding the variant test checks one by one.
const char* const kPageControls[] = {"cmbType", "cmbPerson", "cmbCustomerCategory", "cmbCaller", "cmbStatus",
                                     "lblCallerComment", "imgEmailResponsible", "imgSendMail", "lblWebPage",
                                     "txtWorkDescriptions", "mpgTabs", "cmdPickCaller", "dtpDueDate",
                                     "txtDescription", "txtMinutesWorked", "cmdAddWork", "lblDueDate"};

}  // namespace

// Ticket window tests on the fixture's default client version, which the variant test treats as
// version 12.
class BindTest : public TicketWindowTest {};

TEST_F(BindTest, FormVariantsBindWhatTheyHave)
{
    // missing controls are removed from the form; unbound ones stay on it but must not bind;
    // message and offerClientTools predict the boxes shown.
    struct Case {
        const char* name;
        QStringList missing;
        QStringList unbound;      // besides the missing ones
        const char* message;      // the start of the one message box, or nullptr
        bool offerClientTools = false;
    };
    // Without the status box, binding stops there: each control listed after it stays unbound and
    // the customised-form message shows. Without the date picker, the client tools are offered and
    // answered No.
    const Case cases[] = {
        {"complete", {}, {}, nullptr},
        {"no web-page label", {"lblWebPage"}, {}, nullptr},
        {"no status box", {"cmbStatus"},
         {"lblCallerComment", "imgEmailResponsible", "imgSendMail", "lblWebPage", "txtWorkDescriptions", "mpgTabs",
          "cmdPickCaller", "dtpDueDate", "txtDescription", "txtMinutesWorked", "cmdAddWork", "lblDueDate"},
         "The Outlook ticket form seems to have been customized. And there is a missing mandatory field.\r\n\r\n"
         "Please re-install the form using the file 'QuillonForm.fdm'\r\n(Quillon > Properties > Forms > Manage > Install)"},
        {"no date picker", {"dtpDueDate"}, {}, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case publishes its own variant before the ticket opens, so the window binds against
        // that form.
        office::publishForm(profile().path(), formWithout(c.missing));
        ui::ScriptedAnswers boxes;
        // Only the client-tools offer is answered; any other box is left unanswered, which the
        // unanswered count below checks.
        if (c.offerClientTools)
            boxes.then(ui::vbNo);
        const auto inspector = openTicket(QStringLiteral("7"));
        for (const char* name : kPageControls) {
            const bool expected = !c.missing.contains(QLatin1String(name)) && !c.unbound.contains(QLatin1String(name));
            // A control should be bound unless it is missing or listed as unbound.
            EXPECT_EQ(lastHandler->boundControl(QString::fromLatin1(name)) != nullptr, expected) << name;
        }
        // The expected count is a sum; for example, the date-picker case expects 0 + 1 = 1 box.
        ASSERT_EQ(boxes.shown().size(), (c.message ? 1u : 0u) + (c.offerClientTools ? 1u : 0u));
        if (c.message) {
            EXPECT_EQ(boxes.shown()[0].text, QString::fromLatin1(c.message));
        }
        if (c.offerClientTools) {
            // With no message expected, the client-tools box is the first one shown.
            EXPECT_TRUE(boxes.shown()[0].text.startsWith(foundation::LNGHDCLIENTTOOLS));
        }
        // Only scripted answers count as answered, so without them every shown box stays
        // unanswered.
        EXPECT_EQ(boxes.unanswered(), c.offerClientTools ? 0 : int(boxes.shown().size()));
        // Version 12: the built-in controls are hooked, no bar of our own.
        if (!c.message) {
            EXPECT_TRUE(lastHandler->boundControl(QStringLiteral("ofbSaveM")));
            EXPECT_TRUE(lastHandler->boundControl(QStringLiteral("ofbPrintM")));
            EXPECT_TRUE(lastHandler->boundControl(QStringLiteral("ofbPrintTB")));
        }
        // In this fixture no window gets a bar of its own.
        EXPECT_FALSE(lastHandler->toolbar());
        // Discarded, then a tick, before the next case opens the same ticket again.
        inspector->Close(outlook::olDiscard);
        tick();
    }
}

TEST_F(BindTest, AccessDeniedIsToldAndTheProcessGoesOn)
{
    // Raises access denied when the client version is read during binding.
    outlook::setFaultHook([](outlook::FaultPoint point) {
        if (point == outlook::FaultPoint::Version)
            vb::raiseError(outlook::err::AccessDenied, QStringLiteral("Access denied"));
    });
    ui::ScriptedAnswers boxes;
    openTicket(QStringLiteral("7"));
    // The fill finds the window unbound and binds it again.
    ASSERT_EQ(boxes.shown().size(), 2u);
    for (const auto& box : boxes.shown())
        EXPECT_TRUE(box.text.startsWith(
            QStringLiteral("You don't seem to have appropriate permission to view/create the ticket!\r\n")));
    // After both attempts fail, the type box stays unbound and no error report is shown.
    EXPECT_FALSE(lastHandler->boundControl(QStringLiteral("cmbType")));
    EXPECT_FALSE(foundation::errorShown());
}

class OldClientTest : public TicketWindowTest {
protected:
    // The same fixture on client version 11, which gets a bar of its own.
    OldClientTest() : TicketWindowTest(11) {}
};

TEST_F(OldClientTest, Version11GetsTheWindowsOwnBar)
{
    const auto item = addTicket(QStringLiteral("7"));
    // Add to KB starts true, so the toggle button starts with face 1848.
    item->UserProperties()->Find(QStringLiteral("Add to KB"))->SetValue(true);
    item->Save();
    const auto inspector = open(item);
    const auto bar = lastHandler->toolbar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Name(), QStringLiteral("Quillon 9 for Outlook"));
    EXPECT_TRUE(bar->Visible());
    EXPECT_EQ(bar->Position(), office::msoBarRight);
    const auto buttons = bar->Controls()->all();
    ASSERT_EQ(buttons.size(), 3u);
    struct Expected {
        QString caption;
        int32_t width, face;
        bool group;
    };
    // Close, add to KB and create task, the last two each starting a group.
    const Expected expected[] = {{foundation::LNGCLOSE, 80, 2650, false},
                                 {foundation::LNGADDTOKB, 120, 1848, true},
                                 {foundation::LNGCREATETASK, 120, 1997, true}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->Caption(), expected[i].caption);
        EXPECT_EQ(buttons[i]->Width(), expected[i].width);
        EXPECT_EQ(buttons[i]->FaceId(), expected[i].face);
        EXPECT_EQ(buttons[i]->BeginGroup(), expected[i].group);
        EXPECT_EQ(buttons[i]->Style(), office::msoButtonIconAndCaption);
    }
    EXPECT_EQ(buttons[1]->TooltipText(), foundation::LNGADDTOKBTT);

    // The toggle writes the property and turns the face.
    office::user::clickButton(buttons[1]);
    // Each click flips the property and swaps the face between 843 (off) and 1848 (on).
    EXPECT_EQ(buttons[1]->FaceId(), 843);
    EXPECT_FALSE(inspector->CurrentItem()->UserProperties()->Find(QStringLiteral("Add to KB"))->Value().toBoolean());
    office::user::clickButton(buttons[1]);
    EXPECT_EQ(buttons[1]->FaceId(), 1848);
    EXPECT_TRUE(inspector->CurrentItem()->UserProperties()->Find(QStringLiteral("Add to KB"))->Value().toBoolean());

    // The bar goes with the window.
    inspector->Close(outlook::olDiscard);
    // The bar is gone with its window, so reading its name raises a non-zero error.
    EXPECT_NE(testsupport::errorOf([&] { bar->Name(); }), 0);
}

class Outlook2000Test : public TicketWindowTest {
protected:
    Outlook2000Test() : TicketWindowTest(9) {}
};

TEST_F(Outlook2000Test, WordAsEditorEndsTheProcess)
{
    // The wordMail setting on client version 9 makes the next tick end the process.
    outlook::store::setSetting(profile().path(), QStringLiteral("wordMail"), QStringLiteral("1"));
    ui::ScriptedAnswers boxes;
    const auto item = addTicket(QStringLiteral("7"));
    outlook::user::openItem(app(), item);
    // The check runs on a tick after the window opens, not inside openItem.
    EXPECT_TRUE(testsupport::endsProcess([&] { tick(); }));
    ASSERT_GE(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              QStringLiteral("Using Word as your default mail editor in Outlook 2000 does not work with Quillon for "
                             "Outlook!\r\nPlease choose to not use Wordmail or upgrade to a newer version of Outlook!"));
}

TEST_F(BindTest, MailTabsFollowTheSetting)
{
    // tabs gives each page's caption and visibility as published; visibleCaptions is what must
    // show; view says whether the mail view control is made.
    struct Case {
        const char* name;
        QString setting;
        std::vector<office::FormTabDef> tabs;
        QStringList visibleCaptions;
        bool view;
    };
    const QString sent = foundation::LNGEMAILSENT, received = foundation::LNGEMAILRECIEVED;
    // With the setting off only the first page shows. When on, hidden pages become the sent and
    // received tabs, and one hidden page gives only the sent tab. Tabs that already exist are
    // reused and the spare page stays hidden.
    const Case cases[] = {
        {"off", QStringLiteral("0"), {{"Work log", true}, {"Page 2", false}, {"Page 3", false}}, {"Work log"}, false},
        {"on", QStringLiteral("1"), {{"Work log", true}, {"Page 2", false}, {"Page 3", false}},
         {"Work log", sent, received}, true},
        {"one hidden page", QStringLiteral("1"), {{"Work log", true}, {"Page 2", false}}, {"Work log", sent}, true},
        {"tabs there already", QStringLiteral("1"), {{"Work log", true}, {sent, true}, {received, true}, {"Page 4", false}},
         {"Work log", sent, received}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is stored before the window opens, since the fill reads it.
        storage::objSettings->OtherSettings->SetValue(QStringLiteral("EmailSubFolders"), c.setting);
        office::FormDef form = office::ticketForm();
        for (auto& ctl : form.pages[0].controls)
            if (ctl.name == QLatin1String("mpgTabs"))
                ctl.tabs = c.tabs;
        office::publishForm(profile().path(), form);
        const auto inspector = openTicket(QStringLiteral("7"));
        QStringList visible;
        for (const auto& page : control(QStringLiteral("mpgTabs"))->Pages()->all())
            if (page->Visible())
                visible << page->Caption();
        EXPECT_EQ(visible, c.visibleCaptions);
        // The view control exists only when mail tabs are on.
        const auto view = lastHandler->viewControl();
        ASSERT_EQ(view != nullptr, c.view);
        if (view) {
            const auto tabs = control(QStringLiteral("mpgTabs"));
            const auto log = control(QStringLiteral("txtWorkDescriptions"));
            EXPECT_FALSE(view->Visible());
            // The view fills the space from the bottom of the tabs to the bottom of the work log;
            // for example, tabs at top 10 with height 20 put the view at top 30.
            EXPECT_EQ(view->Top(), tabs->Top() + tabs->Height());
            EXPECT_EQ(view->Left(), tabs->Left());
            EXPECT_EQ(view->Width(), tabs->Width());
            EXPECT_EQ(view->Top() + view->Height(), log->Top() + log->Height());
        }
        inspector->Close(outlook::olDiscard);
        tick();
    }
}

TEST_F(BindTest, FillingKeepsTheValuesAndShowsTheLogAndTheDueDate)
{
    // Midnight today as a serial; the cases add 0.5 for noon.
    const vb::DateValue today = vb::Date();
    struct Case {
        const char* name;
        vb::DateValue due;
        bool shown, overdue;
    };
    // No date and a 1899 date are neither shown nor flagged. Yesterday noon is overdue (bold, size
    // 10, colour 255); today noon is shown but not overdue.
    const Case cases[] = {
        {"no date", vb::DateValue{outlook::kNoDate}, false, false},
        {"1899", vb::DateSerial(1899, 12, 31), false, false},
        {"yesterday", vb::DateValue{today.serial - 1 + 0.5}, true, true},
        {"today", vb::DateValue{today.serial + 0.5}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = addTicket(QStringLiteral("7"));
        auto set = [&](const char* name, const vb::Variant& v) {
            item->UserProperties()->Find(QString::fromLatin1(name))->SetValue(v);
        };
        set("Problem Type", QStringLiteral("Printer"));
        set("Custom Status", QStringLiteral("Open"));
        set("Date due", vb::Variant(c.due));
        set("Minutes worked", 25);
        // One 10-minute work log entry, stored through the long-property helper and saved with the
        // item.
        storage::cWorkDescs log;
        auto entry = std::make_shared<storage::cWorkDescription>();
        entry->Description = QStringLiteral("Checked the cable");
        entry->Minutes = 10;
        entry->User = QStringLiteral("Jane Doe");
        entry->WorkDate = vb::DateSerial(2026, 3, 1);
        log.Add(QStringLiteral("k"), entry);
        foundation::subFixLongProperty(item, log.ToString(), QStringLiteral("WorkDescriptions"));
        item->Save();

        const auto inspector = open(item);
        const auto type = control(QStringLiteral("cmbType"));
        EXPECT_EQ(type->listItems(), (QStringList{"Mail", "Printer"}));
        EXPECT_EQ(type->Text(), QStringLiteral("Printer"));
        EXPECT_EQ(control(QStringLiteral("cmbStatus"))->Text(), QStringLiteral("Open"));
        EXPECT_EQ(control(QStringLiteral("cmbPerson"))->listItems(), (QStringList{"Jane Doe", "Tom Tech"}));
        EXPECT_EQ(control(QStringLiteral("cmbCaller"))->listItems(), QStringList{"Carl Caller"});
        EXPECT_EQ(text(inspector, "Work descriptions"), log.ToString());
        // The 25 stored minutes read 0 once the window is filled, while the log total is the 10
        // minutes of its one entry.
        EXPECT_EQ(inspector->CurrentItem()->UserProperties()->Find(QStringLiteral("Minutes worked"))->Value().toLong(), 0);
        EXPECT_EQ(lastHandler->objWorkDescs->MinutesTotal(), 10);
        const auto label = control(QStringLiteral("lblDueDate"));
        // Only an overdue date makes the label bold and coloured.
        EXPECT_EQ(label->Font()->Bold(), c.overdue);
        EXPECT_EQ(label->ForeColor() == 255, c.overdue);
        if (c.overdue) {
            EXPECT_EQ(label->Font()->Size(), 10);
        }
        if (c.shown) {
            // The picker holds the stored value, time of day included (for example yesterday +
            // 0.5).
            EXPECT_EQ(control(QStringLiteral("dtpDueDate"))->Value().toDate().serial, c.due.serial);
        }
        inspector->Close(outlook::olDiscard);
        tick();
    }
}

TEST_F(BindTest, ANewTicketGetsItsRowAndSavesWriteOnlyAfterAChange)
{
    // Opening a new ticket makes its database row at once, before any save.
    const auto inspector = newTicket();
    ASSERT_EQ(ticketRows(), 1);
    const QString number = text(inspector, "Ticket ID");
    EXPECT_FALSE(number.isEmpty());
    EXPECT_EQ(text(inspector, "Created by"), storage::objSettings->CurrentResponsible->FullName);
    EXPECT_FALSE(inspector->CurrentItem()->Saved());  // the initialisation is a change

    outlook::user::typeField(inspector, QStringLiteral("Subject"), QStringLiteral("Screen flickers"));
    // The first save writes the typed subject and turns the item into a ticket post.
    outlook::user::save(inspector);
    EXPECT_EQ(ticketRows(), 1);
    EXPECT_EQ(rowValue(number, "strTicketSubject").toString(), QStringLiteral("Screen flickers"));
    EXPECT_EQ(inspector->CurrentItem()->MessageClass(), process::kTicketPostClass);
    EXPECT_TRUE(text(inspector, "Ticket").contains(QStringLiteral("Screen flickers")));

    // A save without a change writes nothing; the next change writes again.
    {
        // The row is changed outside the window, so a later save that writes will visibly
        // overwrite it.
        auto rs = storage::fncReturnRecordset(QStringLiteral("tblTickets"), false, true, false);
        rs->Fields()->Item(QStringLiteral("strTicketSubject"))->setValue(QStringLiteral("touched"));
        rs->Update();
        storage::subCloseConnection();
    }
    // A save without a change leaves "touched" in place.
    outlook::user::save(inspector);
    EXPECT_EQ(rowValue(number, "strTicketSubject").toString(), QStringLiteral("touched"));
    // A status change makes the next save write the row again, which restores the subject.
    type(inspector, "Custom Status", QStringLiteral("Open"));
    outlook::user::save(inspector);
    EXPECT_EQ(rowValue(number, "strTicketSubject").toString(), QStringLiteral("Screen flickers"));
    EXPECT_EQ(rowValue(number, "strTicketStatus").toString(), QStringLiteral("Open"));
    EXPECT_EQ(ticketRows(), 1);
}

TEST_F(BindTest, ASaveTheDatabaseRefusedIsWrittenByTheNextSave)
{
    // An empty number opens a new ticket, and its row is made on open.
    const auto inspector = openTicket(QStringLiteral(""), QStringLiteral("Printer jams"));
    ASSERT_EQ(ticketRows(), 1);
    const QString number = text(inspector, "Ticket ID");
    type(inspector, "Custom Status", QStringLiteral("Pending"));
    // With the database read-only, the save fails and this is told in one box.
    readOnlyDatabase();
    {
        ui::ScriptedAnswers boxes;
        outlook::user::save(inspector);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(boxes.shown()[0].text.startsWith(QStringLiteral("Failed to write current ticket to DB!")));
    }
    // The window stays unsaved, so the next save tries the row again.
    EXPECT_FALSE(lastHandler->blnSavedState());
    writableDatabase();
    outlook::user::save(inspector);
    EXPECT_EQ(rowValue(number, "strTicketStatus").toString(), QStringLiteral("Pending"));
}

TEST_F(BindTest, TheWindowGetsTheHelpdeskIcon)
{
    // The icon file is placed under images in the program folder before the window opens.
    QDir(program().path()).mkpath(QStringLiteral("images"));
    QFile::copy(QStringLiteral(QUILLON_TEST_ICON), program().file(QStringLiteral("images/Quillon.ico")));
    const auto inspector = openTicket(QStringLiteral("7"));
    // Both the small (0) and the big (1) window icon point at that file.
    for (int big : {0, 1})
        EXPECT_TRUE(outlook::windowIcon(app(), inspector->windowId(), big).endsWith(QStringLiteral("images/Quillon.ico")));
}

// A bound ticket window as the mail client shows it: the overdue date in
// its look, the work log, the mail tabs and, on the "Received" tab, the
// ticket's mail folder. With QUILLON_SCREENSHOT_DIR set, the two views are
// also saved as pictures there.
TEST_F(BindTest, TheBoundWindowAsAPersonSeesIt)
{
    // Empty unless set; when set, the two views are saved there as pictures.
    const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    QDir(program().path()).mkpath(QStringLiteral("images"));
    QFile::copy(QStringLiteral(QUILLON_TEST_ICON), program().file(QStringLiteral("images/Quillon.ico")));
    storage::objSettings->OtherSettings->SetValue(QStringLiteral("EmailSubFolders"), QStringLiteral("1"));
    const auto item = addTicket(QStringLiteral("42"));
    auto set = [&](const char* name, const vb::Variant& v) {
        item->UserProperties()->Find(QString::fromLatin1(name))->SetValue(v);
    };
    set("Problem Type", QStringLiteral("Printer"));
    set("Custom Status", QStringLiteral("Open"));
    set("Responsible", QStringLiteral("Jane Doe"));
    set("Caller name", QStringLiteral("Carl Caller"));
    set("Date due", vb::Variant(vb::DateValue{vb::Date().serial - 2}));
    item->Save();
    const auto inspector = open(item);
    // Minutes and a description are typed and a caller picked; Add work then puts the entry into
    // the log.
    type(inspector, "Minutes worked", 30);
    type(inspector, "Work description", QStringLiteral("Replaced the toner"));
    office::user::clickControl(inspector, process::kTicketPage, QStringLiteral("cmbCaller"));
    office::user::clickControl(inspector, process::kTicketPage, QStringLiteral("cmdAddWork"));
    // A widget for the inspector is laid out and shown so that visibility and colour are checked
    // on real widgets.
    mailhost::InspectorWindow window(app(), inspector);
    window.resize(820, 720);
    window.refresh();
    window.show();
    ui::DoEvents();
    if (!dir.isEmpty())
        window.grab().save(dir + QStringLiteral("/ticketwindow.png"));

    const auto* due = window.findChild<QLabel*>(QStringLiteral("lblDueDate"));
    ASSERT_TRUE(due);
    EXPECT_TRUE(due->isVisible());
    EXPECT_TRUE(due->font().bold());
    // Two days overdue: bold and red.
    EXPECT_EQ(due->palette().color(QPalette::WindowText), QColor(Qt::red));
    const auto* log = window.findChild<QWidget*>(QStringLiteral("txtWorkDescriptions"));
    ASSERT_TRUE(log);
    // The log may be a multi-line or a single-line edit; either one must hold the added text.
    const auto* logText = qobject_cast<const QPlainTextEdit*>(log);
    const auto* logLine = qobject_cast<const QLineEdit*>(log);
    EXPECT_TRUE((logText ? logText->toPlainText() : logLine ? logLine->text() : QString())
                    .contains(QStringLiteral("Replaced the toner")));
    const auto* tabs = window.findChild<QTabBar*>(QStringLiteral("mpgTabs"));
    ASSERT_TRUE(tabs);
    QStringList shownTabs;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i))
            shownTabs << tabs->tabText(i);
    // Index 0 is the log page; the two mail tabs follow it.
    EXPECT_EQ(shownTabs.mid(1), (QStringList{foundation::LNGEMAILSENT, foundation::LNGEMAILRECIEVED}));
    ASSERT_TRUE(lastHandler->viewControl());
    auto* view = window.findChild<QTreeWidget*>(lastHandler->viewControl()->Name());
    ASSERT_TRUE(view);
    // The mail view stays hidden while the log page is current.
    EXPECT_FALSE(view->isVisible());

    // Clicking tab 2, the received tab, swaps the log for the mail view.
    office::user::clickPageTab(inspector, process::kTicketPage, QStringLiteral("mpgTabs"), 2);
    window.refresh();
    ui::DoEvents();
    if (!dir.isEmpty())
        window.grab().save(dir + QStringLiteral("/ticketwindow-received.png"));
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(log->isVisible());
}

TEST_F(BindTest, ANewTicketGetsTheNewTicketTemplateWithoutItsBodyMarkAndItsDates)
{
    struct Case {
        const char* name;
        QString setting;
        QString body;
    };
    // The standard body with its mark removed is what a one-character template gives.
    QString standard = foundation::fncDefaultBodyHTML();
    standard.replace(QStringLiteral("[BODY]"), QString());
    // An own template loses every [BODY] mark; a one-character template falls back to the standard
    // body.
    const Case cases[] = {
        {"own template", QStringLiteral("<p>Dear [BODY]caller,</p>[BODY]"), QStringLiteral("<p>Dear caller,</p>")},
        {"one character: the standard body", QStringLiteral("x"), standard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storage::objSettings->OtherSettings->SetValue(QStringLiteral("NewHTML"), c.setting);
        // The times taken before and after bracket the creation; both dates must lie between them,
        // with one second (1/86400 of a day) of slack.
        const double before = vb::Now().serial;
        const auto inspector = newTicket();
        const double after = vb::Now().serial;
        const auto post = vb::objectAs<outlook::PostItem>(inspector->CurrentItem());
        EXPECT_EQ(post->HTMLBody(), c.body);
        EXPECT_FALSE(post->HTMLBody().contains(QStringLiteral("[BODY]")));
        for (const char* name : {"Created at", "Date due"}) {
            const double when = post->UserProperties()->Find(QString::fromLatin1(name))->Value().toDate().serial;
            EXPECT_GE(when, before - 1.0 / 86400) << name;
            EXPECT_LE(when, after + 1.0 / 86400) << name;
        }
        inspector->Close(outlook::olDiscard);
        tick();
    }
}

// A step of the save that fails with an invalid argument is passed over and
// the save goes on (here: a row the database refused is left for the next
// save). Any other failure is told and ends the save where it was, the
// ticket counting as saved.
TEST_F(BindTest, ASaveStepThatFailsIsToldAndEndsTheSaveUnlessItsArgumentWasInvalid)
{
    struct Case {
        const char* name;
        int32_t error;
        bool told;
    };
    // Only the invalid-argument failure is passed over. The others show one box with the message
    // and the code and leave the ticket counted as saved.
    const Case cases[] = {
        {"invalid argument", outlook::err::InvalidArgument, false},
        {"operation failed", outlook::err::OperationFailed, true},
        {"access denied", outlook::err::AccessDenied, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inspector = openTicket(QString(), QStringLiteral("Printer jams"));
        const QString number = text(inspector, "Ticket ID");
        type(inspector, "Custom Status", QStringLiteral("Pending"));
        readOnlyDatabase();
        // The third save is the handler's own, after the row was refused.
        int saves = 0;
        outlook::setFaultHook([&](outlook::FaultPoint point) {
            if (point == outlook::FaultPoint::Save && ++saves == 3)
                vb::raiseError(c.error, QStringLiteral("The client refused."));
        });
        {
            ui::ScriptedAnswers boxes;
            outlook::user::save(inspector);
            outlook::setFaultHook({});
            ASSERT_EQ(saves, 3);
            QStringList told;
            // Boxes about the refused database row are left out, so told holds only the
            // save-failure box.
            for (const auto& box : boxes.shown())
                if (!box.text.startsWith(QStringLiteral("Failed to write current ticket to DB!")))
                    told << box.text;
            // The text is the fixed line, CRLF, the error text, a space and the code.
            EXPECT_EQ(told, c.told ? QStringList{QStringLiteral("Failed to save the current ticket to Outlook\r\n"
                                                                "The client refused. ") +
                                                 QString::number(c.error)}
                                   : QStringList{});
        }
        // The ticket counts as saved exactly when the failure was told and the save ended there.
        EXPECT_EQ(lastHandler->blnSavedState(), c.told);
        writableDatabase();
        outlook::user::save(inspector);
        // A save that ended early left no status in the row; a passed-over failure lets the next
        // save write Pending.
        EXPECT_EQ(rowValue(number, "strTicketStatus").toString(), c.told ? QString() : QStringLiteral("Pending"));
        EXPECT_FALSE(foundation::errorShown());
        inspector->Close(outlook::olDiscard);
        tick();
    }
}

// The fill gives the date picker a due date from the years 1951 to 3999
// only; one outside them (none set, or beyond the picker) is left alone.
TEST_F(BindTest, ADueDateOutsideThePickersYearsIsLeftAlone)
{
    // Years 1951 to 3999 are given to the picker; 1950, 1899, 4000 and 4501 are not.
    const struct {
        int year;
        bool given;
    } cases[] = {{2030, true}, {1951, true}, {3999, true}, {1950, false}, {1899, false}, {4000, false}, {4501, false}};
    int number = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        // Each case uses a fresh ticket number, from 31 on.
        const auto item = addTicket(QString::number(++number));
        item->UserProperties()->Find(QStringLiteral("Date due"))->SetValue(vb::Variant(vb::DateSerial(c.year, 6, 1)));
        item->Save();
        // Records the calls made on items while the window opens and is filled.
        outlook::user::ItemCallRecorder calls;
        const auto inspector = open(item);
        // The fill reads the due-date property only for a date it gives the picker, so the
        // recorded call tells whether the date was given.
        EXPECT_EQ(calls.calls(process::kTicketPostClass).contains(QStringLiteral("UserProperties(Date due)")), c.given);
        inspector->Close(outlook::olDiscard);
        tick();
    }
}
