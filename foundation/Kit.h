#pragma once
// Wrappers of the MAPI kit ("SafeVeldmark.*", created by ProgID and used late
// bound): the program-wide utility object, the availability test with its
// one offer to install the client tools, the sender's name of a mail and the
// contact behind an address-book entry.
#include "platform/outlook/Outlook.h"
#include "platform/vb/Variant.h"

#include <QString>

namespace foundation {

// The kit's utility object; null until created, emptied by subKitCleanup.
extern vb::ObjectPtr objMAPIUtils;

bool fncKitAvailable();
void subKitCleanup();
void subOfferClientToolsInstall();
// ouiMail: a mail, or a post (the sender of either is read alike).
QString fncGetSenderName(const outlook::ItemPtr& ouiMail);
// objEntry: an address entry (the kit's, reached late bound: ID, Address).
outlook::ContactItemPtr fncFindContactForEntry(const vb::ObjectPtr& objEntry);

// Tests: a new process's kit state.
void resetKitForTests();

}  // namespace foundation
