// The other-settings page: every key through OK and a new process, the
// intervals, weekdays and times as stored and as written, the enabling
// clicks, the knowledge-base pick, and the stored values that go to the
// error report or leave a control as it was.
#include "SettingsTest.h"

#include "settings/OtherSettingsPage.h"
#include "tests/support/TextsFit.h"

#include <QScopeGuard>

using namespace settingstest;
using settings::uscOtherSettings;

namespace {

// Reads one stored other-setting as text, so each expectation below compares strings such as "1"
// or "07:30:00 AM".
QString setting(const std::shared_ptr<storage::cSettings>& s, const QString& name)
{
    return s->OtherSettings->GetValue(name, 8).toString();
}

}  // namespace

class OtherSettingsPageTest : public SettingsTest {
public:
    // Writes each pair into the database before the window opens, without any check, so a test can
    // store values the page itself would never write.
    void storeOther(const std::vector<std::pair<QString, QString>>& values)
    {
        storeSettings([&](storage::cSettings& s) {
            for (const auto& [name, value] : values)
                s.OtherSettings->SetValue(name, value);
        });
    }
    // The other-settings tab is reached only after tickAdvanced. If the current page is not the
    // other-settings control, this throws, so the test fails at once instead of using a null
    // pointer.
    uscOtherSettings& openPage()
    {
        openSettings();
        tickAdvanced();
        selectTab(foundation::LNGOTHERSETTINGS);
        auto* p = qobject_cast<uscOtherSettings*>(window().objPrevControl.data());
        if (!p)
            throw std::runtime_error("no other-settings page");
        return *p;
    }
};

TEST_F(OtherSettingsPageTest, TimeTextsHaveATwoDigitTwelveHourClock)
{
    struct Case {
        int hour, minute, second;
        const char* text;
    };
    // Times are written on a two-digit, 12-hour clock. Hour 0 becomes "12 … AM", hour 12 becomes
    // "12 … PM" and hour 13 becomes "01 … PM".
    for (const Case& c : {Case{8, 0, 0, "08:00:00 AM"}, Case{13, 0, 0, "01:00:00 PM"}, Case{0, 30, 5, "12:30:05 AM"},
                          Case{12, 0, 0, "12:00:00 PM"}, Case{23, 59, 59, "11:59:59 PM"}})
        EXPECT_EQ(settings::fncTimeSettingText(vb::TimeSerial(c.hour, c.minute, c.second)), QString::fromLatin1(c.text));
}

TEST_F(OtherSettingsPageTest, EveryKeyTypedOnThePageIsStoredInItsForm)
{
    auto& p = openPage();
    // The day lists hold seven entries that begin with WeekdayName(2) and end with WeekdayName(1),
    // so index 0 is the day after WeekdayName(1).
    EXPECT_EQ(p.cmbStartDay->ListCount(), 7);
    EXPECT_EQ(p.cmbStartDay->List(0), vb::WeekdayName(2));
    EXPECT_EQ(p.cmbEndDay->List(6), vb::WeekdayName(1));
    EXPECT_EQ(p.cboOnlineTrack->ListCount(), 13);
    // Entry 8 of the 13 intervals is the one-hour entry, the same entry that a stored "60" selects
    // in the next test.
    EXPECT_EQ(p.cboOnlineTrack->List(8), QStringLiteral("1 ") + foundation::LNGHOUR);
    p.txtEmailFrom->setText(QStringLiteral("Helpdesk <help@example.org>"));
    p.chkSaveEmailsInSubFolders->setValue(ui::vbChecked);
    p.cmbStartDay->setListIndex(1);
    p.cmbEndDay->setListIndex(5);
    p.dtpHoursStart->setValue(vb::TimeSerial(7, 30, 0));
    p.dtpHoursEnd->setValue(vb::TimeSerial(18, 0, 0));
    // Unticking lunch hours disables its time boxes, yet the expected values below still hold
    // their default break times, so disabled controls are saved too.
    p.chkLunchHours->setValue(ui::vbUnchecked);
    EXPECT_FALSE(p.dtpLunchStart->isEnabled());
    p.txtKB->setText(QStringLiteral("\\\\Public Folders\\All Public Folders\\KB"));
    p.txtOnlineFormPath->setText(QStringLiteral("http://forms.example/helpdesk"));
    p.chkOnlineTrack->setValue(ui::vbChecked);
    p.cboOnlineTrack->setListIndex(12);
    selectTab(foundation::LNGPROBLEM);  // the page is saved when it goes
    EXPECT_TRUE(ends([] { window().cmdOK_Click(); }));

    const auto s = stored();
    // Days are stored as list indexes (1 and 5), the interval at index 12 is stored as 720, and
    // ServiceHours is "1" although it was never touched, because business hours are on by default.
    const std::vector<std::pair<QString, QString>> expected = {
        {QStringLiteral("EmailFrom"), QStringLiteral("Helpdesk <help@example.org>")},
        {QStringLiteral("EmailSubFolders"), QStringLiteral("1")},
        {QStringLiteral("DayServiceStart"), QStringLiteral("1")},
        {QStringLiteral("DayServiceEnd"), QStringLiteral("5")},
        {QStringLiteral("ServiceHours"), QStringLiteral("1")},
        {QStringLiteral("ServiceStart"), QStringLiteral("07:30:00 AM")},
        {QStringLiteral("ServiceEnd"), QStringLiteral("06:00:00 PM")},
        {QStringLiteral("LunchHours"), QStringLiteral("0")},
        {QStringLiteral("BreakStart"), QStringLiteral("12:00:00 PM")},
        {QStringLiteral("BreakEnd"), QStringLiteral("01:00:00 PM")},
        {QStringLiteral("KBPath"), QStringLiteral("\\\\Public Folders\\All Public Folders\\KB")},
        {QStringLiteral("PathToOnlineHelpDesk"), QStringLiteral("http://forms.example/helpdesk")},
        {QStringLiteral("AutoTrackingTickets"), QStringLiteral("1")},
        {QStringLiteral("OnlineTrackingTimes"), QStringLiteral("720")},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(setting(s, name), value) << name.toStdString();
}

TEST_F(OtherSettingsPageTest, StoredValuesAreShownAndSavedBackInTheWrittenForm)
{
    struct Case {
        std::vector<std::pair<QString, QString>> stored;
        int interval;       // selected entry, -1 none
        int startDay, endDay;
        QString savedInterval;
    };
    // No value and "0" both select entry 0 and save "1". "60" selects entry 8 and "720" selects
    // entry 12. "7" matches no entry, so nothing is selected, yet "7" is saved back unchanged. The
    // days 6 and -1 are shown and saved as those indexes, and -1 leaves the end day unselected.
    // Otherwise the days default to 0 and 4.
    const Case cases[] = {
        {{}, 0, 0, 4, QStringLiteral("1")},
        {{{QStringLiteral("OnlineTrackingTimes"), QStringLiteral("0")}}, 0, 0, 4, QStringLiteral("1")},
        {{{QStringLiteral("OnlineTrackingTimes"), QStringLiteral("60")}}, 8, 0, 4, QStringLiteral("60")},
        {{{QStringLiteral("OnlineTrackingTimes"), QStringLiteral("720")}}, 12, 0, 4, QStringLiteral("720")},
        {{{QStringLiteral("OnlineTrackingTimes"), QStringLiteral("7")}}, -1, 0, 4, QStringLiteral("7")},
        {{{QStringLiteral("DayServiceStart"), QStringLiteral("6")}, {QStringLiteral("DayServiceEnd"), QStringLiteral("-1")}},
         0, 6, -1, QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savedInterval.toStdString() + " " + std::to_string(c.startDay));
        // A fresh database for each case, so no value stored in one case carries into the next.
        freshDatabase();
        storeOther(c.stored);
        auto& p = openPage();
        EXPECT_EQ(p.cboOnlineTrack->ListIndex(), c.interval);
        EXPECT_EQ(p.cmbStartDay->ListIndex(), c.startDay);
        EXPECT_EQ(p.cmbEndDay->ListIndex(), c.endDay);
        // The defaults: service and lunch hours on, shown as their times.
        EXPECT_EQ(settings::fncTimeSettingText(p.dtpHoursStart->Value()), QStringLiteral("08:00:00 AM"));
        EXPECT_TRUE(p.dtpHoursStart->isEnabled());
        EXPECT_TRUE(p.dtpLunchEnd->isEnabled());
        EXPECT_FALSE(p.cboOnlineTrack->isEnabled());
        // Saves without a tab change or OK, straight into storage::objSettings, which the checks
        // below then read.
        p.subSaveSettings();
        const auto& s = storage::objSettings;
        EXPECT_EQ(setting(s, QStringLiteral("OnlineTrackingTimes")), c.savedInterval);
        EXPECT_EQ(setting(s, QStringLiteral("DayServiceStart")), QString::number(c.startDay));
        EXPECT_EQ(setting(s, QStringLiteral("DayServiceEnd")), QString::number(c.endDay));
        EXPECT_EQ(setting(s, QStringLiteral("ServiceStart")), QStringLiteral("08:00:00 AM"));
        // The default service hours run from 08:00 AM to 05:00 PM, written in the same 12-hour
        // form.
        EXPECT_EQ(setting(s, QStringLiteral("ServiceEnd")), QStringLiteral("05:00:00 PM"));
        // The tracking box was never ticked, so automatic tracking is saved as "0" and its
        // interval list stays disabled.
        EXPECT_EQ(setting(s, QStringLiteral("AutoTrackingTickets")), QStringLiteral("0"));
        closeSettings();
    }
}

TEST_F(OtherSettingsPageTest, TheEnablingClicksAndDisabledControlsStillSaved)
{
    auto& p = openPage();
    p.chkOnlineTrack->setValue(ui::vbChecked);
    EXPECT_TRUE(p.cboOnlineTrack->isEnabled());
    p.chkOnlineTrack->setValue(ui::vbUnchecked);
    EXPECT_FALSE(p.cboOnlineTrack->isEnabled());
    // The end time is changed before business hours are unticked. The saved "04:00:00 PM" below
    // shows that a disabled time box is still written.
    p.dtpHoursEnd->setValue(vb::TimeSerial(16, 0, 0));
    p.chkBusinessHoursOnly->setValue(ui::vbUnchecked);
    EXPECT_FALSE(p.dtpHoursStart->isEnabled());
    EXPECT_FALSE(p.dtpHoursEnd->isEnabled());
    p.chkLunchHours->setValue(ui::vbUnchecked);
    EXPECT_FALSE(p.dtpLunchStart->isEnabled());
    p.chkLunchHours->setValue(ui::vbChecked);
    EXPECT_TRUE(p.dtpLunchStart->isEnabled());
    p.subSaveSettings();
    EXPECT_EQ(setting(storage::objSettings, QStringLiteral("ServiceHours")), QStringLiteral("0"));
    EXPECT_EQ(setting(storage::objSettings, QStringLiteral("ServiceEnd")), QStringLiteral("04:00:00 PM"));
}

// A caption longer than its place (another language, a wider font) widens
// it, and every control after it on its line moves on with it: the line
// keeps its distances, nothing lies over its neighbour, and the texts show
// whole.
TEST_F(OtherSettingsPageTest, ALongCaptionWidensItsPlaceAndTheControlsAfterItKeepTheirDistances)
{
    auto& p = openPage();
    // Reloads the phrases on leaving the test, so the longer captions set below do not carry into
    // later tests.
    const auto restorePhrases = qScopeGuard([] { testsupport::loadPhrases(1); });
    const std::vector<std::vector<QWidget*>> lines = {
        {p.lblStartDay, p.cmbStartDay, p.lblEndDay, p.cmbEndDay},
        {p.lblServiceHours, p.chkBusinessHoursOnly, p.dtpHoursStart, p.lblToServiceHours, p.dtpHoursEnd},
        {p.lblLunchBreak, p.chkLunchHours, p.dtpLunchStart, p.lblToLunch, p.dtpLunchEnd}};
    // Each gap runs from one control's left edge to the right edge of the control before it.
    // QRect::right() is x + width − 1, so two controls that touch have a gap of 1.
    const auto gaps = [](const std::vector<QWidget*>& line) {
        std::vector<int> out;
        for (size_t i = 1; i < line.size(); ++i)
            out.push_back(line[i]->x() - line[i - 1]->geometry().right());
        return out;
    };
    // Gaps and first-label widths are measured before any caption changes, to serve as the design
    // values.
    std::vector<std::vector<int>> designGaps;
    std::vector<int> designWidths;
    for (const auto& line : lines) {
        designGaps.push_back(gaps(line));
        designWidths.push_back(line.front()->width());
    }

    foundation::LNGFROM = QStringLiteral("From the first working day");
    foundation::LNGSERVICEHOURS = QStringLiteral("Service hours of the whole helpdesk");
    // The new captions are applied and laid out again. Each line's first label must be wider than
    // before, while the gaps along the line stay exactly as designed.
    p.subSetCaptions();
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].front()->objectName().toStdString());
        EXPECT_GT(lines[i].front()->width(), designWidths[i]);
        EXPECT_EQ(gaps(lines[i]), designGaps[i]);
    }
    // textsCutShort lists every text that is not shown whole. Joining them makes a failure name
    // each one, and an empty string means that all texts fit.
    EXPECT_EQ(testsupport::textsCutShort(&p).join(QStringLiteral(" | ")).toStdString(), "");
}

TEST_F(OtherSettingsPageTest, StoredValuesTheControlsCannotTake)
{
    struct Case {
        QString name, value;
        bool reported;
    };
    // A day of 9 and a ServiceHours value of 5 are reported as errors. An unreadable time and a
    // LunchHours value of 7 are passed over without any message.
    for (const Case& c : {Case{QStringLiteral("DayServiceStart"), QStringLiteral("9"), true},
                          Case{QStringLiteral("ServiceHours"), QStringLiteral("5"), true},
                          Case{QStringLiteral("ServiceStart"), QStringLiteral("tea time"), false},
                          Case{QStringLiteral("LunchHours"), QStringLiteral("7"), false}}) {
        SCOPED_TRACE(c.name.toStdString());
        freshDatabase();
        storeOther({{c.name, c.value}});
        ui::ScriptedAnswers answers;
        // No is the answer to the error report, which ends the process, so the reported cases
        // return true from ends.
        answers.then(ui::vbNo);
        openSettings();
        tickAdvanced();
        const bool ended = ends([] { selectTab(foundation::LNGOTHERSETTINGS); });
        EXPECT_EQ(ended, c.reported) << answers.last().text.toStdString();
        if (c.reported) {
            // The report names subGetSettings, the routine that failed while loading the page.
            EXPECT_TRUE(answers.last().text.contains(QStringLiteral("subGetSettings")));
            EXPECT_EQ(quillonStarts(), 1);
        } else {
            EXPECT_EQ(answers.shown().size(), 0u);
            auto* p = qobject_cast<uscOtherSettings*>(window().objPrevControl.data());
            ASSERT_TRUE(p);
            // The box keeps what it had: lunch hours stay ticked by default.
            EXPECT_EQ(p->chkLunchHours->Value(), c.name == QStringLiteral("LunchHours") ? ui::vbUnchecked : ui::vbChecked);
        }
        // Error handling, window title and end routine are restored, so that the next case runs as
        // a fresh settings process after one that ended.
        closeSettings();
        foundation::resetErrorHandlingForTests();
        foundation::setWindowTitle(foundation::kTitleSettings);
        foundation::setProcessEndRoutine(settings::subUnloadAll);
    }
}

TEST_F(OtherSettingsPageTest, TheKnowledgeBasePickAcceptsOnlyAFolderWithItsHomePage)
{
    const auto plain = profile().folder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Notes"));
    const auto kb = profile().folder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Knowledge"),
                                     QStringLiteral("file:///srv/kb/OLORVIK.HTM"));
    auto& p = openPage();
    p.txtKB->setText(QStringLiteral("before"));
    ui::ScriptedAnswers answers;
    // A folder without the page, then No.
    outlook::user::answerFolderPicker(plain);
    answers.then(ui::vbNo);
    // The plain folder is refused with one question. No leaves the text box as it was.
    p.cmdPickLorvik->click();
    EXPECT_EQ(p.txtKB->Text(), QStringLiteral("before"));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.last().text,
              QStringLiteral("The selected folder '\\\\Public Folders\\All Public Folders\\Notes' is not a valid Lorvik "
                             "for Outlook folder!\r\nDo you want to try again?"));
    EXPECT_EQ(answers.last().title, foundation::kTitleSettings);
    // The picker cancelled.
    outlook::user::answerFolderPicker(nullptr);
    p.cmdPickLorvik->click();
    EXPECT_EQ(p.txtKB->Text(), QStringLiteral("before"));
    // Again after Yes, then the page named in capitals.
    outlook::user::answerFolderPicker(plain);
    outlook::user::answerFolderPicker(kb);
    answers.then(ui::vbYes);
    p.cmdPickLorvik->click();
    EXPECT_EQ(p.txtKB->Text(), QStringLiteral("\\\\Public Folders\\All Public Folders\\Knowledge"));
    // No scripted answer is left over, so the second refusal question never came.
    EXPECT_EQ(answers.unanswered(), 0);
}
