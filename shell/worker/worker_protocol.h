#pragma once
// What travels with the worker's messages (kMsgWorker, shell/app_messages.h) besides the code.
// Portable: no Windows headers.

#include "framework/macro_guid.h"

#include <cstdint>
#include <string>

namespace kv {

// lParam of kWorkerRunMacro: the step to run. Allocated by the worker; the main window owns it once
// the post succeeded, the worker frees it when the post fails.
struct WorkerStepRequest {
    MacroGuid guid;     // looked up again in the main window's trees
    uint32_t kind = 0;  // the kind the sequence saw: whether the worker waits for its finished report
    uint32_t token = 0; // carried back as lParam of kWorkerMacroFinished for this step
    std::string name;   // for diagnostics
};

} // namespace kv
