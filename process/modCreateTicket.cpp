// Mail to tickets: fncCreateSingleTicket, subFillTicketFromEmail,
// subCopyAttachements, the start-up scan subMonitorMailFolders with
// fncIsNewEmail, subAddEmailWorkItem, the confirmation mail
// (subSendConfirmation and its template texts), subMoveToConverted and
// fncFolderShownInExplorer.
#include "process/modCreateTicket.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/HelpdeskFolder.h"
#include "foundation/HtmlTemplates.h"
#include "foundation/Kit.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ado/Recordset.h"
#include "platform/com/Com.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/outlook/Heartbeat.h"
#include "platform/outlook/Store.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Error.h"
#include "process/cIncomingMonitor.h"
#include "process/modOutput.h"
#include "storage/Database.h"
#include "storage/Recordsets.h"
#include "storage/Settings.h"
#include "storage/Ticket.h"
#include "storage/WorkLog.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace process {

std::shared_ptr<vb::Collection> colMonitors;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

vb::Variant get(const vb::ObjectPtr& object, const char* member, const std::vector<vb::Variant>& args = {})
{
    return com::CallByName(object, QString::fromLatin1(member), vb::CallType::Get, args);
}

// A kit safe item wrapping the item (Item := item).
vb::ObjectPtr safeItemFor(const QString& progId, const vb::ObjectPtr& item)
{
    const vb::ObjectPtr safe = com::CreateObject(progId);
    com::CallByName(safe, QStringLiteral("Item"), vb::CallType::Set, {vb::Variant(item)});
    return safe;
}

bool isNoteOrPost(const QString& strUpperClass)
{
    return strUpperClass == QLatin1String("IPM.NOTE") || strUpperClass == QLatin1String("IPM.POST");
}

vb::Variant otherSetting(const char* name, int16_t type)
{
    return vb::deref(vb::deref(storage::objSettings).OtherSettings).GetValue(QString::fromLatin1(name), type);
}

bool mailSubFoldersOn() { return otherSetting("EmailSubFolders", 2).toLong() == 1; }

// Plain text shown as HTML: the characters that markup would eat, escaped.
QString htmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// A mail's text without the control characters that are no text (tabs and
// line breaks stay), as the ticket's row keeps it: a body of megabytes of
// them would otherwise be carried, escaped six-fold, into every save of the
// post and of the confirmation.
QString fncWithoutControls(QString strText)
{
    strText.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
    return strText;
}

// Every occurrence of the tag replaced by the value, the text built once
// however many there are. An occurrence that would take the text past
// lngMost characters stays as it is.
QString fncReplacedTag(const QString& strText, QStringView strTag, const QString& strValue,
                       qsizetype lngMost = std::numeric_limits<qsizetype>::max())
{
    qsizetype lngAt = strText.indexOf(strTag);
    if (lngAt < 0)
        return strText;
    QString strOut;
    strOut.reserve(strText.size());
    qsizetype lngFrom = 0;
    for (; lngAt >= 0; lngAt = strText.indexOf(strTag, lngFrom)) {
        strOut += QStringView(strText).mid(lngFrom, lngAt - lngFrom);
        const qsizetype lngRest = strText.size() - lngAt - strTag.size();
        if (strValue.size() <= lngMost - strOut.size() - lngRest)
            strOut += strValue;
        else
            strOut += strTag;
        lngFrom = lngAt + strTag.size();
    }
    strOut += QStringView(strText).mid(lngFrom);
    return strOut;
}

// ---- Temporary files of one copy --------------------------------------------------------

// The files one subCopyAttachements call made in the private temporary
// folder: each is made new (never an existing file, never through a link)
// before anything is written into it, and only these are removed.
class TempFiles {
public:
    explicit TempFiles(QString folder) : m_folder(std::move(folder)) {}
    ~TempFiles()
    {
        for (const QString& path : m_made)
            QFile::remove(disk(path));
    }
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;

    // The path of a name in the folder, in the system's form.
    QString path(const QString& name) const { return m_folder + QLatin1Char('\\') + name; }

    // Makes the file of that name and lets save write into it; false (and
    // nothing left behind) when the name is refused, already exists or the
    // save fails.
    bool saveNew(const QString& name, const std::function<void(const QString&)>& save)
    {
        if (name.isEmpty())
            return false;
        const QString p = path(name);
        const int fd = ::open(QFile::encodeName(disk(p)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
        if (fd < 0)
            return false;
        ::close(fd);
        m_made.append(p);
        try {
            save(p);
        } catch (const vb::Error&) {
            remove(p);
            return false;
        }
        return true;
    }
    bool exists(const QString& p) const { return m_made.contains(p) && QFileInfo::exists(disk(p)); }
    // A file of that name that an earlier call of this process left behind
    // (the folder is the process's own) goes, so the name can be made new;
    // a folder or someone else's file stays.
    void removeLeftover(const QString& name)
    {
        const QByteArray onDisk = QFile::encodeName(disk(path(name)));
        struct stat st {};
        if (::lstat(onDisk.constData(), &st) == 0 && !S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(onDisk.constData());
    }
    // Renames a file of this call to a new name that does not exist yet;
    // the old path when that cannot be done.
    QString renameNew(const QString& p, const QString& name)
    {
        const QString target = path(name);
        if (!m_made.contains(p) || name.isEmpty() || QFileInfo::exists(disk(target)) ||
            ::link(QFile::encodeName(disk(p)).constData(), QFile::encodeName(disk(target)).constData()) != 0)
            return p;
        m_made.append(target);
        remove(p);
        return target;
    }
    void remove(const QString& p)
    {
        if (m_made.removeAll(p) > 0)
            QFile::remove(disk(p));
    }

private:
    static QString disk(QString p) { return p.replace(QLatin1Char('\\'), QLatin1Char('/')); }
    QString m_folder;
    QStringList m_made;
};

}  // namespace

QString fncCleanFileName(const QString& strName)
{
    QString name = strName;
    const qsizetype lastSeparator = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (lastSeparator >= 0)
        name = name.mid(lastSeparator + 1);
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("<>:\"|?*").contains(c))
            c = QLatin1Char('_');
    }
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

// ---- One ticket from a mail ---------------------------------------------------------------

namespace {

// A mail (never a post) that became a ticket is flagged and carries the
// ticket number; every step that fails is skipped.
// Writes the ticket's row and gives the new post the row's number. When the
// database gives no number (it has told the user why) the post goes again,
// and the source stays unmarked for a later try: the result is then empty.
QString fncNumberPost(const outlook::ItemPtr& ouiPost, storage::cTicket& objTicket)
{
    objTicket.SaveToDB(false);
    const QString strTicketID = objTicket.TicketID;
    if (strTicketID.isEmpty()) {
        vb::ignoreErrors([&] { ouiPost->Delete(); });
        vb::clearLastIgnoredError();
        return {};
    }
    foundation::subSetOutlookValue(ouiPost, QStringLiteral("Ticket ID"), vb::Variant(strTicketID), foundation::vbString);
    ouiPost->SetSensitivity(outlook::olPersonal);
    ouiPost->Close(outlook::olSave);
    return strTicketID;
}

void markSource(const outlook::ItemPtr& ouiItem, const QString& strUpperClass, const QString& strTicketID)
{
    if (strUpperClass != QLatin1String("IPM.NOTE"))
        return;
    vb::ignoreErrors([&] { ouiItem->set(QStringLiteral("FlagStatus"), vb::Variant(int32_t(outlook::olFlagMarked))); });
    vb::ignoreErrors([&] {
        ouiItem->set(QStringLiteral("FlagRequest"), vb::Variant(QStringLiteral("Ticket # ") + strTicketID +
                                                                QStringLiteral(" created at ") +
                                                                vb::Variant(vb::Now()).toString()));
    });
    vb::ignoreErrors([&] { ouiItem->SetBillingInformation(strTicketID); });
    vb::ignoreErrors([&] { ouiItem->Save(); });
    vb::clearLastIgnoredError();
}

}  // namespace

QString fncCreateSingleTicket(const outlook::ItemPtr& ouiItem)
{
    using namespace foundation;
    try {
        const QString strClass = vb::deref(ouiItem).MessageClass().toUpper();
        if (!isNoteOrPost(strClass))
            return {};
        subShowAssistantWorking(objOutlook);
        if (!objHelpDeskFolder)
            objHelpDeskFolder = vb::deref(vb::deref(storage::objSettings).objFolder).GetFolder();
        if (!objHelpDeskFolder) {
            if (fncAskYesNo(objOutlook, LNGFAILEDTOFINDBRKFOLDER) == ui::vbYes) {
                objHelpDeskFolder = fncPickFolder();
                if (!objHelpDeskFolder)
                    subEnd();
            } else {
                subEnd();
            }
        }
        subSetAction(QStringLiteral("Adding a new ticket to the folder ") + objHelpDeskFolder->Name());
        outlook::ItemPtr ouiPost;
        try {
            ouiPost = objHelpDeskFolder->Items()->Add(vb::Variant(storage::kTicketMessageClass));
        } catch (const vb::Error& e) {
            subShowMessage(objOutlook, fncFormsCacheMessage(e.description()));
            return {};
        }
        const auto& responsible = storage::objSettings->CurrentResponsible;
        subSetOutlookValue(ouiPost, QStringLiteral("Created by"), vb::Variant(responsible ? responsible->FullName : QString()),
                           vbString);
        subSetOutlookValue(ouiPost, QStringLiteral("Created at"), vb::Variant(vb::Now()), vbDate);
        // The post names its source, so that a process finishing the work
        // of one that died finds it (and makes no second one).
        if (!ouiItem->EntryID().isEmpty())
            subSetOutlookValue(ouiPost, kConvertedFromProperty, vb::Variant(ouiItem->EntryID()), vbString);
        subCopyAttachements(ouiItem, ouiPost);
        subFillTicketFromEmail(ouiItem, ouiPost);

        auto objTicket = std::make_shared<storage::cTicket>();
        objTicket->ReadFromOutlook(ouiPost);
        const QString strTicketID = fncNumberPost(ouiPost, *objTicket);
        if (strTicketID.isEmpty())
            return {};

        subSetAction(QStringLiteral("Setting flag on email that a ticket was created from!"));
        markSource(ouiItem, strClass, strTicketID);
        return strTicketID;
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncCreateSingleTicket"));
        return {};
    }
}

void subFillTicketFromEmail(const outlook::ItemPtr& ouiSource, const outlook::ItemPtr& ouiPost)
{
    using namespace foundation;
    if (!fncKitAvailable())
        return;
    // Every step that fails is skipped.
    vb::ObjectPtr objSafeMail;
    vb::ObjectPtr objSender;
    vb::ignoreErrors([&] {
        objSafeMail = safeItemFor(mapikit::kProgIdSafeMailItem, ouiSource);
        objSender = get(objSafeMail, "Sender").toObject();
    });
    auto field = [&](int32_t tag) { return get(objSender, "Fields", {vb::Variant(tag)}).toString(); };
    auto setText = [&](const char* name, const QString& value) {
        subSetOutlookValue(ouiPost, QString::fromLatin1(name), vb::Variant(value), vbString);
    };
    vb::ignoreErrors([&] { setText("Caller name", get(objSender, "Name").toString()); });
    QString strAddress;
    vb::ignoreErrors([&] { strAddress = get(objSender, "Address").toString(); });
    bool blnDirectory = !strAddress.contains(QLatin1Char('@'));
    vb::ignoreErrors([&] { blnDirectory = blnDirectory || get(objSender, "Type").toString() == QLatin1String("EX"); });
    if (blnDirectory) {
        vb::ignoreErrors([&] { strAddress = field(mapikit::PR_SMTP_ADDRESS); });
        vb::ignoreErrors([&] { setText("Caller phone", field(mapikit::PR_BUSINESS_TELEPHONE_NUMBER)); });
        vb::ignoreErrors([&] { setText("Caller category", field(mapikit::PR_DEPARTMENT_NAME)); });
    } else {
        outlook::ContactItemPtr ouiContact;
        vb::ignoreErrors([&] { ouiContact = fncFindContactForEntry(objSender); });
        if (ouiContact) {
            vb::ignoreErrors([&] {
                const vb::ObjectPtr message =
                    get(objMAPIUtils, "GetItemFromID",
                        {vb::Variant(ouiContact->EntryID()), vb::Variant(vb::deref(ouiContact->Parent()).StoreID())})
                        .toObject();
                const vb::ObjectPtr objSafeContact = safeItemFor(mapikit::kProgIdSafeContactItem, message);
                setText("Caller email", get(objSafeContact, "Email1Address").toString());
            });
            vb::ignoreErrors([&] { setText("Caller name", ouiContact->FullName()); });
            vb::ignoreErrors([&] { setText("Caller phone", ouiContact->BusinessTelephoneNumber()); });
            vb::ignoreErrors([&] { setText("Caller category", ouiContact->CompanyName()); });
        }
    }
    // The sender's own address wins over the contact's first address.
    vb::ignoreErrors([&] { setText("Caller email", strAddress); });

    // The body: the inside of the HTML body, or the plain body made HTML
    // (escaped, so that a text such as "John <john@example.com>" survives).
    QString strBody;
    vb::ignoreErrors([&] {
        const QString strHTML = fncWithoutControls(get(objSafeMail, "HTMLBody").toString());
        if (!strHTML.isEmpty()) {
            strBody = fncGetBody(vb::Variant(strHTML)).toString();
            if (strBody.isEmpty())
                strBody = fncReplacedTag(htmlEscaped(fncWithoutControls(get(objSafeMail, "Body").toString())), kCrLf,
                                         QStringLiteral("<br>"));
        } else {
            strBody = htmlEscaped(fncWithoutControls(get(objSafeMail, "Body").toString()));
        }
    });
    QString strTemplate = storage::trimBlanks(otherSetting("NewHTML", 8).toString());
    if (strTemplate.isEmpty())
        strTemplate = fncDefaultBodyHTML();
    if (!strTemplate.isEmpty()) {
        const QString strHTMLBody = QString(strTemplate).replace(QStringLiteral("[BODY]"), strBody);
        bool blnVersion10 = false;
        vb::ignoreErrors([&] { blnVersion10 = fncGetOutlookVersion() >= 10; });
        if (blnVersion10)
            vb::ignoreErrors([&] { ouiPost->set(QStringLiteral("BodyFormat"), vb::Variant(int32_t(outlook::olFormatHTML))); });
        vb::ignoreErrors([&] { ouiPost->set(QStringLiteral("HTMLBody"), vb::Variant(strHTMLBody)); });
        if (blnVersion10) {
            vb::ignoreErrors([&] { ouiPost->set(QStringLiteral("BodyFormat"), vb::Variant(int32_t(outlook::olFormatRichText))); });
            vb::ignoreErrors([&] { ouiPost->set(QStringLiteral("BodyFormat"), vb::Variant(int32_t(outlook::olFormatHTML))); });
            vb::ignoreErrors([&] { ouiPost->set(QStringLiteral("HTMLBody"), vb::Variant(strHTMLBody)); });
        }
    }
    vb::ignoreErrors([&] {
        if (!ouiSource->Subject().isEmpty())
            ouiPost->SetSubject(ouiSource->Subject());
    });
    vb::ignoreErrors([&] { ouiPost->SetImportance(ouiSource->Importance()); });
    vb::ignoreErrors([&] { subSetOutlookValue(ouiPost, QStringLiteral("Date due"), vb::Variant(vb::Now()), vbDate); });
    vb::clearLastIgnoredError();
}

void subCopyAttachements(const outlook::ItemPtr& ouiSource, const outlook::ItemPtr& ouiTarget)
{
    using namespace foundation;
    outlook::AttachmentsPtr colSource;
    outlook::AttachmentsPtr colTarget;
    subSetAction(QStringLiteral("Getting Attachements collection"));
    const bool blnHaveBoth = vb::ignoreErrors([&] {
        colSource = vb::deref(ouiSource).Attachments();
        colTarget = vb::deref(ouiTarget).Attachments();
    });
    vb::clearLastIgnoredError();
    if (!blnHaveBoth || !colSource || !colTarget)
        return;
    try {
        const int32_t lngCount = colSource->Count();
        const int32_t lngSize = ouiSource->Size();
        bool blnAttachWhole = false;
        std::unique_ptr<TempFiles> temp;
        auto tempFiles = [&]() -> TempFiles& {
            if (!temp) {
                subSetAction(QStringLiteral("Finding temp folder"));
                temp = std::make_unique<TempFiles>(fncGetTempPath());
            }
            return *temp;
        };
        // One counter for every attachment of this call.
        int32_t lngCounter = 0;
        if (lngCount > 0 || lngSize > kWholeSourceSize) {
            TempFiles& files = tempFiles();
            subSetAction(QStringLiteral("Looping attachements"));
            for (int32_t i = 1; i <= lngCount; ++i) {
                const outlook::AttachmentPtr objAttachment = colSource->Item(i);
                switch (objAttachment->Type()) {
                case outlook::olByValue: {
                    const QString strName = fncCleanFileName(objAttachment->FileName());
                    auto save = [&](const QString& path) { objAttachment->SaveAsFile(path); };
                    QString strPath = files.path(strName);
                    subSetAction(QStringLiteral("Saving attachement as  ") + strPath);
                    bool blnSaved = files.saveNew(strName, save);
                    while (!blnSaved && lngCounter < kLastAttachmentRetry) {
                        ++lngCounter;
                        strPath = files.path(QString::number(lngCounter) + strName);
                        blnSaved = files.saveNew(QString::number(lngCounter) + strName, save);
                    }
                    subSetAction(QStringLiteral("Adding attachement to ticket ") + strPath);
                    if (blnSaved && files.exists(strPath)) {
                        colTarget->Add(vb::Variant(strPath), vb::Variant(int32_t(outlook::olByValue)), {},
                                       vb::Variant(objAttachment->DisplayName()));
                        files.remove(strPath);
                    }
                    break;
                }
                case outlook::olOLE:
                    blnAttachWhole = true;
                    break;
                case outlook::olEmbeddeditem: {
                    vb::ignoreErrors([&] {
                        auto save = [&](const QString& path) { objAttachment->SaveAsFile(path); };
                        QString strPath = files.path(fncCleanFileName(objAttachment->DisplayName() + QStringLiteral(".msg")));
                        if (!files.saveNew(fncCleanFileName(objAttachment->DisplayName() + QStringLiteral(".msg")), save)) {
                            strPath = files.path(QString::number(lngCounter) + QStringLiteral(".msg"));
                            files.saveNew(QString::number(lngCounter) + QStringLiteral(".msg"), save);
                            ++lngCounter;
                        }
                        if (files.exists(strPath)) {
                            strPath = files.renameNew(strPath, QString::number(lngCounter) + QStringLiteral(".msg"));
                            colTarget->Add(vb::Variant(strPath), vb::Variant(int32_t(outlook::olByValue)), {},
                                           vb::Variant(objAttachment->DisplayName()));
                        }
                        files.remove(strPath);
                    });
                    vb::clearLastIgnoredError();
                    blnAttachWhole = true;
                    break;
                }
                default:
                    break;
                }
            }
        }
        if (blnAttachWhole || (lngCount == 0 && lngSize > kWholeSourceSize)) {
            if (isNoteOrPost(ouiSource->MessageClass().toUpper()) && fncKitAvailable()) {
                TempFiles& files = tempFiles();
                const vb::ObjectPtr objSafeMail = safeItemFor(mapikit::kProgIdSafeMailItem, ouiSource);
                const QString strName = QStringLiteral("OriginalMessage.msg");
                files.removeLeftover(strName);
                if (!files.saveNew(strName, [&](const QString& path) {
                        com::CallByName(objSafeMail, QStringLiteral("SaveAs"), vb::CallType::Method,
                                        {vb::Variant(path), vb::Variant(int32_t(outlook::olMSG))});
                    }))
                    vb::raiseError(vb::err::FileAlreadyExists,
                                   QStringLiteral("The message file %1 cannot be made.").arg(files.path(strName)));
                colTarget->Add(vb::Variant(files.path(strName)), vb::Variant(int32_t(outlook::olByValue)), {},
                               vb::Variant(ouiSource->Subject()));
                files.remove(files.path(strName));
            }
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("subCopyAttachements"));
    }
}

// ---- The start-up scan ----------------------------------------------------------------------

bool fncIsNewEmail(const outlook::ItemPtr& ouiItem)
{
    bool blnNew = false;
    vb::ignoreErrors([&] {
        if (!ouiItem)
            return;
        const QString strClass = ouiItem->MessageClass().toUpper().left(8);
        blnNew = isNoteOrPost(strClass) && ouiItem->Subject() != kMarkerSubject &&
                 ouiItem->BillingInformation().isEmpty();
    });
    vb::clearLastIgnoredError();
    return blnNew;
}

namespace {

// A ticket of that number exists: its post in the helpdesk folder, or its
// row (a closed ticket's post is gone, its row still names it).
bool fncTicketExists(const QString& strTicketID)
{
    auto objTicket = std::make_shared<storage::cTicket>();
    objTicket->TicketID = strTicketID;
    if (objTicket->GetPostItem())
        return true;
    bool blnRow = false;
    vb::ignoreErrors([&] {
        const auto rs = storage::fncReturnRecordset(QStringLiteral("Select strTicketID from tblTickets where strTicketID = '") +
                                                        QString(strTicketID).replace(QLatin1Char('\''), QStringLiteral("''")) +
                                                        QLatin1Char('\''),
                                                    true, false, false);
        blnRow = rs && !rs->Eof();
    });
    vb::clearLastIgnoredError();
    return blnRow;
}

bool isDigits(const QString& strText)
{
    if (strText.isEmpty())
        return false;
    for (const QChar c : strText)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

}  // namespace

QString fncGetReplyTicketID(const QString& strSubject)
{
    // A reply's subject carries the caller's own braces before the number
    // (ticket mail writes it last): the last pair that names a ticket wins.
    const QStringList texts = fncGetBraceTexts(strSubject);
    QSet<QString> looked;
    for (qsizetype i = texts.size() - 1; i >= 0; --i) {
        const QString& strText = texts.at(i);
        if (!isDigits(strText) || looked.contains(strText))
            continue;
        looked.insert(strText);
        if (fncTicketExists(strText))
            return strText;
    }
    return {};
}

QString fncGetFilingTicketID(const QString& strSubject)
{
    const QString strTicketID = fncGetReplyTicketID(strSubject);
    return strTicketID.isEmpty() ? fncGetTicketIDFromSubject(strSubject) : strTicketID;
}

namespace {

QString sessionID() { return outlook::SessionID(vb::deref(foundation::objOutlook)); }

int32_t takeOvers(const outlook::ItemPtr& ouiItem) { return fncTextProperty(ouiItem, kTakeOversProperty).toInt(); }

bool confirmationOnForScan()
{
    return !storage::trimBlanks(otherSetting("ConvertedEmailMessage", 8).toString()).isEmpty();
}

// Ends the claim on the item in one save (errors ignored): "Claimed by"
// cleared; with blnFiled, a reply's filing is done and its "Work entry"
// goes too (else it marks a filing that stopped, for a take-over); with
// blnUnmark, "Working..." goes as well (a reply the watch filed, which it
// leaves unmarked).
void endClaim(const outlook::ItemPtr& ouiItem, bool blnFiled, bool blnUnmark)
{
    vb::ignoreErrors([&] {
        bool blnChanged = false;
        auto clear = [&](const QString& strName) {
            if (fncTextProperty(ouiItem, strName).isEmpty())
                return;
            subSetTextProperty(ouiItem, strName, QString());
            blnChanged = true;
        };
        clear(kClaimedByProperty);
        if (blnFiled)
            clear(kWorkEntryProperty);
        if (blnUnmark && !ouiItem->BillingInformation().isEmpty()) {
            ouiItem->SetBillingInformation(QString());
            blnChanged = true;
        }
        if (blnChanged)
            ouiItem->Save();
    });
    vb::clearLastIgnoredError();
}

// One item of the scan; a step that fails leaves the item as it stands.
// blnStaleOnly: only a claim of a dead process is looked at.
void scanItem(const outlook::ItemPtr& ouiItem, const outlook::FolderPtr& ouiFolder, bool blnStaleOnly)
{
    bool blnResume = false;
    if (!blnStaleOnly && fncIsNewEmail(ouiItem)) {
        if (!fncClaimItem(ouiItem))
            return;
    } else if (fncIsStaleClaim(ouiItem)) {
        // The owner died during the conversion: this process takes the claim
        // over (one process wins the version-checked save) and finishes it.
        // A conversion is taken over this once: should this process die on
        // it too, the mail stays where it stopped. A reply's filing is
        // counted, and taken over again up to its limit.
        subSetTextProperty(ouiItem, kClaimedByProperty, sessionID());
        subSetTextProperty(ouiItem, kTakenOverProperty, sessionID());
        if (fncIsReplyFiling(ouiItem))
            subSetTextProperty(ouiItem, kTakeOversProperty, QString::number(takeOvers(ouiItem) + 1));
        ouiItem->Save();
        blnResume = true;
    } else {
        return;
    }
    const ClaimInHand claim(ouiItem);
    try {
        const QString strTicketID = mailSubFoldersOn() ? fncGetReplyTicketID(ouiItem->Subject()) : QString();
        if (strTicketID.isEmpty()) {
            QString strNewID;
            if (blnResume && ouiItem->BillingInformation() != kClaimedMarker)
                strNewID = ouiItem->BillingInformation();  // the ticket was made and the mail marked
            else if (blnResume)
                strNewID = fncResumeTicket(ouiItem);
            if (strNewID.isEmpty())
                strNewID = fncCreateSingleTicket(ouiItem);
            if (!strNewID.isEmpty())
                subFinishConversion(ouiItem, ouiFolder, strNewID, confirmationOnForScan());
            else
                subReleaseClaim(ouiItem);
            return;
        }
        // A reply: its work entry, then filed with its ticket (the claim
        // stays, its owner goes); a reply is never filed without its entry.
        // When the entry cannot be written now, the reply is left to the
        // process that has it, or put off for a later take-over.
        if (!fncAddReplyWorkEntry(ouiItem, strTicketID))
            return;
        const outlook::FolderPtr ouiReceived = fncGetTicketSubFolder(strTicketID, kReceivedFolder);
        if (ouiReceived)
            fncMoveEndingClaim(ouiItem, ouiReceived);
        else
            endClaim(ouiItem, true, false);  // stays here with its entry, never examined again
    } catch (const vb::Error&) {
        // A conversion that failed part-way is left where it stopped, never
        // taken over; a reply's filing, whose entry's time is named on it,
        // is finished by a take-over.
        subEndClaim(ouiItem);
        throw;
    }
}

// The marker posts of the folder, in the folder's order.
std::vector<outlook::ItemPtr> markerPosts(const outlook::FolderPtr& ouiFolder)
{
    std::vector<outlook::ItemPtr> markers;
    const outlook::ItemsPtr colItems = ouiFolder->Items();
    const int32_t lngCount = colItems->Count();
    for (int32_t lngIndex = 1; lngIndex <= lngCount; ++lngIndex)
        vb::ignoreErrors([&] {
            const outlook::ItemPtr ouiItem = colItems->Item(lngIndex);
            if (ouiItem->Subject() == kMarkerSubject && ouiItem->MessageClass().toUpper() == QLatin1String("IPM.POST"))
                markers.push_back(ouiItem);
        });
    vb::clearLastIgnoredError();
    return markers;
}

std::shared_ptr<cIncomingMonitor> monitorOf(const QString& strPath)
{
    std::shared_ptr<cIncomingMonitor> objMonitor;
    if (colMonitors)
        vb::ignoreErrors([&] { objMonitor = colMonitors->Item(strPath).toObjectAs<cIncomingMonitor>(); });
    vb::clearLastIgnoredError();
    return objMonitor;
}

void ensureMonitors()
{
    if (colMonitors)
        return;
    colMonitors = std::make_shared<vb::Collection>();
    // The shutdown routine ends the monitors, which deletes their markers.
    foundation::setShutdownStep(foundation::ShutdownStep::ReleaseMonitors, [] { subReleaseMonitors(); });
}

}  // namespace

QString fncTextProperty(const outlook::ItemPtr& ouiItem, const QString& strName)
{
    const outlook::UserPropertyPtr objProperty = vb::deref(ouiItem).UserProperties()->Find(strName);
    return objProperty ? objProperty->Value().toString() : QString();
}

void subSetTextProperty(const outlook::ItemPtr& ouiItem, const QString& strName, const QString& strValue)
{
    const outlook::UserPropertiesPtr colProperties = vb::deref(ouiItem).UserProperties();
    outlook::UserPropertyPtr objProperty = colProperties->Find(strName);
    if (!objProperty)
        objProperty = colProperties->Add(strName, outlook::olText);
    objProperty->SetValue(vb::Variant(strValue));
}

bool fncClaimItem(const outlook::ItemPtr& ouiItem)
{
    try {
        ouiItem->SetBillingInformation(kClaimedMarker);
        subSetTextProperty(ouiItem, kClaimedByProperty, sessionID());
        // A take-over of an earlier conversion (released by hand, say) does
        // not count against this one.
        subClearTakeOver(ouiItem);
        ouiItem->Save();  // fails when another process claimed it first
        return true;
    } catch (const vb::Error&) {
        return false;
    }
}

void subReleaseClaim(const outlook::ItemPtr& ouiItem)
{
    ouiItem->SetBillingInformation(QString());
    subSetTextProperty(ouiItem, kClaimedByProperty, QString());
    // The next claim is a conversion of its own, which may be taken over once.
    subClearTakeOver(ouiItem);
    ouiItem->Save();
}

bool fncIsConversionCopy(const outlook::ItemPtr& ouiItem)
{
    const QString strCopyOf = fncTextProperty(ouiItem, kCopyOfProperty);
    return !strCopyOf.isEmpty() && strCopyOf != vb::deref(ouiItem).EntryID();
}

bool fncIsStaleClaim(const outlook::ItemPtr& ouiItem)
{
    bool blnStale = false;
    vb::ignoreErrors([&] {
        if (!ouiItem || ouiItem->BillingInformation().isEmpty() || ouiItem->Subject() == kMarkerSubject ||
            !isNoteOrPost(ouiItem->MessageClass().toUpper().left(8)))
            return;
        // A copy for "Received" left in the folder carries its source's
        // claim; the source's own conversion files it.
        if (fncIsConversionCopy(ouiItem))
            return;
        const QString strOwner = fncTextProperty(ouiItem, kClaimedByProperty);
        if (strOwner.isEmpty()) {
            // A reply's filing that stopped (its claim ended by an error
            // report, or put off) is finished like a claim of a dead process.
            blnStale = ouiItem->BillingInformation() == kClaimedMarker &&
                       !fncTextProperty(ouiItem, kWorkEntryProperty).isEmpty();
        } else {
            blnStale = !outlook::SessionAlive(vb::deref(foundation::objOutlook), strOwner);
        }
        // A conversion taken over once is not taken over again; a reply's
        // filing is, up to its limit.
        if (blnStale)
            blnStale = fncIsReplyFiling(ouiItem) ? takeOvers(ouiItem) < kReplyTakeOvers
                                                 : fncTextProperty(ouiItem, kTakenOverProperty).isEmpty();
    });
    vb::clearLastIgnoredError();
    return blnStale;
}

void subEndClaim(const outlook::ItemPtr& ouiItem) { endClaim(ouiItem, false, false); }

bool fncIsReplyFiling(const outlook::ItemPtr& ouiItem)
{
    // Named once the reply's first filing has come that far; before, its
    // subject tells (as the scan decides what to do with a claim).
    return !fncTextProperty(ouiItem, kWorkEntryProperty).isEmpty() ||
           (mailSubFoldersOn() && !fncGetReplyTicketID(vb::deref(ouiItem).Subject()).isEmpty());
}

void subClearTakeOver(const outlook::ItemPtr& ouiItem)
{
    for (const QString& strName : {kTakenOverProperty, kTakeOversProperty})
        if (!fncTextProperty(ouiItem, strName).isEmpty())
            subSetTextProperty(ouiItem, strName, QString());
}

outlook::ItemPtr fncMoveEndingClaim(const outlook::ItemPtr& ouiItem, const outlook::FolderPtr& ouiFolder, bool blnUnmark)
{
    // The item keeps its entry id across the move: an owner or a named work
    // entry left on it would make it a claim to take over once it is back
    // in a monitored folder.
    const outlook::ItemPtr ouiMoved = vb::deref(ouiItem).Move(ouiFolder);
    endClaim(ouiMoved, true, blnUnmark);
    return ouiMoved;
}

bool fncAddReplyWorkEntry(const outlook::ItemPtr& ouiItem, const QString& strTicketID)
{
    // The entry's time is named on the reply before the entry is written: a
    // process finishing the filing after a death writes that same entry
    // (whose row the dead process may have written already).
    QString strEntry = fncTextProperty(ouiItem, kWorkEntryProperty);
    if (strEntry.isEmpty()) {
        strEntry = QString::number(vb::Now().serial, 'g', 17);
        subSetTextProperty(ouiItem, kWorkEntryProperty, strEntry);
        // The save is checked against the version read: a process that
        // changed the reply since (one that took this claim over) files it.
        try {
            ouiItem->Save();
        } catch (const vb::Error& e) {
            if (e.number() != outlook::err::ObjectChanged && e.number() != outlook::err::ObjectDeleted)
                throw;
            return false;
        }
    }
    // An earlier form named "<place> <time>": the entry at that place, when
    // it is this reply's, was written before the log knew its replies.
    const QStringList parts = strEntry.split(QLatin1Char(' '));
    if (subAddEmailWorkItem(strTicketID, foundation::fncGetSenderName(ouiItem), vb::DateValue{parts.last().toDouble()},
                            ouiItem->EntryID(), parts.size() > 1 ? parts.first().toInt() : -1))
        return true;
    // Put off (the ticket's log stayed busy): the claim ends, the entry's
    // time stays named, and the next take-over finishes the filing. Nothing
    // died on it: the take-overs start counting again.
    vb::ignoreErrors([&] {
        subSetTextProperty(ouiItem, kClaimedByProperty, QString());
        subClearTakeOver(ouiItem);
        ouiItem->Save();
    });
    vb::clearLastIgnoredError();
    return false;
}

namespace {
// The mail this process holds a claim on while it works on it.
outlook::ItemPtr objClaimInHand;
}  // namespace

ClaimInHand::ClaimInHand(outlook::ItemPtr ouiItem) : m_previous(std::move(objClaimInHand))
{
    objClaimInHand = std::move(ouiItem);
    // The report ends the claim before it ends the process: the mail stays as
    // it was reached, and no other process takes over the step that failed.
    foundation::setBeforeErrorEnd([] {
        if (objClaimInHand && fncTextProperty(objClaimInHand, kClaimedByProperty) == sessionID())
            subEndClaim(objClaimInHand);
        // A ticket's work log this process was writing is free for the others.
        vb::ignoreErrors([] { outlook::ReleaseLocks(vb::deref(foundation::objOutlook)); });
        vb::clearLastIgnoredError();
    });
}

ClaimInHand::~ClaimInHand() { objClaimInHand = std::move(m_previous); }

QString fncResumeTicket(const outlook::ItemPtr& ouiItem)
{
    using namespace foundation;
    if (!objHelpDeskFolder || ouiItem->EntryID().isEmpty())
        return {};
    const outlook::ItemPtr ouiPost = objHelpDeskFolder->Items()->Find(QLatin1Char('[') + kConvertedFromProperty +
                                                                      QStringLiteral("] = '") + ouiItem->EntryID() +
                                                                      QLatin1Char('\''));
    if (!ouiPost)
        return {};
    subSetAction(QStringLiteral("Finishing the ticket of a conversion that stopped: ") + ouiPost->Subject());
    QString strTicketID = fncTextProperty(ouiPost, QStringLiteral("Ticket ID"));
    if (strTicketID.isEmpty()) {
        auto objTicket = std::make_shared<storage::cTicket>();
        objTicket->ReadFromOutlook(ouiPost);
        // The dead process may have written the row before it could number
        // the post: a row of the post's subject and time that no post
        // carries is that row. It may even have died between adding the
        // row and writing the row's number into it: that row's number is
        // the one its counter gave it, written now.
        bool blnUnnumbered = false;
        vb::ignoreErrors([&] {
            const auto rs = storage::fncReturnRecordset(
                QStringLiteral("Select intTicketID, strTicketID, dteCreated, blnClosed from tblTickets where strTicketSubject = '") +
                    objTicket->Subject.left(255).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''),
                true, false, false);
            for (; rs && !rs->Eof() && objTicket->TicketID.isEmpty(); rs->MoveNext()) {
                const vb::Variant varRowID = storage::rsGet(rs, QStringLiteral("strTicketID"));
                QString strRowID = varRowID.isNull() ? QString() : varRowID.toString();
                const bool blnNoNumber = strRowID.isEmpty();
                if (blnNoNumber)
                    strRowID = storage::rsGet(rs, QStringLiteral("intTicketID")).toString();
                const double dblCreated = storage::rsGet(rs, QStringLiteral("dteCreated")).toDouble();
                // A closed ticket's post lies in Deleted Items: its row is no
                // row a conversion left without a post.
                const vb::Variant varClosed = storage::rsGet(rs, QStringLiteral("blnClosed"));
                if (!varClosed.isNull() && varClosed.toBoolean())
                    continue;
                auto objOther = std::make_shared<storage::cTicket>();
                objOther->TicketID = strRowID;
                if (!strRowID.isEmpty() && std::abs(dblCreated - objTicket->DateCreated.serial) * 86400.0 < 1.0 &&
                    !objOther->GetPostItem()) {
                    objTicket->TicketID = strRowID;
                    blnUnnumbered = blnNoNumber;
                }
            }
        });
        vb::clearLastIgnoredError();
        if (blnUnnumbered) {
            const auto rs = storage::fncReturnRecordset(
                QStringLiteral("Select * from tblTickets where intTicketID = ") + QString::number(objTicket->TicketID.toLongLong()),
                false, true, false);
            if (!rs || rs->Eof())
                return {};
            storage::rsSet(rs, QStringLiteral("strTicketID"), vb::Variant(objTicket->TicketID));
            rs->Update();
        }
        strTicketID = fncNumberPost(ouiPost, *objTicket);
        if (strTicketID.isEmpty())
            return {};
    }
    markSource(ouiItem, ouiItem->MessageClass().toUpper(), strTicketID);
    return strTicketID;
}

namespace {

void subFileReceivedCopy(const outlook::ItemPtr& ouiItem, const outlook::FolderPtr& ouiFolder,
                         const outlook::FolderPtr& ouiReceived)
{
    // The copy is made in the monitored folder and then moved: the source is
    // named first, so that a process finishing this conversion after a death
    // finds a copy already filed (and files none again) or one left between
    // the two steps (and moves that one).
    const QString strSource = ouiItem->EntryID();
    const QString strFilter = QLatin1Char('[') + kCopyOfProperty + QStringLiteral("] = '") + strSource + QLatin1Char('\'');
    if (fncTextProperty(ouiItem, kCopyOfProperty) == strSource) {
        if (ouiReceived->Items()->Find(strFilter))
            return;
        const outlook::ItemsPtr colItems = ouiFolder->Items();
        for (outlook::ItemPtr ouiCopy = colItems->Find(strFilter); ouiCopy; ouiCopy = colItems->FindNext())
            if (ouiCopy->EntryID() != strSource) {
                fncMoveEndingClaim(ouiCopy, ouiReceived);
                return;
            }
    } else {
        subSetTextProperty(ouiItem, kCopyOfProperty, strSource);
        ouiItem->Save();
    }
    fncMoveEndingClaim(ouiItem->Copy(), ouiReceived);
}

}  // namespace

void subFinishConversion(const outlook::ItemPtr& ouiItem, const outlook::FolderPtr& ouiFolder,
                         const QString& strTicketID, bool blnConfirm)
{
    if (blnConfirm)
        vb::ignoreErrors([&] {
            // The confirmation is named on the source before it is sent: a
            // process that takes this claim over sends that one, never another.
            const QString strSaved = fncTextProperty(ouiItem, kConfirmationProperty);
            if (!strSaved.isEmpty()) {
                subResumeConfirmation(strSaved);
                return;
            }
            subSendConfirmation(ouiItem, strTicketID, {}, [&](const QString& strMail) {
                try {
                    subSetTextProperty(ouiItem, kConfirmationProperty, strMail);
                    ouiItem->Save();
                    return true;
                } catch (const vb::Error&) {
                    return false;
                }
            });
        });
    if (mailSubFoldersOn())
        vb::ignoreErrors([&] {
            const outlook::FolderPtr ouiReceived = fncGetTicketSubFolder(strTicketID, kReceivedFolder);
            if (ouiReceived)
                subFileReceivedCopy(ouiItem, ouiFolder, ouiReceived);
        });
    vb::clearLastIgnoredError();
    subMoveToConverted(ouiItem, ouiFolder);
}

void subScanFolder(const outlook::FolderPtr& ouiFolder, ScanKind kind, QSet<QString>* pSeen)
{
    const outlook::ItemsPtr colItems = ouiFolder->Items();
    for (int32_t lngIndex = colItems->Count(); lngIndex >= 1; --lngIndex) {
        vb::ignoreErrors([&] {
            const outlook::ItemPtr ouiItem = colItems->Item(lngIndex);
            const QString strEntryID = ouiItem->EntryID();
            if (pSeen && kind == ScanKind::Unseen && pSeen->contains(strEntryID))
                return;
            if (pSeen)
                pSeen->insert(strEntryID);
            scanItem(ouiItem, ouiFolder, kind == ScanKind::StaleClaims);
        });
        vb::clearLastIgnoredError();
    }
}

void subWatchFolder(const QString& strPath, const outlook::FolderPtr& ouiFolder, QSet<QString>* pScanned)
{
    const bool blnTick = pScanned == nullptr;
    using namespace foundation;
    ensureMonitors();
    const QString strMe = sessionID();
    std::vector<outlook::ItemPtr> markers = markerPosts(ouiFolder);
    if (const auto objMonitor = monitorOf(strPath)) {
        const bool blnStillMine = !markers.empty() && objMonitor->ouiFlagItem &&
                                  markers.front()->EntryID() == objMonitor->ouiFlagItem->EntryID() &&
                                  fncTextProperty(markers.front(), kWatchedByProperty) == strMe;
        if (blnStillMine) {
            if (blnTick) {
                // Marker posts that dead processes left beside the marker go.
                for (size_t i = 1; i < markers.size(); ++i)
                    vb::ignoreErrors([&] {
                        if (!outlook::SessionAlive(vb::deref(objOutlook), fncTextProperty(markers[i], kWatchedByProperty)))
                            markers[i]->Delete();
                    });
                vb::clearLastIgnoredError();
                // Claims that processes died holding.
                subScanFolder(ouiFolder, ScanKind::StaleClaims);
            }
            return;
        }
        // The watch went to another process (this one was taken for dead,
        // or the marker was removed): this monitor ends.
        objMonitor->Class_Terminate();
        colMonitors->Remove(strPath);
        markers = markerPosts(ouiFolder);
    }
    if (!markers.empty() && outlook::SessionAlive(vb::deref(objOutlook), fncTextProperty(markers.front(), kWatchedByProperty)))
        return;
    outlook::ItemPtr ouiMarker;
    if (!markers.empty()) {
        // The watcher died: its marker is taken over in place; of two
        // processes trying at once, the version-checked save lets one win.
        ouiMarker = markers.front();
        try {
            subSetTextProperty(ouiMarker, kWatchedByProperty, strMe);
            ouiMarker->Save();
        } catch (const vb::Error&) {
            return;
        }
    } else {
        ouiMarker = ouiFolder->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
        ouiMarker->SetSubject(kMarkerSubject);
        subSetTextProperty(ouiMarker, kWatchedByProperty, strMe);
        auto* ouiMarkerPost = dynamic_cast<outlook::PostItem*>(ouiMarker.get());
        if (!ouiMarkerPost)
            vb::raiseError(vb::err::NoSuchMember);
        ouiMarkerPost->Post();
        // Two processes may post at once: the first marker post of the
        // folder is its marker, the later one goes again.
        const std::vector<outlook::ItemPtr> after = markerPosts(ouiFolder);
        if (after.empty() || after.front()->EntryID() != ouiMarker->EntryID()) {
            vb::ignoreErrors([&] { ouiMarker->Delete(); });
            vb::clearLastIgnoredError();
            return;
        }
    }
    auto objMonitor = std::make_shared<cIncomingMonitor>();
    objMonitor->ouiFlagItem = ouiMarker;
    objMonitor->strOwner = strMe;
    objMonitor->setItems(ouiFolder->Items());
    colMonitors->Add(vb::Variant(objMonitor), strPath);
    // What arrived between the scan and the watch (after a start-up scan),
    // or while nobody watched, and the claims the dead watcher left.
    subScanFolder(ouiFolder, pScanned ? ScanKind::Unseen : ScanKind::All, pScanned);
}

void subMonitorMailFolders()
{
    using namespace foundation;
    try {
        subReleaseMonitors();
        ensureMonitors();
        QStringList refused;
        for (const QString& strPath : vb::deref(vb::deref(storage::objSettings).EmailFolders).Entries()) {
            subSetAction(QStringLiteral("Iterating through the monitored email folder - ") + strPath);
            outlook::FolderPtr ouiFolder;
            vb::ignoreErrors([&] { ouiFolder = fncGetFolderFromPath(strPath); });
            vb::clearLastIgnoredError();
            if (!ouiFolder)
                continue;
            // An older database may name the helpdesk folder, whose items
            // are the tickets: it is neither scanned nor watched.
            if (fncInHelpdeskFolder(ouiFolder)) {
                refused << strPath;
                continue;
            }
            QSet<QString> scanned;
            subScanFolder(ouiFolder, ScanKind::All, &scanned);
            // A folder without a live watcher is watched by this process,
            // whatever items are still in it.
            subWatchFolder(strPath, ouiFolder, &scanned);
        }
        subKitCleanup();
        // Said once, at the start, once the other folders are watched.
        if (!refused.isEmpty())
            subShowMessage(objOutlook, LNGHELPDESKFOLDERNOTMONITORED + QStringLiteral("\r\n") +
                                           refused.join(QStringLiteral("\r\n")));
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("subMonitorMailFolders"));
    }
}

void subCheckMonitors()
{
    using namespace foundation;
    if (!storage::objSettings || !objNameSpace)
        return;
    for (const QString& strPath : vb::deref(storage::objSettings->EmailFolders).Entries()) {
        vb::ignoreErrors([&] {
            const outlook::FolderPtr ouiFolder = fncGetFolderFromPath(strPath);
            if (ouiFolder && !fncInHelpdeskFolder(ouiFolder))
                subWatchFolder(strPath, ouiFolder, nullptr);
        });
        vb::clearLastIgnoredError();
    }
    vb::ignoreErrors([] { subKitCleanup(); });
    vb::clearLastIgnoredError();
}

void subReleaseMonitors()
{
    if (!colMonitors)
        return;
    const auto monitors = colMonitors;
    colMonitors.reset();
    for (int32_t i = 1; i <= monitors->Count(); ++i)
        vb::ignoreErrors([&] {
            if (auto objMonitor = monitors->Item(i).toObjectAs<cIncomingMonitor>())
                objMonitor->Class_Terminate();
        });
    vb::clearLastIgnoredError();
}

// ---- Replies, confirmation, filing ----------------------------------------------------------

void subAddEmailWorkItem(const QString& strTicketID, const QString& strSender)
{
    subAddEmailWorkItem(strTicketID, strSender, vb::Now(), QString());
}

namespace {

// The entry ids of the replies whose work entries the ticket post's log
// holds, one a line.
QStringList fncFiledReplies(const outlook::ItemPtr& ouiPost)
{
    return foundation::fncGetLongProperty(ouiPost, kFiledRepliesProperty).split(kCrLf, Qt::SkipEmptyParts);
}

// Tries of a save of the ticket post that loses to another process's.
constexpr int32_t kPostSaveTries = 5;

}  // namespace

bool subAddEmailWorkItem(const QString& strTicketID, const QString& strSender, vb::DateValue dteWhen,
                         const QString& strReplyID, int32_t lngPlace)
{
    foundation::subSetAction(QStringLiteral("Adding work description about new email received"));
    auto objWork = std::make_shared<storage::cWorkDescription>();
    objWork->WorkDate = dteWhen;
    objWork->User = strSender;
    objWork->Minutes = 0;
    objWork->Description = foundation::LNGEMAIL;
    // One step across processes: the post's log and its rows are written
    // under the ticket's lock, which every process writing the log takes.
    // Waited for briefly: a filing that cannot have it is put off.
    const storage::cWorkLogLock lock(strTicketID, storage::kReplyWorkLogLockWaitMs);
    if (!lock.Held())
        return false;
    for (int32_t lngTry = 1; lngTry <= kPostSaveTries; ++lngTry) {
        auto objTicket = std::make_shared<storage::cTicket>();
        objTicket->TicketID = strTicketID;
        outlook::ItemPtr ouiPost = objTicket->GetPostItem();
        if (!ouiPost)
            return true;
        if (!objTicket->ReadFromOutlook(ouiPost)) {
            vb::ignoreErrors([&] { ouiPost->Close(outlook::olDiscard); });
            vb::clearLastIgnoredError();
            continue;
        }
        // The reply's entry may be in the log already (a process that
        // stopped after writing it): the rows then follow the log, and
        // nothing is added.
        QStringList colFiled = fncFiledReplies(ouiPost);
        bool blnFiled = !strReplyID.isEmpty() && colFiled.contains(strReplyID);
        if (!blnFiled && lngPlace >= 0 && lngPlace < objTicket->WorkDescs->Count())
            if (const auto objEntry = objTicket->WorkDescs->Entry(lngPlace);
                objEntry && objEntry->User == strSender && objEntry->Description == objWork->Description &&
                vb::formatGeneralDate(objEntry->WorkDate) == vb::formatGeneralDate(dteWhen))
                blnFiled = true;  // the post keeps its entries' times to the second
        if (!blnFiled)
            objTicket->WorkDescs->Add(QString::number(objTicket->WorkDescs->Count() + 1), objWork);
        // The rows first. The database may refuse them (busy past its
        // time-out, read-only: SaveToDB has said so): the post then gets no
        // entry without its row, and the filing is put off to a take-over,
        // which writes both.
        if (!objTicket->SaveToDB(false))
            return false;
        if (blnFiled)
            return true;
        try {
            // The reply is named in the same save as its entry.
            if (!strReplyID.isEmpty())
                foundation::subFixLongProperty(ouiPost, (colFiled << strReplyID).join(kCrLf), kFiledRepliesProperty);
            objTicket->SaveToOutlook(false, false, ouiPost);
            ouiPost->SetUnRead(true);
            return true;
        } catch (const vb::Error& e) {
            if (e.number() != outlook::err::ObjectChanged && e.number() != outlook::err::ObjectDeleted)
                throw;
            // Another process wrote the post since it was read (or removed
            // it): the step is done again on the fresh copy.
            vb::ignoreErrors([&] { ouiPost->Close(outlook::olDiscard); });
            vb::clearLastIgnoredError();
        }
    }
    return false;
}

void subSendConfirmation(const outlook::ItemPtr& ouiSource, const QString& strTicketID, const QString& strRecipient,
                         const std::function<bool(const QString&)>& recordSaved)
{
    using namespace foundation;
    // Every step that fails is skipped: a mail that cannot be built or sent
    // is left where it stopped.
    vb::ObjectPtr objSafeMail;
    vb::ObjectPtr objSender;
    vb::ignoreErrors([&] {
        objSafeMail = safeItemFor(mapikit::kProgIdSafeMailItem, ouiSource);
        objSender = get(objSafeMail, "Sender").toObject();
    });
    outlook::ItemPtr ouiMail;
    vb::ignoreErrors([&] {
        ouiMail = vb::deref(objNameSpace).GetDefaultFolder(outlook::olFolderOutbox)->Items()->Add(vb::Variant(QStringLiteral("IPM.Note")));
    });
    // The source's body and subject, each read through the kit once: a
    // body of megabytes is not read again for the subject.
    QString strSourceBody;
    QString strSourceSubject;
    const bool blnBodyRead = vb::ignoreErrors([&] { strSourceBody = fncWithoutControls(get(objSafeMail, "Body").toString()); });
    const bool blnSubjectRead =
        vb::ignoreErrors([&] { strSourceSubject = fncWithoutControls(get(objSafeMail, "Subject").toString()); });
    if (blnBodyRead && blnSubjectRead) {
        vb::ignoreErrors([&] { vb::deref(ouiMail).SetBody(fncGetConfirmationBody(strTicketID, strSourceBody, strSourceSubject)); });
        vb::ignoreErrors(
            [&] { vb::deref(ouiMail).SetSubject(fncGetConfirmationSubject(strTicketID, strSourceBody, strSourceSubject)); });
    }
    vb::ignoreErrors([&] {
        vb::deref(ouiMail).set(QStringLiteral("To"),
                     vb::Variant(strRecipient.isEmpty() ? get(objSender, "Address").toString() : strRecipient));
    });
    vb::ignoreErrors([&] { vb::deref(ouiMail).set(QStringLiteral("ReadReceiptRequested"), vb::Variant(false)); });
    vb::ignoreErrors([&] { subSetMailSender(ouiMail); });
    vb::ignoreErrors([&] { subSetSentFolder(ouiMail); });
    if (fncKitAvailable()) {
        // The saved mail is fetched again by its own identifiers, wherever
        // the save left it: never another draft that shares its subject.
        QString strEntryID;
        QString strStoreID;
        vb::ignoreErrors([&] {
            vb::deref(ouiMail).Save();
            strEntryID = ouiMail->EntryID();
            strStoreID = vb::deref(ouiMail->Parent()).StoreID();
        });
        vb::ignoreErrors([&] { vb::deref(ouiMail).Close(outlook::olSave); });
        if (recordSaved && !strEntryID.isEmpty() && !recordSaved(strEntryID + QLatin1Char(' ') + strStoreID)) {
            // Whoever holds the source now sends its own confirmation.
            vb::ignoreErrors([&] { vb::deref(objNameSpace).GetItemFromID(strEntryID, strStoreID)->Delete(); });
            vb::clearLastIgnoredError();
            return;
        }
        outlook::ItemPtr ouiSaved;
        vb::ignoreErrors([&] { ouiSaved = vb::deref(objNameSpace).GetItemFromID(strEntryID, strStoreID); });
        vb::ignoreErrors([&] {
            const outlook::FolderPtr ouiOutbox = vb::deref(objNameSpace).GetDefaultFolder(outlook::olFolderOutbox);
            if (vb::deref(vb::deref(ouiSaved).Parent()).EntryID() != ouiOutbox->EntryID())
                ouiSaved = ouiSaved->Move(ouiOutbox);
        });
        vb::ignoreErrors([&] {
            const vb::ObjectPtr objSafeSend = safeItemFor(mapikit::kProgIdSafeMailItem, ouiSaved);
            com::CallByName(objSafeSend, QStringLiteral("Send"), vb::CallType::Method);
        });
        vb::ignoreErrors([&] { com::CallByName(objMAPIUtils, QStringLiteral("DeliverNow"), vb::CallType::Method); });
    } else {
        vb::ignoreErrors([&] { vb::deref(ouiMail).Display(vb::Variant(false)); });
    }
    vb::clearLastIgnoredError();
}

void subResumeConfirmation(const QString& strSaved)
{
    using namespace foundation;
    vb::ignoreErrors([&] {
        const QStringList ids = strSaved.split(QLatin1Char(' '));
        const outlook::ItemPtr ouiSaved = vb::deref(objNameSpace).GetItemFromID(ids.value(0), ids.value(1));
        if (ouiSaved->get(QStringLiteral("Submitted")).toBoolean() || ouiSaved->get(QStringLiteral("Sent")).toBoolean() ||
            !fncKitAvailable())
            return;
        const vb::ObjectPtr objSafeSend = safeItemFor(mapikit::kProgIdSafeMailItem, ouiSaved);
        com::CallByName(objSafeSend, QStringLiteral("Send"), vb::CallType::Method);
        com::CallByName(objMAPIUtils, QStringLiteral("DeliverNow"), vb::CallType::Method);
    });
    vb::clearLastIgnoredError();
}

QString fncGetConfirmationBody(const QString& strTicketID, const QString& strBody, const QString& strSubject)
{
    QString strText = otherSetting("ConvertedEmailMessage", 8).toString();
    subReplaceTemplateTags(strText, strTicketID, strBody, strSubject);
    return strText;
}

QString fncGetConfirmationSubject(const QString& strTicketID, const QString& strBody, const QString& strSubject)
{
    QString strText = otherSetting("ConvertedEmailSubject", 8).toString();
    subReplaceTemplateTags(strText, strTicketID, strBody, strSubject);
    return strText;
}

void subReplaceTemplateTags(QString& strText, const QString& strTicketID, const QString& strBody,
                            const QString& strSubject)
{
    // Each tag in one pass. A body full of "[SUBJECT]" and a long subject
    // would ask for gigabytes: the occurrences past the largest mail the
    // store takes stay as they are.
    constexpr qsizetype lngMost = outlook::store::kMaxMessageBytes;
    strText = fncReplacedTag(strText, u"[TICKETID]", strTicketID, lngMost);
    strText = fncReplacedTag(strText, u"[BODY]", strBody, lngMost);
    strText = fncReplacedTag(strText, u"[SUBJECT]", strSubject, lngMost);
}

void subMoveToConverted(const outlook::ItemPtr& ouiItem, const outlook::FolderPtr& ouiFolder)
{
    vb::ignoreErrors([&] {
        outlook::FolderPtr ouiConverted;
        for (const outlook::FolderPtr& ouiSub : vb::deref(ouiFolder).Folders()->all())
            if (ouiSub->Name() == kConvertedFolder)
                ouiConverted = ouiSub;
        // Another process may add it at the same moment: its folder is then
        // the one (the client refuses a second folder of that name).
        if (!ouiConverted)
            vb::ignoreErrors([&] { ouiConverted = ouiFolder->Folders()->Add(kConvertedFolder); });
        if (!ouiConverted)
            ouiConverted = ouiFolder->Folders()->Item(kConvertedFolder);
        fncMoveEndingClaim(ouiItem, ouiConverted);
    });
    vb::clearLastIgnoredError();
}

bool fncFolderShownInExplorer()
{
    using namespace foundation;
    bool blnShown = false;
    vb::ignoreErrors([&] {
        const QString strHelpdeskID = vb::deref(objHelpDeskFolder).EntryID();
        for (const outlook::ExplorerPtr& ouiExplorer : vb::deref(objOutlook).Explorers()->all())
            vb::ignoreErrors([&] {
                const outlook::FolderPtr ouiCurrent = ouiExplorer->CurrentFolder();
                if (ouiCurrent && ouiCurrent->EntryID() == strHelpdeskID)
                    blnShown = true;
            });
    });
    vb::clearLastIgnoredError();
    return blnShown;
}

}  // namespace process
