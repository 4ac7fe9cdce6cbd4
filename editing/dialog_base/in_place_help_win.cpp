/*
 * Shows help text in a child pane of a dialog that scrolls by itself. SetText or a resize wraps
 * the text with LayoutPaneText at the client width and draws it once into a one-bit bitmap. Paint
 * copies that bitmap from the current shift, and a timer raises the offset one pixel per tick. A
 * note window placed against the pane is shown while unseen text remains and hidden otherwise.
 */
#include "editing/dialog_base/in_place_help_win.h"

#include <algorithm>

#include "editing/dialog_base/pane_text.h"
#include "framework/win/scoped_win.h"

namespace kv {

namespace {

// Measures and draws in the dialog's font and its bold and italic forms.
class PaneFonts final : public IPaneTextMeasure {
public:
    PaneFonts(HDC dc, HFONT base) : m_dc(dc), m_base(base) {}

    // Plain text uses the dialog font. The variants are kept in slots 1 (bold), 2 (italic) and 3
    // (both), created on first use and freed with this object at the end of Render.
    HFONT Font(PaneTextStyle style) {
        if (!style.bold && !style.italic) {
            return m_base;
        }
        UniqueHfont& slot = m_variants[(style.bold ? 1 : 0) + (style.italic ? 2 : 0)];
        if (!slot) {
            LOGFONTA logFont{};
            ::GetObjectA(m_base, sizeof logFont, &logFont);
            logFont.lfWeight = style.bold ? FW_BOLD : FW_NORMAL;
            logFont.lfItalic = style.italic ? TRUE : FALSE;
            slot.reset(::CreateFontIndirectA(&logFont));
        }
        // If a variant cannot be created, the base font is used instead.
        return slot ? slot.get() : m_base;
    }

    int TextWidth(std::string_view text, PaneTextStyle style) override {
        SelectedObject font(m_dc, Font(style));
        SIZE size{};
        ::GetTextExtentPoint32A(m_dc, text.data(), static_cast<int>(text.size()), &size);
        return size.cx;
    }

    int LineHeight(PaneTextStyle style) override {
        SelectedObject font(m_dc, Font(style));
        TEXTMETRICA metrics{};
        ::GetTextMetricsA(m_dc, &metrics);
        return metrics.tmHeight;
    }

private:
    HDC m_dc;
    HFONT m_base;
    UniqueHfont m_variants[4];
};

} // namespace

CInPlaceHelp::CInPlaceHelp() {
    OnMessage(WM_PAINT, [this](WPARAM, LPARAM) {
        Paint();
        return LRESULT{0};
    });
    OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) {
        if (id == kScrollTimerId) {
            Tick();
        }
        return LRESULT{0};
    });
    OnMessage(WM_SIZE, [this](WPARAM, LPARAM) {
        // The text is wrapped again at the new width and starts again from its top.
        Render();
        return LRESULT{0};
    });
    OnMessage(WM_MOVE, [this](WPARAM, LPARAM) {
        UpdateNote();
        return LRESULT{0};
    });
    // The timer is stopped and the bitmap and note are released while the window still exists.
    OnMessage(WM_DESTROY, [this](WPARAM, LPARAM) {
        ::KillTimer(Hwnd(), kScrollTimerId);
        m_bitmap.reset();
        m_note.Destroy();
        return LRESULT{0};
    });
}

bool CInPlaceHelp::Create(HWND dialog, const RECT& rect) {
    m_dialog = dialog;
    // The class's brush lives as long as the class, that is for the run.
    static const HBRUSH background = ::CreateSolidBrush(kInPlaceHelpBackground);
    RegisterClass(kInPlaceHelpClass, CS_HREDRAW | CS_VREDRAW, ::LoadCursorA(nullptr, IDC_ARROW), background);
    if (!CWindow::Create(kInPlaceHelpClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, WS_EX_CLIENTEDGE,
                         rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, dialog)) {
        return false;
    }
    m_note.Create(dialog);
    ::SetTimer(Hwnd(), kScrollTimerId, kScrollTimerMs, nullptr);
    return true;
}

int CInPlaceHelp::ClientHeight() const {
    RECT client{};
    ::GetClientRect(Hwnd(), &client);
    return client.bottom;
}

int CInPlaceHelp::Shift() const noexcept {
    // The text stays still until the offset passes the client height and then moves up one pixel
    // per tick: with a client height of 100 and an offset of 130, rows from 30 on are shown at the
    // top.
    return std::max(0, m_offset - ClientHeight());
}

void CInPlaceHelp::SetText(std::string text) {
    m_text = std::move(text);
    Render();
}

void CInPlaceHelp::Render() {
    // Every render restarts the scroll from the top and drops the previous bitmap.
    m_offset = 0;
    m_textHeight = 0;
    m_bitmap.reset();
    if (Hwnd() == nullptr) {
        return;
    }
    RECT client{};
    ::GetClientRect(Hwnd(), &client);
    // Text is laid out only when the pane is wider than both margins together.
    if (!m_text.empty() && client.right > 2 * kMargin) {
        UniqueHdc dc(::CreateCompatibleDC(nullptr));
        auto font = reinterpret_cast<HFONT>(::SendMessageA(m_dialog, WM_GETFONT, 0, 0));
        if (font == nullptr) {
            font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        }
        PaneFonts fonts(dc.get(), font);
        const PaneLayout layout =
            LayoutPaneText(m_text, client.right - 2 * kMargin, kMargin, fonts,
                           [](unsigned char c) { return ::IsDBCSLeadByte(c) != FALSE; });
        if (layout.height > 0) {
            // The bitmap is monochrome, as wide as the client area and as tall as the wrapped
            // text.
            m_bitmap.reset(::CreateBitmap(client.right, layout.height, 1, 1, nullptr));
        }
        // If the bitmap cannot be made, m_textHeight stays 0, so nothing is drawn and the note
        // never shows.
        if (m_bitmap) {
            m_textHeight = layout.height;
            SelectedObject bitmap(dc.get(), m_bitmap.get());
            {
                SelectedObject brush(dc.get(), ::GetStockObject(WHITE_BRUSH));
                ::PatBlt(dc.get(), 0, 0, client.right, layout.height, PATCOPY);
            }
            ::SetBkMode(dc.get(), TRANSPARENT);
            ::SetTextColor(dc.get(), RGB(0, 0, 0));
            for (const PanePiece& piece : layout.pieces) {
                SelectedObject pieceFont(dc.get(), fonts.Font(piece.style));
                ::TextOutA(dc.get(), piece.x, piece.y, piece.text.data(),
                           static_cast<int>(piece.text.size()));
            }
        }
    }
    // The note is hidden here; the next paint decides again through UpdateNote.
    m_note.Show(false);
    ::InvalidateRect(Hwnd(), nullptr, TRUE);
}

void CInPlaceHelp::Paint() {
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(Hwnd(), &paint);
    if (dc == nullptr) {
        return;
    }
    if (m_bitmap) {
        RECT client{};
        ::GetClientRect(Hwnd(), &client);
        UniqueHdc memory(::CreateCompatibleDC(dc));
        SelectedObject bitmap(memory.get(), m_bitmap.get());
        // White bits keep the background, black bits draw black.
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::SetBkColor(dc, RGB(255, 255, 255));
        // The copied height is cut to what is left of the text: with text 250 high, a shift of 200
        // and a client height of 100, only 50 rows are copied.
        const int shift = Shift();
        ::BitBlt(dc, 0, 0, client.right, std::min<int>(client.bottom, m_textHeight - shift), memory.get(), 0,
                 shift, SRCAND);
    }
    ::EndPaint(Hwnd(), &paint);
    // The note is checked again after every paint, so it follows the scroll.
    UpdateNote();
}

void CInPlaceHelp::UpdateNote() {
    if (Hwnd() == nullptr) {
        return;
    }
    // More text remains while the text is taller than the pane, the offset has not reached its
    // end, and the pane is visible.
    const bool more = m_textHeight > ClientHeight() && m_offset < m_textHeight && ::IsWindowVisible(Hwnd());
    if (more) {
        RECT pane{};
        ::GetWindowRect(Hwnd(), &pane);
        m_note.PlaceAgainst(pane);
    }
    m_note.Show(more);
}

void CInPlaceHelp::Tick() {
    // Scrolling stops once the offset reaches the text height.
    if (m_offset >= m_textHeight) {
        return;
    }
    ++m_offset;
    // Before the offset passes the client height nothing moves, so no repaint is asked for. For
    // text 300 high in a pane 100 high, ticks 101 to 300 each repaint, and the last one also hides
    // the note.
    if (m_offset > ClientHeight() || m_offset == m_textHeight) {
        ::InvalidateRect(Hwnd(), nullptr, TRUE);
    }
}

} // namespace kv
