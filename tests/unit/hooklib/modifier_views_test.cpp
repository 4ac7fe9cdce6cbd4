// The hook's two views of the modifier keys: what passed on to the system and what the user holds.

#include "hook_protocol.h"
#include "injection_tags.h"
#include "modifier_views.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvhook {
namespace {

// One key event for ModifierViews. own steps are injected with kInjectTagOrdinary, and passed
// tells Note whether the hook let the event through.
struct Step {
    std::uint32_t vk;
    std::uint32_t scan;
    bool extended;
    bool released;
    bool own;    // the program's own output (tagged)
    bool passed; // the hook let it through
};

KeyEvent EventOf(const Step& s) {
    KeyEvent e;
    e.vk = s.vk;
    e.scan = s.scan;
    e.extended = s.extended;
    e.released = s.released;
    e.injected = s.own;
    e.extra = s.own ? kInjectTagOrdinary : 0;
    return e;
}

// Passed follows every event that got through, own output included. User ignores own output but
// does take the user's releases, even swallowed ones.
TEST(ModifierViewsTest, FollowTheUserAndTheSystemApart) {
    using namespace modword;
    constexpr std::uint32_t kCtrlL = kControl | kLeftControl;
    constexpr std::uint32_t kAltL = kAlt | kLeftAlt;
    struct Case {
        const char* name;
        std::uint32_t seed;
        std::vector<Step> steps;
        std::uint32_t passed;
        std::uint32_t user;
    };
    // Generic codes 0x10, 0x11 and 0x12 are sided by scan 0x36 for right Shift and by the extended
    // flag for Control and Alt. A side's release clears the generic bit only when no other side is
    // down.
    const Case cases[] = {
        {"the user's Control and Alt", 0,
         {{0xA2, 0x1D, false, false, false, true}, {0xA4, 0x38, false, false, false, true}},
         kCtrlL | kAltL, kCtrlL | kAltL},
        {"released by the output while the user holds them", 0,
         {{0xA2, 0x1D, false, false, false, true},
          {0xA4, 0x38, false, false, false, true},
          {0x11, 0x1D, false, true, true, true},
          {0x12, 0x38, false, true, true, true}},
         0, kCtrlL | kAltL},
        {"the user lets go during the output", kCtrlL,
         {{0x11, 0x1D, false, true, true, true}, {0xA2, 0x1D, false, true, false, true}}, 0, 0},
        {"a press the output adds is not the user's", 0, {{0x10, 0x2A, false, false, true, true}},
         kShift | kLeftShift, 0},
        {"a swallowed release leaves the key down for the system only", kAltL,
         {{0xA4, 0x38, false, true, false, false}}, kAltL, 0},
        {"generic codes are told apart: right Shift by scan code, right Control and Alt by the extended flag", 0,
         {{0x10, 0x36, false, false, false, true},
          {0x11, 0x1D, true, false, false, true},
          {0x12, 0x38, true, false, false, true}},
         kShift | kRightShift | kControl | kRightControl | kAlt | kRightAlt,
         kShift | kRightShift | kControl | kRightControl | kAlt | kRightAlt},
        {"one Control up leaves the other's generic bit", kControl | kLeftControl | kRightControl,
         {{0xA3, 0x1D, true, true, false, true}}, kCtrlL, kCtrlL},
        {"Windows keys and ordinary keys", 0,
         {{0x5C, 0x5C, true, false, false, true}, {0x41, 0x1E, false, false, false, true}},
         kWin | kRightWin, kWin | kRightWin},
    };
    for (const Case& c : cases) {
        ModifierViews views;
        // The one-Control-up row only ends with kCtrlL in User if Seed starts the user view from
        // the seed as well as the passed one.
        views.Seed(c.seed);
        for (const Step& s : c.steps) {
            views.Note(EventOf(s), s.passed);
        }
        EXPECT_EQ(views.Passed(), c.passed) << c.name;
        EXPECT_EQ(views.User(), c.user) << c.name;
    }
}

TEST(ModifierViewsTest, HotkeyModifiersOfAWord) {
    using namespace modword;
    EXPECT_EQ(HotkeyModifiersOf(0), 0u);
    // Sided bits fall away and the generic ones map to kMod bits: Control and Alt give kModControl
    // | kModAlt.
    EXPECT_EQ(HotkeyModifiersOf(kControl | kLeftControl | kAlt | kRightAlt), kModControl | kModAlt);
    EXPECT_EQ(HotkeyModifiersOf(kShift | kWin), kModShift | kModWin);
}

} // namespace
} // namespace kvhook
