// The filter of Items.Find: "[Name] = 'value'" conditions joined by "And",
// read and matched against an item's built-in or user properties.
#include "platform/outlook/detail/Session.h"

namespace outlook::detail {

namespace {
[[noreturn]] void cannotParse(const QString& filter, int at)
{
    vb::raiseError(err::Exception,
                   QStringLiteral("Cannot parse condition. Error at \"%1\".").arg(filter.mid(at).left(40)));
}
}  // namespace

// Reads conditions from left to right: each one is a bracketed name, then "=", then a value in
// single or double quotes, or a bare number, True or False. For example, "[Subject] = 'It''s' And
// [Size] = 10" yields (Subject, It's) and (Size, 10).
std::vector<FilterCondition> parseFilter(const QString& filter)
{
    std::vector<FilterCondition> out;
    int i = 0;
    const int n = filter.size();
    auto skip = [&] {
        while (i < n && filter[i].isSpace())
            ++i;
    };
    for (;;) {
        skip();
        if (i >= n || filter[i] != QLatin1Char('['))
            cannotParse(filter, i);
        // The name ends at the first "]" after the "[", so a name cannot contain "]"; its spaces
        // are trimmed, and an empty name is an error.
        const int close = filter.indexOf(QLatin1Char(']'), i + 1);
        if (close < 0)
            cannotParse(filter, i);
        FilterCondition c;
        c.name = filter.mid(i + 1, close - i - 1).trimmed();
        if (c.name.isEmpty())
            cannotParse(filter, i);
        i = close + 1;
        skip();
        if (i >= n || filter[i] != QLatin1Char('='))
            cannotParse(filter, i);
        ++i;
        skip();
        if (i >= n)
            cannotParse(filter, i);
        const QChar q = filter[i];
        if (q == QLatin1Char('\'') || q == QLatin1Char('"')) {
            ++i;
            QString value;
            bool closed = false;
            while (i < n) {
                if (filter[i] == q) {
                    // Inside a quoted value, two quote characters of the opening kind stand for
                    // one literal quote, so 'a''b' reads as a'b. The other kind of quote is taken
                    // as is.
                    if (i + 1 < n && filter[i + 1] == q) {
                        value.append(q);
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value.append(filter[i++]);
            }
            if (!closed)
                cannotParse(filter, i);
            c.value = value;
        } else {
            const int start = i;
            while (i < n && !filter[i].isSpace())
                ++i;
            const QString word = filter.mid(start, i - start);
            bool ok = false;
            // A bare word is kept as written when it reads as a number. True and False in any case
            // become lowercase "true" and "false". Any other bare word is an error reported at the
            // word's start.
            word.toDouble(&ok);
            if (ok)
                c.value = word;
            else if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                c.value = QStringLiteral("true");
            else if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                c.value = QStringLiteral("false");
            else
                cannotParse(filter, start);
        }
        out.push_back(c);
        skip();
        if (i >= n)
            break;
        // "And" in any case must have whitespace after it. This means a filter that ends in "And",
        // as in "[A]=1 And", fails here instead of looking for another condition.
        if (filter.mid(i, 3).compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0 && i + 3 < n &&
            filter[i + 3].isSpace()) {
            i += 3;
            continue;
        }
        cannotParse(filter, i);
    }
    return out;
}

// A name that builtinName recognises is compared on the item's own fields (MessageClass, EntryID)
// or on its stored property, using builtinDefault when the property is absent. Any other name is
// looked up among user properties, and a missing one never matches.
bool filterMatches(const ItemState& s, const FilterCondition& c)
{
    const QString canon = builtinName(c.name);
    const QString want = foldKey(c.value);
    if (!canon.isEmpty()) {
        if (canon == QLatin1String("MessageClass"))
            return foldKey(s.messageClass) == want;
        if (canon == QLatin1String("EntryID"))
            return foldKey(s.entryId) == want;
        return detail::valueKey(s.props.value(canon, builtinDefault(canon))) == want;
    }
    const UserProp* p = s.findUserProp(c.name);
    return p && detail::valueKey(p->value) == want;
}

}  // namespace outlook::detail
