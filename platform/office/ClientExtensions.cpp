// The office layer joined to the mail client in every program that links the
// library: the office members of the client's windows (CommandBars,
// ModifiedFormPages) for late binding, and the poll of the office events.
#include "platform/office/CommandBars.h"
#include "platform/office/FormPages.h"
#include "platform/office/detail/OfficeSession.h"
#include "platform/vb/LateBinding.h"

namespace office {

namespace {
// Late binding of the office members of the client's windows; a call with
// arguments goes to the collection's default member (Item).
std::optional<vb::Variant> windowMember(const vb::ObjectPtr& window, const QString& member, vb::CallType type,
                                        const std::vector<vb::Variant>& args)
{
    vb::ObjectPtr answer;
    if (auto explorer = std::dynamic_pointer_cast<outlook::Explorer>(window)) {
        if (vb::isMemberName(member, "CommandBars"))
            answer = CommandBars(explorer);
    } else if (auto inspector = std::dynamic_pointer_cast<outlook::Inspector>(window)) {
        if (vb::isMemberName(member, "CommandBars"))
            answer = CommandBars(inspector);
        else if (vb::isMemberName(member, "ModifiedFormPages"))
            answer = ModifiedFormPages(inspector);
    }
    if (!answer)
        return std::nullopt;
    if (!args.empty())
        return answer->invoke(QStringLiteral("Item"), vb::CallType::Get, args);
    return vb::Variant(answer);
}
}  // namespace

void registerClientExtensions()
{
    static const bool done = [] {
        outlook::registerPoller(QStringLiteral("office"), [](const outlook::SessionPtr& session) {
            if (auto office = detail::OfficeSession::find(session))
                office->poll();
        });
        outlook::registerWindowMemberExtension(QStringLiteral("office"), windowMember);
        return true;
    }();
    (void)done;
}

}  // namespace office

// Programs that link the library reach the office members by late binding
// alone, so the linker keeps this unit (see the library's link options).
extern "C" void quillon_office_link_anchor() {}

namespace {
const bool g_officeRegistered = [] {
    office::registerClientExtensions();
    return true;
}();
}  // namespace
