/*
 * Connects the session's transport seam to real loopback sockets from the probe's POSIX network.
 * `PosixTransport` stores the endpoint at resolve time, and `Connect` opens a stream socket to it
 * under a deadline. `PosixStream` maps the probe's `IoResult` values onto the seam's Send, Receive
 * and Close results. `PosixNotifications` opens a datagram socket on loopback and marks each
 * datagram by whether it came from the transport's server address, so it must outlive neither its
 * transport nor be used before `Open`.
 */
#include "posix_transport.h"

#include "tools/kvprobe/probe_network_posix.h"

#include <algorithm>
#include <chrono>

namespace kvtest {

namespace {

using kv::probe::Clock;
using kv::probe::IoResult;

// Turns a relative time-out into an absolute deadline on the probe's clock; each call starts its
// own deadline from now.
Clock::time_point After(uint32_t ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

class PosixStream : public kv::net::IStreamConnection {
public:
    explicit PosixStream(std::unique_ptr<kv::probe::IStreamSocket> socket) : socket_(std::move(socket)) {}

    bool Send(std::span<const uint8_t> bytes, uint32_t timeoutMs) override {
        return socket_->SendAll(bytes, After(timeoutMs)) == IoResult::Ok;
    }

    // Ok gives the byte count, and Closed gives 0 for a peer that ended the stream. Every other
    // result, time-out included, gives no value.
    std::optional<size_t> Receive(std::span<uint8_t> buffer, uint32_t timeoutMs) override {
        size_t received = 0;
        switch (socket_->ReceiveSome(buffer, received, After(timeoutMs))) {
        case IoResult::Ok:
            return received;
        case IoResult::Closed:
            return 0;
        default:
            return std::nullopt;
        }
    }

    // Half-closes the sending side, then reads and discards until the deadline, the peer's close
    // or an error ends the loop. Only then is the socket released.
    void Close(uint32_t timeoutMs) override {
        socket_->ShutdownSending();
        const Clock::time_point deadline = After(timeoutMs);
        std::array<uint8_t, 8192> drop{};
        size_t received = 0;
        while (socket_->ReceiveSome(drop, received, deadline) == IoResult::Ok) {
        }
        socket_.reset();
    }

private:
    std::unique_ptr<kv::probe::IStreamSocket> socket_;
};

} // namespace

bool PosixTransport::ResolveServer(const std::string& host, uint16_t port, uint32_t) {
    server_ = kv::probe::Endpoint{host, port};
    return host == "127.0.0.1";
}

std::unique_ptr<kv::net::IStreamConnection> PosixTransport::Connect(uint32_t timeoutMs) {
    std::string error;
    std::unique_ptr<kv::probe::IStreamSocket> socket =
        kv::probe::PosixNetwork().Connect(server_, {}, After(timeoutMs), error);
    if (!socket) {
        return nullptr;
    }
    return std::make_unique<PosixStream>(std::move(socket));
}

// Binds a datagram socket on loopback and returns the port it got, which the session can hand to
// the server.
std::optional<uint16_t> PosixNotifications::Open() {
    std::string error;
    socket_ = kv::probe::PosixNetwork().OpenDatagramSocket("127.0.0.1", error);
    if (!socket_) {
        return std::nullopt;
    }
    return socket_->LocalPort();
}

std::optional<kv::net::ReceivedDatagram> PosixNotifications::Receive(std::span<uint8_t> buffer) {
    if (!socket_) {
        return std::nullopt;
    }
    kv::probe::Datagram datagram;
    // Waits at most 100 ms. A datagram longer than the buffer is cut to the buffer's size.
    if (socket_->Receive(datagram, buffer.size(), After(100)) != IoResult::Ok) {
        return std::nullopt;
    }
    const size_t n = std::min(buffer.size(), datagram.bytes.size());
    std::copy_n(datagram.bytes.begin(), n, buffer.begin());
    // The datagram counts as the server's when its sender address equals the server endpoint's
    // address; the port is not compared.
    return kv::net::ReceivedDatagram{n, datagram.from.address == transport_.Server().address};
}

void PosixNotifications::SendToServer(std::span<const uint8_t> datagram) {
    // Does nothing before `Open` or after `Close`.
    if (socket_) {
        socket_->SendTo(transport_.Server(), datagram);
    }
}

} // namespace kvtest
