#pragma once
// Wall-clock times of scheduled events (minute resolution) and the calendar arithmetic behind them.
//
// Day numbers count from 1 March 1900 (day 0). The arithmetic is exact from 1 January 1900 up to and
// including 28 February 2100; the scheduler never produces a time outside that range.

#include <climits>
#include <compare>
#include <cstdint>

namespace kv {

struct EventTime {
    int32_t year = 0; // four digits; 0 or less means "no time"
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;

    bool IsNone() const noexcept { return year <= 0; }
    // Lexicographic over the five fields, in their order.
    friend auto operator<=>(const EventTime&, const EventTime&) = default;
    friend bool operator==(const EventTime&, const EventTime&) = default;
};

struct CalendarDate {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

inline constexpr int64_t kMinutesPerDay = 24 * 60;

// February has 29 days in years divisible by 4, except those divisible by 100 but not by 400.
constexpr bool IsLeapYear(int32_t year) noexcept {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// 0 when the month is outside 1-12.
constexpr int32_t DaysInMonth(int32_t year, int32_t month) noexcept {
    constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Day number of a date (day 0 = 1 March 1900): years start in March, so the leap day is the last day
// of the counting year. A month outside 1-12 or a year outside 1-9999 gives kNoDayNumber.
inline constexpr int32_t kNoDayNumber = INT32_MIN;
constexpr int32_t DayNumber(int32_t year, int32_t month, int32_t day) noexcept {
    // Days before the first of each month, counted from 1 March.
    constexpr int32_t kMonthStart[13] = {0, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};
    if (month < 1 || month > 12 || year < 1 || year > 9999) {
        return kNoDayNumber;
    }
    int32_t y = year;
    int32_t index = month - 2;
    if (month <= 2) {
        y = year - 1;
        index = month + 10;
    }
    return y * 365 + day + (y - 1900) / 4 + kMonthStart[index] - 693501;
}

// Range of the calendar: the first and last day on which an event may be scheduled.
inline constexpr int32_t kFirstCalendarYear = 1900;
inline constexpr int32_t kFirstDayNumber = DayNumber(1900, 1, 1);
inline constexpr int32_t kLastDayNumber = DayNumber(2100, 2, 28);
static_assert(DayNumber(1900, 3, 1) == 0 && kFirstDayNumber == -59 && kLastDayNumber == 73048);
// True for an existing date inside the calendar's range.
bool IsValidDate(int32_t year, int32_t month, int32_t day) noexcept;
// True for an existing date and time of day inside the calendar's range.
bool IsValidTime(const EventTime& time) noexcept;

CalendarDate DateFromDayNumber(int32_t dayNumber) noexcept;
// 0 = Monday ... 6 = Sunday.
int32_t WeekdayOf(int32_t dayNumber) noexcept;
// Zeller's congruence; the same numbering as WeekdayOf.
int32_t WeekdayOfDate(int32_t year, int32_t month, int32_t day) noexcept;

// Minute arithmetic: (DayNumber * 24 + hour) * 60 + minute, and back.
int64_t ToMinutes(const EventTime& time) noexcept;
EventTime FromMinutes(int64_t minutes) noexcept;
inline EventTime AddMinutes(const EventTime& time, int64_t minutes) noexcept {
    return FromMinutes(ToMinutes(time) + minutes);
}

} // namespace kv
