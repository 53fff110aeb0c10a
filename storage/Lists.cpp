// The reference lists of records: problem types, responsible persons and
// callers, with their recordset, array and box forms.
#include "storage/Lists.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "platform/com/Com.h"
#include "platform/scripting/Dictionary.h"
#include "platform/vb/Runtime.h"
#include "storage/Recordsets.h"
#include "storage/SimpleList.h"
#include "storage/WorkLog.h"

#include <functional>

namespace storage {

using foundation::fncCellText;
using foundation::fncCreateDic;
using foundation::fncFieldChanged;
using foundation::subHandleError;
using foundation::subSetAction;

using vb::CallType;
using vb::Variant;

namespace {

// Takes a snapshot of the items in dictionary order. An index outside 0..Count-1 raises
// SubscriptOutOfRange instead of reading past the end.
template <class T>
std::shared_ptr<T> itemAt(const DictionaryPtr& dic, int32_t index)
{
    const auto items = dic->Items();
    if (index < 0 || index >= static_cast<int32_t>(items.size()))
        vb::raiseError(vb::err::SubscriptOutOfRange);
    return vb::objectAs<T>(items[static_cast<size_t>(index)].toObject());
}

// Returns null when the key is absent, when its item is not an object, or when the object is not a
// T. Callers can therefore test the result instead of catching an error.
template <class T>
std::shared_ptr<T> findIn(const DictionaryPtr& dic, const QString& key)
{
    const Variant* item = dic->find(Variant(key));
    if (!item || !item->isObject())
        return nullptr;
    return std::dynamic_pointer_cast<T>(item->toObject());
}

// Keeps dictionary order and silently drops items that are not objects of type T.
template <class T>
std::vector<std::shared_ptr<T>> allOf(const DictionaryPtr& dic)
{
    std::vector<std::shared_ptr<T>> out;
    for (const Variant& item : dic->Items())
        if (item.isObject())
            if (auto typed = std::dynamic_pointer_cast<T>(item.toObject()))
                out.push_back(typed);
    return out;
}

// The random pick of the problem types and responsible persons: r x Count,
// halves to even, minus 1, not below 0.
int32_t randomIndexFromTimer(int32_t count)
{
    vb::Randomize();
    // The result always lies in 0..count-1, because Rnd is below 1. With count 5, r 0.99 gives
    // 4.95, which rounds to 5 and yields index 4. With r 0.05 it gives 0.25, which rounds to 0;
    // minus 1 is -1, which is raised to 0. With count 4 and r 0.625 it gives 2.5, which rounds
    // half-even to 2 and yields index 1.
    int32_t index = static_cast<int32_t>(vb::roundHalfEven(vb::Rnd() * count)) - 1;
    return index < 0 ? 0 : index;
}

// A missing row, a short row or a Null cell all give empty text, so ragged arrays never raise.
QString cellText(const VariantArray& array, size_t row, size_t column)
{
    if (row >= array.size() || column >= array[row].size())
        return {};
    const Variant& v = array[row][column];
    return v.isNull() ? QString() : v.toString();
}

// A non-numeric or missing cell counts as 0, so the quantity column never raises on text such as
// "abc".
double numberOrZero(const VariantArray& array, size_t row, size_t column)
{
    if (row >= array.size() || column >= array[row].size())
        return 0;
    const Variant& v = array[row][column];
    return vb::IsNumeric(v) ? v.toDouble() : 0;
}

void fillBox(ComboOrList& cmbCombo, const QStringList& texts)
{
    // The text shown before the refill is put back afterwards, so rebuilding the box does not lose
    // the person's choice. An empty text is not restored.
    const QString remembered = cmbCombo.Text();
    cmbCombo.Clear();
    for (const QString& text : texts)
        cmbCombo.AddItem(text);
    if (!remembered.isEmpty())
        cmbCombo.setText(remembered);
}

// Non-blank texts, each once without regard to case, in order.
QStringList uniqueNonBlank(const QStringList& texts)
{
    cSimpleList seen;
    QStringList out;
    for (const QString& t : texts) {
        // Only text that is blank after trimming is skipped. The kept text itself stays untrimmed.
        if (t.trimmed().isEmpty() || seen.Contains(t))
            continue;
        seen.AddUnique(t);
        out << t;
    }
    return out;
}

}  // namespace

// ---- records -------------------------------------------------------------------

void cProblemType::FromRS(const RecordsetPtr& adrRS)
{
    // ID and description are always overwritten. Category and default minutes keep their earlier
    // values when the column is Null.
    try {
        ID = rsGet(adrRS, QStringLiteral("intTicketType")).toLong();
        ProblemDescription = rsGet(adrRS, QStringLiteral("strTypeDescription")).toString();
        const Variant category = rsGet(adrRS, QStringLiteral("strCategory"));
        if (!category.isNull())
            ProblemCategory = category.toString();
        const Variant minutes = rsGet(adrRS, QStringLiteral("intDefMin"));
        if (!minutes.isNull())
            DefaultMinutes = minutes.toLong();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cProblemType.FromRS"));
    }
}

void cResponsible::FromRS(const RecordsetPtr& adrRS)
{
    try {
        ID = rsGet(adrRS, QStringLiteral("intPersonID")).toLong();
        // A Null name reads as empty text.
        const Variant name = rsGet(adrRS, QStringLiteral("strPersonName"));
        FullName = name.isNull() ? QString() : name.toString();
        // Rate and e-mail likewise stay unchanged on Null, unlike the name.
        const Variant rate = rsGet(adrRS, QStringLiteral("curRate"));
        if (!rate.isNull())
            Rate = rate.toCurrency();
        const Variant email = rsGet(adrRS, QStringLiteral("strEmail"));
        if (!email.isNull())
            Email = email.toString();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cResponsible.FromRS"));
    }
}

// ---- cProblemTypes -------------------------------------------------------------

cProblemTypes::cProblemTypes() : DicList(fncCreateDic()) {}
cProblemTypes::~cProblemTypes() = default;

int32_t cProblemTypes::Count() const { return DicList->Count(); }
ProblemTypePtr cProblemTypes::Item(int32_t index) const { return itemAt<cProblemType>(DicList, index); }
ProblemTypePtr cProblemTypes::Find(const QString& description) const
{
    return findIn<cProblemType>(DicList, description);
}

QString cProblemTypes::GetProblemTypes() const
{
    QStringList texts;
    for (const auto& p : allOf<cProblemType>(DicList))
        texts << p->ProblemDescription;
    return uniqueNonBlank(texts).join(QLatin1Char('*'));
}

void cProblemTypes::AddToComboOrList(ComboOrList& cmbCombo, int intCatChoice)
{
    QStringList texts;
    for (const auto& p : allOf<cProblemType>(DicList))
        texts << (intCatChoice == 1 ? p->ProblemDescription : p->ProblemCategory);
    fillBox(cmbCombo, uniqueNonBlank(texts));
}

void cProblemTypes::FromRS(const RecordsetPtr& adrRS)
{
    // The dictionary is replaced first, so a null recordset leaves an empty list. Reading starts
    // at the recordset's current row, without moving to the first, and leaves the recordset at
    // EOF.
    DicList = fncCreateDic();
    if (!adrRS)
        return;
    while (!rsEOF(adrRS)) {
        auto p = std::make_shared<cProblemType>();
        // A Null description reads as empty text (and is then skipped).
        if (rsGet(adrRS, QStringLiteral("strTypeDescription")).isNull()) {
            rsMoveNext(adrRS);
            continue;
        }
        p->FromRS(adrRS);
        // The first row with a given description wins. Later rows whose description the dictionary
        // already holds are dropped.
        if (!p->ProblemDescription.isEmpty() && !DicList->Exists(Variant(p->ProblemDescription)))
            DicList->Add(Variant(p->ProblemDescription), Variant(p));
        rsMoveNext(adrRS);
    }
}

QString cProblemTypes::GetProblemCategory(const QString& strProblemType) const
{
    auto p = Find(strProblemType);
    return p ? p->ProblemCategory : QString();
}

ProblemTypePtr cProblemTypes::GetProblemFromID(int32_t intID) const
{
    // A non-positive ID or no match gives a fresh empty record, never null, so callers can read
    // its fields directly.
    if (intID > 0)
        for (const auto& p : allOf<cProblemType>(DicList))
            if (p->ID == intID)
                return p;
    return std::make_shared<cProblemType>();
}

// Column 0 is the description, 1 the category and 2 the minutes, rounded half-even: 2.5 becomes 2
// and 3.5 becomes 4. Rows with an empty or already-seen description are skipped. A non-numeric
// minutes cell gives 0.
void cProblemTypes::FromArray(const VariantArray& varArray)
{
    try {
        subSetAction(QStringLiteral("Reading Problem types from array"));
        DicList = fncCreateDic();
        for (size_t row = 0; row < varArray.size(); ++row) {
            const QString description = stripDisplayApostrophe(cellText(varArray, row, 0));
            if (description.isEmpty() || DicList->Exists(Variant(description)))
                continue;
            auto p = std::make_shared<cProblemType>();
            p->ProblemDescription = description;
            p->ProblemCategory = stripDisplayApostrophe(cellText(varArray, row, 1));
            p->DefaultMinutes = static_cast<int32_t>(vb::roundHalfEven(numberOrZero(varArray, row, 2)));
            DicList->Add(Variant(description), Variant(p));
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cProblemTypes.FromArray"));
    }
}

VariantArray cProblemTypes::ToArray() const
{
    VariantArray out;
    try {
        // Here the empty-list error is raised inside the try. It therefore goes to the error
        // handler, and an empty array comes back if the handler returns.
        if (Count() == 0)
            vb::raiseError(vb::err::SubscriptOutOfRange);
        for (const auto& p : allOf<cProblemType>(DicList))
            out.push_back({Variant(p->ProblemDescription), Variant(p->ProblemCategory), Variant(p->DefaultMinutes)});
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cProblemTypes.ToArray"));
    }
    return out;
}

namespace {

// Writes one column when its value differs from the stored one.
void setIfChanged(const RecordsetPtr& rs, const QString& column, const Variant& value, bool& changed)
{
    // Writing only differing values lets saveList skip Update for rows where nothing changed.
    if (fncFieldChanged(*rs->Fields(), column, value)) {
        rsSet(rs, column, value);
        changed = true;
    }
}

// The common saving road of the three lists.
template <class Record, class List>
void saveList(const RecordsetPtr& adrRS, const List& self, const std::shared_ptr<List>& stored,
              const QString& keyColumn, const QString& idColumn,
              const std::function<QString(const Record&)>& keyOf,
              const std::function<void(const RecordsetPtr&, const Record&, bool&)>& writeColumns,
              const std::function<void(const Record&)>& beforeNewRow,
              const std::function<void(const Record&)>& beforeDelete)
{
    for (const auto& record : allOf<Record>(self.DicList)) {
        bool changed = false;
        // Every search starts from the first row, because the search looks forward from the
        // current row. The move is skipped when the recordset has no rows.
        if (rsRecordCount(adrRS) > 0)
            rsMoveFirst(adrRS);
        const QString key = keyOf(*record);
        auto storedRecord = findIn<Record>(stored->DicList, key);
        if (storedRecord) {
            rsFind(adrRS, idColumn + QStringLiteral(" = ") + QString::number(storedRecord->ID));
            // If the stored ID's row cannot be found, the record is skipped without any write.
            if (rsEOF(adrRS))
                continue;
        } else {
            // A new row always gets its key column and counts as changed, so Update runs even when
            // every other column is unchanged.
            rsAddNew(adrRS);
            if (beforeNewRow)
                beforeNewRow(*record);
            rsSet(adrRS, keyColumn, Variant(stripDisplayApostrophe(key)));
            changed = true;
        }
        writeColumns(adrRS, *record, changed);
        if (changed)
            rsUpdate(adrRS);
    }
    // The delete pass runs only when the recordset holds more rows than the list. Each stored
    // record whose key is no longer in the list is then searched by ID and deleted if found.
    if (rsRecordCount(adrRS) > self.Count()) {
        for (const auto& record : allOf<Record>(stored->DicList)) {
            if (self.DicList->Exists(Variant(keyOf(*record))))
                continue;
            rsMoveFirst(adrRS);
            rsFind(adrRS, idColumn + QStringLiteral(" = ") + QString::number(record->ID));
            if (!rsEOF(adrRS)) {
                if (beforeDelete)
                    beforeDelete(*record);
                rsDelete(adrRS);
            }
        }
    }
}

}  // namespace

void cProblemTypes::ToRS(const RecordsetPtr& adrRS)
{
    try {
        subSetAction(QStringLiteral("Saving problem types to database"));
        // The table's present contents become the baseline that the list is compared against.
        // FromRS also handles a null recordset, returning an empty list before the null check
        // below.
        auto stored = std::make_shared<cProblemTypes>();
        stored->FromRS(adrRS);
        if (!adrRS)
            return;
        saveList<cProblemType, cProblemTypes>(
            adrRS, *this, stored, QStringLiteral("strTypeDescription"), QStringLiteral("intTicketType"),
            [](const cProblemType& p) { return p.ProblemDescription; },
            [](const RecordsetPtr& rs, const cProblemType& p, bool& changed) {
                setIfChanged(rs, QStringLiteral("strCategory"), Variant(stripDisplayApostrophe(p.ProblemCategory)),
                             changed);
                setIfChanged(rs, QStringLiteral("intDefMin"), Variant(capToSmallInt(p.DefaultMinutes)), changed);
            },
            [](const cProblemType& p) {
                subSetAction(QStringLiteral("Writing problem type description ") + p.ProblemDescription +
                             QStringLiteral(" to database"));
            },
            [](const cProblemType& p) {
                subSetAction(QStringLiteral("Deleting problem type from database ") + p.ProblemDescription);
            });
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cProblemTypes.ToRS"));
    }
}

ProblemTypePtr cProblemTypes::RandomProblemType() const
{
    // An empty list raises SubscriptOutOfRange to the caller, since no handler is installed here.
    subSetAction(QStringLiteral("Finding a random problem type!"));
    if (Count() == 0)
        vb::raiseError(vb::err::SubscriptOutOfRange);
    return Item(randomIndexFromTimer(Count()));
}

// ---- cResponsibles -------------------------------------------------------------

cResponsibles::cResponsibles() : DicList(fncCreateDic()) {}
cResponsibles::~cResponsibles() = default;

int32_t cResponsibles::Count() const { return DicList->Count(); }
ResponsiblePtr cResponsibles::Item(int32_t index) const { return itemAt<cResponsible>(DicList, index); }
ResponsiblePtr cResponsibles::Find(const QString& name) const { return findIn<cResponsible>(DicList, name); }

void cResponsibles::AddToComboOrList(ComboOrList& cmbCombo)
{
    // Names that are blank after trimming are left out. No further de-duplication is needed,
    // because the dictionary keys are already unique.
    QStringList texts;
    for (const auto& r : allOf<cResponsible>(DicList))
        if (!r->FullName.trimmed().isEmpty())
            texts << r->FullName;
    fillBox(cmbCombo, texts);
}

void cResponsibles::FromRS(const RecordsetPtr& adrRS)
{
    try {
        subSetAction(QStringLiteral("Reading responsibles from database"));
        // Unlike problem types, a row with a Null name is kept under the empty key, so the list
        // can hold one nameless responsible. Later duplicate names are dropped.
        DicList = fncCreateDic();
        if (!adrRS)
            return;
        while (!rsEOF(adrRS)) {
            auto r = std::make_shared<cResponsible>();
            r->FromRS(adrRS);
            if (!DicList->Exists(Variant(r->FullName)))
                DicList->Add(Variant(r->FullName), Variant(r));
            rsMoveNext(adrRS);
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cResponsibles.FromRS"));
    }
}

void cResponsibles::ToRS(const RecordsetPtr& adrRS)
{
    try {
        subSetAction(QStringLiteral("Saving responsibles to database"));
        auto stored = std::make_shared<cResponsibles>();
        stored->FromRS(adrRS);
        if (!adrRS)
            return;
        saveList<cResponsible, cResponsibles>(
            adrRS, *this, stored, QStringLiteral("strPersonName"), QStringLiteral("intPersonID"),
            [](const cResponsible& r) { return r.FullName; },
            [](const RecordsetPtr& rs, const cResponsible& r, bool& changed) {
                setIfChanged(rs, QStringLiteral("curRate"), Variant(r.Rate), changed);
                setIfChanged(rs, QStringLiteral("strEmail"), Variant(stripDisplayApostrophe(r.Email)), changed);
            },
            nullptr,
            [](const cResponsible& r) {
                subSetAction(QStringLiteral("Deleting responsible from database ") + r.FullName);
            });
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cResponsibles.ToRS"));
    }
}

ResponsiblePtr cResponsibles::GetResponsibleFromID(int32_t intID) const
{
    try {
        subSetAction(QStringLiteral("Trying to find the responsible with ID ") + QString::number(intID));
        // An ID of 0 or below, or no match, falls through to a fresh empty record. An error is
        // reported and then ends the same way.
        if (intID > 0)
            for (const auto& r : allOf<cResponsible>(DicList))
                if (r->ID == intID)
                    return r;
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cResponsibles.GetResponsibleFromID"));
    }
    return std::make_shared<cResponsible>();
}

// Column 0 is the name, 1 the e-mail and 2 the rate. A non-numeric rate becomes 0 through
// Currency::fromDouble. Empty or repeated names are skipped.
void cResponsibles::FromArray(const VariantArray& varArray)
{
    try {
        subSetAction(QStringLiteral("Reading all responsibles from an array"));
        DicList = fncCreateDic();
        for (size_t row = 0; row < varArray.size(); ++row) {
            const QString name = stripDisplayApostrophe(cellText(varArray, row, 0));
            if (name.isEmpty() || DicList->Exists(Variant(name)))
                continue;
            auto r = std::make_shared<cResponsible>();
            r->FullName = name;
            r->Email = stripDisplayApostrophe(cellText(varArray, row, 1));
            r->Rate = vb::Currency::fromDouble(numberOrZero(varArray, row, 2));
            DicList->Add(Variant(name), Variant(r));
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cResponsibles.FromArray"));
    }
}

VariantArray cResponsibles::ToArray() const
{
    subSetAction(QStringLiteral("Joining all responsibles to an array"));
    // The raise is outside any try, so an empty list's error reaches the caller, unlike
    // cProblemTypes::ToArray.
    if (Count() == 0)
        vb::raiseError(vb::err::SubscriptOutOfRange);
    VariantArray out;
    for (const auto& r : allOf<cResponsible>(DicList))
        out.push_back({Variant(r->FullName), Variant(r->Email), Variant(r->Rate)});
    return out;
}

ResponsiblePtr cResponsibles::RandomResponsible() const
{
    subSetAction(QStringLiteral("Finding a random responsible!"));
    if (Count() == 0)
        vb::raiseError(vb::err::SubscriptOutOfRange);
    return Item(randomIndexFromTimer(Count()));
}

// ---- cCallersList --------------------------------------------------------------

cCallersList::cCallersList() : DicList(fncCreateDic()) {}
cCallersList::~cCallersList() = default;

int32_t cCallersList::Count() const { return DicList->Count(); }
CallerPtr cCallersList::Item(int32_t index) const { return itemAt<cCaller>(DicList, index); }
CallerPtr cCallersList::Find(const QString& name) const { return findIn<cCaller>(DicList, name); }

void cCallersList::FromRS(const RecordsetPtr& adrRS)
{
    DicList = fncCreateDic();
    if (!adrRS)
        return;
    while (!rsEOF(adrRS)) {
        const Variant name = rsGet(adrRS, QStringLiteral("strFullName"));
        // Only rows with a non-Null, non-empty, not-yet-seen name are taken. The other columns go
        // through fncCellText, so Null cells become text.
        if (!name.isNull() && !name.toString().isEmpty() && !DicList->Exists(name)) {
            auto c = std::make_shared<cCaller>();
            c->ID = rsGet(adrRS, QStringLiteral("intCallerID")).toLong();
            c->FullName = name.toString();
            c->Telephone = fncCellText(rsGet(adrRS, QStringLiteral("strTelephone")));
            c->Email = fncCellText(rsGet(adrRS, QStringLiteral("strEmail")));
            c->Comment = fncCellText(rsGet(adrRS, QStringLiteral("strComment")));
            c->Category = fncCellText(rsGet(adrRS, QStringLiteral("strCategory")));
            DicList->Add(Variant(c->FullName), Variant(c));
        }
        rsMoveNext(adrRS);
    }
}

void cCallersList::FromArray(const VariantArray& varArray)
{
    DicList = fncCreateDic();
    for (size_t row = 0; row < varArray.size(); ++row) {
        // Only the name is passed through stripDisplayApostrophe. The other cells are taken as
        // they are, in the column order that ToArray writes: e-mail, phone, category, comment.
        const QString name = stripDisplayApostrophe(cellText(varArray, row, 0));
        if (name.isEmpty() || DicList->Exists(Variant(name)))
            continue;
        auto c = std::make_shared<cCaller>();
        c->FullName = name;
        c->Email = cellText(varArray, row, 1);
        c->Telephone = cellText(varArray, row, 2);
        c->Category = cellText(varArray, row, 3);
        c->Comment = cellText(varArray, row, 4);
        DicList->Add(Variant(name), Variant(c));
    }
}

VariantArray cCallersList::ToArray() const
{
    if (Count() == 0)
        vb::raiseError(vb::err::SubscriptOutOfRange);
    VariantArray out;
    for (const auto& c : allOf<cCaller>(DicList))
        out.push_back({Variant(c->FullName), Variant(c->Email), Variant(c->Telephone), Variant(c->Category),
                       Variant(c->Comment)});
    return out;
}

void cCallersList::ToRS(const RecordsetPtr& adrRS)
{
    try {
        // This save follows the same road as the other lists, keyed by full name and located by
        // intCallerID. Here no action trace is set and no step runs before a new row.
        auto stored = std::make_shared<cCallersList>();
        stored->FromRS(adrRS);
        if (!adrRS)
            return;
        saveList<cCaller, cCallersList>(
            adrRS, *this, stored, QStringLiteral("strFullName"), QStringLiteral("intCallerID"),
            [](const cCaller& c) { return c.FullName; },
            [](const RecordsetPtr& rs, const cCaller& c, bool& changed) {
                setIfChanged(rs, QStringLiteral("strTelephone"), Variant(stripDisplayApostrophe(c.Telephone)), changed);
                setIfChanged(rs, QStringLiteral("strEmail"), Variant(stripDisplayApostrophe(c.Email)), changed);
                setIfChanged(rs, QStringLiteral("strComment"), Variant(stripDisplayApostrophe(c.Comment)), changed);
                setIfChanged(rs, QStringLiteral("strCategory"), Variant(stripDisplayApostrophe(c.Category)), changed);
            },
            nullptr,
            [](const cCaller& c) { subSetAction(QStringLiteral("Deleting Caller from database ") + c.FullName); });
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cCallerList.ToRS"));
    }
}

CallerPtr cCallersList::RandomCaller() const
{
    try {
        // An empty list gives a fixed sample caller with ID 0 instead of raising. An error is
        // reported and yields an empty caller.
        if (Count() > 0)
            return Item(randomIndexFromTimer(Count()));
        auto c = std::make_shared<cCaller>();
        c->FullName = QStringLiteral("Alex Example");
        c->Email = QStringLiteral("alex.example@example.com");
        c->Telephone = QStringLiteral("555-0100");
        c->Category = QStringLiteral("Test category");
        c->Comment = QStringLiteral("No comment");
        return c;
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cCallersList_RandomCaller"));
        return std::make_shared<cCaller>();
    }
}

}  // namespace storage
