/*
 * Defines the four benchmark macros and the long text they use; the list is built once, on the
 * first call to BenchMacros.
 */
#include "bench_macros.h"

namespace kv::bench {

namespace {

constexpr uint8_t kVkF5 = 0x74;
constexpr uint8_t kVkF6 = 0x75;
constexpr uint8_t kVkF7 = 0x76;
constexpr uint8_t kVkF8 = 0x77;

} // namespace

std::string LongText(std::size_t length) {
    static const char* const kWords[] = {
        "Keyvane", "types", "this",       "Text",   "quickly,",   "and",      "THE",   "window",
        "keeps",   "every", "character:", "42",     "seven",      "x+y=z;",   "Mixed", "case?",
        "yes!",    "#1",    "50%",        "a_b",    "\"quoted\"", "'single'", "<tag>", "[list]",
        "{set}",   "@home", "~tilde",     "^caret", "&",          "*"};
    constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];
    std::string text;
    // A fixed seed and a linear congruential step make every call produce the same word sequence,
    // so the typed and pasted long texts match.
    uint32_t state = 12345;
    while (text.size() < length) {
        state = state * 1103515245u + 12345u;
        text += kWords[(state >> 16) % kWordCount];
        text += ' ';
    }
    // Words are appended whole and then cut to exactly `length`; if the cut leaves a trailing
    // space, it becomes '.' so the text does not end in whitespace.
    text.resize(length);
    if (text.back() == ' ') {
        text.back() = '.';
    }
    return text;
}

const std::vector<BenchMacro>& BenchMacros() {
    static const std::vector<BenchMacro> macros = {
        {"Short typed", kVkF5, Output::Typed, "Hello!"},
        {"Short pasted", kVkF6, Output::Pasted, "Pasted"},
        {"Long typed", kVkF7, Output::Typed, LongText(kLongTextLength)},
        {"Long pasted", kVkF8, Output::Pasted, LongText(kLongTextLength)},
    };
    return macros;
}

} // namespace kv::bench
