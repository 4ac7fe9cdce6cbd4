#pragma once
// One TCP connection to the server that sends and receives whole packets. Received packets are cut
// from the stream by the wire library's reader, so a header the client would refuse shows as such.

#include "netclient/wire/packet_builder.h"
#include "netclient/wire/packet_reader.h"
#include "tools/kvprobe/probe_network.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

namespace kv::probe {

enum class ReceiveEnd : uint8_t {
    Packet,    // a whole packet came
    TimedOut,  // nothing whole within the wait
    Closed,    // the server closed (or reset) the connection first
    BadHeader, // the server sent a header a client refuses
    Failed,
};

struct Received {
    ReceiveEnd end = ReceiveEnd::Failed;
    wire::Packet packet;                             // with ReceiveEnd::Packet
    wire::HeaderCheck fault = wire::HeaderCheck::Ok; // with ReceiveEnd::BadHeader
};

class PacketConnection {
public:
    PacketConnection(std::unique_ptr<IStreamSocket> socket, std::chrono::milliseconds wait);

    // Bytes as they are, for hostile tests.
    IoResult SendRaw(std::span<const uint8_t> bytes);
    // A packet with a 24-byte header: the session number and client version given.
    IoResult Send(uint16_t code, std::span<const uint8_t> body, const wire::PacketOrigin& origin);

    // The next packet, waiting at most the connection's wait (or `wait` when given).
    Received Receive();
    Received Receive(std::chrono::milliseconds wait);

    // Drops incoming data until the server closes the connection; false when it is still open after
    // `wait`. (What a client does when it ends a request connection.)
    bool WaitClosed(std::chrono::milliseconds wait);
    void ShutdownSending() { socket_->ShutdownSending(); }

    std::chrono::milliseconds Wait() const noexcept { return wait_; }
    uint16_t LocalPort() const { return socket_->LocalPort(); }

private:
    std::unique_ptr<IStreamSocket> socket_;
    std::chrono::milliseconds wait_;
    wire::PacketReader reader_;
    bool closed_ = false;
};

} // namespace kv::probe
