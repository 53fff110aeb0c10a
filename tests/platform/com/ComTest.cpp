#include "platform/com/Com.h"

#include <gtest/gtest.h>

namespace {
class Thing : public vb::Object {
public:
    QString typeName() const override { return "Thing"; }
    vb::Variant invoke(const QString& m, vb::CallType t, const std::vector<vb::Variant>& a) override
    {
        if (m.compare("fileVersion", Qt::CaseInsensitive) == 0)
            return int32_t(92300);
        return Object::invoke(m, t, a);
    }
};

int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const vb::Error& e) {
        return e.number();
    }
    return 0;
}
}  // namespace

TEST(Com, CreateByProgIdAndLateBinding)
{
    com::registerFactory("Test.Thing", [] { return std::make_shared<Thing>(); });
    auto obj = com::CreateObject("test.thing");
    EXPECT_EQ(com::CallByName(obj, "FILEVERSION", vb::CallType::Get).toLong(), 92300);
    EXPECT_EQ(errorOf([&] { com::CallByName(obj, "Nope", vb::CallType::Get); }), vb::err::NoSuchMember);
    EXPECT_EQ(errorOf([] { com::CallByName(nullptr, "x", vb::CallType::Get); }), vb::err::ObjectNotSet);
    EXPECT_EQ(errorOf([] { com::CreateObject("Missing.Thing"); }), vb::err::CannotCreateObject);

    com::blockProgId("Test.Thing");
    EXPECT_EQ(errorOf([] { com::CreateObject("Test.Thing"); }), vb::err::CannotCreateObject);
    com::unblockAll();
    EXPECT_NO_THROW(com::CreateObject("Test.Thing"));
    EXPECT_EQ(errorOf([] { com::GetObject("Outlook.Application"); }), vb::err::CannotCreateObject);
}
