#pragma once
// Recordset.Fields and Field: a field shows the value of its column in the
// recordset's current row; assigning Value edits the row (or the new row).
#include "platform/ado/AdoConstants.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <memory>

namespace ado {

namespace detail {
struct RecordsetData;
}

class Field : public vb::Object {
public:
    Field(std::shared_ptr<detail::RecordsetData> data, int index);
    QString typeName() const override { return QStringLiteral("Field"); }

    QString Name() const;
    // Null stays Null, "" stays "". No current row raises 3021.
    vb::Variant Value() const;
    // Converted to the field's type (a value that does not fit raises
    // 0x80040E21); a read-only recordset raises 3251.
    void setValue(const vb::Variant& value);
    vb::Variant OriginalValue() const;
    int Type() const;            // DataTypeEnum
    int32_t DefinedSize() const;
    int32_t ActualSize() const;
    int Index() const { return m_index; }

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    std::shared_ptr<detail::RecordsetData> m_data;
    int m_index;
};

using FieldPtr = std::shared_ptr<Field>;

class Fields : public vb::Object {
public:
    explicit Fields(std::shared_ptr<detail::RecordsetData> data);
    QString typeName() const override { return QStringLiteral("Fields"); }

    int32_t Count() const;
    // By position (0 = first column) or by name (without case); an unknown
    // one raises 3265.
    FieldPtr Item(const vb::Variant& index) const;
    FieldPtr operator()(const vb::Variant& index) const { return Item(index); }

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    std::shared_ptr<detail::RecordsetData> m_data;
};

using FieldsPtr = std::shared_ptr<Fields>;

}  // namespace ado
