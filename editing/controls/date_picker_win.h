#pragma once
// The date field: window class "Keyvane_DatePicker", a control that dialog templates name by class
// (CONTROL "", id, "Keyvane_DatePicker", WS_TABSTOP, ...). It shows a date in the C library's long
// date format and opens a calendar (CDTPopup) below its drop-down button, on a click of the button
// or on Down. Its window procedure creates the CDTPicker object on the window's first message; the
// object ends with the window.
//
// Messages (the date travels as a DateValue: year, month, day):
//   kDtpCalendarDate (WM_APP+200)  from the calendar: wParam = year, lParam = MAKELPARAM(month, day),
//                                  or wParam = -1 when the calendar has closed. Sets the date and
//                                  repaints; the parent then gets WM_COMMAND with EN_CHANGE.
//   kDtpGetDate      (WM_APP+201)  lParam = DateValue* to copy the date to.
//   kDtpSetDate      (WM_APP+202)  lParam = const DateValue*: closes an open calendar and sets the
//                                  date, clamped (ClampFieldDate). No notification.
// The last two carry a pointer, so they are answered only for the field's own process and thread:
// a message sent from another thread (InSendMessage) is refused and returns -1; so is a null
// pointer. Both return 0 when done.

#include <windows.h>

#include <memory>

#include "editing/controls/calendar_nav.h"

namespace kv {

class CDataExchange;
class CDTPopup;

inline constexpr UINT kDtpCalendarDate = WM_APP + 200;
inline constexpr UINT kDtpGetDate = WM_APP + 201;
inline constexpr UINT kDtpSetDate = WM_APP + 202;
inline constexpr char kDatePickerClass[] = "Keyvane_DatePicker";

// Registers the field's window class for `instance` (a global class, so that the language
// library's dialogs find it); true when it is registered, also when it was already.
bool RegisterDatePickerClass(HINSTANCE instance);

class CDTPicker {
public:
    CDTPicker(const CDTPicker&) = delete;
    CDTPicker& operator=(const CDTPicker&) = delete;

    // The object of a date field window; null for any other window.
    static CDTPicker* FromHwnd(HWND window) noexcept;

    HWND Hwnd() const noexcept { return m_hwnd; }
    const DateValue& Date() const noexcept { return m_date; }
    // Sets the date as kDtpSetDate does (closes an open calendar, clamps, repaints).
    void SetDate(const DateValue& date);
    bool IsCalendarOpen() const noexcept { return m_calendar != nullptr; }
    // The open calendar and its window, or null.
    const CDTPopup* Calendar() const noexcept { return m_calendar.get(); }
    HWND CalendarHwnd() const noexcept;
    bool IsButtonPressed() const noexcept { return m_buttonPressed; }
    // The drop-down button, in client coordinates.
    RECT ButtonRect() const;

    void OpenCalendar();
    void CloseCalendar();

private:
    friend bool RegisterDatePickerClass(HINSTANCE instance);
    explicit CDTPicker(HWND hwnd) noexcept; // out of line: the calendar's type is complete there
    ~CDTPicker();
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void OnCalendarDate(WPARAM wParam, LPARAM lParam);
    void Notify();
    void SetPressed(bool pressed);

    HWND m_hwnd;
    DateValue m_date{kFirstPickerYear, 1, 1};
    std::unique_ptr<CDTPopup> m_calendar;
    // A calendar that closed itself: its window is gone or going, the object is freed later, never
    // from inside its own window procedure.
    std::unique_ptr<CDTPopup> m_closedCalendar;
    RECT m_button{};
    bool m_buttonPressed = false;
    bool m_tracking = false; // the mouse is captured on the button
    bool m_focused = false;
};

// Data exchange of a date field: saving reads the date (kDtpGetDate), loading sets it (kDtpSetDate).
void DDX_DatePicker(CDataExchange& dx, int id, DateValue& value);

} // namespace kv
