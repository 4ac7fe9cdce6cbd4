#pragma once
// Datagrams to clients: after each committed change, `MacroDeleted` for the top of each removed subtree
// and `MacroChanged` for every other changed macro, to every other session that sees the storage; and
// `Disconnected` to a session that ends. Each goes to the session's address at its announced UDP
// port, with its number in the header.

#include "server/engine/session_table.h"
#include "server/net/network.h"
#include "server/store/store_types.h"

namespace kv::server {

class Notifier {
public:
    Notifier(net::INetwork& network, const SessionTable& sessions) : network_(network), sessions_(sessions) {}

    // `changer` (0: none) is the session whose request made the change; it is not told.
    void Announce(const ChangeReport& report, uint16_t changer);
    // Byte 0 asks the client to connect again at once, byte 1 to stay away.
    void SendDisconnected(const Session& session, bool reconnect);
    void SendDisconnected(const net::Endpoint& to, uint16_t sessionNumber, bool reconnect);

private:
    net::INetwork& network_;
    const SessionTable& sessions_;
};

// True when a session of a user with this personal root sees the storage whose root is `storage`.
bool SeesStorage(const MacroGuid& personalRoot, const MacroGuid& storage) noexcept;

} // namespace kv::server
