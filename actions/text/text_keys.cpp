/*
 * Turns an expanded macro text into keyboard event records. Flatten merges the pieces into one run
 * of characters, each marked with whether it came from a key command, so a command's code bytes
 * are read in order across pieces. TypingKeyWords maps that run to key words with the layout, and
 * AppendTypingKeys expands each word into records with its modifiers around it. BuildTypingKeys
 * puts the release of the user's held modifiers before the text; BuildPasteKeys builds the
 * Shift+Insert sequence for clipboard mode.
 */
#include "actions/text/text_keys.h"

namespace kv {

namespace {

// The flag lets the same byte, such as 0x1B, be Escape when it comes from a Keys piece and be
// dropped when it comes from text.
struct TypedChar {
    char c;
    bool command; // from a key command of the macro's own variables
};

std::vector<TypedChar> Flatten(const ExpandedText& text) {
    std::vector<TypedChar> chars;
    for (const ExpandedPiece& piece : text.Pieces()) {
        const bool command = piece.kind == ExpandedPiece::Kind::Keys;
        for (const char c : piece.text) {
            chars.push_back({c, command});
        }
    }
    return chars;
}

bool IsLineBreak(char c) noexcept {
    return c == '\r' || c == '\n';
}

void TapKey(uint32_t virtualKey, const IKeyboardLayout& layout, KeyStrokes& out) {
    out.push_back(MakeKeyStroke(virtualKey, true, layout));
    out.push_back(MakeKeyStroke(virtualKey, false, layout));
}

} // namespace

std::vector<TypingKeyWord> TypingKeyWords(const ExpandedText& text, const IKeyboardLayout& layout) {
    const std::vector<TypedChar> chars = Flatten(text);
    std::vector<TypingKeyWord> words;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const auto [c, command] = chars[i];
        if (IsLineBreak(c)) {
            // Two consecutive line-break characters of either kind make one Enter: "\r\n" gives
            // one kReturn, "\r\n\r\n" gives two, and "\n\n" also gives one.
            if (i + 1 < chars.size() && IsLineBreak(chars[i + 1].c)) {
                ++i;
            }
            words.push_back(vkey::kReturn);
        } else if (c == kCodeTab) {
            words.push_back(vkey::kTab);
        } else if (command && c == kCodeControlEnter) {
            words.push_back(kKeyWordControl | vkey::kReturn);
        } else if (command && c == kCodeEscape) {
            words.push_back(vkey::kEscape);
        } else if (command && c == kCodeKey) {
            // A $(Key) command is three bytes: the code, modifiers plus 1, the virtual key. When
            // fewer than two bytes follow, the loop stops, so nothing after it is typed either.
            if (i + 2 >= chars.size()) {
                break; // a cut-off key command types nothing
            }
            // Subtracting 1 undoes the encoding's +1; the three low bits are moved to bits 8-10.
            // Example: bytes 0x02 0x03 0x41 give modifiers 2 and key 0x41, the word 0x0241,
            // Control with key 0x41.
            const auto modifiers = static_cast<uint8_t>(static_cast<uint8_t>(chars[i + 1].c) - 1);
            const auto key = static_cast<uint8_t>(chars[i + 2].c);
            words.push_back(static_cast<TypingKeyWord>((modifiers & 0x07) << 8 | key));
            i += 2;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // a control character of text is no key command
        } else {
            const uint16_t word = layout.KeyScan(c);
            // 0xFFFF from KeyScan is taken as no key; otherwise the mask keeps the virtual key and
            // the three modifier bits of the key word.
            if (word != 0xFFFF) {
                words.push_back(word & 0x07FFu);
            } else {
                // The packet word carries the UTF-16 unit in the top 16 bits and kPacket in the
                // low byte.
                words.push_back(static_cast<TypingKeyWord>(layout.UnicodeOf(c)) << 16 | vkey::kPacket);
            }
        }
    }
    return words;
}

void AppendTypingKeys(const std::vector<TypingKeyWord>& keyWords, const IKeyboardLayout& layout, uint32_t time,
                      EventArray& events) {
    struct Modifier {
        TypingKeyWord bit;
        uint8_t virtualKey;
    };
    constexpr Modifier kModifiers[] = {{kKeyWordShift, vkey::kLeftShift},
                                       {kKeyWordControl, vkey::kLeftControl},
                                       {kKeyWordAlt, vkey::kLeftMenu}};
    for (const TypingKeyWord word : keyWords) {
        if ((word & 0xFF) == vkey::kPacket) {
            const auto unicode = static_cast<uint16_t>(word >> 16);
            const auto low = static_cast<uint8_t>(unicode & 0xFF);
            AppendRecords({KeyStroke{vkey::kPacket, low, false, false, unicode},
                           KeyStroke{vkey::kPacket, low, false, true, unicode}},
                          time, events);
            continue;
        }
        KeyStrokes strokes;
        // Modifiers go down in the order Shift, Control, Alt, the key is tapped, then they go up
        // in the same order.
        for (const Modifier& m : kModifiers) {
            if ((word & m.bit) != 0) {
                strokes.push_back(MakeKeyStroke(m.virtualKey, true, layout));
            }
        }
        // The loop below takes the two records at first + keyAt as the key's down and up, skipping
        // the modifiers pressed before it.
        const std::size_t keyAt = strokes.size();
        TapKey(word & 0xFF, layout, strokes);
        for (const Modifier& m : kModifiers) {
            if ((word & m.bit) != 0) {
                strokes.push_back(MakeKeyStroke(m.virtualKey, false, layout));
            }
        }
        const std::size_t first = events.size();
        AppendRecords(strokes, time, events);
        if ((word & kKeyWordAlt) != 0 && (word & kKeyWordControl) == 0) {
            // With Alt alone the window gets the key as a system key. (Control with Alt is AltGr on
            // many layouts and stays an ordinary key.)
            for (std::size_t k = first + keyAt; k < first + keyAt + 2; ++k) {
                EventMsg& record = events[k];
                record.message = record.message == kMsgKeyDown ? kMsgSysKeyDown : kMsgSysKeyUp;
                record.paramH = record.paramL >> 8 & 0xFF;
            }
        }
    }
}

EventArray BuildTypingKeys(const ExpandedText& text, uint32_t heldNow, const IKeyboardLayout& layout,
                           uint32_t time) {
    KeyStrokes release;
    // Held modifiers go up first so they do not combine with the typed keys.
    ReleaseHeldModifiers(heldNow, layout, release);
    EventArray events;
    AppendRecords(release, time, events);
    AppendTypingKeys(TypingKeyWords(text, layout), layout, time, events);
    return events;
}

EventArray BuildPasteKeys(uint32_t heldNow, bool numLockOn, const IKeyboardLayout& layout, uint32_t time) {
    KeyStrokes strokes;
    // The modifiers down now go up (a release of a key that is up changes nothing, and each costs a
    // confirmed round trip through the hooks).
    ReleaseHeldModifiers(heldNow, layout, strokes);
    // Shift goes down after the releases and up after Insert; with NumLock on, it is tapped off
    // before Insert and on again after.
    ChangeModifiers(0, held::kPressShift, layout, strokes);
    if (numLockOn) {
        TapKey(vkey::kNumLock, layout, strokes);
    }
    TapKey(vkey::kInsert, layout, strokes);
    if (numLockOn) {
        TapKey(vkey::kNumLock, layout, strokes);
    }
    ChangeModifiers(held::kPressShift, 0, layout, strokes);
    EventArray events;
    AppendRecords(strokes, time, events);
    return events;
}

} // namespace kv
