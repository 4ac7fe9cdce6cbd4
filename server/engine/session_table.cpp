/*
 * Hands out session numbers and keeps live sessions with per-address counts and expiry deadlines.
 * A number goes from ReserveNumber into reserved_, then Open moves it into sessions_ or
 * ReleaseNumber drops it; Close undoes Open's count and deadline.
 */
#include "server/engine/session_table.h"

#include "server/net/random_source.h"

#include <array>

namespace kv::server {

uint16_t SessionTable::ReserveNumber() {
    // Random tries first; with the table far below 65535 entries they nearly always succeed.
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::array<uint8_t, 2> bytes{};
        net::FillRandom(bytes);
        // Two random bytes, low byte first: 0x34 and 0x12 give 0x1234. Zero and taken numbers are
        // retried.
        const auto number = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
        if (!Taken(number)) {
            reserved_.insert(number);
            return number;
        }
    }
    // After 64 misses, a scan from 1 upward takes the lowest free number; 0 is returned when all
    // 65535 are taken or reserved.
    for (uint32_t number = 1; number <= 0xFFFF; ++number) {
        if (!Taken(static_cast<uint16_t>(number))) {
            reserved_.insert(static_cast<uint16_t>(number));
            return static_cast<uint16_t>(number);
        }
    }
    return 0;
}

void SessionTable::ReleaseNumber(uint16_t number) {
    reserved_.erase(number);
}

Session& SessionTable::Open(const Session& session, net::TimePoint expires) {
    reserved_.erase(session.number);
    Session& stored = sessions_[session.number];
    stored = session;
    // Serials start at 1 and grow, so a later session reusing a number is told apart.
    stored.serial = nextSerial_++;
    ++perAddress_[session.address];
    expiry_.Set(session.number, expires);
    return stored;
}

void SessionTable::Close(uint16_t number) {
    const auto found = sessions_.find(number);
    if (found == sessions_.end()) {
        return;
    }
    const auto count = perAddress_.find(found->second.address);
    // Removed at zero, so HasSessionFrom is a key lookup.
    if (count != perAddress_.end() && --count->second == 0) {
        perAddress_.erase(count);
    }
    expiry_.Remove(number);
    sessions_.erase(found);
}

Session* SessionTable::Find(uint16_t number) {
    const auto found = sessions_.find(number);
    return found == sessions_.end() ? nullptr : &found->second;
}

const Session* SessionTable::Find(uint16_t number) const {
    const auto found = sessions_.find(number);
    return found == sessions_.end() ? nullptr : &found->second;
}

bool SessionTable::HasSessionFrom(const net::IpAddress& address) const {
    return perAddress_.contains(address);
}

size_t SessionTable::CountForUser(std::string_view userName) const {
    size_t count = 0;
    for (const auto& [number, session] : sessions_) {
        count += session.userName == userName ? 1 : 0;
    }
    return count;
}

void SessionTable::Touch(uint16_t number, net::TimePoint expires) {
    // An unknown number is ignored, so a late keep-alive cannot give a closed session a new
    // expiry.
    if (sessions_.contains(number)) {
        expiry_.Set(number, expires);
    }
}

} // namespace kv::server
