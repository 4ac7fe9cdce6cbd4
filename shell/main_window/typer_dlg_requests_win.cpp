// The main window's side of the background worker and of handed-over requests.
#include "shell/main_window/typer_dlg_win.h"

#include "shell/new_macro/new_macro_rules.h"

#include "actions/output/foreground_win.h"
#include "framework/win/message_box_win.h"
#include "framework/win/resource_strings_win.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"
#include "resources/main_window_ids.h"
#include "shell/files/macro_data_store_win.h"
#include "shell/files/macro_question_win.h"
#include "shell/handover/handover_files_win.h"
#include "shell/handover/handover_processing.h"
#include "shell/settings/settings.h"
#include "shell/worker/background_worker_win.h"
#include "shell/worker/worker_requests_win.h"

namespace kv {

// ---- The worker

class CTyperDlg::WorkerHost final : public IWorkerHost {
public:
    // The worker's calls are answered from the window: macros are looked up by id through
    // FindInRoots, and each macro's own active check decides for the foreground.
    explicit WorkerHost(CTyperDlg& window) noexcept : window_(window) {}
    CMacro* FindMacro(const MacroGuid& id) override { return FindInRoots(id); }
    bool IsActiveForForeground(const CMacro& macro) override { return macro.IsActiveForWindow(); }
    void RunMacro(CMacro& macro) override { macro.Run(); }
    void EndSequenceIndication() override {
        // The plain tray icon is put back only in Tray; in another state, that state's own icon is
        // left in place.
        if (window_.m_tray && window_.m_state == MainState::Tray) {
            window_.m_tray->Modify(window_.StateIcon(MainState::Tray), IDS_TRAY_TOOLTIP);
        }
    }
    void SetLastForegroundWindow(HWND window) override { window_.m_foreground.SetWindow(window); }

private:
    CTyperDlg& window_;
};

// The host lives for this one message only. With no worker, the request goes to the overload that
// takes none.
LRESULT CTyperDlg::OnWorkerRequest(WPARAM code, LPARAM value) {
    WorkerHost host(*this);
    if (m_services.worker != nullptr) {
        return HandleWorkerRequest(code, value, host, *m_services.worker);
    }
    return HandleWorkerRequest(code, value, host);
}

// ---- Handover requests

class CTyperDlg::HandoverHost final : public IHandoverHost, public IHandoverStorages {
public:
    // Members are built in declaration order, so strings_ exists before questions_ is built from
    // it. files_ gets the program's version and this host as its storages.
    explicit HandoverHost(CTyperDlg& window)
        : window_(window), questions_(window.Hwnd(), strings_),
          files_(WriterVersion{window.m_services.version.major, window.m_services.version.minor,
                               window.m_services.version.build},
                 *this) {}

    MainState State() const override { return window_.m_state; }
    void ChangeState(MainState state) override { window_.ChangeState(state); }
    CRootMacro& LocalRoot() override { return *window_.m_services.macros->root; }
    void RunMacro(CMacro& macro) override { macro.Run(); }
    void ShowMessage(uint32_t stringId, std::span<const std::string> inserts) override {
        ProgramMessageBox(window_.Hwnd(), stringId, MB_OK | MB_ICONEXCLAMATION, inserts);
    }
    void RaiseTreeUpdate() override {
        if (window_.m_treeCommands) {
            window_.m_treeCommands->RaiseUpdate();
        }
    }
    void LowerTreeUpdate() override {
        if (window_.m_treeCommands) {
            window_.m_treeCommands->LowerUpdate();
        }
    }
    void TreeChanged() override {
        window_.FillTree();
        // A tree change also marks the settings changed, so the timer's periodic save writes them.
        // In Tray the claims are made again so that they follow the new tree.
        AppSettings().MarkChanged();
        window_.ReRegisterInTray();
    }
    IHandoverFiles& Files() override { return files_; }
    IFileQuestions& FileQuestions() override { return questions_; }

    // Only slot 0 of the roots and slots 0 to 2 of the events are filled; the others keep
    // BackupSource's defaults. The pointers refer to the live store and settings, so the source is
    // only good while these exist.
    BackupSource BackupSourceNow() override {
        BackupSource source;
        LocalMacros& macros = *window_.m_services.macros;
        source.roots[0] = macros.root.get();
        source.events[0] = &macros.events;
        source.events[1] = &macros.eventLists.List(EventStorage::Personal);
        source.events[2] = &macros.eventLists.List(EventStorage::Common);
        source.settings = &AppSettings();
        return source;
    }
    RestoreTarget RestoreTargetNow() override {
        RestoreTarget target;
        LocalMacros& macros = *window_.m_services.macros;
        target.local.root = macros.root.get();
        target.local.events = &macros.events;
        target.settings = &AppSettings();
        // After a restore has replaced the settings, this callback applies them to the macro model
        // again.
        target.settingsRestored = [] { ApplyToMacroModel(AppSettings()); };
        return target;
    }

private:
    CTyperDlg& window_;
    ResourceModuleStrings strings_;
    FileQuestionsWin questions_;
    HandoverFilesWin files_;
};

bool CTyperDlg::OnHandover(WPARAM wParam) {
    // A request the pending store refuses gives 0 to the sender. An accepted one is processed
    // later, from its own posted message, not inside the sender's call.
    if (!m_pending.Receive(wParam, HandoverSentFromOwnThread())) {
        return false;
    }
    ::PostMessageA(Hwnd(), kMsgProcessRequest, 0, 0);
    return true;
}

bool CTyperDlg::HasPendingRequest() const noexcept {
    return m_pending.IsPending();
}

void CTyperDlg::TakeOverStoredRequest() {
    if (m_pending.TakeOverStored()) {
        ::PostMessageA(Hwnd(), kMsgProcessRequest, 0, 0);
    }
}

void CTyperDlg::ProcessPendingRequest() {
    // The gate gathers the pending flag, the busy count, the state, whether the window is enabled,
    // and the hotkey and timer flags; MayProcessHandover decides from these alone.
    HandoverGate gate;
    gate.pending = m_pending.IsPending();
    gate.busyCount = m_busy;
    gate.state = m_state;
    gate.windowEnabled = ::IsWindowEnabled(Hwnd()) != FALSE;
    gate.hotkeyInProgress = m_hotkeyInProgress;
    gate.timerTickInProgress = m_timerRunning;
    if (!MayProcessHandover(gate) || m_services.macros == nullptr || !m_services.macros->root) {
        return; // the timer asks again at its next tick
    }
    std::optional<HandoverRequest> request = m_pending.Take();
    if (!request) {
        return;
    }
    // Codes up to kNewMacroReminder are new-macro requests. They take their own path and need no
    // handover host or in-progress scope.
    if (request->code <= kNewMacroReminder) {
        ProcessNewMacroRequest(*request);
        return;
    }
    HandoverHost host(*this);
    // A macro run by request may open a popup menu; the timer's foreground tracking waits meanwhile,
    // as during a hotkey: a registration pass would rebuild (and so close) the menu shown.
    const InProgressScope inProgress(m_hotkeyInProgress);
    ProcessHandoverRequest(*request, host);
}

// The operation runs inside the tree commands' update scope. The tree is filled once, after the
// scope has closed, however many changes the operation made.
void CTyperDlg::WithFiles(const std::function<void(IHandoverFiles&, IFileQuestions&)>& operation) {
    if (m_services.macros == nullptr || !m_services.macros->root) {
        return;
    }
    HandoverHost host(*this);
    {
        MacroTreeCommands::UpdateScope updating(m_treeCommands.get());
        operation(host.Files(), host.FileQuestions());
    }
    host.TreeChanged();
}

// A change of the tree while in Tray takes effect at once: the claims follow the tree.
void CTyperDlg::ReRegisterInTray() {
    // The old claims are given back before the new ones are made, so a hotkey that has left the
    // tree is not kept claimed.
    if (m_state == MainState::Tray) {
        ReleasePassAll();
        RegistrationPassAll();
    }
}

} // namespace kv
