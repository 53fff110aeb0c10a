#pragma once
// Automation dates and their text forms. The text forms come from a locale
// provider: the system locale in production, a fixed one in tests.
#include "platform/vb/Variant.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

namespace vb {

// Regional settings the runtime's date and number texts follow.
struct LocaleInfo {
    QString shortDateFormat = QStringLiteral("M/d/yyyy");  // Qt pattern
    QString longTimeFormat = QStringLiteral("h:mm:ss AP");  // Qt pattern
    QString amDesignator = QStringLiteral("AM");
    QString pmDesignator = QStringLiteral("PM");
    QChar decimalSeparator = QLatin1Char('.');
    QChar groupSeparator = QLatin1Char(',');            // thousands
    QString currencySymbol = QStringLiteral("$");
    QStringList monthNames;    // 12 full names, January first
    QStringList weekdayNames;  // 7 full names, Sunday first
    QStringList monthAbbreviations;    // 12, January first ("Jan")
    QStringList weekdayAbbreviations;  // 7, Sunday first ("Sun")
    // The fixed provider of tests: English (United States).
    static LocaleInfo englishUS();
    // Taken from the system locale.
    static LocaleInfo fromSystem();
};

const LocaleInfo& locale();
void setLocale(const LocaleInfo& info);  // tests fix the locale here

// Conversions between automation dates and calendar values.
double toSerial(const QDateTime& dateTime);
double toSerial(const QDate& date);
QDateTime fromSerial(double serial);
DateValue DateSerial(int year, int month, int day);
DateValue TimeSerial(int hour, int minute, int second);

// Clock. Tests can freeze it.
DateValue Now();
DateValue Date();
DateValue Time();
double Timer();  // seconds since midnight
void setClock(std::function<QDateTime()> clock);  // empty function = real clock

int Year(DateValue d);
int Month(DateValue d);
int Day(DateValue d);
int Hour(DateValue d);
int Minute(DateValue d);
int Second(DateValue d);
// Weekday with the first day given (1 = Sunday, 2 = Monday ...; 0 = the
// system's first day, Sunday here); result 1..7. Another first day raises 5.
int Weekday(DateValue d, int firstDayOfWeek = 1);
QString MonthName(int month, bool abbreviate = false);
QString WeekdayName(int weekday, bool abbreviate = false, int firstDayOfWeek = 1);

// DateAdd/DateDiff with the intervals "yyyy", "q", "m", "y", "d", "w", "ww",
// "h", "n", "s" (any case); another interval raises 5. DateAdd keeps the day
// within the month (31 January + 1 month = 28/29 February), drops the
// fraction of number, and raises 5 for a result outside the years 100 to
// 9999. DateDiff counts the boundaries crossed (years, quarters, months,
// days, weeks by firstDayOfWeek for "ww", hours, minutes, seconds); "w"
// counts whole weeks.
DateValue DateAdd(const QString& interval, double number, DateValue date);
int32_t DateDiff(const QString& interval, DateValue date1, DateValue date2, int firstDayOfWeek = 1);

// The range of dates: 1 January 100 to 31 December 9999.
constexpr double MinDateSerial = -657434.0;
constexpr double MaxDateSerial = 2958465.99999999;
bool isValidDateSerial(double serial);

// Text forms: "General Date" (date, time or both as the value holds), short
// date, long time.
QString formatGeneralDate(DateValue d);
QString formatShortDate(DateValue d);
QString formatLongTime(DateValue d);

// Reads the date forms the system writes and a user types; false when the
// text is no date. Dates: the short date form of the locale (numbers with
// "/", "-" or "." in the locale's order; two-digit years 00-29 are 20xx,
// 30-99 are 19xx), "yyyy-mm-dd", and forms with a month name or its
// abbreviation ("14 December 2026", "Dec 14, 2026", "14-Dec-2026").
// Times: "h:mm[:ss]" in 24 hours or with AM/PM (also "3 PM"). A date and a
// time separated by a blank (or "T").
bool parseDate(const QString& text, DateValue* out);
bool IsDate(const Variant& value);

}  // namespace vb
