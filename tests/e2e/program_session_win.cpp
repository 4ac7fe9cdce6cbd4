/*
 * Sets up, drives and ends the shipped Keyvane.exe for end-to-end tests. PrepareProgramData writes
 * fresh settings and macro data before a start, and ProgramProcess starts the program and finds
 * its windows by class name and process id. It asks the main window for its state with kMsgQuery,
 * and the Wait* methods poll those answers through WaitUntil. End posts WM_QUIT to the relay
 * window's thread, and the destructor falls back to TerminateProcess if that does not work.
 */
#include "program_session_win.h"
#include "test_paths_win.h"

#include <cstdlib>
#include <vector>

#include "macros/macro.h"
#include "resources/version.h"
#include "shell/files/file_system_win.h"
#include "shell/files/macro_data_store_win.h"
#include "shell/files/macro_store.h"
#include "shell/settings/registry_win.h"
#include "shell/settings/settings.h"
#include "shell/settings/settings_store_win.h"

namespace kv::e2e {

namespace {

// Carries the search criteria into the EnumWindows callback and the match back out; found stays
// null when nothing matches.
struct WindowSearch {
    DWORD processId;
    const char* className;
    bool visibleOnly;
    HWND found;
};

// Returning FALSE stops the enumeration at the first match. The class name is compared
// case-insensitively and is cut to 63 characters by the buffer.
BOOL CALLBACK FindTopLevel(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    if (pid == search.processId && ::lstrcmpiA(name, search.className) == 0 &&
        (!search.visibleOnly || ::IsWindowVisible(window))) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// EnumWindows visits only top-level windows, so child windows of the process are never returned.
HWND TopLevelOf(DWORD processId, const char* className, bool visibleOnly) {
    WindowSearch search{processId, className, visibleOnly, nullptr};
    ::EnumWindows(&FindTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

std::string DistFolder() {
    return WindowsPath(Env("KV_DIST_DIR"));
}

// KV_TEST_OUT_WIN takes precedence and KV_TEST_OUT is read only when it is empty. CreateDirectoryA
// fails harmlessly when the folder already exists, and that result is ignored.
std::string ScratchFolder() {
    std::string folder = Env("KV_TEST_OUT_WIN");
    folder = WindowsPath(folder.empty() ? Env("KV_TEST_OUT") : folder);
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

void PrepareProgramData(std::unique_ptr<CRootMacro> root, uint32_t noteFlags,
                        const std::function<void(Settings&)>& adjust) {
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kProductKeyPath);
    const std::string program = DistFolder() + "\\Keyvane.exe";
    const std::string folder = DistFolder() + "\\";
    SettingsStore store(SettingsLocation::Program(), program, folder);
    Settings settings = Settings::Defaults(folder);
    settings.setupWizard = false;
    settings.noteFlags = noteFlags;
    settings.useGuids = true;
    // adjust runs after every default and flag is set, so a test can override any of them.
    if (adjust) {
        adjust(settings);
    }
    RegisterMacroClasses();
    LocalMacros macros;
    macros.root = std::move(root);
    WindowsFileSystem files;
    const std::string dataFolder = UserDataFolder().value_or(std::string());
    // With no user data folder the path is empty, and the delete is skipped rather than aimed at a
    // relative path.
    if (!dataFolder.empty()) {
        ::DeleteFileA((dataFolder + "\\" + DataFileName(KV_VERSION_MAJOR, KV_VERSION_MINOR)).c_str());
    }
    MacroDataStoreWin data(files, dataFolder, DataFileName(KV_VERSION_MAJOR, KV_VERSION_MINOR), macros);
    // The settings and the macro data from `data` are written together in one Save.
    store.Save(settings, &data, true);
}

// The destructor first ends the program gently for up to 5 s, then terminates it with exit code
// 99. It closes both handles only when Start filled them.
ProgramProcess::~ProgramProcess() {
    if (m_process.hProcess != nullptr) {
        if (Running()) {
            End(5000);
        }
        if (Running()) {
            ::TerminateProcess(m_process.hProcess, 99);
            ::WaitForSingleObject(m_process.hProcess, 5000);
        }
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }
}

bool ProgramProcess::Start(const std::string& arguments) {
    const std::string program = DistFolder() + "\\Keyvane.exe";
    // The program path is quoted so a dist folder with blanks stays one token. CreateProcessA may
    // write into the command line, hence the writable data() buffer.
    std::string commandLine = "\"" + program + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    return ::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            DistFolder().c_str(), &startup, &m_process) != FALSE;
}

int ProgramProcess::WaitForExit(DWORD timeoutMs) {
    // Any result other than a signalled process, whether a timeout or a failure, gives -1.
    if (::WaitForSingleObject(m_process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(m_process.hProcess, &code);
    return static_cast<int>(code);
}

bool ProgramProcess::Running() const {
    // A zero-timeout wait reports WAIT_TIMEOUT only while the process is alive; false before
    // Start.
    return m_process.hProcess != nullptr && ::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
}

HWND ProgramProcess::RelayWindow() const {
    return TopLevelOf(m_process.dwProcessId, "KeyvaneFakeWnd", false);
}

HWND ProgramProcess::MainWindow() const {
    // Scans every top-level standard dialog window and takes the one of this process holding
    // control 1007, the tree the screenshot test expands.
    for (HWND window = ::FindWindowExA(nullptr, nullptr, "#32770", nullptr); window != nullptr;
         window = ::FindWindowExA(nullptr, window, "#32770", nullptr)) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(window, &pid);
        if (pid == m_process.dwProcessId && ::GetDlgItem(window, 1007) != nullptr) {
            return window;
        }
    }
    return nullptr;
}

HWND ProgramProcess::VisibleDialogOtherThan(HWND except) const {
    for (HWND window = ::FindWindowExA(nullptr, nullptr, "#32770", nullptr); window != nullptr;
         window = ::FindWindowExA(nullptr, window, "#32770", nullptr)) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(window, &pid);
        if (pid == m_process.dwProcessId && window != except && ::IsWindowVisible(window)) {
            return window;
        }
    }
    return nullptr;
}

HWND ProgramProcess::WaitForMainWindow(DWORD timeoutMs) const {
    HWND found = nullptr;
    // found is re-read on every poll, so the handle returned is the one seen when all conditions
    // held: a main window, state Tray or Window, and Busy 0.
    const bool settled = WaitUntil(
        [&] {
            found = MainWindow();
            const LONG_PTR state = Query(MainQuery::State);
            return found != nullptr && (state == static_cast<LONG_PTR>(MainState::Tray) ||
                                        state == static_cast<LONG_PTR>(MainState::Window)) &&
                   Query(MainQuery::Busy) == 0;
        },
        timeoutMs);
    return settled ? found : nullptr;
}

LONG_PTR ProgramProcess::Query(MainQuery question) const {
    const HWND main = MainWindow();
    DWORD_PTR answer = 0;
    // SMTO_ABORTIFHUNG and the 5 s limit keep a hung program from blocking the test; both failures
    // give -1.
    if (main == nullptr || ::SendMessageTimeoutA(main, kMsgQuery, static_cast<WPARAM>(question), 0,
                                                 SMTO_ABORTIFHUNG, 5000, &answer) == 0) {
        return -1;
    }
    return static_cast<LONG_PTR>(answer);
}

bool ProgramProcess::WaitForState(MainState state, DWORD timeoutMs) const {
    return WaitUntil(
        [&] { return Query(MainQuery::State) == static_cast<LONG_PTR>(state) && Query(MainQuery::Busy) == 0; },
        timeoutMs);
}

bool ProgramProcess::WaitForOutputEnd(DWORD timeoutMs) const {
    return WaitUntil([&] { return Query(MainQuery::OutputRunning) == 0; }, timeoutMs);
}

bool ProgramProcess::RegisteredAgainSince(LONG_PTR passes, DWORD timeoutMs) const {
    // Strictly greater, so a pass already counted in `passes` does not satisfy the wait.
    return WaitUntil([&] { return Query(MainQuery::RegistrationPasses) > passes; }, timeoutMs);
}

bool ProgramProcess::Follows(HWND window, DWORD timeoutMs) const {
    return WaitUntil([&] { return Query(MainQuery::TrackedForeground) == reinterpret_cast<LONG_PTR>(window); },
                     timeoutMs);
}

bool ProgramProcess::End(DWORD timeoutMs) {
    if (!Running()) {
        return true;
    }
    HWND relay = RelayWindow();
    // WM_QUIT goes to the thread owning the relay window. Without a relay window nothing is posted
    // and the wait alone decides.
    if (relay != nullptr) {
        ::PostThreadMessageA(::GetWindowThreadProcessId(relay, nullptr), WM_QUIT, 0, 0);
    }
    return WaitForExit(timeoutMs) >= 0;
}

void PaintNow(HWND window) {
    if (window != nullptr) {
        // Across threads the paint messages are sent, so this returns after the owner has painted.
        ::RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
}

HWND VisiblePopupMenuOf(DWORD processId) {
    // "#32768" is the system class of popup menus, and only a visible one counts.
    return TopLevelOf(processId, "#32768", true);
}

} // namespace kv::e2e
