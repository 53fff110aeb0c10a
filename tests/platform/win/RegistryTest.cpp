/*
 * Checks win::Registry, a registry kept in a file named by QUILLON_REGISTRY. Each test gets an
 * empty store in its temporary folder. Values are addressed as root\key\name: roots and names
 * compare without case, and a trailing '\' addresses a key's default value. The tests cover DWORD
 * values, error numbers from win::regerr, skipped damaged lines, and reads and writes shared with
 * helper processes. They also cover the class and add-in registrations kept in the same store.
 */
#include "platform/com/Com.h"
#include "platform/vb/Error.h"
#include "platform/win/Registry.h"
#include "tests/platform/win/HelperProcess.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using win::Registry;

namespace {
// Ends in '\', so a value name can be appended directly.
const QString kKey = QStringLiteral("HKCU\\Software\\Veldmark\\Quillon\\");

// Every test gets a store of its own; helpers started meanwhile use it too.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("QUILLON_REGISTRY", QFile::encodeName(m_folder.file(QStringLiteral("registry.ini")))); }
    void TearDown() override
    {
        qunsetenv("QUILLON_REGISTRY");
        // Reset here so a test that fails while writes are refused does not leak the failure into
        // the next test.
        Registry::setWriteFailure(false);
    }
    testsupport::TempFolder m_folder;
};

using testsupport::errorOf;

}  // namespace

// readString returns an optional: empty means the value is missing, while an engaged empty string
// is a value written as "".
TEST_F(RegistryTest, MissingIsToldApartFromEmpty)
{
    EXPECT_FALSE(Registry::readString(kKey + QStringLiteral("Folder EntryID")));
    Registry::writeString(kKey + QStringLiteral("Folder EntryID"), QString());
    const auto empty = Registry::readString(kKey + QStringLiteral("Folder EntryID"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    // Another value of the same key stays missing.
    EXPECT_FALSE(Registry::readString(kKey + QStringLiteral("Folder StoreID")));
}

// HKCU and HKEY_CURRENT_USER are the same root. A write in another case updates the existing value
// instead of adding one.
TEST_F(RegistryTest, NamesAndRootsCompareWithoutCase)
{
    Registry::writeString(kKey + QStringLiteral("StatusRemember"), QStringLiteral("1"));
    EXPECT_EQ(Registry::readString(QStringLiteral("HKEY_CURRENT_USER\\software\\VELDMARK\\quillon\\statusremember")),
              QStringLiteral("1"));
    Registry::writeString(QStringLiteral("hkcu\\Software\\Veldmark\\Quillon\\STATUSREMEMBER"), QStringLiteral("0"));
    EXPECT_EQ(Registry::readString(kKey + QStringLiteral("StatusRemember")), QStringLiteral("0"));
    // One value, kept under the name it was first written with.
    EXPECT_EQ(Registry::valueNames(kKey), QStringList{QStringLiteral("StatusRemember")});
}

// The names contain quotes, '=' and brackets, and the values contain backslashes, CR LF, tabs,
// surrogate pairs, only spaces and shell characters. Every value must read back unchanged through
// a name in another case.
TEST_F(RegistryTest, OddTextsReadBackAsGiven)
{
    const QStringList values = {
        QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk"),
        QStringLiteral("quote \" and = and [x] ; not a comment"),
        QStringLiteral("two\r\nlines\tand tab"),
        QStringLiteral("\u201eGr\u00fc\u00dfe\u201d \u20ac \U0001F600"),
        QStringLiteral("   "),
        QStringLiteral("$(rm -rf ~); `id` %USERNAME%"),
    };
    for (int i = 0; i < values.size(); ++i)
        Registry::writeString(kKey + QStringLiteral("Name \"%1\" = [odd]").arg(i), values[i]);
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(Registry::readString(kKey + QStringLiteral("name \"%1\" = [ODD]").arg(i)), values[i]) << i;
}

TEST_F(RegistryTest, DwordValuesAndDefaultValue)
{
    Registry::writeDword(QStringLiteral("HKCU\\Software\\Test\\Number"), 3);
    const auto v = Registry::read(QStringLiteral("HKCU\\Software\\Test\\Number"));
    ASSERT_TRUE(v);
    // A DWORD keeps its type, and readString gives it as decimal text, "3".
    EXPECT_EQ(v->type, win::RegType::DWord);
    EXPECT_EQ(v->number, 3u);
    EXPECT_EQ(Registry::readString(QStringLiteral("HKCU\\Software\\Test\\Number")), QStringLiteral("3"));

    // The trailing '\' writes the key's default value. remove returns true when a value was
    // removed and false when there was none.
    Registry::writeString(QStringLiteral("HKCU\\Software\\Test\\"), QStringLiteral("default"));
    EXPECT_EQ(Registry::readString(QStringLiteral("HKCU\\Software\\Test\\")), QStringLiteral("default"));
    EXPECT_TRUE(Registry::remove(QStringLiteral("HKCU\\Software\\Test\\")));
    EXPECT_FALSE(Registry::readString(QStringLiteral("HKCU\\Software\\Test\\")));
    EXPECT_FALSE(Registry::remove(QStringLiteral("HKCU\\Software\\Test\\")));
}

TEST_F(RegistryTest, BadRootsAndRefusedWrites)
{
    // An unknown root or a path without '\' reads as missing, while writing to an unknown root
    // raises NotFound.
    EXPECT_FALSE(Registry::readString(QStringLiteral("HKXX\\Software\\Value")));
    EXPECT_FALSE(Registry::readString(QStringLiteral("NoSeparator")));
    EXPECT_EQ(errorOf([] { Registry::writeString(QStringLiteral("HKXX\\Software\\Value"), QStringLiteral("x")); }),
              win::regerr::NotFound);

    // While setWriteFailure is on, writes raise AccessDenied and store nothing, as the read after
    // it shows.
    Registry::setWriteFailure(true);
    EXPECT_EQ(errorOf([] { Registry::writeString(kKey + QStringLiteral("Minutes"), QStringLiteral("x")); }),
              win::regerr::AccessDenied);
    Registry::setWriteFailure(false);
    EXPECT_FALSE(Registry::readString(kKey + QStringLiteral("Minutes")));
}

TEST_F(RegistryTest, DamagedLinesInTheStoreAreSkipped)
{
    // location() is the store's file path, written here by hand.
    QFile f(Registry::location());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Lines that do not parse are skipped: text before any key, a DWORD with non-hex digits, a
    // line without '=', and an unclosed quote. A later write must keep the valid value.
    f.write("garbage\n[HKEY_CURRENT_USER\\Software\\Veldmark\\Quillon]\n\"Folder Name\"=\"Helpdesk\"\n"
            "\"Broken\"=dword:zz\nnot a value\n\"Unclosed=\"x\n");
    f.close();
    EXPECT_EQ(Registry::readString(kKey + QStringLiteral("Folder Name")), QStringLiteral("Helpdesk"));
    EXPECT_FALSE(Registry::readString(kKey + QStringLiteral("Broken")));
    Registry::writeString(kKey + QStringLiteral("Folder Path"), QStringLiteral("\\\\Mailbox\\Helpdesk"));
    EXPECT_EQ(Registry::readString(kKey + QStringLiteral("Folder Name")), QStringLiteral("Helpdesk"));
}

// The helper's "regread" prints "value:" and the value, or "missing"; "regwrite" prints "done".
TEST_F(RegistryTest, WritesAreSeenByOtherProcessesBothWays)
{
    Registry::writeString(kKey + QStringLiteral("Folder StoreID"), QStringLiteral("0000ABCD"));
    EXPECT_EQ(HelperProcess::run({QStringLiteral("regread"), kKey + QStringLiteral("folder storeid")}),
              QStringLiteral("value:0000ABCD"));
    EXPECT_EQ(HelperProcess::run({QStringLiteral("regread"), kKey + QStringLiteral("Folder EntryID")}),
              QStringLiteral("missing"));

    // The other process writes; this one's next read sees it (no cache), and
    // the value written here before is kept (last write wins per value).
    EXPECT_EQ(HelperProcess::run({QStringLiteral("regwrite"), kKey + QStringLiteral("Folder EntryID"), QStringLiteral("EF01")}),
              QStringLiteral("done"));
    EXPECT_EQ(Registry::readString(kKey + QStringLiteral("Folder EntryID")), QStringLiteral("EF01"));
    EXPECT_EQ(Registry::readString(kKey + QStringLiteral("Folder StoreID")), QStringLiteral("0000ABCD"));
}

TEST_F(RegistryTest, WritesOfTwoProcessesAtOnceAreAllKept)
{
    constexpr int kCount = 40;
    // The helper writes kCount values while this process writes its own kCount. Afterwards all 80
    // must be there, so no write of either process may be lost.
    HelperProcess other({QStringLiteral("regwritemany"), kKey + QStringLiteral("Other"), QString::number(kCount)});
    for (int i = 0; i < kCount; ++i)
        Registry::writeString(kKey + QStringLiteral("Mine") + QString::number(i), QString::number(i));
    EXPECT_EQ(other.line(), QStringLiteral("done"));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(Registry::readString(kKey + QStringLiteral("Mine") + QString::number(i)), QString::number(i));
        EXPECT_EQ(Registry::readString(kKey + QStringLiteral("Other") + QString::number(i)), QString::number(i));
    }
}

TEST_F(RegistryTest, ClassAndAddinRegistrations)
{
    // Installing the standard registrations does not register this ProgID, so its registration
    // below is the test's own.
    win::installClassRegistrations();
    EXPECT_FALSE(com::isRegistered(QStringLiteral("QuillonClientTools.cButtonHolder")));
    win::registerInprocServer(QStringLiteral("QuillonClientTools.cButtonHolder"), QStringLiteral("/nowhere/libaddin.so"),
                              QStringLiteral("quillonCreate"));
    // ProgIDs are found without case.
    EXPECT_TRUE(com::isRegistered(QStringLiteral("quillonclienttools.cbuttonholder")));
    // A registered library that cannot be loaded is "cannot create".
    EXPECT_EQ(errorOf([] { com::CreateObject(QStringLiteral("QuillonClientTools.cButtonHolder")); }),
              vb::err::CannotCreateObject);
    win::unregisterInprocServer(QStringLiteral("QuillonClientTools.cButtonHolder"));
    EXPECT_FALSE(com::isRegistered(QStringLiteral("QuillonClientTools.cButtonHolder")));
    // A ProgID containing '\' is refused with InvalidCall.
    EXPECT_EQ(errorOf([] { win::registerInprocServer(QStringLiteral("A\\B"), QStringLiteral("x"), QStringLiteral("y")); }),
              vb::err::InvalidCall);

    // The last field is the load behaviour, and it is stored as a DWORD under the add-in's key, as
    // checked below.
    win::registerOutlookAddin({QStringLiteral("QuillonClientTools.Connect"), QStringLiteral("Quillon for Outlook Client Tools"),
                               QStringLiteral("Quillon for Outlook Client Tools"), 3});
    const auto addins = win::outlookAddins();
    ASSERT_EQ(addins.size(), 1u);
    EXPECT_EQ(addins[0].progId, QStringLiteral("QuillonClientTools.Connect"));
    EXPECT_EQ(addins[0].friendlyName, QStringLiteral("Quillon for Outlook Client Tools"));
    EXPECT_EQ(addins[0].loadBehavior, 3u);
    EXPECT_EQ(Registry::read(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Outlook\\Addins\\"
                                            "QuillonClientTools.Connect\\LoadBehavior"))
                  ->type,
              win::RegType::DWord);
    win::unregisterOutlookAddin(QStringLiteral("QuillonClientTools.Connect"));
    EXPECT_TRUE(win::outlookAddins().empty());
}
