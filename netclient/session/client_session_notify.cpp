// Datagrams, the timer and the server's notifications.

#include "netclient/session/client_session.h"

#include "netclient/session/session_constants.h"
#include "netclient/wire/packet_builder.h"
#include "netclient/wire/status_text.h"

#include "macros/menu_macro.h"

#include <algorithm>

namespace kv::net {

void ClientSession::OnDatagramReady() {
    std::array<uint8_t, wire::kDatagramBufferSize> buffer{};
    std::optional<ReceivedDatagram> got = parts_.notifications.Receive(buffer);
    if (!got || !connected_) {
        return;
    }
    // The clamp keeps the span inside the buffer even if the reported size is larger than the
    // buffer.
    const size_t size = std::min(got->size, buffer.size());
    queue_.Accept(std::span<const uint8_t>(buffer.data(), size), got->fromServer, identity_.sessionNumber);
}

void ClientSession::SendKeepAlive() {
    if (std::optional<std::vector<uint8_t>> datagram =
            wire::BuildPacket(wire::CommandCode::KeepAlive, identity_.Origin())) {
        parts_.notifications.SendToServer(*datagram);
    }
}

// The countdown drops by one on every connected tick and a keep-alive goes out when it passes
// below zero. With kKeepAliveTicks = 5, the countdown resets to 5 and the next send comes 6 ticks
// later.
void ClientSession::OnTimerTick(bool idle) {
    if (!connected_) {
        return;
    }
    if (--keepAliveCountdown_ < 0) {
        SendKeepAlive();
        keepAliveCountdown_ = kKeepAliveTicks;
    }
    // Disconnects and notifications are handled only on idle ticks.
    if (!idle) {
        return;
    }
    // A pending disconnect takes precedence over queued notifications, and the tick ends without
    // processing them. The flags are read and cleared before Disconnect runs.
    if (queue_.DisconnectPending()) {
        const bool reconnect = queue_.ReconnectWanted();
        queue_.ClearDisconnect();
        Disconnect();
        // A server (or whoever can send from its address) that keeps asking for reconnection is followed
        // once per interval; within it the request counts as a plain disconnect.
        const int64_t now = parts_.clock.SteadyMilliseconds();
        // The first reconnect request is always followed, because lastReconnectMs_ is empty. The
        // time is recorded even when Connect fails.
        if (reconnect && (!lastReconnectMs_ || now - *lastReconnectMs_ >= kReconnectIntervalMs)) {
            lastReconnectMs_ = now;
            Connect();
        }
        // The message also appears when a reconnect was tried and failed.
        if (!connected_) {
            parts_.ui.ShowMessage(IDS_NET_SERVER_ENDED, {});
        }
        return;
    }
    ProcessNotifications();
}

// Overflow means some notifications were dropped, so the whole tree is reloaded instead of
// applying the partial queue. Otherwise the cache is rebuilt, so that identifiers map to the
// current objects, and the notifications are applied front to back.
void ClientSession::ProcessNotifications() {
    if (queue_.Empty()) {
        return;
    }
    if (queue_.Overflowed()) {
        Resynchronise();
        return;
    }
    RebuildCache();
    request_.SetTimeout(TimeoutMs());
    bool released = false;
    // Resynchronise can leave the session disconnected; the loop then stops.
    while (connected_) {
        std::optional<ServerNotify> notify = queue_.TakeFront();
        if (!notify) {
            break;
        }
        CMacro* cached = cache_.Find(notify->guid);
        if (cached == nullptr) {
            // Notifications for identifiers not in the server trees are dropped.
            continue;
        }
        // Claims are given back before any macro is replaced or destroyed, so that none is left owned
        // by a destroyed object; they are made again once the queue is empty.
        if (!released && parts_.host.InTrayState()) {
            parts_.host.ReleaseHotkeys();
            released = true;
        }
        if (notify->deleted) {
            RemoveServerMacro(*cached);
        } else if (!RefreshServerMacro(*cached)) {
            // RefreshServerMacro has already resynchronised, which cleared the queue, so the rest
            // of the batch is abandoned.
            break;
        }
    }
    request_.Close();
    if (released) {
        parts_.host.RegisterHotkeys();
    }
}

// Handles three cases: a storage root, a root's additional data record, and an ordinary member. In
// each case the host is told before the cache entry is forgotten and the object is destroyed. A
// member without a parent is only forgotten.
void ClientSession::RemoveServerMacro(CMacro& cached) {
    if (&cached == personalRoot_.get() || &cached == commonRoot_.get()) {
        // A storage root never goes away on the server; the trees no longer match.
        Resynchronise();
        return;
    }
    if (CRootMacro* holder = RootHoldingRecord(cached)) {
        parts_.host.MacroGoingAway(cached);
        cache_.ForgetSubtree(cached);
        holder->additionalData.reset();
        return;
    }
    CMenuMacro* parent = cached.parent;
    parts_.host.MacroGoingAway(cached);
    cache_.ForgetSubtree(cached);
    if (parent != nullptr) {
        // RemoveChild hands over ownership. The reset destroys the subtree before the host is told
        // the parent changed.
        std::unique_ptr<CMacro> removed = parent->RemoveChild(&cached);
        removed.reset();
        parts_.host.ServerMacroChanged(*parent);
    }
}

// The cases mirror RemoveServerMacro. A root keeps its display parent and reloads storage data
// only when the record object differs by address. A new record always reloads it. A member is
// inserted at the index the old one held.
void ClientSession::PutInPlace(CMacro& old, std::unique_ptr<CMacro> fresh) {
    std::unique_ptr<CMacro> taken;
    // Captured before fresh is moved away.
    CMacro* placed = fresh.get();
    if (&old == personalRoot_.get() || &old == commonRoot_.get()) {
        std::unique_ptr<CRootMacro>& slot = &old == personalRoot_.get() ? personalRoot_ : commonRoot_;
        CMenuMacro* display = old.parent;
        auto* newRoot = static_cast<CRootMacro*>(fresh.release());
        const bool recordChanged = newRoot->additionalData.get() != slot->additionalData.get();
        parts_.host.MacroGoingAway(old);
        cache_.ForgetSubtree(old);
        newRoot->parent = display;
        slot.reset(newRoot);
        NameRoots();
        if (recordChanged) {
            LoadStorageData();
        }
        parts_.host.ServerTreesChanged();
        return;
    }
    if (CRootMacro* holder = RootHoldingRecord(old)) {
        parts_.host.MacroGoingAway(old);
        cache_.ForgetSubtree(old);
        holder->additionalData.reset(static_cast<CAdditionalData*>(fresh.release()));
        LoadStorageData();
        return;
    }
    CMenuMacro* parent = old.parent;
    const auto at =
        std::find_if(parent->children.begin(), parent->children.end(),
                     [&old](const std::unique_ptr<CMacro>& child) { return child.get() == &old; });
    const size_t index = static_cast<size_t>(at - parent->children.begin());
    parts_.host.MacroGoingAway(old);
    cache_.ForgetSubtree(old);
    taken = parent->RemoveChild(&old);
    parent->InsertChild(index, std::move(fresh));
    // The old member is destroyed only after its replacement sits at the same index.
    taken.reset();
    parts_.host.ServerMacroChanged(*placed);
}

bool ClientSession::RefreshServerMacro(CMacro& cached) {
    // The snapshot lets Resynchronise restore the local tree if the fetch fails.
    TakeSnapshot();
    status_.Clear();
    const bool isRoot = &cached == personalRoot_.get() || &cached == commonRoot_.get();
    const bool isRecord = RootHoldingRecord(cached) != nullptr;
    const FetchPlace place = isRoot     ? FetchPlace::StorageRoot
                             : isRecord ? FetchPlace::AdditionalData
                                        : FetchPlace::Member;
    cached.stale = 1;
    RequestNodeSource nodes(request_);
    TreeFetch fetch(nodes, cache_);
    // The cached macro is passed in, and stale is set around the fetch only.
    std::optional<FetchedTree> tree = fetch.Fetch(cached.guid, place, DepthBelowRoot(cached), &cached);
    if (tree) {
        PutInPlace(cached, tree->Adopt(cache_));
        DropSnapshot();
        return true;
    }
    cached.stale = 0;
    auto* menu = DynamicDowncast<CMenuMacro>(&cached);
    // Only a request fault with NoSuchMacro on a non-root menu that had exactly one child is
    // treated as a lost member.
    if (fetch.Fault() == FetchFault::Request && status_.code == wire::CodeOf(wire::StatusCode::NoSuchMacro) &&
        menu != nullptr && !isRoot && menu->children.size() == 1) {
        // The menu lost its only macro on the server: an empty menu with its name and hotkey stays.
        auto empty = std::make_unique<CMenuMacro>();
        empty->guid = cached.guid;
        empty->name = cached.name;
        empty->key = cached.key;
        empty->modifiers = cached.modifiers;
        // A reference is taken before the move, so the cache entry names the placed object.
        CMacro& placed = *empty;
        PutInPlace(cached, std::move(empty));
        cache_.Enter(placed);
        DropSnapshot();
        return true;
    }
    // Any other failure reloads everything and returns false, which ends the notification loop.
    Resynchronise();
    return false;
}

} // namespace kv::net
