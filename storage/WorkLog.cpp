// A ticket's work log: the entries, their text form and their tblWork rows.
#include "storage/WorkLog.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/OutlookCode.h"
#include "platform/outlook/Heartbeat.h"
#include "platform/scripting/Dictionary.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Runtime.h"
#include "storage/Database.h"
#include "storage/Recordsets.h"
#include "storage/SimpleList.h"

#include <QHash>
#include <QStringList>

namespace storage {

using foundation::fncCreateDic;
using foundation::subHandleError;
using foundation::subSetAction;

namespace {
// Every entry ends with this, the last one too. FromString splits on it and skips empty parts, so
// the empty text after the final separator adds no entry.
const QString kEntrySeparator = QStringLiteral("\r\n====\r\n");

// What a row of an entry holds, as one text: the person, the minutes, the
// time to the second and the description, each as the row keeps it.
QString rowKey(const QString& person, int32_t minutes, vb::DateValue when, const QString& description)
{
    // Each field is cut the way writeRows stores it: person to 255 characters, minutes capped to
    // 16 bits, description cut to 254 and blank-trimmed. So an entry of 40000 minutes matches its
    // stored row of 32767. The fields are joined by U+001F, so "ab"+"c" and "a"+"bc" give
    // different keys.
    return QStringList{person.left(255), QString::number(capToSmallInt(minutes)), vb::formatGeneralDate(when),
                       trimBlanks(description.left(254))}
        .join(QChar(0x1F));
}

// Another process kept the ticket's work-log lock past the wait.
struct WorkLogBusy {};
}  // namespace

// ---- cWorkLogLock ----------------------------------------------------------------

cWorkLogLock::cWorkLogLock(const QString& strTicketID, int msWait) : m_name(QStringLiteral("Work log ") + strTicketID)
{
    const auto& app = foundation::objOutlook;
    // With no mail client the lock counts as held at once. Otherwise TakeLock waits at most msWait
    // for another process's hold.
    m_held = !app || outlook::TakeLock(*app, m_name, msWait);
    // An empty name tells the destructor there is nothing to release.
    if (!app)
        m_name.clear();
}

cWorkLogLock::~cWorkLogLock()
{
    // Only a lock that was taken from a client is released. Errors are swallowed so the destructor
    // never throws.
    if (m_held && !m_name.isEmpty() && foundation::objOutlook)
        vb::ignoreErrors([&] { outlook::ReleaseLock(*foundation::objOutlook, m_name); });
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
        // Any other count leaves the entry untouched. For example, a description holding a tab
        // splits into five parts, and nothing is read.
        if (parts.size() != 4)
            return;
        Description = parts[0];
        vb::DateValue date;
        // An unreadable date keeps the entry's earlier WorkDate, while unreadable minutes become
        // 0.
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
    // Rnd gives a value in [0, 1), so the minutes come out between 0 and 120 after half-even
    // rounding.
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
    // A null dictionary counts as empty here, but Entry, Add, ToString and MinutesTotal use it
    // without this check.
    return dicWorkDesc ? dicWorkDesc->Count() : 0;
}

std::shared_ptr<cWorkDescription> cWorkDescs::Entry(int32_t index) const
{
    const auto items = dicWorkDesc->Items();
    // Positions run from 0 to Count()-1 in dictionary order. An item that is not a
    // cWorkDescription gives null, not an error.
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
        // The dictionary is replaced first, so the old entries go even when the text is empty or
        // parsing fails. Keys are "0", "1", … in text order.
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
    // An empty log takes no lock and opens no recordset.
    if (Count() == 0)
        return;
    try {
        // The ticket number as a whole number; a text that is no number fails.
        const int32_t ticketNumber = vb::Variant(strTicketID).toLong();
        // Another process writing this ticket's rows (or its log) finishes
        // first: the rows read below are all there are. Rows written beside
        // another writer's could be written twice, so none are: the ticket's
        // save is refused as for a ticket another user has locked, the
        // person saves again, and the rows follow the log then.
        const cWorkLogLock lock(QString::number(ticketNumber), kWorkLogLockWaitMs);
        if (!lock.Held())
            throw WorkLogBusy{};
        writeRows(ticketNumber);
    } catch (const WorkLogBusy&) {
        // This is raised inside a handler, so the vb::Error handler below does not catch it. It
        // reaches the caller, while other errors are only reported.
        vb::raiseError(vb::err::Unspecified, QStringLiteral("The ticket's work log is being written by another user."));
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cWorkDescs_WriteToDB"));
    }
}

void cWorkDescs::writeRows(int32_t ticketNumber)
{
    auto rs = fncReturnRecordset(QStringLiteral("Select * from tblWork where intTicketID = ") + QString::number(ticketNumber),
                                 false, true, false);
    // With no recordset nothing is written, and no error is raised here.
    if (!rs)
        return;
    // Each stored row stands for one entry that holds the same.
    QHash<QString, int32_t> stored;
    // This counts the stored rows for each key. Null minutes read as 0 and a null date as an empty
    // DateValue, the same as ReadFromDB, so the keys line up.
    for (; !rsEOF(rs); rsMoveNext(rs)) {
        const vb::Variant minutes = rsGet(rs, QStringLiteral("intMinutesWorked"));
        const vb::Variant date = rsGet(rs, QStringLiteral("dteWorkedDate"));
        ++stored[rowKey(fncNullToDefault(rsGet(rs, QStringLiteral("strPersonName")), 202).toString(),
                        minutes.isNull() ? 0 : minutes.toLong(), date.isNull() ? vb::DateValue{} : date.toDate(),
                        fncNullToDefault(rsGet(rs, QStringLiteral("strWorkDescription")), 202).toString())];
    }
    for (int32_t i = 0; i < Count(); ++i) {
        auto entry = Entry(i);
        if (!entry)
            continue;
        // operator[] gives 0 for a key with no row. The counts match entries to rows as a
        // multiset. Say two identical entries meet one stored row: the first uses up that row, 1
        // becomes 0, and the second adds a row. On the next write both are matched and nothing is
        // added.
        int32_t& rows = stored[rowKey(entry->User, entry->Minutes, entry->WorkDate, entry->Description)];
        if (rows > 0) {
            --rows;
            continue;
        }
        rsAddNew(rs);
        // The fields are cut and capped as rowKey cuts them, so the row written here matches this
        // entry on the next write.
        rsSet(rs, QStringLiteral("strPersonName"), vb::Variant(entry->User.left(255)));
        rsSet(rs, QStringLiteral("intMinutesWorked"), vb::Variant(capToSmallInt(entry->Minutes)));
        rsSet(rs, QStringLiteral("dteWorkedDate"), vb::Variant(entry->WorkDate));
        rsSet(rs, QStringLiteral("strWorkDescription"), vb::Variant(trimBlanks(entry->Description.left(254))));
        rsSet(rs, QStringLiteral("intTicketID"), vb::Variant(ticketNumber));
        rsUpdate(rs);
    }
}

void cWorkDescs::ReadFromDB(const QString& strTicketID)
{
    try {
        subSetAction(QStringLiteral("Reading from work table for ticket number ") + strTicketID);
        // A non-numeric ID returns before the dictionary is replaced, so the current entries stay.
        if (!vb::IsNumeric(vb::Variant(strTicketID)))
            return;
        const int32_t ticketNumber = vb::Variant(strTicketID).toLong();
        auto rs = fncReturnRecordset(
            QStringLiteral("Select * from tblWork where intTicketID = ") + QString::number(ticketNumber), false, true,
            false);
        // The dictionary is replaced before the recordset check, so a failed query leaves an empty
        // log.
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
            // Keys are numbers from 1 here, unlike FromString's text keys from "0". Callers of Add
            // must pick a key unused in whichever scheme filled the log.
            dicWorkDesc->Add(vb::Variant(++key), vb::Variant(entry));
            rsMoveNext(rs);
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cWorkDescs_ReadFromDB"));
    }
}

}  // namespace storage
