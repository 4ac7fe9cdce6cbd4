#pragma once
// The date field's and its calendar's rules, without Windows: the one range of dates both accept,
// the moves of the calendar's selection, the six-week grid of a month and where a point of the
// calendar falls. The calendar arithmetic itself is the scheduler's (scheduler/event_time.h).

#include <array>
#include <cstdint>

#include "scheduler/event_time.h"

namespace kv {

// A date as the date field exchanges it: year, month, day, three 32-bit integers in this order.
using DateValue = CalendarDate;

// The field and the calendar accept the same years, so that a date picked in the calendar reads
// back unchanged.
inline constexpr int32_t kFirstPickerYear = 1980;
inline constexpr int32_t kLastPickerYear = 2037;

// A date set on the field from outside: the year is brought into the range, a month outside 1-12
// into it, and a day outside the month becomes 1.
DateValue ClampFieldDate(DateValue date) noexcept;

// A selection of the calendar: before the range gives its first day, after it its last day; the
// month is brought into 1-12 and the day into the month.
DateValue ClampCalendarDate(DateValue date) noexcept;

// The calendar's moves, each clamped to the range: `months` months on (negative: back), the day
// kept but cut to the new month's length; `days` days on, crossing months and years.
DateValue StepMonths(DateValue date, int32_t months) noexcept;
DateValue StepDays(DateValue date, int32_t days) noexcept;

// The 42 days of the calendar's six week rows for a month, row by row: the month's first day lies
// in row 0 at the column of its weekday, counted from `firstWeekday` (0 = Monday ... 6 = Sunday);
// the cells before and after it hold the neighbouring months' days.
std::array<DateValue, 42> MonthGrid(int32_t year, int32_t month, int32_t firstWeekday) noexcept;

// The calendar's geometry in pixels, from the heights of its two fonts (height plus internal
// leading: h for the normal, H for the bold one) and the widths of its widest texts.
struct CalendarRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Contains(int x, int y) const noexcept { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const CalendarRect&, const CalendarRect&) = default;
};

struct CalendarLayout {
    int h = 0;    // normal font
    int H = 0;    // bold font
    int width = 0;
    int cell = 0; // width of a day column

    // widestDayName: the widest abbreviated day name in the normal font; widestTitle: the widest
    // month name followed by " 2000" in the bold font.
    static CalendarLayout Make(int normalHeight, int boldHeight, int widestDayName, int widestTitle) noexcept;

    int Height() const noexcept { return TodayTop() + H + 3; }
    int ColumnLeft(int column) const noexcept { return 5 + column * (cell + 5); }
    int BandBottom() const noexcept { return H + 20; }
    CalendarRect Title() const noexcept { return {36, 10, width - 36, H + 8}; }
    CalendarRect BackArrow() const noexcept { return {8, 10, 28, H + 10}; }
    CalendarRect ForwardArrow() const noexcept { return {width - 28, 10, width - 8, H + 10}; }
    int DayNamesTop() const noexcept { return H + 23; }
    int DayNamesLine() const noexcept { return H + h + 24; }
    int RowTop(int row) const noexcept { return (h + 3) * (row + 1) + H + 23; }
    CalendarRect Cell(int row, int column) const noexcept {
        return {ColumnLeft(column), RowTop(row), ColumnLeft(column) + cell, RowTop(row) + h};
    }
    int TodayTop() const noexcept { return H + 7 * h + 44; }
    CalendarRect TodayLine() const noexcept { return {0, TodayTop(), width, TodayTop() + H}; }
};

enum class CalendarHit { Outside, Back, Forward, Today, Cell, Nothing };

struct CalendarHitResult {
    CalendarHit hit = CalendarHit::Nothing;
    int row = -1;    // with Cell: 0-5
    int column = -1; // with Cell: 0-6
};

// Where a mouse press at client point (x, y) of a calendar with `layout` lands.
CalendarHitResult HitTestCalendar(const CalendarLayout& layout, int x, int y) noexcept;

// Releasing the button at y below the row of day names ends the calendar.
inline bool IsBelowDayNames(const CalendarLayout& layout, int y) noexcept {
    return y >= layout.DayNamesTop() + layout.h;
}

} // namespace kv
