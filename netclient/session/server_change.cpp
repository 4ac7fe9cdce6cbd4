/*
 * Runs one change of server macros through a ClientSession: Lock locks the server macros it is
 * given and takes a snapshot, Commit stores and deletes, then Release unlocks, closes the request
 * connection and drops the snapshot. The destructor releases only while open_ is set. MacroBackup
 * keeps one macro's archived record so that Restore can read it back in the edited macro's place.
 */
#include "netclient/session/server_change.h"

#include "netclient/session/client_session.h"

#include "framework/archive.h"
#include "macros/macro_process.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"

#include <algorithm>

namespace kv::net {

ServerChange::~ServerChange() {
    if (open_) {
        Release();
    }
}

void ServerChange::Release() {
    // Clearing locked_ and open_ afterwards makes a second call, such as the destructor's, unlock
    // nothing again.
    for (const MacroGuid& id : locked_) {
        session_.Unlock(id);
    }
    locked_.clear();
    open_ = false;
    session_.CloseRequestConnection();
    session_.DropSnapshot();
}

ChangeLock ServerChange::Lock(std::span<CMacro* const> macros) {
    for (CMacro* macro : macros) {
        // open_ becomes true only with the first lock, so a list with no server macros returns
        // Locked with no snapshot and leaves nothing for the destructor to release.
        if (macro == nullptr || !session_.IsServerMacro(*macro) ||
            std::find(locked_.begin(), locked_.end(), macro->guid) != locked_.end()) {
            continue;
        }
        const LockResult result = session_.LockForChange(*macro);
        if (result != LockResult::Locked) {
            // Gives back the locks taken so far: for server macros A and B with B refused, A is
            // unlocked before Cancelled or Failed is returned.
            Release();
            return result == LockResult::Cancelled ? ChangeLock::Cancelled : ChangeLock::Failed;
        }
        locked_.push_back(macro->guid);
        open_ = true;
    }
    if (open_) {
        session_.TakeSnapshot();
    }
    return ChangeLock::Locked;
}

bool ServerChange::Commit(std::span<const ChangeStep> steps) {
    for (const ChangeStep& step : steps) {
        bool ok = true;
        if (step.kind == ChangeStep::Kind::Delete) {
            ok = session_.Delete(step.guid);
        } else if (step.macro != nullptr && session_.IsServerMacro(*step.macro)) {
            ok = session_.Store(*step.macro);
        }
        if (!ok) {
            // The server keeps the locks of a session until it logs out, which the resynchronisation does.
            locked_.clear();
            // With open_ false the destructor does not call Release, so no Unlock is sent for the
            // cleared locks.
            open_ = false;
            session_.ShowServerError();
            session_.Resynchronise();
            return false;
        }
    }
    Release();
    session_.RebuildCache();
    return true;
}

void MarkSubtreeModified(CMacro& macro) {
    ForEachMacro(macro, [](CMacro& m) {
        m.modified = 1;
        if (auto* root = DynamicDowncast<CRootMacro>(&m); root != nullptr && root->additionalData) {
            root->additionalData->modified = 1;
        }
    });
}

std::optional<MacroBackup> MacroBackup::Take(CMacro& macro) {
    MacroBackup backup;
    CArchive ar(&backup.record_);
    WriteSingleMacro(ar, macro);
    if (ar.Failed()) {
        return std::nullopt;
    }
    return backup;
}

std::unique_ptr<CMacro> MacroBackup::Restore(CMacro& edited) const {
    CMenuMacro* parent = edited.parent;
    if (parent == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CMacro> restored;
    {
        ScopedMacroSwitch guids(MacroState().guidsPresent, true);
        CArchive ar(record_);
        restored = ReadSingleMacro(ar);
    }
    if (!restored) {
        return nullptr;
    }
    // Only a menu restored over a menu takes the children; moving them from the front one by one
    // keeps their order.
    auto* oldMenu = DynamicDowncast<CMenuMacro>(&edited);
    auto* newMenu = DynamicDowncast<CMenuMacro>(restored.get());
    if (oldMenu != nullptr && newMenu != nullptr) {
        while (!oldMenu->children.empty()) {
            newMenu->AddChild(oldMenu->RemoveChild(oldMenu->children.front().get()));
        }
    }
    // The position is found before the removal so that the restored macro goes back at the same
    // index, e.g. the third of five children stays third.
    const auto at = std::find_if(parent->children.begin(), parent->children.end(),
                                 [&edited](const std::unique_ptr<CMacro>& c) { return c.get() == &edited; });
    const size_t index = static_cast<size_t>(at - parent->children.begin());
    std::unique_ptr<CMacro> taken = parent->RemoveChild(&edited);
    parent->InsertChild(index, std::move(restored));
    return taken;
}

} // namespace kv::net
