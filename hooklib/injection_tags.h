#pragma once
// Tags in the extra information (dwExtraInfo) of every key and mouse event the program injects.
// The hook library tells the program's own events from the user's by the shared mark in the high
// half; the low half tells the last event of a sequence (the end tag) from the others. When an event
// with the end tag passes the hook, the library signals "Keyvane_KeyMonEvent" (keys) or
// "Keyvane_MouseMonEvent" (mouse).
//
// Portable: no Windows headers, so that the output engine's core and its tests can use it natively.

#include <cstdint>

namespace kvhook {

inline constexpr std::uint32_t kInjectTagMarkMask = 0xFFFF0000u;
inline constexpr std::uint32_t kInjectTagMark = 0x4B560000u; // "KV"
inline constexpr std::uint32_t kInjectTagOrdinary = kInjectTagMark | 0xA001u;
inline constexpr std::uint32_t kInjectTagEnd = kInjectTagMark | 0xA0FFu;

// The tag for event `index` of a sequence of `count` events.
constexpr std::uint32_t InjectTagFor(std::uint64_t index, std::uint64_t count) noexcept {
    return index + 1 == count ? kInjectTagEnd : kInjectTagOrdinary;
}

// True when the extra information of an event (pointer-sized on the system) carries the program's mark.
constexpr bool IsOwnInjection(std::uint64_t extra) noexcept {
    return (extra >> 32) == 0 && (static_cast<std::uint32_t>(extra) & kInjectTagMarkMask) == kInjectTagMark;
}

constexpr bool IsEndOfOwnSequence(std::uint64_t extra) noexcept {
    return extra == kInjectTagEnd;
}

} // namespace kvhook
