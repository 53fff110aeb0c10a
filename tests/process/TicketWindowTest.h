/*
 * Builds the ticket-window test world on SystemTest with an owner, the helpdesk folder, the kit
 * and an Access database. SetUp fills the settings lists, saves and reloads them, attaches a new
 * inspector watch to the client's Inspectors and loads frmDummy. open and newTicket open a window
 * and tick timCheckNewItems, so the queue worker binds its handler, then keep the newest handler
 * as lastHandler for control(). The tblTickets readers close the connection after each query, and
 * readOnlyDatabase and writableDatabase switch ReportTo between a read-mode connection string and
 * 2.
 */
#pragma once
// The ticket window's test world: the system fixture with an Access-kind
// database holding a few list entries, the helpdesk folder, the kit, the
// inspector watch and the hidden process window whose queue worker binds
// every ticket window a test opens.
#include "foundation/ErrorHandling.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ado/Recordset.h"
#include "platform/office/CommandBars.h"
#include "platform/office/FormDefinition.h"
#include "platform/office/FormPages.h"
#include "platform/office/UserScript.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/UserScript.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/DateTime.h"
#include "process/Form.h"
#include "process/Inspectors.h"
#include "process/Main.h"
#include "process/ProcessWindow.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "storage/Ticket.h"
#include "tests/support/Fixture.h"

#include <gtest/gtest.h>

namespace ticketwindow {

using process::cForm;

class TicketWindowTest : public testsupport::SystemTest {
protected:
    // version becomes the owner's third value and defaults to 12; derived fixtures pass another.
    explicit TicketWindowTest(int version = 12)
        : SystemTest({.language = 1, .profile = true, .owner = {QStringLiteral("Jane Doe"), QStringLiteral("jane@example.org"), version},
                      .attach = true, .helpdeskFolder = true, .kit = true, .settings = true,
                      .database = testsupport::Database::Access})
    {
    }
    void SetUp() override
    {
        SystemTest::SetUp();
        auto& s = *storage::objSettings;
        // Set before the save so it is stored.
        s.ReportTo = 2;
        s.Responsibles->FromArray({{vb::Variant("Jane Doe"), vb::Variant("jane@example.org"), vb::Variant(60)},
                                   {vb::Variant("Tom Tech"), vb::Variant("tom@example.org"), vb::Variant(50)}});
        s.ProblemTypes->FromArray({{vb::Variant("Printer"), vb::Variant("Hardware"), vb::Variant(15)},
                                   {vb::Variant("Mail"), vb::Variant("Software"), vb::Variant(20)}});
        s.Statuses->FromArray({{vb::Variant("Open")}, {vb::Variant("Pending")}});
        s.CallerCategories->FromArray({{vb::Variant("Staff")}, {vb::Variant("Guest")}});
        s.Callers->FromArray({{vb::Variant("Carl Caller"), vb::Variant("carl@example.org"), vb::Variant("'+49 30 1234"),
                               vb::Variant("Staff"), vb::Variant("See http://wiki.example.org/carl for details")}});
        s.SaveSettings();
        s.GetSettings(false);
        // Set again after the reload, so the value in memory is 2 whatever GetSettings(false) read
        // back.
        s.ReportTo = 2;
        foundation::intOutlookVersion = 0;
        // The watch is attached before frmDummy loads, so every ticket window a test opens
        // afterwards is queued for the worker.
        process::objInspectors = std::make_shared<process::cInspectors>();
        process::objInspectors->setInspectors(app()->Inspectors());
        window().Load();
    }
    void TearDown() override
    {
        // Clears the test clock and the client fault hook before forms are unloaded, so neither
        // acts during the unload or in the next test.
        vb::setClock({});
        outlook::setFaultHook({});
        ui::unloadAllForms();
        ui::releaseAllForms();
        process::resetMainForTests();
        SystemTest::TearDown();
    }

    process::frmDummy& window() { return ui::form<process::frmDummy>(); }
    // One tick of timCheckNewItems binds the queued handlers.
    void tick() { window().timCheckNewItems()->tick(); }
    std::shared_ptr<cForm> handler(int index = 1)
    {
        // colInspectors is 1-based; index 1 is the oldest queued handler.
        return process::objInspectors->colInspectors->Item(index).toObjectAs<cForm>();
    }
    office::FormControlPtr control(const QString& name) const
    {
        // Reads from lastHandler, so open or newTicket must run first or it is null.
        return vb::objectAs<office::FormControl>(lastHandler->boundControl(name));
    }

    // A saved ticket post with that number, opened and bound.
    outlook::ItemPtr addTicket(const QString& number, const QString& subject = QStringLiteral("Printer jams"))
    {
        // Adds the post, sets the subject and the "Ticket ID" user property, and saves it, but
        // does not open it; open() does that.
        auto item = helpdesk()->Items()->Add(storage::kTicketMessageClass);
        item->SetSubject(subject);
        item->UserProperties()->Find(QStringLiteral("Ticket ID"))->SetValue(number);
        item->Save();
        return item;
    }
    outlook::InspectorPtr open(const outlook::ItemPtr& item)
    {
        auto inspector = outlook::user::openItem(app(), item);
        tick();
        // The newest window's handler is queued last, so index Count is the one just bound.
        lastHandler = handler(process::objInspectors->colInspectors->Count());
        return inspector;
    }
    outlook::InspectorPtr openTicket(const QString& number, const QString& subject = QStringLiteral("Printer jams"))
    {
        return open(addTicket(number, subject));
    }
    // A ticket made with New in the helpdesk folder, numbered and bound.
    outlook::InspectorPtr newTicket()
    {
        auto inspector = outlook::user::newItem(app(), helpdesk(), storage::kTicketMessageClass);
        tick();
        lastHandler = handler(process::objInspectors->colInspectors->Count());
        return inspector;
    }
    static void type(const outlook::InspectorPtr& inspector, const char* property, const vb::Variant& value)
    {
        outlook::user::typeUserProperty(inspector, QString::fromLatin1(property), value);
    }
    static QString text(const outlook::InspectorPtr& inspector, const char* property)
    {
        // Reads from the window's current item, so unsaved typed values are seen too.
        return inspector->CurrentItem()->UserProperties()->Find(QString::fromLatin1(property))->Value().toString();
    }

    // The rows of tblTickets (ticket number -> closed), and one value of a row.
    int ticketRows() const
    {
        // Counts by walking to Eof; a null recordset counts 0.
        auto rs = storage::fncReturnRecordset(QStringLiteral("SELECT * FROM tblTickets"), true, true, false);
        int n = 0;
        while (rs && !rs->Eof()) {
            ++n;
            rs->MoveNext();
        }
        // Closing after each read makes the next query or ReportTo change open a fresh connection.
        storage::subCloseConnection();
        return n;
    }
    vb::Variant rowValue(const QString& ticketId, const char* column) const
    {
        auto rs = storage::fncReturnRecordset(
            QStringLiteral("SELECT * FROM tblTickets WHERE strTicketID = '") + ticketId + QLatin1Char('\''), true, true, false);
        vb::Variant value;
        if (rs && !rs->Eof())
            value = rs->Fields()->Item(QString::fromLatin1(column))->Value();
        storage::subCloseConnection();
        return value;
    }
    // Makes the next database writes fail (the file opened for reading).
    void readOnlyDatabase()
    {
        // The open connection is closed first, so the next write connects through ReportTo 3 with
        // this read-mode string and fails.
        storage::subCloseConnection();
        storage::objSettings->ReportTo = 3;
        storage::objSettings->ReportToValue = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
                                              accessPath() + QStringLiteral(";Mode=Read");
    }
    void writableDatabase()
    {
        storage::subCloseConnection();
        // Back to ReportTo 2 with an empty connection string, the value SetUp uses.
        storage::objSettings->ReportTo = 2;
        storage::objSettings->ReportToValue.clear();
    }

    std::shared_ptr<cForm> lastHandler;
};

}  // namespace ticketwindow
