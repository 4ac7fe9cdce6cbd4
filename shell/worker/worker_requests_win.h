#pragma once
// The main window's side of the worker's messages (kMsgWorker): the main window calls
// HandleWorkerRequest from its handler of that message and supplies what only it knows through
// IWorkerHost. Runs on the user-interface thread.

#include <windows.h>

#include "framework/macro_guid.h"

namespace kv {

class BackgroundWorker;
class CMacro;

class IWorkerHost {
public:
    virtual ~IWorkerHost() = default;
    // The macro with this MacroGuid in the main window's roots, or null.
    virtual CMacro* FindMacro(const MacroGuid& id) = 0;
    // Whether the macro may run in the current foreground window (its IsActiveForWindow).
    virtual bool IsActiveForForeground(const CMacro& macro) = 0;
    // Runs the macro as a hotkey would (its Run).
    virtual void RunMacro(CMacro& macro) = 0;
    // The sequence has ended: the tray icon stops blinking.
    virtual void EndSequenceIndication() = 0;
    // A window-mode delay found this window in the foreground: it is the last foreground window now.
    virtual void SetLastForegroundWindow(HWND window) = 0;
};

// Carries out one request of the worker (wParam the code, lParam its value) and returns the reply:
// code 3 runs the step (or reports it finished at once when its macro is gone or not active), code 5
// ends the indication, code 7 resolves a link and returns a snapshot the worker then owns, code 8
// takes the delay's window. `worker` is the worker that sent it (the program's one by default).
LRESULT HandleWorkerRequest(WPARAM code, LPARAM value, IWorkerHost& host, BackgroundWorker& worker);
LRESULT HandleWorkerRequest(WPARAM code, LPARAM value, IWorkerHost& host);

} // namespace kv
