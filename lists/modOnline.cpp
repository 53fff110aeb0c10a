// The web-form ticket import (modOnline): the run, the two server requests,
// the ticket post of one record and its attachment.
#include "lists/modOnline.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/HtmlTemplates.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/com/Com.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Runtime.h"
#include "platform/web/Web.h"
#include "platform/web/XmlDom.h"
#include "platform/web/XmlHttp.h"
#include "process/modCreateTicket.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "storage/SimpleList.h"
#include "storage/Ticket.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace lists {

std::array<QString, 9> strOnlineTicket;
QStringList strOnlineAttachments;
bool blnRemovalFailed = false;
bool blnFlagErrorShown = false;
bool blnOnlineImportBusy = false;

bool fncImportRunning() { return blnOnlineImportBusy; }

namespace {
constexpr int32_t kAccessDenied = static_cast<int32_t>(0x80070005);
constexpr int32_t kUnspecified = static_cast<int32_t>(0x80004005);
constexpr int32_t kMalformedAddress = static_cast<int32_t>(0x800401E4);

// "PathToOnlineHelpDesk" as stored; a setting emptied in the settings
// program is one blank, which counts as empty.
QString fncOnlineBase()
{
    return storage::objSettings->OtherSettings->GetValue(QStringLiteral("PathToOnlineHelpDesk"), 8).toString().trimmed();
}

// A server-side name as it goes into an address: percent-encoded (RFC
// 3986), so "&", "#", "?", "/" or ".." in a name reach the server as part of
// that one name.
QString fncEncodeName(const QString& strName) { return QString::fromLatin1(QUrl::toPercentEncoding(strName)); }

// The number of a token or master file: the text of the first child of the
// root's last child, as a 16-bit integer (a missing node raises 91, a text
// that is no number 13, a number beyond 16 bits 6).
int16_t fncReadNumber(const web::DOMDocumentPtr& objDOM)
{
    const auto root = vb::objectAs<web::IXMLDOMNode>(objDOM->documentElement());
    const auto last = vb::objectAs<web::IXMLDOMNode>(root->lastChild());
    return vb::Variant(vb::objectAs<web::IXMLDOMNode>(last->firstChild())->text()).toInteger();
}

// POSTs to the address without a body and waits for the reply, letting
// window events run; True when the reply holds "SUCCESS" (exact case). The
// request is asynchronous, so the helpdesk goes on meanwhile (ticket
// windows, mail, repaints). It completes with status 0 when the server
// cannot be reached or does not answer within the request's time-out: that
// raises 0x80004005, as a synchronous request would, for the callers'
// handling. A reply too large to be read is no confirmation.
bool fncPostAndConfirm(const QString& strURL, const QString& strAction)
{
    foundation::subSetAction(QStringLiteral("Creating Microsoft.XMLHTTP object"));
    auto objHTTP = com::CreateObjectAs<web::XMLHTTPRequest>(QStringLiteral("Microsoft.XMLHTTP"));
    foundation::subSetAction(strAction);
    objHTTP->open(QStringLiteral("POST"), strURL, true);
    objHTTP->send();
    // The reply, its time-out and the program's own work all come as events
    // of this thread: sleep until the next one instead of spinning.
    while (objHTTP->readyState() != 4)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (objHTTP->status() == 0)
        vb::raiseError(kUnspecified, QStringLiteral("The web-form server did not answer"));
    return objHTTP->responseText().contains(QLatin1String("SUCCESS"));
}

// The confirmation's recipient: the form's e-mail field when it holds
// exactly one mailbox of the plain form local@domain (blanks around it
// trimmed), else empty. Lists (";", ","), display names, quotes and line
// breaks are refused, so a caller cannot send the confirmation elsewhere.
QString fncSingleMailbox(const QString& strEmail)
{
    const QString strAddress = storage::trimBlanks(strEmail);
    const qsizetype intAt = strAddress.indexOf(QLatin1Char('@'));
    if (strAddress.size() > 254 || intAt <= 0 || intAt != strAddress.lastIndexOf(QLatin1Char('@')))
        return {};
    static const QString kLocalSigns = QStringLiteral("!#$%&'*+/=?^_`{|}~-");
    const auto dotAtom = [](const QString& strPart, const auto& allowed) {
        if (strPart.isEmpty() || strPart.startsWith(QLatin1Char('.')) || strPart.endsWith(QLatin1Char('.')) ||
            strPart.contains(QLatin1String("..")))
            return false;
        return std::all_of(strPart.begin(), strPart.end(), [&](QChar c) { return c == QLatin1Char('.') || allowed(c); });
    };
    const QString strLocal = strAddress.left(intAt);
    const QString strDomain = strAddress.mid(intAt + 1);
    const bool blnLocal = strLocal.size() <= 64 && dotAtom(strLocal, [](QChar c) {
        return (c.unicode() > 0x7F && c.isLetterOrNumber()) || (c.unicode() <= 0x7F && (c.isLetterOrNumber() || kLocalSigns.contains(c)));
    });
    bool blnDomain = dotAtom(strDomain, [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('-'); });
    for (const QString& strLabel : strDomain.split(QLatin1Char('.')))
        blnDomain = blnDomain && !strLabel.startsWith(QLatin1Char('-')) && !strLabel.endsWith(QLatin1Char('-'));
    return blnLocal && blnDomain ? strAddress : QString();
}

// A caller's plain text as it goes into the ticket's HTML: markup shown as
// text, line breaks kept.
QString fncTextToHTML(const QString& strText) { return storage::htmlText(strText, true); }

// What a node that is no element is, as a person reads it.
QString fncNodeKind(const web::IXMLDOMNode& objNode)
{
    switch (objNode.nodeType()) {
    case web::NODE_TEXT: return QStringLiteral("text");
    case web::NODE_CDATA_SECTION: return QStringLiteral("a CDATA section");
    case web::NODE_COMMENT: return QStringLiteral("a comment");
    case web::NODE_PROCESSING_INSTRUCTION: return QStringLiteral("a processing instruction");
    default: return QStringLiteral("a node of type %1").arg(objNode.nodeType());
    }
}

// The most of an unreadable record's text its ticket holds.
constexpr qsizetype kKeptTextBytes = 64 * 1024;

// The result of the last attachment download (0: it came).
int32_t lngLastDownloadResult = 0;

scripting::FileSystemObject& fso()
{
    if (!foundation::objFSO)
        foundation::subSetupFS();
    return *vb::objectAs<scripting::FileSystemObject>(foundation::objFSO);
}
}  // namespace

void subGetTicketsFromXMLDocs(bool blnInteractive)
{
    // One run at a time in the process: a click while a run lets window
    // events run (or the timer meanwhile) does not start a second one.
    if (blnOnlineImportBusy)
        return;
    blnOnlineImportBusy = true;
    struct ClearBusy {
        ~ClearBusy() { blnOnlineImportBusy = false; }
    } clearBusy;

    web::DOMDocumentPtr objDOM;
    try {
        if (blnRemovalFailed)
            return;
        const QString strBase = fncOnlineBase();
        if (strBase.isEmpty())
            return;
        if (blnInteractive && !fncIsOnline()) {
            foundation::subShowMessage(foundation::objOutlook, QStringLiteral("No active Internet connection!"));
            return;
        }
        const QString strPath = foundation::fncStripTrailingSlash(strBase);

        foundation::subSetAction(QStringLiteral("Creating the XML document"));
        objDOM = com::CreateObjectAs<web::DOMDocument>(QStringLiteral("MSXML2.DOMDocument.3.0"));
        objDOM->setAsync(false);

        // Another process is importing: tell the server this one is not.
        foundation::subSetAction(QStringLiteral("Reading the monitor token"));
        if (objDOM->load(strPath + QStringLiteral("/checkMonitorToken.xml")) && fncReadNumber(objDOM) != 0) {
            fncSetMonitorFlag(0);
            return;
        }
        fncSetMonitorFlag(1);

        foundation::subSetAction(QStringLiteral("Reading the number of waiting online tickets"));
        int16_t intCount = 0;
        if (objDOM->load(strPath + QStringLiteral("/masterTicket.xml"))) {
            // A count beyond the run's 16-bit counter is a master file that
            // does not load.
            try {
                intCount = fncReadNumber(objDOM);
            } catch (const vb::Error& e) {
                if (e.number() != vb::err::Overflow)
                    throw;
            }
        }
        if (intCount == 0) {
            if (blnInteractive)
                foundation::subShowMessage(foundation::objOutlook, foundation::LNGNOONLINETICKETSFOUND);
            return;
        }

        QStringList strKeptRecords;
        for (int32_t i = 1; i <= intCount; ++i) {
            vb::DoEvents();
            foundation::subSetAction(QStringLiteral("Reading online ticket file ") + QString::number(i));
            if (!objDOM->load(strPath + QLatin1Char('/') + QString::number(i) + QStringLiteral(".xml"))) {
                // A file the server has but that did not come whole or
                // cannot be read (cut, late, a server error, no XML, too
                // large or too deep) is a caller's ticket all the same, and
                // the removal request below may delete it on the server:
                // keep it as a ticket holding what came. Only a file that
                // is not there is skipped.
                const auto objError = objDOM->parseError();
                if (objError->errorCode() != web::kXmlNotFound) {
                    subKeepUnreadableRecord(i, objError->reason(), objError->srcText());
                    strKeptRecords << QString::number(i);
                }
                continue;
            }
            const web::XmlNodePtr first = vb::objectAs<web::IXMLDOMNode>(objDOM->documentElement())->firstChild();
            if (!first)
                continue;
            // A comment, text or instruction before the record is a file
            // the server has all the same: kept, not an error of the run,
            // which would end the process while the file stays on the
            // server to end every later import too.
            if (first->nodeType() != web::NODE_ELEMENT) {
                subKeepUnreadableRecord(
                    i, QStringLiteral("The first child of its root is %1, not the record element").arg(fncNodeKind(*first)),
                    objDOM->xml());
                strKeptRecords << QString::number(i);
                continue;
            }
            const auto objRecord = vb::objectAs<web::IXMLDOMElement>(first);
            const auto objFields = objRecord->childNodes();
            for (int32_t intField = 1; intField <= 6; ++intField)
                strOnlineTicket[intField] = vb::objectAs<web::IXMLDOMNode>(objFields->item(intField))->text();
            for (int32_t intField = 7; intField <= 8; ++intField) {
                strOnlineTicket[intField].clear();
                vb::ignoreErrors([&] {
                    strOnlineTicket[intField] = vb::objectAs<web::IXMLDOMNode>(objFields->item(intField))->text();
                });
            }
            if (!strOnlineTicket[7].isEmpty()) {
                const QString strServerName = strOnlineTicket[7];
                strOnlineTicket[7] =
                    fncDownloadToTemp(strPath + QStringLiteral("/uploads/") + fncEncodeName(strServerName));
                if (!strOnlineTicket[7].isEmpty() && fso().FileExists(strOnlineTicket[7])) {
                    // Named for removal only once the ticket will hold it.
                    const int16_t intNext = fncNextArrayIndex(strOnlineAttachments);
                    strOnlineAttachments.resize(intNext + 1);
                    strOnlineAttachments[intNext] = strServerName;
                } else {
                    // Not fetched: it stays on the server, and the ticket
                    // says so, so that a person knows the file is missing.
                    strOnlineTicket[7].clear();
                    strOnlineTicket[5] +=
                        lngLastDownloadResult == web::kDownloadTooLarge
                            ? QStringLiteral("\r\n\r\n[The attached file \"%1\" is larger than %2 MB and was left on the "
                                             "web-form server.]")
                                  .arg(strServerName, QString::number(web::kMaxDownloadBytes / (1024 * 1024)))
                            : QStringLiteral("\r\n\r\n[The attached file \"%1\" could not be downloaded and was left on "
                                             "the web-form server.]")
                                  .arg(strServerName);
                }
            }
            subCreateOnlineTicket();
        }

        if (blnInteractive) {
            QString strMessage = foundation::LNGONLINETICKETSCREATED;
            strMessage.replace(QLatin1Char('#'), QString::number(intCount));
            strMessage.replace(QStringLiteral("XXX"), strPath);
            foundation::subShowMessage(foundation::objOutlook, strMessage);
        }
        if (!strKeptRecords.isEmpty())
            foundation::subShowMessage(
                foundation::objOutlook,
                QStringLiteral("%1 web-form ticket file(s) could not be read (number %2). Each was kept as a ticket "
                               "holding the file's text, with the subject \"Unreadable web-form ticket\".")
                    .arg(strKeptRecords.size())
                    .arg(strKeptRecords.join(QStringLiteral(", "))));
        fncSetMonitorFlag(0);
        if (fncRemoveOnlineTicketFiles()) {
            blnRemovalFailed = false;
        } else {
            blnRemovalFailed = true;
            foundation::subShowMessage(foundation::objOutlook, foundation::LNGWEBFOLDERPERMISSION);
        }
    } catch (const vb::Error& e) {
        if (e.number() == kAccessDenied) {
            ui::MsgBox(QString::number(e.number()) + QStringLiteral("\r\n") + e.description() + QStringLiteral("\r\n\r\n") +
                           QStringLiteral("Please make sure that you have read & write permission over the specified "
                                          "Quillon webform folder!"),
                       ui::vbCritical, foundation::windowTitle());
            return;
        }
        foundation::subHandleError(e, QStringLiteral("subGetTicketsFromXMLDocs"));
    }
}

bool fncSetMonitorFlag(uint8_t flag)
{
    try {
        const QString strBase = fncOnlineBase();
        if (strBase.isEmpty())
            return false;
        const QString strURL = foundation::fncStripTrailingSlash(strBase) + QStringLiteral("/setMonitoringFlag.asp?Flag=") +
                               QString::number(flag);
        return fncPostAndConfirm(strURL, QStringLiteral("Attempting to contact the helpdesk server set monitoring flag!"));
    } catch (const vb::Error& e) {
        if (e.number() == kUnspecified || e.number() == kMalformedAddress) {
            if (!blnFlagErrorShown) {
                blnFlagErrorShown = true;
                QString strMessage = foundation::LNGONLINEINVALIDPATH;
                strMessage.replace(QStringLiteral("<br>"), QStringLiteral("\r\n"));
                foundation::subShowMessage(foundation::objOutlook, strMessage);
            }
            return false;
        }
        foundation::subHandleError(e, QStringLiteral("fncSetMonitorFlag"));
        return false;
    }
}

bool fncRemoveOnlineTicketFiles()
{
    try {
        const QString strBase = fncOnlineBase();
        if (strBase.isEmpty())
            return false;
        QString strURL = foundation::fncStripTrailingSlash(strBase) + QStringLiteral("/removeMasterXML.asp");
        if (fncNextArrayIndex(strOnlineAttachments) > 0) {
            QStringList strNames;
            for (const QString& strName : std::as_const(strOnlineAttachments))
                strNames << fncEncodeName(strName);
            strURL += QStringLiteral("?id=") + strNames.join(QLatin1Char('*'));
        }
        strOnlineAttachments.clear();
        return fncPostAndConfirm(strURL, QStringLiteral("Attempting to contact the helpdesk server for callback operation!"));
    } catch (const vb::Error& e) {
        // A server that cannot be reached, refuses, drops the request or
        // lets it time out has not confirmed the removal: the caller takes
        // that road (no more imports in this process), and the helpdesk
        // goes on.
        if (e.number() == kUnspecified)
            return false;
        foundation::subHandleError(e, QStringLiteral("fncRemoveOnlineTicketFiles"));
        return false;
    }
}

void subKeepUnreadableRecord(int32_t intNumber, const QString& strReason, const QString& strText)
{
    // Nothing of the file is known for sure: no caller, so no confirmation.
    for (QString& strField : strOnlineTicket)
        strField.clear();
    // Its first 64 KB are enough for a person to see what it is; all of it
    // would make a ticket of megabytes in the mail store and the database.
    const QByteArray bytText = strText.toUtf8();
    QString strShown = strText;
    QString strCut;
    if (bytText.size() > kKeptTextBytes) {
        QStringDecoder decoder(QStringDecoder::Utf8);  // a character cut at the end stays out
        strShown = decoder.decode(bytText.left(kKeptTextBytes));
        strCut = QStringLiteral("\r\n\r\n[Only the first %1 KB of its %2 bytes are shown.]")
                     .arg(QString::number(kKeptTextBytes / 1024), QString::number(bytText.size()));
    }
    strOnlineTicket[4] = QStringLiteral("Unreadable web-form ticket");
    strOnlineTicket[5] = QStringLiteral("The web-form ticket file %1.xml could not be read (%2). Its text as it came "
                                        "from the server (%3 bytes):\r\n\r\n%4%5")
                             .arg(QString::number(intNumber), strReason, QString::number(bytText.size()), strShown, strCut);
    strOnlineTicket[6] = vb::Variant(vb::Now()).toString();
    subCreateOnlineTicket();
}

void subCreateOnlineTicket()
{
    try {
        auto& objSettings = *storage::objSettings;
        if (!foundation::objHelpDeskFolder && objSettings.objFolder)
            foundation::objHelpDeskFolder = objSettings.objFolder->GetFolder();
        if (!foundation::objHelpDeskFolder) {
            if (foundation::fncAskYesNo(foundation::objOutlook, foundation::LNGFAILEDTOFINDBRKFOLDER, 4) == ui::vbYes) {
                foundation::objHelpDeskFolder = foundation::fncPickFolder();
                if (!foundation::objHelpDeskFolder)
                    foundation::subEnd();
            } else {
                foundation::subEnd();
            }
        }
        foundation::subSetAction(QStringLiteral("Adding a new ticket to the folder ") + foundation::objHelpDeskFolder->Name());
        const auto ouiPost = vb::objectAs<outlook::PostItem>(
            foundation::objHelpDeskFolder->Items()->Add(vb::Variant(QStringLiteral("IPM.Post.HelpDesk.Ticket.8"))));
        const QString strCreatedBy = objSettings.CurrentResponsible ? objSettings.CurrentResponsible->FullName : QString();
        foundation::subSetOutlookValue(ouiPost, QStringLiteral("Created by"), vb::Variant(strCreatedBy), foundation::vbString);
        foundation::subSetOutlookValue(ouiPost, QStringLiteral("Created at"), vb::Variant(strOnlineTicket[6]),
                                       foundation::vbDate);
        subBuildTicket(ouiPost);

        auto objTicket = std::make_shared<storage::cTicket>();
        objTicket->ReadFromOutlook(ouiPost);
        objTicket->SaveToDB();
        foundation::subSetOutlookValue(ouiPost, QStringLiteral("Ticket ID"), vb::Variant(objTicket->TicketID),
                                       foundation::vbString);

        // The confirmation goes only to one plain mailbox; "Caller email"
        // keeps what the caller typed.
        const QString strRecipient = fncSingleMailbox(strOnlineTicket[2]);
        if (!storage::trimBlanks(objSettings.OtherSettings->GetValue(QStringLiteral("ConvertedEmailMessage"), 8).toString())
                 .isEmpty() &&
            !strRecipient.isEmpty())
            process::subSendConfirmation(ouiPost, objTicket->TicketID, strRecipient);

        ouiPost->SetSensitivity(1);
        ouiPost->SetUnRead(true);
        ouiPost->Close(0);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subCreateOnlineTicket"));
    }
}

void subBuildTicket(const outlook::PostItemPtr& ouiPost)
{
    try {
        foundation::subSetOutlookValue(ouiPost, QStringLiteral("Caller name"), vb::Variant(strOnlineTicket[1]), foundation::vbString);
        foundation::subSetOutlookValue(ouiPost, QStringLiteral("Caller phone"), vb::Variant(strOnlineTicket[3]), foundation::vbString);
        foundation::subSetOutlookValue(ouiPost, QStringLiteral("Caller email"), vb::Variant(strOnlineTicket[2]), foundation::vbString);
        if (!storage::trimBlanks(strOnlineTicket[8]).isEmpty()) {
            foundation::subSetOutlookValue(ouiPost, QStringLiteral("Problem Type"), vb::Variant(strOnlineTicket[8]),
                                           foundation::vbString);
            const QString strCategory = storage::objSettings->ProblemTypes->GetProblemCategory(strOnlineTicket[8]);
            if (!storage::trimBlanks(strCategory).isEmpty())
                foundation::subSetOutlookValue(ouiPost, QStringLiteral("Problem category"), vb::Variant(strCategory),
                                               foundation::vbString);
        }
        QString strTemplate =
            storage::trimBlanks(storage::objSettings->OtherSettings->GetValue(QStringLiteral("NewHTML"), 8).toString());
        if (strTemplate.isEmpty())
            strTemplate = foundation::fncDefaultBodyHTML();
        if (!strOnlineTicket[5].isEmpty()) {
            const bool blnNewer = foundation::fncGetOutlookVersion() >= 10;
            const QString strHTML = QString(strTemplate).replace(QStringLiteral("[BODY]"), fncTextToHTML(strOnlineTicket[5]));
            if (blnNewer)
                ouiPost->SetBodyFormat(2);
            ouiPost->SetHTMLBody(strHTML);
            if (blnNewer) {
                ouiPost->SetBodyFormat(3);
                ouiPost->SetBodyFormat(2);
                ouiPost->SetHTMLBody(strHTML);
            }
        }
        if (!strOnlineTicket[4].isEmpty())
            ouiPost->SetSubject(strOnlineTicket[4]);
        foundation::subSetOutlookValue(ouiPost, QStringLiteral("Date due"), vb::Variant(vb::Now()), foundation::vbDate);
        if (!strOnlineTicket[7].isEmpty())
            subInsertAttachements(ouiPost, strOnlineTicket[7]);
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subBuildTicket"));
    }
}

QString fncDownloadToTemp(const QString& strURL)
{
    // Every step with errors ignored: a failed download is only a ticket
    // without its attachment.
    QString strCacheFile;
    lngLastDownloadResult = kUnspecified;
    vb::ignoreErrors([&] { lngLastDownloadResult = web::URLDownloadToCacheFileA(strURL, strCacheFile, 300); });
    if (lngLastDownloadResult != 0)
        return {};

    // The cache names its copy "<token>_<name>[1].tmp": this cut gives the
    // server's name back.
    QString strName;
    vb::ignoreErrors([&] { strName = fso().GetFileName(strCacheFile); });
    strName.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const qsizetype intUnderscore = strName.indexOf(QLatin1Char('_'));
    if (intUnderscore >= 0)
        strName = strName.mid(intUnderscore + 1);
    if (strName.size() >= 5)
        strName.chop(5);

    QString strTarget;
    vb::ignoreErrors([&] { strTarget = fso().GetParentFolderName(strCacheFile) + QLatin1Char('\\') + strName; });
    if (vb::ignoreErrors([&] { fso().CopyFile(strCacheFile, strTarget, true); })) {
        vb::ignoreErrors([&] { fso().DeleteFile(strCacheFile, false); });
        return strTarget;
    }
    const QString strRenamed = strCacheFile.left(strCacheFile.size() - 4);
    vb::ignoreErrors([&] { fso().MoveFile(strCacheFile, strRenamed); });
    return strRenamed;
}

void subInsertAttachements(const outlook::PostItemPtr& ouiPost, const QString& strPath)
{
    try {
        if (ouiPost && fso().FileExists(strPath)) {
            ouiPost->Attachments()->Add(vb::Variant(strPath), vb::Variant(int32_t(1)), {},
                                        vb::Variant(fso().GetFileName(strPath)));
            foundation::subSetAction(QStringLiteral("Deleting file from temp directory") + strPath);
            fso().DeleteFile(strPath, true);
        }
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subInsertAttachements"));
    }
}

int16_t fncNextArrayIndex(const QStringList& strList)
{
    try {
        if (strList.isEmpty())
            return 0;  // never sized
        return vb::Variant(static_cast<int32_t>(strList.size())).toInteger();
    } catch (const vb::Error& e) {
        ui::MsgBox(QStringLiteral("Error:") + QString::number(e.number()) + QLatin1Char('-') + e.description(), ui::vbOKOnly,
                   foundation::windowTitle());
        return 0;
    }
}

bool fncIsOnline()
{
    uint32_t lngFlags = 0;
    return web::InternetGetConnectedState(&lngFlags);
}

void resetOnlineImportForTests()
{
    for (QString& text : strOnlineTicket)
        text.clear();
    strOnlineAttachments.clear();
    blnRemovalFailed = false;
    blnFlagErrorShown = false;
    blnOnlineImportBusy = false;
}

}  // namespace lists
