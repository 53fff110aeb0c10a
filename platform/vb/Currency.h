#pragma once
// Fixed-point money with four decimal places, held as a 64-bit count of
// ten-thousandths, as the original's Currency type.
#include <QString>
#include <cstdint>
#include <compare>

namespace vb {

class Currency {
public:
    constexpr Currency() = default;
    static constexpr Currency fromRaw(int64_t tenThousandths) { Currency c; c.m_raw = tenThousandths; return c; }
    // Rounds to four places, halves to even; out of range raises 6.
    static Currency fromDouble(double value);

    constexpr int64_t raw() const { return m_raw; }
    double toDouble() const { return static_cast<double>(m_raw) / 10000.0; }
    // Shortest text: "12.5", "3", "-0.0001".
    QString toString() const;

    Currency operator+(Currency o) const;
    Currency operator-(Currency o) const;
    Currency operator*(double factor) const { return fromDouble(toDouble() * factor); }
    constexpr auto operator<=>(const Currency&) const = default;

private:
    int64_t m_raw = 0;
};

}  // namespace vb
