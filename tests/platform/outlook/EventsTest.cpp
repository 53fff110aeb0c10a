// Events: own actions raise the process's handlers inside the call, other
// processes' actions arrive from the log; the inspector's working copy is
// shared; explorers, selection and quitting.
#include "platform/outlook/UserScript.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/Heartbeat.h"
#include "platform/outlook/StoreAccess.h"
#include "tests/support/PlatformFixture.h"

#include <QProcess>
#include <sqlite3.h>
#include <QTemporaryDir>
#include <cstdlib>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace outlook;
using namespace testsupport;

namespace {
// `app` and `ns` come from ProfileTest, while `other` is a separate session on the same profile.
// Actions in one session reach the other's handlers only when pollEvents runs.
class EventsTest : public ProfileTest {
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        helpdesk = folderAt(QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"));
        // This is a second attachment to the same profile, standing for another process.
        other = openSeparateSession(profile);
        otherNs = other->GetNamespace(QStringLiteral("MAPI"));
    }
    void TearDown() override
    {
        // Teardown releases in the reverse order of SetUp: the namespace before its application,
        // and both before the base fixture's teardown.
        otherNs.reset();
        other.reset();
        helpdesk.reset();
        ProfileTest::TearDown();
    }
    FolderPtr helpdesk;
    ApplicationPtr other;  // another process attached to the same client
    NameSpacePtr otherNs;
};
}  // namespace

// Checks that an own save raises Write synchronously and that a save made inside a Write handler
// nests, raising a second Write before the outer one finishes.
TEST_F(EventsTest, HandlersOwnSaveRaisesWriteNestedInsideTheCall)
{
    ItemPtr post = helpdesk->Items()->Add(QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
    QStringList trace;
    int depth = 0;
    bool writing = false;
    // The `writing` flag keeps the nested Write from saving again, which would recurse without
    // end. `depth` shows the nesting: the inner Write logs "write 2" while the outer is still at
    // depth 1.
    Connection onWrite = post->Write().connect([&](bool&) {
        ++depth;
        trace << QStringLiteral("write %1").arg(depth);
        if (!writing) {
            writing = true;
            // Setting the user property raises CustomPropertyChange right away, so "custom Ticket"
            // lands between the two writes.
            post->UserProperties()->Find(QStringLiteral("Ticket"))->SetValue(QStringLiteral("text"));
            post->Save();  // nested: raises Write again before returning
            trace << QStringLiteral("nested save returned");
            writing = false;
        }
        --depth;
    });
    Connection onCustom = post->CustomPropertyChange().connect([&](const QString& name) { trace << QStringLiteral("custom ") + name; });
    Connection onProp = post->PropertyChange().connect([&](const QString& name) { trace << QStringLiteral("prop ") + name; });
    // PropertyChange fires on the setter itself, before any save, which is why "prop Subject"
    // comes first in the trace.
    post->SetSubject(QStringLiteral("Printer"));
    post->Save();
    trace << QStringLiteral("save returned");
    EXPECT_EQ(trace, QStringList({"prop Subject", "write 1", "custom Ticket", "write 2", "nested save returned", "save returned"}));
    EXPECT_TRUE(post->Saved());
    // The lookup uses "ticket" in lower case, so it also checks that Find matches names regardless
    // of case.
    EXPECT_EQ(ns->GetItemFromID(post->EntryID())->UserProperties()->Find(QStringLiteral("ticket"))->Value().toString(),
              QStringLiteral("text"));

    // Cancel stops the save.
    Connection cancel = post->Write().connect([](bool& c) { c = true; });
    // With the nested-saving handler gone, only the cancelling handler answers Write. The save
    // below is therefore refused and the store keeps "Printer".
    onWrite.disconnect();
    post->SetSubject(QStringLiteral("not saved"));
    post->Save();
    // The subject is read through the other session, so the store is checked rather than this
    // process's object.
    EXPECT_EQ(otherNs->GetItemFromID(post->EntryID())->Subject(), QStringLiteral("Printer"));
}

TEST_F(EventsTest, ItemAddReachesOwnHandlersAtOnceAndOtherProcessesFromTheLog)
{
    ItemsPtr mine = helpdesk->Items();
    // This is the same folder reached from the other session by entry id, with its own ItemAdd
    // event.
    ItemsPtr theirs = otherNs->GetFolderFromID(helpdesk->EntryID())->Items();
    QStringList ownAdds, otherAdds;
    Connection a = mine->ItemAdd().connect([&](ItemPtr item) { ownAdds << item->Subject(); });
    Connection b = theirs->ItemAdd().connect([&](ItemPtr item) {
        otherAdds << item->Subject();
        EXPECT_EQ(item->UserProperties()->Find(QStringLiteral("Ticket ID"))->Value().toString(), QStringLiteral("5"));
    });
    ItemPtr post = helpdesk->Items()->Add(QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
    post->SetSubject(QStringLiteral("New ticket"));
    post->UserProperties()->Find(QStringLiteral("Ticket ID"))->SetValue(QStringLiteral("5"));
    post->Save();
    EXPECT_EQ(ownAdds, QStringList{"New ticket"});
    // The other session is told only when it polls the change log.
    EXPECT_TRUE(otherAdds.isEmpty());  // not before the other process polls
    pollEvents();
    EXPECT_EQ(otherAdds, QStringList{"New ticket"});
    // A second poll must not deliver the same addition again.
    pollEvents();
    EXPECT_EQ(otherAdds.size(), 1);  // each event once
    // A delivery by the host (another process) reaches both.
    store::deliverMessage(profile, helpdesk->EntryID(), mail(QStringLiteral("x@y.example"), QStringLiteral("Delivered")));
    // The delivery was made by another process, so here even this session's own handler waits for
    // the poll.
    ownAdds.clear();
    otherAdds.clear();
    // With `c` still subscribed on `theirs` and `b` disconnected, the empty `otherAdds` shows that
    // a disconnected handler is skipped while the event still has listeners.
    Connection c = theirs->ItemAdd().connect([&](ItemPtr) {});
    b.disconnect();
    pollEvents();
    EXPECT_EQ(ownAdds, QStringList{"Delivered"});
    EXPECT_TRUE(otherAdds.isEmpty());
}

TEST_F(EventsTest, InspectorWorkingCopyIsSharedAndChangesRaiseEventsEverywhere)
{
    // The other process watches the inspectors.
    InspectorPtr seen;
    Connection onNew = other->Inspectors()->NewInspector().connect([&](InspectorPtr i) { seen = i; });
    ItemPtr post = helpdesk->Items()->Add(QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
    post->SetSubject(QStringLiteral("Unsaved ticket"));
    post->Display();
    // The other session hears of the new window only at the poll.
    EXPECT_FALSE(seen);
    pollEvents();
    ASSERT_TRUE(seen);
    ItemPtr theirs = seen->CurrentItem();
    EXPECT_EQ(theirs->Subject(), QStringLiteral("Unsaved ticket"));
    EXPECT_EQ(theirs->MessageClass(), QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
    // The form's "Ticket ID" property exists but was never set, so it reads as an empty string.
    EXPECT_EQ(theirs->UserProperties()->Find(QStringLiteral("Ticket ID"))->Value().toString(), QString());
    EXPECT_FALSE(theirs->Saved());
    // The caption is the subject followed by " - Post".
    EXPECT_EQ(seen->Caption(), QStringLiteral("Unsaved ticket - Post"));

    // The other process (the add-in) sets "Add to KB": the handler here hears it.
    QStringList custom;
    Connection onCustom = post->CustomPropertyChange().connect([&](const QString& n) { custom << n; });
    theirs->UserProperties()->Find(QStringLiteral("Add to KB"))->SetValue(true);
    // A change made in the other session reaches this one's handler only at the poll. The value
    // itself is then visible in this process's item, even through a lower-case lookup.
    EXPECT_TRUE(custom.isEmpty());
    pollEvents();
    EXPECT_EQ(custom, QStringList{"Add to KB"});
    EXPECT_TRUE(post->UserProperties()->Find(QStringLiteral("add to kb"))->Value().toBoolean());

    // Saving here commits the working copy; the other side sees the entry id.
    post->Save();
    EXPECT_FALSE(post->EntryID().isEmpty());
    // After the save, the other side's window item carries the new entry id and reads as saved,
    // without another poll.
    EXPECT_EQ(seen->CurrentItem()->EntryID(), post->EntryID());
    EXPECT_TRUE(seen->CurrentItem()->Saved());
    EXPECT_EQ(app->ActiveInspector()->CurrentItem()->EntryID(), post->EntryID());
    EXPECT_EQ(app->ActiveWindow()->typeName(), QStringLiteral("Inspector"));

    // Displaying the same item again reuses the window.
    post->Display();
    // A second Display of the same item does not open another window.
    EXPECT_EQ(app->Inspectors()->Count(), 1);

    // The other process closes the window with saving: Close reaches this one.
    int closes = 0;
    Connection onClose = app->ActiveInspector()->CloseEvent().connect([&] { ++closes; });
    bool itemClosed = false;
    Connection onItemClose = post->CloseEvent().connect([&](bool&) { itemClosed = true; });
    // The other session edits its copy and closes the window with olSave. After the poll, both
    // this window's Close and the item's Close run here, the window is gone, and the store holds
    // the other side's subject.
    theirs->SetSubject(QStringLiteral("Edited elsewhere"));
    seen->Close(olSave);
    pollEvents();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(itemClosed);
    EXPECT_EQ(app->Inspectors()->Count(), 0);
    EXPECT_EQ(ns->GetItemFromID(post->EntryID())->Subject(), QStringLiteral("Edited elsewhere"));
}

TEST_F(EventsTest, DiscardingAnInspectorDropsTheWorkingCopy)
{
    ItemPtr post = helpdesk->Items()->Add(QStringLiteral("IPM.Post"));
    post->SetSubject(QStringLiteral("kept"));
    post->Save();
    InspectorPtr insp = user::openItem(app, post);
    // Typing goes into the shared working copy, so the item object here and the other session's
    // object both read "typed" before any save.
    user::typeField(insp, QStringLiteral("Subject"), QStringLiteral("typed"));
    EXPECT_EQ(post->Subject(), QStringLiteral("typed"));
    // The other process's object of the item sees the typing, then the discard.
    ItemPtr theirs = otherNs->GetItemFromID(post->EntryID());
    EXPECT_EQ(theirs->Subject(), QStringLiteral("typed"));
    // Discarding drops the working copy, and every view falls back to the saved subject "kept".
    insp->Close(olDiscard);
    EXPECT_EQ(theirs->Subject(), QStringLiteral("kept"));
    EXPECT_EQ(post->Subject(), QStringLiteral("kept"));
    EXPECT_EQ(otherNs->GetItemFromID(post->EntryID())->Subject(), QStringLiteral("kept"));
    // With the only window closed, there is no active inspector.
    EXPECT_FALSE(app->ActiveInspector());
}

TEST_F(EventsTest, ClosingAWindowOnAMovedItemRaisesMovedOrDeleted)
{
    ItemPtr post = helpdesk->Items()->Add(QStringLiteral("IPM.Post"));
    post->Save();
    // Move returns a new object for the moved item. The old `post` still refers to the helpdesk
    // copy.
    ItemPtr moved = post->Move(ns->GetDefaultFolder(olFolderDeletedItems));
    try {
        // Closing the stale object must raise vb::Error with the moved-or-deleted text.
        // ADD_FAILURE marks the case where no error is thrown.
        post->Close(olSave);
        ADD_FAILURE() << "closing a moved item went through";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.description(), QStringLiteral("The item has been moved or deleted."));
    }
    EXPECT_EQ(moved->Parent()->Name(), QStringLiteral("Deleted Items"));
}

// A window that another process opened and closed again before this one
// looks is not announced (the client announces a window while it opens,
// when it can still be read); one still open is.
TEST_F(EventsTest, AWindowClosedBeforeThePollIsNotAnnounced)
{
    int inspectors = 0, explorers = 0;
    // The handlers check that an announced window can still be read: an inspector with a current
    // item, and an explorer with a current folder.
    Connection onInspector = other->Inspectors()->NewInspector().connect([&](InspectorPtr i) {
        ++inspectors;
        EXPECT_TRUE(i->CurrentItem());
    });
    Connection onExplorer = other->Explorers()->NewExplorer().connect([&](ExplorerPtr e) {
        ++explorers;
        EXPECT_TRUE(e->CurrentFolder());
    });
    ItemPtr post = helpdesk->Items()->Add(QStringLiteral("IPM.Post"));
    post->Save();
    // Both windows open and close before the poll, so neither is announced.
    user::closeWindow(user::openItem(app, post));
    user::closeWindow(user::openExplorer(app, helpdesk));
    pollEvents();
    EXPECT_EQ(inspectors, 0);
    EXPECT_EQ(explorers, 0);

    // These windows stay open across the poll, so each kind is announced once.
    const InspectorPtr open = user::openItem(app, post);
    const ExplorerPtr shown = user::openExplorer(app, helpdesk);
    pollEvents();
    EXPECT_EQ(inspectors, 1);
    EXPECT_EQ(explorers, 1);
}

TEST_F(EventsTest, ExplorersSelectionAndFolderSwitchReachEveryProcess)
{
    ExplorerPtr newOne;
    Connection onNew = other->Explorers()->NewExplorer().connect([&](ExplorerPtr e) { newOne = e; });
    ExplorerPtr explorer = user::openExplorer(app, helpdesk);
    pollEvents();
    ASSERT_TRUE(newOne);
    EXPECT_EQ(newOne->CurrentFolder()->EntryID(), helpdesk->EntryID());
    // The other session's active explorer is the same window, matched by window id.
    EXPECT_EQ(other->ActiveExplorer()->windowId(), explorer->windowId());

    int switches = 0, selections = 0, closes = 0;
    Connection a = newOne->FolderSwitch().connect([&] { ++switches; });
    Connection b = newOne->SelectionChange().connect([&] { ++selections; });
    Connection c = newOne->CloseEvent().connect([&] { ++closes; });
    int ownSwitches = 0;
    Connection d = explorer->FolderSwitch().connect([&] { ++ownSwitches; });

    std::vector<ItemPtr> posts;
    for (const char* s : {"one", "two", "three"}) {
        ItemPtr p = helpdesk->Items()->Add(QStringLiteral("IPM.Post"));
        p->SetSubject(QString::fromLatin1(s));
        p->Save();
        posts.push_back(p);
    }
    // The selection keeps the order given, so Item(1) is "three" and Item(2) is "one".
    user::select(explorer, {posts[2], posts[0]});
    pollEvents();
    // Selecting two items raises one SelectionChange, not one per item.
    EXPECT_EQ(selections, 1);
    SelectionPtr sel = newOne->Selection();
    ASSERT_EQ(sel->Count(), 2);
    EXPECT_EQ(sel->Item(1)->Subject(), QStringLiteral("three"));
    EXPECT_EQ(sel->Item(2)->Subject(), QStringLiteral("one"));

    // The home-page refresh: parent, then back; each set is a switch.
    helpdesk->SetWebViewOn(true);
    // Each SetCurrentFolder counts as a switch, even when it returns to the starting folder. So
    // two switches reach this session's handler at once, and two reach the other session at the
    // poll.
    explorer->SetCurrentFolder(helpdesk->ParentFolder());
    explorer->SetCurrentFolder(helpdesk);
    EXPECT_EQ(ownSwitches, 2);
    pollEvents();
    EXPECT_EQ(switches, 2);
    EXPECT_EQ(newOne->CurrentFolder()->EntryID(), helpdesk->EntryID());

    explorer->SetWindowState(olMaximized);
    // Window state is read through the store, without a poll.
    EXPECT_EQ(newOne->WindowState(), olMaximized);
    user::closeWindow(explorer);
    pollEvents();
    EXPECT_EQ(closes, 1);
    // After the close, the other session lists no explorers and has no active one.
    EXPECT_EQ(other->Explorers()->Count(), 0);
    EXPECT_FALSE(other->ActiveExplorer());
}

TEST_F(EventsTest, QuitReachesEveryAttachedProcess)
{
    int ownQuits = 0, otherQuits = 0;
    Connection a = app->QuitEvent().connect([&] { ++ownQuits; });
    Connection b = other->QuitEvent().connect([&] { ++otherQuits; });
    // Quit runs this session's handler within the call. The other session hears it only through
    // polling, and the check after two polls shows it heard the quit exactly once.
    user::quit(app);
    EXPECT_EQ(ownQuits, 1);
    EXPECT_EQ(otherQuits, 0);
    pollEvents();
    pollEvents();
    EXPECT_EQ(otherQuits, 1);
}

TEST_F(EventsTest, NewMenuItemCarriesTheFormAndTheMarkerPostRule)
{
    // New menu in the client's window: an unsaved ticket with an empty "Ticket ID".
    InspectorPtr insp = user::newItem(app, helpdesk, QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
    ItemPtr item = insp->CurrentItem();
    // A new item from the menu already carries the form's user properties, and it has no entry id
    // until it is saved.
    ASSERT_TRUE(item->UserProperties()->Find(QStringLiteral("Ticket ID")));
    EXPECT_TRUE(item->EntryID().isEmpty());
    user::typeUserProperty(insp, QStringLiteral("Custom Status"), QStringLiteral("Open"));
    user::save(insp);
    EXPECT_EQ(helpdesk->Items()->Count(), 1);
    user::closeWindow(insp);
    EXPECT_EQ(app->Inspectors()->Count(), 0);

    // The marker post makes a folder non-empty for every process until deleted.
    FolderPtr watched = ns->GetDefaultFolder(olFolderInbox)->Folders()->Add(QStringLiteral("Support"));
    auto marker = std::dynamic_pointer_cast<PostItem>(watched->Items()->Add(QStringLiteral("IPM.Post")));
    marker->SetSubject(QStringLiteral("Folder is being monitored by Quillon for Outlook"));
    // Post commits at once, so the other session counts the marker without polling. Deleting it
    // brings that count back to zero.
    marker->Post();
    EXPECT_EQ(otherNs->GetFolderFromID(watched->EntryID())->Items()->Count(), 1);
    // The sender of a posted item is the fixture's support owner.
    EXPECT_EQ(marker->SenderName(), kSupportOwner.userName);
    marker->Delete();
    EXPECT_EQ(otherNs->GetFolderFromID(watched->EntryID())->Items()->Count(), 0);
}

TEST_F(EventsTest, AttachmentsTravelWithTheWorkingCopy)
{
    ItemPtr post = helpdesk->Items()->Add(QStringLiteral("IPM.Post"));
    post->Attachments()->Add(writeFile(QStringLiteral("first.txt"), QByteArray("one")));
    post->Save();
    InspectorPtr insp = user::openItem(app, post);
    ItemPtr theirs = otherNs->GetItemFromID(post->EntryID());
    ASSERT_EQ(theirs->Attachments()->Count(), 1);
    // The other session reads the saved attachment's bytes through its own item object.
    EXPECT_EQ(theirs->Attachments()->Item(1)->bytes(), QByteArray("one"));
    // Typing keeps the saved attachments; adding one shows everywhere.
    user::typeField(insp, QStringLiteral("Subject"), QStringLiteral("typed"));
    EXPECT_EQ(theirs->Attachments()->Item(1)->bytes(), QByteArray("one"));
    // The attachment is added to the working copy, and the other session's object sees it at once.
    post->Attachments()->Add(writeFile(QStringLiteral("second.txt"), QByteArray("two")));
    ASSERT_EQ(theirs->Attachments()->Count(), 2);
    EXPECT_EQ(theirs->Attachments()->Item(2)->bytes(), QByteArray("two"));
    // Saving from the other session commits the working copy, including the new attachment, before
    // the window closes.
    theirs->Save();
    user::closeWindow(insp);
    AttachmentsPtr saved = ns->GetItemFromID(post->EntryID())->Attachments();
    ASSERT_EQ(saved->Count(), 2);
    EXPECT_EQ(saved->Item(1)->bytes(), QByteArray("one"));
    EXPECT_EQ(saved->Item(2)->FileName(), QStringLiteral("second.txt"));
}

// Adding, renaming and removing an attachment of an item shown in a window
// read the window's copy and write it back in one transaction: another
// process changing the same window just before the write-back is told to
// wait, and its change, made then, is not undone. (The other process writes
// when this one's write-back statement starts; it is told at once.)
TEST_F(EventsTest, AnAttachmentChangeInAWindowUndoesNoChangeMadeMeanwhileElsewhere)
{
    ItemPtr post = helpdesk->Items()->Add(QStringLiteral("IPM.Post"));
    post->SetSubject(QStringLiteral("Printer"));
    post->Attachments()->Add(writeFile(QStringLiteral("first.txt"), QByteArray("one")));
    post->Save();
    const InspectorPtr window = user::openItem(app, post);
    const ItemPtr mine = window->CurrentItem();
    const ItemPtr theirs = otherNs->GetItemFromID(post->EntryID());
    // A busy timeout of 0 makes the other session fail at once on a locked database instead of
    // waiting. It is restored to 30 seconds at the end.
    sqlite3* const theirDb = access::db(other->session()).handle();
    sqlite3_busy_timeout(theirDb, 0);

    // Meanwhile holds the state shared with the trace callback for one change: the other session's
    // item, the subject to write, and what happened when it tried.
    struct Meanwhile {
        ItemPtr theirs;
        QString subject;
        bool tried = false;
        bool toldToWait = false;
    };
    // SQLite calls this trace callback with the statement's SQL as its last argument when each
    // statement starts. The first time the window write-back starts, the callback has the other
    // session change the subject. If that throws, it records that the other session was told to
    // wait.
    const auto writeBack = [](unsigned, void* context, void*, void* sql) {
        auto& m = *static_cast<Meanwhile*>(context);
        // `tried` limits the interfering write to one per change.
        if (m.tried || !QByteArray(static_cast<const char*>(sql)).startsWith("UPDATE windows SET working"))
            return 0;
        m.tried = true;
        try {
            m.theirs->SetSubject(m.subject);
        } catch (...) {
            m.toldToWait = true;
        }
        return 0;
    };
    // The changes run in order: rename acts on the attachment added by "add", and "remove" drops
    // item 1. That leaves "Second" as item 1.
    const struct {
        const char* change;
        std::function<void()> make;
        int attachments;
    } changes[] = {
        {"add", [&] { mine->Attachments()->Add(writeFile(QStringLiteral("second.txt"), QByteArray("two"))); }, 2},
        {"rename", [&] { mine->Attachments()->Item(2)->SetDisplayName(QStringLiteral("Second")); }, 2},
        {"remove", [&] { mine->Attachments()->Remove(1); }, 1},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        // Each change writes a different subject, so a write-back that restored an earlier copy
        // would show up.
        Meanwhile meanwhile{theirs, QStringLiteral("Changed elsewhere before the ") + QLatin1String(c.change)};
        // The trace is on this session's connection only and is removed right after the change, so
        // other statements are not intercepted.
        sqlite3_trace_v2(access::db(app->session()).handle(), SQLITE_TRACE_STMT, writeBack, &meanwhile);
        c.make();
        sqlite3_trace_v2(access::db(app->session()).handle(), 0, nullptr, nullptr);
        // The write-back statement must have run, or the test proves nothing.
        ASSERT_TRUE(meanwhile.tried);
        // Told to wait, it writes once the change is in.
        if (meanwhile.toldToWait)
            theirs->SetSubject(meanwhile.subject);
        // Either way, the other session's subject survives the write-back, and the attachment
        // change is also in place.
        EXPECT_EQ(window->CurrentItem()->Subject(), meanwhile.subject);
        EXPECT_EQ(window->CurrentItem()->Attachments()->Count(), c.attachments);
    }
    EXPECT_EQ(window->CurrentItem()->Attachments()->Item(1)->DisplayName(), QStringLiteral("Second"));
    sqlite3_busy_timeout(theirDb, 30000);
}

TEST_F(EventsTest, PollRunsRegisteredPollersAfterTheSessionsOwnEvents)
{
    QStringList trace;
    ItemsPtr items = helpdesk->Items();
    Connection onAdd = items->ItemAdd().connect([&](ItemPtr item) { trace << QStringLiteral("ItemAdd ") + item->Subject(); });
    const SessionPtr mine = app->session();
    // Pollers run for every session, so each one filters on this session's handle. The second
    // registration under "test" replaces the first, so "first poller" never appears.
    registerPoller(QStringLiteral("test"), [&](const SessionPtr& s) {
        if (s == mine)
            trace << QStringLiteral("first poller");
    });
    registerPoller(QStringLiteral("test"), [&](const SessionPtr& s) {  // the same key replaces
        if (s == mine)
            trace << QStringLiteral("poller");
    });
    // This poller throws on every call.
    registerPoller(QStringLiteral("failing"), [](const SessionPtr&) { vb::raiseError(err::OperationFailed); });

    // The item is added through the other session, so this session sees it only when it polls.
    ItemPtr post = other->GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(helpdesk->EntryID())->Items()->Add(
        QStringLiteral("IPM.Post"));
    post->SetSubject(QStringLiteral("From elsewhere"));
    post->Save();
    pollEvents();  // the failing poller does not stop the poll
    unregisterPoller(QStringLiteral("failing"));
    unregisterPoller(QStringLiteral("test"));
    pollEvents();
    // The trace holds ItemAdd before the poller, and nothing from the replaced poller or from the
    // second poll after unregistering.
    EXPECT_EQ(trace, QStringList({"ItemAdd From elsewhere", "poller"}));
}

TEST_F(EventsTest, WindowMembersOfAnotherLibraryAreReachedByLateBinding)
{
    ExplorerPtr explorer = user::openExplorer(app, helpdesk);
    InspectorPtr inspector = user::newItem(app, helpdesk, QStringLiteral("IPM.Post"));
    // Without an extension, CommandBars is not a member of a window.
    EXPECT_VB_ERROR(explorer->invoke(QStringLiteral("CommandBars"), vb::CallType::Get, {}), vb::err::NoSuchMember);

    registerWindowMemberExtension(QStringLiteral("test"), [](const vb::ObjectPtr& window, const QString& member,
                                                             vb::CallType, const std::vector<vb::Variant>& args)
                                                              -> std::optional<vb::Variant> {
        // Members are compared without regard to case, so "commandbars" below also matches.
        // Returning nullopt leaves other names to the normal lookup, which fails with
        // NoSuchMember.
        if (member.compare(QLatin1String("CommandBars"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        const int64_t id = window->typeName() == QLatin1String("Explorer")
                               ? std::dynamic_pointer_cast<Explorer>(window)->windowId()
                               : std::dynamic_pointer_cast<Inspector>(window)->windowId();
        // The result is the type, the window id and the argument count, for example "Inspector
        // <id> 1" for one argument.
        return vb::Variant(QStringLiteral("%1 %2 %3").arg(window->typeName()).arg(id).arg(args.size()));
    });
    EXPECT_EQ(explorer->invoke(QStringLiteral("commandbars"), vb::CallType::Get, {}).toString(),
              QStringLiteral("Explorer %1 0").arg(explorer->windowId()));
    EXPECT_EQ(inspector->invoke(QStringLiteral("CommandBars"), vb::CallType::Get, {vb::Variant(QStringLiteral("Standard"))})
                  .toString(),
              QStringLiteral("Inspector %1 1").arg(inspector->windowId()));
    // A handle that lives on the stack is served through a handle of its own.
    Explorer onStack(app->session(), explorer->windowId());
    EXPECT_EQ(onStack.invoke(QStringLiteral("CommandBars"), vb::CallType::Get, {}).toString(),
              QStringLiteral("Explorer %1 0").arg(explorer->windowId()));
    EXPECT_VB_ERROR(inspector->invoke(QStringLiteral("NoSuchThing"), vb::CallType::Get, {}), vb::err::NoSuchMember);
    unregisterWindowMemberExtension(QStringLiteral("test"));
    // After unregistering, the member is gone again.
    EXPECT_VB_ERROR(inspector->invoke(QStringLiteral("CommandBars"), vb::CallType::Get, {}), vb::err::NoSuchMember);
}

TEST_F(EventsTest, WindowsAreFoundByCaptionTakeAnIconAndTellWordAsEditor)
{
    ItemPtr post = helpdesk->Items()->Add(QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
    post->SetSubject(QStringLiteral("Printer jams"));
    post->Save();
    const InspectorPtr inspector = user::openItem(app, post);
    // FindWindow matches the whole caption from either session. A partial caption gives 0.
    EXPECT_EQ(FindWindow(app, QStringLiteral("Printer jams - Post")), inspector->windowId());
    EXPECT_EQ(FindWindow(other, QStringLiteral("Printer jams - Post")), inspector->windowId());
    EXPECT_EQ(FindWindow(app, QStringLiteral("Printer")), 0);

    // The icon is kept by the store: every process (the host) sees it.
    const QString icon = writeFile(QStringLiteral("Quillon.ico"), QByteArray("icon"));
    // The icon path is stored per window and per index. The other session reads back the existing
    // file for index 1, and an empty string for index 0, where the file is missing.
    SendSetIcon(app, inspector->windowId(), 1, icon);
    SendSetIcon(app, inspector->windowId(), 0, folder.file(QStringLiteral("missing.ico")));
    EXPECT_EQ(windowIcon(other, inspector->windowId(), 1), icon);
    EXPECT_EQ(windowIcon(other, inspector->windowId(), 0), QString());

    EXPECT_FALSE(inspector->IsWordMail());
    EXPECT_EQ(inspector->EditorType(), 2);
    // The editor is read from the store setting on each call. It reports 2 by default and 4 once
    // "wordMail" is "1".
    store::setSetting(profile, QStringLiteral("wordMail"), QStringLiteral("1"));
    EXPECT_TRUE(inspector->IsWordMail());
    EXPECT_EQ(inspector->EditorType(), 4);
}

TEST_F(EventsTest, AnInspectorsCloseSeesTheItemAsTheWindowShowedIt)
{
    ItemPtr post = helpdesk->Items()->Add(QStringLiteral("IPM.Post.HelpDesk.Ticket.8"));
    post->Save();
    const InspectorPtr inspector = user::openItem(app, post);
    const ItemPtr shown = inspector->CurrentItem();
    user::typeField(inspector, QStringLiteral("Subject"), QStringLiteral("Typed"));
    struct Seen {
        bool saved = true;
        QString subject;
        int inspectors = -1;
    } seen;
    Connection onClose = inspector->CloseEvent().connect([&] {
        // Inside Close, the window's item is still unsaved, shows the typed subject, and the
        // window is still counted.
        seen = {shown->Saved(), shown->Subject(), app->Inspectors()->Count()};
        // Closing the item from inside the event saves it.
        shown->Close(olSave);
    });
    // The window is discarded, yet the item's own Close(olSave) inside the handler saves the typed
    // subject. The other session confirms it.
    inspector->Close(olDiscard);
    EXPECT_FALSE(seen.saved);
    EXPECT_EQ(seen.subject, QStringLiteral("Typed"));
    EXPECT_EQ(seen.inspectors, 1);
    EXPECT_EQ(app->Inspectors()->Count(), 0);
    EXPECT_EQ(otherNs->GetItemFromID(post->EntryID())->Subject(), QStringLiteral("Typed"));

    // What a print-out printed.
    user::clearPrintedItems();
    ItemPtr mail = app->CreateItem(olMailItem);
    mail->set(QStringLiteral("HTMLBody"), QStringLiteral("<p>Ticket 7</p>"));
    mail->PrintOut();
    // The print-out records one entry, an empty string for this unsaved mail, while the printed
    // text is its HTML body.
    EXPECT_EQ(user::printedItems(), std::vector<QString>{QString()});
    EXPECT_EQ(user::printedTexts(), std::vector<QString>{QStringLiteral("<p>Ticket 7</p>")});
}

// ---- Heartbeats ------------------------------------------------------------------------------

TEST_F(EventsTest, ASessionIsAliveWhileItsHeartbeatGoesOnAndDeadOnceItStopsEndsOrItsProcessIsGone)
{
    const QString mine = SessionID(*app);
    const QString theirs = SessionID(*other);
    ASSERT_FALSE(mine.isEmpty());
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(SessionAlive(*app, mine));
    EXPECT_TRUE(SessionAlive(*app, theirs));
    // An empty id or an unknown id is never alive.
    EXPECT_FALSE(SessionAlive(*app, QString()));
    EXPECT_FALSE(SessionAlive(*app, QStringLiteral("0123456789ABCDEF")));

    // A process killed on this machine: its record is fresh, its process gone.
    QProcess gone;
    // Running `true` to its end gives the pid of a process that no longer exists.
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    const ApplicationPtr killed = openSeparateSession(profile);
    const QString killedId = SessionID(*killed);
    {
        // The killed session's record stays fresh but points at the exited pid, so it is judged
        // dead by its process.
        access::Stmt q(access::db(killed->session()).handle(), "UPDATE heartbeats SET pid=? WHERE session_id=?");
        q.bind(1, gonePid).bind(2, killedId).run();
    }
    EXPECT_FALSE(SessionAlive(*app, killedId));

    // A heartbeat that stopped (a process hanging, or on another machine).
    access::stopHeartbeat(other->session());
    EXPECT_FALSE(SessionAlive(*app, theirs));
    EXPECT_FALSE(SessionAlive(*other, theirs));

    // A session that ended removes its record.
    ApplicationPtr ended = openSeparateSession(profile);
    const QString endedId = SessionID(*ended);
    EXPECT_TRUE(SessionAlive(*app, endedId));
    // Ending the session removes its record, so it is no longer alive.
    ended.reset();
    EXPECT_FALSE(SessionAlive(*app, endedId));
}

// A program that ends with exit() (Qt does when the display goes) destroys
// its static objects, and those holding a store connection still commit:
// such a commit must still wake the other processes (and not read the freed
// notes of whom to wake). The child ends with 7 only when the commit made in
// its last at-exit step reached a listener of the store's folder.
TEST(WakeAtExitTest, AConnectionCommittingWhileTheProgramEndsStillWakesTheOthers)
{
    // The threadsafe style re-runs the test binary for the child, so it starts with nothing built
    // yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing of this file's made yet
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("store.db"));
    // The listener is static so that the atexit function, a captureless lambda, can reach it.
    static int listener = -1;
    EXPECT_EXIT(
        {
            ::mallopt(M_PERTURB, 0xa5);
            // Registered before the connection's wake notes are made, so it
            // runs after they would have been destroyed.
            static std::unique_ptr<access::Db> held;
            std::atexit([] {
                char note;
                // Pending datagrams are drained first, so only a wake caused by the commit below
                // is counted.
                while (::recv(listener, &note, 1, MSG_DONTWAIT) == 1) {
                }
                // This commit happens during exit. The exit code is 7 if a wake datagram then
                // reaches the listener, and 3 if not.
                held->exec("INSERT INTO t VALUES (1)");
                ::_exit(::recv(listener, &note, 1, MSG_DONTWAIT) == 1 ? 7 : 3);
            });
            held = std::make_unique<access::Db>(file, access::Db::Open::Create);
            const QByteArray wake = QFile::encodeName(dir.filePath(QStringLiteral("wake")));
            ::mkdir(wake.constData(), 0700);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            const QByteArray path = wake + "/listener";
            std::memcpy(a.sun_path, path.constData(), path.size());
            listener = ::socket(AF_UNIX, SOCK_DGRAM, 0);
            if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
                ::_exit(2);
            held->exec("CREATE TABLE t(x)");
            std::exit(0);
        },
        ::testing::ExitedWithCode(7), "");
}
