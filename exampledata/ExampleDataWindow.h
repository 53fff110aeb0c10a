#pragma once
// The example-data window frmExampledataXP and the ticket generator: how
// many open and closed tickets to make and from which date, the progress
// label and bar, and subCreateData / subCreateExamples /
// fncGetRandomExample, which make each ticket with random dates, times,
// persons and lists and save it to the database (and, when open, as a post
// in the helpdesk folder).
//
// - The window ends the program at once whenever it unloads (Cancel, the
//   close box, or the clean-up's unloading of every window): nothing of the
//   clean-up runs after that.
// - During generation the only yield is the progress update of each ticket
//   (after the ticket object is made, before any of its fields is set), so
//   Cancel never leaves a ticket half saved.
#include "platform/ui/Form.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <cstdint>

namespace exampledata {

// The maker's web address that lblWebLink shows and opens.
inline const QString kMakerWebAddress = QStringLiteral("https://quillon.example.org");

class frmExampledataXP : public ui::Form {
    Q_OBJECT
public:
    frmExampledataXP();
    ~frmExampledataXP() override;

    ui::Ctl<ui::Label> lblOpenOutlookTickets{this, "lblOpenOutlookTickets"};
    ui::Ctl<ui::TextBox> txtOpenOutlookTickets{this, "txtOpenOutlookTickets"};
    ui::Ctl<ui::Label> lblDBTickets{this, "lblDBTickets"};
    ui::Ctl<ui::TextBox> txtClosedDBTickets{this, "txtClosedDBTickets"};
    ui::Ctl<ui::Label> lblStartDate{this, "lblStartDate"};
    ui::Ctl<ui::TextBox> txtStartDate{this, "txtStartDate"};
    ui::Ctl<ui::Label> lblProcess{this, "lblProcess"};
    ui::Ctl<ui::Label> lblBackground{this, "lblBackground"};
    ui::Ctl<ui::Label> lblForeGround{this, "lblForeGround"};
    ui::Ctl<ui::Label> lblWebLink{this, "lblWebLink"};
    ui::Ctl<ui::CommandButton> cmdOK{this, "cmdOK"};
    ui::Ctl<ui::CommandButton> CancelButton{this, "CancelButton"};

    void cmdOK_Click();
    void CancelButton_Click();
    void lblWebLink_Click();

    // OK: reads the three boxes; when all three convert, makes the open and
    // the closed tickets, reports success, refreshes the helpdesk folder's
    // home page and ends the program through subEnd.
    void subCreateData();
    // N tickets (none when N <= 0) created between dteStart and today.
    void subCreateExamples(int16_t intNumber, vb::DateValue dteStart, bool blnOpen);
    // One of varExampleTexts, picked at random.
    QString fncGetRandomExample();
    // Opens the maker's web address in the default browser (one argument,
    // never a command line).
    void subBrowseToWeb();

protected:
    void design() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;
};

// Tests: unloads the window, if loaded, without ending anything, and drops
// it with the example texts.
void resetExampleDataWindowForTests();

}  // namespace exampledata
