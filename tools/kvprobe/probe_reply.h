#pragma once
// What came back for one request: a packet, or why none did. Status replies are read out.

#include "netclient/wire/macro_node.h"
#include "netclient/wire/packet_bodies.h"
#include "tools/kvprobe/packet_connection.h"

#include <optional>
#include <string>

namespace kv::probe {

struct Reply {
    ReceiveEnd end = ReceiveEnd::Failed;
    wire::Packet packet;                     // with ReceiveEnd::Packet
    std::optional<wire::StatusReply> status; // a Status packet with its code
    std::string error;                       // why nothing came, when the request could not be sent

    bool HasPacket() const noexcept { return end == ReceiveEnd::Packet; }
    bool Is(wire::ServerCode code) const noexcept {
        return HasPacket() && packet.header.code == wire::CodeOf(code);
    }
    // The status code of a Status reply; nothing for any other outcome.
    std::optional<uint16_t> StatusCode() const noexcept {
        return status ? std::optional<uint16_t>(status->code) : std::nullopt;
    }
    bool IsStatus(uint16_t code) const noexcept { return StatusCode() == code; }
    bool Ok() const noexcept { return IsStatus(200); }

    // One line for logs and failure messages: "Status 405 (Macro is locked by another user)",
    // "MacroData, 60 body bytes", "closed", "no reply".
    std::string Describe() const;
};

Reply ReplyOf(Received received);
Reply SendFailure(std::string error);

// The identifier and node of a MacroData reply; nothing for anything else.
std::optional<wire::MacroBody> MacroOf(const Reply& reply);

// Names of the packet codes, and of the outcomes without a packet.
std::string CodeName(uint16_t code);
std::string EndName(ReceiveEnd end);

} // namespace kv::probe
