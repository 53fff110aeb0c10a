#pragma once
// Base of every platform object a Variant can hold ("Object" values). Typed
// code calls the C++ members directly; late-bound callers (CallByName, the
// few places the system reaches a member by its name) go through invoke().
#include <QString>
#include <memory>
#include <vector>

namespace vb {

class Variant;

enum class CallType { Method = 1, Get = 2, Let = 4, Set = 8 };

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;

    // The class name as TypeName() reports it ("MailItem", "Dictionary" ...).
    virtual QString typeName() const { return QStringLiteral("Object"); }

    // Late-bound member access; objects without the member raise 438.
    virtual Variant invoke(const QString& member, CallType type, const std::vector<Variant>& args);
};

using ObjectPtr = std::shared_ptr<Object>;

// Cast an object reference to the interface the caller needs: Nothing raises
// 91, an object of another kind raises 13.
template <class T>
std::shared_ptr<T> objectAs(const ObjectPtr& object);

}  // namespace vb
