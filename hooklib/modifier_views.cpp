#include "modifier_views.h"

#include "hook_protocol.h"
#include "injection_tags.h"

namespace kvhook {

namespace {

constexpr std::uint32_t kScanRightShift = 0x36;

std::uint32_t Apply(std::uint32_t word, std::uint32_t bit, bool released) noexcept {
    return WithGenericBits(released ? (word & ~bit) : (word | bit));
}

} // namespace

std::uint32_t ModifierBitOf(std::uint32_t vk, std::uint32_t scan, bool extended) noexcept {
    switch (vk & 0xFF) {
    case 0x10: // VK_SHIFT
        return (scan & 0xFF) == kScanRightShift ? modword::kRightShift : modword::kLeftShift;
    case 0x11: // VK_CONTROL
        return extended ? modword::kRightControl : modword::kLeftControl;
    case 0x12: // VK_MENU
        return extended ? modword::kRightAlt : modword::kLeftAlt;
    case 0xA0:
        return modword::kLeftShift;
    case 0xA1:
        return modword::kRightShift;
    case 0xA2:
        return modword::kLeftControl;
    case 0xA3:
        return modword::kRightControl;
    case 0xA4:
        return modword::kLeftAlt;
    case 0xA5:
        return modword::kRightAlt;
    case 0x5B:
        return modword::kLeftWin;
    case 0x5C:
        return modword::kRightWin;
    default:
        return 0;
    }
}

std::uint32_t WithGenericBits(std::uint32_t specific) noexcept {
    std::uint32_t word = specific & modword::kSpecific;
    if ((word & (modword::kLeftShift | modword::kRightShift)) != 0) {
        word |= modword::kShift;
    }
    if ((word & (modword::kLeftControl | modword::kRightControl)) != 0) {
        word |= modword::kControl;
    }
    if ((word & (modword::kLeftAlt | modword::kRightAlt)) != 0) {
        word |= modword::kAlt;
    }
    if ((word & (modword::kLeftWin | modword::kRightWin)) != 0) {
        word |= modword::kWin;
    }
    return word;
}

std::uint32_t HotkeyModifiersOf(std::uint32_t word) noexcept {
    std::uint32_t mods = 0;
    if ((word & modword::kAlt) != 0) {
        mods |= kModAlt;
    }
    if ((word & modword::kControl) != 0) {
        mods |= kModControl;
    }
    if ((word & modword::kShift) != 0) {
        mods |= kModShift;
    }
    if ((word & modword::kWin) != 0) {
        mods |= kModWin;
    }
    return mods;
}

void ModifierViews::Seed(std::uint32_t word) noexcept {
    const std::uint32_t seeded = WithGenericBits(word);
    passed_.store(seeded, std::memory_order_release);
    user_.store(seeded, std::memory_order_release);
}

void ModifierViews::Note(const KeyEvent& e, bool passed) noexcept {
    const std::uint32_t bit = ModifierBitOf(e.vk, e.scan, e.extended);
    if (bit == 0) {
        return;
    }
    if (passed) {
        passed_.store(Apply(Passed(), bit, e.released), std::memory_order_release);
    }
    if (!IsOwnInjection(e.extra)) {
        user_.store(Apply(User(), bit, e.released), std::memory_order_release);
    }
}

} // namespace kvhook
