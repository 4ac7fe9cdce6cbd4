/*
 * Helpers for the dialog tests. A scope object swaps the process's resource module for a test copy
 * of the language library and puts the old one back. Two waits, one for a dialog window and one
 * for any condition, poll every 20 ms against GetTickCount, so a second thread can drive a modal
 * dialog with them. A screenshot helper copies a window's screen pixels into a 24-bit .bmp, in a
 * folder taken from the environment, and does nothing when no folder is set.
 */
#include "shell/dialogs/dialogs_test_support_win.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "framework/test_library_win.h"
#include "framework/win/handle_win.h"
#include "framework/win/resource_module_win.h"
#include "framework/win/scoped_win.h"
#include "screenshot_win.h"

namespace kv_test {

// The current module is saved before the load so the destructor can restore it. The path is the
// folder TestLibraryFolder gives for "dialogs-<variant>" plus KvmRes.dll.
DialogsLibraryScope::DialogsLibraryScope(int variant)
    : m_previous(kv::ResourceModule()),
      m_module(::LoadLibraryExA(
          (TestLibraryFolder(("dialogs-" + std::to_string(variant)).c_str()) + "KvmRes.dll").c_str(), nullptr,
          0)) {
    // The throw happens before SetResourceModule and no destructor runs, so a failed load leaves
    // the resource module as it was.
    if (m_module == nullptr) {
        throw std::runtime_error("the dialog tests' language library is missing (variant " +
                                 std::to_string(variant) + ")");
    }
    kv::SetResourceModule(m_module);
}

// Restores the previous module before freeing this one, so no later resource load reaches a freed
// library.
DialogsLibraryScope::~DialogsLibraryScope() {
    kv::SetResourceModule(m_previous);
    ::FreeLibrary(m_module);
}

HWND WaitForDialogWithControl(int controlId, DWORD timeoutMs) {
    // The callback below captures nothing and must work through EnumWindows's LPARAM. This struct
    // carries the control id in and the found window out.
    struct Search {
        int id;
        HWND found = nullptr;
    } search{controlId};
    const DWORD start = ::GetTickCount();
    do {
        ::EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD process = 0;
                ::GetWindowThreadProcessId(window, &process);
                // Only visible top-level windows of this process that hold the control count.
                // Returning FALSE stops the enumeration at the first match.
                if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) &&
                    ::GetDlgItem(window, s->id) != nullptr) {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            return search.found;
        }
        ::Sleep(20);
    } while (::GetTickCount() - start < timeoutMs);
    return nullptr;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    while (!condition()) {
        // The condition is tested before the timeout, so a condition that already holds returns
        // true even with a timeout of 0.
        if (::GetTickCount() - start >= timeoutMs) {
            return false;
        }
        ::Sleep(20);
    }
    return true;
}

std::string WindowText(HWND window) {
    // Text longer than 1023 characters comes back cut short.
    char text[1024] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

namespace {

// KV_TEST_OUT_WIN is used as it stands. Otherwise KV_TEST_OUT is rewritten for Wine: /tmp/out
// becomes Z:\tmp\out.
std::string OutputFolder() {
    if (const char* windowsPath = std::getenv("KV_TEST_OUT_WIN");
        windowsPath != nullptr && *windowsPath != '\0') {
        return windowsPath;
    }
    const char* path = std::getenv("KV_TEST_OUT");
    if (path == nullptr || *path == '\0') {
        return {};
    }
    std::string folder = path;
    if (folder.front() == '/') {
        folder = "Z:" + folder; // a Unix path seen from Wine
    }
    for (char& c : folder) {
        if (c == '/') {
            c = '\\';
        }
    }
    return folder;
}

} // namespace

std::string SaveWindowShot(HWND window, const std::string& name) {
    const std::string folder = OutputFolder();
    RECT rect{};
    // With no folder or no window rectangle, nothing is saved and the path is empty.
    if (folder.empty() || !::GetWindowRect(window, &rect)) {
        return {};
    }
    ::CreateDirectoryA(folder.c_str(), nullptr);
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // A window covered by another never matches: its picture is then taken as it is after the bound.
    WaitUntil([window] { return ScreenShowsClientArea(window); }, 1000);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        return {};
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height; // bottom-up, as .bmp files store it
    header.biPlanes = 1;
    header.biBitCount = 24;
    // Each 24-bit row is padded to a multiple of 4 bytes: a width of 201 gives 603 bytes, rounded
    // up to 604.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> pixels(stride * static_cast<size_t>(height));
    {
        // The screen area under the window is copied into a compatible bitmap. The bitmap is
        // deselected when the inner scope ends, before GetDIBits reads it, because GetDIBits needs
        // a bitmap that is not selected into a device context.
        kv::WindowDc screen(nullptr);
        kv::UniqueHdc memory(::CreateCompatibleDC(screen.get()));
        kv::UniqueHbitmap bitmap(::CreateCompatibleBitmap(screen.get(), width, height));
        {
            kv::SelectedObject selected(memory.get(), bitmap.get());
            ::BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY);
        }
        ::GetDIBits(memory.get(), bitmap.get(), 0, static_cast<UINT>(height), pixels.data(),
                    reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    }
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    // The pixels follow the two headers directly, since a 24-bit bitmap has no color table.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    const std::string path = folder + "\\" + name + ".bmp";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    // The path is returned only if the stream reports that every write succeeded.
    return out ? path : std::string();
}

} // namespace kv_test
