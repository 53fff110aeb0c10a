#pragma once
// Reading OLE DB and ODBC connection strings, and turning the SQL Server
// provider's strings into ODBC ones for the FreeTDS driver.
#include <QString>
#include <QList>
#include <QPair>

namespace ado {

// Name/value pairs in their order. Names compare without case; a value may
// be quoted with ' or " (the quote doubled inside) or, in ODBC strings,
// braced ({...}, "}}" for "}"); a ";" inside a quoted value does not split.
// Blanks and line ends around names and unquoted values are dropped.
class ConnectionProperties {
public:
    QList<QPair<QString, QString>> items;

    bool contains(const QString& name) const;
    // The last value given for the name; "" when none.
    QString value(const QString& name) const;
    void set(const QString& name, const QString& value);
    void remove(const QString& name);
};

ConnectionProperties parseConnectionString(const QString& text);

// An ODBC value that needs it goes in braces ("}" doubled), so that a ";"
// or "=" inside a password cannot add or change keys.
QString odbcValue(const QString& value);

// "Provider=SQLOLEDB...;Data Source=S;Initial Catalog=D;User ID=U;Password=P"
// (or Integrated Security=SSPI) -> "DRIVER={SQL Server};SERVER=S;PORT=..;
// DATABASE=D;UID=U;PWD=P" / "Trusted_Connection=Yes". "host,port" becomes
// SERVER + PORT, "host\instance" stays as FreeTDS reads it, "(local)" and "."
// mean localhost. userId/password given to Open win over the string's.
QString odbcFromSqlOleDb(const ConnectionProperties& props, const QString& userId = {},
                         const QString& password = {});

// The string with every password value left out (for messages).
QString withoutPassword(const QString& connectionString);

}  // namespace ado
