// The background worker with its real thread and queue, talking to a hidden main window that runs
// on the test's thread and answers through HandleWorkerRequest.

#include <gtest/gtest.h>

#include "shell/app_messages.h"
#include "shell/worker/background_worker_win.h"
#include "shell/worker/worker_requests_win.h"

#include "framework/win/procedure_guard_win.h"
#include "framework/win/window_win.h"
#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "macros/menu_macro.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kv {
namespace {

// Window classes registered by the fixture and by the window-delay test.
constexpr const char* kHostClass = "KeyvaneTestWorkerHost";
constexpr const char* kForegroundClass = "KeyvaneTestForeground";

// Only the first word varies with n, so the numbers passed to Add and Sequence give distinct
// guids.
MacroGuid GuidNumber(uint32_t n) {
    MacroGuid guid;
    guid.words = {n, 0x5EC, 0x0E, 0x1};
    return guid;
}

// The main window's side: runs macros of its tree by recording them, and reports the end of waited
// kinds when the test says so (at once, inside the run, or never).
class TestHost : public IWorkerHost {
public:
    CRootMacro root;
    // Macro names in the order RunMacro received them, kept across pumps until a test clears them.
    std::vector<std::string> runs;
    std::map<std::string, bool> reportInsideRun; // names whose run reports its end before it returns
    // A macro with this name makes RunMacro throw after it has been recorded in runs.
    std::string throwingMacro;
    // Counts EndSequenceIndication calls, one per sequence the worker has ended.
    int ended = 0;
    HWND lastForeground = nullptr;
    // Every guid passed to FindMacro, so a test can tell whether a request has been answered yet.
    std::vector<MacroGuid> lookups;
    // Set by StartWorker before the worker starts. It is read on each call, so it always names the
    // current worker.
    BackgroundWorker* worker = nullptr;

    CMacro* FindMacro(const MacroGuid& id) override {
        lookups.push_back(id);
        return root.FindByGuid(id);
    }
    bool IsActiveForForeground(const CMacro& macro) override { return macro.IsActiveForWindow(); }
    // operator[] adds a false entry for any name the test did not set, so by default the run
    // reports nothing.
    void RunMacro(CMacro& macro) override {
        runs.push_back(macro.name);
        if (macro.name == throwingMacro) {
            throw std::runtime_error("run failed");
        }
        if (reportInsideRun[macro.name]) {
            // Reports from inside the run, on the thread handling the worker's message, before
            // RunMacro returns.
            worker->ReportMacroFinished(macro.guid);
        }
    }
    void EndSequenceIndication() override { ++ended; }
    void SetLastForegroundWindow(HWND window) override { lastForeground = window; }

    int RunCount(const std::string& name) const {
        return static_cast<int>(std::count(runs.begin(), runs.end(), name));
    }
};

class HostWindow : public CWindow {
public:
    // The lambda captures host, not host.worker, so a worker replaced by StartWorker is reached
    // from then on.
    explicit HostWindow(TestHost& host) {
        OnMessage(kMsgWorker, [&host](WPARAM code, LPARAM value) {
            return HandleWorkerRequest(code, value, host, *host.worker);
        });
    }
};

class BackgroundWorkerTest : public ::testing::Test {
protected:
    // The window must exist before StartWorker, because StartWorker posts its handle to the worker
    // as the first request.
    void SetUp() override {
        ASSERT_TRUE(CWindow::RegisterClass(kHostClass, 0, nullptr, nullptr));
        ASSERT_TRUE(window.Create(kHostClass, "", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
        // The global foreground is cleared for every test and put back in TearDown, so that
        // filtered macros count as inactive.
        savedForeground =
            std::exchange(MacroState().foreground, nullptr); // only unfiltered macros are active
        StartWorker(WorkerOptions{});
    }
    void TearDown() override {
        // The worker is stopped first, so no further run can leave an exception after it has been
        // collected.
        worker->Stop();
        TakePendingUiException();
        MacroState().foreground = savedForeground;
    }

    // Any previous worker is stopped before it is replaced and destroyed. An ASSERT failing here
    // only returns from this helper, not from the calling test.
    void StartWorker(WorkerOptions options) {
        if (worker) {
            worker->Stop();
        }
        worker = std::make_unique<BackgroundWorker>(options);
        worker->SetDiagnosticSink([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(diagnosticsLock);
            diagnostics.push_back(text);
        });
        host.worker = worker.get();
        ASSERT_TRUE(worker->Start());
        ASSERT_TRUE(worker->PostRequest(kWorkerMainWindow, reinterpret_cast<uintptr_t>(window.Hwnd())));
    }

    // Returns a reference to the object the menu now owns, cast from the pointer AddChild returns.
    template <class T> T& Add(CMenuMacro& menu, uint32_t id, const char* name) {
        auto macro = std::make_unique<T>();
        macro->guid = GuidNumber(id);
        macro->name = name;
        return static_cast<T&>(*menu.AddChild(std::move(macro)));
    }
    // Each sequence is a child of the host's root, so FindMacro can find it and its steps by guid.
    CMenuMacro& Sequence(uint32_t id, uint32_t repeatCount = 1, bool forever = false) {
        auto& menu = Add<CMenuMacro>(host.root, id, "sequence");
        menu.displayMode = kDisplaySequence;
        menu.repeatCount = repeatCount;
        menu.repeatForever = forever ? 1 : 0;
        return menu;
    }

    // Runs this thread's messages until the condition holds or the time is up.
    bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 3000) {
        const ULONGLONG start = ::GetTickCount64();
        for (;;) {
            MSG msg;
            while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::DispatchMessageA(&msg);
            }
            if (condition()) {
                return true;
            }
            if (::GetTickCount64() - start >= timeoutMs) {
                return false;
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
    // The condition never holds, so this dispatches messages for the full time.
    void PumpFor(DWORD ms) {
        PumpUntil([] { return false; }, ms);
    }
    // Requires at least one end indication as well as not busy, so a worker that has not yet
    // started the sequence is not taken as idle.
    bool Idle() {
        return PumpUntil([this] { return !worker->IsBusy() && host.ended > 0; });
    }
    // Counts every run recorded so far, so in repeated rounds the expected count must grow each
    // time.
    bool Ran(const std::string& name, int times = 1) {
        return PumpUntil([&] { return host.RunCount(name) >= times; });
    }
    // Returns a copy under the lock, because the sink appends from the worker's thread.
    std::vector<std::string> Diagnostics() {
        std::lock_guard<std::mutex> lock(diagnosticsLock);
        return diagnostics;
    }

    IForegroundWindow* savedForeground = nullptr;
    TestHost host;
    // Declared after host, so host already exists when window captures it.
    HostWindow window{host};
    std::unique_ptr<BackgroundWorker> worker;
    std::mutex diagnosticsLock;
    std::vector<std::string> diagnostics;
};

// CPasteMacro steps wait for a report. A report for another guid leaves the worker on the first
// step, and the sequence ends only when the last step reports.
TEST_F(BackgroundWorkerTest, SecondWaitedStepIsPostedOnlyAfterTheFirstReportsItsEnd) {
    CMenuMacro& sequence = Sequence(1);
    auto& first = Add<CPasteMacro>(sequence, 10, "first");
    auto& second = Add<CPasteMacro>(sequence, 11, "second");
    ASSERT_TRUE(worker->RunSequence(sequence));
    EXPECT_TRUE(worker->IsBusy());

    ASSERT_TRUE(Ran("first"));
    worker->ReportMacroFinished(second.guid); // not the step it waits for
    PumpFor(300);
    EXPECT_EQ(host.RunCount("second"), 0);

    worker->ReportMacroFinished(first.guid);
    ASSERT_TRUE(Ran("second"));
    EXPECT_EQ(host.runs, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(worker->IsBusy());
    worker->ReportMacroFinished(second.guid);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(host.ended, 1);
}

// A repeat count of 0 with forever set keeps looping. "text" reports inside its own run, and the
// 20 ms pause separates the rounds.
TEST_F(BackgroundWorkerTest, SequenceRepeatingForeverStopsOnAbort) {
    CMenuMacro& sequence = Sequence(1, 0, true);
    Add<CPasteMacro>(sequence, 10, "text");
    host.reportInsideRun["text"] = true;
    Add<CDelayMacro>(sequence, 11, "pause").seconds = 0.02;
    ASSERT_TRUE(worker->RunSequence(sequence));
    ASSERT_TRUE(Ran("text", 3));

    const ULONGLONG start = ::GetTickCount64();
    EXPECT_TRUE(worker->StopSequenceAndWait());
    EXPECT_LT(::GetTickCount64() - start, 1000u);
    EXPECT_FALSE(worker->IsBusy());
    const int runs = host.RunCount("text");
    // Pumping after the stop shows no further run arrives, and the end is indicated exactly once.
    PumpFor(200);
    EXPECT_EQ(host.RunCount("text"), runs);
    EXPECT_EQ(host.ended, 1);
}

// The titles list holds fragments separated by ';'. "Bar, FOO and baz" contains neither "foo" nor
// "bar" with that exact case, while "the bar window" contains "bar".
TEST_F(BackgroundWorkerTest, WindowDelayEndsWhenAWindowWithAnyFragmentComesToTheForeground) {
    ASSERT_TRUE(CWindow::RegisterClass(kForegroundClass, 0, nullptr, nullptr));
    CWindow other;
    CWindow target;
    ASSERT_TRUE(other.Create(kForegroundClass, "Bar, FOO and baz", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0,
                             200, 100, nullptr));
    ::SetForegroundWindow(other.Hwnd());
    ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == other.Hwnd(); }));

    CMenuMacro& sequence = Sequence(1);
    auto& delay = Add<CDelayMacro>(sequence, 10, "wait");
    delay.waitForWindow = 1;
    delay.windowTitles = "foo;bar";
    Add<CWndManipulationMacro>(sequence, 11, "after");
    ASSERT_TRUE(worker->RunSequence(sequence));
    PumpFor(300); // the fragments are case-sensitive: the window in front does not match
    EXPECT_EQ(host.RunCount("after"), 0);

    ASSERT_TRUE(target.Create(kForegroundClass, "the bar window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 300, 0,
                              200, 100, nullptr));
    ::SetForegroundWindow(target.Hwnd());
    // Once the delay ends, the step after it runs, and the host learns the window that matched.
    ASSERT_TRUE(Ran("after"));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(host.lastForeground, target.Hwnd());
}

// The link's target sits outside the sequence. In the second round it is removed only after
// "first" ran and before "first" reports, so the target is looked up only when the link is
// reached. A missing target is skipped and the sequence still goes on.
TEST_F(BackgroundWorkerTest, LinkIsResolvedWhenReachedAndSkippedWhenItsTargetIsGone) {
    for (bool deleteTarget : {false, true}) {
        SCOPED_TRACE(deleteTarget);
        // Clearing the root drops the previous round's macros, so guid numbers can be reused.
        host.root.children.clear();
        host.runs.clear();
        host.ended = 0;
        auto& target = Add<CWndManipulationMacro>(host.root, 50, "target");
        CMenuMacro& sequence = Sequence(1);
        auto& first = Add<CPasteMacro>(sequence, 10, "first");
        Add<CLinkMacro>(sequence, 11, "link").target = target.guid;
        Add<CWndManipulationMacro>(sequence, 12, "after");
        ASSERT_TRUE(worker->RunSequence(sequence));
        ASSERT_TRUE(Ran("first"));
        if (deleteTarget) {
            host.root.RemoveChild(&target);
        }
        worker->ReportMacroFinished(first.guid);
        ASSERT_TRUE(Ran("after"));
        ASSERT_TRUE(Idle());
        EXPECT_EQ(host.RunCount("target"), deleteTarget ? 0 : 1);
    }
}

TEST_F(BackgroundWorkerTest, StartingASequenceWhileTheWorkerWaitsForALinkReplyDoesNotHang) {
    auto& target = Add<CWndManipulationMacro>(host.root, 50, "old target");
    CMenuMacro& old = Sequence(1);
    auto& link = Add<CLinkMacro>(old, 11, "link");
    link.target = target.guid;
    CMenuMacro& next = Sequence(2);
    Add<CWndManipulationMacro>(next, 20, "new step");

    // The test thread does not pump from here on. A request the worker sends to the window
    // therefore stays pending in this thread's queue.
    ASSERT_TRUE(worker->RunSequence(old));
    // This thread answers nothing meanwhile: the worker is left waiting in its link request, sent to the
    // main window on this thread.
    const auto requestWaiting = [] {
        // The high word of GetQueueStatus has QS_SENDMESSAGE set while a message sent from another
        // thread is waiting.
        return (HIWORD(::GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0;
    };
    const ULONGLONG asked = ::GetTickCount64();
    while (!requestWaiting() && ::GetTickCount64() - asked < 5000) {
        ::Sleep(5);
    }
    ASSERT_TRUE(requestWaiting()) << "the worker sent no link request";
    const auto linkLookups = [&] { return std::count(host.lookups.begin(), host.lookups.end(), link.guid); };
    ASSERT_EQ(linkLookups(), 0);

    const ULONGLONG start = ::GetTickCount64();
    // RunSequence must handle the pending link request while it stops the old sequence. That is
    // the single lookup of the link's guid checked below, and it must happen within two seconds.
    EXPECT_TRUE(worker->RunSequence(next));
    EXPECT_LT(::GetTickCount64() - start, 2000u);
    EXPECT_EQ(linkLookups(), 1); // answered while the old sequence was being stopped

    ASSERT_TRUE(Ran("new step"));
    // Two end indications are expected, one for the stopped old sequence and one for the new one.
    ASSERT_TRUE(PumpUntil([&] { return !worker->IsBusy() && host.ended == 2; }));
    EXPECT_EQ(host.RunCount("old target"), 0); // the old sequence ended after the reply
}

TEST_F(BackgroundWorkerTest, StopJoinsQuicklyWhateverTheSequenceWaitsFor) {
    struct Case {
        const char* what;
        std::function<void(CMenuMacro&)> fill;
    };
    // Each case leaves a sequence that repeats forever waiting on something that never happens: a
    // paste with no report, a 1000-second delay, or a title no window has.
    const Case cases[] = {
        {"a report that never comes", [this](CMenuMacro& s) { Add<CPasteMacro>(s, 10, "first"); }},
        {"a long delay", [this](CMenuMacro& s) { Add<CDelayMacro>(s, 10, "long").seconds = 1000.0; }},
        {"a window that never comes",
         [this](CMenuMacro& s) {
             auto& delay = Add<CDelayMacro>(s, 10, "window");
             delay.waitForWindow = 1;
             delay.windowTitles = "no such title anywhere";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.root.children.clear();
        CMenuMacro& sequence = Sequence(1, 0, true);
        c.fill(sequence);
        ASSERT_TRUE(worker->RunSequence(sequence));
        // The pump lets the first step start before Stop is timed.
        PumpFor(100);
        ASSERT_TRUE(worker->IsBusy());
        const ULONGLONG start = ::GetTickCount64();
        worker->Stop();
        EXPECT_LT(::GetTickCount64() - start, 1000u);
        EXPECT_FALSE(worker->IsRunning());
        EXPECT_FALSE(worker->IsBusy());
        EXPECT_FALSE(worker->PostRequest(kWorkerAbort, 0)); // nothing is posted to an ended thread
        // A fresh worker is needed for the next case and for TearDown, which calls Stop on it.
        StartWorker(WorkerOptions{});
    }
}

TEST_F(BackgroundWorkerTest, RequestPostedRightAfterStartIsNotLost) {
    CMenuMacro& sequence = Sequence(1);
    Add<CWndManipulationMacro>(sequence, 10, "step");
    // Twenty stop-and-start rounds each post the main window at once. A step reaching the host
    // proves that first request arrived.
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        worker->Stop();
        ASSERT_TRUE(worker->Start());
        // The main window is named at once; the step can only reach it if that request arrived.
        ASSERT_TRUE(worker->PostRequest(kWorkerMainWindow, reinterpret_cast<uintptr_t>(window.Hwnd())));
        ASSERT_TRUE(worker->RunSequence(sequence));
        ASSERT_TRUE(Ran("step", round));
    }
    // No diagnostic should be raised by any of the restarts.
    EXPECT_TRUE(Diagnostics().empty());
}

TEST_F(BackgroundWorkerTest, StepsThatCannotRunDoNotHoldTheSequence) {
    CMenuMacro& sequence = Sequence(1);
    auto& filtered = Add<CPasteMacro>(sequence, 10, "filtered");
    filtered.filterMode = kFilterOnlyListed; // with no foreground window known it is not active
    filtered.filterList = "Notepad";
    // Removed below before it is reached, so the worker finds nothing for its guid.
    auto& deleted = Add<CPlayMacro>(sequence, 11, "deleted");
    Add<CPasteMacro>(sequence, 12, "throws");
    host.throwingMacro = "throws";
    auto& changed = Add<CExecuteMacro>(sequence, 13, "changed kind");
    Add<CWndManipulationMacro>(sequence, 14, "after");
    ASSERT_TRUE(worker->RunSequence(sequence));

    // The tree changes under the running sequence: one step is deleted, another becomes a kind
    // whose run does not report its end.
    sequence.RemoveChild(&deleted);
    const MacroGuid changedGuid = changed.guid;
    sequence.RemoveChild(&changed);
    // The replacement gets the removed step's guid, so a lookup by that guid now finds a
    // CWndManipulationMacro. The expected order shows the step keeps its place before "after".
    Add<CWndManipulationMacro>(sequence, 0, "changed kind").guid = changedGuid;

    ASSERT_TRUE(Ran("after"));
    ASSERT_TRUE(Idle());
    // The filtered and deleted steps never reach RunMacro, while the throwing step is recorded
    // before it throws.
    EXPECT_EQ(host.runs, (std::vector<std::string>{"throws", "changed kind", "after"}));
    EXPECT_NE(TakePendingUiException(), nullptr); // the failed run surfaced where the window was driven
}

TEST_F(BackgroundWorkerTest, MissingReportIsNotedByTheWatchdogWithoutEndingTheWait) {
    WorkerOptions options;
    // A 200 ms watchdog makes the missing report show up quickly.
    options.timings.finishWatchdogMs = 200;
    StartWorker(options);
    CMenuMacro& sequence = Sequence(1);
    auto& silent = Add<CPlayMacro>(sequence, 10, "silent playback");
    Add<CWndManipulationMacro>(sequence, 11, "after");
    ASSERT_TRUE(worker->RunSequence(sequence));
    // The watchdog's diagnostic names the step, yet "after" still has not run, so the wait goes on
    // until the report arrives.
    ASSERT_TRUE(PumpUntil([&] { return !Diagnostics().empty(); }));
    EXPECT_NE(Diagnostics().front().find("silent playback"), std::string::npos);
    EXPECT_EQ(host.RunCount("after"), 0);

    worker->ReportMacroFinished(silent.guid);
    ASSERT_TRUE(Ran("after"));
}

TEST_F(BackgroundWorkerTest, SequenceIsStoppedWhenOneOfItsMacrosGoesAway) {
    auto& unrelated = Add<CPasteMacro>(host.root, 99, "unrelated");
    CMenuMacro& sequence = Sequence(1, 0, true);
    auto& step = Add<CPasteMacro>(sequence, 10, "step");
    ASSERT_TRUE(worker->RunSequence(sequence));
    ASSERT_TRUE(Ran("step"));
    // A guid that is not part of the running sequence is refused and leaves it busy. A guid of one
    // of its steps stops it at once.
    EXPECT_FALSE(worker->StopSequenceUsing(unrelated.guid));
    EXPECT_TRUE(worker->IsBusy());
    EXPECT_TRUE(worker->StopSequenceUsing(step.guid));
    EXPECT_FALSE(worker->IsBusy());
}

} // namespace
} // namespace kv
