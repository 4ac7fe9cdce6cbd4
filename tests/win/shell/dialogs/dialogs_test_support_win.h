#pragma once
// Support of the dialog tests: the tests' copies of the language library, a thread that drives a
// modal dialog from outside, and screenshots of windows for people to look at.

#include <windows.h>

#include <functional>
#include <string>

namespace kv_test {

// Makes testlib\dialogs-<variant>\KvmRes.dll the resource module for the scope (see
// dialogs_test_library.rc for the variants).
class DialogsLibraryScope {
public:
    explicit DialogsLibraryScope(int variant = 1);
    ~DialogsLibraryScope();
    DialogsLibraryScope(const DialogsLibraryScope&) = delete;
    DialogsLibraryScope& operator=(const DialogsLibraryScope&) = delete;

private:
    HINSTANCE m_previous;
    HMODULE m_module;
};

// A visible top-level window of this process that has a child control `controlId`, waited for up
// to `timeoutMs`; null when none came.
HWND WaitForDialogWithControl(int controlId, DWORD timeoutMs = 5000);

// Waits until `condition` holds, up to `timeoutMs`, checking every 20 ms.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 3000);

// Saves what `window` shows on the screen as <KV_TEST_OUT>\<name>.bmp when KV_TEST_OUT is set;
// returns the file's path, empty when nothing was saved.
std::string SaveWindowShot(HWND window, const std::string& name);

// The window text of a window.
std::string WindowText(HWND window);

} // namespace kv_test
