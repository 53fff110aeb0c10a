/*
 * Tests Variant conversions to whole numbers, Boolean, Currency, Date, text and objects, along
 * with IsNumeric, Val, equality and half-to-even rounding. Tests run in the default English US
 * locale, and some repeat under a locale with a decimal comma. Most checks are tables pairing an
 * input with an expected value or an error number. errorOf gives the raised number, or 0 when
 * nothing is raised. show labels a failing case with its type name and text. LocaleScope switches
 * the locale for a block and sets English US back when the block ends.
 */
#include "platform/vb/DateTime.h"
#include "platform/vb/Variant.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vb;

namespace {
using testsupport::errorOf;

std::string show(const Variant& v)
{
    // Null's text conversion raises, so show falls back to the type name alone for such values.
    try {
        return (v.typeName() + ":" + v.toString()).toStdString();
    } catch (const Error&) {
        return v.typeName().toStdString();
    }
}

// A locale with "," for decimals and "." for thousands, day-first dates.
LocaleInfo german()
{
    // Starts from English US and changes only the formats, separators and currency symbol.
    LocaleInfo info = LocaleInfo::englishUS();
    info.shortDateFormat = "dd.MM.yyyy";
    info.longTimeFormat = "HH:mm:ss";
    info.decimalSeparator = QLatin1Char(',');
    info.groupSeparator = QLatin1Char('.');
    info.currencySymbol = QString::fromUtf8("€");
    return info;
}

struct LocaleScope {
    explicit LocaleScope(const LocaleInfo& info) { setLocale(info); }
    // The destructor always sets English US, whatever locale was set before the scope began.
    ~LocaleScope() { setLocale(LocaleInfo::englishUS()); }
};
}  // namespace

TEST(Variant, WholeNumberConversionsRoundHalvesToEvenAndOverflow)
{
    // Int uses toInteger, Lng uses toLong and Byt uses toByte.
    enum Kind { Int, Lng, Byt };
    struct Case { Kind kind; Variant in; int64_t expected; int error; };
    // Halves round to even: 2.5 gives 2 and -3.5 gives -4. 32767.5 rounds to 32768 and overflows,
    // while -32768.5 rounds to -32768 and fits. "&HFFFF" read as 16 bits is -1. Empty gives 0,
    // True gives -1, and Null raises 94.
    const Case cases[] = {
        {Int, 0.5, 0, 0}, {Int, 1.5, 2, 0}, {Int, 2.5, 2, 0}, {Int, -2.5, -2, 0}, {Int, -3.5, -4, 0},
        {Int, 32767.4, 32767, 0}, {Int, 32767.5, 0, err::Overflow}, {Int, -32768.5, -32768, 0},
        {Int, -32769.0, 0, err::Overflow}, {Int, QString("  12 "), 12, 0}, {Int, QString("3.5"), 4, 0},
        {Int, QString("abc"), 0, err::TypeMismatch}, {Int, QString(""), 0, err::TypeMismatch},
        {Int, QString("3 4"), 0, err::TypeMismatch}, {Int, true, -1, 0}, {Int, Variant(), 0, 0},
        {Int, QString("&HFFFF"), -1, 0}, {Int, QString("&H10"), 16, 0}, {Int, QString("&O17"), 15, 0},
        {Int, QString("&H-1"), 0, err::TypeMismatch}, {Int, QString("1,000"), 1000, 0},
        {Int, QString("$12"), 12, 0}, {Int, QString("1e3"), 1000, 0}, {Int, QString("1d2"), 100, 0},
        {Int, QString("True"), -1, 0}, {Int, Variant::null(), 0, 94}, {Int, Variant::date(1.5), 2, 0},
        {Int, QString("1e"), 0, err::TypeMismatch}, {Int, QString("40000"), 0, err::Overflow},
        {Lng, 100000.0, 100000, 0}, {Lng, 3e9, 0, err::Overflow}, {Lng, 2147483647.5, 0, err::Overflow},
        {Lng, -2147483648.5, -2147483648LL, 0}, {Lng, QString("&HFFFFFFFF"), -1, 0},
        {Lng, Currency::fromDouble(2.5), 2, 0}, {Lng, int16_t(-5), -5, 0},
        {Byt, 255.4, 255, 0}, {Byt, 255.5, 0, err::Overflow}, {Byt, -1.0, 0, err::Overflow},
    };
    for (const auto& c : cases) {
        int64_t got = 0;
        const int e = errorOf([&] {
            got = c.kind == Int ? c.in.toInteger() : c.kind == Lng ? c.in.toLong() : c.in.toByte();
        });
        EXPECT_EQ(e, c.error) << show(c.in) << " kind " << c.kind;
        // The value is compared only when no error was expected and none came.
        if (!c.error && !e) {
            EXPECT_EQ(got, c.expected) << show(c.in);
        }
    }
}

TEST(Variant, OtherConversions)
{
    struct BoolCase { Variant in; bool expected; int error; };
    const BoolCase bools[] = {
        {QString("True"), true, 0}, {QString(" false "), false, 0}, {QString("0"), false, 0},
        {QString("-2"), true, 0}, {0.1, true, 0}, {Variant(), false, 0}, {QString("yes"), false, err::TypeMismatch},
        {Variant::null(), false, 94},
    };
    for (const auto& c : bools) {
        bool got = false;
        EXPECT_EQ(errorOf([&] { got = c.in.toBoolean(); }), c.error) << show(c.in);
        if (!c.error) {
            EXPECT_EQ(got, c.expected) << show(c.in);
        }
    }

    struct CurCase { Variant in; int64_t raw; int error; };
    const CurCase currencies[] = {
        {1.23456, 12346, 0}, {0.00005, 0, 0}, {0.00015, 2, 0}, {-0.00025, -2, 0},
        {QString("12.5"), 125000, 0}, {1e16, 0, err::Overflow}, {int32_t(7), 70000, 0},
    };
    for (const auto& c : currencies) {
        int64_t got = 0;
        EXPECT_EQ(errorOf([&] { got = c.in.toCurrency().raw(); }), c.error) << show(c.in);
        if (!c.error) {
            EXPECT_EQ(got, c.raw) << show(c.in);
        }
    }

    struct DateCase { Variant in; double serial; int error; };
    const DateCase dates[] = {
        {QString("12/14/2026"), 46370, 0}, {46370.5, 46370.5, 0}, {QString("46370"), 46370, 0},
        {QString("abc"), 0, err::TypeMismatch}, {1e10, 0, err::Overflow}, {QString("1e10"), 0, err::Overflow},
        {Variant::null(), 0, 94},
    };
    for (const auto& c : dates) {
        double got = 0;
        EXPECT_EQ(errorOf([&] { got = c.in.toDate().serial; }), c.error) << show(c.in);
        if (!c.error) {
            EXPECT_EQ(got, c.serial) << show(c.in);
        }
    }
    EXPECT_EQ(errorOf([] { Variant(QString("x")).toObject(); }), err::TypeMismatch);
    EXPECT_EQ(errorOf([] { Variant(ObjectPtr()).toObjectAs<Object>(); }), err::ObjectNotSet);
}

TEST(Variant, TextForms)
{
    struct Case { Variant in; const char* text; };
    // 0.1 + 0.2 shows as "0.3", not the full binary value. Large values switch to "1E+20" form. A
    // whole serial shows only the date, a serial below one shows only the time, and 0 shows
    // "12:00:00 AM".
    const Case cases[] = {
        {0.1, "0.1"}, {0.1 + 0.2, "0.3"}, {1e20, "1E+20"}, {-0.5, "-0.5"}, {123456789012.0, "123456789012"},
        {int32_t(-7), "-7"}, {int16_t(5), "5"}, {true, "True"}, {false, "False"}, {Variant(), ""},
        {Currency::fromDouble(12.5), "12.5"}, {Currency::fromDouble(-0.0001), "-0.0001"},
        {Currency::fromDouble(3), "3"}, {Variant::date(46370.5), "12/14/2026 12:00:00 PM"},
        {Variant::date(46370), "12/14/2026"}, {Variant::date(0.25), "6:00:00 AM"}, {Variant::date(0), "12:00:00 AM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.in.toString(), QString::fromUtf8(c.text)) << show(c.in);
    EXPECT_EQ(errorOf([] { Variant::null().toString(); }), 94);

    // The rest of the test runs under the comma locale, and English US returns when the test ends.
    LocaleScope de(german());
    EXPECT_EQ(Variant(1.5).toString(), "1,5");
    EXPECT_EQ(Variant(Currency::fromDouble(2.25)).toString(), "2,25");
    EXPECT_EQ(Variant::date(46370.5).toString(), "14.12.2026 12:00:00");
    // Parsing follows the locale: "." groups thousands and "," marks decimals, so "1.000,5" gives
    // 1000.5.
    EXPECT_EQ(Variant(QString("1.000,5")).toDouble(), 1000.5);
    EXPECT_EQ(Variant(QString("14.12.2026")).toDate().serial, 46370);
}

TEST(Variant, IsNumericAndVal)
{
    struct Case { Variant in; bool numeric; };
    const Case cases[] = {
        {QString(" 12 "), true}, {QString("-1.5e3"), true}, {QString("+.5"), true}, {QString("1,000"), true},
        {QString("$5"), true}, {QString("&H1F"), true}, {QString("&HZZ"), false}, {QString(""), false},
        {QString("abc"), false}, {QString("1.2.3"), false}, {QString("1,5x"), false}, {QString("1e"), false},
        {QString("."), false}, {QString("-"), false}, {QString("12/14/2026"), false}, 
        {Variant(), true}, {Variant::null(), false}, {Variant::date(1), false}, {true, true}, {int16_t(3), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNumeric(c.in), c.numeric) << show(c.in);

    struct ValCase { const char* text; double value; };
    // Val reads a leading number, skipping blanks inside it, so "1 2 3" gives 123. It stops at the
    // first other character, so "1,000" gives 1, and text with no digits gives 0.
    const ValCase vals[] = {{"  12abc", 12}, {"1 2 3", 123}, {"-3.5x", -3.5}, {"abc", 0}, {"", 0}, {"1,000", 1}};
    for (const auto& c : vals)
        EXPECT_EQ(Val(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(Variant, ComparisonAndTypes)
{
    // Numbers of different types compare by value, and numeric text equals the number it reads as.
    EXPECT_TRUE(Variant(int16_t(3)) == Variant(3.0));
    EXPECT_TRUE(Variant(QString("3")) == Variant(int32_t(3)));
    EXPECT_FALSE(Variant(QString("abc")) == Variant(int32_t(0)));
    EXPECT_TRUE(Variant() == Variant(QString("")));
    // Null equals nothing, not even another Null.
    EXPECT_FALSE(Variant::null() == Variant::null());
    EXPECT_FALSE(Variant(QString("a")) == Variant(QString("A")));  // text compares binary
    EXPECT_EQ(Variant(int16_t(1)).type(), VarType::Integer);
    EXPECT_EQ(Variant(ObjectPtr()).typeName(), "Nothing");
    // Halves go to the even neighbour: -0.5 gives 0, 4.5 gives 4 and 5.5 gives 6.
    EXPECT_EQ(roundHalfEven(-0.5), 0);
    EXPECT_EQ(roundHalfEven(4.5), 4);
    EXPECT_EQ(roundHalfEven(5.5), 6);
}
