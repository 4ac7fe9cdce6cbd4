/*
 * Draws a one-line preview of an input prompt centred on the field being answered. It draws into
 * an offscreen bitmap, and WM_PAINT copies that bitmap to the window. Create replaces a dialog
 * placeholder with this window at the same place, id and z-order position, builds three fonts from
 * the dialog's font and starts a timer that invalidates the window on each tick. Each paint calls
 * Render, which puts the current field in the middle and lays the text before it leftwards and the
 * text after it rightwards until the window edges. The prompt text is held by pointer and read on
 * every paint, so it must outlive the window.
 */
#include "editing/input_prompt/input_displayer_win.h"

#include "framework/win/scoped_win.h"

#include <utility>
#include <vector>

namespace kv {

namespace {

// Pairs BeginPaint with EndPaint for the lifetime of one WM_PAINT handler.
class PaintScope {
public:
    explicit PaintScope(HWND window) noexcept : m_window(window) { ::BeginPaint(window, &m_paint); }
    ~PaintScope() { ::EndPaint(m_window, &m_paint); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const noexcept { return m_paint.hdc; }

private:
    HWND m_window;
    PAINTSTRUCT m_paint{};
};

} // namespace

CInputDisplayer::CInputDisplayer() {
    OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) {
        // Each tick repaints, so a change of the current field shows up without any other message.
        if (id == kRepaintTimerId) {
            ::InvalidateRect(Hwnd(), nullptr, FALSE);
        }
        return LRESULT{0};
    });
    // Nothing is erased here, because the copy in WM_PAINT covers the client area measured at
    // creation.
    OnMessage(WM_ERASEBKGND, [](WPARAM, LPARAM) { return LRESULT{1}; });
    OnMessage(WM_PAINT, [this](WPARAM, LPARAM) {
        // Render draws into the memory DC only, so it runs before BeginPaint.
        Render();
        const PaintScope paint(Hwnd());
        if (m_dc) {
            ::BitBlt(paint.dc(), 0, 0, m_width, m_height, m_dc.get(), 0, 0, SRCCOPY);
        }
        return LRESULT{0};
    });
    OnMessage(WM_DESTROY, [this](WPARAM, LPARAM) {
        ::KillTimer(Hwnd(), kRepaintTimerId);
        if (m_dc && m_initialBitmap != nullptr) {
            ::SelectObject(m_dc.get(), m_initialBitmap); // the bitmap is free to be deleted
        }
        return LRESULT{0};
    });
}

bool CInputDisplayer::Create(HWND placeholder, const InputPromptText& text,
                             std::function<int()> currentField) {
    const HWND dialog = ::GetParent(placeholder);
    if (placeholder == nullptr || dialog == nullptr) {
        return false;
    }
    RECT rect{};
    ::GetWindowRect(placeholder, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    const int id = ::GetDlgCtrlID(placeholder);
    // The previous sibling is recorded before the placeholder goes, so the new window can take its
    // place in the z-order and tab order.
    const HWND after = ::GetWindow(placeholder, GW_HWNDPREV);
    ::DestroyWindow(placeholder);

    m_text = &text;
    m_currentField = std::move(currentField);
    if (!RegisterClass(kInputDisplayerClass, CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW),
                       nullptr) ||
        !CWindow::Create(kInputDisplayerClass, "", WS_CHILD | WS_VISIBLE, 0, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, dialog,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)))) {
        return false;
    }
    ::SetWindowPos(Hwnd(), after != nullptr ? after : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    MakeFonts(reinterpret_cast<HFONT>(::SendMessageA(dialog, WM_GETFONT, 0, 0)));

    RECT client{};
    ::GetClientRect(Hwnd(), &client);
    // The bitmap size is fixed here, at the client size found at creation.
    m_width = client.right;
    m_height = client.bottom;
    const WindowDc screen(Hwnd());
    m_dc.reset(::CreateCompatibleDC(screen.get()));
    m_bitmap.reset(::CreateCompatibleBitmap(screen.get(), m_width, m_height));
    // If either creation failed, Render returns at once and WM_PAINT copies nothing.
    if (m_dc && m_bitmap) {
        m_initialBitmap = ::SelectObject(m_dc.get(), m_bitmap.get());
        ::SetBkMode(m_dc.get(), TRANSPARENT);
    }
    ::SetTimer(Hwnd(), kRepaintTimerId, kRepaintTimerMs, nullptr);
    return true;
}

void CInputDisplayer::MakeFonts(HFONT dialogFont) {
    LOGFONTA font{};
    // Falls back to DEFAULT_GUI_FONT when the dialog has no font or its font cannot be read.
    if (dialogFont == nullptr || ::GetObjectA(dialogFont, sizeof font, &font) == 0) {
        ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    }
    m_normal.reset(::CreateFontIndirectA(&font));
    // The changes build on each other: normal, then bold, then bold and underlined.
    font.lfWeight = FW_BOLD;
    m_bold.reset(::CreateFontIndirectA(&font));
    font.lfUnderline = TRUE;
    m_boldUnderlined.reset(::CreateFontIndirectA(&font));
}

// Draws `segment` ending at x (leftwards) or starting at x (rightwards); returns its other end.
int CInputDisplayer::DrawSegment(const PreviewSegment& segment, int x, bool endsAtX) {
    // Literal text uses the normal font, an answer uses bold, and any other style uses bold
    // underlined.
    const HFONT font = segment.style == PreviewSegment::Style::Literal  ? m_normal.get()
                       : segment.style == PreviewSegment::Style::Answer ? m_bold.get()
                                                                        : m_boldUnderlined.get();
    const SelectedObject selected(m_dc.get(), font);
    SIZE size{};
    const int length = static_cast<int>(segment.text.size());
    ::GetTextExtentPoint32A(m_dc.get(), segment.text.c_str(), length, &size);
    // For example, a segment 40 pixels wide drawn leftwards from x 100 sits at 60 to 100, and 60
    // is returned.
    const int left = endsAtX ? x - size.cx : x;
    ::TextOutA(m_dc.get(), left, 0, segment.text.c_str(), length);
    return endsAtX ? left : x + size.cx;
}

void CInputDisplayer::Render() {
    if (!m_dc || !m_bitmap || m_text == nullptr) {
        return;
    }
    const RECT all{0, 0, m_width, m_height};
    ::FillRect(m_dc.get(), &all, ::GetSysColorBrush(COLOR_BTNFACE));
    // m_drawn collects the text actually drawn, in reading order. It stays empty when there is no
    // valid current field.
    m_drawn.clear();
    const int k = m_currentField ? m_currentField() : -1;
    if (k < 0 || k >= m_text->FieldCount()) {
        return;
    }
    const PreviewSegment field = m_text->PreviewField(k);
    SIZE size{};
    {
        const SelectedObject selected(m_dc.get(), m_boldUnderlined.get());
        ::GetTextExtentPoint32A(m_dc.get(), field.text.c_str(), static_cast<int>(field.text.size()), &size);
    }
    // For example, a window 200 wide and a field 50 wide put the field's left edge at 75.
    const int fieldLeft = (m_width - size.cx) / 2;
    ::SetTextColor(m_dc.get(), kFieldColour);
    const int fieldRight = DrawSegment(field, fieldLeft, false);

    ::SetTextColor(m_dc.get(), ::GetSysColor(COLOR_BTNTEXT));
    std::string left;
    int x = fieldLeft;
    for (const PreviewSegment& segment : m_text->PreviewLeft(k)) {
        // Stops once the left edge is reached. The last segment drawn may be cut off by the edge.
        if (x <= 0) {
            break;
        }
        x = DrawSegment(segment, x, true);
        // The segments come outwards from the field, so each one is prepended to restore reading
        // order.
        left.insert(0, segment.text);
    }
    std::string right;
    x = fieldRight;
    for (const PreviewSegment& segment : m_text->PreviewRight(k)) {
        if (x >= m_width) {
            break;
        }
        x = DrawSegment(segment, x, false);
        right += segment.text;
    }
    m_drawn = left + field.text + right;
}

} // namespace kv
