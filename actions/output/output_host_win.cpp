/*
 * Holds the main window's handle, which is atomic, and two callbacks kept as plain globals. The
 * main window sets them and the output engine reads them through the accessors. Both accessors
 * that run a callback catch its exceptions: LastForegroundWindow then returns null and
 * ShowOutputNotice shows nothing.
 */
#include "actions/output/output_host_win.h"

#include <atomic>

namespace kv {

namespace {
std::atomic<HWND> g_mainWindow{nullptr};
std::function<HWND()> g_lastForeground;
std::function<void(uint32_t)> g_notice;
} // namespace

void SetOutputMainWindow(HWND mainWindow) noexcept {
    g_mainWindow = mainWindow;
}

HWND OutputMainWindow() noexcept {
    return g_mainWindow.load();
}

void SetLastForegroundSource(std::function<HWND()> source) {
    g_lastForeground = std::move(source);
}

HWND LastForegroundWindow() noexcept {
    try {
        return g_lastForeground ? g_lastForeground() : ::GetForegroundWindow();
    } catch (...) {
        return nullptr;
    }
}

void SetOutputNoticeHandler(std::function<void(uint32_t)> handler) {
    g_notice = std::move(handler);
}

void ShowOutputNotice(uint32_t stringId) noexcept {
    try {
        if (g_notice) {
            g_notice(stringId);
        }
    } catch (...) {
    }
}

} // namespace kv
