/*
 * Checks HotkeyNamer::HotkeyText, which turns a Hotkey (a key code plus kHotkey modifier bits)
 * into display text. It draws on three sources: custom names in a KeyNameTable, key names the
 * layout gives by scan code and extended flag, and format strings from the resource strings.
 * FakeKeyboard supplies a small layout and FakeKeyStrings the formats. The fixture builds the
 * namer over all three, so a test can change custom names or formats before calling HotkeyText.
 */
#include "macros/keynames/hotkey_text.h"

#include "fake_key_strings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace kv {
namespace {

// A small keyboard layout: scan codes of a few virtual keys and names by scan code and extended flag.
class FakeKeyboard final : public IKeyboardNames {
public:
    // Unknown virtual keys map to scan 0 and unknown names to empty text, which makes the namer
    // fall back to the "Key 0x%1" format.
    uint32_t ScanCode(uint32_t virtualKey) const override {
        const auto found = scanCodes.find(virtualKey);
        return found == scanCodes.end() ? 0 : found->second;
    }
    // The extended flag is part of the lookup key, so 0x1C names "Enter" plain and "Num Enter"
    // extended.
    std::string KeyName(uint32_t scanCode, bool extended) const override {
        const auto found = names.find({scanCode, extended});
        return found == names.end() ? std::string() : found->second;
    }

    std::map<uint32_t, uint32_t> scanCodes = {
        {0x10, 0x2A}, {0x11, 0x1D}, {0x12, 0x38}, {0x74, 0x3F}, {0x0D, 0x1C}, {0x5B, 0x5B}, {0x41, 0x1E},
    };
    std::map<std::pair<uint32_t, bool>, std::string> names = {
        {{0x2A, false}, "Shift"}, {{0x1D, false}, "Ctrl"},     {{0x1D, true}, "Right Ctrl"},
        {{0x38, false}, "Alt"},   {{0x38, true}, "Right Alt"}, {{0x3F, false}, "F5"},
        {{0x1C, false}, "Enter"}, {{0x1C, true}, "Num Enter"}, {{0x5B, true}, "Layout Win"},
        {{0x1E, false}, "A"},
    };
};

constexpr uint16_t kShift = kHotkeyShift;
constexpr uint16_t kCtrl = kHotkeyControl;
constexpr uint16_t kAlt = kHotkeyAlt;
constexpr uint16_t kExt = kHotkeyExtended;
constexpr uint16_t kWin = kHotkeyWin;

class HotkeyTextTest : public testing::Test {
protected:
    KeyNameTable custom;
    FakeKeyboard keyboard;
    test::FakeKeyStrings strings;
    HotkeyNamer namer{custom, keyboard, strings};
};

struct TextCase {
    const char* label;
    Hotkey hotkey;
    bool spaced;
    const char* expected;
};

TEST_F(HotkeyTextTest, ModifiersInFixedOrderThenTheKey) {
    // Modifiers always come in the order Ctrl, Shift, Alt, Win, joined by "+" or " + ". kExt
    // affects only the key's own lookup. Key 0 leaves the modifiers with a trailing separator. A
    // code with low byte 0xFF is named by its scan byte (0x65FF gives "Scan 65"), and the Windows
    // keys use the resource names, never the layout's.
    const TextCase cases[] = {
        {"Control+Shift", {0x74, kShift | kCtrl}, false, "Ctrl+Shift+F5"},
        {"every modifier", {0x74, kWin | kAlt | kShift | kCtrl}, false, "Ctrl+Shift+Alt+Win+F5"},
        {"spaced", {0x74, kCtrl | kAlt}, true, "Ctrl + Alt + F5"},
        {"no modifiers", {0x41, 0}, false, "A"},
        {"extended key looked up as such", {0x41, kExt}, false, "Key 0x41"},
        {"extended names the keypad Enter", {0x0D, kAlt | kExt}, false, "Alt+Num Enter"},
        {"main Enter", {0x0D, kAlt}, false, "Alt+Enter"},
        {"modifiers are never extended", {0x0D, kCtrl | kAlt | kExt}, false, "Ctrl+Alt+Num Enter"},
        {"modifiers alone end with the separator", {0, kCtrl | kAlt}, false, "Ctrl+Alt+"},
        {"spaced modifiers alone", {0, kShift}, true, "Shift + "},
        {"nothing", {0, 0}, false, ""},
        {"key without virtual-key code", {0x65FF, kCtrl}, false, "Ctrl+Scan 65"},
        {"left Windows key", {0x5B, kCtrl}, false, "Ctrl+Left Win"},
        {"right Windows key", {0x5C, kWin}, false, "Win+Right Win"},
        {"Windows key ignores the layout", {0x5B, kExt}, false, "Left Win"},
        {"key the layout cannot name", {0xE8, kShift}, false, "Shift+Key 0xE8"},
        {"unused modifier bits", {0x74, 0xFFE0}, false, "F5"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(namer.HotkeyText(c.hotkey, c.spaced), c.expected);
    }
}

TEST_F(HotkeyTextTest, CustomNamesReplaceTheKeysName) {
    // Custom names are keyed by the 9-bit code: 0x165 (0x100 plus scan 0x65) names the key written
    // 0x65FF, while virtual key 0x65 stays unnamed.
    custom.SetName(0x0B3, "Play");
    custom.SetName(0x074, "Refresh");
    custom.SetName(0x165, "Favorites");
    custom.SetName(0x05B, "Start");
    // A custom name for 0x11 renames Control only as the key, never in the modifier part.
    custom.SetName(0x011, "Control key");
    const TextCase cases[] = {
        {"key the layout cannot name", {0xB3, kCtrl}, false, "Ctrl+Play"},
        {"key the layout names", {0x74, kAlt}, false, "Alt+Refresh"},
        {"extended flag does not matter", {0x74, kAlt | kExt}, false, "Alt+Refresh"},
        {"key without virtual-key code", {0x65FF, 0}, false, "Favorites"},
        {"virtual-key code equal to that scan code", {0x65, 0}, false, "Key 0x65"},
        {"another scan code", {0x66FF, 0}, false, "Scan 66"},
        {"Windows key", {0x5B, 0}, false, "Start"},
        {"modifier names stay the layout's", {0x74, kCtrl}, false, "Ctrl+Refresh"},
        {"the Control key as the key", {0x11, kShift}, false, "Shift+Control key"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(namer.HotkeyText(c.hotkey, c.spaced), c.expected);
    }
}

TEST_F(HotkeyTextTest, CodesInTheFormatsAreTwoHexDigits) {
    // %1 becomes two upper-case hex digits of the code; in the scan format %2 comes out empty.
    strings.texts[kStrKeyWithoutName] = "<%1>";
    strings.texts[kStrScanCodeKey] = "[%1|%2]";
    EXPECT_EQ(namer.HotkeyText({0x07, 0}, false), "<07>");
    EXPECT_EQ(namer.HotkeyText({0xFE, 0}, false), "<FE>");
    EXPECT_EQ(namer.HotkeyText({0x00FF, 0}, false), "[00|]");
    EXPECT_EQ(namer.HotkeyText({0xABFF, 0}, false), "[AB|]");
}

} // namespace
} // namespace kv
