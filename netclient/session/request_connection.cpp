/*
 * Keeps at most one stream connection, and Open reuses it while it is open. Send frames packets
 * with the current identity. Receive reads a header, validates it, reads the body in pieces and
 * records each parseable Status into the shared last status. Errors call Fail, which closes
 * without waiting, while Close waits up to the timeout. Either way the next Open reconnects.
 */
#include "netclient/session/request_connection.h"

#include "netclient/wire/packet_bodies.h"
#include "netclient/wire/packet_header.h"
#include "netclient/wire/status_text.h"

#include <algorithm>

namespace kv::net {

RequestConnection::~RequestConnection() {
    Close();
}

bool RequestConnection::OpenBare() {
    if (connection_) {
        return true;
    }
    connection_ = transport_.Connect(timeoutMs_);
    return connection_ != nullptr;
}

bool RequestConnection::Open(bool loggedIn) {
    if (connection_) {
        return true;
    }
    if (!OpenBare()) {
        return false;
    }
    if (!loggedIn) {
        return true;
    }
    const auto isOurGreeting = [this](const wire::Packet& packet) {
        return packet.header.code == wire::CodeOf(wire::ServerCode::Greeting) &&
               packet.header.sessionNumber == identity_.sessionNumber;
    };
    std::optional<wire::Packet> greeting = Receive();
    // The first packet must be a Greeting. One carrying this session's number ends the handshake;
    // any other session number leads to AttachSession and a second greeting.
    if (!greeting || greeting->header.code != wire::CodeOf(wire::ServerCode::Greeting)) {
        Fail();
        return false;
    }
    if (isOurGreeting(*greeting)) {
        return true;
    }
    if (!Send(wire::CommandCode::AttachSession)) {
        return false;
    }
    std::optional<wire::Packet> attached = Receive();
    if (!attached || !isOurGreeting(*attached)) {
        Fail();
        return false;
    }
    return true;
}

bool RequestConnection::Send(wire::CommandCode code, std::span<const uint8_t> body) {
    if (!connection_) {
        return false;
    }
    std::optional<std::vector<uint8_t>> packet = wire::BuildPacket(code, identity_.Origin(), body);
    if (!packet || !connection_->Send(*packet, timeoutMs_)) {
        Fail();
        return false;
    }
    return true;
}

bool RequestConnection::ReceiveExactly(std::span<uint8_t> into) {
    size_t have = 0;
    while (have < into.size()) {
        // Reads are capped at kReceivePieceSize, so one read never asks for more than a piece.
        const size_t piece = std::min(into.size() - have, wire::kReceivePieceSize);
        std::optional<size_t> got = connection_->Receive(into.subspan(have, piece), timeoutMs_);
        // A zero-byte read (the peer closed) or more bytes than asked counts as failure.
        if (!got || *got == 0 || *got > piece) {
            return false;
        }
        have += *got;
    }
    return true;
}

std::optional<wire::Packet> RequestConnection::Receive() {
    if (!connection_) {
        return std::nullopt;
    }
    std::array<uint8_t, wire::kHeaderSize> headerBytes{};
    if (!ReceiveExactly(headerBytes)) {
        Fail();
        return std::nullopt;
    }
    wire::Packet packet;
    packet.header = wire::DecodeHeader(headerBytes);
    if (wire::ValidateHeader(packet.header) != wire::HeaderCheck::Ok) {
        Fail();
        return std::nullopt;
    }
    // The header's total length is at most 1 MiB once validated; the rest is read into a buffer of
    // that size only as it arrives, piece by piece.
    std::vector<uint8_t> rest;
    size_t left = packet.header.totalLength - wire::kHeaderSize;
    while (left > 0) {
        const size_t piece = std::min(left, wire::kReceivePieceSize);
        const size_t at = rest.size();
        rest.resize(at + piece);
        if (!ReceiveExactly(std::span<uint8_t>(rest).subspan(at, piece))) {
            Fail();
            return std::nullopt;
        }
        left -= piece;
    }
    // Header bytes beyond the fixed size are dropped from the body. When headerLength equals
    // kHeaderSize, skip is 0 and the body is the whole rest.
    const size_t skip = packet.header.headerLength - wire::kHeaderSize;
    packet.body.assign(rest.begin() + static_cast<std::ptrdiff_t>(skip), rest.end());
    if (packet.header.code == wire::CodeOf(wire::ServerCode::Status)) {
        if (std::optional<wire::StatusReply> reply = wire::ParseStatusBody(packet.body)) {
            status_.Record(reply->code, reply->text);
        }
    }
    return packet;
}

// A packet that is not a Status gives false but leaves the connection open. The Status code is
// also recorded by Receive.
bool RequestConnection::StatusOk() {
    std::optional<wire::Packet> packet = Receive();
    if (!packet || packet->header.code != wire::CodeOf(wire::ServerCode::Status)) {
        return false;
    }
    std::optional<wire::StatusReply> reply = wire::ParseStatusBody(packet->body);
    return reply && wire::IsSuccess(reply->code);
}

bool RequestConnection::GuidCommand(wire::CommandCode code, const MacroGuid& guid) {
    const std::vector<uint8_t> body = wire::BuildGuidBody(guid);
    return Send(code, body) && StatusOk();
}

std::optional<wire::MacroNode> RequestConnection::GetMacro(const MacroGuid& guid) {
    const std::vector<uint8_t> body = wire::BuildGuidBody(guid);
    if (!Send(wire::CommandCode::GetMacro, body)) {
        return std::nullopt;
    }
    std::optional<wire::Packet> reply = Receive();
    if (!reply || reply->header.code != wire::CodeOf(wire::ServerCode::MacroData)) {
        return std::nullopt;
    }
    std::optional<wire::MacroBody> macro = wire::DecodeMacroBody(reply->body);
    // A reply about another identifier is rejected, even when it decodes.
    if (!macro || macro->guid != guid) {
        return std::nullopt;
    }
    return std::move(macro->node);
}

void RequestConnection::Fail() {
    if (connection_) {
        // A broken connection is not drained: the peer may be gone or hostile.
        connection_->Close(0);
        connection_.reset();
    }
}

// Unlike Fail, waits up to the timeout for an orderly close.
void RequestConnection::Close() {
    if (connection_) {
        connection_->Close(timeoutMs_);
        connection_.reset();
    }
}

} // namespace kv::net
