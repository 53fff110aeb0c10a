#pragma once
// SQL Server connection strings as the logon dialog builds and reads them,
// and their safe forms for messages.
#include <QList>
#include <QString>

namespace storage {

struct SqlLogonFields {
    QString server;
    QString database;
    QString userName;
    QString password;
    bool integratedSecurity = true;
};

// "Provider=SQLOLEDB.1;Persist Security Info=True", then ";Integrated
// Security=SSPI" or ";Password=..;User ID=..", ";Data Source=..", and unless
// serverOnly ";Initial Catalog=" with the trimmed database (QuillonSQL when
// blank). A value holding ";", a quote, or blanks at either end is quoted so
// that it cannot add keys.
QString buildSqlConnection(const SqlLogonFields& fields, bool serverOnly);
QString quoteConnectionValue(const QString& value);

// The parts of a connection string as the system reads them: split at ";",
// the name before the first "=" as written, the value the text after it up
// to a second "=" if any. A quoted value is read back as one value (its ";"
// starts no new part), then cut at "=" like any other.
struct ConnectionPart {
    QString name;
    QString value;
};
QList<ConnectionPart> connectionParts(const QString& connection);

// Refills the logon boxes from an earlier string: split at ";" and "=", the
// value cut at a second "=", names compared exactly. A quoted value is read
// back as one value (its ";" starts no new part), cut at "=" like any other.
// Names not known leave the fields as they are.
void fillFromConnection(const QString& connection, SqlLogonFields& fields);

// The string without the value of any password key ("Password", "Pwd", any
// letter case), for messages; keepKey false leaves out the whole entry.
QString connectionWithoutPassword(const QString& connection, bool keepKey = true);

}  // namespace storage
