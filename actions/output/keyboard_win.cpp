#include "actions/output/keyboard_win.h"

#include "hooklib/injection_tags.h"

#include <mmsystem.h>

namespace kv {

namespace {

bool Down(int virtualKey) noexcept {
    return ::GetAsyncKeyState(virtualKey) < 0;
}

void Deliver(const KeyStrokes& strokes, EventArray* events) {
    if (events != nullptr) {
        AppendRecords(strokes, ::timeGetTime(), *events);
    } else {
        SendKeyStrokesNow(strokes);
    }
}

} // namespace

uint32_t GetHeldModifiers() noexcept {
    struct Key {
        int virtualKey;
        uint32_t bit;
    };
    constexpr Key kKeys[] = {
        {VK_SHIFT, held::kShift},           {VK_CONTROL, held::kControl}, {VK_MENU, held::kAlt},
        {VK_LCONTROL, held::kLeftControl},  {VK_LMENU, held::kLeftAlt},   {VK_LSHIFT, held::kLeftShift},
        {VK_RCONTROL, held::kRightControl}, {VK_RMENU, held::kRightAlt},  {VK_RSHIFT, held::kRightShift},
        {VK_LWIN, held::kLeftWin},          {VK_RWIN, held::kRightWin},
    };
    uint32_t word = 0;
    for (const Key& k : kKeys) {
        if (Down(k.virtualKey)) {
            word |= k.bit;
        }
    }
    if ((word & (held::kLeftWin | held::kRightWin)) != 0) {
        word |= held::kWin;
    }
    return word;
}

bool IsNumLockOn() noexcept {
    return (::GetKeyState(VK_NUMLOCK) & 1) != 0;
}

uint32_t WinKeyboardLayout::ScanCode(uint32_t virtualKey) const {
    return ::MapVirtualKeyExA(virtualKey, MAPVK_VK_TO_VSC, layout_);
}

uint16_t WinKeyboardLayout::KeyScan(char character) const {
    return static_cast<uint16_t>(::VkKeyScanExA(character, layout_));
}

HKL LayoutOfWindow(HWND window) noexcept {
    const DWORD thread = window != nullptr ? ::GetWindowThreadProcessId(window, nullptr) : 0;
    return ::GetKeyboardLayout(thread);
}

bool SendKeyStrokesNow(const KeyStrokes& strokes) noexcept {
    for (const KeyStroke& s : strokes) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = s.virtualKey;
        in.ki.wScan = s.scan;
        in.ki.dwFlags = (s.extended ? KEYEVENTF_EXTENDEDKEY : 0) | (s.release ? KEYEVENTF_KEYUP : 0);
        in.ki.dwExtraInfo = kvhook::kInjectTagOrdinary;
        if (::SendInput(1, &in, sizeof(INPUT)) != 1) {
            return false;
        }
    }
    return true;
}

void AddKeyEvent(uint32_t virtualKey, bool down, HKL layout, EventArray* events) {
    Deliver({MakeKeyStroke(virtualKey, down, WinKeyboardLayout(layout))}, events);
}

void ChangeModifiers(uint32_t from, uint32_t to, HKL layout, EventArray* events, bool onlyIfHeld) {
    KeyStrokes strokes;
    ChangeModifiers(from, to, WinKeyboardLayout(layout), strokes, onlyIfHeld,
                    onlyIfHeld ? GetHeldModifiers() : 0);
    Deliver(strokes, events);
}

} // namespace kv
