/*
 * Ties a system window to its CWindow object. Create hands the object over through a thread-local
 * slot, and the window procedure binds it on the window's first message. Messages then go to the
 * bound handlers or to the default procedure, and WM_NCDESTROY unties the object before
 * OnFinalMessage runs.
 */
#include "framework/win/window_win.h"

#include "framework/win/procedure_guard_win.h"

#include <utility>

namespace kv {

namespace {
// The object whose window is being created on this thread: the window's first messages arrive
// before CreateWindowEx returns.
thread_local CWindow* t_creating = nullptr;
} // namespace

CWindow::~CWindow() {
    Destroy();
}

bool CWindow::RegisterClass(const char* className, UINT style, HCURSOR cursor, HBRUSH background) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpfnWndProc = &CWindow::StaticWindowProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = className;
    // Registering a class that already exists counts as success, so repeated registration of one
    // name does not fail.
    return ::RegisterClassExA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CWindow::Create(const char* className, const char* title, DWORD style, DWORD exStyle, int x, int y,
                     int width, int height, HWND parent, HMENU menuOrId) {
    if (m_hwnd != nullptr) {
        return false;
    }
    // The previous slot value is saved and restored, so a window created while another is being
    // created does not lose the outer one.
    CWindow* const outer = std::exchange(t_creating, this);
    const HWND hwnd = ::CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent,
                                        menuOrId, ::GetModuleHandleA(nullptr), this);
    t_creating = outer;
    // Comparing with m_hwnd checks that this class's procedure bound the object. A class with
    // another window procedure can return a window yet leave m_hwnd null.
    return hwnd != nullptr && hwnd == m_hwnd;
}

void CWindow::Destroy() noexcept {
    if (m_hwnd != nullptr) {
        ::DestroyWindow(m_hwnd); // WM_NCDESTROY unties the object
    }
}

LRESULT CWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (m_messages.Dispatch(message, wParam, lParam, result)) {
        return result;
    }
    return Default(message, wParam, lParam);
}

LRESULT CWindow::Default(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::DefWindowProcA(m_hwnd, message, wParam, lParam);
}

LRESULT CALLBACK CWindow::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CWindow*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Only an object that has no window yet is bound, so an object already tied to a window is
    // never taken over by another one.
    if (self == nullptr && t_creating != nullptr && t_creating->m_hwnd == nullptr) {
        self = std::exchange(t_creating, nullptr);
        self->m_hwnd = hwnd;
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (self == nullptr) {
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // An exception from a handler is stored for the modal loop, and the message returns zero.
    const LRESULT result = GuardedCall([&] { return self->WindowProc(message, wParam, lParam); }, LRESULT{0});
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->m_hwnd = nullptr;
        GuardedCall(
            [&] {
                self->OnFinalMessage();
                return 0;
            },
            0);
    }
    return result;
}

} // namespace kv
