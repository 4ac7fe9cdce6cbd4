#pragma once
// Unpredictable bytes from the system's cryptographic generator (challenges, session numbers).

#include <cstdint>
#include <span>

namespace kv::server::net {

// Fills the buffer; never returns weaker bytes (ends the process if the system cannot give any).
void FillRandom(std::span<uint8_t> bytes);

} // namespace kv::server::net
