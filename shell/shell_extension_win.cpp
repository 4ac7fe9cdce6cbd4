/*
 * Loads the shell extension library from the program folder only to call its register or
 * unregister export, and reports whether that call succeeded.
 */
#include "shell/shell_extension_win.h"

#include <windows.h>

#include "framework/win/handle_win.h"

namespace kv {

bool RegisterShellExtension(const std::string& executableFolder, bool on) {
    const std::string path = executableFolder + kShellExtensionFile;
    if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    // LOAD_WITH_ALTERED_SEARCH_PATH resolves the library's dependencies from its own folder first.
    UniqueHmodule library(::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!library) {
        return false;
    }
    using Entry = HRESULT(__stdcall*)();
    // FARPROC is cast through void* to the entry's signature.
    const auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(::GetProcAddress(library.get(), on ? "DllRegisterServer" : "DllUnregisterServer")));
    return entry != nullptr && SUCCEEDED(entry());
}

} // namespace kv
