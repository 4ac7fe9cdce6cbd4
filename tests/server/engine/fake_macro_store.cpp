/*
 * Keeps a whole macro store in two maps: nodes by the words of their guid, each with its node, the
 * storage root it belongs to, an optional parent menu and a root flag, and user accounts by name.
 * The constructor makes the common root and AddUser makes each user's personal root, so every
 * storage is a tree hanging from one root node. Access depends only on a node's storage, the
 * common root or the requester's own root. StoreMacro moves listed children between menus and
 * DeleteMacro removes whole subtrees, both asking the requester's lock callbacks first and
 * reporting changed and deleted nodes with their storages.
 */
#include "fake_macro_store.h"

#include "netclient/wire/password_digest.h"

#include <algorithm>

namespace kv::server::test {

// The common root is a menu whose storage is itself, with no parent, and every store starts with
// it.
FakeMacroStore::FakeMacroStore() {
    Stored root;
    root.node.kind = kNodeKindMenu;
    root.storage = kCommonRoot;
    root.isRoot = true;
    nodes_[kCommonRoot.words] = root;
}

// Only the digest of the password is kept; the new personal root is a menu in its own storage,
// like the common root.
MacroGuid FakeMacroStore::AddUser(const std::string& name, std::string_view password,
                                  bool mayChangePassword) {
    UserAccount account;
    account.name = name;
    account.digest = wire::PasswordDigest(password);
    account.mayChangePassword = mayChangePassword;
    account.personalRoot = NewMacroGuid();
    users_[name] = account;
    Stored root;
    root.node.kind = kNodeKindMenu;
    root.storage = account.personalRoot;
    root.isRoot = true;
    nodes_[account.personalRoot.words] = root;
    return account.personalRoot;
}

// nodes_.at throws std::out_of_range when a listed child or the given parent is not stored yet, so
// children must be put before their menus.
void FakeMacroStore::Put(const MacroGuid& id, const MacroNode& node, const MacroGuid& storage,
                         std::optional<MacroGuid> parent) {
    // The root flag is always false here, so Put cannot make a root.
    nodes_[id.words] = Stored{node, storage, parent, false};
    for (const MacroGuid& child : node.children) {
        nodes_.at(child.words).parent = id;
    }
    if (parent) {
        nodes_.at(parent->words).node.children.push_back(id);
    }
}

std::optional<PasswordDigest> FakeMacroStore::DigestOf(const std::string& name) const {
    const auto found = users_.find(name);
    if (found == users_.end()) {
        return std::nullopt;
    }
    return found->second.digest;
}

// users_ is ordered with std::less<>, so a string_view looks a name up without building a string.
std::optional<UserAccount> FakeMacroStore::FindUser(std::string_view name) {
    const auto found = users_.find(name);
    if (found == users_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// A default-built StoreResult is returned on success; unknown names and accounts barred from
// changing their password are refused before the digest is touched.
StoreResult FakeMacroStore::ChangePasswordDigest(std::string_view name, const PasswordDigest& digest) {
    const auto found = users_.find(name);
    if (found == users_.end()) {
        return StoreResult{StoreStatus::NotFound, {}, {}};
    }
    if (!found->second.mayChangePassword) {
        return StoreResult{StoreStatus::PasswordChangeRefused, {}, {}};
    }
    found->second.digest = digest;
    return {};
}

// FindMacro answers for any stored node without an access check.
std::optional<MacroPlace> FakeMacroStore::FindMacro(const MacroGuid& id) {
    const auto found = nodes_.find(id.words);
    if (found == nodes_.end()) {
        return std::nullopt;
    }
    return MacroPlace{found->second.storage, found->second.parent, found->second.node.kind,
                      found->second.isRoot};
}

StoreStatus FakeMacroStore::CheckAccess(const Requester& requester, const MacroGuid& id) {
    const auto found = nodes_.find(id.words);
    if (found == nodes_.end()) {
        return StoreStatus::NotFound;
    }
    const MacroGuid& storage = found->second.storage;
    // Only the storage decides access: a node in alice's root is denied to bob even when its
    // parent chain is never looked at.
    return storage == kCommonRoot || storage == requester.personalRoot ? StoreStatus::Ok
                                                                       : StoreStatus::AccessDenied;
}

StoreResult FakeMacroStore::GetMacro(const Requester& requester, const MacroGuid& id, MacroNode& node) {
    const StoreStatus access = CheckAccess(requester, id);
    if (access != StoreStatus::Ok) {
        return StoreResult{access, {}, {}};
    }
    node = nodes_.at(id.words).node;
    return {};
}

StoreResult FakeMacroStore::StoreMacro(const Requester& requester, const MacroGuid& id,
                                       const MacroNode& node) {
    StoreResult result;
    const auto existing = nodes_.find(id.words);
    // A new id skips the access check, because below it is placed in the requester's own storage.
    if (existing != nodes_.end() && CheckAccess(requester, id) != StoreStatus::Ok) {
        return StoreResult{StoreStatus::AccessDenied, {}, {}};
    }
    // An existing node keeps its storage; a new one, such as a fresh macro stored by alice, lands
    // in alice's personal root.
    const MacroGuid storage = existing != nodes_.end() ? existing->second.storage : requester.personalRoot;
    // Every child must exist and may leave another menu only when the requester holds that menu's lock.
    for (const MacroGuid& child : node.children) {
        const auto found = nodes_.find(child.words);
        // A missing child, a root or the node itself as its own child breaks the tree; all
        // children are checked before anything changes.
        if (found == nodes_.end() || found->second.isRoot || child == id) {
            return StoreResult{StoreStatus::BreaksStructure, "no such child", {}};
        }
        const std::optional<MacroGuid>& oldParent = found->second.parent;
        // A child already in this menu may stay; one taken from another menu needs that menu's
        // lock, and an empty holdsLock callback refuses.
        if (oldParent && *oldParent != id && !(requester.holdsLock && requester.holdsLock(*oldParent))) {
            return StoreResult{StoreStatus::BreaksStructure, "child listed by another menu", {}};
        }
    }
    // Children that the new list no longer names are found from the old list before the moves
    // below rewrite parents.
    std::vector<MacroGuid> dropped;
    if (existing != nodes_.end()) {
        for (const MacroGuid& old : existing->second.node.children) {
            if (std::find(node.children.begin(), node.children.end(), old) == node.children.end()) {
                dropped.push_back(old);
            }
        }
    }
    // A moved child is erased from its old menu, which is reported as changed with its storage;
    // only the child itself takes the new storage, not its descendants.
    for (const MacroGuid& child : node.children) {
        Stored& stored = nodes_.at(child.words);
        if (stored.parent && *stored.parent != id) {
            std::vector<MacroGuid>& siblings = nodes_.at(stored.parent->words).node.children;
            std::erase(siblings, child);
            result.changes.changed.push_back({*stored.parent, nodes_.at(stored.parent->words).storage});
        }
        stored.parent = id;
        stored.storage = storage;
    }
    for (const MacroGuid& old : dropped) {
        // Dropped children lose their parent but stay stored.
        nodes_.at(old.words).parent.reset();
    }
    // For a new id this creates an entry with no parent and the root flag off.
    Stored& stored = nodes_[id.words];
    const bool wasRoot = stored.isRoot;
    stored.node = node;
    stored.storage = storage;
    stored.isRoot = wasRoot;
    // The stored node is reported first, ahead of the menus that lost children: moving a child
    // from menu A into B gives B, then A.
    result.changes.changed.insert(result.changes.changed.begin(), {id, storage});
    return result;
}

// Depth first, each node before its children, so out starts with id.
void FakeMacroStore::CollectSubtree(const MacroGuid& id, std::vector<MacroGuid>& out) const {
    out.push_back(id);
    for (const MacroGuid& child : nodes_.at(id.words).node.children) {
        CollectSubtree(child, out);
    }
}

StoreResult FakeMacroStore::DeleteMacro(const Requester& requester, const MacroGuid& id) {
    const StoreStatus access = CheckAccess(requester, id);
    if (access != StoreStatus::Ok) {
        return StoreResult{access, {}, {}};
    }
    // Copied, not referenced, because the erase below removes this entry.
    const Stored stored = nodes_.at(id.words);
    if (stored.isRoot) {
        return StoreResult{StoreStatus::RemovalBreaksStructure, {}, {}};
    }
    std::vector<MacroGuid> subtree;
    CollectSubtree(id, subtree);
    // Every member is checked before any is erased, so a refusal leaves the whole subtree in
    // place; an empty lockedByOther callback checks nothing.
    for (const MacroGuid& member : subtree) {
        if (requester.lockedByOther && requester.lockedByOther(member)) {
            return StoreResult{StoreStatus::LockedByOther, {}, {}};
        }
    }
    for (const MacroGuid& member : subtree) {
        nodes_.erase(member.words);
    }
    StoreResult result;
    // Only the top of the subtree is reported deleted; its menu is reported changed with the
    // deleted node's storage.
    result.changes.deleted.push_back({id, stored.storage});
    if (stored.parent) {
        std::erase(nodes_.at(stored.parent->words).node.children, id);
        result.changes.changed.push_back({*stored.parent, stored.storage});
    }
    return result;
}

// Sweeping does nothing here, so parentless nodes stay stored.
StoreResult FakeMacroStore::SweepUnlisted(int64_t, const LockQuery&) {
    return {};
}

} // namespace kv::server::test
