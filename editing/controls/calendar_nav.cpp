/*
 * Keeps the date field and its calendar within the years 1980 to 2037 and computes the calendar's
 * moves, month grid, geometry and hit test. Each step clamps its input, moves in 64-bit arithmetic
 * and clamps its result, so a step of any size ends on a valid date in the range. HitTestCalendar
 * uses the CalendarLayout formulas, testing arrows and the today line before day cells.
 */
#include "editing/controls/calendar_nav.h"

#include <algorithm>

namespace kv {

namespace {

int32_t ClampMonth(int32_t month) noexcept {
    return std::clamp<int32_t>(month, 1, 12);
}

} // namespace

DateValue ClampFieldDate(DateValue date) noexcept {
    date.year = std::clamp(date.year, kFirstPickerYear, kLastPickerYear);
    date.month = ClampMonth(date.month);
    // Unlike the calendar's clamp, a day that does not fit becomes 1: 2001-02-30 becomes
    // 2001-02-01.
    if (date.day < 1 || date.day > DaysInMonth(date.year, date.month)) {
        date.day = 1;
    }
    return date;
}

DateValue ClampCalendarDate(DateValue date) noexcept {
    if (date.year < kFirstPickerYear) {
        return {kFirstPickerYear, 1, 1};
    }
    if (date.year > kLastPickerYear) {
        return {kLastPickerYear, 12, 31};
    }
    date.month = ClampMonth(date.month);
    date.day = std::clamp(date.day, 1, DaysInMonth(date.year, date.month));
    return date;
}

DateValue StepMonths(DateValue date, int32_t months) noexcept {
    date = ClampCalendarDate(date);
    // Months counted from year 0 in 64 bits, so that no step overflows before the clamp.
    const int64_t index = int64_t{date.year} * 12 + (date.month - 1) + months;
    // Floor division for negative indices: index -1 gives year -1 and month 12. The month uses the
    // unclamped year, so it stays in 1-12 even when the year is clamped to 1979 or 2038, which the
    // final clamp turns into the range's first or last day.
    const int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
    const int64_t clampedYear = std::clamp<int64_t>(year, kFirstPickerYear - 1, kLastPickerYear + 1);
    DateValue moved{static_cast<int32_t>(clampedYear), static_cast<int32_t>(index - year * 12) + 1, date.day};
    // Example: 2000-03-31 stepped by -1 gives index 24001, year 2000, month 2, and the day cut to
    // 29.
    if (moved.year >= kFirstPickerYear && moved.year <= kLastPickerYear) {
        moved.day = std::min(moved.day, DaysInMonth(moved.year, moved.month));
    }
    return ClampCalendarDate(moved);
}

DateValue StepDays(DateValue date, int32_t days) noexcept {
    date = ClampCalendarDate(date);
    const int64_t first = DayNumber(kFirstPickerYear, 1, 1);
    const int64_t last = DayNumber(kLastPickerYear, 12, 31);
    const int64_t target = std::clamp<int64_t>(int64_t{DayNumber(date.year, date.month, date.day)} + days, first, last);
    return DateFromDayNumber(static_cast<int32_t>(target));
}

std::array<DateValue, 42> MonthGrid(int32_t year, int32_t month, int32_t firstWeekday) noexcept {
    std::array<DateValue, 42> cells{};
    const int32_t first = DayNumber(year, ClampMonth(month), 1);
    // A month whose first day has no day number leaves all 42 cells value-initialised.
    if (first == kNoDayNumber) {
        return cells;
    }
    // lead is the count of the previous month's days in row 0; the double modulo keeps it in 0-6:
    // with the 1st on weekday 2 and firstWeekday 6, (2 - 6) % 7 is -4, giving lead 3.
    const int32_t lead = ((WeekdayOf(first) - firstWeekday) % 7 + 7) % 7;
    for (int32_t i = 0; i < 42; ++i) {
        cells[static_cast<size_t>(i)] = DateFromDayNumber(first - lead + i);
    }
    return cells;
}

CalendarLayout CalendarLayout::Make(int normalHeight, int boldHeight, int widestDayName, int widestTitle) noexcept {
    CalendarLayout layout;
    layout.h = normalHeight;
    layout.H = boldHeight;
    // 72 covers the title's 36-pixel margins on both sides; seven cells need eight 5-pixel gaps,
    // hence the 40 subtracted for cell.
    layout.width = std::max(7 * widestDayName + 40, widestTitle + 72);
    layout.cell = (layout.width - 40) / 7;
    return layout;
}

CalendarHitResult HitTestCalendar(const CalendarLayout& layout, int x, int y) noexcept {
    if (x < 0 || y < 0 || x >= layout.width || y >= layout.Height()) {
        return {CalendarHit::Outside};
    }
    if (layout.BackArrow().Contains(x, y)) {
        return {CalendarHit::Back};
    }
    if (layout.ForwardArrow().Contains(x, y)) {
        return {CalendarHit::Forward};
    }
    if (layout.TodayLine().Contains(x, y)) {
        return {CalendarHit::Today};
    }
    // rowsTop equals RowTop(0). Each stride includes the gap after its cell, so a point in a gap
    // counts to the cell before it, and column 0 starts at x 0. A y below row 5 off the today line
    // gives Nothing.
    const int rowsTop = layout.H + layout.h + 26;
    if (y >= rowsTop) {
        const int row = (y - rowsTop) / (layout.h + 3);
        const int column = x / (layout.cell + 5);
        if (row >= 0 && row <= 5 && column >= 0 && column <= 6) {
            return {CalendarHit::Cell, row, column};
        }
    }
    return {CalendarHit::Nothing};
}

} // namespace kv
