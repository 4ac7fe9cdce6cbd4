// Hotkey texts with the system's key names. The names depend on the keyboard layout (under Wine they are
// X key names), so every expectation is built from what GetKeyNameText gives for the key.

#include "macros/keynames/hotkey_text.h"
#include "macros/keynames/keyboard_names_win.h"

#include "../../unit/keynames/fake_key_strings.h"
#include "../../unit/keynames/temp_files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace kv {
namespace {

// GetKeyNameText takes the scan code in bits 16-23 and the extended flag in bit 24. For example,
// VK_RETURN with extended set asks for the keypad Enter's name. A zero length gives an empty
// string.
std::string SystemKeyName(UINT virtualKey, bool extended) {
    const LONG param =
        static_cast<LONG>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC) << 16 | (extended ? 1u << 24 : 0u));
    char buffer[128] = {};
    const int length = GetKeyNameTextA(param, buffer, static_cast<int>(sizeof buffer));
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

class SystemHotkeyText : public testing::Test {
protected:
    // The modifier names come from the active layout, so each test builds its expected texts from
    // them.
    void SetUp() override {
        ctrl = SystemKeyName(VK_CONTROL, false);
        shift = SystemKeyName(VK_SHIFT, false);
        alt = SystemKeyName(VK_MENU, false);
        // Order and separators can only be told apart by distinct, non-empty names.
        ASSERT_FALSE(ctrl.empty());
        ASSERT_FALSE(shift.empty());
        ASSERT_FALSE(alt.empty());
        ASSERT_NE(ctrl, shift);
        ASSERT_NE(shift, alt);
        ASSERT_NE(ctrl, alt);
    }

    KeyNameTable custom;
    test::FakeKeyStrings strings;
    // Declared after custom and strings, which it refers to, so those are constructed first.
    HotkeyNamer namer{custom, SystemKeyboard(), strings};
    std::string ctrl, shift, alt;
};

TEST_F(SystemHotkeyText, ModifiersInTheOrderControlShiftAltWindows) {
    const std::string f5 = SystemKeyName(VK_F5, false);
    ASSERT_FALSE(f5.empty());
    const std::string win = strings.Load(kStrWindowsModifier);
    const uint16_t all = kHotkeyShift | kHotkeyControl | kHotkeyAlt | kHotkeyWin;

    // The modifiers come out as Control, Shift, Alt, Windows, whatever the bit order. The last
    // argument picks " + " over "+" as the separator.
    EXPECT_EQ(namer.HotkeyText({VK_F5, all}, false), ctrl + "+" + shift + "+" + alt + "+" + win + "+" + f5);
    EXPECT_EQ(namer.HotkeyText({VK_F5, kHotkeyShift | kHotkeyControl}, true),
              ctrl + " + " + shift + " + " + f5);
    EXPECT_EQ(namer.HotkeyText({VK_F5, kHotkeyAlt | kHotkeyShift}, false), shift + "+" + alt + "+" + f5);
    // With key 0 the text ends in the separator.
    EXPECT_EQ(namer.HotkeyText({0, kHotkeyControl | kHotkeyAlt}, false), ctrl + "+" + alt + "+");
    EXPECT_EQ(namer.HotkeyText({'A', 0}, false), SystemKeyName('A', false));
}

TEST_F(SystemHotkeyText, ExtendedEnterHasItsOwnName) {
    const std::string enter = SystemKeyName(VK_RETURN, false);
    const std::string keypadEnter = SystemKeyName(VK_RETURN, true);
    ASSERT_FALSE(enter.empty());
    ASSERT_FALSE(keypadEnter.empty());
    EXPECT_NE(enter, keypadEnter);

    // kHotkeyExtended selects the keypad Enter name.
    EXPECT_EQ(namer.HotkeyText({VK_RETURN, kHotkeyAlt | kHotkeyExtended}, false), alt + "+" + keypadEnter);
    EXPECT_EQ(namer.HotkeyText({VK_RETURN, kHotkeyAlt}, false), alt + "+" + enter);
}

TEST_F(SystemHotkeyText, KeysTheSystemDoesNotNameComeFromResourceStrings) {
    EXPECT_EQ(namer.HotkeyText({VK_LWIN, kHotkeyControl}, false),
              ctrl + "+" + strings.Load(kStrLeftWindowsKey));
    EXPECT_EQ(namer.HotkeyText({VK_RWIN, 0}, false), strings.Load(kStrRightWindowsKey));
    // A code with 0xFF in the low byte is named by its high byte in hex: 0x65FF gives "Scan 65".
    EXPECT_EQ(namer.HotkeyText({0x65FF, kHotkeyShift}, false), shift + "+Scan 65");
    // 0xE8 is unassigned: no layout has a key for it.
    ASSERT_EQ(MapVirtualKeyA(0xE8, MAPVK_VK_TO_VSC), 0u);
    // When the system gives no name, the fallback is "Key 0x" followed by the code in hex.
    EXPECT_EQ(namer.HotkeyText({0xE8, 0}, false),
              SystemKeyName(0xE8, false).empty() ? "Key 0xE8" : SystemKeyName(0xE8, false));
}

TEST_F(SystemHotkeyText, NamesFromAKeyListReplaceTheSystems) {
    const std::string f5 = SystemKeyName(VK_F5, false);
    ASSERT_FALSE(f5.empty());
    const std::string playPauseBefore = namer.HotkeyText({VK_MEDIA_PLAY_PAUSE, kHotkeyControl}, false);
    EXPECT_EQ(namer.HotkeyText({VK_F5, kHotkeyAlt}, false), alt + "+" + f5);

    test::TempFiles files;
    const std::string programFolder = files.PathOf("");
    // The default list lies under Keyboards in the program folder. The chosen list is read after
    // it, and its name for 0x0074 replaces the default's "Not this".
    files.Write("Keyboards/default.txt", "[Defaults]\r\n0x00B3=Play it\r\n0x0074=Not this\r\n");
    const std::string chosen = files.Write("chosen.txt", "[Chosen]\r\n0x0074=Reload\r\n");
    LoadKeyNames(custom, DefaultKeyListPath(programFolder), &chosen);

    EXPECT_EQ(namer.HotkeyText({VK_MEDIA_PLAY_PAUSE, kHotkeyControl}, false), ctrl + "+Play it");
    EXPECT_NE(namer.HotkeyText({VK_MEDIA_PLAY_PAUSE, kHotkeyControl}, false), playPauseBefore);
    EXPECT_EQ(namer.HotkeyText({VK_F5, kHotkeyAlt}, false), alt + "+Reload");
    // A custom name applies both with and without kHotkeyExtended.
    EXPECT_EQ(namer.HotkeyText({VK_F5, kHotkeyAlt | kHotkeyExtended}, false), alt + "+Reload");
}

// The program folder's default list names the multimedia keys, whatever the layout calls them.
TEST_F(SystemHotkeyText, ShippedDefaultListNamesTheMediaKeys) {
    // KV_DIST_DIR names the folder that holds the shipped list; without it the test skips.
    const char* dist = std::getenv("KV_DIST_DIR");
    if (dist == nullptr) {
        GTEST_SKIP() << "KV_DIST_DIR is not set (run through ctest)";
    }
    const std::string defaultPath = DefaultKeyListPath(dist);
    const std::optional<KeyList> shipped = ReadKeyListFile(defaultPath);
    ASSERT_TRUE(shipped.has_value()) << defaultPath;
    LoadKeyNames(custom, defaultPath, nullptr);
    for (const uint16_t key : {VK_VOLUME_MUTE, VK_MEDIA_PLAY_PAUSE, VK_BROWSER_BACK, VK_LAUNCH_MAIL}) {
        SCOPED_TRACE(key);
        std::string named;
        // There is no break, so when a code is listed twice, the last entry is the name the text
        // is expected to use.
        for (const KeyListEntry& entry : shipped->keys) {
            if (entry.code == key) {
                named = entry.name;
            }
        }
        ASSERT_FALSE(named.empty());
        EXPECT_EQ(namer.HotkeyText({key, kHotkeyControl}, false), ctrl + "+" + named);
    }
}

} // namespace
} // namespace kv
