/*
 * Converts a PacketHeader to and from its 24-byte wire form with the byte_order helpers, and
 * judges a decoded header. DecodeHeader copies fields without checking them, so a receiver must
 * run ValidateHeader on the result before it relies on totalLength or headerLength. Encode and
 * decode use the same offsets, so a header comes back from a round trip unchanged.
 */
#include "netclient/wire/packet_header.h"

#include "netclient/wire/byte_order.h"

namespace kv::wire {

// The offsets follow the field order with no padding: 2+2+4+2+2+4+4+2+2 bytes end exactly at 24,
// which is kHeaderSize.
std::array<uint8_t, kHeaderSize> EncodeHeader(const PacketHeader& header) noexcept {
    std::array<uint8_t, kHeaderSize> out{};
    StoreU16(&out[0], header.magic);
    StoreU16(&out[2], header.version);
    StoreU32(&out[4], header.totalLength);
    StoreU16(&out[8], header.sessionNumber);
    StoreU16(&out[10], header.reserved);
    StoreU32(&out[12], header.clientBuild);
    StoreU32(&out[16], header.clientVersion);
    StoreU16(&out[20], header.code);
    StoreU16(&out[22], header.headerLength);
    return out;
}

PacketHeader DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes) noexcept {
    const uint8_t* in = bytes.data();
    PacketHeader header;
    header.magic = LoadU16(in + 0);
    header.version = LoadU16(in + 2);
    header.totalLength = LoadU32(in + 4);
    header.sessionNumber = LoadU16(in + 8);
    header.reserved = LoadU16(in + 10);
    header.clientBuild = LoadU32(in + 12);
    header.clientVersion = LoadU32(in + 16);
    header.code = LoadU16(in + 20);
    header.headerLength = LoadU16(in + 22);
    return header;
}

HeaderCheck ValidateHeader(const PacketHeader& header) noexcept {
    if (header.magic != kMagic) {
        return HeaderCheck::BadMagic;
    }
    // Lower versions pass, so an older peer's packets are still accepted.
    if (header.version > kProtocolVersion) {
        return HeaderCheck::VersionTooNew;
    }
    if (header.totalLength > kMaxPacketLength) {
        return HeaderCheck::TotalLengthTooLarge;
    }
    if (header.headerLength < kHeaderSize) {
        return HeaderCheck::HeaderLengthTooSmall;
    }
    // This check keeps BodyLength from wrapping: with headerLength 24 and totalLength 20 the
    // subtraction would underflow, while 24 and 24 give an empty body.
    if (header.headerLength > header.totalLength) {
        return HeaderCheck::HeaderLengthPastTotal;
    }
    return HeaderCheck::Ok;
}

} // namespace kv::wire
