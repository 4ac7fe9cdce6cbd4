/*
 * Implements the engine's transport callbacks. Each connection gets a Connection record with its
 * packet reader, timing and held reply, and each complete packet goes through HandleSafely to the
 * request handler and back out through Deliver. Paths that change a connection's state end in
 * Reschedule, which sets or removes that connection's deadline in connectionDeadlines_; OnTime
 * pops those deadlines and lets CheckDeadline release held replies or close slow and idle
 * connections. OnTime also expires sessions and locks and runs the periodic sweep, and
 * NextDeadline tells the loop when to call it next. A closed connection stays in connections_,
 * marked closing, until OnConnectionClosed.
 */
#include "server/engine/server_engine.h"

#include "netclient/wire/datagram.h"
#include "netclient/wire/status_text.h"
#include "server/engine/server_log.h"

#include <chrono>
#include <exception>
#include <string>

namespace kv::server {

namespace {

// Keep-alives of sessions the server does not know get one Disconnected per address and minute.
constexpr std::chrono::minutes kUnknownKeepAliveInterval{1};
// Passed to keepAliveAnswers_ together with the one-minute interval as the number of addresses it
// is built for.
constexpr size_t kUnknownKeepAliveAddresses = 4096;

// The default WallClock: whole seconds of the system clock since its epoch, truncated by
// duration_cast.
int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// An empty wallClock falls back to SystemSeconds. notifier_ and handler_ take references to
// sessions_, locks_ and limits_, so those members must stay declared before them; handler_ gets
// the engine's copy of the limits, not the caller's.
ServerEngine::ServerEngine(IMacroStore& store, net::INetwork& network, const EngineLimits& limits,
                           WallClock wallClock)
    : network_(network), limits_(limits),
      wallClock_(wallClock ? std::move(wallClock) : WallClock(SystemSeconds)), notifier_(network, sessions_),
      handler_(store, sessions_, locks_, notifier_, limits_),
      keepAliveAnswers_(kUnknownKeepAliveInterval, kUnknownKeepAliveAddresses) {}

bool ServerEngine::OnConnectionOpened(net::ConnectionId id, const net::Endpoint& peer, net::TimePoint now) {
    // operator[] adds a zero count for a new address; both refusal paths erase it again while it
    // is still zero, so refused peers leave no entries. The reference stays valid while
    // connections_ changes, since std::map does not move its elements.
    size_t& fromAddress = connectionsPerAddress_[peer.address];
    // Example: with maxConnectionsPerAddress 2 and two connections already open from one address,
    // a third is refused here even when the total is below maxConnections.
    if (connections_.size() >= limits_.maxConnections || fromAddress >= limits_.maxConnectionsPerAddress) {
        if (fromAddress == 0) {
            connectionsPerAddress_.erase(peer.address);
        }
        LogLine("connection from " + peer.ToText() + " refused: too many connections");
        return false;
    }
    Connection& connection = connections_[id];
    connection.context.peer = peer;
    connection.lastActivity = now;
    // When Greet yields nothing, the record just made is dropped and the address count is left as
    // it was.
    std::optional<Reply> greeting = handler_.Greet(connection.context);
    if (!greeting) {
        connections_.erase(id);
        if (fromAddress == 0) {
            connectionsPerAddress_.erase(peer.address);
        }
        LogLine("connection from " + peer.ToText() + " refused: no free session number");
        return false;
    }
    // Counted only once the connection is accepted; OnConnectionClosed decrements it.
    ++fromAddress;
    network_.Send(id, greeting->packet);
    // packetStarted is still empty, so this starts the idle deadline from now.
    Reschedule(id, connection);
    return true;
}

void ServerEngine::OnConnectionData(net::ConnectionId id, std::span<const uint8_t> bytes,
                                    net::TimePoint now) {
    const auto found = connections_.find(id);
    // Bytes arriving after a close was started are dropped.
    if (found == connections_.end() || found->second.closing) {
        return;
    }
    Connection& connection = found->second;
    connection.reader.Feed(bytes);
    // The read limit runs from the first byte of an incomplete packet, not from its latest byte.
    if (!connection.packetStarted && connection.reader.PendingBytes() > 0) {
        connection.packetStarted = now;
    }
    ProcessInput(id, connection, now);
}

void ServerEngine::ProcessInput(net::ConnectionId id, Connection& connection, net::TimePoint now) {
    // Stops at an incomplete packet, after a fault closed the connection, or when a delayed reply
    // put it on hold; then the rest of the buffered bytes waits in the reader until CheckDeadline
    // resumes.
    while (!connection.closing && !connection.holding) {
        wire::Packet packet;
        const wire::ReadStatus status = connection.reader.Next(packet);
        if (status == wire::ReadStatus::NeedMore) {
            break;
        }
        if (status == wire::ReadStatus::Fault) {
            // The status goes out before the close, so the client learns why.
            const bool tooNew = connection.reader.Fault() == wire::HeaderCheck::VersionTooNew;
            const uint16_t code = wire::CodeOf(tooNew ? wire::StatusCode::InvalidClientVersion
                                                      : wire::StatusCode::InvalidPacket);
            network_.Send(id, handler_.Status(connection.context, code).packet);
            CloseConnection(id, connection, tooNew ? "newer protocol version" : "invalid packet header");
            return;
        }
        // A complete packet counts as activity; bytes left in the reader begin the next packet, so
        // its read-limit clock starts now.
        connection.lastActivity = now;
        connection.packetStarted.reset();
        if (connection.reader.PendingBytes() > 0) {
            connection.packetStarted = now;
        }
        Deliver(id, connection, HandleSafely(connection, packet, now), now);
    }
    Reschedule(id, connection);
}

// Any exception from the handler becomes a NotSupported status reply, so a failing request is
// still answered and the loop goes on.
Reply ServerEngine::HandleSafely(Connection& connection, const wire::Packet& packet, net::TimePoint now) {
    try {
        return handler_.Handle(connection.context, packet, now);
    } catch (const std::exception& error) {
        LogLine(std::string("request ") + std::to_string(packet.header.code) + " failed: " + error.what());
    } catch (...) {
        LogLine("request " + std::to_string(packet.header.code) + " failed");
    }
    return handler_.Status(connection.context, wire::CodeOf(wire::StatusCode::NotSupported),
                           "The server could not carry out the request");
}

void ServerEngine::Deliver(net::ConnectionId id, Connection& connection, Reply reply, net::TimePoint now) {
    // A delayed reply is held for failureDelay with reading stopped; ProcessInput's loop then sees
    // holding, and its Reschedule sets heldUntil as the deadline.
    if (reply.delayed) {
        connection.heldReply = std::move(reply.packet);
        connection.heldUntil = now + limits_.failureDelay;
        connection.holding = true;
        network_.SetReading(id, false);
        return;
    }
    SendOrClose(id, connection, reply.packet);
}

void ServerEngine::OnConnectionInputEnded(net::ConnectionId id, net::TimePoint) {
    const auto found = connections_.find(id);
    if (found != connections_.end() && !found->second.closing) {
        // The client has finished; it waits for the server to close.
        found->second.closing = true;
        network_.Close(id);
        connectionDeadlines_.Remove(id);
    }
}

void ServerEngine::OnConnectionClosed(net::ConnectionId id, net::TimePoint) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    // The handler is told while the context still exists; then the address count is decremented
    // and removed at zero, mirroring OnConnectionOpened.
    handler_.Forget(found->second.context);
    const auto count = connectionsPerAddress_.find(found->second.context.peer.address);
    if (count != connectionsPerAddress_.end() && --count->second == 0) {
        connectionsPerAddress_.erase(count);
    }
    connectionDeadlines_.Remove(id);
    connections_.erase(found);
}

void ServerEngine::CloseConnection(net::ConnectionId id, Connection& connection, std::string_view why) {
    LogLine("connection from " + connection.context.peer.ToText() + " closed: " + std::string(why));
    connection.closing = true;
    // Clearing holding and the held reply means a pending delayed reply is not sent after the
    // close.
    connection.holding = false;
    connection.heldReply.clear();
    network_.Close(id);
    connectionDeadlines_.Remove(id);
}

void ServerEngine::SendOrClose(net::ConnectionId id, Connection& connection, std::span<const uint8_t> bytes) {
    if (!network_.Send(id, bytes) && !connection.closing) {
        CloseConnection(id, connection, "replies not read");
    }
}

// Order of precedence: closing removes the deadline, a held reply comes before a partial packet,
// and a partial packet before idleness. Example: a packet started at t with readLimit 10 s gives
// t+10 s, whatever lastActivity is.
void ServerEngine::Reschedule(net::ConnectionId id, const Connection& connection) {
    if (connection.closing) {
        connectionDeadlines_.Remove(id);
    } else if (connection.holding) {
        connectionDeadlines_.Set(id, connection.heldUntil);
    } else if (connection.packetStarted) {
        connectionDeadlines_.Set(id, *connection.packetStarted + limits_.readLimit);
    } else {
        connectionDeadlines_.Set(id, connection.lastActivity + limits_.idleLimit);
    }
}

// A deadline that is not yet reached for the current state only leads to Reschedule.
void ServerEngine::CheckDeadline(net::ConnectionId id, Connection& connection, net::TimePoint now) {
    if (connection.closing) {
        return;
    }
    if (connection.holding) {
        if (now >= connection.heldUntil) {
            connection.holding = false;
            // Sends the held reply, resumes reading and handles packets already buffered;
            // ProcessInput sets the next deadline itself, hence the return.
            SendOrClose(id, connection, connection.heldReply);
            connection.heldReply.clear();
            network_.SetReading(id, true);
            ProcessInput(id, connection, now);
            return;
        }
    } else if (connection.packetStarted) {
        if (now >= *connection.packetStarted + limits_.readLimit) {
            CloseConnection(id, connection, "packet not complete within the read limit");
            return;
        }
    } else if (now >= connection.lastActivity + limits_.idleLimit) {
        CloseConnection(id, connection, "idle");
        return;
    }
    Reschedule(id, connection);
}

void ServerEngine::OnDatagram(const net::Endpoint& from, std::span<const uint8_t> bytes, net::TimePoint now) {
    const wire::DatagramFrame frame = wire::CheckDatagram(bytes);
    if (!frame.Accepted() || frame.header.code != wire::CodeOf(wire::CommandCode::KeepAlive)) {
        return;
    }
    const uint16_t number = frame.header.sessionNumber;
    const Session* session = sessions_.Find(number);
    // The session must exist and the datagram must come from its login address; otherwise it is
    // handled as unknown. A match extends the session to now plus sessionLifetime.
    if (session != nullptr && session->address == from.address) {
        sessions_.Touch(number, now + limits_.sessionLifetime);
        return;
    }
    // A client that still believes in a session the server no longer has: ask it to log in again.
    if (keepAliveAnswers_.Allow(from.address, now)) {
        notifier_.SendDisconnected(from, number, true);
    }
}

void ServerEngine::OnTime(net::TimePoint now) {
    // Pops every due connection deadline; an id whose record is already gone is skipped.
    while (const std::optional<net::ConnectionId> id = connectionDeadlines_.PopDue(now)) {
        const auto found = connections_.find(*id);
        if (found != connections_.end()) {
            CheckDeadline(*id, found->second, now);
        }
    }
    while (const std::optional<uint16_t> number = sessions_.PopExpired(now)) {
        handler_.EndSession(*number, SessionEnd::Expired);
    }
    locks_.Expire(now);
    // The first call only schedules the sweep; later it runs once sweepInterval has passed and is
    // rescheduled before running, so a failing sweep still waits a full interval. Example:
    // interval 60 s and first call at t give a sweep at the first call at or after t+60 s.
    if (!nextSweep_) {
        nextSweep_ = now + limits_.sweepInterval;
    } else if (now >= *nextSweep_) {
        nextSweep_ = now + limits_.sweepInterval;
        try {
            // The sweep gets wall-clock seconds, not the loop's TimePoint.
            handler_.Sweep(wallClock_());
        } catch (const std::exception& error) {
            LogLine(std::string("sweep of unlisted macros failed: ") + error.what());
        }
    }
}

std::optional<net::TimePoint> ServerEngine::NextDeadline() const {
    // The earliest of the sweep time, connection deadlines, next session expiry and next lock
    // expiry; empty only when none is set.
    std::optional<net::TimePoint> earliest = nextSweep_;
    for (const std::optional<net::TimePoint> candidate :
         {connectionDeadlines_.Earliest(), sessions_.NextExpiry(), locks_.NextExpiry()}) {
        if (candidate && (!earliest || *candidate < *earliest)) {
            earliest = candidate;
        }
    }
    return earliest;
}

void ServerEngine::OnStop(net::TimePoint) {
    LogLine("shutting down: " + std::to_string(sessions_.Count()) + " sessions told to disconnect");
    // The numbers are gathered before any session is ended, so the walk over All() is finished
    // before EndSession runs.
    std::vector<uint16_t> numbers;
    for (const auto& [number, session] : sessions_.All()) {
        numbers.push_back(number);
    }
    for (const uint16_t number : numbers) {
        handler_.EndSession(number, SessionEnd::Shutdown);
    }
}

} // namespace kv::server
