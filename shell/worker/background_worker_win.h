#pragma once
// The program's one background worker thread: it walks sequences and asks the main window to run
// each step, talking to it only by messages (kMsgWorker). Start, stop and the requests below are
// called on the user-interface thread; ReportMacroFinished may come from any thread.

#include <windows.h>

#include "shell/worker/sequence_walk.h"

#include "framework/win/handle_win.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kv {

class CMenuMacro;

struct WorkerOptions {
    WorkerTimings timings;
    // How long StopSequenceAndWait waits for the running sequence to end.
    uint32_t stopSequenceWaitMs = 5000;
};

class BackgroundWorker {
public:
    explicit BackgroundWorker(WorkerOptions options = {});
    // Stops the thread if it still runs.
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // Creates the thread unless it runs, and returns once it takes messages (false when it could
    // not be created).
    bool Start();
    // Ends the thread, also in the middle of a sequence, and waits until it has ended, answering the
    // messages it sends meanwhile. Call before any macro tree is deleted.
    void Stop();
    bool IsRunning() const noexcept { return flags_.running.load(); }

    // Posts kMsgWorker with the code to the thread; false when the thread does not run or the post
    // failed. Sequences are started with RunSequence only (their value carries ownership).
    bool PostRequest(uint32_t code, uintptr_t value);

    // A sequence is queued or running.
    bool IsBusy() const noexcept { return flags_.IsBusy(); }
    // Asks the running sequence to stop and waits, bounded, until the worker is idle, answering the
    // messages the worker sends meanwhile; true when it is idle.
    bool StopSequenceAndWait();
    // Stops the running sequence, then hands the worker a snapshot of the menu macro to run as a
    // sequence when the menu is active for the foreground window. True when the sequence was posted.
    bool RunSequence(const CMenuMacro& menu);
    // Stops the running sequence when it has the macro among its steps (the macro is going away).
    // True when a sequence was stopped.
    bool StopSequenceUsing(const MacroGuid& macro);

    // The run of a macro has finished: when it is the step the running sequence waits for, the
    // worker is told (code 6). Safe from any thread and on every path of a run.
    void ReportMacroFinished(const MacroGuid& macro) noexcept;
    // The main window is about to run a step the worker waits for (see HandleWorkerRequest).
    void ExpectFinishReport(const MacroGuid& macro, uint32_t token) noexcept;
    // The main window resolved a link for the running sequence: its macros belong to it from now on.
    void NoteSequenceMacros(const SequenceNode& node);

    // Where the worker's diagnostics go (OutputDebugString when unset). Set before Start; it is
    // called on the worker's thread and on the threads that call the worker.
    void SetDiagnosticSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

    DWORD ThreadId() const noexcept { return threadId_; }

private:
    class ThreadEnvironment;
    static unsigned __stdcall ThreadMain(void* self) noexcept;
    void ThreadBody();
    bool PostLocked(uint32_t code, uintptr_t value);
    void Diagnostic(const std::string& text) const;

    WorkerOptions options_;
    WorkerFlags flags_;
    UniqueKernelHandle thread_;
    UniqueKernelHandle ready_; // set once the thread's queue exists
    UniqueKernelHandle quit_;  // set by Stop; ends every wait of the thread
    DWORD threadId_ = 0;
    std::function<void(const std::string&)> sink_;

    // Posting checks `running` under this lock, and the thread clears it under the lock before it
    // frees what is left in its queue, so no post can slip in after that.
    std::mutex postLock_;

    // The step whose finished report the worker waits for.
    std::mutex pendingLock_;
    MacroGuid pendingMacro_;
    uint32_t pendingToken_ = 0;

    // The macros of the sequence posted last (user-interface thread only).
    std::vector<MacroGuid> sequenceMacros_;
};

// The program's one worker.
BackgroundWorker& TheBackgroundWorker();

// What run operations call when a macro's run has finished, on every path (see
// BackgroundWorker::ReportMacroFinished).
void ReportMacroFinished(const MacroGuid& macro) noexcept;

} // namespace kv
