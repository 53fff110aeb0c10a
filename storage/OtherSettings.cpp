// The named settings of tblOtherSettings, typed on reading.
#include "storage/OtherSettings.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "platform/scripting/Dictionary.h"
#include "platform/vb/DateTime.h"
#include "storage/Recordsets.h"
#include "storage/SimpleList.h"

namespace storage {

using foundation::fncCreateDic;
using foundation::subHandleError;
using foundation::subSetAction;

using vb::Variant;

// The dictionary exists from construction, so SetValue, GetValue and Exists work before any
// FromRS; the cSettings constructor stores its defaults through this right away.
cOtherSettings::cOtherSettings() : DicList(fncCreateDic()) {}
cOtherSettings::~cOtherSettings() = default;

bool cOtherSettings::Exists(const QString& PropName) const
{
    return DicList->Exists(Variant(PropName));
}

void cOtherSettings::FromRS(const RecordsetPtr& adrRS)
{
    try {
        subSetAction(QStringLiteral("Looping through dababase tables to find all Other Settings"));
        // The dictionary is replaced before the null check, so earlier values such as the
        // constructor's defaults are dropped even when no recordset comes; cSettings merges
        // through a separate object when it must keep them.
        DicList = fncCreateDic();
        if (!adrRS)
            return;
        while (!rsEOF(adrRS)) {
            // Positions 1 and 2 are read as name and value; position 0 is not read. A later row
            // with the same name overwrites the earlier one's value.
            const Variant name = rsGetAt(adrRS, 1);
            const Variant value = rsGetAt(adrRS, 2);
            // A row without a name is no setting.
            if (!name.isNull())
                DicList->setItem(Variant(name.toString()), value);
            rsMoveNext(adrRS);
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cOtherSettings.FromRS"));
    }
}

void cOtherSettings::SetValue(const QString& PropName, const Variant& Value)
{
    DicList->setItem(Variant(PropName), Value);
}

// A stored value is converted to the asked type; for example, text "4" with code 2 gives the
// integer 4, and "abc" with code 2 gives 0 because IsNumeric fails. A conversion that raises is
// reported at the catch and gives Empty.
Variant cOtherSettings::GetValue(const QString& PropName, int16_t intDataType) const
{
    try {
        subSetAction(QStringLiteral("Reading the value of the Other Setting ") + PropName);
        const Variant* stored = DicList->find(Variant(PropName));
        if (stored) {
            switch (intDataType) {
            case 2:
                return vb::IsNumeric(*stored) ? Variant(stored->toInteger()) : Variant(int16_t(0));
            case 7:
                return Variant(stored->toDate());
            case 8:
                return Variant(stored->toString());
            default:
                return Variant();
            }
        }
        switch (intDataType) {
        case 2:
            return Variant(int16_t(0));
        case 7:
            return Variant::date(0);
        case 8:
            return Variant(QString());
        default:
            return Variant();
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cOtherSettings.GetValue"));
        return Variant();
    }
}

// Writes each dictionary entry back: a name already in the table updates its row, and a new name
// adds a row; nothing deletes rows whose names left the dictionary.
void cOtherSettings::ToRS(const RecordsetPtr& adrRS)
{
    try {
        subSetAction(QStringLiteral("Saving other settings to database"));
        if (!adrRS)
            return;
        // Filled from the same recordset, this list decides, name by name, between updating a row
        // and adding one.
        cSimpleList stored;
        stored.FromRS(adrRS);
        const auto keys = DicList->Keys();
        const auto items = DicList->Items();
        for (size_t i = 0; i < keys.size(); ++i) {
            const QString name = keys[i].toString();
            if (stored.Contains(name)) {
                // Find searches forward from the current row, so the cursor goes back to the first
                // row before each search; the count check keeps MoveFirst off an empty recordset.
                if (rsRecordCount(adrRS) > 0)
                    rsMoveFirst(adrRS);
                QString quoted = name;
                // Single quotes are doubled for the criteria text, so "it's" becomes "it''s".
                quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
                rsFind(adrRS, QStringLiteral("strPropName = '") + quoted + QLatin1Char('\''));
                // A listed name whose row Find does not reach is skipped and its value is not
                // written.
                if (rsEOF(adrRS))
                    continue;
            } else {
                rsAddNew(adrRS);
                rsSetAt(adrRS, 1, Variant(name));
                stored.AddUnique(name);
            }
            // A null or empty value is written as one blank, so reading it back gives " ", not "".
            QString value = items[i].isNull() ? QString() : items[i].toString();
            if (value.isEmpty())
                value = QStringLiteral(" ");
            subSetAction(QStringLiteral("Setting field ") + name + QStringLiteral(" to the value ") + value);
            rsSetAt(adrRS, 2, Variant(value));
            rsUpdate(adrRS);
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cOtherSettings.ToRS"));
    }
}

}  // namespace storage
