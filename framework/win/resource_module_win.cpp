/*
 * Keeps the process-wide resource module handle and loads strings, file filters, images, menus and
 * dialog templates from it. Each returns null or empty when no module is set or the resource is
 * missing.
 */
#include "framework/win/resource_module_win.h"

#include <atomic>

namespace kv {

namespace {
std::atomic<HINSTANCE> g_resourceModule{nullptr};
}

HINSTANCE ResourceModule() noexcept {
    // Acquire pairs with the release store in SetResourceModule, so a thread that sees the handle
    // also sees what was written before it was set.
    return g_resourceModule.load(std::memory_order_acquire);
}

void SetResourceModule(HINSTANCE module) noexcept {
    g_resourceModule.store(module, std::memory_order_release);
}

std::optional<std::string> LoadModuleString(HINSTANCE module, uint32_t id) {
    if (module == nullptr) {
        return std::nullopt;
    }
    // The string table holds counted UTF-16 strings; with a zero buffer size LoadStringW hands out
    // a pointer into the table, so the text is read whole whatever its length.
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr) {
        // A zero length is also what an existing empty string gives; both read as missing.
        return std::nullopt;
    }
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    // A failed size query leaves an empty string, which the caller receives as a present string
    // rather than nullopt.
    std::string result(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        ::WideCharToMultiByte(CP_ACP, 0, text, length, result.data(), bytes, nullptr, nullptr);
    }
    return result;
}

std::string LoadResString(uint32_t id) {
    return LoadModuleString(ResourceModule(), id).value_or(std::string());
}

std::string LoadResFileFilter(uint32_t id) {
    std::string filter = LoadResString(id);
    if (filter.empty()) {
        filter = "All files|*.*||";
    }
    // Each bar becomes a NUL and one more NUL is appended. So "Text|*.txt" ends in two NULs,
    // counting the one c_str() always adds, and "Text|*.txt||" ends in four.
    for (char& c : filter) {
        if (c == '|') {
            c = '\0';
        }
    }
    filter.push_back('\0');
    return filter;
}

namespace {
HANDLE LoadResImage(uint32_t id, UINT type, int size, UINT flags) noexcept {
    const HINSTANCE module = ResourceModule();
    if (module == nullptr) {
        return nullptr;
    }
    // With a size of zero and no LR_DEFAULTSIZE, the image keeps its resource's own size. With
    // LR_DEFAULTSIZE, icons and cursors take the system's default metrics.
    return ::LoadImageA(module, MAKEINTRESOURCEA(id), type, size, size, flags);
}
} // namespace

HICON LoadResIcon(uint32_t id, int size) noexcept {
    return static_cast<HICON>(LoadResImage(id, IMAGE_ICON, size, 0));
}

HICON LoadResIconShared(uint32_t id) noexcept {
    return static_cast<HICON>(LoadResImage(id, IMAGE_ICON, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HCURSOR LoadResCursor(uint32_t id) noexcept {
    return static_cast<HCURSOR>(LoadResImage(id, IMAGE_CURSOR, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HBITMAP LoadResBitmap(uint32_t id) noexcept {
    return static_cast<HBITMAP>(LoadResImage(id, IMAGE_BITMAP, 0, 0));
}

HMENU LoadResMenu(uint32_t id) noexcept {
    const HINSTANCE module = ResourceModule();
    return module != nullptr ? ::LoadMenuA(module, MAKEINTRESOURCEA(id)) : nullptr;
}

const DLGTEMPLATE* FindResDialog(uint32_t id) noexcept {
    const HINSTANCE module = ResourceModule();
    if (module == nullptr) {
        return nullptr;
    }
    HRSRC info = ::FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    if (info == nullptr) {
        return nullptr;
    }
    HGLOBAL loaded = ::LoadResource(module, info);
    // A loaded module's resources need no unlocking or freeing, so the pointer lasts as long as
    // the module stays loaded.
    return loaded != nullptr ? static_cast<const DLGTEMPLATE*>(::LockResource(loaded)) : nullptr;
}

} // namespace kv
