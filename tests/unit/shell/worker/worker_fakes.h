#pragma once
// A worker environment for tests: a clock that moves only when the walk waits, a queue of messages
// due at given times, and a record of everything the walk asked of the main window.

#include "shell/worker/sequence_walk.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

class FakeWorkerEnvironment : public IWorkerEnvironment {
public:
    struct Run {
        uint64_t at;
        uint32_t kind;
        MacroGuid guid;
        std::string name;
        uint32_t token;
    };

    // Messages due at a time; taken in time order, and in the order given for equal times.
    void At(uint64_t at, WorkerMessage message);
    void RequestAt(uint64_t at, uint32_t code, uintptr_t value = 0) {
        At(at, WorkerMessage{false, code, value});
    }
    void QuitAt(uint64_t at) { At(at, WorkerMessage{true, 0, 0}); }
    // Every waited step reports its end this long after it was handed over (no report when unset).
    std::optional<uint64_t> finishAfterMs = 100;
    // The links the main window resolves: link MacroGuid to its target.
    std::vector<std::pair<MacroGuid, SequenceNode>> links;
    // The foreground window at a time (none when unset).
    std::function<std::optional<ForegroundWindowInfo>(uint64_t now)> foreground;
    bool hasMainWindow = true;

    std::vector<Run> runs;
    std::vector<uint64_t> sequenceEnds;
    std::vector<uintptr_t> adopted;
    std::vector<uintptr_t> mainWindows;
    std::vector<std::string> diagnostics;
    uint64_t now = 0;

    // Queues the snapshot as a run request at time `at`, counted as queued in `flags`.
    void RunAt(uint64_t at, SequenceNode menu, WorkerFlags& flags);
    // Runs the worker's loop until nothing more can arrive (or the budget of waits is spent).
    void RunLoop(WorkerFlags& flags, const WorkerTimings& timings = {});

    uint64_t NowMs() override { return now; }
    std::optional<WorkerMessage> NextMessage(uint32_t timeoutMs) override;
    void SetMainWindow(uintptr_t window) override { mainWindows.push_back(window); }
    bool PostRunMacro(const SequenceNode& step, uint32_t token) override;
    std::unique_ptr<SequenceNode> ResolveLink(const MacroGuid& link) override;
    void PostSequenceEnded() override { sequenceEnds.push_back(now); }
    std::optional<ForegroundWindowInfo> Foreground() override {
        return foreground ? foreground(now) : std::nullopt;
    }
    void AdoptForegroundWindow(uintptr_t window) override { adopted.push_back(window); }
    void Diagnostic(const std::string& text) override { diagnostics.push_back(text); }

    ~FakeWorkerEnvironment() override;

private:
    struct Due {
        uint64_t at;
        uint64_t order;
        WorkerMessage message;
    };
    std::vector<Due> queue_;
    uint64_t nextOrder_ = 0;
    long budget_ = 5'000'000; // waits before the fake ends a runaway loop with the quit message
};

// Nodes of a sequence.
SequenceNode StepNode(uint32_t kind, uint32_t id, std::string name);
SequenceNode MenuNode(uint32_t id, uint32_t repeatCount, bool repeatForever,
                      std::vector<SequenceNode> children);
SequenceNode DelayNode(uint32_t id, double seconds);
SequenceNode WindowDelayNode(uint32_t id, std::string titles);
SequenceNode LinkNode(uint32_t id);

// The names of the runs, in order.
std::vector<std::string> RunNames(const FakeWorkerEnvironment& env);

} // namespace kv::test
