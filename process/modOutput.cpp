// Ticket mail, print-out and per-ticket folders: subSendTicketMail,
// subSetMailSender, subSetSentFolder, fncGetTicketFolder,
// fncGetTicketSubFolder and fncGetTicketIDFromSubject.
#include "process/modOutput.h"

#include "foundation/ErrorHandling.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/vb/Error.h"
#include "process/Main.h"
#include "process/RootExplorer.h"
#include "process/modCreateTicket.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "storage/Ticket.h"

namespace process {

namespace {

// Windows line break; it joins the two lines of the folder-failure message and ends the action
// text in fncGetTicketSubFolder.
const QString kCrLf = QStringLiteral("\r\n");

// The mail members of an item; 438 for another kind, as late binding would.
outlook::MailItem& asMail(const outlook::ItemPtr& item)
{
    // A failed cast means the item is another kind of item; raising NoSuchMember (438) lets a
    // caller that wraps the step in ignoreErrors skip only that step.
    auto* mail = dynamic_cast<outlook::MailItem*>(&vb::deref(item));
    if (!mail)
        vb::raiseError(vb::err::NoSuchMember);
    return *mail;
}

const storage::cOtherSettings& otherSettings()
{
    return vb::deref(vb::deref(storage::objSettings).OtherSettings);
}

void showFolderFailure()
{
    foundation::subShowMessage(foundation::objOutlook,
                               foundation::LNGFAILEDTOCREATESUBFOLDER + kCrLf + foundation::LNGCHECKPERM);
}

// A subfolder whose name is exactly strName, or nothing.
outlook::FolderPtr exactSubFolder(const outlook::FolderPtr& parent, const QString& strName)
{
    outlook::FolderPtr found;
    // Item finds names without regard to case and raises when nothing matches, so the error is
    // swallowed and a match in another case is dropped: looking up "12a" beside a folder "12A"
    // gives nothing.
    vb::ignoreErrors([&] { found = vb::deref(parent).Folders()->Item(strName); });
    if (found && found->Name() != strName)
        found.reset();
    return found;
}

}  // namespace

void subSendTicketMail(const std::shared_ptr<storage::cTicket>& objTicket, const QString& strRecipient,
                       uint8_t bytOutputOption, const outlook::ItemPtr& ouiTicketPost)
{
    // Every step that fails is skipped: the mail is still shown or printed
    // with what could be filled in.
    outlook::ItemPtr ouiMail;
    // Each step has its own ignoreErrors, so one failure does not stop the steps after it.
    vb::ignoreErrors([&] { ouiMail = vb::deref(foundation::objOutlook).CreateItem(outlook::olMailItem); });
    vb::ignoreErrors([&] {
        if (foundation::fncGetOutlookVersion() >= 10)
            vb::deref(ouiMail).set(QStringLiteral("BodyFormat"), vb::Variant(int32_t(outlook::olFormatHTML)));
    });
    vb::ignoreErrors([&] { vb::deref(ouiMail).set(QStringLiteral("HTMLBody"), vb::Variant(vb::deref(objTicket).ToHTML(bytOutputOption))); });
    // An empty recipient means printing: the mail is printed and never displayed, and it gets no
    // attachments, sender, sent folder, recipient or subject.
    if (strRecipient.isEmpty()) {
        vb::ignoreErrors([&] { vb::deref(ouiMail).PrintOut(); });
        // Clears the errors swallowed above, so none of them stays recorded after the return.
        vb::clearLastIgnoredError();
        return;
    }
    // Attachments are copied only when a ticket post is given; the parameter defaults to nullptr.
    if (ouiTicketPost) {
        foundation::subSetAction(QStringLiteral("Copying any attached files from the ticket to the outgoing email"));
        vb::ignoreErrors([&] { subCopyAttachements(ouiTicketPost, ouiMail); });
    }
    vb::ignoreErrors([&] { subSetMailSender(ouiMail); });
    vb::ignoreErrors([&] { subSetSentFolder(ouiMail); });
    // For an item that is no mail, asMail raises 438 and only the recipient is skipped.
    vb::ignoreErrors([&] { asMail(ouiMail).SetTo(strRecipient); });
    vb::ignoreErrors([&] {
        // For the subject "Printer jam" and ticket 1042 this gives "Ticket: Printer jam {1042}",
        // and fncGetTicketIDFromSubject reads 1042 back from it.
        vb::deref(ouiMail).SetSubject(QStringLiteral("Ticket: ") + vb::deref(objTicket).Subject + QStringLiteral(" {") + objTicket->TicketID +
                            QLatin1Char('}'));
    });
    // The mail is shown non-modally for the user to send; it is never sent from here.
    vb::ignoreErrors([&] { vb::deref(ouiMail).Display(vb::Variant(false)); });
    vb::clearLastIgnoredError();
}

void subSetMailSender(const outlook::ItemPtr& ouiMail)
{
    const QString strFrom = otherSettings().GetValue(QStringLiteral("EmailFrom"), 8).toString();
    if (strFrom.length() > 5) {
        asMail(ouiMail).SetSentOnBehalfOfName(strFrom);
        asMail(ouiMail).SetReplyRecipientNames(strFrom);
    }
}

void subSetSentFolder(const outlook::ItemPtr& ouiMail)
{
    // Only the value 1 turns the redirect on; any other value leaves the sent folder as it was.
    if (otherSettings().GetValue(QStringLiteral("EmailSubFolders"), 2).toLong() != 1)
        return;
    // Without the explorer watch this raises 91, which subSendTicketMail ignores.
    if (!objRootExplorer)
        vb::raiseError(vb::err::ObjectNotSet);
    // The watch folder is set up on first use; if it is still missing after setup, the sent folder
    // stays unchanged.
    if (!objRootExplorer->oufQlnSentItems)
        objRootExplorer->subSetupSentQln();
    if (objRootExplorer->oufQlnSentItems)
        asMail(ouiMail).SetSaveSentMessageFolder(objRootExplorer->oufQlnSentItems);
}

outlook::FolderPtr fncGetTicketFolder(const QString& strTicketID)
{
    outlook::FolderPtr ouiFolder;
    vb::ignoreErrors([&] { ouiFolder = exactSubFolder(foundation::objHelpDeskFolder, strTicketID); });
    // The client finds folders without regard to case: only a folder named
    // exactly by the number is the ticket's.
    if (!ouiFolder)
        vb::ignoreErrors([&] {
            ouiFolder = vb::deref(foundation::objHelpDeskFolder).Folders()->Add(strTicketID, vb::Variant(int32_t(6)));
        });
    vb::clearLastIgnoredError();
    // The user is told only when both the lookup and the creation failed; the message is shown
    // under ignoreErrors, so this function never raises.
    if (!ouiFolder)
        vb::ignoreErrors([] { showFolderFailure(); });
    return ouiFolder;
}

outlook::FolderPtr fncGetTicketSubFolder(const QString& strTicketID, const QString& strSubFolder)
{
    // Unlike fncGetTicketFolder, an error raised here is reported through subHandleError and gives
    // nothing.
    try {
        const outlook::FolderPtr ouiTicketFolder = fncGetTicketFolder(strTicketID);
        if (!ouiTicketFolder)
            return nullptr;
        foundation::subSetAction(QStringLiteral("Trying to acquire/create outlook sub folder with caption  = ") +
                                 strTicketID + kCrLf);
        // Looked up by name as the client finds it: a "received" someone
        // made by hand is the ticket's "Received" (the client would refuse
        // a second folder of that name anyway).
        outlook::FolderPtr ouiSubFolder;
        // The inner wrapper turns a failed lookup into a null folder so that Add is tried; the
        // outer wrapper catches a failing Add, which then shows the failure message.
        vb::ignoreErrors([&] {
            vb::ignoreErrors([&] { ouiSubFolder = ouiTicketFolder->Folders()->Item(strSubFolder); });
            if (!ouiSubFolder)
                ouiSubFolder = ouiTicketFolder->Folders()->Add(strSubFolder, vb::Variant(int32_t(6)));
        });
        vb::clearLastIgnoredError();
        if (!ouiSubFolder) {
            showFolderFailure();
            return nullptr;
        }
        return ouiSubFolder;
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("fncGetTicketSubFolder"));
        return nullptr;
    }
}

QString fncGetTicketIDFromSubject(const QString& strSubject)
{
    // With "Re: {12} {34}" the result is "12"; "{12" without a closing brace gives ""; "{}" also
    // gives "", the empty text between the braces.
    const qsizetype lngOpen = strSubject.indexOf(QLatin1Char('{'));
    if (lngOpen < 0)
        return {};
    const qsizetype lngClose = strSubject.indexOf(QLatin1Char('}'), lngOpen + 1);
    if (lngClose < 0)
        return {};
    return strSubject.mid(lngOpen + 1, lngClose - lngOpen - 1);
}

QStringList fncGetBraceTexts(const QString& strSubject)
{
    QStringList texts;
    // The search goes on after each closing brace, so braces are never nested: "{a{b}c}" yields
    // only "a{b".
    qsizetype lngFrom = 0;
    for (;;) {
        const qsizetype lngOpen = strSubject.indexOf(QLatin1Char('{'), lngFrom);
        if (lngOpen < 0)
            break;
        const qsizetype lngClose = strSubject.indexOf(QLatin1Char('}'), lngOpen + 1);
        // An unclosed "{" ends the walk but keeps the earlier pairs: "{1} {2" yields ["1"].
        if (lngClose < 0)
            break;
        texts << strSubject.mid(lngOpen + 1, lngClose - lngOpen - 1);
        lngFrom = lngClose + 1;
    }
    return texts;
}

}  // namespace process
