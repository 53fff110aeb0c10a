#pragma once
// The OLAP provider ("Provider=MSOLAP"): opening a connection builds a local
// cube file and fills it from an ODBC data source, all in Open:
//
//   Provider=MSOLAP; Initial Catalog=[<cube>]; Data Source=<cube file>;
//   CreateCube=CREATE CUBE [<cube>] ( <clauses> ); InsertInto="<insert>";
//   Source_DSN="<ODBC source>"
//
// Clauses: "DIMENSION [n] [TYPE TIME]", "LEVEL [n] [TYPE ALL|YEAR|QUARTER|
// MONTH|WEEK|DAY]" (belongs to the dimension before it), "MEASURE [n]
// FUNCTION COUNT|SUM", separated by commas. The insert is "INSERT INTO
// <cube> (<columns>) [OPTIONS ATTEMPT_ANALYSIS] <select>": each column is
// "[dimension].[level]" or a bare "[name]" (a time dimension, a measure, or a
// level of another dimension), filled from the select item at its position.
// A double quote inside a quoted value is written twice.
//
// The source: "DSN=<name>;DBQ=<file>;" reads that Access-kind file through
// the named data source (its select in the Access dialect, rewritten for the
// SQLite driver); any other ODBC string ("DRIVER=SQL Server;...") is used as
// given with its select unchanged. Values are read as texts; a time column
// holds an automation date (a number) or an ISO date text.
//
// Errors: no source row raises 0x80040E14 (and leaves no file), and nothing
// else does; a name the clauses do not define, a text where a number or date
// belongs, a source that cannot be reached or a query the driver refuses
// raise their own numbers. No description holds the source string.
// The file is the format of platform/ado/CubeFile.h.
#include "platform/ado/CubeFile.h"
#include "platform/ado/Provider.h"

namespace ado::olap {

// The parts of the connection string the provider reads.
struct CubeRequest {
    QString catalog;     // Initial Catalog, brackets removed
    QString dataSource;  // the cube file as given
    QString createCube;  // "CREATE CUBE [..] ( .. )"
    QString insertInto;  // the INSERT INTO text
    QString sourceDsn;   // the ODBC source
};
CubeRequest parseRequest(const QString& connectionString);

// The definition of "CREATE CUBE [name] ( clauses )".
cube::Definition parseCreateCube(const QString& statement);

// Where each insert column goes.
struct Target {
    enum Kind { Level, TimeDimension, Measure } kind = Level;
    int dimension = -1;
    int level = -1;  // for a Level
    int measure = -1;
};
struct InsertPlan {
    std::vector<Target> targets;
    QString select;
};
// Resolves the column list against the definition; an unknown name raises
// 0x80040E10 naming it.
InsertPlan parseInsert(const QString& insert, const cube::Definition& definition);

// The Access dialect's select in the form the SQLite driver runs: Jet's
// forms (names, division, True/False) and Int() toward minus infinity.
QString accessSelectForSqlite(const QString& select);

// The provider's Open; registered under "MSOLAP".
std::unique_ptr<Session> openCube(const OpenRequest& request);

}  // namespace ado::olap
