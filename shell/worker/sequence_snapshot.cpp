/*
 * Copies a menu macro's tree into plain SequenceNode values for the worker thread, recursing
 * through child menus and keeping delay settings. The helpers then classify step kinds, turn delay
 * seconds into milliseconds and match window titles against delay fragments.
 */
#include "sequence_snapshot.h"

#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "macros/menu_macro.h"

#include <cmath>

namespace kv {

SequenceNode TakeStepSnapshot(const CMacro& macro) {
    SequenceNode node;
    node.kind = macro.ClassKind();
    node.guid = macro.guid;
    node.name = macro.name;
    node.filterMode = macro.filterMode;
    node.filterList = macro.filterList;
    if (const auto* menu = DynamicDowncast<CMenuMacro>(&macro)) {
        node.repeatCount = menu->repeatCount;
        node.repeatForever = menu->repeatForever != 0;
        node.children.reserve(menu->children.size());
        for (const auto& child : menu->children) {
            // Null children are skipped, so a node can have fewer children than its menu.
            if (child != nullptr) {
                node.children.push_back(TakeStepSnapshot(*child));
            }
        }
    } else if (const auto* delay = DynamicDowncast<CDelayMacro>(&macro)) {
        node.seconds = delay->seconds;
        node.waitForWindow = delay->waitForWindow != 0;
        node.windowTitles = delay->windowTitles;
    }
    return node;
}

std::unique_ptr<SequenceSnapshot> TakeSequenceSnapshot(const CMenuMacro& menu) {
    auto snapshot = std::make_unique<SequenceSnapshot>();
    snapshot->menu = TakeStepSnapshot(menu);
    // The upper-case state is captured now, when the sequence is posted.
    snapshot->upperCase = MacroState().upperCase;
    return snapshot;
}

bool IsWaitedKind(uint32_t kind) noexcept {
    return kind == kKindPaste || kind == kKindPlay || kind == kKindExecute || kind == kKindDial ||
           kind == kKindBrowse;
}

bool IsSkippedKind(uint32_t kind) noexcept {
    return kind == kKindReplace || kind == kKindSmartAdd;
}

// NaN, zero or negative give 0; otherwise the value is capped at kMaxDelaySeconds and truncated,
// so 1.5 gives 1500 and 0.0004 gives 0.
uint64_t DelayMilliseconds(double seconds) noexcept {
    if (std::isnan(seconds) || seconds <= 0.0) {
        return 0;
    }
    if (seconds >= kMaxDelaySeconds) {
        seconds = kMaxDelaySeconds;
    }
    return static_cast<uint64_t>(seconds * 1000.0);
}

// Fragments are split at ';' and each is searched for in the title: "Notepad;Word" matches
// "Untitled - Notepad" on its first fragment.
bool DelayTitleMatches(std::string_view fragments, std::string_view title) noexcept {
    for (;;) {
        const size_t end = fragments.find(';');
        const std::string_view fragment = fragments.substr(0, end);
        if (title.find(fragment) != std::string_view::npos) {
            return true;
        }
        if (end == std::string_view::npos) {
            return false;
        }
        fragments.remove_prefix(end + 1);
    }
}

} // namespace kv
