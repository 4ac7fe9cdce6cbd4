#pragma once
// The hotkey entry control: a window class of its own that dialog templates name as a custom control.
// While it has the focus it captures every key the hook library and a low-level keyboard hook can see
// (Windows keys alone or as modifiers, keys without a virtual-key code, Enter, Escape, Alt combinations)
// and shows the combination as text. It asks the user when the combination already belongs to another
// owner. Dialogs exchange its value with the set-value and get-value messages or DDX_HotKeyCtrl.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "editing/hotkey_entry/hotkey_capture.h"
#include "macros/hotkey.h"

namespace kv {

class CDataExchange;

inline constexpr char kHotKeyCtrlClass[] = "Keyvane_HotKeyCtrl";

// wParam = Hotkey::Pack() (modifiers << 16 | key); lParam = owner token or 0. Stores the value and
// repaints, without a change notification; the first non-zero token becomes the control's owner token
// and later ones do not replace it. Returns 0.
inline constexpr UINT kHotKeyCtrlSetValue = WM_USER + 1;
// Returns Hotkey::Pack() of the value held.
inline constexpr UINT kHotKeyCtrlGetValue = WM_USER + 2;

// What the program gives the controls, installed once at start (editing code does not link the shell).
// A member left empty means: no conflict check, greedy mode on, no availability test.
struct HotKeyCtrlServices {
    // The display name of whoever other than the owner already uses the combination.
    std::function<std::optional<std::string>(Hotkey, uintptr_t ownerToken)> findConflict;
    // The setting "Greedy mode".
    std::function<bool()> greedyMode;
    // The hotkey availability test, for combinations the hook library delivers whole while greedy mode is
    // off; false drops the combination.
    std::function<bool(HWND, Hotkey)> availabilityTest;
};
void SetHotKeyCtrlServices(HotKeyCtrlServices services);

// Registers the window class (idempotent). The program calls it once at start; false on failure.
bool RegisterHotKeyCtrlClass(HINSTANCE instance);

// The object behind one control window. The class's window procedure creates it on the window's first
// message; it deletes itself after WM_NCDESTROY.
class CMyHotKeyCtrl {
public:
    CMyHotKeyCtrl(const CMyHotKeyCtrl&) = delete;
    CMyHotKeyCtrl& operator=(const CMyHotKeyCtrl&) = delete;

    HWND Hwnd() const noexcept { return m_hwnd; }
    Hotkey Value() const noexcept { return m_capture.Value(); }
    uintptr_t OwnerToken() const noexcept { return m_ownerToken; }
    bool IsCapturing() const noexcept { return m_capturing; }

private:
    friend bool RegisterHotKeyCtrlClass(HINSTANCE instance);

    explicit CMyHotKeyCtrl(HWND hwnd) noexcept;
    ~CMyHotKeyCtrl();

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void SetFont(HFONT font);
    void StartCapture();
    void StopCapture(bool focusLost);
    void OnKey(uint32_t key, uint32_t flags, uint32_t heldModifiers);
    void OnHotkeyMessage(uint32_t lParam);
    void Notify();
    void Paint(HDC dc);
    void Erase(HDC dc);
    std::string Text() const;

    HWND m_hwnd;
    HotkeyCapture m_capture;
    uintptr_t m_ownerToken = 0;
    bool m_capturing = false;
    bool m_ownHook = false;   // the low-level hook serves this control
    bool m_asking = false;    // the conflict question is open: keys are not taken
    uint32_t m_savedHookFlags = 0;
    HFONT m_font = nullptr;   // the parent's, not owned
    int m_caretHeight = 0;
    int m_depth = 0;          // window procedure calls in progress
    bool m_destroyed = false; // the window is gone; the object ends when the last call returns
};

// Loading sends the set-value message with the value and the owner token (a macro pointer, or 1, 2, 3
// for the program's record, activation and reference card hotkeys); saving reads the get-value message.
// Never fails validation.
void DDX_HotKeyCtrl(CDataExchange& dx, int id, Hotkey& value, uintptr_t ownerToken);

} // namespace kv
