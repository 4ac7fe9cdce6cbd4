#pragma once
// The low-level keyboard hook of a capturing hotkey entry control. It lets the modifier keys and Tab
// through and swallows every other key, so that Enter, Escape, Alt combinations and keys the system
// reserves reach the control instead of the dialog or the system. It only posts each key to the control
// and returns at once: the control handles the key (and may ask the user something) from its own
// queue, never inside the hook, which would hold the keyboard of the whole system.

#include <windows.h>

#include <cstdint>

namespace kv {

// Posted to the capturing control for every key event the hook sees, in order (modifiers too, which
// still go on to the system; not Tab, and not the program's own injected events): wParam = virtual key (bits 0-15; 0xFF for a key without one) and the
// held-modifier word after the event (bits 16-31); lParam = key-message flags (scan code 16-23,
// extended key 24, for a release 30 and 31).
inline constexpr UINT kMsgCaptureHookKey = WM_APP + 0x3F0;

// Installs the hook on the calling thread (which must pump messages) for `control`; true when it runs.
// One hook serves one control at a time: installing for another control moves it there.
bool InstallCaptureHook(HWND control) noexcept;
// Removes the hook if it serves `control`.
void RemoveCaptureHook(HWND control) noexcept;
// While suspended the hook lets every key through (the control asks the user something).
void SuspendCaptureHook(bool suspended) noexcept;
// The control the hook serves, or null.
HWND CaptureHookControl() noexcept;

} // namespace kv
