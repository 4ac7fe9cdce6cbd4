#pragma once
// The program's settings: every value of the settings key with its type and default, the process-wide
// flags beside them (autostart, changed), the packing of the program hotkeys into their stored form,
// the choice of the older settings key to migrate from, the settings block of backup files, and the
// lookup that tells whether a hotkey is already taken. Portable: the registry side is
// settings_store_win.h.

#include "macros/hotkey.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CArchive;
class CMacro;
class IResourceStrings;

// Registry value names of the settings key.
inline constexpr char kValueRecordHotkey[] = "Record hotkey";
inline constexpr char kValueActivationHotkey[] = "Activation hotkey";
inline constexpr char kValueReferenceCardHotkey[] = "Reference card hotkey";
inline constexpr char kValueNoteFlags[] = "Note flags";
inline constexpr char kValueInPlaceHelp[] = "In-place help";
inline constexpr char kValueSetupWizard[] = "Setup Wizard";
inline constexpr char kValueMinimizeOnClose[] = "Minimize on close";
inline constexpr char kValueUseExtKeyFlag[] = "Use ext. key flag";
inline constexpr char kValueGreedyMode[] = "Greedy mode";
inline constexpr char kValueDesktopInMenu[] = "Desktop in menu";
inline constexpr char kValueShellExtensions[] = "Shell extensions";
inline constexpr char kValueLettersFirstInMenu[] = "Letters first in menu";
inline constexpr char kValueWindowWidth[] = "Window Width";
inline constexpr char kValueWindowHeight[] = "Window Height";
inline constexpr char kValueKeyboardLayout[] = "Keyboard Layout";
inline constexpr char kValueNetworkClient[] = "Network client";
inline constexpr char kValueServerAddress[] = "Server address";
inline constexpr char kValueUserName[] = "User name";
inline constexpr char kValueServerPort[] = "Server port";
inline constexpr char kValueServerTimeout[] = "Server timeout";
inline constexpr char kValueLoginAtStartup[] = "Login at startup";
inline constexpr char kValueRememberPassword[] = "Remember password";
inline constexpr char kValuePassword[] = "Password";
inline constexpr char kValueRemoteOptionsStorage[] = "Remote options storage";
inline constexpr char kValueUseGuids[] = "Use GUIDs";
inline constexpr char kValueSubscribe[] = "Subscribe";
inline constexpr char kValueMacroData[] = "Macro data";
inline constexpr char kValueLiveUpdateInterval[] = "LiveUpdateInterval";

// Key paths (under HKEY_CURRENT_USER unless said otherwise) and the autostart value's name.
inline constexpr char kProductKeyPath[] = "SOFTWARE\\Glimmerfold\\Keyvane";
inline constexpr char kAutostartKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kAutostartValueName[] = "Keyvane";

// Limits of the string values, in characters without the terminating NUL.
inline constexpr size_t kMaxKeyListPathLength = 255;
inline constexpr size_t kMaxServerStringLength = 255;

inline constexpr size_t kPasswordDigestSize = 16;
using PasswordDigest = std::array<uint8_t, kPasswordDigestSize>;

inline constexpr uint32_t kDefaultServerPort = 21328;
inline constexpr uint32_t kDefaultServerTimeout = 10;
inline constexpr uint32_t kDefaultLiveUpdateInterval = 336; // hours (14 days)

// Owner tokens of the three program hotkeys in the conflict lookup.
inline constexpr int kOwnerRecordHotkey = 1;
inline constexpr int kOwnerActivationHotkey = 2;
inline constexpr int kOwnerReferenceCardHotkey = 3;

// Strings of the conflict lookup.
inline constexpr uint32_t IDS_HOTKEY_OWNER_RECORD = 10093;          // the record hotkey
inline constexpr uint32_t IDS_HOTKEY_OWNER_ACTIVATION = 10094;      // the activation hotkey
inline constexpr uint32_t IDS_HOTKEY_OWNER_REFERENCE_CARD = 10101;  // the reference card hotkey
inline constexpr uint32_t IDS_HOTKEY_OWNER_MACRO_IN_FOLDER = 10103; // %1 macro name, %2 folder name

// Every setting. The member initialisers are the defaults, except the key list path, whose default
// depends on the program folder (Settings::Defaults).
struct Settings {
    // The three program hotkeys (0 = none).
    Hotkey recordHotkey;
    Hotkey activationHotkey;
    Hotkey referenceCardHotkey;

    uint32_t noteFlags = 0xFFFFFFFF; // one bit per one-time note still to be shown
    uint32_t inPlaceHelp = 1;
    bool setupWizard = true; // run the setup wizard at the next start
    uint32_t minimizeOnClose = 1;
    uint32_t useExtKeyFlag = 1;
    uint32_t greedyMode = 1;
    uint32_t desktopInMenu = 1;
    uint32_t shellExtensions = 1;
    uint32_t lettersFirstInMenu = 0;
    uint32_t windowWidth = 0; // 0 = the template size
    uint32_t windowHeight = 0;

    // The key list file naming the non-standard keys ("Keyboard Layout").
    std::string keyListPath;

    uint32_t networkClient = 0;
    std::string serverAddress;
    std::string userName;
    uint32_t serverPort = kDefaultServerPort;
    uint32_t serverTimeout = kDefaultServerTimeout;
    uint32_t loginAtStartup = 0;
    uint32_t rememberPassword = 0;
    // The remembered password digest; all zero when none. Stored only while rememberPassword is on.
    PasswordDigest passwordDigest{};
    uint32_t remoteOptionsStorage = 1;
    // The stored macro data carries a MacroGuid per macro. Read before the macro data is loaded; true
    // from then on (everything in memory carries identifiers).
    bool useGuids = false;
    // Starts left before the news subscription offer; 0 or below = never.
    int32_t subscribe = 0;
    // Hours between automatic update checks; 0 = never.
    uint32_t liveUpdateInterval = kDefaultLiveUpdateInterval;

    // Process-wide flags that are not values of the settings key.
    bool autostart = false;    // the per-user autostart entry exists (or is to be written)
    bool changed = false;      // something changed since the last save
    bool tutorialMode = false; // changes are not recorded and nothing is saved

    // The defaults, with the key list path of the program folder.
    static Settings Defaults(std::string_view programFolder);

    // Records that a setting changed, so that the next save writes it; ignored in tutorial mode.
    void MarkChanged() noexcept {
        if (!tutorialMode) {
            changed = true;
        }
    }
    bool HasPasswordDigest() const noexcept;
    // Overwrites the digest with zeros.
    void ClearPasswordDigest() noexcept;
};

// The one instance the program reads and changes; used on the user-interface thread only.
Settings& AppSettings() noexcept;

// Copies the values the macro model reads (extended keys, greedy mode, menu accelerators) into it.
void ApplyToMacroModel(const Settings& settings);

// The plain DWORD values of the settings key: the name, the default and the member holding it. The
// hotkeys, "Setup Wizard", "Use GUIDs", "Subscribe" and the strings and binary values are not in it.
struct DwordSetting {
    const char* name;
    uint32_t defaultValue;
    uint32_t Settings::*member;
};
std::span<const DwordSetting> DwordSettings() noexcept;

// Program hotkeys in their stored DWORD: bits 0-7 the key word's low byte, bits 8-15 the modifiers'
// low byte, and for a key without a virtual-key code (low byte 0xFF) its scan code in bits 16-23, so
// that such a key survives a restart.
uint32_t PackProgramHotkey(Hotkey hotkey) noexcept;
Hotkey UnpackProgramHotkey(uint32_t stored) noexcept;

// A program version as the name of a settings subkey ("4.2").
struct SettingsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    friend constexpr auto operator<=>(const SettingsVersion&, const SettingsVersion&) = default;
};
// The version a subkey name stands for: two decimal numbers separated by a point, nothing else.
std::optional<SettingsVersion> ParseSettingsVersion(std::string_view name) noexcept;
// The name of the settings subkey of a version: "%d.%d".
std::string SettingsSubkeyName(SettingsVersion version);

// Which of the product key's subkeys the settings are migrated from: the highest version older than
// the program's, whatever order the names come in. Names that are not versions and versions not older
// than the program's (its own, newer ones) are never chosen. None when there is no older version.
std::optional<std::string> ChooseMigrationSource(const std::vector<std::string>& subkeyNames,
                                                 SettingsVersion program);

// The owner of a hotkey in the conflict lookup: one of the program hotkeys (kOwner*) or a macro.
struct HotkeyOwner {
    int programHotkey = 0;         // kOwner*, or 0 for a macro (or none)
    const CMacro* macro = nullptr; // the macro being edited, when programHotkey is 0
};

// Whether `hotkey` is already used by a program hotkey other than the owner, or by a macro under
// `root` other than the owner. Found: the name to show (a string of the language library, or the
// macro's name, with its folder's name when it is not directly in the root). A hotkey of none is
// never taken. Hotkeys compare by the program's hotkey equality.
std::optional<std::string> FindHotkeyConflict(const Settings& settings, Hotkey hotkey, HotkeyOwner owner,
                                              CMacro* root, const IResourceStrings& strings);

// The settings part of a backup file: the program hotkeys, the settings, the key list path, the
// network values, 16 password bytes (always written as zeros), and the values after them, in the order
// of the file. A failed write is left in the archive's error state.
void WriteBackupSettings(CArchive& ar, const Settings& settings);
// Reads that part into `into` (only the fields the block carries). The password bytes are skipped:
// a backup never sets a digest. A string longer than its setting allows keeps the value `into` had.
// False on a read error; `into` may then be partly changed, so read into a copy.
bool ReadBackupSettings(CArchive& ar, Settings& into);
// Takes the values a backup carries over into `current` and marks it changed. When the server address
// or port changes, the remembered digest is cleared, so that it is never sent to another server.
void TakeOverBackupSettings(Settings& current, const Settings& restored);

} // namespace kv
