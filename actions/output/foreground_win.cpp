/*
 * Gives a window the foreground by briefly attaching the foreground thread's input to the window's
 * thread around SetForegroundWindow, then raising the window to the top. The attach is skipped
 * when there is no foreground window, when both threads are the same, or when either thread id is
 * 0.
 */
#include "actions/output/foreground_win.h"

namespace kv {

void BringToForeground(HWND window) noexcept {
    if (window == nullptr) {
        return;
    }
    const HWND foreground = ::GetForegroundWindow();
    if (foreground == nullptr) {
        ::SetForegroundWindow(window);
        return;
    }
    const DWORD foregroundThread = ::GetWindowThreadProcessId(foreground, nullptr);
    const DWORD windowThread = ::GetWindowThreadProcessId(window, nullptr);
    const bool attach = foregroundThread != windowThread && foregroundThread != 0 && windowThread != 0;
    const bool attached = attach && ::AttachThreadInput(foregroundThread, windowThread, TRUE) != FALSE;
    ::SetForegroundWindow(window);
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    // Detaches only an attach that succeeded.
    if (attached) {
        ::AttachThreadInput(foregroundThread, windowThread, FALSE);
    }
}

} // namespace kv
