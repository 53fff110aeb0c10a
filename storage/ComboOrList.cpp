// Adapters that let the lists fill and read the toolkit's combo and list boxes
// and late-bound boxes through one interface.
#include "storage/ComboOrList.h"

#include "platform/com/Com.h"
#include "platform/ui/Controls.h"
#include "platform/vb/Variant.h"

namespace storage {

namespace {

// Forwards each member straight to the combo box, whose text may be any string.
class ComboAdapter : public ComboOrList {
public:
    explicit ComboAdapter(ui::ComboBox& box) : m_box(box) {}
    QString Text() const override { return m_box.Text(); }
    void setText(const QString& text) override { m_box.setText(text); }
    void Clear() override { m_box.Clear(); }
    void AddItem(const QString& text) override { m_box.AddItem(text); }
    int32_t ListCount() const override { return m_box.ListCount(); }
    QString List(int32_t index) const override { return m_box.List(index); }
    void setListIndex(int32_t index) override { m_box.setListIndex(index); }

private:
    // Held by reference, so the adapter must not outlive the box it was made for.
    ui::ComboBox& m_box;
};

// Forwards each member to a list box, except setText, which can only select an existing entry.
class ListAdapter : public ComboOrList {
public:
    explicit ListAdapter(ui::ListBox& box) : m_box(box) {}
    QString Text() const override { return m_box.Text(); }
    void setText(const QString& text) override
    {
        // A list box takes only the text of one of its entries.
        for (int i = 0; i < m_box.ListCount(); ++i) {
            // The match ignores case and the first match wins: with entries "Open" and "open",
            // setText("OPEN") selects index 0.
            if (m_box.List(i).compare(text, Qt::CaseInsensitive) == 0) {
                m_box.setListIndex(i);
                return;
            }
        }
        // Also reached when the list is empty, since the loop never runs.
        vb::raiseError(383);
    }
    void Clear() override { m_box.Clear(); }
    void AddItem(const QString& text) override { m_box.AddItem(text); }
    int32_t ListCount() const override { return m_box.ListCount(); }
    QString List(int32_t index) const override { return m_box.List(index); }
    void setListIndex(int32_t index) override { m_box.setListIndex(index); }

private:
    ui::ListBox& m_box;
};

// Reaches the object's members by name at each call, so a member the object lacks fails only when
// that member is used.
class LateBoundAdapter : public ComboOrList {
public:
    explicit LateBoundAdapter(vb::ObjectPtr box) : m_box(std::move(box)) {}
    QString Text() const override { return get(QStringLiteral("Text")).toString(); }
    void setText(const QString& text) override { let(QStringLiteral("Text"), vb::Variant(text)); }
    void Clear() override { com::CallByName(m_box, QStringLiteral("Clear"), vb::CallType::Method); }
    void AddItem(const QString& text) override
    {
        com::CallByName(m_box, QStringLiteral("AddItem"), vb::CallType::Method, {vb::Variant(text)});
    }
    // ListCount comes back as a Variant and is narrowed with toLong.
    int32_t ListCount() const override { return get(QStringLiteral("ListCount")).toLong(); }
    QString List(int32_t index) const override
    {
        // List is read as an indexed property get, with the index passed as its one argument.
        return com::CallByName(m_box, QStringLiteral("List"), vb::CallType::Get, {vb::Variant(index)}).toString();
    }
    void setListIndex(int32_t index) override { let(QStringLiteral("ListIndex"), vb::Variant(index)); }

private:
    // Property get and let helpers shared by the members above.
    vb::Variant get(const QString& member) const { return com::CallByName(m_box, member, vb::CallType::Get); }
    void let(const QString& member, const vb::Variant& value)
    {
        com::CallByName(m_box, member, vb::CallType::Let, {value});
    }
    // Held by value, unlike the box references of the other two adapters.
    vb::ObjectPtr m_box;
};

}  // namespace

// Each factory returns an owning pointer to a new adapter. The first two only refer to the box, so
// the box must outlive the result.
std::unique_ptr<ComboOrList> boxOf(ui::ComboBox& box) { return std::make_unique<ComboAdapter>(box); }
std::unique_ptr<ComboOrList> boxOf(ui::ListBox& box) { return std::make_unique<ListAdapter>(box); }
std::unique_ptr<ComboOrList> boxOf(const vb::ObjectPtr& box) { return std::make_unique<LateBoundAdapter>(box); }

}  // namespace storage
