#pragma once
// CInputDisplayer: the input prompt's preview line. It shows the current field's answer in quotes,
// bold, underlined and red, centred at the top, with the text before it to its left and the text
// after it to its right (other answers in quotes and bold), as far as the control is wide. It draws
// into an off-screen bitmap and repaints every 50 ms, so that it follows the typing.

#include <windows.h>

#include <functional>
#include <string>

#include "editing/input_prompt/input_prompt.h"
#include "framework/win/handle_win.h"
#include "framework/win/window_win.h"

namespace kv {

inline constexpr char kInputDisplayerClass[] = "Keyvane_InputDisplayer";

class CInputDisplayer : public CWindow {
public:
    static constexpr UINT_PTR kRepaintTimerId = 1;
    static constexpr UINT kRepaintTimerMs = 50;
    static constexpr COLORREF kFieldColour = RGB(255, 0, 0);

    CInputDisplayer();
    ~CInputDisplayer() override { Destroy(); } // while the handlers' members live
    CInputDisplayer(const CInputDisplayer&) = delete;
    CInputDisplayer& operator=(const CInputDisplayer&) = delete;

    // Takes the place of the dialog's control `placeholder` (same id, rectangle and font) and shows
    // `text`. `currentField` saves the answer being typed and gives the current field (-1: none).
    bool Create(HWND placeholder, const InputPromptText& text, std::function<int()> currentField);

    // What the last painting drew, left to right.
    const std::string& DrawnLine() const noexcept { return m_drawn; }

private:
    void Render();
    int DrawSegment(const PreviewSegment& segment, int x, bool endsAtX);
    void MakeFonts(HFONT dialogFont);

    const InputPromptText* m_text = nullptr;
    std::function<int()> m_currentField;
    UniqueHfont m_normal;
    UniqueHfont m_bold;
    UniqueHfont m_boldUnderlined;
    UniqueHbitmap m_bitmap;
    UniqueHdc m_dc; // after the bitmap: the device context goes first, giving the bitmap free
    HGDIOBJ m_initialBitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::string m_drawn;
};

} // namespace kv
