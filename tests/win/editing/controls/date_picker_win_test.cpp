// The date field and its calendar under Wine: the date set and read by its messages (only from the
// field's own thread), keys and clicks injected from another thread while this thread runs the
// windows, the notifications the parent gets, and what the calendar shows.

#include "editing/controls/date_picker_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "editing/controls/date_popup_win.h"
#include "framework/win/data_exchange_win.h"
#include "framework/win/handle_win.h"
#include "framework/win/scoped_win.h"
#include "shell/dialogs/dialogs_test_support_win.h"

namespace kv {
void PrintTo(const DateValue& date, std::ostream* out) {
    *out << date.year << '-' << date.month << '-' << date.day;
}
} // namespace kv

namespace kv_test {
namespace {

using kv::DateValue;

constexpr int kPickerId = 200;
constexpr char kHostClass[] = "KvTestDatePickerHost";

// The field's parent: records the date at every EN_CHANGE of the field.
std::vector<DateValue> g_changes;

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == kPickerId && HIWORD(wParam) == EN_CHANGE) {
        DateValue date{};
        ::SendMessageA(reinterpret_cast<HWND>(lParam), kv::kDtpGetDate, 0, reinterpret_cast<LPARAM>(&date));
        g_changes.push_back(date);
        return 0;
    }
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

// Runs this thread's windows until `done` holds or `timeoutMs` pass.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 4000) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG message;
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
        if (done()) {
            return true;
        }
        if (::GetTickCount() - start > timeoutMs) {
            return false;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Runs `work` on another thread while this one runs the windows; waits for it to end.
void OnOtherThread(const std::function<void()>& work) {
    std::atomic<bool> finished{false};
    std::thread other([&] {
        work();
        finished = true;
    });
    PumpUntil([&] { return finished.load(); }, 10000);
    other.join();
    PumpUntil([] { return false; }, 50); // what the work left in the queue
}

int LocaleFirstWeekday() {
    char value[4] = {};
    ::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, value, sizeof value);
    return value[0] >= '0' && value[0] <= '6' ? value[0] - '0' : 0;
}

void PressKey(WORD key) {
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    EXPECT_EQ(::SendInput(2, input, sizeof(INPUT)), 2u);
}

void ClickAt(POINT screen) {
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT input[3] = {};
    for (INPUT& i : input) {
        i.type = INPUT_MOUSE;
        i.mi.dx = (screen.x * 65535 + width / 2) / (width - 1);
        i.mi.dy = (screen.y * 65535 + height / 2) / (height - 1);
    }
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    EXPECT_EQ(::SendInput(3, input, sizeof(INPUT)), 3u);
}

class DatePickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kv::RegisterDatePickerClass(::GetModuleHandleA(nullptr)));
        ASSERT_TRUE(kv::RegisterDatePickerClass(::GetModuleHandleA(nullptr))); // again: still fine
        WNDCLASSA wc{};
        wc.lpfnWndProc = &HostProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = kHostClass;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        ::RegisterClassA(&wc);
        g_changes.clear();
        m_parent.reset(::CreateWindowExA(0, kHostClass, "date", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 100,
                                         320, 160, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr));
        ASSERT_TRUE(m_parent);
        m_picker = ::CreateWindowExA(0, kv::kDatePickerClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 20, 220,
                                     24, m_parent.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPickerId)),
                                     ::GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(m_picker, nullptr);
        ::SetForegroundWindow(m_parent.get());
        ::SetFocus(m_picker);
        PumpUntil([] { return false; }, 100);
    }
    void TearDown() override {
        m_parent.reset();
        PumpUntil([] { return false; }, 50);
    }

    kv::CDTPicker& Picker() const { return *kv::CDTPicker::FromHwnd(m_picker); }
    DateValue Read() const {
        DateValue date{-1, -1, -1};
        EXPECT_EQ(::SendMessageA(m_picker, kv::kDtpGetDate, 0, reinterpret_cast<LPARAM>(&date)), 0);
        return date;
    }
    void Set(DateValue date) const {
        EXPECT_EQ(::SendMessageA(m_picker, kv::kDtpSetDate, 0, reinterpret_cast<LPARAM>(&date)), 0);
    }
    // The calendar's client point in screen coordinates.
    POINT CalendarPoint(int x, int y) const {
        POINT point{x, y};
        ::ClientToScreen(Picker().CalendarHwnd(), &point);
        return point;
    }
    POINT ButtonCentre() const {
        const RECT button = Picker().ButtonRect();
        POINT point{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        ::ClientToScreen(m_picker, &point);
        return point;
    }
    COLORREF CalendarPixel(int x, int y) const {
        ::UpdateWindow(Picker().CalendarHwnd());
        kv::WindowDc dc(Picker().CalendarHwnd());
        return ::GetPixel(dc.get(), x, y);
    }

    kv::UniqueHwnd m_parent;
    HWND m_picker = nullptr;
};

TEST_F(DatePickerTest, DateSetAndReadOnItsOwnThreadIsClampedToOneRange) {
    EXPECT_EQ(Read(), (DateValue{1980, 1, 1}));
    struct Case {
        DateValue set;
        DateValue stored;
    };
    for (const Case& c : {Case{{2040, 5, 10}, {2037, 5, 10}}, Case{{2037, 12, 31}, {2037, 12, 31}},
                          Case{{2001, 2, 30}, {2001, 2, 1}}, Case{{1970, 7, 4}, {1980, 7, 4}},
                          Case{{2004, 2, 29}, {2004, 2, 29}}}) {
        SCOPED_TRACE(::testing::PrintToString(c.set));
        Set(c.set);
        EXPECT_EQ(Read(), c.stored);
    }
    EXPECT_TRUE(g_changes.empty()); // setting from outside tells no one

    // Data exchange: loading sets the field, saving reads it.
    DateValue value{2010, 6, 15};
    kv::CDataExchange load(m_parent.get(), false);
    kv::DDX_DatePicker(load, kPickerId, value);
    DateValue saved{};
    kv::CDataExchange save(m_parent.get(), true);
    kv::DDX_DatePicker(save, kPickerId, saved);
    EXPECT_EQ(saved, (DateValue{2010, 6, 15}));

    // A null pointer is refused.
    EXPECT_EQ(::SendMessageA(m_picker, kv::kDtpSetDate, 0, 0), -1);
    EXPECT_EQ(::SendMessageA(m_picker, kv::kDtpGetDate, 0, 0), -1);
}

TEST_F(DatePickerTest, PointerMessagesFromAnotherThreadAreRefused) {
    Set({2010, 6, 15});
    DateValue foreign{2020, 1, 2};
    DateValue copy{-1, -1, -1};
    LRESULT setResult = 0;
    LRESULT getResult = 0;
    OnOtherThread([&] {
        setResult = ::SendMessageA(m_picker, kv::kDtpSetDate, 0, reinterpret_cast<LPARAM>(&foreign));
        getResult = ::SendMessageA(m_picker, kv::kDtpGetDate, 0, reinterpret_cast<LPARAM>(&copy));
    });
    EXPECT_EQ(setResult, -1);
    EXPECT_EQ(getResult, -1);
    EXPECT_EQ(copy, (DateValue{-1, -1, -1}));
    EXPECT_EQ(Read(), (DateValue{2010, 6, 15}));
}

TEST_F(DatePickerTest, CalendarFollowsInjectedKeysAndClosesWithEnter) {
    Set({2004, 3, 31});
    ASSERT_EQ(::GetFocus(), m_picker);
    OnOtherThread([] { PressKey(VK_DOWN); });
    ASSERT_TRUE(PumpUntil([&] { return Picker().IsCalendarOpen(); }));
    const HWND calendar = Picker().CalendarHwnd();
    EXPECT_TRUE(::IsWindowVisible(calendar));
    EXPECT_EQ(::GetFocus(), m_picker); // the field keeps the focus
    EXPECT_EQ(::GetCapture(), calendar);
    EXPECT_EQ(::SendMessageA(m_picker, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
    // Right edge at the drop-down button's left, top at its bottom.
    RECT placed{};
    ::GetWindowRect(calendar, &placed);
    const RECT button = Picker().ButtonRect();
    POINT corner{button.left, button.bottom};
    ::ClientToScreen(m_picker, &corner);
    EXPECT_EQ(placed.right, corner.x);
    EXPECT_EQ(placed.top, corner.y);

    struct Step {
        WORD key;
        DateValue date;
    };
    const Step steps[] = {
        {VK_PRIOR, {2004, 2, 29}}, {VK_RIGHT, {2004, 3, 1}}, {VK_UP, {2004, 2, 23}},
        {VK_NEXT, {2004, 3, 23}},  {VK_DOWN, {2004, 3, 30}}, {VK_LEFT, {2004, 3, 29}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        const size_t before = g_changes.size();
        OnOtherThread([&] { PressKey(step.key); });
        ASSERT_TRUE(PumpUntil([&] { return g_changes.size() > before; }));
        EXPECT_EQ(g_changes.back(), step.date);
        EXPECT_EQ(Read(), step.date);
        EXPECT_EQ(Picker().Calendar()->Selection(), step.date);
    }

    const size_t before = g_changes.size();
    OnOtherThread([] { PressKey(VK_RETURN); });
    ASSERT_TRUE(PumpUntil([&] { return !Picker().IsCalendarOpen(); }));
    EXPECT_FALSE(::IsWindow(calendar));
    EXPECT_NE(::GetCapture(), calendar);
    EXPECT_EQ(g_changes.size(), before + 1); // once more as it closes
    EXPECT_EQ(Read(), (DateValue{2004, 3, 29}));
    EXPECT_EQ(::SendMessageA(m_picker, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(DatePickerTest, CalendarShowsTheMonthAndTheSelectedDay) {
    Set({2004, 3, 10});
    Picker().OpenCalendar();
    ASSERT_TRUE(Picker().IsCalendarOpen());
    const kv::CDTPopup& calendar = *Picker().Calendar();
    const kv::CalendarLayout& layout = calendar.Layout();
    RECT client{};
    ::GetClientRect(Picker().CalendarHwnd(), &client);
    EXPECT_EQ(client.right, layout.width);
    EXPECT_EQ(client.bottom, layout.Height());
    EXPECT_EQ(CalendarPixel(layout.width / 2, 2), RGB(0, 0, 128)); // the band

    // A press on a cell selects its day; the selected day shows on a navy ellipse, the next one on
    // white.
    const kv::CalendarRect cell = layout.Cell(2, 3);
    ::SendMessageA(Picker().CalendarHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cell.left + 1, cell.top + 1));
    const DateValue picked = kv::MonthGrid(2004, 3, LocaleFirstWeekday())[2 * 7 + 3];
    EXPECT_EQ(calendar.Selection(), picked);
    EXPECT_EQ(Read(), picked);
    const int middle = (cell.top + cell.bottom) / 2;
    EXPECT_EQ(CalendarPixel(cell.left + 3, middle), RGB(0, 0, 128));
    EXPECT_EQ(CalendarPixel(layout.Cell(2, 4).left + 3, middle), RGB(255, 255, 255));
    EXPECT_TRUE(Picker().IsCalendarOpen());

    // Releasing the button on a day closes the calendar.
    ::SendMessageA(Picker().CalendarHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(cell.left + 1, cell.top + 1));
    EXPECT_FALSE(Picker().IsCalendarOpen());
    EXPECT_EQ(Read(), picked);
}

TEST_F(DatePickerTest, InjectedClicksOpenChangeMonthPickADayAndCloseOutside) {
    Set({2004, 3, 10});
    OnOtherThread([&] { ClickAt(ButtonCentre()); });
    ASSERT_TRUE(PumpUntil([&] { return Picker().IsCalendarOpen(); }));
    EXPECT_FALSE(Picker().IsButtonPressed());
    const kv::CalendarLayout layout = Picker().Calendar()->Layout();

    // The back arrow: February, the day kept; the calendar stays.
    const kv::CalendarRect back = layout.BackArrow();
    const POINT backPoint = CalendarPoint((back.left + back.right) / 2, (back.top + back.bottom) / 2);
    OnOtherThread([&] { ClickAt(backPoint); });
    ASSERT_TRUE(PumpUntil([&] { return Read() == DateValue{2004, 2, 10}; }));
    EXPECT_TRUE(Picker().IsCalendarOpen());
    EXPECT_EQ(Picker().Calendar()->ShownMonth(), 2);

    // A day of the first row: a day of January or of February, whichever the grid holds there;
    // the click selects it and closes the calendar.
    const DateValue expected = kv::MonthGrid(2004, 2, LocaleFirstWeekday())[0];
    const kv::CalendarRect first = layout.Cell(0, 0);
    const POINT dayPoint = CalendarPoint((first.left + first.right) / 2, (first.top + first.bottom) / 2);
    OnOtherThread([&] { ClickAt(dayPoint); });
    ASSERT_TRUE(PumpUntil([&] { return !Picker().IsCalendarOpen(); }));
    EXPECT_EQ(Read(), expected);

    // Opened again with Down, a click outside closes it and keeps the date.
    OnOtherThread([] { PressKey(VK_DOWN); });
    ASSERT_TRUE(PumpUntil([&] { return Picker().IsCalendarOpen(); }));
    RECT placed{};
    ::GetWindowRect(Picker().CalendarHwnd(), &placed);
    const POINT outside{placed.right + 30, placed.bottom + 30};
    OnOtherThread([&] { ClickAt(outside); });
    ASSERT_TRUE(PumpUntil([&] { return !Picker().IsCalendarOpen(); }));
    EXPECT_EQ(Read(), expected);
}

TEST_F(DatePickerTest, LosingTheFocusClosesTheCalendar) {
    const HWND other = ::CreateWindowExA(0, "BUTTON", "x", WS_CHILD | WS_VISIBLE, 20, 60, 60, 20, m_parent.get(),
                                         nullptr, ::GetModuleHandleA(nullptr), nullptr);
    Picker().OpenCalendar();
    ASSERT_TRUE(Picker().IsCalendarOpen());
    const size_t before = g_changes.size();
    ::SetFocus(other);
    EXPECT_FALSE(Picker().IsCalendarOpen());
    EXPECT_EQ(g_changes.size(), before + 1);
}

} // namespace
} // namespace kv_test
