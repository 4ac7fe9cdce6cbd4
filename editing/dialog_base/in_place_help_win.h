#pragma once
// CInPlaceHelp: the pale yellow pane at the bottom of a dialog with in-place help. It draws its
// text word-wrapped (with the markup of pane_text.h) in the dialog's font into a monochrome bitmap
// and combines that with its background. A text higher than the pane first stands still for as
// many ticks as the pane is high, then moves up one pixel per tick (timer 1, 100 ms) until its end
// is in view; until then the scroll note says that more follows.

#include <windows.h>

#include <string>

#include "editing/dialog_base/scroll_note_win.h"
#include "framework/win/handle_win.h"
#include "framework/win/window_win.h"

namespace kv {

inline constexpr char kInPlaceHelpClass[] = "Keyvane_InPlaceHelp";
inline constexpr COLORREF kInPlaceHelpBackground = RGB(255, 255, 225);

class CInPlaceHelp : public CWindow {
public:
    static constexpr UINT_PTR kScrollTimerId = 1;
    static constexpr UINT kScrollTimerMs = 100;
    static constexpr int kMargin = 5;

    CInPlaceHelp();

    // Creates the pane as a child of `dialog` at `rect` (client coordinates), with its scroll note.
    bool Create(HWND dialog, const RECT& rect);
    // Shows `text` from its start.
    void SetText(std::string text);

    const std::string& Text() const noexcept { return m_text; }
    int TextHeight() const noexcept { return m_textHeight; }
    int ScrollOffset() const noexcept { return m_offset; }
    // How far the text is drawn shifted up: the offset beyond the pane's height.
    int Shift() const noexcept;
    const CScrollNote& Note() const noexcept { return m_note; }

private:
    void Render();
    void Paint();
    void Tick();
    void UpdateNote();
    int ClientHeight() const;

    std::string m_text;
    int m_textHeight = 0;
    int m_offset = 0;
    UniqueHbitmap m_bitmap; // the wrapped text, black on white, as wide as the pane
    CScrollNote m_note;
    HWND m_dialog = nullptr;
};

} // namespace kv
