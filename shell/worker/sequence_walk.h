#pragma once
// The worker thread's loop and the walk over a sequence, apart from the thread and the system: the
// queue, the clock and the main window's side come through IWorkerEnvironment, so that the rules
// (order, repetitions, waits, abort) run the same with the real thread and with a test's fakes.

#include "sequence_snapshot.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kv {

// A message taken from the worker's queue.
struct WorkerMessage {
    bool quit = false;   // the thread is to end at once
    uint32_t code = 0;   // kMsgWorker's code (wParam)
    uintptr_t value = 0; // its lParam
};

struct ForegroundWindowInfo {
    uintptr_t handle = 0;
    std::string title; // at most 256 characters
};

inline constexpr uint32_t kWaitForever = 0xFFFFFFFF;

class IWorkerEnvironment {
public:
    virtual ~IWorkerEnvironment() = default;
    // A monotonic clock in milliseconds.
    virtual uint64_t NowMs() = 0;
    // The next message, waiting at most `timeoutMs` for one (0: only one already there); nothing when
    // the time ran out.
    virtual std::optional<WorkerMessage> NextMessage(uint32_t timeoutMs) = 0;
    // Code 4: the main window to talk to from now on (0 when it has ended).
    virtual void SetMainWindow(uintptr_t window) = 0;
    // Code 3 to the main window; false when it could not be posted (no main window).
    virtual bool PostRunMacro(const SequenceNode& step, uint32_t token) = 0;
    // Code 7, sent: the link's target as the main window resolves it now, or null.
    virtual std::unique_ptr<SequenceNode> ResolveLink(const MacroGuid& link) = 0;
    // Code 5 to the main window.
    virtual void PostSequenceEnded() = 0;
    // The foreground window and its title; nothing when there is none.
    virtual std::optional<ForegroundWindowInfo> Foreground() = 0;
    // The window a window-mode delay matched becomes the main window's last foreground window.
    virtual void AdoptForegroundWindow(uintptr_t window) = 0;
    // A note for whoever watches (the debugger's output); never changes what the worker does.
    virtual void Diagnostic(const std::string& text) = 0;
};

// State shared with the other threads; each flag is written by one side and read by the others.
struct WorkerFlags {
    std::atomic<bool> running{false}; // the thread takes messages
    std::atomic<bool> busy{false};    // a sequence is being walked
    std::atomic<bool> abort{false};   // the running sequence is to stop
    // Sequences posted and not yet taken by the thread (the poster counts up, the thread down).
    std::atomic<int> queued{0};

    bool IsBusy() const noexcept { return busy.load() || queued.load() > 0; }
};

struct WorkerTimings {
    // A step that has not reported its end after this long is noted as a diagnostic (again after
    // every further period); the sequence keeps waiting.
    uint32_t finishWatchdogMs = 30000;
};

// Waiting steps, as the sequence rules give them.
inline constexpr uint32_t kDelayMinimumMs = 5;  // a time delay waits at least this long
inline constexpr uint32_t kWindowPollMs = 10;   // a window delay looks at the foreground this often
inline constexpr uint32_t kIdlePassPauseMs = 5; // a pass that waited for nothing pauses this long

// The thread's loop: takes messages until the quit message and returns then. Code 1 runs the
// snapshot in its lParam (and frees it), code 2 marks an abort, code 4 names the main window, other
// codes are dropped. Sets and clears flags.running itself.
void RunWorkerLoop(IWorkerEnvironment& env, WorkerFlags& flags, const WorkerTimings& timings = {});

// Takes ownership of a snapshot pointer that travelled as a message value and frees it (for messages
// that are dropped, at the end of the thread); counts the sequence as no longer queued.
void DropQueuedSequence(uintptr_t value, WorkerFlags& flags) noexcept;

} // namespace kv
