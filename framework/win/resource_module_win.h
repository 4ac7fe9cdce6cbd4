#pragma once
// The resource module: the one module every resource lookup by number goes to. The program sets it
// once at start to the language library (KvmRes.dll) after checking its version, and never changes
// it again; until then it is null and every lookup below fails rather than reading the program's
// own resources by accident. The program file's own few resources are read with the *Module
// functions and an explicit module.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kv {

HINSTANCE ResourceModule() noexcept;
void SetResourceModule(HINSTANCE module) noexcept;

// String `id` of `module` in the system's ANSI code page; nullopt when the module has no such string.
std::optional<std::string> LoadModuleString(HINSTANCE module, uint32_t id);
// String `id` of the resource module; empty when it does not exist.
std::string LoadResString(uint32_t id);
// A file dialog's filter from string `id`, whose parts are separated by '|': the parts NUL-separated
// and the whole doubly terminated. "All files|*.*||" when the string is missing.
std::string LoadResFileFilter(uint32_t id);

// Pictures and menus of the resource module; null when missing. The caller owns what it gets
// (icons and cursors loaded with LR_SHARED excepted: those belong to the system).
HICON LoadResIcon(uint32_t id, int size) noexcept; // size x size pixels, not shared
HICON LoadResIconShared(uint32_t id) noexcept;     // the system's default size, shared
HCURSOR LoadResCursor(uint32_t id) noexcept;       // shared
HBITMAP LoadResBitmap(uint32_t id) noexcept;
HMENU LoadResMenu(uint32_t id) noexcept;
// The dialog template `id` of the resource module, or null. Valid while the module is loaded.
const DLGTEMPLATE* FindResDialog(uint32_t id) noexcept;

} // namespace kv
