#pragma once
// The live sessions: one per successful login, found by its number (the client's only credential
// after login), with its address, user, announced UDP port, the challenge it logged in with, and when
// it expires. Also reserves the numbers of challenges that are out and not yet used, so that a number
// is never handed to two sessions.

#include "framework/macro_guid.h"
#include "netclient/wire/packet_bodies.h"
#include "server/net/deadline_index.h"
#include "server/net/endpoint.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kv::server {

struct Session {
    uint16_t number = 0;
    net::IpAddress address;
    std::string userName;
    MacroGuid personalRoot;
    uint16_t udpPort = 0;        // where notifications go; 0: nowhere
    wire::Challenge challenge{}; // opens the ChangePassword body; never logged
    uint64_t serial = 0;         // unique for the server's run; a reused number gets a new one
};

class SessionTable {
public:
    // A random non-zero number that no session has and no open challenge holds; 0 when none is free.
    uint16_t ReserveNumber();
    void ReleaseNumber(uint16_t number);

    // Turns a reserved number into a live session; gives it its serial.
    Session& Open(const Session& session, net::TimePoint expires);
    void Close(uint16_t number);

    Session* Find(uint16_t number);
    const Session* Find(uint16_t number) const;
    bool HasSessionFrom(const net::IpAddress& address) const;
    size_t CountForUser(std::string_view userName) const;
    size_t Count() const noexcept { return sessions_.size(); }
    const std::map<uint16_t, Session>& All() const noexcept { return sessions_; }

    void Touch(uint16_t number, net::TimePoint expires);
    // A session whose time ran out at `now` (it stays in the table until Close).
    std::optional<uint16_t> PopExpired(net::TimePoint now) { return expiry_.PopDue(now); }
    std::optional<net::TimePoint> NextExpiry() const { return expiry_.Earliest(); }

private:
    bool Taken(uint16_t number) const {
        return number == 0 || sessions_.contains(number) || reserved_.contains(number);
    }

    std::map<uint16_t, Session> sessions_;
    std::set<uint16_t> reserved_;
    std::map<net::IpAddress, size_t> perAddress_;
    net::DeadlineIndex<uint16_t> expiry_;
    uint64_t nextSerial_ = 1;
};

} // namespace kv::server
