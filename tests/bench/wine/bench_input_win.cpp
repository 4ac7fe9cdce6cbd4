/*
 * Injects keyboard events through SendInput and reads modifier state through GetAsyncKeyState.
 * PressHotkey sends a whole Control+Alt(+Shift)+key sequence in one call. ModifiersDown reports
 * modifiers as a bit mask indexed by kModifierKeys. ModifierNames turns that mask into text, and
 * ReleaseModifiers turns it back into key-up events, then polls through WaitForModifiersUp until
 * the mask is empty or the time runs out.
 */
#include "bench_input_win.h"

#include "bench_target_win.h"

#include <vector>

namespace kv::bench {

namespace {

struct ModifierKey {
    uint8_t key;
    const char* name;
};

// The specific keys first, so that releasing them in this order brings the generic ones up too.
constexpr ModifierKey kModifierKeys[] = {
    {VK_LSHIFT, "left Shift"},      {VK_RSHIFT, "right Shift"}, {VK_LCONTROL, "left Control"},
    {VK_RCONTROL, "right Control"}, {VK_LMENU, "left Alt"},     {VK_RMENU, "right Alt"},
    {VK_LWIN, "left Windows"},      {VK_RWIN, "right Windows"}, {VK_SHIFT, "Shift"},
    {VK_CONTROL, "Control"},        {VK_MENU, "Alt"},
};
// Bit i of every modifier mask in this file stands for kModifierKeys[i], so the order of this
// table is also the layout of the mask.
constexpr std::size_t kModifierCount = sizeof kModifierKeys / sizeof kModifierKeys[0];

INPUT Key(uint8_t key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    // These keys sit on the extended part of the keyboard, so their events also carry
    // KEYEVENTF_EXTENDEDKEY.
    if (key == VK_RCONTROL || key == VK_RMENU || key == VK_LWIN || key == VK_RWIN) {
        input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    }
    return input;
}

bool Send(std::vector<INPUT>& inputs) {
    return ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

} // namespace

bool PressHotkey(uint8_t key, bool withShift) {
    // The modifiers go down first and come up in reverse order, so the key is pressed while all of
    // them are held.
    std::vector<INPUT> inputs = {Key(VK_CONTROL, false), Key(VK_MENU, false)};
    if (withShift) {
        inputs.push_back(Key(VK_SHIFT, false));
    }
    inputs.push_back(Key(key, false));
    inputs.push_back(Key(key, true));
    if (withShift) {
        inputs.push_back(Key(VK_SHIFT, true));
    }
    inputs.push_back(Key(VK_MENU, true));
    inputs.push_back(Key(VK_CONTROL, true));
    return Send(inputs);
}

uint32_t ModifiersDown() {
    uint32_t down = 0;
    for (std::size_t i = 0; i < kModifierCount; ++i) {
        // The high bit of GetAsyncKeyState means the key is down at the moment of the call.
        if ((::GetAsyncKeyState(kModifierKeys[i].key) & 0x8000) != 0) {
            down |= 1u << i;
        }
    }
    return down;
}

std::string ModifierNames(uint32_t down) {
    std::string names;
    for (std::size_t i = 0; i < kModifierCount; ++i) {
        if ((down & 1u << i) != 0) {
            names += names.empty() ? "" : ", ";
            names += kModifierKeys[i].name;
        }
    }
    return names;
}

uint32_t WaitForModifiersUp(DWORD timeoutMs) {
    // Polls once per millisecond and returns at once with 0 when nothing is down.
    const double until = NowMs() + timeoutMs;
    uint32_t down = ModifiersDown();
    while (down != 0 && NowMs() < until) {
        ::Sleep(1);
        down = ModifiersDown();
    }
    return down;
}

uint32_t ReleaseModifiers(uint32_t down, DWORD timeoutMs) {
    // Bits 4 to 7 and 10 are left Alt, right Alt, left Windows, right Windows and generic Alt in
    // kModifierKeys.
    constexpr uint32_t kAltOrWin = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 10;
    std::vector<INPUT> inputs;
    const bool tap = (down & kAltOrWin) != 0;
    if (tap) {
        inputs.push_back(Key(VK_CONTROL, false));
    }
    for (std::size_t i = 0; i < kModifierCount; ++i) {
        if ((down & 1u << i) != 0) {
            inputs.push_back(Key(kModifierKeys[i].key, true));
        }
    }
    if (tap) {
        inputs.push_back(Key(VK_CONTROL, true));
    }
    Send(inputs);
    return WaitForModifiersUp(timeoutMs);
}

} // namespace kv::bench
