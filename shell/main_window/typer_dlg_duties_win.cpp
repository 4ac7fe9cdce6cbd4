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

namespace kv {

namespace {
// Questions of the hotkey availability test, through the program's message box.
class ProgramHotkeyQuestions final : public IHotkeyQuestions {
public:
    explicit ProgramHotkeyQuestions(HWND owner) noexcept : owner_(owner) {}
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

void CTyperDlg::RunSchedulerTick() {
    if (m_services.macros == nullptr) {
        return;
    }
    SchedulerTick tick(m_services.macros->eventLists, m_schedulerFinder, m_locale);
    tick.Tick(m_clock, false);
}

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
    m_hotkeyInProgress = true;
    const HWND previous = ::GetForegroundWindow();
    BringToForeground(Hwnd());
    const uint32_t command = TrackTrayMenu(Hwnd(), AppSettings().desktopInMenu != 0);
    if (command != 0) {
        ::PostMessageA(Hwnd(), WM_COMMAND, command, 0);
    }
    BringToForeground(previous);
    m_hotkeyInProgress = false;
}

void CTyperDlg::InstallKindActions() {}
void CTyperDlg::ClipboardTick() {}
void CTyperDlg::RestoreClipboardNow() {}
bool CTyperDlg::ShowNote(int) {
    return true;
}
void CTyperDlg::ShowSubscriptionOffer() {}
void CTyperDlg::BindFileCommands() {}

} // namespace kv
