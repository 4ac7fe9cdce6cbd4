#pragma once
// The narrow interfaces through which the macro model reaches the system and the rest of the program.
// Each has one real implementation in the Windows build; tests give small fakes.

#include "hotkey.h"

#include "framework/macro_guid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv {

class CMacro;

// Claiming hotkey combinations: the system's hotkey service (RegisterHotKey on the main window) and the
// hook library's hotkey table. Flags are the system's modifier flags.
class IHotkeyClaims {
public:
    virtual ~IHotkeyClaims() = default;
    // RegisterHotKey(window, id, flags, vk); false when the system refuses (another program holds it).
    virtual bool RegisterSystemHotkey(uint32_t id, uint32_t systemFlags, uint32_t virtualKey) = 0;
    virtual void UnregisterSystemHotkey(uint32_t id) = 0;
    // The hook library watches the combination and reports it as WM_HOTKEY. `key` may exceed 255.
    virtual void HookHotkeyAdd(uint32_t key, uint32_t systemFlags) = 0;
    virtual void HookHotkeyRemove(uint32_t key, uint32_t systemFlags) = 0;
};

// The hook library's hotkey table (its operations HookHotkeyAdd and HookHotkeyRemove). The Windows claim
// seam forwards hook-level claims here.
class IHookHotkeys {
public:
    virtual ~IHookHotkeys() = default;
    virtual void HookHotkeyAdd(uint32_t key, uint32_t systemFlags) = 0;
    virtual void HookHotkeyRemove(uint32_t key, uint32_t systemFlags) = 0;
};

// Questions and messages of the hotkey availability test (the program message box in the program).
class IHotkeyQuestions {
public:
    virtual ~IHotkeyQuestions() = default;
    // A yes/no question with the string's inserts; true for Yes.
    virtual bool AskYesNo(uint32_t stringId, const std::vector<std::string>& inserts) = 0;
    virtual void ShowMessage(uint32_t stringId, const std::vector<std::string>& inserts) = 0;
};

// A popup menu built by a registration pass (the Windows one is CSpecialMenu).
class IPopupMenu {
public:
    virtual ~IPopupMenu() = default;
    // The owner-drawn title band; `titleKey` names the title in the registration state's title map.
    virtual void AppendTitle(uint32_t titleKey) = 0;
    // A command item; `command` 0 appends a grayed item that cannot be chosen.
    virtual void AppendCommand(uint32_t command, const std::string& text) = 0;
    // `submenu` stays owned by its menu macro.
    virtual void AppendSubmenu(IPopupMenu& submenu, const std::string& text) = 0;
};

class IPopupMenuFactory {
public:
    virtual ~IPopupMenuFactory() = default;
    // An empty popup menu; null when the system cannot make one.
    virtual std::unique_ptr<IPopupMenu> CreatePopup() = 0;
};

// The tree view that shows macros (opaque item handles).
class IMacroTreeView {
public:
    virtual ~IMacroTreeView() = default;
    // Inserts an item as the last child of `parent` with the text, the kind code as image and selected
    // image, and the macro as item data; returns its handle (null on failure).
    virtual void* InsertItem(void* parent, const std::string& text, int image, CMacro* macro) = 0;
};

// The last foreground window that is not the program's own, as the main window tracks it.
class IForegroundWindow {
public:
    virtual ~IForegroundWindow() = default;
    // Its title (at most 1024 characters), or nothing when no foreground window is known.
    virtual std::optional<std::string> Title() = 0;
};

// Runs a macro of a kind that has an action (the actions and the main window supply it).
class IMacroRunner {
public:
    virtual ~IMacroRunner() = default;
    virtual void Run(CMacro& macro) = 0;
};

// Asking whether a hotkey is free for this program (RegisterHotKey probe and the desktop shortcut test).
class IHotkeyAvailability {
public:
    virtual ~IHotkeyAvailability() = default;
    virtual bool IsFree(Hotkey hotkey) = 0;
};

// The shell's locations and item identifier lists, for folder macros.
class IShellLocations {
public:
    virtual ~IShellLocations() = default;
    // The identifier list (with its zero terminator) of a special folder; empty when unavailable.
    virtual std::vector<uint8_t> SpecialFolderItemList(int csidl) = 0;
    // The shell's display name of an identifier list; empty when it has none.
    virtual std::string ItemListDisplayName(std::span<const uint8_t> itemList) = 0;
};

// The audio mixer's default volume control (-1 when there is none).
class IVolumeDefaults {
public:
    virtual ~IVolumeDefaults() = default;
    virtual int32_t DefaultVolumeControl() = 0;
};

// The local scheduled events, as far as reminder descriptions need them.
class IReminderEvents {
public:
    virtual ~IReminderEvents() = default;
    // The description of the first local event that runs the macro, or nothing.
    virtual std::optional<std::string> FirstEventDescription(const MacroGuid& macro) = 0;
};

} // namespace kv
