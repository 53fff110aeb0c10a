#pragma once
// The two ODBC readings every ODBC user of the database layer makes: the
// diagnostic records of a handle, and one column's text fetched in pieces.
// Included only by the layer's own ODBC code (it brings in the driver
// manager's headers).
#include <QString>
#include <optional>
#include <sql.h>
#include <sqlext.h>

namespace ado::odbc {

struct Diagnostic {
    QString state;    // the first record's SQLSTATE; empty without records
    QString message;  // every record's text, joined by the separator
};
Diagnostic diagnose(SQLSMALLINT type, SQLHANDLE handle, QChar separator = u'\n');

// The column's text as UTF-16, however long; nullopt for NULL. A failed
// fetch returns false and leaves the statement's diagnostics for the caller.
bool fetchText(SQLHSTMT statement, SQLUSMALLINT column, std::optional<QString>& text);

}  // namespace ado::odbc
