/*
 * Runs the helper probe executable, found next to the test binary, so that a second process can
 * claim or hold a hotkey combination. It also creates hidden windows of one class and keeps the
 * process-wide macro state apart between tests. ProbeHolder gives its two manual-reset events a
 * name made unique by process id and tick count, and passes that name to the probe. It then waits
 * until the probe signals ready or exits. Release signals the release event and collects the exit
 * code.
 */
#include "macro_win_test_support.h"

#include "macros/macro.h"

#include <cstdio>

namespace kv::test {

namespace {

std::string ProbePath() {
    char path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    // Keeps the text up to and including the last path separator, so the probe name is appended to
    // the test binary's folder.
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + "kv_hotkey_probe.exe";
}

UniqueKernelHandle StartProbe(const std::string& arguments) {
    std::string command = "\"" + ProbePath() + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // When the probe cannot start, the failure is recorded and an empty handle is returned.
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info)) {
        ADD_FAILURE() << "cannot start " << command << ": error " << ::GetLastError();
        return UniqueKernelHandle();
    }
    ::CloseHandle(info.hThread);
    return UniqueKernelHandle(info.hProcess);
}

int WaitForExit(HANDLE process) {
    // Waits for up to 20 seconds. A missing process or a timeout gives -1.
    if (process == nullptr || ::WaitForSingleObject(process, 20000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the probe did not end";
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

LRESULT CALLBACK PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

HiddenWindow::HiddenWindow() {
    // The function-local static registers the window class once per process, while each
    // construction creates a new window.
    static const ATOM atom = [] {
        WNDCLASSA cls{};
        cls.lpfnWndProc = &PlainProcedure;
        cls.hInstance = ::GetModuleHandleA(nullptr);
        cls.lpszClassName = "KeyvaneMacroTestWnd";
        return ::RegisterClassA(&cls);
    }();
    (void)atom;
    window_.reset(::CreateWindowExA(0, "KeyvaneMacroTestWnd", "macro test", WS_OVERLAPPED, 0, 0, 100, 100,
                                    nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr));
}

int ProbeTryClaim(UINT flags, UINT vk) {
    char arguments[64];
    std::snprintf(arguments, sizeof arguments, "try %u %u", flags, vk);
    UniqueKernelHandle process = StartProbe(arguments);
    return WaitForExit(process.get());
}

ProbeHolder::ProbeHolder(UINT flags, UINT vk) {
    name_ = "KeyvaneMacroTestProbe." + std::to_string(::GetCurrentProcessId()) + "." +
            std::to_string(::GetTickCount());
    readyEvent_.reset(::CreateEventA(nullptr, TRUE, FALSE, (name_ + ".ready").c_str()));
    releaseEvent_.reset(::CreateEventA(nullptr, TRUE, FALSE, (name_ + ".release").c_str()));
    char arguments[160];
    std::snprintf(arguments, sizeof arguments, "hold %u %u %s", flags, vk, name_.c_str());
    process_ = StartProbe(arguments);
    HANDLE waits[2] = {readyEvent_.get(), process_.get()};
    // The holder is ready only if the ready event fired first. If the probe exits first, the wait
    // returns WAIT_OBJECT_0 + 1, which counts as not ready.
    ready_ = process_ && ::WaitForMultipleObjects(2, waits, FALSE, 20000) == WAIT_OBJECT_0;
}

ProbeHolder::~ProbeHolder() {
    // Release resets process_, so the destructor releases only a probe that was not already
    // released.
    if (process_) {
        Release();
    }
}

int ProbeHolder::Release() {
    ::SetEvent(releaseEvent_.get());
    const int code = WaitForExit(process_.get());
    process_.reset();
    return code;
}

void MacroWinTest::SetUp() {
    RegisterMacroClasses();
    // Saves a copy of the process-wide state and then starts each test from a default state with
    // the default upper-case table.
    saved_ = MacroState();
    MacroState() = MacroProcessState{};
    MacroState().upperCase = DefaultUpperCaseTable();
}

void MacroWinTest::TearDown() {
    MacroState() = saved_;
}

} // namespace kv::test
