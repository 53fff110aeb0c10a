// Windows-style paths on this file system: "\" read as "/", names found in
// any letter case.
#include "platform/vb/Paths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(Paths, WindowsNamesResolveOnThisFileSystem)
{
    testsupport::TempFolder folder;
    // The folder names on disk use mixed case. Every lookup below spells them differently.
    QDir().mkpath(folder.file(QStringLiteral("Reports2K/Brannock")));
    // The file name holds non-ASCII quotation marks. Only the ASCII letters around them change
    // case in the lookup.
    QFile f(folder.file(QStringLiteral("Reports2K/Brannock/Report \u201eA\u201d.htm")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString win = QString(folder.path()).replace(QLatin1Char('/'), QLatin1Char('\\'));
    // resolveExisting answers with each part spelled as it is on disk, with "/" in place of "\".
    EXPECT_EQ(vb::resolveExisting(win + QStringLiteral("\\reports2k\\BRANNOCK\\report \u201ea\u201d.HTM")), f.fileName());
    // A trailing backslash comes back as a trailing slash.
    EXPECT_EQ(vb::resolveExisting(win + QStringLiteral("\\Reports2K\\Brannock\\")),
              folder.file(QStringLiteral("Reports2K/Brannock/")));
    EXPECT_TRUE(vb::resolveExisting(win + QStringLiteral("\\Reports2K\\Missing")).isEmpty());
    // The existing folder takes its disk spelling, and the new last part stays as given.
    EXPECT_EQ(vb::resolveForCreate(win + QStringLiteral("\\REPORTS2K\\New.txt")), folder.file(QStringLiteral("Reports2K/New.txt")));

    struct Case {
        const char* name;
        bool plain;
    };
    // A plain name is not empty, not "." or "..", and holds neither separator. Spaces and
    // non-ASCII characters are allowed.
    for (const Case& c : {Case{"OWCPrint.htm", true}, Case{"", false}, Case{"..", false}, Case{".", false},
                          Case{"a/b", false}, Case{"..\\x", false}, Case{"1 2 \xe2\x80\x9e.msg", true}})
        EXPECT_EQ(vb::isPlainName(QString::fromUtf8(c.name)), c.plain) << c.name;
}
