/*
 * Checks the process helpers: the user name, the private temporary folder and its clean-up of
 * folders left by ended processes, and the runtime folder's checks on ownership, links and
 * permissions. It also checks GetVersionEx with and without an injected record. EnvGuard changes
 * one environment variable for a scope and restores it, telling "was unset" from "was empty" by
 * m_had.
 */
#include "platform/win/Process.h"
#include "platform/win/RuntimeDir.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Sets an environment variable for one scope.
class EnvGuard {
public:
    // Only the pointer to the name is kept, so the name must outlive the guard; string literals
    // do.
    EnvGuard(const char* name, const char* value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};
}  // namespace

TEST(UserName, UsernameVariableElseLoginName)
{
    {
        // A set USERNAME is returned as it stands, spaces included.
        EnvGuard set("USERNAME", "Anna Svensson");
        EXPECT_EQ(win::userName(), QStringLiteral("Anna Svensson"));
    }
    EnvGuard unset("USERNAME", nullptr);
    // With USERNAME unset, the login name is used and is not empty.
    EXPECT_FALSE(win::userName().isEmpty());
}

// The folder is made once and then returned again on each call. It lies directly under
// QDir::tempPath(), has no trailing '/', and is open to its owner alone (0700).
TEST(TempFolder, PrivateToThisProcessAndStable)
{
    const QString folder = win::tempFolder();
    EXPECT_EQ(win::tempFolder(), folder);
    EXPECT_TRUE(folder.startsWith(QDir::tempPath() + QLatin1Char('/')));
    EXPECT_FALSE(folder.endsWith(QLatin1Char('/')));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder left by a process that no longer runs is removed by the next
    // process that makes its own (pid 0x7ffffffe does not run).
    const QString stale = QDir::tempPath() + QStringLiteral("/quillon-tmp-2147483646-abcdef");
    ASSERT_TRUE(QDir().mkpath(stale + QStringLiteral("/inner")));
    // The next call sees its folder gone and makes a new one, and making one is when stale folders
    // are removed.
    QDir(folder).removeRecursively();  // forces a new folder on the next call
    const QString next = win::tempFolder();
    EXPECT_NE(next, folder);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo(next).isDir());
}

namespace {
// Collects every message text while keepWarning is installed; the message type is ignored.
QStringList g_warnings;
void keepWarning(QtMsgType, const QMessageLogContext&, const QString& text) { g_warnings << text; }
}  // namespace

// HOME points into a temporary root, so the fallback is <home>/.cache/quillon-runtime-<host> and
// the result <fallback>/quillon/windows. An empty expected value means the folder is refused. The
// warning field must appear in the joined messages, or none may be logged at all.
TEST(RuntimeFolder, OnlyAFolderOfThisUserUnderItsOwnHomeOrRuntimeDir)
{
    testsupport::TempFolder root;
    const QString home = root.file(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.cache")));
    EnvGuard homeGuard("HOME", QFile::encodeName(home).constData());
    // Zeroed, and at most size-1 bytes are written, so the name stays terminated even when cut
    // off.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const QString fallback = home + QStringLiteral("/.cache/quillon-runtime-") + QString::fromLocal8Bit(host);
    const QString outside = root.file(QStringLiteral("outside"));
    QDir().mkpath(outside);

    const struct Case {
        const char* what;
        QByteArray runtimeDir;  // empty: unset
        std::function<void()> prepare;
        QString expected;  // empty: refused
        QString warning;   // a part of the message; empty: none
    } cases[] = {
        {"no runtime dir: the home's own folder", {}, [] {}, fallback + QStringLiteral("/quillon/windows"), {}},
        {"a shared runtime dir is refused", "/tmp", [] {}, fallback + QStringLiteral("/quillon/windows"),
         QStringLiteral("XDG_RUNTIME_DIR is no private folder")},
        {"a link in its place", {}, [&] { QFile::link(outside, fallback); }, {}, QStringLiteral("is no folder")},
        {"a folder open to all is closed", {},
         [&] {
             QDir().mkpath(fallback);
             // Qt permission flags: 0x7777 sets read, write and execute for owner, user, group and
             // others; the call must close this to 0700 without a warning.
             QFile::setPermissions(fallback, QFileDevice::Permissions(0x7777));
         },
         fallback + QStringLiteral("/quillon/windows"), {}},
        {"a folder of another user", {},
         [&] {
             QDir().mkpath(fallback);
             if (::geteuid() == 0)
                 (void)::chown(QFile::encodeName(fallback).constData(), 4242, 4242);
         },
         {}, QStringLiteral("belongs to another user")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Changing a folder's owner needs root, so this case is skipped for others.
        if (QString(c.what).contains(QLatin1String("another user")) && ::geteuid() != 0)
            continue;  // only root can give a folder away
        // Both a link and a folder are removed, so each case starts with nothing at the fallback
        // path.
        QFile::remove(fallback);
        QDir(fallback).removeRecursively();
        c.prepare();
        EnvGuard runtime("XDG_RUNTIME_DIR", c.runtimeDir.isEmpty() ? nullptr : c.runtimeDir.constData());
        g_warnings.clear();
        // The handler is installed only around the call and then restored, so messages of other
        // code still go to the previous handler.
        const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
        const QString folder = win::detail::runtimeFolder(QStringLiteral("windows"));
        qInstallMessageHandler(previous);
        EXPECT_EQ(folder, c.expected);
        if (!folder.isEmpty()) {
            struct stat st {};
            // lstat, so a link at the fallback is checked itself, not its target.
            ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
        if (c.warning.isEmpty())
            EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(u'\n').toStdString();
        else
            EXPECT_TRUE(g_warnings.join(u'\n').contains(c.warning)) << g_warnings.join(u'\n').toStdString();
    }
    // The link case must never write through the link into its target.
    EXPECT_TRUE(QDir(outside).isEmpty());
}

TEST(OsVersion, RealRecordAndInjectedOne)
{
    // Without an injected record, the real one reports platformId 0.
    const win::OsVersionInfo real = win::GetVersionEx();
    EXPECT_EQ(real.osVersionInfoSize, 148u);
    EXPECT_EQ(real.platformId, 0u);  // no Windows family here
    EXPECT_GT(real.majorVersion, 0u);

    win::OsVersionInfo nt;
    nt.platformId = 2;
    nt.majorVersion = 5;
    nt.minorVersion = 1;
    win::setVersionInfo(nt);
    EXPECT_EQ(win::GetVersionEx().majorVersion, 5u);
    EXPECT_EQ(win::GetVersionEx().platformId, 2u);
    // nullopt drops the injected record, and the real one is returned again.
    win::setVersionInfo(std::nullopt);
    EXPECT_EQ(win::GetVersionEx().platformId, 0u);
}
