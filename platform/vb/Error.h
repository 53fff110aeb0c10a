#pragma once
// The runtime error model: every failing platform member throws vb::Error with
// the number the system's code tests (6 overflow, 13 type mismatch, 91 object
// not set, 438 no such member, HRESULTs such as 0x80070057 ...).
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <source_location>

namespace vb {

namespace err {
constexpr int32_t InvalidCall = 5;
constexpr int32_t Overflow = 6;
constexpr int32_t SubscriptOutOfRange = 9;
constexpr int32_t TypeMismatch = 13;
constexpr int32_t FileNotFound = 53;
constexpr int32_t FileAlreadyOpen = 55;
constexpr int32_t FileAlreadyExists = 58;
constexpr int32_t PermissionDenied = 70;
constexpr int32_t PathNotFound = 76;
constexpr int32_t ObjectNotSet = 91;
constexpr int32_t ObjectRequired = 424;
constexpr int32_t CannotCreateObject = 429;
constexpr int32_t NoSuchMember = 438;
constexpr int32_t WrongArgumentCount = 450;
constexpr int32_t KeyAlreadyAssociated = 457;
constexpr int32_t InvalidArgument = static_cast<int32_t>(0x80070057);
constexpr int32_t Unspecified = static_cast<int32_t>(0x80004005);
}  // namespace err

// The runtime's own text for a number ("Overflow", "Type mismatch", ...);
// empty for numbers it does not know.
QString standardDescription(int32_t number);

class Error : public std::exception {
public:
    Error() = default;
    explicit Error(int32_t number, QString description = {}, QString source = {}, int line = 0);

    int32_t number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    int line() const { return m_line; }
    void setLine(int line) { m_line = line; }
    void setSource(const QString& source) { m_source = source; }

    const char* what() const noexcept override;

private:
    int32_t m_number = 0;
    QString m_description;
    QString m_source;
    int m_line = 0;
    mutable std::string m_what;
};

// Raise a runtime error; the description defaults to the runtime's text.
[[noreturn]] void raiseError(int32_t number, const QString& description = {}, const QString& source = {},
                        std::source_location where = std::source_location::current());

// "On Error Resume Next" for one step: runs the step, swallows a vb::Error and
// reports whether the step went through. The last swallowed error is kept per
// thread (Err.Number after a step) for code that tests it.
bool ignoreErrors(const std::function<void()>& step);
const Error& lastIgnoredError();
void clearLastIgnoredError();

// A member reached through a reference that may be Nothing: the object, or
// error 91 as the language raises for a member call on Nothing.
template <class Ptr>
auto& deref(const Ptr& object)
{
    if (!object)
        raiseError(err::ObjectNotSet);
    return *object;
}

}  // namespace vb
