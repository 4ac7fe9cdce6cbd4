#pragma once
// The shell extension library beside the program: loaded only to register or unregister it, and
// unloaded again. A missing library or entry is skipped.

#include <string>

namespace kv {

inline constexpr char kShellExtensionFile[] = "KvShExt.dll";

// Calls "DllRegisterServer" when `on`, else "DllUnregisterServer"; false when the library or entry
// is missing or the entry failed.
bool RegisterShellExtension(const std::string& executableFolder, bool on);

} // namespace kv
