// The real clock and locale of the scheduler, compared with what the system itself formats and reports.

#include "scheduler/clock_win.h"
#include "scheduler/format.h"
#include "scheduler/locale_win.h"
#include "scheduler/timer_event.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace kv {
namespace {

// Keeps only year to minute, so a system time compares with an EventTime at the clock's precision.
EventTime FromSystemTime(const SYSTEMTIME& st) {
    return EventTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute};
}

// GetLocaleInfoA counts the terminating null in its result, so n - 1 characters are kept. A failed
// call returns 0 and gives an empty string.
std::string Raw(LCTYPE type) {
    char buffer[256] = {};
    int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n - 1)) : std::string();
}

// Removes only ASCII blanks. This lets times be compared even when the system puts a blank before
// the designator and the scheduler does not, or the other way round.
std::string WithoutBlanks(std::string s) {
    std::string out;
    for (char c : s) {
        if (c != ' ') {
            out += c;
        }
    }
    return out;
}

TEST(SchedulerClock, GivesTheLocalTimeToTheMinute) {
    SYSTEMTIME before{};
    SYSTEMTIME after{};
    // The clock is read between two system reads, so its minute must fall between them even if a
    // minute boundary passes during the reads.
    GetLocalTime(&before);
    EventTime now = LocalClock().Now();
    GetLocalTime(&after);
    EXPECT_TRUE(IsValidTime(now));
    EXPECT_LE(FromSystemTime(before), now);
    EXPECT_LE(now, FromSystemTime(after));
}

TEST(SchedulerLocale, ValuesMatchTheSystemLocale) {
    UserLocale locale;
    const int first = locale.FirstDayOfWeek();
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 6);
    // LOCALE_IFIRSTDAYOFWEEK is a single digit, so the number from the scheduler must print the
    // same.
    EXPECT_EQ(std::to_string(first), Raw(LOCALE_IFIRSTDAYOFWEEK));
    // LOCALE_ITIME "0" means a 12-hour clock, and LOCALE_ITLZERO "1" means hours get a leading
    // zero.
    EXPECT_EQ(locale.TwelveHourClock(), Raw(LOCALE_ITIME) == "0");
    EXPECT_EQ(locale.LeadingZeroHour(), Raw(LOCALE_ITLZERO) == "1");
    EXPECT_FALSE(locale.LongDatePicture().empty());
    if (locale.TwelveHourClock()) {
        EXPECT_FALSE(locale.MorningDesignator().empty());
        EXPECT_FALSE(locale.AfternoonDesignator().empty());
        EXPECT_NE(locale.MorningDesignator(), locale.AfternoonDesignator());
    }
    for (int day = 0; day < 7; ++day) {
        EXPECT_FALSE(locale.DayName(day, false).empty()) << day;
        EXPECT_FALSE(locale.DayName(day, true).empty()) << day;
    }
    for (int month = 1; month <= 12; ++month) {
        EXPECT_FALSE(locale.MonthName(month, false).empty()) << month;
    }
    // Days 0 and 6 must have different names. Day 7 and month 13 are out of range and give empty
    // names.
    EXPECT_NE(locale.DayName(0, false), locale.DayName(6, false));
    EXPECT_TRUE(locale.DayName(7, false).empty());
    EXPECT_TRUE(locale.MonthName(13, true).empty());
}

// The long date of the scheduler reads exactly as the system's own long date format.
TEST(SchedulerLocale, LongDatesMatchTheSystemsLongDateFormat) {
    UserLocale locale;
    // The dates include a leap day, both sides of the 2000 boundary and years past 2038.
    const int dates[][3] = {{2024, 3, 5},  {2024, 2, 29}, {1999, 12, 31}, {2000, 1, 1},
                            {2037, 7, 14}, {2061, 10, 9}, {2099, 11, 23}, {2024, 6, 10}};
    for (const auto& d : dates) {
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(d[0]);
        st.wMonth = static_cast<WORD>(d[1]);
        st.wDay = static_cast<WORD>(d[2]);
        // Maps WeekdayOfDate's numbering into SYSTEMTIME's, where Sunday is 0. The mapping works
        // only if WeekdayOfDate counts Sunday as 6; for example, 6 becomes (6 + 1) % 7 = 0.
        st.wDayOfWeek = static_cast<WORD>((WeekdayOfDate(d[0], d[1], d[2]) + 1) % 7);
        char buffer[256] = {};
        ASSERT_GT(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &st, nullptr, buffer, sizeof buffer), 0);
        EXPECT_EQ(FormatLongDate(locale, d[0], d[1], d[2]), buffer) << locale.LongDatePicture();
    }
}

// Times of day agree with the system's short time (which may put a blank before the designator).
TEST(SchedulerLocale, TimesOfDayMatchTheSystemsTimeFormat) {
    UserLocale locale;
    const std::string format = Raw(LOCALE_STIMEFORMAT);
    // The test is skipped when the last 't' comes before the first 'h', which means the designator
    // leads the time. The comparison below only holds when the designator follows the time.
    if (format.find('t') != std::string::npos && format.rfind('t') < format.find('h')) {
        GTEST_SKIP() << "the designator comes first in this locale: " << format;
    }
    // Covers midnight, morning, noon, afternoon and the last minute of the day, which test the
    // 12-hour cases 0 → 12 and 12 → 12 with different designators.
    const int times[][2] = {{0, 5}, {9, 5}, {12, 0}, {13, 5}, {23, 59}};
    for (const auto& t : times) {
        SYSTEMTIME st{};
        st.wYear = 2024;
        st.wMonth = 1;
        st.wDay = 1;
        st.wHour = static_cast<WORD>(t[0]);
        st.wMinute = static_cast<WORD>(t[1]);
        char buffer[64] = {};
        ASSERT_GT(GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, buffer, sizeof buffer),
                  0);
        EXPECT_EQ(WithoutBlanks(FormatTimeOfDay(locale, t[0], t[1])), WithoutBlanks(buffer)) << format;
    }
}

TEST(SchedulerSeams, AnEventCreatedNowFiresInThisMinute) {
    LocalClock clock;
    UserLocale locale;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const EventTime now = clock.Now();
        CTimerEvent e(MacroGuid{{1, 2, 3, 4}});
        e.kind = EventKind::Once;
        e.start = now;
        e.ComputeNextFromNow(clock, locale);
        // If the minute changed while the event was computed, `next` may rightly be a later
        // minute, so this try is dropped.
        if (clock.Now() != now) {
            continue; // the minute changed in between
        }
        // A Once event started this minute is due this minute, not at its next occurrence.
        EXPECT_EQ(e.next, now);
        return;
    }
    FAIL() << "the minute kept changing";
}

} // namespace
} // namespace kv
