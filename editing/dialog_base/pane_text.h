#pragma once
// The in-place help pane's text: its simple markup and its word-wrapped layout. Portable: the
// pane (in_place_help_win.h) measures and draws through the seam below.
//
// Markup: "<" starts a tag that runs to the next ">". A tag whose first letter is B or b turns
// bold on, with "/" before the letter off; I or i likewise italic; "<<" stands for a "<"; any
// other tag is dropped. Words are separated at blanks and line feeds; a line feed starts a new
// line; a word that does not fit on the line goes to the next one (and stays whole when it does
// not fit there either); the two bytes of a double-byte character stay together.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct PaneTextStyle {
    bool bold = false;
    bool italic = false;
    friend bool operator==(const PaneTextStyle&, const PaneTextStyle&) = default;
};

// What the layout needs to know of the fonts.
class IPaneTextMeasure {
public:
    virtual ~IPaneTextMeasure() = default;
    // The width in pixels of `text` drawn in `style`.
    virtual int TextWidth(std::string_view text, PaneTextStyle style) = 0;
    // The height of a line of `style`.
    virtual int LineHeight(PaneTextStyle style) = 0;
};

// A piece of text in one style at its place in the pane.
struct PanePiece {
    int x = 0;
    int y = 0;
    std::string text;
    PaneTextStyle style;
    friend bool operator==(const PanePiece&, const PanePiece&) = default;
};

struct PaneLayout {
    std::vector<PanePiece> pieces;
    int height = 0; // of the whole text with its margins
};

// A run of text in one style, as the markup gives it.
struct PaneRun {
    std::string text;
    PaneTextStyle style;
    friend bool operator==(const PaneRun&, const PaneRun&) = default;
};

// Whether a byte starts a double-byte character of the system's code page.
using LeadByteTest = std::function<bool(unsigned char)>;

// The markup turned into runs of one style each (adjacent runs differ in style).
std::vector<PaneRun> ParsePaneMarkup(std::string_view text, const LeadByteTest& isLeadByte = {});

// Lays `text` out `width` pixels wide with `margin` pixels on every side: the pieces' positions
// include the margin; the height is that of every line plus both margins.
PaneLayout LayoutPaneText(std::string_view text, int width, int margin, IPaneTextMeasure& measure,
                          const LeadByteTest& isLeadByte = {});

} // namespace kv
