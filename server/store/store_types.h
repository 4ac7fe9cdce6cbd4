#pragma once
// The plain values that cross the macro store's interface: nodes as the wire carries them, requesters,
// results with their status codes, change reports for notifications, user accounts and bounds.

#include "framework/macro_guid.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv::server {

// Results of store operations. The values are the status codes the server sends in `Status`.
enum class StoreStatus : uint16_t {
    Ok = 200,
    InvalidNode = 400,     // a record that does not read as one macro of the node's kind and identifier
    NotFound = 401,        // no such macro (or no such user)
    LockedByOther = 405,   // another session holds a lock inside the subtree
    BreaksStructure = 407, // the stored node would break a storage's tree, or a storage's bounds
    RemovalBreaksStructure = 408, // the macro is a storage root
    AccessDenied = 410,           // the macro is in another user's storage
    PasswordChangeRefused = 411,  // the user may not change the password
    StorageFailure = 500,         // the database failed; nothing was changed
};

// A macro node in the wire's form: kind, children (menus only, kind 5) and the archived macro in
// single-record form (empty for a storage root). A storage root's additional data record (kind 254) is
// its first child.
struct MacroNode {
    uint16_t kind = 0;
    std::vector<MacroGuid> children;
    std::vector<uint8_t> record;
};

inline constexpr uint16_t kNodeKindMenu = 5;
inline constexpr uint16_t kNodeKindAdditionalData = 254;

// The identifier of the common storage's root.
inline constexpr MacroGuid kCommonRoot{};

// Asks the engine whether a session holds the lock of a macro. Lock ownership lives in the engine.
using LockQuery = std::function<bool(const MacroGuid& id)>;

// Who makes a request, as far as the store needs to know.
struct Requester {
    // The root of the user's personal storage. A user sees the common storage and this one.
    MacroGuid personalRoot;
    // True when the requesting session holds the lock of the macro. A stored menu may take a child away
    // from its old parent only when this says yes for that parent (a move). Null: holds no lock.
    LockQuery holdsLock;
    // True when a session other than the requesting one holds the lock of the macro. A deletion fails
    // with 405 when this says yes for a macro of the subtree. Null: nobody else holds a lock.
    LockQuery lockedByOther;
};

// One macro named in a change report, with the root of the storage it is in (so that only the sessions
// that see that storage are told).
struct ChangedMacro {
    MacroGuid id;
    MacroGuid storage;
    friend bool operator==(const ChangedMacro&, const ChangedMacro&) = default;
};

// What a changing operation changed, for `MacroDeleted` and `MacroChanged` notifications.
struct ChangeReport {
    std::vector<ChangedMacro> deleted; // the top of each removed subtree
    std::vector<ChangedMacro> changed; // every other macro whose stored form changed
};

// The result of an operation: the status, a text for the client when it has one (empty: the status
// code's own text), and for changing operations what changed. A failed operation changed nothing.
struct StoreResult {
    StoreStatus status = StoreStatus::Ok;
    std::string text;
    ChangeReport changes;

    bool Ok() const noexcept { return status == StoreStatus::Ok; }
};

// What the engine needs to know about a stored macro (for access and lock decisions).
struct MacroPlace {
    MacroGuid storage;               // the root of its storage
    std::optional<MacroGuid> parent; // the menu that lists it; none for a root or a macro no menu lists
    uint16_t kind = 0;
    bool isRoot = false;
};

// MD5 of the password's bytes in the clients' code page; password-equivalent, never logged.
using PasswordDigest = std::array<uint8_t, 16>;

struct UserAccount {
    std::string name; // bytes in the clients' code page, as `Login` carries it
    PasswordDigest digest{};
    bool mayChangePassword = true;
    MacroGuid personalRoot;
};

// Bounds of each storage, enforced by every change (exceeding one gives 407).
struct StoreLimits {
    uint64_t maxNodesPerStorage = 100000;
    uint64_t maxBytesPerStorage = 64u * 1024 * 1024; // record bytes plus 16 per macro
    uint32_t maxDepth = 64;                          // the root's children are at depth 1
};

// Seconds since the epoch; the store stamps macros that no menu lists with it.
using StoreClock = std::function<int64_t()>;

// Macros that no menu has listed for this long are removed by the sweep.
inline constexpr int64_t kUnlistedLifetimeSeconds = 24 * 60 * 60;

} // namespace kv::server
