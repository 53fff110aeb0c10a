// The member tables of late-bound classes: lookup in any letter case, kinds,
// numbers of arguments, the fallback to a base class, and the bounds of
// 1-based collections.
#include "platform/vb/LateBinding.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vb;

namespace {
using testsupport::errorOf;

// A base class with its own table, and a class built on it that answers
// what it adds and passes the rest on.
class Shape : public Object {
public:
    QString name = QStringLiteral("shape");
    Variant invoke(const QString& member, CallType type, const Args& args) override;
};

class Row : public Shape {
public:
    QStringList cells{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    Variant invoke(const QString& member, CallType type, const Args& args) override;
};

using enum CallType;
// Each entry gives a name, a kind, the fewest and most arguments, and a handler. The same name may
// appear once per kind, as Name does for Get and Let. Describe takes zero or one argument, and the
// tests show that a missing one adds empty text: Describe with no argument answers "shape".
const Member<Shape> kShapeMembers[] = {
    {"Name", Get, 0, 0, [](Shape& s, const Args&) { return s.name; }},
    {"Name", Let, 1, 1, [](Shape& s, const Args& a) { s.name = a[0].toString(); }},
    {"Describe", Method, 0, 1,
     [](Shape& s, const Args& a) { return s.name + optionalArg(a, 0).toString(); }},
};

// Item reads and writes by a 1-based index. itemPosition turns that index into a list position and
// raises 1004 when it is out of range. The Item Get entry also answers a Method call with one
// argument, as the first test shows, but no Let entry exists, so a Let of Item raises
// NoSuchMember.
const Member<Row> kRowMembers[] = {
    {"Count", Get, 0, 0, [](Row& r, const Args&) { return int32_t(r.cells.size()); }},
    {"Item", Get, 1, 1,
     [](Row& r, const Args& a) { return r.cells.at(itemPosition(a[0].toLong(), r.cells.size(), 1004)); }},
    {"Item", Set, 2, 2, [](Row& r, const Args& a) { r.cells[itemPosition(a[0].toLong(), r.cells.size(), 1004)] = a[1].toString(); }},
    {"Clear", Method, 0, 0, [](Row& r, const Args&) { r.cells.clear(); }},
};

// Shape's table is the last one searched, so a name or kind missing from it raises here.
Variant Shape::invoke(const QString& member, CallType type, const Args& args)
{
    return invokeMember(*this, kShapeMembers, member, type, args);
}

// Suppose tryInvokeMember finds a matching entry but gets the wrong number of arguments. It raises
// here and does not fall through. "Count" with one argument gives WrongArgumentCount, while the
// base, which has no Count, would have said NoSuchMember.
Variant Row::invoke(const QString& member, CallType type, const Args& args)
{
    if (auto answer = tryInvokeMember(*this, kRowMembers, member, type, args))
        return *answer;
    // Only names and kinds missing from Row's table reach the base, such as Name and Describe.
    return Shape::invoke(member, type, args);
}
}  // namespace

TEST(LateBinding, FindsMembersInAnyCaseAndKindAndFallsBackToTheBase)
{
    // Calls go through an ObjectPtr, so each call runs the virtual invoke of Row, as late-bound
    // callers would.
    ObjectPtr late = std::make_shared<Row>();
    struct Case { const char* member; CallType type; Args args; QString answer; };
    // Answers are compared as text, so Count's int32_t 3 matches "3".
    const Case cases[] = {
        {"Count", Get, {}, "3"},
        {"COUNT", Method, {}, "3"},                    // a read may come as a call
        {"item", Get, {int32_t(2)}, "b"},
        {"iTeM", Method, {int32_t(3)}, "c"},
        {"name", Get, {}, "shape"},                    // the base's table
        {"Describe", Get, {}, "shape"},                // a method may come as a read
        {"describe", Method, {QStringLiteral("!")}, "shape!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(late->invoke(QString::fromLatin1(c.member), c.type, c.args).toString(), c.answer) << c.member;

    // A Let answers an empty Variant. "NAME" in upper case reaches the base's "Name" entry.
    EXPECT_TRUE(late->invoke(QStringLiteral("NAME"), Let, {QStringLiteral("row")}).isEmpty());
    EXPECT_EQ(late->invoke(QStringLiteral("Name"), Get, {}).toString(), QStringLiteral("row"));
    // The Set entry takes the index and then the value. Index 1 maps to position 0, so "a" becomes
    // "z".
    late->invoke(QStringLiteral("Item"), Set, {int32_t(1), QStringLiteral("z")});
    EXPECT_EQ(late->invoke(QStringLiteral("Item"), Get, {int32_t(1)}).toString(), QStringLiteral("z"));
    EXPECT_TRUE(late->invoke(QStringLiteral("clear"), Method, {}).isEmpty());
    EXPECT_EQ(late->invoke(QStringLiteral("Count"), Get, {}).toLong(), 0);
}

TEST(LateBinding, MissingMembersKindsAndWrongArgumentCountsRaise)
{
    Row row;
    struct Case { const char* member; CallType type; Args args; int32_t error; };
    const Case cases[] = {
        {"Width", Get, {}, err::NoSuchMember},                       // neither table has it
        {"Coun", Get, {}, err::NoSuchMember},                        // no prefix matching
        {"Count", Let, {int32_t(1)}, err::NoSuchMember},             // read-only
        {"Item", Let, {int32_t(1), QStringLiteral("x")}, err::NoSuchMember},  // only Set is offered
        {"Clear", Set, {int32_t(1)}, err::NoSuchMember},
        {"Describe", Let, {int32_t(1)}, err::NoSuchMember},          // in the base, not as a Let
        {"Count", Get, {int32_t(1)}, err::WrongArgumentCount},
        {"Item", Get, {}, err::WrongArgumentCount},
        {"Item", Method, {int32_t(1), int32_t(2)}, err::WrongArgumentCount},
        {"Item", Set, {int32_t(1)}, err::WrongArgumentCount},
        {"Name", Let, {}, err::WrongArgumentCount},                  // in the base
        {"describe", Method, {int32_t(1), int32_t(2)}, err::WrongArgumentCount},
    };
    for (const Case& c : cases) {
        QString description;
        // errorOf runs the call and returns the error number it raised. It also fills description
        // with that error's text.
        EXPECT_EQ(errorOf([&] { row.invoke(QString::fromLatin1(c.member), c.type, c.args); }, &description), c.error)
            << c.member;
        // Both tables raise errors with the standard description for their number.
        EXPECT_EQ(description, standardDescription(c.error)) << c.member;
    }
    EXPECT_EQ(standardDescription(err::WrongArgumentCount),
              QStringLiteral("Wrong number of arguments or invalid property assignment"));
    // No failing call ran a handler, including Clear offered as a Set, so the three cells are
    // untouched.
    EXPECT_EQ(row.cells.size(), 3);  // nothing ran
}

TEST(LateBinding, CollectionIndexesCountFromOneWithTheCallersBoundsError)
{
    // itemPosition(index, count, error) maps 1 to 0 and 3 to 2 for a count of 3.
    EXPECT_EQ(itemPosition(1, 3, 1004), 0);
    EXPECT_EQ(itemPosition(3, 3, 1004), 2);
    for (int32_t index : {0, -1, 4}) {
        QString description;
        // Indexes 0, -1 and 4 are all outside 1..3 and raise the error number passed in. With
        // err::Unspecified, the description is the bounds message checked below.
        EXPECT_EQ(errorOf([&] { itemPosition(index, 3, err::Unspecified); }, &description), err::Unspecified) << index;
        EXPECT_EQ(description, QStringLiteral("Array index out of bounds."));
    }
    // With no items, no index is in range, not even 1.
    EXPECT_EQ(errorOf([] { itemPosition(1, 0, 1004); }), 1004);

    Row row;  // through a table entry
    // The 1004 named in Row's Item entry is the error the caller sees.
    EXPECT_EQ(errorOf([&] { row.invoke(QStringLiteral("Item"), Get, {int32_t(4)}); }), 1004);
}
