/*
 * Open builds the sockets and the wake pipe. Run then repeats rounds: it builds a poll set from
 * the connections' flags, waits, and stops if the pipe woke it. Otherwise it flushes and reads the
 * connections that are ready, accepts, and reads datagrams. Each round ends with OnTime,
 * DropStalled and Reap. Send, Close and SetReading only change a connection's queue and flags, and
 * Reap acts on those flags later. So the handler learns of closures only from the loop. One
 * readBuffer_ serves TCP reads and datagrams, and the spans handed to the handler point into it.
 */
#include "server/net/event_loop_posix.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace kv::server::net {

namespace {

// poll wakes at least this often even with no deadline, so that a clock jump cannot stall the loop.
constexpr std::chrono::milliseconds kLongestWait{60'000};

} // namespace

// The constructor is private, so make_unique cannot reach it; the pointer is built with new
// instead.
std::unique_ptr<EventLoop> EventLoop::Open(const IpAddress& bind, uint16_t port, const LoopLimits& limits,
                                           std::string& error) {
    std::optional<ListeningSockets> sockets = OpenListeningSockets(bind, port, error);
    if (!sockets) {
        return nullptr;
    }
    std::optional<WakePipe> wake = OpenWakePipe();
    if (!wake) {
        error = "pipe failed";
        return nullptr;
    }
    return std::unique_ptr<EventLoop>(new EventLoop(std::move(*sockets), std::move(*wake), limits));
}

EventLoop::EventLoop(ListeningSockets sockets, WakePipe wake, const LoopLimits& limits)
    : sockets_(std::move(sockets)), wake_(std::move(wake)), limits_(limits), readBuffer_(limits.readPiece) {}

EventLoop::~EventLoop() = default;

// A failed write is ignored: the pipe is non-blocking, and when it is full, bytes already wait
// there and still wake poll.
void EventLoop::RequestStop() noexcept {
    const uint8_t byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_.write.get(), &byte, 1);
}

// Fails for an unknown, dropped or closing connection. With the 4 MiB bound, 4 MiB minus 10 bytes
// already queued plus an 11-byte send marks the connection dropped and returns false.
bool EventLoop::Send(ConnectionId id, std::span<const uint8_t> bytes) {
    const auto found = connections_.find(id);
    if (found == connections_.end() || found->second.dropped || found->second.closing) {
        return false;
    }
    Connection& connection = found->second;
    if (connection.Queued() + bytes.size() > limits_.maxOutputBytes) {
        connection.dropped = true;
        return false;
    }
    // An empty queue drops the already-written prefix and restarts the stall clock, so idle time
    // before this send does not count toward writeStall.
    if (connection.Queued() == 0) {
        connection.output.clear();
        connection.outputStart = 0;
        connection.lastWrite = Clock::now();
    }
    connection.output.insert(connection.output.end(), bytes.begin(), bytes.end());
    // An immediate write attempt; a failure in it marks the connection dropped, and that is what
    // the return reports.
    Flush(connection, Clock::now());
    return !connection.dropped;
}

// Only flags the connection: reading stops, and Reap shuts it down once Queued() reaches 0.
// SetReading ignores closing connections, so reading cannot come back.
void EventLoop::Close(ConnectionId id) {
    const auto found = connections_.find(id);
    if (found != connections_.end()) {
        found->second.closing = true;
        found->second.reading = false;
    }
}

void EventLoop::SetReading(ConnectionId id, bool reading) {
    const auto found = connections_.find(id);
    if (found != connections_.end() && !found->second.closing) {
        found->second.reading = reading;
    }
}

void EventLoop::SendDatagram(const Endpoint& to, std::span<const uint8_t> bytes) {
    net::SendDatagram(sockets_.udp.get(), to, bytes);
}

// Writes from outputStart until the queue is empty, the socket would block (POLLOUT resumes it in
// a later round), or a failure drops the connection. Every write that makes progress refreshes
// lastWrite, which DropStalled and PollTimeout measure from.
void EventLoop::Flush(Connection& connection, TimePoint now) {
    while (connection.Queued() > 0 && !connection.dropped) {
        size_t written = 0;
        const IoResult result = WriteSome(
            connection.fd.get(), std::span(connection.output).subspan(connection.outputStart), written);
        if (result == IoResult::WouldBlock) {
            return;
        }
        if (result != IoResult::Done) {
            connection.dropped = true;
            return;
        }
        connection.outputStart += written;
        connection.lastWrite = now;
    }
    // Once the queue is empty, a buffer that grew past readWhileQueuedBelow is freed, for example
    // after a 1 MiB reply; smaller buffers are kept for reuse.
    if (connection.Queued() == 0 && connection.output.capacity() > limits_.readWhileQueuedBelow) {
        std::vector<uint8_t>().swap(connection.output);
        connection.outputStart = 0;
    }
}

// One read per call. On end of input the connection stays open for replies, and inputEnded keeps
// POLLIN out of later rounds. A failure only flags the connection; Reap later reports the closure.
void EventLoop::ReadConnection(ConnectionId id, Connection& connection, INetHandler& handler, TimePoint now) {
    size_t count = 0;
    switch (ReadSome(connection.fd.get(), readBuffer_, count)) {
    case IoResult::Done:
        handler.OnConnectionData(id, std::span(readBuffer_).first(count), now);
        break;
    case IoResult::EndOfInput:
        connection.inputEnded = true;
        handler.OnConnectionInputEnded(id, now);
        break;
    case IoResult::WouldBlock:
        break;
    case IoResult::Failed:
        connection.dropped = true;
        break;
    }
}

void EventLoop::AcceptConnections(INetHandler& handler, TimePoint now) {
    for (size_t i = 0; i < limits_.acceptsPerRound; ++i) {
        std::optional<Accepted> accepted = AcceptConnection(sockets_.tcp.get());
        if (!accepted) {
            return;
        }
        // Ids only grow, so a closed connection's number does not come back.
        const ConnectionId id = nextId_++;
        // The entry exists before OnConnectionOpened, so a Send made inside that callback finds
        // it. A refused connection is erased without OnConnectionClosed.
        Connection& connection = connections_[id];
        connection.fd = std::move(accepted->fd);
        connection.lastWrite = now;
        if (!handler.OnConnectionOpened(id, accepted->peer, now)) {
            connections_.erase(id);
        }
    }
}

void EventLoop::ReadDatagrams(INetHandler& handler, TimePoint now) {
    for (size_t i = 0; i < limits_.datagramsPerRound; ++i) {
        size_t count = 0;
        Endpoint from;
        // Any result but Done ends this round's batch, failures included.
        if (ReceiveDatagram(sockets_.udp.get(), readBuffer_, count, from) != IoResult::Done) {
            return;
        }
        handler.OnDatagram(from, std::span(readBuffer_).first(count), now);
    }
}

// Queued output whose lastWrite is writeStall or more old is dropped. With 30 s, bytes that have
// not moved since t=0 are dropped in the first round at or after t=30 s.
void EventLoop::DropStalled(TimePoint now) {
    for (auto& [id, connection] : connections_) {
        if (connection.Queued() > 0 && now - connection.lastWrite >= limits_.writeStall) {
            connection.dropped = true;
        }
    }
}

// Closed connections get an orderly shutdown; dropped ones are set to reset on close. The entry is
// erased before OnConnectionClosed, so calls the handler makes for that id find nothing.
void EventLoop::Reap(INetHandler& handler, TimePoint now) {
    for (auto it = connections_.begin(); it != connections_.end();) {
        Connection& connection = it->second;
        const bool finished = connection.closing && connection.Queued() == 0;
        if (!connection.dropped && !finished) {
            ++it;
            continue;
        }
        if (finished) {
            ::shutdown(connection.fd.get(), SHUT_RDWR);
        } else {
            ResetOnClose(connection.fd.get());
        }
        const ConnectionId id = it->first;
        it = connections_.erase(it);
        handler.OnConnectionClosed(id, now);
    }
}

// Takes the earliest of: the 60 s cap, the handler's deadline, and each queued connection's
// lastWrite plus writeStall, so stalls are dropped on time. Rounding up means 1.2 ms left gives a
// 2 ms wait, not a 1 ms wake before the deadline.
int EventLoop::PollTimeout(const INetHandler& handler, TimePoint now) const {
    TimePoint wake = now + kLongestWait;
    if (const std::optional<TimePoint> deadline = handler.NextDeadline()) {
        wake = std::min(wake, *deadline);
    }
    for (const auto& [id, connection] : connections_) {
        if (connection.Queued() > 0) {
            wake = std::min(wake, connection.lastWrite + limits_.writeStall);
        }
    }
    if (wake <= now) {
        return 0;
    }
    // Round up, so that the loop does not wake a moment before the deadline and spin.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
    return static_cast<int>(wait.count());
}

// The poll set is rebuilt each round because connections and the events they want change.
// polledIds[i] matches slot kFixed + i.
void EventLoop::Run(INetHandler& handler) {
    std::vector<pollfd> polled;
    std::vector<ConnectionId> polledIds;
    constexpr size_t kFixed = 3; // wake pipe, listener, UDP
    for (;;) {
        polled.clear();
        polledIds.clear();
        polled.push_back({wake_.read.get(), POLLIN, 0});
        polled.push_back({sockets_.tcp.get(), POLLIN, 0});
        polled.push_back({sockets_.udp.get(), POLLIN, 0});
        for (const auto& [id, connection] : connections_) {
            short events = 0;
            // With a 64 KiB bound, a connection with 70 KiB queued is not read until Flush brings
            // the queue below 64 KiB.
            if (connection.reading && !connection.inputEnded && !connection.closing &&
                connection.Queued() < limits_.readWhileQueuedBelow) {
                events |= POLLIN;
            }
            if (connection.Queued() > 0) {
                events |= POLLOUT;
            }
            // A connection with no wanted events still takes a slot, because poll reports POLLHUP,
            // POLLERR and POLLNVAL regardless.
            polled.push_back({connection.fd.get(), events, 0});
            polledIds.push_back(id);
        }

        const int ready = ::poll(polled.data(), polled.size(), PollTimeout(handler, Clock::now()));
        // The time is read again because the wait may have been long.
        const TimePoint now = Clock::now();
        // The stop check comes first and ends the loop without handling this round's other events.
        // A poll error such as EINTR leaves ready negative and goes straight to OnTime.
        if (ready > 0 && (polled[0].revents & POLLIN) != 0) {
            DrainPipe(wake_.read.get());
            break;
        }
        if (ready > 0) {
            for (size_t i = 0; i < polledIds.size(); ++i) {
                const short revents = polled[kFixed + i].revents;
                const auto found = connections_.find(polledIds[i]);
                if (revents == 0 || found == connections_.end()) {
                    continue;
                }
                Connection& connection = found->second;
                if ((revents & POLLOUT) != 0) {
                    // Writing comes before reading in the same round.
                    Flush(connection, now);
                }
                // POLLHUP and POLLERR are routed into a read when reading was asked for, so that
                // recv reports end of input or failure.
                if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
                    (polled[kFixed + i].events & POLLIN) != 0 && !connection.dropped) {
                    ReadConnection(polledIds[i], connection, handler, now);
                } else if ((revents & (POLLERR | POLLNVAL | POLLHUP)) != 0) {
                    // Gone while not being read: nothing more can reach it.
                    connection.dropped = true;
                }
            }
            // New connections join the poll set from the next round on.
            if ((polled[1].revents & POLLIN) != 0) {
                AcceptConnections(handler, now);
            }
            if ((polled[2].revents & POLLIN) != 0) {
                ReadDatagrams(handler, now);
            }
        }
        // Runs every round, timeouts included. Reap comes last, so drops from this round are
        // reported in the same round.
        handler.OnTime(now);
        DropStalled(now);
        Reap(handler, now);
    }

    // Replies queued by OnStop get one non-blocking flush; dropped connections are skipped by
    // Flush's loop. The entries are then cleared without OnConnectionClosed.
    handler.OnStop(Clock::now());
    for (auto& [id, connection] : connections_) {
        Flush(connection, Clock::now());
        ::shutdown(connection.fd.get(), SHUT_RDWR);
    }
    connections_.clear();
}

} // namespace kv::server::net
