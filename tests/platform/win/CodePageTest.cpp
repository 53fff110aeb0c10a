/*
 * Checks the single-byte code page in win::ansi. It covers decode and encode over every byte
 * value, a set of code points paired with the one byte each maps to, and characters the page
 * lacks, which all become '?'.
 */
#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

namespace ansi = win::ansi;

TEST(CodePage, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    // Each of the 256 bytes decodes to exactly one character, bytes without a letter included. So
    // the size is 256 and encoding the text gives back the same bytes.
    const QString text = ansi::decode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ansi::encode(text), all);
}

TEST(CodePage, Windows1252Letters)
{
    struct Case {
        char16_t unicode;
        uchar byte;
    };
    for (const Case& c : {Case{0x20AC, 0x80}, Case{0x201E, 0x84}, Case{0x201D, 0x94}, Case{0x2019, 0x92},
                          Case{0x0160, 0x8A}, Case{0x0178, 0x9F}, Case{0x00E9, 0xE9}, Case{0x00FC, 0xFC},
                          Case{0x00A0, 0xA0}, Case{0x008D, 0x8D}}) {
        EXPECT_EQ(ansi::encode(QString(QChar(c.unicode))), QByteArray(1, static_cast<char>(c.byte))) << int(c.unicode);
        EXPECT_EQ(ansi::decode(QByteArray(1, static_cast<char>(c.byte))), QString(QChar(c.unicode))) << int(c.byte);
        EXPECT_EQ(ansi::charCode(QChar(c.unicode)), c.byte);
    }
}

TEST(CodePage, CharactersOutsideBecomeQuestionMarks)
{
    // The byte-order mark converts to code 63: the phrase loader drops it by that.
    EXPECT_EQ(ansi::charCode(QChar(0xFEFF)), 63);
    EXPECT_FALSE(ansi::representable(QChar(0xFEFF)));
    EXPECT_TRUE(ansi::representable(QChar(u'?')));
    EXPECT_EQ(ansi::encode(QStringLiteral("\u03A9 \u4E2D\U0001F600!")), QByteArray("? ?" "?!"));
    EXPECT_EQ(ansi::encode(QString()), QByteArray());
    // A lone surrogate is one unknown character as well.
    EXPECT_EQ(ansi::encode(QString(QChar(0xD800)) + QLatin1Char('a')), QByteArray("?a"));
}
