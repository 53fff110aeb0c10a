#pragma once
// frmSearchClosed: the helpdesk process's closed-ticket search. The user
// narrows the search by a free text, a problem category and a responsible
// person, presses Search, browses the hits in a list grid, reads the
// selected ticket and presses Re-open: the ticket is open again and gets a
// new post in the helpdesk folder. The command bar shows the window's
// default instance modeless:  ui::form<lists::frmSearchClosed>().Show();
#include "lists/ListHandler.h"
#include "platform/ui/Form.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace storage {
class cTicket;
}

namespace lists {

class frmSearchClosed : public ui::Form {
    Q_OBJECT
public:
    frmSearchClosed();
    ~frmSearchClosed() override;

    ui::Ctl<ui::Label> lblProblemCategory{this, "lblProblemCategory"};
    ui::Ctl<ui::ComboBox> cmbProblemCategory{this, "cmbProblemCategory"};
    ui::Ctl<ui::Label> lblRESPONSIBLE{this, "lblRESPONSIBLE"};
    ui::Ctl<ui::ComboBox> cmbRESPONSIBLE{this, "cmbRESPONSIBLE"};
    ui::Ctl<ui::Label> lblFreeText{this, "lblFreeText"};
    ui::Ctl<ui::TextBox> txtSearchString{this, "txtSearchString"};
    ui::Ctl<ui::CommandButton> cmdSearch{this, "cmdSearch"};
    ui::Ctl<ui::Shape> shaListSize{this, "shaListSize"};
    ui::Ctl<ui::TextBox> txtClosedTicket{this, "txtClosedTicket"};
    ui::Ctl<ui::CommandButton> cmdReOpen{this, "cmdReOpen"};

    // The grid, made by the first search.
    std::unique_ptr<cListHandler> objTicketsList;
    // The tickets of the rows shown, in the search's order (row 2 first);
    // none before the first search.
    std::optional<std::vector<std::shared_ptr<storage::cTicket>>> colTickets;
    std::shared_ptr<storage::cTicket> objSelectedTicket;
    QString strSQL;

    void subSetCaptions();
    void subFillDropDowns();
    void subAddList();
    void cmdSearch_Click();
    void subAddFilter(const QString& strFilterField, bool blnFirst);
    bool fncCheckIncludeRow(const storage::cTicket& objTicket);
    void subAddValuesToList(const storage::cTicket& objTicket, int intRow);
    void objTicketsList_SelectionChange(const QString& SelectedAddress);
    void cmdReopen_Click();

protected:
    void design() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;
};

}  // namespace lists
