#pragma once
// Server notifications waiting for the main window to be idle: changed and deleted macros in arrival
// order, and a pending Disconnected. Datagrams are judged here: they must pass the header checks, come
// from the server's address and carry the client's session number.

#include "framework/macro_guid.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace kv::net {

struct ServerNotify {
    bool deleted = false; // MacroDeleted; else MacroChanged
    MacroGuid guid;

    friend bool operator==(const ServerNotify&, const ServerNotify&) = default;
};

// More queued notifications than this are not kept one by one: the trees are loaded again instead.
inline constexpr size_t kMaxQueuedNotifications = 4096;

class NotificationQueue {
public:
    // One received datagram. Ignored unless it comes from the server, passes the checks and names
    // `sessionNumber`.
    void Accept(std::span<const uint8_t> datagram, bool fromServer, uint16_t sessionNumber);

    std::optional<ServerNotify> TakeFront();
    bool Empty() const noexcept { return entries_.empty(); }
    size_t Size() const noexcept { return entries_.size(); }
    // True when notifications were dropped because the queue was full.
    bool Overflowed() const noexcept { return overflowed_; }

    bool DisconnectPending() const noexcept { return disconnectPending_; }
    bool ReconnectWanted() const noexcept { return reconnectWanted_; }
    void ClearDisconnect() noexcept { disconnectPending_ = reconnectWanted_ = false; }

    // Empties the queue (not the pending disconnect).
    void ClearNotifications() noexcept {
        entries_.clear();
        overflowed_ = false;
    }
    void Clear() noexcept {
        ClearNotifications();
        ClearDisconnect();
    }

private:
    std::deque<ServerNotify> entries_;
    bool overflowed_ = false;
    bool disconnectPending_ = false;
    bool reconnectWanted_ = false;
};

} // namespace kv::net
