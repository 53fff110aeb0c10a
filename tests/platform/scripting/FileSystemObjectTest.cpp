/*
 * Tests the FileSystemObject against a temporary folder. It passes Windows-style paths with
 * backslashes and checks what lands on disk through Qt paths with forward slashes. The FsoTest
 * fixture owns the folder and one FileSystemObject per test, and win() builds the backslash form
 * of a path inside that folder. Hooks in faults mark files read-only or locked to provoke
 * permission errors, and TearDown clears them after each test. Failures are checked as numbers
 * from errorOf, which runs a step and reports the error it raised.
 */
#include "platform/scripting/FileSystemObject.h"
#include "platform/vb/DateTime.h"
#include "platform/win/Process.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace scripting;

namespace {
using testsupport::errorOf;

using testsupport::readBytes;
using testsupport::writeFile;

class FsoTest : public ::testing::Test {
protected:
    // Clears read-only marks and locks set through faults, so a test that stops early cannot leave
    // them for the next one.
    void TearDown() override { faults::clear(); }
    // The folder as the system writes it, with "\".
    QString win(const QString& name = {}) const
    {
        // An empty name gives the folder itself with no trailing separator. Otherwise "\" and the
        // name are appended and every "/" becomes "\", e.g. folder /tmp/x with "a.txt" gives
        // \tmp\x\a.txt.
        QString p = m_folder.path() + (name.isEmpty() ? QString() : QStringLiteral("\\") + name);
        return p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    testsupport::TempFolder m_folder;
    FileSystemObject fso;
};
}  // namespace

TEST_F(FsoTest, AnsiTextRoundTripWithBackslashPaths)
{
    // The text mixes characters the code page has with one it lacks, so both the byte mapping and
    // the "?" replacement are exercised.
    const QString text = QStringLiteral("Provider=SQLOLEDB.1;Data Source=M\u00fcller \u201eHQ\u201d \u20ac\r\n\u4E2D");
    // The second argument true allows overwriting; the third, false, asks for ANSI rather than
    // Unicode output.
    auto out = fso.CreateTextFile(win(QStringLiteral("DBConnection.txt")), true, false);
    out->Write(text);
    out->Close();
    // On disk: "/" path, Windows-1252 bytes, "?" for what the code page lacks, no line end added.
    EXPECT_EQ(readBytes(m_folder.file(QStringLiteral("DBConnection.txt"))),
              QByteArray("Provider=SQLOLEDB.1;Data Source=M\xfcller \x84HQ\x94 \x80\r\n?"));
    // Opened under another case of the name, which must still find the file written above.
    auto in = fso.OpenTextFile(win(QStringLiteral("dbconnection.TXT")), ForReading);
    // The unmapped character already comes back as "?", so the loss happens when writing, not when
    // reading.
    EXPECT_EQ(in->ReadAll(), QString(text).replace(QChar(0x4E2D), QLatin1Char('?')));
    EXPECT_EQ(errorOf([&] { in->ReadAll(); }), 62);  // at the end

    // Unicode files carry the byte-order mark.
    auto uni = fso.CreateTextFile(win(QStringLiteral("u.txt")), true, true);
    uni->Write(QStringLiteral("A\u4E2D"));
    uni->Close();
    // Six bytes: the two-byte mark, then two bytes for each of the two characters.
    EXPECT_EQ(readBytes(m_folder.file(QStringLiteral("u.txt"))), QByteArray("\xFF\xFE" "A\0\x2D\x4E", 6));
    // TristateTrue makes the reader treat the file as Unicode.
    EXPECT_EQ(fso.OpenTextFile(win(QStringLiteral("u.txt")), ForReading, false, TristateTrue)->ReadAll(),
              QStringLiteral("A\u4E2D"));
}

TEST_F(FsoTest, StreamsRefuseTheWrongDirectionAndEmptyFilesAreAtTheEnd)
{
    // The file does not exist yet, so this open must create it.
    auto w = fso.OpenTextFile(win(QStringLiteral("QuillonSettings")), ForWriting, true);
    EXPECT_EQ(errorOf([&] { w->ReadAll(); }), 54);  // reading a write stream
    w->Write(QStringLiteral("1"));
    w->Close();
    // A closed stream raises the same error as one opened in the wrong direction.
    EXPECT_EQ(errorOf([&] { w->Write(QStringLiteral("x")); }), 54);
    EXPECT_EQ(readBytes(m_folder.file(QStringLiteral("QuillonSettings"))), QByteArray("1"));

    auto a = fso.OpenTextFile(win(QStringLiteral("QuillonSettings")), ForAppending);
    // Appending keeps the earlier "1", and WriteLine adds the CR LF that Write did not.
    a->WriteLine(QStringLiteral("2"));
    EXPECT_EQ(readBytes(m_folder.file(QStringLiteral("QuillonSettings"))), QByteArray("12\r\n"));
    // With no mode given the stream reads; ReadLine drops the line end, and the stream is then at
    // its end.
    auto lines = fso.OpenTextFile(win(QStringLiteral("QuillonSettings")));
    EXPECT_EQ(lines->ReadLine(), QStringLiteral("12"));
    EXPECT_TRUE(lines->AtEndOfStream());

    writeFile(m_folder.file(QStringLiteral("empty.txt")), {});
    auto empty = fso.OpenTextFile(win(QStringLiteral("empty.txt")));
    // An empty file is at its end at once, and ReadAll raises the same error as reading past the
    // end.
    EXPECT_TRUE(empty->AtEndOfStream());
    EXPECT_EQ(errorOf([&] { empty->ReadAll(); }), 62);
}

TEST_F(FsoTest, CreateAndOpenFailures)
{
    // Each case pairs a label, a call that must fail, and the error number it must raise.
    struct Case {
        const char* what;
        std::function<void()> step;
        int32_t error;
    };
    writeFile(m_folder.file(QStringLiteral("exists.txt")), "x");
    // The create-without-overwrite case spells the name in another case, so the existing file must
    // be found regardless of case; mode 3 is refused with 5.
    const Case cases[] = {
        {"open missing", [&] { fso.OpenTextFile(win(QStringLiteral("missing.txt"))); }, 53},
        {"create in missing folder", [&] { fso.CreateTextFile(win(QStringLiteral("nofolder\\a.txt"))); }, 76},
        {"create without overwrite", [&] { fso.CreateTextFile(win(QStringLiteral("EXISTS.txt")), false); }, 58},
        {"delete missing", [&] { fso.DeleteFile(win(QStringLiteral("missing.txt"))); }, 53},
        {"get missing file", [&] { fso.GetFile(win(QStringLiteral("missing.txt"))); }, 53},
        {"get missing folder", [&] { fso.GetFolder(win(QStringLiteral("missing"))); }, 76},
        {"bad mode", [&] { fso.OpenTextFile(win(QStringLiteral("exists.txt")), 3); }, 5},
    };
    // The streamed label shows which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.step), c.error) << c.what;
    // None of the failing calls, including the refused create, may change the existing file.
    EXPECT_EQ(readBytes(m_folder.file(QStringLiteral("exists.txt"))), QByteArray("x"));  // nothing lost
}

TEST_F(FsoTest, ReadOnlyAttributeAndLockedFiles)
{
    writeFile(m_folder.file(QStringLiteral("old.htm")), "x");
    faults::setReadOnly(win(QStringLiteral("old.htm")), true);
    // GetFile must report the read-only mark in Attributes.
    EXPECT_TRUE(fso.GetFile(win(QStringLiteral("old.htm")))->Attributes() & ReadOnly);
    EXPECT_EQ(errorOf([&] { fso.DeleteFile(win(QStringLiteral("old.htm"))); }), vb::err::PermissionDenied);
    EXPECT_EQ(errorOf([&] { fso.CreateTextFile(win(QStringLiteral("old.htm"))); }), vb::err::PermissionDenied);
    EXPECT_TRUE(fso.FileExists(win(QStringLiteral("old.htm"))));
    fso.DeleteFile(win(QStringLiteral("old.htm")), true);  // forced: read-only too
    EXPECT_FALSE(fso.FileExists(win(QStringLiteral("old.htm"))));

    // A file in use by another program: nothing may delete, replace or rename it.
    writeFile(m_folder.file(QStringLiteral("OWCPrint.htm")), "old");
    // Locked under a lower-case spelling, so the lock must apply to the same file whatever the
    // case.
    faults::lockFile(win(QStringLiteral("owcprint.htm")));
    // Even the forced delete that worked on the read-only file fails on a locked one.
    EXPECT_EQ(errorOf([&] { fso.DeleteFile(win(QStringLiteral("OWCPrint.htm")), true); }), vb::err::PermissionDenied);
    EXPECT_EQ(errorOf([&] { fso.CreateTextFile(win(QStringLiteral("OWCPrint.htm"))); }), vb::err::PermissionDenied);
    EXPECT_EQ(errorOf([&] { fso.MoveFile(win(QStringLiteral("OWCPrint.htm")), win(QStringLiteral("x.htm"))); }),
              vb::err::PermissionDenied);
    EXPECT_EQ(errorOf([&] { fso.OpenTextFile(win(QStringLiteral("OWCPrint.htm"))); }), vb::err::PermissionDenied);
    // After every refusal the content is unchanged.
    EXPECT_EQ(readBytes(m_folder.file(QStringLiteral("OWCPrint.htm"))), QByteArray("old"));
    // The numbered name beside it is free.
    fso.CreateTextFile(win(QStringLiteral("OWCPrint1.htm")))->Write(QStringLiteral("new"));
    EXPECT_EQ(readBytes(m_folder.file(QStringLiteral("OWCPrint1.htm"))), QByteArray("new"));
    // Unlocks before deleting, so the last delete can succeed.
    faults::unlockFile(win(QStringLiteral("OWCPrint.htm")));
    fso.DeleteFile(win(QStringLiteral("OWCPrint.htm")), true);
}

TEST_F(FsoTest, CopyMoveRenameAndWildcards)
{
    // The brackets in the name must be taken literally, not as a pattern.
    writeFile(m_folder.file(QStringLiteral("cache[1]_form.xml")), "one");
    writeFile(m_folder.file(QStringLiteral("form.xml")), "old");
    // Copying onto an existing file without the overwrite flag raises 58.
    EXPECT_EQ(errorOf([&] { fso.CopyFile(win(QStringLiteral("cache[1]_form.xml")), win(QStringLiteral("form.xml")), false); }),
              58);
    fso.CopyFile(win(QStringLiteral("cache[1]_form.xml")), win(QStringLiteral("form.xml")), true);
    EXPECT_EQ(readBytes(m_folder.file(QStringLiteral("form.xml"))), QByteArray("one"));

    fso.MoveFile(win(QStringLiteral("cache[1]_form.xml")), win(QStringLiteral("cache.x")));
    EXPECT_FALSE(fso.FileExists(win(QStringLiteral("cache[1]_form.xml"))));
    // Moving onto an existing file, matched regardless of case, is refused with 58.
    EXPECT_EQ(errorOf([&] { fso.MoveFile(win(QStringLiteral("cache.x")), win(QStringLiteral("FORM.xml"))); }), 58);

    auto file = fso.GetFile(win(QStringLiteral("cache.x")));
    // setName renames the file within its folder.
    file->setName(QStringLiteral("1.msg"));
    EXPECT_TRUE(fso.FileExists(win(QStringLiteral("1.msg"))));
    // A new name that reaches another folder is refused with 52, and one that matches an existing
    // file with 58.
    EXPECT_EQ(errorOf([&] { file->setName(QStringLiteral("..\\escape.msg")); }), 52);
    EXPECT_EQ(errorOf([&] { file->setName(QStringLiteral("form.xml")); }), 58);

    // A name that holds "*" itself is one file, not a pattern.
    writeFile(m_folder.file(QStringLiteral("*.xml")), "literal");
    // When a file of exactly that name exists, only it is deleted, so form.xml stays.
    fso.DeleteFile(win(QStringLiteral("*.xml")));
    EXPECT_FALSE(QFileInfo::exists(m_folder.file(QStringLiteral("*.xml"))));
    EXPECT_TRUE(fso.FileExists(win(QStringLiteral("form.xml"))));

    // With no literal match the name acts as a case-insensitive pattern: form.xml goes and 1.msg
    // stays.
    fso.DeleteFile(win(QStringLiteral("*.XML")));
    EXPECT_FALSE(fso.FileExists(win(QStringLiteral("form.xml"))));
    EXPECT_TRUE(fso.FileExists(win(QStringLiteral("1.msg"))));
    // A pattern that matches nothing raises 53 rather than doing nothing.
    EXPECT_EQ(errorOf([&] { fso.DeleteFile(win(QStringLiteral("*.none"))); }), 53);
}

TEST_F(FsoTest, FilesFoldersAndUnicodeNames)
{
    // mkpath creates both folder levels.
    QDir().mkpath(m_folder.file(QStringLiteral("Reports2K/Brannock")));
    const QString name = QStringLiteral("Tickets \u201eopen\u201d.htm");
    fso.CreateTextFile(win(QStringLiteral("Reports2K\\Brannock\\") + name))->Write(QStringLiteral("x"));
    // The name is stored as those characters (UTF-8 on disk).
    EXPECT_TRUE(QFileInfo::exists(m_folder.file(QStringLiteral("Reports2K/Brannock/")) + name));
    // Folder lookup ignores case and a trailing backslash.
    EXPECT_TRUE(fso.FolderExists(win(QStringLiteral("reports2k\\BRANNOCK\\"))));

    // The path has a doubled backslash before the name, which must still resolve.
    auto file = fso.GetFile(win(QStringLiteral("Reports2K\\Brannock\\")) + QStringLiteral("\\") + name);
    EXPECT_EQ(file->Name(), name);
    // ParentFolder reports the Qt path with "/", not the backslash form.
    EXPECT_EQ(file->ParentFolder()->Path(), m_folder.file(QStringLiteral("Reports2K/Brannock")));
    // Both values are day serials, so 1.0/24 is one hour: the file must count as modified within
    // the last hour.
    const double age = vb::toSerial(QDateTime::currentDateTime()) - file->DateLastModified().serial;
    EXPECT_LT(std::abs(age), 1.0 / 24);

    // Climbing to the root: names equal short names here; the root has none.
    FolderPtr folder = file->ParentFolder();
    int levels = 0;
    // Walks up to the root; at each level the short name must equal the name.
    while (!folder->IsRootFolder()) {
        EXPECT_EQ(folder->Name(), folder->ShortName());
        folder = folder->ParentFolder();
        ++levels;
    }
    // Brannock, Reports2K and the temporary folder itself lie between the file and the root, so
    // the count exceeds two.
    EXPECT_GT(levels, 2);
    EXPECT_EQ(folder->Path(), QStringLiteral("/"));
    EXPECT_EQ(folder->ParentFolder(), nullptr);
    EXPECT_EQ(fso.GetFolder(win(QStringLiteral("Reports2K")))->SubFolders().at(0)->Name(), QStringLiteral("Brannock"));

    // TemporaryFolder resolves to the folder that win::tempFolder reports.
    EXPECT_EQ(fso.GetSpecialFolder(TemporaryFolder)->Path(), win::tempFolder());
    // A temp name is "rad", five upper-case hex digits and ".tmp".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^rad[0-9A-F]{5}\\.tmp$")).match(fso.GetTempName()).hasMatch());
}

TEST_F(FsoTest, ProgramsAreFoundByTheirWindowsName)
{
    // A file with no extension, written as a shell script.
    writeFile(m_folder.file(QStringLiteral("QuillonSettings")), "#!/bin/sh\n");
    // FileExists accepts the name with ".exe" appended and ignores case.
    EXPECT_TRUE(fso.FileExists(win(QStringLiteral("QUILLONSETTINGS.exe"))));
    EXPECT_TRUE(fso.FileExists(win(QStringLiteral("quillonsettings"))));
    // A different base name does not match, even with ".exe".
    EXPECT_FALSE(fso.FileExists(win(QStringLiteral("Quillon.exe"))));
    EXPECT_FALSE(fso.FileExists(win()));  // a folder is no file
}

TEST(FsoText, PathHelpers)
{
    FileSystemObject fso;
    struct Case {
        QString path, name, base, ext, parent;
    };
    // Both "\" and "/" separate. A trailing separator is dropped first, so "C:\Temp\" names Temp
    // inside C:. A dot in a folder name gives no extension, and a path with no separator has an
    // empty parent.
    const Case cases[] = {
        {"C:\\Temp\\cache[1]_form.xml", "cache[1]_form.xml", "cache[1]_form", "xml", "C:\\Temp"},
        {"/tmp/a.b/c", "c", "c", "", "/tmp/a.b"},
        {"C:\\Temp\\", "Temp", "Temp", "", "C:"},
        {"plain.txt", "plain.txt", "plain", "txt", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fso.GetFileName(c.path), c.name) << c.path.toStdString();
        EXPECT_EQ(fso.GetBaseName(c.path), c.base) << c.path.toStdString();
        EXPECT_EQ(fso.GetExtensionName(c.path), c.ext) << c.path.toStdString();
        EXPECT_EQ(fso.GetParentFolderName(c.path), c.parent) << c.path.toStdString();
    }
    // BuildPath inserts "\" only when the folder lacks a trailing separator; a "/" already there
    // is kept as it is.
    EXPECT_EQ(fso.BuildPath(QStringLiteral("C:\\Apps"), QStringLiteral("Quillon.exe")), QStringLiteral("C:\\Apps\\Quillon.exe"));
    EXPECT_EQ(fso.BuildPath(QStringLiteral("/opt/q/"), QStringLiteral("Quillon")), QStringLiteral("/opt/q/Quillon"));
}
