#pragma once
// The network client session: login, the two server storages fetched into macro trees, changes of server
// macros under the server's locks, storage data (remote options and event lists), the notifications the
// server sends, keep-alives and resynchronisation. Runs on the main window's thread; reaches the network
// and the user only through the interfaces of session_seams.h.

#include "netclient/session/node_cache.h"
#include "netclient/session/notification_queue.h"
#include "netclient/session/request_connection.h"
#include "netclient/session/server_status.h"
#include "netclient/session/session_seams.h"
#include "netclient/session/tree_fetch.h"

#include "scheduler/event_lists.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {
class IResourceStrings;
class CMacro;
class CRootMacro;
} // namespace kv

namespace kv::net {

// Everything the session works with; all of it must outlive the session.
struct SessionParts {
    IServerTransport& transport;
    INotificationSocket& notifications;
    const ISessionClock& clock;
    ISessionUi& ui;
    ISessionSettings& settings;
    ISessionHost& host;
    EventLists& events;               // the personal and common lists are the storages'
    const IResourceStrings& strings;  // the roots' names
    uint32_t clientBuild = 0;         // header fields of every packet
    uint32_t clientVersion = 0x10000; // 1.0
};

enum class LockResult : uint8_t {
    Locked,
    Cancelled, // another user holds it and the user chose not to retry (no message)
    Failed,    // any other failure (the server error was shown)
};

class ClientSession {
public:
    explicit ClientSession(const SessionParts& parts);
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // ---- State
    bool IsConnected() const noexcept { return connected_; }
    uint16_t SessionNumber() const noexcept { return identity_.sessionNumber; }
    CRootMacro* PersonalRoot() const noexcept { return personalRoot_.get(); }
    CRootMacro* CommonRoot() const noexcept { return commonRoot_.get(); }
    const LastStatus& LastServerStatus() const noexcept { return status_; }
    bool HasSnapshot() const noexcept { return snapshot_.has_value(); }
    const NotificationQueue& Notifications() const noexcept { return queue_; }

    // ---- Operations started by the main window
    // Logs in, loads both storages and their data. False when the client is not connected afterwards
    // (the reason was shown, except when the user cancelled the login dialog).
    bool Connect();
    // Logs out when connected, drops the server trees, their event lists and the snapshot, closes the
    // sockets. Keeps the local tree.
    void Disconnect();
    // The re-login command after its confirmed disconnect and pause: forgets the password digest (so that
    // the login dialog asks) and connects.
    bool Relogin();
    // Sends ChangePassword for the digest of a new password; on success keeps it as the password digest.
    // Shows the server error on failure.
    bool ChangePassword(const std::array<uint8_t, 16>& newDigest);
    // Keys 1-11 and key 256 of both storages' records into the settings and the event lists (the common
    // storage first, so that the personal storage's options win).
    void LoadStorageData();
    // Writes the options (keys 1-11) and/or the storage's event list (key 256) into the storage's
    // additional data record and stores it under a lock. `storage` is Personal or Common.
    bool UploadStorageData(EventStorage storage, bool options, bool events);
    // Restores the local tree from the snapshot (when there is one), then disconnects and, when it was
    // connected, connects again, keeping the expanded tree items.
    void Resynchronise();

    // ---- Lookups
    // The local tree first, then (while connected) the personal and the common tree.
    CMacro* FindMacro(const MacroGuid& id) const;
    // True when the macro lies in the personal or the common tree.
    bool IsServerMacro(const CMacro& macro) const noexcept;

    // ---- Steps of a server change (ServerChange puts them in their order)
    LockResult LockForChange(const CMacro& macro);
    // Stores the macro: a root's modified additional data record and every modified child first.
    bool Store(CMacro& macro);
    bool Unlock(const MacroGuid& id);
    bool Delete(const MacroGuid& id);
    void TakeSnapshot();
    void DropSnapshot() noexcept { snapshot_.reset(); }
    void CloseRequestConnection() { request_.Close(); }
    // Message 10043 without a status code, else 10042 with the server's text or the code's.
    void ShowServerError();
    // The cache again from the trees as they are (after the main window changed them).
    void RebuildCache();

    // ---- Driven by the main window
    // A read event on the notification socket.
    void OnDatagramReady();
    // Every tick of the 250 ms timer. `idle`: the main window may be changed now (no busy count, no menu,
    // no editor, no modal dialog; Tray, or Window with the window enabled).
    void OnTimerTick(bool idle);

private:
    enum class LoginOutcome : uint8_t { Connected, AuthenticationFailed, Failed };
    struct LoginResult {
        LoginOutcome outcome = LoginOutcome::Failed;
        uint32_t messageId = 0;
        std::string insert;
    };

    uint32_t TimeoutMs() const;
    LoginResult Login();
    LoginResult LoginFailure();
    std::unique_ptr<CRootMacro> FetchStorageRoot(const MacroGuid& id);
    void NameRoots();
    void DropServerTrees();
    void ProcessNotifications();
    void RemoveServerMacro(CMacro& cached);
    bool RefreshServerMacro(CMacro& cached);
    void PutInPlace(CMacro& old, std::unique_ptr<CMacro> fresh);
    CRootMacro* RootHoldingRecord(const CMacro& record) const noexcept;
    bool StoreNode(CMacro& macro);
    void SendKeepAlive();

    SessionParts parts_;
    ClientIdentity identity_;
    LastStatus status_;
    RequestConnection request_;
    bool connected_ = false;
    uint16_t udpPort_ = 0;
    std::array<uint8_t, 16> challenge_{};
    MacroGuid personalRootId_;
    std::unique_ptr<CRootMacro> personalRoot_;
    std::unique_ptr<CRootMacro> commonRoot_;
    NodeCache cache_;
    NotificationQueue queue_;
    std::optional<std::vector<uint8_t>> snapshot_;
    int keepAliveCountdown_ = 0;
    std::optional<int64_t> lastReconnectMs_;
};

} // namespace kv::net
