// The host's windows on screen (offscreen): what a person does in them goes
// through the same operations as the scriptable user and reaches the other
// processes; an inspector shows the add-ins' ribbon.
#include "tests/platform/office/OfficeTestSupport.h"

#include "platform/mailhost/HostWindows.h"
#include "platform/mailhost/WindowParts.h"
#include "platform/office/FormDefinition.h"
#include "platform/office/FormPages.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreAccess.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

using namespace mailhost;
using namespace office;
using namespace officetest;
using mailhost::parts::faceIcon;
using mailhost::parts::ribbonImage;

namespace {
// kTicket and kPage turn the shared Latin-1 constants into QStrings once, so every test compares
// against the ticket's message class and its form page's name in the same form.
const QString kTicket = QString::fromLatin1(kTicketMessageClass);
const QString kPage = QString::fromLatin1(kTicketPageName);

// QUILLON_SCREENSHOT_DIR keeps pictures of the windows for a person to look at.
void keepPicture(QWidget* w, const QString& name)
{
    // An unset or empty variable writes nothing, so the tests behave the same with or without
    // pictures; the file is the directory, a slash, the name and ".png", and a failed save is
    // ignored.
    const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
}  // namespace

// Two posts, a right-hand bar with one button, and a click sink reached through the other
// process's view of the same explorer are set up first; then each thing done in the widget is read
// back through the object model.
TEST_F(OfficeTest, TheExplorerWindowShowsFoldersItemsAndBarsAndFollowsThePerson)
{
    auto t1 = post(QStringLiteral("Printer jams"));
    auto t2 = post(QStringLiteral("Mail is slow"));
    auto explorer = outlook::user::openExplorer(app, helpdesk);
    // The sink below finds this bar by name in the other process's explorer, so the name passed
    // here must match that lookup exactly.
    auto bar = CommandBars(explorer)->Add(QStringLiteral("Quillon 9 for Outlook"), msoBarRight, false, true);
    auto settings = bar->Controls()->Add(msoControlButton, 1);
    settings->SetCaption(QStringLiteral("Settings"));
    settings->SetFaceId(488);
    settings->SetStyle(msoButtonIconAndCaption);
    int clicks = 0;
    // hook has to stay alive to the end of the test; the sink only counts into clicks, which the
    // button click must raise to exactly 1.
    auto hook = CommandBars(otherExplorer(explorer))->Item(QStringLiteral("Quillon 9 for Outlook"))->Controls()->Item(1)->onClick(
        [&](const CommandBarControlPtr&, bool&) { ++clicks; });

    // HostScreen builds a widget for each open window of app; widgetFor gives null for a window
    // without one, which the checks after closing rely on.
    HostScreen screen(app);
    auto* w = screen.widgetFor(explorer->windowId());
    ASSERT_TRUE(w);
    keepPicture(w, QStringLiteral("explorer"));
    // The list's columns as read here are 0 the poster, 1 the subject and 2 the date and time.
    auto* items = w->findChild<QTreeWidget*>(QStringLiteral("itemList"));
    // Exactly the two posts made above, since the folder holds nothing else at this point.
    ASSERT_EQ(items->topLevelItemCount(), 2);
    // Newest first; a post shows its poster and its posting time.
    EXPECT_EQ(items->topLevelItem(0)->text(1), QStringLiteral("Mail is slow"));
    EXPECT_EQ(items->topLevelItem(0)->text(0), QStringLiteral("Ann Support"));
    // The colon only shows that a time of day is part of the text, without tying the check to a
    // locale's date format.
    EXPECT_TRUE(items->topLevelItem(0)->text(2).contains(QLatin1Char(':')));
    // The dates fit their column.
    EXPECT_GE(items->columnWidth(2), items->fontMetrics().horizontalAdvance(items->topLevelItem(0)->text(2)));

    // Selecting in the list selects in the explorer every process sees.
    items->topLevelItem(1)->setSelected(true);
    // Count is read through otherExplorer, so the selection made in the tree must have reached the
    // shared explorer rather than staying in the widget.
    EXPECT_EQ(otherExplorer(explorer)->Selection()->Count(), 1);
    // The added button is a tool button; a click reaches the other process's sink.
    auto* button = w->findChild<QToolButton*>(QStringLiteral("ctl%1").arg(settings->controlId()));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Settings"));
    button->click();
    EXPECT_EQ(clicks, 1);
    // A folder click switches the explorer's folder.
    auto* tree = w->findChild<QTreeWidget*>(QStringLiteral("folderTree"));
    QTreeWidgetItem* inbox = nullptr;
    // The loop keeps the last item named Inbox; the assert fails only when the tree has none.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == QLatin1String("Inbox"))
            inbox = *it;
    ASSERT_TRUE(inbox);
    // Emitting the signal directly acts as a click without the widget needing to be shown at a
    // real position.
    emit tree->itemClicked(inbox, 0);
    EXPECT_EQ(explorer->CurrentFolder()->Name(), QStringLiteral("Inbox"));
    // The list follows the new folder and is empty, which also shows the two posts live only in
    // the helpdesk folder.
    EXPECT_EQ(items->topLevelItemCount(), 0);
    // Closing the window in the store drops its widget.
    explorer->Close();
    // The screen learns of a closed window only when it looks again, so without this sync the
    // widget would still be found.
    screen.sync();
    EXPECT_FALSE(screen.widgetFor(explorer->windowId()));
}

// The same scenario runs twice, deleteIt true then false, each with its own explorer and a bar
// name that differs between the runs, so neither run finds the other's bar.
TEST_F(OfficeTest, ABuildOfTheBarsCutShortLeavesNoBarBehindAndTheNextLookBuildsThemAgain)
{
    // While the host builds the bars again (after reading what changed, at a
    // property only the build reads), the helpdesk process deletes one of its
    // buttons, or the store fails that one read.
    for (const bool deleteIt : {true, false}) {
        SCOPED_TRACE(deleteIt ? "deleted" : "read failed");
        auto explorer = outlook::user::openExplorer(app, helpdesk);
        const QString name = QStringLiteral("Quillon %1").arg(deleteIt);
        auto bar = CommandBars(explorer)->Add(name, msoBarRight, false, true);
        auto settings = bar->Controls()->Add(msoControlButton, 1);
        settings->SetCaption(QStringLiteral("Settings"));
        auto search = bar->Controls()->Add(msoControlButton, 1);
        search->SetCaption(QStringLiteral("Search"));
        HostScreen screen(app);
        auto* w = screen.widgetFor(explorer->windowId());
        ASSERT_TRUE(w);
        const QString settingsButton = QStringLiteral("ctl%1").arg(settings->controlId());
        const QString searchButton = QStringLiteral("ctl%1").arg(search->controlId());
        ASSERT_TRUE(w->findChild<QToolButton*>(settingsButton));

        // Changing a caption makes the next sync rebuild the bars, and that rebuild passes through
        // the hooked read below.
        settings->SetCaption(QStringLiteral("Settings..."));
        bool cut = false;
        // The hook runs on each control read during the build but acts only once, only for the
        // Search button and only on its "description" key: it either deletes that button through
        // the other process or makes that read raise an error.
        office::setControlReadHook([&, id = search->controlId()](int64_t control, const char* key) {
            if (cut || control != id || QLatin1String(key) != QLatin1String("description"))
                return;
            cut = true;
            if (deleteIt)
                CommandBars(otherExplorer(explorer))->Item(name)->Controls()->Item(2)->Delete();
            else
                vb::raiseError(0x80004005, QStringLiteral("The store is busy."));
        });
        screen.sync();
        // The hook is cleared before the checks so the second sync and later tests build without
        // interruption.
        office::setControlReadHook({});
        // cut proves the build really reached the Search button's read; without it the checks
        // below would also pass on an uninterrupted build.
        ASSERT_TRUE(cut);
        // Nothing of the interrupted build is left as a window of its own.
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QToolBar*>(top)) << top->objectName().toStdString();
        // The next look builds the bars as they now are.
        screen.sync();
        const auto* button = w->findChild<QToolButton*>(settingsButton);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), QStringLiteral("Settings..."));
        EXPECT_EQ(w->findChild<QToolButton*>(searchButton) != nullptr, !deleteIt);
        // Each run closes its explorer so the second run starts with only its own window.
        explorer->Close();
    }
}

// A new ticket item whose other-process side fills the combo, hooks the Add Work button and
// watches custom property changes; each action in the widget must reach those through the shared
// item.
TEST_F(OfficeTest, TheTicketWindowRendersItsPageBoundToTheItem)
{
    auto insp = outlook::user::newItem(app, helpdesk, kTicket);
    auto theirs = otherInspector(insp);
    // theirControls are the ticket page's controls as the other process sees them; entries added
    // there must appear in this process's combo.
    auto theirControls = ModifiedFormPages(theirs)->Item(kPage)->Controls();
    theirControls->Item(QStringLiteral("cmbType"))->AddItem(QStringLiteral("Hardware"));
    theirControls->Item(QStringLiteral("cmbType"))->AddItem(QStringLiteral("Software"));
    int addWork = 0;
    auto hook = theirControls->Item(QStringLiteral("cmdAddWork"))->onClick([&] { ++addWork; });
    std::vector<QString> changes;
    auto theirItem = theirs->CurrentItem();
    auto onChange = theirItem->CustomPropertyChange().connect([&](const QString& n) { changes.push_back(n); });

    HostScreen screen(app);
    auto* w = screen.widgetFor(insp->windowId());
    ASSERT_TRUE(w);
    auto* tabs = w->findChild<QTabWidget*>();
    // Two tabs: the item's own page, then the ticket's form page at index 1 under its page name.
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), kPage);
    keepPicture(w, QStringLiteral("ticket"));

    auto* type = w->findChild<QComboBox*>(QStringLiteral("cmbType"));
    ASSERT_TRUE(type);
    EXPECT_EQ(type->count(), 2);
    // Index 1 is the second entry added, "Software"; activated is the signal a person's pick
    // sends, unlike a programmatic change of the current index.
    emit type->activated(1);  // the person picks "Software"
    auto* minutes = w->findChild<QLineEdit*>(QStringLiteral("txtMinutesWorked"));
    minutes->setText(QStringLiteral("30"));
    // setModified plus editingFinished is what typing and leaving the field leaves behind, and it
    // is what lets the value be written.
    minutes->setModified(true);
    emit minutes->editingFinished();
    w->findChild<QPushButton*>(QStringLiteral("cmdAddWork"))->click();
    auto* mpg = w->findChild<QTabBar*>(QStringLiteral("mpgTabs"));
    ASSERT_TRUE(mpg);
    // Tab 1 of the page's own tab bar starts hidden; the sync further down shows it once the other
    // process makes it visible.
    EXPECT_FALSE(mpg->isTabVisible(1));

    // Both event queues are polled so the property changes and the click reach the other process's
    // handlers before the checks.
    outlook::pollEvents();
    office::pollEvents();
    // The changes arrive in the order of the actions: the type pick first, then the minutes.
    EXPECT_EQ(changes, std::vector<QString>({"Problem Type", "Minutes worked"}));
    EXPECT_EQ(addWork, 1);
    EXPECT_EQ(theirs->CurrentItem()->UserProperties()->Find(QStringLiteral("Problem Type"))->Value().toString(),
              QStringLiteral("Software"));

    // The system's changes show at the next refresh: the overdue label and a renamed tab.
    theirControls->Item(QStringLiteral("lblDueDate"))->SetForeColor(255);
    // The label colour is changed along with the rest but is not checked below; only the tab and
    // the caller are.
    theirControls->Item(QStringLiteral("mpgTabs"))->Pages()->Item(1)->SetCaption(QStringLiteral("Sent"));
    theirControls->Item(QStringLiteral("mpgTabs"))->Pages()->Item(1)->SetVisible(true);
    theirs->CurrentItem()->UserProperties()->Find(QStringLiteral("Caller name"))->SetValue(QStringLiteral("Bea Caller"));
    // One sync carries all of the other process's changes at once: the tab's visibility, its
    // caption and the bound caller combo.
    screen.sync();
    EXPECT_TRUE(mpg->isTabVisible(1));
    EXPECT_EQ(mpg->tabText(1), QStringLiteral("Sent"));
    EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("cmbCaller"))->currentText(), QStringLiteral("Bea Caller"));

    // The Save button of the window's bar saves the ticket.
    auto save = CommandBars(insp)->Item(QStringLiteral("Standard"))->FindControl({}, builtin::Save);
    w->findChild<QToolButton*>(QStringLiteral("ctl%1").arg(save->controlId()))->click();
    // A non-empty EntryID shows the new item was stored.
    EXPECT_FALSE(insp->CurrentItem()->EntryID().isEmpty());
}

namespace {
// What a person's typing leaves: the text in the field, the field modified,
// the cursor still in it.
void typeWithoutLeaving(QWidget* window, QLineEdit* field, const QString& text)
{
    // The window is shown and made active so that setFocus really gives the field focus;
    // editingFinished is never emitted, so the text lives only in the field until a command takes
    // it up.
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    field->setFocus();
    field->setText(text);
    field->setModified(true);
}
}  // namespace

// Three commands run while the cursor is still in a field, the toolbar Save, a form button and the
// close box, and each must take up the typed text first.
TEST_F(OfficeTest, WhatIsTypedIsWhatACommandSeesWithoutLeavingTheField)
{
    // The toolbar's Save with the cursor still in the Subject.
    auto insp = outlook::user::newItem(app, helpdesk, kTicket);
    auto theirs = otherInspector(insp);
    std::vector<QString> seen;
    auto theirItem = theirs->CurrentItem();
    // Each change records name=value read at the moment of the event, so the entries show what the
    // other process saw then, not a later value.
    auto onChange = theirItem->CustomPropertyChange().connect([&](const QString& name) {
        seen.push_back(name + QLatin1Char('=') + theirItem->UserProperties()->Find(name)->Value().toString());
    });
    HostScreen screen(app);
    auto* w = screen.widgetFor(insp->windowId());
    ASSERT_TRUE(w);
    auto* subject = w->findChild<QLineEdit*>(QStringLiteral("Subject"));
    typeWithoutLeaving(w, subject, QStringLiteral("Printer on fire"));
    // Focus is asserted so the Save below really runs while the field's text is not yet written.
    ASSERT_TRUE(subject->hasFocus());
    auto save = CommandBars(insp)->Item(QStringLiteral("Standard"))->FindControl({}, builtin::Save);
    w->findChild<QToolButton*>(QStringLiteral("ctl%1").arg(save->controlId()))->click();
    const QString id = insp->CurrentItem()->EntryID();
    ASSERT_FALSE(id.isEmpty());
    // The item is read back by id through ns, not through the open window, so the subject must
    // have been saved and not only shown.
    EXPECT_EQ(ns->GetItemFromID(id)->get(QStringLiteral("Subject")).toString(), QStringLiteral("Printer on fire"));

    // A bound text box of the form page, then a button of the page: the
    // other process sees the text before the click.
    auto* minutes = w->findChild<QLineEdit*>(QStringLiteral("txtMinutesWorked"));
    ASSERT_TRUE(minutes);
    int clicksAfterText = 0;
    // A click counts only when the entry just before it is the minutes change with 45, e.g. seen
    // ending "Minutes worked=45,click" counts one.
    auto hook = ModifiedFormPages(theirs)->Item(kPage)->Controls()->Item(QStringLiteral("cmdAddWork"))->onClick([&] {
        seen.push_back(QStringLiteral("click"));
        if (seen.size() > 1 && seen[seen.size() - 2] == QStringLiteral("Minutes worked=45"))
            ++clicksAfterText;
    });
    typeWithoutLeaving(w, minutes, QStringLiteral("45"));
    w->findChild<QPushButton*>(QStringLiteral("cmdAddWork"))->click();
    outlook::pollEvents();
    office::pollEvents();
    // On failure the message lists every recorded entry joined by commas.
    EXPECT_EQ(clicksAfterText, 1) << QStringList(seen.begin(), seen.end()).join(QLatin1Char(',')).toStdString();

    // The close box with the cursor in the Subject: the question offers the
    // change, and Yes saves it.
    typeWithoutLeaving(w, subject, QStringLiteral("Printer out of toner"));
    // ScriptedAnswers answers the save question with Yes instead of showing a box; shown() records
    // each question asked.
    ui::ScriptedAnswers answers;
    answers.then(ui::vbYes);
    // Exactly one question is expected, and the item read back through ns carries the subject
    // typed last.
    w->close();
    EXPECT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(ns->GetItemFromID(id)->get(QStringLiteral("Subject")).toString(), QStringLiteral("Printer out of toner"));
}

// A raw MIME mail with sender, two kinds of recipients, a date, a text part and one attachment is
// delivered by the store and opened; the header labels and attachment list must show each part.
TEST_F(OfficeTest, AMailsWindowShowsSenderRecipientsDateAndAttachments)
{
    const QByteArray mail =
        "From: \"Bob Caller\" <bob@cust.example>\r\nTo: Ann <ann@helpdesk.example>\r\nCc: carl@cust.example\r\n"
        "Date: Mon, 14 Dec 2026 09:30:00 +0000\r\nSubject: Printer jammed\r\n"
        "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nIt is jammed again.\r\n"
        "--B\r\nContent-Disposition: attachment; filename=\"error-log.txt\"\r\n\r\npaper jam in tray 2\r\n--B--\r\n";
    // deliverMessage returns the new item's entry id, which is then used to open it.
    const QString id = outlook::store::deliverMessage(outlook::access::profile(app->session()),
                                                      ns->GetDefaultFolder(outlook::olFolderInbox)->EntryID(), mail);
    auto insp = outlook::user::openItem(app, ns->GetItemFromID(id));
    HostScreen screen(app);
    auto* w = screen.widgetFor(insp->windowId());
    ASSERT_TRUE(w);
    // The resize only fixes the picture's size; none of the checks depend on it.
    w->resize(760, 640);
    // The sender's display name loses its quotes and is followed by the address in angle brackets.
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("From"))->text(), QStringLiteral("Bob Caller <bob@cust.example>"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("To"))->text(), QStringLiteral("Ann <ann@helpdesk.example>"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Cc"))->text(), QStringLiteral("carl@cust.example"));
    // Only the "Received " prefix is checked, so the date's format and time zone do not matter.
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("Date"))->text().startsWith(QStringLiteral("Received ")));
    auto* attachments = w->findChild<QTreeWidget*>(QStringLiteral("Attachments"));
    ASSERT_EQ(attachments->topLevelItemCount(), 1);
    EXPECT_EQ(attachments->topLevelItem(0)->text(0), QStringLiteral("error-log.txt"));
    keepPicture(w, QStringLiteral("mail"));
    // Every button of the window's bars says what it does.
    for (auto* button : w->findChildren<QToolButton*>()) {
        // Only buttons named with the "ctl" prefix belong to the window's bars; other tool buttons
        // need no tooltip.
        if (button->objectName().startsWith(QLatin1String("ctl"))) {
            EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
        }
    }
}

// An unread delivered mail shows bold; opening it from the list marks it read, and a later
// delivery appears on refresh.
TEST_F(OfficeTest, OpeningAMailFromTheListMarksItReadAndTheListFollowsDeliveries)
{
    const QString profile = outlook::access::profile(app->session());
    const QString inbox = ns->GetDefaultFolder(outlook::olFolderInbox)->EntryID();
    const QString id = outlook::store::deliverMessage(profile, inbox, "From: a@b.example\r\nSubject: First\r\n\r\nx\r\n");
    auto explorer = outlook::user::openExplorer(app, ns->GetDefaultFolder(outlook::olFolderInbox));
    HostScreen screen(app);
    auto* w = screen.widgetFor(explorer->windowId());
    ASSERT_TRUE(w);
    auto* items = w->findChild<QTreeWidget*>(QStringLiteral("itemList"));
    ASSERT_EQ(items->topLevelItemCount(), 1);
    // Column 1, the subject, is bold while the mail is unread.
    EXPECT_TRUE(items->topLevelItem(0)->font(1).bold());
    EXPECT_TRUE(items->topLevelItem(0)->text(2).contains(QLatin1Char(':')));  // date and time
    // The double-click opens one inspector and clears UnRead on the stored item.
    emit items->itemDoubleClicked(items->topLevelItem(0), 0);
    EXPECT_EQ(app->Inspectors()->Count(), 1);
    EXPECT_FALSE(ns->GetItemFromID(id)->UnRead());
    // A delivery by another process shows at the next refresh, without a
    // switch of folders; the opened one is no longer bold.
    outlook::store::deliverMessage(profile, inbox, "From: a@b.example\r\nSubject: Second\r\n\r\nx\r\n");
    screen.sync();
    ASSERT_EQ(items->topLevelItemCount(), 2);
    // Newest first, so the second delivery sits at index 0 and the opened first mail moves to
    // index 1, no longer bold.
    EXPECT_EQ(items->topLevelItem(0)->text(1), QStringLiteral("Second"));
    EXPECT_FALSE(items->topLevelItem(1)->font(1).bold());
}

TEST_F(OfficeTest, ANewMailsWindowSendsItThroughTheOutboxAndCloses)
{
    // A mail the system prepared for the person to check and send.
    auto sentCopies = ns->GetDefaultFolder(outlook::olFolderSentMail)->Folders()->Add(QStringLiteral("QlnSentItems"));
    // The draft is made and displayed by the other process; polling lets this process see the new
    // inspector.
    auto draft = std::dynamic_pointer_cast<outlook::MailItem>(other->CreateItem(outlook::olMailItem));
    draft->SetTo(QStringLiteral("carl@customer.example"));
    draft->SetSubject(QStringLiteral("Ticket: Printer jams {7}"));
    // The sent copy is to land in the folder made above, found again by entry id through the other
    // process's namespace.
    draft->SetSaveSentMessageFolder(other->GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(sentCopies->EntryID()));
    draft->Display();
    outlook::pollEvents();
    ASSERT_EQ(app->Inspectors()->Count(), 1);
    auto window = app->Inspectors()->Item(1);

    HostScreen screen(app);
    auto* w = screen.widgetFor(window->windowId());
    ASSERT_TRUE(w);
    auto* send = w->findChild<QToolButton*>(QStringLiteral("Send"));
    ASSERT_TRUE(send);
    // isVisibleTo(w) checks the button would show along with the window, without showing it.
    EXPECT_TRUE(send->isVisibleTo(w));
    EXPECT_FALSE(send->toolTip().isEmpty());
    keepPicture(w, QStringLiteral("send"));
    // Send closes the inspector at once; its widget goes away only at the next sync.
    send->click();
    EXPECT_EQ(app->Inspectors()->Count(), 0);
    screen.sync();
    EXPECT_FALSE(screen.widgetFor(window->windowId()));
    // The running client sends it: out to the world, the copy where the mail said.
    EXPECT_EQ(outlook::store::sendOutbox(profile), 1);
    EXPECT_EQ(QDir(outlook::store::outgoingFolder(profile)).entryList(QDir::Files).size(), 1);
    ASSERT_EQ(sentCopies->Items()->Count(), 1);
    EXPECT_EQ(sentCopies->Items()->Item(1)->Subject(), QStringLiteral("Ticket: Printer jams {7}"));

    // Ctrl+Enter sends too; a mail without recipients stays, with the client's message.
    auto empty = app->CreateItem(outlook::olMailItem);
    empty->Display();
    screen.sync();
    auto* ew = screen.widgetFor(app->Inspectors()->Item(1)->windowId());
    ASSERT_TRUE(ew);
    const auto shortcuts = ew->findChildren<QShortcut*>();
    // The shortcut is found by its key sequence among all QShortcut children rather than by name.
    auto ctrlEnter = std::find_if(shortcuts.begin(), shortcuts.end(),
                                  [](QShortcut* k) { return k->key() == QKeySequence(Qt::CTRL | Qt::Key_Return); });
    ASSERT_NE(ctrlEnter, shortcuts.end());
    ui::ScriptedAnswers answers;
    // vbOK answers the message box; exactly one is shown and its text names the recipient fields.
    answers.then(ui::vbOK);
    emit(*ctrlEnter)->activated();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_TRUE(answers.shown()[0].text.contains(QStringLiteral("To, Cc, or Bcc")));
    // After the refused send the window stays open, and it is then discarded without a save
    // question.
    EXPECT_EQ(app->Inspectors()->Count(), 1);
    empty->Close(outlook::olDiscard);

    // A received mail and a post have no Send.
    auto received = outlook::user::openItem(app, ns->GetItemFromID(outlook::store::deliverMessage(
                                                     profile, ns->GetDefaultFolder(outlook::olFolderInbox)->EntryID(),
                                                     "From: a@b.example\r\nSubject: Hi\r\n\r\nx\r\n")));
    auto posted = outlook::user::openItem(app, post(QStringLiteral("A post")));
    screen.sync();
    // Both windows have a Send button that findChild must find; only its hidden state is checked.
    for (const auto& shown : {received, posted}) {
        auto* sw = screen.widgetFor(shown->windowId());
        ASSERT_TRUE(sw);
        EXPECT_FALSE(sw->findChild<QToolButton*>(QStringLiteral("Send"))->isVisibleTo(sw));
    }
}

TEST_F(OfficeTest, TheViewControlListsItsFolderNewestFirstFollowsItAndOpensItsItems)
{
    // The view control is added after this widget exists, so the page must pick up a control added
    // later.
    auto ticket = outlook::user::openItem(app, post(QStringLiteral("Printer jams"), kTicket));
    HostScreen screen(app);
    auto* w = screen.widgetFor(ticket->windowId());
    ASSERT_TRUE(w);

    // The system adds the view control to the page once the window is open
    // and sets it to the ticket's Received folder.
    auto received = helpdesk->Folders()->Add(QStringLiteral("7"))->Folders()->Add(QStringLiteral("Received"));
    // deliver writes a raw mail from one fixed sender, with the given date and subject, into the
    // Received folder.
    auto deliver = [&](const char* subject, const char* date) {
        outlook::store::deliverMessage(profile, received->EntryID(),
                                       QByteArray("From: Carl Caller <carl@customer.example>\r\nDate: ") + date +
                                           "\r\nSubject: " + subject + "\r\n\r\nx\r\n");
    };
    deliver("First reply", "Mon, 14 Dec 2026 09:00:00 +0000");
    // The later reply is delivered second, so the test alone cannot tell sorting by date from
    // sorting by arrival; the third delivery below keeps both orders the same too.
    deliver("Second reply", "Mon, 14 Dec 2026 11:00:00 +0000");
    auto controls = ModifiedFormPages(otherInspector(ticket))->Item(kPage)->Controls();
    // The control gets the view control's ProgId and the name the widget is later found by; it is
    // placed and pointed at the folder before SetVisible.
    auto ovc = controls->Add(QString::fromLatin1(kViewControlProgId), QStringLiteral("ovcEmail"), false);
    ovc->SetTop(200);
    ovc->SetLeft(10);
    ovc->SetWidth(400);
    ovc->SetHeight(150);
    // SetFolder takes the folder's path, not its entry id.
    ovc->SetFolder(received->FolderPath());
    ovc->SetVisible(true);
    // One sync shows the new control with every property set above.
    screen.sync();
    auto* list = w->findChild<QTreeWidget*>(QStringLiteral("ovcEmail"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isVisibleTo(w));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Second reply"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("First reply"));
    // Column 0 shows the sender's display name, column 1 the subject, and column 2 a non-empty
    // date.
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Carl Caller"));
    EXPECT_FALSE(list->topLevelItem(0)->text(2).isEmpty());
    keepPicture(w, QStringLiteral("viewcontrol"));

    // Mail arriving shows at the next refresh; a double-click opens it.
    deliver("Newest reply", "Mon, 14 Dec 2026 12:00:00 +0000");
    screen.sync();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Newest reply"));
    // The double-click opens a second inspector, which becomes the active one.
    emit list->itemDoubleClicked(list->topLevelItem(0), 0);
    ASSERT_EQ(app->Inspectors()->Count(), 2);
    EXPECT_EQ(app->ActiveInspector()->CurrentItem()->Subject(), QStringLiteral("Newest reply"));
    // Another folder, then none: the list follows.
    ovc->SetFolder(helpdesk->FolderPath());
    screen.sync();
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Printer jams"));
    // An empty path leaves the list with no items.
    ovc->SetFolder(QString());
    screen.sync();
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

TEST_F(OfficeTest, TheHelpdesksFacesArePicturesAndTheRibbonsImagesToo)
{
    // No host window is involved; w only serves as the icons' widget.
    QWidget w;
    auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    // tile is face 99999's picture at 16x16; each listed face must render differently from it.
    QImage tile = image(faceIcon(&w, 99999, 1));
    // The faces of the helpdesk bar, the ticket window's bar and the add-in's button.
    for (int face : {488, 419, 3981, 19, 2126, 2650, 843, 1848, 1997, 3200}) {
        SCOPED_TRACE(face);
        const QIcon icon = faceIcon(&w, face, 1);
        ASSERT_FALSE(icon.isNull());
        EXPECT_NE(image(icon), tile);
    }
    // Marked for the knowledge base looks otherwise than not marked.
    EXPECT_NE(image(faceIcon(&w, 1848, 1)), image(faceIcon(&w, 843, 1)));
    EXPECT_FALSE(ribbonImage(QStringLiteral("FilePrepareMenu")).isNull());
    EXPECT_FALSE(ribbonImage(QStringLiteral("CopyToPersonalTaskList")).isNull());
    // An unknown ribbon image name yields a null image.
    EXPECT_TRUE(ribbonImage(QStringLiteral("NoSuchImage")).isNull());
}

TEST_F(OfficeTest, TheCloseBoxOfAnInspectorClosesItsWindowEverywhere)
{
    // No ScriptedAnswers is set up, so closing this unchanged post has to go through without any
    // question being asked.
    auto insp = outlook::user::openItem(app, post(QStringLiteral("Unchanged")));
    HostScreen screen(app);
    auto* w = screen.widgetFor(insp->windowId());
    ASSERT_TRUE(w);
    bool closed = false;
    auto theirs = otherInspector(insp);
    // The other process's Close event must fire, the inspector count drop to zero, and after a
    // sync the widget be gone.
    auto onClose = theirs->CloseEvent().connect([&] { closed = true; });
    w->close();  // unchanged: closes without asking
    outlook::pollEvents();
    EXPECT_TRUE(closed);
    EXPECT_EQ(app->Inspectors()->Count(), 0);
    screen.sync();
    EXPECT_FALSE(screen.widgetFor(insp->windowId()));
}

// The window the person brings to the front through the window system (a
// click, the keyboard, the window manager) is the client's active one for
// every process, not the one opened last: the older of two explorers, a
// ticket's window over it, then the explorer again.
TEST_F(OfficeTest, TheWindowThePersonActivatesIsTheActiveOneForEveryProcess)
{
    // The helpdesk explorer is opened before the inbox one and the ticket last, so going by
    // opening order would pick the wrong window each time.
    auto helpdeskWindow = outlook::user::openExplorer(app, helpdesk);
    auto inboxWindow = outlook::user::openExplorer(app, ns->GetDefaultFolder(outlook::olFolderInbox));
    auto ticket = outlook::user::openItem(app, post(QStringLiteral("Printer jams")));
    HostScreen screen(app);
    // activate asks the window system and then waits up to kProcessWaitMs, running the event loop
    // in 20 ms steps; it returns whether the widget became active, and false when there is no
    // widget.
    auto activate = [&](int64_t windowId) {
        QWidget* w = screen.widgetFor(windowId);
        if (!w)
            return false;
        w->activateWindow();
        // The window system answers through the event loop.
        QDeadlineTimer deadline(testsupport::kProcessWaitMs);
        while (QApplication::activeWindow() != w && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return QApplication::activeWindow() == w;
    };
    // activeId maps the other process's ActiveWindow to a window id for an explorer or an
    // inspector, and to 0 otherwise, so one comparison covers both kinds.
    auto activeId = [&](const vb::ObjectPtr& window) -> int64_t {
        if (auto e = std::dynamic_pointer_cast<outlook::Explorer>(window))
            return e->windowId();
        if (auto i = std::dynamic_pointer_cast<outlook::Inspector>(window))
            return i->windowId();
        return 0;
    };

    ASSERT_TRUE(activate(helpdeskWindow->windowId()));
    ASSERT_TRUE(other->ActiveExplorer());
    EXPECT_EQ(other->ActiveExplorer()->windowId(), helpdeskWindow->windowId());
    EXPECT_EQ(other->ActiveExplorer()->CurrentFolder()->EntryID(), helpdesk->EntryID());
    EXPECT_EQ(activeId(other->ActiveWindow()), helpdeskWindow->windowId());

    ASSERT_TRUE(activate(ticket->windowId()));
    EXPECT_EQ(activeId(other->ActiveWindow()), ticket->windowId());
    EXPECT_EQ(other->ActiveInspector()->windowId(), ticket->windowId());
    // Activating an inspector leaves ActiveExplorer at the explorer that was active before.
    EXPECT_EQ(other->ActiveExplorer()->windowId(), helpdeskWindow->windowId());

    // Passing through the inbox explorer first makes the last step a real switch back rather than
    // a window staying active.
    ASSERT_TRUE(activate(inboxWindow->windowId()));
    ASSERT_TRUE(activate(helpdeskWindow->windowId()));
    EXPECT_EQ(activeId(other->ActiveWindow()), helpdeskWindow->windowId());
    EXPECT_EQ(other->ActiveExplorer()->windowId(), helpdeskWindow->windowId());
}

TEST_F(OfficeTest, TheCloseBoxAsksToSaveExactlyWhenTheItemChanged)
{
    // One screen serves both cases; the sync ending each run drops the closed window's widget.
    HostScreen screen(app);
    // The system's binding writes the values the ticket holds: it stays
    // saved, and closing asks nothing. Another value asks.
    const struct {
        const char* what;
        vb::Variant minutes;
        size_t asked;
    } cases[] = {{"same values", vb::Variant(0), 0}, {"another value", vb::Variant(25), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto insp = outlook::user::openItem(app, post(QStringLiteral("Printer jams"), kTicket));
        auto theirs = otherInspector(insp)->CurrentItem()->UserProperties();
        theirs->Find(QStringLiteral("Work descriptions"))->SetValue(QString());
        theirs->Find(QStringLiteral("Minutes worked"))->SetValue(c.minutes);
        outlook::pollEvents();
        screen.sync();
        auto* w = screen.widgetFor(insp->windowId());
        ASSERT_TRUE(w);
        ui::ScriptedAnswers answers;
        // If asked, No closes without saving; in both cases no inspector remains.
        answers.then(ui::vbNo);
        w->close();
        EXPECT_EQ(answers.shown().size(), c.asked);
        EXPECT_EQ(app->Inspectors()->Count(), 0);
        screen.sync();
    }
}

TEST_F(OfficeTest, TheExplorersNewMenuOpensFormsAndItsCloseBoxClosesItEverywhere)
{
    // The ticket form is published to the profile so the New menu can offer it.
    publishTicketForm(profile);
    auto explorer = outlook::user::openExplorer(app, helpdesk);
    HostScreen screen(app);
    auto* w = screen.widgetFor(explorer->windowId());
    ASSERT_TRUE(w);

    // The menu offers the folder's own class and the published ticket form.
    auto* menu = w->findChild<QMenu*>(QStringLiteral("newMenu"));
    ASSERT_TRUE(menu);
    // aboutToShow is invoked so the menu fills its actions as it would when opened.
    QMetaObject::invokeMethod(menu, "aboutToShow");
    QStringList labels, tips;
    for (QAction* a : menu->actions()) {
        labels << a->text();
        tips << a->toolTip();
    }
    // By the forms' names; the class only as the tooltip.
    EXPECT_EQ(labels, QStringList({"Post", "HelpDesk Ticket"}));
    EXPECT_EQ(tips, QStringList({"IPM.Post", "IPM.Post.HelpDesk.Ticket.8"}));
    // Action 1 is the ticket form, following the label order checked above.
    menu->actions().at(1)->trigger();
    ASSERT_EQ(app->Inspectors()->Count(), 1);
    auto ticket = app->Inspectors()->Item(1);
    EXPECT_EQ(ticket->CurrentItem()->MessageClass(), kTicket);
    EXPECT_TRUE(ticket->CurrentItem()->EntryID().isEmpty());  // a new item, not saved
    // Discarding it lets the next check count only the item the button opens.
    ticket->Close(outlook::olDiscard);
    // The button itself takes the folder's class.
    w->findChild<QToolButton*>(QStringLiteral("newItem"))->click();
    ASSERT_EQ(app->Inspectors()->Count(), 1);
    EXPECT_EQ(app->Inspectors()->Item(1)->CurrentItem()->MessageClass(), QStringLiteral("IPM.Post"));

    bool closed = false;
    auto onClose = otherExplorer(explorer)->CloseEvent().connect([&] { closed = true; });
    // The explorer's close box must close it for every process: the other side's Close event fires
    // and Explorers counts zero.
    w->close();
    outlook::pollEvents();
    EXPECT_TRUE(closed);
    EXPECT_EQ(app->Explorers()->Count(), 0);
    screen.sync();
    EXPECT_FALSE(screen.widgetFor(explorer->windowId()));
}

TEST_F(OfficeTest, TheFolderPickerIsADialogWhenNoAnswerIsScripted)
{
    {
        // Used directly without being shown: selectFolder gives false for an unknown id, accept
        // keeps the choice and reject clears it.
        FolderPickerDialog dialog(ns);
        ASSERT_TRUE(dialog.selectFolder(helpdesk->EntryID()));
        EXPECT_FALSE(dialog.selectFolder(QStringLiteral("0000")));
        dialog.accept();
        ASSERT_TRUE(dialog.chosenFolder());
        EXPECT_EQ(dialog.chosenFolder()->EntryID(), helpdesk->EntryID());
        dialog.reject();
        EXPECT_FALSE(dialog.chosenFolder());
    }

    // With the dialog installed PickFolder shows it modally, so each answer is queued beforehand
    // with a zero timer and runs inside the dialog's event loop.
    installFolderPickerDialog();
    // The person picks the helpdesk folder in the dialog PickFolder shows.
    int shown = 0;
    auto answer = [&](bool ok) {
        // ok is copied because answer returns before the timer fires; the other captures are the
        // test's locals, which outlive both dialogs.
        QTimer::singleShot(0, [&, ok] {
            auto* dialog = qobject_cast<FolderPickerDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            ++shown;
            dialog->selectFolder(helpdesk->EntryID());
            ok ? dialog->accept() : dialog->reject();
        });
    };
    answer(true);
    auto picked = ns->PickFolder();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->EntryID(), helpdesk->EntryID());
    answer(false);
    EXPECT_FALSE(ns->PickFolder());  // Cancel
    EXPECT_EQ(shown, 2);
    // A scripted answer goes first and shows nothing.
    outlook::user::answerFolderPicker(ns->GetDefaultFolder(outlook::olFolderInbox));
    EXPECT_EQ(ns->PickFolder()->Name(), QStringLiteral("Inbox"));
    EXPECT_EQ(shown, 2);

    removeFolderPickerDialog();
    // With the dialog removed and no scripted answer left, PickFolder returns null.
    EXPECT_FALSE(ns->PickFolder());  // no dialog, no answer: cancelled
    EXPECT_EQ(shown, 2);
}

TEST_F(AddinTest, TheInspectorWindowShowsTheAddinsRibbonAndPressesIt)
{
    AddinHost host(app);
    // startup runs before the window is built, so the window can read the add-ins' ribbon when it
    // is made.
    host.startup();
    auto ticket = outlook::user::openItem(app, post(QStringLiteral("Ticket")));
    InspectorWindow window(app, ticket, &host);
    auto* close = window.findChild<QToolButton*>(QStringLiteral("cmdCloseTicket"));
    auto* kb = window.findChild<QCheckBox*>(QStringLiteral("ckAddtoKB"));
    ASSERT_TRUE(close && kb);
    EXPECT_EQ(close->text(), QStringLiteral("Label of cmdCloseTicket"));
    EXPECT_FALSE(kb->isChecked());
    // ClearLog on the first add-in empties its log, so it holds only the two presses below, joined
    // by "|".
    host.addins()[0].object->invoke(QStringLiteral("ClearLog"), vb::CallType::Method, {});
    close->click();
    kb->click();
    // The close button passes its id to the execute action; the checkbox passes its id and its new
    // state, True.
    EXPECT_EQ(log(host), QStringLiteral("SubExecuteAction cmdCloseTicket|subAddToKB ckAddtoKB True"));
    if (!qEnvironmentVariable("QUILLON_SCREENSHOT_DIR").isEmpty())
        window.grab().save(qEnvironmentVariable("QUILLON_SCREENSHOT_DIR") + QStringLiteral("/ribbon.png"));
}
