#include "background_worker_win.h"

#include "shell/app_messages.h"
#include "shell/worker/worker_protocol.h"

#include "macros/menu_macro.h"

#include <process.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

namespace kv {

namespace {

// Answers the messages other threads send to this one (the worker's link requests) while waiting for
// `handle` (null: only for the time); true when the handle was signalled.
bool WaitAnsweringSentMessages(HANDLE handle, DWORD timeoutMs) {
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        MSG msg;
        // Peeking runs the sent messages that are already waiting; the wait below wakes for new ones.
        ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        DWORD wait = INFINITE;
        if (timeoutMs != INFINITE) {
            const ULONGLONG elapsed = ::GetTickCount64() - start;
            if (elapsed >= timeoutMs) {
                return false;
            }
            wait = static_cast<DWORD>(timeoutMs - elapsed);
        }
        const DWORD count = handle != nullptr ? 1 : 0;
        const DWORD result = ::MsgWaitForMultipleObjectsEx(count, handle != nullptr ? &handle : nullptr, wait,
                                                           QS_SENDMESSAGE, 0);
        if (count == 1 && result == WAIT_OBJECT_0) {
            return true;
        }
        if (result == WAIT_FAILED) {
            return false;
        }
    }
}

} // namespace

// The worker thread's side of the environment: its queue, the system's clock and foreground window,
// and the main window it talks to.
class BackgroundWorker::ThreadEnvironment : public IWorkerEnvironment {
public:
    explicit ThreadEnvironment(BackgroundWorker& worker) : worker_(worker) {}

    uint64_t NowMs() override { return ::GetTickCount64(); }

    std::optional<WorkerMessage> NextMessage(uint32_t timeoutMs) override {
        const ULONGLONG deadline = ::GetTickCount64() + (timeoutMs == kWaitForever ? 0 : timeoutMs);
        HANDLE quit = worker_.quit_.get();
        for (;;) {
            if (::WaitForSingleObject(quit, 0) == WAIT_OBJECT_0) {
                return WorkerMessage{true, 0, 0};
            }
            MSG msg;
            while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    return WorkerMessage{true, 0, 0};
                }
                if (msg.hwnd == nullptr) {
                    if (msg.message == kMsgWorker) {
                        return WorkerMessage{false, static_cast<uint32_t>(msg.wParam),
                                             static_cast<uintptr_t>(msg.lParam)};
                    }
                    continue;
                }
                ::DispatchMessageA(&msg);
            }
            DWORD wait = INFINITE;
            if (timeoutMs != kWaitForever) {
                const ULONGLONG now = ::GetTickCount64();
                if (now >= deadline) {
                    return std::nullopt;
                }
                wait = static_cast<DWORD>(deadline - now);
            }
            ::MsgWaitForMultipleObjectsEx(1, &quit, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
    }

    void SetMainWindow(uintptr_t window) override { mainWindow_ = reinterpret_cast<HWND>(window); }

    bool PostRunMacro(const SequenceNode& step, uint32_t token) override {
        if (mainWindow_ == nullptr) {
            return false;
        }
        auto request =
            std::make_unique<WorkerStepRequest>(WorkerStepRequest{step.guid, step.kind, token, step.name});
        if (!::PostMessageA(mainWindow_, kMsgWorker, kWorkerRunMacro,
                            reinterpret_cast<LPARAM>(request.get()))) {
            return false; // the request is freed here; the main window never saw it
        }
        static_cast<void>(request.release()); // the main window owns it now
        return true;
    }

    std::unique_ptr<SequenceNode> ResolveLink(const MacroGuid& link) override {
        if (mainWindow_ == nullptr) {
            return nullptr;
        }
        // The user-interface thread answers sent messages while it waits for the worker (Stop,
        // StopSequenceAndWait), so this cannot wait on a thread that waits on it.
        MacroGuid request = link;
        const LRESULT reply =
            ::SendMessageA(mainWindow_, kMsgWorker, kWorkerResolveLink, reinterpret_cast<LPARAM>(&request));
        return std::unique_ptr<SequenceNode>(reinterpret_cast<SequenceNode*>(reply));
    }

    void PostSequenceEnded() override {
        if (mainWindow_ != nullptr) {
            ::PostMessageA(mainWindow_, kMsgWorker, kWorkerSequenceEnded, 0);
        }
    }

    std::optional<ForegroundWindowInfo> Foreground() override {
        HWND window = ::GetForegroundWindow();
        if (window == nullptr) {
            return std::nullopt;
        }
        // The title as the system keeps it: no message is sent, so a busy owner cannot hold the worker.
        wchar_t wide[257] = {};
        const int length = ::InternalGetWindowText(window, wide, 257);
        ForegroundWindowInfo info;
        info.handle = reinterpret_cast<uintptr_t>(window);
        if (length > 0) {
            char narrow[1024] = {};
            const int bytes =
                ::WideCharToMultiByte(CP_ACP, 0, wide, length, narrow, sizeof(narrow), nullptr, nullptr);
            info.title.assign(narrow, bytes > 0 ? static_cast<size_t>(bytes) : 0);
        }
        return info;
    }

    void AdoptForegroundWindow(uintptr_t window) override {
        if (mainWindow_ != nullptr) {
            ::PostMessageA(mainWindow_, kMsgWorker, kWorkerForegroundWindow, static_cast<LPARAM>(window));
        }
    }

    void Diagnostic(const std::string& text) override { worker_.Diagnostic(text); }

private:
    BackgroundWorker& worker_;
    HWND mainWindow_ = nullptr;
};

BackgroundWorker::BackgroundWorker(WorkerOptions options) : options_(options) {}

BackgroundWorker::~BackgroundWorker() {
    Stop();
}

bool BackgroundWorker::Start() {
    if (IsRunning()) {
        return true;
    }
    if (thread_) {
        // A thread that is ending (or ended) on its own is joined first.
        WaitAnsweringSentMessages(thread_.get(), INFINITE);
        thread_.reset();
    }
    ready_.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    quit_.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!ready_ || !quit_) {
        return false;
    }
    unsigned id = 0;
    const uintptr_t handle = ::_beginthreadex(nullptr, 0, &BackgroundWorker::ThreadMain, this, 0, &id);
    if (handle == 0) {
        return false;
    }
    thread_.reset(reinterpret_cast<HANDLE>(handle));
    threadId_ = id;
    // Until the thread owns its queue a thread message would be lost; it signals once it does.
    HANDLE handles[2] = {ready_.get(), thread_.get()};
    const DWORD result = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    return result == WAIT_OBJECT_0 && IsRunning();
}

void BackgroundWorker::Stop() {
    if (!thread_) {
        return;
    }
    ::SetEvent(quit_.get());
    {
        std::lock_guard<std::mutex> lock(postLock_);
        if (flags_.running) {
            ::PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        }
    }
    WaitAnsweringSentMessages(thread_.get(), INFINITE);
    thread_.reset();
    threadId_ = 0;
}

unsigned __stdcall BackgroundWorker::ThreadMain(void* self) noexcept {
    try {
        static_cast<BackgroundWorker*>(self)->ThreadBody();
    } catch (...) {
        // Nothing may leave the thread; ThreadBody has released what it held.
    }
    return 0;
}

void BackgroundWorker::ThreadBody() {
    MSG msg;
    ::PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // makes the thread's queue
    {
        std::lock_guard<std::mutex> lock(postLock_);
        flags_.running = true;
    }
    ::SetEvent(ready_.get());
    try {
        ThreadEnvironment env(*this);
        RunWorkerLoop(env, flags_, options_.timings);
    } catch (const std::exception& error) {
        Diagnostic(std::string("worker: thread ended by an error: ") + error.what());
    }
    {
        std::lock_guard<std::mutex> lock(postLock_);
        flags_.running = false;
    }
    // Nothing can be posted any more: free the sequences still waiting in the queue.
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.hwnd == nullptr && msg.message == kMsgWorker && msg.wParam == kWorkerRunSequence) {
            DropQueuedSequence(static_cast<uintptr_t>(msg.lParam), flags_);
        }
    }
    flags_.busy = false;
}

bool BackgroundWorker::PostLocked(uint32_t code, uintptr_t value) {
    std::lock_guard<std::mutex> lock(postLock_);
    return flags_.running &&
           ::PostThreadMessageA(threadId_, kMsgWorker, code, static_cast<LPARAM>(value)) != 0;
}

bool BackgroundWorker::PostRequest(uint32_t code, uintptr_t value) {
    if (code == kWorkerRunSequence) {
        return false;
    }
    return PostLocked(code, value);
}

bool BackgroundWorker::StopSequenceAndWait() {
    if (!IsBusy()) {
        return true;
    }
    PostRequest(kWorkerAbort, 0);
    const ULONGLONG start = ::GetTickCount64();
    while (IsBusy()) {
        if (::GetTickCount64() - start >= options_.stopSequenceWaitMs) {
            Diagnostic("worker: the running sequence did not stop in time");
            return false;
        }
        WaitAnsweringSentMessages(nullptr, 5);
    }
    return true;
}

bool BackgroundWorker::RunSequence(const CMenuMacro& menu) {
    if (!IsRunning() || !StopSequenceAndWait()) {
        return false;
    }
    if (!menu.IsActiveForWindow()) {
        return false;
    }
    std::unique_ptr<SequenceSnapshot> snapshot = TakeSequenceSnapshot(menu);
    std::vector<MacroGuid> macros;
    ForEachSequenceNode(snapshot->menu, [&macros](const SequenceNode& node) { macros.push_back(node.guid); });
    ++flags_.queued;
    if (!PostLocked(kWorkerRunSequence, reinterpret_cast<uintptr_t>(snapshot.get()))) {
        --flags_.queued;
        return false; // the snapshot is freed here
    }
    static_cast<void>(snapshot.release()); // the worker owns it now
    sequenceMacros_ = std::move(macros);
    return true;
}

bool BackgroundWorker::StopSequenceUsing(const MacroGuid& macro) {
    if (macro.IsNone() || !IsBusy() ||
        std::find(sequenceMacros_.begin(), sequenceMacros_.end(), macro) == sequenceMacros_.end()) {
        return false;
    }
    StopSequenceAndWait();
    return true;
}

void BackgroundWorker::NoteSequenceMacros(const SequenceNode& node) {
    // A sequence repeating forever resolves its links on every pass: each macro is noted once.
    ForEachSequenceNode(node, [this](const SequenceNode& each) {
        if (std::find(sequenceMacros_.begin(), sequenceMacros_.end(), each.guid) == sequenceMacros_.end()) {
            sequenceMacros_.push_back(each.guid);
        }
    });
}

void BackgroundWorker::ExpectFinishReport(const MacroGuid& macro, uint32_t token) noexcept {
    try {
        std::lock_guard<std::mutex> lock(pendingLock_);
        pendingMacro_ = macro;
        pendingToken_ = token;
    } catch (...) {
        // A lock that cannot be taken leaves the report to the watchdog's notice.
    }
}

void BackgroundWorker::ReportMacroFinished(const MacroGuid& macro) noexcept {
    try {
        uint32_t token = 0;
        {
            std::lock_guard<std::mutex> lock(pendingLock_);
            if (pendingToken_ != 0 && pendingMacro_ == macro) {
                token = pendingToken_;
                pendingToken_ = 0;
            }
        }
        if (token != 0 && !PostLocked(kWorkerMacroFinished, token) && IsRunning()) {
            Diagnostic("worker: a finished report could not be posted");
        }
    } catch (...) {
        // Reports come from the end of runs; nothing may escape from there.
    }
}

void BackgroundWorker::Diagnostic(const std::string& text) const {
    if (sink_) {
        sink_(text);
    } else {
        ::OutputDebugStringA((text + "\n").c_str());
    }
}

BackgroundWorker& TheBackgroundWorker() {
    static BackgroundWorker worker;
    return worker;
}

void ReportMacroFinished(const MacroGuid& macro) noexcept {
    TheBackgroundWorker().ReportMacroFinished(macro);
}

} // namespace kv
