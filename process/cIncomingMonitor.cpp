// cIncomingMonitor: the item-added handler of a monitored mail folder and
// the removal of its marker post at the monitor's end.
#include "process/cIncomingMonitor.h"

#include "foundation/ErrorHandling.h"
#include "foundation/Kit.h"
#include "platform/vb/Error.h"
#include "process/modCreateTicket.h"
#include "process/modOutput.h"
#include "storage/Database.h"
#include "storage/Settings.h"

namespace process {

void cIncomingMonitor::setItems(const outlook::ItemsPtr& items)
{
    m_itemAdd.disconnect();
    ouiItems = items;
    if (ouiItems)
        m_itemAdd = ouiItems->ItemAdd().connect([this](const outlook::ItemPtr& ouiItem) { ouiItems_ItemAdd(ouiItem); });
}

void cIncomingMonitor::Class_Terminate()
{
    m_itemAdd.disconnect();
    // A marker post someone has already removed, or that another process
    // has taken over, is let be.
    vb::ignoreErrors([&] {
        if (ouiFlagItem && fncTextProperty(ouiFlagItem, kWatchedByProperty) == strOwner)
            ouiFlagItem->Delete();
    });
    vb::clearLastIgnoredError();
    ouiFlagItem.reset();
    ouiItems.reset();
}

void cIncomingMonitor::ouiItems_ItemAdd(const outlook::ItemPtr& ouiItem)
{
    std::shared_ptr<storage::cOtherSettings> settings;
    bool blnSubFolders = false;
    try {
        settings = vb::deref(storage::objSettings).OtherSettings;
        blnSubFolders = vb::deref(settings).GetValue(QStringLiteral("EmailSubFolders"), 2).toLong() == 1;
        const QString strClass = vb::deref(ouiItem).MessageClass().toUpper().left(8);
        if (strClass != QLatin1String("IPM.NOTE") && strClass != QLatin1String("IPM.POST"))
            return;
        if (ouiItem->Subject() == kMarkerSubject)
            return;
        // The copy a conversion makes for "Received" passes through this
        // folder: its subject may name the ticket just made ("Printer {12}"
        // becoming ticket 12), yet it is no reply.
        if (fncIsConversionCopy(ouiItem))
            return;
        const QString strTicketID = blnSubFolders ? fncGetReplyTicketID(ouiItem->Subject()) : QString();
        if (!strTicketID.isEmpty()) {
            // A reply is filed with its ticket; nothing happens when the
            // ticket's folder cannot be had. It is filed by one process: this
            // watch claims it as a scan does, so a reply another process has
            // claimed, or has filed already (a queued event of a reply gone
            // from this folder), is left to that process. Its entry's time
            // is named on it before the entry is written, and a reply filed
            // here keeps no marker, as before.
            if (vb::deref(ouiItem->Parent()).EntryID() != vb::deref(ouiItems->Parent()).EntryID() || !fncIsNewEmail(ouiItem))
                return;
            const outlook::FolderPtr ouiReceived = fncGetTicketSubFolder(strTicketID, kReceivedFolder);
            if (!ouiReceived || !fncClaimItem(ouiItem))
                return;
            const ClaimInHand claim(ouiItem);
            if (fncAddReplyWorkEntry(ouiItem, strTicketID))
                fncMoveEndingClaim(ouiItem, ouiReceived, true);
            return;
        }
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("ouiItems.ItemAdd"));
        return;
    }
    // The conversion: a step that fails leaves the item in the state it
    // reached.
    vb::ignoreErrors([&] {
        if (!ouiItem->BillingInformation().isEmpty())
            return;
        if (!fncClaimItem(ouiItem))  // another process claimed it first
            return;
        const ClaimInHand claim(ouiItem);
        QString strNewID;
        vb::ignoreErrors([&] { strNewID = fncCreateSingleTicket(ouiItem); });
        if (!strNewID.isEmpty()) {
            vb::ignoreErrors([&] {
                subFinishConversion(ouiItem, vb::deref(ouiItems).Parent(), strNewID,
                                    settings->GetValue(QStringLiteral("ConvertedEmailMessage"), 8).toString().length() > 0);
            });
        } else {
            vb::ignoreErrors([&] { subReleaseClaim(ouiItem); });
        }
        // Whatever state the item reached, it is its own now: a failure
        // part-way is never taken over.
        subEndClaim(ouiItem);
    });
    vb::clearLastIgnoredError();
}

}  // namespace process
