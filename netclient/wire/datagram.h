#pragma once
// Checks of received datagrams (server notifications to the client, keep-alives to the server).
//
// A datagram is judged by the bytes that actually arrived: its header must fit in them, and so must
// its total length, so a header that announces more than was received is refused rather than read
// past. Bytes after the total length are ignored. Whether the sender's address is the server's is the
// socket layer's check, done before these.

#include "framework/macro_guid.h"
#include "netclient/wire/packet_header.h"

#include <cstdint>
#include <span>

namespace kv::wire {

enum class DatagramFault : uint8_t {
    None,
    TooShort,          // fewer than 24 bytes
    BadHeader,         // see DatagramFrame::headerCheck
    TotalPastReceived, // the total length is more than the bytes received
};

struct DatagramFrame {
    DatagramFault fault = DatagramFault::TooShort;
    HeaderCheck headerCheck = HeaderCheck::Ok; // why, with DatagramFault::BadHeader
    PacketHeader header;                       // as read, when at least 24 bytes arrived
    std::span<const uint8_t> body;             // inside the received bytes; empty unless accepted

    bool Accepted() const noexcept { return fault == DatagramFault::None; }
};

// The header checks of a stream packet (magic, version at most ours, header length from 24 to the
// total length), and a total length of at most the received count.
DatagramFrame CheckDatagram(std::span<const uint8_t> received) noexcept;

// What a server notification asks of the client.
enum class NoticeKind : uint8_t {
    Ignored, // failed the checks, too short a body, or a code without meaning as a datagram
    MacroChanged,
    MacroDeleted,
    Disconnect, // Disconnected with no body or a first byte other than 0
    Reconnect,  // Disconnected whose first body byte is 0: disconnect and connect again at once
};

struct ServerNotice {
    NoticeKind kind = NoticeKind::Ignored;
    MacroGuid guid; // with MacroChanged and MacroDeleted (which need at least 16 body bytes)
};

ServerNotice ReadServerNotice(std::span<const uint8_t> received) noexcept;

} // namespace kv::wire
