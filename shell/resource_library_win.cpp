#include "shell/resource_library_win.h"

#include "framework/win/handle_win.h"

namespace kv {

void RestrictLibrarySearch() noexcept {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) {
        return;
    }
    const auto setDirectories = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDirectories != nullptr) {
        setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
}

std::optional<FileVersion> ReadModuleFileVersion(HMODULE module) noexcept {
    if (module == nullptr) {
        return std::nullopt;
    }
    const HRSRC info =
        ::FindResourceA(module, MAKEINTRESOURCEA(VS_VERSION_INFO), MAKEINTRESOURCEA(16) /* RT_VERSION */);
    if (info == nullptr) {
        return std::nullopt;
    }
    const HGLOBAL loaded = ::LoadResource(module, info);
    const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    return ParseVersionResource(data, ::SizeofResource(module, info));
}

HMODULE LoadResourceLibrary(const std::string& folder, const ProgramVersion& program) {
    if (folder.empty()) {
        return nullptr; // a bare name would go through the search order
    }
    const std::string path = folder + kResourceLibraryFileName;
    // Mapped as an ordinary image: dialogs, bitmaps and icons are read from it as from any module.
    // The library has no entry point and imports nothing, so loading it runs none of its code.
    // A damaged file must not bring up the system's error box.
    DWORD oldMode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    UniqueHmodule library(::LoadLibraryExA(path.c_str(), nullptr, 0));
    ::SetThreadErrorMode(oldMode, nullptr);
    if (!library) {
        return nullptr;
    }
    if (!IsAcceptedLibraryVersion(program, ReadModuleFileVersion(library.get()))) {
        return nullptr; // unloaded here
    }
    return library.release();
}

} // namespace kv
