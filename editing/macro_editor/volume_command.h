#pragma once
// The volume macro's command as the user types it ("40", "+10", "-5%", "*") and its encoding in
// `volumeCommand` (CVolumeMacro's bits).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// Blanks and tabs may surround the command; "*" alone, or an optional sign, 0 to 255 in decimal
// digits and an optional "%". Nothing for anything else.
std::optional<uint32_t> ParseVolumeCommand(std::string_view text) noexcept;
// The text of an encoded command; empty for CVolumeMacro::kNoCommand.
std::string FormatVolumeCommand(uint32_t command);

} // namespace kv
