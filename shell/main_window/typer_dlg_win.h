#pragma once
// CTyperDlg, the main window: a resizable modal dialog that shows the macro tree, owns the tray icon,
// receives every hotkey, carries out handed-over requests and drives the program's periodic work
// from one 250 ms timer. Hotkeys are claimed only in the Tray state.

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <functional>
#include <string>

#include "framework/win/dialog_win.h"
#include "framework/win/handle_win.h"
#include "macros/hotkey_claims_win.h"
#include "macros/event_array.h"
#include "macros/macro.h"
#include "macros/macro_platform_win.h"
#include "macros/special_menu_win.h"
#include "scheduler/clock_win.h"
#include "scheduler/locale_win.h"
#include "scheduler/macro_model.h"
#include "scheduler/scheduler_tick.h"
#include "shell/app_messages.h"
#include "shell/handover/pending_request_win.h"
#include "shell/main_window/hook_library_win.h"
#include "shell/main_window/macro_runner_win.h"
#include "shell/main_window/main_window_query.h"
#include "shell/main_window/main_window_services.h"
#include "shell/main_window/tray_icon_win.h"
#include "shell/tree/tree_commands_win.h"

namespace kv {

class IHandoverFiles;
class IFileQuestions;

class CTyperDlg : public CDialog {
public:
    CTyperDlg(const MainWindowServices& services, bool showAtStart, HWND parent = nullptr);
    ~CTyperDlg() override;

    // The running main window, or null.
    static CTyperDlg* Current() noexcept;

    MainState State() const noexcept { return m_state; }
    void ChangeState(MainState state);
    uint32_t BusyCount() const noexcept { return m_busy; }
    // The tree commands' update count, which every change of the tree raises (0 before they exist).
    uint32_t TreeUpdateCount() const noexcept { return m_treeCommands ? m_treeCommands->UpdateCount() : 0; }
    // A notice at the tray icon for `seconds`; `macro` (may be null) decides by its notify flag.
    void ShowNotice(const std::string& text, uint32_t seconds, const CMacro* macro);
    // Refills the tree view and the detail pane.
    void FillTree();
    // The hotkey claims of the last registration pass (for tests and the hotkey entry).
    const RegistrationState& Registration() const noexcept;
    ForegroundWindowWin& Foreground() noexcept { return m_foreground; }
    MacroRunnerWin& Runner() noexcept { return *m_runner; }
    // Runs a macro found by MacroGuid in the roots, when it is still there and active.
    bool RunMacroByGuid(const MacroGuid& id);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    bool PreTranslateMessage(MSG& message) override;
    bool ShowOnModalStart() const override { return m_showAtStart; }

private:
    void BindMessages();
    void BindCommands();
    void LoadIcons();
    void CutTemplateTexts();

    // States and hotkeys.
    void LeaveState(MainState state);
    void EnterState(MainState state);
    void RegistrationPassAll();
    // Notes the window in front and its title for the claims; true when the title changed.
    bool NoteForeground();
    void ReleasePassAll();
    LRESULT OnHotkey(WPARAM wParam, LPARAM lParam);
    LRESULT OnQuery(MainQuery question) const;
    void DispatchHotkey(Hotkey hotkey);
    // A key reported by the hook library: Control+Break stops a sequence; recorded while recording.
    void OnKeyReport(uint32_t keyWord, uint32_t time);
    LRESULT OnPowerBroadcast(WPARAM wParam);

    // Tray icon.
    HICON StateIcon(MainState state) const noexcept;
    void RefreshTrayIcon();
    LRESULT OnTrayCallback(LPARAM mouseMessage);
    void ShowTrayMenu();

    // Timer.
    void OnTimer();
    void TrackForeground();
    void RunTimerDuty(WPARAM duty);

    // System commands and layout.
    LRESULT OnSysCommand(WPARAM command, LPARAM lParam);
    void Minimise();
    void OnSize(UINT type, int width, int height);
    void OnGetMinMaxInfo(MINMAXINFO& info);
    void OnDestroy();

    // Tree commands and the macro editor (typer_dlg_editing_win.cpp).
    void BindTreeCommands();
    void CreateTreeCommands();
    bool RunMacroEditor(CMacro& macro, bool recordAtOnce, std::unique_ptr<CMacro>& replacement);
    void MacroGoingAway(CMacro& macro);
    void TreeChanged();
    void ProcessNewMacroRequest(const HandoverRequest& request);
    class TreeHost;
    class EditorHost;

    // Duties shared with other subsystems (typer_dlg_duties_win.cpp).
    void InstallKindActions();
    // What the hotkey entry controls ask of the program (typer_dlg_editing_win.cpp).
    void InstallEditingServices();
    void RunSchedulerTick();
    void ClipboardTick();
    void RestoreClipboardNow();
    void CheckProgramHotkeysFree();
    bool ShowNote(int note);
    void ShowSubscriptionOffer();
    void BindFileCommands();
    CMacro* SelectedMacro() const;
    void ExportToFile(CMacro* single);
    // Runs a file operation with the program's files and questions; the tree view and the claims
    // follow a change of the tree.
    void WithFiles(const std::function<void(IHandoverFiles&, IFileQuestions&)>& operation);

    // Worker and handover requests (typer_dlg_requests_win.cpp).
    LRESULT OnWorkerRequest(WPARAM code, LPARAM value);
    // True when a request is pending afterwards (the sender of a memory block reads it).
    bool OnHandover(WPARAM wParam);
    bool HasPendingRequest() const noexcept;
    void TakeOverStoredRequest();
    void ProcessPendingRequest();
    void ReRegisterInTray();
    class WorkerHost;
    class HandoverHost;

    MainWindowServices m_services;
    bool m_showAtStart;
    MainState m_state = MainState::None;
    uint32_t m_busy = 0;
    // Set while a hotkey, the tray menu, a request or a scheduler tick runs macros (one may show a
    // popup menu): the timer's foreground tracking and further requests wait meanwhile.
    bool m_hotkeyInProgress = false;
    // Sets m_hotkeyInProgress for a scope and gives back the value before it on every path.
    class InProgressScope {
    public:
        explicit InProgressScope(bool& flag) noexcept : flag_(flag), before_(flag) { flag_ = true; }
        ~InProgressScope() { flag_ = before_; }
        InProgressScope(const InProgressScope&) = delete;
        InProgressScope& operator=(const InProgressScope&) = delete;

    private:
        bool& flag_;
        bool before_;
    };
    bool m_timerRunning = false;
    bool m_exitRequested = false;
    bool m_journalCancelled = false;
    bool m_registrationRunning = false;

    // Icons of the language library.
    UniqueHicon m_largeIcon;
    std::array<UniqueHicon, 5> m_smallIcons; // 128, 22000, 22001, 22002, 22003

    std::unique_ptr<TrayIcon> m_tray;
    UINT m_taskbarCreated = 0;
    int m_trayCountdown = 0;
    bool m_blinkPhase = false;

    // The three program hotkeys take part in the registration pass like macros but never run.
    std::array<CMacro, 3> m_programHotkeys;
    HookLibraryHotkeys m_hookHotkeys;
    std::unique_ptr<SystemHotkeyClaims> m_claims;
    ForegroundWindowWin m_foreground;
    std::unique_ptr<MacroRunnerWin> m_runner;
    std::string m_lastForegroundTitle;
    bool m_hadForeground = false;

    bool m_treeStale = false; // the tree view waits for the window to be shown to be filled
    uint32_t m_registrationPasses = 0;
    PendingRequest m_pending;
    SpecialMenuFactory m_menuFactory;
    TickCountdown m_schedulerCountdown;
    MacroTreeFinder m_schedulerFinder;
    LocalClock m_clock;
    UserLocale m_locale;
    int m_saveCountdown = 0;

    // Editing and recording: the macro editor while it runs (shown again after a recording), the events
    // a recording fills, and whether the record hotkey asked for the new macro.
    std::unique_ptr<TreeHost> m_treeHost;
    std::unique_ptr<MacroTreeCommands> m_treeCommands;
    std::unique_ptr<EditorHost> m_editorHost;
    HWND m_openEditor = nullptr;
    EventArray* m_recordTarget = nullptr;
    bool m_recordHotkeyStarted = false;
    bool m_claimsReleasedForChange = false;

    // Sleep key protection.
    int m_sleepKeyCount = 0;
    ULONGLONG m_sleepKeyTime = 0;

    // Layout.
    SIZE m_initialClient{};
    SIZE m_client{};
    UniqueHmenu m_networkMenu;
    std::string m_networkMenuTitle;
    std::string m_hotkeyLabel;
    std::string m_replaceLabel;
};

} // namespace kv
