// Firing under Wine: an event due in the current minute (real clock and locale) runs its macro when the
// window-title filter admits a real window's title, and not otherwise.

#include "scheduler/clock_win.h"
#include "scheduler/locale_win.h"
#include "scheduler/macro_model.h"
#include "scheduler/scheduler_tick.h"

#include "macros/macro_kinds.h"
#include "macros/macro_platform_win.h"
#include "macros/macro_process.h"
#include "macros/menu_macro.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

namespace kv {
namespace {

// Stands in for the macro runner: it records each run macro's guid in call order, so the test can
// check which macros fired.
class Runner final : public IMacroRunner {
public:
    std::vector<MacroGuid> ran;
    void Run(CMacro& macro) override { ran.push_back(macro.guid); }
};

MacroGuid G(uint32_t n) {
    // Gives a distinct guid for each n. An event and a macro built from the same n share a guid,
    // and that shared guid is how the tick finds the event's macro.
    return MacroGuid{{n, 0xC10C, 0, 1}};
}

TEST(SchedulerFiring, TheTitleFilterIsTestedAgainstARealWindow) {
    // The title contains both "Quarterly report" and "Editor". The test expects macro 1's
    // only-listed filter to admit it, which means the match ignores case, and macro 2's
    // all-but-listed filter to refuse it.
    HWND window = CreateWindowExA(0, "STATIC", "Quarterly report - Editor", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                  100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    RegisterMacroClasses();
    ConnectSchedulerToMacroModel();

    CRootMacro root;
    auto admitted = std::make_unique<CPasteMacro>();
    admitted->guid = G(1);
    admitted->filterMode = kFilterOnlyListed;
    admitted->filterList = "Mail; quarterly report";
    auto refused = std::make_unique<CPasteMacro>();
    refused->guid = G(2);
    refused->filterMode = kFilterAllButListed;
    refused->filterList = "Editor";
    root.AddChild(std::move(admitted));
    root.AddChild(std::move(refused));

    ForegroundWindowWin foreground;
    foreground.SetWindow(window);
    Runner runner;
    MacroProcessState& state = MacroState();
    // The macro process state is shared by the whole process, so its roots, foreground and runner
    // are saved here and put back at the end.
    const auto savedRoots = state.roots;
    IForegroundWindow* const savedForeground = state.foreground;
    IMacroRunner* const savedRunner = state.runner;
    state.roots = {&root};
    state.foreground = &foreground;
    state.runner = &runner;
    InstallSystemUpperCaseTable();

    LocalClock clock;
    UserLocale locale;
    MacroTreeFinder finder;
    bool done = false;
    // Up to three tries. The events are due in the minute read from the clock, and if a minute
    // boundary passes before the tick, that try says nothing.
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        runner.ran.clear();
        EventLists lists;
        const EventTime now = clock.Now();
        for (uint32_t n : {1u, 2u}) {
            CTimerEvent e(G(n));
            e.kind = EventKind::Once;
            e.start = now;
            e.ComputeNextFromNow(clock, locale);
            lists.Add(EventStorage::Local, e);
        }
        SchedulerTick tick(lists, finder, locale);
        tick.Tick(clock, false);
        // A previous tick equal to `now` shows the tick ran in the minute the events were built
        // for.
        if (tick.PreviousTick() != now) {
            continue; // the minute changed in between
        }
        EXPECT_EQ(runner.ran, (std::vector<MacroGuid>{G(1)}));
        // Both Once events are gone from the list, including macro 2's, whose title filter refused
        // it.
        EXPECT_TRUE(lists.List(EventStorage::Local).empty()) << "both Once events have had their minute";
        done = true;
    }
    EXPECT_TRUE(done) << "the minute kept changing";

    state.roots = savedRoots;
    state.foreground = savedForeground;
    state.runner = savedRunner;
    SetMacroObjectGuidReader(nullptr);
    DestroyWindow(window);
}

} // namespace
} // namespace kv
