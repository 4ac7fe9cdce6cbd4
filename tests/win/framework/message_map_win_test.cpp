// Dispatch by message, by control id and notification code; later bindings take precedence.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include <commctrl.h>

#include "framework/win/message_map_win.h"

namespace {

// Returns what Dispatch wrote into result, or -1 if it wrote nothing, and reports through handled
// whether a binding took the message.
LRESULT Send(const kv::MessageMap& map, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    LRESULT result = -1;
    handled = map.Dispatch(message, wParam, lParam, result);
    return result;
}

TEST(MessageMapTest, RunsTheHandlerOfItsMessageWithItsParameters) {
    kv::MessageMap map;
    // The handler sees both parameters: 4 * 10 + 2 = 42.
    map.OnMessage(WM_APP + 1, [](WPARAM w, LPARAM l) { return static_cast<LRESULT>(w * 10 + l); });
    bool handled = false;
    EXPECT_EQ(Send(map, WM_APP + 1, 4, 2, handled), 42);
    EXPECT_TRUE(handled);
    // A message with no binding is reported as not handled.
    Send(map, WM_APP + 2, 0, 0, handled);
    EXPECT_FALSE(handled);
}

TEST(MessageMapTest, LaterBindingOverridesAnEarlierOne) {
    kv::MessageMap map;
    std::string log;
    map.OnMessage(WM_TIMER, [&](WPARAM, LPARAM) {
        log += "base";
        return LRESULT{1};
    });
    map.OnMessage(WM_TIMER, [&](WPARAM, LPARAM) {
        log += "derived";
        return LRESULT{2};
    });
    bool handled = false;
    EXPECT_EQ(Send(map, WM_TIMER, 0, 0, handled), 2);
    // Only the later handler runs; the earlier one is not called at all.
    EXPECT_EQ(log, "derived");
}

TEST(MessageMapTest, CommandsMatchControlIdAndNotificationCode) {
    kv::MessageMap map;
    std::string log;
    // A binding without a notification code matches any code from control 100.
    map.OnCommand(100, [&] { log += "any;"; });
    map.OnCommand(100, EN_CHANGE, [&] { log += "change;"; });
    bool handled = false;
    Send(map, WM_COMMAND, MAKEWPARAM(100, EN_CHANGE), 0, handled);
    EXPECT_TRUE(handled);
    Send(map, WM_COMMAND, MAKEWPARAM(100, EN_SETFOCUS), 0, handled);
    EXPECT_TRUE(handled);
    Send(map, WM_COMMAND, MAKEWPARAM(101, EN_CHANGE), 0, handled);
    EXPECT_FALSE(handled);
    // EN_CHANGE ran only the later, code-specific binding, EN_SETFOCUS fell to the any-code
    // binding, and control 101 matched neither.
    EXPECT_EQ(log, "change;any;");
}

TEST(MessageMapTest, NotificationsMatchControlIdAndCode) {
    kv::MessageMap map;
    UINT seenCode = 0;
    // NM_DBLCLK is a negative constant, so it is cast to UINT to compare with NMHDR's unsigned
    // code.
    map.OnNotify(200, static_cast<UINT>(NM_DBLCLK), [&](NMHDR& header) {
        seenCode = header.code;
        return LRESULT{7};
    });
    NMHDR header{};
    header.idFrom = 200;
    header.code = static_cast<UINT>(NM_DBLCLK);
    bool handled = false;
    // The handler receives the NMHDR that lParam points to.
    EXPECT_EQ(Send(map, WM_NOTIFY, 200, reinterpret_cast<LPARAM>(&header), handled), 7);
    EXPECT_TRUE(handled);
    EXPECT_EQ(seenCode, static_cast<UINT>(NM_DBLCLK));

    header.code = static_cast<UINT>(NM_CLICK);
    Send(map, WM_NOTIFY, 200, reinterpret_cast<LPARAM>(&header), handled);
    EXPECT_FALSE(handled);
    header.code = static_cast<UINT>(NM_DBLCLK);
    header.idFrom = 201;
    // The same code from another control id is not handled, so matching needs both the id and the
    // code.
    Send(map, WM_NOTIFY, 201, reinterpret_cast<LPARAM>(&header), handled);
    EXPECT_FALSE(handled);
}

} // namespace
