/*
 * Keeps entries in a vector in insertion order, plus a hash from a normalized text key to each
 * entry's position. Lookups go through the hash, while Keys and Items read the vector in order.
 * indexKey builds that text from a key's kind and value under the current compare mode. Every
 * mutator must leave m_index pointing at the right vector slots, and Remove restores this by
 * rebuilding the whole hash. Late-bound calls reach the methods through the member table at the
 * end, which turns Keys and Items into collections.
 */
#include "platform/scripting/Dictionary.h"

#include "platform/vb/Collection.h"
#include "platform/vb/LateBinding.h"

namespace scripting {

namespace {
// Raised by setKey and Remove when the key has no entry.
constexpr int32_t kElementNotFound = 32811;

[[noreturn]] void duplicateKey()
{
    vb::raiseError(vb::err::KeyAlreadyAssociated,
                   QStringLiteral("This key is already associated with an element of this collection"));
}
[[noreturn]] void elementNotFound() { vb::raiseError(kElementNotFound, QStringLiteral("Element not found")); }
}  // namespace

// Prefixes the kind so keys of different kinds never collide: the number 1 gives "n:1" but the
// text "1" gives "s:1".
QString Dictionary::indexKey(const vb::Variant& key) const
{
    switch (key.type()) {
    case vb::VarType::Empty:
        return QStringLiteral("e:");
    case vb::VarType::Null:
        return QStringLiteral("z:");
    case vb::VarType::String:
        // Any mode other than BinaryCompare case-folds, so "Key" and "KEY" both give "s:key" under
        // TextCompare.
        return QStringLiteral("s:") + (m_mode == BinaryCompare ? key.toString() : key.toString().toCaseFolded());
    case vb::VarType::Date:
        // Seventeen significant digits are enough for a double to round-trip, so distinct serials
        // keep distinct text.
        return QStringLiteral("d:") + QString::number(key.toDate().serial, 'g', 17);
    case vb::VarType::Boolean:
        return key.toBoolean() ? QStringLiteral("b:1") : QStringLiteral("b:0");
    case vb::VarType::Object:
        // Objects match by identity, through the pointer address, not by their contents.
        return QStringLiteral("o:%1").arg(reinterpret_cast<quintptr>(key.toObject().get()));
    default:  // numbers compare by value whatever their kind
        // Integer 1, Long 1 and Double 1.0 all become "n:1", so they are one key.
        return QStringLiteral("n:") + QString::number(key.toDouble(), 'g', 17);
    }
}

// Recomputes every position; this is needed after an erase shifts later entries down, and costs
// one pass over all entries.
void Dictionary::reindex()
{
    m_index.clear();
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i)
        m_index.insert(indexKey(m_entries[i].key), i);
}

void Dictionary::setCompareMode(int32_t mode)
{
    // Refused once any entry exists, because the stored index keys were built under the old mode.
    if (!m_entries.empty() || mode < 0)
        vb::raiseError(vb::err::InvalidCall);
    m_mode = mode;
}

void Dictionary::Add(const vb::Variant& key, const vb::Variant& item)
{
    const QString k = indexKey(key);
    if (m_index.contains(k))
        duplicateKey();
    // The new position is the current size, read before push_back grows the vector.
    m_index.insert(k, static_cast<int>(m_entries.size()));
    m_entries.push_back({key, item});
}

bool Dictionary::Exists(const vb::Variant& key) const { return m_index.contains(indexKey(key)); }

const vb::Variant* Dictionary::find(const vb::Variant& key) const
{
    const auto it = m_index.constFind(indexKey(key));
    return it == m_index.constEnd() ? nullptr : &m_entries[it.value()].item;
}

vb::Variant Dictionary::Item(const vb::Variant& key)
{
    // Only the Get path adds: a missing key is stored with an Empty item, so Count grows by one
    // even on a read.
    if (const vb::Variant* item = find(key))
        return *item;
    Add(key, vb::Variant());
    return {};
}

void Dictionary::setItem(const vb::Variant& key, const vb::Variant& item)
{
    const auto it = m_index.constFind(indexKey(key));
    if (it == m_index.constEnd())
        Add(key, item);
    else
        m_entries[it.value()].item = item;
}

void Dictionary::setKey(const vb::Variant& key, const vb::Variant& newKey)
{
    const auto it = m_index.constFind(indexKey(key));
    if (it == m_index.constEnd())
        elementNotFound();
    const int pos = it.value();
    const QString newIndex = indexKey(newKey);
    // Renaming onto a key that already maps to this same entry is allowed, e.g. "a" to "A" under
    // TextCompare, where both give "s:a".
    if (m_index.contains(newIndex) && m_index.value(newIndex) != pos)
        duplicateKey();
    // When the old and new index texts are equal, this removal is undone by the insert below,
    // leaving one entry.
    m_index.remove(indexKey(key));
    m_entries[pos].key = newKey;
    m_index.insert(newIndex, pos);
}

void Dictionary::Remove(const vb::Variant& key)
{
    const auto it = m_index.constFind(indexKey(key));
    if (it == m_index.constEnd())
        elementNotFound();
    // Erasing moves every later entry down one slot, so their stored positions are stale until
    // reindex runs.
    m_entries.erase(m_entries.begin() + it.value());
    reindex();
}

void Dictionary::RemoveAll()
{
    m_entries.clear();
    m_index.clear();
}

std::vector<vb::Variant> Dictionary::Keys() const
{
    std::vector<vb::Variant> out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        out.push_back(e.key);
    return out;
}

std::vector<vb::Variant> Dictionary::Items() const
{
    std::vector<vb::Variant> out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        out.push_back(e.item);
    return out;
}

namespace {
using enum vb::CallType;
// Late-bound callers get Keys and Items as a collection, in order.
vb::Variant asCollection(const std::vector<vb::Variant>& values)
{
    // Values are added in the order given, so the collection keeps insertion order.
    auto list = std::make_shared<vb::Collection>();
    for (const vb::Variant& v : values)
        list->Add(v);
    return vb::Variant(list);
}

// Each row holds a member name, a call kind, two argument counts and a handler. Item and Key
// accept both Let and Set, so plain values and objects reach the same setter.
const vb::Member<Dictionary> kDictionaryMembers[] = {
    {"Count", Get, 0, 0, [](Dictionary& d, const vb::Args&) { return d.Count(); }},
    {"CompareMode", Get, 0, 0, [](Dictionary& d, const vb::Args&) { return d.CompareMode(); }},
    {"CompareMode", Let, 1, 1, [](Dictionary& d, const vb::Args& a) { d.setCompareMode(a[0].toLong()); }},
    {"Add", Method, 2, 2, [](Dictionary& d, const vb::Args& a) { d.Add(a[0], a[1]); }},
    {"Exists", Method, 1, 1, [](Dictionary& d, const vb::Args& a) { return d.Exists(a[0]); }},
    {"Item", Get, 1, 1, [](Dictionary& d, const vb::Args& a) { return d.Item(a[0]); }},
    {"Item", Let, 2, 2, [](Dictionary& d, const vb::Args& a) { d.setItem(a[0], a[1]); }},
    {"Item", Set, 2, 2, [](Dictionary& d, const vb::Args& a) { d.setItem(a[0], a[1]); }},
    {"Key", Let, 2, 2, [](Dictionary& d, const vb::Args& a) { d.setKey(a[0], a[1]); }},
    {"Key", Set, 2, 2, [](Dictionary& d, const vb::Args& a) { d.setKey(a[0], a[1]); }},
    {"Remove", Method, 1, 1, [](Dictionary& d, const vb::Args& a) { d.Remove(a[0]); }},
    {"RemoveAll", Method, 0, 0, [](Dictionary& d, const vb::Args&) { d.RemoveAll(); }},
    {"Keys", Get, 0, 0, [](Dictionary& d, const vb::Args&) { return asCollection(d.Keys()); }},
    {"Items", Get, 0, 0, [](Dictionary& d, const vb::Args&) { return asCollection(d.Items()); }},
};
}  // namespace

vb::Variant Dictionary::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    // Finds the row matching the member name and call kind, then runs its handler on this
    // dictionary.
    return vb::invokeMember(*this, kDictionaryMembers, member, type, args);
}

}  // namespace scripting
