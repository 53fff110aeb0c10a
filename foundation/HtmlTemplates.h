#pragma once
// The four built-in HTML templates, in the language loaded at the moment of
// the call. The tags in square brackets are filled by their callers.
#include <QString>

namespace foundation {

QString fncTicketHTMLTemplate();
QString fncDefaultBodyHTML();
QString fncPrintOutHTML();
QString fncEmailHTML();

}  // namespace foundation
