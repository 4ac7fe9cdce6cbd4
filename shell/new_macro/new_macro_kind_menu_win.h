#pragma once
// The menu that asks which kind of macro a handed-over selection becomes.

#include <windows.h>

#include <cstdint>
#include <string>

namespace kv {

// Shows the first popup of the kind menu as the program's special menu (a title band on top) at the
// centre of the screen, owned by `owner`, with the kind `content` suggests as its default item; Enter
// without modifiers, while no item is highlighted, picks that item. The owner draws the title band
// (CSpecialMenu::MeasureTitle and DrawTitle). Returns the chosen request code 1 to 5, or 0 when
// nothing was chosen or the menu is missing.
uint32_t AskNewMacroKind(HWND owner, const std::string& content);

} // namespace kv
