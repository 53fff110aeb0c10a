// Lookup in the member tables of late-bound classes, and the bounds of the
// object models' 1-based collections.
#include "platform/vb/LateBinding.h"

namespace vb {

bool isMemberName(const QString& member, const char* name)
{
    return member.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
}

namespace detail {

MemberMatch matchMember(const MemberInfo& entry, const QString& member, CallType type, size_t argCount)
{
    // A read and a call are one thing to a late-bound caller; an assignment
    // reaches only the entry of its own kind.
    const auto reads = [](CallType kind) { return kind == CallType::Get || kind == CallType::Method; };
    const bool kindFits = entry.kind == type || (reads(entry.kind) && reads(type));
    if (!kindFits || !isMemberName(member, entry.name))
        return MemberMatch::None;
    if (argCount < static_cast<size_t>(entry.minArgs) || argCount > static_cast<size_t>(entry.maxArgs))
        return MemberMatch::WrongCount;
    return MemberMatch::Found;
}

void raiseWrongArgumentCount() { raiseError(err::WrongArgumentCount); }
void raiseNoSuchMember() { raiseError(err::NoSuchMember); }

}  // namespace detail

const Variant& optionalArg(const Args& args, size_t i)
{
    static const Variant empty;
    return i < args.size() ? args[i] : empty;
}

qsizetype itemPosition(int32_t index, qsizetype count, int32_t errorNumber)
{
    if (index < 1 || index > count)
        raiseError(errorNumber, QStringLiteral("Array index out of bounds."));
    return index - 1;
}

}  // namespace vb
