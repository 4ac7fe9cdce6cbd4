#pragma once
// The request connection: one short-lived TCP connection that carries the commands of one operation.
// It frames packets with the session's header fields, checks what it receives and records every Status
// with a code as the session's last status. Any failure closes it.

#include "netclient/session/server_status.h"
#include "netclient/session/session_seams.h"
#include "netclient/session/tree_fetch.h"
#include "netclient/wire/macro_node.h"
#include "netclient/wire/packet_builder.h"
#include "netclient/wire/packet_reader.h"
#include "netclient/wire/wire_constants.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace kv::net {

// The header fields of the client's packets. The session number is 0 until a Challenge gives one.
struct ClientIdentity {
    uint16_t sessionNumber = 0;
    uint32_t clientBuild = 0;
    uint32_t clientVersion = 0;

    wire::PacketOrigin Origin() const noexcept { return {sessionNumber, clientBuild, clientVersion}; }
};

class RequestConnection {
public:
    RequestConnection(IServerTransport& transport, ClientIdentity& identity, LastStatus& status) noexcept
        : transport_(transport), identity_(identity), status_(status) {}
    ~RequestConnection();
    RequestConnection(const RequestConnection&) = delete;
    RequestConnection& operator=(const RequestConnection&) = delete;

    // Every wait: sending a packet, each read, closing.
    void SetTimeout(uint32_t timeoutMs) noexcept { timeoutMs_ = timeoutMs; }

    bool IsOpen() const noexcept { return connection_ != nullptr; }
    // Connects when no connection is open. A logged-in client then needs a Greeting with its session
    // number, and asks for its session with AttachSession when the greeting names another one.
    bool Open(bool loggedIn);
    // Connects without waiting for anything (the start of a login).
    bool OpenBare();

    bool Send(wire::CommandCode code, std::span<const uint8_t> body = {});
    // The next packet; nothing after a failure (the connection is then closed).
    std::optional<wire::Packet> Receive();
    // Receives; true for a Status with a 2xx code.
    bool StatusOk();
    // A command of 40 bytes (header and identifier) and its status.
    bool GuidCommand(wire::CommandCode code, const MacroGuid& guid);
    // GetMacro; the reply must be MacroData for the same identifier whose node decodes.
    std::optional<wire::MacroNode> GetMacro(const MacroGuid& guid);

    void Close();

private:
    bool ReceiveExactly(std::span<uint8_t> into);
    void Fail();

    IServerTransport& transport_;
    ClientIdentity& identity_;
    LastStatus& status_;
    std::unique_ptr<IStreamConnection> connection_;
    uint32_t timeoutMs_ = 10'000;
};

// The request connection as the source of a fetch's nodes: opens it (logged in) when it is closed.
class RequestNodeSource : public INodeSource {
public:
    explicit RequestNodeSource(RequestConnection& request) noexcept : request_(request) {}
    std::optional<wire::MacroNode> GetNode(const MacroGuid& id) override {
        if (!request_.Open(true)) {
            return std::nullopt;
        }
        return request_.GetMacro(id);
    }

private:
    RequestConnection& request_;
};

} // namespace kv::net
