#pragma once
// Internal: a provider session over unixODBC.
#include "platform/ado/Provider.h"

#include <memory>

namespace ado::odbc {

// Connects with an ODBC connection string (SQLDriverConnect); failure raises
// 0x80004005 with the driver's description.
std::unique_ptr<Session> connect(const QString& odbcConnectionString, int loginTimeoutSeconds);

// The text of an INSERT that gives back the new counter on SQL Server.
QString sqlServerInsertText(const QString& table, const QStringList& columns, const QString& counterColumn);

}  // namespace ado::odbc
