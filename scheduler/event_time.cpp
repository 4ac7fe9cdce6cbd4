/*
 * Implements the calendar functions declared beside it: date checks, conversion between day
 * numbers and dates, weekdays computed two ways, and minute counts. The floor helpers round toward
 * negative infinity, so day and minute values before 1 March 1900 (negative numbers) still map to
 * the earlier day.
 */
#include "event_time.h"

namespace kv {

namespace {

// Rounds toward negative infinity: FloorDiv(-7, 2) is -4, where C++ division gives -3.
int64_t FloorDiv(int64_t a, int64_t b) noexcept {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t FloorMod(int64_t a, int64_t b) noexcept {
    return a - FloorDiv(a, b) * b;
}

} // namespace

bool IsValidDate(int32_t year, int32_t month, int32_t day) noexcept {
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        return false;
    }
    int32_t n = DayNumber(year, month, day);
    return n >= kFirstDayNumber && n <= kLastDayNumber;
}

bool IsValidTime(const EventTime& time) noexcept {
    return IsValidDate(time.year, time.month, time.day) && time.hour >= 0 && time.hour <= 23 &&
           time.minute >= 0 && time.minute <= 59;
}

// Years have at least 365 days, so the first estimate is never below the counting year, and the
// loop only steps down. Example: day -59 starts at 1900; 1 March 1900 is day 0, so it steps to
// 1899 (1 March is day -365), rest 306, index 10, month 13, which becomes 1 January 1900.
CalendarDate DateFromDayNumber(int32_t dayNumber) noexcept {
    static constexpr int32_t kMonthStart[12] = {0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};
    int32_t year = kFirstCalendarYear + dayNumber / 365;
    while (dayNumber < DayNumber(year, 3, 1)) {
        --year;
    }
    int32_t rest = dayNumber - DayNumber(year, 3, 1);
    int32_t index = 11;
    // Picks the last month whose start is not after `rest`; index 0 is March.
    while (index > 0 && kMonthStart[index] > rest) {
        --index;
    }
    CalendarDate date{year, index + 3, rest - kMonthStart[index] + 1};
    // Indexes 10 and 11 give months 13 and 14, which are January and February of the next calendar
    // year.
    if (date.month > 12) {
        date.month -= 12;
        date.year += 1;
    }
    return date;
}

int32_t WeekdayOf(int32_t dayNumber) noexcept {
    // Day 0, 1 March 1900, was a Thursday, which is 3 when Monday is 0.
    return static_cast<int32_t>(FloorMod(static_cast<int64_t>(dayNumber) + 3, 7));
}

int32_t WeekdayOfDate(int32_t year, int32_t month, int32_t day) noexcept {
    int64_t m = month;
    int64_t y = year;
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    int64_t k = FloorMod(y, 100);
    int64_t j = FloorDiv(y, 100);
    // 0 = Saturday, 1 = Sunday, 2 = Monday ...
    int64_t h = FloorMod(day + (13 * (m + 1)) / 5 + k + k / 4 + FloorDiv(j, 4) + 5 * j, 7);
    // Moves Zeller's Saturday-based numbering to Monday = 0: Saturday 0 becomes 5, Sunday 1
    // becomes 6, Monday 2 becomes 0.
    return static_cast<int32_t>((h + 5) % 7);
}

int64_t ToMinutes(const EventTime& time) noexcept {
    return (static_cast<int64_t>(DayNumber(time.year, time.month, time.day)) * 24 + time.hour) * 60 +
           time.minute;
}

EventTime FromMinutes(int64_t minutes) noexcept {
    // Floor division keeps inDay within 0-1439 for negative minutes: -1 gives day -1 and 1439,
    // which is 28 February 1900 at 23:59.
    int64_t day = FloorDiv(minutes, kMinutesPerDay);
    int64_t inDay = minutes - day * kMinutesPerDay;
    CalendarDate date = DateFromDayNumber(static_cast<int32_t>(day));
    return EventTime{date.year, date.month, date.day, static_cast<int32_t>(inDay / 60),
                     static_cast<int32_t>(inDay % 60)};
}

} // namespace kv
