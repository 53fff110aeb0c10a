#pragma once
// The process's database connection and its recordsets and commands: which
// database (the Access-kind file in the program folder, or the SQL Server
// named by "DBConnection.txt", or the one chosen on a first run), opened on
// first use and closed after every settings load.
#include "platform/vb/Variant.h"
#include "storage/Forward.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace storage {

class cSettings;

// ---- program-wide state ------------------------------------------------------
extern std::shared_ptr<ado::Connection> cnnDatabase;  // unset while closed
extern bool blnAskForConnection;                       // show the choice dialog when no database
extern QString strAccessFile;                          // "Quillon.mdb" (or "Brannock.mdb")
extern std::shared_ptr<cSettings> objSettings;          // the settings aggregate of the process

// ADO constants used here.
namespace adconst {
constexpr int adUseClient = 3;
constexpr int adLockReadOnly = 1, adLockOptimistic = 3, adLockBatchOptimistic = 4;
constexpr int adOpenDynamic = 2, adOpenStatic = 3;
constexpr int adCmdText = 1;
}  // namespace adconst

inline const QString kAccessFileName = QStringLiteral("Quillon.mdb");
inline const QString kOldAccessFileName = QStringLiteral("Brannock.mdb");
inline const QString kConnectionFileName = QStringLiteral("DBConnection.txt");
inline const QString kSqlScriptFileName = QStringLiteral("QlnDB.sql");
inline const QString kDefaultSqlDatabase = QStringLiteral("QuillonSQL");

// The program folder with one trailing "\" (strAppPath); filled from the
// program's own folder when still empty.
QString& appPath();

void subSetDBFileName();
QString fncGetConnection();
void subSetupConnection();
void subCloseConnection();
RecordsetPtr fncReturnRecordset(const QString& strSource, bool blnReadOnly, bool blnReportErrors, bool blnBatch);
std::shared_ptr<ado::Command> fncCreateCommand();
vb::Variant fncNullToDefault(const vb::Variant& varValue, int32_t lngADOType);

// True once after a first-run choice of an existing SQL Server database
// (and false again once asked): the settings in memory are then new and
// empty, while the database already holds the lists and settings of its
// other users.
bool takeJoinedExistingDatabase();

// Tests: the state of a process that has not touched a database yet (no
// connection, no settings object, no program folder, the default file
// name, no pending first-run choice).
void resetStorageForTests();

}  // namespace storage
