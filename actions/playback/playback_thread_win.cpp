#include "actions/playback/playback_thread_win.h"

#include "actions/output/keyboard_win.h"
#include "actions/output/output_host_win.h"
#include "actions/output/output_threads_win.h"
#include "actions/output/tracker_win.h"
#include "actions/playback/playback_schedule.h"
#include "framework/win/handle_win.h"
#include "framework/win/step_timing_win.h"
#include "hooklib/hook_protocol.h"
#include "hooklib/injection_tags.h"
#include "hooklib/user_objects_win.h"
#include "macros/app_messages.h"
#include "macros/macro_kinds.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kv {

namespace {

// How long a stop waits for the thread. Every wait of the thread ends at the stop signal and the
// tracker's sends fail once cancelled, so only an injection call that hangs in the system can hold
// it up; the thread is then left to end by itself, never killed.
constexpr DWORD kStopJoinMs = 10000;
// In mode 1 a delay is waited in slices, so that a window change is noticed while waiting.
constexpr DWORD kWindowSliceMs = 500;
constexpr DWORD kWindowPollMs = 100;
constexpr DWORD kWindowChangeWaitMs = 2000;
// The hook signals a marker when the event with the end tag passes it; the tracker has already seen
// that event confirmed, so a marker that does not come was missed and is not waited for longer.
constexpr DWORD kMarkerWaitMs = 5000;

constexpr uint32_t kTrackerFlags = kvhook::kFlagPlayback | kvhook::kFlagConfirm | kvhook::kFlagConfirmMouse;

// A copy of what a play macro plays, made when it runs.
struct PlaybackJob {
    EventArray events;
    PlaybackSettings settings;
    uint32_t passes = 1;
    HWND mainWindow = nullptr;
    std::function<void()> finished;
};

// What the playback thread and the thread that stops it share.
struct PlaybackRun {
    explicit PlaybackRun(PlaybackJob from)
        : job(std::move(from)), stop(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    PlaybackJob job;                  // the thread's alone once it runs
    UniqueKernelHandle stop;          // manual-reset: ends every wait of the thread
    std::atomic<bool> stopped{false}; // stopped from outside: the stopper changes the main window's state
    std::atomic<DWORD> threadId{0};   // the output thread that plays it, once it runs
    SimRecBuffer tracker;
};

// Ends a playback: the main window leaves its playback state (unless whoever stopped it does that),
// and the caller's `finished` is told, once.
void EndPlayback(PlaybackJob& job, bool leaveState) noexcept {
    if (leaveState && job.mainWindow != nullptr) {
        ::PostMessageA(job.mainWindow, kMsgChangeState, static_cast<WPARAM>(MainState::Tray), 0);
    }
    std::function<void()> finished = std::exchange(job.finished, {});
    if (finished) {
        try {
            finished();
        } catch (...) {
        }
    }
}

// Removes every WM_QUIT and other posted message from the thread's queue; true when a WM_QUIT was
// among them.
bool QuitPosted() noexcept {
    bool quit = false;
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        quit = quit || msg.message == WM_QUIT;
    }
    return quit;
}

class Player {
public:
    explicit Player(PlaybackRun& run) noexcept : run_(run), settings_(run.job.settings) {}
    void Play();

private:
    bool PlayPass(const std::vector<PlayStep>& steps);
    bool SendMouseStep(const PlayStep& step);
    bool OnWindowContext(const PlayStep& step);
    // Waits `ms`, noting markers and window changes; false when the playback is to end.
    bool Delay(int64_t ms);
    bool WaitMarkers();
    bool WaitMarker(HANDLE marker, bool& seen);
    void NoteForeground() noexcept;
    void ForgetPass() noexcept;
    bool Segmented() const noexcept {
        return settings_.withMouse && settings_.mouseMode == kMouseActiveWindow;
    }
    bool WatchesWindows() const noexcept {
        return settings_.withMouse &&
               (settings_.mouseMode == kMouseActiveWindow || settings_.mouseMode == kMouseFirstWindow);
    }

    PlaybackRun& run_;
    const PlaybackSettings settings_;
    HANDLE keyMarker_ = nullptr;   // kept for the process (EndOfSequenceEvent)
    HANDLE mouseMarker_ = nullptr;
    ScreenSize screen_;
    MouseOffset offset_;
    bool keysSent_ = false;
    bool keySeen_ = false;
    bool mouseSent_ = false;
    bool mouseSeen_ = false;
    bool windowChanged_ = false;
    bool firstWindowDone_ = false;
    HWND lastWindow_ = nullptr;
    LONG lastLeft_ = 0;
    LONG lastTop_ = 0;
};

void Player::Play() {
    KvTimingStep("playback thread runs");
    const EventArray& events = run_.job.events;
    if (events.empty()) {
        return;
    }
    keyMarker_ = EndOfSequenceEvent(false);
    mouseMarker_ = EndOfSequenceEvent(true);
    for (const HANDLE marker : {keyMarker_, mouseMarker_}) {
        if (marker != nullptr) {
            ::ResetEvent(marker);
        }
    }
    const std::vector<PlayStep> steps = PlanPlaybackPass(events, settings_);
    screen_ = {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    SimRecBuffer& tracker = run_.tracker;
    if (!tracker.Start(kTrackerFlags, true)) {
        return;
    }
    struct StopTracker {
        SimRecBuffer& tracker;
        ~StopTracker() {
            // On every way out, also when a pass failed: the user is left with the modifiers they hold
            // (a cancelled tracker sends nothing; the stopper then does it).
            SendModifiersTheUserHolds(tracker);
            tracker.Stop();
        }
    } stopTracker{tracker};
    // The recording's keys go out on their own, not combined with the modifiers of the hotkey that
    // started it, which the user may still hold.
    if (!ReleaseModifiersBeforeOutput(tracker)) {
        return;
    }
    const uint32_t passes = run_.job.passes;
    for (uint32_t pass = 0; passes == kPassesUntilStopped || pass < passes; ++pass) {
        if (!PlayPass(steps)) {
            return;
        }
        ForgetPass();
    }
}

bool Player::PlayPass(const std::vector<PlayStep>& steps) {
    SimRecBuffer& tracker = run_.tracker;
    for (const PlayStep& step : steps) {
        if (!Delay(step.delayMs)) {
            return false;
        }
        switch (step.action) {
        case PlayAction::Key: {
            if (!tracker.SendKey(step.key, step.tag)) {
                return false;
            }
            keysSent_ = true;
            break;
        }
        case PlayAction::Mouse:
            if (!SendMouseStep(step)) {
                return false;
            }
            break;
        case PlayAction::WindowContext:
            if (!OnWindowContext(step)) {
                return false;
            }
            break;
        case PlayAction::ScreenSize:
            offset_ = {step.x, step.y, screen_.width, screen_.height};
            break;
        case PlayAction::PointerAtStart: {
            POINT pointer = {};
            ::GetCursorPos(&pointer);
            offset_ = {step.x, step.y, pointer.x, pointer.y};
            break;
        }
        case PlayAction::Skip:
            break;
        }
    }
    return WaitMarkers();
}

bool Player::SendMouseStep(const PlayStep& step) {
    SimRecBuffer& tracker = run_.tracker;
    const PlacedPoint point = PlaceMousePoint(step.x, step.y, offset_, screen_);
    if (step.moveFirst && !tracker.SendMouse(kMouseMoveFlag | kMouseAbsoluteFlag, point.nx, point.ny, 0,
                                             kvhook::kInjectTagOrdinary, kMsgMouseMove, point.x, point.y)) {
        return false;
    }
    if (!tracker.SendMouse(step.mouseFlags | kMouseAbsoluteFlag, point.nx, point.ny, step.mouseData, step.tag,
                           step.message, point.x, point.y)) {
        return false;
    }
    mouseSent_ = true;
    return true;
}

bool Player::OnWindowContext(const PlayStep& step) {
    offset_.baseX = step.x;
    offset_.baseY = step.y;
    if (settings_.mouseMode == kMouseFirstWindow) {
        if (firstWindowDone_) {
            return true;
        }
        firstWindowDone_ = true;
    }
    if (Segmented()) {
        // What was sent before the window change must have arrived before the window is looked for.
        if (!WaitMarkers()) {
            return false;
        }
        keysSent_ = keySeen_ = mouseSent_ = mouseSeen_ = false;
    }
    for (DWORD waited = 0; !windowChanged_ && waited < kWindowChangeWaitMs; waited += kWindowPollMs) {
        if (!Delay(kWindowPollMs)) {
            return false;
        }
    }
    if (windowChanged_) {
        offset_.currentX = lastLeft_;
        offset_.currentY = lastTop_;
        windowChanged_ = false;
    }
    return true;
}

bool Player::Delay(int64_t ms) {
    const HANDLE stop = run_.stop.get();
    if (ms < 1) {
        return ::WaitForSingleObject(stop, 0) != WAIT_OBJECT_0 && !QuitPosted();
    }
    HANDLE handles[3] = {stop, nullptr, nullptr};
    bool* seen[3] = {nullptr, nullptr, nullptr};
    DWORD count = 1;
    if (keyMarker_ != nullptr) {
        handles[count] = keyMarker_;
        seen[count++] = &keySeen_;
    }
    if (mouseMarker_ != nullptr) {
        handles[count] = mouseMarker_;
        seen[count++] = &mouseSeen_;
    }
    int64_t remaining = ms;
    while (remaining >= 1) {
        int64_t slice = remaining;
        if (Segmented()) {
            slice = std::min<int64_t>(slice, kWindowSliceMs);
        }
        const ULONGLONG start = ::GetTickCount64();
        const DWORD waited =
            ::MsgWaitForMultipleObjects(count, handles, FALSE, static_cast<DWORD>(slice), QS_POSTMESSAGE);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_FAILED) {
            return false;
        }
        if (waited == WAIT_OBJECT_0 + count) {
            if (QuitPosted()) {
                return false;
            }
        } else if (waited > WAIT_OBJECT_0 && waited < WAIT_OBJECT_0 + count) {
            *seen[waited - WAIT_OBJECT_0] = true;
        }
        remaining -= static_cast<int64_t>(::GetTickCount64() - start);
        NoteForeground();
    }
    return true;
}

bool Player::WaitMarkers() {
    if (keysSent_ && !keySeen_ && !WaitMarker(keyMarker_, keySeen_)) {
        return false;
    }
    if (mouseSent_ && !mouseSeen_ && !WaitMarker(mouseMarker_, mouseSeen_)) {
        return false;
    }
    return true;
}

bool Player::WaitMarker(HANDLE marker, bool& seen) {
    if (marker == nullptr) {
        return true;
    }
    const HANDLE handles[2] = {run_.stop.get(), marker};
    const DWORD waited = ::MsgWaitForMultipleObjects(2, handles, FALSE, kMarkerWaitMs, QS_POSTMESSAGE);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_FAILED) {
        return false;
    }
    if (waited == WAIT_OBJECT_0 + 1) {
        seen = true;
    }
    return !QuitPosted();
}

void Player::NoteForeground() noexcept {
    if (!WatchesWindows()) {
        return;
    }
    const HWND window = ::GetForegroundWindow();
    if (window == nullptr) {
        return;
    }
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId()) {
        return;
    }
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    if (window != lastWindow_ || rect.left != lastLeft_ || rect.top != lastTop_) {
        lastWindow_ = window;
        lastLeft_ = rect.left;
        lastTop_ = rect.top;
        windowChanged_ = true;
    }
}

void Player::ForgetPass() noexcept {
    keysSent_ = keySeen_ = mouseSent_ = mouseSeen_ = windowChanged_ = firstWindowDone_ = false;
    lastWindow_ = nullptr;
    lastLeft_ = lastTop_ = 0;
    offset_ = {};
}

// Runs on a kept output thread, whose queue (for the stopper's WM_QUIT) is empty when it starts.
void PlaybackMain(const std::shared_ptr<PlaybackRun>& run) noexcept {
    run->threadId = ::GetCurrentThreadId();
    try {
        Player(*run).Play();
    } catch (...) {
    }
    EndPlayback(run->job, !run->stopped.load());
}

// ---- The controller, on the user-interface thread.

std::mutex g_lock;
std::unique_ptr<PlaybackJob> g_pending; // copied by RunPlayMacro, taken by StartPlaybackThread
std::shared_ptr<PlaybackRun> g_run;
std::shared_ptr<OutputJob> g_play; // the output thread's job that plays g_run

// Waits for `handle` at most `limitMs`, letting messages sent to this thread's windows through.
bool WaitAnswering(HANDLE handle, DWORD limitMs) noexcept {
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        const ULONGLONG elapsed = ::GetTickCount64() - start;
        if (elapsed >= limitMs) {
            return ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        }
        const DWORD waited = ::MsgWaitForMultipleObjects(
            1, &handle, FALSE, static_cast<DWORD>(limitMs - elapsed), QS_SENDMESSAGE);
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

// Stops the playback thread, if there is one, and waits for its end. True when there was one.
bool StopRunningPlayback() noexcept {
    std::shared_ptr<PlaybackRun> run;
    std::shared_ptr<OutputJob> play;
    {
        const std::lock_guard guard(g_lock);
        run = std::move(g_run);
        play = std::move(g_play);
    }
    if (!play) {
        return false;
    }
    run->stopped = true;
    ::SetEvent(run->stop.get());
    run->tracker.Cancel();
    if (const DWORD threadId = run->threadId.load(); threadId != 0 &&
                                                     ::WaitForSingleObject(play->done.get(), 0) != WAIT_OBJECT_0) {
        ::PostThreadMessageA(threadId, WM_QUIT, 0, 0);
    }
    if (!WaitAnswering(play->done.get(), kStopJoinMs)) {
        ::OutputDebugStringA("Keyvane: the playback thread did not end in time; it ends by itself\n");
    }
    // No modifier the playback pressed stays down, and the ones the user holds are down again. Without
    // the hooks nothing tells them apart: then every modifier goes up.
    MatchUserModifiersNow(0);
    return true;
}

// Takes the main window's pending "leave to Tray" messages out of this thread's queue (others are
// posted again); true when there was one. Only the thread that owns the window sees them.
bool TakePostedLeave(HWND mainWindow) noexcept {
    bool leave = false;
    std::vector<MSG> others;
    MSG msg;
    while (::PeekMessageA(&msg, mainWindow, kMsgChangeState, kMsgChangeState, PM_REMOVE)) {
        if (msg.wParam == static_cast<WPARAM>(MainState::Tray)) {
            leave = true;
        } else {
            others.push_back(msg);
        }
    }
    for (const MSG& other : others) {
        ::PostMessageA(mainWindow, other.message, other.wParam, other.lParam);
    }
    return leave;
}

std::unique_ptr<PlaybackJob> TakePending() {
    const std::lock_guard guard(g_lock);
    return std::move(g_pending);
}

} // namespace

void RunPlayMacro(CPlayMacro& macro, std::function<void()> finished) {
    auto job = std::make_unique<PlaybackJob>();
    job->finished = std::move(finished);
    const HWND main = OutputMainWindow();
    job->mainWindow = main;

    // One playback at a time: the running one ends, and the main window leaves its playback state,
    // before this one's events are copied.
    bool wasPlaying = StopRunningPlayback();
    if (main != nullptr && TakePostedLeave(main)) {
        wasPlaying = true;
    }
    if (main != nullptr && wasPlaying) {
        ::SendMessageA(main, kMsgChangeState, static_cast<WPARAM>(MainState::Tray), 0);
    }
    if (main == nullptr) {
        EndPlayback(*job, false);
        return;
    }
    job->events = macro.events;
    job->settings.speed = {macro.speedNum, macro.speedDen};
    job->settings.withMouse = macro.withMouse != 0;
    job->settings.mouseMode = macro.mouseMode;
    job->passes = PlaybackPasses(macro.repeatCount);
    std::unique_ptr<PlaybackJob> previous;
    {
        const std::lock_guard guard(g_lock);
        previous = std::exchange(g_pending, std::move(job));
    }
    if (previous) {
        EndPlayback(*previous, false); // copied but never started
    }
    ::SendMessageA(main, kMsgChangeState, static_cast<WPARAM>(MainState::Playback), 0);
    // The main window did not start it (it would not enter its playback state): nothing was played.
    if (std::unique_ptr<PlaybackJob> left = TakePending()) {
        EndPlayback(*left, false);
    }
}

void StartPlaybackThread() {
    StopRunningPlayback();
    std::unique_ptr<PlaybackJob> job = TakePending();
    if (!job) {
        // Nothing to play: the main window does not stay in its playback state.
        const HWND main = OutputMainWindow();
        if (main != nullptr) {
            ::PostMessageA(main, kMsgChangeState, static_cast<WPARAM>(MainState::Tray), 0);
        }
        return;
    }
    auto run = std::make_shared<PlaybackRun>(std::move(*job));
    if (!run->stop) {
        EndPlayback(run->job, true);
        return;
    }
    std::shared_ptr<OutputJob> play = RunOnOutputThread([run] { PlaybackMain(run); });
    if (!play) {
        EndPlayback(run->job, true);
        return;
    }
    const std::lock_guard guard(g_lock);
    g_run = std::move(run);
    g_play = std::move(play);
}

void StopPlaybackThread() {
    StopRunningPlayback();
}

} // namespace kv
