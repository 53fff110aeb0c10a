// Finding the Access ODBC data source through the ODBC driver manager.
#include "lists/modAccessDriver.h"

#include "foundation/ErrorHandling.h"

#include <sql.h>
#include <sqlext.h>

namespace lists {

using foundation::subSetAction;

// Asks the driver manager for its data sources one by one, in the order it lists them, and stops
// at the first name containing "Access". The environment handle is freed on both the normal path
// and the error path.
QString fncGetAccessDriver()
{
    QString strResult;
    SQLHENV lngEnv = SQL_NULL_HENV;
    try {
        subSetAction(QStringLiteral(" Trying to determine the Access ODBC driver installed"));
        // If allocation fails there is no handle to free, so the function returns "" at once.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &lngEnv)))
            return QString();
        // Attribute 200 (the ODBC version) set to 3.
        if (SQL_SUCCEEDED(SQLSetEnvAttr(lngEnv, 200, reinterpret_cast<SQLPOINTER>(3), 0))) {
            SQLCHAR strName[32];
            SQLCHAR strDescription[128];
            SQLSMALLINT intNameLength = 0;
            SQLSMALLINT intDescriptionLength = 0;
            // The loop ends when the list runs out or a call fails. In either case strResult stays
            // "" unless a name matched.
            while (SQL_SUCCEEDED(SQLDataSources(lngEnv, SQL_FETCH_NEXT, strName, sizeof(strName), &intNameLength,
                                                strDescription, sizeof(strDescription), &intDescriptionLength))) {
                const QString strDsn = QString::fromLocal8Bit(reinterpret_cast<const char*>(strName));
                if (strDsn.contains(QLatin1String("Access"), Qt::CaseSensitive)) {
                    strResult = strDsn;
                    break;
                }
            }
        }
    } catch (const vb::Error& e) {
        // The error can come before the handle exists, so it is freed only when it was allocated.
        if (lngEnv != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, lngEnv);
        foundation::subHandleError(e, QStringLiteral("fncGetAccessDriver"));
        return QString();
    }
    SQLFreeHandle(SQL_HANDLE_ENV, lngEnv);
    return strResult;
}

}  // namespace lists
