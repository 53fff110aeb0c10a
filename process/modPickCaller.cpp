// fncPickCaller: the caller of a ticket from the address book.
#include "process/modPickCaller.h"

#include "foundation/ErrorHandling.h"
#include "foundation/Kit.h"
#include "foundation/OutlookCode.h"
#include "platform/com/Com.h"
#include "platform/mapikit/MapiKit.h"
#include "process/Nothing.h"

namespace process {

namespace {
// Reads a property by name (a Get call) with any arguments, as in Item(1) or Fields(tag).
vb::Variant get(const vb::ObjectPtr& object, const char* member, const std::vector<vb::Variant>& args = {})
{
    return com::CallByName(must(object), QString::fromLatin1(member), vb::CallType::Get, args);
}
}  // namespace

void fncPickCaller(const outlook::ItemPtr& ouiItem)
{
    using namespace foundation;
    // The kit is no option here: without it the process ends in order.
    if (!fncKitAvailable())
        subEnd();
    // objEntry stays null when the dialog is cancelled, returns no recipients or fails; in each of
    // these cases no caller value is written.
    vb::ObjectPtr objEntry;
    vb::ignoreErrors([&] {
        const vb::ObjectPtr recipients =
            com::CallByName(objMAPIUtils, QStringLiteral("AddressBook"), vb::CallType::Method,
                            {vb::Variant(), kPickCallerTitle, true, true, int32_t(1), QStringLiteral("=>"), QString(),
                             QString()})
                .toObject();
        // Only the first recipient picked is used.
        if (get(recipients, "Count").toLong() > 0)
            objEntry = get(get(recipients, "Item", {int32_t(1)}).toObject(), "AddressEntry").toObject();
    });
    if (objEntry) {
        // Quiet: a value the post will not take (it was closed or deleted
        // meanwhile) is skipped, never reported.
        auto set = [&](const char* name, const vb::Variant& value) {
            vb::ignoreErrors(
                [&] { subSetOutlookValue(ouiItem, QString::fromLatin1(name), value.toString(), vbString, true); });
        };
        QString type;
        vb::ignoreErrors([&] { type = get(objEntry, "Type").toString(); });
        // For an Exchange entry ("EX") the details are read as MAPI fields by property tag; any
        // other entry is matched to a contact instead.
        if (type == QLatin1String("EX")) {
            auto field = [&](int32_t tag) {
                vb::Variant value;
                // A field the entry lacks leaves the Variant empty, and that empty value is what
                // gets set.
                vb::ignoreErrors([&] { value = get(objEntry, "Fields", {tag}); });
                return value;
            };
            vb::Variant name;
            vb::ignoreErrors([&] { name = get(objEntry, "Name"); });
            set("Caller name", name);
            set("Caller phone", field(mapikit::PR_BUSINESS_TELEPHONE_NUMBER));
            set("Caller email", field(mapikit::PR_SMTP_ADDRESS));
            set("Caller category", field(mapikit::PR_DEPARTMENT_NAME));
        } else if (const outlook::ContactItemPtr contact = fncFindContactForEntry(objEntry)) {
            vb::ignoreErrors([&] {
                // The e-mail address is read through a SafeContactItem that wraps the contact
                // fetched again by entry id and store id; if any of this fails, only the caller
                // email is left unset.
                const vb::ObjectPtr safe = com::CreateObject(QStringLiteral("SafeVeldmark.SafeContactItem"));
                const outlook::ItemPtr item = com::CallByName(objMAPIUtils, QStringLiteral("GetItemFromID"),
                                                              vb::CallType::Method,
                                                              {contact->EntryID(), must(contact->Parent())->StoreID()})
                                                  .toObjectAs<outlook::ItemBase>();
                com::CallByName(safe, QStringLiteral("Item"), vb::CallType::Set, {vb::ObjectPtr(must(item))});
                set("Caller email", get(safe, "Email1Address"));
            });
            set("Caller name", contact->FullName());
            set("Caller phone", contact->BusinessTelephoneNumber());
            set("Caller category", contact->CompanyName());
        }
    }
    // The post's inspector is brought forward whether or not a caller was picked.
    vb::ignoreErrors([&] { must(must(ouiItem)->GetInspector())->Activate(); });
    vb::clearLastIgnoredError();
    // The kit is cleaned up on every path that reaches the end.
    subKitCleanup();
}

}  // namespace process
