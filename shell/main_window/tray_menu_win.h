#pragma once
// The tray icon's menu: the first popup of menu 130 with a title band and its default item, and, when
// "Desktop in menu" is on, one item per object of the desktop folder.

#include <windows.h>

#include <cstdint>

namespace kv {

// Shows the menu at the cursor, owned by `window`. A chosen desktop item is opened through the shell;
// any other command is returned (0 for none).
uint32_t TrackTrayMenu(HWND window, bool desktopItems);

} // namespace kv
