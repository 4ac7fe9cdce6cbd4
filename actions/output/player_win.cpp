#include "actions/output/player_win.h"

#include "actions/output/key_events.h"
#include "actions/output/keyboard_win.h"
#include "actions/output/output_host_win.h"
#include "actions/output/output_threads_win.h"
#include "resources/actions_ids.h"
#include "actions/output/tracker_win.h"
#include "framework/win/step_timing_win.h"
#include "hooklib/hook_protocol.h"
#include "hooklib/injection_tags.h"
#include "hooklib/kvhook.h"
#include "hooklib/user_objects_win.h"

#include <atomic>
#include <memory>

namespace kv {

namespace {

// After the last key: how long the hook library may take to report the end of the sequence.
constexpr DWORD kEndSignalWaitMs = 1000;
// Beyond the tracker's own bounds: the injection call itself may wait up to 2 s for a hook.
constexpr DWORD kPerKeyLimitMs = SimRecBuffer::kDefaultConfirmWaitMs + 2500;
constexpr DWORD kCancelGraceMs = 5000;

struct PlayJob {
    SimRecBuffer tracker;
    EventArray events;
    std::atomic<bool> ok{false};
};

// The hooks installed for one output when nothing else had them running (the main window in Tray
// without greedy mode or hook-level hotkeys): they follow the user's modifiers meanwhile.
class OutputHookScope {
public:
    OutputHookScope() noexcept {
        if ((HookFlagsChange(0, 0) & kvhook::kFlagNoHook) != 0) {
            const HWND main = OutputMainWindow();
            started_ = main != nullptr && HookStart(KvHookWindowArg(main)) != 0;
        }
    }
    ~OutputHookScope() {
        if (started_) {
            HookStop();
        }
    }
    OutputHookScope(const OutputHookScope&) = delete;
    OutputHookScope& operator=(const OutputHookScope&) = delete;

private:
    bool started_ = false;
};

void PlayJobKeys(PlayJob& job) noexcept {
    bool ok = true;
    const std::size_t count = job.events.size();
    for (std::size_t i = 0; i < count && ok; ++i) {
        const EventMsg& record = job.events[i];
        if (!IsKeyRecord(record)) {
            continue;
        }
        ok = job.tracker.SendKey(FromEventRecord(record), kvhook::InjectTagFor(i, count));
    }
    if (ok) {
        ok = SendModifiersTheUserHolds(job.tracker);
    }
    job.ok = ok;
}

// Waits for `handle` at most `limitMs`, letting messages sent to this thread's windows through.
bool WaitAnswering(HANDLE handle, DWORD limitMs) noexcept {
    const DWORD start = ::GetTickCount();
    for (;;) {
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= limitMs) {
            return ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        }
        const DWORD waited =
            ::MsgWaitForMultipleObjects(1, &handle, FALSE, limitMs - elapsed, QS_SENDMESSAGE);
        if (waited == WAIT_OBJECT_0) {
            return true;
        }
        if (waited != WAIT_OBJECT_0 + 1) {
            return false;
        }
        MSG msg;
        ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

bool PlayKeysNow(const EventArray& events) {
    if (events.empty()) {
        return true;
    }
    KvTimingStep("play keys");
    const OutputHookScope hooks;
    auto job = std::make_shared<PlayJob>();
    job->events = events;
    const HANDLE endSignal = EndOfSequenceEvent(false);
    if (endSignal != nullptr) {
        ::ResetEvent(endSignal);
    }
    KeyObserverStop();
    const bool started = job->tracker.Start(kvhook::kFlagConfirm, true);
    KvTimingStep("play keys: tracker started");
    const bool hooked = started && job->tracker.HasDaemon();
    bool ok = false;
    if (started) {
        // The keys go out from a kept output thread; the job holds the tracker until it has run.
        const std::shared_ptr<OutputJob> play = RunOnOutputThread([job] { PlayJobKeys(*job); });
        if (play) {
            const DWORD limit = static_cast<DWORD>(events.size()) * kPerKeyLimitMs;
            bool ended = WaitAnswering(play->done.get(), limit);
            if (!ended) {
                job->tracker.Cancel();
                ended = WaitAnswering(play->done.get(), kCancelGraceMs);
            }
            ok = ended && job->ok;
            if (ok && hooked && endSignal != nullptr) {
                WaitAnswering(endSignal, kEndSignalWaitMs);
            }
            if (ended) {
                job->tracker.Stop();
            } // otherwise the job still holds the tracker, which stops when the job lets it go
        }
    }
    const HWND main = OutputMainWindow();
    if (main != nullptr) {
        KeyObserverSet(KvHookWindowArg(main));
    }
    KvTimingStep("play keys: done");
    if (!ok) {
        ShowOutputNotice(IDS_OUTPUT_STOPPED);
    }
    return ok;
}

bool PasteWithShiftInsert(const EventArray& keys) {
    HoldHookFlags(kvhook::kFlagOwnOutput);
    const bool ok = PlayKeysNow(keys);
    ReleaseHookFlags(kvhook::kFlagOwnOutput);
    return ok;
}

} // namespace kv
