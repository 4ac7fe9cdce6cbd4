#pragma once
// The seam between the transport and the server's engine. The transport (one thread, one poll loop)
// owns every socket and the bytes waiting to go out; the engine sees connections as numbers, bytes that
// arrived, datagrams and the time, and answers through INetwork. Nothing here is platform-bound.

#include "server/net/endpoint.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv::server::net {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using ConnectionId = uint64_t;

// What the engine asks of the transport. Calls never call back into the handler: a connection that a
// call gives up is reported by OnConnectionClosed later, from the loop.
class INetwork {
public:
    virtual ~INetwork() = default;
    // Queues bytes for the connection. A connection whose queue grows past its bound is dropped.
    // False when the connection is being dropped or closed: nothing more will reach the peer.
    virtual bool Send(ConnectionId id, std::span<const uint8_t> bytes) = 0;
    // Stops reading and closes once the queued bytes are written (or their time runs out).
    virtual void Close(ConnectionId id) = 0;
    // Whether the transport reads the connection at all (the engine pauses it while it holds a reply).
    virtual void SetReading(ConnectionId id, bool reading) = 0;
    // One datagram from the server's UDP socket; dropped when the socket cannot take it now.
    virtual void SendDatagram(const Endpoint& to, std::span<const uint8_t> bytes) = 0;
};

// What the transport tells the engine; every call comes from the loop's thread.
class INetHandler {
public:
    virtual ~INetHandler() = default;
    // A new connection. False refuses it: the transport closes it at once and reports nothing more.
    virtual bool OnConnectionOpened(ConnectionId id, const Endpoint& peer, TimePoint now) = 0;
    virtual void OnConnectionData(ConnectionId id, std::span<const uint8_t> bytes, TimePoint now) = 0;
    // The peer shut down its sending side.
    virtual void OnConnectionInputEnded(ConnectionId id, TimePoint now) = 0;
    // The connection is gone (closed as asked, dropped, or failed); its number is not used again.
    virtual void OnConnectionClosed(ConnectionId id, TimePoint now) = 0;
    // Bytes are the datagram as received (cut to the receive buffer).
    virtual void OnDatagram(const Endpoint& from, std::span<const uint8_t> bytes, TimePoint now) = 0;
    // Called after every round of the loop, and at NextDeadline at the latest.
    virtual void OnTime(TimePoint now) = 0;
    virtual std::optional<TimePoint> NextDeadline() const = 0;
    // Shutdown was asked for: the last datagrams and replies; the transport then closes everything.
    virtual void OnStop(TimePoint now) = 0;
};

} // namespace kv::server::net
