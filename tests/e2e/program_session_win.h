#pragma once
// The shipped Keyvane.exe as the end-to-end tests meet it: its settings and macros prepared in the
// registry the way the program stores them, started with a command line, found by its windows,
// and ended the way a second "-tutorial" start ends it (WM_QUIT to its thread).

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "macros/menu_macro.h"
#include "shell/app_messages.h"
#include "shell/main_window/main_window_query.h"
#include "tests/support/time_to_misbehave.h"

namespace kv {
struct Settings;
}

namespace kv::e2e {

// The folder of the shipped program (KV_DIST_DIR) and a scratch folder (KV_TEST_OUT), as Windows paths.
std::string DistFolder();
std::string ScratchFolder();

// Removes the program's settings, macro data and pending request, then stores `root` as the macro
// data with the setup wizard done and the notes of `noteFlags` left to show (none by default).
void PrepareProgramData(std::unique_ptr<CRootMacro> root, uint32_t noteFlags = 0x80000000u,
                        const std::function<void(Settings&)>& adjust = nullptr);

// A started Keyvane.exe.
class ProgramProcess {
public:
    ProgramProcess() = default;
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Starts the program with `arguments` (the command line after the program path).
    bool Start(const std::string& arguments);
    // Waits until the process ends; its exit code, or -1 when it did not end in time.
    int WaitForExit(DWORD timeoutMs);
    bool Running() const;
    DWORD Id() const noexcept { return m_process.dwProcessId; }

    // The relay window and the main window of this process (null while there is none).
    HWND RelayWindow() const;
    HWND MainWindow() const;
    // A visible dialog of this process other than `except` (a message box, the About box, a note).
    HWND VisibleDialogOtherThan(HWND except) const;
    // Waits until the main window exists and the program has settled in its first state.
    HWND WaitForMainWindow(DWORD timeoutMs) const;
    // Asks the main window (kMsgQuery); -1 when there is none or it did not answer.
    LONG_PTR Query(MainQuery question) const;
    // Waits until the main window is in `state` and no state change runs.
    bool WaitForState(MainState state, DWORD timeoutMs = 10000) const;
    // Waits until the program's foreground tracking has seen `window` in front, so that its hotkey
    // claims follow that window (title filters, the extended-key rule).
    bool Follows(HWND window, DWORD timeoutMs = 10000) const;
    // Waits until no macro's keys go out any more (MainQuery::OutputRunning): the test's own keys,
    // injected as the program's are, would pass as the program's meanwhile.
    bool WaitForOutputEnd(DWORD timeoutMs = 10000) const;
    // Waits until a registration pass has run after the `passes` read before (MainQuery::
    // RegistrationPasses): the claims follow a title that changed since.
    bool RegisteredAgainSince(LONG_PTR passes, DWORD timeoutMs = 10000) const;
    // Ends the program: WM_QUIT to its user-interface thread, then waits for its end.
    bool End(DWORD timeoutMs = 15000);

private:
    PROCESS_INFORMATION m_process{};
};

// Has the window (of any thread) and its children paint what is invalid now; returns when they have.
void PaintNow(HWND window);

using kv_test::GiveTimeToMisbehave;

// A visible popup menu window of the process, or null.
HWND VisiblePopupMenuOf(DWORD processId);
// Waits until `condition` holds, up to `timeoutMs`, pumping this thread's messages meanwhile.
template <class Condition> bool WaitUntil(Condition condition, DWORD timeoutMs) {
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        if (condition()) {
            return true;
        }
        if (::GetTickCount64() - start >= timeoutMs) {
            return false;
        }
        MSG message;
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
        ::Sleep(20);
    }
}

// A macro of the given class with name and hotkey (0 for none).
template <class T> std::unique_ptr<T> MakeMacro(const std::string& name, uint16_t key = 0, uint16_t modifiers = 0) {
    auto macro = std::make_unique<T>();
    macro->name = name;
    macro->key = key;
    macro->modifiers = modifiers;
    macro->guid = NewMacroGuid();
    return macro;
}

} // namespace kv::e2e
