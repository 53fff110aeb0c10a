// The language's Collection.
#include "platform/vb/Collection.h"

#include "platform/vb/LateBinding.h"

namespace vb {

// Keys are stored folded, so the lookup folds too: "Ann", "ANN" and "ann" find the same entry.
// Gives -1 when no entry holds the key.
int32_t Collection::indexOfKey(const QString& key) const
{
    const auto it = m_keys.constFind(fold(key));
    return it == m_keys.constEnd() ? -1 : it.value();
}

void Collection::Add(const Variant& item, const QString& key, int32_t before, int32_t after)
{
    // The duplicate check and the range checks below run before anything is inserted, so an Add
    // that raises leaves the collection unchanged.
    if (!key.isEmpty() && indexOfKey(key) >= 0)
        raiseError(err::KeyAlreadyAssociated);
    size_t pos = m_items.size();
    // When both are given, before wins. For example, before 2 inserts at vector index 1, ahead of
    // item 2, and after 2 inserts at index 2, behind it.
    if (before > 0) {
        if (before > Count())
            raiseError(err::SubscriptOutOfRange);
        pos = static_cast<size_t>(before - 1);
    } else if (after > 0) {
        if (after > Count())
            raiseError(err::SubscriptOutOfRange);
        pos = static_cast<size_t>(after);
    }
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(pos), Entry{item, key.isEmpty() ? QString() : fold(key)});
    // An insertion shifts every later position, so the key map is rebuilt from the vector instead
    // of being patched.
    m_keys.clear();
    for (size_t i = 0; i < m_items.size(); ++i)
        if (!m_items[i].key.isEmpty())
            m_keys.insert(m_items[i].key, static_cast<int>(i));
}

// Index 1 is m_items[0].
const Variant& Collection::Item(int32_t index) const
{
    if (index < 1 || index > Count())
        raiseError(err::SubscriptOutOfRange);
    return m_items[static_cast<size_t>(index - 1)].value;
}

// An unknown key raises InvalidCall (5), not the subscript error an index raises.
const Variant& Collection::Item(const QString& key) const
{
    const int32_t i = indexOfKey(key);
    if (i < 0)
        raiseError(err::InvalidCall);
    return m_items[static_cast<size_t>(i)].value;
}

bool Collection::Contains(const QString& key) const { return indexOfKey(key) >= 0; }

void Collection::Remove(int32_t index)
{
    if (index < 1 || index > Count())
        raiseError(err::SubscriptOutOfRange);
    m_items.erase(m_items.begin() + (index - 1));
    // Erasing shifts every later position, so the map is rebuilt, as in Add.
    m_keys.clear();
    for (size_t i = 0; i < m_items.size(); ++i)
        if (!m_items[i].key.isEmpty())
            m_keys.insert(m_items[i].key, static_cast<int>(i));
}

void Collection::Remove(const QString& key)
{
    const int32_t i = indexOfKey(key);
    if (i < 0)
        raiseError(err::InvalidCall);
    // indexOfKey gives a 0-based position and Remove(int) takes a 1-based one, hence the + 1.
    Remove(i + 1);
}

void Collection::Clear()
{
    m_items.clear();
    m_keys.clear();
}

namespace {
using enum CallType;
// Each row holds a name, a call kind, the lowest and highest argument counts, and a handler. Item
// and Remove choose key or index by whether the argument is a string. A late-bound Add passes only
// the item and an optional key, so before and after stay 0.
const Member<Collection> kCollectionMembers[] = {
    {"Count", Get, 0, 0, [](Collection& c, const Args&) { return c.Count(); }},
    {"Item", Get, 1, 1,
     [](Collection& c, const Args& a) { return a[0].isString() ? c.Item(a[0].toString()) : c.Item(a[0].toLong()); }},
    {"Add", Method, 1, 2, [](Collection& c, const Args& a) { c.Add(a[0], optionalArg(a, 1).toString()); }},
    {"Remove", Method, 1, 1,
     [](Collection& c, const Args& a) {
         if (a[0].isString())
             c.Remove(a[0].toString());
         else
             c.Remove(a[0].toLong());
     }},
};
}  // namespace

// Late-bound calls from scripts are resolved by name against the table above.
Variant Collection::invoke(const QString& member, CallType type, const Args& args)
{
    return invokeMember(*this, kCollectionMembers, member, type, args);
}

}  // namespace vb
