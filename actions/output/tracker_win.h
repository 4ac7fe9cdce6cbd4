#pragma once
// The injected-input tracker: sends one synthetic event at a time and waits until the hook library
// has confirmed it, so that the program never outruns the hook and its events are never taken for
// the user's. The confirmations arrive at a hidden daemon window on a thread of its own, taken from the
// kept daemons while the tracker is active; the window holds its tracker, so several trackers may live
// at once. Every wait is bounded: an event that is not confirmed within the confirmation wait is
// dropped and the send fails.

#include "actions/output/key_events.h"
#include "actions/output/tracker_queue.h"
#include "framework/win/handle_win.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace kv {

// The hook library's flags that trackers set, counted per bit: a bit that two trackers set stays set
// until both have given it back.
void HoldHookFlags(uint32_t flags) noexcept;
void ReleaseHookFlags(uint32_t flags) noexcept;

class SimRecBuffer;

// After an output through `tracker`: presses again the modifiers the user still holds and releases
// the ones the user let go of (or the output left down), as the hook library sees them once every
// earlier event is confirmed. Nothing without the hooks. False when a key was not confirmed.
bool SendModifiersTheUserHolds(SimRecBuffer& tracker) noexcept;

// Before an output through `tracker` that types keys of its own (a recording): releases every
// modifier that is down now, as the system and the hook library see it, so that the first keys do not
// go out combined with the hotkey's modifiers the user is still holding. SendModifiersTheUserHolds
// presses again, after the output, those the user still holds then. False when a key was not
// confirmed.
bool ReleaseModifiersBeforeOutput(SimRecBuffer& tracker) noexcept;

class SimRecBuffer {
public:
    static constexpr DWORD kDefaultConfirmWaitMs = 1000;

    explicit SimRecBuffer(DWORD confirmWaitMs = kDefaultConfirmWaitMs) noexcept;
    ~SimRecBuffer();
    SimRecBuffer(const SimRecBuffer&) = delete;
    SimRecBuffer& operator=(const SimRecBuffer&) = delete;

    // Sets the hook library's `hookFlags` for the tracker's life and, when the hooks run, starts the
    // daemon; with `attach` the daemon window (or, without hooks, the main window) becomes the key
    // observer, and with 0x100 in the flags also the mouse observer. False when the daemon could not
    // be started in time (the tracker is then inactive).
    bool Start(uint32_t hookFlags, bool attach) noexcept;
    void Stop() noexcept;

    // Injects one key (flags: KEYEVENTF_EXTENDEDKEY, KEYEVENTF_KEYUP) and, with a daemon, waits for its
    // confirmation. False when the system refused the event, the confirmation did not come in time,
    // or the tracker was cancelled. Callable from any thread but the hook's and the daemon's.
    bool SendKey(uint32_t virtualKey, uint32_t scan, uint32_t flags, uint32_t extra) noexcept;
    // The same for a key stroke, which may also be a character sent as itself (vkey::kPacket).
    bool SendKey(const KeyStroke& stroke, uint32_t extra) noexcept;
    // The same for a mouse event; (x, y) is the screen position the hook will report.
    bool SendMouse(uint32_t flags, int32_t dx, int32_t dy, uint32_t data, uint32_t extra, uint32_t message,
                   int32_t x, int32_t y) noexcept;
    // Makes every waiting and later send fail at once (a playback that is being stopped).
    void Cancel() noexcept;

    // A confirmation from the hook library; the reply is the extra information of the matching queued
    // event, or 0. Called by the daemon window.
    uint32_t OnConfirmation(uint32_t message, uint32_t wParam, uint32_t lParam) noexcept;

    bool Active() const noexcept { return active_; }
    bool HasDaemon() const noexcept { return daemonWindow_ != nullptr; }
    HWND DaemonWindow() const noexcept { return daemonWindow_; }

private:
    bool StartDaemon() noexcept;
    void StopDaemon() noexcept;
    // Waits until the queued event of the kind is confirmed; drops it on time-out or cancel.
    bool WaitConfirmed(bool key) noexcept;

    const DWORD confirmWaitMs_;
    std::timed_mutex lock_; // guards queues_
    ConfirmationQueues queues_;
    UniqueKernelHandle confirmed_; // auto-reset: a queued event was confirmed
    UniqueKernelHandle cancelled_; // manual-reset
    HWND daemonWindow_ = nullptr; // a kept daemon (output_threads_win.h), taken while active
    std::atomic<bool> active_{false};
    uint32_t flags_ = 0;
    bool attached_ = false;
    HWND observer_ = nullptr;
};

} // namespace kv
