/*
 * Finds a visible message box of a given process by walking the top-level windows, and reads its
 * message text, caption, help context and whether it shows an icon. MessageBoxCloser starts its
 * thread in the constructor, and that thread polls every 20 ms until the timeout. On the first box
 * it finds, the thread stores what the box showed in m_seen, posts a press of the chosen button
 * and ends. Result() and the destructor both join the thread first, so m_seen is read only after
 * the thread can no longer write it.
 */
#include "framework/message_box_watcher_win.h"

namespace kv_test {

namespace {
constexpr int kMessageTextId = 0xFFFF; // the static control that holds a message box's text

std::string Text(HWND window) {
    char buffer[4096] = {};
    const int length = ::GetWindowTextA(window, buffer, sizeof(buffer));
    // GetWindowTextA returns 0 when the text is empty or cannot be read, and the clamp keeps a
    // negative length out of the size_t cast; longer text is cut to 4095 characters by the buffer.
    return std::string(buffer, static_cast<size_t>(length > 0 ? length : 0));
}

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    char className[32] = {};
    ::GetClassNameA(window, className, sizeof(className));
    // "#32770" is the system dialog class, and the visibility and text-control checks skip other
    // dialogs of this process; returning FALSE stops EnumWindows at the first match.
    if (pid == search.processId && ::IsWindowVisible(window) && std::string(className) == "#32770" &&
        ::GetDlgItem(window, kMessageTextId) != nullptr) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindIcon(HWND child, LPARAM param) {
    char className[32] = {};
    ::GetClassNameA(child, className, sizeof(className));
    // An icon picture is a Static control whose style type bits equal SS_ICON, and the walk stops
    // at the first one found.
    if (::lstrcmpiA(className, "Static") == 0 &&
        (::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        *reinterpret_cast<bool*>(param) = true;
        return FALSE;
    }
    return TRUE;
}
} // namespace

HWND FindMessageBox(DWORD processId) {
    Search search{processId, nullptr};
    ::EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

SeenMessageBox ReadMessageBox(HWND box) {
    SeenMessageBox seen;
    seen.text = Text(::GetDlgItem(box, kMessageTextId));
    seen.caption = Text(box);
    seen.helpContext = ::GetWindowContextHelpId(box);
    ::EnumChildWindows(box, &FindIcon, reinterpret_cast<LPARAM>(&seen.hasIcon));
    return seen;
}

MessageBoxCloser::MessageBoxCloser(int button, DWORD timeoutMs) {
    m_thread = std::thread([this, button, timeoutMs] {
        const DWORD start = ::GetTickCount();
        // Unsigned subtraction keeps the elapsed time right even when the tick counter wraps past
        // its maximum.
        while (::GetTickCount() - start < timeoutMs) {
            if (HWND box = FindMessageBox(::GetCurrentProcessId())) {
                m_seen = ReadMessageBox(box);
                ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                return;
            }
            ::Sleep(20);
        }
    });
}

MessageBoxCloser::~MessageBoxCloser() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::optional<SeenMessageBox> MessageBoxCloser::Result() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Stays nullopt when the timeout passed without a box.
    return m_seen;
}

} // namespace kv_test
