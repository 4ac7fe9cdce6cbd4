/*
 * Checks the main window's layout and text helpers. MainWindowAnchors picks anchor flags for a
 * control id, and MoveByAnchors then shifts or stretches a rectangle by the client area's growth.
 * The text functions split labels at slashes, cut texts to the size of system fields and split the
 * bar-separated common words.
 */
#include "shell/main_window/main_layout.h"

#include <gtest/gtest.h>

#include "resources/main_window_ids.h"
#include "shell/startup/common_words.h"

namespace kv {
namespace {

struct AnchorCase {
    int id;
    bool isStatic;
    LayoutRect expected; // from {10, 20, 110, 70} when the client grows by 30 x 40
};

// Worked example for IDC_EDIT: left and right both move by 30 (10 to 40, 110 to 140), and top and
// bottom both move by 40 (20 to 60, 70 to 110).
TEST(MainWindowLayout, ControlsFollowTheirAnchorsWhenTheWindowGrows) {
    const LayoutRect start{10, 20, 110, 70};
    const AnchorCase cases[] = {
        {IDC_TREE_LABEL, true, {10, 20, 110, 70}},     // stays where it is
        {IDC_MACRO_TREE, false, {10, 20, 140, 110}},   // stretches both ways
        {IDC_HOTKEY_TEXT, true, {40, 20, 140, 70}},    // moves right
        {IDC_DESCRIPTION, true, {40, 20, 140, 110}},   // moves right, grows down
        {IDC_EDIT, false, {40, 60, 140, 110}},         // moves to the lower right
        {IDC_AUTOSTART, false, {10, 60, 110, 110}},    // keeps its left edge, moves down
        {4711, true, {40, 20, 140, 70}},               // any other static text moves right
    };
    for (const AnchorCase& c : cases) {
        const std::optional<uint32_t> anchors = MainWindowAnchors(c.id, c.isStatic);
        ASSERT_TRUE(anchors.has_value()) << c.id;
        EXPECT_EQ(MoveByAnchors(start, *anchors, 30, 40), c.expected) << c.id;
    }
    // A non-static control with an unknown id gets no anchors, while any static one moves right.
    EXPECT_FALSE(MainWindowAnchors(4711, false).has_value()) << "unknown controls keep their place";
}

TEST(MainWindowTexts, PrefixesAndLabelsAreSplitAtTheFirstSlash) {
    EXPECT_EQ(TextAfterFirstSlash("Main/Keyvane"), "Keyvane");
    EXPECT_EQ(TextAfterFirstSlash("Keyvane"), "Keyvane");
    EXPECT_EQ(TextAfterFirstSlash("a/b/c"), "b/c");
    EXPECT_EQ(SplitHotkeyLabels("Hotkey:/Abbreviation:"), std::make_pair(std::string("Hotkey:"), std::string("Abbreviation:")));
    EXPECT_EQ(SplitHotkeyLabels("Key:"), std::make_pair(std::string("Key:"), std::string("Key:")));
}

// One place of the field is kept for the terminator, so a field of 128 holds 127 characters and a
// field of 0 holds none.
TEST(MainWindowTexts, TextsAreCutToFitTheSystemFieldWithItsTerminator) {
    const std::string long_text(300, 'x');
    EXPECT_EQ(CutToField(long_text, 128).size(), 127u);
    EXPECT_EQ(CutToField(long_text, 256).size(), 255u);
    EXPECT_EQ(CutToField("short", 128), "short");
    EXPECT_EQ(CutToField("abc", 0), "");
}

// Empty words between bars are skipped, slots with no word stay empty, and at most 18 words are
// kept.
TEST(CommonWords, SplitsAtBarsWithRunsOfBarsCountingAsOne) {
    const CommonWordTable words = SplitCommonWords("Macro||Text|Recording|");
    EXPECT_EQ(words[0], "Macro");
    EXPECT_EQ(words[1], "Text");
    EXPECT_EQ(words[2], "Recording");
    EXPECT_EQ(words[3], "");
    EXPECT_EQ(words[17], "");
    std::string many;
    for (int i = 0; i < 25; ++i) {
        many += "w" + std::to_string(i) + "|";
    }
    const CommonWordTable capped = SplitCommonWords(many);
    EXPECT_EQ(capped[17], "w17") << "words past the 18th are dropped";
    EXPECT_EQ(SplitCommonWords("")[0], "");
}

} // namespace
} // namespace kv
