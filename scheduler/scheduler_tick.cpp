#include "scheduler_tick.h"

namespace kv {

void SchedulerTick::Tick(const EventTime& now, bool serverConnected) {
    const int firstDay = locale_.FirstDayOfWeek();
    if (previous_ && now < *previous_) {
        // The clock was set back: every next time may lie too far ahead.
        for (EventStorage storage : {EventStorage::Local, EventStorage::Personal, EventStorage::Common}) {
            for (CTimerEvent& event : lists_.List(storage)) {
                event.ComputeNext(now, true, firstDay);
            }
        }
    }
    previous_ = now;

    std::vector<MacroGuid> toFire;
    Walk(lists_.List(EventStorage::Local), now, true, toFire);
    if (serverConnected) {
        Walk(lists_.List(EventStorage::Personal), now, false, toFire);
        Walk(lists_.List(EventStorage::Common), now, false, toFire);
    }
    for (const MacroGuid& macro : toFire) {
        FireMacro(macro, macros_);
    }
}

void SchedulerTick::Walk(TimerEventArray& list, const EventTime& now, bool removeFinished,
                         std::vector<MacroGuid>& toFire) {
    const int firstDay = locale_.FirstDayOfWeek();
    size_t i = 0;
    while (i < list.size()) {
        CTimerEvent& event = list[i];
        if (event.next.IsNone()) {
            event.ComputeNext(now, true, firstDay);
        }
        CTimerEvent::DueResult due = event.Advance(now, firstDay, macros_);
        if (due.fire) {
            toFire.push_back(event.macro);
        }
        if (due.finished && removeFinished) {
            // Removal does not mark the list modified: the event is simply gone at the next save.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

} // namespace kv
