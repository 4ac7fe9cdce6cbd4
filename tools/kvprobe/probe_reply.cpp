/*
 * Turns received packets into Reply values and produces readable text for logs. ReplyOf keeps how
 * the receive ended and the packet, and parses the body of a Status packet; SendFailure builds a
 * reply that has no packet and carries an error text. Describe prefers that error text, then the
 * way the receive ended, then the parsed status, and last the code's name with the body size.
 */
#include "tools/kvprobe/probe_reply.h"

#include "netclient/wire/status_text.h"

namespace kv::probe {

std::string CodeName(uint16_t code) {
    switch (code) {
    case 1:
        return "Login";
    case 2:
        return "Logout";
    case 3:
        return "GetMacro";
    case 4:
        return "LockMacro";
    case 5:
        return "UnlockMacro";
    case 6:
        return "StoreMacro";
    case 7:
        return "DeleteMacro";
    case 8:
        return "KeepAlive";
    case 10:
        return "ChangePassword";
    case 11:
        return "AttachSession";
    case 100:
        return "Status";
    case 101:
        return "Challenge";
    case 102:
        return "LoginAccepted";
    case 103:
        return "MacroChanged";
    case 104:
        return "MacroDeleted";
    case 106:
        return "Disconnected";
    case 107:
        return "MacroData";
    case 108:
        return "Greeting";
    default:
        // Numbers with no name, 9 say, come back as "code 9".
        return "code " + std::to_string(code);
    }
}

std::string EndName(ReceiveEnd end) {
    switch (end) {
    case ReceiveEnd::Packet:
        return "packet";
    case ReceiveEnd::TimedOut:
        return "no reply";
    case ReceiveEnd::Closed:
        return "closed";
    case ReceiveEnd::BadHeader:
        return "bad header";
    case ReceiveEnd::Failed:
        return "failed";
    }
    // Reached only for a value outside the enum's five members.
    return "?";
}

std::string Reply::Describe() const {
    if (!error.empty()) {
        return error;
    }
    if (!HasPacket()) {
        return EndName(end);
    }
    if (status) {
        std::string text = status->text;
        if (text.empty()) {
            // An empty text from the server falls back to the library's text for the code; an
            // unknown code gives empty parentheses.
            text = std::string(wire::StatusText(status->code).value_or(""));
        }
        return "Status " + std::to_string(status->code) + " (" + text + ")";
    }
    return CodeName(packet.header.code) + ", " + std::to_string(packet.body.size()) + " body bytes";
}

Reply ReplyOf(Received received) {
    Reply reply;
    reply.end = received.end;
    reply.packet = std::move(received.packet);
    // Only a Status packet is parsed; if its body does not parse, status stays empty and Describe
    // falls back to the code name.
    if (reply.end == ReceiveEnd::Packet &&
        reply.packet.header.code == wire::CodeOf(wire::ServerCode::Status)) {
        reply.status = wire::ParseStatusBody(reply.packet.body);
    }
    return reply;
}

Reply SendFailure(std::string error) {
    Reply reply;
    reply.end = ReceiveEnd::Failed;
    reply.error = std::move(error);
    return reply;
}

std::optional<wire::MacroBody> MacroOf(const Reply& reply) {
    // Any reply other than MacroData gives nothing; otherwise the result of DecodeMacroBody is
    // passed on as it is.
    if (!reply.Is(wire::ServerCode::MacroData)) {
        return std::nullopt;
    }
    return wire::DecodeMacroBody(reply.packet.body);
}

} // namespace kv::probe
