#pragma once
// "Scripting.Dictionary": keys in insertion order. CompareMode 0 (binary)
// compares text keys exactly, 1 (text) without regard to case; it can be
// changed only while the dictionary is empty. Keys of different kinds differ
// (the number 1 and the text "1" are two keys); numbers compare by value.
// Object items are held by reference.
//
// As the original component does, reading Item of a missing key adds that
// key with an Empty item; use Exists (or find) to test without adding.
#include "platform/vb/Variant.h"

#include <QHash>
#include <vector>

namespace scripting {

class Dictionary : public vb::Object {
public:
    enum CompareMethod : int32_t { BinaryCompare = 0, TextCompare = 1 };

    QString typeName() const override { return QStringLiteral("Dictionary"); }

    int32_t CompareMode() const { return m_mode; }
    void setCompareMode(int32_t mode);  // not empty: raises 5

    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    // Raises 457 "This key is already associated with an element of this collection".
    void Add(const vb::Variant& key, const vb::Variant& item);
    bool Exists(const vb::Variant& key) const;
    // Get: a missing key is added with Empty (see above).
    vb::Variant Item(const vb::Variant& key);
    // Let/Set: replaces the item, or adds key and item at the end.
    void setItem(const vb::Variant& key, const vb::Variant& item);
    // Renames a key in place; missing key raises 32811, an existing new key 457.
    void setKey(const vb::Variant& key, const vb::Variant& newKey);
    // Missing key raises 32811 "Element not found".
    void Remove(const vb::Variant& key);
    void RemoveAll();
    std::vector<vb::Variant> Keys() const;
    std::vector<vb::Variant> Items() const;

    // C++ access without adding: nullptr when missing.
    const vb::Variant* find(const vb::Variant& key) const;

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    QString indexKey(const vb::Variant& key) const;
    void reindex();
    struct Entry {
        vb::Variant key;
        vb::Variant item;
    };
    std::vector<Entry> m_entries;
    QHash<QString, int> m_index;
    int32_t m_mode = BinaryCompare;
};

using DictionaryPtr = std::shared_ptr<Dictionary>;

}  // namespace scripting
