/*
 * Cuts a CREATE TABLE text into three parts: the text up to the first "(" that lies outside quotes
 * and comments, the comma-separated definitions at the top nesting level, and the closing ")" with
 * whatever follows it. Because those parts are kept verbatim, TableText::join rebuilds the input
 * exactly and one segment can be rewritten without touching the others. Both split and nameEnd go
 * through skipQuoted, so parentheses and commas inside quoted names, texts and comments are
 * ignored. Caption comments share one regular expression and carry %-escaped text, which escape
 * writes and caption decodes.
 */
#include "platform/ado/SchemaText.h"

#include <QByteArray>
#include <QRegularExpression>

namespace ado::schema {

namespace {

// Skips a quoted name, text or comment starting at i; returns the index after
// it, or i when there is none.
int skipQuoted(const QString& s, int i)
{
    const int n = s.size();
    const QChar c = s[i];
    // A doubled quote character inside the quotes stands for one literal quote and does not end
    // the token, so 'it''s' is skipped as a single token. An unterminated quote runs to the end of
    // the string.
    if (c == u'\'' || c == u'"' || c == u'`') {
        int j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    // A bracketed name ends at the first "]"; no doubling is recognised here.
    if (c == u'[') {
        const int j = s.indexOf(u']', i + 1);
        return j < 0 ? n : j + 1;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        const int j = s.indexOf(QLatin1String("*/"), i + 2);
        return j < 0 ? n : j + 2;
    }
    // A line comment is skipped through its newline, or to the end when there is none.
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        const int j = s.indexOf(u'\n', i);
        return j < 0 ? n : j + 1;
    }
    // Returning i unchanged tells the caller that no quoted token starts here.
    return i;
}

QString escape(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%')
            out += QLatin1String("%25");
        else if (c == u'*' && i + 1 < text.size() && text[i + 1] == u'/')
            out += QLatin1String("%2A");
        else if (c == u'\n')
            out += QLatin1String("%0A");
        else if (c == u'\r')
            out += QLatin1String("%0D");
        else
            out += c;
    }
    return out;
}

QString unescape(const QString& text)
{
    // Decodes every %XX sequence, which reverses what escape wrote.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

const QRegularExpression& captionRe()
{
    static const QRegularExpression re(QStringLiteral(R"( ?/\* Caption: (.*?) \*/)"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// End of the column name token at the segment's start (after blanks).
int nameEnd(const QString& seg)
{
    int i = 0;
    while (i < seg.size() && seg[i].isSpace())
        ++i;
    if (i >= seg.size())
        return i;
    // A quoted name ends just after its closing quote. Any other name ends at a blank or "(", so
    // in "amount(10)" the name ends at index 6.
    const int q = skipQuoted(seg, i);
    if (q != i)
        return q;
    while (i < seg.size() && !seg[i].isSpace() && seg[i] != u'(')
        ++i;
    return i;
}

}  // namespace

std::optional<TableText> split(const QString& s)
{
    const int n = s.size();
    int i = 0;
    // open stays -1 when no "(" lies outside quoted parts, and split then returns nullopt.
    int open = -1;
    while (i < n) {
        const int q = skipQuoted(s, i);
        if (q != i) {
            i = q;
            continue;
        }
        if (s[i] == u'(') {
            open = i;
            break;
        }
        ++i;
    }
    if (open < 0)
        return std::nullopt;
    TableText t;
    t.prefix = s.left(open + 1);
    // depth tracks nesting, so the comma in DECIMAL(10,2) is not treated as a separator. Only
    // commas at depth 1 split segments.
    int depth = 1;
    int start = open + 1;
    i = open + 1;
    while (i < n) {
        const int q = skipQuoted(s, i);
        if (q != i) {
            i = q;
            continue;
        }
        const QChar c = s[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (--depth == 0) {
                // The matching ")" ends the last segment. The suffix starts at that ")", which
                // keeps the parts contiguous for join.
                t.segments << s.mid(start, i - start);
                t.suffix = s.mid(i);
                return t;
            }
        } else if (c == u',' && depth == 1) {
            t.segments << s.mid(start, i - start);
            start = i + 1;
        }
        ++i;
    }
    // The parentheses never balanced, so the text is not split.
    return std::nullopt;
}

QString columnName(const QString& segment)
{
    int i = 0;
    while (i < segment.size() && segment[i].isSpace())
        ++i;
    const int end = nameEnd(segment);
    QString name = segment.mid(i, end - i);
    // The surrounding quotes are stripped. Doubled quotes inside "..." or `...` collapse to one,
    // so "a""b" yields a"b; brackets get no such treatment.
    if (name.size() >= 2 && (name.startsWith(u'[') || name.startsWith(u'"') || name.startsWith(u'`'))) {
        const QChar q = name[0];
        name = name.mid(1, name.size() - 2);
        if (q != u'[')
            name.replace(QString(2, q), QString(q));
    }
    return name;
}

int findColumn(const TableText& t, const QString& column)
{
    // Names are compared without case, and the first matching segment wins.
    for (int i = 0; i < t.segments.size(); ++i)
        if (columnName(t.segments[i]).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString caption(const QString& segment)
{
    const auto m = captionRe().match(segment);
    return m.hasMatch() ? unescape(m.captured(1)) : QString();
}

bool hasCaption(const QString& segment) { return captionRe().match(segment).hasMatch(); }

QString withCaption(const QString& segment, const QString& text)
{
    QString s = segment;
    // Any existing caption is removed first, so repeated calls replace the caption instead of
    // stacking new ones.
    s.remove(captionRe());
    const int end = nameEnd(s);
    return s.left(end) + QStringLiteral(" /* Caption: ") + escape(text) + QStringLiteral(" */") + s.mid(end);
}

QString primaryKeyName(const QString& segment)
{
    // The name may be in brackets, and the capture stops at a "]" or a blank.
    static const QRegularExpression re(QStringLiteral(R"(CONSTRAINT\s+\[?([^\]\s]+)\]?\s+PRIMARY\s+KEY)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(segment);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString withPrimaryKeyName(const QString& segment, const QString& name)
{
    // The match takes in an existing CONSTRAINT clause, so replacing the whole match renames a
    // named key and adds a name to an unnamed one.
    static const QRegularExpression re(QStringLiteral(R"((CONSTRAINT\s+\S+\s+)?PRIMARY\s+KEY)"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString s = segment;
    const auto m = re.match(s);
    // A segment without PRIMARY KEY comes back unchanged.
    if (!m.hasMatch())
        return s;
    return s.left(m.capturedStart()) + QStringLiteral("CONSTRAINT [") + name + QStringLiteral("] PRIMARY KEY") +
           s.mid(m.capturedEnd());
}

}  // namespace ado::schema
