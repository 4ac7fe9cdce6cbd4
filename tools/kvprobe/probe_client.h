#pragma once
// A client session of the macro server driven step by step: request connections opened as the Windows
// client opens them (Challenge before login; Greeting, and AttachSession when needed, after), login
// with a password, every command, keep-alive datagrams. Several can run side by side, each from its
// own local address if wanted. Nothing is hidden: every reply comes back as it was.

#include "framework/macro_guid.h"
#include "netclient/wire/macro_node.h"
#include "netclient/wire/md5.h"
#include "tools/kvprobe/probe_reply.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace kv::probe {

struct ClientOptions {
    Endpoint server;
    std::string localAddress; // speak from this address; any when empty
    std::chrono::milliseconds wait{10'000};
    uint32_t clientBuild = 0;
    uint32_t clientVersion = 0x10000; // 1.0
};

class ProbeClient {
public:
    ProbeClient(INetwork& network, ClientOptions options);

    // Opens a request connection and takes the server's first packet: before login a Challenge is
    // kept (after a Greeting, AttachSession with number 0 asks for one); after login the Greeting must
    // carry the session's number, after an AttachSession when it does not. False with `error`.
    bool Open(std::string& error);
    // Opens a connection and reads nothing (the first packet stays for the caller).
    bool OpenRaw(std::string& error);
    bool IsOpen() const noexcept { return connection_ != nullptr; }

    // Login on the open connection (opens one first when none is): the response from the password's
    // digest and the kept challenge. True for LoginAccepted, which sets the session.
    bool Login(std::string_view user, std::string_view password, uint16_t udpPort, Reply& reply);
    Reply LoginWithDigest(std::string_view user, const wire::Md5Digest& digest, uint16_t udpPort);

    // A request on the open connection (one is opened when none is), with the session's number, and
    // its reply.
    Reply Request(uint16_t code, std::span<const uint8_t> body = {});
    Reply Request(wire::CommandCode code, std::span<const uint8_t> body = {}) {
        return Request(wire::CodeOf(code), body);
    }
    Reply GetMacro(const MacroGuid& id);
    Reply LockMacro(const MacroGuid& id);
    Reply UnlockMacro(const MacroGuid& id);
    Reply StoreMacro(const MacroGuid& id, const wire::MacroNode& node);
    Reply DeleteMacro(const MacroGuid& id);
    Reply ChangePassword(std::string_view oldPassword, std::string_view newPassword);
    // Logout ends the session here as well (whatever the server answers).
    Reply Logout();
    Reply AttachSession(uint16_t number);

    // A KeepAlive datagram with the session's number; SendKeepAlive sends one from `socket` to the
    // server's port.
    std::vector<uint8_t> KeepAlivePacket() const;
    bool SendKeepAlive(IDatagramSocket& socket) const {
        return socket.SendTo(options_.server, KeepAlivePacket());
    }

    // Ends the request connection as the client does: stops sending, drops what comes until the
    // server closes, at most the wait. Drop closes at once.
    void Close();
    void Drop() { connection_.reset(); }

    PacketConnection* Connection() noexcept { return connection_.get(); }
    wire::PacketOrigin Origin() const noexcept;

    bool LoggedIn() const noexcept { return sessionNumber_ != 0 && loggedIn_; }
    uint16_t SessionNumber() const noexcept { return sessionNumber_; }
    // For hostile tests: speak with another number.
    void SetSessionNumber(uint16_t number) noexcept { sessionNumber_ = number; }
    const wire::Challenge& Challenge() const noexcept { return challenge_; }
    const MacroGuid& PersonalRoot() const noexcept { return personalRoot_; }
    const ClientOptions& Options() const noexcept { return options_; }

private:
    bool TakeChallenge(Reply first, std::string& error);

    INetwork& network_;
    ClientOptions options_;
    std::unique_ptr<PacketConnection> connection_;
    uint16_t sessionNumber_ = 0;
    bool loggedIn_ = false;
    wire::Challenge challenge_{};
    wire::Md5Digest digest_{}; // of the password logged in with; ChangePassword needs it
    MacroGuid personalRoot_;
};

} // namespace kv::probe
