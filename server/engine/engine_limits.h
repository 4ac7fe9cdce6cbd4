#pragma once
// The bounds the engine keeps: connections, time limits, sessions and locks. `kvserver serve` sets each
// from a flag; tests shorten the times.

#include <chrono>
#include <cstddef>

namespace kv::server {

struct EngineLimits {
    size_t maxConnections = 512;
    size_t maxConnectionsPerAddress = 32;
    // A packet that has started must be complete within this.
    std::chrono::milliseconds readLimit{std::chrono::seconds(30)};
    // A connection with no packet under way; long, because a client keeps its connection open while
    // its user answers a question (retry a lock held by someone else).
    std::chrono::milliseconds idleLimit{std::chrono::minutes(10)};
    // A session ends after this long without a request or a keep-alive.
    std::chrono::milliseconds sessionLifetime{std::chrono::seconds(180)};
    // A lock expires this long after it was taken or last taken again.
    std::chrono::milliseconds lockLifetime{std::chrono::minutes(10)};
    // A failed authentication is answered only after this pause.
    std::chrono::milliseconds failureDelay{std::chrono::seconds(1)};
    // How often the store removes macros that no menu has listed for long.
    std::chrono::milliseconds sweepInterval{std::chrono::hours(1)};
    size_t maxSessions = 1000;
    size_t maxSessionsPerUser = 8;
    size_t maxLocksPerSession = 256;
};

} // namespace kv::server
