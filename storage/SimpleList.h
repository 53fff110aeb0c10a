#pragma once
// The list of unique texts (statuses, caller categories, mail-folder paths):
// entries unique without regard to case, the first spelling kept.
#include "platform/vb/Variant.h"
#include "storage/ComboOrList.h"
#include "storage/Forward.h"

#include <QString>
#include <QStringList>

namespace storage {

class cSimpleList : public vb::Object {
public:
    cSimpleList();
    ~cSimpleList() override;
    QString typeName() const override { return QStringLiteral("cSimpleList"); }

    QString ListName;
    // Text-compare dictionary: key and item are the entry's text.
    DictionaryPtr DicList;

    // Entries joined by CR LF, the whole text trimmed of blanks.
    QString ToString() const;
    void FromString(const QString& JoinedList);
    // Fills a box (any object with Text, Clear, AddItem, ListCount, List,
    // ListIndex) and restores its text; strDefaultValue receives the box's
    // earlier text when it had one.
    void AddToComboOrList(ComboOrList& cmbCombo, QString& strDefaultValue);
    vb::Variant RandomItem() const;
    void FromRS(const RecordsetPtr& adrRS);
    void FromArray(const VariantArray& ArrayToSplit);
    void FromComboOrList(ComboOrList& cmbCombo);
    // Rows 0..n-1 of one column; an empty list raises 9 (the array cannot be
    // dimensioned).
    VariantArray ToArray() const;
    void ToRS(const RecordsetPtr& adrRS);

    // Helpers: number of entries, the entries in order, membership.
    int32_t Count() const;
    QStringList Entries() const;
    bool Contains(const QString& text) const;
    // Adds the text unless it is already present (case-insensitive).
    void AddUnique(const QString& text);
};

// A text that the list grid shows with an apostrophe before a leading "+" or
// "-" ("'+49 ..."): the stored form without that apostrophe.
QString stripDisplayApostrophe(const QString& text);
// The text without the blanks (spaces only) at both ends; tabs and line
// breaks stay.
QString trimBlanks(const QString& text);

}  // namespace storage
