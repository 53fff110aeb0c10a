/*
 * Jet's text rules for the SQLite-backed provider: Like matching, a case-insensitive order, the
 * rewrite of Jet-only SQL into SQLite text, and the ADO type of a declared column type. One
 * template matcher, likeImpl, serves both QChar text and ASCII bytes. LikePattern reads a UTF-8
 * pattern once and keeps a lowered literal for the "text%" and "%text%" shapes. Other patterns
 * fall back to that matcher, decoding to QString when bytes beyond ASCII appear. compareText tries
 * a plain case-insensitive compare for ASCII before decomposing accents, and rewrite is one
 * left-to-right scan that copies quoted and commented spans unchanged.
 */
#include "platform/ado/JetDialect.h"

#include "platform/ado/AdoConstants.h"
#include "platform/vb/DateTime.h"

#include <QDate>
#include <QLocale>
#include <QStringList>
#include <QTime>
#include <cmath>
#include <string_view>

namespace ado::jet {

namespace {

// The QChar overload uses full Unicode case folding; the char overload lowers only A to Z and
// leaves bytes from 0x80 untouched, so byte callers must know their text is ASCII before relying
// on it.
QChar foldChar(QChar c) { return c.toCaseFolded(); }
char foldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One element of the pattern at i against one character; returns the
// length of the element.
template <class Ch>
int matchOne(const Ch* p, int pn, int i, Ch c, bool* matched)
{
    // Returns how many pattern units the element at i spans and sets *matched; "_" takes any
    // single character.
    const Ch pc = p[i];
    if (pc == Ch('_')) {
        *matched = true;
        return 1;
    }
    // A bracket list runs to the first "]" after it and needs at least one character inside, so
    // "[]" falls through to a plain compare of "[" itself.
    if (pc == Ch('[')) {
        int close = -1;
        for (int k = i + 1; k < pn; ++k)
            if (p[k] == Ch(']')) {
                close = k;
                break;
            }
        if (close > i + 1) {
            int j = i + 1;
            bool negate = false;
            // "!" negates only when something follows it before the "]", so "[!]" is a list
            // holding "!".
            if (p[j] == Ch('!') && j + 1 < close) {
                negate = true;
                ++j;
            }
            bool in = false;
            const Ch fc = foldChar(c);
            while (j < close) {
                // A range needs a character on each side of "-", so "[a-]" lists "a" and "-";
                // bounds are tested both folded and raw, e.g. "[A-Z]" against "q" matches through
                // the folded bounds "a" to "z".
                if (j + 2 < close && p[j + 1] == Ch('-')) {
                    const Ch lo = foldChar(p[j]), hi = foldChar(p[j + 2]);
                    if ((fc >= lo && fc <= hi) || (c >= p[j] && c <= p[j + 2]))
                        in = true;
                    j += 3;
                } else {
                    if (foldChar(p[j]) == fc)
                        in = true;
                    ++j;
                }
            }
            *matched = in != negate;
            // Consumes the whole list, e.g. "[abc]" at i = 0 closes at 4 and spans 5 units.
            return close - i + 1;
        }
        // "[]" or an unclosed "[": the character itself.
    }
    *matched = foldChar(pc) == foldChar(c);
    return 1;
}

// Backtracking with one saved point: starP is the pattern position just after the last "%" and
// starT the text position it was tried from; on a mismatch the "%" swallows one more character.
// Trace "%ab" on "aab": "%" saves starP 1, starT 0; "a" matches, "b" fails on "a", so p = 1, t =
// 1; then "a" and "b" match and p reaches 3, the pattern's end.
template <class Ch>
bool likeImpl(const Ch* pattern, int pn, const Ch* text, int tn, std::optional<Ch> escape)
{
    int p = 0, t = 0;
    int starP = -1, starT = 0;
    while (t < tn) {
        if (p < pn) {
            const Ch pc = pattern[p];
            // An escape followed by a character requires that character, folded, at t; an escape
            // in the last pattern position is handled as an ordinary element, and a failed escaped
            // compare goes straight to backtracking.
            if (escape && pc == *escape && p + 1 < pn) {
                if (foldChar(pattern[p + 1]) == foldChar(text[t])) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (pc == Ch('%')) {
                starP = ++p;
                starT = t;
                continue;
            } else {
                bool matched = false;
                const int len = matchOne(pattern, pn, p, text[t], &matched);
                if (matched) {
                    p += len;
                    ++t;
                    continue;
                }
            }
        }
        if (starP < 0)
            return false;
        p = starP;
        t = ++starT;
    }
    // The text is used up: only trailing "%" may remain, each matching nothing, so "ab%" matches
    // "ab".
    while (p < pn && pattern[p] == Ch('%'))
        ++p;
    return p == pn;
}

bool asciiBytes(const char* s, int n)
{
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

}  // namespace

bool likeMatch(const QString& pattern, const QString& text, std::optional<QChar> escape)
{
    return likeImpl<QChar>(pattern.constData(), static_cast<int>(pattern.size()), text.constData(),
                           static_cast<int>(text.size()), escape);
}

// Builds a one-off LikePattern for a single text; likeFunction keeps its LikePattern across rows
// instead.
bool likeMatchUtf8(const char* pattern, int patternBytes, const char* text, int textBytes, std::optional<QChar> escape)
{
    return LikePattern(pattern, patternBytes, escape).matches(text, textBytes);
}

LikePattern::LikePattern(const char* pattern, int bytes, std::optional<QChar> escape)
    : m_pattern(pattern, static_cast<size_t>(bytes)), m_escape(escape)
{
    // m_asciiPattern lets matchesGeneral run the byte matcher; it needs every pattern byte and any
    // escape below 0x80.
    m_asciiPattern = asciiBytes(pattern, bytes) && (!escape || escape->unicode() < 0x80);
    // The fast shapes need an ASCII pattern of two or more bytes, with no escape, ending in "%".
    if (!m_asciiPattern || escape || bytes < 2)
        return;
    const bool leading = pattern[0] == '%';
    if (pattern[bytes - 1] != '%')
        return;
    // The literal drops the "%" at each end: "%Abc%" gives "abc" and Contains, "Abc%" gives "abc"
    // and Prefix, while "%%" leaves nothing and stays General.
    const std::string_view literal(pattern + (leading ? 1 : 0), static_cast<size_t>(bytes - (leading ? 2 : 1)));
    // Any wildcard inside the literal, as in "a_c%", keeps the General shape.
    if (literal.empty() || literal.find_first_of("%_[") != std::string_view::npos)
        return;
    m_literal.reserve(literal.size());
    for (char c : literal)
        m_literal += foldChar(c);
    m_shape = leading ? Shape::Contains : Shape::Prefix;
}

bool LikePattern::matchesGeneral(const char* text, int bytes) const
{
    const int pn = static_cast<int>(m_pattern.size());
    // On ASCII the char fold equals Unicode folding, so both sides being ASCII lets the byte
    // matcher decide; otherwise both are decoded to QString for likeMatch.
    if (m_asciiPattern && asciiBytes(text, bytes)) {
        std::optional<char> e;
        if (m_escape)
            e = static_cast<char>(m_escape->unicode());
        return likeImpl<char>(m_pattern.data(), pn, text, bytes, e);
    }
    return likeMatch(QString::fromUtf8(m_pattern.data(), pn), QString::fromUtf8(text, bytes), m_escape);
}

bool LikePattern::matches(const char* text, int bytes) const
{
    const auto n = static_cast<size_t>(bytes);
    const size_t m = m_literal.size();
    auto at = [text](size_t i) { return static_cast<unsigned char>(text[i]); };
    switch (m_shape) {
    case Shape::Prefix: {
        // Settled by the first m bytes when they are ASCII.
        const size_t k = std::min(n, m);
        for (size_t i = 0; i < k; ++i) {
            // A byte from 0x80 inside the prefix may belong to a letter that folds to an ASCII
            // one, so the general matcher decides.
            if (at(i) >= 0x80)
                return matchesGeneral(text, bytes);
            if (foldChar(text[i]) != m_literal[i])
                return false;
        }
        // Every compared byte matched; the text matches only if it held the whole literal, so
        // literal "abc" accepts "ABCdé" without reading past it and rejects "AB".
        return n >= m;
    }
    case Shape::Contains: {
        // An ASCII match is a match; no match settles it only for ASCII text.
        bool ascii = true;
        const char first = m_literal[0];
        size_t i = 0;
        // Every start where the whole literal still fits is tried; a start byte from 0x80 is
        // skipped but noted, since its letter may fold to an ASCII one.
        for (; i + m <= n; ++i) {
            if (at(i) >= 0x80) {
                ascii = false;
                continue;
            }
            if (foldChar(text[i]) != first)
                continue;
            size_t k = 1;
            while (k < m && foldChar(text[i + k]) == m_literal[k])
                ++k;
            if (k == m)
                return true;
        }
        // Bytes after the last possible start are checked too: only wholly ASCII text lets the
        // absence of a match stand.
        for (; i < n && ascii; ++i)
            ascii = at(i) < 0x80;
        return ascii ? false : matchesGeneral(text, bytes);
    }
    case Shape::General:
        break;
    }
    return matchesGeneral(text, bytes);
}

namespace {

bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Letters without their accents and case: the first level of the order.
QString baseLetters(const QString& s)
{
    // Decomposition splits "Å" into "A" and a combining ring, a non-spacing mark the loop drops,
    // so "Åsa" becomes "asa" once folded.
    const QString d = s.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(d.size());
    for (QChar c : d)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toCaseFolded();
    return out;
}

// Reduces QString::compare results, which may have any magnitude, to -1, 0 or 1.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

int compareText(const QString& a, const QString& b)
{
    // ASCII carries no accents, so one case-insensitive compare is the whole order.
    if (isAscii(a) && isAscii(b))
        return sign(a.compare(b, Qt::CaseInsensitive));
    // Base letters first ("Åsa" between "alice" and "bob"), then accents,
    // never case.
    const int primary = baseLetters(a).compare(baseLetters(b));
    if (primary != 0)
        return sign(primary);
    // With equal base letters, the case-insensitive compare of the full texts orders by the
    // accented code units, e.g. "resume" before "résumé".
    return sign(a.compare(b, Qt::CaseInsensitive));
}

// Equality up to case only, without the accent step of compareText, so "Å" and "A" are unequal
// here.
bool textEqualsNoCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

namespace {

// "$" may continue an identifier but not start one.
bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// #m/d/yyyy#, #m/d/yyyy h:mm:ss AM#, #yyyy-mm-dd hh:mm:ss# -> serial text.
std::optional<QString> dateLiteral(const QString& body)
{
    const QString s = body.trimmed();
    // Forms are tried in order under the C locale and the first that parses wins; text fitting
    // none leaves the "#" as written.
    static const char* const forms[] = {"M/d/yyyy h:mm:ss AP", "M/d/yyyy h:mm AP", "M/d/yyyy H:mm:ss",
                                        "M/d/yyyy H:mm", "M/d/yyyy", "yyyy-MM-dd HH:mm:ss",
                                        "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "h:mm:ss AP", "H:mm:ss"};
    const QLocale c = QLocale::c();
    for (const char* f : forms) {
        const QString form = QString::fromLatin1(f);
        // A form with a year and no hour is a date alone and gives a whole serial. A form with no
        // year is a time alone and gives a fraction of a day, e.g. "18:00:00" gives 0.75. The rest
        // give date and time together. Precision 17 keeps every bit of the double.
        if (form.contains(u'y') && !form.contains(u'H') && !form.contains(u'h')) {
            const QDate d = c.toDate(s, form);
            if (d.isValid())
                return QString::number(vb::toSerial(d), 'g', 17);
        } else if (!form.contains(u'y')) {
            const QTime t = c.toTime(s, form);
            if (t.isValid())
                return QString::number(t.msecsSinceStartOfDay() / 86400000.0, 'g', 17);
        } else {
            const QDateTime dt = c.toDateTime(s, form);
            if (dt.isValid())
                return QString::number(vb::toSerial(dt), 'g', 17);
        }
    }
    return std::nullopt;
}

}  // namespace

QString rewrite(const QString& sql)
{
    // Fast path: nothing Jet-only in the text.
    bool maybe = false;
    // The fast path returns the text itself when none of "/", '"', "#" or "[" occurs and no
    // "true", "false" or "mod" appears in any case; the substring test is loose, so "model" still
    // takes the full scan, which copies it unchanged.
    for (QChar c : sql) {
        if (c == u'/' || c == u'"' || c == u'#' || c == u'[') {
            maybe = true;
            break;
        }
    }
    if (!maybe && !sql.contains(QLatin1String("true"), Qt::CaseInsensitive) &&
        !sql.contains(QLatin1String("false"), Qt::CaseInsensitive) &&
        !sql.contains(QLatin1String("mod"), Qt::CaseInsensitive))
        return sql;

    QString out;
    out.reserve(sql.size() + 16);
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'') {  // 'text' with '' inside
            int j = i + 1;
            while (j < n) {
                if (sql[j] == u'\'') {
                    if (j + 1 < n && sql[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed quote runs to the end of the text.
            out += QStringView(sql).mid(i, std::min(j + 1, n) - i);
            i = j + 1;
        } else if (c == u'"') {  // Jet: "text" is a string
            int j = i + 1;
            QString body;
            while (j < n) {
                if (sql[j] == u'"') {
                    if (j + 1 < n && sql[j + 1] == u'"') {
                        body += u'"';
                        j += 2;
                        continue;
                    }
                    break;
                }
                body += sql[j];
                ++j;
            }
            // Doubled quotes have become one and single quotes are now doubled, so "it's" is
            // written 'it''s'.
            body.replace(u'\'', QStringLiteral("''"));
            out += u'\'' + body + u'\'';
            i = j + 1;
        } else if (c == u'[') {
            const int j = sql.indexOf(u']', i + 1);
            // An unclosed "[" copies the rest of the text as it is and ends the scan.
            if (j < 0) {
                out += QStringView(sql).mid(i);
                break;
            }
            const QString name = sql.mid(i + 1, j - i - 1);
            const int dot = name.indexOf(u'.');
            // A dot strictly inside splits the name, e.g. [Orders.ID] becomes [Orders].[ID]; a dot
            // at either end keeps one name.
            if (dot > 0 && dot < name.size() - 1)
                out += u'[' + name.left(dot) + QStringLiteral("].[") + name.mid(dot + 1) + u']';
            else
                out += u'[' + name + u']';
            i = j + 1;
        } else if (c == u'#') {
            const int j = sql.indexOf(u'#', i + 1);
            std::optional<QString> lit;
            if (j > i + 1)
                lit = dateLiteral(sql.mid(i + 1, j - i - 1));
            // "##" or a "#" without a parsable date is copied as one character and the scan
            // resumes right after it, so the text that follows is rewritten normally.
            if (lit) {
                out += *lit;
                i = j + 1;
            } else {
                out += c;
                ++i;
            }
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {  // comment to the line end
            const int j = sql.indexOf(u'\n', i);
            const int end = j < 0 ? n : j;
            // Comments are copied whole so that words and "/" inside them are never rewritten.
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int j = sql.indexOf(QStringLiteral("*/"), i + 2);
            const int end = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u'/') {
            // Any other "/" is a division; multiplying by 1.0 first makes 7/2 give 3.5 instead of
            // SQLite's integer 3.
            out += QStringLiteral("*1.0/");
            ++i;
        } else if (isIdentStart(c)) {
            int j = i + 1;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            const QStringView word = QStringView(sql).mid(i, j - i);
            // A word touching a "." is part of a qualified name, so t.True and Mod.x stay as
            // written.
            const bool qualified = (i > 0 && sql[i - 1] == u'.') || (j < n && sql[j] == u'.');
            if (!qualified && word.compare(u"true", Qt::CaseInsensitive) == 0)
                out += QStringLiteral("-1");
            else if (!qualified && word.compare(u"false", Qt::CaseInsensitive) == 0)
                out += QStringLiteral("0");
            else if (!qualified && word.compare(u"mod", Qt::CaseInsensitive) == 0)
                out += QStringLiteral("%");
            else
                out += word;
            i = j;
        } else if (c.isDigit()) {
            int j = i + 1;
            // A number takes following letters and dots as one token, so "3.5" or "1e5" is copied
            // intact and letters inside it are never read as a word.
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'.'))
                ++j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

DeclaredType declaredType(const QString& decl)
{
    DeclaredType t;
    // Case is ignored by upper-casing; the size is the first number inside parentheses, so
    // "TEXT(50)" gives 50, "NUMERIC(10,2)" gives 10, and anything not a number gives 0.
    QString d = decl.trimmed().toUpper();
    if (d.isEmpty())
        return t;
    int size = 0;
    const int open = d.indexOf(u'(');
    if (open > 0) {
        const int close = d.indexOf(u')', open);
        bool ok = false;
        size = d.mid(open + 1, close - open - 1).section(u',', 0, 0).trimmed().toInt(&ok);
        if (!ok)
            size = 0;
        d = d.left(open).trimmed();
    }
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* nm : names)
            if (d == QLatin1String(nm))
                return true;
        return false;
    };
    if (is({"LONGTEXT", "MEMO", "NTEXT", "CLOB", "LONGCHAR", "NVARCHAR(MAX)"})) {
        t.adoType = adLongVarWChar;
        // Long text reports a fixed defined size of 536870910.
        t.size = 536870910;
    } else if (is({"TEXT", "VARCHAR", "NVARCHAR", "CHAR", "NCHAR", "STRING", "CHARACTER"})) {
        t.adoType = adVarWChar;
        // Text without a size reports 255.
        t.size = size > 0 ? size : 255;
    } else if (is({"SMALLINT", "SHORT", "INTEGER2", "INT2"})) {
        t.adoType = adSmallInt;
        t.size = 2;
    } else if (is({"INTEGER", "INT", "LONG", "COUNTER", "AUTOINCREMENT", "INTEGER4", "INT4"})) {
        t.adoType = adInteger;
        t.size = 4;
    } else if (is({"BIGINT", "INT8"})) {
        t.adoType = adBigInt;
        t.size = 8;
    } else if (is({"CURRENCY", "MONEY", "SMALLMONEY"})) {
        t.adoType = adCurrency;
        t.size = 8;
    } else if (is({"DATETIME", "DATE", "TIME", "TIMESTAMP", "SMALLDATETIME"})) {
        t.adoType = adDate;
        t.size = 8;
    } else if (is({"YESNO", "BIT", "BOOLEAN", "LOGICAL", "BOOL"})) {
        t.adoType = adBoolean;
        t.size = 2;
    } else if (is({"DOUBLE", "FLOAT", "REAL", "NUMERIC", "DECIMAL", "SINGLE", "FLOAT8", "FLOAT4"})) {
        t.adoType = adDouble;
        t.size = 8;
    } else if (is({"BYTE", "TINYINT"})) {
        t.adoType = adUnsignedTinyInt;
        t.size = 1;
    }
    // An unlisted name leaves adoType 0, so run types the column by its first stored value.
    return t;
}

}  // namespace ado::jet
