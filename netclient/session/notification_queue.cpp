/*
 * Filters received datagrams: only those from the server that pass the frame checks and carry this
 * session's number are kept. Macro changes and deletions are appended in arrival order, and
 * Disconnect and Reconnect notices set the pending flags. The timer tick reads the flags and
 * ProcessNotifications drains the entries.
 */
#include "netclient/session/notification_queue.h"

#include "netclient/wire/datagram.h"

namespace kv::net {

void NotificationQueue::Accept(std::span<const uint8_t> datagram, bool fromServer, uint16_t sessionNumber) {
    if (!fromServer) {
        return;
    }
    const wire::DatagramFrame frame = wire::CheckDatagram(datagram);
    if (!frame.Accepted() || frame.header.sessionNumber != sessionNumber) {
        return;
    }
    const wire::ServerNotice notice = wire::ReadServerNotice(datagram);
    switch (notice.kind) {
    case wire::NoticeKind::MacroChanged:
    case wire::NoticeKind::MacroDeleted:
        // With 4096 entries queued, the next change is dropped and overflowed_ stays set until
        // ClearNotifications.
        if (entries_.size() >= kMaxQueuedNotifications) {
            overflowed_ = true;
            return;
        }
        entries_.push_back(ServerNotify{notice.kind == wire::NoticeKind::MacroDeleted, notice.guid});
        return;
    // The last disconnect notice wins: a Disconnect after a Reconnect cancels the reconnection.
    case wire::NoticeKind::Disconnect:
        disconnectPending_ = true;
        reconnectWanted_ = false;
        return;
    case wire::NoticeKind::Reconnect:
        disconnectPending_ = true;
        reconnectWanted_ = true;
        return;
    case wire::NoticeKind::Ignored:
        return;
    }
}

std::optional<ServerNotify> NotificationQueue::TakeFront() {
    if (entries_.empty()) {
        return std::nullopt;
    }
    ServerNotify front = entries_.front();
    entries_.pop_front();
    return front;
}

} // namespace kv::net
