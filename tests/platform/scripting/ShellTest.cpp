/*
 * Exercises the scripting shell objects created by ProgID: registry access through WshShell,
 * environment expansion, Run, and the folder and item verbs of ShellApplication. Each ShellTest
 * points the registry at an ini file in its own temporary folder through QUILLON_REGISTRY before
 * the components are registered and the shell is made, so registry values start fresh in each
 * test. Programs, links and verbs started through the shell are read back from the fixture's
 * RecordingStarter in call order. The last test checks the ProgID table itself and the switch that
 * blocks one ProgID.
 */
#include "platform/com/Com.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/scripting/Scripting.h"
#include "platform/scripting/Shell.h"
#include "platform/win/Launcher.h"
#include "platform/win/Registry.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace scripting;
using Kind = win::RecordingStarter::Kind;

namespace {
using testsupport::errorOf;

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before registering and creating the shell, so its registry reads and writes go to
        // this test's own file.
        qputenv("QUILLON_REGISTRY", QFile::encodeName(m_folder.file(QStringLiteral("registry.ini"))));
        scripting::registerComponents();
        m_shell = com::CreateObjectAs<WshShell>(QStringLiteral("Wscript.Shell"));
    }
    void TearDown() override { qunsetenv("QUILLON_REGISTRY"); }
    // Writes a one-byte file into the temporary folder; executable adds the owner execute bit so
    // the file can stand for a program.
    void make(const QString& name, bool executable)
    {
        QFile f(m_folder.file(name));
        // An ASSERT in a void helper returns only from make; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    testsupport::TempFolder m_folder;
    std::shared_ptr<WshShell> m_shell;
    // entries() lists the starts requested through the shell while the fixture lives, in order, so
    // the tests index it from 0.
    win::RecordingStarter m_started;
};

// The registry test reads this value back under a longer root name and a different letter case.
const QString kValue = QStringLiteral("HKCU\\Software\\Veldmark\\Quillon\\ProblemTypeRemember");
}  // namespace

TEST_F(ShellTest, RegistryThroughTheShell)
{
    // A value never written fails with this HRESULT; the second delete at the end expects the same
    // number once the value is gone.
    EXPECT_EQ(errorOf([&] { m_shell->RegRead(kValue); }), static_cast<int32_t>(0x80070002));
    // Written as REG_SZ, the integer comes back as the string 1, while the REG_DWORD write below
    // reads back as a Long.
    m_shell->RegWrite(kValue, int32_t(1), QStringLiteral("REG_SZ"));
    // The long root name and the lower-case value name still find the value, so the HKCU alias and
    // letter case do not matter in lookups.
    const vb::Variant v = m_shell->RegRead(QStringLiteral("HKEY_CURRENT_USER\\Software\\Veldmark\\Quillon\\problemtyperemember"));
    EXPECT_TRUE(v.isString());
    EXPECT_EQ(v.toString(), QStringLiteral("1"));

    m_shell->RegWrite(QStringLiteral("HKCU\\Software\\Test\\LoadBehavior"), int32_t(3), QStringLiteral("REG_DWORD"));
    EXPECT_EQ(m_shell->RegRead(QStringLiteral("HKCU\\Software\\Test\\LoadBehavior")).type(), vb::VarType::Long);
    // REG_MULTI is not an accepted type name and raises InvalidCall.
    EXPECT_EQ(errorOf([&] { m_shell->RegWrite(kValue, int32_t(1), QStringLiteral("REG_MULTI")); }), vb::err::InvalidCall);

    // Forces registry writes to fail; it is switched off again so the read below and later tests
    // get normal writes.
    win::Registry::setWriteFailure(true);
    EXPECT_EQ(errorOf([&] { m_shell->RegWrite(kValue, QStringLiteral("0")); }), win::regerr::AccessDenied);
    win::Registry::setWriteFailure(false);
    // The refused write left the earlier value in place.
    EXPECT_EQ(m_shell->RegRead(kValue).toString(), QStringLiteral("1"));

    m_shell->RegDelete(kValue);
    EXPECT_EQ(errorOf([&] { m_shell->RegDelete(kValue); }), static_cast<int32_t>(0x80070002));
}

TEST_F(ShellTest, ExpandEnvironmentStrings)
{
    // A value containing a space checks that the value is inserted whole.
    qputenv("USERNAME", "Jo Smith");
    qputenv("QLN_TEST_VALUE", "%USERNAME%");  // values are not expanded again
    struct Case {
        const char* in;
        const char* out;
    };
    // Names match without case; an unset name, a lone percent sign and an empty pair stay as
    // written; in the last case the unpaired percent stays as text and the name after it still
    // expands.
    for (const Case& c : {Case{"%USERNAME%", "Jo Smith"}, Case{"%username%", "Jo Smith"},
                          Case{"a %QLN_TEST_VALUE% b", "a %USERNAME% b"}, Case{"%NOT_SET_X%", "%NOT_SET_X%"},
                          Case{"100%", "100%"}, Case{"%%", "%%"}, Case{"50% %USERNAME%", "50% Jo Smith"}})
        EXPECT_EQ(m_shell->ExpandEnvironmentStrings(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    qunsetenv("QLN_TEST_VALUE");
    qunsetenv("USERNAME");
    // With both variables removed the name is still replaced, so the shell can resolve USERNAME
    // without the value set here.
    EXPECT_NE(m_shell->ExpandEnvironmentStrings(QStringLiteral("%USERNAME%")), QStringLiteral("%USERNAME%"));
}

TEST_F(ShellTest, RunStartsProgramsAndLinks)
{
    make(QStringLiteral("Quillon"), true);
    QString folder = m_folder.path();
    folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Run takes a quoted Windows path with backslashes; the recorded target is the folder's file
    // without .exe, so the suffix is dropped to find the program, and the call returns 0.
    EXPECT_EQ(m_shell->Run(QStringLiteral("\"%1\\Quillon.exe\" Ticket").arg(folder)), 0);
    // Window style 1 and no waiting; a URL is recorded as OpenUrl rather than a program start.
    m_shell->Run(QStringLiteral("http://www.example.org"), 1, false);
    ASSERT_EQ(m_started.entries().size(), 2u);
    EXPECT_EQ(m_started.entries()[0].target, m_folder.file(QStringLiteral("Quillon")));
    EXPECT_EQ(m_started.entries()[0].arguments, QStringList{QStringLiteral("Ticket")});
    EXPECT_EQ(m_started.entries()[1].kind, Kind::OpenUrl);
    // An executable that does not exist raises FileNotFound instead of being recorded.
    EXPECT_EQ(errorOf([&] { m_shell->Run(QStringLiteral("\"%1\\Missing.exe\"").arg(folder)); }),
              win::launcherr::FileNotFound);
}

TEST_F(ShellTest, ShellApplicationVerbs)
{
    make(QStringLiteral("OWCPrint.htm"), false);
    make(QStringLiteral("Tessaro"), true);
    auto shell = com::CreateObjectAs<ShellApplication>(QStringLiteral("Shell.Application"));
    // The folder is given with backslashes throughout and a trailing backslash, as shell paths are
    // written.
    QString folder = m_folder.path() + QStringLiteral("\\");
    folder.replace(QLatin1Char('/'), QLatin1Char('\\'));

    // A folder that does not exist gives nullptr, not an error.
    EXPECT_EQ(shell->NameSpace(folder + QStringLiteral("Missing\\")), nullptr);
    auto ns = shell->NameSpace(folder);
    ASSERT_NE(ns, nullptr);
    EXPECT_EQ(ns->Items()->Item(QStringLiteral("None.exe")), nullptr);
    // ParseName refuses .. and any name that climbs out of the folder, returning nullptr.
    EXPECT_EQ(ns->ParseName(QStringLiteral("..")), nullptr);
    EXPECT_EQ(ns->ParseName(QStringLiteral("../OWCPrint.htm")), nullptr);
    // Only the two files made above are counted.
    EXPECT_EQ(ns->Items()->Count(), 2);

    // Item finds the name without regard to case, and the Print verb is recorded as Kind::Print.
    ns->Items()->Item(QStringLiteral("owcprint.htm"))->InvokeVerb(QStringLiteral("Print"));
    // ParseName accepts the .exe form of the file name, and InvokeVerb with no verb records a
    // Start.
    ns->ParseName(QStringLiteral("Tessaro.exe"))->InvokeVerb();
    ASSERT_EQ(m_started.entries().size(), 2u);
    EXPECT_EQ(m_started.entries()[0].kind, Kind::Print);
    EXPECT_EQ(m_started.entries()[0].target, m_folder.file(QStringLiteral("OWCPrint.htm")));
    EXPECT_EQ(m_started.entries()[1].kind, Kind::Start);
    EXPECT_EQ(m_started.entries()[1].target, m_folder.file(QStringLiteral("Tessaro")));

    // Late bound, the way the shell is usually reached.
    vb::ObjectPtr lateNs = com::CallByName(shell, QStringLiteral("NameSpace"), vb::CallType::Method, {folder}).toObject();
    vb::ObjectPtr items = com::CallByName(lateNs, QStringLiteral("Items"), vb::CallType::Get).toObject();
    // An item that does not exist comes back as an empty object, tested false, instead of raising.
    EXPECT_FALSE(com::CallByName(items, QStringLiteral("Item"), vb::CallType::Method, {QStringLiteral("nothing")}).toObject());
}

TEST(Components, EveryProgIdCreatesItsObjectAndABlockedOneIsMissing)
{
    // ProgIDs match without regard to case, as the three spellings here and in the fixture show.
    scripting::registerComponents();
    EXPECT_NE(com::CreateObjectAs<FileSystemObject>(QStringLiteral("Scripting.FileSystemObject")), nullptr);
    EXPECT_NE(com::CreateObjectAs<WshShell>(QStringLiteral("WScript.Shell")), nullptr);
    EXPECT_NE(com::CreateObjectAs<ShellApplication>(QStringLiteral("shell.application")), nullptr);
    // After blocking, creation fails with CannotCreateObject; unblockAll keeps the block from
    // reaching later tests.
    com::blockProgId(QStringLiteral("Scripting.FileSystemObject"));
    EXPECT_EQ(errorOf([] { com::CreateObject(QStringLiteral("Scripting.FileSystemObject")); }), vb::err::CannotCreateObject);
    com::unblockAll();
}
