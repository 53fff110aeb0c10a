// The minutes a ticket was open within the service hours and service days.
#include "storage/OpenTime.h"

#include "foundation/ErrorHandling.h"
#include "platform/vb/DateTime.h"
#include "storage/Database.h"
#include "storage/OtherSettings.h"
#include "storage/Settings.h"

#include <algorithm>
#include <cmath>

namespace storage {

using foundation::subHandleError;
using foundation::subSetAction;

namespace {

// Time of day in whole minutes (seconds dropped).
int minuteOfDay(vb::DateValue d)
{
    return vb::Hour(d) * 60 + vb::Minute(d);
}

double dayOf(vb::DateValue d)
{
    return std::floor(d.serial + 1e-9);
}

vb::DateValue at(double day, int minutes)
{
    return vb::DateValue{day + minutes / 1440.0};
}

double round2(double hours)
{
    return vb::roundHalfEven(hours * 100.0) / 100.0;
}

// Monday 1 .. Sunday 7.
int weekdayMondayFirst(vb::DateValue d)
{
    return vb::Weekday(vb::DateValue{dayOf(d)}, 2);
}

bool isServiceDay(const BusinessHours& h, double day)
{
    const int wd = vb::Weekday(vb::DateValue{day}, 2);
    return wd >= h.firstServiceDay + 1 && wd <= h.lastServiceDay + 1;
}

}  // namespace

BusinessHours BusinessHours::fromSettings()
{
    BusinessHours h;
    const auto& other = objSettings->OtherSettings;
    h.serviceStart = other->GetValue(QStringLiteral("ServiceStart"), 7).toDate();
    h.serviceEnd = other->GetValue(QStringLiteral("ServiceEnd"), 7).toDate();
    h.breakStart = other->GetValue(QStringLiteral("BreakStart"), 7).toDate();
    h.breakEnd = other->GetValue(QStringLiteral("BreakEnd"), 7).toDate();
    h.firstServiceDay = other->GetValue(QStringLiteral("DayServiceStart"), 2).toInteger();
    h.lastServiceDay = other->GetValue(QStringLiteral("DayServiceEnd"), 2).toInteger();
    return h;
}

vb::DateValue adjustTimeBusiness(const BusinessHours& h, vb::DateValue dteTime)
{
    subSetAction(QStringLiteral("Adjusting time to fit businesshours ") + vb::formatGeneralDate(dteTime));
    const int ss = minuteOfDay(h.serviceStart);
    const int se = minuteOfDay(h.serviceEnd);
    const int bs = minuteOfDay(h.breakStart);
    const int be = minuteOfDay(h.breakEnd);

    const int t = minuteOfDay(dteTime);
    vb::DateValue result = dteTime;
    if (t < ss)
        result = at(dayOf(dteTime), ss);
    else if (t > se)
        result = at(dayOf(dteTime) + 1, ss);

    const int t2 = minuteOfDay(result);
    if (t2 >= bs && t2 <= be)
        result = at(dayOf(result), be);

    int wd = weekdayMondayFirst(result);
    if (wd > h.lastServiceDay + 1) {
        result = at(dayOf(result) + 8 - wd, ss);
        wd = 1;
    }
    // A day before the first service day (a week that does not start on
    // Monday): the first service day of the same week, at the service start.
    if (wd < h.firstServiceDay + 1)
        result = at(dayOf(result) + (h.firstServiceDay + 1 - wd), ss);
    return result;
}

double openHoursToClose(const BusinessHours& h, vb::DateValue dteTime)
{
    subSetAction(QStringLiteral("Calculates the hours a ticket was open from start to business closing time ") +
                 vb::formatGeneralDate(dteTime));
    const int t = minuteOfDay(dteTime);
    const int se = minuteOfDay(h.serviceEnd);
    const int bs = minuteOfDay(h.breakStart);
    const int be = minuteOfDay(h.breakEnd);
    int minutes = se - t;
    if (t < bs)
        minutes -= (be - bs);
    return round2(minutes / 60.0);
}

int32_t calcOpenTime(const BusinessHours& h, vb::DateValue dteStart, vb::DateValue dteEnd)
{
    const vb::DateValue start = adjustTimeBusiness(h, dteStart);
    const vb::DateValue end = adjustTimeBusiness(h, dteEnd);
    const double startDay = dayOf(start);
    const double endDay = dayOf(end);
    double hours = 0;
    if (startDay == endDay) {
        // Within one day the break is not deducted. The span is taken in
        // whole seconds first: a date's fraction of a day is inexact, and
        // 7.5 minutes must be 0.125 h exactly to round to the even 0.12.
        const double seconds = std::round((end.serial - start.serial) * 86400.0);
        hours = round2(seconds / 3600.0);
    } else if (endDay > startDay) {
        const int ss = minuteOfDay(h.serviceStart);
        const int se = minuteOfDay(h.serviceEnd);
        const int bs = minuteOfDay(h.breakStart);
        const int be = minuteOfDay(h.breakEnd);
        // The rest of the first day.
        hours = openHoursToClose(h, start);
        // Every full service day between.
        const double daily = round2((se - ss - (be - bs)) / 60.0);
        for (double day = startDay + 1; day < endDay; day += 1)
            if (isServiceDay(h, day))
                hours += daily;
        // The last day from the service start, without the part of the break
        // that lies before the end.
        const int te = minuteOfDay(end);
        int minutes = te - ss;
        if (te > bs)
            minutes -= std::min(te, be) - bs;
        hours += round2(std::max(0, minutes) / 60.0);
    }
    return static_cast<int32_t>(vb::roundHalfEven(hours * 60.0));
}

vb::DateValue fncDateOnly(vb::DateValue dteTime)
{
    return vb::DateValue{dayOf(dteTime)};
}

int32_t fncCalcOpenTime(vb::DateValue dteStart, vb::DateValue dteEnd)
{
    try {
        const int ys = vb::Year(dteStart), ye = vb::Year(dteEnd);
        if (ys < 1900 || ys > 2500 || ye < 1900 || ye > 2500)
            return 0;
        subSetAction(QStringLiteral("Calculating the open time between ") + vb::formatGeneralDate(dteStart) +
                     QStringLiteral(" - ") + vb::formatGeneralDate(dteEnd));
        const BusinessHours h = BusinessHours::fromSettings();
        return calcOpenTime(h, dteStart, dteEnd);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncCalcOpenTime"));
        return 0;
    }
}

vb::DateValue fncAdjustTimeBusiness(vb::DateValue dteTime)
{
    try {
        return adjustTimeBusiness(BusinessHours::fromSettings(), dteTime);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncAdjustTimeBusiness"));
        return dteTime;
    }
}

double fncGetOpenHoursToClose(vb::DateValue dteTime)
{
    try {
        return openHoursToClose(BusinessHours::fromSettings(), dteTime);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncGetOpenHoursToClose"));
        return 0;
    }
}

}  // namespace storage
