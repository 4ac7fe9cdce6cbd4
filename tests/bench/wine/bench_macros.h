#pragma once
// The macros the hotkey-to-text benchmark measures, shared by the driver (which stores them as
// Keyvane's macros) and the bare program (which answers the same hotkeys itself).

#include <cstdint>
#include <string>
#include <vector>

namespace kv::bench {

enum class Output {
    Typed,  // one key press per character
    Pasted, // through the clipboard and Shift+Insert
};

struct BenchMacro {
    const char* name;
    uint8_t virtualKey; // with Control+Alt (the bare program's alternate set adds Shift)
    Output output;
    std::string text;
};

// Length of the long texts.
inline constexpr std::size_t kLongTextLength = 2000;

// "Hello!" typed (Control+Alt+F5), a six-character text pasted (F6), 2,000 characters typed (F7) and
// 2,000 characters pasted (F8).
const std::vector<BenchMacro>& BenchMacros();

// Index of each macro in BenchMacros().
inline constexpr std::size_t kShortTyped = 0;
inline constexpr std::size_t kShortPasted = 1;
inline constexpr std::size_t kLongTyped = 2;
inline constexpr std::size_t kLongPasted = 3;

// A text of `length` printable characters, the same on every call: words in lower and upper case,
// digits and punctuation that need Shift. No '$' (the start of a text variable), no backslash, no line
// breaks, and no parentheses, for which Wine's keyboard layout on Xvfb has no key.
std::string LongText(std::size_t length);

} // namespace kv::bench
