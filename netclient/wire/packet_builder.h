#pragma once
// Whole packets as a sender writes them: a 24-byte header and the body.

#include "framework/macro_guid.h"
#include "netclient/wire/packet_header.h"
#include "netclient/wire/wire_constants.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv::wire {

inline constexpr size_t kMaxBodyLength = kMaxPacketLength - kHeaderSize;

// The header fields that come from the sender rather than from the packet. The server sends zero
// build and version; the session number is the one of the connection's session (0 before login).
struct PacketOrigin {
    uint16_t sessionNumber = 0;
    uint32_t clientBuild = 0;
    uint32_t clientVersion = 0;
};

// A header as sent: current magic and version, reserved 0, header length 24.
PacketHeader MakeHeader(uint16_t code, uint32_t totalLength, const PacketOrigin& origin) noexcept;

// Header and body in one buffer; nothing when the body is longer than kMaxBodyLength.
std::optional<std::vector<uint8_t>> BuildPacket(uint16_t code, const PacketOrigin& origin,
                                                std::span<const uint8_t> body = {});

inline std::optional<std::vector<uint8_t>> BuildPacket(CommandCode code, const PacketOrigin& origin,
                                                       std::span<const uint8_t> body = {}) {
    return BuildPacket(CodeOf(code), origin, body);
}
inline std::optional<std::vector<uint8_t>> BuildPacket(ServerCode code, const PacketOrigin& origin,
                                                       std::span<const uint8_t> body = {}) {
    return BuildPacket(CodeOf(code), origin, body);
}

// A GUID command (LockMacro, UnlockMacro, DeleteMacro, GetMacro): 40 bytes, header and identifier.
std::vector<uint8_t> BuildGuidCommand(CommandCode code, const PacketOrigin& origin, const MacroGuid& guid);

} // namespace kv::wire
