/*
 * Converts between QString and Windows-1252 bytes. Characters below 0x80 and from 0xA0 to 0xFF
 * equal their byte. The 32 bytes 0x80..0x9F go through kHigh: decode reads it directly, and the
 * encoders search a reverse hash for it. encode, charCode and representable all rely on byteOf,
 * which gives -1 for a character with no byte.
 */
#include "platform/win/CodePage.h"

#include <QHash>

namespace win::ansi {

namespace {
// 0x80..0x9F of Windows-1252; the undefined five map to themselves.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

const QHash<char16_t, uchar>& reverseHigh()
{
    // Built once, on first use, from kHigh's 32 entries.
    static const QHash<char16_t, uchar> table = [] {
        QHash<char16_t, uchar> t;
        for (int i = 0; i < 32; ++i)
            t.insert(kHigh[i], static_cast<uchar>(0x80 + i));
        return t;
    }();
    return table;
}

int byteOf(char16_t u)
{
    // U+0080 is not in kHigh, so it gets -1 and encodes as '?'.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    auto it = reverseHigh().constFind(u);
    return it == reverseHigh().constEnd() ? -1 : it.value();
}
}  // namespace

QByteArray encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair yields a single '?' and skips its low half; a lone surrogate also
        // becomes '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append('?');
            ++i;
            continue;
        }
        const int b = byteOf(c.unicode());
        out.append(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    QString out;
    // One byte always gives one UTF-16 unit, so the string is sized up front and filled in place.
    out.resize(bytes.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = static_cast<uchar>(bytes.at(i));
        d[i] = QChar((b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

int charCode(QChar c)
{
    const int b = byteOf(c.unicode());
    return b < 0 ? 63 : b;
}

bool representable(QChar c) { return byteOf(c.unicode()) >= 0; }

}  // namespace win::ansi
