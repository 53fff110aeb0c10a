/*
 * Reads connection strings into ordered name/value pairs, quotes values for ODBC, rewrites SQL
 * Server OLE DB properties as an ODBC string and strips passwords for messages.
 * ConnectionProperties is a plain list with case-insensitive lookup; parseConnectionString fills
 * it and the other functions only read it. Connection::Open uses the parser and both conversion
 * helpers when choosing and building a session.
 */
#include "platform/ado/ConnectionString.h"

#include <QStringList>

namespace ado {

bool ConnectionProperties::contains(const QString& name) const
{
    for (const auto& item : items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ConnectionProperties::value(const QString& name) const
{
    QString result;
    // The whole list is scanned and the last match kept, so "A=1;a=2" gives "2".
    for (const auto& item : items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            result = item.second;
    return result;
}

void ConnectionProperties::set(const QString& name, const QString& value)
{
    // Only the first match is updated and keeps its own spelling of the name; later duplicates
    // stay as they were. An absent name is appended at the end.
    for (auto& item : items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0) {
            item.second = value;
            return;
        }
    items.append({name, value});
}

void ConnectionProperties::remove(const QString& name)
{
    // Removes every case-insensitive match, duplicates included.
    items.removeIf([&](const auto& item) { return item.first.compare(name, Qt::CaseInsensitive) == 0; });
}

ConnectionProperties parseConnectionString(const QString& text)
{
    ConnectionProperties props;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        // name up to "="
        int eq = i;
        // A name ends at "=" or at ";", whichever comes first.
        while (eq < n && text[eq] != u'=' && text[eq] != u';')
            ++eq;
        const QString name = text.mid(i, eq - i).trimmed();
        // A part with no "=", such as "Persist" in "Persist;A=1", is dropped; a trailing ";"
        // simply ends the loop.
        if (eq >= n || text[eq] == u';') {  // a part without "=": skipped
            i = eq + 1;
            continue;
        }
        int j = eq + 1;
        // Only spaces and tabs are skipped before a value; other blanks are removed by trimmed()
        // on the unquoted path.
        while (j < n && (text[j] == u' ' || text[j] == u'\t'))
            ++j;
        QString value;
        // Inside quotes the closing character doubled stands for itself: 'it''s' gives it's, and
        // {a}}b} gives a}b.
        if (j < n && (text[j] == u'"' || text[j] == u'\'' || text[j] == u'{')) {
            const QChar open = text[j];
            const QChar close = open == u'{' ? u'}' : open;
            int k = j + 1;
            bool closed = false;
            while (k < n) {
                if (text[k] == close) {
                    if (k + 1 < n && text[k + 1] == close) {
                        value += close;
                        k += 2;
                        continue;
                    }
                    closed = true;
                    ++k;
                    break;
                }
                value += text[k];
                ++k;
            }
            // An unterminated quote keeps everything from the opening quote to the end, quote and
            // any ";" included, and ends the parse.
            if (!closed) {  // no closing quote: the rest as it stands
                value = text.mid(j).trimmed();
                k = n;
            }
            // skip to the next ";"
            while (k < n && text[k] != u';')
                ++k;
            i = k + 1;
        } else {
            int k = j;
            while (k < n && text[k] != u';')
                ++k;
            // An "=" inside an unquoted value stays in it: "A=b=c" gives name A, value "b=c".
            value = text.mid(j, k - j).trimmed();
            i = k + 1;
        }
        // A part such as "=1" with an empty name is dropped; an empty value is kept.
        if (!name.isEmpty())
            props.items.append({name, value});
    }
    return props;
}

QString odbcValue(const QString& value)
{
    // Braces are used for leading or trailing blanks, a leading "{", or any ; = { }. "p;w" gives
    // {p;w} and "a}b" gives {a}}b}; plain values are returned unchanged.
    bool needs = value != value.trimmed() || value.startsWith(u'{');
    for (QChar c : value)
        if (c == u';' || c == u'=' || c == u'{' || c == u'}')
            needs = true;
    if (!needs)
        return value;
    QString v = value;
    v.replace(u'}', QStringLiteral("}}"));
    return u'{' + v + u'}';
}

QString odbcFromSqlOleDb(const ConnectionProperties& props, const QString& userId, const QString& password)
{
    QStringList parts;
    parts << QStringLiteral("DRIVER={SQL Server}");
    // Data Source wins whenever the key is present, even with an empty value; Server is read only
    // without it.
    QString server = props.contains(QStringLiteral("Data Source")) ? props.value(QStringLiteral("Data Source"))
                                                                   : props.value(QStringLiteral("Server"));
    if (server.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        server = server.mid(4);
    QString port;
    // The last comma splits off the port: "tcp:db1,1433" gives SERVER=db1 and PORT=1433.
    const int comma = server.lastIndexOf(u',');
    if (comma >= 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }
    // Only the host part before "\" is tested: ".\SQLEXPRESS" gives "localhost\SQLEXPRESS", and an
    // empty server gives "localhost".
    const QString host = server.section(u'\\', 0, 0);
    if (host == QLatin1String(".") || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0 ||
        host.isEmpty())
        server = QStringLiteral("localhost") + (server.contains(u'\\') ? u'\\' + server.section(u'\\', 1) : QString());
    parts << QStringLiteral("SERVER=") + odbcValue(server);
    if (!port.isEmpty())
        parts << QStringLiteral("PORT=") + odbcValue(port);
    QString db = props.value(QStringLiteral("Initial Catalog"));
    if (db.isEmpty())
        db = props.value(QStringLiteral("Database"));
    if (!db.isEmpty())
        parts << QStringLiteral("DATABASE=") + odbcValue(db);
    const QString integrated = props.value(QStringLiteral("Integrated Security"));
    const bool trusted = integrated.compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0 ||
                         integrated.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                         integrated.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
                         props.value(QStringLiteral("Trusted_Connection")).compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    const QString uid = !userId.isEmpty() ? userId : props.value(QStringLiteral("User ID"));
    const QString pwd = !password.isEmpty() ? password : props.value(QStringLiteral("Password"));
    // Integrated security applies only when Open gave no userId; then the string's User ID and
    // Password are left out. A userId from Open switches to UID/PWD even with SSPI.
    if (trusted && userId.isEmpty()) {
        parts << QStringLiteral("Trusted_Connection=Yes");
    } else {
        if (!uid.isEmpty())
            parts << QStringLiteral("UID=") + odbcValue(uid);
        // A Password key, even an empty one, still yields "PWD=" so an explicit empty password
        // reaches the driver.
        if (props.contains(QStringLiteral("Password")) || !pwd.isEmpty())
            parts << QStringLiteral("PWD=") + odbcValue(pwd);
    }
    const QString app = props.value(QStringLiteral("Application Name"));
    if (!app.isEmpty())
        parts << QStringLiteral("APP=") + odbcValue(app);
    return parts.join(u';');
}

QString withoutPassword(const QString& connectionString)
{
    QStringList out;
    const ConnectionProperties props = parseConnectionString(connectionString);
    for (const auto& item : props.items) {
        if (item.first.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ||
            item.first.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0)
            continue;
        // Values are written as parsed, without their original quotes or braces, since the result
        // is only for messages.
        out << item.first + u'=' + item.second;
    }
    return out.join(u';');
}

}  // namespace ado
