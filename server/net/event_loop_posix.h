#pragma once
// The server's one event loop: poll over the TCP listener, the connections, the UDP socket and a wake
// pipe, on one thread. It owns every socket; the handler (the engine) decides what the bytes mean.
//
// Fairness: each round reads at most one piece per connection and a bounded number of datagrams, so a
// datagram flood or one busy peer cannot starve the others. A connection is read only while its queued
// output is small, which keeps a peer that sends requests without reading the replies to one buffer.

#include "server/net/network.h"
#include "server/net/sockets_posix.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace kv::server::net {

struct LoopLimits {
    size_t maxOutputBytes = 4u * 1024 * 1024;     // queued for one connection; past it the peer is dropped
    std::chrono::milliseconds writeStall{30'000}; // queued output that makes no progress this long drops
    size_t readPiece = 64 * 1024;                 // one read of one connection per round
    size_t readWhileQueuedBelow = 64 * 1024;      // reading pauses while this much waits to go out
    size_t datagramsPerRound = 64;
    size_t acceptsPerRound = 32;
};

class EventLoop final : public INetwork {
public:
    // Binds TCP and UDP on `bind` at `port` (0: a free number). Nothing on failure, with `error` set.
    static std::unique_ptr<EventLoop> Open(const IpAddress& bind, uint16_t port, const LoopLimits& limits,
                                           std::string& error);
    ~EventLoop() override;

    uint16_t Port() const noexcept { return sockets_.port; }

    // Runs until RequestStop (or a signal that writes StopFd); then lets the handler say its last words,
    // writes what it can without waiting, and closes every connection.
    void Run(INetHandler& handler);

    // From any thread, and from a signal handler (it only writes one byte to a pipe).
    void RequestStop() noexcept;
    int StopFd() const noexcept { return wake_.write.get(); }

    // INetwork
    bool Send(ConnectionId id, std::span<const uint8_t> bytes) override;
    void Close(ConnectionId id) override;
    void SetReading(ConnectionId id, bool reading) override;
    void SendDatagram(const Endpoint& to, std::span<const uint8_t> bytes) override;

    size_t ConnectionCount() const noexcept { return connections_.size(); }

private:
    struct Connection {
        UniqueFd fd;
        std::vector<uint8_t> output;
        size_t outputStart = 0; // bytes of `output` already written
        TimePoint lastWrite{};  // when queued output last made progress
        bool reading = true;
        bool inputEnded = false;
        bool closing = false; // close when the output is written
        bool dropped = false; // close now

        size_t Queued() const noexcept { return output.size() - outputStart; }
    };

    EventLoop(ListeningSockets sockets, WakePipe wake, const LoopLimits& limits);

    void Flush(Connection& connection, TimePoint now);
    void ReadConnection(ConnectionId id, Connection& connection, INetHandler& handler, TimePoint now);
    void AcceptConnections(INetHandler& handler, TimePoint now);
    void ReadDatagrams(INetHandler& handler, TimePoint now);
    void DropStalled(TimePoint now);
    void Reap(INetHandler& handler, TimePoint now);
    int PollTimeout(const INetHandler& handler, TimePoint now) const;

    ListeningSockets sockets_;
    WakePipe wake_;
    LoopLimits limits_;
    std::map<ConnectionId, Connection> connections_;
    ConnectionId nextId_ = 1;
    std::vector<uint8_t> readBuffer_;
    std::atomic<bool> stopRequested_{false};
};

} // namespace kv::server::net
