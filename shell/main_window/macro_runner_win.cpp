#include "shell/main_window/macro_runner_win.h"

#include "actions/output/foreground_win.h"
#include "macros/macro_platform_win.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"
#include "macros/special_menu_win.h"
#include "shell/worker/background_worker_win.h"
#include "shell/worker/sequence_snapshot.h"

namespace kv {

void MacroRunnerWin::SetAction(uint32_t kind, KindAction action) {
    if (kind < actions_.size()) {
        actions_[kind] = std::move(action);
    }
}

void MacroRunnerWin::ReportFinished(const MacroGuid& macro) {
    if (worker_ != nullptr) {
        worker_->ReportMacroFinished(macro);
    }
}

void MacroRunnerWin::Run(CMacro& macro) {
    if (auto* menu = DynamicDowncast<CMenuMacro>(&macro)) {
        RunMenu(*menu);
        return;
    }
    const uint32_t kind = macro.ClassKind();
    const bool waited = IsWaitedKind(kind);
    if (kind < actions_.size() && actions_[kind]) {
        // The action reports once; a second report (a faulty path) is dropped.
        auto reported = std::make_shared<bool>(false);
        actions_[kind](macro, [this, waited, reported, id = macro.guid] {
            if (waited && !*reported) {
                *reported = true;
                ReportFinished(id);
            }
        });
        return;
    }
    // No action for this kind in this build: a waiting sequence goes on at once.
    if (waited) {
        ReportFinished(macro.guid);
    }
}

void MacroRunnerWin::RunMenu(CMenuMacro& menu) {
    if (menu.IsSequence()) {
        if (worker_ != nullptr) {
            worker_->RunSequence(menu);
        }
        return;
    }
    BringToForeground(mainWindow_);
    bool alreadyActive = false;
    const uint32_t command = TrackMacroPopup(mainWindow_, menu, &alreadyActive);
    if (alreadyActive) {
        return;
    }
    BringToForeground(foreground_.Window());
    if (command == 0) {
        return;
    }
    ::Sleep(50);
    // The chosen macro is looked up again: the menu belongs to the last registration pass.
    CMacro* chosen = FindByMenuCommand(menu, command);
    if (chosen != nullptr && chosen->IsActiveForWindow()) {
        chosen->Run();
    }
}

} // namespace kv
