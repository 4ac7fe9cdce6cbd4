#pragma once
// How the program runs a macro on the user-interface thread: a folder shows its popup menu or hands
// its children to the background worker as a sequence; every other kind runs its action. Actions
// of the kinds the worker waits for report "finished" exactly once on every path.

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>

#include "macros/macro.h"
#include "macros/macro_seams.h"

namespace kv {

class CMenuMacro;
class ForegroundWindowWin;
class BackgroundWorker;

// A kind's action: runs the macro and calls `finished` once when it has finished.
using KindAction = std::function<void(CMacro& macro, std::function<void()> finished)>;

class MacroRunnerWin final : public IMacroRunner {
public:
    MacroRunnerWin(HWND mainWindow, ForegroundWindowWin& foreground, BackgroundWorker* worker) noexcept
        : mainWindow_(mainWindow), foreground_(foreground), worker_(worker) {}

    void Run(CMacro& macro) override;
    // Installs the action of a kind (kinds 0 to 17).
    void SetAction(uint32_t kind, KindAction action);
    // Tells the worker that a macro's run has finished.
    void ReportFinished(const MacroGuid& macro);

private:
    void RunMenu(CMenuMacro& menu);

    HWND mainWindow_;
    ForegroundWindowWin& foreground_;
    BackgroundWorker* worker_;
    std::array<KindAction, kKindLink + 1> actions_{};
};

} // namespace kv
