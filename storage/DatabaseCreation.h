#pragma once
// Making a new helpdesk database: the Access-kind file table by table, or a
// SQL Server database from the script "QlnDB.sql".
#include "storage/Forward.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace storage {

// True when every table was made. A file whose creation failed part-way is
// reported and removed, so that the choice comes again.
bool fncCreateAccessDB(const QString& strPath);

// Shows the logon dialog in its new-database mode until the script ran;
// returns the new database's connection string, or "" when the script is
// missing.
QString fncCreateSQLDB(const QString& strDefaultDBName);

// The script cut at every capital "GO" (anywhere), in order.
QStringList splitSqlBatches(const QString& script);
// Letters, digits, "_", "-" and blanks, and no capital "GO".
bool isAcceptableDatabaseName(const QString& name);

// Table and column layout of the helpdesk database, in creation order.
struct ColumnDef {
    const char* table;
    const char* column;
    int daoType;          // 1 Yes/No, 3 Integer, 4 Long, 5 Currency, 8 Date, 10 Text, 12 Memo
    const char* caption;  // phrase key(s): "KEY", "KEY+ ID", "KEY&KEY", "=Value" fixed, "" none
};

}  // namespace storage
