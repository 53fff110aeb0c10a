#pragma once
// Problem-type publishing: after OK has saved the settings, the settings
// window sends the names of every problem type to the web-form server
// ("PathToOnlineHelpDesk"), whose form offers them to callers.
#include <QString>

namespace settings {

// Posts strList (the problem-type names joined by "*", as GetProblemTypes
// gives them) to <base>/QlnSetCategories.asp?id=<list>, or to
// <base>/QlnSetCategories.asp when the list is empty. The base is the
// setting trimmed, less one trailing "/" or "\"; each name is
// percent-encoded (RFC 3986, UTF-8), the "*" between them is not. The
// request is asynchronous and the window's events run while it waits; the
// request's time-out ends a wait on a server that never answers.
// Returns "" when the reply holds "SUCCESS" (exact case) or when nothing
// was sent (no base), otherwise the reply text. Errors go to the error
// report as "fncWriteProblemTypesToXML".
QString fncWriteProblemTypesToXML(const QString& strList);

}  // namespace settings
