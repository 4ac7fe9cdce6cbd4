#pragma once
// At most one answer per address and interval: the server answers keep-alives of sessions it does not
// know, and a flood of them (or of forged senders) must not turn it into an amplifier. The table is
// bounded: when it is full of recent addresses, further ones get no answer.

#include "server/net/endpoint.h"
#include "server/net/network.h"

#include <chrono>
#include <map>

namespace kv::server {

class AnswerLimiter {
public:
    AnswerLimiter(std::chrono::milliseconds interval, size_t maxAddresses)
        : interval_(interval), maxAddresses_(maxAddresses) {}

    // True when `address` may be answered now (and counts this answer).
    bool Allow(const net::IpAddress& address, net::TimePoint now);

private:
    void Prune(net::TimePoint now);

    std::chrono::milliseconds interval_;
    size_t maxAddresses_;
    std::map<net::IpAddress, net::TimePoint> lastAnswer_;
};

} // namespace kv::server
