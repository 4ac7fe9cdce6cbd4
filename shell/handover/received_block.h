#pragma once
// The request in a memory block that the main window's own thread sends (a new-macro request of a
// SmartAdd macro): the body without length field, in a block that may be larger than the body.

#include "shell/startup/handover_block.h"

#include <cstdint>
#include <optional>
#include <span>

namespace kv {

// The code byte and the three NUL-terminated strings at the front of `block`; what follows the third
// NUL is ignored. Nothing when a string runs past the block or the body would exceed
// kHandoverBodyCap.
std::optional<HandoverRequest> ParseHandoverMemoryBlock(std::span<const uint8_t> block);

} // namespace kv
