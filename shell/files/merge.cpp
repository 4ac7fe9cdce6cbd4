/*
 * Merges an incoming macro tree into a destination folder, one child at a time. Each incoming
 * macro is matched by name and kind among the destination's children, and the policy or the user's
 * answer decides whether it is added beside the existing one, replaces it or gives way to it.
 * Folders merge recursively: their children are moved into a temporary holder, which is then
 * merged into the new or kept folder. A shared run records each file identifier against its tree
 * identifier and notes the identifiers that entered, so that links are re-pointed at the end and
 * restored events are mapped through the same record. Server storages are locked before and
 * committed after each change through the optional change interface.
 */
#include "merge.h"

#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kv {

// 'c' or 'C' gives Untouched, and any letter outside the four gives Ask.
MergePolicy PolicyFromLetter(char letter) noexcept {
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'O':
        return MergePolicy::Replace;
    case 'A':
        return MergePolicy::Add;
    case 'N':
        return MergePolicy::Keep;
    case 'C':
        return MergePolicy::Untouched;
    default:
        return MergePolicy::Ask;
    }
}

// Untouched has meaning only for a restore, so "c" asks here; a string such as "oa" or "" is not
// one letter long and asks too.
MergePolicy ImportPolicyFromLetter(std::string_view letter) noexcept {
    if (letter.size() != 1) {
        return MergePolicy::Ask;
    }
    const MergePolicy policy = PolicyFromLetter(letter[0]);
    return policy == MergePolicy::Untouched ? MergePolicy::Ask : policy;
}

// Only the first three letters count: "OAN" and "OANX" both give Replace, Add, Keep, while "OA" is
// refused.
std::optional<std::array<MergePolicy, 3>> RestorePoliciesFromLetters(std::string_view letters) noexcept {
    if (letters.empty()) {
        return std::array{MergePolicy::Ask, MergePolicy::Ask, MergePolicy::Ask};
    }
    if (letters.size() < 3) {
        return std::nullopt;
    }
    return std::array{PolicyFromLetter(letters[0]), PolicyFromLetter(letters[1]),
                      PolicyFromLetter(letters[2])};
}

MacroGuid MapIdentifier(const IdentifierRecord& record, const MacroGuid& id) {
    const MacroGuid* mapped = record.Find(id);
    return mapped != nullptr ? *mapped : id;
}

namespace {

struct MergeRun {
    IdentifierRecord& record;
    IFileQuestions& questions;
    const MergeOptions& options;
    // Filled only by Enter; Merge uses it to re-point links that came in with this merge and to
    // leave the tree's own links alone.
    MacroGuidMap<bool> entered; // identifiers that macros which entered the tree have now
};

// Returns the first child with the exact same name and the same class kind; a later sibling of the
// same name is never matched.
CMacro* FindMatch(CMenuMacro& folder, const CMacro& incoming) {
    for (auto& child : folder.children) {
        if (child->name == incoming.name && child->ClassKind() == incoming.ClassKind()) {
            return child.get();
        }
    }
    return nullptr;
}

// An incoming macro without an identifier gets no record entry, so nothing can map to it.
void Note(MergeRun& run, const MacroGuid& fileId, const MacroGuid& treeId) {
    if (!fileId.IsNone()) {
        run.record.Set(fileId, treeId);
    }
}

// Gives a macro that enters the tree a fresh identifier and records it.
void Enter(MergeRun& run, CMacro& macro) {
    const MacroGuid fileId = macro.guid;
    // Every entering macro gets a new identifier, even one that had an identifier in the file; the
    // record keeps the way from the file identifier to the new one.
    macro.guid = NewMacroGuid();
    Note(run, fileId, macro.guid);
    run.entered.Set(macro.guid, true);
}

void TakeFolderProperties(CMenuMacro& target, const CMenuMacro& source) {
    target.name = source.name;
    target.key = source.key;
    target.modifiers = source.modifiers;
    target.filterMode = source.filterMode;
    target.filterList = source.filterList;
    target.notify = source.notify;
    target.displayMode = source.displayMode;
    target.repeatCount = source.repeatCount;
    target.repeatForever = source.repeatForever;
}

// Takes the children out of `folder` into a holder that the recursion merges from.
void TakeChildren(CMenuMacro& folder, CMenuMacro& holder) {
    // Each child's parent is set to the holder as it moves; MergeInto clears it again before the
    // child is merged.
    for (auto& child : folder.children) {
        child->parent = &holder;
        holder.children.push_back(std::move(child));
    }
    folder.children.clear();
}

bool Lock(MergeRun& run, CMacro& macro) {
    // Without a change interface, as for the local tree, every lock succeeds and commits do
    // nothing.
    return run.options.changes == nullptr || run.options.changes->Lock(macro);
}
void Commit(MergeRun& run, CMacro& macro) {
    if (run.options.changes != nullptr) {
        run.options.changes->Commit(macro);
    }
}

MergeOutcome MergeInto(MergeRun& run, CMenuMacro& incoming, CMenuMacro& destination, MergePolicy& policy);

// Appends an incoming macro that did not meet an existing one (or is added beside it).
MergeOutcome AddNew(MergeRun& run, std::unique_ptr<CMacro> item, CMenuMacro& destination,
                    MergePolicy& policy) {
    if (!Lock(run, destination)) {
        return MergeOutcome::Cancelled;
    }
    // The folder enters empty: its children are moved aside first, then merged into it one by one.
    // Because of this, two children of the same name and kind inside the incoming folder meet each
    // other and go through the conflict rules.
    if (auto* folder = DynamicDowncast<CMenuMacro>(item.get())) {
        CMenuMacro holder;
        TakeChildren(*folder, holder);
        Enter(run, *folder);
        destination.AddChild(std::move(item));
        Commit(run, destination);
        return MergeInto(run, holder, *folder, policy);
    }
    Enter(run, *item);
    destination.AddChild(std::move(item));
    Commit(run, destination);
    return MergeOutcome::Completed;
}

MergeOutcome MergeOne(MergeRun& run, std::unique_ptr<CMacro> item, CMenuMacro& destination,
                      MergePolicy& policy) {
    CMacro* existing = FindMatch(destination, *item);
    if (existing == nullptr) {
        return AddNew(run, std::move(item), destination, policy);
    }
    // Ask and Untouched both lead to the question. A "for all" answer writes the decision back
    // into the caller's policy, so later conflicts, including those deeper in the recursion, are
    // not asked again.
    MergePolicy decision = policy;
    if (decision != MergePolicy::Replace && decision != MergePolicy::Add && decision != MergePolicy::Keep) {
        ConflictQuestion question{item->name, destination.name, existing->DescribeAction(),
                                  item->DescribeAction()};
        const ConflictAnswer answer = run.questions.AskConflict(question);
        switch (answer.button) {
        case kAnswerReplace:
            decision = MergePolicy::Replace;
            break;
        case kAnswerKeep:
            decision = MergePolicy::Keep;
            break;
        case kAnswerAdd:
            decision = MergePolicy::Add;
            break;
        default:
            // Cancel (button 0) or any other button stops the merge; macros merged before this one
            // stay in the tree.
            return MergeOutcome::Cancelled;
        }
        if (answer.forAll) {
            policy = decision;
        }
    }

    if (decision == MergePolicy::Add) {
        return AddNew(run, std::move(item), destination, policy);
    }
    auto* incomingFolder = DynamicDowncast<CMenuMacro>(item.get());
    auto* existingFolder = DynamicDowncast<CMenuMacro>(existing);
    if (decision == MergePolicy::Keep) {
        // The incoming identifier maps to the kept macro, so events and links that named it follow
        // the existing one. When both are folders, the incoming contents still merge into the
        // existing folder.
        Note(run, item->guid, existing->guid);
        if (incomingFolder != nullptr && existingFolder != nullptr) {
            CMenuMacro holder;
            TakeChildren(*incomingFolder, holder);
            return MergeInto(run, holder, *existingFolder, policy);
        }
        return MergeOutcome::Completed;
    }

    // Replace.
    if (!Lock(run, *existing)) {
        return MergeOutcome::Cancelled;
    }
    // The existing folder stays in place with its children and takes over the incoming folder's
    // properties. Outside a server storage it gets a new identifier; on a server it keeps its
    // identifier, and its scheduled events are dropped instead.
    if (incomingFolder != nullptr && existingFolder != nullptr) {
        TakeFolderProperties(*existingFolder, *incomingFolder);
        if (run.options.serverStorage) {
            if (run.options.changes != nullptr) {
                run.options.changes->DropEventsOf(existingFolder->guid);
            }
        } else {
            existingFolder->guid = NewMacroGuid();
        }
        Note(run, incomingFolder->guid, existingFolder->guid);
        Commit(run, *existingFolder);
        CMenuMacro holder;
        TakeChildren(*incomingFolder, holder);
        return MergeInto(run, holder, *existingFolder, policy);
    }
    // The position is taken before the removal, so the replacement takes the replaced macro's
    // place among its siblings.
    const auto at = std::find_if(destination.children.begin(), destination.children.end(),
                                 [&](const auto& child) { return child.get() == existing; });
    const auto index = static_cast<size_t>(at - destination.children.begin());
    Enter(run, *item);
    destination.RemoveChild(existing); // deletes the replaced macro
    destination.InsertChild(index, std::move(item));
    Commit(run, destination);
    return MergeOutcome::Completed;
}

MergeOutcome MergeInto(MergeRun& run, CMenuMacro& incoming, CMenuMacro& destination, MergePolicy& policy) {
    // The children are moved out first, so `incoming` is left empty even when a cancel returns
    // early; items not yet merged are destroyed with `items`.
    std::vector<std::unique_ptr<CMacro>> items = std::move(incoming.children);
    incoming.children.clear();
    for (auto& item : items) {
        item->parent = nullptr;
        if (MergeOne(run, std::move(item), destination, policy) == MergeOutcome::Cancelled) {
            return MergeOutcome::Cancelled;
        }
    }
    return MergeOutcome::Completed;
}

} // namespace

MergeOutcome Merge(CMenuMacro& incoming, CMenuMacro& destination, MergePolicy& policy,
                   IdentifierRecord& record, IFileQuestions& questions, const MergeOptions& options) {
    MergeRun run{record, questions, options, MacroGuidMap<bool>()};
    const MergeOutcome outcome = MergeInto(run, incoming, destination, policy);
    // Links that came in with this merge follow their targets to the identifiers they have now.
    ForEachMacro(destination, [&](CMacro& macro) {
        // This runs after a cancel too, since the outcome is returned only afterwards. A link
        // whose target has no record entry keeps its target, through MapIdentifier.
        if (auto* link = DynamicDowncast<CLinkMacro>(&macro);
            link != nullptr && run.entered.Contains(link->guid)) {
            link->target = MapIdentifier(record, link->target);
        }
    });
    return outcome;
}

namespace {
// Events are compared by their encoded server form, so two events count as equal when their
// encodings match byte for byte.
std::vector<uint8_t> StoredForm(const CTimerEvent& event) {
    return EncodeServerEventList(TimerEventArray{event});
}
} // namespace

void AddRestoredEvents(TimerEventArray& list, TimerEventArray incoming, const IdentifierRecord& record,
                       CRootMacro& root) {
    std::vector<std::vector<uint8_t>> present;
    present.reserve(list.size());
    for (const CTimerEvent& event : list) {
        present.push_back(StoredForm(event));
    }
    for (CTimerEvent& event : incoming) {
        // The mapping comes before the comparison, so an incoming event naming a file macro that
        // gave way to an existing one counts as a duplicate of an equal event already on that
        // macro.
        event.macro = MapIdentifier(record, event.macro);
        std::vector<uint8_t> form = StoredForm(event);
        if (std::find(present.begin(), present.end(), form) != present.end()) {
            continue;
        }
        present.push_back(std::move(form));
        list.push_back(std::move(event));
    }
    // The sweep covers events that were already in `list` as well, such as those of a macro
    // deleted when another replaced it.
    std::erase_if(list, [&](const CTimerEvent& event) { return root.FindByGuid(event.macro) == nullptr; });
}

} // namespace kv
