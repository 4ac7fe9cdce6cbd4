#pragma once
// Foreground activation: how the program hands the focus to a window, also when another program owns
// the foreground (the input of the foreground thread is attached for the call).

#include <windows.h>

namespace kv {

// Brings `window` to the foreground; does nothing for null.
void BringToForeground(HWND window) noexcept;

} // namespace kv
