#pragma once
// The system's side of key events: the modifiers the user holds, keyboard layouts, and key events
// sent at once (without tracking) or appended to an event array.

#include "actions/output/key_events.h"

#include <windows.h>

#include <cstdint>
#include <optional>

namespace kv {

// The held-modifier word from the key state the system has now (GetAsyncKeyState).
uint32_t GetHeldModifiers() noexcept;

// The modifiers an output releases before its keys: those the system has down and those the hook
// library saw pass down (the system's answer can lag behind the newest events: Wine answers "up" from
// a cache for a while). A release too many changes nothing; a modifier left down turns the output's
// keys into combinations.
uint32_t ModifiersToRelease() noexcept;

// The modifiers as the hook library follows them: what passed on to the system and what the user
// holds (every key event that is not the program's own output).
struct ModifierViews {
    uint32_t passed = 0;
    uint32_t user = 0;
};
// Nothing while the hook library's hooks are not installed.
std::optional<ModifierViews> HookModifierViews() noexcept;

// After an output: sends at once (untracked) the keys that leave exactly the modifiers the user
// holds down. Without the hooks nothing tells the user's keys from the output's; the modifiers then
// go from what the system has now to `withoutHooks`.
void MatchUserModifiersNow(uint32_t withoutHooks) noexcept;

bool IsNumLockOn() noexcept;

// A keyboard layout of the system; null means the calling thread's.
class WinKeyboardLayout : public IKeyboardLayout {
public:
    explicit WinKeyboardLayout(HKL layout = nullptr) noexcept
        : layout_(layout != nullptr ? layout : ::GetKeyboardLayout(0)) {}
    uint32_t ScanCode(uint32_t virtualKey) const override;
    uint16_t KeyScan(char character) const override;
    uint16_t UnicodeOf(char character) const override;
    HKL get() const noexcept { return layout_; }

private:
    HKL layout_;
};

// The layout of the thread that owns `window`; the calling thread's without a window.
HKL LayoutOfWindow(HWND window) noexcept;

// The system's input record of a key stroke with `extra` as its extra information; a character
// (vkey::kPacket) becomes a Unicode key event.
INPUT KeyInput(const KeyStroke& stroke, uint32_t extra) noexcept;

// Sends key strokes at once, each as the program's own (tagged) event, without waiting for the hook
// library. False when the system refused one; the rest are not sent.
bool SendKeyStrokesNow(const KeyStrokes& strokes) noexcept;

// One key press or release: sent at once without an array, else appended to it.
void AddKeyEvent(uint32_t virtualKey, bool down, HKL layout, EventArray* events);
// The presses and releases from `from` to `to`: sent at once without an array, else appended.
void ChangeModifiers(uint32_t from, uint32_t to, HKL layout, EventArray* events, bool onlyIfHeld = false);

} // namespace kv
