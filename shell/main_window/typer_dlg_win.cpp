/*
 * The program's main dialog window moves between the Tray, Window, Recording and Playback states
 * and claims or gives back hotkeys as the state and the foreground window change. ChangeState is
 * the only place where m_state is set. It stops playback or recording, makes or releases the
 * claims when Tray is entered or left, then calls LeaveState and EnterState and posts an icon
 * update. One timer drives the periodic work, and anything that may open windows (scheduler,
 * pending requests) is posted as its own message. The flags m_busy, m_timerRunning,
 * m_hotkeyInProgress and m_registrationRunning keep these paths from running inside one another.
 */
#include "shell/main_window/typer_dlg_win.h"
#include "shell/main_window/typer_dlg_hosts_win.h"

#include "actions/recording/recorder_win.h"

#include <commctrl.h>

#include <cstring>
#include <vector>

#include "actions/output/foreground_win.h"
#include "actions/output/output_threads_win.h"
#include "framework/win/resource_module_win.h"
#include "framework/win/step_timing_win.h"
#include "hooklib/dead_keys_win.h"
#include "hooklib/kvhook.h"
#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"
#include "actions/playback/playback_thread_win.h"
#include "macros/registration.h"
#include "resources/main_window_ids.h"
#include "resources/resource_ids.h"
#include "shell/files/macro_data_store_win.h"
#include "shell/main_window/main_layout.h"
#include "shell/main_window/relay_window_win.h"
#include "shell/worker/background_worker_win.h"
#include "shell/main_window/shared_images_win.h"
#include "shell/settings/settings.h"

namespace kv {

namespace {
// Set by the constructor and cleared by the destructor only while it still points to that window,
// so an older window's destruction cannot clear a newer one.
CTyperDlg* g_mainWindow = nullptr;

// These count ticks of the main timer. In Tray the icon is reset every 32 ticks, a flash shows for
// 5 ticks before that reset, and the settings are checked for saving every 120 ticks.
constexpr int kTrayRefreshTicks = 32; // every 8 seconds in Tray
constexpr int kFlashTicks = 5;
constexpr int kSaveTicks = 120; // every 30 seconds
// A sleep-key count untouched for 30 seconds is reset to 0 by the timer.
constexpr ULONGLONG kSleepKeyMemoryMs = 30000;
constexpr uint32_t kHookKeySleep = 0x5EFF; // the sleep key as the hook library reports it
constexpr uint32_t kVkSleep = 0x5F;

// The slots index both kIconIds and m_smallIcons. LoadIcons walks m_smallIcons by position, so it
// must have no more entries than kIconIds.
enum IconSlot { kIconTray, kIconRecording, kIconBlinkOff, kIconWindow, kIconPlayback };
constexpr uint32_t kIconIds[] = {IDI_PROGRAM, IDI_TRAY_RECORDING, IDI_TRAY_BLINK_OFF, IDI_TRAY_WINDOW,
                                 IDI_TRAY_PLAYBACK};

// The timer duties that run outside the timer's own work, because they may open modal windows.
constexpr WPARAM kDutyScheduler = 1;
constexpr WPARAM kDutyPrepareOutput = 2; // once, after the window's initialisation

// Notes of the main window.
constexpr int kNoteWelcome = 1;
constexpr int kNoteExit = 2;

// The buffer holds the reported length plus the terminator. The result is cut to what
// GetWindowTextA really copied, which is empty on failure.
std::string WindowText(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    const int got = ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

// Class names longer than the buffer are cut by GetClassNameA; a failed call gives an empty
// string.
std::string ClassNameOf(HWND window) {
    char name[256] = {};
    const int length = ::GetClassNameA(window, name, sizeof name);
    return std::string(name, length > 0 ? static_cast<size_t>(length) : 0);
}

// The last-used state's tooltip; Playback and state 0 pass none.
uint32_t StateTooltip(MainState state) noexcept {
    switch (state) {
    case MainState::Tray:
    case MainState::Window:
        return IDS_TRAY_TOOLTIP;
    case MainState::Recording:
        return IDS_TRAY_TOOLTIP_RECORDING;
    default:
        return 0;
    }
}
} // namespace

// The constructor only prepares: the icons, the three program hotkeys from the settings in the
// order record, activation, reference card, and the message and command bindings. The window
// itself is set up in OnInitDialog.
CTyperDlg::CTyperDlg(const MainWindowServices& services, bool showAtStart, HWND parent)
    : CDialog(IDD_MAIN_WINDOW, parent), m_services(services), m_showAtStart(showAtStart) {
    g_mainWindow = this;
    LoadIcons();
    const Settings& settings = AppSettings();
    m_programHotkeys[0].SetHotkey(settings.recordHotkey);
    m_programHotkeys[1].SetHotkey(settings.activationHotkey);
    m_programHotkeys[2].SetHotkey(settings.referenceCardHotkey);
    BindMessages();
    BindCommands();
}

CTyperDlg::~CTyperDlg() {
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
    }
}

CTyperDlg* CTyperDlg::Current() noexcept {
    return g_mainWindow;
}

const RegistrationState& CTyperDlg::Registration() const noexcept {
    return MacroState().registration;
}

void CTyperDlg::LoadIcons() {
    m_largeIcon.reset(LoadResIcon(IDI_PROGRAM, ::GetSystemMetrics(SM_CXICON)));
    for (size_t i = 0; i < m_smallIcons.size(); ++i) {
        m_smallIcons[i].reset(LoadResIcon(kIconIds[i], ::GetSystemMetrics(SM_CXSMICON)));
    }
}

// The handlers are bound before the window exists. TaskbarCreated is bound later, in OnInitDialog,
// because its message number is only known once it is registered.
void CTyperDlg::BindMessages() {
    OnMessage(kMsgTrayCallback, [this](WPARAM, LPARAM lParam) { return OnTrayCallback(lParam); });
    OnMessage(kMsgChangeState, [this](WPARAM wParam, LPARAM) -> LRESULT {
        ChangeState(static_cast<MainState>(wParam));
        return 0;
    });
    OnMessage(kMsgFlash, [this](WPARAM wParam, LPARAM) -> LRESULT {
        // A flash shows the given icon and restarts the countdown, so in Tray the timer puts the
        // plain icon back after kFlashTicks ticks.
        if (m_tray) {
            m_tray->Modify(reinterpret_cast<HICON>(wParam), IDS_TRAY_TOOLTIP);
        }
        m_trayCountdown = kFlashTicks;
        return 0;
    });
    OnMessage(kMsgKeyReport, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnKeyReport(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        return 0;
    });
    OnMessage(kMsgMouseReport, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Mouse reports that arrive outside Recording are dropped.
        if (m_state == MainState::Recording) {
            RecordMouse(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        }
        return 0;
    });
    OnMessage(kMsgWorker, [this](WPARAM wParam, LPARAM lParam) { return OnWorkerRequest(wParam, lParam); });
    OnMessage(kMsgHandover, [this](WPARAM wParam, LPARAM) -> LRESULT { return OnHandover(wParam) ? 1 : 0; });
    OnMessage(kMsgProcessRequest, [this](WPARAM, LPARAM) -> LRESULT {
        ProcessPendingRequest();
        return 0;
    });
    OnMessage(kMsgTimerDuty, [this](WPARAM wParam, LPARAM) -> LRESULT {
        RunTimerDuty(wParam);
        return 0;
    });
    OnMessage(kMsgStateIcon, [this](WPARAM, LPARAM) -> LRESULT {
        if (m_tray && m_state != MainState::None) {
            m_tray->Modify(StateIcon(m_state), StateTooltip(m_state));
        }
        return 0;
    });
    OnMessage(kMsgQuery, [this](WPARAM wParam, LPARAM) { return OnQuery(static_cast<MainQuery>(wParam)); });
    OnMessage(WM_HOTKEY, [this](WPARAM wParam, LPARAM lParam) { return OnHotkey(wParam, lParam); });
    OnMessage(WM_TIMER, [this](WPARAM wParam, LPARAM) -> LRESULT {
        if (wParam == kMainTimerId) {
            OnTimer();
        }
        return 0;
    });
    OnMessage(WM_SYSCOMMAND, [this](WPARAM wParam, LPARAM lParam) { return OnSysCommand(wParam, lParam); });
    OnMessage(WM_ACTIVATEAPP, [this](WPARAM wParam, LPARAM) -> LRESULT {
        // Losing activation while the window is shown, idle and enabled sends it to the tray. A
        // disabled window, as while a modal dialog is up, stays.
        if (wParam == FALSE && m_state == MainState::Window && m_busy == 0 && ::IsWindowEnabled(Hwnd())) {
            ::PostMessageA(Hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        }
        return 0;
    });
    OnMessage(WM_QUERYENDSESSION, [this](WPARAM, LPARAM) -> LRESULT {
        // During recording, the end of the session is refused: recording stops into the Window
        // state. Otherwise the data is saved and the end allowed.
        if (m_state == MainState::Recording) {
            ChangeState(MainState::Window);
            return FALSE;
        }
        if (m_services.saveAll) {
            m_services.saveAll();
        }
        return TRUE;
    });
    OnMessage(WM_POWERBROADCAST, [this](WPARAM wParam, LPARAM) { return OnPowerBroadcast(wParam); });
    OnMessage(WM_CANCELJOURNAL, [this](WPARAM, LPARAM) -> LRESULT {
        // The flag makes the next timer tick leave Playback or Recording. A running sequence is
        // stopped at once and waited for here.
        m_journalCancelled = true;
        if (m_services.worker != nullptr && m_services.worker->IsBusy()) {
            m_services.worker->StopSequenceAndWait();
        }
        return 0;
    });
    OnMessage(WM_SIZE, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    });
    OnMessage(WM_GETMINMAXINFO, [this](WPARAM, LPARAM lParam) -> LRESULT {
        OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    });
    OnMessage(WM_QUERYDRAGICON,
              [this](WPARAM, LPARAM) -> LRESULT { return reinterpret_cast<LRESULT>(m_largeIcon.get()); });
    // Only the special menu's title items are measured and drawn here; FALSE leaves every other
    // item to the default handling.
    OnMessage(WM_MEASUREITEM, [](WPARAM, LPARAM lParam) -> LRESULT {
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (CSpecialMenu::IsTitleItem(item.CtlType, item.itemID)) {
            CSpecialMenu::MeasureTitle(item);
            return TRUE;
        }
        return FALSE;
    });
    OnMessage(WM_DRAWITEM, [](WPARAM, LPARAM lParam) -> LRESULT {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (CSpecialMenu::IsTitleItem(item.CtlType, item.itemID)) {
            CSpecialMenu::DrawTitle(item);
            return TRUE;
        }
        return FALSE;
    });
    OnMessage(WM_DESTROY, [this](WPARAM, LPARAM) -> LRESULT {
        OnDestroy();
        return 0;
    });
    BindTreeCommands();
}

void CTyperDlg::BindCommands() {
    OnCommand(IDC_CMD_SHOW_WINDOW, [this] { ChangeState(MainState::Window); });
    OnCommand(IDC_CMD_SETUP_WIZARD, [this] { EndDialog(KV_RESULT_SETUP_WIZARD); });
    // The flag is set before the close so that SC_CLOSE exits even when closing is set to
    // minimise.
    OnCommand(IDC_CMD_APP_EXIT, [this] {
        m_exitRequested = true;
        ::PostMessageA(Hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    OnCommand(IDC_AUTOSTART, [this] {
        Settings& settings = AppSettings();
        settings.autostart = ::IsDlgButtonChecked(Hwnd(), IDC_AUTOSTART) == BST_CHECKED;
        settings.MarkChanged();
    });
    BindFileCommands();
}

BOOL CTyperDlg::OnInitDialog() {
    KvTimingStep("main window created");
    Settings& settings = AppSettings();
    RECT client{};
    ::GetClientRect(Hwnd(), &client);
    // The client size at creation is the template's size. It is the lower limit for
    // WM_GETMINMAXINFO and the base from which OnSize measures the first change.
    m_initialClient = {client.right - client.left, client.bottom - client.top};
    m_client = m_initialClient;
    RECT window{};
    ::GetWindowRect(Hwnd(), &window);
    // A stored width of 0 means no size has been kept yet, so the template's outer size becomes
    // the stored one.
    if (settings.windowWidth == 0) {
        settings.windowWidth = static_cast<uint32_t>(window.right - window.left);
        settings.windowHeight = static_cast<uint32_t>(window.bottom - window.top);
    }
    CDialog::OnInitDialog();
    m_taskbarCreated = ::RegisterWindowMessageA("TaskbarCreated");
    OnMessage(m_taskbarCreated, [this](WPARAM, LPARAM) -> LRESULT {
        if (m_tray) {
            m_tray->Restore();
        }
        return 0;
    });
    // The stored size, centred on the screen; never below the template's size (WM_GETMINMAXINFO).
    const int width = static_cast<int>(settings.windowWidth);
    const int height = static_cast<int>(settings.windowHeight);
    ::SetWindowPos(Hwnd(), nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

    if (m_services.worker != nullptr) {
        m_services.worker->PostRequest(kWorkerMainWindow, reinterpret_cast<uintptr_t>(Hwnd()));
    }
    if (m_services.relay != nullptr) {
        m_services.relay->SetMainWindow(Hwnd());
    }
    CutTemplateTexts();

    // The network menu is kept off the bar while not connected.
    if (HMENU bar = ::GetMenu(Hwnd())) {
        // Position 2 of the bar is taken as the network menu. Its title is kept, and m_networkMenu
        // owns the handle, because RemoveMenu does not destroy a submenu.
        if (HMENU network = ::GetSubMenu(bar, 2)) {
            char title[128] = {};
            ::GetMenuStringA(bar, 2, title, sizeof title, MF_BYPOSITION);
            m_networkMenuTitle = title;
            ::RemoveMenu(bar, 2, MF_BYPOSITION);
            m_networkMenu.reset(network);
            ::DrawMenuBar(Hwnd());
        }
    }
    if (HMENU system = ::GetSystemMenu(Hwnd(), FALSE)) {
        ::EnableMenuItem(system, SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
        ::EnableMenuItem(system, SC_MAXIMIZE, MF_BYCOMMAND | MF_GRAYED);
    }

    KvTimingStep("main window placed");
    m_tray = std::make_unique<TrayIcon>(Hwnd(), !m_services.noTray);
    // The first icon already matches the starting state: the window icon when shown at start,
    // otherwise the tray icon.
    m_tray->Add(m_smallIcons[m_showAtStart ? kIconWindow : kIconTray].get(), IDS_TRAY_TOOLTIP);
    ::SendMessageA(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_largeIcon.get()));
    ::SendMessageA(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcons[kIconTray].get()));

    KvTimingStep("tray icon");
    // Claims, runner and foreground tracker must exist before ChangeState below, because entering
    // Tray runs a registration pass on m_claims.
    m_claims = std::make_unique<SystemHotkeyClaims>(Hwnd(), &m_hookHotkeys);
    m_runner = std::make_unique<MacroRunnerWin>(Hwnd(), m_foreground, m_services.worker);
    // The shared process state points at objects owned here; OnDestroy clears these pointers only
    // if they are still these objects.
    MacroState().runner = m_runner.get();
    MacroState().foreground = &m_foreground;
    InstallKindActions();
    InstallEditingServices();

    KvTimingStep("kinds and services");
    if (!m_showAtStart) {
        // The first claims already follow the window in front, so the timer's first look at it finds
        // nothing changed instead of giving every claim back and making it again a moment after start.
        NoteForeground();
    }
    ChangeState(m_showAtStart ? MainState::Window : MainState::Tray);

    if (HWND tree = Item(IDC_MACRO_TREE)) {
        TreeView_SetImageList(tree, SharedImageList(), TVSIL_NORMAL);
    }
    // Tree commands must exist before FillTree, which rebuilds through them. In Tray the fill only
    // marks the tree stale.
    CreateTreeCommands();
    ::CheckDlgButton(Hwnd(), IDC_AUTOSTART, settings.autostart ? BST_CHECKED : BST_UNCHECKED);
    FillTree();

    KvTimingStep("main window filled");
    ::SetTimer(Hwnd(), kMainTimerId, kMainTimerMs, nullptr);
    ::PostMessageA(Hwnd(), kMsgTimerDuty, kDutyPrepareOutput, 0);
    // The minimise goes through SC_MINIMIZE, so it takes the same Minimise path as the user's.
    if (!m_showAtStart) {
        ::PostMessageA(Hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    }
    if (!m_services.tutorial) {
        // subscribe counts starts down, and the offer appears on the start that takes it from 1 to
        // 0. For example, 3 shows it on the third start; at 0 it stays, so the offer appears once.
        if (settings.subscribe > 0) {
            --settings.subscribe;
            if (settings.subscribe == 0) {
                ShowSubscriptionOffer();
            }
            settings.MarkChanged();
        }
    }
    if (m_showAtStart) {
        ShowNote(kNoteWelcome);
    }
    // In the tutorial the hook is started directly and no stored request is taken over.
    if (m_services.tutorial) {
        StartHook(Hwnd());
    } else {
        TakeOverStoredRequest();
    }
    // ~7u sets every bit from bit 3 up, the top bit among them, so this runs only once and bits 0
    // to 2 keep their values.
    if ((settings.noteFlags & 0x80000000u) == 0) {
        settings.noteFlags |= ~7u;
        settings.MarkChanged();
    }
    return TRUE;
}

void CTyperDlg::CutTemplateTexts() {
    ::SetWindowTextA(Hwnd(), TextAfterFirstSlash(WindowText(Hwnd())).c_str());
    if (HWND label = Item(IDC_HOTKEY_LABEL)) {
        std::tie(m_hotkeyLabel, m_replaceLabel) = SplitHotkeyLabels(WindowText(label));
        ::SetWindowTextA(label, m_hotkeyLabel.c_str());
    }
}

// ---- States

void CTyperDlg::ChangeState(MainState state) {
    if (state == m_state) {
        return;
    }
    KvTimingStep("state change");
    // m_busy stays raised for the whole change, so timer ticks, tray clicks and hotkeys do nothing
    // while it runs.
    ++m_busy;
    const MainState old = m_state;
    if (old == MainState::Playback) {
        // The playback ends before the claims of a new state are made: the hook library it used
        // is stopped first, so a registration pass below starts it afresh.
        StopPlaybackThread();
        StopHook();
    } else if (old == MainState::Recording) {
        StopRecording();
        StopHook();
    }
    const bool enteringTray = state == MainState::Tray;
    const bool leavingTray = old == MainState::Tray;
    // Claims are made only when Tray is entered from another state and given back only when it is
    // left. Window to Recording, for example, touches neither.
    if (enteringTray && !leavingTray) {
        RegistrationPassAll();
    } else if (leavingTray && !enteringTray) {
        ReleasePassAll();
    }
    // LeaveState runs while m_state is still the old state, and EnterState once it holds the new
    // one.
    LeaveState(old);
    m_state = state;
    EnterState(state);
    // Recording that ends in Window shows again the editor that EnterState(Recording) hid.
    if (old == MainState::Recording && state == MainState::Window && m_openEditor != nullptr &&
        ::IsWindow(m_openEditor)) {
        ::ShowWindow(m_openEditor, SW_SHOW);
        BringToForeground(m_openEditor);
    }
    // The icon follows once the new state is under way: the shell's answer takes milliseconds that
    // a macro's output should not wait for.
    ::PostMessageA(Hwnd(), kMsgStateIcon, 0, 0);
    // The timer flips the phase before drawing, so the first blink after a change shows the
    // state's own icon.
    m_blinkPhase = false;
    --m_busy;
}

void CTyperDlg::LeaveState(MainState state) {
    switch (state) {
    case MainState::Tray: {
        // Key reports still queued from the observer are removed, so none reaches OnKeyReport
        // after Tray is left.
        StopKeyObserver();
        MSG pending;
        while (::PeekMessageA(&pending, Hwnd(), kMsgKeyReport, kMsgKeyReport, PM_REMOVE)) {
        }
        break;
    }
    case MainState::Recording:
        m_recordTarget = nullptr;
        break;
    case MainState::Window: {
        // The window's owned pop-ups go with it.
        for (HWND popup = ::GetWindow(::GetDesktopWindow(), GW_CHILD); popup != nullptr;
             popup = ::GetWindow(popup, GW_HWNDNEXT)) {
            if (::GetWindow(popup, GW_OWNER) == Hwnd() && ::IsWindowVisible(popup)) {
                ::ShowWindow(popup, SW_HIDE);
            }
        }
        ::ShowWindow(Hwnd(), SW_HIDE);
        break;
    }
    default:
        break;
    }
}

void CTyperDlg::EnterState(MainState state) {
    switch (state) {
    case MainState::Tray:
        // As in the other calls, the first argument gives the values of the flags named in the
        // second, so own-output and capture are turned off here.
        ChangeHookFlags(0, kvhook::kFlagOwnOutput | kvhook::kFlagCapture);
        SetKeyObserver(Hwnd());
        break;
    case MainState::Window:
        // In the tutorial, showing the window instead ends the dialog with the setup-wizard
        // result.
        if (m_services.tutorial) {
            EndDialog(KV_RESULT_SETUP_WIZARD);
            break;
        }
        // A tree marked stale while the window was hidden is filled before the window shows.
        if (m_treeStale) {
            FillTree();
        }
        ::ShowWindow(Hwnd(), SW_SHOWNORMAL);
        BringToForeground(Hwnd());
        break;
    case MainState::Playback:
        // The hook library confirms the played events and signals the end of each pass; the release
        // pass on leaving Tray has stopped it.
        StopRecording();
        StartHook(Hwnd());
        KvTimingStep("hook started for playback");
        StartPlaybackThread();
        break;
    case MainState::Recording:
        // An editor that started the recording from Tray is still shown: it comes back afterwards.
        if (m_openEditor != nullptr && ::IsWindowVisible(m_openEditor)) {
            ::ShowWindow(m_openEditor, SW_HIDE);
        }
        // Recording starts with the window last tracked in front, not this program's window.
        BringToForeground(m_foreground.Window());
        if (m_recordTarget != nullptr) {
            // The hook library reports the keys and mouse actions; the release pass stopped it.
            StartHook(Hwnd());
            StartRecording(Hwnd(), *m_recordTarget);
        }
        break;
    default:
        break;
    }
}

// Tray, None and any other state get the tray icon.
HICON CTyperDlg::StateIcon(MainState state) const noexcept {
    switch (state) {
    case MainState::Window:
        return m_smallIcons[kIconWindow].get();
    case MainState::Playback:
        return m_smallIcons[kIconPlayback].get();
    case MainState::Recording:
        return m_smallIcons[kIconRecording].get();
    default:
        return m_smallIcons[kIconTray].get();
    }
}

void CTyperDlg::ShowNotice(const std::string& text, uint32_t seconds, const CMacro* macro) {
    // A notice is dropped for a macro whose notify is 0, or while the worker runs a sequence; with
    // no macro, only the sequence check applies.
    if (macro != nullptr && macro->notify == 0) {
        return;
    }
    if (m_services.worker != nullptr && m_services.worker->IsBusy()) {
        return;
    }
    if (m_tray) {
        m_tray->ShowBalloon(text, seconds);
    }
}

// ---- Registration

void CTyperDlg::RegistrationPassAll() {
    // m_registrationRunning keeps TrackForeground from starting another pass during this one;
    // m_registrationPasses is reported by MainQuery::RegistrationPasses.
    m_registrationRunning = true;
    ++m_registrationPasses;
    MacroProcessState& process = MacroState();
    RegistrationPass pass(*m_claims, &m_menuFactory);
    // Extended keys are turned on only when the setting allows them and NoteForeground has not
    // chosen to ignore the flag, as it does for a console window.
    ChangeHookFlags(process.ignoringExtendedFlag || !process.settings.useExtKeyFlag ? 0 : kvhook::kFlagExtendedKeys,
                    kvhook::kFlagExtendedKeys);
    if (m_services.macros != nullptr && m_services.macros->root) {
        pass.Register(*m_services.macros->root);
    }
    for (CMacro& programHotkey : m_programHotkeys) {
        pass.Register(programHotkey);
    }
    // Outside greedy mode the hook starts only when some claim needs it. Greedy mode sets the
    // greedy and swallow-all flags and always starts it.
    const bool hookClaims = pass.HookClaimsMade();
    ChangeHookFlags(hookClaims ? kvhook::kFlagHookHotkeys : 0, kvhook::kFlagHookHotkeys);
    if (!process.settings.greedyMode) {
        if (hookClaims) {
            StartHook(Hwnd());
        }
    } else {
        ChangeHookFlags(kvhook::kFlagGreedy | kvhook::kFlagSwallowAll, kvhook::kFlagGreedy | kvhook::kFlagSwallowAll);
        StartHook(Hwnd());
    }
    m_registrationRunning = false;
    KvTimingStep("registration pass");
}

void CTyperDlg::ReleasePassAll() {
    // The hook stops before the claims are given back; the next registration pass starts it again
    // if it is needed.
    StopHook();
    if (m_services.macros != nullptr && m_services.macros->root) {
        ReleaseHotkeys(*m_services.macros->root, *m_claims);
    }
    for (CMacro& programHotkey : m_programHotkeys) {
        ReleaseHotkeys(programHotkey, *m_claims);
    }
}

LRESULT CTyperDlg::OnQuery(MainQuery question) const {
    switch (question) {
    case MainQuery::State:
        return static_cast<LRESULT>(m_state);
    case MainQuery::TrackedForeground:
        return reinterpret_cast<LRESULT>(m_foreground.Window());
    case MainQuery::SequenceRunning:
        return m_services.worker != nullptr && m_services.worker->IsBusy() ? 1 : 0;
    case MainQuery::RequestPending:
        return HasPendingRequest() ? 1 : 0;
    case MainQuery::Busy:
        return static_cast<LRESULT>(m_busy);
    case MainQuery::RegistrationPasses:
        return static_cast<LRESULT>(m_registrationPasses);
    case MainQuery::PassedModifiers:
        return static_cast<LRESULT>(::HookModifierState(0));
    case MainQuery::UserModifiers:
        return static_cast<LRESULT>(::HookModifierState(1));
    case MainQuery::OutputRunning:
        // With zero for both arguments, the call serves only to return the current flags.
        return (ChangeHookFlags(0, 0) & (kvhook::kFlagOwnOutput | kvhook::kFlagConfirm)) != 0 ? 1 : 0;
    }
    return 0;
}

LRESULT CTyperDlg::OnHotkey(WPARAM, LPARAM lParam) {
    KvTimingStep("hotkey");
    // The scope marks a hotkey in progress for the whole handling, which holds off
    // TrackForeground's re-registration and the handover gate.
    const InProgressScope inProgress(m_hotkeyInProgress);
    const bool sequenceRunning = m_services.worker != nullptr && m_services.worker->IsBusy();
    if (m_state == MainState::Tray && m_busy == 0 && !sequenceRunning) {
        // WM_HOTKEY carries the modifiers in the low word of lParam and the key in the high word.
        const Hotkey hotkey{HIWORD(lParam), static_cast<uint16_t>(TranslateModifierFlags(LOWORD(lParam)))};
        DispatchHotkey(hotkey);
    }
    return 0;
}

void CTyperDlg::OnKeyReport(uint32_t keyWord, uint32_t time) {
    // VK_CANCEL in the low byte stops a running sequence, whatever the state.
    if ((keyWord & 0xFF) == VK_CANCEL && m_services.worker != nullptr && m_services.worker->IsBusy()) {
        m_services.worker->StopSequenceAndWait();
    }
    if (m_state == MainState::Recording) {
        RecordKey(keyWord, time);
    }
}

void CTyperDlg::DispatchHotkey(Hotkey hotkey) {
    if (hotkey.key == kVkLeftWin || hotkey.key == kVkRightWin) {
        // The Windows key alone arrives on its release, which the hook library sends again behind a
        // neutral key from another thread; what the macro types must not find the key still down (the
        // output would press it again afterwards and leave it stuck).
        const ULONGLONG start = ::GetTickCount64();
        // Waits at most 500 ms, in 5 ms steps, for the key to come up; after that the macro runs
        // anyway.
        while (::GetAsyncKeyState(hotkey.key) < 0 && ::GetTickCount64() - start < 500) {
            ::Sleep(5);
        }
    }
    // Each sleep key seen as a hotkey lets OnPowerBroadcast refuse one suspend query. A count left
    // negative by OnPowerBroadcast is raised to 0 rather than counted.
    if (hotkey.key == kVkSleep || hotkey.key == kHookKeySleep) {
        ++m_sleepKeyCount;
        if (m_sleepKeyCount < 0) {
            m_sleepKeyCount = 0;
        }
        m_sleepKeyTime = ::GetTickCount64();
    }
    const Settings& settings = AppSettings();
    // The three program hotkeys are checked before any macro, and a match ends the dispatch; a
    // None setting never matches.
    if (!settings.recordHotkey.IsNone() && HotkeysEqual(hotkey, settings.recordHotkey)) {
        // A new recorded-keys macro whose editor starts recording at once; run from the message loop,
        // not inside the hotkey's own handling.
        m_recordHotkeyStarted = true;
        ::PostMessageA(Hwnd(), WM_COMMAND, IDC_NEW, 0);
        return;
    }
    if (!settings.activationHotkey.IsNone() && HotkeysEqual(hotkey, settings.activationHotkey)) {
        ChangeState(MainState::Window);
        return;
    }
    if (!settings.referenceCardHotkey.IsNone() && HotkeysEqual(hotkey, settings.referenceCardHotkey)) {
        // The reference card comes with its own window.
        return;
    }
    if (m_services.macros == nullptr || !m_services.macros->root) {
        return;
    }
    // The matches are collected first and each is looked up again before it runs: a macro's run may
    // open a modal loop in which the tree changes.
    for (const MacroGuid& id : CollectHotkeyMatches(*m_services.macros->root, hotkey)) {
        RunMacroByGuid(id);
    }
}

bool CTyperDlg::RunMacroByGuid(const MacroGuid& id) {
    CMacro* macro = FindInRoots(id);
    // A macro that is gone, or not active for the current window, is skipped and false returned.
    if (macro == nullptr || !macro->IsActiveForWindow()) {
        return false;
    }
    macro->Run();
    return true;
}

LRESULT CTyperDlg::OnPowerBroadcast(WPARAM event) {
    // Only the suspend query is answered; every other power event is allowed.
    if (event != PBT_APMQUERYSUSPEND) {
        return TRUE;
    }
    m_sleepKeyTime = ::GetTickCount64();
    // If the sleep key's hotkey came first, the count is 1: the query is denied and the count
    // drops to 0. If the query comes first, 0 drops to -1, and after 500 ms a waiting WM_HOTKEY
    // denies it; that hotkey's dispatch then brings the count back to 0. With no hotkey waiting,
    // the count returns to 0 and the suspend is allowed.
    if (m_sleepKeyCount > 0) {
        --m_sleepKeyCount;
        return BROADCAST_QUERY_DENY;
    }
    --m_sleepKeyCount;
    ::Sleep(500);
    MSG waiting;
    if (::PeekMessageA(&waiting, Hwnd(), WM_HOTKEY, WM_HOTKEY, PM_NOREMOVE)) {
        return BROADCAST_QUERY_DENY;
    }
    ++m_sleepKeyCount;
    return TRUE;
}

// ---- Tray

LRESULT CTyperDlg::OnTrayCallback(LPARAM mouseMessage) {
    // Clicks are ignored while m_busy is raised.
    if (m_busy > 0) {
        return 0;
    }
    switch (mouseMessage) {
    // A left click stops a running sequence and ends recording into the Window state.
    case WM_LBUTTONDOWN:
        if (m_services.worker != nullptr && m_services.worker->IsBusy()) {
            m_services.worker->StopSequenceAndWait();
        }
        if (m_state == MainState::Recording) {
            ChangeState(MainState::Window);
        }
        break;
    case WM_LBUTTONDBLCLK:
        if (m_state == MainState::Window) {
            BringToForeground(Hwnd());
        } else {
            ChangeState(MainState::Window);
        }
        break;
    case WM_RBUTTONDOWN:
        if (m_state == MainState::Tray) {
            ShowTrayMenu();
        }
        break;
    default:
        break;
    }
    return 0;
}

// ---- Timer

void CTyperDlg::OnTimer() {
    // A tick that comes while another is running, or during a state change, is skipped, not
    // queued.
    if (m_timerRunning || m_busy > 0) {
        return;
    }
    m_timerRunning = true;
    if (m_treeCommands && m_treeCommands->DragScrollDirection() != 0) {
        m_treeCommands->ScrollOneLine();
    }
    // The request is processed from its own message, where ProcessPendingRequest checks the gate
    // again.
    if (HasPendingRequest()) {
        ::PostMessageA(Hwnd(), kMsgProcessRequest, 0, 0);
    }
    // In Tray the plain icon is put back each time the countdown runs out; a flash shortens the
    // countdown to kFlashTicks.
    if (m_state == MainState::Tray && m_tray && --m_trayCountdown <= 0) {
        m_tray->Modify(m_smallIcons[kIconTray].get(), IDS_TRAY_TOOLTIP);
        m_trayCountdown = kTrayRefreshTicks;
    }
    // A cancelled journal ends Playback into Tray and Recording into Window here, outside the
    // WM_CANCELJOURNAL handler.
    if (m_journalCancelled) {
        m_journalCancelled = false;
        if (m_state == MainState::Playback) {
            ChangeState(MainState::Tray);
        } else if (m_state == MainState::Recording) {
            ChangeState(MainState::Window);
        }
    }
    ClipboardTick();
    const bool sequenceRunning = m_services.worker != nullptr && m_services.worker->IsBusy();
    // The state's icon and kIconBlinkOff alternate tick by tick. A sequence running in Tray or
    // Window blinks with the playback icon and tooltip until EndSequenceIndication resets it.
    if (m_tray && (m_state == MainState::Playback || m_state == MainState::Recording || sequenceRunning)) {
        m_blinkPhase = !m_blinkPhase;
        const uint32_t tooltip =
            m_state == MainState::Recording ? IDS_TRAY_TOOLTIP_RECORDING : IDS_TRAY_TOOLTIP_PLAYBACK;
        const IconSlot first = m_state == MainState::Recording ? kIconRecording : kIconPlayback;
        m_tray->Modify(m_smallIcons[m_blinkPhase ? first : kIconBlinkOff].get(), tooltip);
    }
    if (m_schedulerCountdown.Step(m_state == MainState::Tray)) {
        // Fired macros may open windows: they run from their own message, outside this work.
        ::PostMessageA(Hwnd(), kMsgTimerDuty, kDutyScheduler, 0);
    }
    // The settings are checked every 120 ticks and written only if they were marked changed.
    if (++m_saveCountdown >= kSaveTicks) {
        m_saveCountdown = 0;
        if (AppSettings().changed && m_services.saveAll) {
            m_services.saveAll();
        }
    }
    TrackForeground();
    // The count is kept for kSleepKeyMemoryMs after the last sleep key or suspend query, then
    // reset.
    if (m_sleepKeyCount != 0 && ::GetTickCount64() - m_sleepKeyTime > kSleepKeyMemoryMs) {
        m_sleepKeyCount = 0;
    }
    if (m_tray) {
        m_tray->Tick();
    }
    m_timerRunning = false;
}

void CTyperDlg::TrackForeground() {
    // The claims follow the foreground window only in Tray, and never while a hotkey is handled or
    // a pass runs.
    if (m_state != MainState::Tray || m_hotkeyInProgress || m_registrationRunning) {
        return;
    }
    // A changed foreground gives all claims back and makes them again for the new window.
    if (NoteForeground()) {
        ReleasePassAll();
        RegistrationPassAll();
    }
}

// Change is judged by the title, cut to 512 characters, not by the handle: two windows with the
// same title count as unchanged. The handle is stored either way. On a change, the extended-key
// flag is ignored when the setting is off or the window is a console.
bool CTyperDlg::NoteForeground() {
    const HWND foreground = ::GetForegroundWindow();
    m_foreground.SetWindow(foreground);
    // Without a foreground the memory is cleared, so the next window found always counts as a
    // change.
    if (foreground == nullptr) {
        m_hadForeground = false;
        return false;
    }
    std::string title = WindowText(foreground);
    if (title.size() > 512) {
        title.resize(512);
    }
    if (m_hadForeground && title == m_lastForegroundTitle) {
        return false;
    }
    m_hadForeground = true;
    m_lastForegroundTitle = std::move(title);
    MacroProcessState& process = MacroState();
    process.ignoringExtendedFlag =
        !process.settings.useExtKeyFlag || ClassNameOf(foreground) == "ConsoleWindowClass";
    return true;
}

void CTyperDlg::RunTimerDuty(WPARAM duty) {
    // A scheduler duty that arrives outside Tray or during a state change is dropped.
    if (duty == kDutyScheduler && m_state == MainState::Tray && m_busy == 0) {
        RunSchedulerTick();
    } else if (duty == kDutyPrepareOutput) {
        // What need not be ready before the claims: the threads every output runs on, and the hook
        // library's dead-key tables.
        PrepareOutputThreads();
        kvhook::FillDeadKeyTables();
        KvTimingStep("dead-key tables");
    }
}

// ---- System commands, layout, destruction

LRESULT CTyperDlg::OnSysCommand(WPARAM command, LPARAM lParam) {
    // The low four bits of a system command are used by the system, so they are masked off before
    // comparing.
    switch (command & 0xFFF0) {
    case SC_MINIMIZE:
        Minimise();
        return 0;
    case SC_CLOSE:
        // Close exits when asked from the menu or when closing is not set to minimise. The exit
        // note can still cancel, which also clears the request.
        if (m_exitRequested || AppSettings().minimizeOnClose == 0) {
            if (!ShowNote(kNoteExit)) {
                m_exitRequested = false;
                return 0;
            }
            EndDialog(IDCANCEL);
            return 0;
        }
        Minimise();
        return 0;
    // Restore shows the window through ChangeState and then lets the default handling restore it
    // too.
    case SC_RESTORE:
        ChangeState(MainState::Window);
        break;
    default:
        break;
    }
    return ::DefWindowProcA(Hwnd(), WM_SYSCOMMAND, command, lParam);
}

void CTyperDlg::Minimise() {
    // In Tray a minimise only hides the window.
    if (m_state == MainState::Tray) {
        ::ShowWindow(Hwnd(), SW_HIDE);
        return;
    }
    if (m_state == MainState::Window) {
        CheckProgramHotkeysFree();
    }
    // The tracked foreground is forgotten and the extended-key choice falls back to the setting
    // alone, before entering Tray makes the claims; the next tick then counts any window as new.
    m_foreground.SetWindow(nullptr);
    m_lastForegroundTitle.clear();
    m_hadForeground = false;
    MacroState().ignoringExtendedFlag = !MacroState().settings.useExtKeyFlag;
    ChangeState(MainState::Tray);
}

void CTyperDlg::OnSize(UINT type, int width, int height) {
    RECT window{};
    ::GetWindowRect(Hwnd(), &window);
    // The stored size follows the outer size of each resize made while visible and not minimised.
    if (type != SIZE_MINIMIZED && ::IsWindowVisible(Hwnd())) {
        Settings& settings = AppSettings();
        settings.windowWidth = static_cast<uint32_t>(window.right - window.left);
        settings.windowHeight = static_cast<uint32_t>(window.bottom - window.top);
    }
    // Minimising, or a 0 x 0 size, leaves m_client as it was, so the next real size is measured
    // from the last real one.
    if (type == SIZE_MINIMIZED || (width == 0 && height == 0)) {
        return;
    }
    // Controls move by the change since the last size. For example, going from 500 to 540 wide
    // gives dx 40, which MoveByAnchors applies to each control as its anchors say.
    const int dx = width - m_client.cx;
    const int dy = height - m_client.cy;
    m_client = {width, height};
    if (dx == 0 && dy == 0) {
        return;
    }
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(Hwnd(), GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    HDWP batch = ::BeginDeferWindowPos(static_cast<int>(children.size()));
    for (HWND child : children) {
        const int id = ::GetDlgCtrlID(child);
        // MainWindowAnchors chooses by id and by whether the control is a Static. A control with
        // no anchors stays where it is.
        const bool isStatic = _stricmp(ClassNameOf(child).c_str(), "Static") == 0;
        const std::optional<uint32_t> anchors = MainWindowAnchors(id, isStatic);
        if (!anchors) {
            continue;
        }
        RECT rect{};
        ::GetWindowRect(child, &rect);
        ::MapWindowPoints(nullptr, Hwnd(), reinterpret_cast<POINT*>(&rect), 2);
        const LayoutRect moved = MoveByAnchors({rect.left, rect.top, rect.right, rect.bottom}, *anchors, dx, dy);
        // If BeginDeferWindowPos or a DeferWindowPos call fails, the batch is null and the
        // remaining controls are not moved.
        if (batch != nullptr) {
            batch = ::DeferWindowPos(batch, child, nullptr, moved.left, moved.top, moved.right - moved.left,
                                     moved.bottom - moved.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (batch != nullptr) {
        ::EndDeferWindowPos(batch);
    }
    ::InvalidateRect(Hwnd(), nullptr, TRUE);
}

void CTyperDlg::OnGetMinMaxInfo(MINMAXINFO& info) {
    // Until OnInitDialog has measured the template, no minimum is set.
    if (m_initialClient.cx == 0) {
        return;
    }
    // The template's client size is turned into an outer size using this window's style, menu and
    // extended style.
    RECT rect{0, 0, m_initialClient.cx, m_initialClient.cy};
    ::AdjustWindowRectEx(&rect, static_cast<DWORD>(::GetWindowLongPtrA(Hwnd(), GWL_STYLE)),
                         ::GetMenu(Hwnd()) != nullptr, static_cast<DWORD>(::GetWindowLongPtrA(Hwnd(), GWL_EXSTYLE)));
    info.ptMinTrackSize.x = rect.right - rect.left;
    info.ptMinTrackSize.y = rect.bottom - rect.top;
}

void CTyperDlg::OnDestroy() {
    if (m_services.relay != nullptr) {
        m_services.relay->SetMainWindow(nullptr);
    }
    // ChangeState(None) stops playback or recording, and in Tray gives back the claims, before the
    // hook and timer are stopped.
    ChangeState(MainState::None);
    StopHook();
    ::KillTimer(Hwnd(), kMainTimerId);
    RestoreClipboardNow();
    if (m_tray) {
        m_tray->Remove();
    }
    if (m_services.saveAll) {
        m_services.saveAll();
    }
    // The shared state is cleared only while it still points at this window's objects.
    if (MacroState().runner == m_runner.get()) {
        MacroState().runner = nullptr;
    }
    if (MacroState().foreground == &m_foreground) {
        MacroState().foreground = nullptr;
    }
    if (m_services.macros != nullptr && m_services.macros->root) {
        m_services.macros->root->ForgetTreeItem();
    }
}

bool CTyperDlg::PreTranslateMessage(MSG& message) {
    // Escape with no Shift, Ctrl or Alt, in this window or one of its controls, minimises it; in
    // an edit control, Escape is left to the control.
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE &&
        (message.hwnd == Hwnd() || ::IsChild(Hwnd(), message.hwnd)) &&
        (::GetKeyState(VK_SHIFT) | ::GetKeyState(VK_CONTROL) | ::GetKeyState(VK_MENU)) >= 0 &&
        _stricmp(ClassNameOf(message.hwnd).c_str(), "Edit") != 0) {
        ::PostMessageA(Hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return true;
    }
    // Keys go to the tree commands only while the window is shown and no state change runs.
    if (m_treeCommands && m_state == MainState::Window && m_busy == 0 && m_treeCommands->PreTranslateKey(message)) {
        return true;
    }
    return CDialog::PreTranslateMessage(message);
}

// ---- Tree and detail pane

void CTyperDlg::FillTree() {
    if (m_state != MainState::Window) {
        // Nobody sees the tree while the window is hidden: it is filled when the window is shown, which
        // keeps a large tree off the start and out of memory while the program waits in the tray.
        m_treeStale = true;
        return;
    }
    m_treeStale = false;
    // Without tree commands or a macro root nothing is rebuilt, although m_treeStale is already
    // cleared.
    if (m_treeCommands && m_services.macros != nullptr && m_services.macros->root) {
        m_treeCommands->Rebuild();
    }
}

} // namespace kv
