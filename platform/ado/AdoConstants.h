#pragma once
// The ADO and DAO enumerations and the error numbers the database objects
// raise (HRESULTs as signed 32-bit numbers, as Err.Number shows them).
#include <cstdint>

namespace ado {

enum CursorLocationEnum : int { adUseServer = 2, adUseClient = 3 };
enum CursorTypeEnum : int {
    adOpenUnspecified = -1, adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3
};
enum LockTypeEnum : int {
    adLockUnspecified = -1, adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3,
    adLockBatchOptimistic = 4
};
enum CommandTypeEnum : int {
    adCmdUnspecified = -1, adCmdText = 1, adCmdTable = 2, adCmdStoredProc = 4, adCmdUnknown = 8,
    adCmdTableDirect = 512
};
enum ExecuteOptionEnum : int { adOptionUnspecified = -1, adExecuteNoRecords = 0x80 };
enum ObjectStateEnum : int { adStateClosed = 0, adStateOpen = 1 };
enum EditModeEnum : int { adEditNone = 0, adEditInProgress = 1, adEditAdd = 2, adEditDelete = 4 };
enum SearchDirectionEnum : int { adSearchForward = 1, adSearchBackward = -1 };
enum ParameterDirectionEnum : int {
    adParamUnknown = 0, adParamInput = 1, adParamOutput = 2, adParamInputOutput = 3, adParamReturnValue = 4
};

// Field and parameter data types.
enum DataTypeEnum : int {
    adEmpty = 0, adSmallInt = 2, adInteger = 3, adSingle = 4, adDouble = 5, adCurrency = 6, adDate = 7,
    adBSTR = 8, adBoolean = 11, adVariant = 12, adDecimal = 14, adTinyInt = 16, adUnsignedTinyInt = 17,
    adBigInt = 20, adBinary = 128, adChar = 129, adWChar = 130, adNumeric = 131, adDBDate = 133,
    adDBTime = 134, adDBTimeStamp = 135, adVarChar = 200, adLongVarChar = 201, adVarWChar = 202,
    adLongVarWChar = 203, adVarBinary = 204, adLongVarBinary = 205
};

// Error numbers.
namespace errors {
// Unspecified provider error: a lost optimistic update, a read-only file, a
// locked row or file, a file that cannot be opened.
constexpr int32_t E_FAIL_ = static_cast<int32_t>(0x80004005);
constexpr int32_t SyntaxError = static_cast<int32_t>(0x80040E14);        // DB_E_ERRORSINCOMMAND
constexpr int32_t NoSuchTable = static_cast<int32_t>(0x80040E37);        // DB_E_NOTABLE
constexpr int32_t MissingParameter = static_cast<int32_t>(0x80040E10);   // DB_E_PARAMNOTOPTIONAL (unknown name)
constexpr int32_t MultipleStep = static_cast<int32_t>(0x80040E21);       // DB_E_ERRORSOCCURRED (bad value)
constexpr int32_t DataOverflow = static_cast<int32_t>(0x80040E57);       // text too long for the field
constexpr int32_t DeletedRow = static_cast<int32_t>(0x80040E23);         // current row was deleted
constexpr int32_t ItemNotFound = static_cast<int32_t>(0x800A0CC1);       // 3265: no such field
constexpr int32_t NoCurrentRecord = static_cast<int32_t>(0x800A0BCD);    // 3021: BOF or EOF
constexpr int32_t NotUpdatable = static_cast<int32_t>(0x800A0CB3);       // 3251: lock type forbids it
constexpr int32_t ObjectClosed = static_cast<int32_t>(0x800A0E78);       // 3704: object is closed
constexpr int32_t ObjectOpen = static_cast<int32_t>(0x800A0E79);         // 3705: object is open
constexpr int32_t ProviderNotFound = static_cast<int32_t>(0x800A0E7A);   // 3706
constexpr int32_t InvalidConnection = static_cast<int32_t>(0x800A0E7D);  // 3709: no (open) connection
constexpr int32_t ArgumentsWrong = static_cast<int32_t>(0x800A0BB9);     // 3001: wrong type/range/conflict
}  // namespace errors

}  // namespace ado

namespace dao {

enum DataTypeEnum : int {
    dbBoolean = 1, dbByte = 2, dbInteger = 3, dbLong = 4, dbCurrency = 5, dbSingle = 6, dbDouble = 7,
    dbDate = 8, dbText = 10, dbLongBinary = 11, dbMemo = 12
};
enum FieldAttributeEnum : int { dbFixedField = 1, dbVariableField = 2, dbAutoIncrField = 16 };
constexpr int dbVersion40 = 64;
// DAO's general sort order locale string.
constexpr const char* dbLangGeneral = ";LANGID=0x0409;CP=1252;COUNTRY=0";

namespace errors {
constexpr int32_t ItemNotFound = 3265;        // "Item not found in this collection."
constexpr int32_t DatabaseExists = 3204;      // "Database already exists."
constexpr int32_t TableExists = 3010;         // "Table 'x' already exists."
constexpr int32_t FieldExists = 3191;         // "Cannot define field more than once."
constexpr int32_t ObjectInCollection = 3367;  // "Cannot append. An object with that name already exists in the collection."
constexpr int32_t InvalidOperation = 3219;    // "Invalid operation."
constexpr int32_t NoFields = 3264;            // "No field defined--cannot append TableDef or Index."
constexpr int32_t CannotOpen = 3024;          // "Could not find file 'x'."
constexpr int32_t Unrecognized = 3343;        // "Unrecognized database format 'x'."
constexpr int32_t PropertyExists = 3367;
constexpr int32_t PropertyNotFound = 3270;    // "Property not found."
}  // namespace errors

}  // namespace dao
