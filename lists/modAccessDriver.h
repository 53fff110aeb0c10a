#pragma once
// The ODBC data source the statistics cube reads an Access-kind database
// through: the first one whose name contains "Access".
#include <QString>

namespace lists {

// The name of the first ODBC data source (user or system) whose name
// contains "Access" (exact case); "" when there is none or the ODBC
// environment cannot be set up.
QString fncGetAccessDriver();

}  // namespace lists
