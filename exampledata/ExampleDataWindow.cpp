// The example-data window frmExampledataXP and the ticket generator.
#include "exampledata/ExampleDataWindow.h"

#include "exampledata/ExampleTables.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "platform/scripting/Shell.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Error.h"
#include "platform/vb/Runtime.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "storage/Ticket.h"

#include <QFont>
#include <QWidget>

namespace exampledata {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Unloading the window ends the program, except when tests take it away.
bool& endOnUnload()
{
    static bool end = true;
    return end;
}

// round(x): halves to the even neighbour, into a 16-bit integer (6 when it
// does not fit).
int16_t round16(double value) { return vb::Variant(value).toInteger(); }

// The window's face: Tahoma, or the nearest face the system has.
QFont windowFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(9);
    return font;
}

}  // namespace

frmExampledataXP::frmExampledataXP() : ui::Form(QStringLiteral("frmExampledataXP")) {}
frmExampledataXP::~frmExampledataXP() = default;

void frmExampledataXP::design()
{
    widget()->setFont(windowFont());
    setCaption(foundation::kTitleExampleData);
    setClientSize(5760, 3840);
    lblOpenOutlookTickets->Move(300, 300, 3000, 285);
    lblOpenOutlookTickets->setCaption(QStringLiteral("Open tickets in MS Outlook"));
    txtOpenOutlookTickets->Move(3420, 240, 2040, 345);
    txtOpenOutlookTickets->setText(QStringLiteral("300"));
    lblDBTickets->Move(300, 780, 3000, 285);
    lblDBTickets->setCaption(QStringLiteral("Closed tickets in database"));
    txtClosedDBTickets->Move(3420, 720, 2040, 345);
    txtClosedDBTickets->setText(QStringLiteral("5000"));
    lblStartDate->Move(300, 1260, 3000, 285);
    lblStartDate->setCaption(QStringLiteral("Start Date"));
    txtStartDate->Move(3420, 1200, 2040, 345);
    lblProcess->Move(300, 1860, 5160, 285);
    lblProcess->setCaption(QString());
    lblBackground->Move(300, 2220, 5160, 240);
    lblBackground->setBackColor(ui::vbWindowBackground);
    lblBackground->setFrameShape(QFrame::Box);
    lblForeGround->Move(300, 2220, 0, 240);
    lblForeGround->setBackColor(ui::vbHighlight);
    lblForeGround->raise();
    lblWebLink->Move(300, 3300, 2640, 285);
    lblWebLink->setCaption(kMakerWebAddress.mid(kMakerWebAddress.indexOf(QLatin1String("//")) + 2));
    lblWebLink->setForeColor(ui::vbHighlight);
    lblWebLink->setCursor(Qt::PointingHandCursor);
    cmdOK->Move(3000, 3240, 1140, 405);
    cmdOK->setCaption(QStringLiteral("OK"));
    cmdOK->setDefaultButton(true);
    CancelButton->Move(4320, 3240, 1140, 405);
    CancelButton->setCaption(QStringLiteral("Cancel"));
    CancelButton->setCancelButton(true);
    on(cmdOK, &ui::CommandButton::Click, [this] { cmdOK_Click(); });
    on(CancelButton, &ui::CommandButton::Click, [this] { CancelButton_Click(); });
    on(lblWebLink, &ui::Label::Click, [this] { lblWebLink_Click(); });
}

void frmExampledataXP::Form_Load()
{
    txtStartDate->setText(vb::formatShortDate(vb::DateValue{vb::Date().serial - 1095}));
    foundation::subEnsureVisibleTaskBar(*this, QString());
}

void frmExampledataXP::Form_Unload(int&)
{
    if (endOnUnload())
        vb::EndAtOnce(0);
}

void frmExampledataXP::cmdOK_Click() { subCreateData(); }

void frmExampledataXP::CancelButton_Click() { vb::EndAtOnce(0); }

void frmExampledataXP::lblWebLink_Click() { subBrowseToWeb(); }

void frmExampledataXP::subBrowseToWeb()
{
    // The address is ours and goes to the browser as one argument: the
    // shell's Run opens a link with the desktop's handler, never through a
    // command interpreter.
    vb::ignoreErrors([] { foundation::fncGetShell()->Run(kMakerWebAddress); });
    vb::clearLastIgnoredError();
}

void frmExampledataXP::subCreateData()
{
    foundation::subSetAction(QStringLiteral("Entering cmdOK_Click"));
    // 2. The three values, each with errors ignored.
    int16_t intOpen = 0;
    int16_t intClosed = 0;
    vb::DateValue dteStart;
    bool blnConverted = vb::ignoreErrors([&] { intOpen = vb::Variant(txtOpenOutlookTickets->Text()).toInteger(); });
    blnConverted &= vb::ignoreErrors([&] { intClosed = vb::Variant(txtClosedDBTickets->Text()).toInteger(); });
    blnConverted &= vb::ignoreErrors([&] { dteStart = vb::Variant(txtStartDate->Text()).toDate(); });
    vb::clearLastIgnoredError();
    // 3. Any of them not a value: nothing happens, the window stays.
    if (!blnConverted)
        return;
    // 4. The tickets, the message, the home page and the end.
    try {
        subCreateExamples(intOpen, dteStart, true);
        subCreateExamples(intClosed, dteStart, false);
        Hide();
        foundation::subShowMessage(foundation::objOutlook, QStringLiteral("Examples loaded successfully!"));
        foundation::subRefreshCBHomepage();
        foundation::subEnd();
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subCreateData"));
    }
}

void frmExampledataXP::subCreateExamples(int16_t intNumber, vb::DateValue dteStart, bool blnOpen)
{
    try {
        // 1. A fresh seed.
        vb::Randomize();
        // 2. One ticket per turn (a 16-bit counter).
        for (int16_t i = 0; i < intNumber; ++i) {
            // 2.1. Three draws, in this order.
            const double r1 = vb::Rnd();
            const double r2 = vb::Rnd();
            const double r3 = vb::Rnd();
            // 2.2. to 2.4. The day, the hour, the quarter hour; the creation
            // time read back from their texts.
            const vb::DateValue dteDay{dteStart.serial + round16((vb::Date().serial - dteStart.serial) * r1)};
            const int16_t intHour = round16(r2 * 12 + 7);
            const int16_t intMinute = static_cast<int16_t>(round16(r3 * 3) * 15);
            const vb::DateValue dteCreated =
                vb::Variant(vb::formatShortDate(dteDay) + QStringLiteral(" ") +
                            vb::formatLongTime(vb::TimeSerial(intHour, intMinute, 0)))
                    .toDate();
            // 2.5. and 2.6. The text and the subject made from it.
            const QString strText = fncGetRandomExample();
            QString strSubject = strText;
            for (const QString& removed : {QStringLiteral("Customer:"), QStringLiteral("Tech Support:"),
                                           QStringLiteral("\""), kCrLf})
                strSubject.remove(removed, Qt::CaseSensitive);
            strSubject = strSubject.left(20);
            // 2.7. The ticket.
            auto objTicket = std::make_shared<storage::cTicket>();
            // 2.8. Progress; the one moment other events run.
            lblProcess->setCaption((blnOpen ? QStringLiteral("Creating open Helpdesk Ticket ")
                                            : QStringLiteral("Creating closed Helpdesk Ticket ")) +
                                   QString::number(i + 1));
            lblForeGround->setWidth(round16(static_cast<double>(lblBackground->Width()) / intNumber * i));
            Refresh();
            vb::DoEvents();
            // 2.9. Its fields.
            const auto& settings = storage::objSettings;
            objTicket->Caller = settings->Callers->RandomCaller();
            objTicket->Subject = strSubject;
            objTicket->TicketPriority = round16(2 * vb::Rnd());
            objTicket->Description = strText;
            objTicket->Responsible = settings->Responsibles->RandomResponsible();
            objTicket->TicketStatus = settings->Statuses->RandomItem().toString();
            objTicket->DateCreated = dteCreated;
            objTicket->DueDate = vb::DateValue{dteCreated.serial + 1};
            objTicket->ProblemType = settings->ProblemTypes->RandomProblemType();
            // 2.10. One work entry under the key "1".
            auto objWork = std::make_shared<storage::cWorkDescription>();
            objWork->RandomData(dteCreated, objTicket->Responsible->FullName);
            objTicket->WorkDescs->Add(QStringLiteral("1"), objWork);
            // 2.11. The cost of that work.
            objTicket->Rate = vb::Currency::fromDouble(objTicket->Responsible->Rate.toDouble() *
                                                       objTicket->WorkDescs->MinutesTotal() / 60.0);
            // 2.12. A closed ticket is closed 0 to 24 hours after it was made.
            if (!blnOpen) {
                objTicket->Closed = true;
                objTicket->DateClosed = vb::DateAdd(QStringLiteral("h"), round16(vb::Rnd() * 24), dteCreated);
            }
            // 2.13. and 2.14. The row, and for an open ticket its post.
            objTicket->SaveToDB(blnOpen);
            if (blnOpen) {
                std::shared_ptr<outlook::ItemBase> ouiNoPost;
                objTicket->SaveToOutlook(false, false, ouiNoPost);
            }
            // 2.15.
            objTicket.reset();
        }
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subCreateExamples"));
    }
}

QString frmExampledataXP::fncGetRandomExample()
{
    vb::Randomize();
    if (varExampleTexts.empty())
        vb::raiseError(vb::err::SubscriptOutOfRange);
    const int16_t intIndex = round16(vb::Rnd() * static_cast<double>(varExampleTexts.size() - 1));
    return varExampleTexts.at(static_cast<size_t>(intIndex)).at(0).toString();
}

void resetExampleDataWindowForTests()
{
    endOnUnload() = false;
    if (ui::hasForm<frmExampledataXP>())
        vb::ignoreErrors([] { ui::form<frmExampledataXP>().Unload(); });
    vb::clearLastIgnoredError();
    endOnUnload() = true;
    ui::releaseForm<frmExampledataXP>();
    varExampleTexts.clear();
}

}  // namespace exampledata
