#pragma once
// A macro store in memory for the engine's tests: users, storages as trees, access by storage, subtree
// deletion with the lock question, moves between menus, and change reports as the real store gives
// them. The tree rules it checks are the few the engine's tests reach; the SQLite store has them all.

#include "server/store/macro_store.h"

#include <array>
#include <map>
#include <string>

namespace kv::server::test {

class FakeMacroStore final : public IMacroStore {
public:
    FakeMacroStore();

    // A user with this password (its digest is stored); returns the personal root.
    MacroGuid AddUser(const std::string& name, std::string_view password, bool mayChangePassword = true);
    // Puts a node in place directly (a menu's children must exist), listed by `parent` when given.
    void Put(const MacroGuid& id, const MacroNode& node, const MacroGuid& storage,
             std::optional<MacroGuid> parent = std::nullopt);
    bool Has(const MacroGuid& id) const { return nodes_.contains(id.words); }
    std::optional<PasswordDigest> DigestOf(const std::string& name) const;

    std::optional<UserAccount> FindUser(std::string_view name) override;
    StoreResult ChangePasswordDigest(std::string_view name, const PasswordDigest& digest) override;
    std::optional<MacroPlace> FindMacro(const MacroGuid& id) override;
    StoreStatus CheckAccess(const Requester& requester, const MacroGuid& id) override;
    StoreResult GetMacro(const Requester& requester, const MacroGuid& id, MacroNode& node) override;
    StoreResult StoreMacro(const Requester& requester, const MacroGuid& id, const MacroNode& node) override;
    StoreResult DeleteMacro(const Requester& requester, const MacroGuid& id) override;
    StoreResult SweepUnlisted(int64_t now, const LockQuery& locked) override;
    const StoreLimits& Limits() const noexcept override { return limits_; }

private:
    using Key = std::array<uint32_t, 4>;
    struct Stored {
        MacroNode node;
        MacroGuid storage;
        std::optional<MacroGuid> parent;
        bool isRoot = false;
    };

    void CollectSubtree(const MacroGuid& id, std::vector<MacroGuid>& out) const;

    std::map<Key, Stored> nodes_;
    std::map<std::string, UserAccount, std::less<>> users_;
    StoreLimits limits_;
};

} // namespace kv::server::test
