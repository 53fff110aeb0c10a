#include "platform/vb/Variant.h"

#include "platform/vb/DateTime.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vb {

// Default for objects without late-bound members: any member name, call type or argument list
// raises NoSuchMember.
Variant Object::invoke(const QString&, CallType, const std::vector<Variant>&)
{
    raiseError(err::NoSuchMember);
}

double roundHalfEven(double value)
{
    // nearbyint follows the floating-point environment's current rounding mode, so a changed mode
    // would change every conversion that rounds here.
    return std::nearbyint(value);  // default rounding mode: to nearest, ties to even
}

Currency Currency::fromDouble(double value)
{
    // A value written with four decimals and a trailing 5 ("0.00015") lands a
    // hair beside the half once scaled; it still counts as a half.
    double scaled = value * 10000.0;
    const double below = std::floor(scaled);
    // Example: 0.00015 scales to about 1.4999999999999998; floor is 1 and the gap to 1.5 is far
    // below the relative tolerance, so it becomes 1.5 and then rounds to even, 2 (0.0002).
    if (std::fabs(scaled - below - 0.5) < 1e-9 * std::max(1.0, std::fabs(scaled)))
        scaled = below + 0.5;
    scaled = roundHalfEven(scaled);
    // The bound sits just inside the int64 range so the cast below always has a representable
    // value; NaN and infinities fail isfinite first.
    if (!std::isfinite(scaled) || scaled > 9.2233720368547e18 || scaled < -9.2233720368547e18)
        raiseError(err::Overflow);
    return fromRaw(static_cast<int64_t>(scaled));
}

QString Currency::toString() const
{
    // Division truncates toward zero, so whole and frac share the sign of m_raw: -5000 gives whole
    // 0 and frac -5000.
    const int64_t whole = m_raw / 10000;
    int64_t frac = m_raw % 10000;
    QString text;
    // A negative value above -1 has whole 0, which would print without a sign; "-0" keeps it, so
    // -5000 prints "-0.5".
    if (m_raw < 0 && whole == 0)
        text = QStringLiteral("-0");
    else
        text = QString::number(whole);
    if (frac != 0) {
        if (frac < 0)
            frac = -frac;
        QString digits = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        // Trailing zeros of the four fraction digits go: raw 12500 gives "2500", then "25",
        // printing "1.25" with the locale's separator.
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += locale().decimalSeparator + digits;
    }
    return text;
}

Currency Currency::operator+(Currency o) const
{
    int64_t r;
    // The raw sum is checked for int64 overflow instead of wrapping; subtraction below does the
    // same.
    if (__builtin_add_overflow(m_raw, o.m_raw, &r))
        raiseError(err::Overflow);
    return fromRaw(r);
}

Currency Currency::operator-(Currency o) const
{
    int64_t r;
    if (__builtin_sub_overflow(m_raw, o.m_raw, &r))
        raiseError(err::Overflow);
    return fromRaw(r);
}

namespace {

// Reads a whole text as a number the way the runtime coerces text: blanks
// around, sign, the locale's currency symbol before or after, digits with the
// locale's thousands separators ("1,000") and decimal separator, exponent, or
// "&H"/"&O" notation. Returns false for anything else.
bool parseNumber(const QString& input, double* out)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return false;
    if (text.startsWith(QLatin1String("&H"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        bool ok = false;
        // text has at least two characters here because it starts with "&H" or "&O".
        const int base = text[1].toUpper() == QLatin1Char('H') ? 16 : 8;
        const QString digitsText = text.mid(2);
        // Each digit must be ASCII and valid for the base, so signs, blanks or "0x" after the
        // prefix are refused; "&H" with no digits fails in toLongLong.
        for (QChar c : digitsText)
            if (c.unicode() > 127 || !(base == 16 ? std::isxdigit(c.unicode()) : (c >= QLatin1Char('0') && c <= QLatin1Char('7'))))
                return false;
        const qlonglong v = digitsText.toLongLong(&ok, base);
        if (!ok || v > 0xFFFFFFFFLL)
            return false;
        // &H literals up to 4 digits are 16-bit, up to 8 are 32-bit (sign kept).
        double r = static_cast<double>(v);
        // Examples: "&HFFFF" (4 digits) gives -1 and "&H8000" gives -32768; "&H10000" stays 65536;
        // "&HFFFFFFFF" gives -1 as 32-bit; octal never takes the 16-bit form.
        if (text.size() - 2 <= 4 && base == 16 && v > 0x7FFF && v <= 0xFFFF)
            r = static_cast<double>(static_cast<int16_t>(v));
        else if (v > 0x7FFFFFFF && v <= 0xFFFFFFFFLL)
            r = static_cast<double>(static_cast<int32_t>(v));
        *out = r;
        return true;
    }
    const QChar dec = locale().decimalSeparator;
    int i = 0;
    const int n = static_cast<int>(text.size());
    std::string ascii;
    // text is non-empty, so index 0 is valid.
    if (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')) {
        ascii += static_cast<char>(text[i].unicode());
        ++i;
    }
    const QString& currency = locale().currencySymbol;
    // Consumes the currency symbol and any blanks after it, so "$ 5" reads as 5; an empty symbol
    // never matches.
    auto skipCurrency = [&] {
        if (!currency.isEmpty() && text.mid(i).startsWith(currency)) {
            i += static_cast<int>(currency.size());
            while (i < n && text[i].isSpace())
                ++i;
            return true;
        }
        return false;
    };
    const bool leadingCurrency = skipCurrency();
    const QChar group = locale().groupSeparator;
    bool digits = false;
    // A group separator counts only after a digit and only when it differs from the decimal
    // separator; it is dropped, so "1,000" becomes "1000".
    while (i < n && ((text[i].isDigit() && text[i].unicode() < 128) || (digits && text[i] == group && group != dec))) {
        if (text[i] != group)
            ascii += static_cast<char>(text[i].unicode());
        ++i;
        digits = true;
    }
    // A fraction alone sets digits, so ".5" reads as 0.5 while "." alone fails below.
    if (i < n && text[i] == dec) {
        ascii += '.';
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            ascii += static_cast<char>(text[i].unicode());
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return false;
    // "D" is accepted as an exponent marker and rewritten to "e": "1D3" reads as 1000; a marker
    // without exponent digits makes the whole text fail.
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E') || text[i] == QLatin1Char('d') ||
                  text[i] == QLatin1Char('D'))) {
        ascii += 'e';
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            ascii += static_cast<char>(text[i].unicode());
            ++i;
        }
        bool expDigits = false;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            ascii += static_cast<char>(text[i].unicode());
            ++i;
            expDigits = true;
        }
        if (!expDigits)
            return false;
    }
    // A trailing currency symbol is looked for only when none came before, so "$5$" leaves text
    // unread and fails.
    if (!leadingCurrency && i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        skipCurrency();
    }
    if (i != n)
        return false;
    *out = std::strtod(ascii.c_str(), nullptr);
    // A number too large for a double yields infinity and is refused, as any other unreadable text
    // is.
    return std::isfinite(*out);
}

QString formatDouble(double v)
{
    // Catches negative zero too, which "%G" would write as "-0".
    if (v == 0)
        return QStringLiteral("0");
    char buf[64];
    // Fifteen significant digits, dropping trailing zeros; large or small magnitudes use the
    // exponent form, e.g. 1e20 gives "1E+20".
    std::snprintf(buf, sizeof buf, "%.15G", v);
    QString text = QString::fromLatin1(buf);
    if (locale().decimalSeparator != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), locale().decimalSeparator);
    return text;
}

[[noreturn]] void invalidNull() { raiseError(94, QStringLiteral("Invalid use of Null")); }

double checkedRange(double v, double lo, double hi)
{
    // Rounding comes before the range check: 32767.5 rounds to 32768 and overflows an Integer,
    // while 2.5 rounds to 2; NaN fails both comparisons and overflows.
    const double r = roundHalfEven(v);
    if (!(r >= lo && r <= hi))
        raiseError(err::Overflow);
    return r;
}

}  // namespace

VarType Variant::type() const
{
    // The indices follow the order of m_v's alternatives; index 10, ObjectPtr, falls to the
    // default.
    switch (m_v.index()) {
    case 0: return VarType::Empty;
    case 1: return VarType::Null;
    case 2: return VarType::Integer;
    case 3: return VarType::Long;
    case 4: return VarType::Byte;
    case 5: return VarType::Double;
    case 6: return VarType::Currency;
    case 7: return VarType::Date;
    case 8: return VarType::String;
    case 9: return VarType::Boolean;
    default: return VarType::Object;
    }
}

bool Variant::isNumber() const
{
    switch (type()) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::Byte:
    case VarType::Double:
    case VarType::Currency: return true;
    default: return false;
    }
}

QString Variant::typeName() const
{
    switch (type()) {
    case VarType::Empty: return QStringLiteral("Empty");
    case VarType::Null: return QStringLiteral("Null");
    case VarType::Integer: return QStringLiteral("Integer");
    case VarType::Long: return QStringLiteral("Long");
    case VarType::Byte: return QStringLiteral("Byte");
    case VarType::Double: return QStringLiteral("Double");
    case VarType::Currency: return QStringLiteral("Currency");
    case VarType::Date: return QStringLiteral("Date");
    case VarType::String: return QStringLiteral("String");
    case VarType::Boolean: return QStringLiteral("Boolean");
    default: {
        const auto& o = std::get<ObjectPtr>(m_v);
        return o ? o->typeName() : QStringLiteral("Nothing");
    }
    }
}

double Variant::toDouble() const
{
    switch (type()) {
    case VarType::Empty: return 0;
    case VarType::Null: invalidNull();
    case VarType::Integer: return std::get<int16_t>(m_v);
    case VarType::Long: return std::get<int32_t>(m_v);
    case VarType::Byte: return std::get<uint8_t>(m_v);
    case VarType::Double: return std::get<double>(m_v);
    case VarType::Currency: return std::get<Currency>(m_v).toDouble();
    case VarType::Date: return std::get<DateValue>(m_v).serial;
    // True converts to -1, as the language's Boolean does.
    case VarType::Boolean: return std::get<bool>(m_v) ? -1 : 0;
    case VarType::String: {
        double d;
        // Numeric text is tried before "True"/"False", so "1" gives 1 and " true " gives -1.
        if (parseNumber(std::get<QString>(m_v), &d))
            return d;
        const QString& s = std::get<QString>(m_v);
        if (s.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return -1;
        if (s.trimmed().compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return 0;
        raiseError(err::TypeMismatch);
    }
    default: raiseError(err::TypeMismatch);
    }
}

int16_t Variant::toInteger() const
{
    // An Integer is returned as stored, skipping the double round trip.
    if (type() == VarType::Integer)
        return std::get<int16_t>(m_v);
    return static_cast<int16_t>(checkedRange(toDouble(), -32768.0, 32767.0));
}

int32_t Variant::toLong() const
{
    if (type() == VarType::Long)
        return std::get<int32_t>(m_v);
    return static_cast<int32_t>(checkedRange(toDouble(), -2147483648.0, 2147483647.0));
}

uint8_t Variant::toByte() const
{
    // Byte has no shortcut: 255.5 rounds to 256 and overflows, while -0.4 rounds to zero and is
    // accepted.
    return static_cast<uint8_t>(checkedRange(toDouble(), 0.0, 255.0));
}

Currency Variant::toCurrency() const
{
    switch (type()) {
    case VarType::Currency: return std::get<Currency>(m_v);
    case VarType::Integer: return Currency::fromRaw(int64_t(std::get<int16_t>(m_v)) * 10000);
    case VarType::Long: return Currency::fromRaw(int64_t(std::get<int32_t>(m_v)) * 10000);
    default: return Currency::fromDouble(toDouble());
    }
}

DateValue Variant::toDate() const
{
    switch (type()) {
    case VarType::Date: return std::get<DateValue>(m_v);
    case VarType::Null: invalidNull();
    case VarType::String: {
        DateValue d;
        // Text is read as a date first, then as a serial number; a number outside the valid serial
        // range overflows instead of mismatching.
        if (parseDate(std::get<QString>(m_v), &d))
            return d;
        double n;
        if (parseNumber(std::get<QString>(m_v), &n)) {
            if (!isValidDateSerial(n))
                raiseError(err::Overflow);
            return DateValue{n};
        }
        raiseError(err::TypeMismatch);
    }
    case VarType::Object: raiseError(err::TypeMismatch);
    default: {
        const double serial = toDouble();
        if (!isValidDateSerial(serial))
            raiseError(err::Overflow);
        return DateValue{serial};
    }
    }
}

QString Variant::toString() const
{
    switch (type()) {
    case VarType::Empty: return {};
    case VarType::Null: invalidNull();
    case VarType::Integer: return QString::number(std::get<int16_t>(m_v));
    case VarType::Long: return QString::number(std::get<int32_t>(m_v));
    case VarType::Byte: return QString::number(std::get<uint8_t>(m_v));
    case VarType::Double: return formatDouble(std::get<double>(m_v));
    case VarType::Currency: return std::get<Currency>(m_v).toString();
    case VarType::Date: return formatGeneralDate(std::get<DateValue>(m_v));
    case VarType::String: return std::get<QString>(m_v);
    case VarType::Boolean: return std::get<bool>(m_v) ? QStringLiteral("True") : QStringLiteral("False");
    default: raiseError(err::TypeMismatch);
    }
}

bool Variant::toBoolean() const
{
    switch (type()) {
    case VarType::Boolean: return std::get<bool>(m_v);
    case VarType::String: {
        // "True"/"False" are checked before numbers; any other numeric text is true unless it
        // reads as zero.
        const QString s = std::get<QString>(m_v).trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        double d;
        if (parseNumber(s, &d))
            return d != 0;
        raiseError(err::TypeMismatch);
    }
    default: return toDouble() != 0;
    }
}

ObjectPtr Variant::toObject() const
{
    if (type() != VarType::Object)
        raiseError(err::TypeMismatch);
    return std::get<ObjectPtr>(m_v);
}

bool Variant::operator==(const Variant& other) const
{
    // Null == Null is false as well.
    if (isNull() || other.isNull())
        return false;
    if (isObject() || other.isObject())
        return isObject() && other.isObject() && std::get<ObjectPtr>(m_v) == std::get<ObjectPtr>(other.m_v);
    if (isString() && other.isString())
        return std::get<QString>(m_v) == std::get<QString>(other.m_v);
    // Empty equals only the empty text among strings; Empty against Empty falls to the numeric
    // comparison at the end, 0 == 0.
    if (isEmpty() && other.isString())
        return std::get<QString>(other.m_v).isEmpty();
    if (isString() && other.isEmpty())
        return std::get<QString>(m_v).isEmpty();
    if (isString() || other.isString()) {
        // A number compared with a text: the text must read as a number.
        double a, b;
        const QString& s = isString() ? std::get<QString>(m_v) : std::get<QString>(other.m_v);
        // Text that is not a number makes the comparison false instead of raising: 1 == "x" is
        // false, 1 == "1.0" is true, and True == "True" is false because "True" does not parse.
        if (!parseNumber(s, isString() ? &a : &b))
            return false;
        (isString() ? b : a) = (isString() ? other : *this).toDouble();
        return a == b;
    }
    return toDouble() == other.toDouble();
}

bool IsNumeric(const Variant& value)
{
    switch (value.type()) {
    case VarType::Empty:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Byte:
    case VarType::Double:
    case VarType::Currency:
    // Empty and Boolean count as numeric; Null, Date and Object do not.
    case VarType::Boolean: return true;
    case VarType::String: {
        double d;
        return parseNumber(std::get<QString>(value.raw()), &d);
    }
    default: return false;
    }
}

double Val(const QString& text)
{
    // Leading blanks are skipped, blanks inside the number are ignored.
    QString compact;
    // Blanks are removed everywhere, not only at the start: "1 2 3" reads as 123.
    for (QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            continue;
        compact += c;
    }
    int end = 0;
    const int n = static_cast<int>(compact.size());
    if (end < n && (compact[end] == QLatin1Char('+') || compact[end] == QLatin1Char('-')))
        ++end;
    // Only sign, digits and one "." are taken, always "." whatever the locale; no exponent or "&H"
    // form is read.
    while (end < n && compact[end].isDigit() && compact[end].unicode() < 128)
        ++end;
    if (end < n && compact[end] == QLatin1Char('.')) {
        ++end;
        while (end < n && compact[end].isDigit() && compact[end].unicode() < 128)
            ++end;
    }
    bool ok = false;
    const double v = compact.left(end).toDouble(&ok);
    // A prefix with no digits ("", "-", "abc") fails to convert and gives 0.
    return ok ? v : 0.0;
}

}  // namespace vb
