#include "shell/typer_app_win.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "framework/win/resource_module_win.h"
#include "macros/macro_process.h"
#include "resources/resource_ids.h"
#include "resources/version.h"
#include "scheduler/macro_model.h"
#include "shell/resource_library_win.h"

namespace kv {

namespace {
CTyperApp* g_app = nullptr;

std::string ModuleFileName(HMODULE module) {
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
    const size_t slash = modulePath.rfind('\\');
    return slash == std::string_view::npos ? std::string() : std::string(modulePath.substr(0, slash + 1));
}

bool IsMinimisedShowCommand(int showCommand) noexcept {
    return showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE || showCommand == SW_SHOWMINNOACTIVE;
}

CTyperApp::CTyperApp(HINSTANCE instance, int showCommand) noexcept
    : m_instance(instance), m_showCommand(showCommand) {
    g_app = this;
}

CTyperApp::~CTyperApp() {
    if (g_app == this) {
        g_app = nullptr;
    }
}

CTyperApp* CTyperApp::Current() noexcept {
    return g_app;
}

bool CTyperApp::InitInstance() {
    PrepareRuntimeLibrary();
    ReadProcessFacts();
    ReadProgramVersion();
    if (!LoadLanguageLibrary()) {
        m_exitCode = kExitLanguageLibraryRejected;
        return false;
    }
    // The steps after the library check (command line, the main window) are still to be built.
    PrepareMacroFiles();
    MigrateSettings();
    LoadSettings();
    ConnectMacros();
    ReportStartupCheckPassed();
    SaveAll();
    m_exitCode = kExitOk;
    return false;
}

void CTyperApp::PrepareRuntimeLibrary() {
    _putenv("TZ=");
    _tzset();
    std::setlocale(LC_ALL, ".ACP");
}

void CTyperApp::ReadProcessFacts() {
    m_executableFolder = ExecutableFolderOf(ModuleFileName(m_instance));
    m_showMainWindow = !IsMinimisedShowCommand(m_showCommand);
    const DWORD version = ::GetVersion();
    m_ntFamily = version < 0x80000000;
    m_windows2000OrLater = LOBYTE(LOWORD(version)) >= 5;
}

void CTyperApp::ReadProgramVersion() {
    const std::optional<FileVersion> own = ReadModuleFileVersion(m_instance);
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
    return m_settingsStore != nullptr && m_settingsStore->SaveAll(AppSettings(), m_macroData);
}

// --- End of the settings ---

// --- Macro files ---

void CTyperApp::PrepareMacroFiles() {
    RegisterMacroClasses();
    ConnectSchedulerToMacroModel();
    m_dataFolder = UserDataFolder().value_or(std::string());
    if (!m_dataFolder.empty()) {
        MigrateDataFile(m_files, m_dataFolder, m_version.major, m_version.minor);
    }
    m_macroDataStore = std::make_unique<MacroDataStoreWin>(
        m_files, m_dataFolder, DataFileName(m_version.major, m_version.minor), m_localMacros);
    m_macroData = m_macroDataStore.get();
}

void CTyperApp::ConnectMacros() {
    if (m_localMacros.root == nullptr) {
        m_localMacros.root = std::make_unique<CRootMacro>();
    }
    MacroState().roots = {m_localMacros.root.get()};
}

// --- End of the macro files ---

void CTyperApp::ReportStartupCheckPassed() const {
    const std::string line = "Keyvane " + std::to_string(m_version.major) + "." +
                             std::to_string(m_version.minor) + "." + std::to_string(m_version.build) +
                             ": language library accepted; main window not built yet\n";
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

} // namespace kv
