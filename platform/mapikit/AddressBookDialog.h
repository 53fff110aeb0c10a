#pragma once
// The address-book dialog a person answers (the kit's AddressBook when no
// scripted answers are installed).
#include "platform/mapikit/MapiKit.h"

#include <utility>
#include <vector>

namespace mapikit {

using AddressBookContent = std::vector<std::pair<QString, std::vector<AddressEntryPtr>>>;

// Shows the lists and their entries modally; returns the entry the person
// chose, or Nothing when the dialog was cancelled (or no window can be shown).
AddressEntryPtr runAddressBookDialog(const AddressBookCall& call, const AddressBookContent& lists);

}  // namespace mapikit
