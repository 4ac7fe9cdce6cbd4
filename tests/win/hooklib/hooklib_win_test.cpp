// kvhook21.dll under Wine, loaded by ordinal at start like the program loads it. Keys and mouse
// events are injected with SendInput by a second thread (the injecting thread waits for the hooks,
// which send to windows of this thread). A witness hook installed before the library's hooks sees
// exactly the events the library passes on.

#include "dead_keys_win.h"
#include "hook_handles_win.h"
#include "hook_protocol.h"
#include "injection_tags.h"
#include "kvhook.h"
#include "user_objects_win.h"

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace kvhook {
namespace {

// Scan codes fed to SendInput. kScanNoVk is injected either with virtual key 0xFF or with
// KEYEVENTF_SCANCODE alone, and the hotkey tests expect the library to report that key as 0x6AFF:
// the scan code in the high byte and 0xFF in the low byte.
constexpr WORD kScanNoVk = 0x6A;
constexpr WORD kScanA = 0x1E;
constexpr WORD kScanB = 0x30;
constexpr WORD kScanControl = 0x1D;
constexpr WORD kScanAlt = 0x38;
constexpr WORD kScanShift = 0x2A;

// One message as a Recorder saw it. sent is true when the message arrived through SendMessage
// (InSendMessage) and false when it was posted, which lets tests tell sent confirmations from
// posted reports.
struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool sent;
};

// Collects what a window receives.
class Recorder {
public:
    // The static initializer registers the window class once per process. this is passed as the
    // creation parameter so Proc can find the object from the window's first messages on.
    Recorder() {
        static const ATOM cls = [] {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = &Recorder::Proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "KvHookTestRecorder";
            return RegisterClassA(&wc);
        }();
        window_.reset(CreateWindowExA(0, MAKEINTATOM(cls), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), this));
    }
    // Copying is forbidden because the window stores this object's address in its user data, so
    // messages would keep going to the original.
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    HWND get() const { return window_.get(); }
    // The window in the form that HookStart, KeyObserverSet and MouseObserverSet take.
    std::uint32_t arg() const { return KvHookWindowArg(window_.get()); }
    // Returns every recorded message with this number, in arrival order, or an empty vector when
    // none arrived.
    std::vector<Message> Of(UINT msg) const {
        std::vector<Message> out;
        for (const Message& m : messages_) {
            if (m.msg == msg) {
                out.push_back(m);
            }
        }
        return out;
    }
    void Clear() { messages_.clear(); }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        // WM_NCCREATE comes early and carries the CREATESTRUCT that holds the this pointer.
        // Messages before it find no user data, so self is null and they go to DefWindowProc.
        if (msg == WM_NCCREATE) {
            SetWindowLongPtrA(
                hwnd, GWLP_USERDATA,
                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        }
        auto* self = reinterpret_cast<Recorder*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        // Only WM_HOTKEY and messages at WM_APP and above are recorded. All other traffic keeps
        // its default handling.
        if (self != nullptr && (msg == WM_HOTKEY || msg >= WM_APP)) {
            self->messages_.push_back({msg, wParam, lParam, InSendMessage() != FALSE});
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }

    kv::UniqueHwnd window_;
    std::vector<Message> messages_;
};

// Copies of the hook structures' fields, kept because the structure a hook receives is only valid
// during that call.
struct SeenKey {
    DWORD vk, scan, flags, time;
    ULONG_PTR extra;
};
struct SeenMouse {
    WPARAM message;
    POINT pt;
    ULONG_PTR extra;
};

// The witness: low-level hooks of the test thread, installed before the library's.
std::vector<SeenKey>* g_seenKeys = nullptr;
// These point at the fixture's vectors between SetUp and TearDown and are null otherwise, so a
// hook call outside a test records nothing.
std::vector<SeenMouse>* g_seenMouse = nullptr;

// Low-level hooks run in reverse order of installation. The library's hooks, installed later by
// HookStart, therefore see each event first, and anything they swallow never reaches this
// function.
LRESULT CALLBACK WitnessKeyboard(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && g_seenKeys != nullptr) {
        const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        g_seenKeys->push_back({k->vkCode, k->scanCode, k->flags, k->time, k->dwExtraInfo});
    }
    // Passing the event on keeps the chain intact; the witness only observes.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK WitnessMouse(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && g_seenMouse != nullptr) {
        const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        g_seenMouse->push_back({wParam, m->pt, m->dwExtraInfo});
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Dispatches this thread's messages until `done` or the time is up; true when done. `wake`, when
// given, is a handle whose signal ends a wait early.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs, HANDLE wake = nullptr) {
    // This thread's low-level hooks are called through its message queue, so this loop must keep
    // dispatching while the other thread injects, or SendInput there would stall on the hooks.
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
        if (done()) {
            return true;
        }
        // Unsigned subtraction stays correct across a wrap of GetTickCount. Example: with a 50 ms
        // limit and 20 ms gone, the wait below lasts at most 30 ms and ends early on new input, a
        // new message or a signal on wake.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= limitMs) {
            return false;
        }
        // With no wake handle the count is 0, so only the queue ends the wait. QS_ALLINPUT also
        // covers the sent messages that carry hook calls.
        MsgWaitForMultipleObjects(wake != nullptr ? 1 : 0, &wake, FALSE, limitMs - elapsed, QS_ALLINPUT);
    }
}

INPUT KeyInput(WORD vk, WORD scan, DWORD flags, ULONG_PTR extra = 0) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan;
    in.ki.dwFlags = flags;
    in.ki.dwExtraInfo = extra;
    return in;
}

INPUT MouseMove(LONG dx, LONG dy, ULONG_PTR extra = 0) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.dwFlags = MOUSEEVENTF_MOVE;
    in.mi.dwExtraInfo = extra;
    return in;
}

struct InjectJob {
    std::vector<INPUT> inputs;
    std::atomic<UINT> sent{0};
};

// SendInput returns the number of events it inserted: 1 here, or 0 when the event is blocked. The
// sum tells the test how many events reached the system.
DWORD WINAPI InjectThread(void* param) {
    auto* job = static_cast<InjectJob*>(param);
    UINT total = 0;
    for (INPUT& in : job->inputs) { // one at a time, as the program's output does
        total += SendInput(1, &in, sizeof(INPUT));
    }
    // Written once, before the thread ends; Inject reads it only after the thread handle is
    // signalled.
    job->sent = total;
    return 0;
}

// Injects from a second thread while this thread keeps dispatching; returns the number of events sent.
UINT Inject(std::vector<INPUT> inputs) {
    // job lives on this stack and the thread reaches it through a pointer, so the thread must end
    // before this function returns.
    InjectJob job;
    job.inputs = std::move(inputs);
    UniqueKernelHandle thread(CreateThread(nullptr, 0, InjectThread, &job, 0, nullptr));
    // A failed thread start reports 0 events, which fails each caller's assertion on the count.
    if (!thread) {
        return 0;
    }
    const HANDLE h = thread.get();
    // The thread handle is both the end condition and the wake handle, so the pump returns as soon
    // as the thread exits instead of waiting out its time slice.
    const bool ended = PumpUntil([h] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }, 10000, h);
    EXPECT_TRUE(ended) << "the injecting thread did not finish";
    if (!ended) {
        WaitForSingleObject(h, 10000);
    }
    // The hooks may post messages after the last SendInput has returned. A 50 ms pump with a
    // condition that is never true dispatches those before the test reads the recorders.
    PumpUntil([] { return false; }, 50); // what the hooks posted last
    return job.sent;
}

// A press and then a release of one key with the same flags. The two extra values let a test tag
// the press and the release differently, for example kInjectTagOrdinary and then kInjectTagEnd.
std::vector<INPUT> Tap(WORD vk, WORD scan, DWORD flags = 0, ULONG_PTR downExtra = 0, ULONG_PTR upExtra = 0) {
    return {KeyInput(vk, scan, flags, downExtra), KeyInput(vk, scan, flags | KEYEVENTF_KEYUP, upExtra)};
}

class HookLibraryTest : public ::testing::Test {
protected:
    // The witnesses are hooked before any HookStart so they sit behind the library in the chain.
    // HookFlagsChange(0, 0xFFFFFFFF) clears every flag a previous test may have left.
    void SetUp() override {
        g_seenKeys = &seenKeys;
        g_seenMouse = &seenMouse;
        witnessKeyboard_.reset(
            SetWindowsHookExA(WH_KEYBOARD_LL, WitnessKeyboard, GetModuleHandleA(nullptr), 0));
        witnessMouse_.reset(SetWindowsHookExA(WH_MOUSE_LL, WitnessMouse, GetModuleHandleA(nullptr), 0));
        ASSERT_TRUE(witnessKeyboard_ && witnessMouse_);
        ASSERT_NE(target.get(), nullptr);
        ASSERT_NE(observer.get(), nullptr);
        HookFlagsChange(0, 0xFFFFFFFF);
    }
    // The library's hooks and observers stop first. The claims are given back next, because they
    // outlive the test inside the library, and then the flags are cleared. The witness pointers
    // are nulled only after their hooks are gone.
    void TearDown() override {
        HookStop();
        KeyObserverStop();
        MouseObserverStop();
        for (const auto& [key, mods] : claims_) {
            HookHotkeyRemove(key, mods);
        }
        HookFlagsChange(0, 0xFFFFFFFF);
        witnessKeyboard_.reset();
        witnessMouse_.reset();
        g_seenKeys = nullptr;
        g_seenMouse = nullptr;
    }

    // HookHotkeyAdd answers 1 on success. The claim is remembered so TearDown removes it even when
    // an assertion ends the test early; removing a claim that is already gone there only returns
    // 0.
    void Claim(std::uint32_t key, std::uint32_t mods) {
        ASSERT_EQ(HookHotkeyAdd(key, mods), 1u);
        claims_.emplace_back(key, mods);
    }
    void Clear() {
        seenKeys.clear();
        seenMouse.clear();
        target.Clear();
        observer.Clear();
    }
    // True when the witness saw an event with this scan code in the given direction, judged by
    // LLKHF_UP.
    bool WitnessSawScan(DWORD scan, bool up) const {
        for (const SeenKey& k : seenKeys) {
            if (k.scan == scan && ((k.flags & LLKHF_UP) != 0) == up) {
                return true;
            }
        }
        return false;
    }

    Recorder target;
    Recorder observer;
    std::vector<SeenKey> seenKeys;
    std::vector<SeenMouse> seenMouse;

private:
    UniqueHook witnessKeyboard_;
    UniqueHook witnessMouse_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> claims_;
};

// One way of injecting the key that has no virtual key. what is a label, vk and flags go to
// KeyInput, and claimedKey is the code the test claims for this form.
struct NoVkForm {
    const char* what;
    WORD vk;
    DWORD flags;
    std::uint32_t claimedKey;
};

class KeyWithoutVirtualKey : public HookLibraryTest, public ::testing::WithParamInterface<NoVkForm> {};

// Under either code the claim catches the injected key. The hotkey arrives as WM_HOTKEY with
// lParam = key << 16 | modifiers, and the key is given as 0x6AFF for both forms.
TEST_P(KeyWithoutVirtualKey, ClaimedThroughTheLibraryArrivesAsHotkeyAndIsSwallowed) {
    const NoVkForm form = GetParam();
    Claim(form.claimedKey, kModControl);
    ASSERT_EQ(HookStart(target.arg()), 1u);

    // Four events: left Control down, the key down, the key up, and Control up. That is why Inject
    // must report 4.
    auto pressWithControl = [&] {
        std::vector<INPUT> in{KeyInput(VK_LCONTROL, kScanControl, 0)};
        for (const INPUT& k : Tap(form.vk, kScanNoVk, form.flags)) {
            in.push_back(k);
        }
        in.push_back(KeyInput(VK_LCONTROL, kScanControl, KEYEVENTF_KEYUP));
        return in;
    };
    ASSERT_EQ(Inject(pressWithControl()), 4u);
    const auto hotkeys = target.Of(WM_HOTKEY);
    ASSERT_EQ(hotkeys.size(), 1u);
    EXPECT_EQ(hotkeys[0].wParam, kHookHotkeyId);
    EXPECT_EQ(static_cast<std::uint32_t>(hotkeys[0].lParam), (0x6AFFu << 16) | kModControl);
    EXPECT_FALSE(WitnessSawScan(kScanNoVk, false)) << "the press was not swallowed";
    EXPECT_FALSE(WitnessSawScan(kScanNoVk, true)) << "the release was not swallowed";
    // Control itself is not claimed, so its press passes while the key between press and release
    // is swallowed.
    EXPECT_TRUE(WitnessSawScan(kScanControl, false));

    // Without Control it is another combination: it passes.
    Clear();
    ASSERT_EQ(Inject(Tap(form.vk, kScanNoVk, form.flags)), 2u);
    EXPECT_TRUE(target.Of(WM_HOTKEY).empty());
    EXPECT_TRUE(WitnessSawScan(kScanNoVk, false));

    // Given back (either form of the key names it), it passes with Control too.
    Clear();
    // Removing by the other code succeeds, and a second removal by the claimed code then finds
    // nothing, so both codes name one claim. For claimedKey 0x6AFF the call uses 0x16A, and the
    // other way round.
    ASSERT_EQ(HookHotkeyRemove(form.claimedKey == 0x6AFF ? 0x16A : 0x6AFF, kModControl), 1u);
    ASSERT_EQ(HookHotkeyRemove(form.claimedKey, kModControl), 0u);
    ASSERT_EQ(Inject(pressWithControl()), 4u);
    EXPECT_TRUE(target.Of(WM_HOTKEY).empty());
    EXPECT_TRUE(WitnessSawScan(kScanNoVk, false));
    EXPECT_TRUE(WitnessSawScan(kScanNoVk, true));
}

// The name generator returns fixed identifiers because test names may hold only letters, digits
// and underscores, which the what text does not satisfy.
INSTANTIATE_TEST_SUITE_P(Forms, KeyWithoutVirtualKey,
                         ::testing::Values(NoVkForm{"vk 0xFF with its scan code", 0xFF, 0, 0x6AFF},
                                           NoVkForm{"scan code only", 0, KEYEVENTF_SCANCODE, 0x16A}),
                         [](const auto& p) { return p.param.vk == 0 ? "ScanCodeOnly" : "VkFFAndScan"; });

TEST_F(HookLibraryTest, KeyReportsReachTheObserverWithTheDocumentedBits) {
    KeyObserverSet(observer.arg());
    HookFlagsChange(kFlagTypedChars, 0); // the typed character in bits 8-15
    ASSERT_EQ(HookStart(target.arg()), 1u);
    std::vector<INPUT> in = Tap('A', kScanA);
    for (const INPUT& k : Tap(VK_RIGHT, 0x4D, KEYEVENTF_EXTENDEDKEY)) {
        in.push_back(k);
    }
    in.push_back(KeyInput(VK_LMENU, kScanAlt, 0));
    for (const INPUT& k : Tap('B', kScanB)) {
        in.push_back(k);
    }
    in.push_back(KeyInput(VK_LMENU, kScanAlt, KEYEVENTF_KEYUP));
    ASSERT_EQ(Inject(in), 8u);

    // Eight events give eight posted reports in the witness's order, so report i pairs with
    // seenKeys[i]. Each report's lParam is that event's time.
    const auto reports = observer.Of(kMsgKeyReport);
    ASSERT_EQ(reports.size(), 8u);
    ASSERT_EQ(seenKeys.size(), 8u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_FALSE(reports[i].sent);
        EXPECT_EQ(static_cast<DWORD>(reports[i].lParam), seenKeys[i].time) << i;
    }
    auto word = [&](std::size_t i) { return static_cast<std::uint32_t>(reports[i].wParam); };
    // Only the press of A types a character ('a', since no Shift is held). The release and the
    // arrow key carry nothing in bits 8-15.
    EXPECT_EQ(word(0), 'A' | 'a' << 8 | kScanA << 16);
    EXPECT_EQ(word(1), 'A' | kScanA << 16 | kKeyWordReleased);
    EXPECT_EQ(word(2), VK_RIGHT | 0x4Du << 16 | kKeyWordExtended);
    EXPECT_EQ(word(3), VK_RIGHT | 0x4Du << 16 | kKeyWordExtended | kKeyWordReleased);
    // Under Alt the typed-character bits 8-15 are masked out and not compared. Of the Alt press
    // only the vk byte is checked, and the Alt release (report 7) is not checked.
    EXPECT_EQ(word(4) & 0xFF, static_cast<std::uint32_t>(VK_LMENU));
    EXPECT_EQ(word(5) & ~0xFF00u, 'B' | kScanB << 16 | kKeyWordAlt);
    EXPECT_EQ(word(6) & ~0xFF00u, 'B' | kScanB << 16 | kKeyWordAlt | kKeyWordReleased);

    Clear();
    // After KeyObserverStop the hook still runs and lets keys through, but no reports reach the
    // observer.
    KeyObserverStop();
    ASSERT_EQ(Inject(Tap('A', kScanA)), 2u);
    EXPECT_TRUE(observer.Of(kMsgKeyReport).empty());
    EXPECT_EQ(seenKeys.size(), 2u);
}

TEST_F(HookLibraryTest, FlagsChangeAsAskedAndTellWhetherTheHookRuns) {
    // HookFlagsChange(set, clear) clears first, then sets, and returns the old flags, with
    // kFlagNoHook added while the hooks are not running. Trace: 0 becomes 0x09; then 0x09 with
    // 0x08 cleared and 0x28 set gives 0x29, which the third call returns. Once the hooks run,
    // kFlagNoHook is absent. 0x400 is not kept, since the next call still reports 0x29. Clearing
    // everything and setting 0x04 leaves 0x04 after HookStop.
    EXPECT_EQ(HookFlagsChange(0x09, 0), kFlagNoHook);
    EXPECT_EQ(HookFlagsChange(0x28, 0x08), kFlagNoHook | 0x09);
    EXPECT_EQ(HookFlagsChange(0, 0), kFlagNoHook | 0x29);
    ASSERT_EQ(HookStart(0), 1u);
    EXPECT_EQ(HookFlagsChange(0x400, 0), 0x29u);
    EXPECT_EQ(HookFlagsChange(0x04, 0xFFFFFFFF), 0x29u);
    HookStop();
    EXPECT_EQ(HookFlagsChange(0, 0), kFlagNoHook | 0x04);
}

TEST_F(HookLibraryTest, AvailabilityTestFlagSwallowsEveryEvent) {
    // The test opens the key monitoring event by its name so it can see whether the event gets
    // signalled.
    const UniqueKernelHandle keyMon = CreateUserEvent(kKeyMonEventName);
    ASSERT_TRUE(keyMon);
    Claim('A', 0);
    KeyObserverSet(observer.arg());
    MouseObserverSet(observer.arg());
    // With every other flag cleared, kFlagSwallowAll makes the hooks swallow every key and mouse
    // event, claimed or not, and report none of them.
    HookFlagsChange(kFlagSwallowAll, 0xFFFFFFFF);
    ASSERT_EQ(HookStart(target.arg()), 1u);

    std::vector<INPUT> in = Tap('A', kScanA);
    for (const INPUT& k : Tap('B', kScanB, 0, kInjectTagOrdinary, kInjectTagEnd)) {
        in.push_back(k);
    }
    in.push_back(MouseMove(3, 4));
    ASSERT_EQ(Inject(in), 5u);
    EXPECT_TRUE(seenKeys.empty());
    EXPECT_TRUE(seenMouse.empty());
    EXPECT_TRUE(target.Of(WM_HOTKEY).empty());
    EXPECT_TRUE(observer.Of(kMsgKeyReport).empty());
    // The release tagged kInjectTagEnd is swallowed as well, yet the event is signalled, so the
    // end tag is noticed before the swallowing.
    EXPECT_EQ(WaitForSingleObject(keyMon.get(), 0), WAIT_OBJECT_0) << "the end tag passed the hook unseen";

    // Greedy mode carries the same bit and swallows nothing but claimed keys.
    Clear();
    // With kFlagGreedy also set, the unclaimed B and the move pass: both keys and the move reach
    // the witness.
    HookFlagsChange(kFlagSwallowAll | kFlagGreedy, 0xFFFFFFFF);
    ASSERT_EQ(Inject({KeyInput('B', kScanB, 0), KeyInput('B', kScanB, KEYEVENTF_KEYUP), MouseMove(3, 4)}),
              3u);
    EXPECT_EQ(seenKeys.size(), 2u);
    EXPECT_EQ(seenMouse.size(), 1u);
}

TEST_F(HookLibraryTest, OwnTaggedKeysAreConfirmedWhileTrackedAndNeverTakenForTheUsers) {
    const UniqueKernelHandle keyMon = CreateUserEvent(kKeyMonEventName);
    ASSERT_TRUE(keyMon);
    // The named event may still be signalled from an earlier test, so it is reset first and only a
    // new signal counts.
    ResetEvent(keyMon.get());
    Claim('A', 0);
    KeyObserverSet(observer.arg());
    ASSERT_EQ(HookStart(target.arg()), 1u);
    // kFlagConfirm is set after HookStart, so flags can change while the hooks run.
    HookFlagsChange(kFlagConfirm, 0);

    ASSERT_EQ(Inject(Tap('A', kScanA, 0, kInjectTagOrdinary, kInjectTagEnd)), 2u);
    // Each tagged key event gets a sent kMsgKeyConfirm. wParam holds the vk, and lParam holds scan
    // << 16, plus kKeyWordReleased for the release. The end tag on the release signals the event.
    const auto confirmations = observer.Of(kMsgKeyConfirm);
    ASSERT_EQ(confirmations.size(), 2u);
    for (const Message& m : confirmations) {
        EXPECT_TRUE(m.sent);
        EXPECT_EQ(m.wParam, static_cast<WPARAM>('A'));
    }
    EXPECT_EQ(static_cast<std::uint32_t>(confirmations[0].lParam), kScanA << 16);
    EXPECT_EQ(static_cast<std::uint32_t>(confirmations[1].lParam), kScanA << 16 | kKeyWordReleased);
    EXPECT_EQ(WaitForSingleObject(keyMon.get(), 0), WAIT_OBJECT_0);
    // A claimed key tagged as the program's own neither fires the hotkey nor is reported, and it
    // is not swallowed either.
    EXPECT_TRUE(target.Of(WM_HOTKEY).empty()) << "the program's own key ran a hotkey";
    EXPECT_TRUE(observer.Of(kMsgKeyReport).empty());
    EXPECT_EQ(seenKeys.size(), 2u) << "the program's own keys must reach the target";

    // Untracked: the user's key is reported, the program's own keys are not.
    Clear();
    HookFlagsChange(0, kFlagConfirm);
    // Two tagged B events come first, then two untagged ones. Only the untagged pair is reported,
    // so the first report's time matches seenKeys[2], the first untagged event the witness saw.
    std::vector<INPUT> in = Tap('B', kScanB, 0, kInjectTagOrdinary, kInjectTagOrdinary);
    for (const INPUT& k : Tap('B', kScanB)) {
        in.push_back(k);
    }
    ASSERT_EQ(Inject(in), 4u);
    EXPECT_TRUE(observer.Of(kMsgKeyConfirm).empty());
    const auto reports = observer.Of(kMsgKeyReport);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(static_cast<DWORD>(reports[0].lParam), seenKeys[2].time);
    EXPECT_EQ(WaitForSingleObject(keyMon.get(), 0), WAIT_TIMEOUT) << "signalled without an end tag";
}

TEST_F(HookLibraryTest, OwnMouseEventsAreConfirmedAndTheUsersAreReportedWhileRecording) {
    const UniqueKernelHandle mouseMon = CreateUserEvent(kMouseMonEventName);
    ASSERT_TRUE(mouseMon);
    // Reset so that only a signal raised during this test counts.
    ResetEvent(mouseMon.get());
    MouseObserverSet(observer.arg());
    ASSERT_EQ(HookStart(target.arg()), 1u);

    // Clears every flag and sets both confirm flags. The move tagged kInjectTagEnd gets one sent
    // confirmation whose lParam packs the point the witness saw: y in the high 16 bits and x in
    // the low 16 bits. For example, (100, 200) gives 200 << 16 | 100 = 0x00C80064.
    HookFlagsChange(kFlagConfirm | kFlagConfirmMouse, 0xFFFFFFFF);
    ASSERT_EQ(Inject({MouseMove(7, 9, kInjectTagEnd)}), 1u);
    const auto confirmations = observer.Of(kMsgMouseConfirm);
    ASSERT_EQ(confirmations.size(), 1u);
    ASSERT_EQ(seenMouse.size(), 1u);
    EXPECT_TRUE(confirmations[0].sent);
    EXPECT_EQ(confirmations[0].wParam, static_cast<WPARAM>(WM_MOUSEMOVE));
    const POINT pt = seenMouse[0].pt;
    EXPECT_EQ(static_cast<std::uint32_t>(confirmations[0].lParam),
              (static_cast<std::uint32_t>(pt.y) & 0xFFFF) << 16 |
                  (static_cast<std::uint32_t>(pt.x) & 0xFFFF));
    EXPECT_EQ(WaitForSingleObject(mouseMon.get(), 0), WAIT_OBJECT_0);

    Clear();
    // With kFlagRecording alone, the tagged move is left out. The user's move yields two reports:
    // first one with wParam kMouseReportTime, then the move with its packed point.
    HookFlagsChange(kFlagRecording, 0xFFFFFFFF);
    ASSERT_EQ(Inject({MouseMove(5, 5, kInjectTagOrdinary), MouseMove(-2, 3)}), 2u);
    const auto reports = observer.Of(kMsgMouseReport);
    ASSERT_EQ(reports.size(), 2u) << "only the user's move is recorded";
    ASSERT_EQ(seenMouse.size(), 2u);
    EXPECT_EQ(reports[0].wParam, static_cast<WPARAM>(kMouseReportTime));
    EXPECT_EQ(reports[1].wParam, static_cast<WPARAM>(WM_MOUSEMOVE));
    const POINT user = seenMouse[1].pt;
    EXPECT_EQ(static_cast<std::uint32_t>(reports[1].lParam),
              (static_cast<std::uint32_t>(user.y) & 0xFFFF) << 16 |
                  (static_cast<std::uint32_t>(user.x) & 0xFFFF));
}

TEST_F(HookLibraryTest, ModifierViewsFollowTheSystemAndTheUserApart) {
    ASSERT_EQ(HookStart(target.arg()), 1u);
    // The state both views are expected to report while only left Control is held.
    constexpr std::uint32_t kLeftControl = 0x0002 | 0x0100;
    // The user presses left Control: both views have it.
    ASSERT_EQ(Inject({KeyInput(VK_LCONTROL, 0x1D, 0)}), 1u);
    // HookModifierState(0) follows every modifier event, the program's own included.
    // HookModifierState(1) follows only the untagged ones.
    EXPECT_EQ(HookModifierState(0), kLeftControl);
    EXPECT_EQ(HookModifierState(1), kLeftControl);
    // The program's own release: gone for the system, still held by the user.
    ASSERT_EQ(Inject({KeyInput(VK_CONTROL, 0x1D, KEYEVENTF_KEYUP, kInjectTagOrdinary)}), 1u);
    EXPECT_EQ(HookModifierState(0), 0u);
    EXPECT_EQ(HookModifierState(1), kLeftControl);
    // The user lets go.
    ASSERT_EQ(Inject({KeyInput(VK_LCONTROL, 0x1D, KEYEVENTF_KEYUP)}), 1u);
    EXPECT_EQ(HookModifierState(0), 0u);
    EXPECT_EQ(HookModifierState(1), 0u);
    HookStop();
    // While stopped, view 1 reports 0xFFFFFFFF instead of a state.
    EXPECT_EQ(HookModifierState(1), 0xFFFFFFFFu) << "nothing is known while the hooks are stopped";
}

TEST_F(HookLibraryTest, HotkeysTakeTheModifiersTheUserHoldsNotTheProgramsOutput) {
    // The same key is claimed with and without Control, so whichever claim fires shows which
    // modifiers the hook counted.
    Claim(0x6AFF, 0);
    Claim(0x6AFF, kModControl);
    ASSERT_EQ(HookStart(target.arg()), 1u);
    // The program's output holds Shift while the user presses the key alone.
    ASSERT_EQ(Inject({KeyInput(VK_SHIFT, kScanShift, 0, kInjectTagOrdinary)}), 1u);
    ASSERT_EQ(Inject(Tap(0xFF, kScanNoVk, 0)), 2u);
    ASSERT_EQ(Inject({KeyInput(VK_SHIFT, kScanShift, KEYEVENTF_KEYUP, kInjectTagOrdinary)}), 1u);
    auto hotkeys = target.Of(WM_HOTKEY);
    ASSERT_EQ(hotkeys.size(), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(hotkeys[0].lParam), 0x6AFFu << 16);

    // The user holds Control, which the program's output has released meanwhile.
    Clear();
    // The user's untagged Control press stays in the user's view after the tagged release, so the
    // claim with kModControl fires.
    ASSERT_EQ(Inject({KeyInput(VK_LCONTROL, kScanControl, 0)}), 1u);
    ASSERT_EQ(Inject({KeyInput(VK_CONTROL, kScanControl, KEYEVENTF_KEYUP, kInjectTagOrdinary)}), 1u);
    ASSERT_EQ(Inject(Tap(0xFF, kScanNoVk, 0)), 2u);
    ASSERT_EQ(Inject({KeyInput(VK_LCONTROL, kScanControl, KEYEVENTF_KEYUP)}), 1u);
    hotkeys = target.Of(WM_HOTKEY);
    ASSERT_EQ(hotkeys.size(), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(hotkeys[0].lParam), 0x6AFFu << 16 | kModControl);
}

TEST_F(HookLibraryTest, NothingArrivesAfterHookStopAndAStartAgainWorks) {
    // Shift+A is claimed, and shiftA gives four events: left Shift down, A down, A up, and Shift
    // up.
    Claim('A', kModShift);
    KeyObserverSet(observer.arg());
    auto shiftA = [] {
        std::vector<INPUT> in{KeyInput(VK_LSHIFT, 0x2A, 0)};
        for (const INPUT& k : Tap('A', kScanA)) {
            in.push_back(k);
        }
        in.push_back(KeyInput(VK_LSHIFT, 0x2A, KEYEVENTF_KEYUP));
        return in;
    };
    ASSERT_EQ(HookStart(target.arg()), 1u);
    ASSERT_EQ(Inject(shiftA()), 4u);
    EXPECT_EQ(target.Of(WM_HOTKEY).size(), 1u);

    // After HookStop no hotkey and no report arrive even though the observer is still set. A
    // passes to the witness, and the flags carry kFlagNoHook.
    HookStop();
    Clear();
    ASSERT_EQ(Inject(shiftA()), 4u);
    EXPECT_TRUE(target.Of(WM_HOTKEY).empty());
    EXPECT_TRUE(observer.Of(kMsgKeyReport).empty());
    EXPECT_TRUE(WitnessSawScan(kScanA, false)) << "the key was swallowed after HookStop";
    EXPECT_EQ(HookFlagsChange(0, 0) & kFlagNoHook, kFlagNoHook);

    Clear();
    // A second HookStart restores the hotkey: the claim survived the stop.
    ASSERT_EQ(HookStart(target.arg()), 1u);
    ASSERT_EQ(Inject(shiftA()), 4u);
    EXPECT_EQ(target.Of(WM_HOTKEY).size(), 1u);
}

TEST_F(HookLibraryTest, WindowsKeyAloneAndCapturedWindowsCombinations) {
    const WORD winScan = 0x5B;
    // The Windows key is claimed alone with kModExtended, and kFlagExtendedKeys is set before
    // HookStart.
    Claim(VK_LWIN, kModExtended);
    KeyObserverSet(observer.arg());
    HookFlagsChange(kFlagExtendedKeys, 0);
    ASSERT_EQ(HookStart(target.arg()), 1u);

    // Alone: delivered when it is released, and the system still sees it go down and up (the release
    // behind a neutral key).
    ASSERT_EQ(Inject(Tap(VK_LWIN, winScan, KEYEVENTF_EXTENDEDKEY)), 2u);
    // The hotkey fires once, with lParam VK_LWIN << 16 | kModExtended.
    auto hotkeys = target.Of(WM_HOTKEY);
    ASSERT_EQ(hotkeys.size(), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(hotkeys[0].lParam),
              static_cast<std::uint32_t>(VK_LWIN) << 16 | kModExtended);
    // The library sends further events after Inject has returned, so the pump waits up to 3 s for
    // four witness events. The last one must be the Windows key's release.
    ASSERT_TRUE(PumpUntil([&] { return seenKeys.size() >= 4; }, 3000));
    EXPECT_EQ(seenKeys.back().vk, static_cast<DWORD>(VK_LWIN));
    EXPECT_NE(seenKeys.back().flags & LLKHF_UP, 0u);

    // While a hotkey entry control captures, Windows+E comes whole and the system never sees the E;
    // the Windows key's release reaches the observer.
    Clear();
    // Clears and then sets kFlagCapture and kFlagGreedy. Because clearing happens first,
    // kFlagExtendedKeys is left as it was.
    HookFlagsChange(kFlagCapture | kFlagGreedy, kFlagCapture | kFlagGreedy);
    std::vector<INPUT> in{KeyInput(VK_LWIN, winScan, KEYEVENTF_EXTENDEDKEY)};
    for (const INPUT& k : Tap('E', 0x12)) {
        in.push_back(k);
    }
    in.push_back(KeyInput(VK_LWIN, winScan, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP));
    ASSERT_EQ(Inject(in), 4u);
    // The pump gives the library's re-sent release time to reach the witness, without asserting
    // the count.
    PumpUntil([&] { return seenKeys.size() >= 4; }, 3000); // the release sent again
    hotkeys = target.Of(WM_HOTKEY);
    ASSERT_EQ(hotkeys.size(), 1u);
    // The whole combination arrives as one hotkey, 'E' << 16 | kModWin, although no E was claimed.
    EXPECT_EQ(static_cast<std::uint32_t>(hotkeys[0].lParam), std::uint32_t{'E'} << 16 | kModWin);
    EXPECT_FALSE(WitnessSawScan(0x12, false));
    EXPECT_FALSE(WitnessSawScan(0x12, true));
    const auto reports = observer.Of(kMsgKeyReport);
    ASSERT_FALSE(reports.empty());
    // Only the vk byte and the released bit of the last report are compared.
    EXPECT_EQ(static_cast<std::uint32_t>(reports.back().wParam) & (0xFFu | kKeyWordReleased),
              static_cast<std::uint32_t>(VK_LWIN) | kKeyWordReleased);
}

TEST_F(HookLibraryTest, WindowsKeyReleaseAfterATakenCombinationIsMaskedAndStillReachesTheSystem) {
    Claim('K', kModWin);
    ASSERT_EQ(HookStart(target.arg()), 1u);
    const WORD winScan = 0x5B;
    std::vector<INPUT> in{KeyInput(VK_LWIN, winScan, KEYEVENTF_EXTENDEDKEY)};
    for (const INPUT& k : Tap('K', 0x25)) {
        in.push_back(k);
    }
    in.push_back(KeyInput(VK_LWIN, winScan, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP));
    ASSERT_EQ(Inject(in), 4u);
    ASSERT_EQ(target.Of(WM_HOTKEY).size(), 1u);
    // The release comes again from the library, after a neutral key, as the program's own.
    ASSERT_TRUE(PumpUntil([&] { return seenKeys.size() >= 4; }, 3000));
    // Exactly four witness events: the user's Windows press, a press and release of vk 0xE8, and a
    // Windows release with LLKHF_EXTENDED. The K events and the user's own release never pass.
    ASSERT_EQ(seenKeys.size(), 4u);
    EXPECT_EQ(seenKeys[0].vk, static_cast<DWORD>(VK_LWIN));
    EXPECT_EQ(seenKeys[0].flags & LLKHF_UP, 0u);
    EXPECT_EQ(seenKeys[1].vk, 0xE8u);
    EXPECT_EQ(seenKeys[2].vk, 0xE8u);
    EXPECT_NE(seenKeys[2].flags & LLKHF_UP, 0u);
    EXPECT_EQ(seenKeys[3].vk, static_cast<DWORD>(VK_LWIN));
    EXPECT_NE(seenKeys[3].flags & LLKHF_UP, 0u);
    EXPECT_NE(seenKeys[3].flags & LLKHF_EXTENDED, 0u);
    // IsOwnInjection on the extra values shows that events 1 to 3 come from the library itself.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(IsOwnInjection(seenKeys[i].extra)) << i;
    }
    // GetAsyncKeyState is negative while a key is down, so this checks that the re-sent release
    // left the Windows key up.
    EXPECT_FALSE(GetAsyncKeyState(VK_LWIN) < 0) << "the Windows key stayed down";
}

// Holds the dead-key semaphore on another thread until told to let go.
struct SemaphoreHolder {
    // Manual-reset events, both created unsignalled: taken tells the test the semaphore is held,
    // and letGo ends the hold.
    UniqueKernelHandle taken{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    UniqueKernelHandle letGo{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    static DWORD WINAPI Run(void* param) {
        auto* self = static_cast<SemaphoreHolder*>(param);
        // Opens the named dead-key semaphore with a count of 1 of 1 and waits up to 2000 ms for
        // it. taken is signalled only when the hold succeeds, and the hold then lasts until letGo
        // is signalled or 10 s pass.
        const UniqueKernelHandle semaphore = CreateUserSemaphore(kDeadKeySemaphoreName, 1, 1);
        const SemaphoreHold hold(semaphore.get(), 2000);
        if (hold.held()) {
            SetEvent(self->taken.get());
            WaitForSingleObject(self->letGo.get(), 10000);
        }
        return 0;
    }
};

TEST(DeadKeyTablesWin, AreFilledUnderTheSemaphoreAndLeftAloneWhenItIsHeld) {
    // The tables form four slots of 256 entries. A slot holds a non-zero entry exactly when its
    // entry in DeadKeyLayouts is non-zero.
    ASSERT_TRUE(FillDeadKeyTables());
    for (std::size_t slot = 0; slot < 4; ++slot) {
        bool any = false;
        for (std::size_t i = 0; i < 256; ++i) {
            any = any || DeadKeyTable[slot * 256 + i] != 0;
        }
        EXPECT_EQ(any, DeadKeyLayouts[slot] != 0) << "slot " << slot;
    }

    SemaphoreHolder holder;
    // A marker written into slot 3 shows below whether a failed fill touched the tables.
    DeadKeyLayouts[3] = 0x12345678; // the program's memory in the library: written through the import
    UniqueKernelHandle thread(CreateThread(nullptr, 0, SemaphoreHolder::Run, &holder, 0, nullptr));
    ASSERT_EQ(WaitForSingleObject(holder.taken.get(), 5000), WAIT_OBJECT_0);
    const DWORD start = GetTickCount();
    // With the semaphore held by the other thread, FillDeadKeyTables waits about 2 s, returns
    // false and writes nothing. The 1900 to 4000 ms window allows for GetTickCount's coarse
    // resolution.
    EXPECT_FALSE(FillDeadKeyTables());
    const DWORD waited = GetTickCount() - start;
    SetEvent(holder.letGo.get());
    WaitForSingleObject(thread.get(), 5000);
    EXPECT_GE(waited, 1900u);
    EXPECT_LT(waited, 4000u);
    EXPECT_EQ(DeadKeyLayouts[3], 0x12345678u);
    // Once the holder has let go and ended, the fill succeeds and overwrites the marker.
    EXPECT_TRUE(FillDeadKeyTables());
    EXPECT_NE(DeadKeyLayouts[3], 0x12345678u);
}

std::vector<BYTE> CurrentUserSid() {
    HANDLE raw = nullptr;
    // TOKEN_USER has a variable size. The first GetTokenInformation call, with no buffer, only
    // reports the size; the second fills the buffer.
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw);
    const UniqueKernelHandle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size);
    // The SID points into buffer, so its GetLengthSid bytes are copied out before buffer is freed.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

TEST(SessionObjectsWin, BelongToTheCurrentUserInTheSessionNamespace) {
    const UniqueKernelHandle event = CreateUserEvent(kKeyMonEventName);
    ASSERT_TRUE(event);
    // The event made by CreateUserEvent can be opened by its name in the Local session namespace.
    const UniqueKernelHandle byName(OpenEventA(SYNCHRONIZE, FALSE, "Local\\Keyvane_KeyMonEvent"));
    EXPECT_TRUE(byName);

    std::vector<BYTE> user = CurrentUserSid();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // owner and dacl point into descriptor, which GetSecurityInfo allocates. It is freed with
    // LocalFree only after their last use.
    ASSERT_EQ(GetSecurityInfo(event.get(), SE_KERNEL_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                              nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(EqualSid(owner, user.data()));
    ASSERT_NE(dacl, nullptr);
    // The DACL holds exactly one ACE: an access-allowed entry for the current user.
    EXPECT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_TRUE(EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), user.data()));
    LocalFree(descriptor);
}

TEST(SessionObjectsWin, AnObjectOwnedBySomeoneElseIsRefused) {
    BYTE systemSid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof systemSid;
    // The descriptor is owned by the local system account and has a null DACL. The system may
    // refuse to create an object whose owner is not the caller, and the test then skips.
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid, &size));
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&sd, systemSid, FALSE);
    SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE); // anyone may open it
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    const UniqueKernelHandle foreign(CreateEventA(&sa, FALSE, FALSE, "Local\\KvHookTest_Foreign"));
    if (!foreign) {
        GTEST_SKIP() << "the system refuses an object with another owner (error " << GetLastError() << ")";
    }
    // CreateUserEvent gives no handle for a name already taken by an object of another owner,
    // while a fresh name works. Its names land in the Local namespace, as the previous test shows.
    EXPECT_FALSE(CreateUserEvent("KvHookTest_Foreign"));
    EXPECT_TRUE(CreateUserEvent("KvHookTest_Own"));
}

} // namespace
} // namespace kvhook
