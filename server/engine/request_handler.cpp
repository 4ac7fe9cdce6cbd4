/*
 * Implements the per-connection protocol: Greet and Attach bind a connection to a challenge or a
 * live session, Login turns a challenge into a session, and Handle dispatches every later request
 * once SessionOf confirms the session. Lock, unlock, store and delete requests check access
 * through the store and ownership through the LockTable, and successful changes go to the
 * Notifier. ConnectionContext carries the state between calls: the session number with its serial,
 * and at most one open challenge whose reserved number Forget returns.
 */
#include "server/engine/request_handler.h"

#include "netclient/wire/change_password.h"
#include "netclient/wire/login_body.h"
#include "netclient/wire/macro_node.h"
#include "netclient/wire/packet_builder.h"
#include "netclient/wire/password_digest.h"
#include "netclient/wire/status_text.h"
#include "server/engine/server_log.h"
#include "server/net/random_source.h"

#include <string>

namespace kv::server {

namespace {

using wire::StatusCode;

// Both kinds of status map onto the wire's 16-bit code; StoreStatus values are sent as they are.
constexpr uint16_t Code(StatusCode code) noexcept {
    return wire::CodeOf(code);
}
constexpr uint16_t Code(StoreStatus status) noexcept {
    return static_cast<uint16_t>(status);
}

// Login responses of unknown names are computed against this, so that they take as long as the others.
constexpr wire::Md5Digest kNoUserDigest{};

// When BuildPacket fails, the reply's packet stays empty, and callers such as GetMacro check for
// that.
Reply PacketReply(wire::ServerCode code, uint16_t sessionNumber, std::span<const uint8_t> body = {}) {
    Reply reply;
    if (std::optional<std::vector<uint8_t>> packet =
            wire::BuildPacket(code, wire::PacketOrigin{sessionNumber, 0, 0}, body)) {
        reply.packet = std::move(*packet);
    }
    return reply;
}

std::string Who(const ConnectionContext& connection) {
    return connection.peer.address.ToText();
}

} // namespace

Reply RequestHandler::Status(const ConnectionContext& connection, uint16_t code,
                             std::string_view text) const {
    return PacketReply(wire::ServerCode::Status, connection.sessionNumber, wire::BuildStatusBody(code, text));
}

// A connection from an address that already has a live session gets no challenge here; it can
// still Attach to the session by number, or send Attach with number 0 to get a challenge.
std::optional<Reply> RequestHandler::Greet(ConnectionContext& connection) {
    if (sessions_.HasSessionFrom(connection.peer.address)) {
        // Never a live number: after login the number is the client's only credential.
        return PacketReply(wire::ServerCode::Greeting, 0);
    }
    return IssueChallenge(connection);
}

std::optional<Reply> RequestHandler::IssueChallenge(ConnectionContext& connection) {
    // Releases any earlier challenge's number first, so a connection holds at most one reserved
    // number, and detaches the connection from any session.
    Forget(connection);
    connection.sessionNumber = 0;
    connection.sessionSerial = 0;
    const uint16_t number = sessions_.ReserveNumber();
    // ReserveNumber gives 0 when no number is free; Greet then sends nothing and Attach answers
    // TooManyLogins.
    if (number == 0) {
        return std::nullopt;
    }
    ConnectionContext::OpenChallenge challenge;
    challenge.number = number;
    net::FillRandom(challenge.bytes);
    connection.challenge = challenge;
    return PacketReply(wire::ServerCode::Challenge, number, challenge.bytes);
}

void RequestHandler::Forget(ConnectionContext& connection) {
    if (connection.challenge) {
        sessions_.ReleaseNumber(connection.challenge->number);
        connection.challenge.reset();
    }
}

Session* RequestHandler::SessionOf(ConnectionContext& connection) {
    Session* session = sessions_.Find(connection.sessionNumber);
    // A matching number with a different serial means the session ended and its number went to a
    // new one; the connection is detached so it cannot act for the newcomer.
    if (session == nullptr || session->serial != connection.sessionSerial) {
        connection.sessionNumber = 0;
        connection.sessionSerial = 0;
        return nullptr;
    }
    return session;
}

Requester RequestHandler::RequesterFor(const Session& session) const {
    const uint16_t number = session.number;
    const LockTable& locks = locks_;
    Requester requester;
    requester.personalRoot = session.personalRoot;
    // The closures keep a reference to locks_ and a copy of the number, so the Requester must not
    // outlive this handler's LockTable. Comparing the optional to the number gives false when
    // nobody holds the lock.
    requester.holdsLock = [&locks, number](const MacroGuid& id) { return locks.Holder(id) == number; };
    requester.lockedByOther = [&locks, number](const MacroGuid& id) {
        const std::optional<uint16_t> holder = locks.Holder(id);
        return holder.has_value() && *holder != number;
    };
    return requester;
}

Reply RequestHandler::Handle(ConnectionContext& connection, const wire::Packet& packet, net::TimePoint now) {
    // Expired locks are dropped before any request, so the lock checks below never see a lock
    // whose time ran out.
    locks_.Expire(now);
    using wire::CommandCode;
    // The first switch answers the two requests that need no session and lets through only the
    // seven that do; any other code gets NotSupported.
    switch (static_cast<CommandCode>(packet.header.code)) {
    case CommandCode::AttachSession:
        return Attach(connection, packet, now);
    case CommandCode::Login:
        return Login(connection, packet, now);
    case CommandCode::Logout:
    case CommandCode::GetMacro:
    case CommandCode::LockMacro:
    case CommandCode::UnlockMacro:
    case CommandCode::StoreMacro:
    case CommandCode::DeleteMacro:
    case CommandCode::ChangePassword:
        break;
    default: // KeepAlive is a datagram; over TCP it is as unknown as any other code
        return Status(connection, Code(StatusCode::NotSupported));
    }

    Session* session = SessionOf(connection);
    if (session == nullptr) {
        return Status(connection, Code(StatusCode::LogInFirst));
    }
    // Each accepted request extends the session's lifetime from now.
    sessions_.Touch(session->number, now + limits_.sessionLifetime);
    switch (static_cast<CommandCode>(packet.header.code)) {
    case CommandCode::Logout:
        return Logout(connection, *session);
    case CommandCode::GetMacro:
        return GetMacro(connection, *session, packet);
    case CommandCode::LockMacro:
        return LockMacro(connection, *session, packet, now);
    case CommandCode::UnlockMacro:
        return UnlockMacro(connection, *session, packet);
    case CommandCode::StoreMacro:
        return StoreMacro(connection, *session, packet);
    case CommandCode::DeleteMacro:
        return DeleteMacro(connection, *session, packet);
    // Only ChangePassword can reach here, since the first switch let nothing else through.
    default:
        return ChangePassword(connection, *session, packet);
    }
}

Reply RequestHandler::Attach(ConnectionContext& connection, const wire::Packet& packet, net::TimePoint now) {
    const uint16_t number = packet.header.sessionNumber;
    // Number 0 asks for a fresh challenge, as a new connection would get from Greet.
    if (number == 0) {
        if (std::optional<Reply> challenge = IssueChallenge(connection)) {
            return *challenge;
        }
        return Status(connection, Code(StatusCode::TooManyLogins), "The server has no free session");
    }
    const Session* session = sessions_.Find(number);
    // A session is attached only from the address it logged in from; the connection then takes the
    // session's current serial.
    if (session == nullptr || session->address != connection.peer.address) {
        return Status(connection, Code(StatusCode::LogInFirst));
    }
    Forget(connection);
    connection.sessionNumber = session->number;
    connection.sessionSerial = session->serial;
    sessions_.Touch(number, now + limits_.sessionLifetime);
    return PacketReply(wire::ServerCode::Greeting, number);
}

Reply RequestHandler::Login(ConnectionContext& connection, const wire::Packet& packet, net::TimePoint now) {
    // A login answers the challenge sent last on this connection, and only once.
    if (!connection.challenge) {
        return Status(connection, Code(StatusCode::AuthenticationNotOnLogin));
    }
    // The challenge is copied before Forget releases it from the connection, so its number and
    // bytes are still at hand for the new session; a malformed or failed login uses it up all the
    // same.
    const ConnectionContext::OpenChallenge challenge = *connection.challenge;
    Forget(connection);

    const std::optional<wire::LoginRequest> request = wire::ParseLoginBody(packet.body);
    if (!request) {
        return Status(connection, Code(StatusCode::InvalidPacket));
    }
    const std::optional<UserAccount> user = store_.FindUser(request->userName);
    const wire::Md5Digest expected =
        wire::LoginResponse(user ? user->digest : kNoUserDigest, challenge.bytes);
    const bool responseMatches = wire::DigestsEqual(expected, request->response);
    const std::string name = EscapePeerText(request->userName);
    // An unknown name and a wrong response get the same delayed reply and the same log line, so a
    // client cannot tell them apart.
    if (!user || !responseMatches) {
        LogLine("login of \"" + name + "\" from " + Who(connection) + " refused");
        Reply reply = Status(connection, Code(StatusCode::AuthenticationFailed));
        reply.delayed = true;
        return reply;
    }
    // The per-user limit is checked before the total, so a user at its own limit gets the reply
    // without text.
    if (sessions_.CountForUser(user->name) >= limits_.maxSessionsPerUser) {
        LogLine("login of \"" + name + "\" from " + Who(connection) + ": too many sessions of the user");
        return Status(connection, Code(StatusCode::TooManyLogins));
    }
    if (sessions_.Count() >= limits_.maxSessions) {
        LogLine("login of \"" + name + "\" from " + Who(connection) + ": too many sessions");
        return Status(connection, Code(StatusCode::TooManyLogins), "Too many sessions on the server");
    }

    Session session;
    session.number = challenge.number;
    session.address = connection.peer.address;
    session.userName = user->name;
    session.personalRoot = user->personalRoot;
    session.udpPort = request->udpPort;
    // Kept for the session's lifetime, because ChangePassword opens its body with it.
    session.challenge = challenge.bytes;
    const Session& opened = sessions_.Open(session, now + limits_.sessionLifetime);
    connection.sessionNumber = opened.number;
    connection.sessionSerial = opened.serial;
    LogLine("session " + std::to_string(opened.number) + " of \"" + name + "\" from " + Who(connection) +
            " (UDP port " + std::to_string(opened.udpPort) + ")");
    return PacketReply(wire::ServerCode::LoginAccepted, opened.number,
                       wire::BuildGuidBody(opened.personalRoot));
}

Reply RequestHandler::Logout(ConnectionContext& connection, Session& session) {
    // The reply is built before the connection is detached, so it still carries the session number
    // in its header.
    Reply reply = Status(connection, Code(StatusCode::Ok));
    EndSession(session.number, SessionEnd::Logout);
    connection.sessionNumber = 0;
    connection.sessionSerial = 0;
    return reply;
}

void RequestHandler::EndSession(uint16_t number, SessionEnd why) {
    const Session* session = sessions_.Find(number);
    if (session == nullptr) {
        return;
    }
    // The array is indexed by SessionEnd, so its order must stay Logout, Expired, Shutdown.
    static constexpr const char* kWhy[] = {"logged out", "expired", "ended by shutdown"};
    LogLine("session " + std::to_string(number) + " of \"" + EscapePeerText(session->userName) + "\" " +
            kWhy[static_cast<size_t>(why)]);
    // A client that logs out gets only the Status reply; an expired one is asked to reconnect
    // (byte 0), and a shut-down one is told to stay away (byte 1).
    if (why != SessionEnd::Logout) {
        notifier_.SendDisconnected(*session, why == SessionEnd::Expired);
    }
    // The session's fields are read above, before Close removes it.
    locks_.ReleaseSession(number);
    sessions_.Close(number);
}

void RequestHandler::Sweep(int64_t wallSeconds) {
    const LockTable& locks = locks_;
    const StoreResult result = store_.SweepUnlisted(
        wallSeconds, [&locks](const MacroGuid& id) { return locks.Holder(id).has_value(); });
    if (result.Ok()) {
        // Changer 0 matches no session, so every session that sees the storage is told.
        notifier_.Announce(result.changes, 0);
    } else {
        LogLine("sweep of unlisted macros failed with status " + std::to_string(Code(result.status)));
    }
}

Reply RequestHandler::GetMacro(ConnectionContext& connection, const Session& session,
                               const wire::Packet& packet) {
    const std::optional<MacroGuid> id = wire::ParseGuidBody(packet.body);
    if (!id) {
        return Status(connection, Code(StatusCode::InvalidPacket));
    }
    MacroNode node;
    const StoreResult result = store_.GetMacro(RequesterFor(session), *id, node);
    if (!result.Ok()) {
        return Status(connection, Code(result.status), result.text);
    }
    const wire::MacroNode wireNode{node.kind, std::move(node.children), std::move(node.record)};
    Reply reply =
        PacketReply(wire::ServerCode::MacroData, session.number, wire::EncodeMacroBody(*id, wireNode));
    // An empty packet means the encoded body could not be built into a packet.
    if (reply.packet.empty()) {
        return Status(connection, Code(StatusCode::NotSupported), "The macro is too large to send");
    }
    return reply;
}

Reply RequestHandler::LockMacro(ConnectionContext& connection, const Session& session,
                                const wire::Packet& packet, net::TimePoint now) {
    const std::optional<MacroGuid> id = wire::ParseGuidBody(packet.body);
    if (!id) {
        return Status(connection, Code(StatusCode::InvalidPacket));
    }
    // Access is checked before the lock table, so a macro the store refuses for this session is
    // never locked.
    const StoreStatus access = store_.CheckAccess(RequesterFor(session), *id);
    if (access != StoreStatus::Ok) {
        return Status(connection, Code(access));
    }
    // Locking a macro the session already holds only refreshes its deadline and is never counted
    // against the limit.
    switch (locks_.Lock(*id, session.number, now + limits_.lockLifetime, limits_.maxLocksPerSession)) {
    case LockTable::LockResult::Locked:
        return Status(connection, Code(StatusCode::Ok));
    case LockTable::LockResult::HeldByOther:
        return Status(connection, Code(StatusCode::LockedByOther));
    case LockTable::LockResult::TooMany:
        // Too many locks has no status of its own, so it is sent as NotLockedByYou with text that
        // explains it.
        break;
    }
    return Status(connection, Code(StatusCode::NotLockedByYou), "Too many locks held by this session");
}

Reply RequestHandler::UnlockMacro(ConnectionContext& connection, const Session& session,
                                  const wire::Packet& packet) {
    const std::optional<MacroGuid> id = wire::ParseGuidBody(packet.body);
    if (!id) {
        return Status(connection, Code(StatusCode::InvalidPacket));
    }
    // This is false both when nobody holds the lock and when another session does, and both cases
    // get NotLockedByYou.
    if (!locks_.Unlock(*id, session.number)) {
        return Status(connection, Code(StatusCode::NotLockedByYou));
    }
    return Status(connection, Code(StatusCode::Ok));
}

Reply RequestHandler::StoreMacro(ConnectionContext& connection, const Session& session,
                                 const wire::Packet& packet) {
    std::optional<wire::MacroBody> body = wire::DecodeMacroBody(packet.body);
    if (!body) {
        return Status(connection, Code(StatusCode::InvalidPacket));
    }
    const Requester requester = RequesterFor(session);
    // Replacing a macro needs its lock; a new identifier needs none.
    if (store_.FindMacro(body->guid)) {
        const StoreStatus access = store_.CheckAccess(requester, body->guid);
        if (access != StoreStatus::Ok) {
            return Status(connection, Code(access));
        }
        // An empty holder compares unequal, so a macro that nobody has locked is refused as well.
        if (locks_.Holder(body->guid) != session.number) {
            return Status(connection, Code(StatusCode::NotLockedByYou));
        }
    }
    const MacroNode node{body->node.kind, std::move(body->node.children), std::move(body->node.record)};
    const StoreResult result = store_.StoreMacro(requester, body->guid, node);
    if (!result.Ok()) {
        return Status(connection, Code(result.status), result.text);
    }
    // The storing session is left out; it learns the outcome from this reply.
    notifier_.Announce(result.changes, session.number);
    return Status(connection, Code(StatusCode::Ok));
}

Reply RequestHandler::DeleteMacro(ConnectionContext& connection, const Session& session,
                                  const wire::Packet& packet) {
    const std::optional<MacroGuid> id = wire::ParseGuidBody(packet.body);
    if (!id) {
        return Status(connection, Code(StatusCode::InvalidPacket));
    }
    const Requester requester = RequesterFor(session);
    const StoreStatus access = store_.CheckAccess(requester, *id);
    if (access != StoreStatus::Ok) {
        return Status(connection, Code(access));
    }
    const std::optional<MacroPlace> place = store_.FindMacro(*id);
    if (!place) {
        return Status(connection, Code(StatusCode::NoSuchMacro));
    }
    // The client locks the menu that loses the macro; a macro that no menu lists needs its own lock.
    // A storage root is refused by the store (408) whatever is locked.
    if (!place->isRoot) {
        // For example, deleting an item listed in a menu needs the menu's lock, while an item with
        // no parent needs its own.
        const MacroGuid lockNeeded = place->parent.value_or(*id);
        if (locks_.Holder(lockNeeded) != session.number) {
            return Status(connection, Code(StatusCode::NotLockedByYou));
        }
    }
    const StoreResult result = store_.DeleteMacro(requester, *id);
    if (!result.Ok()) {
        return Status(connection, Code(result.status), result.text);
    }
    notifier_.Announce(result.changes, session.number);
    return Status(connection, Code(StatusCode::Ok));
}

Reply RequestHandler::ChangePassword(ConnectionContext& connection, const Session& session,
                                     const wire::Packet& packet) {
    // The user is looked up again because the account may have changed or gone since login; a
    // missing account is answered like a failed check.
    const std::optional<UserAccount> user = store_.FindUser(session.userName);
    if (!user) {
        Reply reply = Status(connection, Code(StatusCode::AuthenticationFailed));
        reply.delayed = true;
        return reply;
    }
    if (!user->mayChangePassword) {
        return Status(connection, Code(StatusCode::PasswordChangeNotAllowed));
    }
    // A body of the wrong size is refused before any digest work is done.
    if (packet.body.size() != wire::kChangePasswordBodySize) {
        return Status(connection, Code(StatusCode::InvalidPacket));
    }
    const std::optional<wire::Md5Digest> newDigest =
        wire::OpenChangePasswordBody(packet.body, user->digest, session.challenge);
    const std::string name = EscapePeerText(session.userName);
    if (!newDigest) {
        LogLine("password change of \"" + name + "\" refused: the old password does not match");
        Reply reply = Status(connection, Code(StatusCode::AuthenticationFailed));
        reply.delayed = true;
        return reply;
    }
    const StoreResult result = store_.ChangePasswordDigest(session.userName, *newDigest);
    if (!result.Ok()) {
        return Status(connection, Code(result.status), result.text);
    }
    LogLine("password of \"" + name + "\" changed");
    return Status(connection, Code(StatusCode::Ok));
}

} // namespace kv::server
