/*
 * Works on whole macro trees. It finds a macro by path, builds a macro's path text, finds a macro
 * by GUID across the process's roots, and follows links with a step limit. It also reads and
 * writes trees or single macros through a CArchive and registers the macro runtime classes. The
 * tree searches use ForEachMacro, which walks depth first. The readers turn a null object
 * reference into BadData and return null whenever the archive has failed.
 */
#include "macro_tree.h"

#include "macro_kinds.h"
#include "macro_process.h"

#include <vector>

namespace kv {

CMacro* FindByPath(CMenuMacro& root, std::string_view path) {
    if (path.empty()) {
        return &root;
    }
    CMenuMacro* folder = &root;
    for (;;) {
        const size_t end = path.find('\\');
        const std::string_view part = path.substr(0, end);
        const bool last = end == std::string_view::npos;
        CMacro* match = nullptr;
        for (auto& child : folder->children) {
            // Every part but the last must match a menu, so a plain macro that shares a folder's
            // name is passed over and the search goes on to later children. A trailing backslash,
            // as in "A\", leaves an empty last part and looks in A for a child with an empty name.
            if (child->name == part && (last || DynamicDowncast<CMenuMacro>(child.get()) != nullptr)) {
                match = child.get();
                break;
            }
        }
        if (match == nullptr || last) {
            return match;
        }
        // The match is known to be a menu here, because the not-last check at the search required
        // it.
        folder = static_cast<CMenuMacro*>(match);
        // For "A\B", end is 1, so two characters are dropped and "B" is searched next as the last
        // part.
        path.remove_prefix(end + 1);
    }
}

std::string MacroPathText(const CMacro& macro) {
    std::vector<const std::string*> names;
    // The walk stops at the node with no parent, so the root's name never appears, and the names
    // are gathered from leaf to root.
    for (const CMacro* node = &macro; node->parent != nullptr; node = node->parent) {
        names.push_back(&node->name);
    }
    std::string text;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        // A separator goes before every name except the first, even when the first name is empty.
        // A macro M in folder F gives "F/M", and the root itself gives "".
        if (!text.empty() || it != names.rbegin()) {
            text.push_back('/');
        }
        text += **it;
    }
    return text;
}

CMacro* FindInRoots(const MacroGuid& id) {
    // An all-zero GUID returns null without searching any root.
    if (id.IsNone()) {
        return nullptr;
    }
    for (CRootMacro* root : MacroState().roots) {
        // Null entries are skipped, and the first root in order that holds the GUID wins.
        if (root == nullptr) {
            continue;
        }
        if (CMacro* found = root->FindByGuid(id)) {
            return found;
        }
    }
    return nullptr;
}

CMacro* ResolveLink(const CLinkMacro& link, MacroLookup lookup) {
    if (lookup == nullptr) {
        lookup = &FindInRoots;
    }
    const CMacro* current = &link;
    // The link passed in counts as step 0. A link that points at itself is looked up 100 times,
    // and then steps equals kMaxLinkSteps and the result is null.
    for (int steps = 0;; ++steps) {
        const auto* asLink = DynamicDowncast<CLinkMacro>(current);
        if (asLink == nullptr) {
            // The first pass always sees a link, so any macro returned here came from the lookup,
            // which gives non-const pointers.
            return const_cast<CMacro*>(current);
        }
        if (steps == kMaxLinkSteps || asLink->target.IsNone()) {
            return nullptr;
        }
        current = lookup(asLink->target);
        if (current == nullptr) {
            return nullptr;
        }
    }
}

void WriteMacroTree(CArchive& ar, CRootMacro& root) {
    ar.WriteObject(&root);
}

std::unique_ptr<CRootMacro> ReadMacroTree(CArchive& ar) {
    std::unique_ptr<CRootMacro> root = ar.ReadNewObject<CRootMacro>();
    // The archive's failure is checked first, so its original error is kept. A null reference with
    // no failure is marked as BadData and returns null.
    if (ar.Failed()) {
        return nullptr;
    }
    if (!root) {
        ar.Fail(ArchiveError::BadData);
    }
    return root;
}

void WriteSingleMacro(CArchive& ar, CMacro& macro) {
    // The guard restores the earlier mode when the call ends, even when the mode was already set.
    ScopedMacroSwitch single(MacroState().singleRecordMode, true);
    ar.WriteObject(&macro);
}

std::unique_ptr<CMacro> ReadSingleMacro(CArchive& ar) {
    ScopedMacroSwitch single(MacroState().singleRecordMode, true);
    std::unique_ptr<CMacro> macro = ar.ReadNewObject<CMacro>();
    if (ar.Failed()) {
        return nullptr;
    }
    if (!macro) {
        ar.Fail(ArchiveError::BadData);
    }
    return macro;
}

std::vector<uint8_t> MacroTreeToBytes(CRootMacro& root, ArchiveError* error) {
    std::vector<uint8_t> bytes;
    CArchive ar(&bytes);
    WriteMacroTree(ar, root);
    if (error != nullptr) {
        *error = ar.Error();
    }
    // On failure the partial bytes are dropped, after the error has been reported.
    if (ar.Failed()) {
        bytes.clear();
    }
    return bytes;
}

std::unique_ptr<CRootMacro> MacroTreeFromBytes(std::span<const uint8_t> bytes, ArchiveError* error) {
    CArchive ar(bytes);
    std::unique_ptr<CRootMacro> root = ReadMacroTree(ar);
    if (error != nullptr) {
        *error = ar.Error();
    }
    return root;
}

void RegisterMacroClasses() {
    static const CRuntimeClass* const classes[] = {
        &CMacro::classInfo,         &CPasteMacro::classInfo,     &CReplaceMacro::classInfo,
        &CPlayMacro::classInfo,     &CExecuteMacro::classInfo,   &CWndManipulationMacro::classInfo,
        &CMenuMacro::classInfo,     &CRootMacro::classInfo,      &COpenFolderMacro::classInfo,
        &CVolumeMacro::classInfo,   &CDialMacro::classInfo,      &CBrowseMacro::classInfo,
        &CShutdownMacro::classInfo, &CCDPlayerMacro::classInfo,  &CReminderMacro::classInfo,
        &CSmartAddMacro::classInfo, &CWinampMacro::classInfo,    &CDelayMacro::classInfo,
        &CLinkMacro::classInfo,     &CAdditionalData::classInfo,
    };
    for (const CRuntimeClass* cls : classes) {
        RegisterRuntimeClass(cls);
    }
}

std::vector<MacroGuid> CollectHotkeyMatches(CMacro& root, Hotkey hotkey) {
    std::vector<MacroGuid> matches;
    ForEachMacro(root, [&](CMacro& macro) {
        // Macros with a zero key are skipped before the comparison. Every match is collected, not
        // only the first.
        if (macro.key != 0 && HotkeysEqual(hotkey, macro.GetHotkey()) && macro.IsActiveForWindow()) {
            matches.push_back(macro.guid);
        }
    });
    return matches;
}

CMacro* FindByMenuCommand(CMacro& root, uint32_t command) {
    CMacro* found = nullptr;
    ForEachMacro(root, [&](CMacro& macro) {
        // The walk cannot be stopped early, so the null check keeps the first macro in depth-first
        // order. A hotkey id of 0 never matches.
        if (found == nullptr && macro.hotkeyId != 0 && MenuCommandOf(macro.hotkeyId) == command) {
            found = &macro;
        }
    });
    return found;
}

} // namespace kv
