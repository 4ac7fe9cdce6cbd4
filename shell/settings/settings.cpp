/*
 * Holds the table of DWORD settings, the process-wide settings instance and the conversions around
 * it: hotkeys packed into their stored DWORD, subkey names read as versions for migration, and the
 * fixed-order settings block of backup files. ReadBackupSettings fills a Settings field by field
 * in the same order WriteBackupSettings wrote it. TakeOverBackupSettings then moves the fields a
 * backup carries into the live instance and marks it changed. The hotkey conflict lookup checks
 * the three program hotkeys first, then asks the macro tree under a root.
 */
#include "shell/settings/settings.h"

#include "framework/archive.h"
#include "framework/resource_strings.h"
#include "macros/keynames/key_name_table.h"
#include "macros/macro.h"
#include "macros/macro_process.h"
#include "macros/menu_macro.h"

#include <algorithm>
#include <charconv>

namespace kv {

namespace {

// Each default here equals the member's initialiser in Settings, so a value missing from the
// registry and a fresh Settings agree.
constexpr DwordSetting kDwordTable[] = {
    {kValueNoteFlags, 0xFFFFFFFF, &Settings::noteFlags},
    {kValueInPlaceHelp, 1, &Settings::inPlaceHelp},
    {kValueMinimizeOnClose, 1, &Settings::minimizeOnClose},
    {kValueUseExtKeyFlag, 1, &Settings::useExtKeyFlag},
    {kValueGreedyMode, 1, &Settings::greedyMode},
    {kValueDesktopInMenu, 1, &Settings::desktopInMenu},
    {kValueShellExtensions, 1, &Settings::shellExtensions},
    {kValueLettersFirstInMenu, 0, &Settings::lettersFirstInMenu},
    {kValueWindowWidth, 0, &Settings::windowWidth},
    {kValueWindowHeight, 0, &Settings::windowHeight},
    {kValueNetworkClient, 0, &Settings::networkClient},
    {kValueServerPort, kDefaultServerPort, &Settings::serverPort},
    {kValueServerTimeout, kDefaultServerTimeout, &Settings::serverTimeout},
    {kValueLoginAtStartup, 0, &Settings::loginAtStartup},
    {kValueRememberPassword, 0, &Settings::rememberPassword},
    {kValueRemoteOptionsStorage, 1, &Settings::remoteOptionsStorage},
    {kValueLiveUpdateInterval, kDefaultLiveUpdateInterval, &Settings::liveUpdateInterval},
};

// Reads a decimal number of at least one digit that fills `text` exactly.
std::optional<uint32_t> ParseDecimal(std::string_view text) noexcept {
    // Only ASCII digits pass, so "", "-1" and " 4" are rejected before parsing.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a number above 4294967295 as out of range, so "4294967296" gives none
    // rather than a wrapped value.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

void WriteProgramHotkey(CArchive& ar, Hotkey hotkey) {
    // Both words are written in full, unlike the registry form, which keeps only low bytes.
    ar.WriteWord(hotkey.key);
    ar.WriteWord(hotkey.modifiers);
}

Hotkey ReadProgramHotkey(CArchive& ar) {
    Hotkey hotkey;
    hotkey.key = ar.ReadWord();
    hotkey.modifiers = ar.ReadWord();
    return hotkey;
}

// A string of the block; one longer than `maxLength` keeps `current`.
void ReadLimitedString(CArchive& ar, std::string& current, size_t maxLength) {
    // The string is read even when it will be dropped, so the archive stays positioned at the next
    // field.
    std::string text = ar.ReadString();
    if (ar.Ok() && text.size() <= maxLength) {
        current = std::move(text);
    }
}

} // namespace

Settings Settings::Defaults(std::string_view programFolder) {
    Settings settings;
    settings.keyListPath = DefaultKeyListPath(programFolder);
    return settings;
}

bool Settings::HasPasswordDigest() const noexcept {
    return std::any_of(passwordDigest.begin(), passwordDigest.end(), [](uint8_t b) { return b != 0; });
}

void Settings::ClearPasswordDigest() noexcept {
    // Through a volatile pointer, so that the wipe is not left out as a dead store.
    volatile uint8_t* bytes = passwordDigest.data();
    for (size_t i = 0; i < passwordDigest.size(); ++i) {
        bytes[i] = 0;
    }
}

Settings& AppSettings() noexcept {
    // Built on the first call from the member initialisers alone. keyListPath stays empty until
    // the caller assigns one, for example from Settings::Defaults.
    static Settings settings;
    return settings;
}

void ApplyToMacroModel(const Settings& settings) {
    MacroSettings& model = MacroState().settings;
    // Any nonzero stored value counts as on.
    model.useExtKeyFlag = settings.useExtKeyFlag != 0;
    model.greedyMode = settings.greedyMode != 0;
    model.lettersFirstInMenu = settings.lettersFirstInMenu != 0;
}

std::span<const DwordSetting> DwordSettings() noexcept {
    return kDwordTable;
}

uint32_t PackProgramHotkey(Hotkey hotkey) noexcept {
    // Modifier bits above the low byte are dropped, so only 8 modifier bits survive a round trip.
    uint32_t stored = hotkey.LowByte() | static_cast<uint32_t>(hotkey.modifiers & 0xFF) << 8;
    // A key with a virtual-key code keeps only its low byte. The key's high byte goes into bits
    // 16-23 only when the key has no virtual-key code.
    if (!hotkey.HasVirtualKey()) {
        stored |= static_cast<uint32_t>(hotkey.HighByte()) << 16;
    }
    return stored;
}

Hotkey UnpackProgramHotkey(uint32_t stored) noexcept {
    Hotkey hotkey;
    hotkey.key = static_cast<uint16_t>(stored & 0xFF);
    hotkey.modifiers = static_cast<uint16_t>(stored >> 8 & 0xFF);
    // Decided on a key holding only the stored low byte. Bits 24-31 of `stored` are never read.
    if (!hotkey.HasVirtualKey()) {
        hotkey.key = static_cast<uint16_t>(hotkey.key | (stored >> 16 & 0xFF) << 8);
    }
    return hotkey;
}

std::optional<SettingsVersion> ParseSettingsVersion(std::string_view name) noexcept {
    // Splits at the first point. "4.2" gives {4, 2}; "4.2.1" leaves "2.1" as the minor, which
    // ParseDecimal rejects; "4." and ".2" fail on the empty side.
    const size_t point = name.find('.');
    if (point == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<uint32_t> major = ParseDecimal(name.substr(0, point));
    const std::optional<uint32_t> minor = ParseDecimal(name.substr(point + 1));
    if (!major || !minor) {
        return std::nullopt;
    }
    return SettingsVersion{*major, *minor};
}

// Inverts ParseSettingsVersion only for names without leading zeros: {4, 1} gives "4.1", never
// "4.01".
std::string SettingsSubkeyName(SettingsVersion version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

std::optional<std::string> ChooseMigrationSource(const std::vector<std::string>& subkeyNames,
                                                 SettingsVersion program) {
    // Points into subkeyNames, which the loop does not modify.
    const std::string* best = nullptr;
    SettingsVersion bestVersion;
    for (const std::string& name : subkeyNames) {
        const std::optional<SettingsVersion> version = ParseSettingsVersion(name);
        // Take the names "3.9", "4.1", "4.01", "5.0" and "Backup" with program 4.2. "Backup" is
        // not a version and "5.0" is newer. Of the two spellings of 4.1, "4.01" wins as the
        // smaller string, and it beats 3.9.
        if (!version || *version >= program) {
            continue;
        }
        // Two spellings of one version ("4.1", "4.01"): the smaller name, so that the choice does not
        // depend on the registry's order.
        if (best == nullptr || *version > bestVersion || (*version == bestVersion && name < *best)) {
            best = &name;
            bestVersion = *version;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

std::optional<std::string> FindHotkeyConflict(const Settings& settings, Hotkey hotkey, HotkeyOwner owner,
                                              CMacro* root, const IResourceStrings& strings) {
    if (hotkey.IsNone()) {
        return std::nullopt;
    }
    struct ProgramHotkey {
        // A reference to the settings member, so the array reflects the passed settings without
        // copying them.
        const Hotkey& value;
        int owner;
        uint32_t name;
    };
    const ProgramHotkey programHotkeys[] = {
        {settings.recordHotkey, kOwnerRecordHotkey, IDS_HOTKEY_OWNER_RECORD},
        {settings.activationHotkey, kOwnerActivationHotkey, IDS_HOTKEY_OWNER_ACTIVATION},
        {settings.referenceCardHotkey, kOwnerReferenceCardHotkey, IDS_HOTKEY_OWNER_REFERENCE_CARD},
    };
    for (const ProgramHotkey& program : programHotkeys) {
        // Unset program hotkeys are skipped, and so is the one whose owner token matches, so a
        // program hotkey being edited never conflicts with itself.
        if (!program.value.IsNone() && owner.programHotkey != program.owner &&
            HotkeysEqual(hotkey, program.value)) {
            return strings.Load(program.name);
        }
    }
    if (root == nullptr) {
        return std::nullopt;
    }
    // The owner macro is skipped only when the owner is a macro. A program-hotkey owner skips
    // nothing in the tree.
    const CMacro* skip = owner.programHotkey == 0 ? owner.macro : nullptr;
    const CMacro* found = root->FindByHotkey(hotkey, skip);
    if (found == nullptr) {
        return std::nullopt;
    }
    if (found->parent == nullptr || found->parent == root) {
        return found->name;
    }
    // Only the direct parent's name is inserted, as %2, after the macro's name as %1.
    const std::string inserts[] = {found->name, found->parent->name};
    return FormatInserts(strings.Load(IDS_HOTKEY_OWNER_MACRO_IN_FOLDER), inserts, 2);
}

void WriteBackupSettings(CArchive& ar, const Settings& settings) {
    // The order below is the file format. ReadBackupSettings reads the same fields in the same
    // order and widths, so the two must change together.
    WriteProgramHotkey(ar, settings.recordHotkey);
    WriteProgramHotkey(ar, settings.activationHotkey);
    WriteProgramHotkey(ar, settings.referenceCardHotkey);

    ar.WriteDword(settings.noteFlags);
    ar.WriteDword(settings.inPlaceHelp);
    // setupWizard takes a single byte; every other number takes four.
    ar.WriteByte(settings.setupWizard ? 1 : 0);
    ar.WriteDword(settings.minimizeOnClose);
    ar.WriteDword(settings.useExtKeyFlag);
    ar.WriteDword(settings.greedyMode);
    ar.WriteDword(settings.desktopInMenu);
    ar.WriteDword(settings.shellExtensions);
    ar.WriteDword(settings.lettersFirstInMenu);
    ar.WriteDword(settings.windowWidth);
    ar.WriteDword(settings.windowHeight);

    ar.WriteString(settings.keyListPath);

    ar.WriteDword(settings.networkClient);
    ar.WriteString(settings.serverAddress);
    ar.WriteString(settings.userName);
    ar.WriteDword(settings.serverPort);
    ar.WriteDword(settings.serverTimeout);
    ar.WriteDword(settings.loginAtStartup);
    ar.WriteDword(settings.rememberPassword);

    // The digest never leaves the user's protected store: the field is zeros.
    const uint8_t zeros[kPasswordDigestSize] = {};
    ar.WriteBytes(zeros);

    ar.WriteDword(settings.remoteOptionsStorage);
    ar.WriteDword(0); // reserved
    // Stored as the bit pattern of the signed value, so a negative count survives the cast back in
    // ReadBackupSettings.
    ar.WriteDword(static_cast<uint32_t>(settings.subscribe));
    ar.WriteDword(settings.liveUpdateInterval);
}

bool ReadBackupSettings(CArchive& ar, Settings& into) {
    // Reading goes on after a failure. Only the final ar.Ok() tells whether the fields are valid.
    into.recordHotkey = ReadProgramHotkey(ar);
    into.activationHotkey = ReadProgramHotkey(ar);
    into.referenceCardHotkey = ReadProgramHotkey(ar);

    into.noteFlags = ar.ReadDword();
    into.inPlaceHelp = ar.ReadDword();
    into.setupWizard = ar.ReadByte() != 0;
    into.minimizeOnClose = ar.ReadDword();
    into.useExtKeyFlag = ar.ReadDword();
    into.greedyMode = ar.ReadDword();
    into.desktopInMenu = ar.ReadDword();
    into.shellExtensions = ar.ReadDword();
    into.lettersFirstInMenu = ar.ReadDword();
    into.windowWidth = ar.ReadDword();
    into.windowHeight = ar.ReadDword();

    ReadLimitedString(ar, into.keyListPath, kMaxKeyListPathLength);

    into.networkClient = ar.ReadDword();
    ReadLimitedString(ar, into.serverAddress, kMaxServerStringLength);
    ReadLimitedString(ar, into.userName, kMaxServerStringLength);
    into.serverPort = ar.ReadDword();
    into.serverTimeout = ar.ReadDword();
    into.loginAtStartup = ar.ReadDword();
    into.rememberPassword = ar.ReadDword();

    // Whatever a file carries here is not taken: a digest comes only from the user's own password.
    uint8_t ignored[kPasswordDigestSize] = {};
    // The bytes are consumed so that the fields after them line up.
    ar.ReadBytes(ignored);

    into.remoteOptionsStorage = ar.ReadDword();
    ar.ReadDword(); // reserved
    into.subscribe = static_cast<int32_t>(ar.ReadDword());
    into.liveUpdateInterval = ar.ReadDword();
    return ar.Ok();
}

void TakeOverBackupSettings(Settings& current, const Settings& restored) {
    // Compared before the copy below overwrites the address and port.
    const bool serverMoved =
        current.serverAddress != restored.serverAddress || current.serverPort != restored.serverPort;

    // passwordDigest, useGuids, autostart and tutorialMode are not taken from the backup.
    current.recordHotkey = restored.recordHotkey;
    current.activationHotkey = restored.activationHotkey;
    current.referenceCardHotkey = restored.referenceCardHotkey;
    current.noteFlags = restored.noteFlags;
    current.inPlaceHelp = restored.inPlaceHelp;
    current.setupWizard = restored.setupWizard;
    current.minimizeOnClose = restored.minimizeOnClose;
    current.useExtKeyFlag = restored.useExtKeyFlag;
    current.greedyMode = restored.greedyMode;
    current.desktopInMenu = restored.desktopInMenu;
    current.shellExtensions = restored.shellExtensions;
    current.lettersFirstInMenu = restored.lettersFirstInMenu;
    current.windowWidth = restored.windowWidth;
    current.windowHeight = restored.windowHeight;
    current.keyListPath = restored.keyListPath;
    current.networkClient = restored.networkClient;
    current.serverAddress = restored.serverAddress;
    current.userName = restored.userName;
    current.serverPort = restored.serverPort;
    current.serverTimeout = restored.serverTimeout;
    current.loginAtStartup = restored.loginAtStartup;
    current.rememberPassword = restored.rememberPassword;
    current.remoteOptionsStorage = restored.remoteOptionsStorage;
    current.subscribe = restored.subscribe;
    current.liveUpdateInterval = restored.liveUpdateInterval;

    if (serverMoved) {
        current.ClearPasswordDigest();
    }
    // Like every MarkChanged call, this is ignored in tutorial mode, so a takeover there is not
    // saved.
    current.MarkChanged();
}

} // namespace kv
