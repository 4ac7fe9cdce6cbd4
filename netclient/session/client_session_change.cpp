// The steps of a change of server macros, storage data and resynchronisation.

#include "netclient/session/client_session.h"

#include "netclient/session/storage_data.h"
#include "netclient/session/stored_node.h"
#include "netclient/wire/status_text.h"

#include "macros/macro_process.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"

namespace kv::net {

// The lock is asked for by identifier; a LockedByOther status lets the user retry or cancel, and
// any other failure shows the server error and gives Failed. The status is cleared first, so only
// a code recorded during this attempt can match LockedByOther. A refused lock is a non-2xx Status
// that leaves the connection open, so a retry sends over the same connection. Open reconnects only
// after a transport failure has closed it.
LockResult ClientSession::LockForChange(const CMacro& macro) {
    status_.Clear();
    request_.SetTimeout(TimeoutMs());
    for (;;) {
        if (request_.Open(true) && request_.GuidCommand(wire::CommandCode::LockMacro, macro.guid)) {
            return LockResult::Locked;
        }
        if (status_.code == wire::CodeOf(wire::StatusCode::LockedByOther)) {
            if (parts_.ui.AskRetryLockedMacro()) {
                status_.Clear();
                continue;
            }
            return LockResult::Cancelled;
        }
        ShowServerError();
        return LockResult::Failed;
    }
}

// Stores depth first and stops at the first failure. A root's modified additional data record goes
// first, then each modified child of a menu, then the macro itself. Children whose modified is 0
// are not sent again.
bool ClientSession::StoreNode(CMacro& macro) {
    if (auto* root = DynamicDowncast<CRootMacro>(&macro); root != nullptr && root->additionalData) {
        if (root->additionalData->modified != 0 && !StoreNode(*root->additionalData)) {
            return false;
        }
    }
    if (auto* menu = DynamicDowncast<CMenuMacro>(&macro)) {
        for (const auto& child : menu->children) {
            if (child->modified != 0 && !StoreNode(*child)) {
                return false;
            }
        }
    }
    // When no node can be built, false is returned before anything is sent.
    std::optional<wire::MacroNode> node = MakeStoredNode(macro);
    if (!node) {
        return false;
    }
    macro.modified = 0;
    const std::vector<uint8_t> body = wire::EncodeMacroBody(macro.guid, *node);
    if (!request_.Open(true) || !request_.Send(wire::CommandCode::StoreMacro, body) || !request_.StatusOk()) {
        return false;
    }
    // Stale is cleared, and the macro is entered in the cache, only after the server answered the
    // store with a 2xx Status.
    macro.stale = 0;
    cache_.Enter(macro);
    return true;
}

bool ClientSession::Store(CMacro& macro) {
    if (!connected_) {
        return false;
    }
    request_.SetTimeout(TimeoutMs());
    return StoreNode(macro);
}

bool ClientSession::Unlock(const MacroGuid& id) {
    request_.SetTimeout(TimeoutMs());
    // Short-circuit order: when not connected, no connection is opened and false is returned.
    return connected_ && request_.Open(true) && request_.GuidCommand(wire::CommandCode::UnlockMacro, id);
}

bool ClientSession::Delete(const MacroGuid& id) {
    request_.SetTimeout(TimeoutMs());
    return connected_ && request_.Open(true) && request_.GuidCommand(wire::CommandCode::DeleteMacro, id);
}

// The serialised local tree is what Resynchronise puts back when a change fails.
void ClientSession::TakeSnapshot() {
    snapshot_ = MacroTreeToBytes(parts_.host.LocalRoot());
}

// Each root's additional data record is entered explicitly, next to the macros that ForEachMacro
// visits. A root that is null is skipped.
void ClientSession::RebuildCache() {
    cache_.Clear();
    for (CRootMacro* root : {commonRoot_.get(), personalRoot_.get()}) {
        if (root == nullptr) {
            continue;
        }
        if (root->additionalData) {
            cache_.Enter(*root->additionalData);
        }
        ForEachMacro(*root, [this](CMacro& macro) { cache_.Enter(macro); });
    }
}

void ClientSession::Resynchronise() {
    // The expanded server items are captured before the trees are rebuilt, and reapplied at the
    // end.
    const std::vector<MacroGuid> expanded = parts_.host.ExpandedServerItems();
    queue_.ClearNotifications();
    if (snapshot_) {
        ScopedMacroSwitch guids(MacroState().guidsPresent, true);
        if (std::unique_ptr<CRootMacro> local = MacroTreeFromBytes(*snapshot_)) {
            parts_.host.ReplaceLocalTree(std::move(local));
        }
    }
    // Read before Disconnect, so a session that was offline on entry stays offline.
    const bool wasConnected = connected_;
    Disconnect();
    if (wasConnected) {
        Connect();
    }
    parts_.host.RestoreExpandedServerItems(expanded);
}

// Visits the common root first and then the personal root, skipping any root without a record. For
// each one it applies remote options when they are kept on the server, reads that storage's events
// as of today, and marks the settings changed.
void ClientSession::LoadStorageData() {
    const bool remoteOptions = parts_.settings.Server().remoteOptionsStorage;
    const std::pair<CRootMacro*, EventStorage> storages[] = {{commonRoot_.get(), EventStorage::Common},
                                                             {personalRoot_.get(), EventStorage::Personal}};
    for (const auto& [root, storage] : storages) {
        if (root == nullptr || !root->additionalData) {
            continue;
        }
        if (remoteOptions) {
            parts_.settings.ApplyRemoteOptions(ReadRemoteOptions(*root->additionalData));
        }
        ReadStorageEvents(*root->additionalData, parts_.events.List(storage), parts_.clock.Today());
        parts_.settings.MarkChanged();
    }
}

bool ClientSession::UploadStorageData(EventStorage storage, bool options, bool events) {
    CRootMacro* root = storage == EventStorage::Personal ? personalRoot_.get()
                       : storage == EventStorage::Common ? commonRoot_.get()
                                                         : nullptr;
    if (!connected_ || root == nullptr) {
        return false;
    }
    const bool hadRecord = root->additionalData != nullptr;
    // What the record held, so that a refused lock leaves it as it was.
    std::vector<std::pair<uint32_t, CBArray>> before;
    if (hadRecord) {
        before = root->additionalData->entries;
    }
    CAdditionalData& record = root->GetAdditionalData();
    if (options) {
        WriteRemoteOptions(record, parts_.settings.RemoteOptions());
    }
    if (events) {
        WriteStorageEvents(record, parts_.events.List(storage));
    }
    record.modified = 1;
    // A newly created record is stored through its root: the root is marked modified and locked,
    // and StoreNode sends the modified record before the root.
    CMacro& locked = hadRecord ? static_cast<CMacro&>(record) : static_cast<CMacro&>(*root);
    if (!hadRecord) {
        root->modified = 1;
    }
    bool ok = false;
    // A failed store restores the snapshot through Resynchronise and then reloads storage data
    // from the trees it brings back.
    if (LockForChange(locked) == LockResult::Locked) {
        TakeSnapshot();
        ok = Store(locked);
        if (ok) {
            Unlock(locked.guid);
            DropSnapshot();
        } else {
            ShowServerError();
            Resynchronise();
            LoadStorageData();
        }
    } else if (hadRecord) {
        root->additionalData->entries = std::move(before);
        root->additionalData->modified = 0;
    } else {
        root->additionalData.reset();
        root->modified = 0;
    }
    // The request connection is closed on every path. The cache is rebuilt only after a successful
    // store.
    request_.Close();
    if (ok) {
        RebuildCache();
    }
    return ok;
}

} // namespace kv::net
