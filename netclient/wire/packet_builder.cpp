/*
 * Assembles packets: a header made from the code, the total length and the sender's fields,
 * encoded ahead of the body.
 */
#include "netclient/wire/packet_builder.h"

#include "netclient/wire/packet_bodies.h"

namespace kv::wire {

PacketHeader MakeHeader(uint16_t code, uint32_t totalLength, const PacketOrigin& origin) noexcept {
    // Fields not set below keep PacketHeader's defaults.
    PacketHeader header;
    header.totalLength = totalLength;
    header.sessionNumber = origin.sessionNumber;
    header.clientBuild = origin.clientBuild;
    header.clientVersion = origin.clientVersion;
    header.code = code;
    return header;
}

std::optional<std::vector<uint8_t>> BuildPacket(uint16_t code, const PacketOrigin& origin,
                                                std::span<const uint8_t> body) {
    // An oversized body is refused before the length is computed, so the total is kHeaderSize plus
    // at most kMaxBodyLength.
    if (body.size() > kMaxBodyLength) {
        return std::nullopt;
    }
    const auto total = static_cast<uint32_t>(kHeaderSize + body.size());
    // The header carries the total of header and body, so it is encoded before the body is
    // appended.
    const std::array<uint8_t, kHeaderSize> header = EncodeHeader(MakeHeader(code, total, origin));
    std::vector<uint8_t> packet;
    packet.reserve(total);
    packet.insert(packet.end(), header.begin(), header.end());
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

std::vector<uint8_t> BuildGuidCommand(CommandCode code, const PacketOrigin& origin, const MacroGuid& guid) {
    // Sixteen bytes always fit.
    return *BuildPacket(code, origin, BuildGuidBody(guid));
}

} // namespace kv::wire
