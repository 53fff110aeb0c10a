// Building, reading and shortening SQL Server connection strings.
#include "storage/ConnectionString.h"

#include <QStringList>

namespace storage {

namespace {

// Empty values are never quoted. A value is quoted when it contains ";" or either quote character,
// or has whitespace at either end.
bool needsQuoting(const QString& value)
{
    if (value.isEmpty())
        return false;
    return value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"')) ||
           value.contains(QLatin1Char('\'')) || value.front().isSpace() || value.back().isSpace();
}

// Splits at ";" outside quotes; a part keeps its quotes.
QStringList splitParts(const QString& connection)
{
    QStringList parts;
    QString current;
    // Holds the opening quote character while inside a quoted value, and is null otherwise.
    QChar quote;
    // True once the part's first "=" has been read; only after that can a quote open the value.
    bool atValueStart = false;
    for (qsizetype i = 0; i < connection.size(); ++i) {
        const QChar c = connection.at(i);
        if (!quote.isNull()) {
            current += c;
            if (c == quote) {
                // A doubled quote inside a quoted value is a literal quote: both characters are
                // kept and the value stays open.
                if (i + 1 < connection.size() && connection.at(i + 1) == quote) {
                    current += connection.at(++i);
                } else {
                    quote = QChar();
                }
            }
            continue;
        }
        if (c == QLatin1Char(';')) {
            parts << current;
            current.clear();
            atValueStart = false;
            continue;
        }
        // Only the first "=" of a part starts the value; later ones are plain text.
        if (c == QLatin1Char('=') && !atValueStart && !current.contains(QLatin1Char('='))) {
            current += c;
            atValueStart = true;
            continue;
        }
        if (atValueStart && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
            const QString afterEq = current.mid(current.indexOf(QLatin1Char('=')) + 1);
            // A quote opens a quoted value only when nothing but blanks follows the "=" so far.
            // For example, Password= "a;b" keeps a;b in one part, while Password=x"a;b" splits at
            // the ";".
            if (afterEq.trimmed().isEmpty())
                quote = c;
        }
        current += c;
    }
    // The last part is added even when empty, so a trailing ";" yields an empty part.
    parts << current;
    return parts;
}

// A quoted value read back whole; false when the value is not quoted.
bool unquote(const QString& raw, QString* out)
{
    const QString v = raw.trimmed();
    // Example: "a""b" gives a"b, while "ab' fails because its ends differ.
    if (v.size() < 2)
        return false;
    const QChar q = v.front();
    if ((q != QLatin1Char('"') && q != QLatin1Char('\'')) || v.back() != q)
        return false;
    QString inner = v.mid(1, v.size() - 2);
    inner.replace(QString(2, q), QString(q));
    *out = inner;
    return true;
}

}  // namespace

QString quoteConnectionValue(const QString& value)
{
    if (!needsQuoting(value))
        return value;
    // A value with double quotes but no single ones is wrapped, unchanged, in single quotes: ab"c
    // becomes 'ab"c'. Otherwise, double quotes are doubled inside double quotes: a"b'c becomes
    // "a""b'c".
    if (value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\'')))
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    QString doubled = value;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString buildSqlConnection(const SqlLogonFields& fields, bool serverOnly)
{
    // Example: integrated security, server srv and an empty database give
    // "Provider=SQLOLEDB.1;Persist Security Info=True;Integrated Security=SSPI;Data
    // Source=srv;Initial Catalog=QuillonSQL".
    QString s = QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True");
    if (fields.integratedSecurity) {
        s += QStringLiteral(";Integrated Security=SSPI");
    } else {
        s += QStringLiteral(";Password=") + quoteConnectionValue(fields.password);
        s += QStringLiteral(";User ID=") + quoteConnectionValue(fields.userName);
    }
    s += QStringLiteral(";Data Source=") + quoteConnectionValue(fields.server);
    if (!serverOnly) {
        QString database = fields.database.trimmed();
        // An empty or blank database name falls back to QuillonSQL.
        if (database.isEmpty())
            database = QStringLiteral("QuillonSQL");
        s += QStringLiteral(";Initial Catalog=") + quoteConnectionValue(database);
    }
    return s;
}

QList<ConnectionPart> connectionParts(const QString& connection)
{
    QList<ConnectionPart> result;
    for (const QString& part : splitParts(connection)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // A part with no "=" is all name, with an empty value; names are not trimmed.
        const QString name = eq < 0 ? part : part.left(eq);
        const QString rawValue = eq < 0 ? QString() : part.mid(eq + 1);
        // The text after the first "=" up to a second "=" if any; a quoted
        // value is taken whole (its ";" adds no part) and then cut likewise.
        QString value;
        if (!unquote(rawValue, &value))
            value = rawValue;
        // Example: Password=a=b gives the value a.
        const qsizetype second = value.indexOf(QLatin1Char('='));
        if (second >= 0)
            value.truncate(second);
        result.append({name, value});
    }
    return result;
}

void fillFromConnection(const QString& connection, SqlLogonFields& fields)
{
    for (const ConnectionPart& part : connectionParts(connection)) {
        const QString& name = part.name;
        const QString& value = part.value;
        // Names match exactly and case-sensitively. A later part overrides an earlier one, and
        // fields that no part names keep their values.
        if (name == QLatin1String("Integrated Security"))
            fields.integratedSecurity = true;
        else if (name == QLatin1String("Data Source"))
            fields.server = value;
        else if (name == QLatin1String("Initial Catalog"))
            fields.database = value;
        else if (name == QLatin1String("Password"))
            fields.password = value;
        else if (name == QLatin1String("User ID"))
            fields.userName = value;
    }
}

QString connectionWithoutPassword(const QString& connection, bool keepKey)
{
    QStringList kept;
    for (const QString& part : splitParts(connection)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? part : part.left(eq)).trimmed();
        // Names are trimmed and compared without regard to case, so " pwd=x" is dropped too.
        if (name.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Pwd"), Qt::CaseInsensitive) == 0) {
            // Example: "A=1;Pwd=x;B=2" gives "A=1;Pwd=;B=2" with keepKey and "A=1;B=2" without it.
            if (keepKey)
                kept << part.left(eq + 1);
            continue;
        }
        kept << part;
    }
    return kept.join(QLatin1Char(';'));
}

}  // namespace storage
