#pragma once
// Business-hours open time of a ticket: the minutes between two moments that
// fall inside the service hours of the service weekdays.
#include "platform/vb/Variant.h"

#include <cstdint>

namespace storage {

// The business-hours values, read from the other settings at the start of a
// calculation. Times are times of day (only hour and minute count); days are
// positions in a Monday-first week (0 Monday .. 6 Sunday).
struct BusinessHours {
    vb::DateValue serviceStart;
    vb::DateValue serviceEnd;
    vb::DateValue breakStart;
    vb::DateValue breakEnd;
    int firstServiceDay = 0;
    int lastServiceDay = 4;
    // Read "ServiceStart", "ServiceEnd", "BreakStart", "BreakEnd",
    // "DayServiceStart", "DayServiceEnd" from objSettings->OtherSettings.
    static BusinessHours fromSettings();
};

// Minutes within business hours from start to end (0 when either year lies
// outside 1900..2500, as for the zero date). Reads the settings.
int32_t fncCalcOpenTime(vb::DateValue dteStart, vb::DateValue dteEnd);
vb::DateValue fncAdjustTimeBusiness(vb::DateValue dteTime);
double fncGetOpenHoursToClose(vb::DateValue dteTime);
vb::DateValue fncDateOnly(vb::DateValue dteTime);

// The same calculations on given business hours (no settings read, no error
// report; each records its step in the action trace): the core the functions
// above use.
int32_t calcOpenTime(const BusinessHours& hours, vb::DateValue dteStart, vb::DateValue dteEnd);
vb::DateValue adjustTimeBusiness(const BusinessHours& hours, vb::DateValue dteTime);
double openHoursToClose(const BusinessHours& hours, vb::DateValue dteTime);

}  // namespace storage
