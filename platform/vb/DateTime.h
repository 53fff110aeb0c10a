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
    QStringList monthNames;    // 12 full names, January first
    QStringList weekdayNames;  // 7 full names, Sunday first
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
// Weekday with the first day given (1 = Sunday, 2 = Monday ...); result 1..7.
int Weekday(DateValue d, int firstDayOfWeek = 1);
QString MonthName(int month, bool abbreviate = false);
QString WeekdayName(int weekday, bool abbreviate = false, int firstDayOfWeek = 1);

// DateAdd/DateDiff with the intervals "yyyy", "q", "m", "y", "d", "w", "ww",
// "h", "n", "s".
DateValue DateAdd(const QString& interval, double number, DateValue date);
int32_t DateDiff(const QString& interval, DateValue date1, DateValue date2);

// Text forms: "General Date" (date, time or both as the value holds), short
// date, long time.
QString formatGeneralDate(DateValue d);
QString formatShortDate(DateValue d);
QString formatLongTime(DateValue d);

// Reads the date forms the system writes and a user types; false when the
// text is no date.
bool parseDate(const QString& text, DateValue* out);
bool IsDate(const Variant& value);

}  // namespace vb
