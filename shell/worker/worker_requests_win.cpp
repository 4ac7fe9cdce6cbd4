#include "worker_requests_win.h"

#include "shell/app_messages.h"
#include "shell/worker/background_worker_win.h"
#include "shell/worker/sequence_snapshot.h"
#include "shell/worker/worker_protocol.h"

#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"

#include <exception>
#include <memory>
#include <new>

namespace kv {

namespace {

void RunStep(std::unique_ptr<WorkerStepRequest> request, IWorkerHost& host, BackgroundWorker& worker) {
    const bool waited = IsWaitedKind(request->kind);
    CMacro* macro = host.FindMacro(request->guid);
    if (macro == nullptr || !host.IsActiveForForeground(*macro)) {
        // Nothing runs, so nothing would report: the worker goes on at once.
        if (waited) {
            worker.PostRequest(kWorkerMacroFinished, request->token);
        }
        return;
    }
    if (!waited) {
        host.RunMacro(*macro);
        return;
    }
    // The macro may have changed its kind since the snapshot; one whose run does not report is
    // reported here.
    const bool reportsItself = IsWaitedKind(macro->ClassKind());
    worker.ExpectFinishReport(request->guid, request->token);
    try {
        host.RunMacro(*macro);
    } catch (...) {
        worker.ReportMacroFinished(request->guid);
        throw;
    }
    if (!reportsItself) {
        worker.ReportMacroFinished(request->guid);
    }
}

// The target of the link named by `id`, followed through the host's lookup as links resolve.
CMacro* ResolveThroughHost(const MacroGuid& id, IWorkerHost& host) {
    CMacro* current = host.FindMacro(id);
    for (int steps = 0; current != nullptr; ++steps) {
        const auto* link = DynamicDowncast<CLinkMacro>(current);
        if (link == nullptr) {
            return current;
        }
        if (steps == kMaxLinkSteps || link->target.IsNone()) {
            return nullptr;
        }
        current = host.FindMacro(link->target);
    }
    return nullptr;
}

LRESULT ResolveLinkRequest(const MacroGuid* link, IWorkerHost& host, BackgroundWorker& worker) {
    if (link == nullptr) {
        return 0;
    }
    CMacro* target = ResolveThroughHost(*link, host);
    if (target == nullptr) {
        return 0;
    }
    try {
        auto node = std::make_unique<SequenceNode>(TakeStepSnapshot(*target));
        worker.NoteSequenceMacros(*node);
        return reinterpret_cast<LRESULT>(node.release()); // the worker owns it after the reply
    } catch (const std::bad_alloc&) {
        return 0; // the step is skipped as a link without target
    }
}

} // namespace

LRESULT HandleWorkerRequest(WPARAM code, LPARAM value, IWorkerHost& host, BackgroundWorker& worker) {
    switch (code) {
    case kWorkerRunMacro:
        if (value != 0) {
            RunStep(std::unique_ptr<WorkerStepRequest>(reinterpret_cast<WorkerStepRequest*>(value)), host,
                    worker);
        }
        return 0;
    case kWorkerSequenceEnded:
        host.EndSequenceIndication();
        return 0;
    case kWorkerResolveLink:
        return ResolveLinkRequest(reinterpret_cast<const MacroGuid*>(value), host, worker);
    case kWorkerForegroundWindow: {
        HWND window = reinterpret_cast<HWND>(value);
        if (window != nullptr && ::IsWindow(window)) {
            host.SetLastForegroundWindow(window);
        }
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT HandleWorkerRequest(WPARAM code, LPARAM value, IWorkerHost& host) {
    return HandleWorkerRequest(code, value, host, TheBackgroundWorker());
}

} // namespace kv
