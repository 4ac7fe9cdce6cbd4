#pragma once
// The scheduler tick: every two seconds while the main window is in its Tray state, fires the events
// whose minute has come and drops finished events from the local list.

#include "event_lists.h"
#include "seams.h"

#include <optional>

namespace kv {

class SchedulerTick {
public:
    SchedulerTick(EventLists& lists, IMacroFinder& macros, const ISchedulerLocale& locale) noexcept
        : lists_(lists), macros_(macros), locale_(locale) {}

    // One tick at `now` (local time to the minute). The server lists take part while connected.
    // Macros run after all lists are brought up to date, each looked up again by its identifier, so a
    // macro that changes the lists (or opens a window that does) cannot disturb the walk.
    void Tick(const EventTime& now, bool serverConnected);
    void Tick(const IClock& clock, bool serverConnected) { Tick(clock.Now(), serverConnected); }

    // The time of the previous tick; empty before the first.
    const std::optional<EventTime>& PreviousTick() const noexcept { return previous_; }

private:
    void Walk(TimerEventArray& list, const EventTime& now, bool removeFinished,
              std::vector<MacroGuid>& toFire);

    EventLists& lists_;
    IMacroFinder& macros_;
    const ISchedulerLocale& locale_;
    std::optional<EventTime> previous_;
};

// The cadence of the tick on the main window's 250 ms timer: every 8th timer tick, counted only while
// the main window is in its Tray state.
class TickCountdown {
public:
    static constexpr int kTimerTicksPerRun = 8;
    // Called on every timer tick; true when the scheduler tick is to run now.
    bool Step(bool trayState) noexcept {
        if (!trayState) {
            return false;
        }
        if (--remaining_ > 0) {
            return false;
        }
        remaining_ = kTimerTicksPerRun;
        return true;
    }

private:
    int remaining_ = kTimerTicksPerRun;
};

} // namespace kv
