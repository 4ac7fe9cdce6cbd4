// The scheduler tick through a fake clock: firing in the current minute, missed minutes, the clock set
// back, which events leave the local list, and macros that change the lists while they run.

#include "scheduler/scheduler_tick.h"

#include "scheduler_test_support.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using test::At;
using test::Guid;

// Each test builds events by hand, puts them in the lists and drives the tick by setting the fake
// clock before every call.
class Tick : public ::testing::Test {
protected:
    // A repeating event that starts on 1 January 2024 at the given time, with every-N-days set to
    // 1. Tests run it on later dates.
    CTimerEvent Daily(const MacroGuid& macro, int32_t hour, int32_t minute) {
        CTimerEvent e(macro);
        e.kind = EventKind::EveryNDays;
        e.everyNDays = 1;
        e.start = At(2024, 1, 1, hour, minute);
        return e;
    }
    CTimerEvent Once(const MacroGuid& macro, EventTime when) {
        CTimerEvent e(macro);
        e.kind = EventKind::Once;
        e.start = when;
        return e;
    }
    // One timer tick. connected is passed straight to Tick, and the tests below set it to true
    // whenever the Personal and Common lists must be looked at.
    void RunAt(EventTime now, bool connected = false) {
        clock.now = now;
        tick.Tick(clock, connected);
    }

    test::FakeClock clock;
    test::FakeLocale locale;
    test::FakeMacros macros;
    EventLists lists;
    // Declared last, so lists, macros and locale are constructed before it.
    SchedulerTick tick{lists, macros, locale};
};

// ComputeNextFromNow gives the event a next time in the current minute, so the first tick fires
// it. Compare it with a loaded event, which has no next time.
TEST_F(Tick, AnEventCreatedForTheCurrentMinuteFiresOnceThenLeaves) {
    macros.Add(Guid(1));
    clock.now = At(2024, 3, 1, 10, 0);
    CTimerEvent e = Once(Guid(1), clock.now);
    e.ComputeNextFromNow(clock, locale);
    lists.Add(EventStorage::Local, e);

    RunAt(At(2024, 3, 1, 10, 0));
    EXPECT_EQ(macros.Runs(Guid(1)), 1);
    EXPECT_TRUE(lists.List(EventStorage::Local).empty()) << "a Once that has run is finished";
    // Runs stays 1, so a minute fires at most once however many ticks fall in it.
    RunAt(At(2024, 3, 1, 10, 0)); // the next tick, two seconds later
    EXPECT_EQ(macros.Runs(Guid(1)), 1);
}

// Starts at 09:00, repeats every 20 minutes and stops 10 hours later. The loop runs from 08:58 to
// 10:05.
TEST_F(Tick, ARepeatingEventFiresOncePerMinuteOfItsOwn) {
    macros.Add(Guid(1));
    CTimerEvent e = Daily(Guid(1), 9, 0);
    e.repeat = true;
    e.interval = 20;
    e.untilMode = true;
    e.windowHours = 10;
    lists.Add(EventStorage::Local, e);
    int expected = 0;
    for (int minute = 8 * 60 + 58; minute <= 10 * 60 + 5; ++minute) {
        // Thirty calls in each minute stand in for a two-second timer.
        for (int twoSeconds = 0; twoSeconds < 30; ++twoSeconds) {
            RunAt(At(2024, 5, 1, minute / 60, minute % 60));
        }
        // Minutes from 540 to 600 that divide by 20: 540, 560, 580 and 600, which is four runs.
        if (minute >= 9 * 60 && minute <= 10 * 60 && minute % 20 == 0) {
            ++expected;
        }
        ASSERT_EQ(macros.Runs(Guid(1)), expected) << "at minute " << minute;
    }
    EXPECT_EQ(expected, 4) << "09:00, 09:20, 09:40, 10:00";
    EXPECT_EQ(lists.List(EventStorage::Local).size(), 1u);
}

// Its next time is never computed, so the first tick treats 10:00 as already past. The event does
// not fire and, being a Once, is removed.
TEST_F(Tick, AnEventLoadedInItsOwnMinuteDoesNotFire) {
    macros.Add(Guid(1));
    lists.Add(EventStorage::Local, Once(Guid(1), At(2024, 3, 1, 10, 0))); // as read from a file: no next
    RunAt(At(2024, 3, 1, 10, 0));
    EXPECT_EQ(macros.Runs(Guid(1)), 0);
    EXPECT_TRUE(lists.List(EventStorage::Local).empty()) << "its time has passed";
}

// The tick at 09:58 sets both next times to 10:00. The jump to 10:07 skips that minute, so the
// reminder catches up once and the other macro is skipped. Both then move to the next day.
TEST_F(Tick, AMissedMinuteRunsAReminderOnceAndDropsOtherMacros) {
    auto& reminder = macros.Add(Guid(1), true);
    auto& text = macros.Add(Guid(2), false);
    lists.Add(EventStorage::Local, Daily(Guid(1), 10, 0));
    lists.Add(EventStorage::Local, Daily(Guid(2), 10, 0));
    RunAt(At(2024, 5, 1, 9, 58));
    // The computer sleeps from 09:59 to 10:07.
    RunAt(At(2024, 5, 1, 10, 7));
    // Further ticks after the catch-up must not run the reminder again.
    RunAt(At(2024, 5, 1, 10, 7));
    RunAt(At(2024, 5, 1, 10, 8));
    EXPECT_EQ(reminder.runs, 1);
    EXPECT_EQ(text.runs, 0);
    ASSERT_EQ(lists.List(EventStorage::Local).size(), 2u);
    EXPECT_EQ(lists.List(EventStorage::Local)[0].next, At(2024, 5, 2, 10, 0));
    EXPECT_EQ(lists.List(EventStorage::Local)[1].next, At(2024, 5, 2, 10, 0));
    RunAt(At(2024, 5, 2, 10, 0));
    EXPECT_EQ(reminder.runs, 2);
    EXPECT_EQ(text.runs, 1);
}

// FindMacro returns null for Guid(7). The missed minute and the next day's minute run nothing, yet
// the next time still moves forward each day.
TEST_F(Tick, AMissedMinuteOfAMacroThatIsGoneRunsNothing) {
    lists.Add(EventStorage::Local, Daily(Guid(7), 10, 0));
    RunAt(At(2024, 5, 1, 9, 58));
    RunAt(At(2024, 5, 1, 10, 7));
    RunAt(At(2024, 5, 2, 10, 0));
    EXPECT_EQ(lists.List(EventStorage::Local).size(), 1u) << "the event stays until the orphan purge";
    EXPECT_EQ(lists.List(EventStorage::Local)[0].next, At(2024, 5, 3, 10, 0));
}

// With the filter refusing, 10:00 passes without a run but the event still advances, so the next
// day's 10:00 runs once the filter allows it.
TEST_F(Tick, TheWindowTitleFilterCanHoldAMacroBack) {
    auto& m = macros.Add(Guid(1));
    m.filterAllows = false;
    lists.Add(EventStorage::Local, Daily(Guid(1), 10, 0));
    RunAt(At(2024, 5, 1, 9, 59));
    RunAt(At(2024, 5, 1, 10, 0));
    EXPECT_EQ(m.runs, 0);
    m.filterAllows = true;
    RunAt(At(2024, 5, 2, 10, 0));
    EXPECT_EQ(m.runs, 1);
}

// At 12:00 all three next times become tomorrow 10:30. Going back to 10:00 must bring each one
// back to today 10:30, and that includes the server lists, which are only looked at when
// connected.
TEST_F(Tick, TheClockSetBackRecomputesAllThreeLists) {
    macros.Add(Guid(1));
    macros.Add(Guid(2));
    macros.Add(Guid(3));
    lists.Add(EventStorage::Local, Daily(Guid(1), 10, 30));
    lists.Add(EventStorage::Personal, Daily(Guid(2), 10, 30));
    lists.Add(EventStorage::Common, Daily(Guid(3), 10, 30));
    RunAt(At(2024, 5, 1, 12, 0), true); // next times: tomorrow 10:30
    RunAt(At(2024, 5, 1, 10, 0), true); // the clock is set back two hours
    RunAt(At(2024, 5, 1, 10, 30), true);
    EXPECT_EQ(macros.Runs(Guid(1)), 1);
    EXPECT_EQ(macros.Runs(Guid(2)), 1);
    EXPECT_EQ(macros.Runs(Guid(3)), 1);
}

TEST_F(Tick, SpringForwardMissesTheSkippedHour) {
    auto& reminder = macros.Add(Guid(1), true);
    auto& text = macros.Add(Guid(2), false);
    lists.Add(EventStorage::Local, Daily(Guid(1), 2, 30));
    lists.Add(EventStorage::Local, Daily(Guid(2), 2, 30));
    // 01:59 is followed by 03:00; 02:30 never happens and counts as missed.
    RunAt(At(2024, 3, 31, 1, 59));
    RunAt(At(2024, 3, 31, 3, 0));
    EXPECT_EQ(reminder.runs, 1);
    EXPECT_EQ(text.runs, 0);
    // Index 1 is the non-reminder event, added second. It was skipped but still moved to the next
    // day.
    EXPECT_EQ(lists.List(EventStorage::Local)[1].next, At(2024, 4, 1, 2, 30));
}

// The jump from 02:59 back to 02:00 counts as the clock set back, so next is recomputed to 02:30
// on the same day.
TEST_F(Tick, FallBackRunsTheRepeatedHourAgain) {
    auto& m = macros.Add(Guid(1));
    lists.Add(EventStorage::Local, Daily(Guid(1), 2, 30));
    // 02:59 is followed by 02:00 again: the set-back clock recomputes, and 02:30 comes twice.
    RunAt(At(2024, 10, 27, 2, 29));
    RunAt(At(2024, 10, 27, 2, 30));
    RunAt(At(2024, 10, 27, 2, 59));
    EXPECT_EQ(m.runs, 1);
    RunAt(At(2024, 10, 27, 2, 0));
    RunAt(At(2024, 10, 27, 2, 30));
    EXPECT_EQ(m.runs, 2);
}

// At 12:00 on 1 May, the Once from 1 April and the daily event that ended on 30 April are removed.
// A pattern that fails to parse, one that never matches, every-N-days of 0 and an event with no
// kind all stay, together with the future Once and the event ending today.
TEST_F(Tick, OnlyEventsFinishedByTimeLeaveTheLocalList) {
    for (uint32_t i = 1; i <= 8; ++i) {
        macros.Add(Guid(i));
    }
    CTimerEvent passedOnce = Once(Guid(1), At(2024, 4, 1, 8, 0));
    CTimerEvent endedDaily = Daily(Guid(2), 8, 0);
    endedDaily.endYear = 2024;
    endedDaily.endMonth = 4;
    endedDaily.endDay = 30;
    CTimerEvent badPattern(Guid(3));
    badPattern.kind = EventKind::Pattern;
    badPattern.pattern = "5/10 9"; // say, from a newer version
    CTimerEvent neverPattern(Guid(4));
    neverPattern.kind = EventKind::Pattern;
    neverPattern.pattern = "0 0 31 2";
    CTimerEvent invalid = Daily(Guid(5), 8, 0);
    invalid.everyNDays = 0;
    CTimerEvent none(Guid(6));
    CTimerEvent futureOnce = Once(Guid(7), At(2030, 1, 1, 8, 0));
    CTimerEvent endsToday = Daily(Guid(8), 8, 0);
    endsToday.endYear = 2024;
    endsToday.endMonth = 5;
    endsToday.endDay = 1;
    for (const CTimerEvent& e :
         {passedOnce, endedDaily, badPattern, neverPattern, invalid, none, futureOnce, endsToday}) {
        lists.Add(EventStorage::Local, e);
    }
    RunAt(At(2024, 5, 1, 12, 0));
    std::vector<MacroGuid> kept;
    for (const CTimerEvent& e : lists.List(EventStorage::Local)) {
        kept.push_back(e.macro);
    }
    EXPECT_EQ(kept, (std::vector<MacroGuid>{Guid(3), Guid(4), Guid(5), Guid(6), Guid(7), Guid(8)}));
    // At 00:00 on 2 May, the 1 May end date has passed, so Guid(8) goes and five events remain.
    RunAt(At(2024, 5, 2, 0, 0));
    EXPECT_EQ(lists.List(EventStorage::Local).size(), 5u) << "the end date has passed at midnight";
}

// While disconnected, neither server list is looked at. Once connected, the past Personal Once
// stays in its list, and the Common Once fires at 12:01 and stays too.
TEST_F(Tick, ServerListsKeepFinishedEventsAndWaitForTheConnection) {
    macros.Add(Guid(1));
    lists.Add(EventStorage::Personal, Once(Guid(1), At(2024, 4, 1, 8, 0)));
    lists.Add(EventStorage::Common, Once(Guid(1), At(2024, 5, 1, 12, 1)));
    RunAt(At(2024, 5, 1, 12, 0), false);
    EXPECT_TRUE(lists.List(EventStorage::Common)[0].next.IsNone()) << "not looked at while disconnected";
    RunAt(At(2024, 5, 1, 12, 0), true);
    RunAt(At(2024, 5, 1, 12, 1), true);
    EXPECT_EQ(macros.Runs(Guid(1)), 1);
    EXPECT_EQ(lists.List(EventStorage::Personal).size(), 1u);
    EXPECT_EQ(lists.List(EventStorage::Common).size(), 1u);
}

// onModified must not be called when the tick removes an event.
TEST_F(Tick, RemovalByTheTickDoesNotMarkTheListModified) {
    int marks = 0;
    lists.onModified = [&](EventStorage) { ++marks; };
    lists.Add(EventStorage::Local, Once(Guid(1), At(2024, 4, 1, 8, 0)));
    RunAt(At(2024, 5, 1, 12, 0));
    EXPECT_TRUE(lists.List(EventStorage::Local).empty());
    EXPECT_EQ(marks, 0);
}

TEST_F(Tick, AMacroThatChangesTheListsWhileItRunsDisturbsNothing) {
    // The first macro appends many events (the list grows and moves) and deletes the second event;
    // the second macro is due in the same minute and still runs once, looked up by its identifier.
    auto& first = macros.Add(Guid(1));
    auto& second = macros.Add(Guid(2));
    first.onRun = [&] {
        for (int i = 0; i < 100; ++i) {
            lists.Add(EventStorage::Local, Daily(Guid(9), 23, 0));
        }
        // Index 1 is the second macro's event: the first sits at 0 and the 100 new ones were
        // appended after it.
        lists.RemoveAt(EventStorage::Local, 1);
        // This inner tick runs while the outer tick is still inside first's Run, at 10:00.
        tick.Tick(clock, false); // a nested tick from inside a modal loop
    };
    lists.Add(EventStorage::Local, Daily(Guid(1), 10, 0));
    lists.Add(EventStorage::Local, Daily(Guid(2), 10, 0));
    RunAt(At(2024, 5, 1, 9, 59));
    RunAt(At(2024, 5, 1, 10, 0));
    EXPECT_EQ(first.runs, 1) << "the nested tick sees the event already advanced";
    EXPECT_EQ(second.runs, 1);
    // Two events plus 100 added, minus 1 removed, gives 101.
    EXPECT_EQ(lists.List(EventStorage::Local).size(), 101u);
}

// CheckDue runs the macro when its minute arrives and moves next forward. It returns false for a
// repeating event and true for a Once that has just run.
TEST_F(Tick, EventsCheckedDirectlyFireThroughCheckDue) {
    auto& m = macros.Add(Guid(1));
    CTimerEvent e = Daily(Guid(1), 10, 0);
    e.ComputeNext(At(2024, 5, 1, 9, 0), true, 0);
    EXPECT_FALSE(e.CheckDue(At(2024, 5, 1, 9, 59), 0, macros));
    EXPECT_EQ(m.runs, 0);
    EXPECT_FALSE(e.CheckDue(At(2024, 5, 1, 10, 0), 0, macros));
    EXPECT_EQ(m.runs, 1);
    EXPECT_EQ(e.next, At(2024, 5, 2, 10, 0));
    CTimerEvent once = Once(Guid(1), At(2024, 5, 3, 7, 0));
    once.ComputeNext(At(2024, 5, 3, 6, 0), true, 0);
    EXPECT_TRUE(once.CheckDue(At(2024, 5, 3, 7, 0), 0, macros));
    EXPECT_EQ(m.runs, 2);
}

// The countdown fires after every eight ticks spent in the tray. Ticks 11 to 20 neither count nor
// reset it: ticks 9, 10 and 21 to 26 make the second eight, and ticks 27 to 34 make the third.
TEST(TickCountdown, RunsEveryEighthTimerTickAndOnlyInTheTray) {
    TickCountdown countdown;
    std::vector<int> runs;
    for (int i = 1; i <= 40; ++i) {
        bool tray = !(i > 10 && i <= 20); // the main window is open for ten timer ticks
        if (countdown.Step(tray)) {
            runs.push_back(i);
        }
    }
    EXPECT_EQ(runs, (std::vector<int>{8, 26, 34}));
}

} // namespace
} // namespace kv
