/*
 * Keeps two process-wide pools of long-lived threads. Each pool is built on first use through a
 * function-local static, and its destructor ends every thread with a bounded wait. The daemon pool
 * hands out threads that each own a message-only window. DaemonProc routes that window's key and
 * mouse confirmations to the SimRecBuffer attached through AcquireConfirmationDaemon, under the
 * daemon's own mutex, so ReleaseConfirmationDaemon can detach it without racing a confirmation.
 * The worker pool hands each job to an idle thread, or to a new one, wakes it with an auto-reset
 * event, and signals the job's done event when run returns.
 */
#include "actions/output/output_threads_win.h"

#include "actions/output/output_host_win.h"
#include "actions/output/tracker_win.h"
#include "hooklib/hook_protocol.h"
#include "hooklib/user_objects_win.h"

#include <mutex>
#include <vector>

namespace kv {

namespace {

constexpr char kDaemonClass[] = "Keyvane_PlaySeqDaemon_FakeWnd";
// Bounds how long Take waits for a new daemon's window and how long PrepareOutputThreads waits for
// its warm-up job.
constexpr DWORD kStartWaitMs = 5000;
// Per thread, at destruction: after this wait the destructor moves on to the next thread whether
// or not this one ended.
constexpr DWORD kQuitWaitMs = 1000;
// ---- Confirmation daemons

struct Daemon {
    UniqueKernelHandle thread;
    DWORD threadId = 0;
    // Copied from DaemonStart only once creation succeeded; Give finds the daemon by this value.
    HWND window = nullptr;
    bool busy = false;          // guarded by the pool's lock
    std::mutex lock;            // held while a confirmation is handed to the tracker
    // Set by AcquireConfirmationDaemon and cleared by Give, both under `lock`; while null,
    // confirmations are answered with 0.
    SimRecBuffer* tracker = nullptr;
};

// WM_NCCREATE arrives before CreateWindowExA returns, so the Daemon pointer passed as the creation
// parameter is in GWLP_USERDATA before any confirmation can be dispatched.
LRESULT CALLBACK DaemonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (message == kvhook::kMsgKeyConfirm || message == kvhook::kMsgMouseConfirm) {
        auto* daemon = reinterpret_cast<Daemon*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (daemon == nullptr) {
            return 0;
        }
        // Holding the daemon's lock for the whole call is what lets Give wait out a confirmation
        // in progress before it clears the tracker; the result is the matched event's extra
        // information, or 0.
        const std::lock_guard guard(daemon->lock);
        return daemon->tracker != nullptr ? daemon->tracker->OnConfirmation(message, static_cast<uint32_t>(wParam),
                                                                            static_cast<uint32_t>(lParam))
                                          : 0;
    }
    // Forwarded to the main window with the same parameters, when there is one, instead of going
    // to DefWindowProcA.
    if (message == WM_CANCELJOURNAL) {
        const HWND main = OutputMainWindow();
        if (main != nullptr) {
            ::PostMessageA(main, WM_CANCELJOURNAL, wParam, lParam);
        }
        return 0;
    }
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

// Shared by Take and the new thread through shared_ptr, so it lives until both are done with it,
// for example when Take stops waiting while the thread is still making its window.
struct DaemonStart {
    UniqueKernelHandle ready;
    Daemon* daemon = nullptr;
    HWND window = nullptr;
};

DWORD WINAPI DaemonMain(void* param) noexcept {
    // The thread takes ownership of the heap-allocated shared_ptr that Take released, and keeps
    // its own copy of it.
    const std::unique_ptr<std::shared_ptr<DaemonStart>> holder(static_cast<std::shared_ptr<DaemonStart>*>(param));
    const std::shared_ptr<DaemonStart> start = *holder;
    MSG msg;
    ::PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // the queue, before anyone posts
    // Registered once per process; static initialisation is thread-safe. If RegisterClassA fails,
    // a nonzero GetClassInfoA result still lets the window be made, since cls is only tested
    // against 0.
    static const ATOM cls = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &DaemonProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = kDaemonClass;
        const ATOM atom = ::RegisterClassA(&wc);
        return atom != 0 ? atom : static_cast<ATOM>(::GetClassInfoA(wc.hInstance, kDaemonClass, &wc));
    }();
    // A message-only window: it only receives confirmations, and it is made in well under a
    // millisecond where a first top-level window of a thread can take tens.
    const HWND window = cls != 0 ? ::CreateWindowExA(0, kDaemonClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                                     ::GetModuleHandleA(nullptr), start->daemon)
                                 : nullptr;
    // Written before the event is set, so Take reads it only after its wait; a null window tells
    // Take that creation failed.
    start->window = window;
    ::SetEvent(start->ready.get());
    // Ending here also satisfies Take's wait on the thread handle.
    if (window == nullptr) {
        return 0;
    }
    // GetMessageA returns 0 on WM_QUIT (posted by the pool's destructor or by a Take that gave up)
    // and -1 on error; either ends the loop.
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::DispatchMessageA(&msg);
    }
    ::DestroyWindow(window);
    return 0;
}

// Ends every kept thread when the program ends (each gets a bounded wait).
class DaemonPool {
public:
    DaemonPool() = default;
    ~DaemonPool() {
        for (const std::unique_ptr<Daemon>& daemon : daemons_) {
            ::PostThreadMessageA(daemon->threadId, WM_QUIT, 0, 0);
            ::WaitForSingleObject(daemon->thread.get(), kQuitWaitMs);
        }
    }
    DaemonPool(const DaemonPool&) = delete;
    DaemonPool& operator=(const DaemonPool&) = delete;

    // Reuses the first daemon that is not busy and whose thread still runs (a zero wait gives
    // WAIT_TIMEOUT). Otherwise it makes one, holding lock_ throughout so that two callers never
    // get the same daemon; one slow creation can therefore hold other callers for up to
    // kStartWaitMs. Null on any failure, including thrown exceptions.
    Daemon* Take() noexcept {
        try {
            const std::lock_guard guard(lock_);
            for (const std::unique_ptr<Daemon>& daemon : daemons_) {
                if (!daemon->busy && ::WaitForSingleObject(daemon->thread.get(), 0) == WAIT_TIMEOUT) {
                    daemon->busy = true;
                    return daemon.get();
                }
            }
            auto daemon = std::make_unique<Daemon>();
            auto start = std::make_shared<DaemonStart>();
            start->daemon = daemon.get();
            // Manual-reset, so the signal stays set however late Take starts to wait.
            start->ready.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
            if (!start->ready) {
                return nullptr;
            }
            // The thread parameter is a raw pointer, so the shared_ptr goes on the heap; if
            // CreateThread fails, holder still frees it.
            auto holder = std::make_unique<std::shared_ptr<DaemonStart>>(start);
            daemon->thread.reset(::CreateThread(nullptr, 0, &DaemonMain, holder.get(), 0, &daemon->threadId));
            if (!daemon->thread) {
                return nullptr;
            }
            (void)holder.release(); // the thread owns it now
            const HANDLE waits[] = {start->ready.get(), daemon->thread.get()};
            // Only the ready event (index 0) with a window counts as success; the thread ending
            // first, a timeout or a failed wait all give null.
            if (::WaitForMultipleObjects(2, waits, FALSE, kStartWaitMs) != WAIT_OBJECT_0 ||
                start->window == nullptr) {
                ::PostThreadMessageA(daemon->threadId, WM_QUIT, 0, 0); // a late one ends at once
                return nullptr;
            }
            daemon->window = start->window;
            // A new daemon goes out already marked busy, since the caller is its first user.
            daemon->busy = true;
            // Held by unique_ptr, so the Daemon address stored in the window stays valid when the
            // vector grows.
            daemons_.push_back(std::move(daemon));
            return daemons_.back().get();
        } catch (...) {
            return nullptr;
        }
    }

    // A window not in the pool is ignored. busy is cleared only after the tracker is detached, so
    // the next taker never shares the daemon with the old tracker.
    void Give(HWND window) noexcept {
        const std::lock_guard guard(lock_);
        for (const std::unique_ptr<Daemon>& daemon : daemons_) {
            if (daemon->window == window) {
                {
                    // Once this lock is had, no confirmation for the tracker is under way.
                    const std::lock_guard detach(daemon->lock);
                    daemon->tracker = nullptr;
                }
                daemon->busy = false;
            }
        }
    }

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<Daemon>> daemons_;
};

DaemonPool& Daemons() {
    static DaemonPool pool;
    return pool;
}

// ---- Output threads

struct Worker {
    UniqueKernelHandle thread;
    DWORD threadId = 0;
    UniqueKernelHandle wake; // auto-reset: a job was handed over
    // Set by Run and cleared by the thread, both under *lock.
    std::shared_ptr<OutputJob> job;
    bool busy = false;
    // Points at the owning pool's lock_, so job, busy and quit are guarded by the same mutex as
    // the pool's search.
    std::mutex* lock = nullptr;
    bool quit = false;
};

// Each pass checks quit, takes the job, runs it, clears the slot, then signals done. done comes
// after busy is cleared, so a caller that sees done may already have the thread handed another
// job.
DWORD WINAPI WorkerMain(void* param) noexcept {
    auto* worker = static_cast<Worker*>(param);
    MSG msg;
    ::PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // the queue, for jobs that use it
    for (;;) {
        ::WaitForSingleObject(worker->wake.get(), INFINITE);
        std::shared_ptr<OutputJob> job;
        {
            const std::lock_guard guard(*worker->lock);
            if (worker->quit) {
                return 0;
            }
            job = worker->job;
        }
        // A wake with no job goes back to waiting.
        if (!job) {
            continue;
        }
        // What an earlier job's stopper posted is not meant for this one.
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        // Exceptions from the job are swallowed so the thread survives; done is still signalled.
        try {
            job->run();
        } catch (...) {
        }
        job->run = nullptr; // what the job holds goes now, not with the next job
        {
            const std::lock_guard guard(*worker->lock);
            // The local job keeps the OutputJob alive until SetEvent below, whatever the caller
            // does with its copy.
            worker->job.reset();
            worker->busy = false;
        }
        ::SetEvent(job->done.get());
    }
}

class WorkerPool {
public:
    WorkerPool() = default;
    // A thread busy with a job sees quit only after the job ends, and the wait for it is bounded
    // by kQuitWaitMs.
    ~WorkerPool() {
        for (const std::unique_ptr<Worker>& worker : workers_) {
            {
                const std::lock_guard guard(lock_);
                worker->quit = true;
            }
            ::SetEvent(worker->wake.get());
            ::WaitForSingleObject(worker->thread.get(), kQuitWaitMs);
        }
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The done event is made before lock_ is taken. The first idle worker with a live thread is
    // chosen, or a new one is made. The job and busy are set before the wake, so the thread finds
    // the job when it wakes. Null on any failure.
    std::shared_ptr<OutputJob> Run(std::function<void()> run) noexcept {
        try {
            auto job = std::make_shared<OutputJob>();
            job->run = std::move(run);
            job->done.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
            if (!job->done) {
                return nullptr;
            }
            const std::lock_guard guard(lock_);
            Worker* free = nullptr;
            for (const std::unique_ptr<Worker>& worker : workers_) {
                if (!worker->busy && ::WaitForSingleObject(worker->thread.get(), 0) == WAIT_TIMEOUT) {
                    free = worker.get();
                    break;
                }
            }
            if (free == nullptr) {
                auto worker = std::make_unique<Worker>();
                worker->lock = &lock_;
                // Auto-reset: each SetEvent lets one pass of WorkerMain run.
                worker->wake.reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
                if (!worker->wake) {
                    return nullptr;
                }
                worker->thread.reset(::CreateThread(nullptr, 0, &WorkerMain, worker.get(), 0, &worker->threadId));
                if (!worker->thread) {
                    return nullptr;
                }
                // Held by unique_ptr, so the Worker address given to the thread stays valid when
                // the vector grows.
                workers_.push_back(std::move(worker));
                free = workers_.back().get();
            }
            free->job = job;
            free->busy = true;
            ::SetEvent(free->wake.get());
            return job;
        } catch (...) {
            return nullptr;
        }
    }

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

WorkerPool& Workers() {
    static WorkerPool pool;
    return pool;
}

} // namespace

// The tracker is attached under the daemon's lock after Take has marked the daemon busy; a
// confirmation that comes earlier finds a null tracker and gets 0.
HWND AcquireConfirmationDaemon(SimRecBuffer& tracker) noexcept {
    Daemon* daemon = Daemons().Take();
    if (daemon == nullptr) {
        return nullptr;
    }
    const std::lock_guard attach(daemon->lock);
    daemon->tracker = &tracker;
    return daemon->window;
}

// Null is ignored, so a tracker that never got a daemon can release unconditionally.
void ReleaseConfirmationDaemon(HWND daemon) noexcept {
    if (daemon != nullptr) {
        Daemons().Give(daemon);
    }
}

std::shared_ptr<OutputJob> RunOnOutputThread(std::function<void()> run) noexcept {
    return Workers().Run(std::move(run));
}

// Each event is opened once per process; if that failed, null is returned on every later call.
HANDLE EndOfSequenceEvent(bool mouse) noexcept {
    static const UniqueKernelHandle keys = kvhook::CreateUserEvent(kvhook::kKeyMonEventName);
    static const UniqueKernelHandle pointer = kvhook::CreateUserEvent(kvhook::kMouseMonEventName);
    return mouse ? pointer.get() : keys.get();
}

// Taking a daemon and giving it back leaves one idle in the pool; the empty job leaves one idle
// worker and is waited for at most kStartWaitMs.
void PrepareOutputThreads() noexcept {
    if (const Daemon* daemon = Daemons().Take()) {
        Daemons().Give(daemon->window);
    }
    EndOfSequenceEvent(false);
    EndOfSequenceEvent(true);
    if (const std::shared_ptr<OutputJob> job = Workers().Run([] {})) {
        ::WaitForSingleObject(job->done.get(), kStartWaitMs);
    }
}

} // namespace kv
