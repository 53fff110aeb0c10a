// A tiny in-process server: a shared library exporting one factory. It takes
// the runtime (vb::Object, vb::Variant, vb::raiseError, the member-table lookup)
// from the host program that loads it, so objects cross the boundary as
// ordinary objects.
#include "platform/vb/LateBinding.h"
#include "tests/platform/com/TestServerApi.h"

namespace {
int g_instances = 0;

class Greeter : public comtest::IGreeter {
public:
    Greeter() { ++g_instances; }
    ~Greeter() override { --g_instances; }
    QString typeName() const override { return QStringLiteral("Greeter"); }
    QString greet(const QString& name) const override { return QStringLiteral("Hello, ") + name; }
    int instances() const override { return g_instances; }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;
};

const vb::Member<Greeter> kGreeterMembers[] = {
    {"FileVersion", vb::CallType::Get, 0, 0, [](Greeter&, const vb::Args&) { return int32_t(92300); }},
    {"Greet", vb::CallType::Method, 1, 1, [](Greeter& g, const vb::Args& a) { return g.greet(a[0].toString()); }},
};

vb::Variant Greeter::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kGreeterMembers, member, type, args);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) vb::Object* QuillonTestServerCreate(const char16_t* progId)
{
    const QString id = QString::fromUtf16(progId);
    if (id.endsWith(QLatin1String(".Greeter"), Qt::CaseInsensitive))
        return new Greeter;
    return nullptr;  // a class this server does not make
}
