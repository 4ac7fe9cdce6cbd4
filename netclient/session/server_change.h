#pragma once
// One change of server macros made by the main window, always in the same order: lock every server macro
// whose stored node changes, take a snapshot of the local tree, make the change locally, store the
// changed nodes and delete the removed macros, unlock, close the request connection.
//
//   ServerChange change(session);
//   if (!change.Lock({&parent})) return;            // refused: nothing changed, nothing to undo
//   ... change the trees ...
//   change.Commit({ChangeStep::Store(parent)});     // false: resynchronised
//
// A refused lock gives back the locks already taken and changes nothing. A failed store or delete shows
// the server error and resynchronises, which puts the local tree back as the snapshot has it and loads
// the server trees again. The snapshot is dropped when the change ends either way.

#include "framework/macro_guid.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kv {
class CMacro;
}

namespace kv::net {

class ClientSession;

struct ChangeStep {
    enum class Kind : uint8_t { Store, Delete };
    Kind kind = Kind::Store;
    CMacro* macro = nullptr; // Store
    MacroGuid guid;          // Delete

    static ChangeStep StoreNode(CMacro& macro) { return {Kind::Store, &macro, {}}; }
    static ChangeStep DeleteMacro(const MacroGuid& id) { return {Kind::Delete, nullptr, id}; }
};

enum class ChangeLock : uint8_t {
    Locked,    // go on with the change
    Cancelled, // another user holds a lock and the user cancelled
    Failed,    // refused for another reason (the server error was shown)
};

class ServerChange {
public:
    explicit ServerChange(ClientSession& session) noexcept : session_(session) {}
    // A change that was locked and never committed gives its locks back.
    ~ServerChange();
    ServerChange(const ServerChange&) = delete;
    ServerChange& operator=(const ServerChange&) = delete;

    // Locks the server macros among `macros` in order (local macros need no lock; one named twice is
    // locked once), then takes the snapshot. Call once.
    ChangeLock Lock(std::span<CMacro* const> macros);
    ChangeLock Lock(std::initializer_list<CMacro*> macros) {
        return Lock(std::span<CMacro* const>(macros.begin(), macros.size()));
    }

    // Runs the steps in order (stores of local macros are skipped), then unlocks and closes. False when
    // a step failed: the session was resynchronised, and pointers into the trees are no longer valid.
    bool Commit(std::span<const ChangeStep> steps);
    bool Commit(std::initializer_list<ChangeStep> steps) {
        return Commit(std::span<const ChangeStep>(steps.begin(), steps.size()));
    }

private:
    void Release();

    ClientSession& session_;
    std::vector<MacroGuid> locked_;
    bool open_ = false;
};

// Marks the macro and everything below it (and a root's additional data record) as to be stored: a
// new, copied or moved-in subtree that the server does not have yet.
void MarkSubtreeModified(CMacro& macro);

// The record of a macro before the macro editor changed it in place, so that a refused lock can put it
// back as it was.
class MacroBackup {
public:
    // Nothing when the record cannot be written.
    static std::optional<MacroBackup> Take(CMacro& macro);

    // Puts a macro read back from the backup in the place of `edited` (same parent, same position); a
    // menu takes over the edited menu's children. Returns the edited object, taken out, for the caller
    // to announce and destroy; null (and nothing changed) when `edited` has no parent or the record
    // cannot be read.
    std::unique_ptr<CMacro> Restore(CMacro& edited) const;

private:
    std::vector<uint8_t> record_;
};

} // namespace kv::net
