/*
 * Builds and parses the small fixed-layout bodies; the parsers check only a minimum length and
 * ignore extra bytes.
 */
#include "netclient/wire/packet_bodies.h"

#include "netclient/wire/byte_order.h"

namespace kv::wire {

std::vector<uint8_t> BuildStatusBody(uint16_t code, std::string_view text) {
    std::vector<uint8_t> body;
    body.reserve(2 + text.size());
    // The code goes first, little-endian, then the text's bytes with no terminator.
    AppendU16(body, code);
    body.insert(body.end(), text.begin(), text.end());
    return body;
}

std::optional<StatusReply> ParseStatusBody(std::span<const uint8_t> body) {
    if (body.size() < 2) {
        return std::nullopt;
    }
    StatusReply reply;
    reply.code = LoadU16(body.data());
    // A 2-byte body gives an empty text.
    reply.text.assign(body.begin() + 2, body.end());
    return reply;
}

std::vector<uint8_t> BuildGuidBody(const MacroGuid& guid) {
    std::vector<uint8_t> body;
    AppendGuid(body, guid);
    return body;
}

std::optional<MacroGuid> ParseGuidBody(std::span<const uint8_t> body) noexcept {
    if (body.size() < kGuidSize) {
        return std::nullopt;
    }
    return LoadGuid(body.data());
}

std::optional<Challenge> ParseChallengeBody(std::span<const uint8_t> body) noexcept {
    // Challenge has kDigestSize bytes, so this check covers every byte copied below.
    if (body.size() < kDigestSize) {
        return std::nullopt;
    }
    Challenge challenge{};
    for (size_t i = 0; i < challenge.size(); ++i) {
        challenge[i] = body[i];
    }
    return challenge;
}

std::vector<uint8_t> BuildDisconnectedBody(bool reconnect) {
    // A single 0 byte asks for a reconnect; ReadServerNotice maps anything else, empty included,
    // to a plain disconnect.
    return reconnect ? std::vector<uint8_t>{0} : std::vector<uint8_t>{};
}

} // namespace kv::wire
