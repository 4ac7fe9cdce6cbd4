#pragma once
// What the worker thread knows of a sequence: a copy of the menu macro's steps taken on the
// user-interface thread. The worker reads only this copy, never the macro tree, which the
// user-interface thread may change or delete at any time; each step names its macro by MacroGuid,
// and the user-interface thread looks it up again when it runs the step.

#include "framework/macro_guid.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CMacro;
class CMenuMacro;

// The longest delay a sequence waits, in seconds (the editor's range).
inline constexpr double kMaxDelaySeconds = 100000.0;
// Nested sequences deeper than this are skipped: links can lead a sequence back into itself.
inline constexpr int kMaxSequenceNesting = 32;

// One step of a sequence, or the sequence itself (a menu node).
struct SequenceNode {
    uint32_t kind = 0; // the macro's class kind code
    MacroGuid guid;    // the macro; for a link, the link itself, resolved when the step is reached
    std::string name;  // for diagnostics only

    // Menus: the nested sequence with its own repetitions and window-title filter.
    uint32_t filterMode = 0;
    std::string filterList;
    uint32_t repeatCount = 0;
    bool repeatForever = false;
    std::vector<SequenceNode> children;

    // Delays: the stored values as they are; the wait clamps them when it uses them.
    double seconds = 0.0;
    bool waitForWindow = false;
    std::string windowTitles; // ';'-separated title fragments
};

// A sequence handed to the worker with its run request.
struct SequenceSnapshot {
    SequenceNode menu;
    // The upper-case table of the window-title filter, for the nested menus' filters.
    std::array<uint8_t, 256> upperCase{};
};

// Copies the menu macro and everything below it (links stay links). Call on the user-interface thread.
std::unique_ptr<SequenceSnapshot> TakeSequenceSnapshot(const CMenuMacro& menu);
// Copies one macro (a whole subtree for a menu).
SequenceNode TakeStepSnapshot(const CMacro& macro);

// Calls f(node) for the node and every node below it, depth first.
template <class F> void ForEachSequenceNode(const SequenceNode& node, F&& f) {
    f(node);
    for (const SequenceNode& child : node.children) {
        ForEachSequenceNode(child, f);
    }
}

// Kinds whose run reports when it has finished; the sequence waits for that report.
bool IsWaitedKind(uint32_t kind) noexcept;
// Kinds a sequence passes over (replace and SmartAdd macros).
bool IsSkippedKind(uint32_t kind) noexcept;

// The duration of a time delay in whole milliseconds: seconds × 1000 truncated, with the seconds
// clamped to 0..kMaxDelaySeconds and NaN taken as 0.
uint64_t DelayMilliseconds(double seconds) noexcept;
// Whether any ';'-separated fragment occurs in the title (case-sensitive; an empty fragment occurs
// in every title).
bool DelayTitleMatches(std::string_view fragments, std::string_view title) noexcept;

} // namespace kv
