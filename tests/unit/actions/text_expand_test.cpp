// Expansion of a text macro's variables over fake sources: the variable table in both modes, the
// line break after Tab and Enter, malformed variables, time formats and file contents as text.

#include "actions/text/text_expand.h"

#include <gtest/gtest.h>

#include <map>

namespace kv {
namespace {

// Gives Expand fixed inputs: a local time of 2024-03-07 14:05:09 on weekday 4 and year day 66, one
// file, and the currency text "EUR". Because these never change, every expected string below can
// be written out in full.
class FakeSources : public IExpandSources {
public:
    std::optional<std::tm> LocalTime() override {
        std::tm t{};
        t.tm_year = 2024 - 1900;
        t.tm_mon = 2; // March
        t.tm_mday = 7;
        t.tm_hour = 14;
        t.tm_min = 5;
        t.tm_sec = 9;
        t.tm_wday = 4;
        // tm_yday counts from zero, so 66 is printed by %j as 067 in FormatTimeTest.
        t.tm_yday = 66;
        return t;
    }
    // An unknown path yields an empty string, and the "$(File:C:\\missing.txt)x" case expects that
    // to expand to nothing rather than fail.
    std::string FileContents(const std::string& path) override {
        const auto it = files.find(path);
        return it == files.end() ? std::string() : it->second;
    }
    std::string CurrencySymbol() override { return "EUR"; }

    // The explicit length keeps the NUL and the bytes after it inside the stored contents. The
    // expected $(File:...) output ends just before the NUL, so expansion drops the NUL and
    // everything after it.
    std::map<std::string, std::string> files{{"C:\\a.txt", std::string("one\x02\x03"
                                                                       "A\0hidden",
                                                                       12)}};
};

// Holds one expected output per output mode; both pointers null means the text must fail to expand
// in either mode.
struct Case {
    const char* text;
    const char* clipboard; // null: expansion fails
    const char* typing;
};

TEST(ExpandTest, VariableTable) {
    // "$$" gives one "$" while a lone "$" stays as it is, and $(Tab) and $(Enter) swallow a
    // following CR LF or LF. In clipboard mode $(Key:...) gives nothing and $(Ctrl+Enter) gives CR
    // LF. Names match in any case, and $(Selection) and $(Clipboard) stay as lowercase placeholder
    // text. In typing mode the stored modifier byte is one above the written one (02 gives 0x03, 0
    // gives 0x01), and key 00 gives nothing. Unknown names, missing arguments and unclosed
    // parentheses fail.
    const Case cases[] = {
        {"Hello$$", "Hello$", "Hello$"},
        {"a$b$", "a$b$", "a$b$"},
        {"Line 1$(Enter)\r\nLine 2", "Line 1\r\nLine 2", "Line 1\r\nLine 2"},
        {"x$(Enter)\ny", "x\r\ny", "x\r\ny"},
        {"x$(Tab)\r\ny", "x\ty", "x\ty"},
        {"x$(Ctrl+Enter)\r\ny", "x\r\ny", "x\x01y"},
        {"x$(Escape)\r\ny", "x\r\ny", "x\x1B\r\ny"},
        {"$(time:%H:%M)!", "14:05!", "14:05!"},
        {"$(TIME:%Y-%m-%d)", "2024-03-07", "2024-03-07"},
        {"$(Key:02,41)", "", "\x02\x03\x41"},
        {"$(key:0,ba)", "", "\x02\x01\xBA"},
        {"$(Key: 0x2, 41)", "", "\x02\x03\x41"},
        {"$(Key:02,00)", "", ""},
        {"$(Currency)5", "EUR5", "EUR5"},
        {"$(File:C:\\a.txt)",
         "one\x02\x03"
         "A",
         "one\x02\x03"
         "A"},
        {"$(File:C:\\missing.txt)x", "x", "x"},
        {"$(input:Name\\) x\\\\)!", "$(input:Name\\) x\\\\)!", "$(input:Name\\) x\\\\)!"},
        {"$(Selection)$(CLIPBOARD)", "$(selection)$(clipboard)", "$(selection)$(clipboard)"},
        {"$(Foo)", nullptr, nullptr},
        {"$(Time)", nullptr, nullptr},
        {"$(File)", nullptr, nullptr},
        {"$(Key)", nullptr, nullptr},
        {"$(input)", nullptr, nullptr},
        {"$(Key:02)", nullptr, nullptr},
        {"$(Key:zz,41)", nullptr, nullptr},
        {"$(Tab", nullptr, nullptr},
        {"$(Enter:x)", nullptr, nullptr},
        {"$(Time:%H", nullptr, nullptr},
        {"$(input:a\\)", nullptr, nullptr},
        {"$(", nullptr, nullptr},
    };
    FakeSources sources;
    for (const Case& c : cases) {
        // Each text runs through both modes, so every case checks its clipboard and typing columns
        // separately.
        for (const OutputMode mode : {OutputMode::Clipboard, OutputMode::Typing}) {
            const char* expected = mode == OutputMode::Clipboard ? c.clipboard : c.typing;
            const auto result = Expand(c.text, mode, sources);
            // A null expectation needs an empty optional, not an empty string: "$(Key:02,41)" in
            // clipboard mode succeeds with "".
            if (expected == nullptr) {
                EXPECT_FALSE(result.has_value()) << c.text;
            } else {
                ASSERT_TRUE(result.has_value()) << c.text;
                EXPECT_EQ(result->Joined(), expected)
                    << c.text << (mode == OutputMode::Typing ? " typed" : "");
            }
        }
    }
}

TEST(ExpandTest, OnlyVariablesMakeKeyCommands) {
    FakeSources sources;
    // Control bytes that arrive as macro text or as file contents stay plain text; only the
    // $(Key:...) variable yields a key-command piece.
    const auto result = Expand("a\x02\x03"
                               "A$(File:C:\\a.txt)$(Key:02,41)$(input:q)",
                               OutputMode::Typing, sources);
    ASSERT_TRUE(result.has_value());
    using Kind = ExpandedPiece::Kind;
    // Adjacent macro text and file contents merge into one Text piece. The key command is a Keys
    // piece of its own, and $(input:q) survives as a Prompt piece holding its source text, which
    // is what makes HasPromptVariables true.
    const std::vector<ExpandedPiece> expected = {
        {Kind::Text, "a\x02\x03"
                     "Aone\x02\x03"
                     "A"},
        {Kind::Keys, "\x02\x03\x41"},
        {Kind::Prompt, "$(input:q)"},
    };
    EXPECT_EQ(result->Pieces(), expected);
    EXPECT_TRUE(result->HasPromptVariables());
}

TEST(FormatTimeTest, OnlySupportedConversionsAreFormatted) {
    FakeSources sources;
    const std::tm t = *sources.LocalTime();
    struct TimeCase {
        const char* format;
        const char* expected;
    };
    // An unsupported or cut-off conversion anywhere empties the whole result, not just that
    // conversion, while "%%" gives a single "%".
    const TimeCase cases[] = {
        {"%H:%M:%S", "14:05:09"},
        {"%d.%m.%y", "07.03.24"},
        {"100%%", "100%"},
        {"%j %w", "067 4"},
        {"plain", "plain"},
        {"%Q", ""},   // unknown conversion
        {"%H %", ""}, // cut-off conversion
        {"%Ez", ""},  // modifiers other than '#'
        {"%n%t", ""},
        {"", ""},
    };
    for (const TimeCase& c : cases) {
        EXPECT_EQ(FormatTime(t, c.format), c.expected) << c.format;
    }
    // '#' is the modifier that is accepted; "%Ez" above shows that other modifiers are refused.
    EXPECT_TRUE(IsSupportedTimeFormat("%#d"));
    // A result over 1023 characters gives nothing rather than a cut or undefined text.
    std::string longFormat(600, 'x');
    longFormat += "%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%"
                  "Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%"
                  "Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y";
    // The 600 x's plus many four-digit %Y conversions go far past 1023 characters, so the result
    // is empty. Exactly 1023 plain characters, in the next check, still come back whole.
    EXPECT_EQ(FormatTime(t, longFormat), "");
    EXPECT_EQ(FormatTime(t, std::string(1023, 'y')), std::string(1023, 'y'));
    const auto expanded = Expand("[$(Time:%Q)]", OutputMode::Typing, sources);
    ASSERT_TRUE(expanded.has_value()) << "a bad format gives nothing, the macro still runs";
    EXPECT_EQ(expanded->Joined(), "[]");
}

} // namespace
} // namespace kv
