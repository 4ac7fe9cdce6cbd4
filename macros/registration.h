#pragma once
// A registration pass: every macro of the trees claims its hotkey through the system's hotkey service or
// the hook library, takes its hotkey id, and menu macros build their popup menus.

#include "macro_process.h"
#include "macro_seams.h"

namespace kv {

class CMacro;

class RegistrationPass {
public:
    // Resets the process-wide registration state and takes the settings and the extended-key rule of the
    // moment. `menus` null: no popup menus are built.
    explicit RegistrationPass(IHotkeyClaims& claims, IPopupMenuFactory* menus = nullptr);
    RegistrationPass(const RegistrationPass&) = delete;
    RegistrationPass& operator=(const RegistrationPass&) = delete;

    // Claims the hotkeys of a root (its whole tree) or of a single macro such as a program hotkey.
    void Register(CMacro& macro);

    IHotkeyClaims& Claims() noexcept { return claims_; }
    IPopupMenuFactory* Menus() noexcept { return menus_; }
    RegistrationState& State() noexcept { return state_; }
    bool GreedyMode() const noexcept { return greedyMode_; }
    bool IgnoringExtendedFlag() const noexcept { return ignoringExtendedFlag_; }
    bool LettersFirstInMenu() const noexcept { return lettersFirstInMenu_; }
    const HotkeyTextFunction& HotkeyText() const noexcept { return hotkeyText_; }
    // Any claim went to the hook library in this pass (the main window then starts the hook).
    bool HookClaimsMade() const noexcept { return state_.hookClaims != 0; }

private:
    IHotkeyClaims& claims_;
    IPopupMenuFactory* menus_;
    RegistrationState& state_;
    bool greedyMode_;
    bool ignoringExtendedFlag_;
    bool lettersFirstInMenu_;
    HotkeyTextFunction hotkeyText_;
};

// The release pass for one root or macro: every claim is given back and the popups are deleted.
void ReleaseHotkeys(CMacro& macro, IHotkeyClaims& claims);

} // namespace kv
