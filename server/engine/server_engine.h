#pragma once
// The server's engine: every connection as a state machine over the bytes the transport delivers,
// with the sessions, locks and notifications in one place. It runs on the transport's one thread.
//
// A connection is read one request at a time: the next packet is taken only once the reply to the
// current one is queued (a failed authentication's reply is held back, and the connection is not read
// meanwhile). A started packet must be complete within the read limit, an idle connection closes
// after the idle limit, and a framing fault is answered with 400 (412 for a newer protocol version)
// and closes the connection.

#include "netclient/wire/packet_reader.h"
#include "server/engine/answer_limiter.h"
#include "server/engine/engine_limits.h"
#include "server/engine/lock_table.h"
#include "server/engine/notifier.h"
#include "server/engine/request_handler.h"
#include "server/engine/session_table.h"
#include "server/net/deadline_index.h"
#include "server/net/network.h"
#include "server/store/macro_store.h"

#include <functional>
#include <map>

namespace kv::server {

// Seconds since the epoch, for the store's sweep (tests may give their own).
using WallClock = std::function<int64_t()>;

class ServerEngine final : public net::INetHandler {
public:
    ServerEngine(IMacroStore& store, net::INetwork& network, const EngineLimits& limits,
                 WallClock wallClock = {});

    bool OnConnectionOpened(net::ConnectionId id, const net::Endpoint& peer, net::TimePoint now) override;
    void OnConnectionData(net::ConnectionId id, std::span<const uint8_t> bytes, net::TimePoint now) override;
    void OnConnectionInputEnded(net::ConnectionId id, net::TimePoint now) override;
    void OnConnectionClosed(net::ConnectionId id, net::TimePoint now) override;
    void OnDatagram(const net::Endpoint& from, std::span<const uint8_t> bytes, net::TimePoint now) override;
    void OnTime(net::TimePoint now) override;
    std::optional<net::TimePoint> NextDeadline() const override;
    void OnStop(net::TimePoint now) override;

private:
    struct Connection {
        ConnectionContext context;
        wire::PacketReader reader;
        net::TimePoint lastActivity{};
        std::optional<net::TimePoint> packetStarted; // when the first byte of an incomplete packet came
        std::vector<uint8_t> heldReply;              // a reply waiting for heldUntil
        net::TimePoint heldUntil{};
        bool holding = false;
        bool closing = false;
    };

    void ProcessInput(net::ConnectionId id, Connection& connection, net::TimePoint now);
    void Deliver(net::ConnectionId id, Connection& connection, Reply reply, net::TimePoint now);
    Reply HandleSafely(Connection& connection, const wire::Packet& packet, net::TimePoint now);
    void CheckDeadline(net::ConnectionId id, Connection& connection, net::TimePoint now);
    void Reschedule(net::ConnectionId id, const Connection& connection);
    void CloseConnection(net::ConnectionId id, Connection& connection, std::string_view why);
    // Queues bytes; a connection that takes no more (its peer does not read) is closed.
    void SendOrClose(net::ConnectionId id, Connection& connection, std::span<const uint8_t> bytes);

    net::INetwork& network_;
    EngineLimits limits_;
    WallClock wallClock_;
    SessionTable sessions_;
    LockTable locks_;
    Notifier notifier_;
    RequestHandler handler_;
    AnswerLimiter keepAliveAnswers_;
    std::map<net::ConnectionId, Connection> connections_;
    std::map<net::IpAddress, size_t> connectionsPerAddress_;
    net::DeadlineIndex<net::ConnectionId> connectionDeadlines_;
    std::optional<net::TimePoint> nextSweep_;
};

} // namespace kv::server
