/*
 * Checks the date and time layer against cases whose expected results are written out, each
 * feeding serials, interval codes or text through one public call and comparing what comes back.
 * Serials count days from day 0, and their fractional part is the time of day. Built-in error
 * codes are caught with errorOf. The tests that change shared state (locale, clock) set it back to
 * the default before they finish, so the order in which tests run does not matter.
 */
#include "platform/vb/DateTime.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vb;

namespace {
using testsupport::errorOf;

// Builds a serial as whole days plus the day fraction, so the expected values below need no second
// date routine to compute them.
double D(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return DateSerial(y, m, d).serial + TimeSerial(h, n, s).serial;
}

// Used only to make failure messages readable; the checks themselves compare raw serials.
QString text(double serial) { return formatGeneralDate(DateValue{serial}); }
}  // namespace

TEST(DateTime, SerialsAndParts)
{
    struct Case { int y, m, d; double serial; };
    // Out-of-range parts roll over: month 13 becomes January of the next year, and day 0 becomes
    // the last day of the month before. Two-digit years 99 and 29 land in different centuries,
    // while 100 is taken as a four-digit year and gives the lowest serial here.
    const Case cases[] = {
        {2026, 12, 14, 46370}, {1899, 12, 30, 0}, {1899, 12, 29, -1}, {2026, 13, 1, 46388},
        {2026, 3, 0, 46081}, {99, 1, 1, 36161}, {29, 1, 1, 47119}, {100, 1, 1, -657434},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateSerial(c.y, c.m, c.d).serial, c.serial) << c.y << "-" << c.m << "-" << c.d;
    const DateValue t{D(2026, 12, 14, 15, 4, 5)};
    EXPECT_EQ(Year(t), 2026);
    EXPECT_EQ(Month(t), 12);
    EXPECT_EQ(Day(t), 14);
    EXPECT_EQ(Hour(t), 15);
    EXPECT_EQ(Minute(t), 4);
    EXPECT_EQ(Second(t), 5);
    // Negative serials count their fraction forward from the day.
    EXPECT_EQ(Day(DateValue{-1.25}), 29);
    EXPECT_EQ(Hour(DateValue{-1.25}), 6);
}

TEST(DateTime, WeekdaysAndNames)
{
    const DateValue monday = DateSerial(2026, 12, 14);
    struct Case { int first; int expected; };
    // The same Monday is 2 when Sunday starts the week, 1 when Monday does and 3 when Saturday
    // does. A first day of 0 gives the same answer as 1 here.
    const Case cases[] = {{1, 2}, {2, 1}, {7, 3}, {0, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Weekday(monday, c.first), c.expected) << c.first;
    EXPECT_EQ(errorOf([&] { Weekday(monday, 8); }), err::InvalidCall);
    EXPECT_EQ(WeekdayName(1), "Sunday");
    EXPECT_EQ(WeekdayName(1, true, 2), "Mon");
    // Counted with Monday as day 1, the seventh day is Sunday.
    EXPECT_EQ(WeekdayName(7, false, 2), "Sunday");
    EXPECT_EQ(MonthName(12), "December");
    EXPECT_EQ(MonthName(2, true), "Feb");
    EXPECT_EQ(errorOf([] { MonthName(13); }), err::InvalidCall);
    EXPECT_EQ(errorOf([] { WeekdayName(0); }), err::InvalidCall);
}

TEST(DateTime, DateAdd)
{
    struct Case { const char* interval; double number; double from; double expected; int error; };
    // Adding months clamps to the last day of the target month (31 to 28, or to 29 in a leap
    // year). "y" and "w" add plain days, and "ww" adds weeks. Results outside the date range, or
    // unknown codes, raise InvalidCall instead of returning a serial.
    const Case cases[] = {
        {"m", 1, D(2026, 1, 31), D(2026, 2, 28), 0},
        {"m", 1, D(2024, 1, 31), D(2024, 2, 29), 0},
        {"M", -1, D(2026, 3, 31, 8), D(2026, 2, 28, 8), 0},  // keeps the time of day
        {"yyyy", 1, D(2024, 2, 29), D(2025, 2, 28), 0},
        {"q", -1, D(2026, 5, 31), D(2026, 2, 28), 0},
        {"d", 1.9, D(2026, 12, 14), D(2026, 12, 15), 0},  // the fraction is dropped
        {"y", -14, D(2026, 12, 14), D(2026, 11, 30), 0},
        {"w", 3, D(2026, 12, 14), D(2026, 12, 17), 0},
        {"ww", 2, D(2026, 12, 14), D(2026, 12, 28), 0},
        {"h", 25, D(2026, 12, 14, 12), D(2026, 12, 15, 13), 0},
        {"n", -30, D(2026, 12, 14), D(2026, 12, 13, 23, 30), 0},
        {"s", 86399, D(2026, 12, 14), D(2026, 12, 14, 23, 59, 59), 0},
        {"h", 1, D(2026, 3, 29, 1, 30), D(2026, 3, 29, 2, 30), 0},  // no clock change in between
        {"x", 1, D(2026, 12, 14), 0, err::InvalidCall},
        {"yyyy", 8000, D(2026, 12, 14), 0, err::InvalidCall},
        {"d", -1, D(100, 1, 1), 0, err::InvalidCall},
    };
    for (const auto& c : cases) {
        double got = 0;
        const int e = errorOf([&] { got = DateAdd(QString::fromLatin1(c.interval), c.number, DateValue{c.from}).serial; });
        EXPECT_EQ(e, c.error) << c.interval << " " << c.number;
        // Compares serials only when neither side expects or raised an error, since got is left at
        // 0 after a raised error.
        if (!c.error && !e) {
            EXPECT_NEAR(got, c.expected, 1e-8) << c.interval << " " << c.number << " " << text(got).toStdString();
        }
    }
}

TEST(DateTime, DateDiffCountsBoundaries)
{
    struct Case { const char* interval; double a; double b; int first; int expected; };
    // DateDiff counts boundaries crossed, not elapsed time. 23:59 to 0:01 is one day. For "ww",
    // Saturday to Sunday crosses one week start when Sunday begins the week and none when Monday
    // does. For "w", six days give 0 and seven give 1.
    const Case cases[] = {
        {"d", D(2026, 12, 14, 23, 59), D(2026, 12, 15, 0, 1), 1, 1},
        {"d", D(2026, 12, 15), D(2026, 12, 14, 23), 1, -1},
        {"d", D(2026, 12, 14), D(2027, 1, 1), 1, 18},
        {"yyyy", D(2026, 12, 31), D(2027, 1, 1), 1, 1},
        {"m", D(2026, 1, 31), D(2026, 2, 1), 1, 1},
        {"q", D(2026, 3, 31), D(2026, 4, 1), 1, 1},
        {"h", D(2026, 12, 14, 10, 59), D(2026, 12, 14, 11, 0), 1, 1},
        {"n", D(2026, 12, 14, 10, 0, 59), D(2026, 12, 14, 10, 1, 0), 1, 1},
        {"s", D(2026, 12, 14), D(2026, 12, 15), 1, 86400},
        {"ww", D(2026, 12, 19), D(2026, 12, 20), 1, 1},  // Saturday to Sunday
        {"ww", D(2026, 12, 19), D(2026, 12, 20), 2, 0},  // weeks from Monday
        {"w", D(2026, 12, 14), D(2026, 12, 20), 1, 0},
        {"w", D(2026, 12, 14), D(2026, 12, 21), 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateDiff(QString::fromLatin1(c.interval), DateValue{c.a}, DateValue{c.b}, c.first), c.expected)
            << c.interval << " " << text(c.a).toStdString() << " -> " << text(c.b).toStdString();
    EXPECT_EQ(errorOf([] { DateDiff("z", DateValue{0}, DateValue{1}); }), err::InvalidCall);
}

TEST(DateTime, TextFormsFollowTheLocale)
{
    EXPECT_EQ(formatShortDate(DateValue{D(2026, 1, 5, 13)}), "1/5/2026");
    EXPECT_EQ(formatLongTime(DateValue{D(2026, 1, 5, 13, 7, 9)}), "1:07:09 PM");
    EXPECT_EQ(formatLongTime(DateValue{D(2026, 1, 5, 23, 59, 59)}), "11:59:59 PM");
    EXPECT_EQ(text(D(2026, 1, 5, 0, 0, 1)), "1/5/2026 12:00:01 AM");

    // Starts from the US settings and changes only the date and time patterns and the AM/PM marks.
    // The output then switches to day-first, 24-hour form, and parsing reads 05/01 as the fifth of
    // January.
    LocaleInfo fr = LocaleInfo::englishUS();
    fr.shortDateFormat = "dd/MM/yyyy";
    fr.longTimeFormat = "HH:mm:ss";
    fr.amDesignator = fr.pmDesignator = "";
    setLocale(fr);
    EXPECT_EQ(text(D(2026, 1, 5, 13, 7, 9)), "05/01/2026 13:07:09");
    DateValue d;
    ASSERT_TRUE(parseDate("05/01/2026", &d));
    EXPECT_EQ(d.serial, D(2026, 1, 5));
    // Puts back the default locale that the other tests' expected strings rely on.
    setLocale(LocaleInfo::englishUS());
}

TEST(DateTime, IsDateReadsWrittenAndTypedForms)
{
    struct Case { const char* text; double serial; };  // serial < -1e6: no date
    // Lies far below the lowest valid serial (-657434), so it can mark "not a date" without
    // clashing with a real result.
    const double no = -2e6;
    // Time-only text lands on day 0, and 12:30 AM becomes half past midnight. Dates that do not
    // exist, hours past 23, minutes past 59, a bare number or an unknown month name are all
    // rejected.
    const Case cases[] = {
        {"12/14/2026", D(2026, 12, 14)},
        {"12/14/26", D(2026, 12, 14)},
        {"1/5/99", D(1999, 1, 5)},
        {"12-14-2026", D(2026, 12, 14)},
        {"2026-12-14", D(2026, 12, 14)},
        {"2026/12/14", D(2026, 12, 14)},
        {"13/1/2026", D(2026, 1, 13)},
        {"14 December 2026", D(2026, 12, 14)},
        {"December 14, 2026", D(2026, 12, 14)},
        {"Dec 14, 2026", D(2026, 12, 14)},
        {"14-Dec-2026", D(2026, 12, 14)},
        {"12/14/2026 3:04:05 PM", D(2026, 12, 14, 15, 4, 5)},
        {"12/14/2026 15:04", D(2026, 12, 14, 15, 4)},
        {"2026-12-14T15:04:05", D(2026, 12, 14, 15, 4, 5)},
        {"8:00 AM", D(1899, 12, 30, 8)},
        {"08:00:00 AM", D(1899, 12, 30, 8)},
        {"12:30:00 AM", D(1899, 12, 30, 0, 30)},
        {"12:00 PM", D(1899, 12, 30, 12)},
        {"3 PM", D(1899, 12, 30, 15)},
        {"15:30", D(1899, 12, 30, 15, 30)},
        {"  12/14/2026  ", D(2026, 12, 14)},
        {"2/30/2026", no}, {"13/13/2026", no}, {"", no}, {"abc", no}, {"25:00", no}, {"0:60", no},
        {"13 PM", no}, {"12", no}, {"1.5", no}, {"Foo 14, 2026", no}, {"12/14/2026 25:00", no},
    };
    for (const auto& c : cases) {
        DateValue d{no};
        const bool ok = parseDate(QString::fromUtf8(c.text), &d);
        EXPECT_EQ(ok, c.serial != no) << c.text;
        EXPECT_EQ(IsDate(QString::fromUtf8(c.text)), c.serial != no) << c.text;
        if (ok && c.serial != no) {
            EXPECT_NEAR(d.serial, c.serial, 1e-9) << c.text;
        }
    }
    // Only a value that holds a date counts; a plain number, Null and an empty Variant do not.
    EXPECT_TRUE(IsDate(Variant::date(5)));
    EXPECT_FALSE(IsDate(5.0));
    EXPECT_FALSE(IsDate(Variant::null()));
    EXPECT_FALSE(IsDate(Variant()));
}

TEST(DateTime, ClockCanBeFrozen)
{
    // A frozen clock makes Date the midnight serial, Time the fraction 15/24, and Timer the
    // seconds since midnight (54000).
    setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(15, 0)); });
    EXPECT_EQ(Now().serial, D(2026, 12, 14, 15));
    EXPECT_EQ(Date().serial, D(2026, 12, 14));
    EXPECT_EQ(Time().serial, 15.0 / 24);
    EXPECT_EQ(Timer(), 15 * 3600.0);
    // An empty clock restores the real time, checked only loosely against a fixed lower bound.
    setClock({});
    EXPECT_GT(Now().serial, D(2020, 1, 1));
}
