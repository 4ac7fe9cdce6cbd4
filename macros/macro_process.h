#pragma once
// The process-wide values of the macro model, in one place: the settings it reads, the extended-key rule,
// the switches that change what stored records hold, the registration state of the last pass, and the
// seams the rest of the program installs at start-up. All of it is used on the user-interface thread.

#include "hotkey.h"
#include "macro_seams.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv {

class IResourceStrings;
class CMacro;
class CReplaceMacro;
class CRootMacro;

// The settings the macro model reads; the settings code copies them in when they load or change.
struct MacroSettings {
    bool useExtKeyFlag = true;       // tell extended keys apart through the hook library
    bool greedyMode = true;          // claim hotkeys through the hook library when the system refuses them
    bool lettersFirstInMenu = false; // letters before digits as popup-menu accelerators
};

// One entry of the replace table: a registered abbreviation macro.
struct ReplaceTableEntry {
    std::string abbreviation;
    CReplaceMacro* macro = nullptr;
};

// What a registration pass builds; lives from one pass to the next.
struct RegistrationState {
    uint32_t nextHotkeyId = 1;
    // Bit m of entry v: the combination with modifier bits m on virtual key v is claimed.
    std::array<uint32_t, 256> standardTable{};
    // The same for keys without a virtual-key code, by scan code.
    std::array<uint32_t, 256> extendedTable{};
    // Popup menu titles by the key stored in the title item.
    std::unordered_map<uint32_t, std::string> menuTitles;
    uint32_t nextTitleKey = 1;
    // Claims handed to the hook library in this pass (the main window starts the hook when any exist).
    uint32_t hookClaims = 0;
    // Replace macros registered in this pass, in depth-first order, and the longest abbreviation.
    std::vector<ReplaceTableEntry> replaceTable;
    size_t longestAbbreviation = 0;

    void Reset();
    // Stores a popup title under the next key and returns the key (for the title item's data).
    uint32_t AddMenuTitle(std::string title);
    bool IsClaimed(Hotkey hotkey) const noexcept; // by the standard or extended table, modifiers 0..31
};

// The text of a hotkey as the user sees it (the key names' HotkeyText); `spaced` puts blanks around '+'.
using HotkeyTextFunction = std::function<std::string(Hotkey hotkey, bool spaced)>;

struct MacroProcessState {
    MacroSettings settings;
    // Set while the extended-key flag is ignored: the setting is off or the foreground is a console.
    bool ignoringExtendedFlag = false;
    // Records being read carry their MacroGuid (off: each macro read gets a fresh one).
    bool guidsPresent = true;
    // Menu macros are written and read without their child lists (one macro to or from the server).
    bool singleRecordMode = false;
    // The tutorial macros are being read: folder and volume macros translate machine-independent values.
    bool loadingTutorial = false;

    RegistrationState registration;

    // Upper-case table of the ANSI code page, for the window-title filter.
    std::array<uint8_t, 256> upperCase{};

    // Seams installed by the program (null: the feature is absent and the model falls back quietly).
    const IResourceStrings* strings = nullptr;
    IForegroundWindow* foreground = nullptr;
    IMacroRunner* runner = nullptr;
    IShellLocations* shell = nullptr;
    IVolumeDefaults* volume = nullptr;
    IReminderEvents* reminders = nullptr;
    HotkeyTextFunction hotkeyText;
    // The roots in which links look up their targets: the local root, then the server storages' roots.
    std::vector<CRootMacro*> roots;

    // Whether hotkey equality compares the extended-key bit at the moment.
    bool CompareExtendedKey() const noexcept { return settings.useExtKeyFlag && !ignoringExtendedFlag; }
};

// The one instance.
MacroProcessState& MacroState() noexcept;

// Windows-1252 upper-casing, the table used until the Windows build installs the system's own.
std::array<uint8_t, 256> DefaultUpperCaseTable() noexcept;

// Sets a switch for the lifetime of the guard and restores the previous value afterwards.
class ScopedMacroSwitch {
public:
    ScopedMacroSwitch(bool& flag, bool value) noexcept : flag_(flag), previous_(flag) { flag_ = value; }
    ~ScopedMacroSwitch() { flag_ = previous_; }
    ScopedMacroSwitch(const ScopedMacroSwitch&) = delete;
    ScopedMacroSwitch& operator=(const ScopedMacroSwitch&) = delete;

private:
    bool& flag_;
    bool previous_;
};

} // namespace kv
