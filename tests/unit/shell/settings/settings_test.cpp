// The settings model: the defaults of every value, the stored form of the program hotkeys, the choice
// of the settings key to migrate from, and the hotkey conflict lookup.

#include "shell/settings/settings.h"

#include "macros/macro.h"
#include "macros/macro_test_support.h"
#include "macros/menu_macro.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv {
namespace {

// The DWORD values of the settings key and their defaults, as the program documents them.
const std::map<std::string, uint32_t> kExpectedDwordDefaults = {
    {"Note flags", 0xFFFFFFFF},    {"In-place help", 1},         {"Minimize on close", 1},
    {"Use ext. key flag", 1},      {"Greedy mode", 1},           {"Desktop in menu", 1},
    {"Shell extensions", 1},       {"Letters first in menu", 0}, {"Window Width", 0},
    {"Window Height", 0},          {"Network client", 0},        {"Server port", 21328},
    {"Server timeout", 10},        {"Login at startup", 0},      {"Remember password", 0},
    {"Remote options storage", 1}, {"LiveUpdateInterval", 336},
};

// DwordSettings() must list each stored DWORD once and match kExpectedDwordDefaults exactly, so a
// new value needs an entry there too. emplace's second is false on a repeated name, and that is
// reported. Each entry's member pointer must also already hold its default in a
// default-constructed Settings, so the table and the member initialisers cannot drift apart.
TEST(SettingsDefaults, DwordTableNamesEveryValueWithItsDefaultAndMember) {
    std::map<std::string, uint32_t> table;
    const Settings defaults;
    for (const DwordSetting& value : DwordSettings()) {
        EXPECT_TRUE(table.emplace(value.name, value.defaultValue).second) << "twice: " << value.name;
        // The member a value is read into starts at the same default.
        EXPECT_EQ(defaults.*value.member, value.defaultValue) << value.name;
    }
    EXPECT_EQ(table, kExpectedDwordDefaults);

    // Every entry points at a member of its own.
    Settings marked;
    // Writing distinct stamps 100, 101, … through each member pointer and reading them back in the
    // same order catches two entries that share a member. The later write would overwrite the
    // earlier one, so the first read-back would see the wrong stamp.
    uint32_t stamp = 100;
    for (const DwordSetting& value : DwordSettings()) {
        marked.*value.member = stamp++;
    }
    stamp = 100;
    for (const DwordSetting& value : DwordSettings()) {
        EXPECT_EQ(marked.*value.member, stamp++) << value.name;
    }
}

TEST(SettingsDefaults, ValuesOutsideTheTableStartAsDocumented) {
    // Defaults takes the install folder and appends "Keyboards\\default.txt" for the key list. A
    // folder that already ends in a backslash keeps a single one.
    const Settings defaults = Settings::Defaults("C:\\Program Files\\Keyvane\\");
    EXPECT_EQ(defaults.keyListPath, "C:\\Program Files\\Keyvane\\Keyboards\\default.txt");
    EXPECT_TRUE(defaults.recordHotkey.IsNone());
    EXPECT_TRUE(defaults.activationHotkey.IsNone());
    EXPECT_TRUE(defaults.referenceCardHotkey.IsNone());
    EXPECT_TRUE(defaults.setupWizard);
    EXPECT_FALSE(defaults.useGuids);
    EXPECT_EQ(defaults.subscribe, 0);
    EXPECT_EQ(defaults.serverAddress, "");
    EXPECT_EQ(defaults.userName, "");
    EXPECT_FALSE(defaults.HasPasswordDigest());
    EXPECT_FALSE(defaults.autostart);
    EXPECT_FALSE(defaults.changed);

    // A folder without its backslash gets one.
    EXPECT_EQ(Settings::Defaults("D:\\Keyvane").keyListPath, "D:\\Keyvane\\Keyboards\\default.txt");
}

// MarkChanged sets changed only while tutorialMode is false, so edits made in tutorial mode are
// not recorded as changes.
TEST(SettingsFlags, ChangesAreRecordedOutsideTutorialModeOnly) {
    Settings settings;
    settings.MarkChanged();
    EXPECT_TRUE(settings.changed);

    Settings tutorial;
    tutorial.tutorialMode = true;
    tutorial.MarkChanged();
    EXPECT_FALSE(tutorial.changed);
}

// Filling the digest with a nonzero byte makes HasPasswordDigest true. After ClearPasswordDigest
// the array must equal a value-initialised PasswordDigest and report no digest.
TEST(SettingsFlags, ClearingTheDigestZeroesEveryByte) {
    Settings settings;
    settings.passwordDigest.fill(0xA5);
    EXPECT_TRUE(settings.HasPasswordDigest());
    settings.ClearPasswordDigest();
    EXPECT_EQ(settings.passwordDigest, PasswordDigest{});
    EXPECT_FALSE(settings.HasPasswordDigest());
}

// --- Program hotkeys in their stored DWORD ---

struct PackingCase {
    // The hotkey as held in memory.
    Hotkey hotkey;
    // The hotkey as its single stored DWORD.
    uint32_t stored;
};

// The layout the cases imply is: low byte of the key in bits 0-7, modifiers in bits 8-15, and the
// key's high byte (its scan code, used when the low byte is 0xFF) in bits 16-23. For example,
// Hotkey{0x5AFF, kHotkeyControl} packs to 0x5A02FF. From the cases, Shift is 0x01, Control 0x02,
// Alt 0x04, Extended 0x08 and Win 0x10, so Shift|Extended|Win gives 0x19.
TEST(ProgramHotkeyPacking, StoredFormAndRoundTrip) {
    const PackingCase cases[] = {
        {Hotkey{0, 0}, 0},
        {Hotkey{0x41, kHotkeyControl | kHotkeyAlt}, 0x0641},
        {Hotkey{0x70, kHotkeyShift | kHotkeyExtended | kHotkeyWin}, 0x1970},
        {Hotkey{0x21, kHotkeyExtended}, 0x0821},
        // Keys without a virtual-key code keep their scan code in bits 16-23.
        {Hotkey{0x01FF, 0}, 0x0100FF},
        {Hotkey{0x5AFF, kHotkeyControl}, 0x5A02FF},
        {Hotkey{0xE0FF, kHotkeyWin | kHotkeyShift}, 0xE011FF},
        {Hotkey{0xFFFF, 0x1F}, 0xFF1FFF},
    };
    // Each case is checked both ways, so packing and unpacking stay exact inverses for every
    // listed hotkey.
    for (const PackingCase& c : cases) {
        // Reports a failing case's key and modifiers in hex, matching the table.
        SCOPED_TRACE(testing::Message()
                     << std::hex << "key " << c.hotkey.key << " modifiers " << c.hotkey.modifiers);
        EXPECT_EQ(PackProgramHotkey(c.hotkey), c.stored);
        EXPECT_EQ(UnpackProgramHotkey(c.stored), c.hotkey);
    }
}

// Unpacking reads bits 16 and up only when the low byte is 0xFF. So 0x02FF gives key 0x00FF with
// scan code 0, and 0x7F0641 gives plain 0x41.
TEST(ProgramHotkeyPacking, ValuesOfOlderVersionsReadAsBefore) {
    // Older versions wrote only the two low bytes.
    EXPECT_EQ(UnpackProgramHotkey(0x0641), (Hotkey{0x41, 0x06}));
    EXPECT_EQ(UnpackProgramHotkey(0x02FF), (Hotkey{0x00FF, 0x02}));
    // Bits above 15 mean nothing for a key with a virtual-key code.
    EXPECT_EQ(UnpackProgramHotkey(0x7F0641), (Hotkey{0x41, 0x06}));
    // Bits 24-31 are dropped as well, whatever the low byte.
    EXPECT_EQ(UnpackProgramHotkey(0xFF000641), (Hotkey{0x41, 0x06}));
}

// --- The settings key to migrate from ---

TEST(SettingsVersionNames, OnlyTwoDecimalNumbersWithAPoint) {
    // A version is digits, a point, and digits, read as decimal numbers, so "04.01" is {4, 1}.
    // Signs, blanks, a third part, a comma, letters and a number too large to hold are all
    // rejected with nullopt.
    EXPECT_EQ(ParseSettingsVersion("4.2"), (SettingsVersion{4, 2}));
    EXPECT_EQ(ParseSettingsVersion("10.0"), (SettingsVersion{10, 0}));
    EXPECT_EQ(ParseSettingsVersion("4.10"), (SettingsVersion{4, 10}));
    EXPECT_EQ(ParseSettingsVersion("04.01"), (SettingsVersion{4, 1}));
    for (const char* name : {"", "4", "4.", ".2", "4.2.1", "4.2a", " 4.2", "4.2 ", "-4.2", "+4.2", "4,2",
                             "a.b", "99999999999.1", "Macro data", "SmartAdd pending info"}) {
        EXPECT_EQ(ParseSettingsVersion(name), std::nullopt) << '"' << name << '"';
    }
    // SettingsSubkeyName writes the numbers without leading zeros.
    EXPECT_EQ(SettingsSubkeyName(SettingsVersion{4, 2}), "4.2");
    EXPECT_EQ(SettingsSubkeyName(SettingsVersion{12, 30}), "12.30");
}

// One scenario: the subkey names in enumeration order, the running program's version, and the
// expected source name, or nullopt when none qualifies.
struct MigrationCase {
    std::vector<std::string> names;
    SettingsVersion program;
    std::optional<std::string> chosen;
};

// Only names that parse as versions strictly below the program's count; among those the highest
// (major, minor), compared numerically, wins. With program 4.11, "4.10" beats "4.9" because 10 >
// 9. With program 4.10, "4.10" is excluded and "4.9" remains. The result is the name as spelled,
// and "4.1" and "4.01" both read as {4, 1}. The expected choice there is "4.01" in either order,
// so the tie does not depend on enumeration order.
TEST(MigrationChoice, HighestOlderVersionWhateverTheOrder) {
    const SettingsVersion v42{4, 2};
    const MigrationCase cases[] = {
        {{}, v42, std::nullopt},
        {{"4.1"}, v42, "4.1"},
        // The newest older settings win, in any enumeration order.
        {{"3.0", "4.1"}, v42, "4.1"},
        {{"4.1", "3.0"}, v42, "4.1"},
        {{"3.9", "3.10"}, v42, "3.10"},
        {{"3.10", "3.9"}, v42, "3.10"},
        {{"2.5", "4.0", "3.7", "4.1", "1.0"}, v42, "4.1"},
        // The program's own key and newer ones are never a source.
        {{"4.2"}, v42, std::nullopt},
        {{"5.0"}, v42, std::nullopt},
        {{"4.3", "5.0", "4.2"}, v42, std::nullopt},
        {{"5.0", "4.2", "4.1"}, v42, "4.1"},
        {{"4.2", "3.0"}, v42, "3.0"},
        // Names that are not versions are left alone.
        {{"Backup", "4.1.1", "4.1x", "SmartAdd"}, v42, std::nullopt},
        {{"Backup", "4.0", "x4.1"}, v42, "4.0"},
        // Minor numbers compare as numbers, not as text.
        {{"4.9", "4.10"}, SettingsVersion{4, 11}, "4.10"},
        {{"4.10", "4.9"}, SettingsVersion{4, 10}, "4.9"},
        {{"9.9", "10.0"}, SettingsVersion{10, 1}, "10.0"},
        // Two spellings of one version: the same choice in either order.
        {{"4.1", "4.01"}, v42, "4.01"},
        {{"4.01", "4.1"}, v42, "4.01"},
    };
    for (const MigrationCase& c : cases) {
        // The joined names serve only the failure message.
        std::string names;
        for (const std::string& name : c.names) {
            names += name + " ";
        }
        EXPECT_EQ(ChooseMigrationSource(c.names, c.program), c.chosen)
            << "names: " << names << "program " << c.program.major << "." << c.program.minor;
    }
}

// --- Hotkey conflict lookup ---

class HotkeyConflictTest : public test::MacroStateTest {
protected:
    // The base SetUp runs first, then the owner-name strings are set so results read as plain
    // words. "%1 in %2" takes the macro name, then the folder name. The tree is root → "&Notes"
    // and root → "Tools" → {"Mail", "Media"}, each with its own hotkey.
    void SetUp() override {
        MacroStateTest::SetUp();
        strings.texts[IDS_HOTKEY_OWNER_RECORD] = "record";
        strings.texts[IDS_HOTKEY_OWNER_ACTIVATION] = "activation";
        strings.texts[IDS_HOTKEY_OWNER_REFERENCE_CARD] = "reference card";
        strings.texts[IDS_HOTKEY_OWNER_MACRO_IN_FOLDER] = "%1 in %2";

        settings.recordHotkey = kRecord;
        settings.activationHotkey = kActivation;
        settings.referenceCardHotkey = kReferenceCard;

        top = AddMacro(root, "&Notes", kNotes);
        auto folderMacro = std::make_unique<CMenuMacro>();
        folderMacro->name = "Tools";
        // AddChild hands back the stored child, and the cast matches the CMenuMacro created just
        // above.
        folder = static_cast<CMenuMacro*>(root.AddChild(std::move(folderMacro)));
        nested = AddMacro(*folder, "Mail", kMail);
        noVirtualKey = AddMacro(*folder, "Media", kMediaKey);
    }

    // Ownership moves into parent, and the returned pointer stays valid while the tree lives.
    static CMacro* AddMacro(CMenuMacro& parent, const char* name, Hotkey hotkey) {
        auto macro = std::make_unique<CMacro>();
        macro->name = name;
        macro->SetHotkey(hotkey);
        return parent.AddChild(std::move(macro));
    }

    // Checks against the three program hotkeys and the whole macro tree under root. The result is
    // the owner's display name, or nullopt when the combination is free.
    std::optional<std::string> Lookup(Hotkey hotkey, HotkeyOwner owner) {
        return FindHotkeyConflict(settings, hotkey, owner, &root, strings);
    }

    static constexpr Hotkey kRecord{0x52, kHotkeyControl | kHotkeyAlt};
    static constexpr Hotkey kActivation{0x4B, kHotkeyWin};
    // kReferenceCard and kMediaKey share low byte 0xFF and Shift but differ in scan code (0x3A,
    // 0x3B), so they are different keys.
    static constexpr Hotkey kReferenceCard{0x3AFF, kHotkeyShift}; // a key without a virtual-key code
    static constexpr Hotkey kNotes{0x4E, kHotkeyAlt};
    static constexpr Hotkey kMail{0x4D, kHotkeyControl | kHotkeyExtended};
    static constexpr Hotkey kMediaKey{0x3BFF, kHotkeyShift};

    Settings settings;
    CRootMacro root;
    // These point into the tree owned by root and are set in SetUp.
    CMenuMacro* folder = nullptr;
    CMacro* top = nullptr;
    CMacro* nested = nullptr;
    CMacro* noVirtualKey = nullptr;
};

// An owner slot of 0 exempts nothing. A program hotkey conflicts unless the owner slot is that
// hotkey's own slot, which covers editing a slot and keeping its value. 0x3CFF shares
// kReferenceCard's low byte but not its scan code, so the scan code takes part in the comparison.
TEST_F(HotkeyConflictTest, ProgramHotkeysAreTakenExceptByTheirOwnSlot) {
    struct Case {
        Hotkey hotkey;
        int owner;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {kRecord, 0, "record"},
        {kRecord, kOwnerRecordHotkey, std::nullopt},
        {kRecord, kOwnerActivationHotkey, "record"},
        {kActivation, kOwnerRecordHotkey, "activation"},
        {kActivation, kOwnerActivationHotkey, std::nullopt},
        {kActivation, kOwnerReferenceCardHotkey, "activation"},
        {kReferenceCard, kOwnerActivationHotkey, "reference card"},
        {kReferenceCard, kOwnerReferenceCardHotkey, std::nullopt},
        // Same low byte, another scan code: another key.
        {Hotkey{0x3CFF, kHotkeyShift}, kOwnerRecordHotkey, std::nullopt},
        // Same key, other modifiers.
        {Hotkey{0x52, kHotkeyControl}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.hotkey.key << "/" << c.hotkey.modifiers << " owner " << c.owner);
        // The macro part of the owner is null here, so only the slot can exempt.
        EXPECT_EQ(Lookup(c.hotkey, HotkeyOwner{c.owner, nullptr}), c.name);
    }
}

// A root-level macro is reported by its bare name, ampersand included. A nested one goes through
// the "%1 in %2" pattern. Only the macro given as owner is exempt, and a slot owner never exempts
// a macro.
TEST_F(HotkeyConflictTest, MacrosAreNamedWithTheirFolderUnlessInTheRoot) {
    EXPECT_EQ(Lookup(kNotes, HotkeyOwner{kOwnerRecordHotkey, nullptr}), "&Notes");
    EXPECT_EQ(Lookup(kMail, HotkeyOwner{0, top}), "Mail in Tools");
    EXPECT_EQ(Lookup(kMediaKey, HotkeyOwner{0, top}), "Media in Tools");
    // The macro being edited does not conflict with itself.
    EXPECT_EQ(Lookup(kNotes, HotkeyOwner{0, top}), std::nullopt);
    EXPECT_EQ(Lookup(kMail, HotkeyOwner{0, nested}), std::nullopt);
    // A program hotkey slot as owner does not exempt a macro.
    EXPECT_EQ(Lookup(kMail, HotkeyOwner{kOwnerActivationHotkey, nested}), "Mail in Tools");
    // A free combination, and no hotkey at all.
    EXPECT_EQ(Lookup(Hotkey{0x4E, kHotkeyControl}, HotkeyOwner{}), std::nullopt);
    // A none hotkey never conflicts, even though nothing owns it.
    EXPECT_EQ(Lookup(Hotkey{}, HotkeyOwner{}), std::nullopt);
    // Without a tree only the program hotkeys count.
    EXPECT_EQ(FindHotkeyConflict(settings, kNotes, HotkeyOwner{}, nullptr, strings), std::nullopt);
    EXPECT_EQ(FindHotkeyConflict(settings, kRecord, HotkeyOwner{}, nullptr, strings), "record");
}

// Program hotkeys are checked before the tree. When "&Notes" also takes kRecord, a foreign slot is
// told "record".
TEST_F(HotkeyConflictTest, ProgramHotkeysGoBeforeMacros) {
    top->SetHotkey(kRecord);
    EXPECT_EQ(Lookup(kRecord, HotkeyOwner{kOwnerActivationHotkey, nullptr}), "record");
    // Its own slot passes the program hotkey on to the macros.
    EXPECT_EQ(Lookup(kRecord, HotkeyOwner{kOwnerRecordHotkey, nullptr}), "&Notes");
}

// kMail carries the extended bit. While useExtKeyFlag is set, Control alone differs from
// Control|Extended, so the lookup is free. When it is cleared, the bit is ignored and the lookup
// hits "Mail in Tools". The flag is read from the shared MacroState() settings.
TEST_F(HotkeyConflictTest, ExtendedKeyBitCountsOnlyWhileKeysAreToldApart) {
    const Hotkey mailWithoutExtended{kMail.key, kHotkeyControl};
    MacroState().settings.useExtKeyFlag = true;
    EXPECT_EQ(Lookup(mailWithoutExtended, HotkeyOwner{0, top}), std::nullopt);
    MacroState().settings.useExtKeyFlag = false;
    EXPECT_EQ(Lookup(mailWithoutExtended, HotkeyOwner{0, top}), "Mail in Tools");
}

// ApplyToMacroModel copies three DWORD settings into MacroState().settings as booleans, so a
// nonzero value such as 7 reads as true. The shared state is saved first and restored at the end
// so later tests see it unchanged.
TEST(SettingsToMacroModel, CopiesTheValuesTheModelReads) {
    const MacroSettings saved = MacroState().settings;
    Settings settings;
    settings.useExtKeyFlag = 0;
    settings.greedyMode = 0;
    settings.lettersFirstInMenu = 7;
    ApplyToMacroModel(settings);
    EXPECT_FALSE(MacroState().settings.useExtKeyFlag);
    EXPECT_FALSE(MacroState().settings.greedyMode);
    EXPECT_TRUE(MacroState().settings.lettersFirstInMenu);
    settings.useExtKeyFlag = 1;
    settings.greedyMode = 1;
    settings.lettersFirstInMenu = 0;
    ApplyToMacroModel(settings);
    EXPECT_TRUE(MacroState().settings.useExtKeyFlag);
    EXPECT_TRUE(MacroState().settings.greedyMode);
    EXPECT_FALSE(MacroState().settings.lettersFirstInMenu);
    MacroState().settings = saved;
}

} // namespace
} // namespace kv
