/*
 * A simulated environment lets the real worker loop run without real time or threads. A
 * time-ordered message queue and a clock stand in for the thread's queue and timers, and
 * NextMessage advances the clock either to the next due message or by the timeout asked for.
 * PostRunMacro records each step handed over and, for waited kinds, queues its finished report
 * finishAfterMs later under the step's token. Sequences are queued as heap snapshots whose address
 * travels in the message, and any left untaken are freed when the environment is destroyed.
 */
#include "worker_fakes.h"

#include "macros/macro_test_support.h"

#include "macros/macro.h"
#include "shell/app_messages.h"

#include <algorithm>

namespace kv::test {

void FakeWorkerEnvironment::At(uint64_t at, WorkerMessage message) {
    queue_.push_back(Due{at, nextOrder_++, message});
    // Messages due at the same time keep the order in which they were queued, because the sort
    // falls back to the insertion counter.
    std::stable_sort(queue_.begin(), queue_.end(), [](const Due& a, const Due& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
}

void FakeWorkerEnvironment::RunAt(uint64_t at, SequenceNode menu, WorkerFlags& flags) {
    // The snapshot's address travels as the message value. The queued count is raised to match, as
    // a real post would do.
    auto* snapshot = new SequenceSnapshot{std::move(menu), DefaultUpperCaseTable()};
    ++flags.queued;
    RequestAt(at, kWorkerRunSequence, reinterpret_cast<uintptr_t>(snapshot));
}

void FakeWorkerEnvironment::RunLoop(WorkerFlags& flags, const WorkerTimings& timings) {
    RunWorkerLoop(*this, flags, timings);
}

FakeWorkerEnvironment::~FakeWorkerEnvironment() {
    // Sequences never taken are freed as the thread frees its queue at its end.
    WorkerFlags flags;
    for (const Due& due : queue_) {
        // Quit messages carry no sequence, so only run-sequence messages are freed here.
        if (!due.message.quit && due.message.code == kWorkerRunSequence) {
            DropQueuedSequence(due.message.value, flags);
        }
    }
}

std::optional<WorkerMessage> FakeWorkerEnvironment::NextMessage(uint32_t timeoutMs) {
    // The budget bounds the number of waits, so a loop that never finishes fails the test and ends
    // instead of hanging.
    if (--budget_ <= 0) {
        ADD_FAILURE() << "the worker kept waiting without end";
        return WorkerMessage{true, 0, 0};
    }
    // A message is due if it falls within the timeout, or at once when the wait has no limit.
    const bool due = !queue_.empty() && (timeoutMs == kWaitForever || queue_.front().at <= now + timeoutMs);
    if (!due) {
        if (timeoutMs == kWaitForever) {
            return WorkerMessage{true, 0, 0}; // nothing can arrive any more: the test is over
        }
        // Nothing arrives within the timeout, so the clock moves forward by the full timeout, as a
        // real timed wait would.
        now += timeoutMs;
        return std::nullopt;
    }
    // A message queued for a time already passed is delivered at the current time, so the clock
    // never goes back.
    now = std::max(now, queue_.front().at);
    WorkerMessage message = queue_.front().message;
    queue_.erase(queue_.begin());
    return message;
}

bool FakeWorkerEnvironment::PostRunMacro(const SequenceNode& step, uint32_t token) {
    if (!hasMainWindow) {
        return false;
    }
    runs.push_back(Run{now, step.kind, step.guid, step.name, token});
    if (IsWaitedKind(step.kind) && finishAfterMs) {
        RequestAt(now + *finishAfterMs, kWorkerMacroFinished, token);
    }
    return true;
}

std::unique_ptr<SequenceNode> FakeWorkerEnvironment::ResolveLink(const MacroGuid& link) {
    for (const auto& [guid, target] : links) {
        if (guid == link) {
            // A copy of the entry is returned, so each resolution sees the target as it is when
            // the link is reached.
            return std::make_unique<SequenceNode>(target);
        }
    }
    return nullptr;
}

SequenceNode StepNode(uint32_t kind, uint32_t id, std::string name) {
    SequenceNode node;
    node.kind = kind;
    node.guid = GuidOf(id);
    node.name = std::move(name);
    return node;
}

SequenceNode MenuNode(uint32_t id, uint32_t repeatCount, bool repeatForever,
                      std::vector<SequenceNode> children) {
    // Menus are named "menu" plus their id, for example "menu2", since tests match runs by name.
    SequenceNode node = StepNode(kKindMenu, id, "menu" + std::to_string(id));
    node.repeatCount = repeatCount;
    node.repeatForever = repeatForever;
    node.children = std::move(children);
    return node;
}

SequenceNode DelayNode(uint32_t id, double seconds) {
    SequenceNode node = StepNode(kKindDelay, id, "delay");
    node.seconds = seconds;
    return node;
}

SequenceNode WindowDelayNode(uint32_t id, std::string titles) {
    SequenceNode node = StepNode(kKindDelay, id, "window delay");
    node.waitForWindow = true;
    node.windowTitles = std::move(titles);
    return node;
}

SequenceNode LinkNode(uint32_t id) {
    return StepNode(kKindLink, id, "link");
}

std::vector<std::string> RunNames(const FakeWorkerEnvironment& env) {
    std::vector<std::string> names;
    for (const auto& run : env.runs) {
        names.push_back(run.name);
    }
    return names;
}

} // namespace kv::test
