/*
 * Writes wire packets by hand, field by field in little-endian order, so that they share no code
 * with the encoder under test. RawPacket emits the fixed 24-byte header, filler up to headerLength
 * and then the body; MatchingPacket sets the total length to match and delegates to it. The hex
 * helpers and RunNative (not built on Windows) support comparing results with native reference
 * tools.
 */
#include "wire_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kvtest {

namespace {

// Low byte first: 0x0100 is written as 00 01.
void Word(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low word first, so 0x11223344 becomes 44 33 22 11.
void Dword(Bytes& out, uint32_t v) {
    Word(out, static_cast<uint16_t>(v & 0xFFFF));
    Word(out, static_cast<uint16_t>(v >> 16));
}

} // namespace

Bytes RawPacket(const RawHeader& header, const Bytes& body) {
    Bytes out;
    Word(out, header.magic);
    Word(out, header.version);
    Dword(out, header.total);
    Word(out, header.session);
    Word(out, header.reserved);
    Dword(out, header.build);
    Dword(out, header.version32);
    Word(out, header.code);
    Word(out, header.headerLength);
    // The fields above take exactly 24 bytes; a headerLength of 24 or less adds no filler.
    if (header.headerLength > 24) {
        out.insert(out.end(), header.headerLength - 24u, uint8_t{0xEE});
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes MatchingPacket(uint16_t code, const Bytes& body, uint16_t headerLength) {
    RawHeader header;
    header.code = code;
    header.headerLength = headerLength;
    // Example: headerLength 32 and a 5-byte body give a total of 37.
    header.total = static_cast<uint32_t>(headerLength + body.size());
    return RawPacket(header, body);
}

kv::MacroGuid GuidOfByte(uint8_t first) {
    return kv::MacroGuid::FromBytes(BlockOf(first));
}

std::array<uint8_t, 16> BlockOf(uint8_t start) {
    std::array<uint8_t, 16> block{};
    for (size_t i = 0; i < block.size(); ++i) {
        // Wraps modulo 256: start 250 gives 250 to 255, then 0 to 9.
        block[i] = static_cast<uint8_t>(start + i);
    }
    return block;
}

std::string Hex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xF]);
    }
    return out;
}

std::string HexOfText(std::string_view text) {
    return Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

#ifndef _WIN32
std::string RunNative(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run: " << command;
        return {};
    }
    std::string output;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    // Any non-zero wait status fails the test and returns empty, dropping the output read so far.
    const int status = pclose(pipe);
    if (status != 0) {
        ADD_FAILURE() << "command failed (status " << status << "): " << command;
        return {};
    }
    return output;
}
#endif

} // namespace kvtest
