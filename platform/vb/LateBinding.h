#pragma once
// Late binding from a member table: the one way a platform class answers
// invoke() (CallByName, an add-in, a script reaching a member by its name).
// A class declares one table of its members and hands every late-bound call
// to it; nothing else is written per class.
//
// The contract of a table:
//  - Each entry is a member name, the kind of call it answers (CallType Get,
//    Let, Set or Method), the least and the most number of arguments it takes,
//    and a captureless lambda that receives the object and the arguments. A
//    lambda returning void answers Empty; any other result becomes a Variant.
//  - Names compare without regard to letter case ("count" finds "Count").
//  - A Get and a Method call reach an entry of kind Get or Method alike (a
//    caller's "obj.Member" may be either); a Let call reaches only a Let
//    entry, a Set call only a Set entry. A property that is read and assigned
//    has one entry per kind. The assigned value of a Let or Set is the last
//    argument and counts in the number of arguments.
//  - A member the table lacks, or lacks in the kind called, raises 438
//    "Object doesn't support this property or method".
//  - A member found in the kind called but given fewer or more arguments than
//    the entry takes raises 450 "Wrong number of arguments or invalid property
//    assignment". Optional arguments that were left out read as Empty through
//    optionalArg().
//  - A class built on a base that answers late-bound calls too asks its own
//    table with tryInvokeMember() and passes what it lacks on to the base's
//    table (tryInvokeMember again) or the base's invoke().
//
// Example:
//   namespace {
//   using enum vb::CallType;
//   const vb::Member<Dictionary> kDictionaryMembers[] = {
//       {"Count", Get, 0, 0, [](Dictionary& d, const vb::Args&) { return d.Count(); }},
//       {"Item", Get, 1, 1, [](Dictionary& d, const vb::Args& a) { return d.Item(a[0]); }},
//       {"Item", Let, 2, 2, [](Dictionary& d, const vb::Args& a) { d.setItem(a[0], a[1]); }},
//       {"RemoveAll", Method, 0, 0, [](Dictionary& d, const vb::Args&) { d.RemoveAll(); }},
//   };
//   }  // namespace
//
//   vb::Variant Dictionary::invoke(const QString& member, vb::CallType type, const vb::Args& args)
//   {
//       return vb::invokeMember(*this, kDictionaryMembers, member, type, args);
//   }
//
// A table that needs the class's private members is declared as a static
// const inside invoke() instead.
//
// Collections of the object models count from 1: itemPosition() turns such an
// index into a position and raises the bounds error the model uses.
#include "platform/vb/Variant.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace vb {

using Args = std::vector<Variant>;

// What every entry holds apart from its function.
struct MemberInfo {
    const char* name;  // as the object model spells it; compared without case
    CallType kind;
    int minArgs;
    int maxArgs;
};

template <class T>
struct Member : MemberInfo {
    using Function = Variant (*)(T& self, const Args& args);

    template <class F>
    constexpr Member(const char* name, CallType kind, int minArgs, int maxArgs, F)
        : MemberInfo{name, kind, minArgs, maxArgs}, call(&answer<F>)
    {
        static_assert(std::is_empty_v<F> && std::is_default_constructible_v<F>,
                      "a member table entry is a captureless lambda");
    }

    Function call;

private:
    template <class F>
    static Variant answer(T& self, const Args& args)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<F, T&, const Args&>>) {
            F{}(self, args);
            return {};
        } else {
            return Variant(F{}(self, args));
        }
    }
};

// Whether a late-bound name is the member `name` (letter case ignored).
bool isMemberName(const QString& member, const char* name);

namespace detail {
enum class MemberMatch { None, Found, WrongCount };
MemberMatch matchMember(const MemberInfo& entry, const QString& member, CallType type, size_t argCount);
[[noreturn]] void raiseWrongArgumentCount();
[[noreturn]] void raiseNoSuchMember();
}  // namespace detail

// The table's answer to a late-bound call, or nothing when the table lacks
// the member in the kind called (the caller falls back to its base). Raises
// 450 for a member found with the wrong number of arguments.
template <class T>
std::optional<Variant> tryInvokeMember(T& self, std::type_identity_t<std::span<const Member<T>>> table,
                                       const QString& member, CallType type, const Args& args)
{
    bool wrongCount = false;
    for (const Member<T>& entry : table) {
        switch (detail::matchMember(entry, member, type, args.size())) {
        case detail::MemberMatch::Found: return entry.call(self, args);
        case detail::MemberMatch::WrongCount: wrongCount = true; break;
        case detail::MemberMatch::None: break;
        }
    }
    if (wrongCount)
        detail::raiseWrongArgumentCount();
    return std::nullopt;
}

// The whole invoke() of a class answered by one table: the table's answer,
// or 438 when it lacks the member in the kind called.
template <class T>
Variant invokeMember(T& self, std::type_identity_t<std::span<const Member<T>>> table, const QString& member,
                     CallType type, const Args& args)
{
    if (std::optional<Variant> answer = tryInvokeMember(self, table, member, type, args))
        return *std::move(answer);
    detail::raiseNoSuchMember();
}

// Argument i of a late-bound call, Empty when the caller left it out.
const Variant& optionalArg(const Args& args, size_t i);

// The 0-based position of a 1-based collection index among `count` items;
// an index outside 1..count raises `errorNumber` with "Array index out of
// bounds." (each object model raises its own number for it).
qsizetype itemPosition(int32_t index, qsizetype count, int32_t errorNumber);

}  // namespace vb
