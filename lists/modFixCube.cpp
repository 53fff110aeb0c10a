// The statistics cube: rebuilding "Brannock.cub" from the helpdesk database,
// the CREATE CUBE clause list, the INSERT INTO query of either database kind
// and the ODBC string of a SQL Server database.
#include "lists/modFixCube.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/Phrases.h"
#include "lists/modAccessDriver.h"
#include "lists/modCreateCube.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/ui/MsgBox.h"
#include "storage/ConnectionString.h"
#include "storage/Database.h"
#include "storage/Settings.h"

namespace lists {

using namespace foundation;
using storage::objSettings;

namespace {
// This is a bare file name. fncFixCube joins it to appPath to delete the old file and passes it
// separately to fncCreateCube with appPath as the folder.
const QString kCubeFile = QStringLiteral("Brannock.cub");

// A value that would end its part (";") or a braced value ("}") goes in ODBC
// braces with "}" doubled; any other value stays as it is.
QString odbcPartValue(const QString& value)
{
    // Examples: abc stays abc, a;b becomes {a;b}, x}y becomes {x}}y}, and {z becomes {{z}.
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('}')) && !value.startsWith(QLatin1Char('{')))
        return value;
    QString v = value;
    v.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

// "[name].[name],"
QString dimensionColumn(const QString& strName)
{
    // Example: "P" gives "[P].[P],".
    return QLatin1Char('[') + strName + QStringLiteral("].[") + strName + QStringLiteral("],");
}
}  // namespace

// The steps are: find the DSN, set up the file system object, delete the old cube, build the
// clauses and the query, choose the ODBC source, then create the cube. A raised error goes to
// subHandleError and the function returns false.
bool fncFixCube()
{
    try {
        const QString strDsn = fncGetAccessDriver();
        // objFSO must be set up before the FileExists calls below.
        subSetupFS();
        const QString strCube = storage::appPath() + kCubeFile;
        if (objFSO->FileExists(strCube)) {
            subSetAction(QStringLiteral("About to delete the previous version of the file ") + strCube);
            objFSO->DeleteFile(strCube, true);
        }
        const QString strClauses = subBuildCubeStructure();
        const QString strQuery = fncBuildCubeInsertQuery();
        QString strSource;
        // With ReportTo 2, the source is an Access file in the program folder. With any other
        // value, ReportToValue is read as an ADO connection string and converted to ODBC.
        if (objSettings->ReportTo != 2) {
            strSource = fncGetODBCConnectString(objSettings->ReportToValue);
        } else {
            const QString strFile = fncStripTrailingSlash(storage::appPath()) + QLatin1Char('\\') + storage::strAccessFile;
            if (!objFSO->FileExists(strFile)) {
                ui::MsgBox(QStringLiteral("Failed to find file ") + strFile, ui::vbCritical, windowTitle());
                return false;
            }
            // Example: with DSN X and file C:\App\db.mdb, the source is
            // "DSN=X;DBQ=C:\App\db.mdb;".
            strSource = QStringLiteral("DSN=") + strDsn + QStringLiteral(";DBQ=") + strFile + QLatin1Char(';');
        }
        return fncCreateCube(strQuery, strClauses, kCubeFile, storage::appPath(), strSource);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncFixCube"));
        return false;
    }
}

// The time dimension is named LNGDATE, a blank and LNGWEEK. This matches the column name that
// fncBuildCubeInsertQuery writes for dteClosed's second copy.
QString subBuildCubeStructure()
{
    QString strClauses = fncDimension(LNGSUBJECT) + fncDimension(LNGCLOSED) + fncDimension(LNGMONTH) +
                         fncDimension(LNGWEEKDAY) + fncDimensionTwoLevel(LNGPROBLEMCATEGORY, LNGPROBLEMTYPE) +
                         fncDimension(LNGPRIORITY) + fncDimension(LNGRESPONSIBLE) +
                         fncDimensionTwoLevel(LNGCALLERCATEGORY, LNGCALLER) + fncTimeDimension(LNGDATE) +
                         fncTimeDimensionWeek(LNGDATE + QLatin1Char(' ') + LNGWEEK) +
                         fncMeasure(LNGNUMBER, QStringLiteral("COUNT")) + fncMeasure(LNGHOURS, QStringLiteral("SUM")) +
                         fncMeasure(LNGRATE, QStringLiteral("SUM")) + fncMeasure(LNGHOURSOPEN, QStringLiteral("SUM"));
    // The last clause's ",".
    strClauses.chop(1);
    return strClauses;
}

QString fncBuildCubeInsertQuery()
{
    // With ReportTo 3, the SELECT uses CASE and CAST. Any other value uses IIf and Int.
    const bool blnSqlServer = objSettings->ReportTo == 3;
    QString s = QStringLiteral("INSERT INTO ") + QStringLiteral("OCWCube") + QStringLiteral(" (");
    // There are 16 target columns, and each is paired by position with the SELECT list below. For
    // example, the fifth (problem type) takes tblTypes.strTypeDescription, and both date columns
    // take dteClosed. Adding or moving a column on one side means changing the other side too.
    s += dimensionColumn(LNGSUBJECT) + dimensionColumn(LNGCLOSED) + dimensionColumn(LNGMONTH) +
         dimensionColumn(LNGWEEKDAY);
    s += QLatin1Char('[') + LNGPROBLEMTYPE + QStringLiteral("], [") + LNGPROBLEMCATEGORY + QStringLiteral("].[") +
         LNGPROBLEMCATEGORY + QStringLiteral("], ");
    s += QLatin1Char('[') + LNGCALLER + QStringLiteral("], ");
    s += QLatin1Char('[') + LNGPRIORITY + QStringLiteral("].[") + LNGPRIORITY + QStringLiteral("], ");
    s += QStringLiteral(" [") + LNGDATE + QStringLiteral("], ");
    s += QStringLiteral(" [") + LNGDATE + QLatin1Char(' ') + LNGWEEK + QStringLiteral("], ");
    s += QLatin1Char('[') + LNGRESPONSIBLE + QStringLiteral("].[") + LNGRESPONSIBLE + QStringLiteral("], ");
    s += QLatin1Char('[') + LNGNUMBER + QStringLiteral("], ");
    s += QLatin1Char('[') + LNGCALLERCATEGORY + QStringLiteral("].[") + LNGCALLERCATEGORY + QStringLiteral("], ");
    s += QLatin1Char('[') + LNGHOURS + QStringLiteral("], ");
    s += QLatin1Char('[') + LNGRATE + QStringLiteral("]  ");
    s += QStringLiteral(",[") + LNGHOURSOPEN + QStringLiteral("]  ");
    s += QStringLiteral(")OPTIONS ATTEMPT_ANALYSIS ");

    s += QStringLiteral("SELECT tblTickets.strTicketSubject, ");
    // Both dialects give the same labels: SQL Server maps 0 to LNGFALSE, Access maps -1 to
    // LNGTRUE, and every other value gets the other label.
    if (blnSqlServer)
        s += QStringLiteral("'Closed'= Case when tblTickets.blnClosed=0 then '") + LNGFALSE +
             QStringLiteral("' Else '") + LNGTRUE + QStringLiteral("' END,");
    else
        s += QStringLiteral("iif(blnClosed=-1,'") + LNGTRUE + QStringLiteral("','") + LNGFALSE + QStringLiteral("'),");
    s += QStringLiteral("tblTickets.strMonthName, ") + QStringLiteral("tblTickets.strWeekdayName, ") +
         QStringLiteral("tblTypes.strTypeDescription, ") + QStringLiteral("tblTypes.strCategory, ") +
         QStringLiteral("tblTickets.strCustomerName, ");
    // Priority 0 becomes LNGLOW, 1 becomes LNGNORMAL, and any other value becomes LNGHIGH.
    if (blnSqlServer)
        s += QStringLiteral("'Priority' = Case when tblTickets.intPriority = 0 then '") + LNGLOW +
             QStringLiteral("' when tblTickets.intPriority = 1 Then '") + LNGNORMAL + QStringLiteral("' Else '") +
             LNGHIGH + QStringLiteral("' End,");
    else
        s += QStringLiteral("IIf([intPriority]=0,'") + LNGLOW + QStringLiteral("',IIf([intPriority]=1,'") + LNGNORMAL +
             QStringLiteral("','") + LNGHIGH + QStringLiteral("'))  ,");
    s += QStringLiteral("tblTickets.dteClosed, ") + QStringLiteral("tblTickets.dteClosed as 'DateWeek', ") +
         QStringLiteral("tblPersons.strPersonName, ") + QStringLiteral("tblTickets.intTicketID, ") +
         QStringLiteral("tblTickets.strCustomerCategory, ");
    // Example: 90 minutes at rate 50 gives 1.5 hours and a rate of 75 in both dialects. At rate 33
    // and 50 minutes, SQL Server rounds to 27.50 while Access's Int keeps 27.
    if (blnSqlServer)
        s += QStringLiteral("cast(round(intMinutesWorked ,2) as decimal)/60, ") +
             QStringLiteral("cast(round(tblPersons.curRate*intMinutesWorked/60 ,2) as money) as Rate ");
    else
        s += QStringLiteral("tblTickets.intMinutesWorked/60, ") +
             QStringLiteral("Int([tblPersons.curRate]*[intMinutesWorked]/60) ");
    s += QStringLiteral(",tblTickets.intMinutesOpen/60 ");
    // The joins are inner joins, so a ticket appears only when its intAssignedTo matches a person
    // and its intTicketType matches a type row.
    s += QStringLiteral("FROM tblTypes INNER JOIN (tblPersons INNER JOIN tblTickets ON tblPersons.intPersonID = "
                        "tblTickets.intAssignedTo) ") +
         QStringLiteral("ON tblTypes.intTicketType = tblTickets.intTicketType");
    return s;
}

// Each part's name is compared exactly as connectionParts returns it. Parts are added in the order
// they appear, and unknown names are dropped. Integrated Security always adds
// Trusted_Connection=Yes, whatever its value. Example: Data Source=srv;Initial Catalog=db;User
// ID=u gives DRIVER=SQL Server;SERVER=srv;DATABASE=db;UID=u.
QString fncGetODBCConnectString(const QString& strConnection)
{
    QString strResult = QStringLiteral("DRIVER=SQL Server");
    for (const storage::ConnectionPart& part : storage::connectionParts(strConnection)) {
        const QString strValue = odbcPartValue(part.value);
        if (part.name == QLatin1String("Integrated Security"))
            strResult += QStringLiteral(";Trusted_Connection=Yes");
        else if (part.name == QLatin1String("Data Source"))
            strResult += QStringLiteral(";SERVER=") + strValue;
        else if (part.name == QLatin1String("Initial Catalog"))
            strResult += QStringLiteral(";DATABASE=") + strValue;
        else if (part.name == QLatin1String("Password"))
            strResult += QStringLiteral(";PWD=") + strValue;
        else if (part.name == QLatin1String("User ID"))
            strResult += QStringLiteral(";UID=") + strValue;
        else if (part.name == QLatin1String("DSN"))
            strResult += QStringLiteral(";DSN=") + strValue;
        else if (part.name == QLatin1String("Trusted_Connection"))
            strResult += QStringLiteral(";Trusted_Connection=") + strValue;
        else if (part.name == QLatin1String("Server"))
            strResult += QStringLiteral(";Server=") + strValue;
        else if (part.name == QLatin1String("Database"))
            strResult += QStringLiteral(";Database=") + strValue;
    }
    // If no part is recognised, the result is only "DRIVER=SQL Server".
    return strResult;
}

}  // namespace lists
