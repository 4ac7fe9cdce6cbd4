/*
 * Registers the relay window class and creates a zero-size, parentless window. Its handler for the
 * tray callback and handover messages sends each one synchronously to the current main window,
 * then does the default processing.
 */
#include "shell/main_window/relay_window_win.h"

#include "shell/app_messages.h"

namespace kv {

RelayWindow::RelayWindow() {
    auto forward = [this](UINT message) {
        OnMessage(message, [this, message](WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (m_mainWindow != nullptr && ::IsWindow(m_mainWindow)) {
                ::SendMessageA(m_mainWindow, message, wParam, lParam);
            }
            // The default processing runs even when no main window is set or the stored handle no
            // longer names a window.
            return Default(message, wParam, lParam);
        });
    };
    forward(kMsgTrayCallback);
    forward(kMsgHandover);
}

bool RelayWindow::Create() {
    if (!CWindow::RegisterClass(kRelayWindowClass, 0, nullptr, nullptr)) {
        return false;
    }
    return CWindow::Create(kRelayWindowClass, "", 0, 0, 0, 0, 0, 0, nullptr);
}

} // namespace kv
