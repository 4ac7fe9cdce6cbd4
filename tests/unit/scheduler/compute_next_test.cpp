// Next firing times: the documented cases of every kind, repetition windows, end dates, the calendar's
// limit and the refusal of invalid events.

#include "scheduler/timer_event.h"

#include "scheduler_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

using test::At;

// A default EventTime, which is the value next holds whenever there is no next time.
const EventTime kNone{};

// Every builder starts from a once event for macro 1 and changes only the fields of its kind.
CTimerEvent Once(EventTime start) {
    CTimerEvent e(test::Guid(1));
    e.kind = EventKind::Once;
    e.start = start;
    return e;
}

CTimerEvent EveryNDays(EventTime start, int32_t n) {
    // The start time is kept; only the kind and N change.
    CTimerEvent e = Once(start);
    e.kind = EventKind::EveryNDays;
    e.everyNDays = n;
    return e;
}

// Weekday indexes run from 0 for Monday to 6 for Sunday.
CTimerEvent Weekly(EventTime start, int32_t n, std::initializer_list<int> days) {
    CTimerEvent e = Once(start);
    e.kind = EventKind::Weekly;
    e.everyNWeeks = n;
    for (int d : days) {
        e.weekdays[static_cast<size_t>(d)] = true;
    }
    return e;
}

// Months are passed as 1 to 12 and stored at index m - 1.
CTimerEvent MonthlyOnDay(EventTime start, int32_t day, std::initializer_list<int> months) {
    CTimerEvent e = Once(start);
    e.kind = EventKind::Monthly;
    e.dayOfMonth = day;
    for (int m : months) {
        e.months[static_cast<size_t>(m - 1)] = true;
    }
    return e;
}

// Ordinal 0 is the first occurrence, 3 the fourth and 4 the last; weekday 0 is Monday. The day of
// month 1 set by MonthlyOnDay is then not used.
CTimerEvent MonthlyByWeekday(EventTime start, int32_t ordinal, int32_t weekday,
                             std::initializer_list<int> months) {
    CTimerEvent e = MonthlyOnDay(start, 1, months);
    e.byWeekday = true;
    e.ordinal = ordinal;
    e.weekday = weekday;
    return e;
}

CTimerEvent Pattern(const char* text) {
    CTimerEvent e(test::Guid(1));
    e.kind = EventKind::Pattern;
    e.pattern = text;
    return e;
}

// The window closes at the wall-clock time hour:minute, which may fall after midnight.
CTimerEvent RepeatUntil(CTimerEvent e, int32_t interval, int32_t hour, int32_t minute) {
    e.repeat = true;
    e.interval = interval;
    e.untilMode = true;
    e.windowHours = hour;
    e.windowMinutes = minute;
    return e;
}

// The window lasts hours:minutes from the day's first firing: 09:00 every 45 minutes for 1:30
// gives 09:00, 09:45 and 10:30.
CTimerEvent RepeatFor(CTimerEvent e, int32_t interval, int32_t hours, int32_t minutes) {
    e.repeat = true;
    e.interval = interval;
    e.untilMode = false;
    e.windowHours = hours;
    e.windowMinutes = minutes;
    return e;
}

// The end day is inclusive: firings on it still count, but a window running past its midnight
// stops there.
CTimerEvent EndingOn(CTimerEvent e, int32_t y, int32_t m, int32_t d) {
    e.endYear = y;
    e.endMonth = m;
    e.endDay = d;
    return e;
}

// firstDay is the first day of the week given to ComputeNext (0 Monday, 6 Sunday); withRepeat
// false ignores repetition windows.
struct Row {
    std::string name;
    CTimerEvent event;
    EventTime from;
    EventTime expected;
    int firstDay = 0;
    bool withRepeat = true;
};

// gtest prints the row by its name instead of its raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class NextTable : public ::testing::TestWithParam<Row> {};

TEST_P(NextTable, GivesTheDocumentedNextTime) {
    // A copy, since the parameter is const.
    Row row = GetParam();
    // ComputeNext must overwrite next even when it finds no time.
    row.event.next = At(1999, 1, 1); // a stale value must not survive
    row.event.ComputeNext(row.from, row.withRepeat, row.firstDay);
    EXPECT_EQ(row.event.next, row.expected) << row.name << ": got " << row.event.next;
}

std::vector<Row> Rows() {
    const EventTime mon = At(2024, 1, 1, 10, 0); // a Monday
    // Daily at 09:00, every 20 minutes until 10:00, fires at 09:00, 09:20, 09:40 and 10:00. So
    // from 09:25 the next time is 09:40, and from 10:00 it is 09:00 the next day.
    const CTimerEvent daily920 = RepeatUntil(EveryNDays(At(2024, 5, 1, 9, 0), 1), 20, 10, 0);
    // Daily at 22:00, hourly until 01:00: the window runs into the next day, and after 01:00 the
    // next firing is 22:00 that same day.
    const CTimerEvent lateEvening = RepeatUntil(EveryNDays(At(2024, 5, 1, 22, 0), 1), 60, 1, 0);
    // Every row expects the first time strictly after from. In the two week-anchoring rows, the
    // start Sunday 7 January closes a Monday-first week, so the following week is skipped and
    // Monday 15 comes next; with Sunday first it opens the week, and Monday 8 belongs to it. A
    // pattern with both a day and a weekday needs both: 1 April 2024 is the next Monday that is a
    // 1st. Every 10000 weeks lands past 28 February 2100.
    return {
        {"once before its time", Once(At(2024, 3, 15, 8, 30)), At(2024, 3, 15, 8, 29),
         At(2024, 3, 15, 8, 30)},
        {"once at its time (strictly after)", Once(At(2024, 3, 15, 8, 30)), At(2024, 3, 15, 8, 30), kNone},
        {"once passed", Once(At(2024, 3, 15, 8, 30)), At(2024, 6, 1), kNone},
        {"every 2 days after a firing", EveryNDays(At(2021, 3, 1, 10, 0), 2), At(2021, 3, 3, 10, 0),
         At(2021, 3, 5, 10, 0)},
        {"every 2 days just before", EveryNDays(At(2021, 3, 1, 10, 0), 2), At(2021, 3, 2, 9, 59),
         At(2021, 3, 3, 10, 0)},
        {"every 2 days before the start", EveryNDays(At(2021, 3, 1, 10, 0), 2), At(2020, 1, 1),
         At(2021, 3, 1, 10, 0)},
        {"every 3 days across a leap day", EveryNDays(At(2024, 2, 27, 6, 0), 3), At(2024, 2, 27, 6, 0),
         At(2024, 3, 1, 6, 0)},
        {"every 2 weeks, Monday in an odd week", Weekly(mon, 2, {0}), At(2024, 1, 8, 9, 0),
         At(2024, 1, 15, 10, 0)},
        {"every 2 weeks, from the start", Weekly(mon, 2, {0}), At(2023, 12, 1), mon},
        {"weekly on Wednesday and Sunday", Weekly(mon, 1, {2, 6}), At(2024, 1, 3, 10, 0),
         At(2024, 1, 7, 10, 0)},
        {"weekly, no weekday chosen", Weekly(mon, 1, {}), At(2024, 1, 3), kNone},
        {"week anchored on Monday", Weekly(At(2024, 1, 7, 10, 0), 2, {0, 6}), At(2024, 1, 7, 10, 0),
         At(2024, 1, 15, 10, 0), 0},
        {"week anchored on Sunday", Weekly(At(2024, 1, 7, 10, 0), 2, {0, 6}), At(2024, 1, 7, 10, 0),
         At(2024, 1, 8, 10, 0), 6},
        {"every 10000 weeks after the first", Weekly(mon, 10000, {0}), At(2024, 1, 2), kNone},
        {"last Friday of January", MonthlyByWeekday(At(2024, 1, 1, 9, 0), 4, 4, {1, 7}), At(2024, 1, 1),
         At(2024, 1, 26, 9, 0)},
        {"last Friday, then July", MonthlyByWeekday(At(2024, 1, 1, 9, 0), 4, 4, {1, 7}),
         At(2024, 1, 26, 9, 0), At(2024, 7, 26, 9, 0)},
        {"last Friday on the 31st", MonthlyByWeekday(At(2024, 1, 1, 9, 0), 4, 4, {1, 7}),
         At(2024, 7, 26, 9, 0), At(2025, 1, 31, 9, 0)},
        {"first Monday", MonthlyByWeekday(At(2024, 1, 1, 9, 0), 0, 0, {2}), At(2024, 1, 1),
         At(2024, 2, 5, 9, 0)},
        {"fourth Thursday", MonthlyByWeekday(At(2024, 1, 1, 9, 0), 3, 3, {11}), At(2024, 1, 1),
         At(2024, 11, 28, 9, 0)},
        {"day 31 skips February",
         MonthlyOnDay(At(2024, 1, 1, 9, 0), 31, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         At(2024, 1, 31, 9, 0), At(2024, 3, 31, 9, 0)},
        {"day 31 skips April",
         MonthlyOnDay(At(2024, 1, 1, 9, 0), 31, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         At(2024, 3, 31, 9, 0), At(2024, 5, 31, 9, 0)},
        {"29 February waits for a leap year", MonthlyOnDay(At(2024, 1, 1, 9, 0), 29, {2}), At(2024, 3, 1),
         At(2028, 2, 29, 9, 0)},
        {"monthly later the same day", MonthlyOnDay(At(2024, 1, 1, 9, 0), 5, {3}), At(2025, 3, 5, 8, 0),
         At(2025, 3, 5, 9, 0)},
        {"monthly never before its start", MonthlyOnDay(At(2024, 3, 15, 9, 0), 5, {3, 4}), At(2024, 3, 1),
         At(2024, 4, 5, 9, 0)},
        {"monthly, no month chosen", MonthlyOnDay(At(2024, 1, 1, 9, 0), 5, {}), At(2024, 3, 1), kNone},
        {"pattern on weekdays", Pattern("30 8 * * mon-fri"), At(2024, 1, 5, 8, 30), At(2024, 1, 8, 8, 30)},
        {"pattern the same morning", Pattern("30 8 * * mon-fri"), At(2024, 1, 8, 8, 29),
         At(2024, 1, 8, 8, 30)},
        {"pattern on the 1st that is a Monday", Pattern("0 12 1 * 1"), At(2024, 1, 1, 13, 0),
         At(2024, 4, 1, 12, 0)},
        {"pattern every 15 minutes", Pattern("*/15 * * *"), At(2024, 1, 1, 10, 7), At(2024, 1, 1, 10, 15)},
        {"pattern into the next hour", Pattern("*/15 * * *"), At(2024, 1, 1, 10, 45), At(2024, 1, 1, 11, 0)},
        {"pattern into the next year", Pattern("*/15 * * *"), At(2024, 12, 31, 23, 59), At(2025, 1, 1, 0, 0)},
        {"pattern into the next month", Pattern("0 0 * mar"), At(2024, 2, 10), At(2024, 3, 1, 0, 0)},
        {"pattern that never fires", Pattern("0 0 31 2"), At(2024, 1, 1), kNone},
        {"pattern that does not parse", Pattern("5/10 9"), At(2024, 1, 1), kNone},
        {"pattern with a step after a range item", Pattern("0-10,5/10 9"), At(2024, 1, 1, 9, 10),
         At(2024, 1, 2, 9, 0)},
        {"repeat: first", daily920, At(2024, 5, 1, 8, 59), At(2024, 5, 1, 9, 0)},
        {"repeat: 09:25 gives 09:40", daily920, At(2024, 5, 1, 9, 25), At(2024, 5, 1, 9, 40)},
        {"repeat: the window's end counts", daily920, At(2024, 5, 1, 9, 40), At(2024, 5, 1, 10, 0)},
        {"repeat: after the window", daily920, At(2024, 5, 1, 10, 0), At(2024, 5, 2, 9, 0)},
        {"repeat left out", daily920, At(2024, 5, 1, 9, 25), At(2024, 5, 2, 9, 0), 0, false},
        {"repeat across midnight", lateEvening, At(2024, 5, 1, 23, 30), At(2024, 5, 2, 0, 0)},
        {"repeat across midnight, last", lateEvening, At(2024, 5, 2, 0, 30), At(2024, 5, 2, 1, 0)},
        {"repeat across midnight, done", lateEvening, At(2024, 5, 2, 1, 0), At(2024, 5, 2, 22, 0)},
        {"repeat for a duration", RepeatFor(EveryNDays(At(2024, 5, 1, 9, 0), 1), 45, 1, 30),
         At(2024, 5, 1, 9, 50), At(2024, 5, 1, 10, 30)},
        {"repeat for a duration, done", RepeatFor(EveryNDays(At(2024, 5, 1, 9, 0), 1), 45, 1, 30),
         At(2024, 5, 1, 10, 30), At(2024, 5, 2, 9, 0)},
        {"repeat of a once", RepeatUntil(Once(At(2024, 5, 1, 9, 0)), 30, 10, 0), At(2024, 5, 1, 9, 40),
         At(2024, 5, 1, 10, 0)},
        {"repeat of a once, done", RepeatUntil(Once(At(2024, 5, 1, 9, 0)), 30, 10, 0), At(2024, 5, 1, 10, 0),
         kNone},
        {"repeat with a zero interval", RepeatUntil(Once(At(2024, 5, 1, 9, 0)), 0, 10, 0),
         At(2024, 5, 1, 9, 0), kNone},
        {"end date: the last day", EndingOn(EveryNDays(At(2024, 1, 1, 10, 0), 1), 2024, 1, 3),
         At(2024, 1, 2, 10, 0), At(2024, 1, 3, 10, 0)},
        {"end date: after it", EndingOn(EveryNDays(At(2024, 1, 1, 10, 0), 1), 2024, 1, 3),
         At(2024, 1, 3, 10, 0), kNone},
        {"end date cuts a window at midnight",
         EndingOn(RepeatUntil(EveryNDays(At(2024, 1, 1, 23, 0), 1), 60, 1, 0), 2024, 1, 3),
         At(2024, 1, 3, 23, 30), kNone},
        {"end date before the start", EndingOn(Once(At(2024, 1, 5, 10, 0)), 2024, 1, 4), At(2024, 1, 1),
         kNone},
        {"after 2038", MonthlyOnDay(At(2037, 6, 1, 9, 0), 15, {1}), At(2037, 6, 1), At(2038, 1, 15, 9, 0)},
        {"last day of the calendar", EveryNDays(At(2100, 1, 1, 12, 0), 1), At(2100, 2, 27, 12, 0),
         At(2100, 2, 28, 12, 0)},
        {"past the calendar", EveryNDays(At(2100, 1, 1, 12, 0), 1), At(2100, 2, 28, 12, 0), kNone},
        {"no leap day in 2100", Pattern("0 0 29 2"), At(2096, 3, 1), kNone},
        {"from before the calendar", Once(At(1900, 1, 1, 0, 0)), At(1850, 1, 1), At(1900, 1, 1, 0, 0)},
        {"from after the calendar", Once(At(2099, 1, 1)), At(2200, 1, 1), kNone},
        {"kind none", CTimerEvent(test::Guid(1)), At(2024, 1, 1), kNone},
    };
}

// Parameter names may hold only letters, digits and underscores, so rows are named by index;
// PrintTo shows the readable name on failure.
INSTANTIATE_TEST_SUITE_P(Rows, NextTable, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& p) {
                             return "row" + std::to_string(p.index);
                         });

// Fields from files and the server are not trusted: each of these events is refused (no next time),
// without overflow or out-of-range reads (the sanitizers watch the native run).
TEST(NextTime, InvalidEventsGetNoNextTime) {
    // Valid on its own, as the check after the loop shows; each case below changes one field or
    // group of fields.
    const CTimerEvent base = EveryNDays(At(2024, 1, 1, 10, 0), 1);
    std::vector<std::pair<const char*, CTimerEvent>> cases;
    // Each case copies the base and applies its change, so the cases do not affect one another.
    auto add = [&](const char* name, auto change) {
        CTimerEvent e = base;
        change(e);
        cases.emplace_back(name, e);
    };
    add("month 0", [](CTimerEvent& e) { e.start.month = 0; });
    add("month 15", [](CTimerEvent& e) { e.start.month = 15; });
    add("day 30 February", [](CTimerEvent& e) { e.start = At(2024, 2, 30, 10, 0); });
    add("hour 24", [](CTimerEvent& e) { e.start.hour = 24; });
    add("minute -1", [](CTimerEvent& e) { e.start.minute = -1; });
    add("huge year", [](CTimerEvent& e) { e.start.year = INT32_MAX; });
    add("year 1899", [](CTimerEvent& e) { e.start.year = 1899; });
    add("year 2100 after February", [](CTimerEvent& e) { e.start = At(2100, 3, 1, 10, 0); });
    add("N 0", [](CTimerEvent& e) { e.everyNDays = 0; });
    // N must lie between 1 and 10000: 0 and 10001 are both refused.
    add("N 10001", [](CTimerEvent& e) { e.everyNDays = 10001; });
    add("N huge", [](CTimerEvent& e) { e.everyNDays = INT32_MAX; });
    add("kind 6", [](CTimerEvent& e) { e.kind = static_cast<EventKind>(6); });
    add("kind -1", [](CTimerEvent& e) { e.kind = static_cast<EventKind>(-1); });
    add("weekly N huge", [](CTimerEvent& e) {
        e.kind = EventKind::Weekly;
        e.everyNWeeks = INT32_MAX;
        e.weekdays.fill(true);
    });
    add("monthly day 32", [](CTimerEvent& e) {
        e.kind = EventKind::Monthly;
        e.months.fill(true);
        e.dayOfMonth = 32;
    });
    add("monthly ordinal 5", [](CTimerEvent& e) {
        e.kind = EventKind::Monthly;
        e.months.fill(true);
        e.byWeekday = true;
        e.ordinal = 5;
    });
    add("monthly weekday 7", [](CTimerEvent& e) {
        e.kind = EventKind::Monthly;
        e.months.fill(true);
        e.byWeekday = true;
        e.weekday = 7;
    });
    add("interval negative", [](CTimerEvent& e) { e = RepeatFor(e, -5, 1, 0); });
    add("window of 25 hours", [](CTimerEvent& e) { e = RepeatFor(e, 5, 25, 0); });
    add("window of huge hours", [](CTimerEvent& e) { e = RepeatFor(e, 5, INT32_MAX, 0); });
    add("until hour 24", [](CTimerEvent& e) { e = RepeatUntil(e, 5, 24, 0); });
    add("until minute 60", [](CTimerEvent& e) { e = RepeatUntil(e, 5, 10, 60); });
    add("end month 13", [](CTimerEvent& e) { e = EndingOn(e, 2030, 13, 1); });
    for (auto& [name, event] : cases) {
        // From 2024-01-01 09:00, where the unchanged base would fire at 10:00.
        event.ComputeNext(At(2024, 1, 1, 9, 0), true, 0);
        EXPECT_TRUE(event.next.IsNone()) << name;
        // IsValid agrees with ComputeNext in every case.
        EXPECT_FALSE(event.IsValid()) << name;
    }
    CTimerEvent e = base;
    e.ComputeNext(At(2024, 1, 1, 9, 0), true, 0);
    EXPECT_EQ(e.next, At(2024, 1, 1, 10, 0)) << "the unchanged event is valid";
    e.ComputeNext(EventTime{2024, 13, 1, 0, 0}, true, 0);
    EXPECT_TRUE(e.next.IsNone()) << "an impossible starting point";
}

// First day 9 behaves as 0, giving the same Monday 15 January as the Monday-anchored row.
TEST(NextTime, AnOutOfRangeFirstDayOfWeekCountsAsMonday) {
    CTimerEvent e = Weekly(At(2024, 1, 7, 10, 0), 2, {0, 6});
    e.ComputeNext(At(2024, 1, 7, 10, 0), true, 9);
    EXPECT_EQ(e.next, At(2024, 1, 15, 10, 0));
}

TEST(NextTime, FromNowStartsOneMinuteBackSoThatTheCurrentMinuteStillFires) {
    test::FakeClock clock;
    test::FakeLocale locale;
    clock.now = At(2024, 3, 1, 10, 0);
    CTimerEvent e = Once(At(2024, 3, 1, 10, 0));
    // ComputeNextFromNow starts one minute before clock.now, so an event at the current minute
    // still fires. ComputeNext from now itself looks strictly after it and finds nothing.
    e.ComputeNextFromNow(clock, locale);
    EXPECT_EQ(e.next, At(2024, 3, 1, 10, 0));
    e.ComputeNext(clock.now, true, locale.FirstDayOfWeek());
    EXPECT_TRUE(e.next.IsNone()) << "computed from the minute itself, as after loading";

    // The locale's first day of the week is used.
    locale.firstDay = 6;
    // With Sunday-first weeks, 7 January opens the start week, so Monday 8 January comes next, as
    // in the Sunday-anchored row.
    clock.now = At(2024, 1, 7, 10, 1);
    CTimerEvent w = Weekly(At(2024, 1, 7, 10, 0), 2, {0, 6});
    w.ComputeNextFromNow(clock, locale);
    EXPECT_EQ(w.next, At(2024, 1, 8, 10, 0));
}

TEST(NextTime, CopiesKeepEveryFieldIncludingTheNextTime) {
    CTimerEvent e = RepeatUntil(MonthlyByWeekday(At(2024, 1, 1, 9, 0), 4, 4, {1, 7}), 15, 11, 0);
    e = EndingOn(e, 2030, 1, 1);
    e.pattern = "unused";
    // Gives a real next time, so the copy is checked against a non-empty value.
    e.ComputeNext(At(2024, 1, 1), true, 0);
    CTimerEvent copy = e;
    EXPECT_EQ(copy.next, e.next);
    EXPECT_FALSE(copy.next.IsNone());
    EXPECT_EQ(copy.macro, e.macro);
    EXPECT_EQ(copy.months, e.months);
    EXPECT_EQ(copy.pattern, e.pattern);
    EXPECT_EQ(copy.endYear, 2030);
    EXPECT_EQ(copy.interval, 15);
}

TEST(NextTime, ANewEventIsEmpty) {
    CTimerEvent e(test::Guid(9));
    EXPECT_EQ(e.kind, EventKind::None);
    EXPECT_TRUE(e.start.IsNone());
    EXPECT_TRUE(e.next.IsNone());
    EXPECT_TRUE(e.pattern.empty());
    EXPECT_FALSE(e.repeat);
    EXPECT_EQ(e.macro, test::Guid(9));
}

} // namespace
} // namespace kv
