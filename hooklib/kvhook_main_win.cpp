// kvhook21.dll: the operations the program imports, and the thread that owns the low-level keyboard
// and mouse hooks. The hook procedures only turn the system's structure into a KeyEvent or MouseEvent,
// ask HookDecision, carry out what it says (post, send with a bounded wait, signal) and return.

#include "dead_key_table.h"
#include "hook_decision.h"
#include "hook_handles_win.h"
#include "hook_protocol.h"
#include "injection_tags.h"
#include "kvhook.h"
#include "modifier_views.h"
#include "typed_char_win.h"
#include "user_objects_win.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>

extern "C" {
std::uint32_t DeadKeyLayouts[4] = {};
std::uint8_t DeadKeyTable[1024] = {};
}

namespace {

using namespace kvhook;

constexpr DWORD kStartWaitMs = 5000;
constexpr DWORD kStopWaitMs = 5000;
// After HookStop the hooks stay installed but inert this long before they are removed, so that the
// stop and start around a state change (the release and registration passes, Tray to playback and
// back) cost nothing; a start meanwhile takes them up again at once.
constexpr UINT kLingerMs = 2000;
constexpr UINT kMsgLinger = WM_APP + 1; // to the hook thread: the hooks were stopped
constexpr UINT kMsgRehook = WM_APP + 2; // to the hook thread: started again, install the hooks anew
// Below the system's own limit for a low-level hook, after which it skips the hook.
constexpr UINT kConfirmWaitMs = 200;

HMODULE g_module = nullptr;
std::atomic<std::uint32_t> g_flags{kFlagNoHook};
std::atomic<HWND> g_target{nullptr};
std::atomic<HWND> g_keyObserver{nullptr};
std::atomic<HWND> g_mouseObserver{nullptr};
HotkeyTable g_hotkeys;
// Written by the hook thread, read by HookModifierState on any thread.
ModifierViews g_modifiers;

// Whether the hooks act: Active after HookStart; Idle after HookStop (installed, inert, removed after
// the linger time); Exiting once the hook thread has decided to end. Idle -> Active (HookStart) and
// Idle -> Exiting (the hook thread) are the contested moves, made with compare-and-swap.
enum Phase : int { kPhaseActive, kPhaseIdle, kPhaseExiting };
std::atomic<int> g_phase{kPhaseExiting};

// Start and stop of the hook thread, one caller at a time.
std::mutex g_lifecycle;
// Signalled by the hook thread when it has installed its hooks anew (kMsgRehook); g_rehooked tells
// whether that worked.
UniqueKernelHandle g_rehookDone;
std::atomic<bool> g_rehooked{false};
UniqueKernelHandle g_thread;
DWORD g_threadId = 0;

// Touched only by the hook thread.
struct HookThreadState {
    UniqueKernelHandle keyMonEvent;
    UniqueKernelHandle mouseMonEvent;
    UniqueKernelHandle deadKeySemaphore;
    HookDecision decision;
    TypedCharacters characters{nullptr};
    bool wasIdle = false; // the decision forgets what it saw before an idle time
};
HookThreadState* g_hookState = nullptr;

struct StartContext {
    UniqueKernelHandle ready;
    std::atomic<bool> hooked{false};
    HMODULE moduleReference = nullptr;
};

HWND WindowFromArg(std::uint32_t window) noexcept {
    // Window handles are 32-bit values sign-extended to the pointer width.
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(window)));
}

LPARAM WindowToLParam(HWND window) noexcept {
    return static_cast<LPARAM>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)));
}

// The modifier keys down when the hooks are installed; from then on the hook follows them itself.
std::uint32_t ModifiersDownNow() noexcept {
    constexpr struct {
        int vk;
        std::uint32_t bit;
    } kKeys[] = {{VK_LCONTROL, modword::kLeftControl}, {VK_LMENU, modword::kLeftAlt},
                 {VK_LSHIFT, modword::kLeftShift},     {VK_RCONTROL, modword::kRightControl},
                 {VK_RMENU, modword::kRightAlt},       {VK_RSHIFT, modword::kRightShift},
                 {VK_LWIN, modword::kLeftWin},         {VK_RWIN, modword::kRightWin}};
    std::uint32_t word = 0;
    for (const auto& key : kKeys) {
        if (GetAsyncKeyState(key.vk) < 0) {
            word |= key.bit;
        }
    }
    return word;
}

// A key no layout assigns: between a combination's modifier and its release it keeps the system from
// taking the release for the modifier pressed alone.
constexpr WORD kVkNeutral = 0xE8;

struct MaskedRelease {
    WORD vk;
    WORD scan;
    bool extended;
};

void CALLBACK SendMaskedRelease(PTP_CALLBACK_INSTANCE, void* context) noexcept {
    const std::unique_ptr<MaskedRelease> job(static_cast<MaskedRelease*>(context));
    INPUT in[3] = {};
    for (INPUT& i : in) {
        i.type = INPUT_KEYBOARD;
        i.ki.dwExtraInfo = kInjectTagOrdinary;
    }
    in[0].ki.wVk = kVkNeutral;
    in[1].ki.wVk = kVkNeutral;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    in[2].ki.wVk = job->vk;
    in[2].ki.wScan = job->scan;
    in[2].ki.dwFlags = KEYEVENTF_KEYUP | (job->extended ? KEYEVENTF_EXTENDEDKEY : 0);
    for (INPUT& i : in) { // one by one: each waits for the hooks
        SendInput(1, &i, sizeof(INPUT));
    }
}

// Sends the neutral key and the release from a pool thread: never from the hook's own thread, whose
// hook would have to run while it waits. False when that cannot be arranged.
bool QueueMaskedRelease(const KeyEvent& e) noexcept {
    static TP_CALLBACK_ENVIRON environment = [] {
        TP_CALLBACK_ENVIRON env;
        InitializeThreadpoolEnvironment(&env);
        SetThreadpoolCallbackLibrary(&env, g_module); // the library stays loaded while a job waits
        return env;
    }();
    auto* job = new (std::nothrow)
        MaskedRelease{static_cast<WORD>(e.vk & 0xFF), static_cast<WORD>(e.scan & 0xFF), e.extended};
    if (job == nullptr) {
        return false;
    }
    if (!TrySubmitThreadpoolCallback(SendMaskedRelease, job, &environment)) {
        delete job;
        return false;
    }
    return true;
}

LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
    HookThreadState* state = g_hookState;
    if (code != HC_ACTION || state == nullptr) {
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (g_phase.load() != kPhaseActive) {
        KeyEvent seen;
        seen.vk = info->vkCode;
        seen.scan = info->scanCode;
        seen.extended = (info->flags & LLKHF_EXTENDED) != 0;
        seen.released = (info->flags & LLKHF_UP) != 0 || wParam == WM_KEYUP || wParam == WM_SYSKEYUP;
        seen.extra = info->dwExtraInfo;
        g_modifiers.Note(seen, true);
        state->wasIdle = true;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    if (state->wasIdle) {
        state->decision.Reset();
        state->wasIdle = false;
    }
    KeyEvent e;
    e.vk = info->vkCode;
    e.scan = info->scanCode;
    e.extended = (info->flags & LLKHF_EXTENDED) != 0;
    // A Unicode key event's release may come without LLKHF_UP; its message says it.
    e.released = (info->flags & LLKHF_UP) != 0 || wParam == WM_KEYUP || wParam == WM_SYSKEYUP;
    e.injected = (info->flags & LLKHF_INJECTED) != 0;
    e.altFlag = (info->flags & LLKHF_ALTDOWN) != 0;
    e.extra = info->dwExtraInfo;
    e.time = info->time;
    // The modifiers the user holds: a key the user presses while the program's output holds Shift
    // (or after the output released a modifier the user still holds) is the user's combination.
    e.held = HotkeyModifiersOf(g_modifiers.User());

    const HWND target = g_target.load();
    const HWND observer = g_keyObserver.load();
    const HookTargets targets{target != nullptr, observer != nullptr, g_mouseObserver.load() != nullptr};
    const KeyActions a = state->decision.OnKey(e, g_flags.load(), targets, g_hotkeys);

    if (a.signalEnd && state->keyMonEvent) {
        SetEvent(state->keyMonEvent.get());
    }
    if (a.postHotkey) {
        PostMessageA(target, WM_HOTKEY, kHookHotkeyId, static_cast<LPARAM>(a.hotkeyLParam));
    }
    if (a.sendConfirm) {
        DWORD_PTR reply = 0;
        SendMessageTimeoutA(observer, kMsgKeyConfirm, a.confirmWParam, static_cast<LPARAM>(a.confirmLParam),
                            SMTO_ABORTIFHUNG, kConfirmWaitMs, &reply);
    }
    if (a.postReport) {
        std::uint32_t word = a.reportWord;
        if (a.reportWantsChar) {
            word |= (state->characters.Of(e) & 0xFF) << 8;
        }
        PostMessageA(observer, kMsgKeyReport, word, static_cast<LPARAM>(e.time));
    }
    bool swallow = a.swallow;
    if (a.maskRelease && !QueueMaskedRelease(e)) {
        swallow = false; // a plain release is better than a key that stays down
    }
    g_modifiers.Note(e, !swallow);
    return swallow ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
    HookThreadState* state = g_hookState;
    if (code != HC_ACTION || state == nullptr) {
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    if (g_phase.load() != kPhaseActive) {
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    MouseEvent e;
    e.message = static_cast<std::uint32_t>(wParam);
    e.x = info->pt.x;
    e.y = info->pt.y;
    e.mouseData = info->mouseData;
    e.injected = (info->flags & LLMHF_INJECTED) != 0;
    e.extra = info->dwExtraInfo;
    e.time = info->time;

    const HWND observer = g_mouseObserver.load();
    const HookTargets targets{g_target.load() != nullptr, g_keyObserver.load() != nullptr,
                              observer != nullptr};
    const MouseActions a = state->decision.OnMouse(e, g_flags.load(), targets);

    if (a.signalEnd && state->mouseMonEvent) {
        SetEvent(state->mouseMonEvent.get());
    }
    if (a.sendConfirm) {
        DWORD_PTR reply = 0;
        SendMessageTimeoutA(observer, kMsgMouseConfirm, a.confirmWParam, static_cast<LPARAM>(a.confirmLParam),
                            SMTO_ABORTIFHUNG, kConfirmWaitMs, &reply);
    }
    if (a.postReport) {
        if (a.reportActivation) {
            const HWND under = WindowFromPoint(info->pt);
            const HWND top = under != nullptr ? GetAncestor(under, GA_ROOT) : nullptr;
            PostMessageA(observer, kMsgMouseReport, kMouseReportActivation, WindowToLParam(top));
        }
        PostMessageA(observer, kMsgMouseReport, kMouseReportTime, static_cast<LPARAM>(a.reportTime));
        PostMessageA(observer, kMsgMouseReport, a.reportCode, static_cast<LPARAM>(a.reportPoint));
    }
    return a.swallow ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
}

void RunHookThread(StartContext& start) noexcept {
    try {
        MSG msg;
        PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // the thread's queue, before anyone posts
        // Every key and mouse event of the session waits for this thread.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
        auto state = std::make_unique<HookThreadState>();
        state->keyMonEvent = CreateUserEvent(kKeyMonEventName);
        state->mouseMonEvent = CreateUserEvent(kMouseMonEventName);
        state->deadKeySemaphore = CreateUserSemaphore(kDeadKeySemaphoreName, 1, 1);
        state->characters = TypedCharacters(state->deadKeySemaphore.get());
        g_hookState = state.get();
        {
            UniqueHook keyboard(SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardProc, g_module, 0));
            UniqueHook mouse(SetWindowsHookExA(WH_MOUSE_LL, MouseProc, g_module, 0));
            start.hooked = keyboard && mouse;
            // No event reaches the hooks before this thread asks for messages below.
            g_modifiers.Seed(ModifiersDownNow());
            SetEvent(start.ready.get());
            if (keyboard && mouse) {
                UINT_PTR lingerTimer = 0;
                while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
                    if (msg.hwnd == nullptr && msg.message == kMsgLinger) {
                        lingerTimer = SetTimer(nullptr, lingerTimer, kLingerMs, nullptr);
                    } else if (msg.hwnd == nullptr && msg.message == kMsgRehook) {
                        // Started again after a stop: the hooks go to the head of the system's chain,
                        // where a start puts them, before other hooks installed meanwhile.
                        // The new hooks go in before the old ones go, so that no event slips past
                        // between the two; this thread handles no event in the meantime, so none
                        // is seen twice either.
                        UniqueHook newKeyboard(SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardProc, g_module, 0));
                        UniqueHook newMouse(SetWindowsHookExA(WH_MOUSE_LL, MouseProc, g_module, 0));
                        if (newKeyboard && newMouse) {
                            keyboard = std::move(newKeyboard);
                            mouse = std::move(newMouse);
                        }
                        g_rehooked = keyboard && mouse;
                        SetEvent(g_rehookDone.get());
                        if (!g_rehooked) {
                            int active = kPhaseActive;
                            g_phase.compare_exchange_strong(active, kPhaseExiting);
                            break;
                        }
                    } else if (msg.hwnd == nullptr && msg.message == WM_TIMER && msg.wParam == lingerTimer) {
                        KillTimer(nullptr, lingerTimer);
                        lingerTimer = 0;
                        int idle = kPhaseIdle;
                        if (g_phase.compare_exchange_strong(idle, kPhaseExiting)) {
                            break; // not started again meanwhile: the hooks go
                        }
                    } else {
                        DispatchMessageA(&msg);
                    }
                }
                if (lingerTimer != 0) {
                    KillTimer(nullptr, lingerTimer);
                }
            }
        }
        g_hookState = nullptr;
    } catch (...) {
        g_hookState = nullptr;
        SetEvent(start.ready.get());
    }
}

DWORD WINAPI HookThreadMain(void* param) noexcept {
    HMODULE self = nullptr;
    {
        // The thread keeps its own reference to the library, so that the code it runs stays loaded
        // until FreeLibraryAndExitThread.
        std::unique_ptr<std::shared_ptr<StartContext>> holder(
            static_cast<std::shared_ptr<StartContext>*>(param));
        const std::shared_ptr<StartContext> start = *holder;
        self = start->moduleReference;
        RunHookThread(*start);
    }
    FreeLibraryAndExitThread(self, 0);
}

bool ThreadRunning() noexcept {
    return g_thread && WaitForSingleObject(g_thread.get(), 0) == WAIT_TIMEOUT;
}

// Asks the hook thread to end and waits a bounded time. False when it is still running.
bool StopThreadLocked() noexcept {
    if (!g_thread) {
        return true;
    }
    g_phase = kPhaseExiting;
    PostThreadMessageA(g_threadId, WM_QUIT, 0, 0);
    if (WaitForSingleObject(g_thread.get(), kStopWaitMs) != WAIT_OBJECT_0) {
        return false;
    }
    g_thread.reset();
    g_threadId = 0;
    g_flags.fetch_or(kFlagNoHook);
    return true;
}

std::uint32_t StartThreadLocked() noexcept {
    try {
        auto start = std::make_shared<StartContext>();
        start->ready.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        if (!start->ready ||
            !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                reinterpret_cast<LPCSTR>(&HookThreadMain), &start->moduleReference)) {
            return 0;
        }
        auto holder = std::make_unique<std::shared_ptr<StartContext>>(start);
        DWORD threadId = 0;
        UniqueKernelHandle thread(CreateThread(nullptr, 0, HookThreadMain, holder.get(), 0, &threadId));
        if (!thread) {
            FreeLibrary(start->moduleReference);
            return 0;
        }
        holder.release(); // the thread owns it now
        const HANDLE waits[] = {start->ready.get(), thread.get()};
        const DWORD waited = WaitForMultipleObjects(2, waits, FALSE, kStartWaitMs);
        g_thread = std::move(thread);
        g_threadId = threadId;
        if (waited == WAIT_OBJECT_0 && start->hooked) {
            g_phase = kPhaseActive;
            g_flags.fetch_and(~kFlagNoHook);
            return 1;
        }
        StopThreadLocked();
        return 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

extern "C" {

std::uint32_t HookStart(std::uint32_t window) {
    try {
        const std::lock_guard guard(g_lifecycle);
        g_target = WindowFromArg(window);
        if (ThreadRunning()) {
            if (g_phase.load() == kPhaseActive) {
                return 1;
            }
            int idle = kPhaseIdle;
            if (g_phase.compare_exchange_strong(idle, kPhaseActive)) {
                // The caller's next events (a macro's first key) come only once the hooks are at the
                // head again: while the old hooks are being replaced, an event that another thread's
                // hook above them still holds would find no hook of ours after it and pass unseen,
                // its confirmation never coming.
                if (!g_rehookDone) {
                    g_rehookDone.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
                }
                if (g_rehookDone && PostThreadMessageA(g_threadId, kMsgRehook, 0, 0) &&
                    WaitForSingleObject(g_rehookDone.get(), kStartWaitMs) == WAIT_OBJECT_0 && g_rehooked) {
                    g_flags.fetch_and(~kFlagNoHook);
                    return 1;
                }
            }
            // The thread is on its way out, or could not hook again: a new one takes over below.
        }
        if (!StopThreadLocked()) {
            return 0; // an earlier thread has not ended yet
        }
        return StartThreadLocked();
    } catch (...) {
        return 0;
    }
}

void HookStop() {
    try {
        const std::lock_guard guard(g_lifecycle);
        g_target = nullptr;
        int active = kPhaseActive;
        if (g_phase.compare_exchange_strong(active, kPhaseIdle)) {
            g_flags.fetch_or(kFlagNoHook);
            PostThreadMessageA(g_threadId, kMsgLinger, 0, 0);
        }
    } catch (...) {
    }
}

void KeyObserverSet(std::uint32_t window) {
    g_keyObserver = WindowFromArg(window);
}

void KeyObserverStop() {
    g_keyObserver = nullptr;
}

std::uint32_t HookHotkeyAdd(std::uint32_t key, std::uint32_t modifiers) {
    return g_hotkeys.Add(key, modifiers) ? 1 : 0;
}

std::uint32_t HookHotkeyRemove(std::uint32_t key, std::uint32_t modifiers) {
    return g_hotkeys.Remove(key, modifiers) ? 1 : 0;
}

std::uint32_t HookFlagsChange(std::uint32_t value, std::uint32_t mask) {
    std::uint32_t old = g_flags.load();
    while (!g_flags.compare_exchange_weak(old, ChangeFlags(old, value, mask))) {
    }
    return old;
}

void MouseObserverSet(std::uint32_t window) {
    g_mouseObserver = WindowFromArg(window);
}

void MouseObserverStop() {
    g_mouseObserver = nullptr;
}

std::uint32_t HookModifierState(std::uint32_t view) {
    if ((g_flags.load() & kFlagNoHook) != 0) {
        return modword::kUnknown;
    }
    return view == 0 ? g_modifiers.Passed() : g_modifiers.User();
}

} // extern "C"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
