#pragma once
// Operations on whole macro trees: lookups by path, the path text, link resolution, and reading and
// writing trees and single macros as stored records.

#include "macro.h"
#include "menu_macro.h"

#include "framework/archive.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CLinkMacro;

// Most links a resolution follows before it gives up (links that lead in a circle).
inline constexpr int kMaxLinkSteps = 100;

// The macro named by a path of names separated by backslashes, searched from `root`: every part but the
// last names a folder (a menu macro) among the current folder's children, the last any child; names are
// compared exactly and the first match in child order wins. An empty path gives the root itself.
CMacro* FindByPath(CMenuMacro& root, std::string_view path);

// The names of the macro's folders below the root and its own, joined with '/'. The root (the macro with
// no parent) is not part of it; a macro directly in the root gives its bare name.
std::string MacroPathText(const CMacro& macro);

// Looks a MacroGuid up in the process's roots (MacroState().roots), in order.
CMacro* FindInRoots(const MacroGuid& id);

// The macro a link stands for: follows links through `lookup` (FindInRoots when null) until a macro that
// is not a link; nothing for an all-zero target, a missing macro, or more than kMaxLinkSteps links.
using MacroLookup = CMacro* (*)(const MacroGuid& id);
CMacro* ResolveLink(const CLinkMacro& link, MacroLookup lookup = nullptr);

// Calls f(macro) for the macro and, for menus, every macro below it, depth first in child order.
template <class F> void ForEachMacro(CMacro& macro, F&& f) {
    f(macro);
    if (auto* menu = DynamicDowncast<CMenuMacro>(&macro)) {
        for (auto& child : menu->children) {
            ForEachMacro(*child, f);
        }
    }
}

// The macros under `root` (itself included) that a hotkey press runs: hotkey equal to `hotkey` and
// the window-title filter admitting the foreground window, in depth-first order. The caller runs them
// after the walk, looking each up again, so a run that changes the tree cannot disturb the walk.
std::vector<MacroGuid> CollectHotkeyMatches(CMacro& root, Hotkey hotkey);

// The macro under `root` whose popup command this is (the base plus its hotkey id, compared exactly),
// or null.
CMacro* FindByMenuCommand(CMacro& root, uint32_t command);

// Reading and writing. The process-wide switches (GUIDs present, single-record mode, tutorial) apply.
// Readers return null on failure; the archive's Error() says why.

// Writes the root as one object reference with its whole tree.
void WriteMacroTree(CArchive& ar, CRootMacro& root);
// Reads one object reference that must be a CRootMacro (a null reference is BadData).
std::unique_ptr<CRootMacro> ReadMacroTree(CArchive& ar);
// One macro without child lists (single-record mode for the duration of the call).
void WriteSingleMacro(CArchive& ar, CMacro& macro);
std::unique_ptr<CMacro> ReadSingleMacro(CArchive& ar);

// Convenience forms over bytes.
std::vector<uint8_t> MacroTreeToBytes(CRootMacro& root, ArchiveError* error = nullptr);
std::unique_ptr<CRootMacro> MacroTreeFromBytes(std::span<const uint8_t> bytes, ArchiveError* error = nullptr);

} // namespace kv
