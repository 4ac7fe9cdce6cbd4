// The input prompt's text: fields and sources cut out of an expanded text, answers shared by equal
// fields, the joined result (key commands kept apart from text), the preview line, the clipboard
// block read within its bounds, and the copy keys that fetch the selection.

#include "editing/input_prompt/input_prompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actions/fake_layout.h"

namespace kv {
namespace {

// Returns fixed clipboard and selection texts and counts each read, so a test can check that a
// source is fetched at most once per text, however often it appears.
class FakeSources final : public IPromptSources {
public:
    FakeSources(std::string clipboard, std::string selection)
        : m_clipboard(std::move(clipboard)), m_selection(std::move(selection)) {}
    std::string ClipboardText() override {
        ++clipboardReads;
        return m_clipboard;
    }
    std::string SelectionText() override {
        ++selectionReads;
        return m_selection;
    }
    int clipboardReads = 0;
    int selectionReads = 0;

private:
    std::string m_clipboard;
    std::string m_selection;
};

// A text of pieces: "T:" text, "K:" key commands, "P:" a prompt variable.
ExpandedText Make(const std::vector<std::string>& pieces) {
    ExpandedText text;
    for (const std::string& piece : pieces) {
        // substr(2) drops the two-character tag, so every piece needs at least two characters; a
        // piece tagged neither K nor P is appended as text.
        const std::string body = piece.substr(2);
        if (piece[0] == 'K') {
            text.AppendKeys(body);
        } else if (piece[0] == 'P') {
            text.AppendPrompt(body);
        } else {
            text.AppendText(body);
        }
    }
    return text;
}

TEST(InputPromptParseTest, FieldsSourcesAndJoinedAnswers) {
    struct Case {
        const char* name;
        std::vector<std::string> text;
        std::string clipboard;
        std::string selection;
        int fields;
        std::vector<std::string> fieldTexts; // the start answer of each field
        std::vector<std::string> answers;    // typed for each field
        std::string joined;
        int clipboardReads;
        int selectionReads;
    };
    // $(input:name) and $(input:Name) are two fields, and the third occurrence reuses the first
    // answer, giving Bob, Eve, Bob. In the prompt text a backslash escapes ')' and another
    // backslash, so a\)b\\c starts as a)b\c. $(clipboard) and $(input:$CLIPBOARD) read the
    // clipboard once between them. $selinput takes a selection as it is, but a selection holding
    // only line breaks makes it a field with an empty start.
    const Case cases[] = {
        {"no field, no source", {"T:Hello world"}, "c", "s", 0, {}, {}, "Hello world", 0, 0},
        {"empty text", {}, "c", "s", 0, {}, {}, "", 0, 0},
        {"one field", {"T:Dear ", "P:$(input:name)", "T:!"}, "", "", 1, {"name"}, {"Ann"}, "Dear Ann!", 0, 0},
        {"equal fields share one answer, case counts",
         {"P:$(input:name)", "T:, ", "P:$(input:Name)", "T:, ", "P:$(input:name)"},
         "",
         "",
         2,
         {"name", "Name"},
         {"Bob", "Eve"},
         "Bob, Eve, Bob",
         0,
         0},
        {"marker in any letter case", {"P:$(INPUT:x)"}, "", "", 1, {"x"}, {"y"}, "y", 0, 0},
        {"escaped close and backslash",
         {"P:$(input:a\\)b\\\\c)"},
         "",
         "",
         1,
         {"a)b\\c"},
         {"a)b\\c"},
         "a)b\\c",
         0,
         0},
        {"backslash at the very end is kept", {"P:$(input:ab\\"}, "", "", 1, {"ab\\"}, {"q"}, "q", 0, 0},
        {"sources read once each",
         {"P:$(clipboard)", "T:-", "P:$(input:$CLIPBOARD)", "T:-", "P:$(Selection)", "T:-",
          "P:$(input:$selection)"},
         "clip",
         "sel",
         0,
         {},
         {},
         "clip-clip-sel-sel",
         1,
         1},
        {"sources beside a field",
         {"P:$(clipboard)", "T: to ", "P:$(input:whom)"},
         "file.txt",
         "",
         1,
         {"whom"},
         {"Al"},
         "file.txt to Al",
         1,
         0},
        {"selinput with a selection asks nothing",
         {"T:[", "P:$(input:$selinput)", "T:]"},
         "",
         "a\r\nb",
         0,
         {},
         {},
         "[a\r\nb]",
         0,
         1},
        {"selinput with only line breaks selected asks with an empty start",
         {"T:[", "P:$(input:$SelInput)", "T:]"},
         "",
         "\r\n",
         1,
         {""},
         {"typed"},
         "[typed]",
         0,
         1},
        {"an empty clipboard adds nothing", {"T:a", "P:$(clipboard)", "T:b"}, "", "", 0, {}, {}, "ab", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSources sources(c.clipboard, c.selection);
        InputPromptText text(Make(c.text), sources);
        // ASSERT rather than EXPECT: the loop indexes fieldTexts and answers up to FieldCount, so
        // a wrong count ends the test before reading out of range.
        ASSERT_EQ(text.FieldCount(), c.fields);
        for (int k = 0; k < c.fields; ++k) {
            EXPECT_EQ(text.Answer(k), c.fieldTexts[static_cast<std::size_t>(k)]);
            // Each field's start answer is checked before it is overwritten.
            text.SetAnswer(k, c.answers[static_cast<std::size_t>(k)]);
        }
        EXPECT_EQ(text.Join().Joined(), c.joined);
        // Join resolves every prompt variable, sources included, so none is left in the result.
        EXPECT_FALSE(text.Join().HasPromptVariables());
        EXPECT_EQ(sources.clipboardReads, c.clipboardReads);
        EXPECT_EQ(sources.selectionReads, c.selectionReads);
    }
}

TEST(InputPromptParseTest, ItemsPointAtTheFirstEqualFieldAndEndWithTheClosingLiteral) {
    FakeSources sources("", "");
    const InputPromptText text(Make({"T:a", "P:$(input:x)", "T:b", "P:$(input:y)", "P:$(input:x)", "T:c"}),
                               sources);
    // Each item holds the literal before its field. The repeated x is item 2, with an empty
    // literal because y and x sit side by side, and its sameAs 0 points at the first x; -1 marks a
    // first occurrence. The trailing c gets an item of its own, marked literalOnly.
    const std::vector<CInputItem>& items = text.Items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].literal.Joined(), "a");
    EXPECT_EQ(items[0].sameAs, -1);
    EXPECT_EQ(items[1].literal.Joined(), "b");
    EXPECT_EQ(items[2].literal.Joined(), "");
    EXPECT_EQ(items[2].sameAs, 0);
    EXPECT_TRUE(items[3].literalOnly);
    EXPECT_EQ(items[3].literal.Joined(), "c");
    // Field indexes count distinct fields only, x then y, so index 2 and index -1 both give -1.
    EXPECT_EQ(text.ItemOfField(0), 0);
    EXPECT_EQ(text.ItemOfField(1), 1);
    EXPECT_EQ(text.ItemOfField(2), -1);
    EXPECT_EQ(text.ItemOfField(-1), -1);
}

TEST(InputPromptParseTest, KeyCommandsStayKeysAndAnswersAreText) {
    FakeSources sources("", "");
    InputPromptText text(Make({"T:Hi", "K:\r\n", "P:$(input:who)", "K:\t", "P:$(clipboard)"}), sources);
    text.SetAnswer(0, "\x1B"); // an answer never becomes a key command
    // In the joined pieces, key commands stay key pieces and answers stay text; the empty
    // clipboard adds no piece after the tab.
    ExpandedText expected;
    expected.AppendText("Hi");
    expected.AppendKeys("\r\n");
    expected.AppendText("\x1B");
    expected.AppendKeys("\t");
    EXPECT_EQ(text.Join().Pieces(), expected.Pieces());
}

TEST(InputPromptPreviewTest, LineAroundEachField) {
    FakeSources sources("", "");
    // Line breaks show as '|' whether they are typed as key commands or sit inside text, while the
    // key command \x02\x01\x41 shows nothing.
    InputPromptText text(Make({"T:Hello ", "P:$(input:name)", "T:, you are ", "P:$(input:age)", "K:\r\n",
                               "T:years\r\nold ", "P:$(input:name)", "K:\x02\x01\x41", "T:!"}),
                         sources);
    text.SetAnswer(0, "Ann");
    // The set answer and the unset field both appear in quotes; the unset one shows its start
    // text, the field name. Fields 0 and 1 give the same line.
    EXPECT_EQ(text.PreviewLine(0), "Hello 'Ann', you are 'age'|years|old 'Ann'!");
    EXPECT_EQ(text.PreviewLine(1), "Hello 'Ann', you are 'age'|years|old 'Ann'!");
    // An index past the last field gives an empty line.
    EXPECT_EQ(text.PreviewLine(2), "");

    using S = PreviewSegment::Style;
    EXPECT_EQ(text.PreviewField(1), (PreviewSegment{S::Field, "'age'"}));
    // The left segments run outward from the field, nearest first, and the right segments run in
    // reading order; an equal field elsewhere is styled Answer.
    const std::vector<PreviewSegment> left = {
        {S::Literal, ", you are "}, {S::Answer, "'Ann'"}, {S::Literal, "Hello "}};
    EXPECT_EQ(text.PreviewLeft(1), left);
    const std::vector<PreviewSegment> right = {
        {S::Literal, "|years|old "}, {S::Answer, "'Ann'"}, {S::Literal, "!"}};
    EXPECT_EQ(text.PreviewRight(1), right);
}

TEST(ClipboardBlockTest, ReadWithinTheBlock) {
    // Exactly the text's bytes on the heap, with no terminator: reading one byte more is a fault.
    const std::string letters = "abcde";
    // The block holds exactly the five letters and no terminator, so the read must stop at the
    // given size.
    const auto block = std::make_unique<char[]>(letters.size());
    std::copy(letters.begin(), letters.end(), block.get());
    EXPECT_EQ(TextOfClipboardBlock(block.get(), letters.size()), "abcde");
    EXPECT_EQ(TextOfClipboardBlock(block.get(), 3), "abc");
    const char terminated[] = "ab\0cd";
    // sizeof counts the array's own trailing NUL, six bytes in all, yet reading stops at the first
    // NUL after ab.
    EXPECT_EQ(TextOfClipboardBlock(terminated, sizeof terminated), "ab");
    // A null block gives an empty text, whatever size is claimed.
    EXPECT_EQ(TextOfClipboardBlock(nullptr, 10), "");
}

TEST(CopyKeysTest, ControlInsertAroundHeldModifiersAndNumLock) {
    const test::FakeLayout layout;
    using Keys = std::vector<std::pair<uint32_t, uint32_t>>;
    const Keys copy = {{kMsgKeyDown, vkey::kControl},
                       {kMsgKeyDown, vkey::kInsert},
                       {kMsgKeyUp, vkey::kInsert},
                       {kMsgKeyUp, vkey::kControl}};
    struct Case {
        const char* name;
        uint32_t heldNow;
        bool numLock;
        Keys expected;
    };
    // When NumLock is on, it is tapped off before the copy and tapped back on after it. Held Shift
    // is let up first and pressed again at the end. Held left Alt gets a Control tap before Alt is
    // let up, and Alt is pressed again at the end.
    const Case cases[] = {
        {"nothing held", 0, false, copy},
        {"NumLock on",
         0,
         true,
         {{kMsgKeyDown, vkey::kNumLock},
          {kMsgKeyUp, vkey::kNumLock},
          {kMsgKeyDown, vkey::kControl},
          {kMsgKeyDown, vkey::kInsert},
          {kMsgKeyUp, vkey::kInsert},
          {kMsgKeyUp, vkey::kControl},
          {kMsgKeyDown, vkey::kNumLock},
          {kMsgKeyUp, vkey::kNumLock}}},
        {"Shift held",
         held::kShift | held::kLeftShift,
         false,
         {{kMsgKeyUp, vkey::kShift},
          {kMsgKeyDown, vkey::kControl},
          {kMsgKeyDown, vkey::kInsert},
          {kMsgKeyUp, vkey::kInsert},
          {kMsgKeyUp, vkey::kControl},
          {kMsgKeyDown, vkey::kShift}}},
        {"left Alt held: Control comes between its press and its release",
         held::kAlt | held::kLeftAlt,
         false,
         {{kMsgKeyDown, vkey::kControl},
          {kMsgKeyUp, vkey::kControl},
          {kMsgKeyUp, vkey::kMenu},
          {kMsgKeyDown, vkey::kControl},
          {kMsgKeyDown, vkey::kInsert},
          {kMsgKeyUp, vkey::kInsert},
          {kMsgKeyUp, vkey::kControl},
          {kMsgKeyDown, vkey::kMenu}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keys got;
        // Each record is turned back into only its message and virtual key, so the other fields of
        // the records are not compared.
        for (const EventMsg& record : BuildCopyKeys(c.heldNow, c.numLock, layout, 7)) {
            got.emplace_back(record.message, FromEventRecord(record).virtualKey);
        }
        EXPECT_EQ(got, c.expected);
    }
}

} // namespace
} // namespace kv
