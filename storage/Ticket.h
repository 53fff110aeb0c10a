#pragma once
// The ticket record: its post in the helpdesk folder, its tblTickets row with
// the work rows, its plain-text block and its HTML templates.
#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"
#include "storage/Lists.h"
#include "storage/WorkLog.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace outlook {
class ItemBase;
}

namespace storage {

inline const QString kTicketMessageClass = QStringLiteral("IPM.Post.HelpDesk.Ticket.8");

// A plain text as it goes into HTML, element text or a quoted attribute
// alike: "&", "<", ">", double and single quotes as entities. Brackets stay,
// so a placeholder in a value is still a placeholder. lineBreaks: each line
// break (CR LF, LF or CR alone) becomes <br>.
QString htmlText(const QString& text, bool lineBreaks = false);

class cTicket : public vb::Object {
public:
    cTicket();
    ~cTicket() override;
    QString typeName() const override { return QStringLiteral("cTicket"); }

    QString HTMLDescription;
    QString Description;
    QString Subject;
    ProblemTypePtr ProblemType;  // may be empty
    CallerPtr Caller;            // may be empty
    int32_t TicketPriority = 0;
    vb::DateValue DateCreated;
    vb::DateValue DateClosed;
    ResponsiblePtr Responsible;  // may be empty
    bool Closed = false;
    vb::Currency Rate;
    QString TicketID;
    QString TicketStatus;
    std::shared_ptr<cWorkDescs> WorkDescs;
    vb::DateValue DueDate;

    // ouiPostItem: the ticket post. False when it could not be read (an
    // unsaved post whose save failed, a post changed or deleted meanwhile;
    // the user has been told): the record is then incomplete and must not
    // be written anywhere.
    bool ReadFromOutlook(const std::shared_ptr<outlook::ItemBase>& ouiPostItem);
    // ouiTicket: the post to write, or null for a new post of the helpdesk
    // folder; a post created here is not handed back.
    void SaveToOutlook(bool RandomRead, bool blnDisplay, std::shared_ptr<outlook::ItemBase>& ouiTicket);
    void ReadFromDB(const RecordsetPtr& adrRecord);
    // True when the row was written; a failure has been told or reported.
    bool SaveToDB(bool blnItemAboutToClose = false);
    QString ToString() const;
    // 1 mail to the caller, 2 mail to the responsible person, 3 print-out.
    // Plain-text values go in escaped (htmlText); HTMLDescription and the
    // template are HTML and go in as they are.
    QString ToHTML(int OutputOption) const;
    // The helpdesk folder's post whose "Ticket ID" is TicketID, or null.
    std::shared_ptr<outlook::ItemBase> GetPostItem() const;
};

}  // namespace storage
