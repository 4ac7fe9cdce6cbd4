/*
 * Draws and runs the drop-down month calendar of a date field. Open registers the window class
 * once, reads today's date, loads month and day names from the user locale, builds fonts and
 * brushes from the field's dialog font and sizes the window from the measured text, then creates
 * it as a popup that is shown without activation and captures the mouse. Keys and clicks turn into
 * calls to Select, which clamps the date, invalidates either the whole month or only the two
 * changed cells, and sends the date to the field. Close releases the capture, sends -1 to the
 * field and destroys the window; a second call does nothing.
 */
#include "editing/controls/date_popup_win.h"

#include <windowsx.h>

#include <algorithm>
#include <ctime>

#include "editing/controls/date_picker_win.h"
#include "framework/resource_strings.h"
#include "framework/win/resource_module_win.h"
#include "framework/win/scoped_win.h"
#include "resources/editing_controls_ids.h"
#include "scheduler/locale_win.h"

namespace kv {

namespace {

// The navy brush and pen paint the title band and the circle behind the selected day.
constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kDayNameColour = RGB(0, 0, 192);
// Days of the neighbouring months that fill the grid are drawn in this grey.
constexpr COLORREF kOtherMonthColour = RGB(128, 128, 128);

// First character upper-case, the rest lower-case; a double-byte first character stays as it is.
std::string Capitalised(std::string text) {
    // An empty name comes back unchanged, so the index of the first character is never read out of
    // range.
    if (text.empty()) {
        return text;
    }
    // A single-byte first character is raised and the rest lowered, so "JANVIER" becomes
    // "Janvier". With a lead byte, the first two bytes form one character and are left alone, and
    // only bytes from index 2 on are lowered.
    if (!::IsDBCSLeadByte(static_cast<BYTE>(text[0]))) {
        ::CharUpperBuffA(text.data(), 1);
        if (text.size() > 1) {
            ::CharLowerBuffA(text.data() + 1, static_cast<DWORD>(text.size() - 1));
        }
    } else {
        if (text.size() > 2) {
            ::CharLowerBuffA(text.data() + 2, static_cast<DWORD>(text.size() - 2));
        }
    }
    return text;
}

RECT ToRect(const CalendarRect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}

SIZE TextSize(HDC dc, const std::string& text) {
    SIZE size{};
    ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

int FontHeight(HDC dc) {
    TEXTMETRICA metrics{};
    ::GetTextMetricsA(dc, &metrics);
    // Layout heights include the internal leading on top of the cell height.
    return metrics.tmHeight + metrics.tmInternalLeading;
}

// DT_NOPREFIX makes an '&' in a locale name print as itself instead of underlining the next
// character.
void DrawText(HDC dc, const std::string& text, RECT area, UINT format) {
    ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area, format | DT_NOPREFIX);
}

void HorizontalLine(HDC dc, int left, int right, int y) {
    ::MoveToEx(dc, left, y, nullptr);
    ::LineTo(dc, right, y);
}

// A push button with the menu arrow glyph, pointing left when `back`. The glyph comes black on
// white (DFC_MENU) and is combined onto the button face, mirrored for the back arrow.
void DrawArrowButton(HDC dc, RECT area, bool back) {
    ::DrawFrameControl(dc, &area, DFC_BUTTON, DFCS_BUTTONPUSH);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // A side of 4 pixels or less leaves no room for the 2-pixel inset on each side, so only the
    // bare button face is drawn.
    if (width <= 4 || height <= 4) {
        return;
    }
    UniqueHdc memory(::CreateCompatibleDC(dc));
    // The glyph bitmap is the button area less 2 pixels on every side.
    UniqueHbitmap glyph(::CreateCompatibleBitmap(dc, width - 4, height - 4));
    if (!memory || !glyph) {
        return;
    }
    SelectedObject selected(memory.get(), glyph.get());
    RECT glyphArea{0, 0, width - 4, height - 4};
    ::DrawFrameControl(memory.get(), &glyphArea, DFC_MENU, DFCS_MENUARROW);
    // A negative destination width in StretchBlt mirrors the glyph, which is drawn leftwards from
    // the right inset. SRCAND keeps the face colour under the white glyph pixels and darkens it
    // under the black arrow.
    if (back) {
        ::StretchBlt(dc, area.right - 3, area.top + 2, -(width - 4), height - 4, memory.get(), 0, 0, width - 4,
                     height - 4, SRCAND);
    } else {
        ::BitBlt(dc, area.left + 2, area.top + 2, width - 4, height - 4, memory.get(), 0, 0, SRCAND);
    }
}

// The local date in the C library's short date format of the current locale.
std::string ShortDateText(const DateValue& date) {
    std::tm time{};
    time.tm_year = date.year - 1900;
    time.tm_mon = date.month - 1;
    time.tm_mday = date.day;
    // The weekday count is shifted by one modulo 7 so a Monday-based 0 becomes tm's 1 and 6
    // becomes 0, Sunday, which %x may use.
    time.tm_wday = (WeekdayOfDate(date.year, date.month, date.day) + 1) % 7;
    char buffer[64] = {};
    // strftime returns 0 when the text does not fit in 64 bytes or is empty; the today line then
    // gets an empty date.
    if (std::strftime(buffer, sizeof buffer, "%x", &time) == 0) {
        return {};
    }
    return buffer;
}

} // namespace

// Only the message handlers are set up here; the window itself is made in Open. The shown month
// starts at the clamped first selection.
CDTPopup::CDTPopup(HWND picker, const DateValue& date)
    : m_picker(picker), m_selection(ClampCalendarDate(date)), m_shownYear(m_selection.year),
      m_shownMonth(m_selection.month) {
    OnMessage(WM_PAINT, [this](WPARAM, LPARAM) {
        PAINTSTRUCT paint{};
        const HDC dc = ::BeginPaint(Hwnd(), &paint);
        if (dc != nullptr) {
            Paint(dc);
            ::EndPaint(Hwnd(), &paint);
        }
        return LRESULT{0};
    });
    OnMessage(WM_KEYDOWN, [this](WPARAM key, LPARAM) {
        OnKeyDown(key);
        return LRESULT{0};
    });
    // The mouse is captured while open, so clicks outside the window arrive here too, with
    // coordinates beyond the client area that the hit test reports as Outside.
    OnMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM point) {
        OnButtonDown(GET_X_LPARAM(point), GET_Y_LPARAM(point));
        return LRESULT{0};
    });
    // The button-up decides whether the click also ends the calendar; its x is not needed.
    OnMessage(WM_LBUTTONUP, [this](WPARAM, LPARAM point) {
        OnButtonUp(GET_X_LPARAM(point), GET_Y_LPARAM(point));
        return LRESULT{0};
    });
    // The field keeps the focus and its dialog stays active.
    OnMessage(WM_MOUSEACTIVATE, [](WPARAM, LPARAM) { return LRESULT{MA_NOACTIVATE}; });
}

CDTPopup::~CDTPopup() = default;

bool CDTPopup::Open(POINT anchor) {
    // Registration runs once per process. If it fails, every later Open returns false.
    static const bool registered =
        CWindow::RegisterClass(kDatePopupClass, 0, ::LoadCursorA(nullptr, IDC_ARROW),
                               static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    // Opening an already open calendar fails and leaves the existing window as it is.
    if (!registered || Hwnd() != nullptr) {
        return false;
    }
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    // Today is taken once, at opening, and is not updated while the calendar stays open.
    m_today = {now.wYear, now.wMonth, now.wDay};
    // The order matters: the layout measures the names and uses the fonts, so both must exist
    // before ComputeLayout.
    LoadLocale();
    MakeDrawingObjects();
    ComputeLayout();

    // The frame is grown for the border so that the client area is exactly the computed layout
    // size.
    RECT frame{0, 0, m_layout.width, m_layout.Height()};
    ::AdjustWindowRectEx(&frame, WS_POPUP | WS_BORDER, FALSE, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Owning the popup by the field's top-level window keeps it above the dialog.
    const HWND owner = ::GetAncestor(m_picker, GA_ROOT);
    // Subtracting the width places the window's right edge at the anchor.
    if (!Create(kDatePopupClass, "", WS_POPUP | WS_BORDER, 0, anchor.x - width, anchor.y, width, height, owner)) {
        return false;
    }
    ::ShowWindow(Hwnd(), SW_SHOWNA);
    ::SetCapture(Hwnd());
    return true;
}

void CDTPopup::Close() {
    // m_closed is set before the field is told, so any Close or Select reached again while the
    // message is handled returns at once.
    if (m_closed || Hwnd() == nullptr) {
        return;
    }
    m_closed = true;
    // The capture is released only if this window still holds it.
    if (::GetCapture() == Hwnd()) {
        ::ReleaseCapture();
    }
    ::SendMessageA(m_picker, kDtpCalendarDate, static_cast<WPARAM>(-1), 0);
    // The window is destroyed only after the field has had its -1.
    Destroy();
}

void CDTPopup::LoadLocale() {
    const UserLocale locale;
    for (int month = 1; month <= 12; ++month) {
        m_monthNames[static_cast<size_t>(month - 1)] = Capitalised(locale.MonthName(month, false));
    }
    for (int day = 0; day < 7; ++day) {
        m_dayNames[static_cast<size_t>(day)] = Capitalised(locale.DayName(day, true));
    }
    m_firstWeekday = locale.FirstDayOfWeek();
    const std::string date = ShortDateText(m_today);
    // The short date of the opening day is the single insert in the resource text.
    m_todayText = FormatInserts(LoadResString(IDS_CALENDAR_TODAY), &date, 1);
}

void CDTPopup::MakeDrawingObjects() {
    const HWND dialog = ::GetParent(m_picker);
    // The field's parent supplies the font. A missing parent or a parent with no font falls back
    // to DEFAULT_GUI_FONT.
    HFONT dialogFont = dialog != nullptr ? reinterpret_cast<HFONT>(::SendMessageA(dialog, WM_GETFONT, 0, 0)) : nullptr;
    if (dialogFont == nullptr) {
        dialogFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    }
    LOGFONTA logFont{};
    ::GetObjectA(dialogFont, sizeof logFont, &logFont);
    // The dialog font is copied into a font the calendar owns, and the copy is then made bold for
    // the title and today line.
    m_font.reset(::CreateFontIndirectA(&logFont));
    logFont.lfWeight = FW_BOLD;
    m_boldFont.reset(::CreateFontIndirectA(&logFont));
    m_navyBrush.reset(::CreateSolidBrush(kNavy));
    m_navyPen.reset(::CreatePen(PS_SOLID, 1, kNavy));
    m_whiteBrush.reset(::CreateSolidBrush(RGB(255, 255, 255)));
    m_blackPen.reset(::CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
}

void CDTPopup::ComputeLayout() {
    // Text is measured on the screen DC. Without a DC the layout keeps its previous value.
    WindowDc screen(nullptr);
    if (!screen) {
        return;
    }
    const HDC dc = screen.get();
    int normalHeight = 0;
    int widestDay = 0;
    {
        SelectedObject font(dc, m_font.get());
        normalHeight = FontHeight(dc);
        for (const std::string& name : m_dayNames) {
            widestDay = std::max(widestDay, static_cast<int>(TextSize(dc, name).cx));
        }
    }
    int boldHeight = 0;
    int widestTitle = 0;
    {
        SelectedObject font(dc, m_boldFont.get());
        boldHeight = FontHeight(dc);
        for (const std::string& name : m_monthNames) {
            // Each month name is measured in bold with a four-digit year appended, as the title
            // shows it, so the widest title decides the width.
            widestTitle = std::max(widestTitle, static_cast<int>(TextSize(dc, name + " 2000").cx));
        }
    }
    m_layout = CalendarLayout::Make(normalHeight, boldHeight, widestDay, widestTitle);
}

void CDTPopup::Select(DateValue date) {
    if (m_closed) {
        return;
    }
    // The selection is clamped first, so the shown month and the date sent to the field are both
    // in range.
    date = ClampCalendarDate(date);
    const DateValue old = m_selection;
    m_selection = date;
    // A change of month repaints and erases the whole window. Within the same month only the old
    // and new cells are invalidated, without erasing, because PaintCell fills each cell itself.
    if (date.year != m_shownYear || date.month != m_shownMonth) {
        m_shownYear = date.year;
        m_shownMonth = date.month;
        ::InvalidateRect(Hwnd(), nullptr, TRUE);
    } else {
        InvalidateDay(old);
        InvalidateDay(date);
    }
    ::SendMessageA(m_picker, kDtpCalendarDate, static_cast<WPARAM>(date.year),
                   MAKELPARAM(static_cast<WORD>(date.month), static_cast<WORD>(date.day)));
}

void CDTPopup::InvalidateDay(const DateValue& day) {
    // The grid holds 42 consecutive days, so a date appears in it at most once; index i is row i /
    // 7 and column i % 7, for example 17 gives row 2, column 3.
    const auto grid = MonthGrid(m_shownYear, m_shownMonth, m_firstWeekday);
    for (size_t i = 0; i < grid.size(); ++i) {
        if (grid[i] == day) {
            RECT cell = ToRect(m_layout.Cell(static_cast<int>(i / 7), static_cast<int>(i % 7)));
            ::InvalidateRect(Hwnd(), &cell, FALSE);
        }
    }
}

void CDTPopup::OnKeyDown(WPARAM key) {
    // The field posts its key messages on to the calendar. Page Up and Page Down move by a month,
    // Left and Right by a day, Up and Down by a week, and Select follows the date into another
    // month when needed.
    switch (key) {
    case VK_RETURN:
    case VK_ESCAPE:
        Close();
        break;
    case VK_PRIOR:
        Select(StepMonths(m_selection, -1));
        break;
    case VK_NEXT:
        Select(StepMonths(m_selection, 1));
        break;
    case VK_LEFT:
        Select(StepDays(m_selection, -1));
        break;
    case VK_RIGHT:
        Select(StepDays(m_selection, 1));
        break;
    case VK_UP:
        Select(StepDays(m_selection, -7));
        break;
    case VK_DOWN:
        Select(StepDays(m_selection, 7));
        break;
    default:
        break;
    }
}

void CDTPopup::OnButtonDown(int x, int y) {
    const CalendarHitResult hit = HitTestCalendar(m_layout, x, y);
    switch (hit.hit) {
    case CalendarHit::Outside:
        Close();
        break;
    case CalendarHit::Back:
        Select(StepMonths(m_selection, -1));
        break;
    case CalendarHit::Forward:
        Select(StepMonths(m_selection, 1));
        break;
    case CalendarHit::Today:
        Select(m_today);
        break;
    case CalendarHit::Cell:
        // The cell's date is taken from the same grid that Paint uses, so clicking a grey day of a
        // neighbouring month selects it and switches the shown month.
        Select(MonthGrid(m_shownYear, m_shownMonth, m_firstWeekday)[static_cast<size_t>(hit.row * 7 + hit.column)]);
        break;
    case CalendarHit::Nothing:
        break;
    }
}

void CDTPopup::OnButtonUp(int, int y) {
    // Releasing the button anywhere below the day names, on the grid or the today line, closes the
    // calendar, so one click there both selects and ends.
    if (IsBelowDayNames(m_layout, y)) {
        Close();
    }
}

void CDTPopup::Paint(HDC dc) {
    const CalendarLayout& l = m_layout;
    const int width = l.width;
    // Transparent text lets names and numbers sit on the band, the circles and the white cells;
    // the old mode is restored at the end.
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);

    RECT band{0, 0, width, l.BandBottom()};
    ::FillRect(dc, &band, m_navyBrush.get());
    {
        SelectedObject font(dc, m_boldFont.get());
        ::SetTextColor(dc, RGB(255, 255, 255));
        const std::string title =
            m_monthNames[static_cast<size_t>(m_shownMonth - 1)] + " " + std::to_string(m_shownYear);
        DrawText(dc, title, ToRect(l.Title()), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    DrawArrowButton(dc, ToRect(l.BackArrow()), true);
    DrawArrowButton(dc, ToRect(l.ForwardArrow()), false);

    SelectedObject font(dc, m_font.get());
    SelectedObject pen(dc, m_blackPen.get());
    ::SetTextColor(dc, kDayNameColour);
    for (int column = 0; column < 7; ++column) {
        const RECT area{l.ColumnLeft(column), l.DayNamesTop(), l.ColumnLeft(column) + l.cell, l.DayNamesTop() + l.h};
        // The columns start at the locale's first weekday: with m_firstWeekday 6, column 0 shows
        // name 6 (Sunday) and column 1 shows name 0 (Monday).
        DrawText(dc, m_dayNames[static_cast<size_t>((m_firstWeekday + column) % 7)], area,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    HorizontalLine(dc, 5, width - 5, l.DayNamesLine());

    const auto grid = MonthGrid(m_shownYear, m_shownMonth, m_firstWeekday);
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 7; ++column) {
            PaintCell(dc, row, column, grid[static_cast<size_t>(row * 7 + column)]);
        }
    }

    // The rule sits one pixel above the today line.
    HorizontalLine(dc, 5, width - 5, l.TodayTop() - 1);
    {
        SelectedObject bold(dc, m_boldFont.get());
        ::SetTextColor(dc, RGB(0, 0, 0));
        DrawText(dc, m_todayText, ToRect(l.TodayLine()), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    ::SetBkMode(dc, oldMode);
}

void CDTPopup::PaintCell(HDC dc, int row, int column, const DateValue& day) {
    const RECT cell = ToRect(m_layout.Cell(row, column));
    ::FillRect(dc, &cell, m_whiteBrush.get());
    COLORREF colour = RGB(0, 0, 0);
    // The selected day is a navy disc with white digits and takes precedence over the grey used
    // for other months.
    if (day == m_selection) {
        SelectedObject brush(dc, m_navyBrush.get());
        SelectedObject pen(dc, m_navyPen.get());
        ::Ellipse(dc, cell.left, cell.top, cell.right, cell.bottom);
        colour = RGB(255, 255, 255);
    } else if (day.month != m_shownMonth || day.year != m_shownYear) {
        colour = kOtherMonthColour;
    }
    ::SetTextColor(dc, colour);
    DrawText(dc, std::to_string(day.day), cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

} // namespace kv
