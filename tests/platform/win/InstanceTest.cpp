/*
 * Checks previous-instance detection across processes. registerInstance and otherInstanceRunning
 * run here against a helper started with "instance" that registers the same program name. The
 * helper prints "ready 1" when it saw another instance and "ready 0" when it did not. Each test
 * uses its own program name and unregisters it at the end.
 */
#include "platform/vb/Runtime.h"
#include "platform/win/Process.h"
#include "tests/platform/win/HelperProcess.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(PreviousInstance, SeenWhileTheFirstRunsNotAfterItEnds)
{
    const QString program = QStringLiteral("QuillonSettingsT1");
    // False: no other process has registered this name yet.
    EXPECT_FALSE(win::registerInstance(program));  // this process alone
    EXPECT_FALSE(win::otherInstanceRunning(program));

    HelperProcess second({QStringLiteral("instance"), program});
    EXPECT_EQ(second.line(), QStringLiteral("ready 1"));  // it sees this process
    // The helper's registration is seen while it runs; after finish() it no longer counts.
    EXPECT_TRUE(win::otherInstanceRunning(program));
    // Names differ per program (case and ".exe" do not make another program).
    EXPECT_TRUE(win::otherInstanceRunning(QStringLiteral("QUILLONSETTINGST1.exe")));
    EXPECT_FALSE(win::otherInstanceRunning(QStringLiteral("QuillonExampleDataT1")));

    ASSERT_TRUE(second.finish());
    EXPECT_FALSE(win::otherInstanceRunning(program));
    win::unregisterInstance(program);
}

TEST(PreviousInstance, CrashedProcessDoesNotCount)
{
    const QString program = QStringLiteral("QuillonT2");
    HelperProcess first({QStringLiteral("instance"), program});
    ASSERT_EQ(first.line(), QStringLiteral("ready 0"));
    EXPECT_TRUE(win::otherInstanceRunning(program));
    // SIGKILL leaves the helper's registration behind, and the calls below must not count it as a
    // running instance.
    first.crash();

    EXPECT_FALSE(win::registerInstance(program));
    EXPECT_FALSE(win::otherInstanceRunning(program));
    // Its lock file was removed on the way; this process's own remains.
    HelperProcess next({QStringLiteral("instance"), program});
    EXPECT_EQ(next.line(), QStringLiteral("ready 1"));
    EXPECT_TRUE(next.finish());
    win::unregisterInstance(program);
}

TEST(PreviousInstance, InitProcessSetsTheFlag)
{
    const QString program = QStringLiteral("QuillonExampleDataT3");
    HelperProcess first({QStringLiteral("instance"), program});
    ASSERT_EQ(first.line(), QStringLiteral("ready 0"));
    // initProcess takes the other-instance check into vb::App().prevInstance, and the helper still
    // runs at this point.
    win::initProcess(program);
    EXPECT_TRUE(vb::App().prevInstance);
    EXPECT_TRUE(first.finish());
    // vb::App() is shared by all tests, so the flag is reset here.
    vb::App().prevInstance = false;
    win::unregisterInstance(program);
}
