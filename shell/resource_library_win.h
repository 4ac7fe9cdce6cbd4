#pragma once
// The language library (KvmRes.dll): loaded by its full path from the program's folder, never
// through the search order, and accepted only with the program's version.

#include <windows.h>

#include <optional>
#include <string>

#include "shell/version_resource.h"

namespace kv {

inline constexpr const char* kResourceLibraryFileName = "KvmRes.dll";

// Limits the folders the system searches for libraries loaded later by name to the system folder
// (where the running system offers that). Call first thing at start.
void RestrictLibrarySearch() noexcept;

// The file version of a loaded module's own version resource; nullopt when it has none.
std::optional<FileVersion> ReadModuleFileVersion(HMODULE module) noexcept;

// Loads KvmRes.dll from `folder` (a full path ending with a backslash) and checks its version
// against the program's. Returns the module, which stays loaded, or null when the library is
// missing, unreadable or of another version (and then no longer loaded).
HMODULE LoadResourceLibrary(const std::string& folder, const ProgramVersion& program);

} // namespace kv
