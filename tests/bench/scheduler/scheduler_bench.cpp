// ComputeNext for every kind of event, from starting points spread over a year; and the slowest cases:
// a pattern whose days almost never match, and repetition windows of a whole day at one-minute steps.

#include "scheduler/pattern.h"
#include "scheduler/timer_event.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace kv;

CTimerEvent Make(EventKind kind) {
    CTimerEvent e(MacroGuid{{1, 2, 3, 4}});
    e.kind = kind;
    e.start = EventTime{2024, 1, 1, 9, 30};
    return e;
}

CTimerEvent Case(int which) {
    CTimerEvent e;
    switch (which) {
    case 0:
        e = Make(EventKind::Once);
        e.start.year = 2025;
        break;
    case 1:
        e = Make(EventKind::EveryNDays);
        e.everyNDays = 3;
        break;
    case 2:
        e = Make(EventKind::Weekly);
        e.everyNWeeks = 2;
        e.weekdays[1] = e.weekdays[4] = true;
        break;
    case 3:
        e = Make(EventKind::Monthly);
        e.byWeekday = true;
        e.ordinal = 4;
        e.weekday = 4;
        e.months[0] = e.months[6] = true;
        break;
    case 4:
        e = Make(EventKind::Pattern);
        e.pattern = "30 8 * * mon-fri";
        break;
    case 5: // the 29th of February on a Monday: a few times a century
        e = Make(EventKind::Pattern);
        e.pattern = "0 0 29 2 mon";
        break;
    case 6: // every minute of the day, as a repetition
        e = Make(EventKind::EveryNDays);
        e.everyNDays = 1;
        e.repeat = true;
        e.interval = 1;
        e.windowHours = 24;
        break;
    default: // every minute by pattern, repeated every minute: the longest repetition walk
        e = Make(EventKind::Pattern);
        e.pattern = "* * * * *";
        e.repeat = true;
        e.interval = 1;
        e.windowHours = 24;
        break;
    }
    return e;
}

void BM_ComputeNext(benchmark::State& state) {
    CTimerEvent e = Case(static_cast<int>(state.range(0)));
    std::vector<EventTime> froms;
    for (int i = 0; i < 64; ++i) {
        froms.push_back(AddMinutes(EventTime{2024, 1, 1, 0, 0}, i * 8209LL));
    }
    size_t i = 0;
    for (auto _ : state) {
        e.ComputeNext(froms[i++ % froms.size()], true, 0);
        benchmark::DoNotOptimize(e.next);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputeNext)->ArgName("case")->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

void BM_ParsePattern(benchmark::State& state) {
    PatternFlags flags;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParsePattern("0-10,15,30-59/5 8-17 1-15,20 jan-mar,dec mon-fri", flags));
    }
}
BENCHMARK(BM_ParsePattern);

} // namespace

BENCHMARK_MAIN();
