/*
 * Turns the pane's marked-up text into placed pieces in three steps. ParsePaneMarkup cuts the text
 * into style runs. SplitWords regroups those runs into words, blank stretches and line feeds.
 * LayoutPaneText then places the words left to right and wraps before a word that would pass the
 * right edge. Widths and line heights come only from the IPaneTextMeasure passed in, so nothing
 * here draws. The lead-byte test is used by both the parser and the splitter, so a double-byte
 * character's second byte is never read as '<', a blank or a line feed.
 */
#include "editing/dialog_base/pane_text.h"

#include <algorithm>

namespace kv {

namespace {

// An empty test, the default argument, treats every byte as single.
bool IsLead(const LeadByteTest& isLeadByte, char c) {
    return isLeadByte && isLeadByte(static_cast<unsigned char>(c));
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Drops empty text and merges with the last run when the style matches, which keeps neighbouring
// runs in different styles; bold "a" then bold "b" gives one run "ab".
void Append(std::vector<PaneRun>& runs, std::string_view text, PaneTextStyle style) {
    if (text.empty()) {
        return;
    }
    if (!runs.empty() && runs.back().style == style) {
        runs.back().text.append(text);
    } else {
        runs.push_back(PaneRun{std::string(text), style});
    }
}

// A word: the runs between two separators, possibly in more than one style.
struct Word {
    std::vector<PaneRun> parts;
};

enum class ItemKind { Word, Blank, LineFeed };
struct Item {
    ItemKind kind;
    Word word;     // Word
    PaneRun blank; // Blank: the blanks in their style
};

// A stretch of blanks becomes one Blank item per style, and '\r' is skipped so that "\r\n" gives a
// single LineFeed. Word characters join the last Word item even across runs, adding a new part
// only when the style changes.
std::vector<Item> SplitWords(const std::vector<PaneRun>& runs, const LeadByteTest& isLeadByte) {
    std::vector<Item> items;
    auto wordItem = [&]() -> Word& {
        if (items.empty() || items.back().kind != ItemKind::Word) {
            items.push_back(Item{ItemKind::Word, {}, {}});
        }
        return items.back().word;
    };
    for (const PaneRun& run : runs) {
        const std::string& s = run.text;
        for (size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '\r') {
                continue;
            }
            if (c == '\n') {
                items.push_back(Item{ItemKind::LineFeed, {}, {}});
                continue;
            }
            if (c == ' ') {
                if (items.empty() || items.back().kind != ItemKind::Blank ||
                    !(items.back().blank.style == run.style)) {
                    items.push_back(Item{ItemKind::Blank, {}, PaneRun{"", run.style}});
                }
                items.back().blank.text.push_back(' ');
                continue;
            }
            // A lead byte at the end of a run is taken alone, since its second byte would lie in
            // the next run.
            const size_t length = (IsLead(isLeadByte, c) && i + 1 < s.size()) ? 2 : 1;
            Word& word = wordItem();
            if (word.parts.empty() || !(word.parts.back().style == run.style)) {
                word.parts.push_back(PaneRun{"", run.style});
            }
            word.parts.back().text.append(s, i, length);
            i += length - 1;
        }
    }
    return items;
}

} // namespace

// Text outside tags is collected from plainStart and flushed at each '<' in the style in force up
// to there, so a tag only changes the style of what follows.
std::vector<PaneRun> ParsePaneMarkup(std::string_view text, const LeadByteTest& isLeadByte) {
    std::vector<PaneRun> runs;
    PaneTextStyle style;
    size_t plainStart = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (IsLead(isLeadByte, text[i])) {
            i += 2;
            continue;
        }
        if (text[i] != '<') {
            ++i;
            continue;
        }
        Append(runs, text.substr(plainStart, i - plainStart), style);
        if (i + 1 < text.size() && text[i + 1] == '<') {
            Append(runs, "<", style);
            i += 2;
            plainStart = i;
            continue;
        }
        // A '<' with no closing '>' swallows the rest of the text as its tag.
        const size_t close = text.find('>', i + 1);
        const std::string_view tag =
            text.substr(i + 1, (close == std::string_view::npos ? text.size() : close) - i - 1);
        // Only the first letter counts: "<bold>" and "<b>" both turn bold on and "</b>" turns it
        // off, while "<>" and other letters leave the style unchanged.
        const bool off = !tag.empty() && tag.front() == '/';
        const std::string_view name = off ? tag.substr(1) : tag;
        if (!name.empty() && Lower(name.front()) == 'b') {
            style.bold = !off;
        } else if (!name.empty() && Lower(name.front()) == 'i') {
            style.italic = !off;
        }
        i = close == std::string_view::npos ? text.size() : close + 1;
        plainStart = i;
    }
    Append(runs, text.substr(std::min(plainStart, text.size())), style);
    return runs;
}

PaneLayout LayoutPaneText(std::string_view text, int width, int margin, IPaneTextMeasure& measure,
                          const LeadByteTest& isLeadByte) {
    PaneLayout layout;
    const std::vector<Item> items = SplitWords(ParsePaneMarkup(text, isLeadByte), isLeadByte);
    // A text with no words, blanks or line feeds, such as "" or tags alone, gives height 0 rather
    // than two margins.
    if (items.empty()) {
        return layout;
    }
    const int normalHeight = measure.LineHeight(PaneTextStyle{});
    const int right = margin + width;
    int x = margin;
    int y = margin;
    int lineHeight = 0; // 0 while the line holds nothing
    int pendingBlank = 0;
    auto endLine = [&] {
        // An empty line, such as one between two line feeds, still advances by the plain style's
        // height.
        y += lineHeight > 0 ? lineHeight : normalHeight;
        x = margin;
        lineHeight = 0;
        pendingBlank = 0;
    };
    for (const Item& item : items) {
        switch (item.kind) {
        case ItemKind::LineFeed:
            endLine();
            break;
        case ItemKind::Blank:
            // Blanks count only after a word on the same line, so blanks at the start of a line
            // take no space, and blanks before a wrap are dropped with the line.
            if (lineHeight > 0) {
                pendingBlank += measure.TextWidth(item.blank.text, item.blank.style);
            }
            break;
        case ItemKind::Word: {
            int wordWidth = 0;
            for (const PaneRun& part : item.word.parts) {
                wordWidth += measure.TextWidth(part.text, part.style);
            }
            // A word moves down only when the line already holds something, so a word wider than
            // the pane sits whole on its own line. Example: margin 5, width 100, words of 60 and
            // 50 with a 4-pixel blank: 5+60 = 65, then 65+4+50 = 119 > 105, so the second word
            // starts the next line at x 5.
            if (lineHeight > 0 && x + pendingBlank + wordWidth > right) {
                endLine();
            }
            x += pendingBlank;
            pendingBlank = 0;
            for (const PaneRun& part : item.word.parts) {
                layout.pieces.push_back(PanePiece{x, y, part.text, part.style});
                x += measure.TextWidth(part.text, part.style);
                // The line is as high as its tallest style.
                lineHeight = std::max(lineHeight, measure.LineHeight(part.style));
            }
            break;
        }
        }
    }
    // Only a last line that holds a word is added here; a trailing line feed has already advanced
    // y. One plain 16-pixel line with margin 5 gives 5+16+5 = 26.
    if (lineHeight > 0) {
        y += lineHeight;
    }
    layout.height = y + margin;
    return layout;
}

} // namespace kv
