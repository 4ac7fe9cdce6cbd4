/*
 * A Windows date field: it paints the date in the locale's long format beside a drop-down button
 * and opens a CDTPopup calendar under that button. Its object is created on WM_NCCREATE, kept in
 * the window's user data and deleted on WM_NCDESTROY. The calendar sends picked dates and its
 * closing back as kDtpCalendarDate, and each such message is reported to the parent as EN_CHANGE.
 * Dates go in and out through kDtpGetDate and kDtpSetDate with a DateValue pointer, which
 * DDX_DatePicker uses for dialog data exchange.
 */
#include "editing/controls/date_picker_win.h"

#include <windowsx.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "editing/controls/date_popup_win.h"
#include "framework/win/data_exchange_win.h"
#include "framework/win/procedure_guard_win.h"
#include "framework/win/scoped_win.h"

namespace kv {

namespace {

// The date in the C library's long date format of the current locale; digits when that fails.
std::string LongDateText(const DateValue& date) {
    // strftime reads only the fields its format needs; date, weekday and day of the year are
    // filled so a long date naming the weekday names the right one.
    std::tm time{};
    time.tm_year = date.year - 1900;
    time.tm_mon = date.month - 1;
    time.tm_mday = date.day;
    time.tm_wday = (WeekdayOfDate(date.year, date.month, date.day) + 1) % 7; // C counts from Sunday
    // tm_yday counts from 0: 1 March 2000 gives 60.
    time.tm_yday = DayNumber(date.year, date.month, date.day) - DayNumber(date.year, 1, 1);
    // "%#x" is the Microsoft C library's long date; the compiler's format check knows only ISO's.
    const std::string longDate = "%#x";
    char buffer[128] = {};
    // strftime returns 0 when the text does not fit the 128 bytes or is empty; the fallback then
    // gives digits such as "2000-03-01".
    if (std::strftime(buffer, sizeof buffer, longDate.c_str(), &time) > 0) {
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", static_cast<int>(date.year), static_cast<int>(date.month),
                  static_cast<int>(date.day));
    return buffer;
}

HFONT ParentFont(HWND hwnd) {
    const HWND parent = ::GetParent(hwnd);
    // A parent answering WM_GETFONT with null draws with the system font; the field then uses the
    // stock GUI font.
    HFONT font = parent != nullptr ? reinterpret_cast<HFONT>(::SendMessageA(parent, WM_GETFONT, 0, 0)) : nullptr;
    return font != nullptr ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// The client area inside the sunken edge.
RECT InnerRect(HWND hwnd) {
    RECT area{};
    ::GetClientRect(hwnd, &area);
    ::InflateRect(&area, -::GetSystemMetrics(SM_CXEDGE), -::GetSystemMetrics(SM_CYEDGE));
    return area;
}

// Checking the class name keeps FromHwnd from reading another window class's user data as a
// CDTPicker.
bool IsPickerWindow(HWND window) {
    char name[64] = {};
    return window != nullptr && ::GetClassNameA(window, name, sizeof name) > 0 &&
           std::strcmp(name, kDatePickerClass) == 0;
}

} // namespace

bool RegisterDatePickerClass(HINSTANCE instance) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    // A class already registered for this instance is reused, and a registration failing because
    // the class exists also counts as success.
    if (::GetClassInfoExA(instance, kDatePickerClass, &existing)) {
        return true;
    }
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // Global: the dialogs of the language library create their controls for the library's module.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &CDTPicker::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kDatePickerClass;
    return ::RegisterClassExA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

CDTPicker* CDTPicker::FromHwnd(HWND window) noexcept {
    if (!IsPickerWindow(window)) {
        return nullptr;
    }
    return reinterpret_cast<CDTPicker*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
}

CDTPicker::CDTPicker(HWND hwnd) noexcept : m_hwnd(hwnd) {}

CDTPicker::~CDTPicker() = default;

LRESULT CALLBACK CDTPicker::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages arriving before WM_NCCREATE get default handling; returning FALSE from WM_NCCREATE
    // makes the window's creation fail.
    auto* self = reinterpret_cast<CDTPicker*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self == nullptr) {
        if (message != WM_NCCREATE) {
            return ::DefWindowProcA(hwnd, message, wParam, lParam);
        }
        self = GuardedCall([&] { return new CDTPicker(hwnd); }, static_cast<CDTPicker*>(nullptr));
        if (self == nullptr) {
            return FALSE;
        }
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    const LRESULT result = GuardedCall([&] { return self->OnMessage(message, wParam, lParam); }, LRESULT{0});
    // WM_NCDESTROY is the window's last message; the user data is cleared before the delete so no
    // later lookup reaches the freed object.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        delete self;
    }
    return result;
}

LRESULT CDTPicker::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SETFOCUS:
        m_focused = true;
        ::InvalidateRect(m_hwnd, nullptr, TRUE);
        return 0;
    case WM_KILLFOCUS:
        m_focused = false;
        CloseCalendar();
        ::InvalidateRect(m_hwnd, nullptr, TRUE);
        return 0;
    case WM_ENABLE:
        ::InvalidateRect(m_hwnd, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        // With the calendar open the field asks for all keys, so Enter, Escape and Tab reach it
        // and are posted to the calendar; otherwise only arrows, leaving the dialog its own keys.
        return m_calendar != nullptr ? DLGC_WANTALLKEYS : DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
        if (::GetFocus() != m_hwnd) {
            ::SetFocus(m_hwnd);
        }
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT button = ButtonRect();
        // Only a press on the button with no calendar open starts tracking; the capture makes the
        // button-up arrive even when the pointer has left the field.
        if (m_calendar == nullptr && ::PtInRect(&button, point)) {
            ::SetCapture(m_hwnd);
            m_tracking = true;
            SetPressed(true);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_tracking) {
            const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const RECT button = ButtonRect();
            // The button looks pressed only while the pointer is over it, and that state at
            // button-up decides whether the calendar opens.
            SetPressed(::PtInRect(&button, point) != FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_tracking) {
            m_tracking = false;
            ::ReleaseCapture();
            const bool open = m_buttonPressed;
            SetPressed(false);
            if (open) {
                OpenCalendar();
            }
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Capture taken by another window ends tracking without opening the calendar.
        if (m_tracking && reinterpret_cast<HWND>(lParam) != m_hwnd) {
            m_tracking = false;
            SetPressed(false);
        }
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // Keys reach the open calendar by posting, so it handles them after this handler returns;
        // with no calendar, Down opens one.
        if (m_calendar != nullptr) {
            ::PostMessageA(m_calendar->Hwnd(), message, wParam, lParam);
        } else if (message == WM_KEYDOWN && wParam == VK_DOWN) {
            OpenCalendar();
        }
        return 0;
    case kDtpCalendarDate:
        OnCalendarDate(wParam, lParam);
        return 0;
    case kDtpGetDate:
    case kDtpSetDate:
        // The date travels by pointer: only this thread may ask.
        if (::InSendMessage() || lParam == 0) {
            // -1 reports a refused request, 0 a served one.
            return -1;
        }
        if (message == kDtpGetDate) {
            *reinterpret_cast<DateValue*>(lParam) = m_date;
        } else {
            SetDate(*reinterpret_cast<const DateValue*>(lParam));
        }
        return 0;
    case WM_DESTROY:
        CloseCalendar();
        return 0;
    default:
        return ::DefWindowProcA(m_hwnd, message, wParam, lParam);
    }
}

void CDTPicker::SetDate(const DateValue& date) {
    // The calendar closes first so it does not keep showing the old date.
    CloseCalendar();
    m_date = ClampFieldDate(date);
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

HWND CDTPicker::CalendarHwnd() const noexcept {
    return m_calendar != nullptr ? m_calendar->Hwnd() : nullptr;
}

RECT CDTPicker::ButtonRect() const {
    RECT button = InnerRect(m_hwnd);
    button.left = button.right - ::GetSystemMetrics(SM_CXVSCROLL);
    return button;
}

void CDTPicker::OpenCalendar() {
    if (m_calendar != nullptr) {
        return;
    }
    m_closedCalendar.reset();
    const RECT button = ButtonRect();
    // The anchor is the button's lower-left corner in screen coordinates.
    POINT anchor{button.left, button.bottom};
    ::ClientToScreen(m_hwnd, &anchor);
    m_calendar = std::make_unique<CDTPopup>(m_hwnd, m_date);
    // A popup that cannot open is dropped at once, leaving the field without a calendar.
    if (!m_calendar->Open(anchor)) {
        m_calendar.reset();
    }
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

void CDTPicker::CloseCalendar() {
    if (m_calendar != nullptr) {
        // The calendar tells this field it has closed (kDtpCalendarDate with -1), which moves it to
        // m_closedCalendar; it is freed on the next opening, since this may run inside one of its
        // own handlers.
        m_calendar->Close();
    }
}

void CDTPicker::OnCalendarDate(WPARAM wParam, LPARAM lParam) {
    // wParam -1 means the calendar closed; otherwise wParam is the picked year, the low word of
    // lParam the month and the high word the day, clamped like any set date. Both cases repaint
    // and notify the parent.
    if (static_cast<int>(wParam) == -1) {
        if (m_calendar != nullptr) {
            m_closedCalendar = std::move(m_calendar);
        }
    } else {
        m_date = ClampFieldDate({static_cast<int32_t>(wParam), LOWORD(lParam), HIWORD(lParam)});
    }
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
    Notify();
}

void CDTPicker::Notify() {
    const HWND parent = ::GetParent(m_hwnd);
    if (parent != nullptr) {
        // The change is reported like an edit control's: WM_COMMAND with EN_CHANGE and the
        // control's id.
        const int id = ::GetDlgCtrlID(m_hwnd);
        ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(m_hwnd));
    }
}

void CDTPicker::SetPressed(bool pressed) {
    // Only the button area is repainted, without erasing, and only when the state changes.
    if (pressed != m_buttonPressed) {
        m_buttonPressed = pressed;
        const RECT button = ButtonRect();
        ::InvalidateRect(m_hwnd, &button, FALSE);
    }
}

void CDTPicker::Paint() {
    PAINTSTRUCT paint{};
    const HDC dc = ::BeginPaint(m_hwnd, &paint);
    if (dc == nullptr) {
        return;
    }
    RECT area{};
    ::GetClientRect(m_hwnd, &area);
    ::DrawEdge(dc, &area, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    m_button = area;
    m_button.left = area.right - ::GetSystemMetrics(SM_CXVSCROLL);
    ::DrawFrameControl(dc, &m_button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (m_buttonPressed ? DFCS_PUSHED : 0));

    RECT rest = area;
    rest.right = m_button.left;
    ::FillRect(dc, &rest, ::GetSysColorBrush(COLOR_WINDOW));
    const std::string text = LongDateText(m_date);
    {
    // The inner braces end the font selection's scope before EndPaint.
    SelectedObject font(dc, ParentFont(m_hwnd));
    // A focused field shows its text on the highlight colour; otherwise the text, grey when
    // disabled, sits on the window colour filled above.
    if (m_focused) {
        ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_HIGHLIGHT));
        ::SetBkMode(dc, OPAQUE);
    } else {
        ::SetTextColor(dc, ::GetSysColor(::IsWindowEnabled(m_hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        ::SetBkMode(dc, TRANSPARENT);
    }
    rest.left += 3;
    ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rest, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    ::EndPaint(m_hwnd, &paint);
}

void DDX_DatePicker(CDataExchange& dx, int id, DateValue& value) {
    // A null control means nothing is exchanged; when saving, the field's date is read into value,
    // otherwise value is set on the field, where SetDate clamps it.
    const HWND control = dx.PrepareCtrl(id);
    if (control == nullptr) {
        return;
    }
    ::SendMessageA(control, dx.SaveAndValidate() ? kDtpGetDate : kDtpSetDate, 0, reinterpret_cast<LPARAM>(&value));
}

} // namespace kv
