#include "sequence_walk.h"

#include "shell/app_messages.h"

#include "macros/macro.h"
#include "macros/title_filter.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace kv {

namespace {

enum class Outcome { Continue, Abort, Quit };

// Milliseconds from now until `deadline`, as a wait time (0 when it has passed).
uint32_t Remaining(IWorkerEnvironment& env, uint64_t deadline) {
    const uint64_t now = env.NowMs();
    if (now >= deadline) {
        return 0;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kWaitForever - 1));
}

// What every wait does with a message that is not its own: an abort or the quit message end the
// sequence, a main window is taken over, a sequence posted meanwhile is dropped.
Outcome HandleControl(const WorkerMessage& message, IWorkerEnvironment& env, WorkerFlags& flags) {
    if (message.quit) {
        return Outcome::Quit;
    }
    switch (message.code) {
    case kWorkerAbort:
        flags.abort = true;
        return Outcome::Abort;
    case kWorkerMainWindow:
        env.SetMainWindow(message.value);
        break;
    case kWorkerRunSequence:
        // Starting a sequence stops the running one first, so this only comes from a poster that
        // did not wait; the running sequence goes on.
        env.Diagnostic("worker: a sequence posted while another runs was dropped");
        DropQueuedSequence(message.value, flags);
        break;
    default:
        break;
    }
    return Outcome::Continue;
}

class SequenceWalk {
public:
    SequenceWalk(IWorkerEnvironment& env, WorkerFlags& flags, const WorkerTimings& timings,
                 const SequenceSnapshot& snapshot, uint32_t& lastToken)
        : env_(env), flags_(flags), timings_(timings), snapshot_(snapshot), lastToken_(lastToken) {}

    // The user-interface thread checked the top menu's filter when it took the snapshot.
    Outcome Run() { return RunMenu(snapshot_.menu, 0); }

private:
    Outcome RunMenu(const SequenceNode& menu, int depth) {
        for (uint64_t pass = 0; menu.repeatForever || pass < menu.repeatCount; ++pass) {
            bool waited = false;
            for (const SequenceNode& step : menu.children) {
                if (Outcome outcome = RunStep(step, depth, waited); outcome != Outcome::Continue) {
                    return outcome;
                }
            }
            // Between passes the queue is looked at even when the pass had no steps; a pass that never
            // waited pauses briefly so that a sequence repeating forever cannot flood the main window.
            const bool another = menu.repeatForever || pass + 1 < menu.repeatCount;
            if (Outcome outcome = TakePending(waited || !another ? 0 : kIdlePassPauseMs);
                outcome != Outcome::Continue) {
                return outcome;
            }
        }
        return Outcome::Continue;
    }

    Outcome RunStep(const SequenceNode& step, int depth, bool& waited) {
        const SequenceNode* node = &step;
        std::unique_ptr<SequenceNode> target;
        if (step.kind == kKindLink) {
            target = env_.ResolveLink(step.guid);
            // The resolution was a synchronous wait: an abort may have come meanwhile.
            if (Outcome outcome = TakePending(0); outcome != Outcome::Continue) {
                return outcome;
            }
            if (target == nullptr || target->kind == kKindLink) {
                return Outcome::Continue; // a link without target is skipped
            }
            node = target.get();
        }

        Outcome outcome = Outcome::Continue;
        if (node->kind == kKindMenu) {
            if (depth + 1 >= kMaxSequenceNesting) {
                env_.Diagnostic("worker: sequence '" + node->name + "' nested too deeply, skipped");
            } else if (MenuActive(*node)) {
                outcome = RunMenu(*node, depth + 1);
            }
        } else if (IsSkippedKind(node->kind)) {
            // Replace and SmartAdd macros have nothing to do in a sequence.
        } else if (node->kind == kKindDelay) {
            waited = true;
            outcome = RunDelay(*node);
        } else {
            const uint32_t token = NextToken();
            if (!env_.PostRunMacro(*node, token)) {
                // Nobody runs the step, so nobody would report its end.
                env_.Diagnostic("worker: step '" + node->name + "' could not be handed to the main window");
            } else if (IsWaitedKind(node->kind)) {
                waited = true;
                outcome = WaitFinished(*node, token);
            }
        }
        if (outcome != Outcome::Continue) {
            return outcome;
        }
        return TakePending(0);
    }

    bool MenuActive(const SequenceNode& menu) {
        if (menu.filterMode == kFilterEveryWindow) {
            return true;
        }
        std::optional<std::string> title;
        if (std::optional<ForegroundWindowInfo> foreground = env_.Foreground()) {
            title = std::move(foreground->title);
        }
        return TitleFilterAdmits(menu.filterMode, menu.filterList, title, snapshot_.upperCase);
    }

    Outcome RunDelay(const SequenceNode& delay) {
        if (delay.waitForWindow) {
            for (;;) {
                if (std::optional<ForegroundWindowInfo> foreground = env_.Foreground();
                    foreground && DelayTitleMatches(delay.windowTitles, foreground->title)) {
                    env_.AdoptForegroundWindow(foreground->handle);
                    return Outcome::Continue;
                }
                if (Outcome outcome = TakePending(kWindowPollMs); outcome != Outcome::Continue) {
                    return outcome;
                }
            }
        }
        // Ends once more than the duration has passed, and never before one minimum wait.
        const uint64_t start = env_.NowMs();
        const uint64_t end = std::max(start + DelayMilliseconds(delay.seconds) + 1, start + kDelayMinimumMs);
        while (env_.NowMs() < end) {
            if (Outcome outcome = TakePending(Remaining(env_, end)); outcome != Outcome::Continue) {
                return outcome;
            }
        }
        return Outcome::Continue;
    }

    Outcome WaitFinished(const SequenceNode& step, uint32_t token) {
        const uint32_t period = timings_.finishWatchdogMs;
        const uint64_t start = env_.NowMs();
        uint64_t nextNote = period != 0 ? start + period : 0;
        for (;;) {
            if (nextNote != 0 && env_.NowMs() >= nextNote) {
                env_.Diagnostic("worker: no finished report from step '" + step.name + "' (kind " +
                                std::to_string(step.kind) + ") after " +
                                std::to_string(env_.NowMs() - start) + " ms");
                nextNote += period;
            }
            std::optional<WorkerMessage> message = env_.NextMessage(
                nextNote != 0 ? std::max<uint32_t>(Remaining(env_, nextNote), 1) : kWaitForever);
            if (!message) {
                continue;
            }
            if (!message->quit && message->code == kWorkerMacroFinished) {
                // Reports of other runs (or of an earlier, abandoned step) carry another token.
                if (message->value == token) {
                    return Outcome::Continue;
                }
                continue;
            }
            if (Outcome outcome = HandleControl(*message, env_, flags_); outcome != Outcome::Continue) {
                return outcome;
            }
        }
    }

    // Takes the messages already there, and for `pauseMs` those that come meanwhile.
    Outcome TakePending(uint32_t pauseMs) {
        const uint64_t deadline = env_.NowMs() + pauseMs;
        for (;;) {
            std::optional<WorkerMessage> message =
                env_.NextMessage(pauseMs == 0 ? 0 : Remaining(env_, deadline));
            if (!message) {
                return Outcome::Continue;
            }
            if (Outcome outcome = HandleControl(*message, env_, flags_); outcome != Outcome::Continue) {
                return outcome;
            }
        }
    }

    uint32_t NextToken() noexcept {
        if (++lastToken_ == 0) {
            lastToken_ = 1;
        }
        return lastToken_;
    }

    IWorkerEnvironment& env_;
    WorkerFlags& flags_;
    const WorkerTimings& timings_;
    const SequenceSnapshot& snapshot_;
    uint32_t& lastToken_;
};

} // namespace

namespace {
void CountTakenSequence(WorkerFlags& flags) noexcept {
    int queued = flags.queued.load();
    while (queued > 0 && !flags.queued.compare_exchange_weak(queued, queued - 1)) {
    }
}
} // namespace

void DropQueuedSequence(uintptr_t value, WorkerFlags& flags) noexcept {
    delete reinterpret_cast<SequenceSnapshot*>(value);
    CountTakenSequence(flags);
}

void RunWorkerLoop(IWorkerEnvironment& env, WorkerFlags& flags, const WorkerTimings& timings) {
    uint32_t lastToken = 0;
    for (;;) {
        std::optional<WorkerMessage> message = env.NextMessage(kWaitForever);
        if (!message) {
            continue;
        }
        if (message->quit) {
            return;
        }
        switch (message->code) {
        case kWorkerRunSequence: {
            std::unique_ptr<SequenceSnapshot> snapshot(reinterpret_cast<SequenceSnapshot*>(message->value));
            flags.abort = false;
            flags.busy = true; // before the queued count goes down, so that the worker never looks idle
            CountTakenSequence(flags);
            Outcome outcome = Outcome::Continue;
            if (snapshot != nullptr) {
                try {
                    outcome = SequenceWalk(env, flags, timings, *snapshot, lastToken).Run();
                } catch (const std::exception& error) {
                    env.Diagnostic(std::string("worker: sequence ended by an error: ") + error.what());
                }
            }
            snapshot.reset();
            flags.busy = false;
            env.PostSequenceEnded();
            if (outcome == Outcome::Quit) {
                return;
            }
            break;
        }
        case kWorkerAbort:
            flags.abort = true;
            break;
        case kWorkerMainWindow:
            env.SetMainWindow(message->value);
            break;
        default:
            break; // a finished report with no step waiting for it
        }
    }
}

} // namespace kv
