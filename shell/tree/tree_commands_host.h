#pragma once
// What the tree commands need from the program around them (the main window in the program, a small
// fake in the tests).

#include <memory>

namespace kv {

class CMacro;
class CRootMacro;

class ITreeCommandsHost {
public:
    virtual ~ITreeCommandsHost() = default;

    // The local macro tree: shown in the tree view, and the target of drops on free space.
    virtual CRootMacro& LocalRoot() = 0;
    // True while the tree's keys must be ignored: the busy count is above 0 or the window is not in its
    // Window state.
    virtual bool IsBusy() = 0;
    // Runs the macro editor on `macro` (in the tree, or a new one not yet in it) and returns true on OK.
    // When the user chose another kind, the editor leaves `macro` alone and puts the object of the new
    // kind (same MacroGuid and common fields) into `replacement`; the tree commands then put it in the
    // macro's place, announce the old object and delete it.
    virtual bool RunMacroEditor(CMacro& macro, bool recordAtOnce, std::unique_ptr<CMacro>& replacement) = 0;
    // `macro` and everything below it are about to be deleted or replaced: give back their hotkey claims
    // and close or stop whatever still refers to them. They are still whole when this is called.
    virtual void MacroGoingAway(CMacro& macro) = 0;
    // The tree changed: mark the settings changed and renew the hotkey claims.
    virtual void TreeChanged() = 0;
    // Drops the scheduled events whose macro no longer exists.
    virtual void RemoveEventsOfMissingMacros() = 0;
};

} // namespace kv
