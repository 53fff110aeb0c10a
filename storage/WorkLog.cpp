// A ticket's work log: the entries, their text form and their tblWork rows.
#include "storage/WorkLog.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "platform/scripting/Dictionary.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Runtime.h"
#include "storage/Database.h"
#include "storage/Recordsets.h"
#include "storage/SimpleList.h"

#include <QStringList>

namespace storage {

using foundation::fncCreateDic;
using foundation::subHandleError;
using foundation::subSetAction;

namespace {
const QString kEntrySeparator = QStringLiteral("\r\n====\r\n");
}

// ---- cWorkDescription -------------------------------------------------------

QString cWorkDescription::ToString() const
{
    return Description + QLatin1Char('\t') + vb::formatGeneralDate(WorkDate) + QLatin1Char('\t') +
           QString::number(Minutes) + QLatin1Char('\t') + User;
}

void cWorkDescription::FromString(const QString& StringToParse)
{
    try {
        subSetAction(QStringLiteral("Attempting to split the work description ") + StringToParse);
        const QStringList parts = StringToParse.split(QLatin1Char('\t'));
        if (parts.size() != 4)
            return;
        Description = parts[0];
        vb::DateValue date;
        if (vb::parseDate(parts[1], &date))
            WorkDate = date;
        if (vb::IsNumeric(vb::Variant(parts[2])))
            Minutes = vb::Variant(parts[2]).toLong();
        else
            Minutes = 0;
        User = parts[3];
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cWorkDescription.FromString"));
    }
}

void cWorkDescription::RandomData(vb::DateValue dteDate, const QString& strResponsibleName)
{
    vb::Randomize();
    Minutes = static_cast<int32_t>(vb::roundHalfEven(vb::Rnd() * 120.0));
    WorkDate = dteDate;
    User = strResponsibleName;
    Description = QStringLiteral("Example work");
}

// ---- cWorkDescs ------------------------------------------------------------------

cWorkDescs::cWorkDescs() : dicWorkDesc(fncCreateDic()) {}
cWorkDescs::~cWorkDescs() = default;

int32_t cWorkDescs::Count() const
{
    return dicWorkDesc ? dicWorkDesc->Count() : 0;
}

std::shared_ptr<cWorkDescription> cWorkDescs::Entry(int32_t index) const
{
    const auto items = dicWorkDesc->Items();
    if (index < 0 || index >= static_cast<int32_t>(items.size()))
        vb::raiseError(vb::err::SubscriptOutOfRange);
    const auto& item = items[static_cast<size_t>(index)];
    if (!item.isObject())
        return nullptr;
    return std::dynamic_pointer_cast<cWorkDescription>(item.toObject());
}

void cWorkDescs::Add(const QString& key, const std::shared_ptr<cWorkDescription>& entry)
{
    dicWorkDesc->Add(vb::Variant(key), vb::Variant(entry));
}

QString cWorkDescs::ToString() const
{
    QString text;
    for (const vb::Variant& item : dicWorkDesc->Items()) {
        if (!item.isObject())
            continue;
        if (auto entry = std::dynamic_pointer_cast<cWorkDescription>(item.toObject()))
            text += entry->ToString() + kEntrySeparator;
    }
    return text;
}

void cWorkDescs::FromString(const QString& StringToParse)
{
    try {
        subSetAction(QStringLiteral("Parsing a work description text block of length &  ") +
                     QString::number(StringToParse.size()));
        dicWorkDesc = fncCreateDic();
        int added = 0;
        for (const QString& part : StringToParse.split(kEntrySeparator)) {
            if (part.isEmpty())
                continue;
            auto entry = std::make_shared<cWorkDescription>();
            entry->FromString(part);
            dicWorkDesc->Add(vb::Variant(QString::number(added)), vb::Variant(entry));
            ++added;
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cWorkDescs.FromString"));
    }
}

int32_t cWorkDescs::MinutesTotal() const
{
    int32_t total = 0;
    for (const vb::Variant& item : dicWorkDesc->Items()) {
        if (!item.isObject())
            continue;
        if (auto entry = std::dynamic_pointer_cast<cWorkDescription>(item.toObject()))
            total += entry->Minutes;
    }
    return total;
}

void cWorkDescs::WriteToDB(const QString& strTicketID)
{
    try {
        if (Count() == 0)
            return;
        // The ticket number as a whole number; a text that is no number fails.
        const int32_t ticketNumber = vb::Variant(strTicketID).toLong();
        auto rs = fncReturnRecordset(
            QStringLiteral("Select * from tblWork where intTicketID = ") + QString::number(ticketNumber), false, true,
            false);
        if (!rs)
            return;
        const int32_t stored = rsRecordCount(rs);
        if (stored == Count())
            return;
        for (int32_t i = stored; i < Count(); ++i) {
            auto entry = Entry(i);
            if (!entry)
                continue;
            rsAddNew(rs);
            rsSet(rs, QStringLiteral("strPersonName"), vb::Variant(entry->User.left(255)));
            rsSet(rs, QStringLiteral("intMinutesWorked"), vb::Variant(capToSmallInt(entry->Minutes)));
            rsSet(rs, QStringLiteral("dteWorkedDate"), vb::Variant(entry->WorkDate));
            rsSet(rs, QStringLiteral("strWorkDescription"), vb::Variant(trimBlanks(entry->Description.left(254))));
            rsSet(rs, QStringLiteral("intTicketID"), vb::Variant(ticketNumber));
            rsUpdate(rs);
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cWorkDescs_WriteToDB"));
    }
}

void cWorkDescs::ReadFromDB(const QString& strTicketID)
{
    try {
        subSetAction(QStringLiteral("Reading from work table for ticket number ") + strTicketID);
        if (!vb::IsNumeric(vb::Variant(strTicketID)))
            return;
        const int32_t ticketNumber = vb::Variant(strTicketID).toLong();
        auto rs = fncReturnRecordset(
            QStringLiteral("Select * from tblWork where intTicketID = ") + QString::number(ticketNumber), false, true,
            false);
        dicWorkDesc = fncCreateDic();
        if (!rs)
            return;
        int32_t key = 0;
        while (!rsEOF(rs)) {
            auto entry = std::make_shared<cWorkDescription>();
            entry->User = fncNullToDefault(rsGet(rs, QStringLiteral("strPersonName")), 202).toString();
            const vb::Variant minutes = rsGet(rs, QStringLiteral("intMinutesWorked"));
            entry->Minutes = minutes.isNull() ? 0 : minutes.toLong();
            const vb::Variant date = rsGet(rs, QStringLiteral("dteWorkedDate"));
            if (!date.isNull())
                entry->WorkDate = date.toDate();
            entry->Description = fncNullToDefault(rsGet(rs, QStringLiteral("strWorkDescription")), 202).toString();
            dicWorkDesc->Add(vb::Variant(++key), vb::Variant(entry));
            rsMoveNext(rs);
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cWorkDescs_ReadFromDB"));
    }
}

}  // namespace storage
