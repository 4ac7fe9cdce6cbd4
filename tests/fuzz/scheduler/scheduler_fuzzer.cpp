// Fuzzer over the scheduler's readers of outside input: event lists (data files, backups, the server's
// byte arrays) and time patterns. The first byte chooses which; the rest is the input.
//
// Beyond the sanitizers it checks: a next time always lies strictly after its starting point and inside
// the calendar; a list that was read writes back to bytes that read again to the same bytes.

#include "scheduler/event_lists.h"
#include "scheduler/format.h"
#include "scheduler/pattern.h"
#include "scheduler/scheduler_tick.h"
#include "scheduler/timer_event.h"

#include "scheduler_test_support.h"

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

using namespace kv;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

const EventTime kFroms[] = {
    {2024, 2, 29, 23, 59}, {1900, 1, 1, 0, 0}, {2099, 12, 31, 23, 30}, {2031, 7, 4, 12, 0}};

void Exercise(CTimerEvent& e, const test::RcStrings& strings, test::FakeLocale& locale,
              test::FakeMacros& macros) {
    for (int firstDay = 0; firstDay < 7; firstDay += 3) {
        for (const EventTime& from : kFroms) {
            e.ComputeNext(from, true, firstDay);
            Check(e.next.IsNone() || (IsValidTime(e.next) && from < e.next));
            CTimerEvent plain = e;
            plain.ComputeNext(from, false, firstDay);
            Check(plain.next.IsNone() || (!e.next.IsNone() && e.next <= plain.next));
        }
    }
    if (!e.next.IsNone()) {
        CTimerEvent due = e;
        due.Advance(due.next, 0, macros);
        Check(due.next.IsNone() || IsValidTime(due.next));
    }
    locale.twelveHour = !locale.twelveHour;
    (void)e.Describe(strings, locale);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const test::RcStrings strings(test::SchedulerRcText());
    static const bool registered = (RegisterSchedulerClasses(), true);
    (void)registered;
    if (size == 0) {
        return 0;
    }
    test::FakeLocale locale;
    test::FakeMacros macros;
    macros.Add(test::Guid(1), true);
    const std::span<const uint8_t> rest(data + 1, size - 1);
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());

    if ((data[0] & 1) == 0) {
        TimerEventArray events = DecodeServerEventList(rest, CalendarDate{2024, 6, 10});
        const std::vector<uint8_t> again = EncodeServerEventList(events);
        Check(EncodeServerEventList(DecodeServerEventList(again, CalendarDate{2024, 6, 10})) == again);
        for (size_t i = 0; i < events.size() && i < 32; ++i) {
            Exercise(events[i], strings, locale, macros);
        }
        if (events.size() <= 32) {
            EventLists lists;
            lists.List(EventStorage::Local) = events;
            lists.List(EventStorage::Common) = std::move(events);
            SchedulerTick tick(lists, macros, locale);
            tick.Tick(EventTime{2024, 6, 10, 12, 0}, true);
            tick.Tick(EventTime{2024, 6, 10, 11, 0}, true);
            tick.Tick(EventTime{2024, 6, 12, 9, 0}, true);
        }
        return 0;
    }

    // A time pattern, also taken as a date picture and a format string of the language library.
    PatternFlags flags;
    const bool parsed = ParsePattern(text, flags);
    CTimerEvent e(test::Guid(1));
    e.kind = EventKind::Pattern;
    e.pattern = std::string(text);
    e.repeat = (data[0] & 2) != 0;
    e.interval = data[0] >> 2;
    e.windowHours = 1;
    Exercise(e, strings, locale, macros);
    if (!parsed) {
        Check(e.next.IsNone());
    } else if (!e.next.IsNone() && !e.repeat) {
        Check(flags.minutes[static_cast<size_t>(e.next.minute)] &&
              flags.hours[static_cast<size_t>(e.next.hour)] &&
              flags.DateMatches(e.next.month, e.next.day,
                                WeekdayOfDate(e.next.year, e.next.month, e.next.day)));
    }
    locale.longDate = std::string(text.substr(0, 200));
    (void)FormatLongDate(locale, 2024, 6, 10);
    (void)FormatPrintf(text, {int64_t{-5}, std::string("x"), int64_t{INT64_MAX}});
    (void)ListItem(text, data[0] >> 4);
    return 0;
}
