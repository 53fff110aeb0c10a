// Callers the address book knows: a directory sender with address, phone and
// department, and a contact with name, address, phone and company.
#pragma once

#include "foundation/OutlookCode.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/vb/Object.h"

namespace testsupport {

// "Eve Exchange" <eve@example.org> (555-0101, Finance) in the directory and
// "Paul Personal" <paul@example.net> (555-0202, Paul & Co) among the contacts,
// whose item it returns.
inline std::shared_ptr<outlook::ContactItem> addDirectoryAndContactCallers(const QString& profile)
{
    outlook::store::addMailbox(profile, QStringLiteral("Eve Exchange"), QStringLiteral("eve@example.org"));
    mapikit::setDirectoryAttributes(profile, QStringLiteral("eve@example.org"), QStringLiteral("555-0101"),
                                    QStringLiteral("Finance"));
    auto contact = vb::objectAs<outlook::ContactItem>(
        foundation::objNameSpace->GetDefaultFolder(outlook::olFolderContacts)->Items()->Add(QStringLiteral("IPM.Contact")));
    contact->SetFullName(QStringLiteral("Paul Personal"));
    contact->SetEmail1Address(QStringLiteral("paul@example.net"));
    contact->SetBusinessTelephoneNumber(QStringLiteral("555-0202"));
    contact->SetCompanyName(QStringLiteral("Paul & Co"));
    contact->Save();
    return contact;
}

}  // namespace testsupport
