/*
 * Tests how the com layer creates objects and reaches their members by name. There are three
 * paths: factories registered under a progId, classes that a ClassRegistrations table maps to a
 * shared library and an exported factory symbol, and running objects that GetObject finds through
 * a registered provider. Thing answers a single property through a member table. TestRegistrations
 * stores lowercase keys and lowercases each lookup, so progIds match in any case. Factories,
 * registrations, blocks and App().path are set through free functions, so each test undoes what it
 * changed before it ends. Blocking a progId hides it from factories, servers and running objects
 * alike until it is unblocked.
 */
#include "platform/com/Com.h"
#include "platform/vb/Runtime.h"
#include "tests/platform/com/TestServerApi.h"

#include <QFileInfo>
#include <QHash>
#include "platform/vb/Collection.h"
#include "platform/vb/LateBinding.h"
#include <gtest/gtest.h>
#include "tests/support/TestSupport.h"

namespace {
// A minimal late-bound object: its one property is found by name through vb::invokeMember, and any
// other name takes invokeMember's error path, which the test expects to be NoSuchMember.
class Thing : public vb::Object {
public:
    QString typeName() const override { return "Thing"; }
    vb::Variant invoke(const QString& m, vb::CallType t, const std::vector<vb::Variant>& a) override
    {
        // Static, so the table is built once and shared by every Thing; the lambda ignores its
        // object and arguments and returns a fixed 32-bit value that the test reads back with
        // toLong.
        static const vb::Member<Thing> members[] = {
            {"FileVersion", vb::CallType::Get, 0, 0, [](Thing&, const vb::Args&) { return int32_t(92300); }},
        };
        // The name is matched without regard to case, since the test calls "FILEVERSION" and still
        // gets the value.
        return vb::invokeMember(*this, members, m, t, a);
    }
};

using testsupport::errorOf;

// Class registrations as a test installs them (the registry store provides
// them in the programs).
class TestRegistrations : public com::ClassRegistrations {
public:
    QHash<QString, com::ServerRegistration> map;
    // The argument is lowercased before the lookup, so the keys in map must be inserted in
    // lowercase or they never match; nullopt means the class is unknown, and CreateObject reports
    // that as CannotCreateObject.
    std::optional<com::ServerRegistration> find(const QString& progId) const override
    {
        const auto it = map.constFind(progId.toLower());
        if (it == map.constEnd())
            return std::nullopt;
        return *it;
    }
};

// The path of the server library, taken from the QUILLON_COM_TESTSERVER macro; the second test
// asserts that the file exists before it uses it.
const QString kServer = QStringLiteral(QUILLON_COM_TESTSERVER);
}  // namespace

TEST(Com, CreateByProgIdAndLateBinding)
{
    // The factory is registered in mixed case and created in lowercase, so factory lookup ignores
    // case too.
    com::registerFactory("Test.Thing", [] { return std::make_shared<Thing>(); });
    auto obj = com::CreateObject("test.thing");
    EXPECT_EQ(com::CallByName(obj, "FILEVERSION", vb::CallType::Get).toLong(), 92300);
    EXPECT_EQ(errorOf([&] { com::CallByName(obj, "Nope", vb::CallType::Get); }), vb::err::NoSuchMember);
    EXPECT_EQ(errorOf([] { com::CallByName(nullptr, "x", vb::CallType::Get); }), vb::err::ObjectNotSet);
    EXPECT_EQ(errorOf([] { com::CreateObject("Missing.Thing"); }), vb::err::CannotCreateObject);
    // CreateObjectAs checks the type of the created object: a Thing is no Collection, so the call
    // raises TypeMismatch rather than returning null.
    EXPECT_EQ(errorOf([] { com::CreateObjectAs<vb::Collection>("Test.Thing"); }), vb::err::TypeMismatch);

    // A block hides the factory without removing it: isRegistered turns false and creation fails,
    // yet unblockAll brings it back at once.
    com::blockProgId("Test.Thing");
    EXPECT_FALSE(com::isRegistered("Test.Thing"));
    EXPECT_EQ(errorOf([] { com::CreateObject("Test.Thing"); }), vb::err::CannotCreateObject);
    com::unblockAll();
    EXPECT_NO_THROW(com::CreateObject("Test.Thing"));
    // Only unregistering really removes the factory, which leaves none behind for later tests.
    com::unregisterFactory("Test.Thing");
    EXPECT_EQ(errorOf([] { com::CreateObject("Test.Thing"); }), vb::err::CannotCreateObject);
}

TEST(Com, InProcessServerFromASharedLibrary)
{
    ASSERT_TRUE(QFileInfo::exists(kServer));
    auto regs = std::make_shared<TestRegistrations>();
    // Each row gives the library path and the exported factory symbol. unknownclass loads the same
    // library, but the server's factory returns null for any progId that does not end in
    // ".Greeter", and that must surface as CannotCreateObject.
    regs->map.insert("quillontest.greeter", {kServer, "QuillonTestServerCreate"});
    regs->map.insert("quillontest.unknownclass", {kServer, "QuillonTestServerCreate"});
    // A symbol the library does not export; the next row names a library file that does not exist.
    // Each fails at a different stage of creation.
    regs->map.insert("quillontest.nosymbol", {kServer, "NoSuchFactory"});
    regs->map.insert("quillontest.nolibrary", {kServer + ".missing", "QuillonTestServerCreate"});
    com::setClassRegistrations(regs);

    EXPECT_TRUE(com::isRegistered("QuillonTest.Greeter"));
    {
        // The object arrives with the typed interface from TestServerApi.h, so calls made directly
        // and calls made by name reach the same Greeter.
        auto greeter = com::CreateObjectAs<comtest::IGreeter>("QuillonTest.Greeter");
        EXPECT_EQ(greeter->greet("Ann"), "Hello, Ann");
        EXPECT_EQ(greeter->typeName(), "Greeter");
        // Greet takes exactly one argument, passed as a vector of Variants.
        EXPECT_EQ(com::CallByName(greeter, "Greet", vb::CallType::Method, {QString("Bo")}).toString(), "Hello, Bo");
        EXPECT_EQ(com::CallByName(greeter, "fileVersion", vb::CallType::Get).toLong(), 92300);
        EXPECT_EQ(errorOf([&] { com::CallByName(greeter, "Missing", vb::CallType::Get); }), vb::err::NoSuchMember);
        auto second = com::CreateObjectAs<comtest::IGreeter>("QuillonTest.Greeter");
        // The instance counter is a single global inside the library that counts live Greeters;
        // both objects are alive in this block, so it reads 2. Both are destroyed at the closing
        // brace.
        EXPECT_EQ(second->instances(), 2);
    }

    const char* failing[] = {"QuillonTest.UnknownClass", "QuillonTest.NoSymbol", "QuillonTest.NoLibrary",
                             "QuillonTest.NotRegistered"};
    // Every entry must fail the same way, whether the server declines the class, the symbol or
    // library is missing, or the progId has no row at all.
    for (const char* progId : failing)
        EXPECT_EQ(errorOf([&] { com::CreateObject(progId); }), vb::err::CannotCreateObject) << progId;

    // A built-in factory comes before a server; blocking reaches both.
    com::blockProgId("QuillonTest.Greeter");
    // The registration row is still there, yet the block alone makes creation fail.
    EXPECT_EQ(errorOf([] { com::CreateObject("QuillonTest.Greeter"); }), vb::err::CannotCreateObject);
    com::unblockProgId("QuillonTest.Greeter");

    // A relative path with backslashes lies in the program folder.
    const QString before = vb::App().path;
    vb::App().path = QFileInfo(kServer).absolutePath();
    // "sub\\..\\" plus the file name must resolve, relative to App().path, back to the server file
    // itself.
    regs->map.insert("relative.greeter", {"sub\\..\\" + QFileInfo(kServer).fileName(), "QuillonTestServerCreate"});
    EXPECT_EQ(com::CreateObjectAs<comtest::IGreeter>("Relative.Greeter")->greet("Cy"), "Hello, Cy");
    vb::App().path = before;
    // Removing the table leaves no server classes visible to later tests.
    com::setClassRegistrations(nullptr);
}

TEST(Com, GetObjectFindsTheRunningObject)
{
    // No provider is registered yet, so GetObject fails.
    EXPECT_EQ(errorOf([] { com::GetObject("Outlook.Application"); }), vb::err::CannotCreateObject);
    vb::ObjectPtr running;
    com::registerRunningObject("Outlook.Application", [&] { return running; });
    EXPECT_EQ(errorOf([] { com::GetObject("outlook.application"); }), vb::err::CannotCreateObject);  // none runs
    running = std::make_shared<Thing>();
    // GetObject hands back the very object the provider returns.
    EXPECT_EQ(com::GetObject("Outlook.Application"), running);
    // A block also hides running objects.
    com::blockProgId("Outlook.Application");
    EXPECT_EQ(errorOf([] { com::GetObject("Outlook.Application"); }), vb::err::CannotCreateObject);
    com::unblockAll();
    // The provider must go before running goes out of scope, since it holds a reference to that
    // variable.
    com::unregisterRunningObject("Outlook.Application");
    EXPECT_EQ(errorOf([] { com::GetObject("Outlook.Application"); }), vb::err::CannotCreateObject);
}
