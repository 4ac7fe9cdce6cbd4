/*
 * Splits a '|'-separated text into the fixed-size common word table, and holds the one shared
 * table.
 */
#include "shell/startup/common_words.h"

namespace kv {

CommonWordTable SplitCommonWords(std::string_view text) {
    CommonWordTable words;
    size_t count = 0;
    size_t position = 0;
    // Runs of '|' are skipped, so "a||b|" gives "a" and "b". Words beyond the table's size are
    // dropped, and unfilled slots stay empty.
    while (count < words.size() && position < text.size()) {
        const size_t start = text.find_first_not_of('|', position);
        if (start == std::string_view::npos) {
            break;
        }
        const size_t end = text.find('|', start);
        words[count++] = std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
        position = end == std::string_view::npos ? text.size() : end;
    }
    return words;
}

CommonWordTable& CommonWords() noexcept {
    // A function-local static, built on first use; C++11 makes that initialization thread-safe.
    static CommonWordTable table;
    return table;
}

} // namespace kv
