// The list of unique texts and its text, array, box and recordset forms.
#include "storage/SimpleList.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "platform/com/Com.h"
#include "platform/scripting/Dictionary.h"
#include "platform/vb/Runtime.h"
#include "storage/Recordsets.h"

#include <algorithm>

namespace storage {

using foundation::fncCreateDic;
using foundation::subHandleError;

using vb::CallType;
using vb::Variant;

QString stripDisplayApostrophe(const QString& text)
{
    if (text.size() >= 2 && text.at(0) == QLatin1Char('\'') &&
        (text.at(1) == QLatin1Char('+') || text.at(1) == QLatin1Char('-')))
        return text.mid(1);
    return text;
}

QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

cSimpleList::cSimpleList() : DicList(fncCreateDic()) {}
cSimpleList::~cSimpleList() = default;

int32_t cSimpleList::Count() const
{
    return DicList ? DicList->Count() : 0;
}

QStringList cSimpleList::Entries() const
{
    QStringList out;
    for (const Variant& item : DicList->Items())
        out << item.toString();
    return out;
}

bool cSimpleList::Contains(const QString& text) const
{
    return DicList->Exists(Variant(text));
}

void cSimpleList::AddUnique(const QString& text)
{
    if (!DicList->Exists(Variant(text)))
        DicList->Add(Variant(text), Variant(text));
}

QString cSimpleList::ToString() const
{
    return trimBlanks(Entries().join(QStringLiteral("\r\n")));
}

void cSimpleList::FromString(const QString& JoinedList)
{
    try {
        DicList = fncCreateDic();
        for (const QString& part : JoinedList.split(QStringLiteral("\r\n"))) {
            if (!part.isEmpty())
                AddUnique(part);
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cSimpleList.FromString"));
    }
}

void cSimpleList::AddToComboOrList(ComboOrList& cmbCombo, QString& strDefaultValue)
{
    const QString remembered = cmbCombo.Text();
    cmbCombo.Clear();
    for (const QString& entry : Entries()) {
        if (!entry.trimmed().isEmpty())
            cmbCombo.AddItem(entry);
    }
    if (!remembered.isEmpty())
        strDefaultValue = remembered;
    if (strDefaultValue.isEmpty())
        return;
    // From here on every error is ignored.
    const bool textSet = vb::ignoreErrors(
        [&] { cmbCombo.setText(strDefaultValue); });
    if (textSet)
        return;
    vb::ignoreErrors([&] {
        const int32_t count = cmbCombo.ListCount();
        for (int32_t i = 0; i < count; ++i) {
            const QString text =
                cmbCombo.List(i);
            if (text == strDefaultValue) {
                cmbCombo.setListIndex(i);
                break;
            }
        }
    });
    vb::clearLastIgnoredError();
}

Variant cSimpleList::RandomItem() const
{
    const int32_t count = Count();
    if (count == 0)
        vb::raiseError(vb::err::SubscriptOutOfRange);
    const int index = static_cast<int>(vb::roundHalfEven(vb::Rnd() * (count - 1)));
    return DicList->Items().at(static_cast<size_t>(index));
}

void cSimpleList::FromRS(const RecordsetPtr& adrRS)
{
    if (!adrRS)
        return;
    while (!rsEOF(adrRS)) {
        // A Null text reads as empty instead of stopping the load.
        const Variant text = rsGetAt(adrRS, 1);
        AddUnique(text.isNull() ? QString() : text.toString());
        rsMoveNext(adrRS);
    }
}

void cSimpleList::FromArray(const VariantArray& ArrayToSplit)
{
    DicList = fncCreateDic();
    // The array's storage order: the first index runs fastest, so a table of
    // one column is read row by row and a wider one column by column.
    size_t columns = 0;
    for (const auto& row : ArrayToSplit)
        columns = std::max(columns, row.size());
    for (size_t column = 0; column < columns; ++column)
        for (const auto& row : ArrayToSplit)
            if (column < row.size())
                AddUnique(row[column].toString());
}

void cSimpleList::FromComboOrList(ComboOrList& cmbCombo)
{
    DicList = fncCreateDic();
    const int32_t count = cmbCombo.ListCount();
    for (int32_t i = 0; i < count; ++i)
        AddUnique(cmbCombo.List(i));
}

VariantArray cSimpleList::ToArray() const
{
    if (Count() == 0)
        vb::raiseError(vb::err::SubscriptOutOfRange);
    VariantArray out;
    for (const QString& entry : Entries())
        out.push_back({Variant(entry)});
    return out;
}

void cSimpleList::ToRS(const RecordsetPtr& adrRS)
{
    try {
        cSimpleList stored;
        stored.FromRS(adrRS);
        if (!adrRS)
            return;
        // The apostrophe the grid shows before "+"/"-" texts never reaches the
        // table; an entry that only differs from a row by it is that row.
        for (const QString& entry : Entries()) {
            const QString text = stripDisplayApostrophe(entry);
            if (stored.Contains(entry) || stored.Contains(text))
                continue;
            rsAddNew(adrRS);
            rsSetAt(adrRS, 1, Variant(text));
            rsUpdate(adrRS);
        }
        if (rsRecordCount(adrRS) > Count()) {
            const QString field = rsFieldName(adrRS, 1);
            for (const QString& row : stored.Entries()) {
                // A "+"/"-" row the grid shows with its apostrophe stays; any
                // other row the list lacks goes, even when the list holds it
                // with an apostrophe in front (that is another text).
                const bool shownWithApostrophe = stripDisplayApostrophe(QLatin1Char('\'') + row) == row;
                if (Contains(row) || (shownWithApostrophe && Contains(QLatin1Char('\'') + row)))
                    continue;
                rsMoveFirst(adrRS);
                QString quoted = row;
                quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
                rsFind(adrRS, field + QStringLiteral(" = '") + quoted + QLatin1Char('\''));
                if (!rsEOF(adrRS))
                    rsDelete(adrRS);
            }
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cSimpleList.ToRS"));
    }
}

}  // namespace storage
