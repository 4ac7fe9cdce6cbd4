/*
 * Implements the hotkey entry window. A per-window object, made on demand by the class's window
 * procedure, turns messages into calls on a HotkeyCapture state machine and paints the value it
 * holds as text. The focus drives the capture: gaining it starts the hook library's capture for
 * this window and installs the low-level hook, and losing it undoes both and drops a value that
 * has modifiers but no key. Keys reach OnKey from the queue, from the low-level hook's posted
 * messages or from the hook library's reports, depending on whether the low-level hook went in;
 * whole combinations arrive as WM_HOTKEY. Each value change goes through Notify, which may ask the
 * user about a conflict before sending EN_CHANGE to the parent.
 */
#include "editing/hotkey_entry/hotkey_ctrl_win.h"

#include "actions/output/keyboard_win.h"
#include "editing/hotkey_entry/hotkey_ctrl_hook_win.h"
#include "framework/win/data_exchange_win.h"
#include "framework/win/message_box_win.h"
#include "framework/win/procedure_guard_win.h"
#include "framework/win/resource_strings_win.h"
#include "framework/win/scoped_win.h"
#include "hooklib/hook_protocol.h"
#include "hooklib/kvhook.h"
#include "macros/keynames/hotkey_text.h"
#include "macros/keynames/key_name_table.h"
#include "macros/keynames/keyboard_names_win.h"
#include "resources/hotkey_entry_ids.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace kv {

namespace {

// Filled by SetHotKeyCtrlServices. Each member is tested before it is called, so a member left
// empty switches its feature off.
HotKeyCtrlServices g_services;

// StartCapture applies these hook library flags within the writable mask, and StopCapture writes
// the saved flags back.
constexpr uint32_t kCaptureFlags = kvhook::kFlagCapture | kvhook::kFlagGreedy;

} // namespace

void SetHotKeyCtrlServices(HotKeyCtrlServices services) {
    g_services = std::move(services);
}

bool RegisterHotKeyCtrlClass(HINSTANCE instance) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof(existing);
    // A class that is already registered counts as success, so calling this twice does no harm.
    if (::GetClassInfoExA(instance, kHotKeyCtrlClass, &existing) != 0) {
        return true;
    }
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    // Global: dialogs of the language library create their controls for that library's module.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &CMyHotKeyCtrl::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kHotKeyCtrlClass;
    // Losing a registration race to another caller also counts as success.
    return ::RegisterClassExA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

CMyHotKeyCtrl::CMyHotKeyCtrl(HWND hwnd) noexcept : m_hwnd(hwnd) {}

CMyHotKeyCtrl::~CMyHotKeyCtrl() = default;

LRESULT CALLBACK CMyHotKeyCtrl::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The object lives in GWLP_USERDATA. The first message that finds none creates it, which is
    // normally WM_NCCREATE; WM_NCDESTROY never creates one.
    auto* self = reinterpret_cast<CMyHotKeyCtrl*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self == nullptr) {
        if (message == WM_NCDESTROY) {
            return ::DefWindowProcA(hwnd, message, wParam, lParam);
        }
        self = new (std::nothrow) CMyHotKeyCtrl(hwnd);
        if (self == nullptr) {
            // FALSE from WM_NCCREATE makes window creation fail when the object cannot be
            // allocated; other messages fall back to default handling.
            return message == WM_NCCREATE ? FALSE : ::DefWindowProcA(hwnd, message, wParam, lParam);
        }
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Counts the calls into this object that are still running. A message box opened from Notify
    // pumps messages, so WM_NCDESTROY can arrive at depth 2 while Notify's call is at depth 1; the
    // object is then deleted only when that outer call returns to depth 0.
    ++self->m_depth;
    const LRESULT result = GuardedCall([&] { return self->Handle(message, wParam, lParam); }, LRESULT{0});
    --self->m_depth;
    // After WM_NCDESTROY the handle is dead. Clearing the slot keeps any later message from
    // finding this object.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->m_destroyed = true;
        self->m_hwnd = nullptr;
    }
    // A conflict question may still be open further up this window's calls when the window goes.
    if (self->m_destroyed && self->m_depth == 0) {
        delete self;
    }
    return result;
}

LRESULT CMyHotKeyCtrl::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        ::SetWindowLongPtrA(m_hwnd, GWL_EXSTYLE, ::GetWindowLongPtrA(m_hwnd, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
        // Takes the parent's font up front, so the text matches the dialog even before any
        // WM_SETFONT.
        if (create->hwndParent != nullptr) {
            SetFont(reinterpret_cast<HFONT>(::SendMessageA(create->hwndParent, WM_GETFONT, 0, 0)));
        }
        return ::DefWindowProcA(m_hwnd, message, wParam, lParam);
    }
    case WM_SETFONT:
        SetFont(reinterpret_cast<HFONT>(wParam));
        // The low word of lParam is WM_SETFONT's redraw flag.
        if (LOWORD(lParam) != 0) {
            ::InvalidateRect(m_hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case kHotKeyCtrlSetValue:
        m_capture.Set(Hotkey::Unpack(static_cast<uint32_t>(wParam)));
        // Only the first non-zero token is kept, so setting the value again with another token
        // leaves the owner unchanged.
        if (lParam != 0 && m_ownerToken == 0) {
            m_ownerToken = static_cast<uintptr_t>(lParam);
        }
        ::InvalidateRect(m_hwnd, nullptr, TRUE);
        return 0;
    case kHotKeyCtrlGetValue:
        return static_cast<LRESULT>(m_capture.Value().Pack());
    case WM_GETDLGCODE:
        // Tab is not claimed, so the dialog manager still uses it to move the focus.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
        ::SetFocus(m_hwnd);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        // With the low-level hook every key comes from the hook, in the order it happened; the queue's
        // copies of the keys it lets through would arrive late.
        if (!m_ownHook) {
            // Without the low-level hook the held modifiers are read from the system at the moment
            // the message is handled.
            OnKey(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam), GetHeldModifiers());
        }
        return 0;
    case kMsgCaptureHookKey:
        // Messages the hook posted before the capture ended can still arrive; m_capturing drops
        // them. The high word carries the held-modifier word that the hook tracked.
        if (m_ownHook && m_capturing) {
            OnKey(static_cast<uint32_t>(wParam & 0xFFFF), static_cast<uint32_t>(lParam),
                  static_cast<uint32_t>(wParam >> 16) & 0xFFFF);
        }
        return 0;
    case kvhook::kMsgKeyReport: {
        // The hook library reports every key; only the release of a Windows key matters here (it
        // completes the Windows key pressed alone). The low-level hook reports it already.
        const auto key = static_cast<uint32_t>(wParam & 0xFF);
        if (!m_ownHook && (wParam & kvhook::kKeyWordReleased) != 0 && (key == kVkLeftWin || key == kVkRightWin)) {
            OnKey(key, static_cast<uint32_t>(wParam), GetHeldModifiers());
        }
        return 0;
    }
    case WM_HOTKEY:
        OnHotkeyMessage(static_cast<uint32_t>(lParam));
        return 0;
    case WM_SETFOCUS:
        // The flag guards against starting the capture twice when the focus arrives again.
        if (!m_capturing) {
            StartCapture();
        }
        ::InvalidateRect(m_hwnd, nullptr, TRUE);
        return 0;
    case WM_KILLFOCUS:
        if (m_capturing) {
            // Passing true makes the state machine drop a value with modifiers but no key.
            StopCapture(true);
        }
        ::InvalidateRect(m_hwnd, nullptr, TRUE);
        return 0;
    case WM_DESTROY:
        if (m_capturing) {
            // Passing false keeps the value as it is, while the hooks stop targeting this window
            // before it goes.
            StopCapture(false);
        }
        return 0;
    case WM_ERASEBKGND:
        Erase(reinterpret_cast<HDC>(wParam));
        // Returning 1 tells the system that the background is erased.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        const HDC dc = ::BeginPaint(m_hwnd, &ps);
        if (dc != nullptr) {
            // fErase is set when the background still needs erasing, so it is filled here.
            if (ps.fErase) {
                Erase(dc);
            }
            Paint(dc);
            ::EndPaint(m_hwnd, &ps);
        }
        return 0;
    }
    default:
        return ::DefWindowProcA(m_hwnd, message, wParam, lParam);
    }
}

void CMyHotKeyCtrl::SetFont(HFONT font) {
    m_font = font;
    LOGFONTA logFont{};
    if (font != nullptr && ::GetObjectA(font, sizeof(logFont), &logFont) == sizeof(logFont) &&
        logFont.lfHeight != 0) {
        // A negative lfHeight gives the character height, so for example -11 gives a caret 11
        // pixels high.
        m_caretHeight = std::abs(logFont.lfHeight);
        return;
    }
    // No font, or one that leaves its height to the system: measure.
    const WindowDc dc(m_hwnd);
    TEXTMETRICA metrics{};
    if (dc) {
        // Falls back to the stock system font. If the metrics cannot be read, the caret height
        // stays unchanged.
        const SelectedObject selected(dc.get(), font != nullptr ? font : ::GetStockObject(SYSTEM_FONT));
        if (::GetTextMetricsA(dc.get(), &metrics) != 0) {
            m_caretHeight = metrics.tmHeight;
        }
    }
}

void CMyHotKeyCtrl::StartCapture() {
    // The hook library captures for this window: whole combinations arrive as WM_HOTKEY, every key as
    // a report. What it did before is given back when the capture ends.
    m_savedHookFlags = HookFlagsChange(kCaptureFlags, kvhook::kWritableFlags);
    // The hook library flags are saved before it starts, so that StopCapture can restore them.
    HookStart(KvHookWindowArg(m_hwnd));
    KeyObserverSet(KvHookWindowArg(m_hwnd));
    // This is set before the low-level hook is installed, because its posted keys are dropped
    // while m_capturing is false.
    m_capturing = true;
    // A width of 0 gives the system's default caret width.
    if (::CreateCaret(m_hwnd, nullptr, 0, m_caretHeight) != 0) {
        ::ShowCaret(m_hwnd);
    }
    // If the install fails, m_ownHook stays false, and keys then come from the queue and from the
    // hook library's reports.
    m_ownHook = InstallCaptureHook(m_hwnd);
}

void CMyHotKeyCtrl::StopCapture(bool focusLost) {
    ::HideCaret(m_hwnd);
    ::DestroyCaret();
    KeyObserverStop();
    HookStop();
    // Only the writable bits are written back, masked on both sides.
    HookFlagsChange(m_savedHookFlags & kvhook::kWritableFlags, kvhook::kWritableFlags);
    m_capturing = false;
    if (focusLost) {
        m_capture.OnCaptureEnd();
    }
    // This removes the hook only if it still serves this window, so another control's hook is left
    // alone.
    RemoveCaptureHook(m_hwnd);
    m_ownHook = false;
}

void CMyHotKeyCtrl::OnKey(uint32_t key, uint32_t flags, uint32_t heldModifiers) {
    // While the conflict question is open, keys belong to the message box.
    if (m_asking) {
        return;
    }
    const CaptureResult result = m_capture.OnKey(key, flags, heldModifiers);
    if (result.repaint) {
        ::InvalidateRect(m_hwnd, nullptr, TRUE);
    }
    if (result.notify) {
        Notify();
    }
}

void CMyHotKeyCtrl::OnHotkeyMessage(uint32_t lParam) {
    if (m_asking) {
        return;
    }
    const Hotkey hotkey = HotkeyCapture::FromHotkeyMessage(lParam);
    // An unset greedy-mode service counts as greedy mode on. The availability test runs only when
    // greedy mode is off, so with it on every whole combination is taken.
    const bool greedy = !g_services.greedyMode || g_services.greedyMode();
    if (!greedy && g_services.availabilityTest && !g_services.availabilityTest(m_hwnd, hotkey)) {
        return;
    }
    m_capture.Take(hotkey);
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
    Notify();
}

void CMyHotKeyCtrl::Notify() {
    const Hotkey value = m_capture.Value();
    // The conflict check needs an owner token, a non-empty value and a findConflict service.
    // Without any of these the change notification is sent straight away.
    if (m_ownerToken != 0 && !value.IsNone() && g_services.findConflict) {
        if (const std::optional<std::string> user = g_services.findConflict(value, m_ownerToken)) {
            // The question's box takes the focus, which ends the capture; keys typed meanwhile belong
            // to the box.
            m_asking = true;
            SuspendCaptureHook(true);
            const int answer =
                ProgramMessageBox(::GetParent(m_hwnd), IDS_HOTKEY_TAKEN, MB_YESNO | MB_ICONWARNING, {*user});
            m_asking = false;
            // Destroyed while the box was open: the object still exists because of m_depth, but
            // the window is gone, so no notification is sent.
            if (m_destroyed) {
                return;
            }
            // The box usually took the focus, so StopCapture has already removed the hook and
            // cleared m_ownHook; the hook is only resumed if it still serves this control.
            if (m_ownHook) {
                SuspendCaptureHook(false);
            }
            // After Yes the value stays. After No it is cleared. EN_CHANGE is sent in both cases.
            if (answer == IDNO) {
                m_capture.Clear();
                ::InvalidateRect(m_hwnd, nullptr, TRUE);
            }
        }
    }
    ::SendMessageA(::GetParent(m_hwnd), WM_COMMAND,
                   MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(m_hwnd)), EN_CHANGE),
                   reinterpret_cast<LPARAM>(m_hwnd));
}

std::string CMyHotKeyCtrl::Text() const {
    const ResourceModuleStrings strings;
    const Hotkey value = m_capture.Value();
    // An all-zero value shows the resource string for no hotkey instead of a key name.
    if (value.key == 0 && value.modifiers == 0) {
        return strings.Load(IDS_HOTKEY_NONE);
    }
    return HotkeyNamer(CustomKeyNames(), SystemKeyboard(), strings).HotkeyText(value, true);
}

void CMyHotKeyCtrl::Erase(HDC dc) {
    // The caret is hidden while drawing, so the fill does not paint over it.
    if (m_capturing) {
        ::HideCaret(m_hwnd);
    }
    RECT client{};
    ::GetClientRect(m_hwnd, &client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
    if (m_capturing) {
        ::ShowCaret(m_hwnd);
    }
}

void CMyHotKeyCtrl::Paint(HDC dc) {
    if (m_capturing) {
        ::HideCaret(m_hwnd);
    }
    RECT area{};
    ::GetClientRect(m_hwnd, &area);
    ::InflateRect(&area, -1, -1);
    const std::string text = Text();
    {
        const SelectedObject font(dc, m_font != nullptr ? m_font : ::GetStockObject(SYSTEM_FONT));
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        RECT measured = area;
        // DT_NOPREFIX shows an ampersand in a key name as it is.
        constexpr UINT kFormat = DT_SINGLELINE | DT_NOPREFIX;
        ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measured, kFormat | DT_CALCRECT);
        ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area, kFormat);
        // DT_CALCRECT measured the same text in `measured`, and its right edge puts the caret just
        // after the text.
        if (m_capturing) {
            ::SetCaretPos(text.empty() ? area.left : measured.right, area.top);
        }
    }
    if (m_capturing) {
        ::ShowCaret(m_hwnd);
    }
}

void DDX_HotKeyCtrl(CDataExchange& dx, int id, Hotkey& value, uintptr_t ownerToken) {
    // Loading sends the value and the owner token to the control. Saving reads the value back and
    // never fails validation.
    const HWND control = dx.PrepareCtrl(id);
    if (dx.SaveAndValidate()) {
        value = Hotkey::Unpack(static_cast<uint32_t>(::SendMessageA(control, kHotKeyCtrlGetValue, 0, 0)));
    } else {
        ::SendMessageA(control, kHotKeyCtrlSetValue, static_cast<WPARAM>(value.Pack()),
                       static_cast<LPARAM>(ownerToken));
    }
}

} // namespace kv
