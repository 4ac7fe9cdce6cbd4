#pragma once
// Locks on macros. A lock belongs to one session, is refreshed by locking again, expires after its
// lifetime, and goes when its session ends. A session may hold a bounded number.

#include "framework/macro_guid.h"
#include "server/net/deadline_index.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace kv::server {

class LockTable {
public:
    enum class LockResult : uint8_t { Locked, HeldByOther, TooMany };

    // Takes or refreshes the lock of `id` for `session` until `expires`.
    LockResult Lock(const MacroGuid& id, uint16_t session, net::TimePoint expires, size_t maxPerSession);
    // False when `session` does not hold the lock.
    bool Unlock(const MacroGuid& id, uint16_t session);
    // The session holding the lock of `id`, if any.
    std::optional<uint16_t> Holder(const MacroGuid& id) const;
    void ReleaseSession(uint16_t session);

    // Removes the locks whose time ran out at `now`.
    void Expire(net::TimePoint now);
    std::optional<net::TimePoint> NextExpiry() const { return expiry_.Earliest(); }

    size_t CountFor(uint16_t session) const;
    size_t Count() const noexcept { return holders_.size(); }

private:
    using Key = std::array<uint32_t, 4>; // the identifier's words, which order

    void Remove(const Key& key);

    std::map<Key, uint16_t> holders_;
    std::map<uint16_t, std::set<Key>> bySession_;
    net::DeadlineIndex<Key> expiry_;
};

} // namespace kv::server
