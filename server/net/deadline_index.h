#pragma once
// One deadline per key, ordered by time: set, move and remove in O(log n), and the earliest at once.
// The loop waits until the earliest deadline of each index and takes the keys that fell due.

#include "server/net/network.h"

#include <map>
#include <optional>
#include <set>
#include <utility>

namespace kv::server::net {

template <class Key> class DeadlineIndex {
public:
    void Set(const Key& key, TimePoint when) {
        const auto [at, inserted] = byKey_.try_emplace(key, when);
        if (!inserted) {
            byTime_.erase({at->second, key});
            at->second = when;
        }
        byTime_.insert({when, key});
    }

    void Remove(const Key& key) {
        const auto at = byKey_.find(key);
        if (at != byKey_.end()) {
            byTime_.erase({at->second, key});
            byKey_.erase(at);
        }
    }

    std::optional<TimePoint> Earliest() const {
        if (byTime_.empty()) {
            return std::nullopt;
        }
        return byTime_.begin()->first;
    }

    // Removes and returns a key whose deadline is not after `now`.
    std::optional<Key> PopDue(TimePoint now) {
        if (byTime_.empty() || byTime_.begin()->first > now) {
            return std::nullopt;
        }
        const Key key = byTime_.begin()->second;
        byTime_.erase(byTime_.begin());
        byKey_.erase(key);
        return key;
    }

    size_t Size() const noexcept { return byKey_.size(); }

private:
    std::set<std::pair<TimePoint, Key>> byTime_;
    std::map<Key, TimePoint> byKey_;
};

} // namespace kv::server::net
