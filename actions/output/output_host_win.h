#pragma once
// What the keystroke output engine needs from the main window, set once by it: its handle (owner of
// the clipboard while the engine uses it, the key observer given back after the synchronous player,
// the receiver of a cancelled journal), the last foreground window that is not the program's own,
// and a way to show a notice when output had to stop. All of it is used on the user-interface thread.

#include <windows.h>

#include <cstdint>
#include <functional>

namespace kv {

void SetOutputMainWindow(HWND mainWindow) noexcept;
HWND OutputMainWindow() noexcept;

// Where the last foreground window comes from; without a source it is the system's foreground window.
void SetLastForegroundSource(std::function<HWND()> source);
HWND LastForegroundWindow() noexcept;

// Shows a notice (a string of the language library by number); without a handler nothing is shown.
void SetOutputNoticeHandler(std::function<void(uint32_t stringId)> handler);
void ShowOutputNotice(uint32_t stringId) noexcept;

} // namespace kv
