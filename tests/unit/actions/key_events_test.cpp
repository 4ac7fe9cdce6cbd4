// Key strokes for a layout, modifier changes with the neutralising Control tap, and event records.

#include "actions/output/key_events.h"
#include "fake_layout.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using test::FakeLayout;

// Key strokes are {virtual key, scan code, extended, release}; Down and Up differ only in the last
// field.
KeyStroke Down(uint8_t vk, uint8_t scan, bool extended = false) {
    return {vk, scan, extended, false};
}
KeyStroke Up(uint8_t vk, uint8_t scan, bool extended = false) {
    return {vk, scan, extended, true};
}

// Left and right Shift, Control and Alt go out as the generic virtual key. The right-hand key is
// told apart by the extended flag and, for Shift, by its own scan code. Both Windows keys keep
// their own virtual key and are extended.
TEST(KeyStrokeTest, SpecificModifiersGoOutAsTheGenericKeyWithTheirOwnScanCode) {
    struct Case {
        uint32_t vk;
        KeyStroke expected;
    };
    const Case cases[] = {
        {vkey::kLeftShift, Down(vkey::kShift, 0x2A)},
        {vkey::kRightShift, Down(vkey::kShift, 0x36, true)},
        {vkey::kLeftControl, Down(vkey::kControl, 0x1D)},
        {vkey::kRightControl, Down(vkey::kControl, 0x1D, true)},
        {vkey::kLeftMenu, Down(vkey::kMenu, 0x38)},
        {vkey::kRightMenu, Down(vkey::kMenu, 0x38, true)},
        {vkey::kLeftWin, Down(vkey::kLeftWin, 0x5B, true)},
        {vkey::kRightWin, Down(vkey::kRightWin, 0x5C, true)},
        {'A', Down('A', 0x1E)},
        {vkey::kInsert, Down(vkey::kInsert, 0x52)},
    };
    const FakeLayout layout;
    for (const Case& c : cases) {
        EXPECT_EQ(MakeKeyStroke(c.vk, true, layout), c.expected) << std::hex << c.vk;
        // The release matches the press except for the release flag.
        KeyStroke up = c.expected;
        up.release = true;
        EXPECT_EQ(MakeKeyStroke(c.vk, false, layout), up) << std::hex << c.vk;
    }
}

// From everything held, releases come in this order: left Control, Alt, Shift; right Control, Alt,
// Shift; then left and right Windows. Strokes follow only the side-specific bits, so the generic
// bits alone send nothing. In the last case Shift is released before right Alt is pressed.
TEST(ChangeModifiersTest, PressesAndReleasesInTheFixedOrder) {
    struct Case {
        const char* name;
        uint32_t from;
        uint32_t to;
        KeyStrokes expected;
    };
    const Case cases[] = {
        {"nothing changes", 0x0603, 0x0603, {}},
        {"press left Shift", 0, held::kPressShift, {Down(vkey::kShift, 0x2A)}},
        {"release all from everything",
         held::kAll,
         0,
         {Up(vkey::kControl, 0x1D), Up(vkey::kMenu, 0x38), Up(vkey::kShift, 0x2A),
          Up(vkey::kControl, 0x1D, true), Up(vkey::kMenu, 0x38, true), Up(vkey::kShift, 0x36, true),
          Up(vkey::kLeftWin, 0x5B, true), Up(vkey::kRightWin, 0x5C, true)}},
        {"generic bits alone change nothing", 0, held::kShift | held::kControl | held::kAlt, {}},
        {"press Control+Shift again",
         0,
         held::kControl | held::kShift | held::kLeftControl | held::kRightShift,
         {Down(vkey::kControl, 0x1D), Down(vkey::kShift, 0x36, true)}},
        {"Shift to right Alt",
         held::kPressShift,
         held::kAlt | held::kRightAlt,
         {Up(vkey::kShift, 0x2A), Down(vkey::kMenu, 0x38, true)}},
    };
    const FakeLayout layout;
    for (const Case& c : cases) {
        KeyStrokes out;
        ChangeModifiers(c.from, c.to, layout, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// The last argument is the real key state; with the flag set, left Control is not really down, so
// only Shift's release goes out.
TEST(ChangeModifiersTest, OnlyIfHeldLeavesOutKeysWhoseRealStateDiffers) {
    const FakeLayout layout;
    KeyStrokes out;
    // From "left Control and left Shift held" to nothing, but only Shift is really down.
    ChangeModifiers(held::kLeftControl | held::kLeftShift, 0, layout, out, true, held::kLeftShift);
    EXPECT_EQ(out, KeyStrokes{Up(vkey::kShift, 0x2A)});
}

// Alt and Windows releases come after one Control press and release, while Shift and Control
// releases do not. In the last case the tap comes first, then Shift, then right Windows.
TEST(ReleaseHeldModifiersTest, AltAndWindowsKeysAreReleasedBehindAControlPress) {
    struct Case {
        const char* name;
        uint32_t heldNow;
        KeyStrokes expected;
    };
    const Case cases[] = {
        {"nothing held", 0, {}},
        {"Control+Shift", 0x0503, {Up(vkey::kControl, 0x1D), Up(vkey::kShift, 0x2A)}},
        {"left Alt",
         held::kAlt | held::kLeftAlt,
         {Down(vkey::kControl, 0x1D), Up(vkey::kControl, 0x1D), Up(vkey::kMenu, 0x38)}},
        {"right Windows and Shift",
         held::kWin | held::kRightWin | held::kShift | held::kLeftShift,
         {Down(vkey::kControl, 0x1D), Up(vkey::kControl, 0x1D), Up(vkey::kShift, 0x2A),
          Up(vkey::kRightWin, 0x5C, true)}},
    };
    const FakeLayout layout;
    for (const Case& c : cases) {
        KeyStrokes out;
        ReleaseHeldModifiers(c.heldNow, layout, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// `passed` is what the output left held and `user` is what the user holds. Keys the user still
// holds are pressed again, and keys the user let go of are released, Alt and Windows behind a
// Control tap.
TEST(MatchModifiersTest, BringsWhatPassedToWhatTheUserHolds) {
    const FakeLayout layout;
    const KeyStroke ctrlDown = Down(vkey::kControl, 0x1D);
    const KeyStroke ctrlUp = Up(vkey::kControl, 0x1D);
    const KeyStroke altDown = Down(vkey::kMenu, 0x38);
    const KeyStroke altUp = Up(vkey::kMenu, 0x38);
    const KeyStroke shiftUp = Up(vkey::kShift, 0x2A);
    const KeyStroke winUp = Up(vkey::kLeftWin, 0x5B, true);
    constexpr uint32_t kCtrl = held::kControl | held::kLeftControl;
    constexpr uint32_t kAlt = held::kAlt | held::kLeftAlt;
    constexpr uint32_t kShift = held::kShift | held::kLeftShift;
    constexpr uint32_t kWin = held::kWin | held::kLeftWin;
    struct Case {
        const char* name;
        uint32_t passed;
        uint32_t user;
        KeyStrokes expected;
    };
    // In the fifth case the tap's Control press is sent but not its release, because the user
    // holds Control; Control stays down as the user has it.
    const Case cases[] = {
        {"the same: nothing to send", kCtrl | kAlt, kCtrl | kAlt, {}},
        {"released by the output, still held: pressed again", 0, kCtrl | kAlt, {ctrlDown, altDown}},
        {"released by the output and by the user: nothing", 0, 0, {}},
        {"held through the output, let go of meanwhile: released behind a Control tap",
         kCtrl | kAlt,
         0,
         {ctrlDown, ctrlUp, altUp}},
        {"left down by the output, Control held by the user: Control stays", kCtrl | kAlt, kCtrl, {ctrlDown, altUp}},
        {"a Windows key left down alone", kWin, 0, {ctrlDown, ctrlUp, winUp}},
        {"Shift left down: released without a tap", kShift, 0, {shiftUp}},
        {"only part still held", 0, kShift, {Down(vkey::kShift, 0x2A)}},
        {"generic bits alone change nothing", held::kControl | held::kAlt, 0, {}},
    };
    for (const Case& c : cases) {
        KeyStrokes out;
        MatchModifiers(c.passed, c.user, layout, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// For Down('A', 0x1E), paramL is 0x1E << 8 | 0x41 = 0x1E41 and paramH is 1; an extended stroke
// also sets 0x8000 in paramH.
TEST(EventRecordTest, KeyStrokesBecomeJournalRecordsAndBack) {
    const KeyStroke strokes[] = {Down('A', 0x1E), Up(vkey::kShift, 0x36, true),
                                 Down(vkey::kLeftWin, 0x5B, true)};
    for (const KeyStroke& s : strokes) {
        const EventMsg record = ToEventRecord(s, 1234);
        EXPECT_EQ(record.message, s.release ? kMsgKeyUp : kMsgKeyDown);
        EXPECT_EQ(record.paramL, static_cast<uint32_t>(s.scan) << 8 | s.virtualKey);
        EXPECT_EQ(record.paramH, s.extended ? 0x8001u : 1u);
        EXPECT_EQ(record.time, 1234u);
        EXPECT_EQ(record.hwnd, 0u);
        EXPECT_TRUE(IsKeyRecord(record));
        // Converting back gives the same stroke, so the round trip loses nothing.
        EXPECT_EQ(FromEventRecord(record), s);
    }
    // A system key record holds the scan code in paramH: no extended flag can be read from it.
    const EventMsg system{kMsgSysKeyUp, 0x1245, 0x8012, 0, 0};
    // paramL 0x1245 gives scan 0x12 and key 0x45 ('E'); the 0x8000 in paramH does not make this
    // stroke extended.
    EXPECT_EQ(FromEventRecord(system), Up('E', 0x12));
    EXPECT_FALSE(IsKeyRecord(EventMsg{0x200, 0, 0, 0, 0}));
}

} // namespace
} // namespace kv
