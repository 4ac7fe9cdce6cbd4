/*
 * Turns a stream socket into a sequence of framed packets: Send builds a frame with
 * wire::BuildPacket and writes it whole, and Receive feeds incoming bytes into reader_ until it
 * yields a packet or a header fault, or the socket ends. Each call is bounded by the wait given at
 * construction unless a wait is passed in. Once the peer closes, closed_ stays set, and packets
 * already buffered still come out before Closed is reported.
 */
#include "tools/kvprobe/packet_connection.h"

#include <array>

namespace kv::probe {

PacketConnection::PacketConnection(std::unique_ptr<IStreamSocket> socket, std::chrono::milliseconds wait)
    : socket_(std::move(socket)), wait_(wait) {}

IoResult PacketConnection::SendRaw(std::span<const uint8_t> bytes) {
    return socket_->SendAll(bytes, Clock::now() + wait_);
}

IoResult PacketConnection::Send(uint16_t code, std::span<const uint8_t> body,
                                const wire::PacketOrigin& origin) {
    // A packet that cannot be built is reported as Failed and nothing is sent.
    const std::optional<std::vector<uint8_t>> packet = wire::BuildPacket(code, origin, body);
    if (!packet) {
        return IoResult::Failed;
    }
    return SendRaw(*packet);
}

Received PacketConnection::Receive() {
    return Receive(wait_);
}

Received PacketConnection::Receive(std::chrono::milliseconds wait) {
    // One deadline for the whole call, so several partial reads together still finish within
    // `wait`.
    const Clock::time_point deadline = Clock::now() + wait;
    Received received;
    for (;;) {
        // The reader is asked first, so packets left from an earlier Feed come out without
        // touching the socket.
        switch (reader_.Next(received.packet)) {
        case wire::ReadStatus::Ready:
            received.end = ReceiveEnd::Packet;
            return received;
        case wire::ReadStatus::Fault:
            received.end = ReceiveEnd::BadHeader;
            received.fault = reader_.Fault();
            return received;
        case wire::ReadStatus::NeedMore:
            break;
        }
        if (closed_) {
            received.end = ReceiveEnd::Closed;
            return received;
        }
        std::array<uint8_t, wire::kReceivePieceSize> buffer{};
        size_t got = 0;
        switch (socket_->ReceiveSome(buffer, got, deadline)) {
        case IoResult::Ok:
            reader_.Feed(std::span(buffer.data(), got));
            break;
        case IoResult::TimedOut:
            received.end = ReceiveEnd::TimedOut;
            return received;
        case IoResult::Closed:
            closed_ = true;
            break; // packets already buffered come out first
        case IoResult::Failed:
            received.end = ReceiveEnd::Failed;
            return received;
        }
    }
}

// Reads and discards bytes until the peer closes; a failed read counts as closed too. Returns true
// at once if the connection was already closed, and false if the deadline passes first.
bool PacketConnection::WaitClosed(std::chrono::milliseconds wait) {
    const Clock::time_point deadline = Clock::now() + wait;
    std::array<uint8_t, wire::kReceivePieceSize> buffer{};
    while (!closed_) {
        size_t got = 0;
        const IoResult result = socket_->ReceiveSome(buffer, got, deadline);
        if (result == IoResult::TimedOut) {
            return false;
        }
        closed_ = result != IoResult::Ok;
    }
    return true;
}

} // namespace kv::probe
