// Mail from anyone: what the store keeps of crafted mail (NUL bytes, parts it
// cannot split, header bytes in a declared charset, deep nesting) and what
// becomes of hostile attachment names when an attachment is saved.
#include "platform/outlook/Store.h"
#include "tests/support/PlatformFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

using namespace outlook;
using namespace testsupport;

namespace {

// The array is taken by reference, so N counts the closing terminator, and N - 1 keeps every byte,
// including embedded NULs. A plain const char* constructor would stop at the first NUL. For
// example, "a\0b" has N = 4 and gives the 3 bytes a, NUL, b.
template <size_t N>
QByteArray withNul(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

class HostileMailTest : public ProfileTest {
protected:
    // Delivers the raw bytes into the fixture profile's default Inbox through the store. It then
    // reopens the new item through the session by the entry ID that delivery returns.
    MailItemPtr delivered(const QByteArray& mail)
    {
        const QString id = store::deliverMessage(profile, ns->GetDefaultFolder(olFolderInbox)->EntryID(), mail);
        return std::dynamic_pointer_cast<MailItem>(ns->GetItemFromID(id));
    }
};

}  // namespace

// NUL bytes are expected to come back as U+FFFD. A percent-encoded NUL in a file name becomes '_'.
// A multipart whose boundary is missing or unused keeps its whole text as the body. Raw 8-bit
// header bytes are read as the expected subject, both with and without a declared charset.
TEST_F(HostileMailTest, CraftedMailIsStoredWholeWithNothingCutOrDropped)
{
    const QString fffd(QChar(0xFFFD));
    // An empty firstFileName means the case leaves attachments unchecked.
    struct Case {
        const char* what;
        QByteArray mail;
        QString subject, body, firstFileName;
    } cases[] = {
        {"NUL in the subject and the body", withNul("From: a@b.example\r\nSubject: nul\0inside subject\r\n\r\nbody\0after\r\n"),
         "nul" + fffd + "inside subject", "body" + fffd + "after", {}},
        {"NUL in an encoded file name",
         "From: a@b.example\r\nSubject: n\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n\r\ntext\r\n"
         "--B\r\nContent-Disposition: attachment; filename*=utf-8''evil%00.txt.exe\r\n\r\nx\r\n--B--\r\n",
         "n", "text", "evil_.txt.exe"},
        {"multipart without boundary",
         "From: a@b.example\r\nSubject: nb\r\nContent-Type: multipart/mixed\r\n\r\nthe whole text\r\n",
         "nb", "the whole text", {}},
        {"parts under a wrong boundary",
         "From: a@b.example\r\nSubject: wb\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
         "--C\r\nContent-Type: text/plain\r\n\r\nunder C\r\n--C--\r\n",
         "wb", "under C", {}},
        {"unencoded header bytes in the declared charset",
         "From: a@b.example\r\nSubject: \xf0\xd2\xc9\xd7\xc5\xd4\r\nContent-Type: text/plain; charset=koi8-r\r\n\r\n\xf0\xd2\xc9\xd7\xc5\xd4\r\n",
         QString::fromUtf8("Привет"), QString::fromUtf8("Привет"), {}},
        {"unencoded header bytes, no charset", "From: a@b.example\r\nSubject: Gr\xfc\xdf" "e\r\n\r\nx\r\n", QString::fromUtf8("Grüße"), "x", {}},
    };
    for (const Case& c : cases) {
        // Every case runs the same assertions, so the trace label says which case failed.
        SCOPED_TRACE(c.what);
        MailItemPtr m;
        // ASSERT stops the test at the first case that throws, because m would stay empty and the
        // next lines would use it.
        ASSERT_NO_THROW(m = delivered(c.mail));
        EXPECT_EQ(m->Subject(), c.subject);
        // Uses contains rather than equality, so text around the expected body does not fail the
        // check. The stream prints the actual body on failure.
        EXPECT_TRUE(m->Body().contains(c.body)) << m->Body().toStdString();
        if (!c.firstFileName.isEmpty()) {
            ASSERT_GE(m->Attachments()->Count(), 1);
            // Attachment indexes start at 1, as in the client's collections.
            EXPECT_EQ(m->Attachments()->Item(1)->FileName(), c.firstFileName);
        }
    }
}

// Each depth should give an outer body of "text <depth>" and a single embedded item named one
// level down. For example, depth 30 gives "level 29".
TEST_F(HostileMailTest, NestedMailCostsNoMoreThanItsOwnSize)
{
    for (int depth : {30, 60, 200}) {
        SCOPED_TRACE(depth);
        const QByteArray mail = nestedMailMessage(depth);
        MailItemPtr m = delivered(mail);
        EXPECT_EQ(m->Body().trimmed(), QStringLiteral("text %1").arg(depth));
        ASSERT_EQ(m->Attachments()->Count(), 1);
        EXPECT_EQ(m->Attachments()->Item(1)->Type(), olEmbeddeditem);
        EXPECT_EQ(m->Attachments()->Item(1)->DisplayName(), QStringLiteral("level %1").arg(depth - 1));
        // Stored once, as received.
        EXPECT_LE(m->Attachments()->Item(1)->Size(), mail.size());
        // The outermost embedded item still holds the innermost text, so deep nesting is kept, not
        // cut off at some depth.
        EXPECT_TRUE(m->Attachments()->Item(1)->bytes().contains("innermost"));
    }
    // A text of more than half the limit is stored whole.
    QByteArray longText = "From: a@b.example\r\nSubject: long\r\n\r\n";
    // The exact length check shows that a body over half the limit is neither cut nor padded. This
    // is half the limit plus 1024 bytes of 'y'.
    longText.append(QByteArray(store::kMaxMessageBytes / 2 + 1024, 'y'));
    EXPECT_EQ(delivered(longText)->Body().size(), store::kMaxMessageBytes / 2 + 1024);
    // A message over the limit is refused and stores nothing.
    const int before = ns->GetDefaultFolder(olFolderInbox)->Items()->Count();
    QByteArray big = "From: a@b.example\r\nSubject: big\r\n\r\n";
    // The header bytes plus a body of exactly kMaxMessageBytes exceed the limit whatever the
    // header length is.
    big.append(QByteArray(store::kMaxMessageBytes, 'x'));
    EXPECT_VB_ERROR(delivered(big), err::InvalidArgument);
    // Comparing with the count taken before shows the refused delivery added no item.
    EXPECT_EQ(ns->GetDefaultFolder(olFolderInbox)->Items()->Count(), before);
}

TEST_F(HostileMailTest, HostileAttachmentNamesArePlainAndSavingStaysInItsFolder)
{
    // There are six attachments. They carry a slash traversal, a backslash traversal given
    // percent-encoded, dots in an encoded word, a bare "..", control and reserved characters, and
    // an embedded message whose subject is a traversal.
    const QByteArray mail =
        "From: a@b.example\r\nSubject: names\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n\r\ntext\r\n"
        "--B\r\nContent-Disposition: attachment; filename=\"../../../../tmp/x.txt\"\r\n\r\n1\r\n"
        "--B\r\nContent-Disposition: attachment; filename*=utf-8''..%5C..%5Cy.txt\r\n\r\n2\r\n"
        "--B\r\nContent-Disposition: attachment; filename=\"=?utf-8?q?=2E=2E/=2E=2E/enc=2Etxt?=\"\r\n\r\n3\r\n"
        "--B\r\nContent-Disposition: attachment; filename=\"..\"\r\n\r\n4\r\n"
        "--B\r\nContent-Disposition: attachment; filename=\"a\x01<b>|c?.txt\"\r\n\r\n5\r\n"
        "--B\r\nContent-Type: message/rfc822\r\n\r\nFrom: c@d.example\r\nSubject: ../../x\r\n\r\ninner\r\n--B--\r\n";
    MailItemPtr m = delivered(mail);
    ASSERT_EQ(m->Attachments()->Count(), 6);
    QStringList names, shown;
    for (int i = 1; i <= 6; ++i) {
        names << m->Attachments()->Item(i)->FileName();
        shown << m->Attachments()->Item(i)->DisplayName();
    }
    // FileName keeps only the last component after '/' or '\', so "../../../../tmp/x.txt" becomes
    // "x.txt". A bare ".." gets the generated name shown. Each control or reserved character in
    // "a\x01<b>|c?.txt" becomes '_'. The embedded message is named from its subject's last
    // component plus ".msg".
    EXPECT_EQ(names, (QStringList{"x.txt", "y.txt", "enc.txt", "ATT00004.txt", "a__b__c_.txt", "x.msg"}));
    // DisplayName keeps the name as sent; only FileName is reduced.
    EXPECT_EQ(shown[0], QStringLiteral("../../../../tmp/x.txt"));
    EXPECT_EQ(shown[5], QStringLiteral("../../x"));

    // Saved under a folder plus the file name, each stays inside it.
    TempFolder outer;
    // Saving two levels down means an escape through ".." would land in outer or outer/a, and both
    // are checked as empty.
    const QString inside = outer.path() + QStringLiteral("/a/b");
    QDir().mkpath(inside);
    for (int i = 1; i <= 6; ++i)
        m->Attachments()->Item(i)->SaveAsFile(inside + QLatin1Char('\\') + names[i - 1]);
    EXPECT_EQ(QDir(inside).entryList(QDir::Files).size(), 6);
    EXPECT_EQ(QDir(outer.path()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(outer.path() + QStringLiteral("/a")).entryList(QDir::Files), QStringList());

    // SaveAsFile writes the file asked for and no other: no "..", no link.
    const QString target = outer.file(QStringLiteral("target.txt"));
    testsupport::writeFile(target, "keep");
    // A link inside the folder points at a file outside it. Writing through the link would change
    // target's "keep".
    QFile::link(target, inside + QStringLiteral("/link.txt"));
    // The four paths are a parent escape, the link, the parent folder itself, and a folder with no
    // file name. Each must raise AccessDenied.
    for (const QString& path : {inside + QStringLiteral("/../escape.txt"), inside + QStringLiteral("/link.txt"),
                                inside + QStringLiteral("/.."), inside + QStringLiteral("/")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_VB_ERROR(m->Attachments()->Item(1)->SaveAsFile(path), err::AccessDenied);
    }
    EXPECT_EQ(readBytes(target), QByteArray("keep"));
    // This is where "../escape.txt" would have been created had ".." been followed.
    EXPECT_FALSE(QFileInfo::exists(outer.path() + QStringLiteral("/a/escape.txt")));
}
