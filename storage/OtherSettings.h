#pragma once
// The named settings (tblOtherSettings): name -> value as text, read with the
// type the reader wants.
#include "platform/vb/Variant.h"
#include "storage/Forward.h"

#include <QString>

namespace storage {

class cOtherSettings : public vb::Object {
public:
    cOtherSettings();
    ~cOtherSettings() override;
    QString typeName() const override { return QStringLiteral("cOtherSettings"); }

    DictionaryPtr DicList;  // name -> value (text compare)

    void FromRS(const RecordsetPtr& adrRS);
    void SetValue(const QString& PropName, const vb::Variant& Value);
    // intDataType 2: 16-bit integer, 7: date-time, 8: text; other codes give
    // Empty. A missing name gives 0, the zero date or "".
    vb::Variant GetValue(const QString& PropName, int16_t intDataType) const;
    void ToRS(const RecordsetPtr& adrRS);

    bool Exists(const QString& PropName) const;
};

}  // namespace storage
