// After a macro's output the user is left with exactly the modifier keys they still hold: pressed
// again when the output released them while the user kept holding, released when the user let go of
// them meanwhile or when the output itself (a recording) left one down. Every output path is tried
// with a user who lets go of the hotkey's Control and Alt before the output, while it runs, or not at
// all. The user's keys are injected by this test without the program's tag, so the program takes them
// for the user's; the test reads the system's key state (GetAsyncKeyState) and asks the program what its
// hook library saw pass on to the system and takes the user to hold.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "macros/macro_kinds.h"
#include "macros/menu_macro.h"
#include "program_session_win.h"
#include "target_window_win.h"

namespace kv::e2e {
namespace {

constexpr DWORD kStartMs = 20000;
constexpr uint16_t kHotkeyControl = 0x02;
constexpr uint16_t kHotkeyAlt = 0x04;
constexpr uint16_t kCtrlAlt = kHotkeyControl | kHotkeyAlt;

const std::string kLongText = "The quick brown fox jumps over the lazy dog and keeps on running far";
const std::string kPasted = "Pasted text";

std::unique_ptr<CRootMacro> OutputTree() {
    auto root = std::make_unique<CRootMacro>();
    root->guid = NewMacroGuid();
    auto typed = MakeMacro<CPasteMacro>("Typed", VK_F7, kCtrlAlt);
    typed->text = kLongText;
    typed->typeKeys = 1;
    root->AddChild(std::move(typed));
    auto pasted = MakeMacro<CPasteMacro>("Pasted", VK_F6, kCtrlAlt);
    pasted->text = kPasted;
    root->AddChild(std::move(pasted));
    auto sequence = MakeMacro<CMenuMacro>("Sequence", VK_F5, kCtrlAlt);
    sequence->displayMode = kDisplaySequence;
    for (const char* piece : {"first step typed ", "second step typed"}) {
        auto step = MakeMacro<CPasteMacro>(piece);
        step->text = piece;
        step->typeKeys = 1;
        sequence->AddChild(std::move(step));
    }
    root->AddChild(std::move(sequence));
    // A recording that presses Shift and never lets it go, then types "a" keys 20 ms apart.
    auto played = MakeMacro<CPlayMacro>("Played", VK_F3, kCtrlAlt);
    played->events = {{0x80C9, 10, 10, 1000, 0}, {0x80C8, 1024, 768, 1000, 0}, {0x80CA, 0, 0, 1000, 0},
                      {WM_KEYDOWN, 0x2A00 | VK_SHIFT, 1, 1000, 0}};
    uint32_t time = 1000;
    for (int i = 0; i < 12; ++i) {
        played->events.push_back({WM_KEYDOWN, 0x1E00 | 'A', 1, time += 10, 0});
        played->events.push_back({WM_KEYUP, 0x1E00 | 'A', 1, time += 10, 0});
    }
    root->AddChild(std::move(played));
    return root;
}

void SendUserKey(WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ASSERT_EQ(::SendInput(1, &input, sizeof input), 1u);
}

// The held-modifier word of the keys GetAsyncKeyState reports down (left/right bits only).
uint32_t SystemModifiers() {
    constexpr struct {
        int vk;
        uint32_t bit;
    } kKeys[] = {{VK_LCONTROL, 0x100}, {VK_LMENU, 0x200},  {VK_LSHIFT, 0x400}, {VK_RCONTROL, 0x800},
                 {VK_RMENU, 0x1000},   {VK_RSHIFT, 0x2000}, {VK_LWIN, 0x4000},  {VK_RWIN, 0x8000}};
    uint32_t word = 0;
    for (const auto& key : kKeys) {
        if (::GetAsyncKeyState(key.vk) < 0) {
            word |= key.bit;
        }
    }
    return word;
}

std::string Describe(uint32_t word) {
    static const char* const kNames[] = {"LCtrl", "LAlt", "LShift", "RCtrl", "RAlt", "RShift", "LWin", "RWin"};
    std::string text;
    for (int bit = 0; bit < 8; ++bit) {
        if ((word >> (8 + bit) & 1) != 0) {
            text += std::string(text.empty() ? "" : "+") + kNames[bit];
        }
    }
    return text.empty() ? "none" : text;
}

// The three views agree on `expected`: the system's key state, and the program's hook library's
// views of what passed on to the system and of what the user holds.
::testing::AssertionResult ModifiersAre(const ProgramProcess& program, uint32_t expected) {
    const uint32_t system = SystemModifiers();
    const auto passed = static_cast<uint32_t>(program.Query(MainQuery::PassedModifiers)) & 0xFF00;
    const auto user = static_cast<uint32_t>(program.Query(MainQuery::UserModifiers)) & 0xFF00;
    if (system == expected && passed == expected && user == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected " << Describe(expected) << "; the system has "
                                         << Describe(system) << ", the program saw pass " << Describe(passed)
                                         << " and takes the user to hold " << Describe(user);
}

// A stand-in for a console window: the program pastes into a window of this class with a system
// command instead of keys.
class ConsoleStandIn {
public:
    ConsoleStandIn() {
        std::atomic<bool> ready{false};
        thread_ = std::thread([this, &ready] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &ConsoleStandIn::Proc;
            wc.hInstance = ::GetModuleHandleA(nullptr);
            wc.lpszClassName = "ConsoleWindowClass";
            ::RegisterClassA(&wc);
            window_ = ::CreateWindowExA(0, wc.lpszClassName, "Console", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60,
                                        300, 200, nullptr, nullptr, wc.hInstance, nullptr);
            threadId_ = ::GetCurrentThreadId();
            ready = true;
            MSG message;
            while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
                ::DispatchMessageA(&message);
            }
            ::DestroyWindow(window_);
        });
        WaitUntil([&] { return ready.load(); }, 5000);
    }
    ~ConsoleStandIn() {
        ::PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    ConsoleStandIn(const ConsoleStandIn&) = delete;
    ConsoleStandIn& operator=(const ConsoleStandIn&) = delete;

    HWND Window() const noexcept { return window_; }
    int Pastes() const noexcept { return pastes_.load(); }
    void Activate() {
        const bool attached = ::AttachThreadInput(::GetCurrentThreadId(), threadId_, TRUE) != FALSE;
        ::SetForegroundWindow(window_);
        if (attached) {
            ::AttachThreadInput(::GetCurrentThreadId(), threadId_, FALSE);
        }
        WaitUntil([&] { return ::GetForegroundWindow() == window_; }, 5000);
    }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == 0xFFF0) {
            ++pastes_;
            return 0;
        }
        return ::DefWindowProcA(window, message, wParam, lParam);
    }

    static inline std::atomic<int> pastes_{0};
    std::thread thread_;
    HWND window_ = nullptr;
    DWORD threadId_ = 0;
};

enum class Release { Before, During, Never };

const char* NameOf(Release release) {
    switch (release) {
    case Release::Before:
        return "let go before the output";
    case Release::During:
        return "let go while it runs";
    case Release::Never:
        return "held throughout";
    }
    return "";
}

constexpr uint32_t kHeldByUser = 0x100 | 0x200; // left Control and left Alt

class ModifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareProgramData(OutputTree());
        ASSERT_TRUE(program_.Start("-minimized"));
        ASSERT_NE(program_.WaitForMainWindow(kStartMs), nullptr);
    }
    void TearDown() override {
        for (WORD vk : {VK_MENU, VK_CONTROL, VK_SHIFT}) {
            SendUserKey(vk, true);
        }
        EXPECT_TRUE(program_.End());
    }

    // Presses Control+Alt+`key` as the user, releases `key`, and lets go of Control and Alt as
    // `release` says: before the output, once `started` holds, or not at all. Then waits for `ended`
    // and checks the modifiers: down exactly as the user holds them, and still so a moment later.
    template <class Started, class Ended>
    void PressAndCheck(WORD key, Release release, Started started, Ended ended) {
        SCOPED_TRACE(NameOf(release));
        ASSERT_TRUE(ModifiersAre(program_, 0)) << "a modifier was down before the hotkey";
        SendUserKey(VK_CONTROL, false);
        SendUserKey(VK_MENU, false);
        SendUserKey(key, false);
        SendUserKey(key, true);
        if (release == Release::Before) {
            SendUserKey(VK_MENU, true);
            SendUserKey(VK_CONTROL, true);
        } else if (release == Release::During) {
            const ULONGLONG start = ::GetTickCount64();
            while (!started() && ::GetTickCount64() - start < 10000) {
                ::Sleep(1); // polls closely: the output may be short
            }
            SendUserKey(VK_MENU, true);
            SendUserKey(VK_CONTROL, true);
        }
        ASSERT_TRUE(WaitUntil(ended, 15000)) << "the output did not end";
        const uint32_t expected = release == Release::Never ? kHeldByUser : 0;
        EXPECT_TRUE(WaitUntil([&] { return static_cast<bool>(ModifiersAre(program_, expected)); }, 5000))
            << ModifiersAre(program_, expected).message();
        GiveTimeToMisbehave(500);
        EXPECT_TRUE(ModifiersAre(program_, expected));
        if (release == Release::Never) {
            SendUserKey(VK_MENU, true);
            SendUserKey(VK_CONTROL, true);
            EXPECT_TRUE(WaitUntil([&] { return static_cast<bool>(ModifiersAre(program_, 0)); }, 5000))
                << ModifiersAre(program_, 0).message();
        }
    }

    ProgramProcess program_;
};

constexpr Release kReleases[] = {Release::Before, Release::During, Release::Never};

TEST_F(ModifierTest, TypedText) {
    TargetWindow target("Typing target");
    for (const Release release : kReleases) {
        target.Activate();
        target.SetEditText("");
        ASSERT_TRUE(program_.Follows(target.Window()));
        PressAndCheck(
            VK_F7, release, [&] { return !target.EditText().empty(); },
            [&] {
                return target.EditText() == kLongText &&
                       program_.Query(MainQuery::State) == static_cast<LONG_PTR>(MainState::Tray);
            });
        EXPECT_EQ(target.EditText(), kLongText);
    }
}

TEST_F(ModifierTest, PastedText) {
    TargetWindow target("Paste target");
    for (const Release release : kReleases) {
        target.Activate();
        target.SetEditText("");
        ASSERT_TRUE(program_.Follows(target.Window()));
        PressAndCheck(
            VK_F6, release, [&] { return !target.EditText().empty(); },
            [&] { return target.EditText() == kPasted; });
    }
}

TEST_F(ModifierTest, PasteIntoAConsole) {
    ConsoleStandIn console;
    for (const Release release : kReleases) {
        console.Activate();
        ASSERT_TRUE(program_.Follows(console.Window()));
        const int before = console.Pastes();
        PressAndCheck(
            VK_F6, release, [&] { return console.Pastes() > before; }, [&] { return console.Pastes() > before; });
    }
}

TEST_F(ModifierTest, Sequence) {
    TargetWindow target("Sequence target");
    const std::string expected = "first step typed second step typed";
    for (const Release release : kReleases) {
        target.Activate();
        target.SetEditText("");
        ASSERT_TRUE(program_.Follows(target.Window()));
        PressAndCheck(
            VK_F5, release, [&] { return !target.EditText().empty(); },
            [&] {
                return target.EditText() == expected && program_.Query(MainQuery::SequenceRunning) == 0 &&
                       program_.Query(MainQuery::State) == static_cast<LONG_PTR>(MainState::Tray);
            });
        EXPECT_EQ(target.EditText(), expected);
    }
}

TEST_F(ModifierTest, RecordingThatLeavesShiftDown) {
    TargetWindow target("Playback target");
    for (const Release release : kReleases) {
        target.Activate();
        target.SetEditText("");
        ASSERT_TRUE(program_.Follows(target.Window()));
        // The recording's keys go out without the hotkey's modifiers, however long the user holds
        // them: its own Shift makes every "a" a capital.
        bool played = false;
        const auto playing = [&] {
            played = played || program_.Query(MainQuery::State) == static_cast<LONG_PTR>(MainState::Playback);
            return played;
        };
        PressAndCheck(VK_F3, release, playing, [&] {
            return playing() && program_.Query(MainQuery::State) == static_cast<LONG_PTR>(MainState::Tray);
        });
        const std::string typed(12, 'A');
        EXPECT_TRUE(WaitUntil([&] { return target.EditText() == typed; }, 5000))
            << NameOf(release) << ": the edit holds \"" << target.EditText() << "\"";
    }
}

} // namespace
} // namespace kv::e2e
