/*
 * Keeps the macro model's process-wide state in one function-local static and provides the helpers
 * that read it. The static is built once, on first use, with the Windows-1252 upper-case table
 * already in place. Hotkey equality here follows whatever extended-key rule holds at the moment of
 * the call. Strings come through the installed resource-string seam and come back empty when none
 * is installed.
 */
#include "macro_process.h"

#include "macro_strings.h"

#include "framework/resource_strings.h"

#include <utility>
#include <vector>

namespace kv {

// Both counters go back to 1, so hotkey ids and title keys start over with each registration pass.
void RegistrationState::Reset() {
    nextHotkeyId = 1;
    standardTable.fill(0);
    extendedTable.fill(0);
    menuTitles.clear();
    nextTitleKey = 1;
    hookClaims = 0;
    replaceTable.clear();
    longestAbbreviation = 0;
}

uint32_t RegistrationState::AddMenuTitle(std::string title) {
    // Post-increment hands out the current key, so the first title after Reset gets 1 and the next
    // gets 2.
    const uint32_t titleKey = nextTitleKey++;
    menuTitles[titleKey] = std::move(title);
    return titleKey;
}

bool RegistrationState::IsClaimed(Hotkey hotkey) const noexcept {
    // A key with a virtual-key code is looked up by its low byte in the standard table, and any
    // other key by its high byte in the extended table. For example, claim bits 3 on virtual key
    // 0x41 tests bit 8 of standardTable[0x41].
    const uint32_t bit = 1u << hotkey.ClaimBits();
    return hotkey.HasVirtualKey() ? (standardTable[hotkey.LowByte()] & bit) != 0
                                  : (extendedTable[hotkey.HighByte()] & bit) != 0;
}

std::array<uint8_t, 256> DefaultUpperCaseTable() noexcept {
    std::array<uint8_t, 256> table{};
    for (size_t c = 0; c < table.size(); ++c) {
        table[c] = static_cast<uint8_t>(c);
    }
    for (size_t c = 'a'; c <= 'z'; ++c) {
        // Subtracting 0x20 maps 'a' (0x61) to 'A' (0x41).
        table[c] = static_cast<uint8_t>(c - 0x20);
    }
    // Windows-1252: the Latin-1 lower-case letters (not the division sign) and the three specials.
    for (size_t c = 0xE0; c <= 0xFE; ++c) {
        if (c != 0xF7) {
            // This maps 0xE9 to 0xC9.
            table[c] = static_cast<uint8_t>(c - 0x20);
        }
    }
    table[0x9A] = 0x8A;
    table[0x9C] = 0x8C;
    table[0x9E] = 0x8E;
    table[0xFF] = 0x9F;
    return table;
}

MacroProcessState& MacroState() noexcept {
    static MacroProcessState state = [] {
        MacroProcessState initial;
        initial.upperCase = DefaultUpperCaseTable();
        return initial;
    }();
    return state;
}

bool HotkeysEqual(Hotkey a, Hotkey b) noexcept {
    // The result can change between calls, because it depends on the setting and on whether the
    // extended flag is being ignored.
    return HotkeysEqual(a, b, MacroState().CompareExtendedKey());
}

std::string LoadMacroString(uint32_t id) {
    const IResourceStrings* strings = MacroState().strings;
    return strings != nullptr ? strings->Load(id) : std::string();
}

std::string FormatMacroString(uint32_t id, std::initializer_list<std::string> inserts) {
    // The inserts are copied into a vector so FormatInserts can take a pointer and a count.
    const std::vector<std::string> values(inserts);
    return FormatInserts(LoadMacroString(id), values.data(), values.size());
}

} // namespace kv
