/*
 * Two adapters let the tree commands and the macro editor reach the main window through their host
 * interfaces. Each holds only a reference to the window, so it must not outlive it. TreeHost
 * answers each call from the window's own methods and macro store, while EditorHost's four answers
 * are only declared here.
 */
#pragma once
// The main window's hosts of the tree commands and of the macro editor: what those parts ask of the
// program, answered by the main window.

#include "shell/files/macro_data_store_win.h"
#include "shell/main_window/typer_dlg_win.h"
#include "editing/macro_editor/editor_host.h"
#include "shell/tree/tree_commands_host.h"

namespace kv {

class CTyperDlg::TreeHost final : public ITreeCommandsHost {
public:
    explicit TreeHost(CTyperDlg& window) noexcept : window_(window) {}

    CRootMacro& LocalRoot() override { return *window_.m_services.macros->root; }
    // The tree counts as busy while a state change holds m_busy up, and whenever the window is not
    // in the Window state, for example in Tray or during Recording.
    bool IsBusy() override { return window_.m_busy > 0 || window_.m_state != MainState::Window; }
    bool RunMacroEditor(CMacro& macro, bool recordAtOnce, std::unique_ptr<CMacro>& replacement) override {
        return window_.RunMacroEditor(macro, recordAtOnce, replacement);
    }
    void MacroGoingAway(CMacro& macro) override { window_.MacroGoingAway(macro); }
    void TreeChanged() override { window_.TreeChanged(); }
    void RemoveEventsOfMissingMacros() override {
        window_.m_services.macros->eventLists.PurgeOrphans(window_.m_schedulerFinder, false);
    }

private:
    CTyperDlg& window_;
};

class CTyperDlg::EditorHost final : public IMacroEditorHost {
public:
    explicit EditorHost(CTyperDlg& window) noexcept : window_(window) {}

    bool ShowOneTimeNote(HWND owner, int note) override;
    void StartRecording(HWND editor, EventArray& target) override;
    CMacro* BrowseForMacro(HWND owner) override;
    bool EditScheduledEvent(HWND owner, CTimerEvent& event) override;

private:
    CTyperDlg& window_;
};

} // namespace kv
