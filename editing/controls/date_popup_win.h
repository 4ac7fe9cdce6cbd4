#pragma once
// The calendar that drops down from a date field: window class "Keyvane_DTPopup", a popup with a
// border shown without activation below the field's drop-down button. It holds the shown month and
// the selected day, and sends every new selection to its field (kDtpCalendarDate), so the field's
// date follows each move. It captures the mouse; the field keeps the focus and posts its key
// messages on to the calendar. Enter, Escape, a click outside or on a day end it: the capture is
// released, the field gets kDtpCalendarDate with -1, and the window is destroyed. The object is
// owned by the field, which frees it.

#include <windows.h>

#include <array>
#include <string>

#include "editing/controls/calendar_nav.h"
#include "framework/win/handle_win.h"
#include "framework/win/window_win.h"

namespace kv {

inline constexpr char kDatePopupClass[] = "Keyvane_DTPopup";

class CDTPopup final : public CWindow {
public:
    // `picker`: the date field; `date`: its date, the first selection.
    CDTPopup(HWND picker, const DateValue& date);
    ~CDTPopup() override;

    // Creates and shows the calendar with its top right corner at `anchor` (screen coordinates)
    // and captures the mouse; false when the window could not be made.
    bool Open(POINT anchor);
    // Ends the calendar (see above); nothing when it has ended already.
    void Close();

    const DateValue& Selection() const noexcept { return m_selection; }
    int32_t ShownYear() const noexcept { return m_shownYear; }
    int32_t ShownMonth() const noexcept { return m_shownMonth; }
    const CalendarLayout& Layout() const noexcept { return m_layout; }
    // The day the calendar was opened (the today line).
    const DateValue& Today() const noexcept { return m_today; }

    // Selects a date (clamped to the range), repaints what changed and tells the field.
    void Select(DateValue date);

private:
    void LoadLocale();
    void MakeDrawingObjects();
    void ComputeLayout();
    void Paint(HDC dc);
    void PaintCell(HDC dc, int row, int column, const DateValue& day);
    void InvalidateDay(const DateValue& day);
    void OnKeyDown(WPARAM key);
    void OnButtonDown(int x, int y);
    void OnButtonUp(int x, int y);

    HWND m_picker;
    DateValue m_selection;
    DateValue m_today{};
    int32_t m_shownYear;
    int32_t m_shownMonth;
    bool m_closed = false;

    UniqueHfont m_font;
    UniqueHfont m_boldFont;
    UniqueHbrush m_navyBrush;
    UniqueHpen m_navyPen;
    UniqueHbrush m_whiteBrush;
    UniqueHpen m_blackPen;

    std::array<std::string, 12> m_monthNames;
    std::array<std::string, 7> m_dayNames; // Monday first
    int m_firstWeekday = 0;                // 0 = Monday
    std::string m_todayText;
    CalendarLayout m_layout;
};

} // namespace kv
