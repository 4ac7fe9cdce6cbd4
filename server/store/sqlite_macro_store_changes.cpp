// The changing operations of the SQLite store: storing, deleting and the sweep of unlisted macros. Each
// runs in one write transaction; a refusal rolls back whatever the operation had written.

#include "sqlite_macro_store.h"

#include "framework/macro_guid_text.h"
#include "macro_rows.h"
#include "record_check.h"

#include <algorithm>
#include <set>

namespace kv::server {

namespace {

// A requester may act only on macros in the common storage or in its own personal storage; every
// other storage leads callers to refuse with AccessDenied.
bool Visible(const Requester& requester, const MacroGuid& storage) noexcept {
    return storage == kCommonRoot || storage == requester.personalRoot;
}

// An empty LockQuery counts as "not locked" and is never called, so with no holdsLock query a
// child cannot be taken from another menu, and with no lockedByOther or sweep query nothing blocks
// a deletion.
bool Ask(const LockQuery& query, const MacroGuid& id) {
    return query && query(id);
}

// A refusal carries its status and text but an empty change report.
StoreResult Refuse(StoreStatus status, std::string text) {
    return StoreResult{status, std::move(text), {}};
}

// Orders identifiers by comparing their words lexicographically, which gives std::set the strict
// ordering it needs.
struct GuidLess {
    bool operator()(const MacroGuid& a, const MacroGuid& b) const noexcept { return a.words < b.words; }
};
using GuidSet = std::set<MacroGuid, GuidLess>;

// Records each (macro, storage) pair at most once, found by a linear search over the report.
void AddChanged(ChangeReport& report, const MacroGuid& id, const MacroGuid& storage) {
    const ChangedMacro entry{id, storage};
    if (std::find(report.changed.begin(), report.changed.end(), entry) == report.changed.end()) {
        report.changed.push_back(entry);
    }
}

// A missing row counts as not a root.
bool IsRootMacro(MacroRows& rows, const MacroGuid& id) {
    const std::optional<MacroRow> row = rows.Find(id);
    return row && row->IsRoot();
}

} // namespace

// A database exception thrown anywhere inside, including from StoreInTransaction, becomes a
// Failure result; Commit runs only for an Ok result.
StoreResult SqliteMacroStore::StoreMacro(const Requester& requester, const MacroGuid& id,
                                         const MacroNode& node) {
    try {
        WriteTransaction transaction(*db_);
        StoreResult result = StoreInTransaction(requester, id, node);
        if (result.Ok()) {
            transaction.Commit();
        }
        return result;
    } catch (const std::exception& error) {
        return Failure(error);
    }
}

// Every check below runs before the first write, so a refusal there leaves the database untouched;
// only the storage bound at the end is checked after writing.
StoreResult SqliteMacroStore::StoreInTransaction(const Requester& requester, const MacroGuid& id,
                                                 const MacroNode& node) {
    MacroRows rows(*db_);
    const StoreLimits& limits = options_.limits;
    if (node.kind != kNodeKindMenu && !node.children.empty()) {
        return Refuse(StoreStatus::InvalidNode, "Only menus have children");
    }

    const std::optional<MacroRow> existing = rows.Find(id);
    // A macro in a storage the requester cannot see is refused before any other check can reveal
    // anything about it.
    if (existing && !Visible(requester, existing->storage)) {
        return Refuse(StoreStatus::AccessDenied, {});
    }
    // Only an existing row can be a root, so storing a new identifier never creates a storage
    // root.
    const bool isRoot = existing && existing->IsRoot();
    if (isRoot) {
        if (node.kind != kNodeKindMenu || !node.record.empty()) {
            return Refuse(StoreStatus::BreaksStructure, "A storage root is a menu without a record");
        }
    } else {
        if (node.record.empty()) {
            return Refuse(StoreStatus::BreaksStructure, "Only a storage root is stored without a record");
        }
        if (std::optional<std::string> fault = CheckMacroRecord(id, node.kind, node.record)) {
            return Refuse(StoreStatus::InvalidNode, "Invalid macro record: " + *fault);
        }
    }
    // A user whose personal root row is missing or is not a root cannot create macros.
    if (!existing) {
        // A new macro belongs to the user's storage until a menu lists it.
        const std::optional<MacroRow> home = rows.Find(requester.personalRoot);
        if (!home || !home->IsRoot()) {
            return Refuse(StoreStatus::AccessDenied, {});
        }
    }
    const MacroGuid storage = existing ? existing->storage : requester.personalRoot;
    const bool placed = existing && existing->placed;
    // A stored additional data record that is already listed must stay at place 0 under a root; a
    // new or unlisted one passes here.
    if (node.kind == kNodeKindAdditionalData && existing && existing->parent &&
        (existing->position != 0 || !IsRootMacro(rows, *existing->parent))) {
        return Refuse(StoreStatus::BreaksStructure,
                      "An additional data record can only be a root's first child");
    }

    // The macros above this one, nearest first; a child among them would close a circle.
    GuidSet ancestors;
    int64_t depth = 0;
    // Walks the parent chain upwards, so depth ends as the number of ancestors: under a menu under
    // a root, depth is 2. The set also detects a circle already stored, and a missing parent row
    // ends the walk.
    for (std::optional<MacroGuid> up = existing ? existing->parent : std::nullopt; up; ++depth) {
        if (!ancestors.insert(*up).second) {
            return Refuse(StoreStatus::StorageFailure, "The stored tree above this macro is damaged");
        }
        const std::optional<MacroRow> row = rows.Find(*up);
        up = row ? row->parent : std::nullopt;
    }
    const bool inTree = isRoot || placed; // listed below a root now or before
    // Taken before any write so the bound check at the end can tell whether this change grew the
    // storage.
    const MacroRows::Usage before = rows.StorageUsage(storage);

    // Every child is checked before anything is written.
    GuidSet listed;
    std::vector<MacroRow> children;
    for (size_t i = 0; i < node.children.size(); ++i) {
        const MacroGuid& childId = node.children[i];
        const std::string name = GuidText(childId);
        if (childId == id) {
            return Refuse(StoreStatus::BreaksStructure, "A menu cannot list itself");
        }
        if (!listed.insert(childId).second) {
            return Refuse(StoreStatus::BreaksStructure, "The menu lists " + name + " twice");
        }
        std::optional<MacroRow> child = rows.Find(childId);
        if (!child) {
            return Refuse(StoreStatus::BreaksStructure, "The child " + name + " does not exist");
        }
        if (child->IsRoot()) {
            return Refuse(StoreStatus::BreaksStructure, "A storage root cannot be a child");
        }
        // Additional data may be listed only as the first child of a root, i.e. when this macro is
        // a root and i is 0.
        if (child->kind == kNodeKindAdditionalData && !(isRoot && i == 0)) {
            return Refuse(StoreStatus::BreaksStructure,
                          "An additional data record can only be a root's first child");
        }
        if (!Visible(requester, child->storage)) {
            return Refuse(StoreStatus::AccessDenied, {});
        }
        // Listing one of this macro's ancestors would make the tree contain itself.
        if (ancestors.contains(childId)) {
            return Refuse(StoreStatus::BreaksStructure, "The menu would contain itself through " + name);
        }
        if (child->storage != storage) {
            // Only macros that no storage has taken in yet may join another storage.
            bool fresh = child->storage == requester.personalRoot;
            // A child from another storage passes only if it lies in the requester's personal
            // storage and neither it nor any macro Subtree returns for it was ever placed;
            // otherwise the loop runs over an empty list and fresh stays false.
            for (const MacroGuid& below : fresh ? rows.Subtree(childId) : std::vector<MacroGuid>()) {
                const std::optional<MacroRow> member = rows.Find(below);
                fresh = fresh && member && !member->placed;
            }
            if (!fresh) {
                return Refuse(StoreStatus::BreaksStructure, "The child " + name + " is in another storage");
            }
        }
        // Moving a child out of another menu changes that menu, so the requester must hold that
        // menu's lock.
        if (child->parent && *child->parent != id && !Ask(requester.holdsLock, *child->parent)) {
            return Refuse(StoreStatus::BreaksStructure, "The child " + name + " is still in the menu " +
                                                            GuidText(*child->parent) +
                                                            ", which you have not locked");
        }
        const int64_t height = rows.Height(childId, limits.maxDepth);
        // Ancestors, this macro and the child's height must fit: with depth 2 and height 3 the
        // tree reaches 2 + 1 + 3 = 6 levels, refused only when maxDepth is below 6.
        if (depth + 1 + height > static_cast<int64_t>(limits.maxDepth)) {
            return Refuse(StoreStatus::BreaksStructure,
                          "The tree would be deeper than " + std::to_string(limits.maxDepth) + " levels");
        }
        children.push_back(*child);
    }

    // Write: the macro, the children it no longer lists, the menus its children leave, its new list.
    StoreResult result;
    // One timestamp serves every row written by this call.
    const int64_t now = Now();
    // The placed flag becomes true once the macro is a root or was placed, and stays so.
    rows.Upsert(id, node.kind, node.record, storage, inTree, now);
    AddChanged(result.changes, id, storage);
    // Children is read before the SetParent calls below, so it still returns the old list; each
    // dropped child gets its unlisted time now, which starts its sweep lifetime.
    for (const MacroGuid& old : rows.Children(id)) {
        if (!listed.contains(old)) {
            rows.SetUnlisted(old, now);
        }
    }
    GuidSet leftMenus;
    for (size_t i = 0; i < children.size(); ++i) {
        const MacroRow& child = children[i];
        // A child's place is its index in the new list.
        rows.SetParent(child.id, id, static_cast<int64_t>(i));
        if (child.parent && *child.parent != id) {
            leftMenus.insert(*child.parent);
        }
        // The child's subtree is moved when it joins this storage, and marked placed when this
        // macro is in a tree but the child was not yet.
        if (child.storage != storage || (inTree && !child.placed)) {
            rows.SetSubtreePlacement(child.id, storage, inTree);
        }
    }
    // Each menu that lost a child is renumbered to close the gap and reported under its own
    // storage.
    for (const MacroGuid& menu : leftMenus) {
        rows.Renumber(menu);
        const std::optional<MacroRow> left = rows.Find(menu);
        AddChanged(result.changes, menu, left ? left->storage : storage);
    }

    // A change that does not grow a storage past a bound passes (bounds may have been lowered).
    const MacroRows::Usage after = rows.StorageUsage(storage);
    // Writes above are undone by the refusal: with a bound of 100 nodes, a change from 120 to 119
    // passes, a change from 100 to 101 is refused.
    if ((after.nodes > limits.maxNodesPerStorage && after.nodes > before.nodes) ||
        (after.bytes > limits.maxBytesPerStorage && after.bytes > before.bytes)) {
        return Refuse(StoreStatus::BreaksStructure, "The storage is full");
    }
    return result;
}

// Checks run in order: missing, not visible, root, then a lock held by another on any macro of the
// subtree, all before the first deletion.
StoreResult SqliteMacroStore::DeleteMacro(const Requester& requester, const MacroGuid& id) {
    try {
        WriteTransaction transaction(*db_);
        MacroRows rows(*db_);
        const std::optional<MacroRow> row = rows.Find(id);
        if (!row) {
            return Refuse(StoreStatus::NotFound, {});
        }
        if (!Visible(requester, row->storage)) {
            return Refuse(StoreStatus::AccessDenied, {});
        }
        if (row->IsRoot()) {
            return Refuse(StoreStatus::RemovalBreaksStructure, {});
        }
        const std::vector<MacroGuid> subtree = rows.Subtree(id);
        for (const MacroGuid& member : subtree) {
            if (Ask(requester.lockedByOther, member)) {
                return Refuse(StoreStatus::LockedByOther, {});
            }
        }
        for (const MacroGuid& member : subtree) {
            rows.Delete(member);
        }
        StoreResult result;
        // Only the top of the deleted subtree is reported; its former menu is renumbered and
        // reported as changed.
        result.changes.deleted.push_back(ChangedMacro{id, row->storage});
        if (row->parent) {
            rows.Renumber(*row->parent);
            AddChanged(result.changes, *row->parent, row->storage);
        }
        transaction.Commit();
        return result;
    } catch (const std::exception& error) {
        return Failure(error);
    }
}

// Only unlisted tops are swept: rows with no menu that are not roots and left their menu at or
// before now minus kUnlistedLifetimeSeconds, oldest first.
StoreResult SqliteMacroStore::SweepUnlisted(int64_t now, const LockQuery& locked) {
    try {
        WriteTransaction transaction(*db_);
        MacroRows rows(*db_);
        SqliteStatement expired = db_->Prepare(
            "SELECT id, storage FROM macro WHERE unlisted_since IS NOT NULL AND unlisted_since <= ?1 "
            "AND parent IS NULL AND id <> storage ORDER BY unlisted_since, rowid");
        expired.Bind(1, now - kUnlistedLifetimeSeconds);
        // All tops are read before the first deletion, so the statement is not stepped while rows
        // are removed.
        std::vector<ChangedMacro> tops;
        while (expired.Step()) {
            tops.push_back(ChangedMacro{ColumnGuid(expired, 0), ColumnGuid(expired, 1)});
        }
        StoreResult result;
        for (const ChangedMacro& top : tops) {
            const std::vector<MacroGuid> subtree = rows.Subtree(top.id);
            // A subtree with any locked member is kept whole and remains for a later sweep.
            if (std::any_of(subtree.begin(), subtree.end(),
                            [&](const MacroGuid& member) { return Ask(locked, member); })) {
                continue;
            }
            for (const MacroGuid& member : subtree) {
                rows.Delete(member);
            }
            result.changes.deleted.push_back(top);
        }
        // Commits even when nothing was deleted.
        transaction.Commit();
        return result;
    } catch (const std::exception& error) {
        return Failure(error);
    }
}

} // namespace kv::server
