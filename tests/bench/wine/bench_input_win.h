#pragma once
// Keys as the benchmark driver injects and checks them: a hotkey pressed and released in one
// SendInput call, and the modifier keys that are still down afterwards.

#include <windows.h>

#include <cstdint>
#include <string>

namespace kv::bench {

// Control+Alt(+Shift)+key pressed and released. False when SendInput took fewer events than it was
// given.
bool PressHotkey(uint8_t key, bool withShift);

// The modifier keys (Shift, Control, Alt, left and right, generic, and both Windows keys) that
// GetAsyncKeyState reports down, one bit per key.
uint32_t ModifiersDown();
// "left Shift, Control" ...
std::string ModifierNames(uint32_t down);
// Releases the keys of `down` (with a Control tap around Alt and Windows keys, so that no menu
// opens) and waits up to `timeoutMs` for them to come up; the keys still down.
uint32_t ReleaseModifiers(uint32_t down, DWORD timeoutMs);
// Waits up to `timeoutMs` until no modifier is down; the keys still down at the end.
uint32_t WaitForModifiersUp(DWORD timeoutMs);

} // namespace kv::bench
