/*
 * Implements the language's date functions on serial numbers: whole days counted from 30 Dec 1899,
 * with the fraction giving the time of day. split turns a serial into days and milliseconds of the
 * day, and the readers, DateAdd, DateDiff and the formatters all go through it, while toSerial
 * goes the other way with the same sign rule. parseDate tries a date alone, then a time alone,
 * then each blank or "T" split point. Names, the order of the date parts and the designators come
 * from one process-wide LocaleInfo, built from the system on first use and replaceable with
 * setLocale. The current time comes from a clock set with setClock, or else from the system.
 */
#include "platform/vb/DateTime.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace vb {

namespace {
// Serial 0 is this day and serial 1 is 31 Dec 1899.
const QDate kEpoch(1899, 12, 30);

// The locale is built from the system on the first call and shared by every caller until setLocale
// overwrites it.
LocaleInfo& currentLocale()
{
    static LocaleInfo info = LocaleInfo::fromSystem();
    return info;
}

// The clock stays empty until setClock is called, so nowDateTime falls back to the system clock.
// Setting it fixes Now, Date, Time and Timer together.
std::function<QDateTime()>& clockFn()
{
    static std::function<QDateTime()> fn;
    return fn;
}

QDateTime nowDateTime() { return clockFn() ? clockFn()() : QDateTime::currentDateTime(); }

void split(double serial, qint64* days, qint64* msecs);

bool parseTimePart(const QString& text, QTime* out)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?\\s*([AaPp][Mm]?)?$"));
    const auto m = re.match(text.trimmed());
    // The text must have minutes or an AM/PM marker, so a bare "14" is not taken as a time, while
    // "3 pm" is.
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(4).isEmpty()))
        return false;
    int h = m.captured(1).toInt();
    const int mi = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    const int se = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QString ap = m.captured(4).toUpper();
    // With a marker, hours outside 1..12 fail. "3 PM" becomes 15, "12 AM" becomes 0 and "12 PM"
    // stays 12.
    if (!ap.isEmpty()) {
        if (h < 1 || h > 12)
            return false;
        if (ap.startsWith(QLatin1Char('P')) && h != 12)
            h += 12;
        if (ap.startsWith(QLatin1Char('A')) && h == 12)
            h = 0;
    }
    // QTime rejects an out-of-range minute or second, such as "10:75".
    const QTime t(h, mi, se);
    if (!t.isValid())
        return false;
    *out = t;
    return true;
}

// Two-digit years 00-29 are 20xx, 30-99 are 19xx.
int expandYear(const QString& digits)
{
    // "26" becomes 2026 and "45" becomes 1945. Three or four digits are kept as written.
    int y = digits.toInt();
    if (digits.size() <= 2)
        y += y < 30 ? 2000 : 1900;
    return y;
}

// 1..12 for a month's name or its abbreviation (at least three letters), 0
// for none.
int monthFromName(const QString& name)
{
    if (name.size() < 3)
        return 0;
    for (int i = 0; i < 12; ++i) {
        const QString full = locale().monthNames.value(i);
        const QString abbr = locale().monthAbbreviations.value(i);
        // Any prefix of a full name of three letters or more also matches, such as "Dece". The
        // first month in calendar order wins.
        if (full.compare(name, Qt::CaseInsensitive) == 0 || abbr.compare(name, Qt::CaseInsensitive) == 0 ||
            (!full.isEmpty() && full.startsWith(name, Qt::CaseInsensitive)))
            return i + 1;
    }
    return 0;
}

bool parseDatePart(const QString& text, QDate* out)
{
    const QString t = text.trimmed();
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression numeric(QStringLiteral("^(\\d{1,4})[/.-](\\d{1,2})[/.-](\\d{1,4})$"));
    if (auto m = iso.match(t); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!d.isValid())
            return false;
        *out = d;
        return true;
    }
    if (auto m = numeric.match(t); m.hasMatch()) {
        // Order of the parts as the locale's short date writes them.
        const QString fmt = locale().shortDateFormat.toLower();
        // These are the positions in the lowercased pattern. "M/d/yyyy" puts m before d before y,
        // which fits neither test below, so it reads month-day-year. "dd.MM.yyyy" reads
        // day-month-year.
        const int py = static_cast<int>(fmt.indexOf(QLatin1Char('y')));
        const int pm = static_cast<int>(fmt.indexOf(QLatin1Char('m')));
        const int pd = static_cast<int>(fmt.indexOf(QLatin1Char('d')));
        const QString parts[3] = {m.captured(1), m.captured(2), m.captured(3)};
        int y, mo, d;
        // A first part of three or four digits is taken as the year whatever the locale, so
        // "2026/12/14" reads year-month-day.
        if (parts[0].size() > 2) {
            y = expandYear(parts[0]); mo = parts[1].toInt(); d = parts[2].toInt();
        } else if (pd < pm && pm < py) {
            d = parts[0].toInt(); mo = parts[1].toInt(); y = expandYear(parts[2]);
        } else if (py < pm && pm < pd) {
            y = expandYear(parts[0]); mo = parts[1].toInt(); d = parts[2].toInt();
        } else {
            mo = parts[0].toInt(); d = parts[1].toInt(); y = expandYear(parts[2]);
        }
        // A month above 12 with a day that can be a month: read the other way
        // round, as the runtime does ("13/1/2026" is 13 January).
        if (parts[0].size() <= 2 && mo > 12 && d >= 1 && d <= 12)
            std::swap(mo, d);
        // A day past the month's end, such as 31 in April, fails here.
        const QDate date(y, mo, d);
        if (!date.isValid())
            return false;
        *out = date;
        return true;
    }
    // "14 December 2026", "December 14, 2026", "14-Dec-2026", "Dec 14 2026"
    static const QRegularExpression named(QStringLiteral(
        "^(?:(\\d{1,2})[\\s.-]+(\\p{L}+)\\.?|(\\p{L}+)\\.?[\\s-]+(\\d{1,2}),?)[\\s,-]+(\\d{2,4})$"));
    if (auto m = named.match(t); m.hasMatch()) {
        // The regex fills either groups 1 and 2 (day before name) or groups 3 and 4 (name before
        // day).
        const QString name = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
        const int day = (m.captured(1).isEmpty() ? m.captured(4) : m.captured(1)).toInt();
        const int month = monthFromName(name);
        if (month == 0)
            return false;
        const QDate d(expandYear(m.captured(5)), month, day);
        if (!d.isValid())
            return false;
        *out = d;
        return true;
    }
    return false;
}

// Splits a serial into whole days and milliseconds of the day. For negative
// serials the fraction counts forward from the day as well (serial -1.25 is
// 29 Dec 1899 06:00), as automation dates define it.
void split(double serial, qint64* days, qint64* msecs)
{
    // trunc rounds toward zero, and frac is the positive distance from it. For -1.25, whole is -1
    // and frac 0.25, which gives 21600000 ms, so the result is day -1 (29 Dec 1899) at 06:00.
    double whole = std::trunc(serial);
    double frac = std::fabs(serial - whole);
    qint64 ms = static_cast<qint64>(std::llround(frac * 86400000.0));
    // Rounding can reach a full day, as with 0.9999999999. The extra day is carried away from zero
    // so the milliseconds stay below a day.
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += serial < 0 ? -1 : 1;
    }
    *days = static_cast<qint64>(whole);
    *msecs = ms;
}

// The calendar day and the time of day of a serial, with no time zone in
// between (clock changes do not shift them).
QDate dateOf(double serial)
{
    qint64 days, ms;
    split(serial, &days, &ms);
    return kEpoch.addDays(days);
}

QTime timeOf(double serial)
{
    qint64 days, ms;
    split(serial, &days, &ms);
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

// Seconds since the epoch on a continuous scale.
double toSerialSeconds(double serial)
{
    qint64 days, ms;
    split(serial, &days, &ms);
    // The scale has no jump at zero: -1.25 gives -86400 + 21600 = -64800 seconds and 1.25 gives
    // 108000, six hours after 1.0.
    return static_cast<double>(days) * 86400.0 + static_cast<double>(ms) / 1000.0;
}
void fillNames(LocaleInfo* info, const QLocale& loc)
{
    for (int m = 1; m <= 12; ++m) {
        info->monthNames << loc.monthName(m, QLocale::LongFormat);
        // Periods are stripped from short names, so abbreviations compare without them in
        // monthFromName.
        info->monthAbbreviations << loc.monthName(m, QLocale::ShortFormat).remove(QLatin1Char('.'));
    }
    // QLocale numbers Monday 1 through Sunday 7. This order puts Sunday at index 0, so the
    // language's weekday 1 (Sunday) is index 0.
    for (int d : {7, 1, 2, 3, 4, 5, 6}) {  // Sunday first
        info->weekdayNames << loc.dayName(d, QLocale::LongFormat);
        info->weekdayAbbreviations << loc.dayName(d, QLocale::ShortFormat).remove(QLatin1Char('.'));
    }
}

[[noreturn]] void invalidCall() { raiseError(err::InvalidCall); }

// Any result outside the valid serial range raises 5 instead of producing a date.
DateValue checkedDate(double serial)
{
    if (!isValidDateSerial(serial))
        invalidCall();
    return DateValue{serial};
}
}  // namespace

// The upper bound is exclusive. NaN and infinities fail the isfinite test first.
bool isValidDateSerial(double serial) { return std::isfinite(serial) && serial >= MinDateSerial && serial < 2958466.0; }

LocaleInfo LocaleInfo::englishUS()
{
    LocaleInfo info;
    fillNames(&info, QLocale(QLocale::English, QLocale::UnitedStates));
    return info;
}

LocaleInfo LocaleInfo::fromSystem()
{
    const QLocale sys = QLocale::system();
    // For the C locale, US English names are used. The remaining fields stay as LocaleInfo
    // initializes them.
    if (sys.language() == QLocale::C)
        return englishUS();
    LocaleInfo info;
    info.shortDateFormat = sys.dateFormat(QLocale::ShortFormat);
    // Four-digit years, as the runtime's short date shows them.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    info.shortDateFormat.replace(twoDigitYear, QStringLiteral("yyyy"));
    info.longTimeFormat = sys.timeFormat(QLocale::LongFormat);
    // The time-zone field is removed together with its leading blank, and then any 't' left over.
    info.longTimeFormat.remove(QStringLiteral(" t")).remove(QLatin1Char('t'));
    info.amDesignator = sys.amText().isEmpty() ? QStringLiteral("AM") : sys.amText();
    info.pmDesignator = sys.pmText().isEmpty() ? QStringLiteral("PM") : sys.pmText();
    // Only the first character of each separator is kept. An empty one falls back to '.' or ','.
    info.decimalSeparator = sys.decimalPoint().isEmpty() ? QLatin1Char('.') : sys.decimalPoint().at(0);
    info.groupSeparator = sys.groupSeparator().isEmpty() ? QLatin1Char(',') : sys.groupSeparator().at(0);
    info.currencySymbol = sys.currencySymbol();
    fillNames(&info, sys);
    return info;
}

const LocaleInfo& locale() { return currentLocale(); }
void setLocale(const LocaleInfo& info) { currentLocale() = info; }

// daysTo is negative for days before the epoch.
double toSerial(const QDate& date) { return static_cast<double>(kEpoch.daysTo(date)); }

double toSerial(const QDateTime& dt)
{
    const double days = toSerial(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction is subtracted, the reverse of split: 29 Dec 1899 06:00 gives
    // -1 - 0.25 = -1.25.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromSerial(double serial)
{
    qint64 days, ms;
    split(serial, &days, &ms);
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

DateValue DateSerial(int year, int month, int day)
{
    // Months and days out of range roll over, as the runtime's DateSerial does.
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    // Years 0-99 were widened above. The month is folded into 0..11 with floor division: month 14
    // gives m0 13, so one year is added and the month is 2. Month 0 gives m0 -1, so (-12)/12 = -1
    // and the month is December of the year before.
    const int m0 = month - 1;
    const int yAdj = year + (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
    const int mAdj = ((m0 % 12) + 12) % 12 + 1;
    const QDate first(yAdj, mAdj, 1);
    if (!first.isValid())
        raiseError(err::InvalidCall);
    // The day rolls through addDays: day 0 is the last day of the month before, and day 32 of
    // January is 1 February.
    return DateValue{toSerial(first.addDays(day - 1))};
}

DateValue TimeSerial(int hour, int minute, int second)
{
    // Nothing is range-checked: TimeSerial(25, 0, 0) gives 25/24, one day and one hour.
    const double secs = hour * 3600.0 + minute * 60.0 + second;
    return DateValue{secs / 86400.0};
}

void setClock(std::function<QDateTime()> clock) { clockFn() = std::move(clock); }
DateValue Now() { return DateValue{toSerial(nowDateTime())}; }
DateValue Date() { return DateValue{toSerial(nowDateTime().date())}; }
DateValue Time() { return DateValue{nowDateTime().time().msecsSinceStartOfDay() / 86400000.0}; }
// Returns seconds since midnight, with milliseconds as the fraction.
double Timer() { return nowDateTime().time().msecsSinceStartOfDay() / 1000.0; }

int Year(DateValue d) { return dateOf(d.serial).year(); }
int Month(DateValue d) { return dateOf(d.serial).month(); }
int Day(DateValue d) { return dateOf(d.serial).day(); }
int Hour(DateValue d) { return timeOf(d.serial).hour(); }
int Minute(DateValue d) { return timeOf(d.serial).minute(); }
int Second(DateValue d) { return timeOf(d.serial).second(); }

int Weekday(DateValue d, int firstDayOfWeek)
{
    // QDate numbers Monday 1 through Sunday 7; % 7 + 1 maps Sunday to 1, Monday to 2 and Saturday
    // to 7.
    const int sundayBased = dateOf(d.serial).dayOfWeek() % 7 + 1;  // 1 = Sunday
    if (firstDayOfWeek == 0)
        firstDayOfWeek = 1;
    if (firstDayOfWeek < 1 || firstDayOfWeek > 7)
        invalidCall();
    // Sunday (1) with Monday as the first day gives (1 - 2 + 7) % 7 + 1 = 7.
    return (sundayBased - firstDayOfWeek + 7) % 7 + 1;
}

QString MonthName(int month, bool abbreviate)
{
    if (month < 1 || month > 12)
        raiseError(err::InvalidCall);
    // When the locale has no abbreviations, the first three letters of the full name are used.
    if (abbreviate && !locale().monthAbbreviations.isEmpty())
        return locale().monthAbbreviations.value(month - 1);
    const QString name = locale().monthNames.value(month - 1);
    return abbreviate ? name.left(3) : name;
}

QString WeekdayName(int weekday, bool abbreviate, int firstDayOfWeek)
{
    if (firstDayOfWeek == 0)
        firstDayOfWeek = 1;
    if (weekday < 1 || weekday > 7 || firstDayOfWeek < 1 || firstDayOfWeek > 7)
        raiseError(err::InvalidCall);
    // This gives a 0-based index into the Sunday-first list. Weekday 1 with Monday first (2) gives
    // index 1, which is Monday.
    const int sundayBased = (weekday - 1 + firstDayOfWeek - 1) % 7;
    if (abbreviate && !locale().weekdayAbbreviations.isEmpty())
        return locale().weekdayAbbreviations.value(sundayBased);
    const QString name = locale().weekdayNames.value(sundayBased);
    return abbreviate ? name.left(3) : name;
}

DateValue DateAdd(const QString& interval, double number, DateValue date)
{
    const QString iv = interval.toLower();
    if (!isValidDateSerial(date.serial) || !std::isfinite(number))
        invalidCall();
    // A fractional count is truncated toward zero, so adding 1.9 days adds one day.
    const double whole = std::trunc(number);
    // Dates and times of day held apart: calendar steps keep the time of day,
    // time steps count seconds on a continuous scale (no clock changes).
    qint64 days, ms;
    split(date.serial, &days, &ms);
    const QDate day = kEpoch.addDays(days);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
    auto calendar = [&](qint64 months, qint64 addDays) -> DateValue {
        // The caps keep the counts within int and far beyond any valid date, so too large a step
        // raises 5 instead of wrapping.
        if (std::llabs(months) > 120000 || std::llabs(addDays) > 4000000)
            invalidCall();
        const QDate d = day.addMonths(static_cast<int>(months)).addDays(addDays);
        if (!d.isValid())
            invalidCall();
        return checkedDate(toSerial(QDateTime(d, time)));
    };
    auto seconds = [&](double perUnit) -> DateValue {
        const double total = toSerialSeconds(date.serial) + whole * perUnit;
        // The negated comparison also rejects NaN.
        if (!(std::fabs(total) < 4e11))
            invalidCall();
        // floor, not trunc, so a negative total lands on the earlier day with a positive time:
        // -64800 gives day -1 and 21600000 ms, which is 29 Dec 1899 06:00.
        const double dayPart = std::floor(total / 86400.0);
        const double msOfDay = std::round((total - dayPart * 86400.0) * 1000.0);
        const QDate d = kEpoch.addDays(static_cast<qint64>(dayPart));
        return checkedDate(toSerial(QDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msOfDay)))));
    };
    const qint64 n = std::fabs(whole) < 1e12 ? static_cast<qint64>(whole) : (invalidCall(), 0);
    if (iv == QLatin1String("yyyy"))
        return calendar(12 * n, 0);
    if (iv == QLatin1String("q"))
        return calendar(3 * n, 0);
    if (iv == QLatin1String("m"))
        return calendar(n, 0);
    // All three intervals add whole days.
    if (iv == QLatin1String("y") || iv == QLatin1String("d") || iv == QLatin1String("w"))
        return calendar(0, n);
    if (iv == QLatin1String("ww"))
        return calendar(0, 7 * n);
    if (iv == QLatin1String("h"))
        return seconds(3600.0);
    if (iv == QLatin1String("n"))
        return seconds(60.0);
    if (iv == QLatin1String("s"))
        return seconds(1.0);
    // An unknown interval raises 5. invalidCall never returns, so no value is needed after it.
    invalidCall();
}

int32_t DateDiff(const QString& interval, DateValue date1, DateValue date2, int firstDayOfWeek)
{
    if (firstDayOfWeek == 0)
        firstDayOfWeek = 1;
    if (firstDayOfWeek < 1 || firstDayOfWeek > 7)
        invalidCall();
    const QString iv = interval.toLower();
    struct Parts {
        QDate d;
        QDate date() const { return d; }
    };
    const Parts a{dateOf(date1.serial)};
    const Parts b{dateOf(date2.serial)};
    // Calendar intervals compare fields and ignore times: from 31 Dec 2025 to 1 Jan 2026 is 1
    // "yyyy".
    if (iv == QLatin1String("yyyy"))
        return b.date().year() - a.date().year();
    if (iv == QLatin1String("q"))
        return (b.date().year() * 4 + (b.date().month() - 1) / 3) - (a.date().year() * 4 + (a.date().month() - 1) / 3);
    if (iv == QLatin1String("m"))
        return (b.date().year() * 12 + b.date().month()) - (a.date().year() * 12 + a.date().month());
    if (iv == QLatin1String("y") || iv == QLatin1String("d"))
        return static_cast<int32_t>(a.date().daysTo(b.date()));
    // Counts whole seven-day spans, truncated toward zero, so 13 days gives 1.
    if (iv == QLatin1String("w"))
        return static_cast<int32_t>(a.date().daysTo(b.date()) / 7);
    if (iv == QLatin1String("ww")) {
        // First days of the week crossed.
        const auto weekStart = [firstDayOfWeek](const QDate& d) {
            // Gives the Julian day of the first day of d's week, on or before d.
            return d.toJulianDay() - (Weekday(DateValue{toSerial(d)}, firstDayOfWeek) - 1);
        };
        // Both week starts fall on the same weekday, so the difference divides by 7 exactly.
        // Saturday to the next Sunday, with Sunday first, gives 1.
        return static_cast<int32_t>((weekStart(b.date()) - weekStart(a.date())) / 7);
    }
    // Time intervals count boundaries crossed.
    const qint64 sa = static_cast<qint64>(std::floor(toSerialSeconds(date1.serial)));
    const qint64 sb = static_cast<qint64>(std::floor(toSerialSeconds(date2.serial)));
    if (iv == QLatin1String("h"))
        return static_cast<int32_t>(std::floor(sb / 3600.0) - std::floor(sa / 3600.0));
    if (iv == QLatin1String("n"))
        return static_cast<int32_t>(std::floor(sb / 60.0) - std::floor(sa / 60.0));
    if (iv == QLatin1String("s"))
        return static_cast<int32_t>(sb - sa);
    raiseError(err::InvalidCall);
}

QString formatShortDate(DateValue d)
{
    // The regional pattern is applied with the C locale, so anything the pattern spells out comes
    // in C-locale form.
    return QLocale::c().toString(dateOf(d.serial), locale().shortDateFormat);
}

QString formatLongTime(DateValue d)
{
    const QTime t = timeOf(d.serial);
    const QString pattern = locale().longTimeFormat;
    QString text = QLocale::c().toString(t, pattern);
    // The C locale writes "AM"/"PM"; the regional designators replace them.
    if (pattern.contains(QLatin1String("AP"), Qt::CaseInsensitive)) {
        const QString c = t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
        // Searches from the end and replaces only the last "AM" or "PM".
        const qsizetype at = text.lastIndexOf(c, -1, Qt::CaseInsensitive);
        if (at >= 0)
            text.replace(at, c.size(), t.hour() < 12 ? locale().amDesignator : locale().pmDesignator);
    }
    return text;
}

QString formatGeneralDate(DateValue d)
{
    qint64 days, ms;
    split(d.serial, &days, &ms);
    if (days == 0 && ms == 0)
        return formatLongTime(d);  // midnight of day zero shows as a time
    // A whole day shows only the date, day zero with a time only the time, and anything else both,
    // joined by a blank.
    if (ms == 0)
        return formatShortDate(d);
    if (days == 0)
        return formatLongTime(d);
    return formatShortDate(d) + QLatin1Char(' ') + formatLongTime(d);
}

bool parseDate(const QString& input, DateValue* out)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return false;
    QDate date;
    QTime time;
    if (parseDatePart(text, &date)) {
        *out = DateValue{toSerial(date)};
        return true;
    }
    if (parseTimePart(text, &time)) {
        *out = DateValue{time.msecsSinceStartOfDay() / 86400000.0};
        return true;
    }
    // Date and time separated by a blank (or "T"): try every split point.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != QLatin1Char(' ') && text[i] != QLatin1Char('T'))
            continue;
        if (parseDatePart(text.left(i), &date) && parseTimePart(text.mid(i + 1), &time)) {
            *out = DateValue{toSerial(QDateTime(date, time))};
            return true;
        }
    }
    return false;
}

bool IsDate(const Variant& value)
{
    // A Date variant is always a date, a string only when parseDate accepts it, and any other type
    // never.
    if (value.type() == VarType::Date)
        return true;
    if (!value.isString())
        return false;
    DateValue d;
    return parseDate(value.toString(), &d);
}

}  // namespace vb
