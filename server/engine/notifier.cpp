/*
 * Turns committed changes and session ends into datagrams sent to each session's address and UDP
 * port. Announce walks every live session, skips the changer, and filters each changed macro
 * through SeesStorage. SendGuidNotice and the Disconnected overloads each build one packet and
 * drop it without a word when building fails.
 */
#include "server/engine/notifier.h"

#include "netclient/wire/packet_builder.h"

namespace kv::server {

namespace {

void SendGuidNotice(net::INetwork& network, const Session& session, wire::ServerCode code,
                    const MacroGuid& id) {
    const std::optional<std::vector<uint8_t>> packet =
        wire::BuildPacket(code, wire::PacketOrigin{session.number, 0, 0}, wire::BuildGuidBody(id));
    if (packet) {
        network.SendDatagram(net::Endpoint{session.address, session.udpPort}, *packet);
    }
}

} // namespace

bool SeesStorage(const MacroGuid& personalRoot, const MacroGuid& storage) noexcept {
    // A session sees the common storage and its own user's personal storage, and no other.
    return storage == kCommonRoot || storage == personalRoot;
}

void Notifier::Announce(const ChangeReport& report, uint16_t changer) {
    for (const auto& [number, session] : sessions_.All()) {
        // A session whose UDP port is 0 gets no datagrams; the changer learns the outcome from the
        // reply to its own request.
        if (number == changer || session.udpPort == 0) {
            continue;
        }
        // Deletions first: the client drops the removed subtree before it fetches the menu again.
        for (const ChangedMacro& deleted : report.deleted) {
            if (SeesStorage(session.personalRoot, deleted.storage)) {
                SendGuidNotice(network_, session, wire::ServerCode::MacroDeleted, deleted.id);
            }
        }
        for (const ChangedMacro& changed : report.changed) {
            if (SeesStorage(session.personalRoot, changed.storage)) {
                SendGuidNotice(network_, session, wire::ServerCode::MacroChanged, changed.id);
            }
        }
    }
}

void Notifier::SendDisconnected(const Session& session, bool reconnect) {
    if (session.udpPort != 0) {
        SendDisconnected(net::Endpoint{session.address, session.udpPort}, session.number, reconnect);
    }
}

// This overload takes an endpoint and a number directly, so a caller without a Session can still
// send it.
void Notifier::SendDisconnected(const net::Endpoint& to, uint16_t sessionNumber, bool reconnect) {
    // Always one byte: 0 asks the client to connect again, 1 to stay disconnected.
    const uint8_t body[1] = {static_cast<uint8_t>(reconnect ? 0 : 1)};
    const std::optional<std::vector<uint8_t>> packet =
        wire::BuildPacket(wire::ServerCode::Disconnected, wire::PacketOrigin{sessionNumber, 0, 0}, body);
    if (packet) {
        network_.SendDatagram(to, *packet);
    }
}

} // namespace kv::server
