// The ticket record: reading and writing its post, its tblTickets row and
// work rows, and its text and HTML forms.
#include "storage/Ticket.h"

#include "foundation/ErrorHandling.h"
#include "foundation/HtmlTemplates.h"
#include "foundation/Kit.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/com/Com.h"
#include "platform/outlook/Outlook.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Runtime.h"
#include "storage/Database.h"
#include "storage/OpenTime.h"
#include "storage/Recordsets.h"
#include "storage/Settings.h"
#include "storage/SimpleList.h"

#include <algorithm>

namespace storage {

using foundation::fncKitAvailable;
using foundation::fncTicketHTMLTemplate;
using foundation::subHandleError;
using foundation::subSetAction;

using vb::Variant;

namespace {

// The three error numbers that ReadFromOutlook's handler tells apart by vb::Error::number(). Any
// other number goes to subHandleError.
constexpr int32_t kObjectChanged = static_cast<int32_t>(0x80040109);
constexpr int32_t kObjectDeleted = static_cast<int32_t>(0x8004010A);
constexpr int32_t kUnexpected = static_cast<int32_t>(0x8000FFFF);
// kTextColumnSize is the length that columnText and the subject are cut to. kMaxOpenMinutes is the
// ceiling that SaveToDB writes to intMinutesOpen for a closed ticket.
constexpr int32_t kTextColumnSize = 255;
constexpr int32_t kMaxOpenMinutes = 31000;

const QString kCrLf = QStringLiteral("\r\n");

// A text as it goes into a Text(255) column: without the grid's display
// apostrophe, cut to the column's size.
Variant columnText(const QString& text, int size = kTextColumnSize)
{
    // The apostrophe is stripped first and the cut comes second. For example, "'+49 123" becomes
    // "+49 123", and a 300-character text keeps 255 characters with the default size.
    return Variant(stripDisplayApostrophe(text).left(size));
}

// A text as the row keeps it: without the control characters that a mail
// or a form can carry and that XML forbids (a web-form ticket's texts lose
// them when the record is read); tabs and line breaks stay. One pass, and
// no copy when there is none.
QString withoutControls(const QString& text)
{
    // Code points below 0x20 count as control characters, except tab, LF and CR. So a NUL or a
    // form feed is dropped, while line structure survives.
    const auto isControl = [](QChar c) {
        return c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r');
    };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    // The result can never be longer than the input, so reserving the input's size avoids growing
    // the buffer during the loop.
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text)
        if (!isControl(c))
            clean += c;
    return clean;
}

// Doubles each single quote so the text can sit inside a quoted SQL literal or Find filter, e.g.
// O'Brien becomes O''Brien. GetPostItem and SaveToDB both rely on it.
QString doubledQuotes(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return text;
}

// Ends a read at a Null in a column that is read as it is.
struct NullColumn {};

// The NullColumn it throws is not a vb::Error. Only ReadFromDB's inner catch takes it, so the
// outer handler never reports it.
Variant notNull(const Variant& v)
{
    if (v.isNull())
        throw NullColumn{};
    return v;
}

// Empty, Null and non-date values all become DateValue 0. So DueDate and DateCreated always
// receive a date, even from a post that lacks the field.
vb::DateValue dateOrZero(const Variant& v)
{
    if (v.isEmpty() || v.isNull() || !vb::IsDate(v))
        return vb::DateValue{0};
    return v.toDate();
}

}  // namespace

// The work log is created here. The methods below use WorkDescs without a null check.
cTicket::cTicket() : WorkDescs(std::make_shared<cWorkDescs>()) {}
cTicket::~cTicket() = default;

// ---- the post ----------------------------------------------------------------------

bool cTicket::ReadFromOutlook(const outlook::ItemPtr& ouiPostItem)
{
    // Before the post is saved, an error in a step goes straight to the catch below. Once an
    // unsaved post has been saved, resumeNext is set and each later step runs under ignoreErrors.
    // Then a failing field is skipped and the remaining fields are still read.
    bool resumeNext = false;
    auto step = [&](const std::function<void()>& fn) {
        if (resumeNext)
            vb::ignoreErrors(fn);
        else
            fn();
    };
    try {
        subSetAction(QStringLiteral("Reading Outlook values from ticket with subject line: ") + ouiPostItem->Subject());
        // When fncKitAvailable is false, true is returned with nothing read, so every field keeps
        // its earlier value.
        if (!fncKitAvailable())
            return true;
        Subject = ouiPostItem->Subject();
        TicketPriority = ouiPostItem->Importance();
        // If saving the unsaved post fails, the user is told and false is returned. By then only
        // Subject and TicketPriority have been taken from the post.
        if (!ouiPostItem->Saved()) {
            try {
                ouiPostItem->Save();
            } catch (const vb::Error&) {
                foundation::subShowMessage(foundation::objOutlook, QStringLiteral("Unable to save current item!"));
                return false;
            }
            resumeNext = true;
        }
        step([&] {
            // Body and HTMLBody are read through a COM object created by its ProgID. The post is
            // handed to it as its Item property via a property Set.
            auto safe = com::CreateObject(QStringLiteral("SafeVeldmark.SafePostItem"));
            com::CallByName(safe, QStringLiteral("Item"), vb::CallType::Set, {Variant(ouiPostItem)});
            Description = com::CallByName(safe, QStringLiteral("Body"), vb::CallType::Get).toString();
            HTMLDescription = com::CallByName(safe, QStringLiteral("HTMLBody"), vb::CallType::Get).toString();
        });
        // Closed is always reset to false here; no closed state is read from the post.
        Closed = false;
        step([&] {
            const QString name =
                foundation::fncGetOutlookValue(ouiPostItem, QStringLiteral("Responsible"), 8, Variant(QString()))
                    .toString();
            // The name is looked up in the settings' responsible list. When the name is empty,
            // objSettings is unset or the name is not found, a fresh cResponsible carrying only
            // the name stands in.
            ResponsiblePtr entry = name.isEmpty() || !objSettings ? nullptr : objSettings->Responsibles->Find(name);
            if (entry) {
                Responsible = entry;
            } else {
                Responsible = std::make_shared<cResponsible>();
                Responsible->FullName = name;
            }
        });
        step([&] {
            WorkDescs->FromString(foundation::fncGetLongProperty(ouiPostItem, QStringLiteral("WorkDescriptions")));
        });
        step([&] {
            // This step needs the Responsible and WorkDescs set by the two steps before it. For
            // example, 90 logged minutes at a rate of 40 give 90 / 60 * 40 = 60. Without a
            // Responsible the rate is a zero Currency, giving 0.
            const vb::Currency rate = Responsible ? Responsible->Rate : vb::Currency();
            Rate = vb::Currency::fromDouble(WorkDescs->MinutesTotal() / 60.0 * rate.toDouble());
        });
        step([&] {
            const QString type =
                foundation::fncGetOutlookValue(ouiPostItem, QStringLiteral("Problem Type"), 8, Variant(QString()))
                    .toString();
            // Same pattern as the responsible: a list entry when found, otherwise a new
            // cProblemType holding only the typed description.
            ProblemTypePtr entry = type.isEmpty() || !objSettings ? nullptr : objSettings->ProblemTypes->Find(type);
            if (entry) {
                ProblemType = entry;
            } else {
                ProblemType = std::make_shared<cProblemType>();
                ProblemType->ProblemDescription = type;
            }
        });
        step([&] {
            DueDate = dateOrZero(foundation::fncGetOutlookValue(ouiPostItem, QStringLiteral("Date due"), 7));
        });
        step([&] {
            TicketStatus = foundation::fncGetOutlookValue(ouiPostItem, QStringLiteral("Custom Status"), 8,
                                                          Variant(QString()))
                               .toString();
        });
        step([&] {
            TicketID =
                foundation::fncGetOutlookValue(ouiPostItem, QStringLiteral("Ticket ID"), 8, Variant(QString()))
                    .toString();
        });
        step([&] {
            DateCreated = dateOrZero(foundation::fncGetOutlookValue(ouiPostItem, QStringLiteral("Created at"), 7));
        });
        // The caller is built completely and assigned only at the end. So a read failing inside
        // this ignored step leaves the previous Caller in place rather than a half-filled one.
        step([&] {
            auto text = [&](const char* name) {
                return foundation::fncGetOutlookValue(ouiPostItem, QString::fromLatin1(name), 8, Variant(QString()))
                    .toString();
            };
            auto caller = std::make_shared<cCaller>();
            caller->FullName = text("Caller name");
            caller->Email = text("Caller email");
            caller->Comment = text("Caller comment");
            caller->Telephone = text("Caller phone");
            caller->Category = text("Caller category");
            Caller = caller;
        });
        // Drops any error left by an ignored step so later code does not see it.
        vb::clearLastIgnoredError();
        return true;
    } catch (const vb::Error& e) {
        // Every case returns false. Only the default case logs through subHandleError, and
        // kUnexpected returns silently.
        switch (e.number()) {
        case kObjectChanged:
            foundation::subShowMessage(foundation::objOutlook,
                                       QStringLiteral("Ticket has been changed by anothe user!") + kCrLf +
                                           QStringLiteral("Unable to save changes!") + kCrLf + e.description());
            return false;
        case kObjectDeleted:
            foundation::subShowMessage(foundation::objOutlook, QStringLiteral("Ticket has been deleted!") + kCrLf +
                                                                   QStringLiteral("Unable to open!") + kCrLf +
                                                                   e.description());
            return false;
        case kUnexpected:
            return false;
        default:
            subHandleError(e, QStringLiteral("ReadFromOutlook"));
            return false;
        }
    }
}

void cTicket::SaveToOutlook(bool RandomRead, bool blnDisplay, outlook::ItemPtr& ouiTicket)
{
    try {
        subSetAction(QStringLiteral("Saving values to Outlook object. Subject  = ") + Subject);
        // Working on a local copy means that a newly added item is not passed back: a null
        // ouiTicket stays null for the caller.
        outlook::ItemPtr item = ouiTicket;
        const bool isNew = !item;
        if (isNew) {
            // If the helpdesk folder is unset (ObjectNotSet is raised) or Add throws,
            // fncFormsCacheMessage is shown with the error's description. A null result shows it
            // with an empty text. Either way nothing is written.
            try {
                if (!foundation::objHelpDeskFolder)
                    vb::raiseError(vb::err::ObjectNotSet);
                item = foundation::objHelpDeskFolder->Items()->Add(Variant(kTicketMessageClass));
            } catch (const vb::Error& e) {
                item.reset();
                foundation::subShowMessage(foundation::objOutlook, foundation::fncFormsCacheMessage(e.description()));
                return;
            }
            if (!item) {
                foundation::subShowMessage(foundation::objOutlook, foundation::fncFormsCacheMessage(QString()));
                return;
            }
        }
        // setText and setDate differ only in the type code they pass; both use the same two
        // trailing false flags.
        auto setText = [&](const char* name, const QString& value) {
            foundation::subSetOutlookValue(item, QString::fromLatin1(name), Variant(value), 8, false, false);
        };
        auto setDate = [&](const char* name, vb::DateValue value) {
            foundation::subSetOutlookValue(item, QString::fromLatin1(name), Variant(value), 7, false, false);
        };
        setDate("Date due", DueDate);
        setText("Custom Status", TicketStatus);
        // Problem type, responsible and caller fields are written only when those objects are set;
        // otherwise the post keeps whatever those fields held.
        if (ProblemType) {
            setText("Problem Type", ProblemType->ProblemDescription);
            setText("Problem category", ProblemType->ProblemCategory);
        }
        setText("Ticket ID", TicketID);
        setDate("Created at", DateCreated);
        if (Responsible) {
            setText("Created by", Responsible->FullName);
            setText("Responsible", Responsible->FullName);
        }
        if (Caller) {
            // The apostrophe the list grid shows before "+" and "-" is not
            // part of the caller's data.
            setText("Caller name", stripDisplayApostrophe(Caller->FullName));
            setText("Caller email", stripDisplayApostrophe(Caller->Email));
            setText("Caller comment", stripDisplayApostrophe(Caller->Comment));
            setText("Caller phone", stripDisplayApostrophe(Caller->Telephone));
            setText("Caller category", stripDisplayApostrophe(Caller->Category));
        }
        // The "Ticket" field takes ToString's plain-text form. The work log goes both into the
        // long property and into the visible field.
        setText("Ticket", ToString());
        foundation::subFixLongProperty(item, WorkDescs->ToString(), QStringLiteral("WorkDescriptions"), false);
        // The ticket window shows the log in "Work descriptions" and fills it
        // whenever it opens: a post written here shows it already, so that
        // opening it changes nothing (and closing it unchanged asks nothing).
        setText("Work descriptions", WorkDescs->ToString());

        item->SetSubject(Subject);
        item->SetImportance(TicketPriority);
        // An empty HTMLDescription is replaced by NewTicketHTML built from the plain description.
        // In that case objSettings must be set.
        QString html = HTMLDescription;
        if (html.isEmpty())
            html = objSettings->NewTicketHTML(Description);
        item->set(QStringLiteral("HTMLBody"), Variant(html));
        // For versions above 9, BodyFormat is set to 3 and then to 2, and HTMLBody is written
        // again afterwards. That way the HTML body is the last thing assigned after the format
        // changes.
        if (foundation::fncGetOutlookVersion() > 9) {
            item->set(QStringLiteral("BodyFormat"), Variant(int32_t(3)));
            item->set(QStringLiteral("BodyFormat"), Variant(int32_t(2)));
        }
        item->set(QStringLiteral("HTMLBody"), Variant(html));

        // An existing post is always marked unread. A new post's unread flag is touched only when
        // RandomRead is set: Rnd * 100 is rounded half-even and unread means above 50. For
        // example, 0.505 * 100 = 50.5 rounds to 50, which leaves the post read.
        if (!isNew) {
            item->SetUnRead(true);
        } else if (RandomRead) {
            vb::Randomize();
            const int n = static_cast<int>(vb::roundHalfEven(vb::Rnd() * 100.0));
            item->SetUnRead(n > 50);
        }
        // With blnDisplay the item is saved and shown; otherwise it is closed with Close(0).
        if (blnDisplay) {
            item->Save();
            item->Display();
        } else {
            item->Close(0);
        }
    } catch (const vb::Error& e) {
        // A given post that another process changed or removed since it was
        // read is the caller's to write again on the fresh copy.
        if (ouiTicket && (e.number() == outlook::err::ObjectChanged || e.number() == outlook::err::ObjectDeleted))
            throw;
        // Every other error, including these two on a new item, is reported here and the method
        // returns normally.
        subHandleError(e, QStringLiteral("SaveToOutlook"));
    }
}

outlook::ItemPtr cTicket::GetPostItem() const
{
    outlook::ItemPtr found;
    // Yields null when the helpdesk folder is unset or Find raises. The Ticket ID is quoted via
    // doubledQuotes so an apostrophe in the ID cannot end the filter string.
    vb::ignoreErrors([&] {
        if (!foundation::objHelpDeskFolder)
            vb::raiseError(vb::err::ObjectNotSet);
        found = foundation::objHelpDeskFolder->Items()->Find(QStringLiteral("[Ticket ID] ='") + doubledQuotes(TicketID) +
                                                             QLatin1Char('\''));
    });
    vb::clearLastIgnoredError();
    return found;
}

// ---- text forms ----------------------------------------------------------------------

QString cTicket::ToString() const
{
    const QString equals51(51, QLatin1Char('='));
    QString text;
    // Each line is built and appended inside ignoreErrors. A line whose maker throws is left out
    // whole, and the following lines still appear.
    auto line = [&](const std::function<QString()>& make) {
        vb::ignoreErrors([&] { text += make() + kCrLf; });
    };
    line([&] { return QStringLiteral("Quillon Ticket ") + TicketID; });
    line([&] { return equals51; });
    line([&] { return Subject; });
    // This line ends in an extra CR LF, leaving a blank line before the responsible. The problem
    // type and minutes lines do the same.
    line([&] { return equals51 + kCrLf; });
    if (Responsible)
        line([&] { return foundation::LNGRESPONSIBLE + QLatin1Char(':') + Responsible->FullName; });
    if (ProblemType)
        line([&] { return foundation::LNGPROBLEMTYPE + QLatin1Char(':') + ProblemType->ProblemDescription + kCrLf; });
    line([&] { return foundation::LNGCALLER + QLatin1Char(':'); });
    line([&] { return QStringLiteral("========="); });
    // The caller's texts without the apostrophe the list grid shows before
    // "+" and "-" (as on the post).
    if (Caller) {
        line([&] { return foundation::LNGNAME + QStringLiteral(": ") + stripDisplayApostrophe(Caller->FullName); });
        if (!Caller->Email.isEmpty())
            line([&] { return foundation::LNGEMAIL + QStringLiteral(": ") + stripDisplayApostrophe(Caller->Email); });
        if (!Caller->Telephone.isEmpty())
            line([&] { return foundation::LNGPHONE + QStringLiteral(": ") + stripDisplayApostrophe(Caller->Telephone); });
        if (!Caller->Category.isEmpty())
            line([&] { return foundation::LNGCALLERCATEGORY + QStringLiteral(": ") + stripDisplayApostrophe(Caller->Category); });
    }
    line([&] { return foundation::LNGMINUTES + QStringLiteral(": ") + QString::number(WorkDescs->MinutesTotal()) + kCrLf; });
    line([&] { return QString(14, QLatin1Char('=')); });
    // The description comes last, with no CR LF after it.
    text += Description;
    vb::clearLastIgnoredError();
    return text;
}

// Escapes & < > " and ' as entities. With lineBreaks set, CR LF, a lone CR and a lone LF each
// become one <br>, so "a\r\nb" gives "a<br>b". Without it, line breaks pass through unchanged.
QString htmlText(const QString& text, bool lineBreaks)
{
    // Measured, then written in one pass: a description of megabytes is not
    // copied again for each kind of character replaced.
    const auto walk = [&](auto&& plain, auto&& entity) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            switch (text[i].unicode()) {
            case '&': entity(QLatin1StringView("&amp;")); break;
            case '<': entity(QLatin1StringView("&lt;")); break;
            case '>': entity(QLatin1StringView("&gt;")); break;
            case '"': entity(QLatin1StringView("&quot;")); break;
            case '\'': entity(QLatin1StringView("&#39;")); break;
            case '\r':
                if (!lineBreaks)
                    plain(text[i]);
                else {
                    // A CR followed by LF consumes the LF too, so the pair yields a single <br>
                    // rather than two.
                    if (i + 1 < text.size() && text[i + 1] == u'\n')
                        ++i;
                    entity(QLatin1StringView("<br>"));
                }
                break;
            case '\n':
                if (lineBreaks)
                    entity(QLatin1StringView("<br>"));
                else
                    plain(text[i]);
                break;
            default: plain(text[i]);
            }
        }
    };
    // The first pass only counts and the second writes through a raw pointer into a buffer of
    // exactly that size. Both passes run the same walk, so a change to walk's cases keeps them in
    // step. For example, "a<b" measures 1 + 4 + 1 = 6.
    qsizetype size = 0;
    walk([&](QChar) { ++size; }, [&](QLatin1StringView e) { size += e.size(); });
    QString html(size, Qt::Uninitialized);
    QChar* out = html.data();
    walk([&](QChar c) { *out++ = c; },
         [&](QLatin1StringView e) {
             for (char c : e)
                 *out++ = QLatin1Char(c);
         });
    return html;
}

QString cTicket::ToHTML(int OutputOption) const
{
    QString tmpl;
    // Options 1, 2 and 3 pick a stored template from the other settings, which must then be set.
    // Any other option, or a stored template holding only spaces, falls back to
    // fncTicketHTMLTemplate. A template of only line breaks is not blank for trimBlanks.
    switch (OutputOption) {
    case 1:
        tmpl = objSettings->OtherSettings->GetValue(QStringLiteral("EmailToCaller"), 8).toString();
        break;
    case 2:
        tmpl = objSettings->OtherSettings->GetValue(QStringLiteral("EmailToResponsible"), 8).toString();
        break;
    case 3:
        tmpl = objSettings->OtherSettings->GetValue(QStringLiteral("PrintOut"), 8).toString();
        break;
    default:
        break;
    }
    if (trimBlanks(tmpl).isEmpty())
        tmpl = fncTicketHTMLTemplate();
    // Replaces every occurrence of the tag, case-sensitively. A tag absent from the template is
    // simply not filled.
    auto fill = [&](const char* tag, const QString& value) {
        tmpl.replace(QString::fromLatin1(tag), value, Qt::CaseSensitive);
    };
    // This check runs before any replacement, so a missing problem type, responsible or caller
    // raises ObjectNotSet and returns no partial HTML.
    if (!ProblemType || !Responsible || !Caller)
        vb::raiseError(vb::err::ObjectNotSet);
    // Every value but the HTML description is plain text, typed by staff or
    // by callers (the web form, a mail's subject): it goes in escaped, so
    // it is shown as text and cannot leave an attribute such as the
    // template's href='mailto:[CALLEREMAIL]'.
    fill("[TICKETID]", htmlText(TicketID));
    fill("[SUBJECT]", htmlText(Subject));
    fill("[RESPONSIBLE]", htmlText(Responsible->FullName));
    fill("[PROBLEMTYPE]", htmlText(ProblemType->ProblemDescription));
    // The HTML description is inserted as it is, without escaping.
    fill("[DESCRIPTION]", HTMLDescription);
    fill("[RESPONSIBLE]", htmlText(Responsible->FullName));
    fill("[CALLERNAME]", htmlText(stripDisplayApostrophe(Caller->FullName)));
    fill("[CALLEREMAIL]", htmlText(stripDisplayApostrophe(Caller->Email)));
    fill("[CALLERPHONE]", htmlText(stripDisplayApostrophe(Caller->Telephone)));
    fill("[CALLERCATEGORY]", htmlText(stripDisplayApostrophe(Caller->Category)));
    fill("[STATUS]", htmlText(TicketStatus));
    fill("[PRIORITY]", QString::number(TicketPriority));
    return tmpl;
}

// ---- the row -----------------------------------------------------------------------------

bool cTicket::SaveToDB(bool blnItemAboutToClose)
{
    try {
        // The row is selected by the quoted TicketID. The three flags are passed through to
        // fncReturnRecordset unchanged.
        auto rs = fncReturnRecordset(
            QStringLiteral("Select * from tblTickets where strTicketID = '") + doubledQuotes(TicketID) +
                QLatin1Char('\''),
            false, true, false);
        if (!rs) {
            foundation::subShowMessage(foundation::objOutlook,
                                       QStringLiteral("Failed to open tblTickets for writing!") + kCrLf +
                                           foundation::LNGCHECKPERM);
            return false;
        }
        subSetAction(QStringLiteral("Writing Ticket '") + Subject + QStringLiteral("' to database"));
        // A new row is added when no row matched or TicketID is empty; otherwise the first
        // matching row is edited.
        const bool newRow = rs->Eof() || TicketID.isEmpty();
        if (newRow)
            rs->AddNew();
        else
            rs->MoveFirst();

        auto set = [&](const char* column, const Variant& value) { rsSet(rs, QString::fromLatin1(column), value); };
        // An empty description, plain or HTML, is stored as a single space, never as an empty
        // string.
        const QString strHTML = withoutControls(HTMLDescription);
        set("strDescriptionHTML", Variant(strHTML.isEmpty() ? QStringLiteral(" ") : strHTML));
        const QString strDescription = withoutControls(Description);
        set("strDescription", Variant(strDescription.isEmpty() ? QStringLiteral(" ") : strDescription));
        // The subject is the user's own text (never a grid cell): only
        // cleaned and cut.
        set("strTicketSubject", Variant(withoutControls(Subject).left(kTextColumnSize)));
        // Type and assignee are written only for positive IDs. Otherwise the column keeps its
        // stored value, or its default on a new row.
        if (ProblemType && ProblemType->ID > 0)
            set("intTicketType", Variant(ProblemType->ID));
        // The customer category is cut to 50 characters, the other caller texts to 255.
        if (Caller) {
            set("strCustomerCategory", columnText(Caller->Category, 50));
            set("strCustomerComment", columnText(Caller->Comment));
            set("strCustomerEmail", columnText(Caller->Email));
            set("strCustomerName", columnText(Caller->FullName));
            set("strCustomerPhone", columnText(Caller->Telephone));
        }
        // Open time is written only for closed tickets. Values at or above kMaxOpenMinutes are
        // stored as 31000, e.g. 40000 becomes 31000; smaller values go through capToSmallInt.
        if (Closed) {
            const int32_t minutes = fncCalcOpenTime(DateCreated, DateClosed);
            subSetAction(QStringLiteral("Writing open time to db: ") + QString::number(minutes));
            set("intMinutesOpen", Variant(int16_t(minutes >= kMaxOpenMinutes ? kMaxOpenMinutes : capToSmallInt(minutes))));
        }
        set("intPriority", Variant(capToSmallInt(TicketPriority)));
        set("dteCreated", Variant(DateCreated));
        set("dteClosed", Variant(DateClosed));
        if (Responsible && Responsible->ID > 0)
            set("intAssignedTo", Variant(Responsible->ID));
        set("blnClosed", Variant(Closed));
        set("intMinutesWorked", Variant(capToSmallInt(WorkDescs->MinutesTotal())));
        set("curRate", Variant(Rate));
        if (!TicketID.isEmpty())
            set("strTicketID", columnText(TicketID));
        set("strTicketStatus", columnText(TicketStatus));
        set("strWeekdayName", Variant(vb::WeekdayName(vb::Weekday(DateCreated))));
        set("strMonthName", Variant(vb::MonthName(vb::Month(DateCreated))));
        rs->Update();
        // After the first Update, an empty TicketID takes the row's intTicketID. A new row then
        // gets that ID written to strTicketID in a second Update. For example, a new ticket whose
        // row receives intTicketID 17 ends up with TicketID and strTicketID both "17".
        if (TicketID.isEmpty())
            TicketID = rsGet(rs, QStringLiteral("intTicketID")).toString();
        if (newRow) {
            set("strTicketID", columnText(TicketID));
            rs->Update();
        }
        subSetAction(QStringLiteral("Writing work items to database"));
        // The work rows are written under the final TicketID, so this must come after the ID
        // assignment above.
        WorkDescs->WriteToDB(TicketID);
        return true;
    } catch (const vb::Error& e) {
        // An Unspecified error is explained to the user. Any other error is logged, and both paths
        // return false.
        if (e.number() == vb::err::Unspecified) {
            foundation::subShowMessage(
                foundation::objOutlook,
                QStringLiteral("Failed to write current ticket to DB!") + kCrLf +
                    QStringLiteral("Either the database seems to have read-only attribute, or") + kCrLf +
                    QStringLiteral("the ticket seems to be locked by another user!") + kCrLf + kCrLf +
                    QStringLiteral("Please try again with the proper settings!"));
            return false;
        }
        subHandleError(e, QStringLiteral("SaveToDB"));
    }
    return false;
}

void cTicket::ReadFromDB(const RecordsetPtr& adrRecord)
{
    try {
        auto get = [&](const char* column) { return rsGet(adrRecord, QString::fromLatin1(column)); };
        // A Null in any column read through notNull stops the read: Description is cleared and the
        // work rows are not loaded. Fields assigned before that point keep their new values.
        // Columns read through fncNullToDefault get a default instead of stopping.
        try {
            HTMLDescription = fncNullToDefault(get("strDescriptionHTML"), 202).toString();
            Description = notNull(get("strDescription")).toString();
            Subject = notNull(get("strTicketSubject")).toString();
            const Variant type = get("intTicketType");
            // A Null intTicketType leaves ProblemType as it was.
            if (!type.isNull())
                ProblemType = objSettings->ProblemTypes->GetProblemFromID(type.toLong());
            auto caller = std::make_shared<cCaller>();
            Caller = caller;
            caller->Category = fncNullToDefault(get("strCustomerCategory"), 202).toString();
            caller->Comment = fncNullToDefault(get("strCustomerComment"), 202).toString();
            caller->Email = fncNullToDefault(get("strCustomerEmail"), 202).toString();
            caller->FullName = fncNullToDefault(get("strCustomerName"), 202).toString();
            caller->Telephone = fncNullToDefault(get("strCustomerPhone"), 202).toString();
            TicketPriority = notNull(get("intPriority")).toLong();
            DateCreated = notNull(get("dteCreated")).toDate();
            DateClosed = notNull(get("dteClosed")).toDate();
            // A Null intAssignedTo is turned into fncNullToDefault's default before the lookup, so
            // the lookup always receives a number.
            Responsible = objSettings->Responsibles->GetResponsibleFromID(
                fncNullToDefault(get("intAssignedTo"), 3).toLong());
            Closed = notNull(get("blnClosed")).toBoolean();
            Rate = notNull(get("curRate")).toCurrency();
            TicketID = notNull(get("strTicketID")).toString();
            TicketStatus = fncNullToDefault(get("strTicketStatus"), 202).toString();
        } catch (const NullColumn&) {
            Description.clear();
            return;
        }
        // Work rows load only after every column was read, keyed by the TicketID just taken from
        // the row.
        WorkDescs->ReadFromDB(TicketID);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("cTicket.ReadFromDB"));
    }
}

}  // namespace storage
