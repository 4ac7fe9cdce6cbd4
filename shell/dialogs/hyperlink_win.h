#pragma once
// CHyperLink: a static control whose window text (an address or a path) is opened with the shell
// when it is clicked, drawn in blue with a hand cursor (cursor 1001 of the language library). The
// owner binds it to a notifying static (SS_NOTIFY) of its template and passes the control's
// WM_CTLCOLORSTATIC on to CtlColor.

#include <windows.h>

#include "framework/win/handle_win.h"

namespace kv {

class CHyperLink {
public:
    // Loads the hand cursor; it is destroyed with the control's window.
    CHyperLink();
    ~CHyperLink();
    CHyperLink(const CHyperLink&) = delete;
    CHyperLink& operator=(const CHyperLink&) = delete;

    // Takes over the static control `control` (subclassing it); false when it could not.
    bool Attach(HWND control);
    HWND Hwnd() const noexcept { return m_hwnd; }
    HCURSOR Cursor() const noexcept { return m_cursor.get(); }

    // The control's colours: blue text on the dialog's background; returns the brush to paint with.
    static HBRUSH CtlColor(HDC dc) noexcept;

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR data);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Open() const;

    UniqueHcursor m_cursor;
    HWND m_hwnd = nullptr;
};

} // namespace kv
