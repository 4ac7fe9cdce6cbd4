// Recording under Wine with kvhook21 running: keys injected by another thread while the stage's edit
// has the focus are recorded and play back to the same text, clicks are recorded at their points,
// Control+Break ends the recording without being recorded and tells the main window, and no modifier
// stays down afterwards.

#include "actions/fake_main_window_win.h"
#include "actions/output_test_window_win.h"

#include "actions/output/output_host_win.h"
#include "actions/playback/playback_schedule.h"
#include "actions/playback/playback_thread_win.h"
#include "actions/recording/recorder_win.h"
#include "hooklib/kvhook.h"
#include "macros/macro_kinds.h"
#include "shell/app_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

namespace kv {
namespace {

using test::InjectFromThread;
using test::OutputStage;
using test::PumpUntil;
using test::UserKey;

bool IsKey(const EventMsg& e) {
    return e.message >= 0x100 && e.message <= 0x108;
}

std::vector<uint32_t> RecordedKeys(const EventArray& events) {
    std::vector<uint32_t> keys;
    for (const EventMsg& e : events) {
        if (IsKey(e)) {
            keys.push_back((e.message == 0x101 || e.message == 0x105 ? 0x100u : 0u) | (e.paramL & 0xFF));
        }
    }
    return keys;
}

std::vector<int> ModifiersDown() {
    std::vector<int> down;
    for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU,
                   VK_RMENU, VK_LWIN, VK_RWIN}) {
        if ((::GetAsyncKeyState(vk) & 0x8000) != 0) {
            down.push_back(vk);
        }
    }
    return down;
}

INPUT UserMouse(DWORD flags, int x, int y) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = (x * 65536 + ::GetSystemMetrics(SM_CXSCREEN) / 2) / ::GetSystemMetrics(SM_CXSCREEN);
    in.mi.dy = (y * 65536 + ::GetSystemMetrics(SM_CYSCREEN) / 2) / ::GetSystemMetrics(SM_CYSCREEN);
    in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
    return in;
}

class RecorderWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stage.Ready()) << "window, edit or hook library missing";
        ASSERT_NE(main.get(), nullptr);
        SetOutputMainWindow(main.get());
        ::SetForegroundWindow(stage.Window());
        ::SetFocus(stage.Edit());
    }
    void TearDown() override {
        StopRecording();
        main.ChangeState(MainState::Tray);
        InjectFromThread({UserKey(VK_LCONTROL, false), UserKey(VK_LSHIFT, false), UserKey(VK_LMENU, false)});
        SetOutputMainWindow(stage.Window());
    }
    // Plays `events` as a play macro and waits for its end.
    bool Play(const EventArray& events) {
        CPlayMacro macro;
        macro.events = events;
        ended = false;
        RunPlayMacro(macro, [this] { ended = true; });
        return PumpUntil([&] { return ended && main.state == MainState::Tray; }, 5000);
    }

    OutputStage stage;
    test::FakeMainWindow main{true};
    std::atomic<bool> ended{false};
};

TEST_F(RecorderWinTest, TypedKeysAreRecordedAndPlayBackToTheSameText) {
    EventArray stale;
    StartRecording(main.get(), stale);
    EventArray events;
    StartRecording(main.get(), events); // the first recording ends here
    EXPECT_TRUE(IsRecording());
    EXPECT_EQ(stale.size(), 3u);

    const std::vector<INPUT> typing = {UserKey(VK_LSHIFT, true),  UserKey('H', true),  UserKey('H', false),
                                       UserKey(VK_LSHIFT, false), UserKey('E', true),  UserKey('E', false),
                                       UserKey('L', true),        UserKey('L', false), UserKey('L', true),
                                       UserKey('L', false),       UserKey('O', true),  UserKey('O', false)};
    ASSERT_EQ(InjectFromThread(typing), typing.size());
    ASSERT_EQ(stage.WaitForEditText("Hello"), "Hello");
    ASSERT_TRUE(PumpUntil([&] { return RecordedKeys(events).size() == typing.size(); }, 2000));
    StopRecording();
    EXPECT_FALSE(IsRecording());
    EXPECT_EQ(stale.size(), 3u) << "the stopped recording got nothing more";

    // The recording: pointer, screen, the stage as the active window, then the keys in order.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].message, kRecPointerAtStart);
    EXPECT_EQ(events[1],
              (EventMsg{kRecScreenSize, static_cast<uint32_t>(::GetSystemMetrics(SM_CXSCREEN)),
                        static_cast<uint32_t>(::GetSystemMetrics(SM_CYSCREEN)), events[1].time, 0}));
    RECT rect = {};
    ::GetWindowRect(::GetForegroundWindow(), &rect);
    EXPECT_EQ(events[2], (EventMsg{kRecWindowContext, static_cast<uint32_t>(rect.left),
                                   static_cast<uint32_t>(rect.top), events[2].time, 0}));
    const std::vector<uint32_t> expectedKeys = {0xA0, 'H',         0x100 | 'H', 0x1A0,
                                                'E',  0x100 | 'E', 'L',         0x100 | 'L',
                                                'L',  0x100 | 'L', 'O',         0x100 | 'O'};
    EXPECT_EQ(RecordedKeys(events), expectedKeys);
    EXPECT_TRUE(std::is_sorted(events.begin() + 3, events.end(),
                               [](const EventMsg& a, const EventMsg& b) { return a.time < b.time; }));
    for (const EventMsg& e : events) {
        if (IsKey(e)) {
            EXPECT_EQ(e.paramL >> 8, ::MapVirtualKeyA(e.paramL & 0xFF, MAPVK_VK_TO_VSC))
                << "scan of " << e.paramL;
            EXPECT_EQ(e.paramH, 1u);
        }
    }

    // Reports that come after the stop are not recorded.
    const size_t recorded = events.size();
    ASSERT_EQ(InjectFromThread({UserKey('Z', true), UserKey('Z', false)}), 2u);
    test::PumpWhileGivingTimeToMisbehave(100);
    EXPECT_EQ(events.size(), recorded);

    stage.ClearEdit();
    ASSERT_TRUE(Play(events));
    EXPECT_EQ(stage.WaitForEditText("Hello"), "Hello");
    EXPECT_EQ(ModifiersDown(), std::vector<int>{});
}

TEST_F(RecorderWinTest, AnEmptyRecordingPlaysAsNothingAndEnds) {
    EventArray events;
    StartRecording(main.get(), events);
    StopRecording();
    ASSERT_EQ(events.size(), 3u);
    stage.ClearEdit();
    ASSERT_TRUE(Play(events));
    EXPECT_EQ(main.received, (std::vector<WPARAM>{3, 1}));
    EXPECT_EQ(stage.WaitForEditText(""), "");
}

TEST_F(RecorderWinTest, ControlBreakEndsTheRecordingWithoutBeingRecorded) {
    // The hotkey that started the recording is still held: Control and Alt.
    ASSERT_EQ(InjectFromThread({UserKey(VK_LCONTROL, true), UserKey(VK_LMENU, true)}), 2u);
    EventArray events;
    StartRecording(main.get(), events);
    ASSERT_EQ(InjectFromThread({UserKey(VK_LMENU, false), UserKey(VK_LCONTROL, false), UserKey('Q', true),
                                UserKey('Q', false), UserKey(VK_LCONTROL, true), UserKey(VK_CANCEL, true),
                                UserKey(VK_CANCEL, false), UserKey(VK_LCONTROL, false)}),
              8u);
    ASSERT_TRUE(PumpUntil([&] { return !main.received.empty(); }, 2000));
    test::PumpWhileGivingTimeToMisbehave(100);
    EXPECT_FALSE(IsRecording());
    EXPECT_EQ(main.received, (std::vector<WPARAM>{2}));
    EXPECT_EQ(::HookFlagsChange(0, 0) & kvhook::kFlagRecording, 0u);

    // The user's releases of the hotkey's modifiers and the typed key are there; nothing from
    // Control+Break on, and none of the program's own neutralising keys.
    const std::vector<uint32_t> expectedKeys = {0x1A4, 0x1A2, 'Q', 0x100 | 'Q', 0xA2};
    EXPECT_EQ(RecordedKeys(events), expectedKeys);
    EXPECT_EQ(ModifiersDown(), std::vector<int>{});
    EXPECT_EQ(stage.keyMenus, 0) << "letting go of the hotkey opened the focused window's menu";
}

TEST_F(RecorderWinTest, ClicksAreRecordedAtTheirPoints) {
    RECT edit = {};
    ::GetWindowRect(stage.Edit(), &edit);
    const int x = edit.left + 30;
    const int y = edit.top + 20;
    EventArray events;
    StartRecording(main.get(), events);
    const std::vector<INPUT> click = {UserMouse(MOUSEEVENTF_MOVE, x, y),
                                      UserMouse(MOUSEEVENTF_LEFTDOWN, x, y),
                                      UserMouse(MOUSEEVENTF_LEFTUP, x, y)};
    ASSERT_EQ(InjectFromThread(click), click.size());
    ASSERT_TRUE(PumpUntil(
        [&] {
            return std::any_of(events.begin(), events.end(),
                               [](const EventMsg& e) { return e.message == 0x202; });
        },
        2000));
    StopRecording();

    std::vector<EventMsg> buttons;
    std::copy_if(events.begin(), events.end(), std::back_inserter(buttons),
                 [](const EventMsg& e) { return e.message == 0x201 || e.message == 0x202; });
    ASSERT_EQ(buttons.size(), 2u);
    for (const EventMsg& b : buttons) {
        EXPECT_LE(std::abs(static_cast<int>(b.paramL) - x), 1) << b.message;
        EXPECT_LE(std::abs(static_cast<int>(b.paramH & 0xFFFF) - y), 1) << b.message;
        EXPECT_EQ(b.paramH >> 16, 0u) << b.message;
    }
    EXPECT_LE(buttons[0].time, buttons[1].time);
    // The click activated a window of this process: no new window context.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const EventMsg& e) { return e.message == kRecWindowContext; }),
              1);
}

} // namespace
} // namespace kv
