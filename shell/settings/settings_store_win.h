#pragma once
// The settings in the registry: loading them at start, saving them, moving an older version's
// settings key to the program's own, the autostart entry under the Run key, the password digest kept
// under the user's data protection, and the user's data folder.

#include <windows.h>

#include <optional>
#include <string>

#include "shell/settings/registry_win.h"
#include "shell/settings/settings.h"

namespace kv {

// Where the settings live. The defaults are the program's real keys; tests pass keys of their own.
struct SettingsLocation {
    HKEY userRoot = HKEY_CURRENT_USER;
    HKEY machineRoot = HKEY_LOCAL_MACHINE;
    std::string productKey = kProductKeyPath;     // holds one settings subkey per version
    std::string autostartKey = kAutostartKeyPath; // under both roots
    std::string autostartValue = kAutostartValueName;
    SettingsVersion version; // the program's; names the settings subkey ("4.2")

    // The program's own location, version from version.h.
    static SettingsLocation Program();
    // The settings key's path under a root: the product key and the version subkey.
    std::string SettingsKeyPath() const;
};

// The macro data that loading and saving the settings carry along (the macro files' side).
class IMacroDataStore {
public:
    virtual ~IMacroDataStore() = default;
    // Loads the macro tree and the scheduled events. `settingsKey` is the open settings key, or null
    // when it could not be opened (the data file is to be read all the same). `guidsPresent` tells
    // whether the stored records carry identifiers.
    virtual void LoadMacroData(const RegistryKey* settingsKey, bool guidsPresent) = 0;
    // Stores the macro data (the data file only when `allowDataFile`). `settingsKey` is the settings
    // key open for writing, or null when it could not be opened. False when the data could not be
    // stored: the settings then stay marked changed and the next save tries again.
    virtual bool SaveMacroData(RegistryKey* settingsKey, bool allowDataFile) = 0;
};

class SettingsStore {
public:
    // `programPath` is the program file's full path (for the autostart entry), `programFolder` its
    // folder up to the last backslash (for the default key list).
    SettingsStore(SettingsLocation location, std::string programPath, std::string programFolder);

    const SettingsLocation& Location() const noexcept { return m_location; }

    // Moves the settings of the highest older version under `root` to the program's settings key
    // (when that does not exist yet) and deletes the older key. Newer versions' keys are never
    // touched. Silent on failure; the older key stays unless its settings are safely in place.
    void Migrate(HKEY root) const;
    // At start: the user's settings first, then the machine's.
    void MigrateAll() const;

    // Reads every setting (defaults for what is missing or unreadable), the key names, the macro data
    // (through `macros`, when given) and the autostart flag. Keeps `settings.tutorialMode`.
    void Load(Settings& settings, IMacroDataStore* macros) const;
    // Writes every setting and the macro data. False when something could not be written.
    bool Save(const Settings& settings, IMacroDataStore* macros, bool allowDataFile) const;
    // Nothing in tutorial mode; otherwise saves with the data file allowed, writes or removes the
    // autostart entry, and clears the changed flag when all of it succeeded.
    bool SaveAll(Settings& settings, IMacroDataStore* macros) const;

    // Brings the autostart entries in line with the flag. On: the user's entry holds the command line,
    // but only once the machine-wide entry is gone (it is deleted when possible); while it stays, the
    // user's entry is removed so that the program does not start twice. Off: both entries are removed
    // where possible. False when the user's entry could not be written or removed.
    bool WriteAutostart(bool on) const;
    // The command line of the autostart entry: the program path in double quotes and " -minimized".
    std::string AutostartCommand() const;

private:
    void LoadAutostart(Settings& settings) const;

    SettingsLocation m_location;
    std::string m_programPath;
    std::string m_programFolder;
};

// The password digest under the user's data protection, and back. Unprotect gives none when the
// bytes cannot be unprotected or do not hold a digest.
std::optional<std::vector<uint8_t>> ProtectPasswordDigest(const PasswordDigest& digest);
std::optional<PasswordDigest> UnprotectPasswordDigest(std::span<const uint8_t> bytes);

// The user's data folder: the application-data folder followed by "Keyvane" (no trailing
// backslash). None when the system cannot name the application-data folder: there is deliberately no
// shared fallback folder. Nothing is created.
std::optional<std::string> UserDataFolder();

} // namespace kv
