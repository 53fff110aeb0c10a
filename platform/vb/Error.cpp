/*
 * Maps error numbers to the runtime's texts, builds and throws vb::Error, and runs one step while
 * catching such an error. The constructor falls back to standardDescription() when no text is
 * given, so raiseError() and a bare Error(number) carry the same text. ignoreErrors() copies each
 * caught Error into one per-thread slot, and lastIgnoredError() reads that slot until the next
 * caught error or clearLastIgnoredError() replaces it.
 */
#include "platform/vb/Error.h"

namespace vb {

QString standardDescription(int32_t number)
{
    // A number missing from this switch gives an empty text, so an Error made without a
    // description then has none.
    switch (number) {
    case 3: return QStringLiteral("Return without GoSub");
    case 5: return QStringLiteral("Invalid procedure call or argument");
    case 6: return QStringLiteral("Overflow");
    case 7: return QStringLiteral("Out of memory");
    case 9: return QStringLiteral("Subscript out of range");
    case 11: return QStringLiteral("Division by zero");
    case 13: return QStringLiteral("Type mismatch");
    case 52: return QStringLiteral("Bad file name or number");
    case 53: return QStringLiteral("File not found");
    case 55: return QStringLiteral("File already open");
    case 58: return QStringLiteral("File already exists");
    case 62: return QStringLiteral("Input past end of file");
    case 70: return QStringLiteral("Permission denied");
    case 75: return QStringLiteral("Path/File access error");
    case 76: return QStringLiteral("Path not found");
    case 91: return QStringLiteral("Object variable or With block variable not set");
    case 94: return QStringLiteral("Invalid use of Null");
    case 424: return QStringLiteral("Object required");
    case 429: return QStringLiteral("ActiveX component can't create object");
    case 438: return QStringLiteral("Object doesn't support this property or method");
    case 450: return QStringLiteral("Wrong number of arguments or invalid property assignment");
    case 457: return QStringLiteral("This key is already associated with an element of this collection");
    // The cast makes these cases compare equal to the negative values that err::InvalidArgument
    // and err::Unspecified hold.
    case static_cast<int32_t>(0x80070057): return QStringLiteral("The parameter is incorrect.");
    case static_cast<int32_t>(0x80004005): return QStringLiteral("Unspecified error");
    default: return {};
    }
}

// An empty description is replaced by the standard one: Error(6) reads "Overflow", Error(6, "Too
// big") keeps "Too big", and Error(12345) stays empty.
Error::Error(int32_t number, QString description, QString source, int line)
    : m_number(number)
    , m_description(description.isEmpty() ? standardDescription(number) : std::move(description))
    , m_source(std::move(source))
    , m_line(line)
{
}

const char* Error::what() const noexcept
{
    // The text is rebuilt on each call, for example "Overflow (6)". It lives in a mutable member
    // so that a const method can hand out a pointer, and that pointer holds only until the next
    // what() call or until the Error is destroyed.
    m_what = QStringLiteral("%1 (%2)").arg(m_description).arg(m_number).toStdString();
    return m_what.c_str();
}

void raiseError(int32_t number, const QString& description, const QString& source, std::source_location where)
{
    // The line comes from the default source_location argument, so it is the caller's line and not
    // this one.
    throw Error(number, description, source, static_cast<int>(where.line()));
}

namespace {
// The slot starts as a default Error: number 0 and empty texts.
thread_local Error t_lastIgnored;
}

bool ignoreErrors(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const Error& e) {
        // Only vb::Error is caught; other exceptions pass through. A step that succeeds leaves the
        // previous error in the slot.
        t_lastIgnored = e;
        return false;
    }
}

const Error& lastIgnoredError() { return t_lastIgnored; }
void clearLastIgnoredError() { t_lastIgnored = Error(); }

}  // namespace vb
