#pragma once
// Little-endian integers written and read byte by byte, independent of the host's order and layout.

#include "framework/macro_guid.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kv::wire {

inline void AppendU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
    AppendU16(out, static_cast<uint16_t>(value));
    AppendU16(out, static_cast<uint16_t>(value >> 16));
}

inline void StoreU16(uint8_t* at, uint16_t value) noexcept {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreU32(uint8_t* at, uint32_t value) noexcept {
    StoreU16(at, static_cast<uint16_t>(value));
    StoreU16(at + 2, static_cast<uint16_t>(value >> 16));
}

inline uint16_t LoadU16(const uint8_t* at) noexcept {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

inline uint32_t LoadU32(const uint8_t* at) noexcept {
    return static_cast<uint32_t>(LoadU16(at)) | static_cast<uint32_t>(LoadU16(at + 2)) << 16;
}

// A MacroGuid travels as its 16 raw bytes (the memory layout of a Windows GUID).
inline void AppendGuid(std::vector<uint8_t>& out, const MacroGuid& guid) {
    const std::array<uint8_t, 16> bytes = guid.ToBytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline MacroGuid LoadGuid(const uint8_t* at) noexcept {
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = at[i];
    }
    return MacroGuid::FromBytes(bytes);
}

} // namespace kv::wire
