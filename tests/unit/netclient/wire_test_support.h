#pragma once
// Helpers of the wire protocol tests: headers written byte by byte (apart from the encoder under test),
// identifiers, hex, and running a native command for comparisons with reference tools.

#include "framework/macro_guid.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvtest {

using Bytes = std::vector<uint8_t>;

// The fields of a header in wire order; defaults are those of a valid 24-byte header with no body.
struct RawHeader {
    uint16_t magic = 0x4B56;
    uint16_t version = 0x0100;
    uint32_t total = 24;
    uint16_t session = 0;
    uint16_t reserved = 0;
    uint32_t build = 0;
    uint32_t version32 = 0;
    uint16_t code = 100;
    uint16_t headerLength = 24;
};

// The header's 24 bytes, little-endian, followed by `headerLength - 24` filler bytes 0xEE and `body`.
// The total length field is written as given, whatever the real size.
Bytes RawPacket(const RawHeader& header, const Bytes& body = {});

// A packet whose total length is filled in to match.
Bytes MatchingPacket(uint16_t code, const Bytes& body, uint16_t headerLength = 24);

kv::MacroGuid GuidOfByte(uint8_t first);
std::array<uint8_t, 16> BlockOf(uint8_t start); // start, start + 1, ... (wrapping)

std::string Hex(const uint8_t* data, size_t size);
std::string HexOfText(std::string_view text);
template <class Container> std::string Hex(const Container& bytes) {
    return Hex(bytes.data(), bytes.size());
}

#ifndef _WIN32
// Runs `command` through the shell and returns its standard output; fails the current test (and
// returns empty) when it cannot be run or exits non-zero.
std::string RunNative(const std::string& command);
#endif

} // namespace kvtest
