// The Wine session every Windows test runs in: stored strings convert through the ANSI code page,
// so the tests depend on the fixed locale the harness sets.
#include <windows.h>

#include <gtest/gtest.h>

TEST(WineSession, RunsWithTheFixedAnsiCodePage) {
    EXPECT_EQ(GetACP(), 1252u);
    char name[LOCALE_NAME_MAX_LENGTH] = {};
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SNAME, name, sizeof name), 0);
    EXPECT_STREQ(name, "en-US");
}

TEST(WineSession, HasADisplayForWindows) {
    HWND wnd = CreateWindowExA(0, "STATIC", "probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    DestroyWindow(wnd);
}
