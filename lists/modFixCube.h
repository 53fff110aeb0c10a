#pragma once
// The statistics cube: "Brannock.cub" in the program folder, rebuilt from the
// ticket database on demand (the command bar's statistics button) and then
// opened in the outside viewer.
#include <QString>

namespace lists {

// Rebuilds the cube file; True when the file was made. The old file is
// deleted first, so a failed build leaves none.
bool fncFixCube();

// The clause list inside CREATE CUBE, its names in the current language.
QString subBuildCubeStructure();
// The INSERT INTO query in the dialect of the database kind.
QString fncBuildCubeInsertQuery();
// The ODBC string of the SQL Server database an ADO connection string names.
QString fncGetODBCConnectString(const QString& strConnection);

}  // namespace lists
