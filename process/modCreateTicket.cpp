// Mail to tickets: fncCreateSingleTicket, subFillTicketFromEmail,
// subCopyAttachements, the start-up scan subMonitorMailFolders with
// fncIsNewEmail, subAddEmailWorkItem, the confirmation mail
// (subSendConfirmation and its template texts), subMoveToConverted and
// fncFolderShownInExplorer.
#include "process/modCreateTicket.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/HtmlTemplates.h"
#include "foundation/Kit.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/com/Com.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Error.h"
#include "process/cIncomingMonitor.h"
#include "process/modOutput.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "storage/Ticket.h"
#include "storage/WorkLog.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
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
        subCopyAttachements(ouiItem, ouiPost);
        subFillTicketFromEmail(ouiItem, ouiPost);

        auto objTicket = std::make_shared<storage::cTicket>();
        objTicket->ReadFromOutlook(ouiPost);
        objTicket->SaveToDB(false);
        const QString strTicketID = objTicket->TicketID;
        if (strTicketID.isEmpty()) {
            // The database gave no number (it has told the user why): the new
            // post goes again, and the source stays unmarked for a later try.
            vb::ignoreErrors([&] { ouiPost->Delete(); });
            vb::clearLastIgnoredError();
            return {};
        }
        subSetOutlookValue(ouiPost, QStringLiteral("Ticket ID"), vb::Variant(strTicketID), vbString);
        ouiPost->SetSensitivity(outlook::olPersonal);
        ouiPost->Close(outlook::olSave);

        subSetAction(QStringLiteral("Setting flag on email that a ticket was created from!"));
        if (strClass == QLatin1String("IPM.NOTE")) {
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
        const QString strHTML = get(objSafeMail, "HTMLBody").toString();
        if (!strHTML.isEmpty()) {
            strBody = fncGetBody(vb::Variant(strHTML)).toString();
            if (strBody.isEmpty())
                strBody = htmlEscaped(get(objSafeMail, "Body").toString()).replace(kCrLf, QStringLiteral("<br>"));
        } else {
            strBody = htmlEscaped(get(objSafeMail, "Body").toString());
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

// The sender's display name of a mail or post; "" when it cannot be read.


// One item of the scan; a step that fails leaves the item as it stands.
void scanItem(const outlook::ItemPtr& ouiItem, const outlook::FolderPtr& ouiFolder)
{
    if (!fncIsNewEmail(ouiItem))
        return;
    ouiItem->SetBillingInformation(kClaimedMarker);
    ouiItem->Save();  // fails when another process claimed it first
    const QString strTicketID = mailSubFoldersOn() ? fncGetTicketIDFromSubject(ouiItem->Subject()) : QString();
    if (strTicketID.isEmpty()) {
        const QString strNewID = fncCreateSingleTicket(ouiItem);
        if (!strNewID.isEmpty()) {
            if (!storage::trimBlanks(otherSetting("ConvertedEmailMessage", 8).toString()).isEmpty())
                subSendConfirmation(ouiItem, strNewID, {});
            if (mailSubFoldersOn())
                vb::ignoreErrors([&] {
                    const outlook::FolderPtr ouiReceived = fncGetTicketSubFolder(strNewID, kReceivedFolder);
                    if (ouiReceived)
                        ouiItem->Copy()->Move(ouiReceived);
                });
            subMoveToConverted(ouiItem, ouiFolder);
        } else {
            ouiItem->SetBillingInformation(QString());
            ouiItem->Save();
        }
        return;
    }
    // A reply: filed with its ticket; the claim stays.
    const outlook::FolderPtr ouiReceived = fncGetTicketSubFolder(strTicketID, kReceivedFolder);
    if (ouiReceived)
        ouiItem->Move(ouiReceived);
    subAddEmailWorkItem(strTicketID, foundation::fncGetSenderName(ouiItem));
}

}  // namespace

void subMonitorMailFolders()
{
    using namespace foundation;
    try {
        subReleaseMonitors();
        colMonitors = std::make_shared<vb::Collection>();
        // The shutdown routine ends the monitors, which deletes their markers.
        setShutdownStep(ShutdownStep::ReleaseMonitors, [] { subReleaseMonitors(); });
        for (const QString& strPath : vb::deref(vb::deref(storage::objSettings).EmailFolders).Entries()) {
            subSetAction(QStringLiteral("Iterating through the monitored email folder - ") + strPath);
            outlook::FolderPtr ouiFolder;
            vb::ignoreErrors([&] { ouiFolder = fncGetFolderFromPath(strPath); });
            vb::clearLastIgnoredError();
            if (!ouiFolder)
                continue;
            const outlook::ItemsPtr colItems = ouiFolder->Items();
            for (int32_t lngIndex = colItems->Count(); lngIndex >= 1; --lngIndex) {
                vb::ignoreErrors([&] { scanItem(colItems->Item(lngIndex), ouiFolder); });
                vb::clearLastIgnoredError();
            }
            // Only a folder left without any item is watched by this process;
            // its marker post keeps every other process's scan off it.
            if (ouiFolder->Items()->Count() == 0) {
                auto objMonitor = std::make_shared<cIncomingMonitor>();
                const outlook::ItemPtr ouiMarker = ouiFolder->Items()->Add(vb::Variant(QStringLiteral("IPM.Post")));
                ouiMarker->SetSubject(kMarkerSubject);
                auto* ouiMarkerPost = dynamic_cast<outlook::PostItem*>(ouiMarker.get());
                if (!ouiMarkerPost)
                    vb::raiseError(vb::err::NoSuchMember);
                ouiMarkerPost->Post();
                objMonitor->ouiFlagItem = ouiMarker;
                objMonitor->setItems(ouiFolder->Items());
                colMonitors->Add(vb::Variant(objMonitor), strPath);
            }
        }
        subKitCleanup();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("subMonitorMailFolders"));
    }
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
    foundation::subSetAction(QStringLiteral("Adding work description about new email received"));
    auto objWork = std::make_shared<storage::cWorkDescription>();
    objWork->WorkDate = vb::Now();
    objWork->User = strSender;
    objWork->Minutes = 0;
    objWork->Description = foundation::LNGEMAIL;
    auto objTicket = std::make_shared<storage::cTicket>();
    objTicket->TicketID = strTicketID;
    outlook::ItemPtr ouiPost = objTicket->GetPostItem();
    if (!ouiPost)
        return;
    objTicket->ReadFromOutlook(ouiPost);
    objTicket->WorkDescs->Add(QString::number(objTicket->WorkDescs->Count() + 1), objWork);
    objTicket->SaveToDB(false);
    objTicket->SaveToOutlook(false, false, ouiPost);
    ouiPost->SetUnRead(true);
}

void subSendConfirmation(const outlook::ItemPtr& ouiSource, const QString& strTicketID, const QString& strRecipient)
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
    vb::ignoreErrors([&] {
        vb::deref(ouiMail).SetBody(fncGetConfirmationBody(strTicketID, get(objSafeMail, "Body").toString(),
                                                get(objSafeMail, "Subject").toString()));
    });
    vb::ignoreErrors([&] {
        vb::deref(ouiMail).SetSubject(fncGetConfirmationSubject(strTicketID, get(objSafeMail, "Body").toString(),
                                                      get(objSafeMail, "Subject").toString()));
    });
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
    strText.replace(QStringLiteral("[TICKETID]"), strTicketID, Qt::CaseSensitive);
    strText.replace(QStringLiteral("[BODY]"), strBody, Qt::CaseSensitive);
    strText.replace(QStringLiteral("[SUBJECT]"), strSubject, Qt::CaseSensitive);
}

void subMoveToConverted(const outlook::ItemPtr& ouiItem, const outlook::FolderPtr& ouiFolder)
{
    vb::ignoreErrors([&] {
        outlook::FolderPtr ouiConverted;
        for (const outlook::FolderPtr& ouiSub : vb::deref(ouiFolder).Folders()->all())
            if (ouiSub->Name() == kConvertedFolder)
                ouiConverted = ouiSub;
        if (!ouiConverted)
            ouiConverted = ouiFolder->Folders()->Add(kConvertedFolder);
        vb::deref(ouiItem).Move(ouiConverted);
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
