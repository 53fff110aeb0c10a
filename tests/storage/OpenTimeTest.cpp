// Business-hours open time: the edge cases of the default service week
// (Monday to Friday, 8:00 to 17:00, break 12:00 to 13:00).
#include "storage/OpenTime.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "StorageTest.h"

#include "platform/vb/DateTime.h"

#include <gtest/gtest.h>

using namespace storage;

namespace {

vb::DateValue at(int year, int month, int day, int hour, int minute, int second = 0)
{
    return vb::DateValue{vb::DateSerial(year, month, day).serial + vb::TimeSerial(hour, minute, second).serial};
}

BusinessHours defaults()
{
    BusinessHours h;
    h.serviceStart = vb::TimeSerial(8, 0, 0);
    h.serviceEnd = vb::TimeSerial(17, 0, 0);
    h.breakStart = vb::TimeSerial(12, 0, 0);
    h.breakEnd = vb::TimeSerial(13, 0, 0);
    h.firstServiceDay = 0;
    h.lastServiceDay = 4;
    return h;
}

// 2024-03-05 is a Tuesday.
struct OpenTimeCase {
    const char* name;
    vb::DateValue start;
    vb::DateValue end;
    int32_t minutes;
};

}  // namespace

TEST(OpenTime, MinutesWithinBusinessHours)
{
    const OpenTimeCase cases[] = {
        {"same morning", at(2024, 3, 5, 9, 0), at(2024, 3, 5, 11, 30), 150},
        {"break not deducted within a day", at(2024, 3, 5, 10, 0), at(2024, 3, 5, 15, 0), 300},
        {"start before opening", at(2024, 3, 5, 6, 0), at(2024, 3, 5, 9, 0), 60},
        {"start inside the break", at(2024, 3, 5, 12, 30), at(2024, 3, 5, 14, 0), 60},
        {"next day: rest of day plus morning", at(2024, 3, 5, 16, 0), at(2024, 3, 6, 9, 0), 120},
        {"one full day between", at(2024, 3, 5, 16, 0), at(2024, 3, 7, 9, 0), 120 + 480},
        {"over the weekend", at(2024, 3, 8, 16, 0), at(2024, 3, 11, 9, 0), 120},
        {"end after the break on the next day", at(2024, 3, 5, 14, 0), at(2024, 3, 6, 14, 0), 180 + 300},
        {"created Saturday, closed Monday", at(2024, 3, 9, 10, 0), at(2024, 3, 11, 9, 0), 60},
        {"both in the weekend", at(2024, 3, 9, 10, 0), at(2024, 3, 10, 11, 0), 0},
        // Times off the hour over several days: the quarter before closing
        // and the hour and a quarter after opening.
        {"16:45 to 9:15 the next day", at(2024, 3, 5, 16, 45), at(2024, 3, 6, 9, 15), 15 + 75},
        {"16:45 Friday to 9:15 Monday", at(2024, 3, 8, 16, 45), at(2024, 3, 11, 9, 15), 15 + 75},
        {"10:20 to 14:40 two days later", at(2024, 3, 5, 10, 20), at(2024, 3, 7, 14, 40), 340 + 480 + 340},
        {"11:50 to 12:10 the next day (in the break)", at(2024, 3, 5, 11, 50), at(2024, 3, 6, 12, 10), 250 + 240},
        // 7.5 minutes are 0.125 h, rounded to 0.12 (to the even neighbour;
        // half up would give 0.13 h, 8 minutes): 7.2 minutes.
        {"7 minutes 30 seconds", at(2024, 3, 5, 10, 0, 0), at(2024, 3, 5, 10, 7, 30), 7},
        {"22 minutes 30 seconds", at(2024, 3, 5, 10, 0, 0), at(2024, 3, 5, 10, 22, 30), 23},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calcOpenTime(defaults(), c.start, c.end), c.minutes) << c.name;
}

TEST(OpenTime, AdjustingIntoBusinessHours)
{
    const auto h = defaults();
    // Friday 18:00 and Saturday 10:00 both move to Monday 8:00.
    EXPECT_DOUBLE_EQ(adjustTimeBusiness(h, at(2024, 3, 8, 18, 0)).serial, at(2024, 3, 11, 8, 0).serial);
    EXPECT_DOUBLE_EQ(adjustTimeBusiness(h, at(2024, 3, 9, 10, 0)).serial, at(2024, 3, 11, 8, 0).serial);
    // Up to and including the closing time stays.
    EXPECT_DOUBLE_EQ(adjustTimeBusiness(h, at(2024, 3, 5, 17, 0)).serial, at(2024, 3, 5, 17, 0).serial);
    // A week that starts on Wednesday: Monday moves to Wednesday 8:00.
    BusinessHours late = h;
    late.firstServiceDay = 2;
    EXPECT_DOUBLE_EQ(adjustTimeBusiness(late, at(2024, 3, 4, 10, 0)).serial, at(2024, 3, 6, 8, 0).serial);
}

TEST(OpenTime, HoursToClosing)
{
    EXPECT_DOUBLE_EQ(openHoursToClose(defaults(), at(2024, 3, 5, 10, 0)), 6.0);
    EXPECT_DOUBLE_EQ(openHoursToClose(defaults(), at(2024, 3, 5, 14, 0)), 3.0);
    EXPECT_DOUBLE_EQ(fncDateOnly(at(2024, 3, 5, 14, 0)).serial, vb::DateSerial(2024, 3, 5).serial);
}

TEST_F(StorageTest, OpenTimeReadsTheSettingsAndIgnoresUnsetDates)
{
    // The settings object's defaults are the service week above.
    EXPECT_EQ(fncCalcOpenTime(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 11, 30)), 150);
    EXPECT_EQ(fncCalcOpenTime(at(2024, 3, 5, 9, 0), vb::DateValue{0}), 0);
    // The trace follows the steps: the end moved into business hours last
    // within one day, the hours to closing over several days.
    fncCalcOpenTime(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 11, 30));
    EXPECT_TRUE(foundation::fncGetLastAction().startsWith(QStringLiteral("Adjusting time to fit businesshours ")));
    EXPECT_EQ(fncCalcOpenTime(at(2024, 3, 5, 16, 0), at(2024, 3, 6, 9, 0)), 120);
    EXPECT_TRUE(foundation::fncGetLastAction().startsWith(
        QStringLiteral("Calculates the hours a ticket was open from start to business closing time ")));
    // Other hours from the settings.
    objSettings->OtherSettings->SetValue(QStringLiteral("ServiceStart"), vb::Variant("9:00:00 AM"));
    EXPECT_EQ(fncCalcOpenTime(at(2024, 3, 5, 6, 0), at(2024, 3, 5, 11, 0)), 120);
}
