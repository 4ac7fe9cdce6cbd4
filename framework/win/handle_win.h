#pragma once
// One owner for every kind of system handle: UniqueHandle<Traits> closes what it holds exactly once,
// when it is destroyed, reset or assigned over, and never after `release`. The traits name the
// handle type, the value that means "none" and the function that closes it.

#include <windows.h>

#include <utility>

namespace kv {

template <class Traits> class UniqueHandle {
public:
    using pointer = typename Traits::pointer;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(pointer handle) noexcept : m_handle(handle) {}
    ~UniqueHandle() { Close(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    pointer get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != Traits::Invalid(); }

    // Gives up ownership without closing.
    [[nodiscard]] pointer release() noexcept { return std::exchange(m_handle, Traits::Invalid()); }

    // Closes the held handle (if any) and takes `handle`.
    void reset(pointer handle = Traits::Invalid()) noexcept {
        const pointer old = std::exchange(m_handle, handle);
        if (old != Traits::Invalid() && old != handle) {
            Traits::Close(old);
        }
    }

    // For functions that return a handle through a pointer: closes the held one first.
    pointer* put() noexcept {
        reset();
        return &m_handle;
    }

    void swap(UniqueHandle& other) noexcept { std::swap(m_handle, other.m_handle); }

private:
    void Close() noexcept {
        if (m_handle != Traits::Invalid()) {
            Traits::Close(m_handle);
        }
    }

    pointer m_handle = Traits::Invalid();
};

// Traits for handles whose "none" is a null pointer.
template <class Handle, auto CloseFunction> struct NullHandleTraits {
    using pointer = Handle;
    static constexpr pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer handle) noexcept { CloseFunction(handle); }
};

// Kernel handles returned as INVALID_HANDLE_VALUE on failure (CreateFile, FindFirstFile ...).
template <auto CloseFunction> struct InvalidValueHandleTraits {
    using pointer = HANDLE;
    static pointer Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(pointer handle) noexcept { CloseFunction(handle); }
};

namespace handle_detail {
inline void DeleteGdiObject(HGDIOBJ object) noexcept {
    ::DeleteObject(object);
}
inline void UnmapView(void* view) noexcept {
    ::UnmapViewOfFile(view);
}
} // namespace handle_detail

using UniqueHwnd = UniqueHandle<NullHandleTraits<HWND, ::DestroyWindow>>;
using UniqueHmenu = UniqueHandle<NullHandleTraits<HMENU, ::DestroyMenu>>;
using UniqueGdiObject = UniqueHandle<NullHandleTraits<HGDIOBJ, handle_detail::DeleteGdiObject>>;
using UniqueHbitmap = UniqueHandle<NullHandleTraits<HBITMAP, handle_detail::DeleteGdiObject>>;
using UniqueHfont = UniqueHandle<NullHandleTraits<HFONT, handle_detail::DeleteGdiObject>>;
using UniqueHbrush = UniqueHandle<NullHandleTraits<HBRUSH, handle_detail::DeleteGdiObject>>;
using UniqueHpen = UniqueHandle<NullHandleTraits<HPEN, handle_detail::DeleteGdiObject>>;
using UniqueHrgn = UniqueHandle<NullHandleTraits<HRGN, handle_detail::DeleteGdiObject>>;
using UniqueHpalette = UniqueHandle<NullHandleTraits<HPALETTE, handle_detail::DeleteGdiObject>>;
// A device context made by CreateDC or CreateCompatibleDC; a window's DC is a WindowDc (scoped_win.h).
using UniqueHdc = UniqueHandle<NullHandleTraits<HDC, ::DeleteDC>>;
using UniqueHicon = UniqueHandle<NullHandleTraits<HICON, ::DestroyIcon>>;
using UniqueHcursor = UniqueHandle<NullHandleTraits<HCURSOR, ::DestroyCursor>>;
using UniqueHglobal = UniqueHandle<NullHandleTraits<HGLOBAL, ::GlobalFree>>;
using UniqueHkey = UniqueHandle<NullHandleTraits<HKEY, ::RegCloseKey>>;
using UniqueHmodule = UniqueHandle<NullHandleTraits<HMODULE, ::FreeLibrary>>;
// Events, mutexes, semaphores, threads, processes, file mappings: null on failure.
using UniqueKernelHandle = UniqueHandle<NullHandleTraits<HANDLE, ::CloseHandle>>;
// Files: INVALID_HANDLE_VALUE on failure.
using UniqueFileHandle = UniqueHandle<InvalidValueHandleTraits<::CloseHandle>>;
using UniqueFindHandle = UniqueHandle<InvalidValueHandleTraits<::FindClose>>;
using UniqueMappedView = UniqueHandle<NullHandleTraits<void*, handle_detail::UnmapView>>;

} // namespace kv
