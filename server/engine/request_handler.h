#pragma once
// What the server answers to each request of a connection: the session rules (challenge, greeting,
// attach, login, logout), the lock rules, and the macro requests passed on to the store. Every
// request gets exactly one reply; a failed authentication's reply is marked to be held back a while.

#include "netclient/wire/packet_bodies.h"
#include "netclient/wire/packet_reader.h"
#include "server/engine/engine_limits.h"
#include "server/engine/lock_table.h"
#include "server/engine/notifier.h"
#include "server/engine/session_table.h"
#include "server/net/endpoint.h"
#include "server/store/macro_store.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kv::server {

// What the rules need to know about one connection.
struct ConnectionContext {
    net::Endpoint peer;
    // The live session the connection speaks for (0: none); the serial tells a reused number apart.
    uint16_t sessionNumber = 0;
    uint64_t sessionSerial = 0;
    // The challenge sent last on this connection and not yet used by a login. Its number is reserved.
    struct OpenChallenge {
        uint16_t number = 0;
        wire::Challenge bytes{};
    };
    std::optional<OpenChallenge> challenge;
};

struct Reply {
    std::vector<uint8_t> packet;
    bool delayed = false; // a failed authentication: send only after the failure delay
};

enum class SessionEnd : uint8_t { Logout, Expired, Shutdown };

class RequestHandler {
public:
    RequestHandler(IMacroStore& store, SessionTable& sessions, LockTable& locks, Notifier& notifier,
                   const EngineLimits& limits)
        : store_(store), sessions_(sessions), locks_(locks), notifier_(notifier), limits_(limits) {}

    // The first packet of a new connection: `Greeting` with number 0 when its address has a live
    // session, else a `Challenge`. Nothing when no session number is free.
    std::optional<Reply> Greet(ConnectionContext& connection);

    Reply Handle(ConnectionContext& connection, const wire::Packet& packet, net::TimePoint now);

    // A `Status` reply with the connection's session number in the header.
    Reply Status(const ConnectionContext& connection, uint16_t code, std::string_view text = {}) const;

    // The connection is gone: its open challenge's number is free again.
    void Forget(ConnectionContext& connection);

    // Ends a session: its locks go; an expired session is asked to reconnect, all are told to go at
    // shutdown.
    void EndSession(uint16_t number, SessionEnd why);

    // Removes macros no menu has listed for long, and tells the sessions.
    void Sweep(int64_t wallSeconds);

private:
    Session* SessionOf(ConnectionContext& connection);
    std::optional<Reply> IssueChallenge(ConnectionContext& connection);
    Requester RequesterFor(const Session& session) const;

    Reply Attach(ConnectionContext& connection, const wire::Packet& packet, net::TimePoint now);
    Reply Login(ConnectionContext& connection, const wire::Packet& packet, net::TimePoint now);
    Reply Logout(ConnectionContext& connection, Session& session);
    Reply GetMacro(ConnectionContext& connection, const Session& session, const wire::Packet& packet);
    Reply LockMacro(ConnectionContext& connection, const Session& session, const wire::Packet& packet,
                    net::TimePoint now);
    Reply UnlockMacro(ConnectionContext& connection, const Session& session, const wire::Packet& packet);
    Reply StoreMacro(ConnectionContext& connection, const Session& session, const wire::Packet& packet);
    Reply DeleteMacro(ConnectionContext& connection, const Session& session, const wire::Packet& packet);
    Reply ChangePassword(ConnectionContext& connection, const Session& session, const wire::Packet& packet);

    IMacroStore& store_;
    SessionTable& sessions_;
    LockTable& locks_;
    Notifier& notifier_;
    const EngineLimits& limits_;
};

} // namespace kv::server
