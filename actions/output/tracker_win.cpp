/*
 * Sends injected keys and mouse events one at a time. When hooks run, each event waits for the
 * hook library's confirmation before the next goes out. Start takes a confirmation daemon, whose
 * thread calls OnConfirmation. SendKey and SendMouse queue the expected event under lock_, call
 * SendInput, then WaitConfirmed waits until the queue slot empties, time runs out or Cancel fires.
 * Stop detaches the observers and the daemon and drops anything still queued. Hook flags are
 * counted per bit across the process, so overlapping trackers each keep their bits.
 */
#include "actions/output/tracker_win.h"

#include "actions/output/keyboard_win.h"
#include "actions/output/output_host_win.h"
#include "actions/output/output_threads_win.h"
#include "framework/win/step_timing_win.h"
#include "hooklib/hook_protocol.h"
#include "hooklib/injection_tags.h"
#include "hooklib/kvhook.h"

#include <array>
#include <chrono>
#include <utility>

namespace kv {

namespace {

// The longest the daemon waits for the queues' lock before it answers a confirmation with 0.
constexpr auto kDaemonLockWait = std::chrono::milliseconds(2000);

std::mutex g_flagsLock;
// Holders per flag bit: the hook library is told to set a bit only on the first hold and to clear
// it only on the last release.
std::array<uint32_t, 32> g_flagUsers{};

// The window a tracker made the key observer, so that a tracker that ends after another one started
// does not take the observer away from it.
std::atomic<HWND> g_attachedObserver{nullptr};

} // namespace

// For example, with flags 0x05, bit 0 already held once and bit 2 held by none, both counts rise
// but only 0x04 is passed to HookFlagsChange.
void HoldHookFlags(uint32_t flags) noexcept {
    const std::lock_guard guard(g_flagsLock);
    uint32_t set = 0;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if ((flags >> bit & 1) != 0 && g_flagUsers[bit]++ == 0) {
            set |= 1u << bit;
        }
    }
    if (set != 0) {
        HookFlagsChange(set, 0);
    }
}

// A bit whose count is already 0 stays 0 and is not cleared again.
void ReleaseHookFlags(uint32_t flags) noexcept {
    const std::lock_guard guard(g_flagsLock);
    uint32_t clear = 0;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if ((flags >> bit & 1) != 0 && g_flagUsers[bit] > 0 && --g_flagUsers[bit] == 0) {
            clear |= 1u << bit;
        }
    }
    if (clear != 0) {
        HookFlagsChange(0, clear);
    }
}

namespace {

// Sends the keys one by one through the tracker; false when one was not confirmed.
bool SendThrough(SimRecBuffer& tracker, const KeyStrokes& strokes) noexcept {
    for (const KeyStroke& s : strokes) {
        if (!tracker.SendKey(s, kvhook::kInjectTagOrdinary)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Each round compares the keys that passed the hook with those the user holds and sends strokes to
// make them match. It stops early when nothing differs or the views are unavailable; after three
// rounds it returns true even if a difference remains.
bool SendModifiersTheUserHolds(SimRecBuffer& tracker) noexcept {
    if (!tracker.HasDaemon()) {
        return true; // no hooks: nothing tells the user's keys from the output's
    }
    // The user may let go of a key while the keys go out: a second look catches that.
    constexpr int kRounds = 3;
    try {
        const WinKeyboardLayout layout;
        for (int round = 0; round < kRounds; ++round) {
            const std::optional<ModifierViews> views = HookModifierViews();
            if (!views) {
                return true;
            }
            KeyStrokes strokes;
            MatchModifiers(views->passed, views->user, layout, strokes);
            if (strokes.empty()) {
                return true;
            }
            if (!SendThrough(tracker, strokes)) {
                return false;
            }
        }
    } catch (...) {
        return false;
    }
    return true;
}

// Exceptions while building the layout or the strokes give false.
bool ReleaseModifiersBeforeOutput(SimRecBuffer& tracker) noexcept {
    try {
        const WinKeyboardLayout layout;
        KeyStrokes strokes;
        ReleaseHeldModifiers(ModifiersToRelease(), layout, strokes);
        return SendThrough(tracker, strokes);
    } catch (...) {
        return false;
    }
}

// confirmed_ is auto-reset, so each SetEvent wakes one wait. cancelled_ is manual-reset, so it
// stays set until the next Start. If either could not be made, Start returns false.
SimRecBuffer::SimRecBuffer(DWORD confirmWaitMs) noexcept
    : confirmWaitMs_(confirmWaitMs), confirmed_(::CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      cancelled_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

SimRecBuffer::~SimRecBuffer() {
    Stop();
}

// An active tracker is stopped first. With hooks running, a missing daemon fails Start before any
// flag is held. Without hooks the main window becomes the observer, daemonWindow_ stays null, and
// sends skip confirmation.
bool SimRecBuffer::Start(uint32_t hookFlags, bool attach) noexcept {
    if (active_) {
        Stop();
    }
    if (!confirmed_ || !cancelled_) {
        return false;
    }
    ::ResetEvent(cancelled_.get());
    const uint32_t current = HookFlagsChange(0, 0);
    HWND observer = nullptr;
    if ((current & kvhook::kFlagNoHook) == 0) {
        if (!StartDaemon()) {
            return false;
        }
        observer = daemonWindow_;
    } else {
        observer = OutputMainWindow(); // no confirmations will come: nothing is queued
    }
    attached_ = attach && observer != nullptr;
    if (attached_) {
        observer_ = observer;
        g_attachedObserver = observer;
        KeyObserverSet(KvHookWindowArg(observer));
        if ((hookFlags & kvhook::kFlagConfirmMouse) != 0) {
            MouseObserverSet(KvHookWindowArg(observer));
        }
    }
    flags_ = hookFlags;
    HoldHookFlags(flags_);
    active_ = true;
    return true;
}

void SimRecBuffer::Stop() noexcept {
    if (!active_) {
        return;
    }
    ReleaseHookFlags(flags_);
    if (attached_) {
        HWND mine = observer_;
        // Only the tracker whose observer is still the latest one stops the observers; if another
        // tracker has attached since, the exchange fails and its observers stay.
        if (g_attachedObserver.compare_exchange_strong(mine, nullptr)) {
            KeyObserverStop();
            MouseObserverStop();
        }
        attached_ = false;
        observer_ = nullptr;
    }
    StopDaemon();
    {
        // Dropped after the daemon is released, so the next Start begins with both slots empty.
        const std::lock_guard guard(lock_);
        queues_.DropKey();
        queues_.DropMouse();
    }
    active_ = false;
}

// Wakes a running WaitConfirmed and makes every later send fail until the next Start resets the
// event.
void SimRecBuffer::Cancel() noexcept {
    if (cancelled_) {
        ::SetEvent(cancelled_.get());
    }
}

bool SimRecBuffer::StartDaemon() noexcept {
    KvTimingStep("tracker: daemon starting");
    daemonWindow_ = AcquireConfirmationDaemon(*this);
    KvTimingStep("tracker: daemon ready");
    return daemonWindow_ != nullptr;
}

void SimRecBuffer::StopDaemon() noexcept {
    ReleaseConfirmationDaemon(std::exchange(daemonWindow_, nullptr));
}

// Runs on the daemon thread. If lock_ cannot be had within 2 s, the confirmation is answered with
// 0 and the queued event stays; confirmed_ is set only for a nonzero extra.
uint32_t SimRecBuffer::OnConfirmation(uint32_t message, uint32_t wParam, uint32_t lParam) noexcept {
    std::unique_lock guard(lock_, std::defer_lock);
    if (!guard.try_lock_for(kDaemonLockWait)) {
        return 0;
    }
    const uint32_t extra = queues_.Confirm(message, wParam, lParam);
    if (extra != 0) {
        ::SetEvent(confirmed_.get());
    }
    return extra;
}

// True once the slot of the given kind is empty, re-checked after every wake. Time counts from
// entry, and unsigned subtraction survives a tick-count wrap: with confirmWaitMs_ 1000 and 300 ms
// gone, the next wait is up to 700 ms. Index 2 means a sent message, which is let through before
// checking again. Cancellation, timeout or a failed wait drops the queued event.
bool SimRecBuffer::WaitConfirmed(bool key) noexcept {
    const DWORD start = ::GetTickCount();
    for (;;) {
        {
            std::unique_lock guard(lock_, std::defer_lock);
            if (guard.try_lock_for(kDaemonLockWait)) {
                if (!(key ? queues_.KeyWaiting() : queues_.MouseWaiting())) {
                    return true;
                }
            }
        }
        const DWORD elapsed = ::GetTickCount() - start;
        DWORD waited = WAIT_TIMEOUT;
        if (elapsed < confirmWaitMs_) {
            const HANDLE handles[] = {confirmed_.get(), cancelled_.get()};
            waited = ::MsgWaitForMultipleObjects(2, handles, FALSE, confirmWaitMs_ - elapsed, QS_SENDMESSAGE);
            if (waited == WAIT_OBJECT_0 + 2) {
                MSG msg; // lets messages sent to this thread's windows through
                ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
                continue;
            }
            if (waited == WAIT_OBJECT_0) {
                continue;
            }
        }
        // Not confirmed in time, cancelled or the wait failed: the event is given up.
        const std::lock_guard guard(lock_);
        if (key) {
            queues_.DropKey();
        } else {
            queues_.DropMouse();
        }
        return false;
    }
}

// Keeps only the low byte of virtualKey and scan and maps the two KEYEVENTF flags to the stroke.
bool SimRecBuffer::SendKey(uint32_t virtualKey, uint32_t scan, uint32_t flags, uint32_t extra) noexcept {
    KeyStroke stroke;
    stroke.virtualKey = static_cast<uint8_t>(virtualKey & 0xFF);
    stroke.scan = static_cast<uint8_t>(scan & 0xFF);
    stroke.extended = (flags & KEYEVENTF_EXTENDEDKEY) != 0;
    stroke.release = (flags & KEYEVENTF_KEYUP) != 0;
    return SendKey(stroke, extra);
}

// An inactive tracker returns true without sending. Without a daemon the key goes straight to
// SendInput unconfirmed. Otherwise the first WaitConfirmed makes room, since PutKey refuses while
// a key waits. The key is queued before SendInput so that a fast confirmation finds it.
bool SimRecBuffer::SendKey(const KeyStroke& stroke, uint32_t extra) noexcept {
    if (!active_) {
        return true;
    }
    if (::WaitForSingleObject(cancelled_.get(), 0) == WAIT_OBJECT_0) {
        return false;
    }
    INPUT in = KeyInput(stroke, extra);
    if (daemonWindow_ == nullptr) {
        return ::SendInput(1, &in, sizeof(INPUT)) == 1;
    }
    if (!WaitConfirmed(true)) { // room for this key: the previous one confirmed
        return false;
    }
    {
        std::unique_lock guard(lock_, std::defer_lock);
        if (!guard.try_lock_for(kDaemonLockWait)) {
            return false;
        }
        // The hook reports a character's key with the low byte of the character as its scan code.
        const uint32_t scan = stroke.virtualKey == vkey::kPacket ? stroke.unicode : stroke.scan;
        queues_.PutKey({PackKeyWord(stroke.virtualKey, scan, stroke.extended, stroke.release), extra});
    }
    KvTimingStep("key sent");
    // The queued key is removed, so the next send does not wait for a confirmation that cannot
    // come.
    if (::SendInput(1, &in, sizeof(INPUT)) != 1) {
        const std::lock_guard guard(lock_);
        queues_.DropKey();
        return false;
    }
    const bool confirmed = WaitConfirmed(true);
    KvTimingStep("key confirmed");
    return confirmed;
}

bool SimRecBuffer::SendMouse(uint32_t flags, int32_t dx, int32_t dy, uint32_t data, uint32_t extra,
                             uint32_t message, int32_t x, int32_t y) noexcept {
    if (!active_) {
        return true;
    }
    if (::WaitForSingleObject(cancelled_.get(), 0) == WAIT_OBJECT_0) {
        return false;
    }
    // With swapped buttons the flags are swapped before injection.
    if (::GetSystemMetrics(SM_SWAPBUTTON) != 0) {
        flags = SwapButtonFlags(flags);
    }
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.mouseData = data;
    in.mi.dwFlags = flags;
    in.mi.dwExtraInfo = extra;
    if (daemonWindow_ == nullptr) {
        return ::SendInput(1, &in, sizeof(INPUT)) == 1;
    }
    if (!WaitConfirmed(false)) {
        return false;
    }
    {
        std::unique_lock guard(lock_, std::defer_lock);
        if (!guard.try_lock_for(kDaemonLockWait)) {
            return false;
        }
        // message and the packed point must equal the wParam and lParam of the mouse confirmation
        // for Confirm to match it.
        queues_.PutMouse({message, PackPoint(x, y), extra});
    }
    if (::SendInput(1, &in, sizeof(INPUT)) != 1) {
        const std::lock_guard guard(lock_);
        queues_.DropMouse();
        return false;
    }
    return WaitConfirmed(false);
}

} // namespace kv
