#pragma once
// The changes the tree commands make to the macro model, each as one operation that reports what
// happened, so that the tree view can be brought in line without working it out again. Nothing here
// touches a window.
//
// Macros that leave the tree come back to the caller as owned objects: the caller announces each one to
// the program (hotkey claims, windows and sequences that refer to it) before letting it go.

#include "macros/macro.h"
#include "macros/menu_macro.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Roots (the local root, the server storages' roots, the network view root) can't be edited, renamed,
// deleted, moved or dragged, and are never removed as empty folders.
bool IsRoot(const CMacro& macro) noexcept;
// A menu macro: a popup folder or a sequence (roots included).
bool IsFolder(const CMacro& macro) noexcept;
// True when `macro` lies somewhere below `folder` (false when they are the same macro).
bool IsInside(const CMacro& macro, const CMacro& folder) noexcept;
// The root of the storage that holds the macro: the nearest root at or above it; null when none.
const CRootMacro* StorageOf(const CMacro& macro) noexcept;
// The child before the macro in its parent's list; null when it is the first or has no parent.
CMacro* PreviousSibling(const CMacro& macro) noexcept;
// The folder names from below the root down to the macro, joined with backslashes (the form of a
// SmartAdd target folder).
std::string FolderPath(const CMacro& macro);

using RemovedMacros = std::vector<std::unique_ptr<CMacro>>;

// The folder that receives a new macro: the local root when nothing is selected or the selection is a
// root without parent; the selection when it is a root; with `insideSelectedFolder` the selection when
// it is a folder, else its parent; otherwise the selection's parent.
CMenuMacro& ParentForNew(CRootMacro& localRoot, CMacro* selection, bool insideSelectedFolder) noexcept;

// The names a new folder's first child takes (common word 14 and string 10057 in the program).
struct FirstChildNames {
    std::string smartAdd;
    std::string plain;
};
// Gives a new folder its first child and returns it: a folder shown as a new menu gets a SmartAdd macro
// that adds to the folder itself, and becomes an ordinary popup; any other folder gets a plain macro.
CMacro& AddFirstChild(CMenuMacro& folder, const FirstChildNames& names);

// What a delete of `macro` removes: the macro, or the highest folder above it that would be left empty.
CMacro& DeleteTarget(CMacro& macro) noexcept;
// Takes DeleteTarget(macro) out of its parent and hands it over; null for a root or a detached macro.
std::unique_ptr<CMacro> TakeOutForDelete(CMacro& macro);

// The empty-folder rule: removes `folder` when it has no children, then its parent when that is left
// empty, and so on upwards; stops at a root and at `keep` or any folder that holds it. Innermost first.
RemovedMacros PruneEmptyFolders(CMenuMacro* folder, const CMacro* keep = nullptr);

// The new name of a label edit; false (nothing changed) for a root or an empty text.
bool Rename(CMacro& macro, std::string_view text);

// A move of one macro to another place of the tree.
struct TreeMove {
    bool moved = false;
    RemovedMacros removed; // folders the move left empty, innermost first
};

// Whether the tree view shows a folder expanded.
using ExpandedTest = std::function<bool(const CMacro& folder)>;

// Move up and down: into an expanded folder neighbour at its near end; else a swap with the neighbour;
// at the end of a folder that is not a root, out of it, just before (up) or after (down) it.
TreeMove MoveUp(CMacro& macro, const ExpandedTest& isExpanded);
TreeMove MoveDown(CMacro& macro, const ExpandedTest& isExpanded);

// Where the pointer is during a drag.
enum class PointerPlace {
    OnItem,       // on an item of the tree view
    InTreeNoItem, // inside the tree view, on no item
    BelowTree,    // below the tree view, still inside the main window's client area
    Elsewhere,
};
// The folder a drop there would add to: the folder under the pointer unless it is the dragged macro or
// lies inside it; the local root on the tree's free space and below it; null otherwise.
CMenuMacro* DropTarget(PointerPlace place, CMacro* underPointer, const CMacro& dragged,
                       CRootMacro& localRoot) noexcept;
// A drop copies when Ctrl is held or the target is in another storage.
bool DropCopies(const CMacro& dragged, const CMenuMacro& target, bool controlHeld) noexcept;

// Moves the dragged macro to the end of `target`, then removes the old folders it left empty (never
// the target or a folder that holds it). Refused for a root and for a target inside the macro.
TreeMove DragMove(CMacro& dragged, CMenuMacro& target);

// The macro with its subtree, written to a memory archive and read back; the copy and everything in it
// get new MacroGuids. Null when the copy could not be made.
std::unique_ptr<CMacro> CopyWithNewGuids(CMacro& macro);
// A copy appended to `target`; returns it, or null.
CMacro* DragCopy(CMacro& dragged, CMenuMacro& target);
// A copy appended to the macro's own parent; null for a root or when no copy could be made.
CMacro* Duplicate(CMacro& macro);

} // namespace kv
