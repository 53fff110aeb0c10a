#pragma once
// The language's Collection: 1-based, optional keys compared without regard
// to case, a duplicate key raises 457, a missing index or key raises 5/9.
#include "platform/vb/Variant.h"

#include <QHash>
#include <vector>

namespace vb {

class Collection : public Object {
public:
    QString typeName() const override { return QStringLiteral("Collection"); }

    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    // Adds at the end, or before/after a 1-based position when given (> 0).
    void Add(const Variant& item, const QString& key = {}, int32_t before = 0, int32_t after = 0);
    const Variant& Item(int32_t index) const;       // 1-based; out of range raises 9
    const Variant& Item(const QString& key) const;  // unknown key raises 5
    bool Contains(const QString& key) const;
    void Remove(int32_t index);
    void Remove(const QString& key);
    void Clear();

    // Range-for over the items in order.
    auto begin() const { return m_items.cbegin(); }
    auto end() const { return m_items.cend(); }

    Variant invoke(const QString& member, CallType type, const std::vector<Variant>& args) override;

private:
    struct Entry {
        Variant value;
        QString key;  // folded key, empty when none
        const Variant& operator*() const { return value; }
    };
    static QString fold(const QString& key) { return key.toCaseFolded(); }
    int32_t indexOfKey(const QString& key) const;

    std::vector<Entry> m_items;
    QHash<QString, int> m_keys;  // folded key -> position (rebuilt on removal)
};

}  // namespace vb
