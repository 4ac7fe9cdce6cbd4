/*
 * Opens the clipboard with retries. The destructor closes it only when an open succeeded.
 */
#include "framework/win/scoped_win.h"

namespace kv {

ClipboardSession::ClipboardSession(HWND owner, int attempts, DWORD delayMs) noexcept {
    for (int i = 0; i < attempts; ++i) {
        if (::OpenClipboard(owner)) {
            m_open = true;
            return;
        }
        // With ten attempts, a failure sleeps nine times, never after the last try.
        if (i + 1 < attempts) {
            ::Sleep(delayMs);
        }
    }
}

ClipboardSession::~ClipboardSession() {
    if (m_open) {
        ::CloseClipboard();
    }
}

} // namespace kv
