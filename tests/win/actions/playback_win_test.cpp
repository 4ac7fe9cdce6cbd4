// Playback of recordings under Wine with kvhook21 running: recorded keys arrive in a focused edit,
// an empty recording still ends the main window's playback state and reports its end, a stop during
// a long pause ends the thread at once, and a new playback waits for the running one to end.

#include "fake_main_window_win.h"
#include "output_test_window_win.h"

#include "actions/output/output_host_win.h"
#include "actions/playback/playback_schedule.h"
#include "actions/playback/playback_thread_win.h"
#include "macros/macro_kinds.h"
#include "shell/app_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kv {
namespace {

using test::OutputStage;
using test::PumpUntil;

// Counts a playback's end reports; they may come from the playback thread.
struct EndReports {
    std::mutex lock;
    std::vector<std::string> order;
    std::function<void()> For(const std::string& name) {
        return [this, name] {
            const std::lock_guard guard(lock);
            order.push_back(name);
        };
    }
    int Count(const std::string& name) {
        const std::lock_guard guard(lock);
        return static_cast<int>(std::count(order.begin(), order.end(), name));
    }
    std::vector<std::string> Order() {
        const std::lock_guard guard(lock);
        return order;
    }
};

EventMsg KeyRecord(UINT virtualKey, bool down, uint32_t time) {
    const uint32_t scan = ::MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
    return {down ? 0x100u : 0x101u, scan << 8 | virtualKey, 1, time, 0};
}

// A recording as the recorder makes it: pointer, screen and window first, then `keys` typed one by
// one from `start` on, `gap` ms apart.
EventArray Recording(const std::string& keys, uint32_t start, uint32_t gap) {
    EventArray events = {
        {0x80C9, 10, 10, start, 0}, {0x80C8, 1024, 768, start, 0}, {0x80CA, 50, 50, start, 0}};
    uint32_t time = start;
    for (char key : keys) {
        events.push_back(KeyRecord(static_cast<UINT>(key), true, time));
        events.push_back(KeyRecord(static_cast<UINT>(key), false, time + 5));
        time += gap;
    }
    return events;
}

class PlaybackWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stage.Ready()) << "window, edit or hook library missing";
        ASSERT_NE(main.get(), nullptr);
        SetOutputMainWindow(main.get());
    }
    void TearDown() override {
        main.ChangeState(MainState::Tray); // stops whatever still plays
        SetOutputMainWindow(stage.Window());
    }
    bool WaitFor(const std::function<bool()>& done, DWORD ms = 5000) { return PumpUntil(done, ms); }

    OutputStage stage;
    test::FakeMainWindow main;
    EndReports ends;
};

TEST_F(PlaybackWinTest, RecordedKeysArriveInTheFocusedEdit) {
    CPlayMacro macro;
    macro.events = Recording("AB", 1000, 30);
    macro.repeatCount = 2;
    macro.speedNum = 1;
    macro.speedDen = 2;
    RunPlayMacro(macro, ends.For("played"));
    EXPECT_EQ(main.state, MainState::Playback);
    ASSERT_TRUE(WaitFor([&] { return ends.Count("played") == 1 && main.state == MainState::Tray; }));
    EXPECT_EQ(stage.WaitForEditText("abab"), "abab");
    EXPECT_EQ(main.received, (std::vector<WPARAM>{3, 1}));
    EXPECT_EQ(ends.Count("played"), 1);
}

TEST_F(PlaybackWinTest, AnEmptyRecordingStillEndsThePlaybackState) {
    struct Case {
        const char* name;
        EventArray events;
    };
    const Case cases[] = {
        {"no records at all", {}},
        {"only the leading pseudo-records", Recording("", 0, 0)},
    };
    for (const Case& c : cases) {
        main.received.clear();
        CPlayMacro macro;
        macro.events = c.events;
        RunPlayMacro(macro, ends.For(c.name));
        ASSERT_TRUE(WaitFor([&] { return main.state == MainState::Tray && ends.Count(c.name) == 1; }))
            << c.name;
        stage.WaitForEditText("");
        EXPECT_EQ(main.received, (std::vector<WPARAM>{3, 1})) << c.name;
        EXPECT_EQ(ends.Count(c.name), 1) << c.name;
        EXPECT_EQ(stage.EditText(), "") << c.name;
    }
}

TEST_F(PlaybackWinTest, AStopDuringALongPauseEndsTheThreadAtOnce) {
    CPlayMacro macro;
    macro.events = Recording("XY", 0, 60000);
    RunPlayMacro(macro, ends.For("long"));
    ASSERT_EQ(stage.WaitForEditText("x"), "x");
    const DWORD start = ::GetTickCount();
    main.ChangeState(MainState::Window); // leaving Playback stops the thread
    EXPECT_LT(::GetTickCount() - start, 1500u);
    // The thread ran to its end (a killed thread reports nothing) and left the state to its stopper.
    EXPECT_EQ(ends.Count("long"), 1);
    test::PumpWhileGivingTimeToMisbehave(200);
    EXPECT_EQ(main.state, MainState::Window);
    EXPECT_EQ(main.received, (std::vector<WPARAM>{3}));
    EXPECT_EQ(stage.EditText(), "x");
}

TEST_F(PlaybackWinTest, ASecondPlaybackStopsTheFirstBeforeItStarts) {
    CPlayMacro first;
    first.events = Recording("XY", 0, 60000);
    RunPlayMacro(first, ends.For("first"));
    ASSERT_EQ(stage.WaitForEditText("x"), "x");

    CPlayMacro second;
    second.events = Recording("B", 0, 10);
    RunPlayMacro(second, ends.For("second"));
    // The first had ended before the second's events were copied.
    EXPECT_EQ(ends.Count("first"), 1);
    EXPECT_EQ(main.state, MainState::Playback);
    ASSERT_TRUE(WaitFor([&] { return ends.Count("second") == 1 && main.state == MainState::Tray; }));
    EXPECT_EQ(stage.WaitForEditText("xb"), "xb");
    EXPECT_EQ(ends.Order(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(main.received, (std::vector<WPARAM>{3, 1, 3, 1}));
    test::PumpWhileGivingTimeToMisbehave(200);
    EXPECT_EQ(main.state, MainState::Tray) << "no late end message of the first";
}

TEST_F(PlaybackWinTest, MouseEventsAreConfirmedWhereTheyLandSoTheKeysAfterThemFollow) {
    // A key after the mouse events arrives only when every mouse event was confirmed by the hook at
    // the point the playback computed, after shifting, clamping and normalising.
    const int32_t width = ::GetSystemMetrics(SM_CXSCREEN);
    const int32_t height = ::GetSystemMetrics(SM_CYSCREEN);
    RECT edit = {};
    ::GetWindowRect(stage.Edit(), &edit);
    const uint32_t clickX = static_cast<uint32_t>(edit.left + 40);
    const uint32_t clickY = static_cast<uint32_t>(edit.top + 30);
    const auto at = [](uint32_t message, uint32_t x, uint32_t y) { return EventMsg{message, x, y, 0, 0}; };
    struct Case {
        const char* name;
        uint32_t mode;
        int32_t recordedWidth, recordedHeight;
        EventArray mouse;
    };
    const Case cases[] = {
        {"a click into the edit",
         kMouseAbsolute,
         width,
         height,
         {at(0x201, clickX, clickY), at(0x202, clickX, clickY)}},
        {"moves relative to the corner of a larger recorded screen",
         kMouseScreenCorner,
         width + 100,
         height + 50,
         {at(0x200, static_cast<uint32_t>(width + 100 - 300), static_cast<uint32_t>(height + 50 - 200)),
          at(0x200, static_cast<uint32_t>(width + 100 - 1), static_cast<uint32_t>(height + 50 - 1))}},
        {"moves beyond the screen's edges",
         kMouseAbsolute,
         width,
         height,
         {at(0x200, static_cast<uint32_t>(-50), 5), at(0x200, 5000, 0xFFFF)}},
    };
    for (const Case& c : cases) {
        stage.ClearEdit();
        ::SetFocus(stage.Edit());
        CPlayMacro macro;
        macro.withMouse = 1;
        macro.mouseMode = c.mode;
        macro.events = {{kRecPointerAtStart, 10, 10, 0, 0},
                        {kRecScreenSize, static_cast<uint32_t>(c.recordedWidth),
                         static_cast<uint32_t>(c.recordedHeight), 0, 0},
                        {kRecWindowContext, 0, 0, 0, 0}};
        macro.events.insert(macro.events.end(), c.mouse.begin(), c.mouse.end());
        macro.events.push_back(KeyRecord('M', true, 0));
        macro.events.push_back(KeyRecord('M', false, 0));
        RunPlayMacro(macro, ends.For(c.name));
        ASSERT_TRUE(WaitFor([&] { return ends.Count(c.name) == 1 && main.state == MainState::Tray; }))
            << c.name;
        EXPECT_EQ(stage.WaitForEditText("m"), "m") << c.name;
    }
}

} // namespace
} // namespace kv
