#pragma once
// The original's Variant: Empty, Null, Integer (16-bit), Long (32-bit), Double,
// Currency, Date (automation date), String, Boolean and Object, with the
// language's conversion rules (halves to even, overflow raises 6, a text that
// is no number raises 13).
#include "platform/vb/Currency.h"
#include "platform/vb/Error.h"
#include "platform/vb/Object.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <variant>

namespace vb {

// VarType codes.
enum class VarType : int {
    Empty = 0, Null = 1, Integer = 2, Long = 3, Single = 4, Double = 5, Currency = 6,
    Date = 7, String = 8, Object = 9, Error = 10, Boolean = 11, Byte = 17,
};

// An automation date: days since 30 December 1899, fraction = time of day.
struct DateValue {
    double serial = 0.0;
    constexpr auto operator<=>(const DateValue&) const = default;
};

struct NullValue {
    constexpr bool operator==(const NullValue&) const = default;
};

class Variant {
public:
    Variant() = default;  // Empty
    Variant(NullValue) : m_v(NullValue{}) {}
    Variant(int16_t v) : m_v(v) {}
    Variant(int32_t v) : m_v(v) {}
    Variant(uint8_t v) : m_v(v) {}
    Variant(double v) : m_v(v) {}
    Variant(Currency v) : m_v(v) {}
    Variant(DateValue v) : m_v(v) {}
    Variant(bool v) : m_v(v) {}
    Variant(const QString& v) : m_v(v) {}
    Variant(QString&& v) : m_v(std::move(v)) {}
    Variant(const char* v) : m_v(QString::fromUtf8(v)) {}
    Variant(const char16_t* v) : m_v(QString::fromUtf16(v)) {}
    Variant(ObjectPtr v) : m_v(std::move(v)) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Variant(std::shared_ptr<T> v) : m_v(ObjectPtr(std::move(v))) {}

    static Variant null() { return Variant(NullValue{}); }
    static Variant date(double serial) { return Variant(DateValue{serial}); }

    VarType type() const;
    bool isEmpty() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isNull() const { return std::holds_alternative<NullValue>(m_v); }
    bool isObject() const { return std::holds_alternative<ObjectPtr>(m_v); }
    bool isString() const { return std::holds_alternative<QString>(m_v); }
    bool isNumber() const;  // Integer, Long, Byte, Double, Currency
    // TypeName(): "Empty", "Null", "Integer", "Long", ..., or the object's class.
    QString typeName() const;

    // Conversions with the language's rules (CInt, CLng, CDbl, CCur, CDate,
    // CStr, CBool). Null raises 94 (invalid use of Null), Empty converts to
    // 0, "" or False.
    int16_t toInteger() const;
    int32_t toLong() const;
    uint8_t toByte() const;
    double toDouble() const;
    Currency toCurrency() const;
    DateValue toDate() const;
    QString toString() const;
    bool toBoolean() const;
    ObjectPtr toObject() const;  // not an object raises 13; Nothing stays null

    template <class T>
    std::shared_ptr<T> toObjectAs() const { return objectAs<T>(toObject()); }

    // Direct access to the stored alternative.
    const auto& raw() const { return m_v; }

    // Comparison as the language's "=" on two values of a kind (text compared
    // binary); Null never equals anything.
    bool operator==(const Variant& other) const;

private:
    std::variant<std::monostate, NullValue, int16_t, int32_t, uint8_t, double, Currency, DateValue, QString, bool,
                 ObjectPtr>
        m_v;
};

template <class T>
std::shared_ptr<T> objectAs(const ObjectPtr& object)
{
    if (!object)
        raiseError(err::ObjectNotSet);
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (!typed)
        raiseError(err::TypeMismatch);
    return typed;
}

// Rounding of the language: to the nearest whole number, halves to even.
double roundHalfEven(double value);

// IsNumeric: a number, or a text that reads as one (blanks around allowed,
// a leading sign, decimal point, exponent, "&H" hexadecimal).
bool IsNumeric(const Variant& value);
// Val(): the number at the start of a text, 0 when none.
double Val(const QString& text);

}  // namespace vb
