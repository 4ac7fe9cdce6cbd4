#pragma once
// Scoped helpers for what must be given back on every path: a GDI object selected into a device
// context, a window's device context, an open clipboard, locked global memory.

#include <windows.h>

#include <cstddef>

namespace kv {

// Selects `object` into `dc` and selects the previous object back at the end of the scope.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) noexcept : m_dc(dc), m_old(::SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (m_old != nullptr && m_old != HGDI_ERROR) {
            ::SelectObject(m_dc, m_old);
        }
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

    bool ok() const noexcept { return m_old != nullptr && m_old != HGDI_ERROR; }
    HGDIOBJ previous() const noexcept { return m_old; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// GetDC / ReleaseDC of a window (or of the screen when the window is null).
class WindowDc {
public:
    explicit WindowDc(HWND window) noexcept : m_window(window), m_dc(::GetDC(window)) {}
    ~WindowDc() {
        if (m_dc != nullptr) {
            ::ReleaseDC(m_window, m_dc);
        }
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    HDC get() const noexcept { return m_dc; }
    explicit operator bool() const noexcept { return m_dc != nullptr; }

private:
    HWND m_window;
    HDC m_dc;
};

// The clipboard, opened for `owner`. Another program may hold it for a moment, so opening is tried
// `attempts` times, `delayMs` apart. Closed at the end of the scope when it was opened.
class ClipboardSession {
public:
    explicit ClipboardSession(HWND owner, int attempts = 10, DWORD delayMs = 20) noexcept;
    ~ClipboardSession();
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;

    bool IsOpen() const noexcept { return m_open; }
    explicit operator bool() const noexcept { return m_open; }

private:
    bool m_open = false;
};

// GlobalLock / GlobalUnlock of a movable memory block. The block stays owned by whoever owns it.
class LockedGlobal {
public:
    explicit LockedGlobal(HGLOBAL memory) noexcept
        : m_memory(memory), m_data(memory != nullptr ? ::GlobalLock(memory) : nullptr) {}
    ~LockedGlobal() {
        if (m_data != nullptr) {
            ::GlobalUnlock(m_memory);
        }
    }
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;

    void* data() const noexcept { return m_data; }
    // The block's size as the system allocated it (may be larger than asked for).
    std::size_t size() const noexcept { return m_data != nullptr ? ::GlobalSize(m_memory) : 0; }
    explicit operator bool() const noexcept { return m_data != nullptr; }

private:
    HGLOBAL m_memory;
    void* m_data;
};

} // namespace kv
