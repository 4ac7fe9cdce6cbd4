#pragma once
// CMacro: the fields every macro shares and the operations every kind implements.

#include "hotkey.h"
#include "macro_seams.h"

#include "framework/macro_guid.h"
#include "framework/object.h"

#include <cstdint>
#include <string>

namespace kv {

class CMenuMacro;
class RegistrationPass;
struct RegistrationState;

// Kind codes: the index of the macro's picture, and what the worker switches on.
inline constexpr uint32_t kKindPlain = 0;
inline constexpr uint32_t kKindPaste = 1;
inline constexpr uint32_t kKindPlay = 2;
inline constexpr uint32_t kKindExecute = 3;
inline constexpr uint32_t kKindWndManipulation = 4;
inline constexpr uint32_t kKindMenu = 5; // CMenuMacro and CRootMacro
inline constexpr uint32_t kKindOpenFolder = 6;
inline constexpr uint32_t kKindVolume = 7;
inline constexpr uint32_t kKindReplace = 8;
inline constexpr uint32_t kKindDial = 9;
inline constexpr uint32_t kKindBrowse = 10;
inline constexpr uint32_t kKindShutdown = 11;
inline constexpr uint32_t kKindCDPlayer = 12;
inline constexpr uint32_t kKindReminder = 13;
inline constexpr uint32_t kKindSmartAdd = 14;
inline constexpr uint32_t kKindWinamp = 15;
inline constexpr uint32_t kKindDelay = 16;
inline constexpr uint32_t kKindLink = 17;
inline constexpr uint32_t kKindAdditionalData = 254;

// Window-title filter modes.
inline constexpr uint32_t kFilterEveryWindow = 0;
inline constexpr uint32_t kFilterOnlyListed = 1;
inline constexpr uint32_t kFilterAllButListed = 2;

// Popup menu commands are the hotkey id plus this base. Ids that would not fit in a 16-bit command get
// no command (their items are grayed).
inline constexpr uint32_t kMenuCommandBase = 0xA000;
inline constexpr uint32_t kMaxMenuCommand = 0xFFFF;
// The menu command of a hotkey id, or 0 when it has none.
constexpr uint32_t MenuCommandOf(uint32_t hotkeyId) noexcept {
    return hotkeyId != 0 && hotkeyId <= kMaxMenuCommand - kMenuCommandBase ? kMenuCommandBase + hotkeyId : 0;
}

class CMacro : public CObject {
    KV_DECLARE_SERIAL(CMacro);

public:
    CMacro() noexcept;
    ~CMacro() override;
    CMacro(const CMacro&) = delete;
    CMacro& operator=(const CMacro&) = delete;

    // Stored fields (and the run-time ones beside them), in the record's order.
    MacroGuid guid;
    std::string name;       // may hold & accelerator marks
    uint16_t key = 0;       // hotkey value, key word
    uint16_t modifiers = 0; // hotkey value, modifiers word
    uint32_t hotkeyId = 0;  // number given by the last registration pass
    CMenuMacro* parent = nullptr;
    uint32_t kind = kKindPlain;
    uint32_t filterMode = kFilterEveryWindow;
    std::string filterList;    // title fragments separated by ';'
    void* treeItem = nullptr;  // the item in the tree view that shows the macro, while one does
    uint8_t modified = 0;      // must be stored to the macro server
    uint8_t stale = 0;         // the network client must fetch the macro again
    uint8_t notify = 1;        // tray notices of its run are shown
    uint32_t registeredId = 0; // hotkeyId while the hotkey is claimed, else 0
    uint8_t viaRegisterHotKey = 0;

    Hotkey GetHotkey() const noexcept { return Hotkey{key, modifiers}; }
    void SetHotkey(Hotkey hotkey) noexcept {
        key = hotkey.key;
        modifiers = hotkey.modifiers;
    }

    // The kind code of the object's class (what `kind` holds after reading).
    virtual uint32_t ClassKind() const noexcept { return kKindPlain; }

    void Serialize(CArchive& ar) override;

    // Window-title filter test against the current foreground window.
    virtual bool IsActiveForWindow() const;
    // Runs the macro when the value equals its hotkey and it is active; true when it ran.
    virtual bool RunIfHotkey(Hotkey hotkey);
    // Runs the macro whose popup command this is (command minus the base equals its hotkey id) when it is
    // active; true when it ran.
    virtual bool RunIfCommand(uint32_t command);
    // The kind's action (through the program's runner); a plain macro does nothing.
    virtual void Run();
    // True when the hotkey is free for this program (or no check is needed).
    virtual bool CheckHotkeyFree(IHotkeyAvailability& availability);
    // Marks the hotkey as taken in the standard table without claiming it.
    virtual void ReserveHotkey(RegistrationState& state);
    // Appends the macro's item to a popup menu built by the registration pass.
    virtual void AppendToMenu(IPopupMenu& menu, const std::string& text);
    virtual CMacro* FindByHotkey(Hotkey hotkey, const CMacro* skip);
    virtual CMacro* FindByGuid(const MacroGuid& id);
    // Claims the hotkey for this pass.
    virtual void RegisterHotkey(RegistrationPass& pass);
    // Gives the claim back.
    virtual void UnregisterHotkey(IHotkeyClaims& claims);
    virtual void InsertIntoTree(IMacroTreeView& view, void* item);
    virtual void ForgetTreeItem();
    // One line that says what the macro does.
    virtual std::string DescribeAction() const;

protected:
    // The combination handed to the system or the hook library by the last claim, so that it is given
    // back exactly as it was taken.
    uint32_t claimedKey_ = 0;
    uint32_t claimedFlags_ = 0;
};

// Registers every macro class in the class registration table; call once at start (idempotent).
void RegisterMacroClasses();

} // namespace kv
