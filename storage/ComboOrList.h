#pragma once
// A combo or list box as the lists fill and read it: the members Text, Clear,
// AddItem, ListCount, List(index) and ListIndex. Adapters wrap the toolkit's
// boxes and any late-bound object that has those members by name (the form
// page's combo boxes).
#include "platform/vb/Object.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace ui {
class ComboBox;
class ListBox;
}  // namespace ui

namespace storage {

class ComboOrList {
public:
    virtual ~ComboOrList() = default;
    virtual QString Text() const = 0;
    // A box whose text must be one of its entries raises when it is not.
    virtual void setText(const QString& text) = 0;
    virtual void Clear() = 0;
    virtual void AddItem(const QString& text) = 0;
    virtual int32_t ListCount() const = 0;
    virtual QString List(int32_t index) const = 0;
    virtual void setListIndex(int32_t index) = 0;
};

std::unique_ptr<ComboOrList> boxOf(ui::ComboBox& box);
std::unique_ptr<ComboOrList> boxOf(ui::ListBox& box);
// Members reached by name (CallByName); a missing member raises 438.
std::unique_ptr<ComboOrList> boxOf(const vb::ObjectPtr& box);

}  // namespace storage
