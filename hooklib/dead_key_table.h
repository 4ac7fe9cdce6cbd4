#pragma once
// The dead-key tables of the hook library: for up to four keyboard layouts that have dead keys, one
// byte per virtual key whose bit c is set when the key is a dead key under modifier combination c
// (bit 0 of c Control, bit 1 Alt, bit 2 Shift). The library leaves the typed character of a dead key
// (and of the key after it) at 0 instead of translating it, so that the composition in the user's
// window is not disturbed. Portable: the translation comes through DeadKeyProbe.

#include <array>
#include <cstdint>
#include <span>

namespace kvhook {

inline constexpr std::size_t kDeadKeyLayoutSlots = 4;
inline constexpr std::size_t kDeadKeyTableBytes = 1024; // 256 per layout slot

struct DeadKeyTables {
    std::array<std::uint32_t, kDeadKeyLayoutSlots> layouts{}; // layout handle per slot, 0 = unused
    std::array<std::uint8_t, kDeadKeyTableBytes> table{};
};

// Combination bits of a table byte's bit number.
inline constexpr std::uint32_t kDeadComboControl = 0x1;
inline constexpr std::uint32_t kDeadComboAlt = 0x2;
inline constexpr std::uint32_t kDeadComboShift = 0x4;

class DeadKeyProbe {
public:
    virtual ~DeadKeyProbe() = default;
    // The scan code of a virtual key in a layout, 0 when it has none.
    virtual std::uint32_t ScanCode(std::uint32_t layout, std::uint32_t vk) = 0;
    // Translates one key press under a combination; true when the key is a dead key (the layout's
    // translation state then holds the dead key until another key is translated).
    virtual bool TranslateIsDead(std::uint32_t layout, std::uint32_t vk, std::uint32_t scan,
                                 std::uint32_t combo) = 0;
};

// Fills the tables for the given layouts in order, as long as slots remain.
DeadKeyTables BuildDeadKeyTables(std::span<const std::uint32_t> layouts, DeadKeyProbe& probe);

// Whether `vk` is a dead key under `combo` in `layout` by the tables; false for unknown layouts.
bool IsDeadKey(const DeadKeyTables& tables, std::uint32_t layout, std::uint32_t vk,
               std::uint32_t combo) noexcept;

} // namespace kvhook
