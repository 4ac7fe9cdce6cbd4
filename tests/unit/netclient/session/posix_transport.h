#pragma once
// The session's transport seam over real sockets on loopback (the probe's POSIX sockets): what the
// Winsock adapter does in the program, for the tests against the built kvserver.

#include "netclient/session/session_seams.h"
#include "tools/kvprobe/probe_network.h"

#include <memory>

namespace kvtest {

class PosixTransport : public kv::net::IServerTransport {
public:
    bool ResolveServer(const std::string& host, uint16_t port, uint32_t timeoutMs) override;
    std::unique_ptr<kv::net::IStreamConnection> Connect(uint32_t timeoutMs) override;
    const kv::probe::Endpoint& Server() const noexcept { return server_; }

private:
    kv::probe::Endpoint server_;
};

class PosixNotifications : public kv::net::INotificationSocket {
public:
    explicit PosixNotifications(const PosixTransport& transport) : transport_(transport) {}
    std::optional<uint16_t> Open() override;
    // Waits up to 100 ms for a datagram.
    std::optional<kv::net::ReceivedDatagram> Receive(std::span<uint8_t> buffer) override;
    void SendToServer(std::span<const uint8_t> datagram) override;
    void Close() override { socket_.reset(); }

private:
    const PosixTransport& transport_;
    std::unique_ptr<kv::probe::IDatagramSocket> socket_;
};

} // namespace kvtest
