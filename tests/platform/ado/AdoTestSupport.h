/*
 * Builds the helpdesk database file through the DAO layer, one table at a time, and gives the ADO
 * tests short ways to reach it. Those helpers are a connection string, an opened connection, a
 * recordset opened with the system's cursor and lock choices, and one column read into strings.
 * makeHelpdeskFile closes its database before it returns, so later connections open a finished
 * file. openJet passes jetString's text to a new Connection, and openRs binds a Recordset to that
 * connection before opening it. errorOf is pulled in from the shared test support so the tests
 * here can call it unqualified.
 */
#pragma once
// Shared helpers of the data-access tests: the helpdesk file made the way
// the system makes it (table by table through DAO), connections on it, and
// error-number capture.
#include "platform/ado/Ado.h"
#include "platform/ado/Dao.h"
#include "platform/vb/Variant.h"
#include "tests/support/TestSupport.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace adotest {

// Describes one column for the add lambda: its name, its DAO type code and its Caption text. An
// empty caption means no Caption property is made. It holds only raw pointers, so each entry must
// point to text that lives through the add call; the literals in makeHelpdeskFile do.
struct Col {
    const char* name;
    int type;
    const char* caption;
};

// The system's eight tables: {table, key, key caption, columns}; the later
// tblTickets columns are added after tblTypes, as the creation does.
inline void makeHelpdeskFile(const QString& path, bool german = false)
{
    // The engine is kept in a local so it stays alive for the whole build, up to db->Close at the
    // end.
    auto engine = std::make_shared<dao::DBEngine>();
    auto db = engine->CreateDatabase(path, QString::fromLatin1(dao::dbLangGeneral), dao::dbVersion40);
    // Makes a table whose first field is an auto-increment Long key and whose index named
    // PrimaryKey covers that one field. The table is appended to TableDefs before the caption and
    // the index are added, so those later appends go to a table that is already in the database.
    // An empty caption skips the Caption property.
    auto createTable = [&](const QString& table, const QString& idField, const QString& idCaption) {
        auto td = db->CreateTableDef(table);
        auto id = td->CreateField(idField, dao::dbLong);
        id->setAttributes(dao::dbAutoIncrField);
        td->Fields()->Append(id);
        db->TableDefs()->Append(td);
        if (!idCaption.isEmpty())
            id->Properties()->Append(id->CreateProperty(QStringLiteral("Caption"), dao::dbMemo, vb::Variant(idCaption)));
        auto idx = td->CreateIndex(QStringLiteral("PrimaryKey"));
        idx->setPrimary(true);
        idx->Fields()->Append(idx->CreateField(idField));
        td->Indexes()->Append(idx);
        return td;
    };
    // Text fields get size 255 and accept zero-length strings; other types take whatever default
    // size the engine gives them. The field is appended before its Caption property, the same
    // order createTable uses for the key.
    auto addField = [&](const dao::TableDefPtr& td, const QString& name, const QString& caption, int type) {
        dao::FieldPtr f;
        if (type == dao::dbText) {
            f = td->CreateField(name, type, 255);
            f->setAllowZeroLength(true);
        } else {
            f = td->CreateField(name, type);
        }
        td->Fields()->Append(f);
        if (!caption.isEmpty())
            f->Properties()->Append(f->CreateProperty(QStringLiteral("Caption"), dao::dbMemo, vb::Variant(caption)));
    };
    // Adds the columns in list order, which is the order the column test later finds in the stored
    // table.
    auto add = [&](const dao::TableDefPtr& td, std::initializer_list<Col> cols) {
        for (const Col& c : cols)
            addField(td, QString::fromUtf8(c.name), QString::fromUtf8(c.caption), c.type);
    };
    const char* name = german ? "Name" : "Name";
    const char* ticketId = german ? "Ticketnummer" : "Ticket ID";
    auto t = createTable(QStringLiteral("tblPersons"), QStringLiteral("intPersonID"),
                         german ? QStringLiteral("Verantwortlicher ID") : QStringLiteral("Responsible ID"));
    add(t, {{"strPersonName", dao::dbText, name}, {"curRate", dao::dbCurrency, german ? "Stundensatz" : "Rate"},
            {"strEmail", dao::dbText, "E-mail"}});
    t = createTable(QStringLiteral("tblTickets"), QStringLiteral("intTicketID"), QString::fromUtf8(ticketId));
    add(t, {{"strTicketSubject", dao::dbText, german ? "Betreff" : "Subject"},
            {"strDescription", dao::dbMemo, german ? "Beschreibung" : "Description"},
            {"intTicketType", dao::dbInteger, "Problem type ID"},
            {"strCustomerName", dao::dbText, "Caller"},
            {"strCustomerEmail", dao::dbText, "E-mail"},
            {"intPriority", dao::dbInteger, "Priority"},
            {"dteCreated", dao::dbDate, "Created"},
            {"dteClosed", dao::dbDate, german ? "Geschlossen Datum" : "Closed Date"},
            {"intAssignedTo", dao::dbInteger, "Responsible ID"},
            {"blnClosed", dao::dbBoolean, german ? "Geschlossen" : "Closed"},
            {"intMinutesWorked", dao::dbInteger, german ? "Minuten gearbeitet" : "Minutes worked"},
            {"strCustomerPhone", dao::dbText, "Caller Phone"},
            {"strCustomerCategory", dao::dbText, "Caller category"},
            {"curRate", dao::dbCurrency, "Rate"}});
    t = createTable(QStringLiteral("tblTypes"), QStringLiteral("intTicketType"), QStringLiteral("Problem type ID"));
    add(t, {{"strTypeDescription", dao::dbText, "Problem type"},
            {"strCategory", dao::dbText, "Problem category"},
            {"intDefMin", dao::dbInteger, "Minutes worked"}});
    // Looks tblTickets up again by name, because t now holds tblTypes. These seven columns land
    // after curRate, as the column-order test expects. intMinutesOpen gets an empty caption and so
    // no Caption property, which ReadsBackTypesKeysAndCaptions checks.
    t = db->TableDefs(QStringLiteral("tblTickets"));
    add(t, {{"strMonthName", dao::dbText, german ? "Monat" : "Month"},
            {"strWeekdayName", dao::dbText, german ? "Tag" : "Day"},
            {"intMinutesOpen", dao::dbInteger, ""},
            {"strDescriptionHTML", dao::dbMemo, german ? "Beschreibung HTML" : "Description HTML"},
            {"strTicketStatus", dao::dbText, "Status"},
            {"strCustomerComment", dao::dbText, "Comment"},
            {"strTicketID", dao::dbText, ticketId}});
    t = createTable(QStringLiteral("tblCallerCategories"), QStringLiteral("intCallerCategoryID"),
                    QStringLiteral("Caller category ID"));
    add(t, {{"strCallerCategory", dao::dbText, "Caller category"}});
    t = createTable(QStringLiteral("tblStatuses"), QStringLiteral("intStatusID"), QStringLiteral("Status ID"));
    add(t, {{"strStatus", dao::dbText, "Status"}});
    t = createTable(QStringLiteral("tblCallers"), QStringLiteral("intCallerID"), QStringLiteral("Caller ID"));
    add(t, {{"strFullName", dao::dbText, "Caller"},
            {"strTelephone", dao::dbText, "Phone"},
            {"strEmail", dao::dbText, "E-mail"},
            {"strComment", dao::dbText, "Comment"},
            {"strCategory", dao::dbText, "Caller category"}});
    t = createTable(QStringLiteral("tblOtherSettings"), QStringLiteral("intSettingID"),
                    german ? QStringLiteral("Einstellungen ID") : QStringLiteral("Configure ID"));
    add(t, {{"strPropName", dao::dbText, name}, {"strPropValue", dao::dbMemo, "Value"}});
    t = createTable(QStringLiteral("tblWork"), QStringLiteral("intWorkItemID"), QStringLiteral("Work ID"));
    add(t, {{"strPersonName", dao::dbText, name},
            {"intMinutesWorked", dao::dbInteger, "Minutes worked"},
            {"dteWorkedDate", dao::dbDate, "Date"},
            {"strWorkDescription", dao::dbText, "Description"},
            {"intTicketID", dao::dbInteger, ticketId}});
    // Closes the DAO database before any test opens the file through a connection of its own.
    db->Close();
}

// The path is appended as it is, without quotes, so a path holding a semicolon would split the
// string.
inline QString jetString(const QString& path)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path;
}

// Returns the connection already open; tests keep it in scope for as long as they need the file.
inline ado::ConnectionPtr openJet(const QString& path)
{
    auto cn = std::make_shared<ado::Connection>();
    cn->Open(jetString(path));
    return cn;
}

// Opens a recordset as the system does: client cursor, the lock and cursor
// the flags choose.
inline ado::RecordsetPtr openRs(const ado::ConnectionPtr& cn, const QString& source, bool readOnly = true)
{
    auto rs = std::make_shared<ado::Recordset>();
    rs->setActiveConnection(cn);
    rs->setSource(source);
    rs->setCursorLocation(ado::adUseClient);
    // readOnly gives adLockReadOnly with adOpenStatic. Writable gives adLockOptimistic with
    // adOpenDynamic, which the AddNew, Update and Delete tests need. Every property is set before
    // Open, which reads them.
    rs->setLockType(readOnly ? ado::adLockReadOnly : ado::adLockOptimistic);
    rs->setCursorType(readOnly ? ado::adOpenStatic : ado::adOpenDynamic);
    rs->Open();
    return rs;
}

using testsupport::errorOf;

// Reads one field from every row as text, starting at the first row and leaving the recordset at
// Eof. Null becomes the marker <null>, so it stays apart from an empty string.
inline QStringList column(const ado::RecordsetPtr& rs, const QString& field)
{
    QStringList out;
    // An empty recordset returns an empty list here, so MoveFirst is never called when there are
    // no rows.
    if (rs->RecordCount() == 0)
        return out;
    rs->MoveFirst();
    while (!rs->Eof()) {
        const vb::Variant v = rs->Fields(vb::Variant(field))->Value();
        out << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        rs->MoveNext();
    }
    return out;
}

}  // namespace adotest
