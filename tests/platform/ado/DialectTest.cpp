// The Jet dialect's pieces: Like patterns, the order of texts without case,
// and the rewrite of Jet-only forms.
#include "platform/ado/JetDialect.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace ado::jet;

TEST(JetDialect, LikePatterns)
{
    const struct {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"%foo%", "a FOO b", true},
        {"%o'brien%", "O'Brien's printer", true},
        {"%jörg%", "Herr JÖRG Müller", true},
        {"%straße%", "STRASSE", false},  // folding is letter by letter
        {"%ärger%", "ÄRGER mit Mail", true},
        {"a_c", "abc", true},
        {"a_c", "ac", false},
        {"%", "", true},
        {"_", "", false},
        {"a%b%c", "aXbYc", true},
        {"a%b%c", "aXbY", false},
        {"[abc]x", "Bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]x", "dx", true},
        {"%[urgent]%", "u", true},        // Jet reads "[...]" as a list of characters
        {"%[urgent]%", "[urgent]", true},
        {"%[%", "a[b", true},             // an unclosed "[" is itself
        {"100%", "100 percent", true},
    };
    // Each case goes through both the QString entry point and the UTF-8 one, and both must give
    // the expected answer.
    for (const auto& c : cases) {
        EXPECT_EQ(likeMatch(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)), c.match)
            << c.pattern << " ~ " << c.text;
        EXPECT_EQ(likeMatchUtf8(c.pattern, int(strlen(c.pattern)), c.text, int(strlen(c.text))), c.match)
            << "UTF-8: " << c.pattern << " ~ " << c.text;
    }
    // The third argument names an escape character. "!%" then means a literal percent sign, so
    // 100% matches and 1000 does not.
    EXPECT_TRUE(likeMatch(QStringLiteral("100!%"), QStringLiteral("100%"), QChar(u'!')));
    EXPECT_FALSE(likeMatch(QStringLiteral("100!%"), QStringLiteral("1000"), QChar(u'!')));
}

TEST(JetDialect, TextOrderWithoutCase)
{
    // The list is in expected order, and the double loop checks every pair both ways. compareText
    // must return exactly -1, 0 or 1, not just a sign. Empty text sorts first, case is ignored (a,
    // Adam, alice), and Åsa and émile sort among the plain A and E words.
    const QStringList sorted = {"", "a", "Adam", "alice", QString::fromUtf8("Åsa"), "bob", QString::fromUtf8("émile"),
                                "Zed"};
    for (int i = 0; i < sorted.size(); ++i)
        for (int j = 0; j < sorted.size(); ++j)
            EXPECT_EQ(compareText(sorted[i], sorted[j]), i < j ? -1 : (i > j ? 1 : 0))
                << sorted[i].toStdString() << " / " << sorted[j].toStdString();
    // Case is ignored for letters beyond ASCII too, but accents still count, so e and é differ.
    EXPECT_EQ(compareText(QString::fromUtf8("ÄRGER"), QString::fromUtf8("ärger")), 0);
    EXPECT_NE(compareText(QStringLiteral("e"), QString::fromUtf8("é")), 0);
}

TEST(JetDialect, RewritesJetOnlyForms)
{
    const struct {
        const char* jet;
        const char* sqlite;
    } cases[] = {
        {"SELECT * From tblPersons ORDER BY strPersonName", "SELECT * From tblPersons ORDER BY strPersonName"},
        {"Int([tblPersons.curRate]*[intMinutesWorked]/60)", "Int([tblPersons].[curRate]*[intMinutesWorked]*1.0/60)"},
        {"WHERE x = True OR y = false", "WHERE x = -1 OR y = 0"},
        {"WHERE s = 'a/b' AND t = 'True'", "WHERE s = 'a/b' AND t = 'True'"},
        {"WHERE s = \"it's\"", "WHERE s = 'it''s'"},
        {"WHERE d > #1/2/2023#", "WHERE d > 44928"},
        {"SELECT a Mod 2", "SELECT a % 2"},
        {"SELECT tbl.true", "SELECT tbl.true"},
        {"SELECT 1 /* a/b */ -- c/d", "SELECT 1 /* a/b */ -- c/d"},
    };
    // Text inside quotes and comments stays as it is, and a true after a dot is a name. The
    // changes shown are these: table.column in one bracket splits into two, division is made real
    // by *1.0, True and False become -1 and 0, and double-quoted strings turn single-quoted with
    // the inner quote doubled. A date literal becomes its serial number, and Mod becomes %.
    for (const auto& c : cases)
        EXPECT_EQ(rewrite(QString::fromUtf8(c.jet)), QString::fromUtf8(c.sqlite)) << c.jet;
}

TEST(JetDialect, LikePatternsReadOnceKeepTheRules)
{
    // The shapes "%text%" and "text%" take a fast road; letters beyond ASCII
    // in the text still fold as Jet folds them.
    const struct {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"%k%", "\u212A", true},        // KELVIN SIGN folds to k
        {"%s%", "\u017F", true},        // LONG S folds to s
        {"%printer 4%", "Ticket about the PRINTER 4", true},
        {"%abc%", "xxÄabc", true},
        {"%abc%", "xxÄab", false},
        {"%abc%", "ab", false},
        {"ab%", "ABx", true},
        {"ab%", "a", false},
        {"ab%", "Äb", false},
        {"\u212A%", "kelvin", true},     // a pattern beyond ASCII takes the long road
        {"%7_7%", "1787", true},        // "_" is no literal
        {"%[0-9]%", "a5", true},
    };
    for (const auto& c : cases) {
        // LikePattern reads a pattern once and matches UTF-8 text against it many times. Each case
        // is checked against the expected answer and against likeMatch, so the fast road may never
        // give a different result.
        const LikePattern pattern(c.pattern, int(strlen(c.pattern)));
        EXPECT_EQ(pattern.matches(c.text, int(strlen(c.text))), c.match) << c.pattern << " ~ " << c.text;
        EXPECT_EQ(pattern.matches(c.text, int(strlen(c.text))),
                  likeMatch(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)))
            << c.pattern << " ~ " << c.text;
    }
}
