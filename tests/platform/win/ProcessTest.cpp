#include "platform/win/Process.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// Sets an environment variable for one scope.
class EnvGuard {
public:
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
        EnvGuard set("USERNAME", "Anna Svensson");
        EXPECT_EQ(win::userName(), QStringLiteral("Anna Svensson"));
    }
    EnvGuard unset("USERNAME", nullptr);
    EXPECT_FALSE(win::userName().isEmpty());
}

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
    QDir(folder).removeRecursively();  // forces a new folder on the next call
    const QString next = win::tempFolder();
    EXPECT_NE(next, folder);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo(next).isDir());
}

TEST(OsVersion, RealRecordAndInjectedOne)
{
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
    win::setVersionInfo(std::nullopt);
    EXPECT_EQ(win::GetVersionEx().platformId, 0u);
}
