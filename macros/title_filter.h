#pragma once
// The window-title filter: whether a macro is active for the foreground window's title.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// Mode 0 admits every window. Otherwise the list is split at ';', each piece trimmed of white space, and
// searched case-insensitively (through `upperCase`) in the title; the first piece found decides: admitted
// in mode 1, refused in mode 2. With no piece found, or no foreground window known (`title` empty), the
// window is admitted exactly in mode 2. An empty piece is found in every title; a piece longer than the
// title is never found.
bool TitleFilterAdmits(uint32_t filterMode, std::string_view filterList,
                       const std::optional<std::string>& title,
                       const std::array<uint8_t, 256>& upperCase) noexcept;

} // namespace kv
