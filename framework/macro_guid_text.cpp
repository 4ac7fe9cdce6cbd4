/*
 * Converts macro identifiers to and from the braced registry text. Each of the 16 hex pairs is
 * mapped through kTextOrder onto the byte form that ToBytes gives and FromBytes takes. Both
 * directions walk the same order and put a dash before pairs 4, 6, 8 and 10, so text written by
 * GuidText reads back to the same identifier.
 */
#include "framework/macro_guid_text.h"

#include <array>
#include <cstdio>

namespace kv {

namespace {

// Byte positions of the text's hex pairs in the identifier's memory form: Data1, Data2 and Data3 are
// little-endian numbers written most significant digit first; Data4 follows byte by byte.
constexpr std::array<size_t, 16> kTextOrder = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

// The value of one hex digit in either case, or -1 so that the caller can refuse the pair.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string GuidText(const MacroGuid& id) {
    const std::array<uint8_t, 16> bytes = id.ToBytes();
    std::string text = "{";
    for (size_t i = 0; i < kTextOrder.size(); ++i) {
        // Dashes before pairs 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", bytes[kTextOrder[i]]);
        text += pair;
    }
    return text + "}";
}

std::optional<MacroGuid> GuidFromText(std::string_view text) {
    // Only a 38-character text with both braces loses them; a text with one brace keeps its length
    // of 37 and is refused below.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::array<uint8_t, 16> bytes{};
    size_t at = 0;
    for (size_t i = 0; i < kTextOrder.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            if (text[at++] != '-') {
                return std::nullopt;
            }
        }
        const int high = HexValue(text[at]);
        const int low = HexValue(text[at + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For "4F", high is 4 and low is 15, giving the byte 0x4F at the position kTextOrder
        // names.
        bytes[kTextOrder[i]] = static_cast<uint8_t>(high << 4 | low);
        at += 2;
    }
    return MacroGuid::FromBytes(bytes);
}

} // namespace kv
