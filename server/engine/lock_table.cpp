/*
 * Tracks which session holds the lock on each macro, keyed by the identifier's four words. Three
 * structures must agree: holders_ maps a key to its session, bySession_ maps a session to the keys
 * it holds, and expiry_ holds each lock's deadline. Every removal goes through Remove, which
 * updates all three.
 */
#include "server/engine/lock_table.h"

namespace kv::server {

LockTable::LockResult LockTable::Lock(const MacroGuid& id, uint16_t session, net::TimePoint expires,
                                      size_t maxPerSession) {
    const Key key = id.words;
    const auto found = holders_.find(key);
    if (found != holders_.end() && found->second != session) {
        return LockResult::HeldByOther;
    }
    if (found == holders_.end()) {
        // operator[] creates an empty set for a session with no locks yet; it is erased again
        // below if the lock is refused, so bySession_ keeps no empty sets.
        std::set<Key>& held = bySession_[session];
        if (held.size() >= maxPerSession) {
            // The set is empty and full at once only when maxPerSession is 0.
            if (held.empty()) {
                bySession_.erase(session);
            }
            return LockResult::TooMany;
        }
        held.insert(key);
        holders_.emplace(key, session);
    }
    // This is reached both for a new lock and for one the session already holds, so locking again
    // moves the deadline.
    expiry_.Set(key, expires);
    return LockResult::Locked;
}

bool LockTable::Unlock(const MacroGuid& id, uint16_t session) {
    const auto found = holders_.find(id.words);
    if (found == holders_.end() || found->second != session) {
        return false;
    }
    Remove(id.words);
    return true;
}

std::optional<uint16_t> LockTable::Holder(const MacroGuid& id) const {
    const auto found = holders_.find(id.words);
    if (found == holders_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void LockTable::ReleaseSession(uint16_t session) {
    const auto found = bySession_.find(session);
    if (found == bySession_.end()) {
        return;
    }
    // This is a copy, since Remove erases keys from this set and drops the entry when it empties.
    const std::set<Key> held = found->second;
    for (const Key& key : held) {
        Remove(key);
    }
}

void LockTable::Expire(net::TimePoint now) {
    while (const std::optional<Key> key = expiry_.PopDue(now)) {
        Remove(*key);
    }
}

size_t LockTable::CountFor(uint16_t session) const {
    const auto found = bySession_.find(session);
    return found == bySession_.end() ? 0 : found->second.size();
}

void LockTable::Remove(const Key& key) {
    const auto found = holders_.find(key);
    if (found == holders_.end()) {
        return;
    }
    const auto held = bySession_.find(found->second);
    if (held != bySession_.end()) {
        held->second.erase(key);
        if (held->second.empty()) {
            bySession_.erase(held);
        }
    }
    holders_.erase(found);
    expiry_.Remove(key);
}

} // namespace kv::server
