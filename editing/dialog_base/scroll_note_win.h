#pragma once
// CScrollNote: the small white window that says, while the in-place help pane's text is too long
// for it, that more text follows (string 10086). A popup owned by the dialog, placed against the
// pane's bottom right corner and drawn in the dialog's font.

#include <windows.h>

#include <string>

#include "framework/win/window_win.h"

namespace kv {

inline constexpr char kScrollNoteClass[] = "Keyvane_ScrollNote";

class CScrollNote : public CWindow {
public:
    // Loads its text once.
    CScrollNote();

    // Creates the (hidden) note owned by `dialog`.
    bool Create(HWND dialog);
    // Sizes the note to its text and puts it inside the bottom right corner of `pane` (screen).
    void PlaceAgainst(const RECT& pane);
    // Shows it without activating it, or hides it.
    void Show(bool show);

    const std::string& Text() const noexcept { return m_text; }

private:
    HFONT Font() const;
    void Paint();

    std::string m_text;
    HWND m_dialog = nullptr;
};

} // namespace kv
