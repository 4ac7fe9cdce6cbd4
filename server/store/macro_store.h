#pragma once
// IMacroStore: what the server's engine needs from the place where macros and users are kept. One
// implementation keeps them in SQLite (sqlite_macro_store.h); every changing operation is one transaction
// and returns only after it is durable, so an acknowledged change survives a crash and an unacknowledged
// one is wholly there or wholly absent.
//
// The stored macros form trees, one per storage: the common storage (root all zeros) and one personal
// storage per user (root with a random identifier). Every operation keeps these trees intact.
//
// Implementations are used from one thread at a time.

#include "store_types.h"

#include <optional>
#include <string_view>

namespace kv::server {

class IMacroStore {
public:
    virtual ~IMacroStore() = default;

    // The account for `Login`; none when no user has this name (compared byte for byte).
    virtual std::optional<UserAccount> FindUser(std::string_view name) = 0;

    // `ChangePassword`: replaces the user's digest. 411 when the user may not change it, 401 when there
    // is no such user.
    virtual StoreResult ChangePasswordDigest(std::string_view name, const PasswordDigest& digest) = 0;

    // Where a macro is, or none when it does not exist. For lock and access decisions of the engine.
    virtual std::optional<MacroPlace> FindMacro(const MacroGuid& id) = 0;

    // 200 when the requester may see the macro, 401 when it does not exist, 410 when it is in another
    // user's storage.
    virtual StoreStatus CheckAccess(const Requester& requester, const MacroGuid& id) = 0;

    // `GetMacro`: the node as the wire carries it. 401, 410 as CheckAccess.
    virtual StoreResult GetMacro(const Requester& requester, const MacroGuid& id, MacroNode& node) = 0;

    // `StoreMacro`: creates or replaces the macro. Refuses with 400 a record that does not read as one
    // macro of the node's kind and identifier to its last byte, with 410 a macro or child in another
    // user's storage, and with 407 anything that would break a tree: a cycle, a duplicate or missing
    // child, a root as a child, kind 254 other than as a root's first child, more depth than the bound, a
    // child from another storage, a child still listed by another menu whose lock the requester does not
    // hold, or a storage over its bounds. A child that another menu lists moves here when the requester
    // holds that menu's lock; children that the new list drops stay stored, unlisted, for a day.
    // Reports the macro and every menu that lost a child as changed.
    virtual StoreResult StoreMacro(const Requester& requester, const MacroGuid& id,
                                   const MacroNode& node) = 0;

    // `DeleteMacro`: removes the macro and its subtree and takes it out of its menu's list. 408 for a
    // storage root, 405 when another session holds a lock inside the subtree, 401, 410 as CheckAccess.
    // Reports the macro as deleted and its menu as changed.
    virtual StoreResult DeleteMacro(const Requester& requester, const MacroGuid& id) = 0;

    // Removes the subtrees of macros that no menu has listed for kUnlistedLifetimeSeconds before `now`,
    // except those with a macro that `locked` says a session holds. Reports their tops as deleted.
    virtual StoreResult SweepUnlisted(int64_t now, const LockQuery& locked) = 0;

    // The bounds the store enforces.
    virtual const StoreLimits& Limits() const noexcept = 0;
};

} // namespace kv::server
