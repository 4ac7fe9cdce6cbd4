#pragma once
// The user's locale through GetLocaleInfoA (Windows only). Values are read on every call, so a change
// of the regional settings shows at once.

#include "seams.h"

namespace kv {

class UserLocale final : public ISchedulerLocale {
public:
    int FirstDayOfWeek() const override;              // LOCALE_IFIRSTDAYOFWEEK
    bool TwelveHourClock() const override;            // LOCALE_ITIME is "0"
    bool LeadingZeroHour() const override;            // LOCALE_ITLZERO is "1"
    std::string MorningDesignator() const override;   // LOCALE_S1159
    std::string AfternoonDesignator() const override; // LOCALE_S2359
    std::string LongDatePicture() const override;     // LOCALE_SLONGDATE
    std::string DayName(int weekday, bool abbreviated) const override;
    std::string MonthName(int month, bool abbreviated) const override;
};

} // namespace kv
