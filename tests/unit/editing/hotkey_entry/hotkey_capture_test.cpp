/*
 * Drives HotkeyCapture through scripted key messages and checks the hotkey it ends with and how
 * many steps asked for a notification. Each Step becomes one OnKey call, with KeyMessageFlags
 * built from its scan code, extended bit and release. A sequence may end with OnCaptureEnd to
 * model focus leaving. Separate tests cover translating a system hotkey message, taking a ready
 * combination while a Windows key is pending, packing, which keys the hook lets through, and how
 * the held-modifier word follows presses and releases.
 */
#include "editing/hotkey_entry/hotkey_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

// Virtual keys and held-modifier words as the system reports them.
constexpr uint32_t kBack = 0x08, kShift = 0x10, kControl = 0x11, kMenu = 0x12, kInsert = 0x2D, kDelete = 0x2E,
                   kLWin = 0x5B, kRWin = 0x5C, kF5 = 0x74, kLShift = 0xA0, kRControl = 0xA3;
// Held words keep the generic modifier in the low byte and a side in the high byte. These are the
// left-hand words; HeldAfterEvent's cases show the right sides as 0x0800 for Control, 0x2000 for
// Shift and 0x8000 for Windows.
constexpr uint32_t kHeldShift = 0x0401, kHeldControl = 0x0102, kHeldAlt = 0x0204, kHeldLWin = 0x4010;

// One key message: the key, press or release, the held-modifier word at that moment, scan and extended.
struct Step {
    uint32_t key;
    bool released;
    uint32_t held;
    // Scan code and extended bit default to zero and false, so most steps give only key, release
    // and held word; a zero scan code matters for a key without a virtual key code.
    uint32_t scan = 0;
    bool extended = false;
};

// One scripted case, replayed on a fresh capture: the steps run in order, then OnCaptureEnd if
// focusLeavesAtEnd is set, and then the final Value and the notification count are compared.
struct Sequence {
    std::string name;
    std::vector<Step> steps;
    bool focusLeavesAtEnd;
    Hotkey expected;
    int notifications; // steps that asked for the conflict check and change notification
};

class HotkeyCaptureSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(HotkeyCaptureSequence, EndsWithTheExpectedValue) {
    const Sequence& sequence = GetParam();
    HotkeyCapture capture;
    int notifications = 0;
    for (const Step& step : sequence.steps) {
        // KeyMessageFlags folds the scan code, extended bit and release into the single flags word
        // that OnKey takes beside the key and the held word.
        const CaptureResult result =
            capture.OnKey(step.key, KeyMessageFlags(step.scan, step.extended, step.released), step.held);
        // Only steps whose result asks for notification are counted; in CtrlAltKThenReleases, six
        // messages make one.
        notifications += result.notify ? 1 : 0;
    }
    // Leaving focus drops a value made only of modifiers: without it, SidedModifierKeysOnlyModify
    // keeps Shift and Control with key 0, while the sequences that leave end at {0, 0}.
    if (sequence.focusLeavesAtEnd) {
        capture.OnCaptureEnd();
    }
    EXPECT_EQ(capture.Value(), sequence.expected)
        << "got key " << std::hex << capture.Value().key << " modifiers " << capture.Value().modifiers;
    EXPECT_EQ(notifications, sequence.notifications);
}

// The generator lambda turns each sequence's name into the test name, so names must stay unique
// identifiers. Worked case: in CtrlAltKThenReleases, the K press with Control and Alt held gives
// 'K' with both modifier bits and the one notification. A Windows key is caught alone only if
// nothing is pressed before its release. It then keeps the other held modifiers, drops the Windows
// bit and adds kHotkeyExtended.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HotkeyCaptureSequence,
    ::testing::Values(
        Sequence{"ModifiersAloneThenLeaving",
                 {{kControl, false, kHeldControl},
                  {kControl, true, 0},
                  {kMenu, false, kHeldAlt},
                  {kMenu, true, 0}},
                 true,
                 {0, 0},
                 0},
        Sequence{"ModifiersHeldWhenLeavingAreNotKept",
                 {{kControl, false, kHeldControl}, {kShift, false, kHeldControl | kHeldShift}},
                 true,
                 {0, 0},
                 0},
        Sequence{"CtrlAltKThenReleases",
                 {{kControl, false, kHeldControl},
                  {kMenu, false, kHeldControl | kHeldAlt},
                  {'K', false, kHeldControl | kHeldAlt, 0x25},
                  {'K', true, kHeldControl | kHeldAlt, 0x25},
                  {kMenu, true, kHeldControl},
                  {kControl, true, 0}},
                 true,
                 {'K', kHotkeyControl | kHotkeyAlt},
                 1},
        Sequence{"ExtendedKeySetsTheExtendedBit",
                 {{kShift, false, kHeldShift}, {kInsert, false, kHeldShift, 0x52, true}, {kShift, true, 0}},
                 false,
                 {kInsert, kHotkeyShift | kHotkeyExtended},
                 1},
        Sequence{"LeftWindowsKeyAlone", {{kLWin, false, kHeldLWin}, {kLWin, true, 0}}, false, {kLWin, kHotkeyExtended}, 1},
        Sequence{"WindowsKeyAloneKeepsHeldShiftButNotTheWindowsBit",
                 {{kShift, false, kHeldShift}, {kRWin, false, kHeldShift | 0x8010}, {kRWin, true, kHeldShift | 0x8010}},
                 false,
                 {kRWin, kHotkeyShift | kHotkeyExtended},
                 1},
        Sequence{"WindowsKeyWithAKeyBetweenIsNotCaughtAlone",
                 {{kLWin, false, kHeldLWin}, {'E', false, kHeldLWin, 0x12}, {'E', true, kHeldLWin}, {kLWin, true, 0}},
                 false,
                 {'E', kHotkeyWin},
                 1},
        Sequence{"DeleteOnEmptyIsTheKey", {{kDelete, false, 0, 0x53, true}, {kDelete, true, 0}}, false, {kDelete, 0}, 1},
        Sequence{"DeleteAgainClears",
                 {{kDelete, false, 0}, {kDelete, true, 0}, {kDelete, false, 0}, {kDelete, true, 0}},
                 false,
                 {0, 0},
                 1},
        Sequence{"BackspaceClearsACaughtCombination",
                 {{kF5, false, kHeldControl}, {kF5, true, kHeldControl}, {kBack, false, 0}},
                 false,
                 {0, 0},
                 1},
        Sequence{"CtrlDeleteOnAHeldKeyIsACombination",
                 {{'A', false, 0}, {kDelete, false, kHeldControl, 0x53, true}},
                 false,
                 {kDelete, kHotkeyControl | kHotkeyExtended},
                 2},
        Sequence{"KeyWithoutVirtualKeyCodeKeepsItsScanCode", {{0xFF, false, 0, 0x6A}}, false, {0x6AFF, 0}, 1},
        Sequence{"KeyWithoutVirtualKeyOrScanCodeIsNotCaught", {{0xFF, false, 0, 0}}, false, {0, 0}, 0},
        Sequence{"SidedModifierKeysOnlyModify",
                 {{kLShift, false, kHeldShift}, {kRControl, false, kHeldShift | 0x0802}},
                 false,
                 {0, kHotkeyShift | kHotkeyControl},
                 0},
        Sequence{"ANewPressStartsANewCapture",
                 {{'K', false, kHeldControl}, {'K', true, 0}, {kShift, false, kHeldShift}},
                 true,
                 {0, 0},
                 1}),
    [](const ::testing::TestParamInfo<Sequence>& p) { return p.param.name; });

TEST(HotkeyCaptureTest, HotkeyMessageTranslatesTheSystemModifiers) {
    struct Case {
        uint32_t lParam;
        Hotkey expected;
    };
    // lParam holds the key in its high word and the system's modifier flags in its low word. The
    // cases pair 0x08 with kHotkeyWin, 0x01|0x02|0x04 with Alt, Control and Shift together, and
    // 0x10 with kHotkeyExtended. A key word such as 0x6AFF, which carries a scan code above the
    // key byte, comes through whole.
    const Case cases[] = {
        {'E' << 16 | 0x08, {'E', kHotkeyWin}},
        {0x74 << 16 | 0x01 | 0x02 | 0x04, {0x74, kHotkeyAlt | kHotkeyControl | kHotkeyShift}},
        {0x6AFFu << 16 | 0x10, {0x6AFF, kHotkeyExtended}},
        {'Q' << 16 | 0xE0 | 0x02, {'Q', kHotkeyControl}}, // bits beyond the five are never stored
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HotkeyCapture::FromHotkeyMessage(c.lParam), c.expected) << std::hex << c.lParam;
    }
}

// The left Windows press leaves a lone-Windows capture pending. Take then stores Win+E, and the
// later Windows release must keep that value instead of catching the Windows key alone, as
// LeftWindowsKeyAlone does.
TEST(HotkeyCaptureTest, TakenCombinationEndsAPendingWindowsKey) {
    HotkeyCapture capture;
    capture.OnKey(kLWin, KeyMessageFlags(0, true, false), kHeldLWin);
    capture.Take(HotkeyCapture::FromHotkeyMessage('E' << 16 | 0x08));
    capture.OnKey(kLWin, KeyMessageFlags(0, true, true), 0);
    EXPECT_EQ(capture.Value(), (Hotkey{'E', kHotkeyWin}));
}

TEST(HotkeyCaptureTest, PackedValueHasTheModifiersInTheHighWord) {
    HotkeyCapture capture;
    // Flags 0 is a press with no scan code. F5 with Control and Shift packs as key 0x74 in the low
    // word, with the two modifier bits, together 3, in the high word.
    capture.OnKey(kF5, 0, kHeldControl | kHeldShift);
    EXPECT_EQ(capture.Value().Pack(), 0x00030074u);
}

TEST(HotkeyCaptureTest, HookPassesOnlyModifiersAndTab) {
    // Tab, the generic modifiers, both Windows keys and the sided modifiers 0xA0 to 0xA5 pass.
    // 0xA6, just past them, and every other key in the second list is held back.
    for (uint32_t key : {0x09u, kShift, kControl, kMenu, kLWin, kRWin, 0xA0u, 0xA1u, 0xA2u, 0xA3u, 0xA4u, 0xA5u}) {
        EXPECT_TRUE(HookPassesKey(key)) << key;
    }
    for (uint32_t key : {0x0Du, 0x1Bu, 0x20u, 'K' + 0u, kDelete, 0x73u, 0x5Du, 0xA6u, 0xFFu}) {
        EXPECT_FALSE(HookPassesKey(key)) << key;
    }
}

TEST(HotkeyCaptureTest, HeldAfterEventFollowsModifierPressesAndReleases) {
    struct Case {
        uint32_t held;
        uint32_t key;
        bool released;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0xA2, false, 0x0102},                 // left Control pressed
        {0, kControl, false, 0x0102},             // generic Control stands for the left one
        {0x0102, 0xA2, true, 0},                  // and released
        {0x0102 | 0x0800, 0xA2, true, 0x0802},    // right Control still holds Control
        {0x0401 | 0x2000, kShift, true, 0},       // generic release lets go of both sides
        {0x0204, kRWin, false, 0x0204 | 0x8010},  // right Windows key
        {0x4010, kLWin, true, 0},
        {0x0102, 'K', false, 0x0102},             // other keys change nothing
    };
    // Each case starts from its held word, applies one press or release and compares the whole
    // resulting word, so side bits are checked as strictly as generic ones.
    for (const Case& c : cases) {
        EXPECT_EQ(HeldAfterEvent(c.held, c.key, c.released), c.expected)
            << std::hex << c.held << " " << c.key << " " << c.released;
    }
}

} // namespace
} // namespace kv
