#pragma once
// The hidden relay window of class "KeyvaneFakeWnd": created at start and kept for the whole run, so
// that a second instance (and the shell extension) can always find the running program. It forwards
// the tray callback and handover messages, synchronously, to the current main window.

#include <windows.h>

#include "framework/win/window_win.h"
#include "shell/handover/handover_sender_win.h"

namespace kv {

class RelayWindow final : public CWindow {
public:
    RelayWindow();
    // Creates the window (no title, no style, no parent, zero size). False when it could not.
    bool Create();
    // The window the messages go to; null while no main window runs.
    void SetMainWindow(HWND window) noexcept { m_mainWindow = window; }

private:
    HWND m_mainWindow = nullptr;
};

} // namespace kv
