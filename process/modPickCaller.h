#pragma once
// The caller picked in the address book through the MAPI kit: the name,
// business telephone, e-mail address and department (or company) of the
// person go into the ticket post's caller properties.
#include "platform/outlook/Outlook.h"

namespace process {

inline const QString kPickCallerTitle = QStringLiteral("Pick Caller");

// ouiItem: the ticket post. Every error is ignored; cancelling changes
// nothing. Without the kit the process ends.
void fncPickCaller(const outlook::ItemPtr& ouiItem);

}  // namespace process
