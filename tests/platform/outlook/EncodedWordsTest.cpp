// Encoded words (RFC 2047) in the headers of delivered mail: subjects folded
// into several words in several charsets, and the same words in a sender's
// name, a recipient's name and an attachment's name. The expected texts
// are what Python's email package (email.header.decode_header with
// make_header) gives for the same header values.
#include "platform/outlook/Store.h"
#include "tests/support/PlatformFixture.h"

using namespace outlook;
using namespace testsupport;

namespace {

class EncodedWordsTest : public ProfileTest {
protected:
    MailItemPtr delivered(const QByteArray& mail)
    {
        const QString id = store::deliverMessage(profile, ns->GetDefaultFolder(olFolderInbox)->EntryID(), mail);
        return std::dynamic_pointer_cast<MailItem>(ns->GetItemFromID(id));
    }
};

struct Encoded {
    const char* what;
    QByteArray raw;  // the header value as sent, folds included
    const char* text;
};

// "RE: プリンターが動きません（三階） (REQ-0035) {85}" as a client folds it: the
// first word ends in "==" padding.
const QByteArray kJapanese = "=?utf-8?b?UkU6IOODl+ODquODs+OCv+ODvOOBjOWLleOBjeOBvuOBmw==?=\r\n"
                             " =?utf-8?b?44KT77yI5LiJ6ZqO77yJIChSRVEtMDAzNSkgezg1fQ==?=";
// "打印机不工作了 {7}" in GB2312, its third character split over two words.
const QByteArray kChineseSplit = "=?gb2312?B?tPLTobs=?=\r\n =?gb2312?B?+rK7uaTX98HLIHs3fQ==?=";

const Encoded kSubjects[] = {
    {"utf-8 base64 folded, padded", kJapanese, "RE: プリンターが動きません（三階） (REQ-0035) {85}"},
    {"iso-8859-1 Q folded",
     "=?iso-8859-1?q?AW=3A_Drucker_druckt_keine_Umlaut?=\r\n =?iso-8859-1?q?e_=E4=F6=FC_mehr=2C_Gr=F6=DFe_?=\r\n"
     " =?iso-8859-1?q?=7B12=7D?=",
     "AW: Drucker druckt keine Umlaute äöü mehr, Größe {12}"},
    {"gb2312 character split over two words", kChineseSplit, "打印机不工作了 {7}"},
    {"padding ends only its word", "=?utf-8?b?YWJj?= =?utf-8?b?ZGU=?= =?utf-8?b?Zmdo?=", "abcdefgh"},
    {"utf-8 character split over two words", "Re: =?utf-8?B?R3LD?= =?utf-8?B?vMOfZQ==?= {3}", "Re: Grüße {3}"},
    {"charsets mixed, plain text between",
     "=?iso-8859-1?q?Caf=E9?= =?utf-8?b?w7E=?= and =?koi8-r?b?8NLJ18XU?= {4}", "Caféñ and Привет {4}"},
    {"shift_jis, then stateful iso-2022-jp", "=?shift_jis?B?iPON/A==?=\r\n\t=?iso-2022-jp?B?GyRCJEckLSReJDskcxsoQg==?=",
     "印刷できません"},
    {"euc-kr and windows-1251", "=?euc-kr?B?x8G4sMXN?= =?windows-1251?B?IO3lIO/l9+Dy4OXy?=", "프린터 не печатает"},
    {"language suffix, lower-case q", "=?UTF-8*de?q?=C3=9Cber_den_Drucker?= {9}", "Über den Drucker {9}"},
};

}  // namespace

TEST_F(EncodedWordsTest, FoldedSubjectsInManyCharsetsAreDecodedWhole)
{
    for (const Encoded& c : kSubjects) {
        SCOPED_TRACE(c.what);
        const MailItemPtr m = delivered("From: a@b.example\r\nSubject: " + c.raw + "\r\n\r\nx\r\n");
        EXPECT_EQ(m->Subject(), QString::fromUtf8(c.text));
    }
    // A charset iconv does not know leaves its word as it was sent.
    EXPECT_EQ(delivered("From: a@b.example\r\nSubject: Re: =?x-unknown?q?abc?= {5}\r\n\r\nx\r\n")->Subject(),
              QStringLiteral("Re: =?x-unknown?q?abc?= {5}"));
}

TEST_F(EncodedWordsTest, NamesAndAttachmentNamesAreDecodedAsSubjectsAre)
{
    for (const Encoded& c : {kSubjects[0], kSubjects[2], kSubjects[3]}) {
        SCOPED_TRACE(c.what);
        const QByteArray mail = "From: " + c.raw + " <carl@example.com>\r\nTo: " + c.raw +
                                " <help@example.org>, plain@example.org\r\nSubject: s\r\n"
                                "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                                "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                                "--B\r\nContent-Type: application/octet-stream\r\n"
                                "Content-Disposition: attachment; filename=\"" + c.raw + "\"\r\n\r\nbytes\r\n"
                                "--B\r\nContent-Type: application/octet-stream; name=\"" + c.raw + "\"\r\n\r\nmore\r\n"
                                "--B--\r\n";
        const MailItemPtr m = delivered(mail);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(m->SenderName(), text);
        EXPECT_EQ(m->SenderEmailAddress(), QStringLiteral("carl@example.com"));
        EXPECT_EQ(m->To(), text + QStringLiteral(" <help@example.org>; plain@example.org"));
        ASSERT_EQ(m->Attachments()->Count(), 2);
        EXPECT_EQ(m->Attachments()->Item(1)->DisplayName(), text);
        EXPECT_EQ(m->Attachments()->Item(2)->DisplayName(), text);
    }
}
