/*
 * Implements the model side of the tree commands. Small queries (root, folder, containment,
 * storage, sibling, path) support the operations that change a CMenuMacro's children list. Move,
 * DragMove and TakeOutForDelete detach a macro with RemoveChild and reattach it with InsertChild
 * or AddChild. PruneEmptyFolders then collects the folders left empty, so the caller gets every
 * macro that left the tree in one RemovedMacros. Copies are made by an archive round trip and then
 * given fresh guids.
 */
#include "tree_edit.h"

#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "macros/macro_tree.h"

#include "framework/archive.h"

#include <algorithm>
#include <utility>

namespace kv {

// Decided by dynamic type alone, so a CRootMacro that has a parent counts as a root too.
bool IsRoot(const CMacro& macro) noexcept {
    return DynamicDowncast<CRootMacro>(&macro) != nullptr;
}

bool IsFolder(const CMacro& macro) noexcept {
    return DynamicDowncast<CMenuMacro>(&macro) != nullptr;
}

// Starts at the macro's parent, not the macro, so a macro is never inside itself; the cost is the
// depth of the macro.
bool IsInside(const CMacro& macro, const CMacro& folder) noexcept {
    for (const CMacro* above = macro.parent; above != nullptr; above = above->parent) {
        if (above == &folder) {
            return true;
        }
    }
    return false;
}

const CRootMacro* StorageOf(const CMacro& macro) noexcept {
    // Unlike IsInside this starts at the macro itself, so a root returns itself.
    for (const CMacro* at = &macro; at != nullptr; at = at->parent) {
        if (const auto* root = DynamicDowncast<CRootMacro>(at)) {
            return root;
        }
    }
    return nullptr;
}

namespace {

// The position of a child in its parent's list; the list's size when it is not there.
size_t IndexOf(const CMenuMacro& folder, const CMacro& child) noexcept {
    // Matches by the owned pointer's address; a child that is not found gives children.size(),
    // which callers check with >=.
    const auto found = std::find_if(folder.children.begin(), folder.children.end(),
                                    [&child](const std::unique_ptr<CMacro>& c) { return c.get() == &child; });
    return static_cast<size_t>(found - folder.children.begin());
}

// Moves a child of `from` into `to` at `index`; the caller has checked that it is a child of `from`.
void Relocate(CMacro& macro, CMenuMacro& from, CMenuMacro& to, size_t index) {
    // The index is a position in `to` after the removal; every caller here passes different
    // folders for `from` and `to`, so an index computed before the call stays exact.
    std::unique_ptr<CMacro> taken = from.RemoveChild(&macro);
    to.InsertChild(index, std::move(taken));
}

} // namespace

CMacro* PreviousSibling(const CMacro& macro) noexcept {
    if (macro.parent == nullptr) {
        return nullptr;
    }
    const size_t index = IndexOf(*macro.parent, macro);
    // Also null when the macro is missing from its parent's list, where IndexOf returns the size.
    if (index == 0 || index >= macro.parent->children.size()) {
        return nullptr;
    }
    return macro.parent->children[index - 1].get();
}

std::string FolderPath(const CMacro& macro) {
    std::vector<const CMacro*> chain;
    // Stops before the top macro, the one without a parent, so its name never enters the path:
    // root > "A" > "B" gives "A\B", and a root alone gives an empty string.
    for (const CMacro* at = &macro; at != nullptr && at->parent != nullptr; at = at->parent) {
        chain.push_back(at);
    }
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) {
            path += '\\';
        }
        path += (*it)->name;
    }
    return path;
}

CMenuMacro& ParentForNew(CRootMacro& localRoot, CMacro* selection, bool insideSelectedFolder) noexcept {
    if (selection == nullptr) {
        return localRoot;
    }
    // A root with a parent receives the new macro itself; a top root falls back to localRoot.
    if (auto* root = DynamicDowncast<CRootMacro>(selection)) {
        return root->parent == nullptr ? static_cast<CMenuMacro&>(localRoot) : *root;
    }
    if (insideSelectedFolder) {
        if (auto* folder = DynamicDowncast<CMenuMacro>(selection)) {
            return *folder;
        }
    }
    // A selection with no parent also falls back to the local root.
    return selection->parent != nullptr ? *selection->parent : static_cast<CMenuMacro&>(localRoot);
}

CMacro& AddFirstChild(CMenuMacro& folder, const FirstChildNames& names) {
    std::unique_ptr<CMacro> child;
    // After this the folder's displayMode is kDisplayPopup, so a second call on the same folder
    // adds a plain macro instead.
    if (folder.displayMode == kDisplayNew) {
        auto smartAdd = std::make_unique<CSmartAddMacro>();
        smartAdd->name = names.smartAdd;
        smartAdd->targetFolder = FolderPath(folder);
        folder.displayMode = kDisplayPopup;
        child = std::move(smartAdd);
    } else {
        child = std::make_unique<CMacro>();
        child->name = names.plain;
    }
    child->guid = NewMacroGuid();
    // The returned reference is the child as now owned by the folder, through AddChild's result.
    return *folder.AddChild(std::move(child));
}

CMacro& DeleteTarget(CMacro& macro) noexcept {
    CMacro* target = &macro;
    // Climbs while the parent is a non-root folder holding only this child: for root > A > B > m,
    // with A and B each holding one child, the target is A. A root parent ends the climb, so the
    // target is never a root.
    while (target->parent != nullptr && !IsRoot(*target->parent) && target->parent->children.size() == 1) {
        target = target->parent;
    }
    return *target;
}

std::unique_ptr<CMacro> TakeOutForDelete(CMacro& macro) {
    if (IsRoot(macro)) {
        return nullptr;
    }
    CMacro& target = DeleteTarget(macro);
    // Only a detached target can get here without a parent; otherwise RemoveChild hands the whole
    // subtree to the caller.
    if (target.parent == nullptr) {
        return nullptr;
    }
    return target.parent->RemoveChild(&target);
}

RemovedMacros PruneEmptyFolders(CMenuMacro* folder, const CMacro* keep) {
    RemovedMacros removed;
    // For root > P2 > P1, with P1 empty and P1 the only child of P2, the loop removes P1, then P2
    // (now empty), and stops at the root.
    while (folder != nullptr && folder->children.empty() && !IsRoot(*folder) && folder->parent != nullptr &&
           !(keep != nullptr && (keep == folder || IsInside(*keep, *folder)))) {
        // Taken before RemoveChild so that the walk continues from the former parent.
        CMenuMacro* above = folder->parent;
        removed.push_back(above->RemoveChild(folder));
        folder = above;
    }
    return removed;
}

bool Rename(CMacro& macro, std::string_view text) {
    // Only an empty text is refused; any other text is taken as it is.
    if (IsRoot(macro) || text.empty()) {
        return false;
    }
    macro.name = std::string(text);
    return true;
}

namespace {

TreeMove Move(CMacro& macro, bool down, const ExpandedTest& isExpanded) {
    TreeMove result;
    CMenuMacro* parent = macro.parent;
    // Roots and detached macros report moved = false with nothing removed.
    if (IsRoot(macro) || parent == nullptr) {
        return result;
    }
    const size_t index = IndexOf(*parent, macro);
    if (index >= parent->children.size()) {
        return result;
    }
    const bool hasNeighbour = down ? index + 1 < parent->children.size() : index > 0;
    if (hasNeighbour) {
        CMacro& neighbour = *parent->children[down ? index + 1 : index - 1];
        auto* folder = DynamicDowncast<CMenuMacro>(&neighbour);
        // An empty isExpanded counts as not expanded, which leads to a plain swap. An expanded
        // folder is entered at index 0 going down and at its end going up.
        if (folder != nullptr && isExpanded && isExpanded(*folder)) {
            Relocate(macro, *parent, *folder, down ? 0 : folder->children.size());
        } else {
            std::swap(parent->children[index], parent->children[down ? index + 1 : index - 1]);
        }
        result.moved = true;
        return result;
    }
    CMenuMacro* grandparent = parent->parent;
    // Only a non-root parent is left from its end: for the last child of F, with F at index 2 in
    // G, down inserts at 3 (just after F) and up inserts at 2 (just before F).
    if (IsRoot(*parent) || grandparent == nullptr) {
        return result;
    }
    const size_t parentIndex = IndexOf(*grandparent, *parent);
    Relocate(macro, *parent, *grandparent, down ? parentIndex + 1 : parentIndex);
    result.moved = true;
    // The parent is empty here only when the macro was its only child; that parent and any
    // ancestors it leaves empty are removed.
    result.removed = PruneEmptyFolders(parent, &macro);
    return result;
}

} // namespace

TreeMove MoveUp(CMacro& macro, const ExpandedTest& isExpanded) {
    return Move(macro, false, isExpanded);
}

TreeMove MoveDown(CMacro& macro, const ExpandedTest& isExpanded) {
    return Move(macro, true, isExpanded);
}

CMenuMacro* DropTarget(PointerPlace place, CMacro* underPointer, const CMacro& dragged,
                       CRootMacro& localRoot) noexcept {
    switch (place) {
    case PointerPlace::OnItem: {
        auto* folder = DynamicDowncast<CMenuMacro>(underPointer);
        // Dropping onto the dragged macro itself or below it is refused, since the folder would
        // end up inside itself.
        if (folder == nullptr || folder == &dragged || IsInside(*folder, dragged)) {
            return nullptr;
        }
        return folder;
    }
    // Free space always means the local root, whatever storage the dragged macro comes from.
    case PointerPlace::InTreeNoItem:
    case PointerPlace::BelowTree:
        return &localRoot;
    case PointerPlace::Elsewhere:
        break;
    }
    return nullptr;
}

bool DropCopies(const CMacro& dragged, const CMenuMacro& target, bool controlHeld) noexcept {
    // Storages are compared by their nearest root, so a drag between different roots copies even
    // without Ctrl.
    return controlHeld || StorageOf(dragged) != StorageOf(target);
}

TreeMove DragMove(CMacro& dragged, CMenuMacro& target) {
    TreeMove result;
    CMenuMacro* oldParent = dragged.parent;
    if (IsRoot(dragged) || oldParent == nullptr || &target == &dragged || IsInside(target, dragged)) {
        return result;
    }
    // Append first: pruning before would remove the target itself when the dragged macro is the last
    // thing that keeps it (the only child of its only child).
    std::unique_ptr<CMacro> taken = oldParent->RemoveChild(&dragged);
    target.AddChild(std::move(taken));
    result.moved = true;
    // Passing target as keep ends the climb at it: dragging m, the only child of F in G, onto G
    // removes F and stops at G.
    result.removed = PruneEmptyFolders(oldParent, &target);
    return result;
}

std::unique_ptr<CMacro> CopyWithNewGuids(CMacro& macro) {
    // The round trip runs with singleRecordMode switched to false for this scope.
    ScopedMacroSwitch whole(MacroState().singleRecordMode, false);
    std::vector<uint8_t> bytes;
    {
        // The writer has its own block, so it is gone before the reader takes the bytes.
        CArchive out(&bytes);
        out.WriteObject(&macro);
        if (out.Failed()) {
            return nullptr;
        }
    }
    CArchive in(bytes);
    std::unique_ptr<CMacro> copy = in.ReadNewObject<CMacro>();
    // A failed read gives null rather than a partial copy.
    if (in.Failed() || !copy) {
        return nullptr;
    }
    // Every macro of the copy, the top one included, gets a new guid, so no copy shares an
    // identity with its original.
    ForEachMacro(*copy, [](CMacro& each) { each.guid = NewMacroGuid(); });
    return copy;
}

CMacro* DragCopy(CMacro& dragged, CMenuMacro& target) {
    if (IsRoot(dragged)) {
        return nullptr;
    }
    std::unique_ptr<CMacro> copy = CopyWithNewGuids(dragged);
    return copy ? target.AddChild(std::move(copy)) : nullptr;
}

CMacro* Duplicate(CMacro& macro) {
    if (IsRoot(macro) || macro.parent == nullptr) {
        return nullptr;
    }
    // The copy goes to the end of the parent's list, not next to the original.
    return DragCopy(macro, *macro.parent);
}

} // namespace kv
