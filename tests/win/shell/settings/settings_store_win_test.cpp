// The settings store against the real registry of the test prefix: the first save of a fresh
// start, a restart reading back what was saved, migration from older versions' keys under both roots,
// the protected password digest, and the autostart entries. Each test keeps its keys under a scratch
// key of its own (see settings_test_keys_win.h).

#include "shell/settings/settings_store_win.h"

#include "macros/keynames/key_name_table.h"
#include "resources/version.h"
#include "settings_test_keys_win.h"

#include <aclapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace kv {
namespace {

// Exercises SettingsStore against the registry through Load, Save, SaveAll, Migrate, MigrateAll
// and AutostartCommand. The tests use a SettingsLocation whose product and Run keys are moved
// under each test's scratch key, with version 4.2. FakeMacroData stands in for the macro side: it
// counts the calls the store makes and notes whether it got a usable key, so the tests can check
// that macro loading and saving happen even without a settings key. Distinct and
// ExpectSameStoredValues give a round-trip check. The migration tests run once under each root.
// The autostart tests can deny changes to the machine's Run key. These fixed paths are the source
// of the default key list path and the expected autostart command.
constexpr char kProgramPath[] = "C:\\Program Files\\Keyvane\\Keyvane.exe";
constexpr char kProgramFolder[] = "C:\\Program Files\\Keyvane\\";

// The macro files' side, recording what the store hands it.
class FakeMacroData final : public IMacroDataStore {
public:
    int loads = 0;
    bool loadHadKey = false;
    bool loadGuidsPresent = false;
    int saves = 0;
    bool saveHadKey = false;
    bool saveAllowedDataFile = false;
    bool saveSucceeds = true;

    // Records only whether a key was passed and was valid, and the guids flag it got; it reads
    // nothing from the key.
    void LoadMacroData(const RegistryKey* settingsKey, bool guidsPresent) override {
        ++loads;
        loadHadKey = settingsKey != nullptr && static_cast<bool>(*settingsKey);
        loadGuidsPresent = guidsPresent;
    }
    bool SaveMacroData(RegistryKey* settingsKey, bool allowDataFile) override {
        ++saves;
        saveHadKey = settingsKey != nullptr && static_cast<bool>(*settingsKey);
        saveAllowedDataFile = allowDataFile;
        // Writes macro data only when it has a usable key and is set to succeed. This is why a
        // successful SaveAll leaves a "Macro data" value behind, while a failed one does not.
        if (saveHadKey && saveSucceeds) {
            settingsKey->WriteBinary(kValueMacroData, std::vector<uint8_t>{1, 2, 3});
        }
        return saveSucceeds;
    }
};

class SettingsStoreTest : public test::ScratchKeyTest {
protected:
    void SetUp() override {
        ScratchKeyTest::SetUp();
        // Both keys sit under the scratch key, so each test starts empty and the base fixture
        // clears them away.
        location.productKey = Scratch() + "\\Product";
        location.autostartKey = Scratch() + "\\Run";
        location.version = SettingsVersion{4, 2};
    }

    // Each call builds a new store, so a second Store() call stands for a restart with nothing
    // kept in memory.
    SettingsStore Store() const { return SettingsStore(location, kProgramPath, kProgramFolder); }
    std::string VersionKey(const char* version) const { return location.productKey + "\\" + version; }
    RegistryKey UserKey(const std::string& path) const {
        return RegistryKey::Create(HKEY_CURRENT_USER, path, KEY_READ | KEY_WRITE);
    }
    RegistryKey SettingsKey() const {
        return RegistryKey::Open(HKEY_CURRENT_USER, location.SettingsKeyPath());
    }

    // Settings with every value away from its default.
    static Settings Distinct() {
        Settings s = Settings::Defaults(kProgramFolder);
        s.recordHotkey = Hotkey{0x52, kHotkeyControl | kHotkeyAlt};
        s.activationHotkey = Hotkey{0x5AFF, kHotkeyWin}; // a key without a virtual-key code
        s.referenceCardHotkey = Hotkey{0x70, kHotkeyShift | kHotkeyExtended};
        // Each DWORD setting gets its own number (1000, 1001, and so on) through its member
        // pointer. A reader that mixed up two names would then read back the wrong number instead
        // of an equal default.
        uint32_t next = 1000;
        for (const DwordSetting& value : DwordSettings()) {
            s.*value.member = next++;
        }
        // A nonzero rememberPassword makes the save store the digest, whose bytes 0xD0, 0xD1, and
        // so on are set below.
        s.rememberPassword = 1;
        s.setupWizard = false;
        s.keyListPath = "D:\\Keys\\media.txt";
        s.serverAddress = "macros.example";
        s.userName = "ada";
        for (size_t i = 0; i < s.passwordDigest.size(); ++i) {
            s.passwordDigest[i] = static_cast<uint8_t>(0xD0 + i);
        }
        s.subscribe = -1;
        s.autostart = true;
        return s;
    }

    static void ExpectSameStoredValues(const Settings& read, const Settings& written) {
        EXPECT_EQ(read.recordHotkey, written.recordHotkey);
        EXPECT_EQ(read.activationHotkey, written.activationHotkey);
        EXPECT_EQ(read.referenceCardHotkey, written.referenceCardHotkey);
        for (const DwordSetting& value : DwordSettings()) {
            EXPECT_EQ(read.*value.member, written.*value.member) << value.name;
        }
        EXPECT_EQ(read.setupWizard, written.setupWizard);
        EXPECT_EQ(read.keyListPath, written.keyListPath);
        EXPECT_EQ(read.serverAddress, written.serverAddress);
        EXPECT_EQ(read.userName, written.userName);
        EXPECT_EQ(read.subscribe, written.subscribe);
        EXPECT_EQ(read.autostart, written.autostart);
        // The digest is compared only when remembering is on. With it off, the reader must come
        // back with no digest at all.
        if (written.rememberPassword != 0) {
            EXPECT_EQ(read.passwordDigest, written.passwordDigest);
        } else {
            EXPECT_FALSE(read.HasPasswordDigest());
        }
    }

    SettingsLocation location;
};

TEST_F(SettingsStoreTest, ProgramLocationIsTheVersionKeyOfTheProduct) {
    const SettingsLocation program = SettingsLocation::Program();
    EXPECT_EQ(program.SettingsKeyPath(), "SOFTWARE\\Glimmerfold\\Keyvane\\" KV_VERSION_STR(
                                             KV_VERSION_MAJOR) "." KV_VERSION_STR(KV_VERSION_MINOR));
    EXPECT_EQ(program.userRoot, HKEY_CURRENT_USER);
    EXPECT_EQ(program.machineRoot, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(program.autostartKey, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
    EXPECT_EQ(program.autostartValue, "Keyvane");
}

TEST_F(SettingsStoreTest, FirstStartTakesTheDefaultsAndTheFirstSaveWritesThemAll) {
    Settings settings;
    // 1234 is not the default width, so the check below shows that Load replaced every field.
    settings.windowWidth = 1234; // whatever was in memory is replaced
    FakeMacroData macros;
    Store().Load(settings, &macros);

    const Settings defaults = Settings::Defaults(kProgramFolder);
    ExpectSameStoredValues(settings, defaults);
    EXPECT_TRUE(settings.setupWizard);
    // A fresh start leaves changed set, so the first save writes a full key even when the user
    // changed nothing.
    EXPECT_TRUE(settings.changed) << "a new settings key is filled at the next save";
    EXPECT_EQ(macros.loads, 1);
    EXPECT_TRUE(macros.loadHadKey);
    // No "Use GUIDs" value exists on a fresh start, so the macro loader is told that stored data
    // has no identifiers.
    EXPECT_FALSE(macros.loadGuidsPresent);
    EXPECT_TRUE(settings.useGuids) << "everything in memory carries identifiers after loading";

    ASSERT_TRUE(Store().SaveAll(settings, &macros));
    EXPECT_FALSE(settings.changed);
    EXPECT_EQ(macros.saves, 1);
    EXPECT_TRUE(macros.saveHadKey);
    EXPECT_TRUE(macros.saveAllowedDataFile);

    const RegistryKey key = SettingsKey();
    ASSERT_TRUE(key);
    for (const DwordSetting& value : DwordSettings()) {
        EXPECT_EQ(key.ReadDword(value.name), value.defaultValue) << value.name;
    }
    EXPECT_EQ(key.ReadDword("Record hotkey"), 0u);
    EXPECT_EQ(key.ReadDword("Activation hotkey"), 0u);
    EXPECT_EQ(key.ReadDword("Reference card hotkey"), 0u);
    EXPECT_EQ(key.ReadDword("Setup Wizard"), 1u);
    EXPECT_EQ(key.ReadDword("Use GUIDs"), 1u);
    EXPECT_EQ(key.ReadDword("Subscribe"), 0u);
    EXPECT_EQ(key.ReadString("Keyboard Layout", 255), "C:\\Program Files\\Keyvane\\Keyboards\\default.txt");
    EXPECT_EQ(key.ReadString("Server address", 255), "");
    EXPECT_EQ(key.ReadString("User name", 255), "");
    EXPECT_FALSE(key.HasValue("Password"));
    // This value comes from FakeMacroData's save, so its presence shows that SaveAll handed the
    // macro side the open settings key.
    EXPECT_TRUE(key.HasValue("Macro data"));

    // Types as the system sees them: DWORDs and strings with their NUL.
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(key.get(), "Server port", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    ASSERT_EQ(RegQueryValueExA(key.get(), "Server address", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // An empty string is stored as one byte: just its NUL.
    EXPECT_EQ(size, 1u);
}

TEST_F(SettingsStoreTest, SettingsSurviveARestart) {
    const Settings written = Distinct();
    Settings saving = written;
    // Passing a null macro store saves the settings alone.
    ASSERT_TRUE(Store().SaveAll(saving, nullptr));

    // A restart: a new store reading into fresh settings.
    Settings read;
    FakeMacroData macros;
    Store().Load(read, &macros);
    ExpectSameStoredValues(read, written);
    EXPECT_FALSE(read.changed);
    // SaveAll wrote "Use GUIDs" as 1, so the next load tells the macro side that identifiers are
    // present.
    EXPECT_TRUE(macros.loadGuidsPresent);

    // The scan code of a key without a virtual-key code is in the stored value.
    EXPECT_EQ(SettingsKey().ReadDword("Activation hotkey"), 0x5A10FFu);
}

TEST_F(SettingsStoreTest, TheDigestIsStoredProtected) {
    Settings written = Distinct();
    ASSERT_TRUE(Store().Save(written, nullptr, true));
    const std::optional<std::vector<uint8_t>> stored = SettingsKey().ReadBinary("Password", 4096);
    ASSERT_TRUE(stored);
    // A stored value of a different size from the raw digest, with none of the digest's bytes
    // appearing in a row, shows that it was transformed. UnprotectPasswordDigest then recovers the
    // original bytes.
    EXPECT_NE(stored->size(), kPasswordDigestSize);
    EXPECT_EQ(std::search(stored->begin(), stored->end(), written.passwordDigest.begin(),
                          written.passwordDigest.end()),
              stored->end())
        << "the digest's bytes appear in the stored value";
    EXPECT_EQ(UnprotectPasswordDigest(*stored), written.passwordDigest);
}

TEST_F(SettingsStoreTest, AnOldUnprotectedDigestIsReadAndRewrittenProtected) {
    PasswordDigest old;
    for (size_t i = 0; i < old.size(); ++i) {
        old[i] = static_cast<uint8_t>(0x30 + 3 * i);
    }
    {
        RegistryKey key = UserKey(location.SettingsKeyPath());
        ASSERT_TRUE(key.WriteDword("Remember password", 1));
        // Stored raw, the way UnprotectPasswordDigest cannot read it. Load accepts it as it stands
        // and marks the settings changed so the next save protects it.
        ASSERT_TRUE(key.WriteBinary("Password", old));
    }
    Settings settings;
    Store().Load(settings, nullptr);
    EXPECT_EQ(settings.passwordDigest, old);
    EXPECT_TRUE(settings.changed) << "the next save must protect it";

    ASSERT_TRUE(Store().SaveAll(settings, nullptr));
    const std::optional<std::vector<uint8_t>> stored = SettingsKey().ReadBinary("Password", 4096);
    ASSERT_TRUE(stored);
    // After the save, the value is larger than a bare digest, which shows it is now stored
    // protected.
    EXPECT_GT(stored->size(), kPasswordDigestSize);
    EXPECT_EQ(UnprotectPasswordDigest(*stored), old);

    Settings again;
    Store().Load(again, nullptr);
    EXPECT_EQ(again.passwordDigest, old);
    // Read back in protected form, the value needs no rewrite, so changed stays clear.
    EXPECT_FALSE(again.changed);
}

TEST_F(SettingsStoreTest, ADigestThatCannotBeUnprotectedIsForgotten) {
    {
        RegistryKey key = UserKey(location.SettingsKeyPath());
        ASSERT_TRUE(key.WriteDword("Remember password", 1));
        ASSERT_TRUE(key.WriteBinary("Password", std::vector<uint8_t>(40, 0x77)));
    }
    Settings settings;
    // 0x55 is filled in beforehand so the check shows that Load clears an unreadable digest
    // instead of keeping what was in memory.
    settings.passwordDigest.fill(0x55);
    Store().Load(settings, nullptr);
    EXPECT_FALSE(settings.HasPasswordDigest());

    // A protected blob that holds something other than a digest.
    const uint8_t text[5] = {'h', 'e', 'l', 'l', 'o'};
    DATA_BLOB in{sizeof text, const_cast<BYTE*>(text)};
    DATA_BLOB out{};
    ASSERT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    const std::vector<uint8_t> blob(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    // The blob unprotects without trouble, but what it holds is not taken as a digest, so the
    // result is nullopt.
    EXPECT_EQ(UnprotectPasswordDigest(blob), std::nullopt);
}

TEST_F(SettingsStoreTest, RememberPasswordOffRemovesThePassword) {
    Settings settings = Distinct();
    ASSERT_TRUE(Store().SaveAll(settings, nullptr));
    ASSERT_TRUE(SettingsKey().HasValue("Password"));

    settings.rememberPassword = 0;
    // Turning remembering off goes through MarkChanged, so SaveAll writes the change and removes
    // the value.
    settings.MarkChanged();
    ASSERT_TRUE(Store().SaveAll(settings, nullptr));
    EXPECT_FALSE(SettingsKey().HasValue("Password"));
    EXPECT_EQ(SettingsKey().ReadDword("Remember password"), 0u);

    // A digest left behind with remembering off goes as soon as the settings are read.
    {
        RegistryKey key = UserKey(location.SettingsKeyPath());
        ASSERT_TRUE(key.WriteBinary("Password", std::vector<uint8_t>(16, 0x42)));
    }
    Settings read;
    Store().Load(read, nullptr);
    // Remembering is off in the stored key, so Load drops the digest and also deletes the stored
    // value.
    EXPECT_FALSE(read.HasPasswordDigest());
    EXPECT_FALSE(SettingsKey().HasValue("Password"));
}

TEST_F(SettingsStoreTest, UnreadableValuesTakeTheirDefaults) {
    {
        RegistryKey key = UserKey(location.SettingsKeyPath());
        ASSERT_TRUE(key.WriteBinary("Server port", std::vector<uint8_t>{1, 2})); // not 4 bytes
        ASSERT_TRUE(key.WriteDword("Keyboard Layout", 5));                       // not a string
        // 256 characters are one more than the read limit, so the value is taken as missing. The
        // 255 of "User name" below is still read.
        ASSERT_TRUE(key.WriteString("Server address", std::string(256, 'a')));   // too long
        ASSERT_TRUE(key.WriteString("User name", std::string(255, 'u')));        // the longest allowed
        ASSERT_TRUE(key.WriteDword("Setup Wizard", 0));
        ASSERT_TRUE(key.WriteDword("Subscribe", 0xFFFFFFFE));
    }
    Settings settings;
    Store().Load(settings, nullptr);
    EXPECT_EQ(settings.serverPort, kDefaultServerPort);
    EXPECT_EQ(settings.keyListPath, "C:\\Program Files\\Keyvane\\Keyboards\\default.txt");
    EXPECT_EQ(settings.serverAddress, "");
    EXPECT_EQ(settings.userName, std::string(255, 'u'));
    EXPECT_FALSE(settings.setupWizard);
    // 0xFFFFFFFE as a signed 32-bit number is -2, so Subscribe keeps negative values through the
    // DWORD.
    EXPECT_EQ(settings.subscribe, -2);
}

TEST_F(SettingsStoreTest, TheChosenKeyListNamesKeysOverTheDefaultList) {
    char temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    const std::string folder =
        std::string(temp) + "kv-settings-keys-" + std::to_string(GetCurrentProcessId()) + "\\";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryA((folder + "Keyboards").c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    const std::string defaultList = folder + "Keyboards\\default.txt";
    const std::string chosenList = folder + "media.txt";
    // The default list names 0xAD and 0x165. The chosen list renames only 0x165, so after loading,
    // 0xAD shows the default list still applies and 0x165 shows that the chosen list takes
    // precedence.
    std::ofstream(defaultList, std::ios::binary) << "[Default]\r\n0x00AD=Mute\r\n0x0165=Mail\r\n";
    std::ofstream(chosenList, std::ios::binary) << "[Media]\r\n0x0165=Inbox\r\n";
    {
        RegistryKey key = UserKey(location.SettingsKeyPath());
        ASSERT_TRUE(key.WriteString("Keyboard Layout", chosenList));
    }
    // CustomKeyNames keeps its entries between calls, so the test clears it before starting and
    // again when it ends.
    CustomKeyNames().Clear();
    Settings settings;
    SettingsStore(location, folder + "Keyvane.exe", folder).Load(settings, nullptr);
    EXPECT_EQ(settings.keyListPath, chosenList);
    EXPECT_EQ(CustomKeyNames().Name(0xAD), "Mute");
    EXPECT_EQ(CustomKeyNames().Name(0x165), "Inbox");

    // Loaded again without the value: the default list alone names the keys.
    UserKey(location.SettingsKeyPath()).DeleteValue("Keyboard Layout");
    // This name was set by hand between the loads. Its disappearance shows that Load clears the
    // table before filling it.
    CustomKeyNames().SetName(0x1F0, "left over");
    SettingsStore(location, folder + "Keyvane.exe", folder).Load(settings, nullptr);
    // Without a stored value, the path falls back to Keyboards\default.txt in the folder given to
    // the store.
    EXPECT_EQ(settings.keyListPath, defaultList);
    EXPECT_EQ(CustomKeyNames().Name(0x165), "Mail");
    EXPECT_EQ(CustomKeyNames().Name(0x1F0), "");

    CustomKeyNames().Clear();
    DeleteFileA(defaultList.c_str());
    DeleteFileA(chosenList.c_str());
    RemoveDirectoryA((folder + "Keyboards").c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST_F(SettingsStoreTest, AFailedMacroSaveKeepsTheSettingsMarkedChanged) {
    Settings settings = Distinct();
    settings.changed = true;
    FakeMacroData macros;
    macros.saveSucceeds = false;
    EXPECT_FALSE(Store().SaveAll(settings, &macros));
    // A failed macro save leaves changed set, so a later SaveAll tries again.
    EXPECT_TRUE(settings.changed);
    // The settings themselves were written all the same.
    EXPECT_EQ(SettingsKey().ReadDword("Window Width"), settings.windowWidth);

    macros.saveSucceeds = true;
    // Once the macro save succeeds, the same settings clear changed.
    EXPECT_TRUE(Store().SaveAll(settings, &macros));
    EXPECT_FALSE(settings.changed);
}

TEST_F(SettingsStoreTest, TutorialModeSavesNothing) {
    Settings settings = Distinct();
    settings.tutorialMode = true;
    settings.changed = true;
    FakeMacroData macros;
    // In tutorial mode, SaveAll reports success without calling the macro side and without
    // creating the settings key or an autostart entry.
    EXPECT_TRUE(Store().SaveAll(settings, &macros));
    EXPECT_EQ(macros.saves, 0);
    EXPECT_FALSE(SettingsKey());
    EXPECT_FALSE(RegistryKey::Open(HKEY_CURRENT_USER, location.autostartKey).HasValue("Keyvane"));

    // Loading keeps the mode.
    Store().Load(settings, nullptr);
    EXPECT_TRUE(settings.tutorialMode);
    // Load keeps tutorialMode and clears changed, so nothing is waiting to be saved.
    EXPECT_FALSE(settings.changed);
}

TEST_F(SettingsStoreTest, MacroDataIsLoadedEvenWhenTheSettingsKeyCannotBeOpened) {
    // A key name of 300 characters is longer than the registry allows for a key name, so the
    // settings key cannot be opened or created.
    location.productKey = Scratch() + "\\" + std::string(300, 'x'); // too long a key name for the registry
    Settings settings;
    FakeMacroData macros;
    // Load falls back to the defaults and still calls the macro loader once, passing no usable
    // key.
    Store().Load(settings, &macros);
    EXPECT_EQ(macros.loads, 1);
    EXPECT_FALSE(macros.loadHadKey);
    ExpectSameStoredValues(settings, Settings::Defaults(kProgramFolder));

    // Save fails without a key, but SaveMacroData is still called once and receives the unusable
    // key.
    EXPECT_FALSE(Store().Save(settings, &macros, true));
    EXPECT_EQ(macros.saves, 1);
    EXPECT_FALSE(macros.saveHadKey);
}

// --- Migration ---

class SettingsMigrationTest : public SettingsStoreTest,
                              public ::testing::WithParamInterface<bool /* machine root */> {
protected:
    // The parameter picks the root: true runs under HKEY_LOCAL_MACHINE and false under
    // HKEY_CURRENT_USER.
    HKEY Root() const { return GetParam() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
    RegistryKey MakeKey(const std::string& path) const {
        return RegistryKey::Create(Root(), path, KEY_READ | KEY_WRITE);
    }
    std::string Dump(const char* version) const { return test::DumpKey(Root(), VersionKey(version)); }
    bool Exists(const char* version) const {
        return static_cast<bool>(RegistryKey::Open(Root(), VersionKey(version)));
    }
    // An older version's settings with values of several types and a subkey.
    void MakeSettings(const char* version, uint32_t port) const {
        // A DWORD, a string, binary data with a zero byte, a REG_MULTI_SZ value and a nested
        // subkey are written here, so the dump comparison shows the whole tree moving unchanged.
        RegistryKey key = MakeKey(VersionKey(version));
        ASSERT_TRUE(key.WriteDword("Server port", port));
        ASSERT_TRUE(key.WriteString("Server address", std::string("host-") + version));
        ASSERT_TRUE(key.WriteBinary("Macro data", std::vector<uint8_t>{0xDE, 0xAD, 0, 0xBE, 0xEF}));
        ASSERT_TRUE(key.WriteRaw("Odd", REG_MULTI_SZ, std::vector<uint8_t>{'a', 0, 'b', 0, 0}));
        RegistryKey sub = MakeKey(VersionKey(version) + "\\Nested\\Deeper");
        ASSERT_TRUE(sub.WriteDword("Depth", 2));
    }
};

TEST_P(SettingsMigrationTest, OlderSettingsMoveToTheProgramsKey) {
    MakeSettings("4.1", 4100);
    const std::string before = Dump("4.1");
    // Migrate copies 4.1 into the program's 4.2 key and deletes 4.1, so the new key's dump equals
    // the old one's.
    Store().Migrate(Root());
    EXPECT_FALSE(Exists("4.1"));
    EXPECT_EQ(Dump("4.2"), before);
    EXPECT_EQ(RegistryKey::Open(Root(), VersionKey("4.2")).ReadDword("Server port"), 4100u);
}

TEST_P(SettingsMigrationTest, TheNewestOlderVersionWins) {
    MakeSettings("3.0", 3000);
    MakeSettings("4.1", 4100);
    const std::string newest = Dump("4.1");
    const std::string oldest = Dump("3.0");
    // Only the newest older version, 4.1, is copied. 3.0 is left as it was on this run.
    Store().Migrate(Root());
    EXPECT_EQ(Dump("4.2"), newest);
    EXPECT_FALSE(Exists("4.1"));
    EXPECT_EQ(Dump("3.0"), oldest);

    // The next start finds the program's key and removes the remaining older one without copying.
    Store().Migrate(Root());
    EXPECT_FALSE(Exists("3.0"));
    EXPECT_EQ(Dump("4.2"), newest);
}

TEST_P(SettingsMigrationTest, AnExistingKeyOfTheProgramIsKept) {
    MakeSettings("4.1", 4100);
    MakeKey(VersionKey("4.2")).WriteDword("Server port", 4200);
    const std::string own = Dump("4.2");
    // The program's own key is not overwritten, but the older 4.1 key is still removed.
    Store().Migrate(Root());
    EXPECT_FALSE(Exists("4.1"));
    EXPECT_EQ(Dump("4.2"), own);
}

TEST_P(SettingsMigrationTest, NewerVersionsAreNeverTouched) {
    MakeSettings("5.0", 5000);
    // 4.10 counts as newer than 4.2: the minor numbers are compared as numbers, so 10 > 2. A
    // string comparison would put "4.10" before "4.2".
    MakeSettings("4.10", 4010);
    // A subkey whose name is not a version, here "Backup", is left alone.
    MakeKey(location.productKey + "\\Backup").WriteDword("Keep", 1);
    const std::string newer = Dump("5.0");
    const std::string newerMinor = Dump("4.10");
    Store().Migrate(Root());
    EXPECT_EQ(Dump("5.0"), newer);
    EXPECT_EQ(Dump("4.10"), newerMinor);
    // With no older version to move, no 4.2 key is created.
    EXPECT_FALSE(Exists("4.2"));
    EXPECT_TRUE(RegistryKey::Open(Root(), location.productKey + "\\Backup"));

    // The program then starts with its defaults.
    if (!GetParam()) {
        Settings settings;
        Store().Load(settings, nullptr);
        EXPECT_EQ(settings.serverPort, kDefaultServerPort);
        EXPECT_EQ(Dump("5.0"), newer);
    }
}

TEST_P(SettingsMigrationTest, NoProductKeyNoChange) {
    Store().Migrate(Root());
    EXPECT_FALSE(RegistryKey::Open(Root(), location.productKey));
}

INSTANTIATE_TEST_SUITE_P(BothRoots, SettingsMigrationTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             // These names label the two runs of each migration test in the test
                             // output.
                             return param.param ? "LocalMachine" : "CurrentUser";
                         });

TEST_F(SettingsStoreTest, MigrateAllTakesTheUsersAndTheMachinesSettings) {
    RegistryKey::Create(HKEY_CURRENT_USER, VersionKey("4.1")).WriteDword("Server port", 1);
    RegistryKey::Create(HKEY_LOCAL_MACHINE, VersionKey("4.0")).WriteDword("Server port", 2);
    // MigrateAll migrates each root on its own: HKEY_CURRENT_USER's 4.1 and HKEY_LOCAL_MACHINE's
    // 4.0 each move into the 4.2 key under their own root.
    Store().MigrateAll();
    EXPECT_EQ(RegistryKey::Open(HKEY_CURRENT_USER, VersionKey("4.2")).ReadDword("Server port"), 1u);
    EXPECT_EQ(RegistryKey::Open(HKEY_LOCAL_MACHINE, VersionKey("4.2")).ReadDword("Server port"), 2u);
    EXPECT_FALSE(RegistryKey::Open(HKEY_CURRENT_USER, VersionKey("4.1")));
    EXPECT_FALSE(RegistryKey::Open(HKEY_LOCAL_MACHINE, VersionKey("4.0")));
}

// --- Autostart ---

class AutostartTest : public SettingsStoreTest {
protected:
    // Create opens the Run key, making it when it is missing, so writes under either root can be
    // set up without checks.
    RegistryKey UserRun() const { return RegistryKey::Create(HKEY_CURRENT_USER, location.autostartKey); }
    RegistryKey MachineRun() const { return RegistryKey::Create(HKEY_LOCAL_MACHINE, location.autostartKey); }
    std::optional<std::string> UserEntry() const { return UserRun().ReadString("Keyvane", 1024); }
    bool MachineEntry() const {
        return RegistryKey::Open(HKEY_LOCAL_MACHINE, location.autostartKey).HasValue("Keyvane");
    }

    // Lets nobody change the machine's Run key, as for a user without administrator rights; the
    // fixture gives the right back.
    void LockMachineRun() {
        // The "MACHINE\\" prefix is how GetNamedSecurityInfoA and SetNamedSecurityInfoA name a key
        // under HKEY_LOCAL_MACHINE.
        const std::string path = "MACHINE\\" + location.autostartKey;
        EXPLICIT_ACCESS_A deny{};
        deny.grfAccessPermissions = KEY_SET_VALUE;
        deny.grfAccessMode = DENY_ACCESS;
        deny.grfInheritance = NO_INHERITANCE;
        deny.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
        deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        deny.Trustee.ptstrName = const_cast<char*>("EVERYONE");
        PACL old = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetNamedSecurityInfoA(path.c_str(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, &old, nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        PACL acl = nullptr;
        // The deny entry is merged into the existing ACL, so the key's other entries stay as they
        // were.
        const DWORD merged = SetEntriesInAclA(1, &deny, old, &acl);
        LocalFree(descriptor);
        ASSERT_EQ(merged, static_cast<DWORD>(ERROR_SUCCESS));
        const DWORD result = SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_REGISTRY_KEY,
                                                   DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
        LocalFree(acl);
        ASSERT_EQ(result, static_cast<DWORD>(ERROR_SUCCESS));
        // Set before the enforcement check, so that TearDown resets the DACL even when the test is
        // skipped just below.
        m_locked = true;
        const RegistryKey writable =
            RegistryKey::Open(HKEY_LOCAL_MACHINE, location.autostartKey, KEY_READ | KEY_SET_VALUE);
        // If the key still opens with KEY_SET_VALUE, the registry ignored the deny entry, and the
        // test cannot show what it is meant to show.
        if (writable) {
            GTEST_SKIP() << "the registry does not enforce key permissions here";
        }
    }
    void TearDown() override {
        if (m_locked) {
            const std::string path = "MACHINE\\" + location.autostartKey;
            SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_REGISTRY_KEY,
                                  DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, nullptr, nullptr);
        }
        SettingsStoreTest::TearDown();
    }

    bool m_locked = false;
};

TEST_F(AutostartTest, TheFlagWritesOrRemovesTheUsersEntry) {
    // The command is the quoted program path followed by -minimized.
    EXPECT_EQ(Store().AutostartCommand(), "\"C:\\Program Files\\Keyvane\\Keyvane.exe\" -minimized");
    Settings settings;
    Store().Load(settings, nullptr);
    // There is no entry under either root, so autostart loads as false.
    EXPECT_FALSE(settings.autostart);

    settings.autostart = true;
    ASSERT_TRUE(Store().SaveAll(settings, nullptr));
    EXPECT_EQ(UserEntry(), "\"C:\\Program Files\\Keyvane\\Keyvane.exe\" -minimized");
    // Only the user's Run key receives the entry; the machine's stays empty.
    EXPECT_FALSE(MachineEntry());

    Settings read;
    Store().Load(read, nullptr);
    EXPECT_TRUE(read.autostart);

    read.autostart = false;
    ASSERT_TRUE(Store().SaveAll(read, nullptr));
    EXPECT_EQ(UserEntry(), std::nullopt);
}

TEST_F(AutostartTest, TheMachinesEntryMovesToTheUser) {
    ASSERT_TRUE(MachineRun().WriteString("Keyvane", "\"C:\\Old\\Keyvane.exe\" -minimized"));
    Settings settings;
    Store().Load(settings, nullptr);
    // Load takes the machine's entry to mean that autostart is on. It deletes that entry and marks
    // the settings changed, so the user's entry is written at the next save.
    EXPECT_TRUE(settings.autostart);
    EXPECT_TRUE(settings.changed);
    EXPECT_FALSE(MachineEntry());
    EXPECT_EQ(UserEntry(), std::nullopt) << "written by the save, not by loading";

    ASSERT_TRUE(Store().SaveAll(settings, nullptr));
    EXPECT_EQ(UserEntry(), "\"C:\\Program Files\\Keyvane\\Keyvane.exe\" -minimized");
    EXPECT_FALSE(MachineEntry());
}

TEST_F(AutostartTest, NoUsersEntryWhileTheMachinesCannotBeRemoved) {
    ASSERT_TRUE(MachineRun().WriteString("Keyvane", "\"C:\\Old\\Keyvane.exe\" -minimized"));
    // An entry of the user's from an earlier run would start the program a second time.
    ASSERT_TRUE(UserRun().WriteString("Keyvane", "\"C:\\Old\\Keyvane.exe\" -minimized"));
    LockMachineRun();
    // GTEST_SKIP and ASSERT inside LockMachineRun only return from the helper, so the test checks
    // both here and stops.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }

    Settings settings;
    Store().Load(settings, nullptr);
    EXPECT_TRUE(settings.autostart);
    // The machine's entry cannot be deleted, so it stays in place while autostart reads as on.
    EXPECT_TRUE(MachineEntry());

    settings.autostart = true;
    EXPECT_TRUE(Store().SaveAll(settings, nullptr));
    EXPECT_TRUE(MachineEntry());
    // The save removes the user's own entry, so the locked machine entry is the only one that
    // starts the program.
    EXPECT_EQ(UserEntry(), std::nullopt);
}

// --- Data folder ---

TEST(UserDataFolder, IsTheProgramsFolderInTheApplicationDataFolder) {
    char appData[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData), S_OK);
    std::string expected = appData;
    // SHGetFolderPathA may return the folder without a trailing backslash, so one is added before
    // the program's folder name is appended.
    if (expected.back() != '\\') {
        expected += '\\';
    }
    EXPECT_EQ(UserDataFolder(), expected + "Keyvane");
}

} // namespace
} // namespace kv
