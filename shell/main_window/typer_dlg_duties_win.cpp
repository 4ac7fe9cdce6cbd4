// The main window's duties that other subsystems supply: the scheduler's tick, the kinds' actions,
// the tray menu, the availability of the program hotkeys, notes and the file commands.
#include "shell/main_window/typer_dlg_win.h"

#include "actions/output/foreground_win.h"
#include "framework/win/message_box_win.h"
#include "framework/win/resource_module_win.h"
#include "macros/hotkey_free_win.h"
#include "macros/macro_process.h"
#include "resources/main_window_ids.h"
#include "shell/files/macro_data_store_win.h"
#include "shell/main_window/tray_menu_win.h"
#include "shell/settings/settings.h"
#include "actions/output/clipboard_win.h"
#include "actions/output/output_host_win.h"
#include "actions/playback/playback_thread_win.h"
#include "editing/input_prompt/input_dlg_win.h"
#include "actions/text/paste_macro_win.h"
#include "macros/macro_kinds.h"
#include "shell/dialogs/about_dialog_win.h"
#include "shell/dialogs/help_win.h"
#include "shell/dialogs/notes_win.h"
#include "shell/dialogs/subscribe_dialog_win.h"
#include "shell/handover/handover_processing.h"

#include <commctrl.h>
#include <commdlg.h>

namespace kv {

namespace {
// Questions of the hotkey availability test, through the program's message box.
class ProgramHotkeyQuestions final : public IHotkeyQuestions {
public:
    explicit ProgramHotkeyQuestions(HWND owner) noexcept : owner_(owner) {}
    // Any answer other than IDYES counts as no.
    bool AskYesNo(uint32_t stringId, const std::vector<std::string>& inserts) override {
        return ProgramMessageBox(owner_, stringId, MB_YESNO | MB_ICONQUESTION, inserts) == IDYES;
    }
    void ShowMessage(uint32_t stringId, const std::vector<std::string>& inserts) override {
        ProgramMessageBox(owner_, stringId, MB_OK | MB_ICONINFORMATION, inserts);
    }

private:
    HWND owner_;
};
} // namespace

// Does nothing until macro data is loaded; otherwise lets the scheduler tick over the loaded event
// lists at m_clock.
void CTyperDlg::RunSchedulerTick() {
    if (m_services.macros == nullptr) {
        return;
    }
    SchedulerTick tick(m_services.macros->eventLists, m_schedulerFinder, m_locale);
    // Fired macros may show a popup menu, which a registration pass from the timer would close.
    const InProgressScope inProgress(m_hotkeyInProgress);
    tick.Tick(m_clock, false);
}

// Every program hotkey is checked first, then the whole macro tree from its root; each check may
// ask the user through message boxes owned by this window.
void CTyperDlg::CheckProgramHotkeysFree() {
    ProgramHotkeyQuestions questions(Hwnd());
    HotkeyAvailabilityWin availability(Hwnd(), &questions);
    for (CMacro& programHotkey : m_programHotkeys) {
        programHotkey.CheckHotkeyFree(availability);
    }
    if (m_services.macros != nullptr && m_services.macros->root) {
        m_services.macros->root->CheckHotkeyFree(availability);
    }
}

void CTyperDlg::ShowTrayMenu() {
    const InProgressScope inProgress(m_hotkeyInProgress);
    // The window that was in front is remembered so it can be brought back once the menu closes,
    // because the main window is put in front while the menu is tracked.
    const HWND previous = ::GetForegroundWindow();
    BringToForeground(Hwnd());
    const uint32_t command = TrackTrayMenu(Hwnd(), AppSettings().desktopInMenu != 0);
    // The command is posted rather than run here, so it is handled after the menu has closed and
    // the earlier window is back in front.
    if (command != 0) {
        ::PostMessageA(Hwnd(), WM_COMMAND, command, 0);
    }
    BringToForeground(previous);
}

// Connects the output, input prompt and playback helpers to this window, then gives the runner one
// action each for the paste, replace and play kinds.
void CTyperDlg::InstallKindActions() {
    SetOutputMainWindow(Hwnd());
    SetLastForegroundSource([this] { return m_foreground.Window(); });
    SetOutputNoticeHandler([this](uint32_t stringId) { ShowNotice(LoadResString(stringId), 3, nullptr); });
    InstallInputPrompt(Hwnd());
    // A text typed as keys is played by the playback thread, like a recording made for the run.
    SetTypingPlayer([](EventArray events, std::function<void()> finished) {
        CPlayMacro player;
        player.events = std::move(events);
        RunPlayMacro(player, std::move(finished));
    });
    // Paste and replace macros are both typed by RunPasteMacro. A macro of another class only has
    // its finished callback called, so the runner is still told the action ended.
    const KindAction typeText = [](CMacro& macro, std::function<void()> finished) {
        if (auto* paste = DynamicDowncast<CPasteMacro>(&macro)) {
            RunPasteMacro(*paste, std::move(finished));
        } else {
            finished();
        }
    };
    m_runner->SetAction(kKindPaste, typeText);
    m_runner->SetAction(kKindReplace, typeText);
    m_runner->SetAction(kKindPlay, [](CMacro& macro, std::function<void()> finished) {
        if (auto* play = DynamicDowncast<CPlayMacro>(&macro)) {
            RunPlayMacro(*play, std::move(finished));
        } else {
            finished();
        }
    });
}

void CTyperDlg::ClipboardTick() {
    ClipboardRestoreTick();
}

void CTyperDlg::RestoreClipboardNow() {
    ClipboardRestoreNow();
}

bool CTyperDlg::ShowNote(int note) {
    return kv::ShowNote(Hwnd(), note);
}

void CTyperDlg::ShowSubscriptionOffer() {
    CSubscribeDialog offer(Hwnd(), m_services.version);
    offer.DoModal();
}

namespace {
// Asks for a file name; empty when the user cancelled.
std::string AskFileName(HWND owner, bool save, uint32_t filterId, const char* extension) {
    // The chosen path, terminator included, is limited to MAX_PATH characters.
    char path[MAX_PATH] = {};
    const std::string filter = LoadResFileFilter(filterId);
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrDefExt = extension;
    // Saving asks before overwriting, and opening needs an existing file and folder;
    // OFN_NOCHANGEDIR leaves the process's current folder as it was.
    dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                   (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    const BOOL chosen = save ? ::GetSaveFileNameA(&dialog) : ::GetOpenFileNameA(&dialog);
    // A cancel and a failed dialog both give an empty string, so callers treat them alike.
    return chosen ? std::string(path) : std::string();
}
} // namespace

CMacro* CTyperDlg::SelectedMacro() const {
    CMacro* macro = m_treeCommands ? m_treeCommands->Selected() : nullptr;
    // The root has no parent, so a selected root counts as no selection.
    return macro != nullptr && macro->parent != nullptr ? macro : nullptr;
}

void CTyperDlg::BindFileCommands() {
    // A null macro exports the whole tree from the root.
    OnCommand(IDC_CMD_EXPORT_ALL, [this] { ExportToFile(nullptr); });
    OnCommand(IDC_CMD_EXPORT_MACRO, [this] {
        if (CMacro* macro = SelectedMacro()) {
            ExportToFile(macro);
        }
    });
    OnCommand(IDC_CMD_IMPORT, [this] {
        const std::string path = AskFileName(Hwnd(), false, IDS_FILTER_EXCHANGE, "kvm");
        if (!path.empty()) {
            WithFiles([&](IHandoverFiles& files, IFileQuestions& questions) {
                // These file commands need loaded macro data, because the root is dereferenced
                // with no null check.
                files.Import(path, *m_services.macros->root, MergePolicy::Ask, questions);
            });
        }
    });
    OnCommand(IDC_CMD_BACKUP, [this] {
        const std::string path = AskFileName(Hwnd(), true, IDS_FILTER_BACKUP, "kvbackup");
        if (!path.empty()) {
            WithFiles([&](IHandoverFiles& files, IFileQuestions& questions) { files.WriteBackup(path, questions); });
        }
    });
    OnCommand(IDC_CMD_RESTORE, [this] {
        const std::string path = AskFileName(Hwnd(), false, IDS_FILTER_BACKUP, "kvbackup");
        if (!path.empty()) {
            WithFiles([&](IHandoverFiles& files, IFileQuestions& questions) {
                // Each of the three merge choices is left to the user.
                files.Restore(path, {MergePolicy::Ask, MergePolicy::Ask, MergePolicy::Ask}, questions);
            });
        }
    });
    OnCommand(IDC_CMD_APP_ABOUT, [this] {
        CAboutDlg about(Hwnd(), m_services.version);
        about.DoModal();
    });
    // All four help commands open the same index page.
    for (UINT help : {IDC_CMD_HELP_INDEX, IDC_CMD_HELP_FINDER, IDC_CMD_HELP, IDC_CMD_DEFAULT_HELP}) {
        OnCommand(help, [] { ShowHelp("index.htm"); });
    }
}

// Asks for a kvm file name and exports through WithFiles; a cancelled dialog does nothing.
void CTyperDlg::ExportToFile(CMacro* single) {
    const std::string path = AskFileName(Hwnd(), true, IDS_FILTER_EXCHANGE, "kvm");
    if (!path.empty()) {
        WithFiles([&](IHandoverFiles& files, IFileQuestions& questions) {
            files.Export(path, *m_services.macros->root, single, questions);
        });
    }
}

} // namespace kv
