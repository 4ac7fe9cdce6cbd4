/*
 * Converts the volume macro's typed command to CVolumeMacro's bit encoding and back. The value
 * sits in the low 8 bits, the one FormatVolumeCommand reads with the 0xFF mask, and flag bits mark
 * relative, negative, percent or mute. Parsing trims blanks, then takes a leading sign, then a
 * trailing "%", then requires digits only.
 */
#include "editing/macro_editor/volume_command.h"

#include "macros/macro_kinds.h"

namespace kv {

namespace {
bool IsBlank(char c) noexcept {
    return c == ' ' || c == '\t';
}
} // namespace

std::optional<uint32_t> ParseVolumeCommand(std::string_view text) noexcept {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    // Only "*" standing alone is the mute toggle; "*5" fails in the digit loop.
    if (text == "*") {
        return CVolumeMacro::kMuteToggle;
    }
    uint32_t bits = 0;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        bits = text.front() == '-' ? CVolumeMacro::kRelative | CVolumeMacro::kNegative : CVolumeMacro::kRelative;
        text.remove_prefix(1);
    }
    if (!text.empty() && text.back() == '%') {
        bits |= CVolumeMacro::kPercent;
        text.remove_suffix(1);
    }
    // A sign or "%" with no digits, or blank text, is rejected.
    if (text.empty()) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Stopping as soon as the value passes 255 keeps it within 8 bits and rules out overflow
        // on long digit strings. For example, "256" fails at its last digit.
        if (value > 255) {
            return std::nullopt;
        }
    }
    // For example, "-5%" gives kRelative | kNegative | kPercent | 5.
    return bits | value;
}

std::string FormatVolumeCommand(uint32_t command) {
    if (command == CVolumeMacro::kNoCommand) {
        return {};
    }
    // The mute bit outranks every other bit.
    if ((command & CVolumeMacro::kMuteToggle) != 0) {
        return "*";
    }
    std::string text;
    if ((command & CVolumeMacro::kRelative) != 0) {
        text += (command & CVolumeMacro::kNegative) != 0 ? '-' : '+';
    }
    text += std::to_string(command & 0xFF);
    if ((command & CVolumeMacro::kPercent) != 0) {
        text += '%';
    }
    return text;
}

} // namespace kv
