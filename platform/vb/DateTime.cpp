#include "platform/vb/DateTime.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace vb {

namespace {
const QDate kEpoch(1899, 12, 30);

LocaleInfo& currentLocale()
{
    static LocaleInfo info = LocaleInfo::fromSystem();
    return info;
}

std::function<QDateTime()>& clockFn()
{
    static std::function<QDateTime()> fn;
    return fn;
}

QDateTime nowDateTime() { return clockFn() ? clockFn()() : QDateTime::currentDateTime(); }

// Seconds since the epoch on a continuous scale (negative serials count their
// fraction forward from the day).
double toSerialSeconds(double serial)
{
    const QDateTime dt = fromSerial(serial);
    return kEpoch.daysTo(dt.date()) * 86400.0 + dt.time().msecsSinceStartOfDay() / 1000.0;
}

bool parseTimePart(const QString& text, QTime* out)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?\\s*([AaPp][Mm]?)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(4).isEmpty()))
        return false;
    int h = m.captured(1).toInt();
    const int mi = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    const int se = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QString ap = m.captured(4).toUpper();
    if (!ap.isEmpty()) {
        if (h < 1 || h > 12)
            return false;
        if (ap.startsWith(QLatin1Char('P')) && h != 12)
            h += 12;
        if (ap.startsWith(QLatin1Char('A')) && h == 12)
            h = 0;
    }
    const QTime t(h, mi, se);
    if (!t.isValid())
        return false;
    *out = t;
    return true;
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
        const int py = static_cast<int>(fmt.indexOf(QLatin1Char('y')));
        const int pm = static_cast<int>(fmt.indexOf(QLatin1Char('m')));
        const int pd = static_cast<int>(fmt.indexOf(QLatin1Char('d')));
        int parts[3] = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
        int y, mo, d;
        if (m.captured(1).size() == 4) {
            y = parts[0]; mo = parts[1]; d = parts[2];
        } else if (pd < pm && pm < py) {
            d = parts[0]; mo = parts[1]; y = parts[2];
        } else if (py < pm && pm < pd) {
            y = parts[0]; mo = parts[1]; d = parts[2];
        } else {
            mo = parts[0]; d = parts[1]; y = parts[2];
        }
        if (y < 30)
            y += 2000;
        else if (y < 100)
            y += 1900;
        const QDate date(y, mo, d);
        if (!date.isValid())
            return false;
        *out = date;
        return true;
    }
    // "14 December 2026", "December 14, 2026"
    static const QRegularExpression named(QStringLiteral("^(?:(\\d{1,2})\\.?\\s+(\\p{L}+)|(\\p{L}+)\\s+(\\d{1,2}),?)\\s+(\\d{4})$"));
    if (auto m = named.match(t); m.hasMatch()) {
        const QString name = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
        const int day = (m.captured(1).isEmpty() ? m.captured(4) : m.captured(1)).toInt();
        for (int i = 0; i < 12; ++i) {
            const QString full = locale().monthNames.value(i);
            if (full.compare(name, Qt::CaseInsensitive) == 0 ||
                (name.size() >= 3 && full.startsWith(name, Qt::CaseInsensitive))) {
                const QDate d(m.captured(5).toInt(), i + 1, day);
                if (!d.isValid())
                    return false;
                *out = d;
                return true;
            }
        }
    }
    return false;
}

// Splits a serial into whole days and milliseconds of the day. For negative
// serials the fraction counts forward from the day as well (serial -1.25 is
// 29 Dec 1899 06:00), as automation dates define it.
void split(double serial, qint64* days, qint64* msecs)
{
    double whole = std::trunc(serial);
    double frac = std::fabs(serial - whole);
    qint64 ms = static_cast<qint64>(std::llround(frac * 86400000.0));
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += serial < 0 ? -1 : 1;
    }
    *days = static_cast<qint64>(whole);
    *msecs = ms;
}
}  // namespace

LocaleInfo LocaleInfo::englishUS()
{
    LocaleInfo info;
    const QLocale c(QLocale::English, QLocale::UnitedStates);
    for (int m = 1; m <= 12; ++m)
        info.monthNames << c.monthName(m, QLocale::LongFormat);
    info.weekdayNames << c.dayName(7, QLocale::LongFormat);
    for (int d = 1; d <= 6; ++d)
        info.weekdayNames << c.dayName(d, QLocale::LongFormat);
    return info;
}

LocaleInfo LocaleInfo::fromSystem()
{
    const QLocale sys = QLocale::system();
    if (sys.language() == QLocale::C)
        return englishUS();
    LocaleInfo info;
    info.shortDateFormat = sys.dateFormat(QLocale::ShortFormat);
    // Four-digit years, as the runtime's short date shows them.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    info.shortDateFormat.replace(twoDigitYear, QStringLiteral("yyyy"));
    info.longTimeFormat = sys.timeFormat(QLocale::LongFormat);
    info.longTimeFormat.remove(QStringLiteral(" t")).remove(QLatin1Char('t'));
    info.amDesignator = sys.amText().isEmpty() ? QStringLiteral("AM") : sys.amText();
    info.pmDesignator = sys.pmText().isEmpty() ? QStringLiteral("PM") : sys.pmText();
    info.decimalSeparator = sys.decimalPoint().isEmpty() ? QLatin1Char('.') : sys.decimalPoint().at(0);
    for (int m = 1; m <= 12; ++m)
        info.monthNames << sys.monthName(m, QLocale::LongFormat);
    info.weekdayNames << sys.dayName(7, QLocale::LongFormat);
    for (int d = 1; d <= 6; ++d)
        info.weekdayNames << sys.dayName(d, QLocale::LongFormat);
    return info;
}

const LocaleInfo& locale() { return currentLocale(); }
void setLocale(const LocaleInfo& info) { currentLocale() = info; }

double toSerial(const QDate& date) { return static_cast<double>(kEpoch.daysTo(date)); }

double toSerial(const QDateTime& dt)
{
    const double days = toSerial(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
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
    const int m0 = month - 1;
    const int yAdj = year + (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
    const int mAdj = ((m0 % 12) + 12) % 12 + 1;
    const QDate first(yAdj, mAdj, 1);
    if (!first.isValid())
        raiseError(err::InvalidCall);
    return DateValue{toSerial(first.addDays(day - 1))};
}

DateValue TimeSerial(int hour, int minute, int second)
{
    const double secs = hour * 3600.0 + minute * 60.0 + second;
    return DateValue{secs / 86400.0};
}

void setClock(std::function<QDateTime()> clock) { clockFn() = std::move(clock); }
DateValue Now() { return DateValue{toSerial(nowDateTime())}; }
DateValue Date() { return DateValue{toSerial(nowDateTime().date())}; }
DateValue Time() { return DateValue{nowDateTime().time().msecsSinceStartOfDay() / 86400000.0}; }
double Timer() { return nowDateTime().time().msecsSinceStartOfDay() / 1000.0; }

int Year(DateValue d) { return fromSerial(d.serial).date().year(); }
int Month(DateValue d) { return fromSerial(d.serial).date().month(); }
int Day(DateValue d) { return fromSerial(d.serial).date().day(); }
int Hour(DateValue d) { return fromSerial(d.serial).time().hour(); }
int Minute(DateValue d) { return fromSerial(d.serial).time().minute(); }
int Second(DateValue d) { return fromSerial(d.serial).time().second(); }

int Weekday(DateValue d, int firstDayOfWeek)
{
    const int sundayBased = fromSerial(d.serial).date().dayOfWeek() % 7 + 1;  // 1 = Sunday
    if (firstDayOfWeek < 1 || firstDayOfWeek > 7)
        firstDayOfWeek = 1;
    return (sundayBased - firstDayOfWeek + 7) % 7 + 1;
}

QString MonthName(int month, bool abbreviate)
{
    if (month < 1 || month > 12)
        raiseError(err::InvalidCall);
    const QString name = locale().monthNames.value(month - 1);
    return abbreviate ? name.left(3) : name;
}

QString WeekdayName(int weekday, bool abbreviate, int firstDayOfWeek)
{
    if (weekday < 1 || weekday > 7)
        raiseError(err::InvalidCall);
    const int sundayBased = (weekday - 1 + firstDayOfWeek - 1) % 7;
    const QString name = locale().weekdayNames.value(sundayBased);
    return abbreviate ? name.left(3) : name;
}

DateValue DateAdd(const QString& interval, double number, DateValue date)
{
    const QString iv = interval.toLower();
    const QDateTime dt = fromSerial(date.serial);
    const int n = static_cast<int>(std::trunc(number));
    if (iv == QLatin1String("yyyy"))
        return DateValue{toSerial(QDateTime(dt.date().addYears(n), dt.time()))};
    if (iv == QLatin1String("q"))
        return DateValue{toSerial(QDateTime(dt.date().addMonths(3 * n), dt.time()))};
    if (iv == QLatin1String("m"))
        return DateValue{toSerial(QDateTime(dt.date().addMonths(n), dt.time()))};
    if (iv == QLatin1String("y") || iv == QLatin1String("d") || iv == QLatin1String("w"))
        return DateValue{toSerial(QDateTime(dt.date().addDays(n), dt.time()))};
    if (iv == QLatin1String("ww"))
        return DateValue{toSerial(QDateTime(dt.date().addDays(7 * n), dt.time()))};
    if (iv == QLatin1String("h"))
        return DateValue{toSerial(dt.addSecs(3600LL * n))};
    if (iv == QLatin1String("n"))
        return DateValue{toSerial(dt.addSecs(60LL * n))};
    if (iv == QLatin1String("s"))
        return DateValue{toSerial(dt.addSecs(n))};
    raiseError(err::InvalidCall);
}

int32_t DateDiff(const QString& interval, DateValue date1, DateValue date2)
{
    const QString iv = interval.toLower();
    const QDateTime a = fromSerial(date1.serial);
    const QDateTime b = fromSerial(date2.serial);
    if (iv == QLatin1String("yyyy"))
        return b.date().year() - a.date().year();
    if (iv == QLatin1String("q"))
        return (b.date().year() * 4 + (b.date().month() - 1) / 3) - (a.date().year() * 4 + (a.date().month() - 1) / 3);
    if (iv == QLatin1String("m"))
        return (b.date().year() * 12 + b.date().month()) - (a.date().year() * 12 + a.date().month());
    if (iv == QLatin1String("y") || iv == QLatin1String("d"))
        return static_cast<int32_t>(a.date().daysTo(b.date()));
    if (iv == QLatin1String("w"))
        return static_cast<int32_t>(a.date().daysTo(b.date()) / 7);
    if (iv == QLatin1String("ww")) {
        // Sundays crossed.
        const qint64 da = a.date().toJulianDay() - (a.date().dayOfWeek() % 7);
        const qint64 db = b.date().toJulianDay() - (b.date().dayOfWeek() % 7);
        return static_cast<int32_t>((db - da) / 7);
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
    return QLocale::c().toString(fromSerial(d.serial).date(), locale().shortDateFormat);
}

QString formatLongTime(DateValue d)
{
    const QTime t = fromSerial(d.serial).time();
    const QString pattern = locale().longTimeFormat;
    QString text = QLocale::c().toString(t, pattern);
    // The C locale writes "AM"/"PM"; the regional designators replace them.
    if (pattern.contains(QLatin1String("AP"), Qt::CaseInsensitive)) {
        const QString c = t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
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
    if (value.type() == VarType::Date)
        return true;
    if (!value.isString())
        return false;
    DateValue d;
    return parseDate(value.toString(), &d);
}

}  // namespace vb
