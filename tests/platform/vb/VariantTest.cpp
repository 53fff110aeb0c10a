#include "platform/vb/Collection.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Runtime.h"
#include "platform/vb/Variant.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vb;

namespace {
int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}
}  // namespace

TEST(Variant, IntegerConversionRoundsHalvesToEvenAndOverflows)
{
    struct Case { Variant in; int expected; int error; };
    const Case cases[] = {
        {0.5, 0, 0}, {1.5, 2, 0}, {2.5, 2, 0}, {-2.5, -2, 0}, {32767.4, 32767, 0},
        {32767.5, 0, err::Overflow}, {-32768.5, -32768, 0}, {-32769.0, 0, err::Overflow},
        {QString("  12 "), 12, 0}, {QString("3.5"), 4, 0}, {QString("abc"), 0, err::TypeMismatch},
        {QString(""), 0, err::TypeMismatch}, {true, -1, 0}, {Variant(), 0, 0}, {QString("&HFFFF"), -1, 0},
    };
    for (const auto& c : cases) {
        int got = 0;
        const int e = errorOf([&] { got = c.in.toInteger(); });
        EXPECT_EQ(e, c.error) << c.in.typeName().toStdString();
        if (!c.error) {
            EXPECT_EQ(got, c.expected);
        }
    }
    EXPECT_EQ(errorOf([] { Variant(100000.0).toLong(); }), 0);
    EXPECT_EQ(errorOf([] { Variant(3e9).toLong(); }), err::Overflow);
    EXPECT_EQ(errorOf([] { Variant::null().toString(); }), 94);
}

TEST(Variant, TextForms)
{
    EXPECT_EQ(Variant(0.1).toString(), "0.1");
    EXPECT_EQ(Variant(1e20).toString(), "1E+20");
    EXPECT_EQ(Variant(int32_t(-7)).toString(), "-7");
    EXPECT_EQ(Variant(true).toString(), "True");
    EXPECT_EQ(Variant(Currency::fromDouble(12.5)).toString(), "12.5");
    EXPECT_EQ(Variant(Currency::fromDouble(0.00005)).toCurrency().raw(), 0);  // half to even
    EXPECT_EQ(Variant::date(46370.5).toString(), "12/14/2026 12:00:00 PM");
    EXPECT_EQ(Variant::date(46370).toString(), "12/14/2026");
    EXPECT_TRUE(IsNumeric(QString(" -1.5e3 ")));
    EXPECT_FALSE(IsNumeric(QString("1,5x")));
    EXPECT_FALSE(IsNumeric(Variant::null()));
}

TEST(DateTime, SerialsPartsAndParsing)
{
    EXPECT_EQ(DateSerial(2026, 12, 14).serial, 46370);
    EXPECT_EQ(DateSerial(2026, 13, 1).serial, DateSerial(2027, 1, 1).serial);
    EXPECT_EQ(Weekday(DateSerial(2026, 12, 14)), 2);  // a Monday
    EXPECT_EQ(Weekday(DateSerial(2026, 12, 14), 2), 1);
    DateValue d;
    ASSERT_TRUE(parseDate("12/14/2026 3:04:05 PM", &d));
    EXPECT_EQ(Hour(d), 15);
    EXPECT_EQ(formatGeneralDate(d), "12/14/2026 3:04:05 PM");
    EXPECT_TRUE(IsDate(QString("2026-12-14")));
    EXPECT_FALSE(IsDate(QString("2/30/2026")));
    EXPECT_EQ(DateDiff("d", DateSerial(2026, 12, 14), DateSerial(2027, 1, 1)), 18);
    EXPECT_EQ(MonthName(12), "December");
}

TEST(Collection, KeysIgnoreCaseAndDuplicatesFail)
{
    Collection c;
    c.Add(QString("a"), "Key");
    c.Add(QString("b"));
    EXPECT_EQ(c.Item("KEY").toString(), "a");
    EXPECT_EQ(errorOf([&] { c.Add(QString("x"), "key"); }), err::KeyAlreadyAssociated);
    EXPECT_EQ(errorOf([&] { c.Item(3); }), err::SubscriptOutOfRange);
    c.Remove(1);
    EXPECT_EQ(c.Count(), 1);
    EXPECT_FALSE(c.Contains("key"));
}

TEST(Runtime, EndRunsShutdownRoutineOnceAndStops)
{
    int ran = 0;
    setShutdownRoutine([&] { ++ran; });
    EXPECT_THROW(End(3), EndCalled);
    EXPECT_THROW(End(3), EndCalled);
    EXPECT_EQ(ran, 1);
}

TEST(Runtime, IgnoreErrorsKeepsTheLastError)
{
    EXPECT_FALSE(ignoreErrors([] { raiseError(err::ObjectNotSet); }));
    EXPECT_EQ(lastIgnoredError().number(), err::ObjectNotSet);
    EXPECT_TRUE(ignoreErrors([] {}));
}
