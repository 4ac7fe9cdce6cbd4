/*
 * Decides when a handed-over request may run and carries it out against the host: running a macro
 * found by path, restoring, writing a backup, importing and exporting. Restore, import and export
 * keep the host's tree update count raised while they work, through a scope object. Restore and
 * import report TreeChanged only after that count is lowered again. Any request code not handled
 * here is dropped without a message.
 */
#include "handover_processing.h"

#include "macros/macro_tree.h"

#include <array>

namespace kv {

namespace {

// Holds the main window's tree update count raised for its lifetime.
class TreeUpdateScope {
public:
    explicit TreeUpdateScope(IHandoverHost& host) : host_(host) { host_.RaiseTreeUpdate(); }
    ~TreeUpdateScope() { host_.LowerTreeUpdate(); }
    TreeUpdateScope(const TreeUpdateScope&) = delete;
    TreeUpdateScope& operator=(const TreeUpdateScope&) = delete;

private:
    IHandoverHost& host_;
};

void ShowWindowFromTray(IHandoverHost& host) {
    // Only the tray state is changed; a shown window, or any other state, is left as it is.
    if (host.State() == MainState::Tray) {
        host.ChangeState(MainState::Window);
    }
}

// The file operations' questions and messages, with the window shown first when it is in the tray
// (an export's failure message is not to appear over a hidden window).
class WindowFirstQuestions final : public IFileQuestions {
public:
    WindowFirstQuestions(IHandoverHost& host) : host_(host), inner_(host.FileQuestions()) {}

    ConflictAnswer AskConflict(const ConflictQuestion& question) override {
        ShowWindowFromTray(host_);
        return inner_.AskConflict(question);
    }
    YesNoCancel AskYesNoCancel(uint32_t stringId) override {
        ShowWindowFromTray(host_);
        return inner_.AskYesNoCancel(stringId);
    }
    void ShowMessage(uint32_t stringId) override {
        ShowWindowFromTray(host_);
        inner_.ShowMessage(stringId);
    }

private:
    IHandoverHost& host_;
    IFileQuestions& inner_;
};

void RunMacroByPath(const HandoverRequest& request, IHandoverHost& host) {
    CRootMacro& root = host.LocalRoot();
    CMacro* macro = FindByPath(root, request.first);
    // An empty path finds the root, which is no macro of the user's to run.
    if (macro == nullptr || macro == &root || !macro->IsActiveForWindow()) {
        // A macro that is not found, or is not active for the window, is dropped without any
        // message.
        return;
    }
    host.RunMacro(*macro);
}

void Restore(const HandoverRequest& request, IHandoverHost& host) {
    const std::optional<RestorePolicies> policies = RestorePoliciesFromLetters(request.second);
    if (!policies) {
        // Fewer than three letters show this message and change nothing; an empty string restores
        // with Ask for all three policies.
        host.ShowMessage(file_messages::kRestoreBadLetters, {});
        return;
    }
    RestoreOutcome outcome;
    {
        TreeUpdateScope updating(host);
        outcome = host.Files().Restore(request.first, *policies, host.FileQuestions());
    }
    // A cancelled restore is reported as a tree change too; only Failed is not.
    if (outcome == RestoreOutcome::Restored || outcome == RestoreOutcome::Cancelled) {
        host.TreeChanged();
    }
}

void Import(const HandoverRequest& request, IHandoverHost& host) {
    // The window comes up before the import, because its questions go straight to the host's
    // questions and not through WindowFirstQuestions.
    ShowWindowFromTray(host);
    const MergePolicy policy = ImportPolicyFromLetter(request.second);
    bool read = false;
    {
        TreeUpdateScope updating(host);
        read = host.Files().Import(request.first, host.LocalRoot(), policy, host.FileQuestions());
    }
    if (read) {
        host.TreeChanged();
    }
}

// Here request.first names the macro and request.second names the file.
void Export(const HandoverRequest& request, IHandoverHost& host) {
    CRootMacro& root = host.LocalRoot();
    CMacro* macro = FindByPath(root, request.first);
    if (macro == nullptr) {
        ShowWindowFromTray(host);
        const std::array<std::string, 1> inserts{request.first};
        host.ShowMessage(kHandoverExportNotFound, inserts);
        return;
    }
    // The questions are wrapped so that the window comes out of the tray only if a question or
    // message appears. A successful export leaves the tray as it was.
    WindowFirstQuestions questions(host);
    TreeUpdateScope updating(host);
    // Exporting the root exports the whole tree, which is passed as no single macro.
    host.Files().Export(request.second, root, macro == &root ? nullptr : macro, questions);
}

} // namespace

bool MayProcessHandover(const HandoverGate& gate) noexcept {
    // A request is refused while anything is busy, while a hotkey or timer tick is running, when
    // the window is disabled, or in any state other than tray or window.
    if (!gate.pending || gate.busyCount != 0 || gate.hotkeyInProgress || gate.timerTickInProgress) {
        return false;
    }
    return (gate.state == MainState::Tray || gate.state == MainState::Window) && gate.windowEnabled;
}

void ProcessHandoverRequest(const HandoverRequest& request, IHandoverHost& host) {
    switch (request.code) {
    case kHandoverRunMacro:
        RunMacroByPath(request, host);
        break;
    case kHandoverRestore:
        Restore(request, host);
        break;
    case kHandoverBackup:
        // A backup raises no tree update count and does not bring up the window before it runs.
        host.Files().WriteBackup(request.first, host.FileQuestions());
        break;
    case kHandoverImport:
        Import(request, host);
        break;
    case kHandoverExport:
        Export(request, host);
        break;
    default:
        // New macros from a selection (codes 0 to 5) are not carried out here; they and unknown codes
        // are dropped.
        break;
    }
}

} // namespace kv
