#pragma once
// The 24-byte header at the start of every packet and datagram, and the checks a receiver applies.

#include "netclient/wire/wire_constants.h"

#include <array>
#include <cstdint>
#include <span>

namespace kv::wire {

struct PacketHeader {
    uint16_t magic = kMagic;
    uint16_t version = kProtocolVersion;
    uint32_t totalLength = kHeaderSize; // header included
    uint16_t sessionNumber = 0;
    uint16_t reserved = 0;
    uint32_t clientBuild = 0;   // third version part × 65536 + fourth
    uint32_t clientVersion = 0; // major × 65536 + minor
    uint16_t code = 0;          // a CommandCode or a ServerCode
    uint16_t headerLength = kHeaderSize;

    uint32_t BodyLength() const noexcept { return totalLength - headerLength; } // only for a valid header

    friend bool operator==(const PacketHeader&, const PacketHeader&) = default;
};

// Why a received header is refused. A too new version is apart from the framing faults: a server
// answers it with status 412 (invalid client version) before it closes; the others just close.
enum class HeaderCheck : uint8_t {
    Ok,
    BadMagic,
    VersionTooNew,
    TotalLengthTooLarge,  // above kMaxPacketLength
    HeaderLengthTooSmall, // below kHeaderSize
    HeaderLengthPastTotal,
};

// The header's wire form: fields in order, little-endian.
std::array<uint8_t, kHeaderSize> EncodeHeader(const PacketHeader& header) noexcept;

// Reads the fields of the first kHeaderSize bytes as they stand; ValidateHeader judges them.
PacketHeader DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes) noexcept;

// Checks in this order: magic, version, total length, header length (at least kHeaderSize and not
// more than the total length, which makes the total at least kHeaderSize as well).
HeaderCheck ValidateHeader(const PacketHeader& header) noexcept;

} // namespace kv::wire
