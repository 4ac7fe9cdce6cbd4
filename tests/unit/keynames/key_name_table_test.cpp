/*
 * Checks the key name table and how lists are loaded into it. A parsed list replaces only the
 * codes it names, and codes are masked to nine bits both when stored and when looked up. Clear
 * empties every slot and the keyboard name. The fixture writes a default list, a chosen list, a
 * broken list and a path with no file. LoadKeyNames applies the default and then the chosen list
 * over it. SwitchKeyNames rebuilds from the default plus the picked list, or refuses and changes
 * nothing.
 */
#include "macros/keynames/key_name_table.h"

#include "temp_files.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

TEST(KeyNameTable, ListNamesReplaceOnlyTheirEntries) {
    KeyNameTable table;
    table.SetName(0x0AD, "Old mute");
    table.SetName(0x0B3, "Kept");
    const std::optional<KeyList> list =
        ParseKeyList("[Kb]\r\n0x00AD=Mute\r\n0x02AE=Down\r\n0x01FF=Top\r\n0x00AD=Silence\r\n");
    ASSERT_TRUE(list.has_value());
    // Apply writes only codes present in the list; 0x0B3 was set beforehand and isn't listed, so
    // it must survive.
    table.Apply(*list);
    EXPECT_EQ(table.Name(0x0AD), "Silence"); // the later line for the same code wins
    EXPECT_EQ(table.Name(0x0AE), "Down");    // 0x2AE masked to 9 bits
    EXPECT_EQ(table.Name(0x1FF), "Top");
    EXPECT_EQ(table.Name(0x0B3), "Kept");
    EXPECT_EQ(table.Name(0x1AD), "");        // 0x100 + scan code 0xAD is another key
    EXPECT_EQ(table.Name(0x2AD), "Silence"); // lookups mask too
    EXPECT_EQ(table.KeyboardName(), "Kb");

    table.Clear();
    // Walks every code below kSize, so a stale name anywhere fails, not only in the slots set
    // above.
    for (uint16_t code = 0; code < KeyNameTable::kSize; ++code) {
        ASSERT_EQ(table.Name(code), "") << code;
    }
    EXPECT_EQ(table.KeyboardName(), "");
}

TEST(KeyNameTable, DefaultListPathIsInTheProgramFolder) {
    EXPECT_EQ(DefaultKeyListPath("C:\\Program Files\\Keyvane"),
              "C:\\Program Files\\Keyvane\\Keyboards\\default.txt");
    // A trailing backslash on the folder must not produce a doubled separator.
    EXPECT_EQ(DefaultKeyListPath("C:\\Program Files\\Keyvane\\"),
              "C:\\Program Files\\Keyvane\\Keyboards\\default.txt");
    // An empty folder gives the relative path alone, with no leading separator.
    EXPECT_EQ(DefaultKeyListPath(""), "Keyboards\\default.txt");
}

// A default list and a chosen list that overrides one of its names and adds another.
class KeyListLoading : public testing::Test {
protected:
    test::TempFiles files;
    const std::string defaultPath = files.Write(
        "default.txt", "[Default]\r\n0x00AD=Volume Mute\r\n0x00B3=Play/Pause\r\n0x015E=Power\r\n");
    const std::string chosenPath =
        files.Write("chosen.txt", "[Chosen 105]\r\n0x00B3=Play\r\n0x0165=Favorites\r\n");
    // Lacks the bracketed header line, and the tests below expect both loaders to treat it as
    // unreadable.
    const std::string brokenPath = files.Write("broken.txt", "Chosen 105\r\n0x00AD=Broken\r\n");
    // Only a path; no file is ever written there.
    const std::string missingPath = files.PathOf("missing.txt");
};

TEST_F(KeyListLoading, ChosenListAddsToAndOverridesTheDefault) {
    KeyNameTable table;
    // The default goes first and the chosen list over it: 0x0AD comes from the default, 0x0B3 is
    // overridden, 0x165 is added, and the keyboard name is the chosen list's.
    LoadKeyNames(table, defaultPath, &chosenPath);
    EXPECT_EQ(table.Name(0x0AD), "Volume Mute");
    EXPECT_EQ(table.Name(0x0B3), "Play");
    EXPECT_EQ(table.Name(0x15E), "Power");
    EXPECT_EQ(table.Name(0x165), "Favorites");
    EXPECT_EQ(table.KeyboardName(), "Chosen 105");
}

TEST_F(KeyListLoading, UnreadableListsLeaveTheNamesThere) {
    {
        KeyNameTable table;
        LoadKeyNames(table, defaultPath, nullptr);
        EXPECT_EQ(table.Name(0x0B3), "Play/Pause");
        EXPECT_EQ(table.KeyboardName(), "Default");
    }
    for (const std::string* chosen : {&brokenPath, &missingPath}) {
        SCOPED_TRACE(*chosen);
        KeyNameTable table;
        LoadKeyNames(table, defaultPath, chosen);
        EXPECT_EQ(table.Name(0x0AD), "Volume Mute");
        EXPECT_EQ(table.KeyboardName(), "Default");
    }
    {
        KeyNameTable table;
        // A missing default doesn't stop the chosen list; only the default's own names are absent.
        LoadKeyNames(table, missingPath, &chosenPath);
        EXPECT_EQ(table.Name(0x0B3), "Play");
        EXPECT_EQ(table.Name(0x0AD), "");
    }
}

TEST_F(KeyListLoading, SwitchingRefusesABadListAndKeepsEverything) {
    KeyNameTable table;
    LoadKeyNames(table, defaultPath, &chosenPath);
    // A name set by hand after loading, to see whether a refused switch touches it.
    table.SetName(0x020, "Earlier name");
    for (const std::string* picked : {&brokenPath, &missingPath}) {
        SCOPED_TRACE(*picked);
        EXPECT_FALSE(SwitchKeyNames(table, defaultPath, *picked));
        EXPECT_EQ(table.Name(0x020), "Earlier name");
        EXPECT_EQ(table.Name(0x0B3), "Play");
        EXPECT_EQ(table.KeyboardName(), "Chosen 105");
    }
}

TEST_F(KeyListLoading, SwitchingStartsFromTheDefaultAlone) {
    KeyNameTable table;
    LoadKeyNames(table, defaultPath, &chosenPath);
    table.SetName(0x020, "Earlier name");
    // Uses bare \n line ends, unlike the other lists, so the loader must accept those too.
    const std::string otherPath = files.Write("other.txt", "[Other]\n0x015E=Off\n");
    ASSERT_TRUE(SwitchKeyNames(table, defaultPath, otherPath));
    EXPECT_EQ(table.Name(0x020), ""); // names of the earlier lists are gone
    EXPECT_EQ(table.Name(0x165), "");
    EXPECT_EQ(table.Name(0x0B3), "Play/Pause"); // the default's again
    EXPECT_EQ(table.Name(0x15E), "Off");        // the picked list over the default
    EXPECT_EQ(table.KeyboardName(), "Other");
}

} // namespace
} // namespace kv
