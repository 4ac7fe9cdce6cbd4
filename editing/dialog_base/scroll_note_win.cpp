/*
 * Draws the note's single string word-wrapped in the dialog's font on a white bordered popup.
 * PlaceAgainst measures the text wrapped at a third of the pane's width, but no less than 40
 * pixels. It then moves the popup so that its bottom right corner sits 2 pixels inside the pane's.
 * Paint draws with the same format flags and padding, so the measured size fits what is drawn.
 */
#include "editing/dialog_base/scroll_note_win.h"

#include <algorithm>

#include "framework/win/resource_module_win.h"
#include "framework/win/scoped_win.h"
#include "resources/dialog_ids.h"

namespace kv {

namespace {
constexpr UINT kTextFormat = DT_WORDBREAK | DT_NOPREFIX;
constexpr int kPadding = 2;
} // namespace

// The string is loaded once here; PlaceAgainst and Paint both read it.
CScrollNote::CScrollNote() : m_text(LoadResString(IDS_SCROLL_NOTE)) {
    OnMessage(WM_PAINT, [this](WPARAM, LPARAM) {
        Paint();
        return LRESULT{0};
    });
}

bool CScrollNote::Create(HWND dialog) {
    m_dialog = dialog;
    RegisterClass(kScrollNoteClass, CS_HREDRAW | CS_VREDRAW, ::LoadCursorA(nullptr, IDC_ARROW),
                  static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    return CWindow::Create(kScrollNoteClass, "", WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW, 0, 0, 0, 0, dialog);
}

HFONT CScrollNote::Font() const {
    // When the dialog has no font set, WM_GETFONT returns null and the stock GUI font is used
    // instead.
    const auto font = reinterpret_cast<HFONT>(::SendMessageA(m_dialog, WM_GETFONT, 0, 0));
    return font != nullptr ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

void CScrollNote::PlaceAgainst(const RECT& pane) {
    if (Hwnd() == nullptr) {
        return;
    }
    // DT_CALCRECT only measures: it sets right and bottom to the wrapped text's extent. A pane 300
    // wide wraps at 100 pixels.
    RECT text{0, 0, std::max<LONG>((pane.right - pane.left) / 3, 40), 0};
    {
        WindowDc dc(Hwnd());
        SelectedObject font(dc.get(), Font());
        ::DrawTextA(dc.get(), m_text.c_str(), static_cast<int>(m_text.size()), &text,
                    kTextFormat | DT_CALCRECT);
    }
    // Padding and border are added on both sides: a 100×26 text with padding 2 and border 1 gives
    // a 106×32 note.
    const int border = ::GetSystemMetrics(SM_CXBORDER);
    const int width = text.right + 2 * (kPadding + border);
    const int height = text.bottom + 2 * (kPadding + border);
    ::SetWindowPos(Hwnd(), nullptr, pane.right - width - 2, pane.bottom - height - 2, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void CScrollNote::Show(bool show) {
    // ShowWindow is called only when the visibility actually changes, and SW_SHOWNA leaves the
    // focus in the dialog.
    if (Hwnd() != nullptr && (::IsWindowVisible(Hwnd()) != FALSE) != show) {
        ::ShowWindow(Hwnd(), show ? SW_SHOWNA : SW_HIDE);
    }
}

void CScrollNote::Paint() {
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(Hwnd(), &paint);
    if (dc == nullptr) {
        return;
    }
    RECT client;
    ::GetClientRect(Hwnd(), &client);
    ::InflateRect(&client, -kPadding, -kPadding);
    {
        SelectedObject font(dc, Font());
        ::SetBkMode(dc, TRANSPARENT);
        ::DrawTextA(dc, m_text.c_str(), static_cast<int>(m_text.size()), &client, kTextFormat);
    }
    ::EndPaint(Hwnd(), &paint);
}

} // namespace kv
