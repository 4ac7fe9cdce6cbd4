#pragma once
// The threads that output runs on, made once and kept for the program's life: a new thread costs
// milliseconds on some systems, more than a whole short output, and every macro would pay it.
//   - Confirmation daemons: each a thread with a message-only window that receives the hook library's
//     confirmations and hands them to the tracker attached to it. A tracker takes one for its active
//     time; two trackers alive at once (a paste during a playback) use two.
//   - Output threads: each runs one job at a time (a synchronous player's keys, a playback), so that
//     keys are never injected from the thread that owns the target window or the hook.

#include "framework/win/handle_win.h"

#include <windows.h>

#include <functional>
#include <memory>

namespace kv {

class SimRecBuffer;

// A daemon window with `tracker` attached, or null when no daemon could be made in time. The tracker
// gets the confirmations until it gives the daemon back.
HWND AcquireConfirmationDaemon(SimRecBuffer& tracker) noexcept;
// Detaches the tracker (no confirmation for it is under way once this returns) and keeps the daemon for
// the next tracker.
void ReleaseConfirmationDaemon(HWND daemon) noexcept;

// A job handed to an output thread; `done` is signalled when it has run.
struct OutputJob {
    std::function<void()> run;
    UniqueKernelHandle done;
};

// Runs `run` on a kept output thread (a new one when all are busy). The job's `done` tells its end;
// null when no thread could take it. The thread's queue is emptied of posted messages before the job.
std::shared_ptr<OutputJob> RunOnOutputThread(std::function<void()> run) noexcept;

// The named event the hook library signals when the last key (or mouse event) of one of the program's
// sequences has passed it, opened once for the process; null when it could not be made.
HANDLE EndOfSequenceEvent(bool mouse) noexcept;

// Makes a daemon, an output thread and the end-of-sequence events ready ahead of the first macro.
void PrepareOutputThreads() noexcept;

} // namespace kv
