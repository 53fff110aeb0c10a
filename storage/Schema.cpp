// The helpdesk database's tables and columns, the SQL script's batches and
// the database names the creation accepts.
#include "storage/DatabaseCreation.h"
#include "storage/Schema.h"

namespace storage {

// DAO types: 1 Yes/No, 3 Integer, 4 Long, 5 Currency, 8 Date, 10 Text, 12 Memo.
// Captions: a phrase key, "KEY+ ID" (the phrase and " ID"), "KEY&KEY" (two
// phrases joined by a blank), "KEY+ HTML", "=Value" (fixed text), "" (none).
// The key columns that point into other tables are Long in a new file (see
// them below); a file made with Integer columns keeps them, nothing alters an
// existing table.
const std::vector<TableDef>& helpdeskSchema()
{
    static const std::vector<TableDef> schema = {
        {"tblPersons", "intPersonID", "LNGRESPONSIBLE+ ID", 1,
         {{"strPersonName", 10, "LNGNAME"}, {"curRate", 5, "LNGRATE"}, {"strEmail", 10, "LNGEMAIL"}}},
        {"tblTickets", "intTicketID", "LNGTICKETID", 1,
         {{"strTicketSubject", 10, "LNGSUBJECT"},
          {"strDescription", 12, "LNGDESCRIPTION"},
          // Long, not Integer: an Integer would lose problem types past 32767.
          {"intTicketType", 4, "LNGPROBLEMTYPE+ ID"},
          {"strCustomerName", 10, "LNGCALLER"},
          {"strCustomerEmail", 10, "LNGEMAIL"},
          {"intPriority", 3, "LNGPRIORITY"},
          {"dteCreated", 8, "LNGCREATEDAT"},
          {"dteClosed", 8, "LNGCLOSED&LNGDATE"},
          // Long, not Integer: an Integer would lose responsible persons past 32767.
          {"intAssignedTo", 4, "LNGRESPONSIBLE+ ID"},
          {"blnClosed", 1, "LNGCLOSED"},
          {"intMinutesWorked", 3, "LNGMINUTES"},
          {"strCustomerPhone", 10, "LNGCALLER&LNGPHONE"},
          {"strCustomerCategory", 10, "LNGCALLERCATEGORY"},
          {"curRate", 5, "LNGRATE"}}},
        {"tblTypes", "intTicketType", "LNGPROBLEMTYPE+ ID", 1,
         {{"strTypeDescription", 10, "LNGPROBLEMTYPE"},
          {"strCategory", 10, "LNGPROBLEMCATEGORY"},
          {"intDefMin", 3, "LNGMINUTES"}}},
        {"tblTickets", nullptr, nullptr, 2,
         {{"strMonthName", 10, "LNGMONTH"},
          {"strWeekdayName", 10, "LNGDAY"},
          {"intMinutesOpen", 3, ""},
          {"strDescriptionHTML", 12, "LNGDESCRIPTION+ HTML"},
          {"strTicketStatus", 10, "LNGSTATUS"},
          {"strCustomerComment", 10, "LNGCOMMENT"},
          {"strTicketID", 10, "LNGTICKETID"}}},
        {"tblCallerCategories", "intCallerCategoryID", "LNGCALLERCATEGORY+ ID", 3,
         {{"strCallerCategory", 10, "LNGCALLERCATEGORY"}}},
        {"tblStatuses", "intStatusID", "LNGSTATUS+ ID", 3, {{"strStatus", 10, "LNGSTATUS"}}},
        {"tblCallers", "intCallerID", "LNGCALLER+ ID", 3,
         {{"strFullName", 10, "LNGCALLER"},
          {"strTelephone", 10, "LNGPHONE"},
          {"strEmail", 10, "LNGEMAIL"},
          {"strComment", 10, "LNGCOMMENT"},
          {"strCategory", 10, "LNGCALLERCATEGORY"}}},
        {"tblOtherSettings", "intSettingID", "LNGSETTINGS+ ID", 3,
         {{"strPropName", 10, "LNGNAME"}, {"strPropValue", 12, "=Value"}}},
        {"tblWork", "intWorkItemID", "LNGWORK+ ID", 3,
         {{"strPersonName", 10, "LNGNAME"},
          {"intMinutesWorked", 3, "LNGMINUTES"},
          {"dteWorkedDate", 8, "LNGDATE"},
          {"strWorkDescription", 10, "LNGDESCRIPTION"},
          // Long, not Integer: an Integer would lose the work of tickets past
          // 32767 (old files keep their Integer column).
          {"intTicketID", 4, "LNGTICKETID"}}},
    };
    return schema;
}

QStringList splitSqlBatches(const QString& script)
{
    // Every capital "GO" splits, wherever it stands.
    return script.split(QStringLiteral("GO"), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool isAcceptableDatabaseName(const QString& name)
{
    if (name.contains(QStringLiteral("GO"), Qt::CaseSensitive))
        return false;
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char(' '))
            continue;
        return false;
    }
    return true;
}

}  // namespace storage
