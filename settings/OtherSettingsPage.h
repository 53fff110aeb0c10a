#pragma once
// The other-settings page uscOtherSettings: the sender of ticket mail, the
// per-ticket mail folders, the service days and hours with the lunch
// break, the knowledge-base folder, the web-form server's address and the
// automatic import of web-form tickets with its interval.
//
// Encodings written: check boxes "0"/"1"; weekdays as their position in a
// Monday-first week ("-1" for none); times "HH:MM:SS AM/PM" (two-digit
// hour); the interval as its minutes. With no interval selected (a stored
// value none of the thirteen) the value read is written back unchanged.
#include "platform/vb/DateTime.h"
#include "settings/SettingsPage.h"

#include <QHash>
#include <QRect>
#include <cstdint>

namespace ui {
class CheckBox;
class ComboBox;
class CommandButton;
class DTPicker;
class Frame;
class Label;
class TextBox;
}  // namespace ui

namespace settings {

// A time of day as the page writes it: 12-hour clock, two-digit hour,
// minutes and seconds, a blank and AM or PM ("08:00:00 AM").
QString fncTimeSettingText(vb::DateValue time);

class uscOtherSettings : public cSettingsPage {
    Q_OBJECT
public:
    explicit uscOtherSettings(QWidget* parent = nullptr);
    void subSetCaptions() override;
    void subGetSettings() override;
    void subSaveSettings() override;
    void chkOnlineTrack_Click();
    void chkBusinessHoursOnly_Click();
    void chkLunchHours_Click();
    void cmdPickLorvik_Click();

    ui::Label* lblEmailFrom;
    ui::TextBox* txtEmailFrom;
    ui::CheckBox* chkSaveEmailsInSubFolders;
    ui::Frame* fraServiceHours;
    ui::Label* lblStartDay;
    ui::ComboBox* cmbStartDay;
    ui::Label* lblEndDay;
    ui::ComboBox* cmbEndDay;
    ui::Label* lblServiceHours;
    ui::CheckBox* chkBusinessHoursOnly;
    ui::DTPicker* dtpHoursStart;
    ui::Label* lblToServiceHours;
    ui::DTPicker* dtpHoursEnd;
    ui::Label* lblLunchBreak;
    ui::CheckBox* chkLunchHours;
    ui::DTPicker* dtpLunchStart;
    ui::Label* lblToLunch;
    ui::DTPicker* dtpLunchEnd;
    ui::Label* lblLorvik;
    ui::TextBox* txtKB;
    ui::CommandButton* cmdPickLorvik;
    ui::Label* lblPathToOnlineQln;
    ui::TextBox* txtOnlineFormPath;
    ui::Label* lblOnlineEg;
    ui::CheckBox* chkOnlineTrack;
    ui::ComboBox* cboOnlineTrack;

private:
    void fitRowsToCaptions();

    int16_t m_intMinutesRead = 1;
    QHash<QWidget*, QRect> m_design;  // where each control lies in the design
};

}  // namespace settings
