#include "dead_key_table.h"

#include <algorithm>

namespace kvhook {

namespace {
constexpr std::uint32_t kVkA = 0x41;
}

DeadKeyTables BuildDeadKeyTables(std::span<const std::uint32_t> layouts, DeadKeyProbe& probe) {
    DeadKeyTables result;
    std::size_t slot = 0;
    for (const std::uint32_t layout : layouts) {
        if (slot == kDeadKeyLayoutSlots) {
            break;
        }
        std::uint8_t* bytes = result.table.data() + slot * 256;
        const std::uint32_t scanA = probe.ScanCode(layout, kVkA);
        bool any = false;
        for (std::uint32_t vk = 0; vk < 256; ++vk) {
            const std::uint32_t scan = probe.ScanCode(layout, vk);
            if (scan == 0) {
                continue;
            }
            for (std::uint32_t combo = 0; combo < 8; ++combo) {
                if (probe.TranslateIsDead(layout, vk, scan, combo)) {
                    bytes[vk] = static_cast<std::uint8_t>(bytes[vk] | 1u << combo);
                    any = true;
                    // Translating a plain key ends the pending dead key, so that the next
                    // translation starts clean.
                    probe.TranslateIsDead(layout, kVkA, scanA, 0);
                }
            }
        }
        if (any) {
            result.layouts[slot] = layout;
            ++slot;
        } else {
            std::fill_n(bytes, 256, std::uint8_t{0});
        }
    }
    return result;
}

bool IsDeadKey(const DeadKeyTables& tables, std::uint32_t layout, std::uint32_t vk,
               std::uint32_t combo) noexcept {
    if (layout == 0 || vk > 0xFF || combo > 7) {
        return false;
    }
    for (std::size_t slot = 0; slot < kDeadKeyLayoutSlots; ++slot) {
        if (tables.layouts[slot] == layout) {
            return (tables.table[slot * 256 + vk] >> combo & 1u) != 0;
        }
    }
    return false;
}

} // namespace kvhook
