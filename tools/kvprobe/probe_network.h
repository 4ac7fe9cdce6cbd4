#pragma once
// The sockets the probe needs, behind a small interface: a TCP connection to the server and a UDP socket
// for keep-alives and notifications. Every wait ends at a deadline. The POSIX implementation is in
// probe_network_posix.h; a Winsock one can stand beside it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kv::probe {

using Clock = std::chrono::steady_clock;

// An IPv4 or IPv6 address as text, and a port.
struct Endpoint {
    std::string address;
    uint16_t port = 0;
};

enum class IoResult : uint8_t {
    Ok,
    TimedOut,
    Closed, // the peer ended the connection (end of stream or reset)
    Failed,
};

class IStreamSocket {
public:
    virtual ~IStreamSocket() = default;
    // All bytes, waiting for room until the deadline.
    virtual IoResult SendAll(std::span<const uint8_t> bytes, Clock::time_point deadline) = 0;
    // At least one byte; `received` says how many.
    virtual IoResult ReceiveSome(std::span<uint8_t> buffer, size_t& received, Clock::time_point deadline) = 0;
    virtual void ShutdownSending() = 0;
    // The local port of the connection (to tell connections apart in logs).
    virtual uint16_t LocalPort() const = 0;
};

struct Datagram {
    std::vector<uint8_t> bytes;
    Endpoint from;
    Clock::time_point at; // when it was taken from the socket
};

class IDatagramSocket {
public:
    virtual ~IDatagramSocket() = default;
    virtual uint16_t LocalPort() const = 0;
    virtual bool SendTo(const Endpoint& to, std::span<const uint8_t> bytes) = 0;
    // Reads one datagram into a buffer of `capacity` bytes (a longer one is cut, as a client's read is).
    virtual IoResult Receive(Datagram& datagram, size_t capacity, Clock::time_point deadline) = 0;
};

class INetwork {
public:
    virtual ~INetwork() = default;
    // Connects to `server`; from `localAddress` when it is not empty (a client on 127.0.0.2, say).
    // Nothing on failure, with `error` saying why.
    virtual std::unique_ptr<IStreamSocket> Connect(const Endpoint& server, const std::string& localAddress,
                                                   Clock::time_point deadline, std::string& error) = 0;
    // A UDP socket bound to `localAddress` (any when empty) and a free port.
    virtual std::unique_ptr<IDatagramSocket> OpenDatagramSocket(const std::string& localAddress,
                                                                std::string& error) = 0;
};

} // namespace kv::probe
