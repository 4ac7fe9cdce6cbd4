/*
 * Converts MacroGuid to and from its 16-byte little-endian form and stores it as four DWORDs.
 * Generation goes through a replaceable function pointer that falls back to the platform
 * generator.
 */
#include "macro_guid.h"

#include "archive.h"

namespace kv {

// The platform's own generator (macro_guid_win.cpp or macro_guid_random.cpp).
MacroGuid PlatformNewMacroGuid();

namespace {

// Null means PlatformNewMacroGuid is used; SetMacroGuidGenerator swaps the pointer without
// locking.
MacroGuidGenerator g_generator = nullptr;

} // namespace

MacroGuid MacroGuid::FromBytes(const std::array<uint8_t, 16>& bytes) noexcept {
    MacroGuid guid;
    for (size_t w = 0; w < 4; ++w) {
        // Byte 0 is the low byte of words[0]: bytes 01 02 03 04 give 0x04030201.
        guid.words[w] = static_cast<uint32_t>(bytes[w * 4]) | static_cast<uint32_t>(bytes[w * 4 + 1]) << 8 |
                        static_cast<uint32_t>(bytes[w * 4 + 2]) << 16 |
                        static_cast<uint32_t>(bytes[w * 4 + 3]) << 24;
    }
    return guid;
}

std::array<uint8_t, 16> MacroGuid::ToBytes() const noexcept {
    std::array<uint8_t, 16> bytes{};
    for (size_t w = 0; w < 4; ++w) {
        for (size_t b = 0; b < 4; ++b) {
            bytes[w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
        }
    }
    return bytes;
}

void MacroGuid::Serialize(CArchive& ar) noexcept {
    if (ar.IsStoring()) {
        for (uint32_t word : words) {
            ar.WriteDword(word);
        }
    } else {
        for (uint32_t& word : words) {
            word = ar.ReadDword();
        }
        // A short read leaves no partial identifier: the value becomes all zero, which IsNone
        // reports.
        if (ar.Failed()) {
            words = {};
        }
    }
}

MacroGuidGenerator SetMacroGuidGenerator(MacroGuidGenerator generator) noexcept {
    MacroGuidGenerator previous = g_generator;
    g_generator = generator;
    return previous;
}

MacroGuid NewMacroGuid() {
    // Loops until the generator returns a value other than all zero, since NewMacroGuid never
    // returns that value.
    for (;;) {
        MacroGuid guid = g_generator != nullptr ? g_generator() : PlatformNewMacroGuid();
        if (!guid.IsNone()) {
            return guid;
        }
    }
}

} // namespace kv
