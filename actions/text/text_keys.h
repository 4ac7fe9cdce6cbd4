#pragma once
// The key sequences of text macros: the keys that type an expanded text for a keyboard layout, and
// the Shift+Insert keys that paste the clipboard. Portable: the layout is an IKeyboardLayout.

#include "actions/output/key_events.h"
#include "actions/text/text_expand.h"

#include <cstdint>
#include <vector>

namespace kv {

// A key word: the virtual key in the low byte, its modifiers in bits 8-10; with vkey::kPacket as the
// key, the character itself (UTF-16) in bits 16-31.
using TypingKeyWord = uint32_t;
inline constexpr TypingKeyWord kKeyWordShift = 0x0100;
inline constexpr TypingKeyWord kKeyWordControl = 0x0200;
inline constexpr TypingKeyWord kKeyWordAlt = 0x0400;

// The key words that type `text` with `layout`: key commands give Control+Enter, Escape and the keys
// of $(Key:m,k); Tab and line breaks give Tab and Enter (a CR or LF right after another is part of
// the same Enter); other characters are looked up in the layout, and one the layout has no key for is
// sent as itself (a Unicode key event). Other control characters of text are left out.
std::vector<TypingKeyWord> TypingKeyWords(const ExpandedText& text, const IKeyboardLayout& layout);

// The records that type the key words: each key with its modifiers pressed around it; a key with Alt
// and without Control becomes a system key.
void AppendTypingKeys(const std::vector<TypingKeyWord>& keyWords, const IKeyboardLayout& layout, uint32_t time,
                      EventArray& events);

// A typing run: the user's held modifiers released (Alt and Windows keys neutralised), then the text.
EventArray BuildTypingKeys(const ExpandedText& text, uint32_t heldNow, const IKeyboardLayout& layout,
                           uint32_t time);

// Shift+Insert for a text macro's paste: the held modifiers released, Shift pressed, NumLock turned off
// around Insert when it is on, Shift released. The player presses again afterwards only the modifiers
// the user still holds then (MatchModifiers).
EventArray BuildPasteKeys(uint32_t heldNow, bool numLockOn, const IKeyboardLayout& layout, uint32_t time);

} // namespace kv
