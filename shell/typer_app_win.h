#pragma once
// CTyperApp, the application object of Keyvane. Its start-up routine (InitInstance) does all of the
// program's work in order and always returns false: the process ends when it returns. It also
// holds the process-wide values set at start.

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "shell/dialogs/program_dialog_help_win.h"
#include "shell/files/file_system_win.h"
#include "shell/main_window/main_window_services.h"
#include "shell/main_window/relay_window_win.h"
#include "shell/main_window/single_instance_win.h"
#include "shell/startup/command_line.h"
#include "shell/files/macro_data_store_win.h"
#include "shell/settings/settings_store_win.h"
#include "shell/version_resource.h"

namespace kv {

class BackgroundWorker;

// Exit codes of the process.
inline constexpr int kExitOk = 0;
inline constexpr int kExitLanguageLibraryRejected = 1;
inline constexpr int kExitAnotherInstance = 0; // a second start handed over its requests and ended
inline constexpr int kExitStartFailed = 2;     // COM or the shell allocator was not available

class CTyperApp {
public:
    CTyperApp(HINSTANCE instance, int showCommand) noexcept;
    ~CTyperApp();
    CTyperApp(const CTyperApp&) = delete;
    CTyperApp& operator=(const CTyperApp&) = delete;

    // The running application; null outside InitInstance's lifetime of the object.
    static CTyperApp* Current() noexcept;

    // The start-up routine. Always false.
    bool InitInstance();
    int ExitCode() const noexcept { return m_exitCode; }

    // Process-wide values set at start.
    HINSTANCE Instance() const noexcept { return m_instance; }
    // The program file's folder up to and including its last backslash.
    const std::string& ExecutableFolder() const noexcept { return m_executableFolder; }
    const ProgramVersion& Version() const noexcept { return m_version; }
    bool ShowMainWindow() const noexcept { return m_showMainWindow; }
    bool IsNtFamily() const noexcept { return m_ntFamily; }
    bool IsWindows2000OrLater() const noexcept { return m_windows2000OrLater; }
    bool IsTutorial() const noexcept { return m_tutorial; }
    bool NoTray() const noexcept { return m_options.noTray; }

    // Settings: the store of the program's own registry keys, from the settings steps on (null
    // before). The values themselves are AppSettings().
    const SettingsStore* SettingsStorage() const noexcept { return m_settingsStore.get(); }
    // Saves settings and macro data when they are marked changed (the main window's timer) and at the
    // end of the run. False when something could not be stored; it stays marked for the next try.
    bool SaveAll();

    // Macro files: the local macro tree and its scheduled events (loaded with the settings), and the
    // file system the macro file operations use.
    LocalMacros& Macros() noexcept { return m_localMacros; }
    IFileSystem& Files() noexcept { return m_files; }
    // The data folder (no trailing backslash); empty when the system names none.
    const std::string& DataFolder() const noexcept { return m_dataFolder; }

private:
    // The steps of the start-up routine, in order.
    void PrepareRuntimeLibrary();          // 1: local time follows the system, locale from the ANSI code page
    void ReadProcessFacts();               // 2: executable folder, show flag, system flags
    void ReadProgramVersion();             // 3
    bool LoadLanguageLibrary();            // 4: false when refused; the user has been told
    void ReadCommandLine();                // 6
    bool BecomeRunningInstance();          // 7: false for a second instance, which has handed over
    void PrepareSharedResources();         // 8: also the help the dialogs use
    bool InitialiseCom();                  // 10
    void InstallMacroSeams();              // after 12: what the macro model reaches the system through
    void StartRelayAndWorker();            // 13
    void RunMainWindowLoop();              // 15
    bool RunTutorial();                    // 15a: false when the program is to end
    void End();                            // 16
    MainWindowServices MainServices();

    // Settings steps.
    void MigrateSettings(); // 11: older versions' settings move to this version's key
    void LoadSettings();    // 12: settings, key names, macro data (through m_macroData), autostart flag

    // Macro files steps.
    void PrepareMacroFiles(); // before 11: the data file of an older version is renamed; the macro store
    void ConnectMacros();     // after 12: the loaded tree is the local root that lookups search

    HINSTANCE m_instance;
    int m_showCommand;
    int m_exitCode = kExitOk;
    std::string m_executableFolder;
    ProgramVersion m_version;
    bool m_showMainWindow = true;
    bool m_ntFamily = true;
    bool m_windows2000OrLater = true;
    bool m_tutorial = false;
    CommandLineOptions m_options;
    InstanceLock m_instanceLock;
    RelayWindow m_relay;
    bool m_comInitialised = false;
    bool m_ended = false;
    IMalloc* m_shellAllocator = nullptr;
    ProgramDialogHelp m_dialogHelp; // installed for the dialogs from step 8 to the end
    BackgroundWorker* m_worker = nullptr;
    // The macro model's seams that the program owns for the whole run.
    std::unique_ptr<struct MacroSeamsWin> m_seams;

    // Settings.
    std::unique_ptr<SettingsStore> m_settingsStore;
    // The macro data loaded and saved with the settings; set before step 12 (null: none).
    IMacroDataStore* m_macroData = nullptr;

    // Macro files.
    WindowsFileSystem m_files;
    std::string m_dataFolder;
    LocalMacros m_localMacros;
    std::unique_ptr<MacroDataStoreWin> m_macroDataStore;
};

// The folder part of a module path: up to and including the last backslash; empty without one.
std::string ExecutableFolderOf(std::string_view modulePath);
// Whether the show command the process was started with asks for a minimised window, which
// means: start hidden in the tray.
bool IsMinimisedShowCommand(int showCommand) noexcept;

} // namespace kv
