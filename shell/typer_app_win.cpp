/*
 * Runs the program from start to exit. InitInstance goes through the runtime setup, the version
 * and language library, the command line and the single-instance check. It then does the shared
 * resources, COM, macro files and settings, the macro seams, and the relay and worker, before
 * entering the main window loop. Every path returns false, with the outcome in m_exitCode. Each
 * step fills members that later steps read (executable folder, options, settings store, local
 * macros), so the order matters. The main window is a modal CTyperDlg, shown again after a
 * setup-wizard result and preceded by the tutorial in tutorial mode. End tears everything down and
 * runs at most once.
 */
#include "shell/typer_app_win.h"

#include "editing/controls/date_picker_win.h"
#include "editing/hotkey_entry/hotkey_ctrl_win.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <commctrl.h>
#include <shlobj.h>

#include "framework/win/dialog_win.h"
#include "framework/win/resource_module_win.h"
#include "framework/win/resource_strings_win.h"
#include "framework/win/step_timing_win.h"
#include "macros/keynames/hotkey_text.h"
#include "macros/keynames/key_name_table.h"
#include "macros/keynames/keyboard_names_win.h"
#include "macros/macro_platform_win.h"
#include "macros/macro_tree.h"
#include "resources/main_window_ids.h"
#include "scheduler/locale_win.h"
#include "shell/dialogs/help_win.h"
#include "shell/files/file_operations.h"
#include "shell/handover/handover_sender_win.h"
#include "shell/main_window/shared_images_win.h"
#include "shell/main_window/typer_dlg_win.h"
#include "shell/shell_extension_win.h"
#include "shell/startup/common_words.h"
#include "shell/worker/background_worker_win.h"
#include "macros/macro_process.h"
#include "resources/resource_ids.h"
#include "resources/version.h"
#include "scheduler/macro_model.h"
#include "shell/resource_library_win.h"

namespace kv {

namespace {
// Set by the constructor and read through CTyperApp::Current.
CTyperApp* g_app = nullptr;
// The main window that thread messages without a window are given to (WM_CANCELJOURNAL).
CTyperDlg* g_routeTarget = nullptr;

// Also the time an instance lock acquire waits in tutorial mode.
constexpr DWORD kTutorialCloseWaitMs = 10000;
// How long a second start waits for the running instance's relay window to appear.
constexpr DWORD kRelayWaitMs = 5000;
// Looked for in the executable folder.
constexpr char kTutorialFileName[] = "kvmtutor.kvm";

// It only rewrites the target window of such a message, and returns false in every case.
bool RouteThreadMessages(MSG& message) {
    if (message.hwnd == nullptr && message.message == WM_CANCELJOURNAL && g_routeTarget != nullptr) {
        message.hwnd = g_routeTarget->Hwnd();
    }
    return false;
}

std::string ModuleFileName(HMODULE module) {
    // A result equal to the buffer size may be truncated, so the buffer doubles (260, 520, ...)
    // until the name fits; a zero length means failure and gives an empty string.
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameA(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return std::string(buffer.data(), length);
        }
        buffer.resize(buffer.size() * 2);
    }
}
} // namespace

std::string ExecutableFolderOf(std::string_view modulePath) {
    // Keeps the trailing backslash: "C:\App\kv.exe" gives "C:\App\". A path without a backslash
    // gives an empty string.
    const size_t slash = modulePath.rfind('\\');
    return slash == std::string_view::npos ? std::string() : std::string(modulePath.substr(0, slash + 1));
}

// Any of these three show commands starts the program with its main window hidden.
bool IsMinimisedShowCommand(int showCommand) noexcept {
    return showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE || showCommand == SW_SHOWMINNOACTIVE;
}

CTyperApp::CTyperApp(HINSTANCE instance, int showCommand) noexcept
    : m_instance(instance), m_showCommand(showCommand) {
    g_app = this;
}

CTyperApp::~CTyperApp() {
    End();
    // Cleared only when it still points here.
    if (g_app == this) {
        g_app = nullptr;
    }
}

CTyperApp* CTyperApp::Current() noexcept {
    return g_app;
}

bool CTyperApp::InitInstance() {
    KvTimingStep("start");
    PrepareRuntimeLibrary();
    ReadProcessFacts();
    ReadProgramVersion();
    if (!LoadLanguageLibrary()) {
        m_exitCode = kExitLanguageLibraryRejected;
        return false;
    }
    KvTimingStep("language library");
    // The hook library's dead-key tables are filled once the main window is up (they take a tenth of a
    // second and more, and only the typed characters of key reports need them).
    ReadCommandLine();
    if (!BecomeRunningInstance()) {
        m_exitCode = kExitAnotherInstance;
        return false;
    }
    KvTimingStep("single instance");
    PrepareSharedResources();
    KvTimingStep("shared resources");
    // End runs here because the earlier steps already set up things it releases, such as the
    // shared image list and dialog help.
    if (!InitialiseCom()) {
        m_exitCode = kExitStartFailed;
        End();
        return false;
    }
    KvTimingStep("COM");
    PrepareMacroFiles();
    MigrateSettings();
    LoadSettings();
    KvTimingStep("settings");
    ConnectMacros();
    KvTimingStep("macros loaded");
    InstallMacroSeams();
    // Applied after LoadSettings, so the loaded settings can't clear the command-line request.
    if (m_options.setupWizard) {
        AppSettings().setupWizard = true;
    }
    StartRelayAndWorker();
    KvTimingStep("relay and worker");
    RunMainWindowLoop();
    End();
    // Reached once the main window loop ends; End has saved the settings by then unless m_tutorial
    // is still set.
    m_exitCode = kExitOk;
    return false;
}

void CTyperApp::PrepareRuntimeLibrary() {
    // Removing TZ makes _tzset take the operating system's time zone; the C locale follows the
    // system ANSI code page.
    _putenv("TZ=");
    _tzset();
    std::setlocale(LC_ALL, ".ACP");
}

void CTyperApp::ReadProcessFacts() {
    m_executableFolder = ExecutableFolderOf(ModuleFileName(m_instance));
    m_showMainWindow = !IsMinimisedShowCommand(m_showCommand);
    const DWORD version = ::GetVersion();
    // GetVersion's high bit is clear on the NT family, and the low byte of the low word is the
    // major version (5 and up from Windows 2000).
    m_ntFamily = version < 0x80000000;
    m_windows2000OrLater = LOBYTE(LOWORD(version)) >= 5;
}

void CTyperApp::ReadProgramVersion() {
    const std::optional<FileVersion> own = ReadModuleFileVersion(m_instance);
    // A module without a version resource gets a default ProgramVersion.
    m_version = own ? ProgramVersion::FromFileVersion(*own) : ProgramVersion{};
}

bool CTyperApp::LoadLanguageLibrary() {
    const HMODULE library = LoadResourceLibrary(m_executableFolder, m_version);
    if (library == nullptr) {
        // Only the program's own strings can be shown now.
        const std::string text = LoadModuleString(m_instance, IDS_APP_RESLIB_MISSING).value_or(std::string());
        const std::string caption =
            LoadModuleString(m_instance, IDS_APP_ERROR_CAPTION).value_or(std::string());
        ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        return false;
    }
    SetResourceModule(library); // for the whole run; never unloaded
    return true;
}

void CTyperApp::ReadCommandLine() {
    m_options = ParseFullCommandLine(::GetCommandLineA());
    // The command-line option wins over the show command.
    if (m_options.minimized) {
        m_showMainWindow = false;
    }
    m_tutorial = m_options.tutorial;
}

bool CTyperApp::BecomeRunningInstance() {
    if (m_tutorial) {
        // The tutorial runs alone: a running instance is asked to end first.
        if (HWND relay = FindRunningInstance(0)) {
            // An instance that does not close within kTutorialCloseWaitMs makes this start give
            // up.
            if (!CloseRunningInstance(relay, kTutorialCloseWaitMs)) {
                return false;
            }
        }
    }
    // In tutorial mode the acquire waits for the closing instance to let the lock go; an ordinary
    // start tries once.
    if (!m_instanceLock.Acquire(m_tutorial ? kTutorialCloseWaitMs : 0)) {
        // Another instance runs (or is starting): its relay window is the meeting point.
        const HWND relay = FindRunningInstance(kRelayWaitMs);
        // The requests are sent even when no relay window was found.
        for (const HandoverRequest& request : m_options.requests) {
            SendHandoverRequest(request);
        }
        // With the activate option the relay is sent a tray double click, which brings up the
        // running instance's window.
        if (relay != nullptr && m_options.activate) {
            ::PostMessageA(relay, kMsgTrayCallback, 1, WM_LBUTTONDBLCLK);
        }
        return false;
    }
    // No instance runs (and none can start while the lock is held): the requests wait in the registry
    // for this instance's main window.
    for (const HandoverRequest& request : m_options.requests) {
        SendHandoverRequest(request);
    }
    return true;
}

void CTyperApp::PrepareSharedResources() {
    CommonWords() = SplitCommonWords(LoadResString(IDS_COMMON_WORDS));
    // The common control classes used by the tree, bars and date controls, together with the
    // standard ones.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES |
                                                                    ICC_DATE_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    // The program's own controls that dialog templates of the language library name by class.
    const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    RegisterHotKeyCtrlClass(instance);
    RegisterDatePickerClass(instance);
    BuildSharedImageList();
    SetHelpFolder(m_executableFolder);
    InstallDialogHelp(&m_dialogHelp);
}

bool CTyperApp::InitialiseCom() {
    // The COM result is kept so that End uninitialises only after a success. The return value
    // depends on the shell allocator alone, so a failed CoInitializeEx by itself does not stop the
    // start.
    m_comInitialised = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    return SUCCEEDED(::SHGetMalloc(&m_shellAllocator)) && m_shellAllocator != nullptr;
}

// MacroState keeps raw pointers into this object, so the object stays in m_seams for the whole
// run.
struct MacroSeamsWin {
    ResourceModuleStrings strings;
    ShellLocationsWin shell;
    VolumeDefaultsWin volume;
    UserLocale locale;
    std::unique_ptr<HotkeyNamer> namer;
    std::unique_ptr<LocalEventDescriptions> reminders;
};

void CTyperApp::InstallMacroSeams() {
    m_seams = std::make_unique<MacroSeamsWin>();
    MacroProcessState& state = MacroState();
    InstallSystemUpperCaseTable();
    state.strings = &m_seams->strings;
    state.shell = &m_seams->shell;
    state.volume = &m_seams->volume;
    m_seams->namer = std::make_unique<HotkeyNamer>(CustomKeyNames(), SystemKeyboard(), m_seams->strings);
    HotkeyNamer* namer = m_seams->namer.get();
    // The lambda captures a raw pointer to the namer, which stays valid as long as m_seams owns
    // it.
    state.hotkeyText = [namer](Hotkey hotkey, bool spaced) { return namer->HotkeyText(hotkey, spaced); };
    m_seams->reminders =
        std::make_unique<LocalEventDescriptions>(m_localMacros.eventLists, m_seams->strings, m_seams->locale);
    state.reminders = m_seams->reminders.get();
    // Only changes to the local event storage mark the settings changed.
    m_localMacros.eventLists.onModified = [](EventStorage storage) {
        if (storage == EventStorage::Local) {
            AppSettings().MarkChanged();
        }
    };
}

void CTyperApp::StartRelayAndWorker() {
    m_relay.Create();
    m_worker = &TheBackgroundWorker();
    m_worker->Start();
}

void CTyperApp::RunMainWindowLoop() {
    SetAppMessageFilter(&RouteThreadMessages);
    for (;;) {
        // A false result from RunTutorial ends the loop and the program.
        if (m_tutorial && !RunTutorial()) {
            return;
        }
        Settings& settings = AppSettings();
        if (settings.setupWizard) {
            // The wizard's own pages come with the setup wizard; until then its flag only clears.
            m_showMainWindow = true;
            settings.setupWizard = false;
            settings.MarkChanged();
        }
        // Registered again on each pass, following the current settings.
        RegisterShellExtension(m_executableFolder, settings.shellExtensions != 0);
        KvTimingStep("shell extension");
        INT_PTR result = -1;
        {
            // The window has its own block, so it is destroyed before the relay drops it and the
            // worker is told; g_routeTarget is reset before that destruction.
            CTyperDlg window(MainServices(), m_showMainWindow);
            g_routeTarget = &window;
            result = window.DoModal();
            g_routeTarget = nullptr;
        }
        m_relay.SetMainWindow(nullptr);
        if (m_worker != nullptr) {
            m_worker->PostRequest(kWorkerMainWindow, 0);
        }
        // A setup-wizard result loops again; the next pass clears the flag and shows the main
        // window.
        settings.setupWizard = result == KV_RESULT_SETUP_WIZARD;
        if (!settings.setupWizard) {
            return;
        }
    }
}

bool CTyperApp::RunTutorial() {
    std::unique_ptr<CRootMacro> tutorial = LoadTutorial(m_files, m_executableFolder + kTutorialFileName);
    if (tutorial) {
        Settings& settings = AppSettings();
        settings.tutorialMode = true;
        // The own root is set aside while the tutorial root is installed and MacroState's roots
        // point at it.
        std::unique_ptr<CRootMacro> own = std::move(m_localMacros.root);
        m_localMacros.root = std::move(tutorial);
        MacroState().roots = {m_localMacros.root.get()};
        INT_PTR result = -1;
        {
            CTyperDlg window(MainServices(), false);
            g_routeTarget = &window;
            result = window.DoModal();
            g_routeTarget = nullptr;
        }
        if (m_worker != nullptr) {
            // The worker's sequence stops before the tutorial root is swapped out.
            m_worker->StopSequenceAndWait();
            m_worker->PostRequest(kWorkerMainWindow, 0);
        }
        m_localMacros.root = std::move(own);
        settings.tutorialMode = false;
        if (result != KV_RESULT_SETUP_WIZARD) {
            return false;
        }
    }
    // Also reached when the tutorial file did not load: tutorial mode ends, and normal settings
    // and macros are loaded for an ordinary window.
    m_tutorial = false;
    LoadSettings();
    ConnectMacros();
    return true;
}

MainWindowServices CTyperApp::MainServices() {
    MainWindowServices services;
    services.macros = &m_localMacros;
    services.files = &m_files;
    services.worker = m_worker;
    services.saveAll = [this] { return SaveAll(); };
    services.version = m_version;
    services.noTray = m_options.noTray;
    services.tutorial = m_tutorial;
    services.relay = &m_relay;
    return services;
}

void CTyperApp::End() {
    // Guarded because both InitInstance and the destructor call End.
    if (m_ended) {
        return;
    }
    m_ended = true;
    // The worker stops before any tree goes away: it must not be walking one.
    if (m_worker != nullptr) {
        m_worker->Stop();
    }
    // Nothing is saved while m_tutorial is set.
    if (!m_tutorial) {
        SaveAll();
    }
    // The roots are cleared before the local root is destroyed, so MacroState never points at a
    // freed tree.
    MacroState().roots.clear();
    m_localMacros.root.reset();
    if (m_shellAllocator != nullptr) {
        m_shellAllocator->Release();
        m_shellAllocator = nullptr;
    }
    ReleaseSharedImageList();
    // The dialog help is removed only when it is this object's.
    if (InstalledDialogHelp() == &m_dialogHelp) {
        InstallDialogHelp(nullptr);
    }
    if (m_comInitialised) {
        ::CoUninitialize();
        m_comInitialised = false;
    }
    m_worker = nullptr;
    m_relay.Destroy();
}

// --- Settings ---

void CTyperApp::MigrateSettings() {
    m_settingsStore = std::make_unique<SettingsStore>(SettingsLocation::Program(), ModuleFileName(m_instance),
                                                      m_executableFolder);
    m_settingsStore->MigrateAll();
}

void CTyperApp::LoadSettings() {
    m_settingsStore->Load(AppSettings(), m_macroData);
}

bool CTyperApp::SaveAll() {
    // False when there is no store, for example when the start ended before MigrateSettings.
    return m_settingsStore != nullptr && m_settingsStore->SaveAll(AppSettings(), m_macroData);
}

// --- End of the settings ---

// --- Macro files ---

void CTyperApp::PrepareMacroFiles() {
    RegisterMacroClasses();
    ConnectSchedulerToMacroModel();
    // Without a user data folder the path is empty, migration is skipped, and the store gets an
    // empty folder.
    m_dataFolder = UserDataFolder().value_or(std::string());
    if (!m_dataFolder.empty()) {
        MigrateDataFile(m_files, m_dataFolder, m_version.major, m_version.minor);
    }
    m_macroDataStore = std::make_unique<MacroDataStoreWin>(
        m_files, m_dataFolder, DataFileName(m_version.major, m_version.minor), m_localMacros);
    m_macroData = m_macroDataStore.get();
}

void CTyperApp::ConnectMacros() {
    // A root already loaded is kept; otherwise an empty one is made. Either way MacroState's roots
    // become just the local root.
    if (m_localMacros.root == nullptr) {
        m_localMacros.root = std::make_unique<CRootMacro>();
    }
    MacroState().roots = {m_localMacros.root.get()};
}

// --- End of the macro files ---

} // namespace kv
