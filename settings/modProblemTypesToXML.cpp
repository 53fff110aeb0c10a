// Problem-type publishing to the web-form server.
#include "settings/modProblemTypesToXML.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "platform/com/Com.h"
#include "platform/vb/Runtime.h"
#include "platform/web/XmlHttp.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <QStringList>
#include <QUrl>

namespace settings {

namespace {
// Each name percent-encoded on its own, so a name with "&", "#", "*" or a
// blank stays one name of the list.
QString encodedList(const QString& strList)
{
    QStringList names;
    for (const QString& name : strList.split(QLatin1Char('*')))
        names << QString::fromLatin1(QUrl::toPercentEncoding(name));
    return names.join(QLatin1Char('*'));
}
}  // namespace

QString fncWriteProblemTypesToXML(const QString& strList)
{
    try {
        const QString strBase = storage::objSettings->OtherSettings
                                    ->GetValue(QStringLiteral("PathToOnlineHelpDesk"), 8)
                                    .toString()
                                    .trimmed();
        if (strBase.isEmpty())
            return {};

        foundation::subSetAction(QStringLiteral("Creating Microsoft.XMLHTTP object"));
        auto objHTTP = com::CreateObjectAs<web::XMLHTTPRequest>(QStringLiteral("Microsoft.XMLHTTP"));

        QString strURL = foundation::fncStripTrailingSlash(strBase) + QStringLiteral("/QlnSetCategories.asp");
        if (!strList.isEmpty())
            strURL += QStringLiteral("?id=") + encodedList(strList);

        foundation::subSetAction(QStringLiteral("Attempting to contact the helpdesk server for callback operation!"));
        objHTTP->open(QStringLiteral("POST"), strURL, true);
        objHTTP->send();
        // The window's events (clicks, repaints, its timer) run while the
        // server answers; a failure or the time-out completes the request.
        while (objHTTP->readyState() != 4)
            vb::DoEvents();

        const QString strReply = objHTTP->responseText();
        return strReply.contains(QLatin1String("SUCCESS")) ? QString() : strReply;
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("fncWriteProblemTypesToXML"));
        return {};
    }
}

}  // namespace settings
