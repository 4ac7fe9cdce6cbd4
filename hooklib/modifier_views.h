#pragma once
// Which modifier keys are down, seen two ways by the hook:
//   - passed: every key event that went on to the system (the program's own included), which is
//     what the focused window and GetAsyncKeyState see once the hook has returned;
//   - the user's: every key event that is not the program's own output (recognised by its tag),
//     swallowed or not; a modifier the program released while the user still holds it is down here.
// After the program's output the difference between the two says which modifiers to press again
// (the user still holds them) and which to release (the user let go of them, or the output left
// them down). Written by the hook thread only; read by any thread. Portable: no Windows headers.

#include "hook_decision.h"

#include <atomic>
#include <cstdint>

namespace kvhook {

// The held-modifier word: generic bits and left/right bits.
namespace modword {
inline constexpr std::uint32_t kShift = 0x0001;
inline constexpr std::uint32_t kControl = 0x0002;
inline constexpr std::uint32_t kAlt = 0x0004;
inline constexpr std::uint32_t kWin = 0x0010;
inline constexpr std::uint32_t kLeftControl = 0x0100;
inline constexpr std::uint32_t kLeftAlt = 0x0200;
inline constexpr std::uint32_t kLeftShift = 0x0400;
inline constexpr std::uint32_t kRightControl = 0x0800;
inline constexpr std::uint32_t kRightAlt = 0x1000;
inline constexpr std::uint32_t kRightShift = 0x2000;
inline constexpr std::uint32_t kLeftWin = 0x4000;
inline constexpr std::uint32_t kRightWin = 0x8000;
inline constexpr std::uint32_t kSpecific = 0xFF00;
// HookModifierState's answer while the hooks are not installed: nothing is known.
inline constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
} // namespace modword

// The left/right bit of a key event's modifier key (0 when the key is no modifier). The generic
// codes are told apart as the system does: right Shift by its scan code, right Control and right
// Alt by the extended-key flag.
std::uint32_t ModifierBitOf(std::uint32_t vk, std::uint32_t scan, bool extended) noexcept;

// The word with its generic bits filled in from the left/right bits.
std::uint32_t WithGenericBits(std::uint32_t specific) noexcept;

// The hotkey modifier bits (kModAlt, kModControl, kModShift, kModWin) of a held-modifier word.
std::uint32_t HotkeyModifiersOf(std::uint32_t word) noexcept;

class ModifierViews {
public:
    // Both views start from the keys down when the hooks are installed.
    void Seed(std::uint32_t word) noexcept;
    // Notes one key event: `passed` when the hook let it through to the system.
    void Note(const KeyEvent& e, bool passed) noexcept;
    std::uint32_t Passed() const noexcept { return passed_.load(std::memory_order_acquire); }
    std::uint32_t User() const noexcept { return user_.load(std::memory_order_acquire); }

private:
    std::atomic<std::uint32_t> passed_{0};
    std::atomic<std::uint32_t> user_{0};
};

} // namespace kvhook
