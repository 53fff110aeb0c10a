#pragma once
// Making a new helpdesk database: the Access-kind file table by table, or a
// SQL Server database from the script "QlnDB.sql".
#include "storage/Forward.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace dao {
class Database;
class TableDef;
}  // namespace dao

namespace storage {

// The three creation steps and the DAO routines they use.
bool fncCreateV7DB();
bool subAddTicketColumns();
bool subAddLookupTables();
void subAddOtherSettingsTable(const std::shared_ptr<dao::Database>& db);
std::shared_ptr<dao::TableDef> fncCreateTable(const std::shared_ptr<dao::Database>& db, const QString& strTable,
                                              const QString& strIDField, const QString& strIDCaption);
void fncAddField(const std::shared_ptr<dao::TableDef>& td, const QString& strName, const QString& strCaption,
                 int lngType, int intSize);

// True when every table was made. A file whose creation failed part-way is
// reported and removed, so that the choice comes again.
bool fncCreateAccessDB(const QString& strPath);

// Shows the logon dialog in its new-database mode until the script ran;
// returns the new database's connection string, or "" when the script is
// missing or the person left the logon (Cancel or its close box).
QString fncCreateSQLDB(const QString& strDefaultDBName);

// The script cut at every capital "GO" (anywhere), in order.
QStringList splitSqlBatches(const QString& script);
// Letters, digits, "_", "-" and blanks, and no capital "GO".
bool isAcceptableDatabaseName(const QString& name);

}  // namespace storage
