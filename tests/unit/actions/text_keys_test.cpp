// The key sequences of text macros over a fake layout: key words of typed text, system keys for Alt,
// AltGr, cut-off key commands, control characters of text, and the Shift+Insert paste keys.

#include "actions/text/text_keys.h"
#include "fake_layout.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using test::FakeLayout;

// Wraps text as a Text piece, whose control bytes TypingKeyWords must type as characters rather
// than read as commands.
ExpandedText TextOf(std::string_view text) {
    ExpandedText t;
    t.AppendText(text);
    return t;
}

// Wraps bytes as a Keys piece, which TypingKeyWords reads as key commands.
ExpandedText KeysOf(std::string_view codes) {
    ExpandedText t;
    t.AppendKeys(codes);
    return t;
}

TEST(TypingKeyWordsTest, CharactersAndKeyCommands) {
    struct Case {
        const char* name;
        ExpandedText text;
        std::vector<TypingKeyWord> expected;
    };
    // A key word holds the virtual key in its low byte, plus 0x100 for Shift and 0x200 for
    // Control. So 'H' becomes 0x148 and '$' becomes 0x134 on the fake layout. In Keys pieces, 0x02
    // is followed by a modifier byte and a key byte (0x03 gives Control, 0x01 none), 0x01 alone is
    // Control+Enter and 0x1B is Escape. "\r\r" yields one Enter but "\r\n\r\n" yields two.
    const Case cases[] = {
        {"letters with Shift", TextOf("Hi$"), {0x148, 0x49, 0x134}},
        {"CR CR gives one Enter", TextOf("a\r\rb"), {0x41, 0x0D, 0x42}},
        {"CR LF CR LF gives two", TextOf("a\r\n\r\nb"), {0x41, 0x0D, 0x0D, 0x42}},
        {"Tab", TextOf("a\tb"), {0x41, 0x09, 0x42}},
        // A character no key types is sent as itself, not left out.
        {"no key in the layout",
         TextOf("a\xD0"
                "b"),
         {0x41, 0xD0u << 16 | vkey::kPacket, 0x42}},
        {"Control+A", KeysOf("\x02\x03\x41"), {0x241}},
        {"no modifiers, key 0xBA", KeysOf("\x02\x01\xBA"), {0xBA}},
        {"Control+Enter and Escape", KeysOf("\x01\x1B"), {0x20D, 0x1B}},
        {"cut-off key command", KeysOf("\x02\x03"), {}},
        {"cut-off after a key", KeysOf("\x1B\x02"), {0x1B}},
        // Control codes that came with text (the macro text, a file, the clipboard) are no commands:
        // the bytes after them are typed as the characters they are.
        {"key code in text",
         TextOf("\x02"
                "5A"),
         {0x35, 0x141}},
        {"Control+Enter and Escape in text",
         TextOf("\x01\x1B"
                "a"),
         {0x41}},
    };
    const FakeLayout layout;
    for (const Case& c : cases) {
        EXPECT_EQ(TypingKeyWords(c.text, layout), c.expected) << c.name;
    }
}

TEST(TypingKeyWordsTest, AnEnterCommandSwallowsTheTextLineBreakAfterIt) {
    // The Keys piece holds an Enter command between two Text pieces, and the second Text piece
    // starts with its own CR LF.
    ExpandedText text;
    text.AppendText("a");
    text.AppendKeys("\r\n");
    text.AppendText("\r\nb");
    const FakeLayout layout;
    // Expansion already drops the line break after $(Enter); a break from text after an Enter key
    // command is the same Enter only when it follows directly (CR LF, then CR LF: two Enters).
    EXPECT_EQ(TypingKeyWords(text, layout), (std::vector<TypingKeyWord>{0x41, 0x0D, 0x0D, 0x42}));
}

// Reduces each record to its message and the low byte of paramL, the virtual key, so the
// expectations list key order without scan codes or times.
std::vector<std::pair<uint32_t, uint32_t>> MessagesAndKeys(const EventArray& events) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const EventMsg& e : events) {
        out.emplace_back(e.message, e.paramL & 0xFF);
    }
    return out;
}

TEST(TypingKeysTest, ACharacterWithoutAKeyGoesOutAsItselfAndSurvivesItsRecord) {
    const FakeLayout layout;
    EventArray events;
    // A packet word carries the character above bit 16. The expected strokes hold both 0xAC, the
    // character's low byte, and the full 0x20AC, so FromEventRecord must recover the whole
    // character from each of the press and release records.
    AppendTypingKeys({0x20ACu << 16 | vkey::kPacket}, layout, 5, events);
    ASSERT_EQ(events.size(), 2u);
    const KeyStroke down = FromEventRecord(events[0]);
    const KeyStroke up = FromEventRecord(events[1]);
    EXPECT_EQ(down, (KeyStroke{vkey::kPacket, 0xAC, false, false, 0x20AC}));
    EXPECT_EQ(up, (KeyStroke{vkey::kPacket, 0xAC, false, true, 0x20AC}));
}

TEST(TypingKeysTest, ModifiersAroundEachKeyAndSystemKeysForAlt) {
    const FakeLayout layout;
    EventArray events;
    // 0x148 is Shift+H, 0x445 is Alt+E and 0x651 is Control+Alt+Q. Each key gets its own modifier
    // presses before it and releases after it. Alt alone turns the key's messages into system-key
    // messages, while Control with Alt leaves them ordinary.
    AppendTypingKeys({0x148, 0x445, 0x651}, layout, 77, events);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kMsgKeyDown, vkey::kShift}, {kMsgKeyDown, 'H'},         {kMsgKeyUp, 'H'},
        {kMsgKeyUp, vkey::kShift},   {kMsgKeyDown, vkey::kMenu}, {kMsgSysKeyDown, 'E'},
        {kMsgSysKeyUp, 'E'},         {kMsgKeyUp, vkey::kMenu},   {kMsgKeyDown, vkey::kControl},
        {kMsgKeyDown, vkey::kMenu},  {kMsgKeyDown, 'Q'},         {kMsgKeyUp, 'Q'},
        {kMsgKeyUp, vkey::kControl}, {kMsgKeyUp, vkey::kMenu},
    };
    EXPECT_EQ(MessagesAndKeys(events), expected);
    // events[5] is the system-key press of E.
    EXPECT_EQ(events[5].paramH, 0x12u) << "a system key record carries the scan code";
    // events[10] is the press of Q under Control and Alt.
    EXPECT_EQ(events[10].paramH, 1u) << "AltGr stays an ordinary key";
    // Every record carries the time passed to AppendTypingKeys.
    for (const EventMsg& e : events) {
        EXPECT_EQ(e.time, 77u);
    }
}

TEST(TypingKeysTest, HeldModifiersAreReleasedFirstAndNotPressedAgain) {
    const FakeLayout layout;
    // With Alt and Shift held, a Control press and release comes first, then Alt and Shift are let
    // go. 'a' needs no modifier, so nothing is pressed again.
    const uint32_t heldNow = held::kAlt | held::kLeftAlt | held::kShift | held::kLeftShift;
    const EventArray events = BuildTypingKeys(TextOf("a"), heldNow, layout, 0);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kMsgKeyDown, vkey::kControl}, {kMsgKeyUp, vkey::kControl}, {kMsgKeyUp, vkey::kMenu},
        {kMsgKeyUp, vkey::kShift},     {kMsgKeyDown, 'A'},          {kMsgKeyUp, 'A'},
    };
    EXPECT_EQ(MessagesAndKeys(events), expected);
}

TEST(PasteKeysTest, ShiftInsertWithNumLockAndHeldModifiers) {
    const FakeLayout layout;
    struct Case {
        const char* name;
        uint32_t heldNow;
        bool numLock;
        std::vector<std::pair<uint32_t, uint32_t>> expected;
    };
    // Concatenates two expected sequences, putting the releases of held modifiers before the plain
    // Shift+Insert keys.
    auto join = [](std::vector<std::pair<uint32_t, uint32_t>> a,
                   const std::vector<std::pair<uint32_t, uint32_t>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // With nothing held and NumLock off, pasting is Shift down, Insert down and up, then Shift up.
    const std::vector<std::pair<uint32_t, uint32_t>> shiftInsert = {{kMsgKeyDown, vkey::kShift},
                                                                    {kMsgKeyDown, vkey::kInsert},
                                                                    {kMsgKeyUp, vkey::kInsert},
                                                                    {kMsgKeyUp, vkey::kShift}};
    // With NumLock on, NumLock is tapped once before Insert and once after it, both inside the
    // held Shift. A Control tap precedes the releases when Alt or the left Windows key is held,
    // but not when only Control is held. The left Windows key is released as itself.
    const Case cases[] = {
        {"nothing held", 0, false, shiftInsert},
        {"NumLock on", 0, true,
         {{kMsgKeyDown, vkey::kShift},
          {kMsgKeyDown, vkey::kNumLock},
          {kMsgKeyUp, vkey::kNumLock},
          {kMsgKeyDown, vkey::kInsert},
          {kMsgKeyUp, vkey::kInsert},
          {kMsgKeyDown, vkey::kNumLock},
          {kMsgKeyUp, vkey::kNumLock},
          {kMsgKeyUp, vkey::kShift}}},
        // What the user still holds afterwards is pressed again by the player, not by these keys.
        {"Control held", held::kControl | held::kLeftControl, false,
         join({{kMsgKeyUp, vkey::kControl}}, shiftInsert)},
        {"right Alt and left Shift held", held::kAlt | held::kRightAlt | held::kShift | held::kLeftShift, false,
         join({{kMsgKeyDown, vkey::kControl}, {kMsgKeyUp, vkey::kControl}, {kMsgKeyUp, vkey::kShift},
               {kMsgKeyUp, vkey::kMenu}},
              shiftInsert)},
        {"left Windows held", held::kWin | held::kLeftWin, false,
         join({{kMsgKeyDown, vkey::kControl}, {kMsgKeyUp, vkey::kControl}, {kMsgKeyUp, vkey::kLeftWin}},
              shiftInsert)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessagesAndKeys(BuildPasteKeys(c.heldNow, c.numLock, layout, 0)), c.expected) << c.name;
    }
}

} // namespace
} // namespace kv
