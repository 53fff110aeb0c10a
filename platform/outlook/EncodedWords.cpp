// RFC 2047 encoded words in header values: found, decoded word by word,
// joined per charset and converted through iconv (the glib headers come
// before any Qt header: Qt's keyword macros clash with them).
#include <gmime/gmime.h>

#include "platform/outlook/detail/EncodedWords.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace outlook::detail {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One well-formed encoded word: where it lies in the value, its charset
// (lower case, without an RFC 2231 language) and its decoded bytes.
struct Word {
    qsizetype start = 0;
    qsizetype end = 0;  // one past the closing "?="
    QByteArray charset;
    QByteArray bytes;
};

QByteArray decodeQ(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(QByteArray(text.constData() + i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The encoded words of an unfolded value, in order. Something that only
// looks like one (no encoding letter, blanks or "?" inside) is plain text.
std::vector<Word> encodedWords(const QByteArray& v)
{
    std::vector<Word> words;
    qsizetype at = 0;
    while ((at = v.indexOf("=?", at)) >= 0) {
        const qsizetype q1 = v.indexOf('?', at + 2);
        if (q1 < 0 || q1 + 2 >= v.size() || v[q1 + 2] != '?') {
            at += 2;
            continue;
        }
        QByteArray charset = v.mid(at + 2, q1 - at - 2);
        const char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(v[q1 + 1])));
        const qsizetype textStart = q1 + 3;
        const qsizetype close = v.indexOf("?=", textStart);
        if (close < 0)
            break;
        const QByteArray text = v.mid(textStart, close - textStart);
        const bool blankInside = std::any_of(charset.begin(), charset.end(), isBlank) ||
                                 std::any_of(text.begin(), text.end(), isBlank);
        if (charset.isEmpty() || (encoding != 'B' && encoding != 'Q') || blankInside || text.contains('?')) {
            at += 2;
            continue;
        }
        if (const qsizetype star = charset.indexOf('*'); star >= 0)
            charset.truncate(star);
        Word w;
        w.start = at;
        w.end = close + 2;
        w.charset = charset.toLower();
        w.bytes = encoding == 'B' ? QByteArray::fromBase64(text) : decodeQ(text);
        words.push_back(std::move(w));
        at = close + 2;
    }
    return words;
}

bool onlyBlanksBetween(const QByteArray& v, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        if (!isBlank(v[i]))
            return false;
    return true;
}

// The bytes in the charset as text; a sequence the charset does not allow
// becomes U+FFFD and the rest is read on. Nothing when iconv knows no such
// charset.
std::optional<QString> convert(const QByteArray& bytes, const QByteArray& charset)
{
    const char* name = g_mime_charset_iconv_name(charset.constData());
    QString out;
    qsizetype at = 0;
    while (at < bytes.size()) {
        gsize read = 0;
        gsize written = 0;
        GError* error = nullptr;
        gchar* utf8 = g_convert(bytes.constData() + at, bytes.size() - at, "UTF-8", name, &read, &written, &error);
        if (utf8) {
            out += QString::fromUtf8(utf8, static_cast<qsizetype>(written));
            g_free(utf8);
            break;
        }
        const bool unknown = error && error->domain == G_CONVERT_ERROR && error->code == G_CONVERT_ERROR_NO_CONVERSION;
        g_clear_error(&error);
        if (unknown)
            return std::nullopt;
        if (read > 0) {
            if (gchar* part = g_convert(bytes.constData() + at, static_cast<gssize>(read), "UTF-8", name, nullptr,
                                        &written, nullptr)) {
                out += QString::fromUtf8(part, static_cast<qsizetype>(written));
                g_free(part);
            }
        }
        out += QChar(0xFFFD);
        at += static_cast<qsizetype>(read) + 1;
    }
    return out;
}

// Bytes sent without encoding, in the first charset that takes them whole.
QString decodePlain(const QByteArray& bytes, const std::vector<QByteArray>& charsets)
{
    for (size_t i = 0; i < charsets.size(); ++i) {
        const bool last = i + 1 == charsets.size();
        if (!last) {
            gsize written = 0;
            gchar* utf8 = g_convert(bytes.constData(), bytes.size(), "UTF-8",
                                    g_mime_charset_iconv_name(charsets[i].constData()), nullptr, &written, nullptr);
            if (!utf8)
                continue;
            QString text = QString::fromUtf8(utf8, static_cast<qsizetype>(written));
            g_free(utf8);
            return text;
        }
        if (auto text = convert(bytes, charsets[i]))
            return *text;
    }
    return QString::fromLatin1(bytes);
}

QByteArray unfolded(const QByteArray& raw)
{
    QByteArray v;
    v.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' || c == '\n')
            continue;  // a fold's line break; the blank after it stays
        v += c;
    }
    return v;
}

// A value cut into plain stretches and runs of adjacent encoded words, each
// run split further where the charset changes (the bytes of one charset are
// converted together).
struct Piece {
    bool encoded = false;
    qsizetype start = 0;
    qsizetype end = 0;
    std::optional<QString> text;  // an encoded piece: its text, nothing for an unknown charset
};

std::vector<Piece> pieces(const QByteArray& v)
{
    const std::vector<Word> words = encodedWords(v);
    std::vector<Piece> out;
    qsizetype at = 0;
    for (size_t i = 0; i < words.size();) {
        if (words[i].start > at)
            out.push_back({false, at, words[i].start, {}});
        size_t j = i;
        QByteArray bytes = words[i].bytes;
        while (j + 1 < words.size() && words[j + 1].charset == words[i].charset &&
               onlyBlanksBetween(v, words[j].end, words[j + 1].start)) {
            ++j;
            bytes += words[j].bytes;
        }
        out.push_back({true, words[i].start, words[j].end, convert(bytes, words[i].charset)});
        at = words[j].end;
        // Blanks up to a next encoded word (of another charset) go.
        if (j + 1 < words.size() && onlyBlanksBetween(v, at, words[j + 1].start))
            at = words[j + 1].start;
        i = j + 1;
    }
    if (at < v.size())
        out.push_back({false, at, v.size(), {}});
    return out;
}

QByteArray encodedUtf8Word(const QString& text)
{
    QByteArray out = "=?UTF-8?Q?";
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '!' || c == '*' || c == '+' || c == '-' || c == '/')
            out += c;
        else if (c == ' ')
            out += '_';
        else
            out += '=' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
    }
    return out + "?=";
}

}  // namespace

QString decodeHeaderText(const QByteArray& raw, const std::vector<QByteArray>& fallbackCharsets)
{
    const QByteArray v = unfolded(raw).trimmed();
    QString out;
    for (const Piece& p : pieces(v)) {
        if (p.encoded && p.text)
            out += *p.text;
        else
            out += decodePlain(v.mid(p.start, p.end - p.start), fallbackCharsets);
    }
    return out;
}

QByteArray withEncodedWordsJoined(const QByteArray& raw)
{
    const QByteArray v = unfolded(raw);
    QByteArray out;
    bool lastEncoded = false;
    for (const Piece& p : pieces(v)) {
        // Two encoded pieces in a row stay two words.
        if (p.encoded && lastEncoded)
            out += ' ';
        out += p.encoded && p.text ? encodedUtf8Word(*p.text) : v.mid(p.start, p.end - p.start);
        lastEncoded = p.encoded;
    }
    return out;
}

}  // namespace outlook::detail
