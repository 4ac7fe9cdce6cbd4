// The in-place help pane's markup and word wrap, measured by a fixed-width fake: every byte is 10
// pixels wide (12 in bold), lines are 10 pixels high (14 in bold).

#include "editing/dialog_base/pane_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

class FixedMeasure final : public IPaneTextMeasure {
public:
    int TextWidth(std::string_view text, PaneTextStyle style) override {
        return static_cast<int>(text.size()) * (style.bold ? 12 : 10);
    }
    int LineHeight(PaneTextStyle style) override { return style.bold ? 14 : 10; }
};

constexpr PaneTextStyle kPlain{};
constexpr PaneTextStyle kBold{true, false};
constexpr PaneTextStyle kItalic{false, true};
constexpr PaneTextStyle kBoldItalic{true, true};

TEST(PaneMarkupTest, TagsSwitchStylesAndOthersAreDropped) {
    struct Case {
        const char* text;
        std::vector<PaneRun> runs;
    };
    const Case cases[] = {
        {"plain", {{"plain", kPlain}}},
        {"a <b>bold</b> word", {{"a ", kPlain}, {"bold", kBold}, {" word", kPlain}}},
        {"<B>up</B><I>it</i>", {{"up", kBold}, {"it", kItalic}}},
        {"<b><i>both</b>it</I>", {{"both", kBoldItalic}, {"it", kItalic}}},
        // Only the first letter counts: <br> and <big> are bold tags, <img ...> italic.
        {"<bogus>x</b>y", {{"x", kBold}, {"y", kPlain}}},
        {"a<p>b<font color=red>c", {{"abc", kPlain}}},
        {"1 << 2", {{"1 < 2", kPlain}}},
        {"<<b>>", {{"<b>>", kPlain}}},
        {"<>x</>", {{"x", kPlain}}},
        // A tag without its end runs to the end of the text.
        {"open <b", {{"open ", kPlain}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParsePaneMarkup(c.text), c.runs) << c.text;
    }
}

TEST(PaneMarkupTest, DoubleByteCharactersKeepTheirSecondByte) {
    // 0x81 is a lead byte here; its second byte '<' is part of the character, not a tag.
    const LeadByteTest lead = [](unsigned char c) { return c == 0x81; };
    const std::string text = std::string("a\x81<b") + "<b>c";
    EXPECT_EQ(ParsePaneMarkup(text, lead), (std::vector<PaneRun>{{"a\x81<b", kPlain}, {"c", kBold}}));
}

TEST(PaneLayoutTest, WordsWrapAtTheWidthAndLineFeedsStartLines) {
    FixedMeasure measure;
    struct Case {
        const char* text;
        int width;
        std::vector<PanePiece> pieces;
        int height;
    };
    const Case cases[] = {
        // "aa bb" is 50 wide: fits in 50, not in 49.
        {"aa bb", 50, {{5, 5, "aa", kPlain}, {35, 5, "bb", kPlain}}, 20},
        {"aa bb", 49, {{5, 5, "aa", kPlain}, {5, 15, "bb", kPlain}}, 30},
        // Blanks at a wrap are dropped; several blanks count as their width.
        {"aa   bb", 60, {{5, 5, "aa", kPlain}, {5, 15, "bb", kPlain}}, 30},
        {"a  b", 60, {{5, 5, "a", kPlain}, {35, 5, "b", kPlain}}, 20},
        // A word wider than the line stays whole on a line of its own.
        {"a longword b", 40, {{5, 5, "a", kPlain}, {5, 15, "longword", kPlain}, {5, 25, "b", kPlain}}, 40},
        // Line feeds, an empty line between, carriage returns ignored.
        {"a\r\n\nb", 100, {{5, 5, "a", kPlain}, {5, 25, "b", kPlain}}, 40},
        // A bold word makes its line higher; a word made of two styles is one word.
        {"x <b>y</b>z", 100, {{5, 5, "x", kPlain}, {25, 5, "y", kBold}, {37, 5, "z", kPlain}}, 24},
        {"", 100, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const PaneLayout layout = LayoutPaneText(c.text, c.width, 5, measure);
        EXPECT_EQ(layout.pieces, c.pieces);
        EXPECT_EQ(layout.height, c.height);
    }
}

TEST(PaneLayoutTest, DoubleByteCharactersAreNeverSplitAndLongTextGrows) {
    FixedMeasure measure;
    const LeadByteTest lead = [](unsigned char c) { return c == 0x81; };
    // The second byte of the character is a blank byte: it belongs to the character and does not
    // separate words; the blank after it does.
    const std::string text = std::string("\x81  x");
    const PaneLayout layout = LayoutPaneText(text, 100, 5, measure, lead);
    ASSERT_EQ(layout.pieces.size(), 2u);
    EXPECT_EQ(layout.pieces[0].text, "\x81 ");
    EXPECT_EQ(layout.pieces[1].text, "x");

    std::string many;
    for (int i = 0; i < 50; ++i) {
        many += "word ";
    }
    const PaneLayout tall = LayoutPaneText(many, 100, 5, measure);
    // Two words of 40 per line of 100 ("word word" is 90): 25 lines.
    EXPECT_EQ(tall.height, 25 * 10 + 10);
    for (const PanePiece& piece : tall.pieces) {
        EXPECT_LE(piece.x + 40, 105);
    }
}

} // namespace
} // namespace kv
