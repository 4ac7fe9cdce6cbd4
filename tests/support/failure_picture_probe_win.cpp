// A test that fails on purpose, run only by check_failure_picture.sh: a magenta window is on the
// screen when its expectations fail, and the pictures taken then must show it.

#include <windows.h>

#include <gtest/gtest.h>

#include "framework/win/handle_win.h"
#include "framework/win/scoped_win.h"

namespace kv_test {
namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr RECT kPlace{200, 150, 440, 310}; // check_failure_picture.sh looks at its middle

LRESULT CALLBACK PaintMagenta(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        RECT client{};
        ::GetClientRect(window, &client);
        const kv::UniqueHbrush brush(::CreateSolidBrush(kMagenta));
        ::FillRect(reinterpret_cast<HDC>(wParam), &client, brush.get());
        return 1;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

// Whether the screen shows the colour at the point, as other programs would read it.
bool ScreenShows(POINT point, COLORREF colour) {
    const kv::WindowDc screen(nullptr);
    return screen && ::GetPixel(screen.get(), point.x, point.y) == colour;
}

TEST(PlantedFailure, LeavesPicturesOfTheScreenAsItWasThen) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &PaintMagenta;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "KvPlantedFailureWindow";
    ASSERT_NE(::RegisterClassA(&wc), 0);
    const kv::UniqueHwnd window(::CreateWindowExA(
        WS_EX_TOPMOST, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, kPlace.left, kPlace.top,
        kPlace.right - kPlace.left, kPlace.bottom - kPlace.top, nullptr, nullptr, wc.hInstance, nullptr));
    ASSERT_TRUE(window);
    const POINT middle{(kPlace.left + kPlace.right) / 2, (kPlace.top + kPlace.bottom) / 2};
    const DWORD start = ::GetTickCount();
    while (!ScreenShows(middle, kMagenta) && ::GetTickCount() - start < 10000) {
        MSG message;
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::DispatchMessageA(&message);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    ASSERT_TRUE(ScreenShows(middle, kMagenta)) << "the window never reached the screen";
    ADD_FAILURE() << "planted failure one";
    ADD_FAILURE() << "planted failure two";
}

} // namespace
} // namespace kv_test
