#pragma once
// The small bodies: Status, the identifier of the GUID commands and replies, Challenge, Disconnected.
// Readers take the body as received and accept extra bytes after what they need.

#include "framework/macro_guid.h"
#include "netclient/wire/wire_constants.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::wire {

// Status: a u16 code, then the server's own text filling the rest (no terminator; may be empty).
struct StatusReply {
    uint16_t code = 0;
    std::string text;

    friend bool operator==(const StatusReply&, const StatusReply&) = default;
};

std::vector<uint8_t> BuildStatusBody(uint16_t code, std::string_view text = {});
// Nothing when the body has fewer than 2 bytes.
std::optional<StatusReply> ParseStatusBody(std::span<const uint8_t> body);

// GetMacro, LockMacro, UnlockMacro, DeleteMacro, LoginAccepted, MacroChanged, MacroDeleted: 16 bytes.
std::vector<uint8_t> BuildGuidBody(const MacroGuid& guid);
// The first 16 bytes; nothing when there are fewer.
std::optional<MacroGuid> ParseGuidBody(std::span<const uint8_t> body) noexcept;

// Challenge: 16 random bytes that open a session; the login response and ChangePassword use them.
using Challenge = std::array<uint8_t, kDigestSize>;
// The first 16 bytes; nothing when there are fewer.
std::optional<Challenge> ParseChallengeBody(std::span<const uint8_t> body) noexcept;

// Disconnected: one byte 0 asks the client to connect again at once; an empty body is a plain
// disconnect. (Datagram readers interpret it: see ReadServerNotice.)
std::vector<uint8_t> BuildDisconnectedBody(bool reconnect);

} // namespace kv::wire
