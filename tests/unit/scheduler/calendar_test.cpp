// Calendar helpers and minute arithmetic, checked against an independent civil-date algorithm.

#include "scheduler/event_time.h"

#include <gtest/gtest.h>

#include <random>

namespace kv {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (era-based, written independently of the code
// under test).
int64_t CivilDays(int64_t y, int64_t m, int64_t d) {
    // January and February count as months 11 and 12 of the previous year, so a leap day falls at
    // the end of the counted year.
    y -= m <= 2;
    // Rounds toward minus infinity, so year -1 falls in era -1, not era 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year counted from 1 March: March gives (0 + 2) / 5 = 0, January gives (1530 + 2)
    // / 5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t CivilMonthLength(int64_t y, int64_t m) {
    int64_t nextY = m == 12 ? y + 1 : y;
    int64_t nextM = m == 12 ? 1 : m + 1;
    // December's length comes from 1 January of the next year.
    return CivilDays(nextY, nextM, 1) - CivilDays(y, m, 1);
}

TEST(Calendar, EveryDayOfTheRangeAgreesWithTheCivilCalendar) {
    // The code under test counts days from 1 March 1900, which AnchorsAndLimits pins as day 0.
    const int64_t origin = CivilDays(1900, 3, 1);
    // Weekday 0 is Monday; the loop advances it by one per day.
    int32_t expectedWeekday = 0; // 1 January 1900 was a Monday
    for (int32_t y = 1900; y <= 2100; ++y) {
        for (int32_t m = 1; m <= 12; ++m) {
            ASSERT_EQ(DaysInMonth(y, m), CivilMonthLength(y, m)) << y << "-" << m;
            for (int32_t d = 1; d <= DaysInMonth(y, m); ++d) {
                const int32_t n = DayNumber(y, m, d);
                // Days past the last day number (28 February 2100) must be refused. All of them
                // come at the end of the walk, so the weekday count needs no update.
                if (n > kLastDayNumber) {
                    ASSERT_FALSE(IsValidDate(y, m, d));
                    continue;
                }
                ASSERT_EQ(n, CivilDays(y, m, d) - origin) << y << "-" << m << "-" << d;
                ASSERT_TRUE(IsValidDate(y, m, d));
                ASSERT_EQ(DateFromDayNumber(n), (CalendarDate{y, m, d})) << n;
                ASSERT_EQ(WeekdayOf(n), expectedWeekday) << y << "-" << m << "-" << d;
                ASSERT_EQ(WeekdayOfDate(y, m, d), expectedWeekday) << y << "-" << m << "-" << d;
                expectedWeekday = (expectedWeekday + 1) % 7;
            }
        }
    }
}

TEST(Calendar, AnchorsAndLimits) {
    EXPECT_EQ(DayNumber(1900, 3, 1), 0);
    EXPECT_EQ(WeekdayOf(0), 3); // a Thursday
    EXPECT_EQ(DayNumber(1900, 1, 1), kFirstDayNumber);
    EXPECT_EQ(DateFromDayNumber(kLastDayNumber), (CalendarDate{2100, 2, 28}));
    EXPECT_EQ(WeekdayOfDate(2024, 1, 1), 0);
    EXPECT_EQ(WeekdayOfDate(2000, 2, 29), 1);
    EXPECT_FALSE(IsValidDate(2100, 3, 1));
    EXPECT_FALSE(IsValidDate(1899, 12, 31));
    EXPECT_TRUE(IsValidDate(2099, 12, 31));
}

TEST(Calendar, MonthLengthsAndLeapYears) {
    struct Row {
        int32_t year, month, days;
    } rows[] = {{1900, 2, 28}, {2000, 2, 29},  {2004, 2, 29}, {2023, 2, 28}, {2100, 2, 28},
                {2024, 4, 30}, {2024, 12, 31}, {2024, 0, 0},  {2024, 13, 0}, {2024, -1, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(DaysInMonth(r.year, r.month), r.days) << r.year << "-" << r.month;
    }
}

TEST(Calendar, OutOfRangeInputsAreRefusedWithoutTouchingTables) {
    EXPECT_EQ(DayNumber(2024, 0, 1), kNoDayNumber);
    EXPECT_EQ(DayNumber(2024, 15, 1), kNoDayNumber);
    // Huge and negative years get the same marker as a bad month.
    EXPECT_EQ(DayNumber(INT32_MAX, 1, 1), kNoDayNumber);
    EXPECT_EQ(DayNumber(-5, 3, 1), kNoDayNumber);
    EXPECT_FALSE(IsValidDate(2024, 2, 30));
    EXPECT_FALSE(IsValidDate(2024, 13, 1));
    EXPECT_FALSE(IsValidTime(EventTime{2024, 1, 1, 24, 0}));
    EXPECT_FALSE(IsValidTime(EventTime{2024, 1, 1, 0, 60}));
    EXPECT_FALSE(IsValidTime(EventTime{2024, 1, 1, -1, 0}));
    EXPECT_TRUE(IsValidTime(EventTime{2024, 1, 1, 23, 59}));
}

TEST(Calendar, MinuteArithmeticRoundTripsAndCrossesBoundaries) {
    std::mt19937 rng(7);
    // Spans every minute from 1 January 1900 00:00 to 28 February 2100 23:59.
    std::uniform_int_distribution<int64_t> minute(
        static_cast<int64_t>(kFirstDayNumber) * kMinutesPerDay,
        (static_cast<int64_t>(kLastDayNumber) + 1) * kMinutesPerDay - 1);
    for (int i = 0; i < 20000; ++i) {
        int64_t m = minute(rng);
        EventTime t = FromMinutes(m);
        ASSERT_TRUE(IsValidTime(t)) << m;
        ASSERT_EQ(ToMinutes(t), m);
        EventTime later = FromMinutes(m + 1);
        // EventTime compares field by field, year first, so this order matches minute order.
        ASSERT_LT(t, later) << "lexicographic order follows time";
    }
    EXPECT_EQ(AddMinutes(EventTime{2023, 12, 31, 23, 59}, 1), (EventTime{2024, 1, 1, 0, 0}));
    EXPECT_EQ(AddMinutes(EventTime{2024, 2, 28, 23, 30}, 60), (EventTime{2024, 2, 29, 0, 30}));
    EXPECT_EQ(AddMinutes(EventTime{2023, 2, 28, 23, 30}, 60), (EventTime{2023, 3, 1, 0, 30}));
    // AddMinutes may leave the calendar: it returns 1899-12-31 although IsValidDate refuses that
    // year.
    EXPECT_EQ(AddMinutes(EventTime{1900, 1, 1, 0, 0}, -1), (EventTime{1899, 12, 31, 23, 59}));
    // Day 0 is 1 March 1900, so 01:01 is 61 minutes.
    EXPECT_EQ(ToMinutes(EventTime{1900, 3, 1, 1, 1}), 61);
}

} // namespace
} // namespace kv
