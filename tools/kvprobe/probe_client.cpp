/*
 * ProbeClient drives one session over a PacketConnection that it replaces each time it opens a
 * connection. OpenRaw only connects; Open also reads the server's first packet and either keeps a
 * Challenge (before login) or checks that the Greeting carries the session's number (after login).
 * Every command goes through Request, which opens a connection when none is held, stamps the
 * header with Origin() and turns the next received packet into a Reply. The kept challenge_ feeds
 * both the login response and ChangePassword, so a Challenge must be taken before either is sent.
 * Login sets the session state; Logout clears it.
 */
#include "tools/kvprobe/probe_client.h"

#include "netclient/wire/change_password.h"
#include "netclient/wire/login_body.h"
#include "netclient/wire/password_digest.h"

namespace kv::probe {

// network_ is kept as a reference, so the INetwork must outlive this client.
ProbeClient::ProbeClient(INetwork& network, ClientOptions options)
    : network_(network), options_(std::move(options)) {}

// Reads sessionNumber_ at call time, so SetSessionNumber, Login and Logout change the header of
// every later packet.
wire::PacketOrigin ProbeClient::Origin() const noexcept {
    return wire::PacketOrigin{sessionNumber_, options_.clientBuild, options_.clientVersion};
}

bool ProbeClient::OpenRaw(std::string& error) {
    // The old connection is destroyed before connecting, so after a failure connection_ is null
    // and IsOpen is false.
    connection_.reset();
    std::unique_ptr<IStreamSocket> socket =
        network_.Connect(options_.server, options_.localAddress, Clock::now() + options_.wait, error);
    if (!socket) {
        return false;
    }
    // The connection keeps the same wait for its Receive calls as the connect deadline used here.
    connection_ = std::make_unique<PacketConnection>(std::move(socket), options_.wait);
    return true;
}

bool ProbeClient::Open(std::string& error) {
    if (!OpenRaw(error)) {
        return false;
    }
    // A timeout or close gives a Reply that is neither Greeting nor Challenge, so the paths below
    // end in an error.
    Reply first = ReplyOf(connection_->Receive());
    if (!LoggedIn()) {
        if (first.Is(wire::ServerCode::Greeting)) {
            // A stale number is cleared before asking for a fresh Challenge; TakeChallenge then
            // takes the number from the Challenge's header.
            sessionNumber_ = 0;
            first = AttachSession(0);
        }
        return TakeChallenge(std::move(first), error);
    }
    if (!first.Is(wire::ServerCode::Greeting)) {
        error = "the first packet after login is " + first.Describe() + ", not Greeting";
        connection_.reset();
        return false;
    }
    // Nothing more to do when the Greeting already carries the session's number.
    if (first.packet.header.sessionNumber == sessionNumber_) {
        return true;
    }
    // connection_ is set here, so AttachSession reuses this connection instead of opening another
    // one.
    const Reply attached = AttachSession(sessionNumber_);
    if (!attached.Is(wire::ServerCode::Greeting) || attached.packet.header.sessionNumber != sessionNumber_) {
        error = "AttachSession answered " + attached.Describe();
        connection_.reset();
        return false;
    }
    return true;
}

bool ProbeClient::TakeChallenge(Reply first, std::string& error) {
    // The body is parsed only for a Challenge; a Greeting, a Status or a timeout all fail with the
    // reply's description.
    const std::optional<wire::Challenge> challenge =
        first.Is(wire::ServerCode::Challenge) ? wire::ParseChallengeBody(first.packet.body) : std::nullopt;
    if (!challenge) {
        error = "expected Challenge, got " + first.Describe();
        connection_.reset();
        return false;
    }
    challenge_ = *challenge;
    // The number is kept before login, but loggedIn_ stays false, so LoggedIn still answers false.
    sessionNumber_ = first.packet.header.sessionNumber;
    return true;
}

bool ProbeClient::Login(std::string_view user, std::string_view password, uint16_t udpPort, Reply& reply) {
    reply = LoginWithDigest(user, wire::PasswordDigest(password), udpPort);
    return reply.Is(wire::ServerCode::LoginAccepted);
}

Reply ProbeClient::LoginWithDigest(std::string_view user, const wire::Md5Digest& digest, uint16_t udpPort) {
    std::string error;
    // A connection that is already open is used as it is, together with whatever challenge_ was
    // kept when it was opened.
    if (!connection_ && !Open(error)) {
        return SendFailure(error);
    }
    const wire::LoginRequest request{std::string(user), wire::LoginResponse(digest, challenge_), udpPort};
    const std::optional<std::vector<uint8_t>> body = wire::BuildLoginBody(request);
    if (!body) {
        return SendFailure("the user name cannot be sent");
    }
    Reply reply = Request(wire::CommandCode::Login, *body);
    if (reply.Is(wire::ServerCode::LoginAccepted)) {
        // The session number, personal root and digest change only when the LoginAccepted body
        // parses as a guid; the reply is returned either way.
        if (const std::optional<MacroGuid> root = wire::ParseGuidBody(reply.packet.body)) {
            personalRoot_ = *root;
            sessionNumber_ = reply.packet.header.sessionNumber;
            loggedIn_ = true;
            digest_ = digest;
        }
    }
    return reply;
}

Reply ProbeClient::Request(uint16_t code, std::span<const uint8_t> body) {
    std::string error;
    if (!connection_ && !Open(error)) {
        return SendFailure(error);
    }
    // A failed send still tries to read, so a reply the server sent before closing is reported
    // instead of the send error.
    if (const IoResult sent = connection_->Send(code, body, Origin()); sent != IoResult::Ok) {
        // The server may have answered and closed before reading all of it: that reply still counts.
        Reply reply = ReplyOf(connection_->Receive());
        if (!reply.HasPacket()) {
            reply.error = "the request could not be sent (" + EndName(reply.end) + ")";
        }
        return reply;
    }
    return ReplyOf(connection_->Receive());
}

Reply ProbeClient::GetMacro(const MacroGuid& id) {
    return Request(wire::CommandCode::GetMacro, wire::BuildGuidBody(id));
}

Reply ProbeClient::LockMacro(const MacroGuid& id) {
    return Request(wire::CommandCode::LockMacro, wire::BuildGuidBody(id));
}

Reply ProbeClient::UnlockMacro(const MacroGuid& id) {
    return Request(wire::CommandCode::UnlockMacro, wire::BuildGuidBody(id));
}

Reply ProbeClient::StoreMacro(const MacroGuid& id, const wire::MacroNode& node) {
    return Request(wire::CommandCode::StoreMacro, wire::EncodeMacroBody(id, node));
}

Reply ProbeClient::DeleteMacro(const MacroGuid& id) {
    return Request(wire::CommandCode::DeleteMacro, wire::BuildGuidBody(id));
}

Reply ProbeClient::ChangePassword(std::string_view oldPassword, std::string_view newPassword) {
    const wire::Md5Digest newDigest = wire::PasswordDigest(newPassword);
    // The old digest comes from oldPassword, not from digest_; both digests are combined with the
    // kept challenge_.
    const auto body = wire::BuildChangePasswordBody(wire::PasswordDigest(oldPassword), newDigest, challenge_);
    Reply reply = Request(wire::CommandCode::ChangePassword, body);
    // digest_ is replaced only when the reply counts as Ok.
    if (reply.Ok()) {
        digest_ = newDigest;
    }
    return reply;
}

Reply ProbeClient::Logout() {
    // The Logout packet still carries the old number, because the session is cleared only after
    // the request.
    Reply reply = Request(wire::CommandCode::Logout);
    loggedIn_ = false;
    sessionNumber_ = 0;
    return reply;
}

Reply ProbeClient::AttachSession(uint16_t number) {
    std::string error;
    // OpenRaw rather than Open, so no handshake runs here; the reply returned is the first packet
    // received after sending.
    if (!connection_ && !OpenRaw(error)) {
        return SendFailure(error);
    }
    // The given number is used only for this header; sessionNumber_ is left as it is.
    const wire::PacketOrigin origin{number, options_.clientBuild, options_.clientVersion};
    if (connection_->Send(wire::CodeOf(wire::CommandCode::AttachSession), {}, origin) != IoResult::Ok) {
        return SendFailure("AttachSession could not be sent");
    }
    return ReplyOf(connection_->Receive());
}

std::vector<uint8_t> ProbeClient::KeepAlivePacket() const {
    // Gives an empty vector when BuildPacket fails, so SendKeepAlive would then send zero bytes.
    return wire::BuildPacket(wire::CommandCode::KeepAlive, Origin()).value_or(std::vector<uint8_t>{});
}

void ProbeClient::Close() {
    if (connection_) {
        // Half-closes first so the server sees the end of the stream; whether it closes in time or
        // not, the connection is dropped afterwards.
        connection_->ShutdownSending();
        connection_->WaitClosed(options_.wait);
        connection_.reset();
    }
}

} // namespace kv::probe
