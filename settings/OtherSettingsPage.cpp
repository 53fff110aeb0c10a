// The other-settings page.
#include "settings/OtherSettingsPage.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "settings/SettingsWindow.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <QCheckBox>
#include <QHash>
#include <algorithm>
#include <initializer_list>

namespace settings {

using foundation::subHandleError;
using foundation::subSetAction;

namespace {

// Load and save both read and write the OtherSettings part of the dereferenced settings object.
storage::cOtherSettings& otherSettings() { return *vb::deref(storage::objSettings).OtherSettings; }

// The new control is owned by parent, the usual Qt parent-child ownership, and is named so it can
// be looked up by object name. Members are built in declaration order, so fraServiceHours has to
// be declared before the controls created inside it.
template <class T>
T* child(QWidget* parent, const char* name)
{
    auto* control = new T(parent);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// Settings are stored as text, so numbers are written as decimal strings.
QString number(int value) { return QString::number(value); }

}  // namespace

// Formats a time as a 12-hour "hh:mm:ss AM/PM" string. Examples: 00:05:09 gives "12:05:09 AM",
// 12:00:00 gives "12:00:00 PM", and 13:30:00 gives "01:30:00 PM".
QString fncTimeSettingText(vb::DateValue time)
{
    const int hour = vb::Hour(time);
    // Both hour 0 and hour 12 become 12. Every other hour maps to its remainder after division by
    // 12.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    // Pads a number to two digits with a leading zero, so 5 becomes "05".
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(hour12) + QLatin1Char(':') + two(vb::Minute(time)) + QLatin1Char(':') + two(vb::Second(time)) +
           (hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

uscOtherSettings::uscOtherSettings(QWidget* parent)
    : cSettingsPage(parent),
      lblEmailFrom(child<ui::Label>(this, "lblEmailFrom")),
      txtEmailFrom(child<ui::TextBox>(this, "txtEmailFrom")),
      chkSaveEmailsInSubFolders(child<ui::CheckBox>(this, "chkSaveEmailsInSubFolders")),
      fraServiceHours(child<ui::Frame>(this, "fraServiceHours")),
      lblStartDay(child<ui::Label>(fraServiceHours, "lblStartDay")),
      cmbStartDay(child<ui::ComboBox>(fraServiceHours, "cmbStartDay")),
      lblEndDay(child<ui::Label>(fraServiceHours, "lblEndDay")),
      cmbEndDay(child<ui::ComboBox>(fraServiceHours, "cmbEndDay")),
      lblServiceHours(child<ui::Label>(fraServiceHours, "lblServiceHours")),
      chkBusinessHoursOnly(child<ui::CheckBox>(fraServiceHours, "chkBusinessHoursOnly")),
      dtpHoursStart(child<ui::DTPicker>(fraServiceHours, "dtpHoursStart")),
      lblToServiceHours(child<ui::Label>(fraServiceHours, "lblToServiceHours")),
      dtpHoursEnd(child<ui::DTPicker>(fraServiceHours, "dtpHoursEnd")),
      lblLunchBreak(child<ui::Label>(fraServiceHours, "lblLunchBreak")),
      chkLunchHours(child<ui::CheckBox>(fraServiceHours, "chkLunchHours")),
      dtpLunchStart(child<ui::DTPicker>(fraServiceHours, "dtpLunchStart")),
      lblToLunch(child<ui::Label>(fraServiceHours, "lblToLunch")),
      dtpLunchEnd(child<ui::DTPicker>(fraServiceHours, "dtpLunchEnd")),
      lblLorvik(child<ui::Label>(this, "lblLorvik")),
      txtKB(child<ui::TextBox>(this, "txtKB")),
      cmdPickLorvik(child<ui::CommandButton>(this, "cmdPickLorvik")),
      lblPathToOnlineQln(child<ui::Label>(this, "lblPathToOnlineQln")),
      txtOnlineFormPath(child<ui::TextBox>(this, "txtOnlineFormPath")),
      lblOnlineEg(child<ui::Label>(this, "lblOnlineEg")),
      chkOnlineTrack(child<ui::CheckBox>(this, "chkOnlineTrack")),
      cboOnlineTrack(child<ui::ComboBox>(this, "cboOnlineTrack"))
{
    // The page size is given in twips and converted to pixels. The Move calls that follow lay out
    // the English design.
    resize(ui::toPixels(10800), ui::toPixels(6000));
    subSetBackgroundPicture(this);
    lblEmailFrom->Move(240, 240, 2760, 255);
    txtEmailFrom->Move(3120, 200, 5400, 315);
    chkSaveEmailsInSubFolders->Move(240, 660, 8280, 315);
    fraServiceHours->Move(240, 1080, 8280, 1800);
    lblStartDay->Move(240, 420, 1200, 255);
    cmbStartDay->Move(1560, 380, 2400, 315);
    lblEndDay->Move(4200, 420, 600, 255);
    cmbEndDay->Move(4920, 380, 2400, 315);
    lblServiceHours->Move(240, 900, 2520, 255);
    chkBusinessHoursOnly->Move(2880, 880, 300, 300);
    dtpHoursStart->Move(3240, 860, 1800, 315);
    lblToServiceHours->Move(5160, 900, 240, 255);
    dtpHoursEnd->Move(5520, 860, 1800, 315);
    lblLunchBreak->Move(240, 1380, 2520, 255);
    chkLunchHours->Move(2880, 1360, 300, 300);
    dtpLunchStart->Move(3240, 1340, 1800, 315);
    lblToLunch->Move(5160, 1380, 240, 255);
    dtpLunchEnd->Move(5520, 1340, 1800, 315);
    lblLorvik->Move(240, 3120, 2760, 255);
    txtKB->Move(3120, 3080, 4920, 315);
    cmdPickLorvik->Move(8100, 3080, 420, 315);
    // The web form's path: its label over the box and the example under it,
    // each on a line of its own, so that the longer texts of other
    // languages show whole beside nothing.
    lblPathToOnlineQln->Move(240, 3600, 8280, 255);
    txtOnlineFormPath->Move(240, 3900, 8280, 315);
    lblOnlineEg->Move(240, 4260, 8280, 255);
    chkOnlineTrack->Move(240, 4680, 5040, 315);
    cboOnlineTrack->Move(5400, 4640, 2400, 315);

    // Records each child's geometry as its design position. fitRowsToCaptions restores these
    // positions before every refit, so this has to come after all the Move calls.
    for (QWidget* control : findChildren<QWidget*>())
        m_design.insert(control, control->geometry());

    // The three lists allow choosing only, with no typing. The four pickers show a time of day.
    for (ui::ComboBox* list : {cmbStartDay, cmbEndDay, cboOnlineTrack})
        list->setStyle(ui::vbComboDropdownList);
    for (ui::DTPicker* picker : {dtpHoursStart, dtpHoursEnd, dtpLunchStart, dtpLunchEnd})
        picker->setFormat(ui::dtpTime);
    lblLorvik->setCaption(QStringLiteral("Outlook Lorvik"));
    cmdPickLorvik->setCaption(QStringLiteral("..."));
    lblToServiceHours->setCaption(QStringLiteral("-"));
    lblToLunch->setCaption(QStringLiteral("-"));

    // Connects a control's signal to a member handler. The handler runs inside ui::Form::runEvent,
    // and the member pointer is captured by value.
    const auto event = [this](auto* sender, auto signal, void (uscOtherSettings::*handler)()) {
        connect(sender, signal, this, [this, handler] { ui::Form::runEvent([this, handler] { (this->*handler)(); }); });
    };
    event(chkOnlineTrack, &ui::CheckBox::Click, &uscOtherSettings::chkOnlineTrack_Click);
    event(chkBusinessHoursOnly, &ui::CheckBox::Click, &uscOtherSettings::chkBusinessHoursOnly_Click);
    event(chkLunchHours, &ui::CheckBox::Click, &uscOtherSettings::chkLunchHours_Click);
    event(cmdPickLorvik, &ui::CommandButton::Click, &uscOtherSettings::cmdPickLorvik_Click);
}

// Rebuilds the interval list on each call, clearing it first. Each item shows a count and unit and
// stores its length in minutes as item data, which subGetSettings matches against.
void uscOtherSettings::subSetCaptions()
{
    using namespace foundation;
    // 1. - 2. The import intervals, each with its minutes.
    subSetAction(QStringLiteral("Setting form captions"));
    struct Interval {
        const char* count;
        const QString& unit;
        int minutes;
    };
    // Example: {"1 ", LNGHOUR, 60} shows "1 " followed by the hour word and stores 60.
    const Interval intervals[] = {{"1 ", LNGMINUTE, 1},  {"2 ", LNGMINUTES, 2},   {"3 ", LNGMINUTES, 3},
                                  {"5 ", LNGMINUTES, 5}, {"10 ", LNGMINUTES, 10}, {"15 ", LNGMINUTES, 15},
                                  {"30 ", LNGMINUTES, 30}, {"45 ", LNGMINUTES, 45}, {"1 ", LNGHOUR, 60},
                                  {"2 ", LNGHOURS, 120}, {"3 ", LNGHOURS, 180},   {"5 ", LNGHOURS, 300},
                                  {"12 ", LNGHOURS, 720}};
    cboOnlineTrack->Clear();
    for (const Interval& interval : intervals) {
        cboOnlineTrack->AddItem(QString::fromLatin1(interval.count) + interval.unit);
        cboOnlineTrack->setItemData(cboOnlineTrack->NewIndex(), interval.minutes);
    }
    // 3. Captions.
    lblOnlineEg->setCaption(LNGDOMAINEXAMPLE);
    lblEmailFrom->setCaption(LNGSENDEMAILFROM);
    chkSaveEmailsInSubFolders->setCaption(LNGSAVEEMAILINSUBFOLDERS);
    fraServiceHours->setCaption(LNGSERVICEHOURS);
    lblServiceHours->setCaption(LNGSERVICEHOURS);
    lblStartDay->setCaption(LNGFROM);
    lblEndDay->setCaption(LNGTO);
    lblPathToOnlineQln->setCaption(LNGPATHTOONLINEFORM);
    chkOnlineTrack->setCaption(LNGENABLEONLINETRACKING);
    lblLunchBreak->setCaption(LNGLUNCHBREAK);
    // 4. The weekdays of the regional settings, Monday first.
    for (int day = 1; day <= 7; ++day) {
        const QString name = vb::WeekdayName(day, false, 2);
        cmbEndDay->AddItem(name);
        cmbStartDay->AddItem(name);
    }
    // Runs after every caption is set, because the widths it computes depend on the caption texts.
    fitRowsToCaptions();
    // 5. Back colours from the picture behind each control.
    for (QWidget* control : std::initializer_list<QWidget*>{fraServiceHours, lblLorvik, lblEmailFrom,
                                                            chkSaveEmailsInSubFolders, lblPathToOnlineQln,
                                                            chkOnlineTrack, lblOnlineEg})
        subApplyBackColorToControl(this, control);
    // These controls sit inside the frame, so they take the frame's own background colour instead
    // of the picture's.
    for (QWidget* control : std::initializer_list<QWidget*>{chkBusinessHoursOnly, chkLunchHours, lblToServiceHours,
                                                            lblToLunch}) {
        QPalette palette = control->palette();
        palette.setColor(control->backgroundRole(), fraServiceHours->palette().color(fraServiceHours->backgroundRole()));
        control->setPalette(palette);
    }
}

// The design fits the English texts: a caption that needs more room on
// its line (another language, a wider font) widens its control, and the
// controls after it on the line keep their distance to it. A line's text
// box gives up the width the line gained, so the line ends where it did.
// Labels of one column keep one width, so the controls after them stay in
// line with each other.
void uscOtherSettings::fitRowsToCaptions()
{
    // The width a control needs to show its caption on one line; controls
    // without a caption keep theirs.
    const auto needed = [](QWidget* control) {
        // A label with no text keeps its width.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            if (label->text().isEmpty())
                return label->width();
            // No narrower than its longest word, which no line break shortens.
            int width = std::max(label->width(), label->minimumSizeHint().width());
            // The label's height when it is laid out on a single line. The loop widens the label
            // one pixel at a time until its text fits at that height, stopping at the parent's
            // width.
            const int oneLine = label->heightForWidth(100000);
            while (label->heightForWidth(width) > oneLine && width < label->parentWidget()->width())
                ++width;
            return width;
        }
        // A check box with a caption gets at least its size hint. One without a caption, such as
        // the two in the frame, keeps its width.
        if (auto* box = qobject_cast<QCheckBox*>(control); box && !box->text().isEmpty())
            return std::max(box->width(), box->sizeHint().width());
        return control->width();
    };
    struct Line {
        std::initializer_list<QWidget*> controls;  // left to right
        QWidget* stretched;                        // gives up the width gained, or none
    };
    // Each line lists its controls from left to right, together with the control, if any, that
    // gives up the width the line gained.
    const Line lines[] = {
        {{lblEmailFrom, txtEmailFrom}, txtEmailFrom},
        {{lblStartDay, cmbStartDay, lblEndDay, cmbEndDay}, nullptr},
        {{lblServiceHours, chkBusinessHoursOnly, dtpHoursStart, lblToServiceHours, dtpHoursEnd}, nullptr},
        {{lblLunchBreak, chkLunchHours, dtpLunchStart, lblToLunch, dtpLunchEnd}, nullptr},
        {{lblLorvik, txtKB, cmdPickLorvik}, txtKB},
        {{chkOnlineTrack, cboOnlineTrack}, nullptr},
    };
    // Each line from its design (captions of an earlier language set
    // widths that this one may not need).
    for (const Line& line : lines)
        for (QWidget* control : line.controls)
            control->setGeometry(m_design.value(control, control->geometry()));
    // All needed widths are measured before anything moves, so measuring one control is not
    // affected by moving another.
    QHash<QWidget*, int> widths;
    for (const Line& line : lines)
        for (QWidget* control : line.controls)
            widths.insert(control, needed(control));
    // Labels in the same column share the largest width any of them needs, so the controls after
    // them stay lined up.
    const std::initializer_list<std::initializer_list<QWidget*>> columns = {{lblEmailFrom, lblLorvik},
                                                                           {lblServiceHours, lblLunchBreak}};
    for (const auto& column : columns) {
        int width = 0;
        for (QWidget* label : column)
            width = std::max(width, widths.value(label));
        for (QWidget* label : column)
            widths.insert(label, width);
    }
    // Each control moves right by the total growth of the controls before it on its line. Example:
    // if lblStartDay needs 20 pixels more, cmbStartDay, lblEndDay and cmbEndDay each move 20
    // pixels right.
    for (const Line& line : lines) {
        int shift = 0;  // how far the line has moved right so far
        for (QWidget* control : line.controls) {
            const QRect design = control->geometry();
            int width = widths.value(control);
            if (control == line.stretched) {
                // A stretched control never becomes narrower than 1 pixel.
                width = std::max(design.width() - shift, 1);
                shift = 0;
            }
            control->setGeometry(design.x() + shift, design.y(), width, design.height());
            shift += width - design.width();
        }
    }
}

// Loading runs in two stages. A failure in the first block is reported and ends loading, leaving
// the later controls unloaded. In the second stage each step ignores its own failure.
void uscOtherSettings::subGetSettings()
{
    auto& s = otherSettings();
    // 1. - 6. A value the controls cannot take goes to the error report.
    try {
        chkOnlineTrack->setValue(s.GetValue(QStringLiteral("AutoTrackingTickets"), 2));
        // Sets whether the interval list is enabled to match the loaded check value.
        chkOnlineTrack_Click();
        txtOnlineFormPath->setText(s.GetValue(QStringLiteral("PathToOnlineHelpDesk"), 8).toString());
        m_intMinutesRead = s.GetValue(QStringLiteral("OnlineTrackingTimes"), 2).toInteger();
        // A stored 0 selects the 1-minute item, and saving then writes 1. A value that matches no
        // item, such as 7, leaves nothing selected, and subSaveSettings writes the value back as
        // it was read.
        const int16_t minutes = m_intMinutesRead == 0 ? int16_t(1) : m_intMinutesRead;
        cboOnlineTrack->setListIndex(-1);
        // The loop does not stop at a match, so the last match wins. Each item's minutes are
        // different, so at most one item matches.
        for (int i = 0; i < cboOnlineTrack->ListCount(); ++i)
            if (cboOnlineTrack->ItemData(i) == minutes)
                cboOnlineTrack->setListIndex(i);
        txtEmailFrom->setText(s.GetValue(QStringLiteral("EmailFrom"), 8).toString());
        chkSaveEmailsInSubFolders->setValue(s.GetValue(QStringLiteral("EmailSubFolders"), 2));
        // The stored day is the list index saved by subSaveSettings.
        cmbStartDay->setListIndex(s.GetValue(QStringLiteral("DayServiceStart"), 2).toInteger());
        cmbEndDay->setListIndex(s.GetValue(QStringLiteral("DayServiceEnd"), 2).toInteger());
        chkBusinessHoursOnly->setValue(s.GetValue(QStringLiteral("ServiceHours"), 2));
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("subGetSettings"));
        return;
    }
    // 7. From here on a value the controls cannot take leaves them as they were.
    const auto step = [](const std::function<void()>& fn) { vb::ignoreErrors(fn); };
    // Times are read from the text that fncTimeSettingText writes on save.
    step([&] { dtpHoursStart->setValue(s.GetValue(QStringLiteral("ServiceStart"), 8)); });
    step([&] { dtpHoursEnd->setValue(s.GetValue(QStringLiteral("ServiceEnd"), 8)); });
    step([&] { chkBusinessHoursOnly_Click(); });
    step([&] { chkLunchHours->setValue(s.GetValue(QStringLiteral("LunchHours"), 2)); });
    step([&] { dtpLunchStart->setValue(s.GetValue(QStringLiteral("BreakStart"), 8)); });
    step([&] { dtpLunchEnd->setValue(s.GetValue(QStringLiteral("BreakEnd"), 8)); });
    step([&] { chkLunchHours_Click(); });
    step([&] { txtKB->setText(s.GetValue(QStringLiteral("KBPath"), 8).toString()); });
    // Clears the error last kept by an ignored step, so it is not left over after loading.
    vb::clearLastIgnoredError();
}

void uscOtherSettings::subSaveSettings()
{
    auto& s = otherSettings();
    // Falls back to the minutes that were read when no interval is selected.
    const int interval = cboOnlineTrack->ListIndex() >= 0 ? cboOnlineTrack->ItemData(cboOnlineTrack->ListIndex())
                                                          : m_intMinutesRead;
    s.SetValue(QStringLiteral("PathToOnlineHelpDesk"), txtOnlineFormPath->Text());
    s.SetValue(QStringLiteral("OnlineTrackingTimes"), number(interval));
    s.SetValue(QStringLiteral("AutoTrackingTickets"), number(chkOnlineTrack->Value()));
    s.SetValue(QStringLiteral("EmailFrom"), txtEmailFrom->Text());
    s.SetValue(QStringLiteral("EmailSubFolders"), number(chkSaveEmailsInSubFolders->Value()));
    // A day with no selection is saved as -1.
    s.SetValue(QStringLiteral("DayServiceStart"), number(cmbStartDay->ListIndex()));
    s.SetValue(QStringLiteral("DayServiceEnd"), number(cmbEndDay->ListIndex()));
    s.SetValue(QStringLiteral("ServiceHours"), number(chkBusinessHoursOnly->Value()));
    s.SetValue(QStringLiteral("ServiceStart"), fncTimeSettingText(dtpHoursStart->Value()));
    s.SetValue(QStringLiteral("ServiceEnd"), fncTimeSettingText(dtpHoursEnd->Value()));
    s.SetValue(QStringLiteral("LunchHours"), number(chkLunchHours->Value()));
    s.SetValue(QStringLiteral("BreakStart"), fncTimeSettingText(dtpLunchStart->Value()));
    s.SetValue(QStringLiteral("BreakEnd"), fncTimeSettingText(dtpLunchEnd->Value()));
    s.SetValue(QStringLiteral("KBPath"), txtKB->Text());
}

// The interval list is enabled only while the box is fully checked.
void uscOtherSettings::chkOnlineTrack_Click() { cboOnlineTrack->setEnabled(chkOnlineTrack->Value() == ui::vbChecked); }

void uscOtherSettings::chkBusinessHoursOnly_Click()
{
    const bool on = chkBusinessHoursOnly->Value() == ui::vbChecked;
    dtpHoursStart->setEnabled(on);
    dtpHoursEnd->setEnabled(on);
}

void uscOtherSettings::chkLunchHours_Click()
{
    const bool on = chkLunchHours->Value() == ui::vbChecked;
    dtpLunchStart->setEnabled(on);
    dtpLunchEnd->setEnabled(on);
}

// Opens the folder picker until the user cancels or picks a suitable folder. A folder whose web
// view address contains "olorvik.htm" puts its full path in txtKB. Any other folder brings up a
// retry question, and any answer other than Yes leaves txtKB unchanged.
void uscOtherSettings::cmdPickLorvik_Click()
{
    using namespace foundation;
    for (;;) {
        const auto folder = fncPickFolder(&ui::form<frmSettings>());
        if (!folder)
            return;
        // The address is lowercased, so the check ignores letter case.
        const QString strAddress = folder->WebViewURL().toLower();
        const QString strPath = fncGetFolderPath(folder, vb::deref(objOutlook).GetNamespace(QStringLiteral("MAPI")));
        if (strAddress.contains(QLatin1String("olorvik.htm"))) {
            txtKB->setText(strPath);
            return;
        }
        const QString question = QStringLiteral("The selected folder '") + strPath +
                                 QStringLiteral("' is not a valid Lorvik for Outlook folder!\r\n") +
                                 QStringLiteral("Do you want to try again?");
        if (ui::MsgBox(question, ui::vbYesNo | ui::vbQuestion, settingsWindowKind().strTitle) != ui::vbYes)
            return;
    }
}

}  // namespace settings
