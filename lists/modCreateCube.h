#pragma once
// The statistics cube's connection: the clauses of its CREATE CUBE statement
// and the OLAP connection that creates and fills the cube file.
#include <QString>

namespace lists {

// "DIMENSION [name], LEVEL [All] TYPE ALL, LEVEL [name],"
QString fncDimension(const QString& strName);
// The same with a second level: "...LEVEL [name],LEVEL [second],"
QString fncDimensionTwoLevel(const QString& strName, const QString& strSecondLevel);
// A time dimension with the levels All, Year, Quarter, Month and Day.
QString fncTimeDimension(const QString& strName);
// A time dimension with the levels All, Year, Quarter, Week and Day.
QString fncTimeDimensionWeek(const QString& strName);
// "MEASURE [name] FUNCTION function,"
QString fncMeasure(const QString& strName, const QString& strFunction);

// Opens the OLAP connection that builds strFolder\strFile from the ODBC
// source; True when it was built. An empty source shows the "no data" box,
// any other failure "Failed to create OLAP cube!" with the provider's
// description; both return False without an error report.
bool fncCreateCube(const QString& strQuery, const QString& strClauses, const QString& strFile,
                   const QString& strFolder, const QString& strSource);

}  // namespace lists
