/*
 * Answers each locale query by reading the user-default locale value as an ANSI string with
 * GetLocaleInfoA at call time. A failed read gives an empty string, which each method turns into
 * its fallback: Monday, 24-hour clock, no leading zero, or an empty text.
 */
#include "locale_win.h"

#include <windows.h>

namespace kv {

namespace {

std::string Value(LCTYPE type) {
    char buffer[256] = {};
    int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, static_cast<int>(sizeof buffer));
    if (length <= 0) {
        return {};
    }
    // The returned length counts the terminating null, which is dropped.
    return std::string(buffer, static_cast<size_t>(length - 1));
}

} // namespace

int UserLocale::FirstDayOfWeek() const {
    std::string value = Value(LOCALE_IFIRSTDAYOFWEEK);
    // Anything but a single digit 0-6, including a failed read, falls back to 0.
    if (value.size() == 1 && value[0] >= '0' && value[0] <= '6') {
        return value[0] - '0';
    }
    return 0;
}

bool UserLocale::TwelveHourClock() const {
    // A failed read gives an empty string, so the clock counts as 24-hour.
    return Value(LOCALE_ITIME) == "0";
}

bool UserLocale::LeadingZeroHour() const {
    return Value(LOCALE_ITLZERO) == "1";
}

std::string UserLocale::MorningDesignator() const {
    return Value(LOCALE_S1159);
}

std::string UserLocale::AfternoonDesignator() const {
    return Value(LOCALE_S2359);
}

std::string UserLocale::LongDatePicture() const {
    return Value(LOCALE_SLONGDATE);
}

std::string UserLocale::DayName(int weekday, bool abbreviated) const {
    if (weekday < 0 || weekday > 6) {
        return {};
    }
    // LOCALE_SDAYNAME1 is Monday, like the scheduler's own numbering.
    LCTYPE first = abbreviated ? LOCALE_SABBREVDAYNAME1 : LOCALE_SDAYNAME1;
    // The day-name constants for Monday through Sunday are consecutive in the Windows headers, as
    // are the month-name constants used below, so adding the index selects the name.
    return Value(first + static_cast<LCTYPE>(weekday));
}

std::string UserLocale::MonthName(int month, bool abbreviated) const {
    if (month < 1 || month > 12) {
        return {};
    }
    LCTYPE first = abbreviated ? LOCALE_SABBREVMONTHNAME1 : LOCALE_SMONTHNAME1;
    return Value(first + static_cast<LCTYPE>(month - 1));
}

} // namespace kv
