// The class library's window: tied to its object from the first message, destroyed with it, and
// no exception crosses its window procedure.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "framework/win/procedure_guard_win.h"
#include "framework/win/window_win.h"

namespace {

constexpr const char* kClass = "KeyvaneTestWindow";
// Messages from the WM_APP range, which the system leaves free for the program.
constexpr UINT kAnswer = WM_APP + 5;
constexpr UINT kFail = WM_APP + 6;

class TestWindow : public kv::CWindow {
public:
    explicit TestWindow(int& finalMessages) : m_finalMessages(finalMessages) {
        // Answers with wParam + 1, so 41 gives 42.
        OnMessage(kAnswer, [](WPARAM w, LPARAM) { return static_cast<LRESULT>(w + 1); });
        // A handler that throws, so the tests can see that the exception does not leave the window
        // procedure.
        OnMessage(kFail,
                  [](WPARAM, LPARAM) -> LRESULT { throw std::runtime_error("window handler failed"); });
    }
    std::vector<UINT> seen;

protected:
    // Records every message that reaches the object, before the base class dispatches it.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(message);
        return CWindow::WindowProc(message, wParam, lParam);
    }
    // Counts the calls, so tests can check that it runs exactly once.
    void OnFinalMessage() override { ++m_finalMessages; }

private:
    int& m_finalMessages;
};

class WindowTest : public ::testing::Test {
protected:
    // Registration runs before every test, so it has to succeed even when the class is already
    // registered.
    void SetUp() override { ASSERT_TRUE(kv::CWindow::RegisterClass(kClass, 0, nullptr, nullptr)); }
};

TEST_F(WindowTest, ObjectSeesItsWindowFromCreationAndDispatchesBoundMessages) {
    int finalMessages = 0;
    TestWindow window(finalMessages);
    ASSERT_TRUE(window.Create(kClass, "title", WS_POPUP, 0, 0, 0, 10, 10, nullptr));
    ASSERT_FALSE(window.seen.empty());
    // WM_NCCREATE arrives inside window creation, so finding it shows the object received messages
    // before Create returned.
    EXPECT_TRUE(std::find(window.seen.begin(), window.seen.end(), WM_NCCREATE) != window.seen.end());
    // The bound kAnswer handler answered: 41 + 1 = 42.
    EXPECT_EQ(::SendMessageA(window.Hwnd(), kAnswer, 41, 0), 42);
    // Unbound messages get the default procedure.
    char title[16] = {};
    ::GetWindowTextA(window.Hwnd(), title, sizeof(title));
    // The title came through the default procedure's handling of creation, not through any
    // binding.
    EXPECT_STREQ(title, "title");
    // Registering again is harmless.
    EXPECT_TRUE(kv::CWindow::RegisterClass(kClass, 0, nullptr, nullptr));
}

TEST_F(WindowTest, WindowEndsWithItsObject) {
    int finalMessages = 0;
    HWND hwnd = nullptr;
    {
        TestWindow window(finalMessages);
        ASSERT_TRUE(window.Create(kClass, "", WS_POPUP, 0, 0, 0, 10, 10, nullptr));
        hwnd = window.Hwnd();
    }
    // The object's destruction also destroyed its window.
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(WindowTest, WindowDestroyedFirstUntiesItsObjectOnce) {
    int finalMessages = 0;
    TestWindow window(finalMessages);
    ASSERT_TRUE(window.Create(kClass, "", WS_POPUP, 0, 0, 0, 10, 10, nullptr));
    ::DestroyWindow(window.Hwnd());
    // Destroying the window from outside cleared the object's handle and ran OnFinalMessage once.
    EXPECT_EQ(window.Hwnd(), nullptr);
    EXPECT_EQ(finalMessages, 1);
    window.Destroy(); // nothing left to destroy
    EXPECT_EQ(finalMessages, 1);
}

TEST_F(WindowTest, ExceptionStaysOnThisSideOfTheWindowProcedure) {
    int finalMessages = 0;
    TestWindow window(finalMessages);
    ASSERT_TRUE(window.Create(kClass, "", WS_POPUP, 0, 0, 0, 10, 10, nullptr));
    ASSERT_FALSE(kv::HasPendingUiException());
    // The handler's exception was caught inside the window procedure; SendMessage returned 0 and
    // the exception was kept as pending.
    EXPECT_EQ(::SendMessageA(window.Hwnd(), kFail, 0, 0), 0);
    ASSERT_TRUE(kv::HasPendingUiException());
    const std::exception_ptr error = kv::TakePendingUiException();
    // Taking the pending exception also clears it.
    EXPECT_FALSE(kv::HasPendingUiException());
    EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
    // The window keeps working.
    EXPECT_EQ(::SendMessageA(window.Hwnd(), kAnswer, 1, 0), 2);
}

} // namespace
