// The statistics cube's clause builders and the OLAP connection that makes
// the cube file.
#include "lists/modCreateCube.h"

#include "foundation/ErrorHandling.h"
#include "foundation/Phrases.h"
#include "platform/ado/Ado.h"
#include "platform/ado/AdoConstants.h"
#include "platform/com/Com.h"
#include "platform/ui/MsgBox.h"

namespace lists {

using namespace foundation;

namespace {
// This is both the catalog and the CREATE CUBE name. fncBuildCubeInsertQuery writes the same text
// literally after INSERT INTO, so the two must stay equal.
const QString kCubeName = QStringLiteral("OCWCube");

// A value inside the connection string's double quotes: a double quote in
// it is written twice, so it cannot end the value early.
QString quoted(const QString& value)
{
    // Example: a"b becomes "a""b", so a value holding ";" or a quote stays one part of the
    // connection string.
    QString v = value;
    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}
}  // namespace

// Each builder ends its clause with a comma, so the clauses can be joined one after another.
// subBuildCubeStructure removes only the very last character of the whole list.
QString fncDimension(const QString& strName)
{
    return QStringLiteral("DIMENSION [") + strName + QStringLiteral("], LEVEL [") + LNGALL +
           QStringLiteral("] TYPE ALL, LEVEL [") + strName + QStringLiteral("],");
}

QString fncDimensionTwoLevel(const QString& strName, const QString& strSecondLevel)
{
    return QStringLiteral("DIMENSION [") + strName + QStringLiteral("], LEVEL [") + LNGALL +
           QStringLiteral("] TYPE ALL, LEVEL [") + strName + QStringLiteral("],LEVEL [") + strSecondLevel +
           QStringLiteral("],");
}

// The clause ends with a comma and a blank. A single chop(1) would leave the comma, so this clause
// must not come last in the list.
QString fncTimeDimension(const QString& strName)
{
    return QStringLiteral("DIMENSION [") + strName + QStringLiteral("] TYPE TIME, LEVEL [") + LNGALL +
           QStringLiteral("] TYPE ALL, LEVEL [") + LNGYEAR + QStringLiteral("] TYPE YEAR, LEVEL [") + LNGQUARTER +
           QStringLiteral("] TYPE QUARTER, LEVEL [") + LNGMONTH + QStringLiteral("] TYPE MONTH, LEVEL [") + LNGDAY +
           QStringLiteral("] TYPE DAY, ");
}

QString fncTimeDimensionWeek(const QString& strName)
{
    return QStringLiteral("DIMENSION [") + strName + QStringLiteral("] TYPE TIME, LEVEL [") + LNGALL +
           QStringLiteral("] TYPE ALL, LEVEL [") + LNGYEAR + QStringLiteral("] TYPE YEAR, LEVEL [") + LNGQUARTER +
           QStringLiteral("] TYPE QUARTER, LEVEL [") + LNGWEEK + QStringLiteral("] TYPE WEEK, LEVEL [") + LNGDAY +
           QStringLiteral("] TYPE DAY, ");
}

// Example: fncMeasure("N", "COUNT") gives "MEASURE [N] FUNCTION COUNT,".
QString fncMeasure(const QString& strName, const QString& strFunction)
{
    return QStringLiteral("MEASURE [") + strName + QStringLiteral("] FUNCTION ") + strFunction + QLatin1Char(',');
}

bool fncCreateCube(const QString& strQuery, const QString& strClauses, const QString& strFile,
                   const QString& strFolder, const QString& strSource)
{
    QString strFolderPart = strFolder;
    if (strFolderPart.endsWith(QLatin1Char('/')) || strFolderPart.endsWith(QLatin1Char('\\')))
        strFolderPart.chop(1);
    // The query and the source are quoted because they contain ";" and blanks. The clause list
    // goes between the parentheses as it is.
    const QString strConnection = QStringLiteral("Provider=MSOLAP; Initial Catalog=[") + kCubeName +
                                  QStringLiteral("]; ") + QStringLiteral("Data Source=") + strFolderPart +
                                  QLatin1Char('\\') + strFile + QStringLiteral("; ") +
                                  QStringLiteral("CreateCube=CREATE CUBE [") + kCubeName + QStringLiteral("] ( ") +
                                  strClauses + QStringLiteral(" ); ") + QStringLiteral("InsertInto=") +
                                  quoted(strQuery) + QLatin1Char(';') + QStringLiteral("Source_DSN=") +
                                  quoted(strSource);
    try {
        // Opening the connection creates and fills the file; it is of no
        // further use.
        auto cnnCube = com::CreateObjectAs<ado::Connection>(QStringLiteral("ADODB.Connection"));
        // The connection is opened with an empty user and password.
        cnnCube->Open(strConnection, QString(), QString(), -1);
        // The connection is released at once rather than kept.
        cnnCube.reset();
        return true;
    } catch (const vb::Error& e) {
        if (e.number() == ado::errors::SyntaxError)
            ui::MsgBox(QStringLiteral("Thers is no data in the database ...") + QStringLiteral("\r\n") +
                           QStringLiteral("Statistics will not work, yet!"),
                       ui::vbCritical, windowTitle());
        else
            ui::MsgBox(QStringLiteral("Failed to create OLAP cube!") + QStringLiteral("\r\n") + e.description(),
                       ui::vbCritical, windowTitle());
        return false;
    }
}

}  // namespace lists
