// The date rules behind the date field and its calendar.

#include "editing/controls/calendar_nav.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace kv {

// gtest finds this overload by argument lookup in namespace kv and uses it to print DateValue in
// failures and through PrintToString for the SCOPED_TRACE labels.
void PrintTo(const DateValue& date, std::ostream* out) {
    *out << date.year << '-' << date.month << '-' << date.day;
}

namespace {

// One input date with the expected result of the field clamp and of the calendar clamp.
struct ClampCase {
    DateValue in;
    DateValue field;
    DateValue calendar;
};

TEST(CalendarNav, FieldAndCalendarClampToOneRange) {
    // The field clamp moves the year into 1980..2037 and the month into 1..12 separately, and
    // turns a day that does not exist in that month into 1. The calendar clamp maps a year out of
    // range to 1 January 1980 or 31 December 2037 and cuts an overlong day to the month's last
    // day. Extreme values must not overflow.
    const ClampCase cases[] = {
        {{2040, 5, 10}, {2037, 5, 10}, {2037, 12, 31}},
        {{2037, 12, 31}, {2037, 12, 31}, {2037, 12, 31}}, // the calendar's last day reads back unchanged
        {{1979, 6, 15}, {1980, 6, 15}, {1980, 1, 1}},
        {{2001, 2, 30}, {2001, 2, 1}, {2001, 2, 28}},
        {{2004, 2, 29}, {2004, 2, 29}, {2004, 2, 29}},
        {{2001, 4, 0}, {2001, 4, 1}, {2001, 4, 1}},
        {{2001, 13, 5}, {2001, 12, 5}, {2001, 12, 5}},
        {{2001, 0, 31}, {2001, 1, 31}, {2001, 1, 31}},
        {{INT32_MAX, INT32_MIN, INT32_MAX}, {2037, 1, 1}, {2037, 12, 31}},
        {{INT32_MIN, 2, 2}, {1980, 2, 2}, {1980, 1, 1}},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(ClampFieldDate(c.in), c.field);
        EXPECT_EQ(ClampCalendarDate(c.in), c.calendar);
    }
}

// When months is non-zero the test calls StepMonths; otherwise it calls StepDays with days.
struct StepCase {
    DateValue from;
    int32_t months;
    int32_t days;
    DateValue to;
};

TEST(CalendarNav, MonthAndDayStepsCrossMonthsAndStopAtTheRange) {
    // Month steps keep the day but cut it to the target month's length, and day steps cross month
    // and year ends. A step past either end of 1980..2037 stops on the first or last day, and
    // INT32_MAX or INT32_MIN steps must reach that limit without overflow.
    const StepCase cases[] = {
        {{2004, 3, 31}, -1, 0, {2004, 2, 29}}, // Page Up keeps the day, cut to February of a leap year
        {{2003, 3, 31}, -1, 0, {2003, 2, 28}},
        {{2004, 1, 31}, 1, 0, {2004, 2, 29}},
        {{1999, 12, 15}, 1, 0, {2000, 1, 15}},
        {{2000, 1, 15}, -1, 0, {1999, 12, 15}},
        {{1980, 1, 20}, -1, 0, {1980, 1, 1}},
        {{2037, 12, 5}, 1, 0, {2037, 12, 31}},
        {{2000, 6, 1}, INT32_MAX, 0, {2037, 12, 31}},
        {{2000, 6, 1}, INT32_MIN, 0, {1980, 1, 1}},
        {{1999, 12, 31}, 0, 1, {2000, 1, 1}}, // Right
        {{2000, 1, 1}, 0, -1, {1999, 12, 31}},
        {{1980, 1, 1}, 0, -1, {1980, 1, 1}}, // Left at the lower limit
        {{2037, 12, 31}, 0, 1, {2037, 12, 31}},
        {{2004, 2, 26}, 0, 7, {2004, 3, 4}}, // Down crosses the leap day
        {{2005, 1, 3}, 0, -7, {2004, 12, 27}},
        {{2000, 6, 1}, 0, INT32_MIN, {1980, 1, 1}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.from) + " months " + std::to_string(c.months) + " days " +
                     std::to_string(c.days));
        const DateValue to = c.months != 0 ? StepMonths(c.from, c.months) : StepDays(c.from, c.days);
        EXPECT_EQ(to, c.to);
    }
}

TEST(CalendarNav, MonthGridStartsAtTheLocalesFirstWeekday) {
    // 1 March 2004 was a Monday; February 2004 had 29 days.
    const auto mondayFirst = MonthGrid(2004, 3, 0);
    EXPECT_EQ(mondayFirst[0], (DateValue{2004, 3, 1}));
    EXPECT_EQ(mondayFirst[30], (DateValue{2004, 3, 31}));
    EXPECT_EQ(mondayFirst[41], (DateValue{2004, 4, 11}));

    const auto sundayFirst = MonthGrid(2004, 3, 6);
    EXPECT_EQ(sundayFirst[0], (DateValue{2004, 2, 29}));
    EXPECT_EQ(sundayFirst[1], (DateValue{2004, 3, 1}));

    // 1 January 2000 was a Saturday: five days of December 1999 lead with Monday first.
    const auto january = MonthGrid(2000, 1, 0);
    EXPECT_EQ(january[0], (DateValue{1999, 12, 27}));
    EXPECT_EQ(january[5], (DateValue{2000, 1, 1}));
    // Consecutive cells are consecutive days by DayNumber, across both month borders.
    for (size_t i = 1; i < january.size(); ++i) {
        EXPECT_EQ(DayNumber(january[i].year, january[i].month, january[i].day),
                  DayNumber(january[i - 1].year, january[i - 1].month, january[i - 1].day) + 1);
    }
    // Every cell's column is its weekday counted from the first day of the week.
    for (int first = 0; first < 7; ++first) {
        const auto grid = MonthGrid(2037, 12, first);
        for (size_t i = 0; i < grid.size(); ++i) {
            EXPECT_EQ(static_cast<size_t>((WeekdayOfDate(grid[i].year, grid[i].month, grid[i].day) - first + 7) % 7),
                      i % 7);
        }
    }
}

TEST(CalendarNav, LayoutAndHitTestFollowTheGeometry) {
    // h = 16, H = 18; day names at most 20 wide gives A = 180, titles 130 wide give B = 202.
    const CalendarLayout layout = CalendarLayout::Make(16, 18, 20, 130);
    EXPECT_EQ(layout.width, 202);
    EXPECT_EQ(layout.cell, 23);
    // With 30-wide day names the width grows by 70, seven times the extra 10, to 250, above the
    // title-based 202.
    EXPECT_EQ(CalendarLayout::Make(16, 18, 30, 100).width, 250); // the day names decide
    EXPECT_EQ(layout.TodayTop(), 18 + 7 * 16 + 44);
    EXPECT_EQ(layout.Height(), layout.TodayTop() + 18 + 3);
    EXPECT_EQ(layout.RowTop(0), 18 + 16 + 26);

    struct HitCase {
        int x;
        int y;
        CalendarHit hit;
        int row;
        int column;
    };
    // The top of the first day row; every y above it that is not on a button hits nothing,
    // including the day names.
    const int rows = layout.RowTop(0);
    const HitCase cases[] = {
        {-1, 40, CalendarHit::Outside, -1, -1},
        {10, layout.Height(), CalendarHit::Outside, -1, -1},
        {8, 10, CalendarHit::Back, -1, -1},
        {27, 27, CalendarHit::Back, -1, -1},
        {28, 10, CalendarHit::Nothing, -1, -1},
        {202 - 28, 15, CalendarHit::Forward, -1, -1},
        {100, 5, CalendarHit::Nothing, -1, -1},
        {100, rows - 1, CalendarHit::Nothing, -1, -1}, // the day names
        {0, rows, CalendarHit::Cell, 0, 0},
        {27, rows + 18, CalendarHit::Cell, 0, 0},
        {28, rows + 19, CalendarHit::Cell, 1, 1},
        {195, rows + 5 * 19, CalendarHit::Cell, 5, 6},
        {196, rows, CalendarHit::Nothing, -1, -1}, // right of the last column
        {100, layout.TodayTop(), CalendarHit::Today, -1, -1},
        {100, layout.Height() - 1, CalendarHit::Nothing, -1, -1},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const CalendarHitResult result = HitTestCalendar(layout, c.x, c.y);
        EXPECT_EQ(result.hit, c.hit);
        EXPECT_EQ(result.row, c.row);
        EXPECT_EQ(result.column, c.column);
    }
    // The day names end at y 57, that is 18 + 23 + 16; one pixel less is still within them.
    EXPECT_FALSE(IsBelowDayNames(layout, 18 + 23 + 15));
    EXPECT_TRUE(IsBelowDayNames(layout, 18 + 23 + 16));
}

} // namespace
} // namespace kv
