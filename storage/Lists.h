#pragma once
// The reference lists of records: problem types (tblTypes), responsible
// persons (tblPersons) and callers (tblCallers). Each keeps a text-compare
// dictionary keyed by the record's display text, in insertion order.
#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"
#include "storage/ComboOrList.h"
#include "storage/Forward.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace storage {

class cProblemType : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("cProblemType"); }
    QString ProblemDescription;
    QString ProblemCategory;
    int32_t DefaultMinutes = 0;
    int32_t ID = 0;  // the table's counter key; 0 when not from the table
    void FromRS(const RecordsetPtr& adrRS);
};

class cResponsible : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("cResponsible"); }
    int32_t ID = 0;
    QString FullName;
    QString Email;
    vb::Currency Rate;  // hourly rate
    void FromRS(const RecordsetPtr& adrRS);
};

class cCaller : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("cCaller"); }
    QString FullName;
    QString Telephone;
    QString Email;
    QString Category;
    int32_t ID = 0;
    QString Comment;
};

using ProblemTypePtr = std::shared_ptr<cProblemType>;
using ResponsiblePtr = std::shared_ptr<cResponsible>;
using CallerPtr = std::shared_ptr<cCaller>;

class cProblemTypes : public vb::Object {
public:
    cProblemTypes();
    ~cProblemTypes() override;
    QString typeName() const override { return QStringLiteral("cProblemTypes"); }

    DictionaryPtr DicList;  // description -> cProblemType

    // Non-blank descriptions, each once, joined by "*".
    QString GetProblemTypes() const;
    // intCatChoice 1: descriptions; anything else: categories.
    void AddToComboOrList(ComboOrList& cmbCombo, int intCatChoice = 0);
    void FromRS(const RecordsetPtr& adrRS);
    QString GetProblemCategory(const QString& strProblemType) const;
    ProblemTypePtr GetProblemFromID(int32_t intID) const;
    void FromArray(const VariantArray& varArray);
    VariantArray ToArray() const;  // columns: description, category, minutes
    void ToRS(const RecordsetPtr& adrRS);
    ProblemTypePtr RandomProblemType() const;

    int32_t Count() const;
    ProblemTypePtr Item(int32_t index) const;           // 0-based, list order
    ProblemTypePtr Find(const QString& description) const;  // case-insensitive, or null
};

class cResponsibles : public vb::Object {
public:
    cResponsibles();
    ~cResponsibles() override;
    QString typeName() const override { return QStringLiteral("cResponsibles"); }

    DictionaryPtr DicList;  // name -> cResponsible

    void AddToComboOrList(ComboOrList& cmbCombo);
    void FromRS(const RecordsetPtr& adrRS);
    void ToRS(const RecordsetPtr& adrRS);
    ResponsiblePtr GetResponsibleFromID(int32_t intID) const;
    void FromArray(const VariantArray& varArray);
    VariantArray ToArray() const;  // columns: name, e-mail, rate
    ResponsiblePtr RandomResponsible() const;

    int32_t Count() const;
    ResponsiblePtr Item(int32_t index) const;
    ResponsiblePtr Find(const QString& name) const;
};

class cCallersList : public vb::Object {
public:
    cCallersList();
    ~cCallersList() override;
    QString typeName() const override { return QStringLiteral("cCallersList"); }

    DictionaryPtr DicList;  // full name -> cCaller

    void FromRS(const RecordsetPtr& adrRS);
    void FromArray(const VariantArray& varArray);
    VariantArray ToArray() const;  // columns: name, e-mail, phone, category, comment
    void ToRS(const RecordsetPtr& adrRS);
    CallerPtr RandomCaller() const;

    int32_t Count() const;
    CallerPtr Item(int32_t index) const;
    CallerPtr Find(const QString& name) const;
};

}  // namespace storage
