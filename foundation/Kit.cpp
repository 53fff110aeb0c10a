// MAPI kit wrappers: availability, clean-up, set-up offer, sender name and
// the contact behind an address-book entry. Every kit member is reached late
// bound, with errors skipped.
#include "foundation/Kit.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/com/Com.h"
#include "platform/ui/MsgBox.h"

#include <optional>

namespace foundation {

// Created by the first successful fncKitAvailable and shared by every later call; subKitCleanup
// and resetKitForTests empty it.
vb::ObjectPtr objMAPIUtils;

namespace {

// Set after one failed creation, so later calls return false at once without offering the install
// again. Only resetKitForTests clears it.
bool& kitFailed()
{
    static bool failed = false;
    return failed;
}

// Reads a property by name, late bound.
vb::Variant get(const vb::ObjectPtr& object, const char* member)
{
    return com::CallByName(object, QString::fromLatin1(member), vb::CallType::Get);
}

// Item := object: a Set where the kit takes one, else a Let.
void setItem(const vb::ObjectPtr& safeItem, const vb::ObjectPtr& item)
{
    // Set is tried first. Only a NoSuchMember error switches to Let; any other error goes on to
    // the caller's ignoreErrors.
    try {
        com::CallByName(safeItem, QStringLiteral("Item"), vb::CallType::Set, {vb::Variant(item)});
    } catch (const vb::Error& e) {
        if (e.number() != vb::err::NoSuchMember)
            throw;
        com::CallByName(safeItem, QStringLiteral("Item"), vb::CallType::Let, {vb::Variant(item)});
    }
}

// The item of that identifier, in the helpdesk folder's store first, then
// in any store; null when none is a contact.
outlook::ContactItemPtr contactById(const QString& entryId)
{
    // An empty identifier, as idCut gives for a short entry ID, is never looked up.
    if (entryId.isEmpty())
        return nullptr;
    outlook::ItemPtr item;
    vb::ignoreErrors([&] {
        // Without a helpdesk folder the store identifier is empty. If the first lookup fails, the
        // second one searches without a store.
        item = objNameSpace->GetItemFromID(entryId, objHelpDeskFolder ? objHelpDeskFolder->StoreID() : QString());
    });
    if (!item)
        vb::ignoreErrors([&] { item = objNameSpace->GetItemFromID(entryId); });
    // An item that is not a contact casts to null, just as no item does.
    return std::dynamic_pointer_cast<outlook::ContactItem>(item);
}

outlook::FolderPtr folderById(const QString& entryId)
{
    outlook::FolderPtr folder;
    vb::ignoreErrors([&] { folder = objNameSpace->GetFolderFromID(entryId); });
    return folder;
}

// The first `take` of the last `fromEnd` characters of an identifier; none
// when the identifier is shorter than that (no identifier to look up).
std::optional<QString> idCut(const QString& id, qsizetype fromEnd, qsizetype take)
{
    // For example, a 60-character id with fromEnd 54 and take 48 gives characters 7 to 54. An id
    // of exactly fromEnd characters yields its first take characters.
    if (id.size() < fromEnd)
        return std::nullopt;
    return id.right(fromEnd).left(take);
}

outlook::ContactItemPtr contactByAddress(const outlook::FolderPtr& folder, const QString& address)
{
    outlook::ItemPtr item;
    vb::ignoreErrors([&] {
        QString quoted = address;
        // Single quotes are doubled, so an address such as a'b@c stays inside the quoted
        // restriction.
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        item = folder->Items()->Find(QStringLiteral("[Email1Address] ='") + quoted + QStringLiteral("'"));
    });
    return std::dynamic_pointer_cast<outlook::ContactItem>(item);
}

}  // namespace

bool fncKitAvailable()
{
    // A remembered failure wins over everything, then an existing object; only otherwise is
    // creation tried.
    if (kitFailed())
        return false;
    if (objMAPIUtils)
        return true;
    vb::ignoreErrors([] { objMAPIUtils = com::CreateObject(QStringLiteral("SafeVeldmark.MAPIUtils")); });
    vb::clearLastIgnoredError();
    if (!objMAPIUtils) {
        // The install offer comes before the flag is set; accepting it ends the program inside
        // subOfferClientToolsInstall.
        subOfferClientToolsInstall();
        kitFailed() = true;
        return false;
    }
    return true;
}

void subKitCleanup()
{
    if (objMAPIUtils) {
        // A failing Cleanup is skipped, and the object is released either way.
        vb::ignoreErrors([] { com::CallByName(objMAPIUtils, QStringLiteral("Cleanup"), vb::CallType::Method); });
        vb::clearLastIgnoredError();
    }
    objMAPIUtils.reset();
}

void subOfferClientToolsInstall()
{
    // Anything but Yes returns with nothing done; 4 asks for the Yes/No buttons.
    if (fncAskYesNo(objOutlook, LNGHDCLIENTTOOLS + QStringLiteral("\r\n") + LNGINSTALLNOW, 4) != ui::vbYes)
        return;
    subShowMessage(objOutlook, LNGRESTARTOUTLOOK);
    QString folder;
    vb::ignoreErrors([&] {
        const QString homePage = objHelpDeskFolder->WebViewURL();
        // The installer's folder comes from the helpdesk home page: its folder part, minus its
        // first five characters and any trailing slash. If that fails, the folder stays empty and
        // the installer is still started.
        folder = fncStripTrailingSlash(fncGetFolderPart(homePage).mid(5));
    });
    vb::clearLastIgnoredError();
    subShellInvokeVerb(folder, QStringLiteral("QuillonClientTools.exe"), QString());
    // The program ends right after the installer is started.
    subEnd();
}

QString fncGetSenderName(const outlook::ItemPtr& ouiMail)
{
    QString name;
    vb::ignoreErrors([&] {
        // An unavailable kit leaves the name empty; the check itself may offer the install.
        if (!fncKitAvailable())
            return;
        // A fresh wrapper is made for each call; the mail is put into it and the Name of its
        // Sender is read.
        const vb::ObjectPtr safeMail = com::CreateObject(QStringLiteral("SafeVeldmark.SafeMailItem"));
        setItem(safeMail, ouiMail);
        const vb::ObjectPtr sender = get(safeMail, "Sender").toObject();
        name = get(sender, "Name").toString();
    });
    vb::clearLastIgnoredError();
    return name;
}

outlook::ContactItemPtr fncFindContactForEntry(const vb::ObjectPtr& objEntry)
{
    outlook::ContactItemPtr contact;
    vb::ignoreErrors([&] {
        const vb::ObjectPtr lists = com::CreateObject(QStringLiteral("SafeVeldmark.AddressLists"));
        const QString entryId = get(objEntry, "ID").toString();
        // An entry identifier shorter than 54 characters holds no item
        // identifier: only the e-mail restriction can find its contact.
        QString itemId = idCut(entryId, 54, 48).value_or(QString());
        const int32_t count = get(lists, "Count").toLong();
        // With no address lists, nothing is searched and the result is null.
        if (count == 0)
            return;
        QString address;
        // The address is read on its own, so an entry without one still allows lookups by
        // identifier.
        vb::ignoreErrors([&] { address = get(objEntry, "Address").toString(); });
        for (int32_t i = 0; i <= count; ++i) {
            QString listId;
            // A list whose item or ID cannot be read is skipped, and the loop moves on.
            if (!vb::ignoreErrors([&] {
                    const vb::ObjectPtr list =
                        com::CallByName(lists, QStringLiteral("Item"), vb::CallType::Method, {i}).toObject();
                    listId = get(list, "ID").toString();
                }))
                continue;
            // Each list is tried as a folder twice: first by the last 48 characters of its ID,
            // falling back to the whole ID, then by its last 92 characters.
            outlook::FolderPtr folder = folderById(listId.right(48));
            if (!folder)
                folder = folderById(listId);
            if (folder) {
                // A match by identifier ends the search at once. A match by address is only kept,
                // so a later list's match of either kind replaces it.
                if (auto found = contactById(itemId)) {
                    contact = found;
                    break;
                }
                if (auto found = contactByAddress(folder, address))
                    contact = found;
            }
            folder = folderById(listId.right(92));
            if (folder) {
                if (auto found = contactById(itemId)) {
                    contact = found;
                    break;
                }
                // The second form tries the longer cut: 140 characters starting 146 from the end.
                // A shorter entry ID keeps the earlier itemId, and the change holds for all later
                // lists.
                if (const auto longId = idCut(entryId, 146, 140))
                    itemId = *longId;
                if (auto found = contactById(itemId)) {
                    contact = found;
                    break;
                }
                if (auto found = contactByAddress(folder, address))
                    contact = found;
            }
        }
    });
    vb::clearLastIgnoredError();
    return contact;
}

void resetKitForTests()
{
    // Returns both kit states to those of a new process.
    objMAPIUtils.reset();
    kitFailed() = false;
}

}  // namespace foundation
