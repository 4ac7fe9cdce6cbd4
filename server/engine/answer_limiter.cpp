/*
 * Limits answers per address. A known address passes at most once per interval and its time is
 * refreshed. A new address is added only while the table has room, and expired entries are pruned
 * only when it is full.
 */
#include "server/engine/answer_limiter.h"

namespace kv::server {

bool AnswerLimiter::Allow(const net::IpAddress& address, net::TimePoint now) {
    const auto found = lastAnswer_.find(address);
    if (found != lastAnswer_.end()) {
        // A refused request leaves the stored time unchanged, so the interval counts from the last
        // allowed answer.
        if (now - found->second < interval_) {
            return false;
        }
        found->second = now;
        return true;
    }
    if (lastAnswer_.size() >= maxAddresses_) {
        Prune(now);
        if (lastAnswer_.size() >= maxAddresses_) {
            return false;
        }
    }
    lastAnswer_.emplace(address, now);
    return true;
}

void AnswerLimiter::Prune(net::TimePoint now) {
    std::erase_if(lastAnswer_, [&](const auto& entry) { return now - entry.second >= interval_; });
}

} // namespace kv::server
