/*
 * Tests the Scripting.Dictionary component through its typed interface and through late-bound
 * calls by name. Most tests build the dictionary through the component registry with text
 * comparison set. They then check case-insensitive key matching, insertion order, numeric versus
 * text keys, object items held by reference, and the error numbers raised on misuse. keyTexts
 * reads Keys() in order, so each ordering check relies on Keys returning keys in insertion order.
 */
#include "platform/com/Com.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/Scripting.h"

#include <gtest/gtest.h>
#include "tests/support/TestSupport.h"

using scripting::Dictionary;
using vb::Variant;

namespace {
using testsupport::errorOf;

// Turns each key to text in the order Keys() gives, so a test can compare the whole key sequence
// as one list.
QStringList keyTexts(const Dictionary& d)
{
    QStringList out;
    for (const Variant& k : d.Keys())
        out << k.toString();
    return out;
}

// registerComponents runs before CreateObjectAs so the name resolves. Compare mode is set while
// the dictionary is still empty, because a non-empty one refuses the change, as the end of the
// first test shows.
std::shared_ptr<Dictionary> textDictionary()
{
    scripting::registerComponents();
    auto d = com::CreateObjectAs<Dictionary>(QStringLiteral("Scripting.Dictionary"));
    d->setCompareMode(Dictionary::TextCompare);
    return d;
}

// An object type with one text field, used to see whether a stored object item is the same
// instance that was added.
struct Record : vb::Object {
    QString name;
};
}  // namespace

TEST(Dictionary, TextModeKeysDifferingInCaseAreOneKey)
{
    auto d = textDictionary();
    d->Add(QStringLiteral("Hardware"), QStringLiteral("first"));
    EXPECT_TRUE(d->Exists(QStringLiteral("HARDWARE")));
    // In text mode the second spelling matches the existing key, so Add fails even though the case
    // differs.
    EXPECT_EQ(errorOf([&] { d->Add(QStringLiteral("hardware"), QStringLiteral("second")); }), vb::err::KeyAlreadyAssociated);
    // setItem on an existing key replaces only the value; the stored key keeps its first spelling.
    d->setItem(QStringLiteral("HardWare"), QStringLiteral("changed"));
    EXPECT_EQ(d->Count(), 1);
    EXPECT_EQ(d->Item(QStringLiteral("hardware")).toString(), QStringLiteral("changed"));
    EXPECT_EQ(keyTexts(*d), QStringList{QStringLiteral("Hardware")});  // the first spelling stays

    Dictionary binary;  // the component's own default: exact comparison
    // Built directly rather than through the registry, so "a" and "A" are two separate keys here.
    binary.Add(QStringLiteral("a"), 1);
    binary.Add(QStringLiteral("A"), 2);
    EXPECT_EQ(binary.Count(), 2);
    EXPECT_EQ(errorOf([&] { binary.setCompareMode(Dictionary::TextCompare); }), vb::err::InvalidCall);  // not empty
}

TEST(Dictionary, InsertionOrderIsKept)
{
    auto d = textDictionary();
    for (const char* k : {"Zeta", "alpha", "Mid", "beta"})
        d->Add(QString::fromLatin1(k), QString::fromLatin1(k).toUpper());
    d->setItem(QStringLiteral("ALPHA"), QStringLiteral("again"));  // set keeps the place
    d->setItem(QStringLiteral("new"), QStringLiteral("last"));     // set adds at the end
    // "mid" finds "Mid" by text comparison.
    d->Remove(QStringLiteral("mid"));
    EXPECT_EQ(keyTexts(*d), (QStringList{"Zeta", "alpha", "beta", "new"}));
    const auto items = d->Items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].toString(), QStringLiteral("again"));
    EXPECT_EQ(items[3].toString(), QStringLiteral("last"));
    // setKey renames in place: "beta" becomes "Gamma" at the third position, not at the end.
    d->setKey(QStringLiteral("beta"), QStringLiteral("Gamma"));
    EXPECT_EQ(keyTexts(*d), (QStringList{"Zeta", "alpha", "Gamma", "new"}));

    // Removing an absent key raises 32811 rather than doing nothing.
    EXPECT_EQ(errorOf([&] { d->Remove(QStringLiteral("nothing")); }), 32811);
    d->RemoveAll();
    EXPECT_EQ(d->Count(), 0);
    EXPECT_TRUE(d->Keys().empty());
}

TEST(Dictionary, KeyKindsAndReadingAMissingItem)
{
    auto d = textDictionary();
    d->Add(int32_t(1), QStringLiteral("number"));
    d->Add(QStringLiteral("1"), QStringLiteral("text"));  // a text key is another key
    EXPECT_EQ(d->Count(), 2);
    EXPECT_TRUE(d->Exists(int16_t(1)));  // numbers compare by value
    EXPECT_TRUE(d->Exists(1.0));
    EXPECT_EQ(d->Item(int16_t(1)).toString(), QStringLiteral("number"));

    // As the component does: reading a missing key adds it with Empty.
    EXPECT_EQ(d->find(QStringLiteral("missing")), nullptr);
    // find looks up without adding, so the key is absent before Item reads it; after the read,
    // Count goes from 2 to 3.
    EXPECT_TRUE(d->Item(QStringLiteral("missing")).isEmpty());
    EXPECT_TRUE(d->Exists(QStringLiteral("MISSING")));
    EXPECT_EQ(d->Count(), 3);
}

TEST(Dictionary, ObjectItemsAreHeldByReference)
{
    auto d = textDictionary();
    auto record = std::make_shared<Record>();
    record->name = QStringLiteral("before");
    d->Add(QStringLiteral("r"), Variant(record));
    // "R" finds "r", and the change made through the returned object reaches record, so the
    // dictionary holds that same instance.
    d->Item(QStringLiteral("R")).toObjectAs<Record>()->name = QStringLiteral("after");
    EXPECT_EQ(record->name, QStringLiteral("after"));
    EXPECT_EQ(d->Items()[0].toObject().get(), record.get());
}

TEST(Dictionary, LateBoundMembers)
{
    scripting::registerComponents();
    vb::ObjectPtr d = com::CreateObject(QStringLiteral("Scripting.Dictionary"));
    // Let with 1 is made before any Add, so the change is allowed; the later Exists("KEY") shows
    // it turned on text comparison.
    com::CallByName(d, QStringLiteral("CompareMode"), vb::CallType::Let, {int32_t(1)});
    com::CallByName(d, QStringLiteral("Add"), vb::CallType::Method, {QStringLiteral("Key"), int32_t(5)});
    // Item with Let on a new key adds it, which gives the count of 2.
    com::CallByName(d, QStringLiteral("Item"), vb::CallType::Let, {QStringLiteral("other"), int32_t(6)});
    EXPECT_EQ(com::CallByName(d, QStringLiteral("Count"), vb::CallType::Get).toLong(), 2);
    EXPECT_TRUE(com::CallByName(d, QStringLiteral("Exists"), vb::CallType::Method, {QStringLiteral("KEY")}).toBoolean());
    EXPECT_EQ(com::CallByName(d, QStringLiteral("Item"), vb::CallType::Get, {QStringLiteral("key")}).toLong(), 5);
    // A name the component does not have raises NoSuchMember.
    EXPECT_EQ(errorOf([&] { com::CallByName(d, QStringLiteral("Sort"), vb::CallType::Method); }), vb::err::NoSuchMember);
}
